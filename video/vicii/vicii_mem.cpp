// VIC-II DTV register access: stores, reads with their side effects and side-effect-free
// peeks of $D000-$D04F (with the DTV registers behind the enable and lockout bits of
// $D03F), and the DTV palette registers $D200-$D20F.
#include "video/vicii/vicii.h"

#include "framework/alarm.h"
#include "video/raster/raster.h"
#include "video/video_canvas.h"
#include "video/vicii/vicii_types.h"

namespace {

inline raster_t *R() { return &vicii.raster; }

// With high_color set, a background register selects its palette entry with all eight bits,
// otherwise with the low nibble.
inline int color_mask() { return vicii.high_color ? 0xff : 0x0f; }

// Without the extended registers a colour store replaces only the low nibble.
inline int nibble_rule(int reg, uint8_t value)
{
    if (vicii.extended_enable) {
        return value;
    }
    // The high nibble from an earlier extended store survives: 0x5e with 0x03 stored becomes 0x53.
    return (vicii.regs[reg] & 0xf0) | (value & 0x0f);
}

// The sprite check moved into the current cycle ($D015 / $D00x stores in the cycle after it).
void move_sprite_check_to_now(void)
{
    vicii.fetch_idx = VICII_CHECK_SPRITE_DMA;
    // Clock minus cycle is the start of the line. For a check cycle of 54 and a store in cycle 55
    // at clock 10055, the result is 10055 again, the current clock. The index must change with it,
    // as it tells the shared fetch alarm what to do.
    vicii.fetch_clk = vicii_cpu_clk() - (CLOCK)vicii_raster_cycle()
                      + (CLOCK)vicii.sprite_fetch_cycle + 1;
    alarm_set(vicii.fetch_alarm, vicii.fetch_clk);
}

inline int sprites_active(void)
{
    const raster_sprite_status_t *s = R()->sprite_status;
    // Sprites still in DMA count as active even after their enable bit has been cleared.
    return s->visible_msk | s->dma_msk | s->new_dma_msk;
}

void store_sprite_x(int num, int raster_x)
{
    // Both parts come from the registers, so callers store $D00x or $D010 first. For sprite 2,
    // 0x20 in $D004 and bit 2 in $D010 give 0x120.
    const int x = vicii.regs[2 * num] + ((vicii.regs[0x10] & (1 << num)) ? 256 : 0);
    vicii_sprite_set_x(num, x, raster_x);
}

void store_sprite_y(int num, uint8_t value, int cycle)
{
    if (vicii.regs[2 * num + 1] == value) {
        return;
    }
    if (cycle == vicii.sprite_fetch_cycle + 1 && value == (vicii_raster_line() & 0xff)) {
        move_sprite_check_to_now();
    }
    R()->sprite_status->sprites[num].y = value;
    vicii.regs[2 * num + 1] = value;
}

void store_sprite_enable(uint8_t value, int cycle)
{
    raster_sprite_status_t *s = R()->sprite_status;
    const int was_active = sprites_active();

    // Newly enabled sprites alone call for a repeated check: 0x03 visible and 0x07 stored leave
    // 0x04. This needs the old mask, so it comes before visible_msk is replaced.
    if (cycle == vicii.sprite_fetch_cycle + 1 && (value & ~s->visible_msk)) {
        move_sprite_check_to_now();
    }
    // Going from no sprites to some can leave the fetch alarm waiting for a later event, past the
    // next sprite check. It is brought forward when a matrix fetch is still ahead in this part of
    // the line, or when the line is outside the DMA range.
    if (!was_active && value != 0) {
        const int line = vicii_raster_line();
        const bool in_dma_lines = line >= vicii.first_dma_line && line <= vicii.last_dma_line;
        if ((vicii.fetch_idx == VICII_FETCH_MATRIX && vicii.fetch_clk > vicii_cpu_clk() && cycle > 11
             && cycle <= vicii.sprite_fetch_cycle)
            || !in_dma_lines) {
            CLOCK t = vicii_cpu_clk() - (CLOCK)cycle + (CLOCK)vicii.sprite_fetch_cycle;
            // Once this line's check cycle is over, the next line's is used. In cycle 60 at clock
            // 6060, with check cycle 54 and 63 cycles a line, 6054 becomes 6117.
            if (vicii.sprite_fetch_cycle < cycle) {
                t += (CLOCK)vicii.cycles_per_line;
            }
            // The alarm is moved forward but not back, so an earlier fetch keeps its place.
            if (t < vicii.fetch_clk) {
                vicii.fetch_idx = VICII_CHECK_SPRITE_DMA;
                vicii.fetch_clk = t;
                alarm_set(vicii.fetch_alarm, vicii.fetch_clk);
            }
        }
    }
    s->visible_msk = value;
    vicii.regs[0x15] = value;
}

void store_d016(uint8_t value, int cycle)
{
    raster_t *raster = R();
    const int old = vicii.regs[0x16];
    const int pos = vicii_raster_x(cycle);
    const int left = vicii.screen_leftborderwidth;

    const int xs_old = old & 7;
    const int xs_new = value & 7;
    if (xs_old != xs_new) {
        // A smaller scroll in mid-line moves the graphics left by the difference, and a larger one
        // opens a gap of background. From 5 to 2 the shift is 3 pixels; from 2 to 5 the gap is 3
        // pixels. The shift is queued one column before the new scroll value and is reset for each
        // line by the line end code.
        if (xs_new < xs_old) {
            if (cycle < 56) {
                raster_changes_foreground_add_int(raster, cycle - 17, &raster->fg_xscroll_shift,
                                                  xs_old - xs_new);
            }
        } else {
            raster_changes_background_add_int(raster, pos, &raster->bg_xscroll_shift,
                                              xs_new - xs_old);
        }
        raster_changes_foreground_add_int(raster, cycle - 16, &raster->xscroll, xs_new);
    }

    // The window edges change only when bit 3 flips. An edge the beam has not reached yet is
    // changed on this line, and one already passed is queued for the next line. 38 columns take 8
    // pixels off each side: 312 - 8 = 304 = 38 * 8.
    if ((old ^ value) & 0x08) {
        if (!(value & 0x08)) {
            // 38 columns.
            if (cycle < 18) {
                raster->display_xstart = left + 8;
            } else {
                raster_changes_next_line_add_int(raster, &raster->display_xstart, left + 8);
            }
            if (cycle < 57) {
                raster->display_xstop = left + 312;
            } else {
                raster_changes_next_line_add_int(raster, &raster->display_xstop, left + 312);
            }
            // In cycle 56 the 38-column edge has just gone by and the 40-column edge is no longer
            // selected, so the right border does not start. That needs a line whose border was
            // open in the first place.
            if (cycle == 56 && (!raster->blank_this_line || raster->open_left_border)) {
                raster->open_right_border = 1;
                // The pixels uncovered past the window take their colour from the last phi1 byte:
                // for 0xc5, source 2 uses colour 5, while source 4 uses the top two bits, 3, and
                // so register $D024.
                if (vicii.xscroll_color_source == 2) {
                    raster_changes_background_add_int(raster, left + 312, &raster->xscroll_color,
                                                      vicii.last_read_phi1 & 15);
                } else if (vicii.xscroll_color_source == 4) {
                    raster_changes_background_add_int(
                        raster, left + 312, &raster->xscroll_color,
                        vicii.regs[0x21 + (vicii.last_read_phi1 >> 6)]);
                }
            }
        } else {
            // 40 columns.
            if (cycle < 18) {
                raster->display_xstart = left;
            } else {
                raster_changes_next_line_add_int(raster, &raster->display_xstart, left);
            }
            if (cycle < 57) {
                raster->display_xstop = left + 320;
            } else {
                raster_changes_next_line_add_int(raster, &raster->display_xstop, left + 320);
            }
            // In cycle 17 the 40-column start has been missed and the 38-column start is
            // deselected, so the border stays closed for the whole line.
            if (cycle == 17) {
                raster->force_border_line = 1;
            }
        }
    }

    vicii.regs[0x16] = value;
    vicii_update_video_mode((unsigned int)cycle);
}

void store_d011(uint8_t value, int cycle)
{
    raster_t *raster = R();
    const int line = vicii_raster_line();

    vicii_raster_compare_store(value, 1);

    const int old_allow_bad_lines = vicii.allow_bad_lines;
    // This is the line of the previous cycle, so a store in cycle 0 of the line after the first
    // DMA line still counts for the first DMA line. Display enable set at some point during that
    // line is enough to allow bad lines for the frame.
    const int prev_line = (int)(((vicii_cpu_clk() - 1) / (CLOCK)vicii.cycles_per_line)
                                % (CLOCK)vicii.screen_height);
    if (prev_line == vicii.first_dma_line && (value & 0x10)) {
        vicii.allow_bad_lines = 1;
    }
    // The bad line condition depends on the scroll value and the allow flag, so it is checked
    // again if either changed. During the call raster->yscroll still holds the old scroll, which
    // is why the new one is stored afterwards.
    if (((value & 7) != raster->yscroll || vicii.allow_bad_lines != old_allow_bad_lines)
        && line >= vicii.first_dma_line && line <= vicii.last_dma_line) {
        vicii_check_bad_line_change(value, cycle, line, old_allow_bad_lines);
    }
    raster->yscroll = value & 7;

    // The new limits apply from here on, but from cycle 1 the old limits have already decided the
    // current line. If that line is an old start or stop line, blank_this_line carries the
    // decision over; in cycle 0 the new limits count at once.
    if ((value ^ vicii.regs[0x11]) & 0x08) {
        if (value & 0x08) {
            raster->display_ystart = vicii.row25_start_line;
            raster->display_ystop = vicii.row25_stop_line;
            if (line == vicii.row24_stop_line && cycle > 0) {
                raster->blank_this_line = 1;
            } else if (!raster->blank && line == vicii.row24_start_line && cycle > 0) {
                raster->blank_this_line = 0;
            }
        } else {
            raster->display_ystart = vicii.row24_start_line;
            raster->display_ystop = vicii.row24_stop_line;
            if (!raster->blank && line == vicii.row25_start_line && cycle > 0) {
                raster->blank_this_line = 0;
            } else if (line == vicii.row25_stop_line && cycle > 0) {
                raster->blank_this_line = 1;
            }
        }
    }

    vicii.regs[0x11] = value;
    // Display enable is bit 4. It is updated after the row tests above, which depend on the state
    // before this store.
    raster->blank = !(value & 0x10);
    vicii_update_video_mode((unsigned int)cycle);
}

}  // namespace

