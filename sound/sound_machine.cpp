// The machine's hooks as the sound subsystem keeps them, and the machine glue to the SID
// engine, which forwards to the engine dispatch.
#include "sound/sound_machine.h"

#include "sound/sid/sid.h"
#include "sound/sid/sid_engine.h"

namespace {

// Keeps one pointer to the machine's hook table and passes the sound core's engine calls on to the
// engine dispatch. The pointer starts at a built-in table, so the clock can be read before a
// machine hands its own hooks over. The forwarding functions add no checks and keep no state:
// arguments and results pass through unchanged.
CLOCK own_clk = 0;
const int no_rmw = 0;
struct clk_guard_s *const no_guard = nullptr;
const int no_mouse = 0;

// The function hooks are NULL here, so a caller must test handle_pending_alarms, and must see
// *mouse_enabled nonzero before it calls the mouse functions.
const sound_machine_hooks_t standalone = {
    .clk = &own_clk,
    .rmw_flag = &no_rmw,
    .clk_guard = &no_guard,
    .handle_pending_alarms = nullptr,
    .mouse_enabled = &no_mouse,
    .mouse_get_x = nullptr,
    .mouse_get_y = nullptr,
};
const sound_machine_hooks_t *hooks = &standalone;

} // namespace

void sound_set_machine_hooks(const sound_machine_hooks_t *h)
{
    // The pointer never becomes NULL, which sound_machine_clk relies on: it dereferences the table
    // without a test.
    hooks = h != nullptr ? h : &standalone;
}

const sound_machine_hooks_t *sound_machine_hooks(void)
{
    return hooks;
}

sound_t *sound_machine_open(int chipno) { return sid_engine_dispatch_open(chipno); }
int sound_machine_init(sound_t *psid, int speed, int cycles_per_sec)
{
    return sid_engine_dispatch_init(psid, speed, cycles_per_sec);
}
void sound_machine_close(sound_t *psid) { sid_engine_dispatch_close(psid); }
uint8_t sound_machine_read(sound_t *psid, uint16_t addr) { return sid_engine_dispatch_read(psid, addr); }
void sound_machine_store(sound_t *psid, uint16_t addr, uint8_t val) { sid_engine_dispatch_store(psid, addr, val); }
void sound_machine_reset(sound_t *psid, CLOCK cpu_clk) { sid_engine_dispatch_reset(psid, cpu_clk); }
int sound_machine_calculate_samples(sound_t *psid, int16_t *pbuf, int nr, int interleave, int *delta_t)
{
    return sid_engine_dispatch_calculate_samples(psid, pbuf, nr, interleave, delta_t);
}
void sound_machine_prevent_clk_overflow(sound_t *psid, CLOCK sub) { sid_engine_dispatch_clk_overflow(psid, sub); }
char *sound_machine_dump_state(sound_t *psid) { return sid_engine_dispatch_dump_state(psid); }
int sound_machine_cycle_based(void) { return sid_engine_dispatch_cycle_based(); }
int sound_machine_channels(void) { return sid_engine_dispatch_channels(); }
void sound_machine_enable(int enable) { sid_set_sound_enabled(enable); }
