// The RS232 userport emulation wired to CIA2: a received start bit pulses FLAG, a received
// byte goes into the serial register.
#include "machine/c64cia.h"
#include "machine/c64dtv.h"
#include "machine/machine.h"
#include "machine/maincpu.h"
#include "media/rs232/rsuser.h"

void c64dtv_rsuser_init(void)
{
    // The userport's clock and alarm are the main CPU's.
    static const rsuser_machine_hooks_t main_cpu = {
        .clk = &maincpu_clk,
        .alarm_context = &maincpu_alarm_context,
        .clk_guard = &maincpu_clk_guard,
    };
    rsuser_set_machine_hooks(&main_cpu);
    rsuser_init(machine_get_cycles_per_second(), cia2_set_flag, cia2_set_sdr);
}