// ---- Colour registers (also re-applied by $3C and palette stores) ---------------------------

static void apply_border_color(int pos)
{
    raster_changes_border_add_int(R(), pos, &R()->border_color,
                                  vicii.dtv_palette[vicii.regs[0x20] & 0xff]);
}

static void apply_background_color(int pos)
{
    raster_t *raster = R();
    const int c = vicii.dtv_palette[vicii.regs[0x21] & color_mask()];
    // keep_overscan_colors leaves the overscan and scroll gap colours as they are; the background
    // itself changes either way.
    if (!vicii.keep_overscan_colors) {
        raster_changes_background_add_int(raster, pos, &raster->overscan_background_color, c);
        raster_changes_background_add_int(raster, pos, &raster->xscroll_color, c);
    }
    raster_changes_background_add_int(raster, pos, &raster->background_color, c);
}

static void apply_ext_background_color(int reg, int cycle)
{
    raster_t *raster = R();
    // In this mode the scroll gap follows the top two bits of the last phi1 byte, which select one
    // of $D021-$D024, so a store to any of the three registers refreshes it.
    if (vicii.video_mode == VICII_EXT_TEXT_MODE) {
        raster_changes_background_add_int(raster, vicii_raster_x(cycle), &raster->xscroll_color,
                                          vicii.regs[0x21 + (vicii.last_read_phi1 >> 6)]);
    }
    // Foreground changes are placed by character column rather than by pixel: cycle 20 is column
    // 4.
    raster_changes_foreground_add_int(raster, cycle - 16,
                                      &vicii.ext_background_color[reg - 0x22],
                                      vicii.dtv_palette[vicii.regs[reg] & color_mask()]);
}

