// The raster engine against a small fake chip: a 48 x 20 screen with a 32 x 8 graphics
// window of four character columns, two video modes plus an idle mode, and one sprite. The
// canvas is realised by the headless host, whose refreshes are recorded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "framework/cmdline.h"
#include "framework/resources.h"
#include "framework/translate.h"
#include "video/palette.h"
#include "video/raster/raster.h"
#include "video/raster/raster_cmdline_options.h"
#include "video/raster/raster_resources.h"
#include "video/video_canvas.h"
#include "video/video_canvas_headless.h"
#include "video/video_resources.h"

namespace {

constexpr int kScreenW = 48;
constexpr int kScreenH = 20;
constexpr int kGfxX = 8;
constexpr int kGfxY = 6;
constexpr int kCols = 4;
constexpr int kExtra = 8;  // extra off-screen border left and right
constexpr int kFirstLine = 2;
constexpr int kLastLine = 17;
constexpr int kVisibleH = kLastLine - kFirstLine + 1;

// The fake chip's state.
raster_t *chip = nullptr;
int fg_data[kCols];       // what the foreground of each column shows (a colour index)
int draws_offscreen = 0;  // sprite draws into the off-screen line
int draws_full = 0;       // calls of the full-line callback

// Position 0 is screen pixel 0; the extra left border lies at negative offsets. The pointer is
// read anew at each call because the engine sets it for the line being drawn, which can also be a
// line outside the draw buffer.
uint8_t *line() { return chip->draw_buffer_line; }

// Gives each mode its own range of 16 colours, so a pixel tells both its mode and its column data:
// mode 0 with data 3 is 19, mode 1 with data 2 is 34. This holds while the data stays below 16,
// and it keeps foreground apart from the small border and background colours.
int fg_color(int mode, int c) { return 16 * (mode + 1) + fg_data[c]; }

// A column is 8 pixels of background with foreground on pixels 2 to 5. The mask 0x3c is binary
// 00111100, which marks those same four pixels.
void draw_column(int mode, int c, int bg)
{
    uint8_t *p = line() + kGfxX + chip->xscroll + 8 * c;
    std::memset(p, bg, 8);
    std::memset(p + 2, fg_color(mode, c), 4);
    chip->gfx_msk[25 + c] = 0x3c;
}

// The mode number is a template argument because the engine's callbacks are plain function
// pointers with no parameter that tells them their mode. Each mode registered in setup is an
// instance of these five templates.
template <int Mode>
void mode_draw_line()
{
    draws_full++;
    for (int c = 0; c < kCols; c++) {
        draw_column(Mode, c, chip->background_color);
    }
}

// start and end are pixel positions and both are inclusive, hence the end + 1 for std::fill.
template <int Mode>
void mode_draw_background(int start, int end)
{
    std::fill(line() + start, line() + end + 1, static_cast<uint8_t>(chip->background_color));
}

// Here start and end are columns, both inclusive. Only the four foreground pixels are written, so
// the background, which may have changed colour within the line, has to be drawn first and
// survives around them.
template <int Mode>
void mode_draw_foreground(int start, int end)
{
    for (int c = start; c <= end; c++) {
        std::memset(line() + kGfxX + chip->xscroll + 8 * c + 2, fg_color(Mode, c), 4);
    }
}

// Brings the cache up to date with the current data and reports the columns that differ. The
// result is one range: if only columns 0 and 3 changed, it is 0 to 3 and includes the unchanged
// ones between. A nonzero rr takes every column as changed. With no difference it returns 0 and
// leaves *xs and *xe alone.
template <int Mode>
int mode_fill_cache(raster_cache_t *cache, int *xs, int *xe, int rr)
{
    // Starting values outside the columns on both sides let min and max work from the first hit,
    // and last stays -1 when there is none.
    int first = kCols, last = -1;
    for (int c = 0; c < kCols; c++) {
        const int v = fg_color(Mode, c);
        if (rr || cache->foreground_data[c] != v
            || cache->background_data[c] != chip->background_color) {
            cache->foreground_data[c] = static_cast<uint8_t>(v);
            cache->background_data[c] = static_cast<uint8_t>(chip->background_color);
            first = std::min(first, c);
            last = std::max(last, c);
        }
    }
    if (last < 0) {
        return 0;
    }
    *xs = first;
    *xe = last;
    return 1;
}

// Draws from the cache and not from fg_data, so mode_fill_cache has to have run for this line.
// Only the columns xs to xe are written; the rest of the line must already show the right pixels.
template <int Mode>
void mode_draw_line_cached(raster_cache_t *cache, int xs, int xe)
{
    for (int c = xs; c <= xe; c++) {
        uint8_t *p = line() + kGfxX + chip->xscroll + 8 * c;
        std::memset(p, cache->background_data[c], 8);
        std::memset(p + 2, cache->foreground_data[c], 4);
    }
}

// Sprite 0: four pixels (eight when x-expanded) of its colour at x while it is active.
void sprite_draw_partial(uint8_t *line_ptr, uint8_t *gfx_msk, int start, int end)
{
    (void)gfx_msk;
    raster_sprite_status_t *s = chip->sprite_status;
    // Bit 0 of dma_msk says whether sprite 0 is active on this line. The tests set new_dma_msk
    // instead, which the engine takes over for the following line.
    if (!(s->dma_msk & 1)) {
        return;
    }
    const raster_sprite_t *sp = &s->sprites[0];
    const int w = sp->x_expanded ? 8 : 4;
    // Clips the sprite to start and end, both inclusive. An unexpanded sprite at x = 13 covers
    // pixels 13 to 16.
    for (int x = std::max(sp->x, start); x < sp->x + w && x <= end; x++) {
        line_ptr[x] = static_cast<uint8_t>(sp->color);
    }
}

// Draws the whole line including both extra borders, pixels -8 to 55. A line pointer outside the
// canvas's draw buffer means that the engine draws into its separate off-screen line, and that is
// counted.
void sprite_draw(uint8_t *line_ptr, uint8_t *gfx_msk)
{
    if (line_ptr < chip->canvas->draw_buffer->draw_buffer
        || line_ptr >= chip->canvas->draw_buffer->draw_buffer
                           + static_cast<size_t>(chip->canvas->draw_buffer->draw_buffer_width)
                                 * chip->canvas->draw_buffer->draw_buffer_height) {
        draws_offscreen++;
    }
    sprite_draw_partial(line_ptr, gfx_msk, -kExtra, kScreenW + kExtra - 1);
}

// Builds a complete raster for each test. chip points at the fixture's raster so that the free
// callback functions can reach it; tests then change fields of the raster between lines, as a chip
// would, and look at the draw buffer or at the recorded refreshes.
class RasterTest : public ::testing::Test {
protected:
    raster_t raster{};
    video_canvas_t *canvas = nullptr;

