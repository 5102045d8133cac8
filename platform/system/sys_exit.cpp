// The exit handler: ends the program through the machine's shutdown.
#include "platform/system/sys.h"

#include <csignal>

#include "app/main.h"
#include "platform/system/platform_log.h"

void sys_exit_handler(void)
{
    // The shutdown runs once, even when something ends the program again while it runs.
    static bool ran;
    if (ran) {
        return;
    }
    ran = true;
    std::signal(SIGINT, SIG_IGN);
    platform_log_message("\nExiting...");
    machine_shutdown();
}
