// The VIC-II DTV draw modes through the raster engine: one golden picture per mode (two
// character rows of a fixture with our own character ROM, screen, colour, bitmap and linear
// memory), checked pixel by pixel where the expected colour follows by hand from the mode's
// rules, and locked by a CRC-32 of the drawn lines; each picture is also written as a PNG
// into the test output folder. Then the mid-line behaviours of the foreground and background
// callbacks and the line cache.
#include "test_vicii_draw_fixture.h"

using namespace vicii_fixture;

namespace {

constexpr int kLine0 = kRow25Start;  // first line of character row 0 (row counter 0)

struct pixel_check_t {
    int col;
    int k;      // pixel within the column
    int y;      // line within the picture (row counter for row 0)
    int expected;
};

struct mode_case_t {
    const char *name;
    int mode;
    int high_color;
    int overscan;
    int idle;
    uint32_t crc;
    std::vector<pixel_check_t> checks;
};

// Fixture memory. Column 0 and 1 of row 0 hold hand-picked values:
// screen $41, $C2; colour $3A (multicolour bit set), $05; character ROM row 0 of char n is n
// (so $41 -> 0100 0001, $C2 -> 1100 0010, char 1 -> $01, char 2 -> $02); bitmap bytes of
// row 0 line 0: $1B (pairs 00 01 10 11) and $E4 (11 10 01 00).
// Colours ($D020-$D024 = 14, 6, 2, 3, 4): border $9A, background $86, ext $36, $BE, $58.
void fill_memory(uint8_t *charrom, std::vector<uint8_t> &colour, uint8_t *screen)
{
    for (int n = 0; n < 256; n++) {
        for (int r = 0; r < 8; r++) {
            charrom[8 * n + r] = static_cast<uint8_t>(n ^ (r * 0x11));
        }
    }
    for (int i = 0; i < 1024; i++) {
        screen[i] = static_cast<uint8_t>(i * 7 + 3);
        colour[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 5 + 1);
    }
    screen[0] = 0x41;
    screen[1] = 0xc2;
    screen[0x3fc] = 0x11;  // Q0-Q3, the matrix end
    screen[0x3fd] = 0x22;
    screen[0x3fe] = 0x33;
    screen[0x3ff] = 0x44;
    colour[0] = 0x3a;
    colour[1] = 0x05;
    for (int o = 0; o < 0x2000; o++) {
        mem_ram[kBitmapAddr + o] = static_cast<uint8_t>(o * 13 + (o >> 8));
    }
    mem_ram[kBitmapAddr + 0] = 0x1b;
    mem_ram[kBitmapAddr + 8] = 0xe4;
    for (uint32_t i = 0; i < 0x10000; i++) {
        mem_ram[0x10000 + i] = static_cast<uint8_t>(i * 3);        // chunky; plane A at $18000
        mem_ram[0x20000 + i] = static_cast<uint8_t>(i * 5 + 7);    // plane B
        mem_ram[0x30000 + i] = static_cast<uint8_t>(i * 11 + 5);   // pixel cells
    }
    mem_ram[0x18000] = 0x0f;
    mem_ram[0x20000] = 0x33;
    mem_ram[0x31040] = 0x77;  // cell of $41, pixel 0
    mem_ram[0x31047] = 0x05;  // pixel 7 -> $DB
}

const std::vector<mode_case_t> &mode_cases()
{
    static const std::vector<mode_case_t> cases = {
        // pattern $41: pixel 0 background, pixels 1 and 7 P($3A & 15) = P(10) = $3B.
        {"std_text", 0, 0, 0, 0, 0x1e4a4a1d,
         {{0, 0, 0, 0x86}, {0, 1, 0, 0x3b}, {0, 7, 0, 0x3b}, {1, 0, 0, 0xdb}, {1, 2, 0, 0x86}}},
        // multicolour $41 = 01 00 00 01: ext 1 ($36), background; column 1 hires in P(5).
        {"mc_text", 1, 0, 0, 0, 0xfd9c0643,
         {{0, 0, 0, 0x36}, {0, 1, 0, 0x36}, {0, 2, 0, 0x86}, {0, 6, 0, 0x36}, {1, 0, 0, 0xdb},
          {1, 2, 0, 0x86}, {1, 6, 0, 0xdb}}},
        // $1B with v = $41: set bits P(4) = $58, clear bits P(1) = $0F.
        {"hires_bitmap", 2, 0, 0, 0, 0x16cc1dfb,
         {{0, 0, 0, 0x0f}, {0, 3, 0, 0x58}, {0, 5, 0, 0x0f}, {0, 7, 0, 0x58}}},
        // $1B: 00 background, 01 P(4), 10 P(1), 11 P($3A & 15).
        {"mc_bitmap", 3, 0, 0, 0, 0x60170443,
         {{0, 0, 0, 0x86}, {0, 2, 0, 0x58}, {0, 4, 0, 0x0f}, {0, 6, 0, 0x3b}, {0, 7, 0, 0x3b}}},
        // $41: char 1 on ext colour 1 ($36); $C2: char 2 on ext colour 3 ($58).
        {"ext_text", 4, 0, 0, 0, 0xd5628dee,
         {{0, 0, 0, 0x36}, {0, 7, 0, 0x3b}, {1, 0, 0, 0x58}, {1, 6, 0, 0xdb}}},
        {"invalid_text", 5, 0, 0, 0, 0x66c692f2, {{0, 7, 0, 0x00}, {39, 0, 7, 0x00}}},
        {"invalid_bitmap1", 6, 0, 0, 0, 0x66c692f2, {{0, 3, 0, 0x00}, {39, 0, 7, 0x00}}},
        {"invalid_bitmap2", 7, 0, 0, 0, 0x66c692f2, {{0, 6, 0, 0x00}, {39, 0, 7, 0x00}}},
        // High colour: the whole colour byte goes through the map ($3A -> $3A).
        {"dtv_std_text", 8, 1, 0, 0, 0x57a601db, {{0, 0, 0, 0x86}, {0, 1, 0, 0x3a}}},
        // Multicolour still chosen by bit 3; column 1 ($05) hires in P(5).
        {"dtv_mc_text", 9, 1, 0, 0, 0xdd210e88, {{0, 0, 0, 0x36}, {1, 0, 0, 0xdb}}},
        {"dtv_hires_bitmap", 10, 1, 0, 0, 0x16cc1dfb, {{0, 3, 0, 0x58}}},
        {"dtv_mc_bitmap", 11, 1, 0, 0, 0x9b471ad5, {{0, 6, 0, 0x3a}}},
        {"dtv_ext_text", 12, 1, 0, 0, 0x2ee07589, {{0, 7, 0, 0x3a}}},
        // RAM[$10000 + k] = 3k; column 1 starts at $10008.
        {"chunky", 13, 1, 0, 0, 0x053ce4c2,
         {{0, 0, 0, 0x00}, {0, 1, 0, 0xbe}, {0, 5, 0, 0x0a}, {0, 6, 0, 18}, {1, 0, 0, 24}}},
        // A = $0F, B = $33: 00 background, B only P(c >> 4) = P(3), A only P(c & 15) = P(10),
        // both ext colour 1.
        {"two_plane", 14, 1, 0, 0, 0xa734b359,
         {{0, 0, 0, 0x86}, {0, 2, 0, 0xbe}, {0, 4, 0, 0x3b}, {0, 6, 0, 0x36}}},
        // pairs (B, A) = (0,0) (3,0) (0,3) (3,3), colour group $A0.
        {"planar_group", 15, 1, 0, 0, 0x84f944db,
         {{0, 0, 0, 0xa0}, {0, 2, 0, 0xac}, {0, 4, 0, 0xa3}, {0, 7, 0, 0xaf}}},
        {"planar_mixed", 16, 0, 0, 0, 0x02596e9f,
         {{0, 0, 0, 0x32}, {0, 2, 0, 0xf2}, {0, 4, 0, 0x3e}, {0, 7, 0, 0xfe}}},
        // Cell of $41 in the 16 KB block of $31234: $30000 + 64 * $41.
        {"pixel_cell", 17, 0, 0, 0, 0x4faae601, {{0, 0, 0, 0x77}, {0, 7, 0, 0xdb}}},
        {"idle", 0, 0, 0, 1, 0x860919e4, {{0, 0, 0, 0x86}, {20, 3, 5, 0x86}}},
        // Idle in the chunky mode: Q3 Q0 Q1 Q2 repeated.
        {"idle_chunky", 13, 1, 0, 1, 0xed0d642b,
         {{0, 0, 0, 0x44}, {0, 1, 0, 0x11}, {0, 3, 0, 0x33}, {39, 4, 7, 0x44}}},
        // 48 columns: 45-47 repeat column 45's bytes (row counter 0-6); in row 7 column 45
        // shows four bytes then Q3 Q0 Q1 Q2, later columns the matrix-end pattern.
        {"chunky_overscan", 13, 1, 1, 0, 0x2ed6fd83,
         {{46, 0, 0, 0x00 + ((24 + 45 * 8) * 3 & 0xff)},
          {47, 7, 3, 0x00 + ((24 + 45 * 8 + 7) * 3 & 0xff)},
          {46, 0, 7, 0x44},
          {45, 4, 7, 0x44},
          {47, 1, 7, 0x11}}},
    };
    return cases;
}

class DrawModes : public VicFixture, public ::testing::WithParamInterface<mode_case_t> {
protected:
    void SetUp() override
    {
        VicFixture::SetUp();
        fill_memory(charrom, colour_mem, screen());
    }

