// The VIC-II DTV video chip: its one state record, initialisation and reset, the memory
// pointers it fetches through (with the DTV 64 KB banks), the video mode selection and the
// memory view the machine sets (VIC bank, RAM base, character ROM address options).
#include "video/vicii/vicii.h"

#include <cstring>

#include "framework/alarm.h"
#include "framework/clkguard.h"
#include "framework/interrupt.h"
#include "framework/lib.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "video/gfxoutput/screenshot.h"
#include "video/raster/raster.h"
#include "video/raster/raster_cache.h"
#include "video/video_canvas.h"
#include "video/video_color.h"
#include "video/vicii/vicii_types.h"

// Keeps the chip's state in one global record and turns register values into what the raster draws
// from: memory pointers, video mode, colours and window limits. Bank and RAM base setters first
// let pending alarms run, then change the view, then recompute the pointers. Pointer and mode
// changes are mostly queued in the raster at a column of the current line, so the state here can
// run ahead of the picture. vicii_init builds alarms and raster, clears the state through
// vicii_reset and sets the initialized flag near its end; until then view setters only store their
// values.
vicii_state_t vicii;

// Until the machine hands over its own: a CPU standing at clock 0 and nothing to start.
namespace {
CLOCK idle_clk;
int idle_rmw_flag;
uint32_t idle_opcode_info;
uint32_t idle_pc;
void steal_nothing(CLOCK, int, int) {}
void start_nothing(int) {}
void tell_nothing(int) {}
} // namespace

vicii_machine_t vicii_machine = {
    &idle_clk, &idle_rmw_flag, &idle_opcode_info, &idle_pc, nullptr, nullptr, nullptr,
    steal_nothing, nullptr, nullptr, start_nothing, start_nothing, tell_nothing,
};

// Copies the record, so later edits to the caller's struct have no effect, while the pointers in
// it still refer to the machine's own objects. It has to come before vicii_init, which takes the
// alarm context, the RAM and the clock guard from it.
void vicii_set_machine(const vicii_machine_t *machine)
{
    vicii_machine = *machine;
}

// The pointers last handed to the raster, and the banks of the previous pointer update.
static uint8_t *old_screen_ptr;
static uint8_t *old_chargen_ptr;
static uint8_t *old_bitmap_low_ptr;
static uint8_t *old_bitmap_high_ptr;
// No bank base is negative (they are 0, 0x4000, 0x8000 and 0xc000), so -1 makes the next pointer
// update see a changed bank.
static int old_vbank_p1 = -1;

// Laid by vicii_reset over the first 16 entries of a palette that otherwise maps each index to
// itself.
static const uint8_t dtv_palette_defaults[16] = {0x00, 0x0f, 0x36, 0xbe, 0x58, 0xdb,
                                                 0x86, 0xff, 0x29, 0x26, 0x3b, 0x05,
                                                 0x07, 0xdf, 0x9a, 0x0a};

int vicii_raster_cycle(void)
{
    if (vicii.cycles_per_line == 0) {
        return 0;  // not timed yet
    }
    return (int)(vicii_cpu_clk() % (CLOCK)vicii.cycles_per_line);
}

int vicii_raster_line(void)
{
    // The same guard against dividing by zero as in vicii_raster_cycle. screen_height has no
    // guard, so it must be nonzero once cycles_per_line is.
    if (vicii.cycles_per_line == 0) {
        return 0;
    }
    return (int)((vicii_cpu_clk() / (CLOCK)vicii.cycles_per_line) % (CLOCK)vicii.screen_height);
}

// ---- Memory pointers --------------------------------------------------------------------

// Whether a pointer lies in the DTV RAM (and not in the character ROM).
static inline bool in_dtv_ram(const uint8_t *p)
{
    return p >= vicii_machine.ram && p < vicii_machine.ram + VICII_DTV_RAM_SIZE;
}

// A RAM pointer moved into another 64 KB block, wrapped within the 2 MB RAM; a pointer into
// the character ROM keeps its place (the banks address RAM only).
static inline uint8_t *add_dtv_bank(uint8_t *p, uint32_t bank_offset)
{
    if (!in_dtv_ram(p)) {
        return p;
    }
    // The bank is added to the offset within RAM: offset 0x0400 with bank 3 (0x30000) gives
    // 0x30400.
    return vicii_dtv_ram_wrap((uint32_t)(p - vicii_machine.ram) + bank_offset);
}

