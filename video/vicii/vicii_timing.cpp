// VIC-II DTV timing: lines per frame, cycles per line and the border geometry for PAL and
// NTSC in the normal, full and debug border modes.
#include "video/vicii/vicii.h"

#include "video/raster/raster.h"
#include "video/vicii/vicii_types.h"

namespace {

// Fills the vicii record with the frame, line and border values of a video standard and sets the
// raster's display window to 320 pixels after the left border. vicii_timing_set only stores values
// and resizes the sprite line buffer, while vicii_change_timing also rebuilds the geometry and
// canvases once the chip is initialized.
struct border_t {
    int left;
    int right;
    int first_line;
    int last_line;
};

// Per standard (PAL, NTSC), per border mode (normal, full, debug).
constexpr border_t borders[2][3] = {
    {{32, 32, 16, 287}, {48, 36, 8, 300}, {136, 48, 0, 311}},
    {{32, 32, 32, 258}, {56, 44, 30, 271}, {136, 64, 20, 282}},
};

constexpr int MACHINE_SYNC_NTSC = -2;

}  // namespace

void vicii_timing_set(int video_standard, int border_mode)
{
    // Anything other than the NTSC value counts as PAL; the result is also the row index into
    // borders.
    const int ntsc = video_standard == MACHINE_SYNC_NTSC;
    // An unknown mode falls back to normal, which keeps the table index in range.
    if (border_mode < VICII_NORMAL_BORDERS || border_mode > VICII_DEBUG_BORDERS) {
        border_mode = VICII_NORMAL_BORDERS;
    }
    if (ntsc) {
        vicii.screen_height = 263;
        vicii.cycles_per_line = 65;
        vicii.draw_cycle = 65;
        vicii.sprite_fetch_cycle = 55;
        vicii.sprite_wrap_x = 520;
    } else {
        vicii.screen_height = 312;
        vicii.cycles_per_line = 63;
        vicii.draw_cycle = 63;
        vicii.sprite_fetch_cycle = 54;
        // Eight pixels per cycle: 63 * 8 = 504, and 65 * 8 = 520 for NTSC.
        vicii.sprite_wrap_x = 504;
    }
    vicii.first_dma_line = 48;
    vicii.last_dma_line = 247;
    vicii.row25_start_line = 51;
    vicii.row25_stop_line = 251;
    vicii.row24_start_line = 55;
    vicii.row24_stop_line = 247;

    const border_t &b = borders[ntsc][border_mode];
    vicii.screen_leftborderwidth = b.left;
    vicii.screen_rightborderwidth = b.right;
    vicii.first_displayed_line = b.first_line;
    vicii.last_displayed_line = b.last_line;

    vicii.raster.display_xstart = vicii.screen_leftborderwidth;
    vicii.raster.display_xstop = vicii.screen_leftborderwidth + 320;

    // Has to follow the assignment of sprite_wrap_x, which gives the buffer its size.
    vicii_sprite_line_buffer_realloc();
}

void vicii_change_timing(int video_standard, int border_mode)
{
    vicii_timing_set(video_standard, border_mode);
    if (vicii.initialized) {
        vicii_set_geometry();
        raster_rebuild_all_canvases();
    }
}
