// VIC-II DTV line end: the alarm "VicIIRasterDraw" draws each finished raster line through
// the raster engine, runs the display state machine (video counter, row counter, idle
// state), the DTV linear counters and the collision interrupts, and ends the frame.
#include "framework/alarm.h"
#include "framework/vsync.h"
#include "video/raster/raster.h"
#include "video/vicii/vicii.h"
#include "video/vicii/vicii_types.h"

namespace {

// DMA engine and blitter start event.
constexpr int VICII_START_ON_FRAME = 0x40;

void end_frame(void)
{
    const int skip = vsync_end_frame(vicii.raster.canvas, vicii.raster.skip_frame);
    raster_skip_frame(&vicii.raster, skip);
}

}  // namespace

void vicii_raster_draw_alarm_handler(CLOCK offset, void *data)
{
    (void)offset;
    (void)data;
    raster_t *raster = &vicii.raster;

    // 1. Collision latches before the line, and whether the line lies in the displayed area.
    const uint8_t prev_ss = vicii.sprite_sprite_collisions;
    const uint8_t prev_sb = vicii.sprite_background_collisions;
    const int drawn_line = (int)raster->current_line;
    bool in_area = drawn_line >= vicii.first_displayed_line
                   && drawn_line <= vicii.last_displayed_line;
    if (vicii.last_displayed_line >= vicii.screen_height
        && drawn_line <= vicii.last_displayed_line - vicii.screen_height) {
        in_area = true;
    }

    // 2. Draw the line.
    raster->fg_xscroll_shift = 0;
    vicii_sprites_reset_line();
    raster_line_emulate(raster);

    const int line = (int)raster->current_line;

    // 3. Frame start.
    if (line == 0) {
        if (vicii.last_displayed_line < vicii.screen_height) {
            end_frame();
        }
        vicii.light_pen_triggered = 0;
        vicii.memptr = 0;
        raster->blank_off = 0;
        vicii.mem_counter = 0;
        for (uint8_t &c : vicii.cbuf) {
            c = 0;
        }
        vicii_machine.blitter_trigger_scheduled(VICII_START_ON_FRAME);
        vicii_machine.dma_trigger_scheduled(VICII_START_ON_FRAME);
        if (raster->cache_enabled && vicii.video_mode >= VICII_CHUNKY_MODE
            && vicii.video_mode <= VICII_PIXEL_CELL_MODE) {
            raster->dont_cache = 1;
        }
    }

    // 4. The frame of a displayed area that wraps past line 0 ends after its last line.
    if (vicii.last_displayed_line >= vicii.screen_height
        && line == vicii.last_displayed_line - vicii.screen_height + 1) {
        end_frame();
    }

    // 5. DTV counters reload.
    if (line == (vicii.overscan ? 10 : 48)) {
        vicii.counter_a_addr = (vicii.regs[0x45] << 16) + (vicii.regs[0x3b] << 8) + vicii.regs[0x3a];
        vicii.counter_b_addr = (vicii.regs[0x4b] << 16) + (vicii.regs[0x4a] << 8) + vicii.regs[0x49];
    }

    // 6. Display state machine.
    if (in_area) {
        const int was_idle = vicii.idle_state;
        if (!was_idle) {
            vicii.mem_counter = (uint16_t)((vicii.mem_counter + vicii.mem_counter_inc) & 0x3ff);
        }
        vicii.mem_counter_inc = VICII_SCREEN_TEXTCOLS;
        if (!was_idle) {
            const int cols = vicii.overscan ? 48 : 40;
            vicii.counter_a_addr = (vicii.counter_a_addr + vicii.counter_a_modulo
                                    + vicii.counter_a_step * cols)
                                   & VICII_DTV_RAM_MASK;
            vicii.counter_b_addr = (vicii.counter_b_addr + vicii.counter_b_modulo
                                    + vicii.counter_b_step * cols)
                                   & VICII_DTV_RAM_MASK;
        }
        if (raster->ycounter == 7) {
            vicii.idle_state = 1;
            vicii.memptr = vicii.mem_counter;
            if (vicii.bad_line) {
                raster->ycounter = 0;
                vicii.idle_state = 0;
            }
        } else if (!was_idle || vicii.bad_line) {
            raster->ycounter = (raster->ycounter + 1) & 7;
            vicii.idle_state = 0;
        }
        if (vicii.force_display_state) {
            vicii.idle_state = 0;
            vicii.force_display_state = 0;
        }
        vicii.bad_line = 0;
        raster->draw_idle_state = vicii.idle_state;
    }

    // 7.
    vicii.memory_fetch_done = 0;
    vicii.ycounter_reset_checked = 0;
    vicii.buf_offset = 0;

    // 8. Bad lines are allowed for the frame when the display is enabled on the first DMA line.
    if (line == vicii.first_dma_line) {
        vicii.allow_bad_lines = !raster->blank;
    }

    // 9. Collision interrupts.
    if (vicii.check_ss_collisions && vicii.sprite_sprite_collisions != 0 && prev_ss == 0) {
        vicii_irq_sscoll_set();
    }
    if (vicii.check_sb_collisions && vicii.sprite_background_collisions != 0 && prev_sb == 0) {
        vicii_irq_sbcoll_set();
    }

    // 10. Idle byte.
    if (vicii.idle_state) {
        if (vicii.regs[0x11] & 0x40) {
            vicii.idle_data_location = 2;
            vicii.idle_data = vicii.ram_base_phi1[(vicii.vbank_phi1 + 0x39ff) & 0xffff];
        } else {
            vicii.idle_data_location = 1;
            vicii.idle_data = vicii.ram_base_phi1[(vicii.vbank_phi1 + 0x3fff) & 0xffff];
        }
    } else {
        vicii.idle_data_location = 0;
    }

    // 11. Next line.
    vicii.line_start_clk += (CLOCK)vicii.cycles_per_line;
    vicii.draw_clk = vicii.line_start_clk + (CLOCK)vicii.draw_cycle;
    alarm_set(vicii.draw_alarm, vicii.draw_clk);
}
