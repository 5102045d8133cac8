// The cycle-based SID chip: set-up, registers, state and the multi-cycle clock.

#include "sound/engines/cycle/cyclesid_sid.h"

// Ties three voices, the filter and the output filter into one chip that is driven through
// register writes and advanced by cycles. Writes spread a register's bits over voice and filter
// fields, and clocking moves envelopes and oscillators before their outputs go through the filter
// into the output filter. The voices hold pointers to each other for sync, linked here once.
// Saving a state rebuilds the register bytes from those fields, and restoring replays them before
// setting the inner counters.
cyclesid_sid_t::cyclesid_sid_t()
{
    // Voice n is synchronised by voice n - 1, voice 1 by voice 3.
    voice[0].set_sync_source(&voice[2]);
    voice[1].set_sync_source(&voice[0]);
    voice[2].set_sync_source(&voice[1]);
    set_sampling_parameters(985248, CYCLESID_SAMPLE_FAST, 44100);
    ext_in = 0;
    bus_value = 0;
    bus_value_ttl = 0;
}

// The caller owns the chip and hands it back to cyclesid_sid_destroy.
cyclesid_sid_t *cyclesid_sid_new(void)
{
    return new cyclesid_sid_t();
}

void cyclesid_sid_destroy(cyclesid_sid_t *sid)
{
    delete sid;
}

// The DTV's SID sounds like an 8580.
void cyclesid_sid_t::set_chip_model(int model)
{
    const int sound_model = model == CYCLESID_MOS6581 ? CYCLESID_MOS6581 : CYCLESID_MOS8580;
    for (cyclesid_voice_t &v : voice) {
        v.set_chip_model(sound_model);
    }
    filter.set_chip_model(sound_model);
    extfilt.set_chip_model(sound_model);
    // Kept apart from the sound model, which no longer tells a DTV from an 8580; read and write
    // need the difference for the paddles and the two extra registers.
    is_dtv = model == CYCLESID_DTV;
}

// The chip model, the external input level, the sync links and the sampling set-up survive a
// reset.
void cyclesid_sid_t::reset()
{
    for (cyclesid_voice_t &v : voice) {
        v.reset();
    }
    filter.reset();
    extfilt.reset();
    bus_value = 0;
    bus_value_ttl = 0;
}

// The paddle registers read 0 on the DTV; the write-only and unused registers give what
// was last written to any register, until the bus has faded.
uint8_t cyclesid_sid_t::read(unsigned int reg) const
{
    switch (reg & 0x1f) {
    case 0x19:
        return is_dtv ? 0 : potx.read_pot();
    case 0x1a:
        return is_dtv ? 0 : poty.read_pot();
    case 0x1b:
        return voice[2].wave.read_osc();
    case 0x1c:
        return voice[2].envelope.read_env();
    default:
        return static_cast<uint8_t>(bus_value);
    }
}

void cyclesid_sid_t::write(unsigned int reg, uint8_t value)
{
    reg &= 0x1f;
    bus_value = value;
    // Every write, even to an unused register, restarts the fade: the value stays readable for
    // 0x4000 = 16384 cycles, about 17 ms at 985248 Hz.
    bus_value_ttl = 0x4000;

    if (reg < 0x15) {
        // Each voice takes seven consecutive registers: 0x0b is 11, so 11 / 7 picks voice[1] and
        // 11 % 7 = 4 its control register.
        cyclesid_voice_t &v = voice[reg / 7];
        switch (reg % 7) {
        case 0:
            v.wave.write_freq_lo(value);
            break;
        case 1:
            v.wave.write_freq_hi(value);
            break;
        case 2:
            v.wave.write_pw_lo(value);
            break;
        case 3:
            v.wave.write_pw_hi(value);
            break;
        case 4:
            v.write_control(value);
            break;
        case 5:
            v.envelope.write_attack_decay(value);
            break;
        default:
            v.envelope.write_sustain_release(value);
            break;
        }
        return;
    }

    switch (reg) {
    case 0x15:
        filter.write_fc_lo(value);
        break;
    case 0x16:
        filter.write_fc_hi(value);
        break;
    case 0x17:
        filter.write_res_filt(value);
        break;
    case 0x18:
        filter.write_mode_vol(value);
        break;
    case 0x1e:
        // DTV: the top 8 bits of voice 1's 24-bit accumulator.
        if (is_dtv) {
            cyclesid_wave_t &w = voice[0].wave;
            // Only bits 16-23 are replaced; with value 0x12, an accumulator of 0xabcdef becomes
            // 0x12cdef.
            w.accumulator = (w.accumulator & 0x00ffff) | (static_cast<uint32_t>(value) << 16);
        }
        break;
    case 0x1f:
        // DTV: voice 2's envelope counter.
        if (is_dtv) {
            voice[1].envelope.envelope_counter = value;
        }
        break;
    default:
        break;
    }
}