void vicii_update_color_ram_ptr(void)
{
    // Register 0x36 counts in 1 KB steps inside a 256 KB block, and the low three bits of 0x37
    // choose one of eight such blocks. The reset value 0x76 in 0x36 gives 0x76 * 1024 = 0x1d800.
    vicii.color_ram_ptr = vicii_dtv_ram_wrap((uint32_t)vicii.regs[0x36] * 1024u
                                             + (uint32_t)(vicii.regs[0x37] & 7) * 262144u);
}

// Works in three stages: addresses from register 0x18 and the VIC banks, then ROM or RAM for each,
// then the DTV banks on top. Only after that are the results compared with the last ones and
// handed to the raster. The cycle argument says where on the line the change takes effect.
void vicii_update_memory_ptrs(unsigned int cycle)
{
    vicii_update_color_ram_ptr();

    // The high nibble of register 0x18 selects the screen in 1 KB steps: 0x14 gives 0x10 << 6 =
    // 0x0400, to which the bank is added. The mask then clears address bits and the offset forces
    // bits on, in that order.
    const unsigned int s = (((((unsigned int)vicii.regs[0x18] & 0xf0u) << 6)
                             + (unsigned int)vicii.vbank_phi1)
                            & 0xffffu & vicii.vaddr_mask_phi1)
                           | vicii.vaddr_offset_phi1;
    // Bits 1 to 3 select the character data in 2 KB steps: 0x14 gives 0x04 << 10 = 0x1000 before
    // the bank is added.
    const unsigned int a = (((((unsigned int)vicii.regs[0x18] & 0x0eu) << 10)
                             + (unsigned int)vicii.vbank_phi2)
                            & vicii.vaddr_mask_phi2)
                           | vicii.vaddr_offset_phi2;

    uint8_t *screen_base_p1;
    // An address belongs to the character ROM when its masked bits equal the set value; only its
    // offset within the 4 KB ROM is kept then. With mask 0x7000 and value 0x1000, address 0x1400
    // reads from ROM offset 0x400.
    if ((s & vicii.vaddr_chargen_mask_phi1) == vicii.vaddr_chargen_value_phi1) {
        screen_base_p1 = vicii_machine.chargen_rom + (s & 0xc00);
    } else {
        screen_base_p1 = vicii.ram_base_phi1 + s;
    }
    if ((s & vicii.vaddr_chargen_mask_phi2) == vicii.vaddr_chargen_value_phi2) {
        vicii.screen_base_phi2 = vicii_machine.chargen_rom + (s & 0xc00);
    } else {
        vicii.screen_base_phi2 = vicii.ram_base_phi2 + s;
    }

    uint8_t *char_base;
    if ((a & vicii.vaddr_chargen_mask_phi2) == vicii.vaddr_chargen_value_phi2) {
        char_base = vicii_machine.chargen_rom + (a & 0x800);
    } else {
        char_base = vicii.ram_base_phi2 + a;
    }
    // The bitmap is an 8 KB block, handled as two 4 KB halves because the ROM can cover the upper
    // one alone. With mask 0x7000 and value 0x1000, block 0x0000 has its upper half at 0x1000,
    // which is taken from ROM.
    uint8_t *bitmap_low_base = vicii.ram_base_phi2 + (a & 0xe000);
    uint8_t *bitmap_high_base;
    if ((((a & 0xe000) + 0x1000) & vicii.vaddr_chargen_mask_phi2)
        == vicii.vaddr_chargen_value_phi2) {
        bitmap_high_base = vicii_machine.chargen_rom;
    } else {
        bitmap_high_base = bitmap_low_base + 0x1000;
    }

    // DTV banks.
    if (vicii.video_mode == VICII_PIXEL_CELL_MODE) {
        // Pixel cell mode ignores register 0x18 and the ROM test for its screen pointer. It adds a
        // 64 KB bank from 0x45 and a 16 KB step from the top two bits of 0x3b: with the RAM base
        // at the start of RAM, 0x45 = 1 and 0x3b = 0x40 give 0x14000.
        screen_base_p1 = vicii_dtv_ram_wrap(
            (uint32_t)(vicii.ram_base_phi1 - vicii_machine.ram) + (uint32_t)vicii.regs[0x45] * 65536u
            + (uint32_t)(vicii.regs[0x3b] & 0xc0) * 256u);
    } else {
        // Screen and graphics have separate 64 KB banks: 0x45 moves the screen, 0x3d the character
        // and bitmap data. Pointers already directed to the ROM pass through unchanged.
        const uint32_t matrix_bank = (uint32_t)vicii.regs[0x45] * 65536u;
        const uint32_t gfx_bank = (uint32_t)vicii.regs[0x3d] * 65536u;
        screen_base_p1 = add_dtv_bank(screen_base_p1, matrix_bank);
        char_base = add_dtv_bank(char_base, gfx_bank);
        bitmap_low_base = add_dtv_bank(bitmap_low_base, gfx_bank);
        bitmap_high_base = add_dtv_bank(bitmap_high_base, gfx_bank);
    }
    vicii.screen_base_phi1 = screen_base_p1;

    // Cycle 15 corresponds to text column 0, so earlier cycles give negative columns.
    const int col = (int)cycle - 15;

    // The idle byte is fetched from memory now and queued as a value, so a bank switch has to
    // fetch it again. The mask keeps the address within 64 KB.
    if (vicii.idle_data_location != 0 && vicii.vbank_phi1 != old_vbank_p1) {
        const int offset = vicii.idle_data_location == 2 ? 0x39ff : 0x3fff;
        raster_changes_foreground_add_int(
            &vicii.raster, col, &vicii.idle_data,
            vicii.ram_base_phi1[(vicii.vbank_phi1 + offset) & 0xffff]);
    }
    old_vbank_p1 = vicii.vbank_phi1;

    // Before the first text column, with the draw alarm's time still ahead, the whole line can use
    // the new pointers, so they are set at once. The old copies are set with them, or the next
    // call would compare against stale values.
    if (col <= 0 && vicii_cpu_clk() < vicii.draw_clk) {
        old_screen_ptr = vicii.screen_ptr = screen_base_p1;
        old_chargen_ptr = vicii.chargen_ptr = char_base;
        old_bitmap_low_ptr = vicii.bitmap_low_ptr = bitmap_low_base;
        old_bitmap_high_ptr = vicii.bitmap_high_ptr = bitmap_high_base;
        return;
    }

    struct {
        uint8_t **target;
        uint8_t **old;
        uint8_t *value;
    } ptrs[4] = {{&vicii.screen_ptr, &old_screen_ptr, screen_base_p1},
                 {&vicii.chargen_ptr, &old_chargen_ptr, char_base},
                 {&vicii.bitmap_low_ptr, &old_bitmap_low_ptr, bitmap_low_base},
                 {&vicii.bitmap_high_ptr, &old_bitmap_high_ptr, bitmap_high_base}};
    for (auto &p : ptrs) {
        // Compared with the value last handed over, not with the live pointer, which may lag
        // behind the queue. A switch from A to B and back to A on one line has to queue A again,
        // and a test against the live pointer would miss that.
        if (*p.old == p.value) {
            continue;
        }
        // A change past the last text column can no longer show on this line, so it is queued for
        // the next one.
        if (col < VICII_SCREEN_TEXTCOLS) {
            raster_changes_foreground_add_ptr(&vicii.raster, col, p.target, p.value);
        } else {
            raster_changes_next_line_add_ptr(&vicii.raster, p.target, p.value);
        }
        *p.old = p.value;
    }
}

