// The program's hooks and the two fixed points that run them: the exit handler, which ends
// the program through the machine's shutdown, and the hook before each frame's timing, which
// polls the host's input devices.
#include "system/sys.h"

#include <csignal>

#include "system/platform_log.h"

namespace {

const sys_program_hooks_t no_hooks = {};
const sys_program_hooks_t *program_hooks = &no_hooks;

} // namespace

void sys_set_program_hooks(const sys_program_hooks_t *hooks)
{
    program_hooks = hooks != nullptr ? hooks : &no_hooks;
}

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
    if (program_hooks->shutdown != nullptr) {
        program_hooks->shutdown();
    }
}

void sys_presync(void)
{
    if (program_hooks->input_poll != nullptr) {
        program_hooks->input_poll();
    }
}
