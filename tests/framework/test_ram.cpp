// The RAM power-on pattern: the fill, its printout and the settings.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/ram.h"
#include "framework/resources.h"

namespace {

// The registry and the RAM settings are set up once for the whole suite, so values written by one
// test are still there in the next. Each test therefore writes all three settings before it checks
// a printout.
class RamTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The registry must exist before the RAM module can register its settings in it.
        ASSERT_EQ(resources_init("C64DTV"), 0);
        ASSERT_EQ(ram_init_resources_init(), 0);
    }
    static void TearDownTestSuite() { resources_shutdown(); }

    // A failed ASSERT here returns only from this helper, and the calling test goes on.
    void set(int start, int v, int p)
    {
        ASSERT_EQ(resources_set_int("RAMInitStartValue", start), 0);
        ASSERT_EQ(resources_set_int("RAMInitValueInvert", v), 0);
        ASSERT_EQ(resources_set_int("RAMInitPatternInvert", p), 0);
    }
};

// The byte strings passed in start with a space of their own, so two spaces follow the offset.
std::string line(const char *offset, const char *bytes)
{
    return std::string(offset) + " " + bytes + "\n";
}

// A byte is inverted when index / v is odd, and inverted again when index / p is odd. With v 64
// and p 128, index 192 gives 3 and 1, both odd, so the start value 0x00 comes back.
TEST_F(RamTest, FillAndPrintoutByPattern)
{
    const std::string z8 = " 00 00 00 00 00 00 00 00";
    const std::string f8 = " ff ff ff ff ff ff ff ff";
    struct Case {
        int start, v, p;
        // Runs of {length, byte} from index 0.
        std::vector<std::pair<int, int>> runs;
        std::string printout;
    } cases[] = {
        {0, 64, 0, {{64, 0x00}, {64, 0xff}, {64, 0x00}},
         line("0000", z8.c_str()) + "...\n" + line("0040", f8.c_str()) + "...\n"},
        {0x12, 0, 0, {{300, 0x12}},
         line("0000", " 12 12 12 12 12 12 12 12") + "...\n"},
        {0, 4, 0, {{4, 0x00}, {4, 0xff}, {4, 0x00}, {4, 0xff}},
         line("0000", " 00 00 00 00 ff ff ff ff") + "...\n"},
        {0, 64, 128, {{64, 0x00}, {64, 0xff}, {64, 0xff}, {64, 0x00}, {64, 0x00}},
         line("0000", z8.c_str()) + "...\n" + line("0040", f8.c_str()) + "...\n"
             + line("0080", f8.c_str()) + "...\n" + line("00c0", z8.c_str()) + "...\n"},
        // Lengths that are no multiple of 8 get no line of their own.
        {0xf0, 12, 0, {{12, 0xf0}, {12, 0x0f}},
         line("0000", " f0 f0 f0 f0 f0 f0 f0 f0") + "...\n"},
        // Negative lengths never invert.
        {0x55, -8, -1, {{100, 0x55}}, line("0000", " 55 55 55 55 55 55 55 55") + "...\n"},
        // Consecutive printed lines are not separated.
        {0, 8, 16, {{8, 0x00}, {8, 0xff}, {8, 0xff}, {8, 0x00}},
         line("0000", z8.c_str()) + line("0008", f8.c_str()) + line("0010", f8.c_str())
             + line("0018", z8.c_str()) + "...\n"},
    };
    for (const Case &c : cases) {
        set(c.start, c.v, c.p);
        // The longest case fills 320 bytes, so mem[total] stays inside the buffer. No run expects
        // 0xaa, which makes a write past the end visible.
        std::vector<uint8_t> mem(400, 0xaa);
        size_t total = 0;
        for (const auto &r : c.runs) {
            total += static_cast<size_t>(r.first);
        }
        ram_init_fill(mem.data(), total);
        size_t i = 0;
        for (const auto &r : c.runs) {
            for (int k = 0; k < r.first; k++, i++) {
                ASSERT_EQ(mem[i], r.second) << "start " << c.start << " V " << c.v << " P "
                                            << c.p << " index " << i;
            }
        }
        EXPECT_EQ(mem[total], 0xaa);
        EXPECT_EQ(ram_init_print_pattern(), c.printout) << c.v << " " << c.p;
    }
}

TEST_F(RamTest, StartValueIsClampedAndLargeLengthsPrintQuickly)
{
    int v = 0;
    // Out-of-range start values are accepted and clamped, not refused: 300 is stored as 255 and -5
    // as 0.
    ASSERT_EQ(resources_set_int("RAMInitStartValue", 300), 0);
    ASSERT_EQ(resources_get_int("RAMInitStartValue", &v), 0);
    EXPECT_EQ(v, 255);
    ASSERT_EQ(resources_set_int("RAMInitStartValue", -5), 0);
    ASSERT_EQ(resources_get_int("RAMInitStartValue", &v), 0);
    EXPECT_EQ(v, 0);

    set(0, 0x40000000, 0x20000000);
    // One full period is 0x80000000 bytes, more than a signed 32-bit int can hold. One line per
    // 0x20000000 block is expected. At 0x60000000 both quotients are odd (1 and 3), so the byte is
    // 0x00 again. Offsets have at least four digits and widen as needed.
    const std::string expected = line("0000", " 00 00 00 00 00 00 00 00") + "...\n"
                                 + line("20000000", " ff ff ff ff ff ff ff ff") + "...\n"
                                 + line("40000000", " ff ff ff ff ff ff ff ff") + "...\n"
                                 + line("60000000", " 00 00 00 00 00 00 00 00") + "...\n";
    EXPECT_EQ(ram_init_print_pattern(), expected);
}

}  // namespace