static void apply_sprite_mc_color(int reg, int pos)
{
    raster_sprite_status_t *s = R()->sprite_status;
    int *target = reg == 0x25 ? &s->mc_sprite_color_1 : &s->mc_sprite_color_2;
    // Sprite colours change one pixel later than border and background colours stored in the same
    // cycle.
    raster_changes_sprites_add_int(R(), pos + 1, target, vicii.dtv_palette[vicii.regs[reg] & 15]);
}

static void apply_sprite_color(int reg, int pos)
{
    raster_sprite_t *sp = &R()->sprite_status->sprites[reg - 0x27];
    raster_changes_sprites_add_int(R(), pos + 1, &sp->color,
                                   vicii.dtv_palette[vicii.regs[reg] & 15]);
}

// Colours are looked up in the palette when they are stored, so a change to the palette or to the
// colour mask has no effect until each register is queued again. Sprite colours use the low nibble
// whatever high_color says, so $3C leaves them out and a palette store includes them.
static void reapply_colors(int cycle, bool with_sprites)
{
    const int pos = vicii_raster_x(cycle);
    apply_border_color(pos);
    apply_background_color(pos);
    for (int r = 0x22; r <= 0x24; r++) {
        apply_ext_background_color(r, cycle);
    }
    if (with_sprites) {
        for (int r = 0x25; r <= 0x26; r++) {
            apply_sprite_mc_color(r, pos);
        }
        for (int r = 0x27; r <= 0x2e; r++) {
            apply_sprite_color(r, pos);
        }
    }
}

