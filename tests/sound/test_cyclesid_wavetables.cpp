// The combined-waveform tables our model makes, against what is known of the two chip
// generations' tables, and the chip's use of them.
#include <gtest/gtest.h>

#include <cstdint>

#include "sound/engines/cycle/cyclesid_sid.h"
#include "sound/engines/cycle/cyclesid_wavetables.h"

namespace {

// Measures the combined-waveform tables by scanning their 4096 bytes into a small record, then
// checks three things with it and directly: known counts and positions, the bitwise limit on
// entries, and that a voice's output comes from the table expected for its chip model. Tables are
// picked by 0 for the 6581 and 1 for the 8580. In the record, first is an index and stays -1 for
// an all-zero table, while last is the value at index 4095.
struct table_facts {
    int nonzero = 0;
    int first = -1;
    int first_value = 0;
    int last = 0;
    int max = 0;
};

table_facts facts_of(const uint8_t *t)
{
    table_facts f;
    for (int i = 0; i < 4096; i++) {
        if (t[i]) {
            f.nonzero++;
            if (f.first < 0) {
                f.first = i;
                f.first_value = t[i];
            }
        }
        f.max = t[i] > f.max ? t[i] : f.max;
    }
    f.last = t[4095];
    return f;
}

const uint8_t *table_of(const cyclesid_wavetables_t *t, int combination)
{
    // An unknown combination falls to the pulse+saw+triangle table without an error, so the 0 to 3
    // loop in KnownRows covers four tables only while the three named constants are distinct
    // values in that range.
    switch (combination) {
    case CYCLESID_SAW_TRIANGLE:
        return t->saw_triangle;
    case CYCLESID_PULSE_TRIANGLE:
        return t->pulse_triangle;
    case CYCLESID_PULSE_SAW:
        return t->pulse_saw;
    default:
        return t->pulse_saw_triangle;
    }
}

TEST(CycleSidWavetables, KnownRows)
{
    const cyclesid_wavetables_t *t6581 = cyclesid_wavetables(0);
    const cyclesid_wavetables_t *t8580 = cyclesid_wavetables(1);

    const table_facts st6581 = facts_of(t6581->saw_triangle);
    EXPECT_EQ(st6581.nonzero, 216);
    EXPECT_EQ(st6581.first, 126);
    EXPECT_EQ(st6581.first_value, 3);
    EXPECT_EQ(st6581.last, 127);

    // Entry 1023 may hold at most 63: saw is 1023 >> 4 = 63, triangle 2046 >> 4 = 127, and their
    // AND is 63.
    const table_facts pst6581 = facts_of(t6581->pulse_saw_triangle);
    EXPECT_EQ(pst6581.nonzero, 16);
    EXPECT_EQ(pst6581.first, 1023);
    EXPECT_EQ(pst6581.first_value, 63);

    const table_facts st8580 = facts_of(t8580->saw_triangle);
    EXPECT_EQ(st8580.nonzero, 543);
    EXPECT_EQ(st8580.last, 255);

    for (const cyclesid_wavetables_t *t : {t6581, t8580}) {
        for (int combination = 0; combination < 4; combination++) {
            SCOPED_TRACE(combination);
            const int max = facts_of(table_of(t, combination)).max;
            EXPECT_TRUE(max == 255 || max == 127) << max;
        }
    }
}

// A combined output line reads 1 only where every selected waveform has that bit set; the
// pulse+triangle table uses only its first half.
TEST(CycleSidWavetables, NeverMoreThanTheBitwiseAnd)
{
    for (int model = 0; model < 2; model++) {
        SCOPED_TRACE(model);
        const cyclesid_wavetables_t *t = cyclesid_wavetables(model);
        for (int i = 0; i < 4096; i++) {
            // The index is the accumulator's top 12 bits; saw keeps the upper eight. Triangle
            // doubles the index and drops the carry, so it restarts at 2048: for 0xc00, saw is
            // 0xc0 and triangle 0x80.
            const int saw = i >> 4;
            const int triangle = ((i << 1) & 0xfff) >> 4;
            // Masking with the complement leaves just the bits the AND forbids, so an entry may
            // lack bits but not add them.
            ASSERT_EQ(t->saw_triangle[i] & ~(saw & triangle), 0) << i;
            ASSERT_EQ(t->pulse_saw[i] & ~saw, 0) << i;
            ASSERT_EQ(t->pulse_saw_triangle[i] & ~(saw & triangle), 0) << i;
            if (i < 2048) {
                ASSERT_EQ(t->pulse_triangle[i] & ~triangle, 0) << i;
            } else {
                ASSERT_EQ(t->pulse_triangle[i], 0) << i;
            }
        }
    }
}

// The DTV plays the 8580's tables; each waveform combination reads its own table.
TEST(CycleSidWavetables, ChipModelsChooseTheirTables)
{
    struct model_case {
        int model;
        int tables;
    };
    const model_case models[] = {
        {CYCLESID_MOS6581, 0}, {CYCLESID_MOS8580, 1}, {CYCLESID_DTV, 1},
    };
    for (const model_case &m : models) {
        SCOPED_TRACE(m.model);
        cyclesid_sid_t sid;
        sid.set_chip_model(m.model);
        const cyclesid_wavetables_t *t = cyclesid_wavetables(m.tables);
        cyclesid_wave_t &w = sid.voice[0].wave;
        w.pw = 0; // pulse always high
        // Table bytes are the upper eight bits of a 12-bit output, hence the shift by 4: the
        // 6581's 63 at 0x3ff must come out as 1008 for control 0x70.
        for (uint32_t top : {0x3ffu, 0x7ffu, 0xfffu}) {
            w.accumulator = top << 12;
            w.write_control(0x30);
            EXPECT_EQ(w.output(), static_cast<unsigned int>(t->saw_triangle[top] << 4));
            w.write_control(0x60);
            EXPECT_EQ(w.output(), static_cast<unsigned int>(t->pulse_saw[top] << 4));
            w.write_control(0x70);
            EXPECT_EQ(w.output(), static_cast<unsigned int>(t->pulse_saw_triangle[top] << 4));
        }
        // Pulse+triangle by half the triangle output: 0x3ff800 gives triangle 0x7ff.
        w.accumulator = 0x3ff800;
        w.write_control(0x50);
        EXPECT_EQ(w.output(), static_cast<unsigned int>(t->pulse_triangle[0x3ff] << 4));
        // The pulse gates the combined output.
        w.pw = 0xfff;
        // The top 12 bits are 0xffe, one step below the pulse width, so the pulse is low; at 0xfff
        // it would be high.
        w.accumulator = 0xffe000;
        w.write_control(0x70);
        EXPECT_EQ(w.output(), 0u);
    }
}

} // namespace