void vicii_update_memory_ptrs_external(void)
{
    // Before initialisation there is no raster to queue changes in. vicii_init computes the
    // pointers itself once the state is set up.
    if (vicii.initialized) {
        vicii_update_memory_ptrs((unsigned int)vicii_raster_cycle());
    }
}

// ---- Video mode ---------------------------------------------------------------------------

void vicii_update_video_mode(unsigned int cycle)
{
    // Packs three mode bits into 0 to 7: 0x40 of register 0x11 counts 4, 0x20 counts 2, and 0x10
    // of register 0x16 counts 1. With 0x3b in 0x11 and 0x18 in 0x16 the result is 3. Either of
    // bits 0 and 2 in 0x3c then adds 8.
    int new_video_mode = ((vicii.regs[0x11] & 0x60) | (vicii.regs[0x16] & 0x10)) >> 4;
    if (vicii.regs[0x3c] & 0x05) {
        new_video_mode += 8;
    }
    // The three mode bits cannot tell these pairs of modes apart, so a further bit of 0x3c
    // decides: 0x04 clear turns planar group into planar mixed, and 0x10 clear turns chunky into
    // pixel cell.
    if (new_video_mode == VICII_PLANAR_GROUP_MODE && !(vicii.regs[0x3c] & 0x04)) {
        new_video_mode = VICII_PLANAR_MIXED_MODE;
    }
    if (new_video_mode == VICII_CHUNKY_MODE && !(vicii.regs[0x3c] & 0x10)) {
        new_video_mode = VICII_PIXEL_CELL_MODE;
    }

    // Stands before the early return so that the colour RAM pointer is refreshed even when the
    // mode stays the same.
    vicii_update_color_ram_ptr();

    if (new_video_mode == vicii.video_mode) {
        return;
    }

    raster_t *raster = &vicii.raster;
    const int pos = vicii_raster_x((int)cycle);

    switch (new_video_mode) {
        case VICII_EXT_TEXT_MODE:
            raster_changes_background_add_int(raster, pos, &raster->overscan_background_color,
                                              vicii.dtv_palette[vicii.regs[0x21] & 0xff]);
            // The top two bits of the last phi 1 read pick one of four background registers: a
            // byte of 0x80 gives 0x21 + 2, register 0x23.
            raster_changes_background_add_int(
                raster, pos, &raster->xscroll_color,
                vicii.dtv_palette[vicii.regs[0x21 + (vicii.last_read_phi1 >> 6)] & 0xff]);
            vicii.xscroll_color_source = 4;
            vicii.keep_overscan_colors = 0;
            break;
        // Bitmap mode takes its scroll gap colour from the low four bits of the last phi 1 read
        // and sets the overscan background to 0, not to the colour of register 0x21. The keep flag
        // is 1 in just those cases where that 0 was chosen.
        case VICII_HIRES_BITMAP_MODE:
            raster_changes_background_add_int(raster, pos, &raster->overscan_background_color, 0);
            raster_changes_background_add_int(raster, pos, &raster->xscroll_color,
                                              vicii.last_read_phi1 & 15);
            vicii.xscroll_color_source = 2;
            vicii.keep_overscan_colors = 1;
            break;
        case VICII_INVALID_TEXT_MODE:
        case VICII_INVALID_BITMAP1_MODE:
        case VICII_INVALID_BITMAP2_MODE:
            raster_changes_background_add_int(raster, pos, &raster->overscan_background_color, 0);
            raster_changes_background_add_int(raster, pos, &raster->xscroll_color, 0);
            vicii.xscroll_color_source = 0;
            vicii.keep_overscan_colors = 1;
            break;
        default:
            raster_changes_background_add_int(raster, pos, &raster->overscan_background_color,
                                              vicii.dtv_palette[vicii.regs[0x21] & 0xff]);
            raster_changes_background_add_int(raster, pos, &raster->xscroll_color,
                                              vicii.dtv_palette[vicii.regs[0x21] & 0xff]);
            vicii.xscroll_color_source = 0;
            vicii.keep_overscan_colors = 0;
            break;
    }

    // The mode is queued twice, in the background list at a pixel position and in the foreground
    // list at a text column, since the two layers are switched at different points of the line.
    raster_changes_background_add_int(raster, pos, &raster->video_mode, new_video_mode);

    int col = (int)cycle - 15;
    // When bit 0 of the mode number flips, the foreground switches one column earlier: at cycle 20
    // in column 4 instead of 5. Cycle 0 is left out.
    if (cycle > 0 && ((new_video_mode ^ vicii.video_mode) & 1)) {
        col = (int)cycle - 16;
    }
    raster_changes_foreground_add_int(raster, col, &raster->video_mode, new_video_mode);

    // Bit 0x40 of register 0x11 moves the idle byte from 0x3fff to 0x39ff, and that bit is part of
    // the mode number, so the byte is fetched again on a mode change.
    if (vicii.idle_data_location != 0) {
        const int offset = (vicii.regs[0x11] & 0x40) ? 0x39ff : 0x3fff;
        raster_changes_foreground_add_int(
            raster, col, &vicii.idle_data,
            vicii.ram_base_phi1[(vicii.vbank_phi1 + offset) & 0xffff]);
    }

    // Updated at once, while the raster's own video_mode follows through the queue. Later calls
    // compare with this one, the latest mode requested.
    vicii.video_mode = new_video_mode;
}