cyclesid_state_t cyclesid_sid_t::read_state() const
{
    cyclesid_state_t state;

    for (int i = 0; i < 3; i++) {
        const cyclesid_wave_t &w = voice[i].wave;
        const cyclesid_envelope_t &e = voice[i].envelope;
        uint8_t *r = state.sid_register + i * 7;
        r[0] = static_cast<uint8_t>(w.freq & 0xff);
        r[1] = static_cast<uint8_t>(w.freq >> 8);
        r[2] = static_cast<uint8_t>(w.pw & 0xff);
        r[3] = static_cast<uint8_t>(w.pw >> 8);
        // The wave keeps test, ring_mod and sync at their control register positions (0x08, 0x04,
        // 0x02), so they are combined without shifts.
        r[4] = static_cast<uint8_t>((w.waveform << 4) | w.test | w.ring_mod | w.sync | e.gate);
        r[5] = static_cast<uint8_t>((e.attack << 4) | e.decay);
        r[6] = static_cast<uint8_t>((e.sustain << 4) | e.release);
    }
    // The cutoff is split unevenly, the low 3 bits here and the rest in the next register: 0x5a3
    // gives 0x03 and 0xb4.
    state.sid_register[0x15] = static_cast<uint8_t>(filter.fc & 0x007);
    state.sid_register[0x16] = static_cast<uint8_t>(filter.fc >> 3);
    state.sid_register[0x17] = static_cast<uint8_t>((filter.res << 4) | filter.filt);
    state.sid_register[0x18] =
        static_cast<uint8_t>(filter.voice3off | (filter.hp_bp_lp << 4) | filter.vol);
    // These four come from read(), so they hold what a program would see; the bytes after 0x1c
    // stay 0.
    for (unsigned int reg = 0x19; reg <= 0x1c; reg++) {
        state.sid_register[reg] = read(reg);
    }

    state.bus_value = bus_value;
    state.bus_value_ttl = bus_value_ttl;
    for (int i = 0; i < 3; i++) {
        const cyclesid_wave_t &w = voice[i].wave;
        const cyclesid_envelope_t &e = voice[i].envelope;
        state.accumulator[i] = static_cast<int>(w.accumulator);
        state.shift_register[i] = static_cast<int>(w.shift_register);
        state.rate_counter[i] = e.rate_counter;
        state.rate_counter_period[i] = e.rate_period;
        state.exponential_counter[i] = e.exponential_counter;
        state.exponential_counter_period[i] = e.exponential_period;
        state.envelope_counter[i] = e.envelope_counter;
        state.envelope_state[i] = e.state;
        state.hold_zero[i] = e.hold_zero ? 1 : 0;
    }
    return state;
}

void cyclesid_sid_t::write_state(const cyclesid_state_t &state)
{
    // The registers must go first because writing them has side effects: each sets the bus value
    // and its lifetime, and a control byte with the test bit clears the accumulator and noise
    // register. The assignments below then put the saved values over these.
    for (unsigned int reg = 0; reg <= 0x18; reg++) {
        write(reg, state.sid_register[reg]);
    }

    bus_value = state.bus_value & 0xff;
    bus_value_ttl = state.bus_value_ttl < 0 ? 0 : state.bus_value_ttl;
    for (int i = 0; i < 3; i++) {
        cyclesid_wave_t &w = voice[i].wave;
        cyclesid_envelope_t &e = voice[i].envelope;
        w.accumulator = static_cast<uint32_t>(state.accumulator[i]) & 0xffffff;
        w.shift_register = static_cast<uint32_t>(state.shift_register[i]) & 0x7fffff;
        e.rate_counter = static_cast<uint16_t>(state.rate_counter[i] & 0x7fff);
        if (state.rate_counter_period[i] >= 1 && state.rate_counter_period[i] <= 0x7fff) {
            e.rate_period = state.rate_counter_period[i];
        }
        e.exponential_counter = state.exponential_counter[i];
        e.exponential_period = state.exponential_counter_period[i];
        e.envelope_counter = static_cast<uint8_t>(state.envelope_counter[i]);
        e.state = state.envelope_state[i];
        e.hold_zero = state.hold_zero[i] != 0;
    }
}

// The oscillators run in chunks that end where an oscillator that synchronises another one
// flips its top bit, so that every sync happens at its cycle.
void cyclesid_sid_t::clock_delta(int delta)
{
    if (delta <= 0) {
        return;
    }
    bus_value_ttl -= delta;
    if (bus_value_ttl <= 0) {
        bus_value = 0;
        bus_value_ttl = 0;
    }
    // Clocking an envelope takes nothing from the oscillators, so it can cover the whole delta
    // without being cut at sync points.
    for (cyclesid_voice_t &v : voice) {
        v.envelope.clock(delta);
    }

    int delta_osc = delta;
    while (delta_osc) {
        int delta_min = delta_osc;
        for (const cyclesid_voice_t &v : voice) {
            const cyclesid_wave_t &w = v.wave;
            // An oscillator limits the chunk only if the voice after it has sync on; the freq test
            // also keeps a standing oscillator out of the division below.
            if (!(w.sync_dest->sync && w.freq)) {
                continue;
            }
            // The distance to the next flip of bit 23, either way. Falling flips count too,
            // because msb_rising compares only the ends of a step and would miss a fall and rise
            // within one chunk.
            const uint32_t delta_accumulator =
                ((w.accumulator & 0x800000) ? 0x1000000 : 0x800000) - w.accumulator;
            uint32_t delta_next = delta_accumulator / w.freq;
            // Rounded up to the cycle that reaches the flip: from 0x7ff000 at freq 0x300, 4096 /
            // 768 leaves a remainder, so 5 becomes 6. The distance is never 0, so each chunk has
            // at least one cycle and the loop ends.
            if (delta_accumulator % w.freq) {
                ++delta_next;
            }
            if (delta_next < static_cast<uint32_t>(delta_min)) {
                delta_min = static_cast<int>(delta_next);
            }
        }
        for (cyclesid_voice_t &v : voice) {
            v.wave.clock(delta_min);
        }
        // A separate pass after all three have moved, since synchronize() looks at the msb_rising
        // of its own source as well and must find it from the same step.
        for (const cyclesid_voice_t &v : voice) {
            v.wave.synchronize();
        }
        delta_osc -= delta_min;
    }

    // The filter gets one level per voice for the whole delta, the one reached at its end, so long
    // deltas follow the waveforms more coarsely than single cycles do.
    filter.clock(delta, voice[0].output(), voice[1].output(), voice[2].output(), ext_in);
    extfilt.clock(delta, filter.output());
}
