// Signals. An interrupt, termination or hang-up request is only noted in the handler and
// acted on where the program can end in order (sys_signals_poll, at the next frame end or
// inside a modal loop): the request is logged, the settings are saved when the user asked
// for that, and the normal exit closes files and recordings; no box is shown, since nobody
// may be there to close it. A second request before that ends the program at once. A
// fault signal cannot return: its handler writes the report with plain writes to standard
// error and the log file and ends the process.
#include "system/sys.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "system/platform_log.h"
#include "system/ui_contract.h"

static volatile sig_atomic_t pending_signal;

static void write_text(int fd, const char *text)
{
    ssize_t w = write(fd, text, std::strlen(text));
    (void)w;
}

// "...signal N.\n" without formatting functions, to standard error and the log file.
static void report_at_once(int signo, const char *what)
{
    char text[16];
    char digits[12];
    int len = 0;
    unsigned int v = signo < 0 ? 0u : static_cast<unsigned int>(signo);
    do {
        digits[len++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0 && len < 11);
    for (int i = 0; i < len; i++) {
        text[i] = digits[len - 1 - i];
    }
    text[len] = '\0';
    const int log_fd = platform_log_file_descriptor();
    const int fds[2] = {STDERR_FILENO, log_fd != STDERR_FILENO ? log_fd : -1};
    for (int fd : fds) {
        if (fd >= 0) {
            write_text(fd, what);
            write_text(fd, text);
            write_text(fd, ".\n");
        }
    }
}

static bool is_request(int signo)
{
    return signo == SIGINT || signo == SIGTERM || signo == SIGHUP;
}

void sys_fatal_signal_handler(int signo)
{
    if (is_request(signo)) {
        if (pending_signal == 0) {
            pending_signal = signo;
            return;
        }
        report_at_once(signo, "Ending at once on a second request: received signal ");
        _exit(255);
    }
    report_at_once(signo, "An unexpected error occured. Received signal ");
    _exit(255);
}

void sys_signals_init(int do_core_dumps)
{
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = sys_fatal_signal_handler;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    if (do_core_dumps == 0) {
        sigaction(SIGSEGV, &sa, nullptr);
        sigaction(SIGILL, &sa, nullptr);
        sigaction(SIGFPE, &sa, nullptr);
    }
}

void sys_signals_poll(void)
{
    static bool acted;
    const int signo = pending_signal;
    if (signo == 0 || acted) {
        return;
    }
    acted = true;
    char text[64];
    std::snprintf(text, sizeof text, "Received signal %d. Ending the program.", signo);
    platform_log_message(text);
    // The request stays noted: a second one ends the program at once.
    ui_end_on_request(-1);
}