    // Sets up the chip for one case as the mode selection and line end would.
    void prepare(const mode_case_t &c)
    {
        set_geometry(c.overscan != 0);
        vicii.high_color = c.high_color;
        set_mode(c.mode);
        vicii.raster.draw_idle_state = c.idle;
        vicii.raster.border_off = c.overscan;  // 48 columns are shown with the border off
        vicii.counter_a_addr = 0x18000;
        vicii.counter_a_step = 1;
        vicii.counter_b_addr = 0x20000;
        vicii.counter_b_step = 1;
        if (c.mode == VICII_CHUNKY_MODE) {
            vicii.counter_b_addr = 0x10000;
            vicii.counter_b_step = 8;
        } else if (c.mode == VICII_PIXEL_CELL_MODE) {
            vicii.counter_b_addr = 0x31234;
            vicii.counter_b_step = 0;
        }
        vicii.counter_a_modulo = vicii.counter_b_modulo = 0;
    }
};

TEST_P(DrawModes, GoldenPicture)
{
    const mode_case_t &c = GetParam();
    prepare(c);
    if (c.overscan && c.mode == VICII_CHUNKY_MODE) {
        // Every line starts at the same address so that the hand checks hold on each.
        vicii.counter_b_modulo = -vicii.counter_b_step * 48;
    }
    draw_rows(2);

    for (const pixel_check_t &p : c.checks) {
        EXPECT_EQ(gfx_pixel(p.col, p.k, kLine0 + p.y), p.expected)
            << c.name << ": column " << p.col << " pixel " << p.k << " line " << p.y;
    }
    if (!c.overscan) {
        // Left and right border untouched by the modes.
        EXPECT_EQ(pixel(kLeft - 1, kLine0), 0x9a) << c.name;
        EXPECT_EQ(pixel(kLeft + 320, kLine0 + 15), 0x9a) << c.name;
    }

    const uint32_t crc = crc_lines(kLine0, 16);
    write_png(std::string("vicii_mode_") + c.name, kLine0, 16);
    EXPECT_EQ(crc, c.crc) << c.name << std::hex << ": crc 0x" << crc;
}

INSTANTIATE_TEST_SUITE_P(AllModes, DrawModes, ::testing::ValuesIn(mode_cases()),
                         [](const ::testing::TestParamInfo<mode_case_t> &case_info) {
                             return std::string(case_info.param.name);
                         });

}  // namespace

