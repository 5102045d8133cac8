// The datasette's control entry point. This machine has no tape port, so the datasette
// emulation never runs and holds no tape: a command is recorded (or sent to the netplay
// peer) like any other input and then has nothing to act on.
#pragma once

#include <cstdint>

// Commands.
#define DATASETTE_CONTROL_STOP 0
#define DATASETTE_CONTROL_START 1
#define DATASETTE_CONTROL_FORWARD 2
#define DATASETTE_CONTROL_REWIND 3
#define DATASETTE_CONTROL_RECORD 4
#define DATASETTE_CONTROL_RESET 5
#define DATASETTE_CONTROL_RESET_COUNTER 6

// A command of the monitor or the user interface: nothing during event playback; while
// netplay is connected it goes to the peer (and comes back through the exchange);
// otherwise it is recorded and applied.
void datasette_control(int command);
// Applies a recorded or received command (4 bytes, little-endian).
void datasette_event_playback(uint32_t offset, void *data);

// Commands applied so far, for tests.
int datasette_commands_applied(void);
