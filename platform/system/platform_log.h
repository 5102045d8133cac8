// The platform layer's own way onto the default log.
#pragma once

void platform_log_message(const char *text);   // a message line on the default log
void platform_log_error(const char *text);     // an error line on the default log
