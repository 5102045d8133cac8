// Fatal signals. Interrupt and termination requests are only noted in the handler and
// acted on at the next frame end, where the error box and the normal exit (with its
// shutdown) are safe; a fault signal cannot return, so its handler reports with plain
// writes and ends the process at once.
#include "platform/system/sys.h"

#include <csignal>
#include <cstring>
#include <unistd.h>

#include "platform/host.h"
#include "platform/ui/ui.h"

static volatile sig_atomic_t pending_signal;

static void write_text(const char *text)
{
    ssize_t w = write(STDERR_FILENO, text, std::strlen(text));
    (void)w;
}

static void report_at_once(int signo)
{
    char number[16];
    int len = 0;
    unsigned int v = signo < 0 ? 0u : static_cast<unsigned int>(signo);
    do {
        number[len++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0 && len < 15);
    char text[16];
    for (int i = 0; i < len; i++) {
        text[i] = number[len - 1 - i];
    }
    text[len] = '\0';
    write_text("KELP Error!: An unexpected error occured. Received signal ");
    write_text(text);
    write_text(".\n");
}

void sys_fatal_signal_handler(int signo)
{
    if ((signo == SIGINT || signo == SIGTERM) && pending_signal == 0) {
        pending_signal = signo;
        return;
    }
    report_at_once(signo);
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
    if (do_core_dumps == 0) {
        sigaction(SIGSEGV, &sa, nullptr);
        sigaction(SIGILL, &sa, nullptr);
        sigaction(SIGFPE, &sa, nullptr);
    }
}

void sys_signals_poll(void)
{
    int signo = pending_signal;
    if (signo == 0) {
        return;
    }
    ui_error("An unexpected error occured. Received signal %d.", signo);
    pending_signal = 0;
    host_exit(-1);
}
