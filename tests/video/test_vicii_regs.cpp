// VIC-II DTV registers: what reads, peeks and stores do, the DTV lockout, the colour nibble
// rule, the palette registers, the video mode selection and the memory pointers.
#include "tests/video/test_vicii_fixture.h"

using namespace vicii_test;

namespace {

class ViciiRegs : public ::testing::Test {
protected:
    void SetUp() override
    {
        init_once();
        // The reset sets the clock to 0, so it has to come before run_until, which can only move
        // the clock forward.
        hard_reset();
        // A place in the middle of a line, away from fetches and line ends.
        run_until(clk_of(20, 30));
    }

    // Bit 0 of $3F enables the DTV registers; until it is set, stores to them are dropped or land
    // on the mirrored 6-bit register.
    static void ext_on() { vicii_store(0xd03f, 1); }
};

TEST_F(ViciiRegs, ReadsAndPeeksShowTheUnusedBits)
{
    ext_on();
    // A peek gives the stored bits with the unused ones filled in, while a read of most DTV
    // registers gives $FF whatever they hold. For example $16 stored as $17 shows $17 | $C0 = $D7
    // both ways, but $36 stored as $76 peeks as $76 and reads as $FF. Unused bits need not be
    // ones: $3D stored as $FF peeks as $1F.
    struct {
        uint16_t reg;
        uint8_t stored;
        int read;  // -1: the current cycle | $80
        uint8_t peek;
    } cases[] = {
        {0x00, 0x5a, 0x5a, 0x5a}, {0x10, 0x00, 0x00, 0x00}, {0x15, 0x81, 0x81, 0x81},
        {0x16, 0x00, 0xc0, 0xc0}, {0x16, 0x17, 0xd7, 0xd7}, {0x17, 0x00, 0x00, 0x00},
        {0x18, 0x00, 0x01, 0x01}, {0x18, 0x14, 0x15, 0x15}, {0x1a, 0x00, 0xf0, 0xf0},
        {0x1a, 0xff, 0xff, 0xff}, {0x1b, 0x3c, 0x3c, 0x3c}, {0x20, 0x9a, 0x9a, 0x9a},
        {0x24, 0x42, 0x42, 0x42}, {0x25, 0x00, 0xf0, 0xf0}, {0x25, 0xff, 0xff, 0xff},
        {0x2e, 0x03, 0xf3, 0xf3}, {0x2f, 0x00, 0xff, 0xff}, {0x30, 0x00, 0xff, 0xff},
        {0x35, 0x12, 0xff, 0xff}, {0x36, 0x76, 0xff, 0x76}, {0x39, 0x00, 0xff, 0xf0},
        {0x39, 0xff, 0xff, 0xff}, {0x3c, 0x00, 0xff, 0x80}, {0x3d, 0xff, 0xff, 0x1f},
        {0x3e, 0x00, 0xff, 0xff}, {0x40, 0x00, 0xff, 0xf8}, {0x40, 0x07, 0xff, 0xff},
        {0x44, 0x00, -1, 0x80},   {0x45, 0xff, 0xff, 0xdf}, {0x46, 0x33, 0xff, 0x33},
        {0x48, 0xff, 0xff, 0xff}, {0x4b, 0xff, 0xff, 0xdf}, {0x4d, 0xff, 0xff, 0xdf},
        {0x4e, 0x00, 0xff, 0x00}, {0x4f, 0x00, 0xff, 0xf0},
    };
    // The rows share one chip without a reset in between. $3F is missing from the table because a
    // row that cleared its bit 0 would hide the DTV registers from the rows after it.
    for (const auto &c : cases) {
        vicii_store((uint16_t)(0xd000 + c.reg), c.stored);
        // The clock does not move between this call and the read below, so both see the same
        // cycle.
        const int expected_read = c.read < 0 ? (vicii_raster_cycle() | 0x80) : c.read;
        EXPECT_EQ(vicii_read((uint16_t)(0xd000 + c.reg)), expected_read) << "reg " << std::hex << c.reg;
        EXPECT_EQ(vicii_peek((uint16_t)(0xd000 + c.reg)), c.peek) << "reg " << std::hex << c.reg;
    }
    // Only bits 0 and 1 are in use, so the stored 1 shows as $FC | $01.
    EXPECT_EQ(vicii_peek(0xd03f), 0xfd) << "$3F shows its unused bits";
    EXPECT_EQ(vicii_read(0xd03f), 0xff);
    EXPECT_EQ(vicii_read(0xd050), 0xff) << "above $4F";
    EXPECT_EQ(vicii_peek(0xd07f), 0xff);
}

TEST_F(ViciiRegs, ExtendedRegistersHideBehindEnableAndLockout)
{
    // Disabled: 6-bit addresses, DTV stores ignored.
    vicii_store(0xd03c, 0x08);
    // $3C already fits in 6 bits, so here the store is dropped and not redirected to a mirror.
    EXPECT_EQ(vicii.regs[0x3c], 0);
    EXPECT_EQ(vicii.overscan, 0);
    vicii_store(0xd045, 0x77);
    // $45 & $3F = $05.
    EXPECT_EQ(vicii.regs[0x05], 0x77) << "$D045 is sprite 2 Y";
    EXPECT_EQ(vicii.regs[0x45], 0);
    vicii_store(0xd000, 0x12);
    EXPECT_EQ(vicii_read(0xd040), 0x12) << "$D040 mirrors $D000";
    EXPECT_EQ(vicii_read(0xd045), 0x77);

    // Enabled: the DTV registers are reached.
    vicii_store(0xd03f, 1);
    vicii_store(0xd045, 0x03);
    EXPECT_EQ(vicii.regs[0x45], 0x03);
    // With the extension on, $45 no longer aliases $05, which keeps its earlier value.
    EXPECT_EQ(vicii.regs[0x05], 0x77);
    // Bit 3 opens the overscan window: 48 columns of 8 pixels make the 384 checked below.
    vicii_store(0xd03c, 0x08);
    EXPECT_EQ(vicii.overscan, 1);
    EXPECT_EQ(vicii.raster.geometry->text_columns, 48u);
    EXPECT_EQ(vicii.raster.geometry->gfx_width, 384u);
    vicii_store(0xd03c, 0x00);
    EXPECT_EQ(vicii.raster.geometry->text_columns, 40u);

    // Locked: $3F ignores every store until reset.
    vicii_store(0xd03f, 3);
    // The store of 3 set enable and lockout together, so this 0 must change neither.
    vicii_store(0xd03f, 0);
    EXPECT_EQ(vicii.extended_enable, 1);
    EXPECT_EQ(vicii.extended_lockout, 1);
    // An accepted 2 would clear the enable bit and keep the lockout; the register still holding 3
    // shows the store was dropped whole.
    vicii_store(0xd03f, 2);
    EXPECT_EQ(vicii.regs[0x3f], 3);
    // $0C sets bit 2 along with overscan bit 3, which gives the reset both the high-colour flag
    // and the wide window to undo.
    vicii_store(0xd03c, 0x0c);
    // Without this check the 40 columns expected after the reset could pass even if overscan had
    // never been switched on.
    ASSERT_EQ(vicii.raster.geometry->text_columns, 48u);
    vicii_reset();
    EXPECT_EQ(vicii.extended_lockout, 0);
    EXPECT_EQ(vicii.extended_enable, 0);
    EXPECT_EQ(vicii.high_color, 0) << "a reset clears the high-colour flag with $3C";
    EXPECT_EQ(vicii.regs[0x3c], 0);
    EXPECT_EQ(vicii.raster.geometry->text_columns, 40u) << "and the overscan window";
}

TEST_F(ViciiRegs, ColourStoresWithoutExtensionsKeepTheHighNibble)
{
    vicii_store(0xd03f, 1);
    vicii_store(0xd020, 0xa3);
    vicii_store(0xd03f, 0);
    // With the extension off only the low nibble is taken: $A0 from the old $A3 and $05 from $F5
    // give $A5.
    vicii_store(0xd020, 0xf5);
    EXPECT_EQ(vicii_read(0xd020), 0xa5);
    // A colour stored in mid-line may be queued for a later position, so the test lets the line
    // finish before looking at the raster's colour.
    run_until(clk_of(21, 1));
    EXPECT_EQ(vicii.raster.border_color, 0xa5) << "entries above 15 map to themselves";

    vicii_store(0xd021, 0x06);
    run_until(clk_of(22, 1));
    EXPECT_EQ(vicii.raster.background_color, 0x86) << "colour 6 through the DTV colour map";
}

TEST_F(ViciiRegs, RasterLineReadsShowTheLastLineInCycleZeroOfLineZero)
{
    // The timing is changed before frame_cycles() is called, since that uses the current line
    // length and line count.
    vicii_change_timing(-2, 0);
    hard_reset();
    run_until(frame_cycles());
    EXPECT_EQ(vicii_read(0xd012), 0x06) << "NTSC: 262 = $106";
    EXPECT_EQ(vicii_read(0xd011) & 0x80, 0x80);
    // Going back to PAL serves the second half and also the tests that follow, as SetUp does not
    // set the timing.
    vicii_change_timing(0, 0);
    hard_reset();
    run_until(frame_cycles());
    EXPECT_EQ(vicii_read(0xd012), 0x37);
    EXPECT_EQ(vicii_read(0xd011) & 0x80, 0x80) << "311 = $137";
    // last_read follows the latest register read, so this must come straight after the $D011 read:
    // raster bit 8 in bit 7, the stored bits below it.
    EXPECT_EQ(vicii.last_read, 0x80 | (vicii.regs[0x11] & 0x7f));
    run_until(frame_cycles() + 1);
    EXPECT_EQ(vicii_read(0xd012), 0x00);
    EXPECT_EQ(vicii_read(0xd011) & 0x80, 0x00);
    run_until(frame_cycles() + clk_of(300, 3));
    // 300 = $12C, so $D012 gives $2C and bit 7 of $D011 is set.
    EXPECT_EQ(vicii_read(0xd012), 300 & 0xff);
    EXPECT_EQ(vicii_peek(0xd011) & 0x80, 0x80);
}

TEST_F(ViciiRegs, InterruptFlagsReadWithTheRasterConditionBeforeTheAlarm)
{
    vicii_store(0xd019, 0x0f);  // the compare line 0 of the reset has matched
    vicii_store(0xd01a, 0x01);
    vicii_store(0xd012, 100);
    run_until(clk_of(100, 0));  // the compare clock; the alarm has not run yet
    EXPECT_EQ(vicii.irq_status & 1, 0);
    // $F1 is flag bit 0, the unused bits $70, and bit 7 because the mask enables the raster
    // interrupt.
    EXPECT_EQ(vicii_peek(0xd019), 0xf1);
    EXPECT_EQ(vicii_read(0xd019), 0xf1);
    EXPECT_EQ(vicii.last_read, 0xf1);

    // Without the mask bit the flag shows, the IRQ bit does not.
    hard_reset();
    vicii_store(0xd012, 100);
    vicii_store(0xd019, 0x0f);
    run_until(clk_of(100, 0));
    EXPECT_EQ(vicii_read(0xd019), 0xf1) << "bit 7 follows any set flag on reads";
    // The returned value has bit 7 set, but last_read keeps $71, the same value a peek gives.
    EXPECT_EQ(vicii.last_read, 0x71);
    EXPECT_EQ(vicii_peek(0xd019), 0x71);
    // run_until runs due alarms before each cycle it passes, so stopping two cycles on lets the
    // compare alarm run.
    run_until(clk_of(100, 2));
    EXPECT_EQ(vicii.irq_status, 0x01) << "the alarm raised the flag, the line stays low";
    EXPECT_EQ(vicii_peek(0xd019), 0xf0 | 0x01);
}

TEST_F(ViciiRegs, CollisionLatchesReadAndClear)
{
    // With a check switched off the read returns 0, yet it must still clear the latch.
    for (int check : {1, 0}) {
        ASSERT_EQ(resources_set_int("VICIICheckSsColl", check), 0);
        ASSERT_EQ(resources_set_int("VICIICheckSbColl", check), 0);
        // The latches are set directly, without drawing sprites, and again on each pass because
        // the reads empty them.
        vicii.sprite_sprite_collisions = 0x03;
        vicii.sprite_background_collisions = 0x80;
        EXPECT_EQ(vicii_peek(0xd01e), 0x03) << "a peek does not clear";
        EXPECT_EQ(vicii_peek(0xd01f), 0x80);
        EXPECT_EQ(vicii_read(0xd01e), check ? 0x03 : 0x00);
        EXPECT_EQ(vicii_read(0xd01f), check ? 0x80 : 0x00);
        EXPECT_EQ(vicii.sprite_sprite_collisions, 0);
        EXPECT_EQ(vicii.sprite_background_collisions, 0);
        EXPECT_EQ(vicii_read(0xd01e), 0);
    }
    // The resources outlive the test, and later tests expect the checks to be on.
    ASSERT_EQ(resources_set_int("VICIICheckSsColl", 1), 0);
    ASSERT_EQ(resources_set_int("VICIICheckSbColl", 1), 0);
}

TEST_F(ViciiRegs, PaletteRegisterStoresReapplyTheColours)
{
    run_until(clk_of(30, 5));  // beam left of the screen: changes apply at once
    vicii_store(0xd020, 0x01);
    EXPECT_EQ(vicii.raster.border_color, 0x0f);

    vicii_dtv_palette_store(0xd201, 0x55);
    // Entry 1 keeps its default $0F.
    EXPECT_EQ(vicii.dtv_palette[1], 0x0f) << "extended registers off: ignored";

    vicii_store(0xd03f, 1);
    vicii_store(0xd027, 0x01);
    vicii_dtv_palette_store(0xd201, 0x55);
    EXPECT_EQ(vicii.dtv_palette[1], 0x55);
    // $D020 was not stored again: changing a palette entry has to recompute the colours already
    // derived from it.
    EXPECT_EQ(vicii.raster.border_color, 0x55);
    run_until(clk_of(31, 1));
    EXPECT_EQ(vicii.raster.sprite_status->sprites[0].color, 0x55) << "sprite list, next pixel";

    // Counting the queued changes in all three lists before and after shows whether the repeated
    // store queued anything.
    const int changes = vicii.raster.changes->next_line.count
                        + vicii.raster.changes->border.count
                        + vicii.raster.changes->background.count;
    vicii_dtv_palette_store(0xd201, 0x55);
    EXPECT_EQ(vicii.raster.changes->next_line.count + vicii.raster.changes->border.count
                  + vicii.raster.changes->background.count,
              changes)
        << "the same value changes nothing";
    // Palette entries do not read back; this one holds $55 by now.
    EXPECT_EQ(vicii_dtv_palette_read(0xd201), 0);
}

TEST_F(ViciiRegs, VideoModeFromControlRegisters)
{
    vicii_store(0xd03f, 1);
    // The mode is mostly a sum: bit 4 of $D016 adds 1, bit 5 of $D011 adds 2, bit 6 adds 4, and
    // bit 0 or bit 2 of $D03C adds 8. So $5B, $18, $11 gives 4 + 1 + 8 = 13. Bit 0 of $D03C
    // without bit 4 breaks the sum when $D016 is $18: $5B then gives 17 and $7B gives 16. Bit 4
    // alone adds nothing.
    struct {
        uint8_t d011, d016, d03c;
        int mode;
    } cases[] = {
        {0x1b, 0x08, 0x00, 0},  {0x1b, 0x18, 0x00, 1},  {0x3b, 0x08, 0x00, 2},
        {0x3b, 0x18, 0x00, 3},  {0x5b, 0x08, 0x00, 4},  {0x5b, 0x18, 0x00, 5},
        {0x7b, 0x08, 0x00, 6},  {0x7b, 0x18, 0x00, 7},  {0x1b, 0x08, 0x01, 8},
        {0x1b, 0x18, 0x04, 9},  {0x5b, 0x08, 0x04, 12}, {0x5b, 0x18, 0x11, 13},
        {0x5b, 0x18, 0x01, 17}, {0x7b, 0x08, 0x01, 14}, {0x7b, 0x18, 0x04, 15},
        {0x7b, 0x18, 0x01, 16}, {0x7b, 0x18, 0x10, 7},
    };
    // Every row writes all three registers, so nothing of the previous row's mode carries over;
    // the mode counts only after the last store.
    for (const auto &c : cases) {
        vicii_store(0xd03c, c.d03c);
        vicii_store(0xd016, c.d016);
        vicii_store(0xd011, c.d011);
        EXPECT_EQ(vicii.video_mode, c.mode)
            << std::hex << int(c.d011) << " " << int(c.d016) << " " << int(c.d03c);
    }
    // Modes that keep the overscan colours away from $D021.
    vicii_store(0xd03c, 0);
    vicii_store(0xd016, 0x08);
    vicii_store(0xd011, 0x3b);
    EXPECT_EQ(vicii.keep_overscan_colors, 1);
    vicii_store(0xd011, 0x1b);
    EXPECT_EQ(vicii.keep_overscan_colors, 0);
}

TEST_F(ViciiRegs, MemoryPointersFollowBankD018AndTheDtvBanks)
{
    run_until(clk_of(40, 3));  // before the line's fetch position: pointers change at once
    // The bank adds 16 KB steps, the high nibble of $D018 adds 1 KB steps for the matrix, and bits
    // 1 to 3 add 2 KB steps for the characters. Bank 3 with $F2 gives $C000 + $3C00 = $FC00 and
    // $C000 + $0800 = $C800. The character ROM appears where the address masked with $7000 is
    // $1000, as init_once sets it, so in banks 0 and 2 but not 1 and 3.
    struct {
        int vbank;
        uint8_t d018;
        uint32_t screen;  // offset in RAM
        int char_rom;     // character ROM, else RAM at char_ram
        uint32_t char_ram;
    } cases[] = {
        {0, 0x14, 0x0400, 1, 0},      {0, 0x18, 0x0400, 0, 0x2000},
        {1, 0x14, 0x4400, 0, 0x5000}, {2, 0x16, 0x8400, 1, 0},
        {3, 0xf2, 0xfc00, 0, 0xc800},
    };
    for (const auto &c : cases) {
        vicii_set_vbank(c.vbank);
        vicii_store(0xd018, c.d018);
        EXPECT_EQ(vicii.screen_base_phi1, mem_ram + c.screen) << "d018 " << std::hex << int(c.d018);
        EXPECT_EQ(vicii.screen_ptr, vicii.screen_base_phi1);
        if (c.char_rom) {
            // Bit 1 of $D018 picks the second 2 KB half, as $16 does in bank 2.
            EXPECT_EQ(vicii.chargen_ptr, mem_chargen_rom + ((c.d018 & 0x02) ? 0x800 : 0));
        } else {
            EXPECT_EQ(vicii.chargen_ptr, mem_ram + c.char_ram);
        }
    }

    // DTV banks: added to RAM pointers, never to the character ROM.
    vicii_store(0xd03f, 1);
    vicii_set_vbank(0);
    vicii_store(0xd018, 0x14);
    // Each bank step is 64 KB: 2 moves characters and bitmap by $20000, and $1F in $45 moves the
    // matrix by $1F0000.
    vicii_store(0xd03d, 0x02);
    vicii_store(0xd045, 0x1f);
    EXPECT_EQ(vicii.chargen_ptr, mem_chargen_rom);
    EXPECT_EQ(vicii.screen_base_phi1, mem_ram + 0x1f0400);
    EXPECT_EQ(vicii.bitmap_low_ptr, mem_ram + 0x20000);
    // The upper bitmap half starts at $1000, where the character ROM shows, so the bank is not
    // added to it.
    EXPECT_EQ(vicii.bitmap_high_ptr, mem_chargen_rom);
    vicii_store(0xd018, 0x18);
    EXPECT_EQ(vicii.chargen_ptr, mem_ram + 0x22000);

    // Pixel-cell mode: the matrix from $45 and the top bits of $3B.
    vicii_store(0xd03b, 0xc0);
    vicii_store(0xd03c, 0x01);
    vicii_store(0xd016, 0x18);
    vicii_store(0xd011, 0x5b);
    ASSERT_EQ(vicii.video_mode, VICII_PIXEL_CELL_MODE);
    vicii_store(0xd018, 0x14);
    // $C0 from $3B supplies $C000; the $0400 that $14 selects in the other modes has no part in
    // the address.
    EXPECT_EQ(vicii.screen_base_phi1, mem_ram + 0x1f0000 + 0xc000);

    // The colour fetch follows $36/$37.
    vicii_store(0xd036, 0x10);
    vicii_store(0xd037, 0x05);
    // $36 counts 1 KB steps and $37 is its high byte, 256 KB a step: $4000 + $140000 = $144000.
    EXPECT_EQ(vicii.color_ram_ptr, mem_ram + 0x10 * 1024 + 5 * 262144);
}

TEST_F(ViciiRegs, PointerChangesLateInTheLineWaitForTheirColumn)
{
    vicii_store(0xd018, 0x14);
    run_until(clk_of(60, 30));
    uint8_t *before = vicii.chargen_ptr;
    vicii_store(0xd018, 0x18);
    EXPECT_EQ(vicii.chargen_ptr, before) << "recorded at column 15, not applied at once";
    // By the start of the next line the recorded change has been applied and the new pointer
    // stays.
    run_until(clk_of(61, 1));
    EXPECT_EQ(vicii.chargen_ptr, mem_ram + 0x2000);
}

}  // namespace