// ---- Memory view ----------------------------------------------------------------------------

static void catch_up_for_view_change(void)
{
    // Work that is already due has to finish with the old banks and bases, so this runs before the
    // view is changed. It is skipped until vicii_init has finished setting up.
    if (vicii.initialized) {
        vicii_handle_pending_alarms_rmw();
    }
}

void vicii_set_vbank(int num_vbank)
{
    catch_up_for_view_change();
    // Only the low two bits count, so bank 5 is bank 1, at 0x4000. Each bank is 16 KB.
    vicii.vbank_phi1 = vicii.vbank_phi2 = (num_vbank & 3) << 14;
    vicii_update_memory_ptrs_external();
}

void vicii_set_phi1_vbank(int num_vbank)
{
    catch_up_for_view_change();
    vicii.vbank_phi1 = (num_vbank & 3) << 14;
    vicii_update_memory_ptrs_external();
}

void vicii_set_phi2_vbank(int num_vbank)
{
    catch_up_for_view_change();
    vicii.vbank_phi2 = (num_vbank & 3) << 14;
    vicii_update_memory_ptrs_external();
}

// The base should point into the machine's DTV RAM: pixel cell mode subtracts the RAM start from
// it, and pointers outside that RAM get no DTV bank.
void vicii_set_ram_base(uint8_t *base)
{
    catch_up_for_view_change();
    vicii.ram_base_phi1 = vicii.ram_base_phi2 = base;
    vicii_update_memory_ptrs_external();
}