    void SetUp() override { setup(kFirstLine, kLastLine, kScreenH); }

    // Separate from SetUp so that a test can build the raster again with other lines, after
    // calling TearDown. A failed ASSERT in here only leaves this function: gtest skips the test
    // body after a failure within SetUp, but a body that calls setup itself runs on.
    void setup(unsigned int first, unsigned int last, unsigned int screen_h)
    {
        // Needed for a second setup on the same object, which would otherwise start with pointers
        // and state of the raster that was shut down.
        std::memset(&raster, 0, sizeof(raster));
        chip = &raster;
        for (int c = 0; c < kCols; c++) {
            fg_data[c] = c;
        }
        draws_offscreen = 0;
        draws_full = 0;
        video_canvas_headless_set_depth(32);
        canvas = video_canvas_init();
        raster.canvas = canvas;
        canvas->videoconfig->rendermode = VIDEO_RENDER_RGB_1X1;
        raster_sprite_status_new(&raster, 1);
        raster_sprite_status_set_draw_function(raster.sprite_status, sprite_draw);
        raster_sprite_status_set_draw_partial_function(raster.sprite_status,
                                                       sprite_draw_partial);
        raster_sprite_cache_init(&raster);
        ASSERT_EQ(raster_init(&raster, 3), 0);
        raster_modes_set(raster.modes, 0, mode_fill_cache<0>, mode_draw_line_cached<0>,
                         mode_draw_line<0>, mode_draw_background<0>, mode_draw_foreground<0>);
        raster_modes_set(raster.modes, 1, mode_fill_cache<1>, mode_draw_line_cached<1>,
                         mode_draw_line<1>, mode_draw_background<1>, mode_draw_foreground<1>);
        raster_modes_set(raster.modes, 2, mode_fill_cache<2>, mode_draw_line_cached<2>,
                         mode_draw_line<2>, mode_draw_background<2>, mode_draw_foreground<2>);
        // Must follow raster_init, which is given the count of 3 modes that the number is checked
        // against.
        ASSERT_EQ(raster_modes_set_idle_mode(raster.modes, 2), 0);
        const unsigned int visible_h = last - first + 1;
        raster_set_geometry(&raster, kScreenW, visible_h, kScreenW, screen_h, 32, 8, kCols, 1,
                            kGfxX, kGfxY, 1, first, last, kExtra, kExtra);
        palette_t *p = palette_create(256, nullptr);
        // Entry i is the grey (i, i, i), so the low byte of a 32-bit surface pixel is the colour
        // index itself and can be compared with the draw buffer.
        for (unsigned int i = 0; i < 256; i++) {
            palette_set_entry(p, i, static_cast<uint8_t>(i), static_cast<uint8_t>(i),
                              static_cast<uint8_t>(i), 0);
        }
        video_canvas_palette_set(canvas, p);
        raster_set_title(&raster, "C64DTV");
        ASSERT_EQ(raster_realize(&raster), 0);
        // The pointer is taken again from the raster after realising, so that the fixture and the
        // engine refer to the same canvas.
        canvas = raster.canvas;
        raster.display_xstart = kGfxX;
        raster.display_xstop = kGfxX + 32;
        raster.display_ystart = kGfxY;
        raster.display_ystop = kGfxY + 8;
        raster.blank_this_line = 1;
        // The background, the xscroll area and the overscan background share colour 2; a test that
        // needs to tell them apart changes one.
        raster.border_color = 1;
        raster.background_color = 2;
        raster.xscroll_color = 2;
        raster.overscan_background_color = 2;
    }

