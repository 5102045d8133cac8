// The cycle-based SID chip: three voices, the filter, the output filter, the paddle inputs
// and the register interface with its decaying data bus, for the chip models 6581, 8580 and
// the DTV's SID (8580 sound, no paddles, two extra write registers). It is clocked one
// cycle or several cycles at a time and delivers samples at a sample rate by one of four
// methods. Known gap: the paddle inputs are not connected.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sound/engines/cycle/cyclesid_extfilter.h"
#include "sound/engines/cycle/cyclesid_filter.h"
#include "sound/engines/cycle/cyclesid_pot.h"
#include "sound/engines/cycle/cyclesid_voice.h"

// Chip models.
enum {
    CYCLESID_MOS6581 = 0,
    CYCLESID_MOS8580 = 1,
    CYCLESID_DTV = 2,
};

// Sampling methods.
enum {
    CYCLESID_SAMPLE_FAST = 0,
    CYCLESID_SAMPLE_INTERPOLATE = 1,
    CYCLESID_SAMPLE_RESAMPLE_INTERPOLATE = 2,
    CYCLESID_SAMPLE_RESAMPLE_FAST = 3,
};

// The chip's inner state beyond its registers, as snapshots carry it.
struct cyclesid_state_t {
    uint8_t sid_register[32] = {};
    int bus_value = 0;
    int bus_value_ttl = 0;
    int accumulator[3] = {};
    int shift_register[3] = {0x7ffff8, 0x7ffff8, 0x7ffff8};
    int rate_counter[3] = {};
    int rate_counter_period[3] = {9, 9, 9};
    int exponential_counter[3] = {};
    int exponential_counter_period[3] = {1, 1, 1};
    int envelope_counter[3] = {};
    int envelope_state[3] = {2, 2, 2};   // 0 attack, 1 decay-sustain, 2 release
    uint8_t hold_zero[3] = {1, 1, 1};
};

struct cyclesid_sid_t {
    // Sizes of the sampling machinery.
    static constexpr int FIXP_SHIFT = 16;           // cycles per sample and offsets are 16.16
    static constexpr int FIXP_MASK = 0xffff;
    static constexpr int RINGSIZE = 16384;          // chip samples kept for the FIR
    static constexpr int FIR_SHIFT = 15;            // FIR taps are scaled by 2^15
    static constexpr int FIR_N = 125;               // FIR length in samples, at most
    static constexpr int FIR_RES_INTERPOLATE = 285; // phases aimed at, per cycle
    static constexpr int FIR_RES_FAST = 51473;

    cyclesid_voice_t voice[3];
    cyclesid_filter_t filter;
    cyclesid_extfilter_t extfilt;
    cyclesid_pot_t potx;
    cyclesid_pot_t poty;
    int bus_value = 0;        // the last value written to any register
    int bus_value_ttl = 0;    // cycles until the bus value fades to 0
    bool is_dtv = false;
    int ext_in = 0;           // external audio input x 48

    // Sampling.
    double clock_frequency = 985248;
    int sampling = CYCLESID_SAMPLE_FAST;
    int cycles_per_sample = 0; // 16.16
    int sample_offset = 0;     // 16.16, the next sample's position from the current cycle
    uint32_t sample_clock = 0; // the CPU clock the chip stands at, as far as it was told
    int sample_index = 0;      // write position in the ring
    int16_t sample_prev = 0;
    int fir_n = 0;             // taps per phase, odd
    int fir_res = 0;           // phases, a power of two
    int fir_lo = 0;            // the taps kept: from fir_lo, fir_len of them; the window's
    int fir_len = 0;           // ends, which round to 0 in every phase, are left out
    int fir_wide = 0;          // the taps could overflow 32-bit lanes: convolve in 64 bits
    std::vector<int16_t> sample; // 2 x RINGSIZE: each sample at index and index + RINGSIZE
    std::vector<int16_t> fir;    // fir_res phases of the fir_len kept taps

    // Tap k (0 .. fir_n - 1) of a phase; 0 where the window's ends were left out.
    int fir_tap(int phase, int k) const
    {
        return k < fir_lo || k >= fir_lo + fir_len ? 0 : fir[static_cast<size_t>(phase) * fir_len + (k - fir_lo)];
    }

    cyclesid_sid_t();
    cyclesid_sid_t(const cyclesid_sid_t &) = delete; // the voices link to each other
    cyclesid_sid_t &operator=(const cyclesid_sid_t &) = delete;

    void set_chip_model(int model);
    void reset();
    void input(int sample_value) { ext_in = sample_value * 48; }
    void enable_filter(bool enable) { filter.enable(enable); }
    void enable_external_filter(bool enable) { extfilt.enable(enable); }

    // Register access; only bits 0-4 of the register number count.
    uint8_t read(unsigned int reg) const;
    void write(unsigned int reg, uint8_t value);

    cyclesid_state_t read_state() const;
    // Field values are kept to their widths; a rate period outside 1..0x7fff keeps the one
    // the registers gave.
    void write_state(const cyclesid_state_t &state);

    // The output sample.
    int16_t output() const
    {
        const int sample_value = extfilt.output() / 11;
        return static_cast<int16_t>(sample_value < -32768 ? -32768
                                    : sample_value > 32767 ? 32767 : sample_value);
    }

    // One cycle.
    void clock()
    {
        if (--bus_value_ttl <= 0) {
            bus_value = 0;
            bus_value_ttl = 0;
        }
        for (cyclesid_voice_t &v : voice) {
            v.envelope.clock();
        }
        for (cyclesid_voice_t &v : voice) {
            v.wave.clock();
        }
        if (voice[0].wave.sync | voice[1].wave.sync | voice[2].wave.sync) {
            for (cyclesid_voice_t &v : voice) {
                v.wave.synchronize();
            }
        }
        filter.clock(voice[0].output(), voice[1].output(), voice[2].output(), ext_in);
        extfilt.clock(filter.output());
    }

    // Several cycles; nothing for delta <= 0.
    void clock_delta(int delta);

    // Sampling set-up (cyclesid_sampling.cpp): false, with nothing changed, when the rate is
    // too low for the resampling methods' FIR, the pass frequency too high or the gain out
    // of 0.9..1.0. A negative pass frequency chooses 20 kHz or what the rate allows.
    bool set_sampling_parameters(double clock_freq, int method, double sample_freq,
                                 double pass_freq = -1, double filter_scale = 0.97);

    // Runs the chip for delta_t cycles, writing one sample every interleave slots of buf,
    // at most n; returns the samples written. What is left of delta_t are the cycles not
    // run because the room ran out.
    int clock_samples(int &delta_t, int16_t *buf, int n, int interleave);

    // The chip stands at this CPU clock: its samples fall every cycles_per_sample counted
    // from clock 0, so that a chip restored at a clock takes them where the one saved there
    // went on to take them. Called after every sampling set-up, reset and clock jump.
    void align_samples(uint32_t clock);

private:
    int clock_fast(int &delta_t, int16_t *buf, int n, int interleave);
    int clock_interpolate(int &delta_t, int16_t *buf, int n, int interleave);
    int clock_resample(int &delta_t, int16_t *buf, int n, int interleave, bool interpolate);
    void clock_cycles(int cycles);
    void clock_into_ring(int cycles);
};

// The chip as the engine creates and frees it.
cyclesid_sid_t *cyclesid_sid_new(void);
void cyclesid_sid_destroy(cyclesid_sid_t *sid);

// The modified Bessel function of the first kind, order 0, as the FIR's Kaiser window uses it.
double cyclesid_bessel_i0(double x);