static void store_d03c(uint8_t value, int cycle)
{
    raster_t *raster = R();
    vicii.regs[0x3c] = value;
    vicii.steal_disable = (value >> 5) & 1;
    vicii.colorfetch_disable = (value >> 4) & 1;
    vicii.overscan = (value >> 3) & 1;
    vicii.high_color = (value >> 2) & 1;
    vicii.dtv_border_off = (value >> 1) & 1;
    // The border switch takes effect two pixels before the position used for colours.
    raster_changes_border_add_int(raster, vicii_raster_x(cycle) - 2, &raster->border_off,
                                  vicii.dtv_border_off);

    geometry_t *g = raster->geometry;
    // A raster without geometry still gets the mode bits. Overscan adds four columns on each side:
    // 32 pixels to the left, and 48 * 8 = 384 in width. The line end code steps the linear
    // counters over the same 48 columns.
    if (g != nullptr) {
        if (vicii.overscan) {
            g->gfx_width = 384;
            g->text_columns = 48;
            g->gfx_position_x = (unsigned int)(vicii.screen_leftborderwidth - 32);
        } else {
            g->gfx_width = 320;
            g->text_columns = VICII_SCREEN_TEXTCOLS;
            g->gfx_position_x = (unsigned int)vicii.screen_leftborderwidth;
        }
    }

    // This comes after high_color is set, because the background mask is derived from it.
    reapply_colors(cycle, false);
    vicii_update_video_mode((unsigned int)cycle);
    vicii_update_memory_ptrs((unsigned int)cycle);
}

// Joins a low byte and four high bits into a 12-bit modulo: 0x34 and 0x02 give 0x234. The register
// must be stored before the call.
static void update_counter_modulo(int *modulo, int low_reg, int high_reg)
{
    *modulo = vicii.regs[low_reg] | (vicii.regs[high_reg] & 15) << 8;
}