void vicii_set_phi1_ram_base(uint8_t *base)
{
    catch_up_for_view_change();
    vicii.ram_base_phi1 = base;
    vicii_update_memory_ptrs_external();
}

void vicii_set_phi2_ram_base(uint8_t *base)
{
    catch_up_for_view_change();
    vicii.ram_base_phi2 = base;
    vicii_update_memory_ptrs_external();
}

// A mask of 0 with a nonzero value never matches, so it keeps the character ROM out of view. These
// options are not touched by vicii_clear_state, so values set before vicii_init remain in force
// after it.
void vicii_set_chargen_addr_options(uint16_t mask, uint16_t value)
{
    vicii.vaddr_chargen_mask_phi1 = vicii.vaddr_chargen_mask_phi2 = mask;
    vicii.vaddr_chargen_value_phi1 = vicii.vaddr_chargen_value_phi2 = value;
    vicii_update_memory_ptrs_external();
}

void vicii_set_phi1_chargen_addr_options(uint16_t mask, uint16_t value)
{
    vicii.vaddr_chargen_mask_phi1 = mask;
    vicii.vaddr_chargen_value_phi1 = value;
    vicii_update_memory_ptrs_external();
}

void vicii_set_phi2_chargen_addr_options(uint16_t mask, uint16_t value)
{
    vicii.vaddr_chargen_mask_phi2 = mask;
    vicii.vaddr_chargen_value_phi2 = value;
    vicii_update_memory_ptrs_external();
}

// The mask is applied before the offset is merged in: mask 0x3fff with offset 0x8000 turns address
// 0x4400 into 0x8400. vicii_init puts back 0xffff and 0, so options set before it are lost.
void vicii_set_phi1_addr_options(uint16_t mask, uint16_t offset)
{
    vicii.vaddr_mask_phi1 = mask;
    vicii.vaddr_offset_phi1 = offset;
    vicii_update_memory_ptrs_external();
}

void vicii_set_phi2_addr_options(uint16_t mask, uint16_t offset)
{
    vicii.vaddr_mask_phi2 = mask;
    vicii.vaddr_offset_phi2 = offset;
    vicii_update_memory_ptrs_external();
}

// ---- Geometry and glue --------------------------------------------------------------------

void vicii_set_geometry(void)
{
    const unsigned int width =
        (unsigned int)(vicii.screen_leftborderwidth + VICII_SCREEN_TEXTCOLS * 8
                       + vicii.screen_rightborderwidth);
    raster_set_geometry(&vicii.raster, width,
                        (unsigned int)(vicii.last_displayed_line - vicii.first_displayed_line + 1),
                        width, (unsigned int)vicii.screen_height, 320, 200,
                        VICII_SCREEN_TEXTCOLS, VICII_SCREEN_TEXTLINES,
                        (unsigned int)vicii.screen_leftborderwidth,
                        (unsigned int)vicii.row25_start_line, 1,
                        (unsigned int)vicii.first_displayed_line,
                        (unsigned int)vicii.last_displayed_line,
                        (unsigned int)(VICII_RASTER_X_ORIGIN - vicii.screen_leftborderwidth),
                        (unsigned int)(vicii.sprite_wrap_x - vicii.screen_rightborderwidth - 456));
}

video_canvas_t *vicii_get_canvas(void)
{
    return vicii.raster.canvas;
}

int vicii_screenshot(screenshot_t *screenshot)
{
    raster_screenshot(&vicii.raster, screenshot);
    return 0;
}

