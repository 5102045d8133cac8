// The window logic on the headless host: speed, pause and resume titles, the frame advance,
// the exit paths with their question, settings file and exit status, failed window and
// canvas creation, and a canvas drawn into its window's surface.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/interrupt.h"
#include "framework/resources.h"
#include "framework/vsync.h"
#include "machine/maincpu.h"
#include "system/headless/headless.h"
#include "system/host.h"
#include "system/sys.h"
#include "ui/ddraw_canvas.h"
#include "ui/statusbar.h"
#include "ui/ui.h"
#include "support/logcapture.h"
#include "video/palette.h"
#include "video/render/video_render.h"
#include "video/video_canvas.h"
#include "support/tempdir.h"

namespace fs = std::filesystem;

namespace {

// Exit statuses in the order they were asked for. The hook notes them here in place of ending the
// process, so a test can count exits and go on.
std::vector<int> exits;
void record_exit(int status)
{
    exits.push_back(status);
}

// Titles seen by events during the pause loop.
std::vector<std::string> titles_seen;
// Notes the first window's title before the event is handled, since handling may change it. The
// event must still be passed on: without that the resume command would never arrive and the pause
// loop would have no reason to end.
void recording_handler(const host_event_t *event)
{
    const auto &w = headless_windows();
    titles_seen.push_back(w.empty() ? "" : w.front()->title);
    ui_handle_event(event);
}

// The event starts zeroed, so it names no window.
host_event_t command(int id)
{
    host_event_t e{};
    e.kind = HOST_EVENT_COMMAND;
    e.code = id;
    return e;
}

// Much of the state under test belongs to the whole process: windows, message boxes, pause,
// settings and the interrupt status. Setup for the suite runs once, while SetUp and TearDown give
// each test its own configuration folder and clear what the previous test left.
class Window : public ::testing::Test {
protected:
    temp_dir scratch;
    // Members are initialised in the order of their declaration, so the folder has to be declared
    // before the path taken from it.
    fs::path config = scratch.path();
    host_exit_hook_t old_hook = nullptr;

    static void SetUpTestSuite()
    {
        ui_install_contract();
        // The order matters: the settings system must exist before the interface registers its
        // settings, and the defaults come last so that they cover those as well. The interrupt
        // status is needed because pausing raises a trap in it.
        resources_init("C64DTV");
        ASSERT_EQ(ui_resources_init(), 0);
        resources_set_defaults();
        maincpu_int_status = interrupt_status_new();
    }

    void SetUp() override
    {
        // The variable is set before the cached folder is dropped, so the next lookup finds this
        // test's folder and no settings file lands in the user's own.
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        sys_shutdown(); // forget the cached configuration folder
        headless_reset();
        headless_box_reset();
        headless_box_set_quiet(1);
        exits.clear();
        titles_seen.clear();
        old_hook = host_set_exit_hook(record_exit);
        ui_init();
        // Known starting values: closing asks first and writes no file. Tests that need something
        // else set it themselves.
        resources_set_int("ConfirmOnExit", 1);
        resources_set_int("SaveResourcesOnExit", 0);
    }

    void TearDown() override
    {
        host_set_exit_hook(old_hook);
        // Destroying a window shortens the list, so the first entry is taken until none is left.
        // Counting an index upwards would skip windows.
        while (ui_window_count() > 0) {
            ui_window_destroy(ui_window_at(0));
        }
        // The pause flag outlives the windows. Left set, it would make the next test start out
        // paused.
        if (ui_is_paused()) {
            ui_toggle_pause();
        }
        headless_reset();
        headless_box_set_quiet(0);
    }