void vicii_store(uint16_t address, uint8_t value)
{
    if (!vicii.initialized) {
        return;
    }
    // Alarms that are already due run before the registers change, so that their work is based on
    // the old values.
    vicii_handle_pending_alarms_rmw();

    // Without the extended registers the block repeats every 64 bytes, so $D051 reaches $11. With
    // them it repeats every 128, and the same address falls in the range that ignores stores.
    const int addr = address & (vicii.extended_enable ? 0x7f : 0x3f);
    if (addr > 0x4d) {
        return;
    }
    const int cycle = vicii_raster_cycle();
    const int pos = vicii_raster_x(cycle);
    const bool ext = vicii.extended_enable != 0;

    switch (addr) {
        case 0x00: case 0x02: case 0x04: case 0x06:
        case 0x08: case 0x0a: case 0x0c: case 0x0e:
            // An unchanged value queues no raster change. The register is written first because
            // store_sprite_x reads it back.
            if (vicii.regs[addr] != value) {
                vicii.regs[addr] = value;
                store_sprite_x(addr >> 1, pos);
            }
            break;
        case 0x01: case 0x03: case 0x05: case 0x07:
        case 0x09: case 0x0b: case 0x0d: case 0x0f:
            store_sprite_y(addr >> 1, value, cycle);
            break;
        case 0x10:
            // One store can move all eight sprites, so each position is worked out again from its
            // low byte and its new high bit.
            if (vicii.regs[0x10] != value) {
                vicii.regs[0x10] = value;
                for (int n = 0; n < VICII_NUM_SPRITES; n++) {
                    store_sprite_x(n, pos);
                }
            }
            break;
        case 0x11:
            store_d011(value, cycle);
            break;
        case 0x12:
            // The register holds the compare value as written; reads of $D012 return the current
            // line instead.
            if (vicii.regs[0x12] != value) {
                vicii.regs[0x12] = value;
                vicii_raster_compare_store(value, 0);
            }
            break;
        case 0x13: case 0x14:
            break;
        case 0x15:
            store_sprite_enable(value, cycle);
            break;
        case 0x16:
            store_d016(value, cycle);
            break;
        case 0x17:
            // The register still holds the old value during this call, and the new one is handed
            // over as an argument.
            if (vicii.regs[0x17] != value) {
                vicii_sprites_set_y_expand(value, cycle);
            }
            break;
        case 0x18:
            if (vicii.regs[0x18] != value) {
                vicii.regs[0x18] = value;
                vicii_update_memory_ptrs((unsigned int)cycle);
            }
            break;
        // No test for an unchanged value here: each store acknowledges flags, even if it repeats
        // the last one.
        case 0x19:
            vicii_irq_store_d019(value);
            break;
        case 0x1a:
            vicii_irq_store_d01a(value);
            break;
        case 0x1b:
            if (vicii.regs[0x1b] != value) {
                vicii_sprites_set_priority(value, pos);
            }
            break;
        case 0x1c:
            if (vicii.regs[0x1c] != value) {
                vicii_sprites_set_multicolor(value, pos);
            }
            break;
        case 0x1d:
            if (vicii.regs[0x1d] != value) {
                vicii_sprites_set_x_expand(value, cycle);
            }
            break;
        case 0x1e: case 0x1f:
            break;
        case 0x20:
            vicii.regs[0x20] = nibble_rule(0x20, value);
            apply_border_color(pos);
            break;
        case 0x21:
            vicii.regs[0x21] = nibble_rule(0x21, value);
            apply_background_color(pos);
            break;
        case 0x22: case 0x23: case 0x24:
            vicii.regs[addr] = nibble_rule(addr, value);
            apply_ext_background_color(addr, cycle);
            break;
        case 0x25: case 0x26:
            vicii.regs[addr] = value & 15;
            apply_sprite_mc_color(addr, pos);
            break;
        case 0x27: case 0x28: case 0x29: case 0x2a:
        case 0x2b: case 0x2c: case 0x2d: case 0x2e:
            vicii.regs[addr] = value & 15;
            apply_sprite_color(addr, pos);
            break;
        case 0x36: case 0x37:
            // In the unextended layout $36-$3D can still be addressed, so the enable flag has to
            // be tested before a store is accepted.
            if (ext) {
                vicii.regs[addr] = value;
                vicii_update_color_ram_ptr();
            }
            break;
        case 0x38: case 0x39:
            if (ext) {
                vicii.regs[addr] = addr == 0x39 ? (value & 15) : value;
                update_counter_modulo(&vicii.counter_a_modulo, 0x38, 0x39);
            }
            break;
        // The start address is copied to counter A when the line end code reaches its reload line,
        // so a store after that counts from the next frame.
        case 0x3a:
            if (ext) {
                vicii.regs[0x3a] = value;
            }
            break;
        case 0x3b:
            if (ext) {
                vicii.regs[0x3b] = value;
                vicii_update_memory_ptrs((unsigned int)cycle);
            }
            break;
        case 0x3c:
            if (ext) {
                store_d03c(value, cycle);
            }
            break;
        case 0x3d:
            if (ext) {
                vicii.regs[0x3d] = value & 31;
                vicii_update_memory_ptrs((unsigned int)cycle);
            }
            break;
        case 0x3f:
            // This register does not depend on the enable bit, or the extended set could not be
            // switched on from here. Storing 0x03 enables the set and locks the register in one
            // go, after which further stores are ignored.
            if (!vicii.extended_lockout) {
                vicii.regs[0x3f] = value;
                vicii_set_extended_enable(value & 1);
                vicii.extended_lockout = (value >> 1) & 1;
            }
            break;
        case 0x40: case 0x44:
            if (ext) {
                vicii.regs[addr] = value;
            }
            break;
        case 0x45:
            if (ext) {
                vicii.regs[0x45] = value & 31;
                vicii_update_color_ram_ptr();
                vicii_update_memory_ptrs((unsigned int)cycle);
            }
            break;
        case 0x46:
            if (ext) {
                // The step is used from the next line end on, where the line end code multiplies
                // it by the column count.
                vicii.regs[0x46] = value;
                vicii.counter_a_step = value;
            }
            break;
        case 0x47: case 0x48:
            if (ext) {
                vicii.regs[addr] = addr == 0x48 ? (value & 15) : value;
                update_counter_modulo(&vicii.counter_b_modulo, 0x47, 0x48);
            }
            break;
        case 0x49: case 0x4a:
            if (ext) {
                vicii.regs[addr] = value;
            }
            break;
        case 0x4b:
            if (ext) {
                vicii.regs[0x4b] = value & 31;
            }
            break;
        case 0x4c:
            if (ext) {
                vicii.regs[0x4c] = value;
                vicii.counter_b_step = value;
            }
            break;
        case 0x4d:
            if (ext) {
                vicii.regs[0x4d] = value & 31;
            }
            break;
        default:  // $2F-$35, $3E, $41-$43
            break;
    }
}

