// Named logs. A line is "<name>: <level text><message>"; it goes to the platform's debug
// output and, when one is open, to the log file named by the setting LogFileName ("-" for
// standard output, empty for the default kelp.log).
#pragma once

#include <cstdio>

typedef int log_t;

#define LOG_ERR ((log_t)-1)      // no log: writes are dropped and return -1
#define LOG_DEFAULT ((log_t)-2)  // the default log: no name, no level text

// Lifecycle and the log file.
int log_init(void);
int log_set_file(FILE *f);
int log_resources_init(void);
void log_resources_shutdown(void);
int log_cmdline_options_init(void);
// The open log file's descriptor, or -1; safe to call in a signal handler, which may write
// to it directly (the stream is then bypassed).
int log_file_descriptor(void);

// Handles.
log_t log_open(const char *name);
int log_close(log_t log);
void log_close_all(void);

// Writing: 0, or -1 for a closed or missing log or a failed output.
int log_message(log_t log, const char *format, ...) __attribute__((format(printf, 2, 3)));
int log_warning(log_t log, const char *format, ...) __attribute__((format(printf, 2, 3)));
int log_error(log_t log, const char *format, ...) __attribute__((format(printf, 2, 3)));
int log_message_default(const char *format, ...) __attribute__((format(printf, 1, 2)));

// While set, every error line is also handed to the program's error observer (its message,
// without the log's name), for a caller that reports the errors of a step to the user.
struct log_app_hooks_t {
    void (*error_observer)(const char *message);
};
void log_set_app_hooks(const log_app_hooks_t *hooks); // kept, not copied; NULL: none
