// The main CPU's entry into the traps.
#pragma once

// Called by the main CPU at the trap opcode, with the program counter in its exported
// registers; the result is that of traps_handle_at (framework/traps.h).
int traps_handler(void);
