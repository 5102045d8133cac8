// The cycle-based SID chip as a whole: the three models' register interfaces (the DTV's two
// extra registers, the paddles), the decaying bus, the filter's cutoff curves and routing,
// output clamping, and the state record carried by snapshots.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "sound/engines/cycle/cyclesid_sid.h"

namespace {

// A steady note on voice 1: sawtooth at about 1 kHz, full envelope.
void play_note(cyclesid_sid_t &sid, uint8_t control = 0x21)
{
    sid.write(0x00, 0x84);
    sid.write(0x01, 0x42);  // 17028: about 1000 Hz at 985248 Hz
    sid.write(0x02, 0x00);
    sid.write(0x03, 0x08);
    sid.write(0x05, 0x00);
    sid.write(0x06, 0xf0);
    sid.write(0x04, control);
    sid.write(0x18, 0x0f);
}

double rms_of_output(cyclesid_sid_t &sid, int cycles)
{
    std::vector<double> v;
    v.reserve(static_cast<size_t>(cycles));
    double mean = 0;
    for (int c = 0; c < cycles; c++) {
        sid.clock();
        v.push_back(sid.output());
        mean += v.back();
    }
    mean /= cycles;
    double sum = 0;
    for (double x : v) {
        sum += (x - mean) * (x - mean);
    }
    return std::sqrt(sum / cycles);
}

TEST(CycleSidChip, ExtraRegistersOfTheDtvAndNoneElsewhere)
{
    struct model_case {
        int model;
        uint8_t pot;         // what $19 and $1A read
        bool extra;          // $1E and $1F reach voice 1's accumulator and voice 2's envelope
    };
    const model_case cases[] = {
        {CYCLESID_MOS6581, 0xff, false},
        {CYCLESID_MOS8580, 0xff, false},
        {CYCLESID_DTV, 0x00, true},
    };
    for (const model_case &c : cases) {
        SCOPED_TRACE(c.model);
        cyclesid_sid_t sid;
        sid.set_chip_model(c.model);
        EXPECT_EQ(sid.read(0x19), c.pot);
        EXPECT_EQ(sid.read(0x1a), c.pot);
        EXPECT_EQ(sid.read(0x39), c.pot); // only the low 5 bits of the number count

        sid.voice[0].wave.accumulator = 0x123456;
        sid.voice[1].envelope.envelope_counter = 0x11;
        sid.write(0x1e, 0xab);
        sid.write(0x1f, 0x42);
        // Both are write-only: they read the bus.
        EXPECT_EQ(sid.read(0x1e), 0x42);
        EXPECT_EQ(sid.read(0x1f), 0x42);
        if (c.extra) {
            // Only bits 16-23 of the 24-bit accumulator exist above the kept low 16.
            EXPECT_EQ(sid.voice[0].wave.accumulator, 0xab3456u);
            EXPECT_EQ(sid.voice[1].envelope.envelope_counter, 0x42);
            sid.write(0x1e, 0xff);
            EXPECT_EQ(sid.voice[0].wave.accumulator, 0xff3456u);
        } else {
            EXPECT_EQ(sid.voice[0].wave.accumulator, 0x123456u);
            EXPECT_EQ(sid.voice[1].envelope.envelope_counter, 0x11);
        }
    }
}

TEST(CycleSidChip, BusValueFadesAfter0x4000Cycles)
{
    struct bus_case {
        const char *what;
        int cycles;
        bool in_one_step;
        uint8_t expected;
    };
    const bus_case cases[] = {
        {"at once", 0, false, 0x5a},
        {"one cycle short, cycle by cycle", 0x3fff, false, 0x5a},
        {"one cycle short, one step", 0x3fff, true, 0x5a},
        {"at 0x4000, cycle by cycle", 0x4000, false, 0x00},
        {"at 0x4000, one step", 0x4000, true, 0x00},
        {"long after", 100000, true, 0x00},
    };
    for (const bus_case &c : cases) {
        SCOPED_TRACE(c.what);
        cyclesid_sid_t sid;
        sid.write(0x04, 0x5a); // a write-only register
        if (c.in_one_step) {
            sid.clock_delta(c.cycles);
        } else {
            for (int i = 0; i < c.cycles; i++) {
                sid.clock();
            }
        }
        for (unsigned int reg : {0x00u, 0x04u, 0x18u, 0x1du}) {
            EXPECT_EQ(sid.read(reg), c.expected);
        }
    }

    // Every write restarts the time, whatever the register.
    cyclesid_sid_t sid;
    sid.write(0x00, 0x11);
    sid.clock_delta(0x3000);
    sid.write(0x1d, 0x22);
    sid.clock_delta(0x3000);
    EXPECT_EQ(sid.read(0x00), 0x22);
}

TEST(CycleSidChip, ReadsOfVoice3)
{
    cyclesid_sid_t sid;
    sid.write(0x12, 0x20); // voice 3 sawtooth, gate off
    sid.voice[2].wave.accumulator = 0xab0000;
    sid.voice[2].envelope.envelope_counter = 0x77;
    EXPECT_EQ(sid.read(0x1b), 0xab);
    EXPECT_EQ(sid.read(0x1c), 0x77);
}

TEST(CycleSidFilter, CutoffCurves)
{
    cyclesid_filter_t f;
    struct point_case {
        const int *table;
        int fc;
        int hz;
    };
    const point_case cases[] = {
        {f.f0_6581, 0, 220},      {f.f0_6581, 512, 420},    {f.f0_6581, 1023, 6000},
        {f.f0_6581, 1024, 4600},  {f.f0_6581, 1088, 6000},  {f.f0_6581, 2047, 18000},
        {f.f0_8580, 0, 0},        {f.f0_8580, 1024, 6500},  {f.f0_8580, 1920, 11700},
    };
    for (const point_case &c : cases) {
        SCOPED_TRACE(c.fc);
        EXPECT_EQ(c.table[c.fc], c.hz);
    }
    // The last point ends a segment drawn by differences: within a hertz of its value.
    EXPECT_NEAR(f.f0_8580[2047], 12500, 1);
    // Between the points the 8580's curve only rises, and so does the 6581's on each side of
    // its split.
    for (int fc = 1; fc < 2048; fc++) {
        SCOPED_TRACE(fc);
        EXPECT_GE(f.f0_8580[fc], f.f0_8580[fc - 1]);
        if (fc != 1024) {
            EXPECT_GE(f.f0_6581[fc], f.f0_6581[fc - 1]);
        }
    }

    // The register reaches the coefficient through the curve of the model.
    cyclesid_sid_t sid;
    sid.write(0x15, 0x07);
    sid.write(0x16, 0x7f); // 1023
    EXPECT_EQ(sid.filter.fc, 1023);
    EXPECT_EQ(sid.filter.w0, static_cast<int>(2 * M_PI * 6000 * 1.048576));
    sid.write(0x15, 0x00);
    sid.write(0x16, 0x80); // 1024
    EXPECT_EQ(sid.filter.w0, static_cast<int>(2 * M_PI * 4600 * 1.048576));
    sid.set_chip_model(CYCLESID_MOS8580);
    EXPECT_EQ(sid.filter.w0, static_cast<int>(2 * M_PI * 6500 * 1.048576));
}

TEST(CycleSidFilter, LowPassTakesTheEdgesOffAPulse)
{
    // A 1 kHz pulse through the low-pass at the lowest and the highest cutoff.
    double rms[2];
    for (int i = 0; i < 2; i++) {
        cyclesid_sid_t sid;
        sid.set_chip_model(CYCLESID_MOS8580);
        play_note(sid, 0x41);
        sid.write(0x16, i == 0 ? 0x04 : 0xff); // about 200 Hz or 12 kHz
        sid.write(0x17, 0x01); // voice 1 into the filter
        sid.write(0x18, 0x1f); // low-pass
        sid.clock_delta(20000);
        rms[i] = rms_of_output(sid, 20000);
    }
    EXPECT_GT(rms[1], 1000);
    EXPECT_LT(rms[0], rms[1] / 4);
}

TEST(CycleSidFilter, Voice3OffMutesVoice3OnlyOutsideTheFilter)
{
    struct route_case {
        const char *what;
        uint8_t res_filt;
        uint8_t mode_vol;
        bool heard;
    };
    const route_case cases[] = {
        {"voice 3 direct", 0x00, 0x0f, true},
        {"voice 3 off, direct", 0x00, 0x8f, false},
        {"voice 3 off, through the filter", 0x04, 0x9f, true},
        {"voice 3 off, filter off", 0x04, 0x8f, false}, // routed, but no filter output chosen
    };
    for (const route_case &c : cases) {
        SCOPED_TRACE(c.what);
        cyclesid_sid_t sid;
        sid.set_chip_model(CYCLESID_MOS8580);
        sid.write(0x0e, 0x84);
        sid.write(0x0f, 0x42);
        sid.write(0x13, 0x00);
        sid.write(0x14, 0xf0);
        sid.write(0x12, 0x21);
        sid.write(0x16, 0xff);
        sid.write(0x17, c.res_filt);
        sid.write(0x18, c.mode_vol);
        sid.clock_delta(20000);
        const double rms = rms_of_output(sid, 20000);
        if (c.heard) {
            EXPECT_GT(rms, 1000);
        } else {
            EXPECT_LT(rms, 1);
        }
    }
}

TEST(CycleSidChip, OutputIsDividedBy11AndClamped)
{
    struct clamp_case {
        int vo;
        int16_t sample;
    };
    const clamp_case cases[] = {
        {0, 0},
        {21, 1},                     // toward zero
        {-21, -1},
        {11 * 32767, 32767},
        {11 * 32767 + 10, 32767},
        {11 * 32768, 32767},
        {11 * 100000, 32767},
        {-11 * 32768, -32768},
        {-11 * 32768 - 10, -32768},
        {-11 * 32769, -32768},
        {-11 * 100000, -32768},
    };
    for (const clamp_case &c : cases) {
        SCOPED_TRACE(c.vo);
        cyclesid_sid_t sid;
        sid.extfilt.vo = c.vo;
        EXPECT_EQ(sid.output(), c.sample);
    }
}

TEST(CycleSidChip, DisabledFiltersPassTheMixDirectly)
{
    // With both filters off the output follows the voices at once: a DTV voice at the
    // waveform's top with the full envelope and volume.
    cyclesid_sid_t sid;
    sid.set_chip_model(CYCLESID_DTV);
    sid.enable_filter(false);
    sid.enable_external_filter(false);
    sid.write(0x18, 0x0f);
    sid.voice[0].wave.write_control(0x20);
    sid.voice[0].wave.accumulator = 0xfff000;
    sid.voice[0].envelope.envelope_counter = 0xff;
    sid.clock_delta(1);
    const int voice = ((0xfff - 0x800) * 0xff) >> 7;
    EXPECT_EQ(sid.extfilt.output(), voice * 15);
    EXPECT_EQ(sid.output(), voice * 15 / 11);
}

void expect_same_voices(const cyclesid_sid_t &a, const cyclesid_sid_t &b)
{
    for (int v = 0; v < 3; v++) {
        SCOPED_TRACE(v);
        const cyclesid_wave_t &wa = a.voice[v].wave;
        const cyclesid_wave_t &wb = b.voice[v].wave;
        const cyclesid_envelope_t &ea = a.voice[v].envelope;
        const cyclesid_envelope_t &eb = b.voice[v].envelope;
        EXPECT_EQ(wa.accumulator, wb.accumulator);
        EXPECT_EQ(wa.shift_register, wb.shift_register);
        EXPECT_EQ(wa.freq, wb.freq);
        EXPECT_EQ(wa.pw, wb.pw);
        EXPECT_EQ(wa.waveform, wb.waveform);
        EXPECT_EQ(ea.rate_counter, eb.rate_counter);
        EXPECT_EQ(ea.rate_period, eb.rate_period);
        EXPECT_EQ(ea.exponential_counter, eb.exponential_counter);
        EXPECT_EQ(ea.exponential_period, eb.exponential_period);
        EXPECT_EQ(ea.envelope_counter, eb.envelope_counter);
        EXPECT_EQ(ea.hold_zero, eb.hold_zero);
        EXPECT_EQ(ea.state, eb.state);
        EXPECT_EQ(ea.gate, eb.gate);
    }
}

TEST(CycleSidState, RoundTripMidNoteContinuesTheSameSamples)
{
    for (int model : {CYCLESID_MOS6581, CYCLESID_MOS8580, CYCLESID_DTV}) {
        SCOPED_TRACE(model);
        cyclesid_sid_t a;
        a.set_chip_model(model);
        a.enable_filter(false); // the filters' states are not part of the record
        a.enable_external_filter(false);
        play_note(a, 0x41);
        a.write(0x07, 0x00);
        a.write(0x08, 0x30);
        a.write(0x0c, 0x48);   // voice 2: noise, attack 4, decay 8
        a.write(0x0d, 0x86);
        a.write(0x0b, 0x81);
        a.write(0x0e, 0x00);
        a.write(0x0f, 0x11);
        a.write(0x13, 0x00);
        a.write(0x14, 0xa9);
        a.write(0x12, 0x15);   // voice 3: triangle, ring modulated by voice 2
        a.write(0x15, 0x05);
        a.write(0x16, 0x9c);
        a.write(0x17, 0xa3);
        a.write(0x18, 0x9f);
        a.clock_delta(123457);
        a.write(0x0b, 0x80);   // voice 2 into its release
        a.clock_delta(5000);

        const cyclesid_state_t state = a.read_state();
        EXPECT_EQ(state.sid_register[0x01], 0x42);
        EXPECT_EQ(state.sid_register[0x04], 0x41);
        EXPECT_EQ(state.sid_register[0x0b], 0x80);
        EXPECT_EQ(state.sid_register[0x15], 0x05);
        EXPECT_EQ(state.sid_register[0x16], 0x9c);
        EXPECT_EQ(state.sid_register[0x17], 0xa3);
        EXPECT_EQ(state.sid_register[0x18], 0x9f);
        EXPECT_EQ(state.sid_register[0x19], model == CYCLESID_DTV ? 0x00 : 0xff);
        EXPECT_EQ(state.sid_register[0x1b], a.read(0x1b));
        EXPECT_EQ(state.sid_register[0x1d], 0);

        cyclesid_sid_t b;
        b.set_chip_model(model);
        b.enable_filter(false);
        b.enable_external_filter(false);
        b.write_state(state);
        expect_same_voices(a, b);
        EXPECT_EQ(b.bus_value, a.bus_value);
        EXPECT_EQ(b.bus_value_ttl, a.bus_value_ttl);
        EXPECT_EQ(b.filter.fc, a.filter.fc);
        EXPECT_EQ(b.filter.q_1024_div, a.filter.q_1024_div);

        int differ = 0;
        for (int c = 0; c < 200000; c++) {
            a.clock();
            b.clock();
            differ += a.output() != b.output();
        }
        EXPECT_EQ(differ, 0);
        expect_same_voices(a, b);
    }
}

TEST(CycleSidState, FreshRecordAndOutOfRangeFields)
{
    // A fresh record is a chip after reset.
    cyclesid_sid_t a;
    a.write_state(cyclesid_state_t{});
    cyclesid_sid_t reset;
    expect_same_voices(a, reset);

    // Fields beyond their widths are cut to them; an impossible rate period keeps what the
    // registers gave, so the chip keeps running.
    cyclesid_state_t s;
    s.accumulator[0] = 0x7f123456;
    s.shift_register[1] = -1;
    s.rate_counter[2] = 0x18000;
    s.rate_counter_period[0] = 0;
    s.rate_counter_period[1] = -5;
    s.rate_counter_period[2] = 0x10000;
    s.envelope_counter[0] = 0x1ff;
    s.bus_value = 0x1a5;
    cyclesid_sid_t b;
    b.write_state(s);
    EXPECT_EQ(b.voice[0].wave.accumulator, 0x123456u);
    EXPECT_EQ(b.voice[1].wave.shift_register, 0x7fffffu);
    EXPECT_EQ(b.voice[2].envelope.rate_counter, 0);
    EXPECT_EQ(b.voice[0].envelope.rate_period, 9);
    EXPECT_EQ(b.voice[1].envelope.rate_period, 9);
    EXPECT_EQ(b.voice[2].envelope.rate_period, 9);
    EXPECT_EQ(b.voice[0].envelope.envelope_counter, 0xff);
    EXPECT_EQ(b.bus_value, 0xa5);
    b.clock_delta(1000000);
    b.clock();
}

} // namespace