void vicii_clk_overflow(CLOCK amount, void *data)
{
    (void)data;
    // CLOCK_MAX means that no event is scheduled. Subtracting from it would turn it into an
    // ordinary clock value, so the three fields that can hold it are tested first.
    if (vicii.raster_irq_clk != CLOCK_MAX) {
        vicii.raster_irq_clk -= amount;
    }
    vicii.line_start_clk -= amount;
    vicii.fetch_clk -= amount;
    vicii.draw_clk -= amount;
    if (vicii.sprite_fetch_clk != CLOCK_MAX) {
        vicii.sprite_fetch_clk -= amount;
    }
    if (vicii.pending_store_clk != CLOCK_MAX) {
        vicii.pending_store_clk -= amount;
    }
}

// The raster state that follows from the registers: scrolling, row and column windows,
// display enable, colours and video mode. A snapshot restore and the reset both end here, so
// that the chip behaves alike after either.
void vicii_raster_from_registers(unsigned int cycle)
{
    raster_t *raster = &vicii.raster;
    raster->xscroll = vicii.regs[0x16] & 7;
    raster->yscroll = vicii.regs[0x11] & 7;
    // Colours go through the DTV palette, so the palette must be in place before this runs;
    // vicii_reset fills it first.
    raster->border_color = vicii.dtv_palette[vicii.regs[0x20]];
    raster->background_color = vicii.dtv_palette[vicii.regs[0x21]];
    for (int i = 0; i < 3; i++) {
        vicii.ext_background_color[i] = vicii.dtv_palette[vicii.regs[0x22 + i]];
    }
    raster_sprite_status_t *s = raster->sprite_status;
    if (s != nullptr) {
        s->visible_msk = (uint8_t)vicii.regs[0x15];
        s->mc_sprite_color_1 = vicii.dtv_palette[vicii.regs[0x25] & 15];
        s->mc_sprite_color_2 = vicii.dtv_palette[vicii.regs[0x26] & 15];
        for (int n = 0; n < VICII_NUM_SPRITES; n++) {
            s->sprites[n].color = vicii.dtv_palette[vicii.regs[0x27 + n] & 15];
        }
    }
    raster->blank = !(vicii.regs[0x11] & 0x10);
    // Tests the raster's current mode, as the new one is worked out only at the end. The range
    // test needs the three invalid modes to have consecutive numbers.
    if (raster->video_mode >= VICII_INVALID_TEXT_MODE
        && raster->video_mode <= VICII_INVALID_BITMAP2_MODE) {
        raster->overscan_background_color = 0;
        vicii.keep_overscan_colors = 1;
    } else {
        raster->overscan_background_color = raster->background_color;
        vicii.keep_overscan_colors = 0;
    }
    if (vicii.regs[0x11] & 0x08) {
        raster->display_ystart = vicii.row25_start_line;
        raster->display_ystop = vicii.row25_stop_line;
    } else {
        raster->display_ystart = vicii.row24_start_line;
        raster->display_ystop = vicii.row24_stop_line;
    }
    const int left = vicii.screen_leftborderwidth;
    // The narrow window loses 8 pixels on each side: with a left border of 32 it runs from 40 to
    // 344, which is 304 pixels instead of 320.
    if (vicii.regs[0x16] & 0x08) {
        raster->display_xstart = left;
        raster->display_xstop = left + 320;
    } else {
        raster->display_xstart = left + 8;
        raster->display_xstop = left + 312;
    }
    // The colours above are set directly because this call queues them only when the mode really
    // changes.
    vicii_update_video_mode(cycle);
}

// ---- Initialisation and reset ------------------------------------------------------------

