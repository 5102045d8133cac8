// Named logs: a table of log names handed out as small integers, one shared log file and
// the platform's debug output.

#include "framework/log.h"

#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "framework/cmdline.h"
#include "framework/lib.h"
#include "framework/resources.h"
#include "framework/translate.h"
#include "framework/util.h"
#include "system/platform_log.h"
#include "system/sys.h"

// ---- State -------------------------------------------------------------------------

static bool log_table_exists = false;
static std::vector<char *> log_table;  // a NULL entry is a free slot

static FILE *log_file = nullptr;
// The log file's descriptor, for reports that cannot use the stream (a fault signal's
// handler): -1 while no log file is open.
static volatile int log_file_fd = -1;
static char *log_file_name = nullptr;  // the setting LogFileName

static const char *const level_text[] = {"", "Warning - ", "Error - "};
static const log_app_hooks_t *app_hooks = nullptr;

// ---- The log file ----------------------------------------------------------------------

// Standard output and standard error are shared with the rest of the program and are
// never closed here.
static void log_file_close(void)
{
    if (log_file == nullptr) {
        return;
    }
    if (log_file == stdout || log_file == stderr) {
        std::fflush(log_file);
    } else {
        std::fclose(log_file);
    }
    log_file = nullptr;
    log_file_fd = -1;
}

static void log_file_open(void)
{
    if (log_file_name == nullptr || log_file_name[0] == '\0') {
        log_file = sys_open_default_log_file();
        if (log_file != nullptr) {
            // Whole lines reach the file at once, so a report written straight to the
            // descriptor does not land in the middle of one.
            std::setvbuf(log_file, nullptr, _IOLBF, BUFSIZ);
            log_file_fd = fileno(log_file);
        }
        return;
    }
    if (std::strcmp(log_file_name, "-") == 0) {
        log_file = stdout;
    } else {
        log_file = std::fopen(log_file_name, "w");
    }
    if (log_file != nullptr) {
        std::setvbuf(log_file, nullptr, _IONBF, 0);
        log_file_fd = fileno(log_file);
    }
}

int log_set_file(FILE *f)
{
    if (f == nullptr) {
        return -1;
    }
    log_file = f;
    log_file_fd = fileno(f);
    return 0;
}

int log_file_descriptor(void)
{
    return log_file_fd;
}

static void platform_message(const char *text)
{
    log_message(LOG_DEFAULT, "%s", text);
}

static void platform_error(const char *text)
{
    log_error(LOG_DEFAULT, "%s", text);
}

int log_init(void)
{
    // From here on the platform layer's lines reach the log file too.
    static const platform_log_framework_hooks_t sink = {
        .message = platform_message,
        .error = platform_error,
        .file_descriptor = log_file_descriptor,
    };
    platform_log_set_framework_hooks(&sink);
    if (log_table_exists) {
        return -1;
    }
    log_file_open();
    return log_file != nullptr ? 0 : -1;
}

// ---- Setting and option ------------------------------------------------------------------

static int set_log_file_name(const char *val, void *param)
{
    (void)param;
    if (util_string_set(&log_file_name, val) < 0) {
        return 0;  // unchanged: the open file stays as it is
    }
    if (log_file != nullptr) {
        log_file_close();
        log_file_open();
    }
    return 0;
}

static const resource_string_t resources_string[] = {
    {"LogFileName", "", RESOURCE_EVENT_NONE, nullptr, &log_file_name, set_log_file_name, nullptr},
    RESOURCE_STRING_LIST_END
};

int log_resources_init(void)
{
    return resources_register_string(resources_string);
}

void log_resources_shutdown(void)
{
    lib_free(log_file_name);
    log_file_name = nullptr;
}

static const cmdline_option_t cmdline_options[] = {
    {"-logfile", SET_RESOURCE, 1, nullptr, nullptr, "LogFileName", nullptr, IDCLS_P_NAME,
     IDCLS_SPECIFY_LOG_FILE_NAME},
    CMDLINE_LIST_END
};

int log_cmdline_options_init(void)
{
    return cmdline_register_options(cmdline_options);
}

// ---- Handles ---------------------------------------------------------------------------

log_t log_open(const char *name)
{
    log_table_exists = true;
    size_t i = 0;
    while (i < log_table.size() && log_table[i] != nullptr) {
        i++;
    }
    if (i == log_table.size()) {
        log_table.push_back(nullptr);
    }
    log_table[i] = lib_strdup(name);
    return static_cast<log_t>(i);
}

int log_close(log_t log)
{
    if (log < 0 || static_cast<size_t>(log) >= log_table.size() || log_table[log] == nullptr) {
        return -1;
    }
    lib_free(log_table[log]);
    log_table[log] = nullptr;
    return 0;
}

void log_close_all(void)
{
    for (char *name : log_table) {
        lib_free(name);
    }
    log_table.clear();
    log_table.shrink_to_fit();
    log_table_exists = false;
}

// ---- Writing -----------------------------------------------------------------------------

// Hands the message to the debug output, one line per piece between line feeds.
static int log_to_debug_output(const std::string &prefix, const char *format, va_list ap)
{
    char *text = string_vformat(format, ap);
    int result = 0;
    const char *piece = text;
    for (;;) {
        const char *end = std::strchr(piece, '\n');
        const std::string line = end != nullptr ? std::string(piece, end) : std::string(piece);
        if (sys_log_debug_line(line.empty() ? "" : prefix.c_str(), line.c_str()) < 0) {
            result = -1;
            break;
        }
        if (end == nullptr) {
            break;
        }
        piece = end + 1;
    }
    lib_free(text);
    return result;
}

static int log_helper(log_t log, unsigned int level, const char *format, va_list ap)
{
    if (log == LOG_ERR) {
        return -1;
    }

    std::string prefix;
    if (log != LOG_DEFAULT) {
        if (!log_table_exists || log < 0 || static_cast<size_t>(log) >= log_table.size()
            || log_table[log] == nullptr) {
            return -1;
        }
        if (log_table[log][0] != '\0') {
            prefix = std::string(log_table[log]) + ": " + level_text[level];
        }
    }

    va_list debug_ap;
    va_copy(debug_ap, ap);
    const int debug_result = log_to_debug_output(prefix, format, debug_ap);
    va_end(debug_ap);

    if (level == 2 && app_hooks != nullptr && app_hooks->error_observer != nullptr) {
        va_list observer_ap;
        va_copy(observer_ap, ap);
        char *text = string_vformat(format, observer_ap);
        va_end(observer_ap);
        app_hooks->error_observer(text);
        lib_free(text);
    }

    if (log_file == nullptr) {
        return debug_result;
    }

    int result = 0;
    if (std::fputs(prefix.c_str(), log_file) == EOF) {
        result = -1;
    }
    if (std::vfprintf(log_file, format, ap) < 0) {
        result = -1;
    }
    if (std::fputs("\n", log_file) == EOF) {
        result = -1;
    }
    return result;
}

int log_message(log_t log, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    const int rc = log_helper(log, 0, format, ap);
    va_end(ap);
    return rc;
}

int log_warning(log_t log, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    const int rc = log_helper(log, 1, format, ap);
    va_end(ap);
    return rc;
}

int log_error(log_t log, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    const int rc = log_helper(log, 2, format, ap);
    va_end(ap);
    return rc;
}

void log_set_app_hooks(const log_app_hooks_t *hooks)
{
    app_hooks = hooks;
}

int log_message_default(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    const int rc = log_helper(LOG_DEFAULT, 0, format, ap);
    va_end(ap);
    return rc;
}
