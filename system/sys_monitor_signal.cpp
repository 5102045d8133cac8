// Ctrl-C inside the monitor: stops long monitor output instead of ending the program,
// through the abort the monitor registered.
#include "system/sys.h"

#include <csignal>
#include <cstring>

static struct sigaction saved_sigint;
static bool saved;
static const sys_monitor_hooks_t *volatile monitor_hooks;

void sys_set_monitor_hooks(const sys_monitor_hooks_t *hooks)
{
    monitor_hooks = hooks;
}

static void sys_monitor_sigint_handler(int)
{
    const sys_monitor_hooks_t *hooks = monitor_hooks;
    if (hooks != nullptr && hooks->abort != nullptr) {
        hooks->abort();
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
