// The RS232 userport emulation wired to CIA2: a received start bit pulses FLAG, a received
// byte goes into the serial register.
#include "machine/c64cia.h"
#include "machine/c64dtv.h"
#include "machine/c64dtv_neighbours.h"
#include "machine/machine.h"

void c64dtv_rsuser_init(void) { nb::rsuser_init(machine_get_cycles_per_second(), cia2_set_flag, cia2_set_sdr); }
