// Ctrl-C inside the monitor: stops long monitor output instead of ending the program,
// through the abort the monitor registered.
#include "platform/system/sys.h"

#include <csignal>
#include <cstring>

static struct sigaction saved_sigint;
static bool saved;
static void (*volatile monitor_abort_hook)(void);

void sys_signal_set_monitor_abort(void (*abort)(void))
{
    monitor_abort_hook = abort;
}

static void sys_monitor_sigint_handler(int)
{
    void (*abort)(void) = monitor_abort_hook;
    if (abort != nullptr) {
        abort();
    }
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