void vicii_reset(void)
{
    raster_reset(&vicii.raster);

    // The schedule starts over at clock 0. Each event time is stored in the state and also set in
    // its alarm, and the two must agree, since pointer updates compare the clock with draw_clk.
    // The alarms must exist by now.
    vicii.line_start_clk = 0;
    vicii.draw_clk = (CLOCK)vicii.draw_cycle;
    alarm_set(vicii.draw_alarm, vicii.draw_clk);
    vicii.fetch_clk = 11;
    alarm_set(vicii.fetch_alarm, vicii.fetch_clk);

    vicii.sprite_fetch_idx = 0;
    vicii.sprite_fetch_msk = 0;
    vicii.sprite_fetch_clk = CLOCK_MAX;
    vicii.raster_irq_line = 0;
    vicii.fetch_idx = VICII_FETCH_MATRIX;
    // Clock 1, where the compare computation puts line 0, so that the line-0 interrupt keeps
    // cycle 1 from frame to frame.
    vicii.raster_irq_clk = 1;
    vicii.regs[0x11] = 0;
    vicii.regs[0x12] = 0;
    alarm_set(vicii.raster_irq_alarm, 1);

    vicii.force_display_state = 0;
    vicii.light_pen_triggered = 0;
    vicii.light_pen_x = 0;
    vicii.light_pen_y = 0;
    vicii.regs[0x1a] = 0;

    vicii.counter_a_addr = vicii.counter_a_modulo = vicii.counter_a_step = 0;
    vicii.counter_b_addr = vicii.counter_b_modulo = vicii.counter_b_step = 0;
    vicii.pending_store_clk = CLOCK_MAX;

    for (int i = 0; i < 256; i++) {
        vicii.dtv_palette[i] = (uint8_t)i;
    }
    std::memcpy(vicii.dtv_palette, dtv_palette_defaults, sizeof(dtv_palette_defaults));

    // These registers are assigned directly, without the effects of vicii_store. The 0x76 in 0x36
    // matches the colour RAM pointer of 0x1d800 set further down.
    vicii.regs[0x3c] = 0;
    vicii.regs[0x36] = 0x76;
    for (int r = 0x37; r <= 0x3b; r++) {
        vicii.regs[r] = 0;
    }
    for (int r = 0x20; r <= 0x24; r++) {
        vicii.regs[r] = 0;
    }
    vicii.regs[0x3d] = 0;
    for (int r = 0x45; r <= 0x4d; r++) {
        vicii.regs[r] = 0;
    }
    vicii.overscan = 0;
    vicii_set_extended_enable(0);
    vicii.extended_lockout = 0;
    vicii.steal_disable = 0;
    vicii.colorfetch_disable = 0;
    vicii.high_color = 0;
    vicii.dtv_border_off = 0;
    vicii.color_ram_ptr = vicii_machine.ram + 0x1d800;

    // With the overscan bit cleared the graphics window is the normal one again.
    geometry_t *g = vicii.raster.geometry;
    if (g != nullptr) {
        g->gfx_width = 320;
        g->text_columns = VICII_SCREEN_TEXTCOLS;
        g->gfx_position_x = (unsigned int)vicii.screen_leftborderwidth;
    }

    // $D011 is 0 now: display off, 24 rows, and so no bad lines until the program turns the
    // display on, as after a snapshot restore of this state.
    vicii_raster_from_registers((unsigned int)vicii_raster_cycle());
}

static void vicii_clear_state(void)
{
    // Clearing comes before vicii_reset, which gives some registers nonzero defaults, such as 0x76
    // in 0x36, that would otherwise be wiped out.
    for (int &r : vicii.regs) {
        r = 0;
    }
    vicii.sprite_sprite_collisions = 0;
    vicii.sprite_background_collisions = 0;
    vicii.irq_status = 0;
    vicii.raster_irq_line = 0;
    vicii.raster_irq_clk = 1;
    vicii.ram_base_phi1 = vicii.ram_base_phi2 = vicii_machine.ram;
    vicii.vaddr_mask_phi1 = vicii.vaddr_mask_phi2 = 0xffff;
    vicii.vaddr_offset_phi1 = vicii.vaddr_offset_phi2 = 0;
    vicii.allow_bad_lines = 0;
    vicii.fetch_idx = VICII_FETCH_MATRIX;
    vicii.idle_state = 0;
    vicii.memptr = 0;
    vicii.mem_counter = 0;
    vicii.mem_counter_inc = 0;
    vicii.bad_line = 0;
    vicii.ycounter_reset_checked = 0;
    vicii.keep_overscan_colors = 0;
    vicii.light_pen_triggered = 0;
    vicii.light_pen_x = vicii.light_pen_y = 0;
    vicii.vbank_phi1 = vicii.vbank_phi2 = 0;
    vicii.idle_data = 0;
    vicii.idle_data_location = 0;
    vicii.force_display_state = 0;
    vicii.memory_fetch_done = 0;
    vicii.line_start_clk = 0;

    vicii_reset();

    vicii.raster.blank = 1;
    vicii.raster.yscroll = 0;
    vicii.raster.display_ystart = vicii.row24_start_line;
    vicii.raster.display_ystop = vicii.row24_stop_line;
}

