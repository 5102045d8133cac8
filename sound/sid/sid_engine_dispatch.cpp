// The engine dispatch: at every sound open the record of the engine that SidEngine names is
// copied into the active one, through which the sound core then reaches the engine. The
// hardware engine types (2 CatWeasel, 3 HardSID) run the fast engine inside the sound core
// while the CPU's register traffic goes to the card.
#include "sound/sid/sid_engine.h"

#include "framework/resources.h"
#include "sound/sid/sid.h"

namespace {

sid_engine_t active = fastsid_hooks;
int opened_engine = 0;  // the engine the last open copied: 0 fast, 1 cycle-based, 2, 3 hardware

} // namespace

sound_t *sid_engine_dispatch_open(int chipno)
{
    opened_engine = 0;
    int engine = 0;
    if (resources_get_int("SidEngine", &engine) < 0) {
        return nullptr;
    }
    active = engine == SID_ENGINE_CYCLE ? cyclesid_hooks : fastsid_hooks;
    opened_engine = engine;
    return active.open(sid_get_register_mirror(chipno));
}

int sid_engine_dispatch_init(sound_t *psid, int speed, int cycles_per_sec)
{
    return active.init(psid, speed, cycles_per_sec);
}

void sid_engine_dispatch_close(sound_t *psid) { active.close(psid); }
uint8_t sid_engine_dispatch_read(sound_t *psid, uint16_t addr) { return active.read(psid, addr) & 0xff; }
void sid_engine_dispatch_store(sound_t *psid, uint16_t addr, uint8_t val) { active.store(psid, addr, val); }
void sid_engine_dispatch_reset(sound_t *psid, CLOCK cpu_clk) { active.reset(psid, cpu_clk); }

int sid_engine_dispatch_calculate_samples(sound_t *psid, int16_t *pbuf, int nr, int interleave, int *delta_t)
{
    return active.calculate_samples(psid, pbuf, nr, interleave, delta_t);
}

void sid_engine_dispatch_clk_overflow(sound_t *psid, CLOCK sub) { active.prevent_clk_overflow(psid, sub); }
char *sid_engine_dispatch_dump_state(sound_t *psid) { return active.dump_state(psid); }
int sid_engine_dispatch_cycle_based(void) { return opened_engine == SID_ENGINE_CYCLE ? 1 : 0; }
int sid_engine_dispatch_channels(void) { return 1; }

void sid_engine_dispatch_state_read(sound_t *psid, sid_snapshot_state_t *sid_state)
{
    active.state_read(psid, sid_state);
}

void sid_engine_dispatch_state_write(sound_t *psid, sid_snapshot_state_t *sid_state)
{
    active.state_write(psid, sid_state);
}