// ---- Reads -----------------------------------------------------------------------------------

// The raster line as $D011/$D012 show it: in cycle 0 of line 0 still the frame's last line.
static int read_raster_line(void)
{
    const int line = vicii_raster_line();
    if (line == 0 && vicii_raster_cycle() == 0) {
        return vicii.screen_height - 1;
    }
    return line;
}

static bool raster_irq_condition(void)
{
    // True between the match and the run of its alarm. The handler then sets the real flag and
    // moves raster_irq_clk to the next frame, which makes this false again.
    return vicii_raster_line() == vicii.raster_irq_line && vicii.raster_irq_clk != CLOCK_MAX
           && vicii.raster_irq_clk <= vicii_cpu_clk();
}

uint8_t vicii_read(uint16_t address)
{
    if (!vicii.initialized) {
        return 0xff;
    }
    vicii_catch_up_read(0);

    const int addr = address & (vicii.extended_enable ? 0x7f : 0x3f);
    if (addr > 0x4f) {
        return 0xff;
    }
    switch (addr) {
        case 0x11: {
            const int line = read_raster_line();
            vicii.last_read = (uint8_t)((vicii.regs[0x11] & 0x7f) | ((line & 0x100) >> 1));
            return vicii.last_read;
        }
        case 0x12:
            vicii.last_read = (uint8_t)(read_raster_line() & 0xff);
            return vicii.last_read;
        case 0x13:
            return (uint8_t)vicii.light_pen_x;
        case 0x14:
            return (uint8_t)vicii.light_pen_y;
        case 0x16:
            return (uint8_t)(vicii.regs[0x16] | 0xc0);
        case 0x18:
            return (uint8_t)(vicii.regs[0x18] | 0x01);
        case 0x19: {
            int v = vicii.irq_status | 0x70;
            // A match whose alarm has not run yet is shown as if its flag were set already, with
            // bit 7 added if the raster interrupt is enabled.
            if (raster_irq_condition()) {
                v |= 0x01;
                if (vicii.regs[0x1a] & 1) {
                    v |= 0x80;
                }
            }
            // Kept for $D019 stores, where a read-modify-write instruction writes this value back
            // and clears the flags it showed.
            vicii.last_read = (uint8_t)v;
            if (v & 0x0f) {
                v |= 0x80;
            }
            return (uint8_t)v;
        }
        case 0x1a:
            return (uint8_t)(vicii.regs[0x1a] | 0xf0);
        case 0x1e: {
            uint8_t v = 0;
            // With collision checks off the register reads 0. Reading empties the latch in either
            // case, and the line end code needs an empty latch before it raises the next collision
            // interrupt.
            if (vicii.check_ss_collisions) {
                v = vicii.sprite_sprite_collisions;
                vicii.regs[0x1e] = v;
            }
            vicii.sprite_sprite_collisions = 0;
            return v;
        }
        case 0x1f: {
            uint8_t v = 0;
            if (vicii.check_sb_collisions) {
                v = vicii.sprite_background_collisions;
                vicii.regs[0x1f] = v;
            }
            vicii.sprite_background_collisions = 0;
            return v;
        }
        case 0x25: case 0x26: case 0x27: case 0x28: case 0x29: case 0x2a:
        case 0x2b: case 0x2c: case 0x2d: case 0x2e:
            return (uint8_t)(vicii.regs[addr] | 0xf0);
        case 0x44:
            // The current cycle in the low bits, with bit 7 set: cycle 5 reads as 0x85.
            return (uint8_t)(vicii_raster_cycle() | 0x80);
        default:
            if (addr <= 0x24) {
                return (uint8_t)vicii.regs[addr];
            }
            // The DTV registers other than $44 cannot be read back by the program; vicii_peek
            // shows what they hold.
            return 0xff;  // $2F-$43, $45-$4F
    }
}