namespace {

class DrawBehaviour : public VicFixture {
protected:
    void SetUp() override
    {
        VicFixture::SetUp();
        // Every character row of every char is $FF; screen code = column, colour 1 ($0F).
        std::memset(charrom, 0xff, sizeof(charrom));
        for (int i = 0; i < 1024; i++) {
            screen()[i] = static_cast<uint8_t>(i & 0x3f);
            colour_mem[static_cast<size_t>(i)] = 1;
        }
        fetch_row(0);
    }

    void line(int y = 0) { draw_line(static_cast<unsigned int>(kLine0 + y), y); }
};

TEST_F(DrawBehaviour, ForegroundShiftCutsColumnsDrawnAfterIt)
{
    raster_t *r = &vicii.raster;
    for (int mode : {VICII_STD_TEXT_MODE, VICII_MC_TEXT_MODE}) {
        SCOPED_TRACE(mode);
        set_mode(mode);
        // Column 10 multicolour in mode 1 (colour bit 3): its pairs are 11 -> P(8 & 7 = 0).
        colour_mem[10] = 0x09;
        fetch_row(0);
        raster_changes_foreground_add_int(r, 10, &r->fg_xscroll_shift, 3);
        line();
        EXPECT_EQ(gfx_pixel(9, 7, kLine0), 0x0f) << "before the change: whole column";
        // Column 10: pixels 0-4 foreground, 5-7 the background the raster drew first.
        const uint8_t fg10 = mode == VICII_STD_TEXT_MODE ? vicii.dtv_palette[9] : vicii.dtv_palette[1];
        EXPECT_EQ(gfx_pixel(10, 4, kLine0), fg10);
        EXPECT_EQ(gfx_pixel(10, 5, kLine0), 0x86);
        EXPECT_EQ(gfx_pixel(10, 7, kLine0), 0x86);
        EXPECT_EQ(r->gfx_msk[VICII_GFX_MSK_LEFTBORDER_SIZE + 10], 0xf8) << "mask loses 3 bits";
        EXPECT_EQ(r->gfx_msk[VICII_GFX_MSK_LEFTBORDER_SIZE + 9], 0xff);
    }
}

TEST_F(DrawBehaviour, BackgroundShiftFillsWithTheColumnsBackground)
{
    raster_t *r = &vicii.raster;
    set_mode(VICII_EXT_TEXT_MODE);
    // Column 5 on extended background 2 ($BE), column 6 on the plain background; both
    // show an empty character.
    charrom[8 * 0x3e] = 0;
    screen()[5] = 0x80 | 0x3e;
    screen()[6] = 0x3e;
    fetch_row(0);
    const int at = kLeft + 8 * 5;  // the change lands on column 5's first pixel
    raster_changes_background_add_int(r, at, &r->bg_xscroll_shift, 2);
    line();
    // 2 pixels, 8 after the change, take column 5's background.
    EXPECT_EQ(pixel(at + 7, kLine0), 0xbe);
    EXPECT_EQ(pixel(at + 8, kLine0), 0xbe);
    EXPECT_EQ(pixel(at + 9, kLine0), 0xbe);
    EXPECT_EQ(pixel(at + 10, kLine0), 0x86);
    EXPECT_EQ(r->bg_xscroll_shift, 0) << "used once";
}

TEST_F(DrawBehaviour, LateBadLineShiftsTheForegroundByBufOffset)
{
    raster_t *r = &vicii.raster;
    set_mode(VICII_STD_TEXT_MODE);
    for (int i = 0; i < 40; i++) {
        colour_mem[static_cast<size_t>(i)] = static_cast<uint8_t>(i & 15);
    }
    fetch_row(0);
    vicii.buf_offset = 20;
    // From column 25 on the foreground is drawn from the matrix byte 20 columns earlier.
    raster_changes_foreground_add_int(r, 25, &vicii.raster.ycounter, 0);
    line();
    EXPECT_EQ(gfx_pixel(30, 0, kLine0), vicii.dtv_palette[10]) << "column 30 shows byte 10";
    EXPECT_EQ(gfx_pixel(24, 0, kLine0), vicii.dtv_palette[4]) << "the columns before the change as well";
}

TEST_F(DrawBehaviour, DtvModesWrapTheirCountersInsideTheRam)
{
    set_mode(VICII_CHUNKY_MODE);
    vicii.high_color = 1;
    vicii.counter_b_addr = C64DTV_RAM_SIZE - 4;
    vicii.counter_b_step = 8;
    for (int k = 0; k < 4; k++) {
        mem_ram[C64DTV_RAM_SIZE - 4 + k] = static_cast<uint8_t>(0x40 + k);
        mem_ram[k] = static_cast<uint8_t>(0x50 + k);
    }
    line();
    EXPECT_EQ(gfx_pixel(0, 3, kLine0), 0x43);
    EXPECT_EQ(gfx_pixel(0, 4, kLine0), 0x50) << "the fifth byte comes from address 0";
    EXPECT_EQ(gfx_pixel(0, 7, kLine0), 0x53);
}

TEST_F(DrawBehaviour, FillCacheReportsTheChangedColumns)
{
    raster_cache_t *entry = &vicii.raster.cache[kLine0];
    int xs = 0, xe = 39;
    ASSERT_EQ(vicii_draw_std_text_fill_cache(entry, &xs, &xe, 1), 1);
    xs = 40;
    xe = 0;
    EXPECT_EQ(vicii_draw_std_text_fill_cache(entry, &xs, &xe, 0), 0) << "nothing changed";
    EXPECT_EQ(xs, 40);
    vicii.cbuf[7] = 3;
    vicii.cbuf[12] = 3;
    EXPECT_EQ(vicii_draw_std_text_fill_cache(entry, &xs, &xe, 0), 1);
    EXPECT_EQ(xs, 7);
    EXPECT_EQ(xe, 12);
    // Another character generator (same patterns) is a key: every column counts.
    uint8_t other_rom[4096];
    std::memcpy(other_rom, charrom, sizeof(other_rom));
    vicii.chargen_ptr = other_rom;
    xs = 40;
    xe = 0;
    EXPECT_EQ(vicii_draw_std_text_fill_cache(entry, &xs, &xe, 0), 1);
    EXPECT_EQ(xs, 0);
    EXPECT_EQ(xe, 39);
    vicii.chargen_ptr = charrom;

    // Mode 4: a change of any of its four background colours redraws every column.
    xs = 0;
    xe = 39;
    ASSERT_EQ(vicii_draw_ext_text_fill_cache(entry, &xs, &xe, 1), 1);
    for (int k = 0; k < 3; k++) {
        SCOPED_TRACE(k);
        xs = 40;
        xe = 0;
        ASSERT_EQ(vicii_draw_ext_text_fill_cache(entry, &xs, &xe, 0), 0);
        vicii.ext_background_color[k] ^= 0x10;
        EXPECT_EQ(vicii_draw_ext_text_fill_cache(entry, &xs, &xe, 0), 1);
        EXPECT_EQ(xs, 0);
        EXPECT_EQ(xe, 39);
    }
}

TEST_F(DrawBehaviour, CachedLineDrawsLikeTheFullLine)
{
    raster_t *r = &vicii.raster;
    fill_memory(charrom, colour_mem, screen());
    fetch_row(0);
    for (int mode : {0, 1, 2, 3, 4, 5, 6, 7}) {
        SCOPED_TRACE(mode);
        set_mode(mode);
        raster_enable_cache(r, 0);
        line(3);
        const uint32_t full = crc_lines(kLine0 + 3, 1);
        const std::vector<uint8_t> msk(r->gfx_msk + 25, r->gfx_msk + 65);
        std::memset(const_cast<uint8_t *>(line_ptr(kLine0 + 3)), 0x99, kScreenW);
        raster_enable_cache(r, 1);
        line(3);
        EXPECT_EQ(crc_lines(kLine0 + 3, 1), full);
        const uint8_t *copy = r->cache[kLine0 + 3].gfx_msk;
        EXPECT_TRUE(std::equal(msk.begin(), msk.end(), copy + 25)) << "mask copy";
    }
}

}  // namespace
