// Lines of the platform layer on the default log, through the sink the log registered.
#include "system/platform_log.h"

#include "system/sys.h"

namespace {

// Forwards each message, error line and descriptor request to one registered record of functions,
// and falls back to the debug output, or to -1, when the record or the wanted slot is null.
const platform_log_framework_hooks_t *log_sink = nullptr;

} // namespace

void platform_log_set_framework_hooks(const platform_log_framework_hooks_t *sink)
{
    log_sink = sink;
}

void platform_log_message(const char *text)
{
    if (log_sink != nullptr && log_sink->message != nullptr) {
        log_sink->message(text);
    } else {
        sys_log_debug_line("", text);
    }
}

int platform_log_file_descriptor(void)
{
    // One read of the pointer, so both null tests and the call use the same record.
    const platform_log_framework_hooks_t *sink = log_sink;
    return (sink != nullptr && sink->file_descriptor != nullptr) ? sink->file_descriptor() : -1;
}

void platform_log_error(const char *text)
{
    if (log_sink != nullptr && log_sink->error != nullptr) {
        log_sink->error(text);
    } else {
        sys_log_debug_line("", text);
    }
}