uint8_t vicii_peek(uint16_t address)
{
    // The wide mask applies whatever the enable bit says, so the DTV registers can be inspected
    // while the program cannot reach them. Unlike vicii_read, this neither catches up the chip nor
    // changes last_read.
    const int addr = address & 0x7f;
    if (addr > 0x4f) {
        return 0xff;
    }
    switch (addr) {
        case 0x11:
            return (uint8_t)((vicii.regs[0x11] & 0x7f) | ((read_raster_line() & 0x100) >> 1));
        case 0x12:
            return (uint8_t)(read_raster_line() & 0xff);
        case 0x13:
            return (uint8_t)vicii.light_pen_x;
        case 0x14:
            return (uint8_t)vicii.light_pen_y;
        case 0x19: {
            const bool flags = (vicii.irq_status & 0x0f) != 0;
            if (raster_irq_condition()) {
                return (uint8_t)(vicii.irq_status
                                 | ((vicii.regs[0x1a] & 1) || flags ? 0xf1 : 0x71));
            }
            return (uint8_t)(vicii.irq_status | (flags ? 0xf0 : 0x70));
        }
        case 0x1e:
            // The latch is shown without being emptied, so looking at it does not affect later
            // collision interrupts.
            return vicii.sprite_sprite_collisions;
        case 0x1f:
            return vicii.sprite_background_collisions;
        case 0x2f:
            return 0xff;
        default:
            break;
    }
    // Bits a register does not have are shown as 1. A stored 0x02 in $39 appears as 0xf2.
    int unused = 0;
    switch (addr) {
        case 0x16: unused = 0xc0; break;
        case 0x18: unused = 0x01; break;
        case 0x1a: unused = 0xf0; break;
        case 0x39: unused = 0xf0; break;
        case 0x3c: unused = 0x80; break;
        case 0x3e: unused = 0xff; break;
        case 0x3f: unused = 0xfc; break;
        case 0x40: unused = 0xf8; break;
        case 0x44: unused = 0x80; break;
        case 0x45: unused = 0xc0; break;
        case 0x48: unused = 0xf0; break;
        case 0x4b: unused = 0xc0; break;
        case 0x4d: unused = 0xc0; break;
        case 0x4f: unused = 0xf0; break;
        default:
            if (addr >= 0x25 && addr <= 0x2e) {
                unused = 0xf0;
            } else if (addr >= 0x30 && addr <= 0x35) {
                unused = 0xff;
            }
            break;
    }
    return (uint8_t)(vicii.regs[addr] | unused);
}

int vicii_extended_regs_enabled(void)
{
    return vicii.extended_enable;
}

void vicii_set_extended_enable(int value)
{
    // The flag is set before the machine is told, so code run by the callback already sees the new
    // register layout.
    vicii.extended_enable = value;
    vicii_machine.extended_regs_changed(value != 0);
}

// ---- DTV palette $D200-$D20F -----------------------------------------------------------------

void vicii_dtv_palette_store(uint16_t address, uint8_t value)
{
    // The sixteen entries repeat through the address range. An unchanged entry is dropped early,
    // which saves queuing all the colours again.
    if (!vicii.initialized || !vicii.extended_enable || vicii.dtv_palette[address & 15] == value) {
        return;
    }
    vicii.dtv_palette[address & 15] = value;
    // This has to follow the palette store, since it looks up each colour in the new table,
    // sprites included.
    reapply_colors(vicii_raster_cycle(), true);
    // Cached lines were drawn with the former colours, so they must not be reused after a palette
    // change.
    if (vicii.raster.cache_enabled) {
        vicii.raster.dont_cache = 1;
    }
}

uint8_t vicii_dtv_palette_read(uint16_t address)
{
    (void)address;
    // The palette cannot be read back; each address gives 0.
    return 0;
}
