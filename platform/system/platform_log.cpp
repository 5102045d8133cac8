// Lines of the platform layer on the default log.
#include "platform/system/platform_log.h"

#include "framework/log.h"

void platform_log_message(const char *text)
{
    log_message(LOG_DEFAULT, "%s", text);
}

void platform_log_error(const char *text)
{
    log_error(LOG_DEFAULT, "%s", text);
}
