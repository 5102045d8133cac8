// The main program and the machine's lifecycle. Start-up is not assembled yet: reset
// requests are logged and have no machine to act on.
#include "framework/main.h"

#include "framework/log.h"

int console_mode = 0;
int ksid_mode = 0;

void machine_trigger_reset(unsigned int mode)
{
    log_message(LOG_DEFAULT, "Reset (%s) requested; no machine to reset yet.", mode == MACHINE_RESET_MODE_HARD ? "hard" : "soft");
}

void machine_reset_event_playback(void *) {}
