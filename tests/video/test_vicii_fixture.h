// A VIC-II DTV on its own for tests: the main CPU's alarm context, interrupt status and
// clock, the DTV RAM, a character ROM of our own, and the chip with its raster and
// headless canvas, joined to them as the machine joins it. The CPU is a clock that the test advances cycle by cycle, running the
// due alarms before each cycle as the CPU loop does before each instruction.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/alarm.h"
#include "framework/clkguard.h"
#include "framework/crc32.h"
#include "framework/interrupt.h"
#include "framework/resources.h"
#include "framework/snapshot.h"
#include "framework/vsync.h"
#include "machine/c64dtv.h"
#include "machine/c64dtvmem.h"
#include "machine/maincpu.h"
#include "video/raster/raster.h"
#include "video/video_canvas.h"
#include "video/video_canvas_headless.h"
#include "video/video_color.h"
#include "video/vicii/vicii.h"
#include "video/vicii/vicii_types.h"

namespace vicii_test {

// A cycle in which the CPU's clock jumped because the chip took the bus.
struct steal_t {
    CLOCK clk;
    CLOCK cycles;
};

inline std::vector<steal_t> steals;

// Makes the environment and the chip once per test program.
inline void init_once(int video_standard = 0, int border_mode = 0)
{
    static bool done = false;
    if (done) {
        return;
    }
    done = true;
    ASSERT_EQ(resources_init("C64DTV"), 0);
    ASSERT_EQ(video_color_resources_init(), 0);
    maincpu_clk = 0;
    maincpu_alarm_context = alarm_context_new("MainCPU");
    maincpu_int_status = interrupt_status_new();
    interrupt_status_init(maincpu_int_status, &maincpu_last_opcode_info);
    maincpu_clk_guard = clk_guard_new(&maincpu_clk, 0xfff00000u);
    ASSERT_EQ(vicii_resources_init(), 0);
    ASSERT_EQ(resources_set_defaults(), 0);
    vsync_set_warp_mode(1, nullptr);
    vicii_timing_set(video_standard, border_mode);
    vicii.border_mode = border_mode;
    c64dtv_vicii_set_machine();
    ASSERT_NE(vicii_init(0), nullptr);
    vicii_set_chargen_addr_options(0x7000, 0x1000);
}

// Power-up: RAM cleared, clock 0, hard reset of the chip.
inline void hard_reset(void)
{
    std::memset(mem_ram, 0, C64DTV_RAM_SIZE);
    maincpu_clk = 0;
    maincpu_rmw_flag = 0;
    maincpu_last_opcode_info = 0xea;  // NOP: no write cycles
    maincpu_pc = 0;
    interrupt_status_reset(maincpu_int_status);
    vicii.raster_irq_clk = CLOCK_MAX;
    vicii.draw_clk = CLOCK_MAX;
    vicii.fetch_clk = CLOCK_MAX;
    vicii_reset_registers();
    vicii_reset();
    vicii.sprite_sprite_collisions = vicii.sprite_background_collisions = 0;
    vicii.irq_status = 0;
    vicii.light_pen_triggered = 0;
    vicii_set_vbank(0);
    steals.clear();
}

// Runs the due alarms of the current clock (what the CPU loop does before an instruction).
inline void dispatch(void)
{
    const CLOCK before = maincpu_clk;
    alarm_context_dispatch(maincpu_alarm_context, &maincpu_clk);
    if (maincpu_clk != before) {
        steals.push_back({before, maincpu_clk - before});
    }
    interrupt_clear_steal_log(maincpu_int_status);
}

// Advances the clock to t, running the due alarms before every cycle (not at t itself).
inline void run_until(CLOCK t)
{
    while (maincpu_clk < t) {
        dispatch();
        if (maincpu_clk >= t) {
            break;
        }
        maincpu_clk++;
    }
}

inline CLOCK clk_of(int line, int cycle)
{
    return (CLOCK)line * (CLOCK)vicii.cycles_per_line + (CLOCK)cycle;
}

inline CLOCK frame_cycles(void)
{
    return (CLOCK)vicii.cycles_per_line * (CLOCK)vicii.screen_height;
}

// A store whose write cycle has just been counted: the clock stands at `cycle`.
inline void store_at(int line, int cycle, uint16_t address, uint8_t value)
{
    run_until(clk_of(line, cycle));
    vicii_store(address, value);
}

// A character ROM of our own: character c, row r is (c + r) * 0x11 with bit 7 set on row 0.
inline void make_chargen(void)
{
    for (int c = 0; c < 256; c++) {
        for (int r = 0; r < 8; r++) {
            mem_chargen_rom[c * 8 + r] = (uint8_t)(((c + r) * 0x11) | (r == 0 ? 0x80 : 0));
        }
    }
    // The second half (the lower-case set) is the inverse of the first.
    for (int i = 0; i < 0x800; i++) {
        mem_chargen_rom[0x800 + i] = (uint8_t)~mem_chargen_rom[i];
    }
}

// The draw buffer's pixel at screen position x of raster line y.
inline uint8_t pixel(int x, int y)
{
    const draw_buffer_t *db = vicii.raster.canvas->draw_buffer;
    return db->draw_buffer[(size_t)raster_calc_buffer_row(&vicii.raster, (unsigned int)y)
                               * db->draw_buffer_width
                           + vicii.raster.geometry->extra_offscreen_border_left + (size_t)x];
}

// CRC-32 of the displayed lines of the draw buffer (screen width of each).
inline uint32_t frame_crc(void)
{
    const draw_buffer_t *db = vicii.raster.canvas->draw_buffer;
    const geometry_t *g = vicii.raster.geometry;
    std::vector<uint8_t> v;
    for (int y = vicii.first_displayed_line; y <= vicii.last_displayed_line; y++) {
        const uint8_t *p = db->draw_buffer
                           + (size_t)raster_calc_buffer_row(&vicii.raster, (unsigned int)y)
                                 * db->draw_buffer_width
                           + g->extra_offscreen_border_left;
        v.insert(v.end(), p, p + g->screen_width);
    }
    return crc32_buffer(v.data(), v.size());
}

// A snapshot file holding only the chip's module; its result.
inline int write_snapshot(const std::string &path)
{
    snapshot_t *s = snapshot_create(path.c_str(), 1, 0, "C64DTV");
    if (s == nullptr) {
        return -1;
    }
    const int r = vicii_snapshot_write_module(s);
    snapshot_close(s);
    return r;
}

// The chip's module read back from such a file; its result.
inline int read_snapshot(const std::string &path)
{
    uint8_t major = 0, minor = 0;
    snapshot_t *s = snapshot_open(path.c_str(), &major, &minor, "C64DTV");
    if (s == nullptr) {
        return -1;
    }
    vicii_snapshot_prepare();
    const int r = vicii_snapshot_read_module(s);
    const int position = vicii_snapshot_finish();
    snapshot_close(s);
    return r < 0 ? r : position;
}

}  // namespace vicii_test