raster_t *vicii_init(unsigned int variant)
{
    (void)variant;
    vicii.log = log_open("VIC-II");
    // The canvas has to exist before this call; without it nothing can be set up and the caller
    // gets null.
    if (vicii.raster.canvas == nullptr) {
        log_error(vicii.log, "No canvas: the VIC-II settings were not registered.");
        return nullptr;
    }

    // Timing chosen earlier is kept. Without any, cycles_per_line would stay 0 and the raster
    // position would read as 0 for good.
    if (vicii.cycles_per_line == 0) {
        vicii_timing_set(0, vicii.border_mode);
    }

    vicii_irq_init();
    vicii_fetch_init();
    vicii.draw_alarm = alarm_new(vicii_machine.alarm_context, "VicIIRasterDraw",
                                 vicii_raster_draw_alarm_handler, nullptr);

    video_color_set_canvas(vicii.raster.canvas);
    raster_sprite_status_new(&vicii.raster, VICII_NUM_SPRITES);
    raster_sprite_cache_init(&vicii.raster);
    if (raster_init(&vicii.raster, VICII_NUM_VMODES) < 0) {
        return nullptr;
    }
    raster_modes_set_idle_mode(vicii.raster.modes, VICII_IDLE_MODE);
    resources_reapply("VICIIVideoCache");

    vicii_set_geometry();
    if (vicii_color_update_palette(vicii.raster.canvas) < 0) {
        log_error(vicii.log, "Cannot load palette.");
        return nullptr;
    }

    raster_set_title(&vicii.raster, "C64DTV");
    if (raster_realize(&vicii.raster) < 0) {
        return nullptr;
    }

    vicii.raster.display_ystart = vicii.row25_start_line;
    vicii.raster.display_ystop = vicii.row25_stop_line;
    vicii.raster.display_xstart = vicii.screen_leftborderwidth;
    vicii.raster.display_xstop = vicii.screen_leftborderwidth + 320;

    // Forgets the pointers of an earlier run, so that a second initialisation does not mistake
    // them for values already handed to the raster.
    old_vbank_p1 = -1;
    old_screen_ptr = old_chargen_ptr = old_bitmap_low_ptr = old_bitmap_high_ptr = nullptr;
    vicii_clear_state();
    // No mode has the number -1, so the update below cannot return early and sets up colours and
    // mode. The memory pointers come after it because pixel cell mode computes its screen pointer
    // differently.
    vicii.video_mode = -1;
    vicii_update_video_mode(0);
    vicii_update_memory_ptrs(0);

    vicii_draw_init();
    vicii_sprites_init();
    vicii.idle_store_count = 0;
    vicii.prev_idle_store_count = 0;
    vicii.buf_offset = 0;
    // Set only once alarms, raster and state are ready: from here on the view setters run pending
    // alarms and queue changes.
    vicii.initialized = 1;

    if (vicii_machine.clk_guard != nullptr) {
        clk_guard_add_callback(vicii_machine.clk_guard, vicii_clk_overflow, nullptr);
    }
    return &vicii.raster;
}

// Clears the registers by storing to them, so each write has its normal effects, unlike the direct
// assignments in vicii_reset.
void vicii_reset_registers(void)
{
    if (!vicii.initialized) {
        return;
    }
    // Extended access is switched on and the lockout lifted before the stores, which reach into
    // the DTV registers. Register 0x3f is left out of both loops and written after them.
    vicii_set_extended_enable(1);
    vicii.extended_lockout = 0;
    for (uint16_t r = 0; r <= 0x3e; r++) {
        vicii_store(r, 0);
    }
    // The loop has just stored 0 here; this brings the colour RAM back to 0x1d800.
    vicii_store(0x36, 0x76);
    for (uint16_t r = 0x40; r <= 0x4f; r++) {
        vicii_store(r, 0);
    }
    vicii_store(0x3f, 0);
    raster_sprite_status_reset(vicii.raster.sprite_status);
}

void vicii_shutdown(void)
{
    // The raster parts are released only after a complete initialisation, but each alarm is
    // checked on its own, so alarms left by a vicii_init that failed halfway are destroyed too.
    // Clearing the pointers and the flag makes a second call do nothing.
    if (vicii.initialized) {
        vicii_sprite_line_buffer_free();
        raster_sprite_status_destroy(&vicii.raster);
        raster_shutdown(&vicii.raster);
    }
    if (vicii.draw_alarm != nullptr) {
        alarm_destroy(vicii.draw_alarm);
        vicii.draw_alarm = nullptr;
    }
    if (vicii.fetch_alarm != nullptr) {
        alarm_destroy(vicii.fetch_alarm);
        vicii.fetch_alarm = nullptr;
    }
    if (vicii.raster_irq_alarm != nullptr) {
        alarm_destroy(vicii.raster_irq_alarm);
        vicii.raster_irq_alarm = nullptr;
    }
    vicii.initialized = 0;
}
