// The SID engines as the sound core drives them: the engine record every software engine
// fills, the engine-neutral state record its state slots exchange (the SID snapshot
// modules use it), and the dispatch that copies the record chosen by SidEngine when sound
// opens.
#pragma once

#include <cstdint>

#include "framework/types.h"
#include "sound/sound.h"

// The internal state of a SID as the snapshot carries it, whichever engine made it.
struct sid_snapshot_state_t {
    uint8_t sid_register[32];  // $00-$1F as the engine reports them
    uint8_t bus_value;         // last value on the chip's data bus
    uint32_t bus_value_ttl;    // cycles until it decays to 0
    uint32_t accumulator[3];   // oscillator phases of voices 1-3 (24 bits)
    uint32_t shift_register[3];  // noise registers (23 bits)
    uint16_t rate_counter[3];
    uint16_t rate_counter_period[3];
    uint16_t exponential_counter[3];
    uint16_t exponential_counter_period[3];
    uint8_t envelope_counter[3];
    uint8_t envelope_state[3];   // 0 attack, 1 decay-sustain, 2 release
    uint8_t hold_zero[3];        // nonzero: set
};

// A software SID engine, the slots in this order.
struct sid_engine_t {
    sound_t *(*open)(uint8_t *sidstate);  // a new state with the 32 mirror bytes loaded; NULL on failure
    int (*init)(sound_t *psid, int speed, int cycles_per_sec);  // applies the SID settings; nonzero on success
    void (*close)(sound_t *psid);
    uint8_t (*read)(sound_t *psid, uint16_t addr);
    void (*store)(sound_t *psid, uint16_t addr, uint8_t val);
    void (*reset)(sound_t *psid, CLOCK cpu_clk);
    // Writes to every interleave-th sample from pbuf. The fast engine makes exactly nr
    // frames; a cycle-based engine runs *delta_t cycles into at most nr, counting off what
    // it ran. The frames made.
    int (*calculate_samples)(sound_t *psid, int16_t *pbuf, int nr, int interleave, int *delta_t);
    void (*prevent_clk_overflow)(sound_t *psid, CLOCK sub);
    char *(*dump_state)(sound_t *psid);   // a new text; the caller frees it
    void (*state_read)(sound_t *psid, sid_snapshot_state_t *sid_state);
    void (*state_write)(sound_t *psid, sid_snapshot_state_t *sid_state);
};

// The dispatch (sid_engine_dispatch.cpp). Open reads SidEngine and copies the record of
// that engine; the rest call the copy's slots.
sound_t *sid_engine_dispatch_open(int chipno);
int sid_engine_dispatch_init(sound_t *psid, int speed, int cycles_per_sec);
void sid_engine_dispatch_close(sound_t *psid);
uint8_t sid_engine_dispatch_read(sound_t *psid, uint16_t addr);
void sid_engine_dispatch_store(sound_t *psid, uint16_t addr, uint8_t val);
void sid_engine_dispatch_reset(sound_t *psid, CLOCK cpu_clk);
int sid_engine_dispatch_calculate_samples(sound_t *psid, int16_t *pbuf, int nr, int interleave, int *delta_t);
void sid_engine_dispatch_clk_overflow(sound_t *psid, CLOCK sub);
char *sid_engine_dispatch_dump_state(sound_t *psid);
int sid_engine_dispatch_cycle_based(void);  // 1 when the engine opened last is the cycle-based one
int sid_engine_dispatch_channels(void);     // 1
void sid_engine_dispatch_state_read(sound_t *psid, sid_snapshot_state_t *sid_state);
void sid_engine_dispatch_state_write(sound_t *psid, sid_snapshot_state_t *sid_state);

// The records: the fast engine (sound/fastsid/fastsid.cpp) and the cycle-based engine
// (sound/engines/cycle/cyclesid_engine.cpp).
extern const sid_engine_t fastsid_hooks;
extern const sid_engine_t cyclesid_hooks;
