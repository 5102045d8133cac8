// The cycle-based SID as one of the sound system's engines: its engine record, through
// which the sound core opens the chip with the registers the CPU wrote, applies the SID
// settings, runs it for the cycles that passed into samples, and carries its inner state to
// and from the snapshot's engine-neutral record.
#include "framework/lib.h"
#include "framework/resources.h"
#include "sound/engines/cycle/cyclesid_settings.h"
#include "sound/engines/cycle/cyclesid_sid.h"
#include "sound/sid/sid_engine.h"
#include "sound/sound_machine.h"

namespace {

// The sound core holds the chip as its opaque engine state.
cyclesid_sid_t *chip(sound_t *psid)
{
    return reinterpret_cast<cyclesid_sid_t *>(psid);
}

sound_t *cyclesid_open(uint8_t *sidstate)
{
    cyclesid_sid_t *sid = cyclesid_sid_new();
    for (unsigned int reg = 0; reg <= 0x18; reg++) {
        sid->write(reg, sidstate[reg]);
    }
    return reinterpret_cast<sound_t *>(sid);
}

int cyclesid_init(sound_t *psid, int speed, int cycles_per_sec)
{
    cyclesid_settings_t settings{};
    if (resources_get_int("SidFilters", &settings.filters) < 0 || resources_get_int("SidModel", &settings.model) < 0
        || resources_get_int("SidCycleSampling", &settings.sampling) < 0
        || resources_get_int("SidCyclePassband", &settings.passband) < 0
        || resources_get_int("SidCycleGain", &settings.gain) < 0) {
        return 0;
    }
    if (!cyclesid_apply_settings(chip(psid), settings, speed, cycles_per_sec)) {
        return 0;
    }
    // The sound core sets the chip up where it stands: at the CPU's clock.
    chip(psid)->align_samples(sound_machine_clk());
    return 1;
}

void cyclesid_close(sound_t *psid)
{
    if (psid != nullptr) {
        cyclesid_sid_destroy(chip(psid));
    }
}

uint8_t cyclesid_read(sound_t *psid, uint16_t addr)
{
    return chip(psid)->read(addr);
}

void cyclesid_store(sound_t *psid, uint16_t addr, uint8_t val)
{
    chip(psid)->write(addr, val);
}

// The sound core goes on from the reset's clock.
void cyclesid_reset(sound_t *psid, CLOCK cpu_clk)
{
    chip(psid)->reset();
    chip(psid)->align_samples(cpu_clk);
}

int cyclesid_calculate_samples(sound_t *psid, int16_t *pbuf, int nr, int interleave, int *delta_t)
{
    return chip(psid)->clock_samples(*delta_t, pbuf, nr, interleave);
}

// The samples go on from the grid of the clock as it now reads (one sample interval
// changes), as those of a chip restored at that clock would.
void cyclesid_clk_overflow(sound_t *psid, CLOCK sub)
{
    chip(psid)->align_samples(chip(psid)->sample_clock - sub);
}

char *cyclesid_dump_state(sound_t *)
{
    return lib_strdup("");
}

void cyclesid_state_read(sound_t *psid, sid_snapshot_state_t *out)
{
    const cyclesid_state_t state = chip(psid)->read_state();
    for (int i = 0; i < 32; i++) {
        out->sid_register[i] = state.sid_register[i];
    }
    out->bus_value = static_cast<uint8_t>(state.bus_value);
    out->bus_value_ttl = static_cast<uint32_t>(state.bus_value_ttl);
    for (int i = 0; i < 3; i++) {
        out->accumulator[i] = static_cast<uint32_t>(state.accumulator[i]);
        out->shift_register[i] = static_cast<uint32_t>(state.shift_register[i]);
        out->rate_counter[i] = static_cast<uint16_t>(state.rate_counter[i]);
        out->rate_counter_period[i] = static_cast<uint16_t>(state.rate_counter_period[i]);
        out->exponential_counter[i] = static_cast<uint16_t>(state.exponential_counter[i]);
        out->exponential_counter_period[i] = static_cast<uint16_t>(state.exponential_counter_period[i]);
        out->envelope_counter[i] = static_cast<uint8_t>(state.envelope_counter[i]);
        out->envelope_state[i] = static_cast<uint8_t>(state.envelope_state[i]);
        out->hold_zero[i] = state.hold_zero[i] ? 1 : 0;
    }
}

// Periods of 0 (a record that lacks them) keep those of a fresh chip.
void cyclesid_state_write(sound_t *psid, sid_snapshot_state_t *in)
{
    cyclesid_state_t state;
    for (int i = 0; i < 32; i++) {
        state.sid_register[i] = in->sid_register[i];
    }
    state.bus_value = in->bus_value;
    state.bus_value_ttl = static_cast<int>(in->bus_value_ttl);
    for (int i = 0; i < 3; i++) {
        state.accumulator[i] = static_cast<int>(in->accumulator[i]);
        state.shift_register[i] = static_cast<int>(in->shift_register[i]);
        state.rate_counter[i] = in->rate_counter[i];
        if (in->rate_counter_period[i] != 0) {
            state.rate_counter_period[i] = in->rate_counter_period[i];
        }
        state.exponential_counter[i] = in->exponential_counter[i];
        if (in->exponential_counter_period[i] != 0) {
            state.exponential_counter_period[i] = in->exponential_counter_period[i];
        }
        state.envelope_counter[i] = in->envelope_counter[i];
        state.envelope_state[i] = in->envelope_state[i];
        state.hold_zero[i] = in->hold_zero[i] != 0 ? 1 : 0;
    }
    chip(psid)->write_state(state);
}

} // namespace

extern const sid_engine_t cyclesid_hooks = {
    .open = cyclesid_open,
    .init = cyclesid_init,
    .close = cyclesid_close,
    .read = cyclesid_read,
    .store = cyclesid_store,
    .reset = cyclesid_reset,
    .calculate_samples = cyclesid_calculate_samples,
    .prevent_clk_overflow = cyclesid_clk_overflow,
    .dump_state = cyclesid_dump_state,
    .state_read = cyclesid_state_read,
    .state_write = cyclesid_state_write,
};
