// Sprites through the whole chip: pointers and data fetched from RAM by the sprite DMA,
// positions, colours, expansion and priority set through the registers, the frame drawn by
// the chip's own alarms, and the collision latches and interrupt read back through $D019,
// $D01E and $D01F.
#include "tests/video/test_vicii_fixture.h"

using namespace vicii_test;

namespace {

constexpr int kL = 32;  // left border (PAL, normal borders)

class SpritesChip : public ::testing::Test {
protected:
    void SetUp() override
    {
        init_once();
        vicii_change_timing(0, 0);
        hard_reset();
        make_chargen();
        for (int i = 0; i < 1000; i++) {
            mem_ram[0x0400 + i] = 0x20;  // character $20: row 0 is $A0 (see make_chargen)
            mem_ram[0x1d800 + i] = 1;
        }
        // Sprite blocks: $0340 all set (pointer $0D), $0380 only the leftmost pixel ($0E).
        for (int i = 0; i < 63; i++) {
            mem_ram[0x0340 + i] = 0xff;
            mem_ram[0x0380 + i] = (i % 3 == 0) ? 0x80 : 0x00;
        }
        mem_ram[0x07f8] = 0x0d;
        mem_ram[0x07f9] = 0x0d;
        vicii_store(0xd018, 0x14);
        vicii_store(0xd020, 14);
        vicii_store(0xd021, 6);
        vicii_store(0xd016, 0x08);
        vicii_store(0xd011, 0x1b);
        vicii_store(0xd027, 2);  // sprite 0: $36
        vicii_store(0xd028, 7);  // sprite 1: $FF
    }
    void TearDown() override { vicii_change_timing(0, 0); }

    static void run_frames(int n) { run_until(maincpu_clk + (CLOCK)n * frame_cycles() + 1); }

    // Sprite n at X value x (screen position x + L - 24) and Y value y.
    static void place(int n, int x, int y)
    {
        vicii_store((uint16_t)(0xd000 + 2 * n), (uint8_t)x);
        vicii_store((uint16_t)(0xd001 + 2 * n), (uint8_t)y);
    }
};

TEST_F(SpritesChip, OverlapShowsSpriteZeroAndRaisesTheInterruptOnce)
{
    place(0, 100, 100);
    place(1, 104, 100);
    vicii_store(0xd01a, 0x04);  // sprite-sprite interrupt
    vicii_store(0xd015, 0x03);
    run_frames(2);

    const int x0 = 100 + kL - 24;
    // The DMA starting at line 100 shows the sprite on lines 101-121.
    EXPECT_NE(pixel(x0, 100), 0x36);
    EXPECT_EQ(pixel(x0, 101), 0x36);
    EXPECT_EQ(pixel(x0 + 10, 110), 0x36) << "sprite 0 over sprite 1";
    EXPECT_EQ(pixel(x0 + 26, 110), 0xff) << "sprite 1 right of sprite 0";
    EXPECT_EQ(pixel(x0, 121), 0x36);
    EXPECT_NE(pixel(x0, 122), 0x36);

    EXPECT_EQ(vicii_read(0xd019) & 0x84, 0x84) << "flag and IRQ line";
    vicii_store(0xd019, 0x04);  // acknowledge, latch not read
    run_frames(1);
    EXPECT_EQ(vicii_read(0xd019) & 0x04, 0x00) << "the latch was not empty: no new flag";
    EXPECT_EQ(vicii_read(0xd01e), 0x03);
    EXPECT_EQ(vicii_read(0xd01e), 0x00) << "reading clears the latch";
    run_frames(1);
    EXPECT_EQ(vicii_read(0xd019) & 0x04, 0x04) << "raised again after the read";
}

TEST_F(SpritesChip, ExpansionDoublesWidthAndHeight)
{
    mem_ram[0x07f8] = 0x0e;  // leftmost pixel of each line
    place(0, 100, 100);
    vicii_store(0xd017, 0x01);
    vicii_store(0xd01d, 0x01);
    vicii_store(0xd015, 0x01);
    run_frames(2);
    const int x0 = 100 + kL - 24;
    EXPECT_EQ(pixel(x0, 101), 0x36);
    EXPECT_EQ(pixel(x0 + 1, 101), 0x36) << "the pixel doubled";
    EXPECT_NE(pixel(x0 + 2, 101), 0x36);
    EXPECT_EQ(pixel(x0, 142), 0x36) << "42 lines";
    EXPECT_NE(pixel(x0, 143), 0x36);
}

TEST_F(SpritesChip, SpriteBehindTextCollidesWithItsForeground)
{
    // Character $20 row 0 is $A0: every column starts with a set pixel on lines 51, 59, ...
    place(0, 24 + 8 * 10, 106);  // screen position L + 80: column 10, lines 107-127
    vicii_store(0xd01b, 0x01);
    vicii_store(0xd015, 0x01);
    run_frames(2);
    const int x0 = kL + 80;
    const int y = 51 + 8 * 7;  // row 0 of character row 7 (line 107)
    EXPECT_EQ(pixel(x0, y), vicii.dtv_palette[1]) << "the text pixel stays in front";
    EXPECT_EQ(pixel(x0 + 1, y), 0x36) << "the sprite shows through the background";
    EXPECT_EQ(vicii_read(0xd01f), 0x01);
    EXPECT_EQ(vicii_read(0xd01f), 0x00);
}

}  // namespace
