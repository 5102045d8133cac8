// The main CPU's entry into the traps: the program counter is the one of its exported
// registers.

#include "machine/traps_maincpu.h"

#include "framework/traps.h"
#include "machine/maincpu.h"

int traps_handler(void)
{
    return traps_handle_at(&maincpu_regs.pc);
}