    // Also called in the middle of a test to build a second raster. setup must follow such a call,
    // because gtest runs TearDown again at the end.
    void TearDown() override
    {
        raster_sprite_status_destroy(&raster);
        raster_shutdown(&raster);
    }

    // The surface records the refreshes. Tests clear that list before a step to see only what the
    // step hands over.
    video_canvas_headless_surface_t *surface() { return video_canvas_headless_surface(canvas); }

    // Pixel x (screen position) of raster line y in the draw buffer.
    uint8_t pixel(int x, int y)
    {
        // raster_calc_buffer_row turns the raster line into a buffer row, since a line isn't
        // always stored at its own number. x may run from -8 to 55.
        const draw_buffer_t *db = canvas->draw_buffer;
        return db->draw_buffer[static_cast<size_t>(raster_calc_buffer_row(&raster, y))
                                   * db->draw_buffer_width
                               + kExtra + x];
    }

    void run_lines(int n)
    {
        for (int i = 0; i < n; i++) {
            raster_line_emulate(&raster);
        }
    }

    // Stops before line l is drawn, so changes made afterwards apply to it. It does nothing when
    // the raster is already there, and runs through the end of the frame when l is a smaller
    // number. l must be below the screen height, or the loop never ends.
    void run_to_line(unsigned int l)
    {
        while (raster.current_line != l) {
            raster_line_emulate(&raster);
        }
    }

    // Returns to the line it started from; called in the middle of a frame, it passes one frame
    // end.
    void run_frame() { run_lines(kScreenH); }

