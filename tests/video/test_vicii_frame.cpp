// Whole frames through the real raster path: a text screen set up in RAM with a character
// ROM of our own, its border and background through the DTV colour map, the 24/25-row and
// 38/40-column windows and the geometry per border mode.
#include "tests/video/test_vicii_fixture.h"

using namespace vicii_test;

namespace {

class ViciiFrame : public ::testing::Test {
protected:
    void SetUp() override
    {
        init_once();
        vicii_change_timing(0, 0);
        hard_reset();
        make_chargen();
        for (int i = 0; i < 1000; i++) {
            mem_ram[0x0400 + i] = 1;      // character 1 everywhere
            mem_ram[0x1d800 + i] = 2;     // colour 2
        }
        vicii_store(0xd018, 0x14);
        vicii_store(0xd020, 14);
        vicii_store(0xd021, 6);
        vicii_store(0xd016, 0x08);
        vicii_store(0xd011, 0x1b);
    }
    void TearDown() override { vicii_change_timing(0, 0); }

    static void run_frames(int n) { run_until(maincpu_clk + (CLOCK)n * frame_cycles() + 1); }
};

TEST_F(ViciiFrame, TextScreenShowsBorderBackgroundAndCharacters)
{
    run_frames(2);
    const geometry_t *g = vicii.raster.geometry;
    EXPECT_EQ(g->screen_width, 384u);
    EXPECT_EQ(g->first_displayed_line, 16u);
    EXPECT_EQ(g->last_displayed_line, 287u);

    EXPECT_EQ(pixel(0, 30), 0x9a) << "top border";
    EXPECT_EQ(pixel(10, 100), 0x9a) << "left border";
    EXPECT_EQ(pixel(383, 100), 0x9a) << "right border";
    EXPECT_EQ(pixel(100, 260), 0x9a) << "bottom border";
    // Character 1, row 0 is $91: pixels 0, 3 and 7 are foreground.
    EXPECT_EQ(pixel(32, 51), 0x36) << "foreground colour 2";
    EXPECT_EQ(pixel(33, 51), 0x86) << "background colour 6";
    EXPECT_EQ(pixel(35, 51), 0x36);
    EXPECT_EQ(pixel(39, 51), 0x36);
    // Row 1 of character 1 is $22.
    EXPECT_EQ(pixel(32 + 2, 52), 0x36);
    EXPECT_EQ(pixel(32 + 1, 52), 0x86);
    // The last column and the last row.
    EXPECT_EQ(pixel(32 + 39 * 8, 51 + 24 * 8), 0x36);
    EXPECT_EQ(pixel(32 + 320, 51), 0x9a);
}

TEST_F(ViciiFrame, SmallerWindowsNarrowTheDisplay)
{
    vicii_store(0xd011, 0x13);  // 24 rows
    vicii_store(0xd016, 0x00);  // 38 columns
    run_frames(2);
    EXPECT_EQ(pixel(33, 60), 0x9a) << "38 columns: the first column is border";
    EXPECT_EQ(pixel(41, 60), 0x86);
    EXPECT_EQ(pixel(32 + 313, 60), 0x9a);
    EXPECT_EQ(pixel(100, 53), 0x9a) << "24 rows: the display starts at line 55";
    EXPECT_NE(pixel(100, 56), 0x9a);
}

TEST_F(ViciiFrame, DisplayDisabledShowsBorderOnly)
{
    vicii_store(0xd011, 0x0b);
    run_frames(2);
    for (int y : {51, 100, 250}) {
        EXPECT_EQ(pixel(100, y), 0x9a) << y;
    }
}

TEST_F(ViciiFrame, GeometryFollowsBorderModeAndStandard)
{
    struct {
        int standard, border;
        unsigned int width, first, last, extra_left, extra_right;
    } cases[] = {
        {0, 0, 384, 16, 287, 104, 16},  {0, 1, 404, 8, 300, 88, 12},
        {0, 2, 504, 0, 311, 0, 0},      {-2, 0, 384, 32, 258, 104, 32},
        {-2, 1, 420, 30, 271, 80, 20},  {-2, 2, 520, 20, 282, 0, 0},
    };
    for (const auto &c : cases) {
        vicii_change_timing(c.standard, c.border);
        const geometry_t *g = vicii.raster.geometry;
        EXPECT_EQ(g->screen_width, c.width) << c.standard << "/" << c.border;
        EXPECT_EQ(g->first_displayed_line, c.first);
        EXPECT_EQ(g->last_displayed_line, c.last);
        EXPECT_EQ(g->extra_offscreen_border_left, c.extra_left);
        EXPECT_EQ(g->extra_offscreen_border_right, c.extra_right);
        EXPECT_EQ(g->screen_width + c.extra_left + c.extra_right,
                  (unsigned int)vicii.sprite_wrap_x);
    }
}

}  // namespace
