// The platform layer's own way onto the default log. The framework's log registers itself as
// the sink at log_init; until then the lines go to the debug output alone.
#pragma once

void platform_log_message(const char *text);   // a message line on the default log
void platform_log_error(const char *text);     // an error line on the default log
// The descriptor of the open log file, -1 when there is none; safe in a signal handler.
int platform_log_file_descriptor(void);

struct platform_log_framework_hooks_t {
    void (*message)(const char *text);
    void (*error)(const char *text);
    int (*file_descriptor)(void);
};
void platform_log_set_framework_hooks(const platform_log_framework_hooks_t *hooks); // kept, not copied; NULL: none