    std::string title() const
    {
        return headless_windows().empty() ? std::string() : headless_windows().front()->title;
    }
};

TEST_F(Window, SpeedTitleRoundsAndMarksWarp)
{
    ASSERT_NE(ui_window_create("Sorrel: C64DTV emulator", 384, 272, 0), nullptr);
    EXPECT_EQ(title(), "Sorrel: C64DTV emulator");
    // Both numbers are rounded to the nearest whole: 99.5 gives 100 and 50.2 gives 50, then 412.4
    // gives 412 and 206.6 gives 207. The second title must not carry the first one's suffix, so
    // each is built from the base title.
    ui_display_speed(99.5f, 50.2f, 0);
    EXPECT_EQ(title(), "Sorrel: C64DTV emulator at 100% speed, 50 fps");
    ui_display_speed(412.4f, 206.6f, 1);
    EXPECT_EQ(title(), "Sorrel: C64DTV emulator at 412% speed, 207 fps (warp)");
    EXPECT_STREQ(ui_window_base_title(0), "Sorrel: C64DTV emulator") << "the base title is kept";
}

TEST_F(Window, StatusTextFadesAtTheFifthSpeedUpdate)
{
    // With a second argument of 0 the text stays, however many speed updates follow. With 1 it
    // survives four updates and the fifth empties it; the eight updates made before do not count
    // towards that.
    ui_display_statustext("kept", 0);
    for (int i = 0; i < 8; i++) {
        ui_display_speed(100, 50, 0);
    }
    EXPECT_STREQ(ui_status_text(), "kept");
    ui_display_statustext("fading", 1);
    for (int i = 0; i < 4; i++) {
        ui_display_speed(100, 50, 0);
    }
    EXPECT_STREQ(ui_status_text(), "fading");
    ui_display_speed(100, 50, 0);
    EXPECT_STREQ(ui_status_text(), "");
}

TEST_F(Window, PauseShowsFrameNumberAndResumeSaysSo)
{
    ASSERT_NE(ui_window_create("T", 10, 10, 0), nullptr);
    // Static, so the pointer given to the host still leads to a live object after the test has
    // returned.
    static const host_ui_hooks_t recording_handler_hooks = {.handle_event = recording_handler};
    host_set_ui_hooks(&recording_handler_hooks);
    vsync_frame_counter = 42;
    // The command only marks the program as paused and requests a trap. The loop that waits for
    // events runs later, inside interrupt_do_trap.
    ui_command(103, nullptr);
    EXPECT_EQ(ui_is_paused(), 1);
    // The pause loop runs as a trap of the main CPU, before its next instruction.
    ASSERT_NE(maincpu_int_status->global_pending_int & IK_TRAP, 0u);
    // The resume command has to be waiting before the trap runs, because the pause loop lasts
    // until an event ends it. It is also the single event whose title is recorded.
    headless_post_event(command(65536 + 103)); // Alt+Pause
    interrupt_do_trap(maincpu_int_status, 0);
    ASSERT_EQ(titles_seen.size(), 1u);
    EXPECT_EQ(titles_seen[0], "T (paused: frame #42)");
    EXPECT_EQ(ui_is_paused(), 0);
    EXPECT_EQ(title(), "T (resumed)");
}

TEST_F(Window, FrameAdvance)
{
    ASSERT_NE(ui_window_create("T", 10, 10, 0), nullptr);
    // The interrupt status is created once for the suite, so a trap requested by an earlier test
    // could still be pending and would spoil the check below.
    maincpu_int_status->global_pending_int = 0;

    // Running: the command only asks; the emulation pauses at the end of the frame.
    ui_command(104, nullptr);
    EXPECT_EQ(ui_is_paused(), 0);
    EXPECT_EQ(maincpu_int_status->global_pending_int & IK_TRAP, 0u);
    ui_dispatch_events();
    EXPECT_EQ(ui_is_paused(), 1);
    EXPECT_NE(maincpu_int_status->global_pending_int & IK_TRAP, 0u);

    // Paused: one frame runs, the title keeps its paused form, the next frame end pauses.
    maincpu_int_status->global_pending_int = 0;
    // The trap requested above never ran in this test, so its bit was cleared by hand. The later
    // check can then only see a new request.
    vsync_frame_counter = 7;
    // No pause loop has run to set the title, so its paused form is put up directly. The advance
    // must leave it as it is.
    ui_display_paused_title(1);
    ui_frame_advance();
    EXPECT_EQ(ui_is_paused(), 0);
    EXPECT_EQ(title(), "T (paused: frame #7)");
    ui_dispatch_events();
    EXPECT_EQ(ui_is_paused(), 1);
    EXPECT_NE(maincpu_int_status->global_pending_int & IK_TRAP, 0u);
    // A request that was still set would act again at this second frame end; the program must
    // simply stay paused.
    ui_dispatch_events();
    EXPECT_EQ(ui_is_paused(), 1) << "the advance is used up";
}

TEST_F(Window, ClosePathsAndExitStatus)
{
    // An answer of 0 means that no question is expected and none is prepared. The second case has
    // saving on but answers No: the settings file is written only when the program really ends.
    const struct {
        int confirm, save, answer;
        bool exits, asked, saved;
    } cases[] = {
        {1, 0, HOST_ANSWER_NO, false, true, false},
        {1, 1, HOST_ANSWER_NO, false, true, false},
        {1, 0, HOST_ANSWER_YES, true, true, false},
        {0, 0, 0, true, false, false},
        {0, 1, 0, true, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "confirm " << c.confirm << " save " << c.save << " answer " << c.answer);
        // Removing the settings folder ensures that a file found after this case was written by
        // it.
        fs::remove_all(config / "sorrel");
        headless_box_reset();
        exits.clear();
        host_window_t *w = ui_window_create("T", 10, 10, 0);
        ASSERT_NE(w, nullptr);
        resources_set_int("ConfirmOnExit", c.confirm);
        resources_set_int("SaveResourcesOnExit", c.save);
        if (c.answer != 0) {
            headless_box_preset_answer(c.answer);
        }
        host_event_t e{};
        e.kind = HOST_EVENT_CLOSE;
        e.window = w;
        headless_post_event(e);
        ui_dispatch_events();
        EXPECT_EQ(exits.size(), c.exits ? 1u : 0u);
        if (c.exits && !exits.empty()) {
            EXPECT_EQ(exits[0], 0);
        }
        // Asserted, because the lines below read the first box and there must be one.
        ASSERT_EQ(headless_boxes().size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(headless_boxes()[0].kind, HOST_BOX_YESNO);
            EXPECT_EQ(headless_boxes()[0].title, "KELP");
            EXPECT_EQ(headless_boxes()[0].text,
                      "Do you really want to exit?\n\nAll the data present in the emulated RAM will be lost.");
        }
        EXPECT_EQ(fs::exists(config / "sorrel" / "kelp.ini"), c.saved);
        // The exit was merely recorded, so the window is still there and has to be removed before
        // the next case creates its own.
        ui_window_destroy(w);
        ui_init(); // forget the quit
    }
}

TEST_F(Window, SettingsThatCannotBeSavedAreReportedAndTheProgramStillEnds)
{
    // The configuration folder cannot be made: a plain file stands in its way.
    fs::path blocker = config / "file";
    { std::FILE *f = std::fopen(blocker.c_str(), "w"); std::fclose(f); }
    // No folder can be made beneath a plain file, whatever rights the user has, so saving fails
    // reliably. The cached folder must be dropped after the change or the old, usable one would
    // still serve.
    setenv("XDG_CONFIG_HOME", blocker.c_str(), 1);
    sys_shutdown();
    resources_set_int("ConfirmOnExit", 0);
    resources_set_int("SaveResourcesOnExit", 1);
    // The result 1 says that closing goes ahead although saving failed. The failure shows up as an
    // error box and not in the exit status, which remains 0.
    ASSERT_EQ(ui_close_window(nullptr), 1);
    ASSERT_EQ(headless_boxes().size(), 1u);
    EXPECT_EQ(headless_boxes()[0].kind, HOST_BOX_ERROR);
    EXPECT_EQ(headless_boxes()[0].text, "Cannot save settings.");
    ui_pump_message();
    ASSERT_EQ(exits.size(), 1u);
    EXPECT_EQ(exits[0], 0);
}

TEST_F(Window, QuitStatusIsTheExitStatus)
{
    // A status other than 0 shows that the number is passed through to the exit hook and is not a
    // constant.
    ui_quit(3);
    ui_dispatch_events();
    ASSERT_EQ(exits.size(), 1u);
    EXPECT_EQ(exits[0], 3);
}

TEST_F(Window, FailedCreationCountsNothingAndLaterDrawingWorks)
{
    ddraw_video_init();
    video_canvas_t *canvas = video_canvas_init();
    video_viewport_title_set(canvas, "Sorrel: C64DTV emulator");
    // At this scale one draw-buffer pixel is one window pixel, so the same coordinates serve for
    // both.
    canvas->videoconfig->rendermode = VIDEO_RENDER_RGB_1X1;
    unsigned int w = 8, h = 4;

    // The switch makes every creation fail until it is turned off. The canvas itself survives its
    // failed creation and is used again below, while neither count may have grown.
    headless_set_fail_window_create(1);
    EXPECT_EQ(ui_window_create("x", 8, 4, 0), nullptr);
    EXPECT_EQ(ddraw_canvas_create(canvas, &w, &h, 1), nullptr);
    EXPECT_EQ(ui_window_count(), 0);
    EXPECT_EQ(ddraw_canvas_count(), 0);
    headless_set_fail_window_create(0);

    // Colour 1 at draw-buffer pixel (2, 1).
    std::vector<uint8_t> buffer(8 * 4, 0);
    // Rows are 8 bytes wide, so pixel (2, 1) is byte 1 * 8 + 2 = 10.
    buffer[1 * 8 + 2] = 1;
    canvas->draw_buffer->draw_buffer = buffer.data();
    canvas->draw_buffer->draw_buffer_width = 8;
    palette_t *p = palette_create(2, nullptr);
    palette_set_entry(p, 1, 0x12, 0x34, 0x56, 0);
    canvas->palette = p;
    ASSERT_EQ(ddraw_canvas_create(canvas, &w, &h, 1), canvas);
    EXPECT_EQ(ui_window_count(), 1);
    EXPECT_EQ(canvas->depth, 32);
    ddraw_canvas_refresh(canvas, 0, 0, 0, 0, 8, 4);
    headless_window_t *hw = headless_windows().front();
    EXPECT_EQ(hw->title, "Sorrel: C64DTV emulator");
    EXPECT_EQ(hw->presents, 1);
    // Pixels take four bytes with blue first, and the fourth is ignored. The bytes 56 34 12 in hex
    // thus read as 0x123456, red in the highest place.
    auto pixel = [&](int x, int y) {
        const uint8_t *q = hw->pixels.data() + (y * hw->width + x) * 4;
        return static_cast<uint32_t>(q[0] | q[1] << 8 | q[2] << 16);
    };
    EXPECT_EQ(pixel(2, 1), 0x123456u);
    EXPECT_EQ(pixel(3, 1), 0u);
    EXPECT_EQ(ddraw_canvas_find(ddraw_canvas_window(canvas)), canvas);

    // The buffer belongs to the vector and the palette is freed by the test. Both are detached
    // first, so destroying the canvas cannot touch them.
    canvas->draw_buffer->draw_buffer = nullptr;
    canvas->palette = nullptr;
    palette_free(p);
    ddraw_canvas_destroy(canvas);
    EXPECT_EQ(ui_window_count(), 0);
    EXPECT_EQ(ddraw_canvas_count(), 0);
    video_canvas_host_set_ui_hooks(nullptr);
}

// The status bar's reports: until the status bar is drawn, each change reaches the debug
// output (the joystick ports only when they change, as they come every frame), and a
// playback names the history's release in the status text.
// The picture in a window larger (or smaller) than it: centred, black around it, a doubled
// picture at odd offsets drawn from the right halves of its pixels, and nothing drawn into
// a minimised window.
TEST_F(Window, PaintingCentresThePictureWithBlackAround)
{
    ddraw_video_init();
    video_render_2x2_init();
    video_canvas_t *canvas = video_canvas_init();
    video_viewport_title_set(canvas, "Sorrel");
    canvas->videoconfig->rendermode = VIDEO_RENDER_RGB_1X1;
    // Every pixel has colour 1, so the picture's edges can be checked exactly.
    std::vector<uint8_t> buffer(8 * 4, 1);
    draw_buffer_t *db = canvas->draw_buffer;
    db->draw_buffer = buffer.data();
    db->draw_buffer_width = 8;
    db->draw_buffer_height = 4;
    db->visible_width = 8;
    db->visible_height = 4;
    // The last line is inclusive: four lines run from 0 to 3.
    canvas->viewport->last_line = 3;
    palette_t *p = palette_create(3, nullptr);
    palette_set_entry(p, 1, 0x12, 0x34, 0x56, 0);
    palette_set_entry(p, 2, 0x65, 0x43, 0x21, 0);
    canvas->palette = p;
    unsigned int w = 8, h = 4;
    ASSERT_EQ(ddraw_canvas_create(canvas, &w, &h, 1), canvas);
    host_window_t *window = ddraw_canvas_window(canvas);
    headless_window_t *hw = headless_window_of(window);
    statusbar_destroy(); // the whole client area is the picture's
    auto pixel = [&](int x, int y) {
        const uint8_t *q = hw->pixels.data() + (y * hw->width + x) * 4;
        return static_cast<uint32_t>(q[0] | q[1] << 8 | q[2] << 16);
    };
    // The picture's pixels of the client area; every other pixel must be black.
    auto expect_picture = [&](int left, int top, int width, int height, uint32_t colour) {
        // The whole client area is compared, so stray drawing outside the picture fails too. The
        // assertion leaves this helper at the first wrong pixel, which gives one message per call
        // instead of hundreds.
        for (int y = 0; y < hw->height; y++) {
            for (int x = 0; x < hw->width; x++) {
                const bool inside = x >= left && x < left + width && y >= top && y < top + height;
                ASSERT_EQ(pixel(x, y), inside ? colour : 0u) << "at " << x << "," << y;
            }
        }
    };
    auto resize_client = [&](int width, int height) {
        host_window_resize(window, width, height); // the user's resize: the canvas keeps its size
        // The filler is neither black nor a palette colour, so a pixel that the repaint misses
        // stands out. It goes in after the resize, when the pixel store has its new size, and
        // before the event that repaints.
        std::fill(hw->pixels.begin(), hw->pixels.end(), uint8_t{0xee});
        host_event_t e{};
        e.kind = HOST_EVENT_RESIZE;
        e.window = window;
        headless_post_event(e);
        host_pump();
    };

    // Half of the spare room goes to each side: (16 - 8) / 2 = 4 columns and (10 - 4) / 2 = 3
    // rows.
    resize_client(16, 10);
    expect_picture(4, 3, 8, 4, 0x123456u);

    // Minimised: refreshing draws nothing and presents nothing; restored, it is painted.
    hw->minimized = 1;
    // The buffer changes colour while the window is minimised. Had the refresh drawn anyway, the
    // old colour would be gone from the window.
    std::fill(buffer.begin(), buffer.end(), uint8_t{2});
    const int presents = hw->presents;
    ddraw_canvas_refresh(canvas, 0, 0, 0, 0, 8, 4);
    EXPECT_EQ(hw->presents, presents);
    expect_picture(4, 3, 8, 4, 0x123456u);
    hw->minimized = 0;
    host_event_t restored{};
    restored.kind = HOST_EVENT_PAINT;
    restored.window = window;
    headless_post_event(restored);
    host_pump();
    expect_picture(4, 3, 8, 4, 0x654321u);

    // Double size: one coloured pixel (2, 1) covers 2 x 2 window pixels, here at offsets
    // (3, 2) from odd centring.
    std::fill(buffer.begin(), buffer.end(), uint8_t{0});
    buffer[1 * 8 + 2] = 1;
    canvas->videoconfig->rendermode = VIDEO_RENDER_RGB_2X2;
    canvas->videoconfig->doublesizex = 1;
    canvas->videoconfig->doublesizey = 1;
    canvas->videoconfig->doublescan = 1;
    // The canvas size is given before doubling, so the picture covers 16 by 8 window pixels. In a
    // client of 23 by 13 the offsets are 7 / 2 = 3 and 5 / 2 = 2, and pixel (2, 1) starts at (3 +
    // 4, 2 + 2).
    ddraw_canvas_resize(canvas, 8, 4);
    resize_client(23, 13);
    expect_picture(3 + 4, 2 + 2, 2, 2, 0x123456u);
    // A client smaller than the picture shows its middle: offsets (-5, -2), so the pixel's
    // right half lands in column 0.
    resize_client(5, 3);
    // Integer division cuts towards zero: (5 - 16) / 2 is -5 and (3 - 8) / 2 is -2. The doubled
    // pixel then covers columns -1 to 0 and rows 0 to 1, leaving one column of two rows. Rounding
    // downwards would push it out of view.
    expect_picture(0, 0, 1, 2, 0x123456u);

    canvas->draw_buffer->draw_buffer = nullptr;
    canvas->palette = nullptr;
    palette_free(p);
    ddraw_canvas_destroy(canvas);
    video_canvas_host_set_ui_hooks(nullptr);
}

TEST(PixelFormats, MasksShiftsAndPaletteEntries)
{
    // The shift is the number of zero bits below the mask, and the loss is how many of a colour's
    // 8 bits do not fit. The mask 0x07e0 has six bits starting at bit 5, so its shift is 5 and its
    // loss 2.
    const struct {
        uint32_t mask;
        int shift, loss;
    } masks[] = {{0xf800, 11, 3}, {0x07e0, 5, 2}, {0x001f, 0, 3}, {0xff0000, 16, 0}, {0x7c00, 10, 3}};
    for (const auto &m : masks) {
        int shift, loss;
        ddraw_mask_shift_loss(m.mask, &shift, &loss);
        EXPECT_EQ(shift, m.shift) << std::hex << m.mask;
        EXPECT_EQ(loss, m.loss) << std::hex << m.mask;
    }
    EXPECT_EQ(ddraw_pixel_value(ddraw_pixel_format(16), 255, 255, 255), 0xffffu);
    // Low bits are cut off, not rounded: 0x40 gives 8, 0x80 gives 32 and 0xc0 gives 24, which
    // combine to 0x4418.
    EXPECT_EQ(ddraw_pixel_value(ddraw_pixel_format(16), 0x40, 0x80, 0xc0), (0x40u >> 3) << 11 | (0x80u >> 2) << 5 | (0xc0u >> 3));
    EXPECT_EQ(ddraw_pixel_value(ddraw_pixel_format(32), 0x12, 0x34, 0x56), 0x123456u);

    uint8_t entries[256][3];
    // Without a palette the whole table is filled from the built-in colour cube, running from
    // black at 0 to white at 255.
    ddraw_build_palette_entries(nullptr, entries);
    EXPECT_EQ(entries[255][0], 255);
    EXPECT_EQ(entries[255][1], 255);
    EXPECT_EQ(entries[255][2], 255);
    EXPECT_EQ(entries[0][0] + entries[0][1] + entries[0][2], 0);
    palette_t *p = palette_create(2, nullptr);
    palette_set_entry(p, 0, 9, 8, 7, 0);
    ddraw_build_palette_entries(p, entries);
    EXPECT_EQ(entries[0][0], 9);
    EXPECT_EQ(entries[0][2], 7);
    // The palette replaces only its own two entries. Index 0x25 is 001 001 01 in bits, so red has
    // level 1 out of 7, and 255 / 7 gives 36 in whole numbers.
    EXPECT_EQ(entries[0x25][0], 1 * 255 / 7) << "the cube goes on after the palette";
    palette_free(p);
}

} // namespace
