// What the sound subsystem needs of the machine, handed over once at start-up by the
// machine (the CPU clock, the read-modify-write flag, the clock's guard, the video chip's
// catch-up, the mouse pots), and the machine glue the sound core drives the SID engine
// through (sound_machine_open .. sound_machine_enable, named as the machine names them).
#pragma once

#include <cstdint>

#include "framework/types.h"
#include "sound/sound.h"

struct clk_guard_s;

struct sound_machine_hooks_t {
    CLOCK *clk;                              // the main CPU clock
    const int *rmw_flag;                     // nonzero during a read-modify-write's write cycles
    struct clk_guard_s *const *clk_guard;    // the guard of that clock (created later)
    void (*handle_pending_alarms)(int cycles); // the video chip catches up to `cycles' before the clock
    const int *mouse_enabled;                // the Mouse setting
    uint8_t (*mouse_get_x)(void);            // the pots while it is on
    uint8_t (*mouse_get_y)(void);
};

// Kept, not copied; NULL: a clock of the sound subsystem's own, standing at 0, and no
// machine around it (for tests of the sound subsystem alone).
void sound_set_machine_hooks(const sound_machine_hooks_t *hooks);
const sound_machine_hooks_t *sound_machine_hooks(void);
inline CLOCK sound_machine_clk(void) { return *sound_machine_hooks()->clk; }

// ---- The SID engine as the sound core sees it (sound_machine.cpp) -------------------------
sound_t *sound_machine_open(int chipno);                         // NULL on failure
int sound_machine_init(sound_t *psid, int speed, int cycles_per_sec); // nonzero on success
void sound_machine_close(sound_t *psid);
uint8_t sound_machine_read(sound_t *psid, uint16_t addr);
void sound_machine_store(sound_t *psid, uint16_t addr, uint8_t val);
void sound_machine_reset(sound_t *psid, CLOCK cpu_clk);
// Cycle-based engines run *delta_t cycles into at most nr frames and leave what they did not
// spend; the fast engine makes exactly nr frames. The frames made.
int sound_machine_calculate_samples(sound_t *psid, int16_t *pbuf, int nr, int interleave, int *delta_t);
void sound_machine_prevent_clk_overflow(sound_t *psid, CLOCK sub);
char *sound_machine_dump_state(sound_t *psid);                  // the caller frees it
int sound_machine_cycle_based(void);                            // the engine opened last
int sound_machine_channels(void);                               // 1
void sound_machine_enable(int enable);