    std::vector<uint8_t> frame_pixels()
    {
        std::vector<uint8_t> v;
        for (int y = kFirstLine; y <= kLastLine; y++) {
            for (int x = 0; x < kScreenW; x++) {
                v.push_back(pixel(x, y));
            }
        }
        return v;
    }
};

TEST_F(RasterTest, LinesShowBorderGraphicsAndBorderAgain)
{
    run_frame();
    EXPECT_EQ(pixel(20, kGfxY - 1), 1) << "above the display: border";
    EXPECT_EQ(pixel(3, kGfxY), 1) << "left border";
    EXPECT_EQ(pixel(kGfxX, kGfxY), 2) << "background";
    EXPECT_EQ(pixel(kGfxX + 2, kGfxY), fg_color(0, 0));
    // Column 3 starts at pixel 8 + 24 = 32, so this is pixel 37, its last foreground pixel, with
    // colour 16 + 3 = 19.
    EXPECT_EQ(pixel(kGfxX + 8 * 3 + 5, kGfxY), fg_color(0, 3));
    EXPECT_EQ(pixel(kGfxX + 32, kGfxY), 1) << "right border";
    EXPECT_EQ(pixel(20, kGfxY + 8), 1) << "below the display: border";
}

TEST_F(RasterTest, ChangesTakeEffectAtTheirBeamPosition)
{
    run_frame();
    run_to_line(kGfxY + 1);
    // A background colour change at pixel 20, a mode change from column 2 on (background
    // list from pixel 24, foreground list from column 2), a border colour change at 44.
    raster_changes_background_add_int(&raster, 20, &raster.background_color, 5);
    // The mode goes into both lists because background and foreground are drawn in separate
    // passes, each following its own list with its own unit. Column 2 begins at pixel 8 + 16 = 24,
    // so both entries name the same place.
    raster_changes_background_add_int(&raster, 24, &raster.video_mode, 1);
    raster_changes_foreground_add_int(&raster, 2, &raster.video_mode, 1);
    raster_changes_border_add_int(&raster, 44, &raster.border_color, 7);
    raster_line_emulate(&raster);
    const int y = kGfxY + 1;
    // Column 1 covers pixels 16-23, its foreground 18-21.
    EXPECT_EQ(pixel(kGfxX, y), 2);
    // Pixels 17 and 22 are background on either side of column 1's foreground; the change at 20
    // lies between them.
    EXPECT_EQ(pixel(17, y), 2);
    EXPECT_EQ(pixel(22, y), 5);
    EXPECT_EQ(pixel(kGfxX + 8 + 2, y), fg_color(0, 1)) << "column 1 in the old mode";
    EXPECT_EQ(pixel(kGfxX + 16 + 2, y), fg_color(1, 2)) << "column 2 in the new mode";
    EXPECT_EQ(pixel(5, y), 1);
    EXPECT_EQ(pixel(43, y), 1);
    EXPECT_EQ(pixel(44, y), 7);
    // The variables themselves keep the new values after the line, and the list is empty again.
    EXPECT_EQ(raster.background_color, 5);
    EXPECT_EQ(raster.border_color, 7);
    EXPECT_EQ(raster.changes->have_on_this_line, 0);
    EXPECT_EQ(raster.cache[y].is_dirty, 1) << "a line drawn with changes must be redrawn";

    // The next line shows the new state from its start.
    raster_line_emulate(&raster);
    EXPECT_EQ(pixel(kGfxX, y + 1), 5);
    EXPECT_EQ(pixel(kGfxX + 2, y + 1), fg_color(1, 0));
    EXPECT_EQ(pixel(0, y + 1), 7);
}

TEST_F(RasterTest, ChangesAtOrBeforeZeroApplyAtOnceAndPastTheEndOnTheNextLine)
{
    run_frame();
    run_to_line(kGfxY + 2);
    // Position 0 is the start of the line, so the value is written at once and nothing is queued
    // for drawing.
    raster_changes_background_add_int(&raster, 0, &raster.background_color, 6);
    EXPECT_EQ(raster.background_color, 6);
    EXPECT_EQ(raster.changes->have_on_this_line, 0);
    // 48 is the first position past the line, and column 4 the first past the window. Such changes
    // wait for the end of the line and don't count as changes on this line. The foreground entry
    // also shows that the target may be any int, not only a field of the raster.
    raster_changes_border_add_int(&raster, kScreenW, &raster.border_color, 9);
    raster_changes_foreground_add_int(&raster, kCols, &fg_data[0], 3);
    EXPECT_EQ(raster.changes->have_on_this_line, 0);
    EXPECT_EQ(raster.border_color, 1);
    raster_line_emulate(&raster);
    // The background is already new because its change was applied before drawing.
    EXPECT_EQ(pixel(kGfxX, kGfxY + 2), 6);
    EXPECT_EQ(pixel(kScreenW - 1, kGfxY + 2), 1) << "this line keeps the old border";
    EXPECT_EQ(pixel(kGfxX + 2, kGfxY + 2), 16 + 0) << "the old column data";
    EXPECT_EQ(fg_data[0], 3);
    EXPECT_EQ(raster.border_color, 9) << "applied at the line's end";
    raster_line_emulate(&raster);
    EXPECT_EQ(pixel(0, kGfxY + 3), 9);
}

TEST_F(RasterTest, CacheOnAndOffGiveTheSamePicture)
{
    // A script of changes over several frames, run once without and once with the cache.
    auto script = [&]() {
        std::vector<std::vector<uint8_t>> frames;
        for (int f = 0; f < 6; f++) {
            for (unsigned int l = 0; l < kScreenH; l++) {
                if (f == 2 && l == kGfxY + 3) {
                    fg_data[1] = 9;
                }
                if (f == 3 && l == kGfxY + 1) {
                    raster_changes_background_add_int(&raster, 28, &raster.background_color, 4);
                }
                if (f == 3 && l == kGfxY + 5) {
                    raster.background_color = 2;
                }
                if (f == 4 && l == kGfxY) {
                    raster.sprite_status->new_dma_msk = 1;
                    raster.sprite_status->sprites[0].x = 13;
                    raster.sprite_status->sprites[0].color = 11;
                }
                if (f == 5 && l == kGfxY) {
                    raster.sprite_status->sprites[0].x = 30;
                    raster.sprite_status->sprites[0].x_expanded = 1;
                }
                // Switches the sprite off and changes column 3 on the same line, so both causes of
                // redrawing meet.
                if (f == 5 && l == kGfxY + 4) {
                    raster.sprite_status->new_dma_msk = 0;
                    fg_data[3] = 12;
                }
                raster_line_emulate(&raster);
            }
            frames.push_back(frame_pixels());
        }
        return frames;
    };
    const auto without_cache = script();
    // Both runs must begin alike. The script leaves 9 and 12 in fg_data and a sprite position
    // behind; setup resets all of it.
    TearDown();
    setup(kFirstLine, kLastLine, kScreenH);
    raster_enable_cache(&raster, 1);
    const auto with_cache = script();
    ASSERT_EQ(without_cache.size(), with_cache.size());
    for (size_t f = 0; f < with_cache.size(); f++) {
        EXPECT_EQ(without_cache[f], with_cache[f]) << "frame " << f;
    }
    // The surface shows the same as the draw buffer.
    for (int y = 0; y < kVisibleH; y++) {
        for (int x = 0; x < kScreenW; x++) {
            ASSERT_EQ(video_canvas_headless_pixel(canvas, x, y) & 0xff,
                      pixel(x, y + kFirstLine))
                << x << "," << y;
        }
    }
}

TEST_F(RasterTest, FrameFlushHandsOnlyWhatChanged)
{
    raster_enable_cache(&raster, 1);
    run_frame();  // dont_cache: the whole canvas
    ASSERT_FALSE(surface()->refreshes.empty());
    const auto whole = surface()->refreshes.back();
    // The source position is in buffer coordinates, so it starts after the 8 extra pixels and at
    // row 2, the first displayed line.
    EXPECT_EQ(whole.xs, static_cast<unsigned int>(kExtra));
    EXPECT_EQ(whole.ys, static_cast<unsigned int>(kFirstLine));
    EXPECT_EQ(whole.w, static_cast<unsigned int>(kScreenW));
    EXPECT_EQ(whole.h, static_cast<unsigned int>(kVisibleH));
    run_frame();  // draws everything once more, then the cache is trusted
    surface()->refreshes.clear();

    run_frame();
    EXPECT_TRUE(surface()->refreshes.empty()) << "an identical frame hands no rectangle";

    run_to_line(kGfxY + 2);
    fg_data[2] = 7;
    raster_line_emulate(&raster);
    fg_data[2] = 2;
    run_frame();  // to the same point of the next frame... flushes at the frame's end
    ASSERT_EQ(surface()->refreshes.size(), 1u);
    const auto r = surface()->refreshes[0];
    // Column 2 of line kGfxY + 2 only, in buffer coordinates and in canvas coordinates.
    EXPECT_EQ(r.xs, static_cast<unsigned int>(kExtra + kGfxX + 16));
    EXPECT_EQ(r.w, 8u);
    EXPECT_EQ(r.ys, static_cast<unsigned int>(kGfxY + 2));
    EXPECT_EQ(r.h, 1u);
    // The target position is in canvas coordinates: pixel 24 and row 6 here, for buffer position
    // 32 and row 8.
    EXPECT_EQ(r.xi, static_cast<unsigned int>(kGfxX + 16));
    EXPECT_EQ(r.yi, static_cast<unsigned int>(kGfxY + 2 - kFirstLine));
}

TEST_F(RasterTest, ForcedRepaintRedrawsEveryLineAndRefreshesTheWholeCanvas)
{
    raster_enable_cache(&raster, 1);
    // Three frames let the cache settle, after which an unchanged frame would hand over nothing.
    // The refresh of all 16 rows below therefore comes from the forced repaint.
    run_frame();
    run_frame();
    run_frame();
    raster_force_repaint(&raster);
    EXPECT_EQ(raster.dont_cache, 1);
    surface()->refreshes.clear();
    run_frame();
    ASSERT_EQ(surface()->refreshes.size(), 1u);
    EXPECT_EQ(surface()->refreshes[0].h, static_cast<unsigned int>(kVisibleH));
    EXPECT_EQ(raster.dont_cache, 0) << "cleared after all displayed lines were drawn";
}

TEST_F(RasterTest, SkippedFramesKeepGrowingTheArea)
{
    raster_enable_cache(&raster, 1);
    run_frame();
    run_frame();
    run_frame();
    surface()->refreshes.clear();

    // One line differs in the skipped frame, another in the shown one.
    raster_skip_frame(&raster, 1);
    run_to_line(kGfxY + 1);
    fg_data[0] = 8;
    raster_line_emulate(&raster);
    fg_data[0] = 0;
    run_to_line(0);
    EXPECT_TRUE(surface()->refreshes.empty());
    raster_skip_frame(&raster, 0);
    run_to_line(kGfxY + 5);
    fg_data[3] = 8;
    raster_line_emulate(&raster);
    fg_data[3] = 3;
    run_to_line(0);
    ASSERT_EQ(surface()->refreshes.size(), 1u);
    const auto r = surface()->refreshes[0];
    EXPECT_EQ(r.ys, static_cast<unsigned int>(kGfxY + 1));
    EXPECT_EQ(r.h, 5u);
    EXPECT_EQ(r.xs, static_cast<unsigned int>(kExtra + kGfxX));
    EXPECT_EQ(r.w, 32u);
}

TEST_F(RasterTest, BorderLinesAreNotRedrawnButTheirSpritesStillAre)
{
    // The cache stays off in this test, so skipping the unchanged border lines doesn't depend on
    // it.
    raster.sprite_status->new_dma_msk = 1;
    run_frame();
    run_frame();
    const int before = draws_offscreen;
    raster_update_area_t *area = raster.update_area;
    run_to_line(kGfxY);  // the lines above the display are border lines
    EXPECT_EQ(draws_offscreen - before, kGfxY) << "one off-screen sprite draw per line";
    EXPECT_TRUE(area->is_null || area->ys >= static_cast<unsigned int>(kGfxY))
        << "unchanged border lines add nothing";
}

TEST_F(RasterTest, AVanishedSpriteRedrawsItsOldExtent)
{
    raster_enable_cache(&raster, 1);
    raster_sprite_status_t *s = raster.sprite_status;
    s->sprites[0].x = 20;
    s->sprites[0].x_expanded = 1;
    s->sprites[0].color = 13;
    run_to_line(kGfxY + 2);
    s->new_dma_msk = 1;
    raster_line_emulate(&raster);
    s->new_dma_msk = 0;
    run_frame();
    run_frame();
    run_frame();
    run_to_line(kGfxY + 2);
    s->new_dma_msk = 1;
    raster_line_emulate(&raster);  // makes the sprite active on line kGfxY + 3
    s->new_dma_msk = 0;
    run_frame();  // active on that line in this frame
    // The frame that showed the sprite has been flushed by now, so the list is emptied to see only
    // the frame in which it disappears.
    surface()->refreshes.clear();
    run_frame();  // gone again
    ASSERT_EQ(surface()->refreshes.size(), 1u);
    const auto r = surface()->refreshes[0];
    EXPECT_EQ(r.ys, static_cast<unsigned int>(kGfxY + 3));
    EXPECT_EQ(r.h, 1u);
    EXPECT_LE(r.xs, static_cast<unsigned int>(kExtra + 20));
    // Counted from x = 20, 48 pixels would reach past the window, so the rectangle ends at buffer
    // position 49 instead. That is far beyond the 8 pixels this fake sprite draws.
    EXPECT_EQ(r.xs + r.w, static_cast<unsigned int>(kExtra + kGfxX + 32 + 1))
        << "the old 48-pixel extent, limited to the display";
    EXPECT_EQ(pixel(23, kGfxY + 3), 2) << "the sprite is gone";
}

TEST_F(RasterTest, OpeningTheRightBorderOpensTheNextLinesLeftBorderOnly)
{
    run_frame();
    run_to_line(kGfxY + 1);
    // The flag is set once and never cleared here: the engine uses it up, so the third line has
    // both borders again. The xscroll colour 3 is what shows through an open border.
    raster.open_right_border = 1;
    raster.xscroll_color = 3;
    raster_line_emulate(&raster);
    EXPECT_EQ(pixel(kScreenW - 1, kGfxY + 1), 3) << "right border open on this line";
    EXPECT_EQ(pixel(0, kGfxY + 1), 1);
    raster_line_emulate(&raster);
    EXPECT_EQ(pixel(0, kGfxY + 2), 3) << "left border open on the next line";
    EXPECT_EQ(pixel(kScreenW - 1, kGfxY + 2), 1);
    raster_line_emulate(&raster);
    EXPECT_EQ(pixel(0, kGfxY + 3), 1);
}

TEST_F(RasterTest, IdleModeIsRefusedForANumberNotBelowTheCount)
{
    // raster_init was given 3 modes, so 0 to 2 are valid. The refused call leaves the earlier idle
    // mode 2 in place, and raster_current_mode returns it while draw_idle_state is set.
    EXPECT_EQ(raster_modes_set_idle_mode(raster.modes, 3), -1);
    EXPECT_EQ(raster.modes->idle_mode, 2);
    raster.draw_idle_state = 1;
    EXPECT_EQ(raster_current_mode(&raster), 2);
}

TEST_F(RasterTest, WindowPastLineZeroKeepsEarlyLinesAfterTheScreen)
{
    TearDown();
    // Lines 10 to 24 of a 20-line screen: lines 0-4 are displayed and stored at rows 20-24.
    setup(10, 24, kScreenH);
    raster.display_ystart = 0;
    raster.display_ystop = 19;
    raster.blank_this_line = 0;
    ASSERT_EQ(canvas->draw_buffer->draw_buffer_height, 25u);
    EXPECT_EQ(raster_calc_buffer_row(&raster, 3), 23u);
    EXPECT_EQ(raster_calc_buffer_row(&raster, 12), 12u);
    run_frame();
    run_frame();
    surface()->refreshes.clear();
    raster_force_repaint(&raster);
    run_to_line(5);
    EXPECT_EQ(surface()->refreshes.size(), 1u) << "flushed when line 5 begins";
    raster.background_color = 4;
    run_to_line(2);
    raster_line_emulate(&raster);
    const draw_buffer_t *db = canvas->draw_buffer;
    EXPECT_EQ(db->draw_buffer[22 * db->draw_buffer_width + kExtra + kGfxX], 4);
}

// The arguments are xs, ys, xe, ye. The first rectangle is taken as it is, because a union with
// zeros would give xs = 0; the second extends it to x 3 to 20 and y 5 to 9.
TEST_F(RasterTest, UpdateAreaGrowsAsAUnion)
{
    raster_update_area_t *a = raster_update_area_new();
    EXPECT_EQ(a->is_null, 1);
    raster_update_area_add(a, 10, 5, 20, 5);
    raster_update_area_add(a, 3, 9, 12, 9);
    EXPECT_EQ(a->xs, 3u);
    EXPECT_EQ(a->xe, 20u);
    EXPECT_EQ(a->ys, 5u);
    EXPECT_EQ(a->ye, 9u);
    EXPECT_EQ(a->is_null, 0);
    raster_update_area_free(a);
}

// The settings of the raster and its canvas through the registry.
TEST(RasterSettings, VideoCacheMinusOneReappliesTheStoredValue)
{
    ASSERT_EQ(resources_init("C64DTV"), 0);
    static raster_t raster{};
    static video_chip_cap_t cap{};
    cap.dsize_allowed = 1;
    cap.dscan_allowed = 1;
    cap.scale2x_allowed = 1;
    cap.external_palette_allowed = 1;
    cap.external_palette_name = "default";
    cap.single_mode = {1, 1, 1};
    cap.double_mode = {2, 2, 2};
    ASSERT_EQ(raster_resources_chip_init("VICII", &raster, &cap), 0);
    ASSERT_EQ(raster_init(&raster, 1), 0);
    ASSERT_EQ(resources_set_int("VICIIVideoCache", 1), 0);
    EXPECT_EQ(raster.cache_enabled, 1);
    // Cleared so that the flag checked below can only come from the -1 call.
    raster.dont_cache = 0;
    ASSERT_EQ(resources_set_int("VICIIVideoCache", -1), 0);
    EXPECT_EQ(raster.cache_enabled, 1);
    EXPECT_EQ(raster.dont_cache, 1) << "re-applying forces a repaint";
    // Starts at a value that is neither the stored 1 nor the -1 just set, so a call that leaves v
    // alone can't pass. The -1 is a command and isn't stored.
    int v = -5;
    ASSERT_EQ(resources_get_int("VICIIVideoCache", &v), 0);
    EXPECT_EQ(v, 1);
    resources_shutdown();
}

TEST(RasterSettings, OptionsOfTheChipInTheirOrder)
{
    ASSERT_EQ(cmdline_init(), 0);
    static video_chip_cap_t cap{};
    cap.dsize_allowed = 1;
    cap.dscan_allowed = 1;
    cap.scale2x_allowed = 1;
    cap.external_palette_allowed = 1;
    ASSERT_EQ(raster_cmdline_options_chip_init("VICII", &cap), 0);
    // Compared by index, so the order of the rows matters. Most settings have a "-" option that
    // sets 1 and a "+" option that sets 0; the palette choice instead uses two "-" options that
    // set the same resource to 0 and 1.
    const struct {
        const char *name;
        const char *resource;
        int need_arg;
        intptr_t value;
        int description;
    } expected[] = {
        {"-VICIIvcache", "VICIIVideoCache", 0, 1, IDCLS_ENABLE_THE_VIDEO_CACHE},
        {"+VICIIvcache", "VICIIVideoCache", 0, 0, IDCLS_DISABLE_THE_VIDEO_CACHE},
        {"-VICIIdsize", "VICIIDoubleSize", 0, 1, IDCLS_ENABLE_DOUBLE_SIZE},
        {"+VICIIdsize", "VICIIDoubleSize", 0, 0, IDCLS_DISABLE_DOUBLE_SIZE},
        {"-VICIIdscan", "VICIIDoubleScan", 0, 1, IDCLS_ENABLE_DOUBLE_SCAN},
        {"+VICIIdscan", "VICIIDoubleScan", 0, 0, IDCLS_DISABLE_DOUBLE_SCAN},
        {"-VICIIscale2x", "VICIIScale2x", 0, 1, IDCLS_ENABLE_SCALE2X},
        {"+VICIIscale2x", "VICIIScale2x", 0, 0, IDCLS_DISABLE_SCALE2X},
        {"-VICIIintpal", "VICIIExternalPalette", 0, 0, IDCLS_USE_AN_INTERNAL_CALCULATED_PALETTE},
        {"-VICIIextpal", "VICIIExternalPalette", 0, 1, IDCLS_USE_AN_EXTERNAL_PALETTE_FILE},
        {"-VICIIpalette", "VICIIPaletteFile", 1, 0, IDCLS_SPECIFY_NAME_OF_FILE_OF_EXTERNAL_PALETTE},
    };
    const int n = static_cast<int>(sizeof(expected) / sizeof(expected[0]));
    // ASSERT, because the loop below reads n options and must not run past a shorter list.
    ASSERT_EQ(cmdline_get_num_options(), n);
    const cmdline_option_t *o = cmdline_get_options();
    for (int i = 0; i < n; i++) {
        EXPECT_STREQ(o[i].name, expected[i].name);
        EXPECT_EQ(o[i].type, SET_RESOURCE);
        EXPECT_STREQ(o[i].resource_name, expected[i].resource) << expected[i].name;
        EXPECT_EQ(o[i].need_arg, expected[i].need_arg) << expected[i].name;
        // An option that needs an argument takes its value from the command line, so its fixed
        // value isn't compared. For the others the number is held in a pointer-sized field, hence
        // the cast.
        if (!expected[i].need_arg) {
            EXPECT_EQ(reinterpret_cast<intptr_t>(o[i].resource_value), expected[i].value)
                << expected[i].name;
        }
        EXPECT_EQ(o[i].description, expected[i].description) << expected[i].name;
    }
    // The last option is the palette file, the one with an argument, so its parameter has a name
    // for the help text.
    EXPECT_EQ(o[n - 1].param_name, IDCLS_P_NAME);
    cmdline_shutdown();
}

}  // namespace
