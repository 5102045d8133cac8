// Ctrl-C inside the monitor: stops long monitor output instead of ending the program.
#include "platform/system/sys.h"

#include <csignal>
#include <cstring>

void monitor_abort(void);

static struct sigaction saved_sigint;
static bool saved;

static void sys_monitor_sigint_handler(int)
{
    monitor_abort();
}

void sys_signal_monitor_install(void)
{
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = sys_monitor_sigint_handler;
    sigemptyset(&sa.sa_mask);
    if (saved) {
        sigaction(SIGINT, &sa, nullptr);
    } else if (sigaction(SIGINT, &sa, &saved_sigint) == 0) {
        saved = true;
    }
}

void sys_signal_monitor_restore(void)
{
    if (saved) {
        sigaction(SIGINT, &saved_sigint, nullptr);
        saved = false;
    }
}
