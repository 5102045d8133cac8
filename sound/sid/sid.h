// The SID front end: what the CPU sees at $D400-$D7FF (a register mirror, the video chip's
// catch-up before each access, the double store of a read-modify-write instruction), the
// register hooks of the engine type in force (silence with sound off, the sound core, or a
// hardware SID), the SID settings and options, and the switch between engine types.
#pragma once

#include <cstdint>

#include "framework/types.h"

struct sid_snapshot_state_t;

enum {
    SID_ENGINE_FAST = 0,
    SID_ENGINE_CYCLE = 1,
    SID_ENGINE_CATWEASEL = 2,
    SID_ENGINE_HARDSID = 3,
};

enum {
    SID_MODEL_6581 = 0,
    SID_MODEL_8580 = 1,
    SID_MODEL_8580D = 2,  // with the digi boost
    SID_MODEL_6581R4 = 3, // not built: plays as the 6581
    SID_MODEL_DTV = 4,
};

// ---- The CPU side (installed by the machine as the page handlers of $D400-$D7FF) ----------
uint8_t sid_read(uint16_t addr);
void sid_store(uint16_t addr, uint8_t byte);
void sid_reset(void);
uint8_t *sid_get_register_mirror(int chipno);  // 32 bytes

// ---- The machine side ---------------------------------------------------------------------
int sid_resources_init(void);
int sid_cmdline_options_init(void);
void sid_set_machine_parameter(long cycles_per_sec);
void sid_set_sound_enabled(int enable);  // from the Sound setting, through sound_machine_enable

// ---- Engine type --------------------------------------------------------------------------
// Opens, mutes or closes the hardware drivers for the new type and selects its hooks; -1
// when the driver of a hardware type cannot be opened (then the engine that was in force
// keeps sounding, or the fast engine when that was the other hardware driver and it cannot
// be reopened).
int sid_engine_switch(int type);
int sid_engine_type(void);  // in force: 0-3, -1 before the first switch
void sid_select_access_functions(void);

// ---- The SID snapshot modules' access to the engine state ---------------------------------
void sid_state_read(int chipno, sid_snapshot_state_t *sid_state);
void sid_state_write(int chipno, sid_snapshot_state_t *sid_state);
