// The reset leaves the raster state that its registers give: a snapshot round trip straight
// after a hard or soft reset changes nothing, and the frame that follows is the same.
#include <cstdio>
#include <ostream>
#include <string>

#include "framework/snapshot.h"
#include "tests/video/test_vicii_fixture.h"

using namespace vicii_test;

namespace {

// What the chip derives from its registers.
struct derived_t {
    int blank, xscroll, yscroll;
    int display_ystart, display_ystop, display_xstart, display_xstop;
    int video_mode, border_color, background_color, overscan_background_color;
    int keep_overscan_colors, allow_bad_lines, raster_irq_line;
    CLOCK raster_irq_clk;

    bool operator==(const derived_t &) const = default;
};

void PrintTo(const derived_t &d, std::ostream *os)
{
    *os << "blank " << d.blank << " xscroll " << d.xscroll << " yscroll " << d.yscroll << " y "
        << d.display_ystart << "-" << d.display_ystop << " x " << d.display_xstart << "-"
        << d.display_xstop << " mode " << d.video_mode << " border " << d.border_color << " bg "
        << d.background_color << " overscan bg " << d.overscan_background_color << " keep "
        << d.keep_overscan_colors << " bad lines " << d.allow_bad_lines << " irq line "
        << d.raster_irq_line << " irq clk " << d.raster_irq_clk;
}

derived_t derived(void)
{
    const raster_t &r = vicii.raster;
    return {r.blank,
            r.xscroll,
            r.yscroll,
            r.display_ystart,
            r.display_ystop,
            r.display_xstart,
            r.display_xstop,
            vicii.video_mode,
            r.border_color,
            r.background_color,
            r.overscan_background_color,
            vicii.keep_overscan_colors,
            vicii.allow_bad_lines,
            vicii.raster_irq_line,
            vicii.raster_irq_clk};
}

// A running text screen: display on, 25 rows, the given $D016, coloured border and
// background, halfway through the second frame.
void run_screen(uint8_t d016)
{
    hard_reset();
    make_chargen();
    for (int i = 0; i < 1000; i++) {
        mem_ram[0x0400 + i] = (uint8_t)(i * 3);
        mem_ram[0x1d800 + i] = (uint8_t)(i % 15 + 1);
    }
    vicii_store(0xd018, 0x14);
    vicii_store(0xd020, 14);
    vicii_store(0xd021, 6);
    vicii_store(0xd016, d016);
    vicii_store(0xd011, 0x1b);
    run_until(frame_cycles() + clk_of(150, 20));
    ASSERT_FALSE(steals.empty()) << "the running screen has bad lines";
}

void soft_reset(void)
{
    maincpu_clk = 0;
    vicii_reset();
    steals.clear();
}

struct reset_case {
    const char *what;
    uint8_t d016;
    void (*reset)(void);
};

void PrintTo(const reset_case &c, std::ostream *os) { *os << c.what; }

class ViciiReset : public ::testing::TestWithParam<reset_case> {
protected:
    void SetUp() override { init_once(); }
};

TEST_P(ViciiReset, StateMatchesItsRegistersAndSurvivesARoundTrip)
{
    const reset_case &c = GetParam();
    const std::string path = ::testing::TempDir() + "vicii_reset_" + c.what + ".vsf";

    // Straight through: reset, one frame.
    run_screen(c.d016);
    c.reset();
    const derived_t after_reset = derived();
    const int d016 = vicii.regs[0x16];
    EXPECT_EQ(vicii.regs[0x11], 0);

    // $D011 = 0: display off, 24 rows; the columns and x-scroll follow $D016.
    EXPECT_EQ(after_reset.blank, 1);
    EXPECT_EQ(after_reset.yscroll, 0);
    EXPECT_EQ(after_reset.display_ystart, vicii.row24_start_line);
    EXPECT_EQ(after_reset.display_ystop, vicii.row24_stop_line);
    EXPECT_EQ(after_reset.xscroll, d016 & 7);
    const int left = vicii.screen_leftborderwidth;
    EXPECT_EQ(after_reset.display_xstart, (d016 & 0x08) ? left : left + 8);
    EXPECT_EQ(after_reset.display_xstop, (d016 & 0x08) ? left + 320 : left + 312);
    EXPECT_EQ(after_reset.border_color, vicii.dtv_palette[0]);
    EXPECT_EQ(after_reset.background_color, vicii.dtv_palette[0]);

    const CLOCK end = frame_cycles() + clk_of(100, 0);
    run_until(end);
    const std::vector<steal_t> steals_direct = steals;
    const uint32_t crc_direct = frame_crc();
    EXPECT_TRUE(steals_direct.empty()) << "no bad lines with the display off";

    // The same, with a snapshot round trip right after the reset.
    run_screen(c.d016);
    c.reset();
    ASSERT_EQ(write_snapshot(path), 0);
    ASSERT_EQ(read_snapshot(path), 0);
    EXPECT_EQ(derived(), after_reset);
    run_until(end);
    EXPECT_EQ(steals.size(), steals_direct.size());
    EXPECT_EQ(frame_crc(), crc_direct);
    std::remove(path.c_str());
}

const reset_case cases[] = {
    {"hard", 0xc8, hard_reset},                 // the registers are written 0 first
    {"soft_40_columns", 0xc8, soft_reset},      // $D016 is kept: 40 columns
    {"soft_multicolour", 0xd7, soft_reset},     // 38 columns, x-scroll 7, multicolour text
};

INSTANTIATE_TEST_SUITE_P(Resets, ViciiReset, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<reset_case> &i) {
                             return std::string(i.param.what);
                         });

}  // namespace
