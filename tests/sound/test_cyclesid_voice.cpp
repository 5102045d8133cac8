// The cycle-based SID's voices: the envelope generator's rates, exponential steps, 15-bit
// counter wrap, gate and hold at zero; the waveform generator's outputs, test bit and noise
// register; and the multi-cycle steps of both against the same chip stepped cycle by cycle.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "sound/engines/cycle/cyclesid_sid.h"

namespace {

using env_t = cyclesid_envelope_t;

// Cycles until the envelope counter next changes, stepping one cycle at a time.
int cycles_to_change(env_t &e, int limit = 1 << 22)
{
    const uint8_t start = e.envelope_counter;
    for (int n = 1; n <= limit; n++) {
        e.clock();
        if (e.envelope_counter != start) {
            return n;
        }
    }
    return -1;
}

// The same counted in multi-cycle steps of `step` cycles, then narrowed cycle by cycle.
int cycles_to_change_delta(env_t e, int step)
{
    const uint8_t start = e.envelope_counter;
    int n = 0;
    for (;;) {
        env_t before = e;
        e.clock(step);
        if (e.envelope_counter != start) {
            // Narrow down within the last step.
            for (int k = 1; k <= step; k++) {
                before.clock();
                if (before.envelope_counter != start) {
                    return n + k;
                }
            }
            return -2;
        }
        n += step;
        if (n > (1 << 22)) {
            return -1;
        }
    }
}

TEST(CycleSidEnvelope, AttackRatePeriods)
{
    const int expected[16] = {9,   32,   63,   95,   149,  220,   267,   313,
                              392, 977, 1954, 3126, 3907, 11720, 19532, 31251};
    for (int attack = 0; attack < 16; attack++) {
        SCOPED_TRACE(attack);
        env_t e;
        e.reset();
        e.write_attack_decay(static_cast<uint8_t>(attack << 4));
        e.write_control(0x01);
        // Each step of the attack takes one full period, from the first on.
        EXPECT_EQ(cycles_to_change(e), expected[attack]);
        EXPECT_EQ(cycles_to_change(e), expected[attack]);
        EXPECT_EQ(e.envelope_counter, 2);
    }
}

TEST(CycleSidEnvelope, ReleaseSlowsDownExponentially)
{
    // Counter value reached -> rate periods until the next step down, release period 9.
    struct band {
        int high;
        int low;
        int periods;
    };
    const band bands[] = {
        {255, 94, 1}, {93, 55, 2}, {54, 27, 4}, {26, 15, 8}, {14, 7, 16}, {6, 1, 30},
    };

    env_t e;
    e.reset();
    e.write_attack_decay(0x00);
    e.write_sustain_release(0xf0); // sustain at 255, release 0
    e.write_control(0x01);
    while (e.envelope_counter != 255) {
        e.clock();
    }
    e.clock(100);
    e.write_control(0x00);
    ASSERT_EQ(e.state, env_t::RELEASE);
    cycles_to_change(e); // the first step depends on where the rate counter stood

    for (const band &b : bands) {
        for (int value = b.high; value >= b.low; value--) {
            if (e.envelope_counter != value) {
                continue;
            }
            SCOPED_TRACE(value);
            EXPECT_EQ(cycles_to_change(e), 9 * b.periods);
        }
    }
    ASSERT_EQ(e.envelope_counter, 0);
    EXPECT_TRUE(e.hold_zero);
    // Held at 0: neither the single nor the multi-cycle step wraps it to 255.
    for (int i = 0; i < 100000; i++) {
        e.clock();
    }
    e.clock(1000000);
    EXPECT_EQ(e.envelope_counter, 0);
}

TEST(CycleSidEnvelope, DecayStopsAtTheSustainLevel)
{
    for (int sustain : {0, 1, 8, 15}) {
        SCOPED_TRACE(sustain);
        env_t e;
        e.reset();
        e.write_attack_decay(0x00);
        e.write_sustain_release(static_cast<uint8_t>(sustain << 4));
        e.write_control(0x01);
        e.clock(2000000);
        EXPECT_EQ(e.state, env_t::DECAY_SUSTAIN);
        EXPECT_EQ(e.envelope_counter, sustain * 17);
    }
}

TEST(CycleSidEnvelope, RateCounterWrapsAt15Bits)
{
    // The counter stood at `counter` when the period became 9 (attack 0).
    struct wrap_case {
        int counter;
        int cycles; // until the next step
    };
    const wrap_case cases[] = {
        {0, 9},                   // below the period: the rest of it
        {8, 1},
        {9, 0x7fff},              // at the period: it was just passed
        {100, 0x7fff - 100 + 9},  // above: round through the 15-bit wrap, skipping 0
        {20000, 0x7fff - 20000 + 9},
        {0x7ffe, 10},
    };
    for (const wrap_case &c : cases) {
        SCOPED_TRACE(c.counter);
        env_t e;
        e.reset();
        e.write_attack_decay(0xf0); // attack 15: 31251 cycles per step
        e.write_control(0x01);
        e.rate_counter = static_cast<uint16_t>(c.counter);
        e.write_attack_decay(0x00);
        for (int step : {1, 7, 1000}) {
            SCOPED_TRACE(step);
            EXPECT_EQ(cycles_to_change_delta(e, step), c.cycles);
        }
        EXPECT_EQ(cycles_to_change(e), c.cycles);
    }
}

TEST(CycleSidEnvelope, GateOffInAttackReleasesAtOnceAndHoldsAtZero)
{
    env_t e;
    e.reset();
    e.write_attack_decay(0x80); // attack 8: 392 cycles per step
    e.write_sustain_release(0x01); // release 1: 32 cycles per step
    e.write_control(0x01);
    while (e.envelope_counter < 10) {
        e.clock();
    }
    e.write_control(0x00);
    EXPECT_EQ(e.state, env_t::RELEASE);
    EXPECT_EQ(e.rate_period, 32);

    e.clock(100000);
    EXPECT_EQ(e.envelope_counter, 0);
    EXPECT_TRUE(e.hold_zero);

    // The next gate on attacks from 0 again.
    e.write_control(0x01);
    EXPECT_FALSE(e.hold_zero);
    EXPECT_EQ(e.state, env_t::ATTACK);
    EXPECT_EQ(e.rate_period, 392);
    EXPECT_GT(cycles_to_change(e), 0);
    EXPECT_EQ(e.envelope_counter, 1);
}

TEST(CycleSidWave, Outputs)
{
    struct wave_case {
        const char *what;
        uint8_t control;
        uint32_t accumulator;
        uint16_t pw;
        unsigned int output;
    };
    const wave_case cases[] = {
        {"nothing selected", 0x00, 0x123456, 0, 0x000},
        {"triangle rising", 0x10, 0x400000, 0, 0x800},
        {"triangle top", 0x10, 0x7ff800, 0, 0xfff},
        {"triangle falling", 0x10, 0xc00000, 0, 0x7ff},
        {"sawtooth", 0x20, 0xabc123, 0, 0xabc},
        {"pulse high", 0x40, 0x800000, 0x800, 0xfff},
        {"pulse low", 0x40, 0x7ff000, 0x800, 0x000},
        {"pulse held high by test", 0x48, 0x000000, 0xfff, 0xfff},
        {"noise with triangle", 0x90, 0x400000, 0, 0x000},
        {"noise with sawtooth", 0xa0, 0xabc123, 0, 0x000},
    };
    for (const wave_case &c : cases) {
        SCOPED_TRACE(c.what);
        cyclesid_sid_t sid;
        cyclesid_wave_t &w = sid.voice[0].wave;
        w.write_control(c.control);
        w.accumulator = c.accumulator;
        w.pw = c.pw;
        EXPECT_EQ(w.output(), c.output);
    }
}

TEST(CycleSidWave, RingModulationFoldsTheTriangleByTheSourcesTopBit)
{
    cyclesid_sid_t sid;
    cyclesid_wave_t &w = sid.voice[1].wave; // synchronised by voice 1
    w.write_control(0x14);                  // triangle, ring modulation
    w.accumulator = 0x400000;
    sid.voice[0].wave.accumulator = 0x000000;
    EXPECT_EQ(w.output(), 0x800u);
    sid.voice[0].wave.accumulator = 0x800000;
    EXPECT_EQ(w.output(), 0x7ffu);
}

TEST(CycleSidWave, TestBitAndNoiseRegister)
{
    cyclesid_sid_t sid;
    cyclesid_wave_t &w = sid.voice[2].wave;
    w.write_freq_hi(0x40);
    w.write_control(0x80); // noise
    for (int i = 0; i < 50000; i++) {
        w.clock();
    }
    EXPECT_NE(w.shift_register, 0x7ffff8u);

    w.write_control(0x88); // test on: accumulator and noise register cleared and held
    EXPECT_EQ(w.accumulator, 0u);
    EXPECT_EQ(w.shift_register, 0u);
    w.clock();
    w.clock(1000);
    EXPECT_EQ(w.accumulator, 0u);
    w.write_control(0x80); // test off: the noise register starts again
    EXPECT_EQ(w.shift_register, 0x7ffff8u);
    // Register bits 22, 20, 16, 13, 11, 7, 4, 2 are output bits 11-4; bit 2 of 0x7ffff8 is 0.
    EXPECT_EQ(sid.read(0x1b), 0xfe);

    // Setting and clearing test with nothing in between leaves the same value.
    w.write_control(0x88);
    w.write_control(0x80);
    EXPECT_EQ(w.shift_register, 0x7ffff8u);
    // Clearing a test bit that was not set leaves the register alone.
    w.shift_register = 0x123456;
    w.write_control(0x80);
    EXPECT_EQ(w.shift_register, 0x123456u);
}

// One register program on two chips: one stepped a cycle at a time, one in multi-cycle steps
// of random length. The oscillators (with sync), noise registers and envelopes must agree at
// the end of every step.
TEST(CycleSidVoice, MultiCycleStepsMatchSingleCycles)
{
    std::mt19937 rng(1234);
    for (int trial = 0; trial < 40; trial++) {
        SCOPED_TRACE(trial);
        cyclesid_sid_t a;
        cyclesid_sid_t b;
        for (int round = 0; round < 60; round++) {
            // A few register writes, the same on both.
            const int writes = static_cast<int>(rng() % 4);
            for (int k = 0; k < writes; k++) {
                const unsigned int reg = rng() % 0x15;
                uint8_t value = static_cast<uint8_t>(rng());
                if (reg % 7 == 4) {
                    value &= 0xf7; // keep the test bit mostly clear
                    if (rng() % 8 == 0) {
                        value |= 0x08;
                    }
                    if (rng() % 2) {
                        value |= 0x02; // sync
                    }
                }
                a.write(reg, value);
                b.write(reg, value);
            }
            const int cycles = 1 + static_cast<int>(rng() % 5000);
            for (int c = 0; c < cycles; c++) {
                a.clock();
            }
            b.clock_delta(cycles);
            for (int v = 0; v < 3; v++) {
                SCOPED_TRACE(v);
                ASSERT_EQ(a.voice[v].wave.accumulator, b.voice[v].wave.accumulator);
                ASSERT_EQ(a.voice[v].wave.shift_register, b.voice[v].wave.shift_register);
                ASSERT_EQ(a.voice[v].envelope.envelope_counter, b.voice[v].envelope.envelope_counter);
                ASSERT_EQ(a.voice[v].envelope.rate_counter, b.voice[v].envelope.rate_counter);
                ASSERT_EQ(a.voice[v].envelope.exponential_counter,
                          b.voice[v].envelope.exponential_counter);
                ASSERT_EQ(a.voice[v].envelope.state, b.voice[v].envelope.state);
            }
        }
    }
}

TEST(CycleSidVoice, HardSyncResetsTheNextVoiceWhenTheSourceTopBitRises)
{
    cyclesid_sid_t sid;
    // Voice 3 synchronises voice 1.
    sid.write(0x0f, 0x10); // voice 3 frequency 0x1000: top bit rises every 4096 cycles
    sid.write(0x01, 0x01); // voice 1 frequency 0x0100
    sid.write(0x04, 0x22); // voice 1 sawtooth with sync
    int resets = 0;
    uint32_t last = 0;
    for (int c = 0; c < 4096 * 4; c++) {
        sid.clock();
        const uint32_t acc = sid.voice[0].wave.accumulator;
        if (acc < last) {
            resets++;
            EXPECT_TRUE(sid.voice[2].wave.msb_rising);
            EXPECT_EQ(acc, 0u);
        }
        last = acc;
    }
    EXPECT_EQ(resets, 4);
}

} // namespace
