// The screenshot front end: the picture record it completes (size, offsets, the line
// converter), the one running recording with its restart, the refusals and their
// messages, and SavePalemu (the frame-buffer slot, or the plain save for drivers without
// one). The canvas is a 10 x 8 screen showing lines 2-5 with 2 extra pixels either side.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <png.h>

#include "framework/log.h"
#include "framework/resources.h"
#include "system/headless/headless.h"
#include "system/sys.h"
#include "ui/ui.h"
#include "support/logcapture.h"
#include "support/testcanvas.h"
#include "support/testfiles.h"
#include "video/gfxoutput/gfxoutput.h"
#include "video/gfxoutput/screenshot.h"
#include "video/palette.h"
#include "video/raster/raster.h"
#include "video/video_canvas.h"

namespace {

constexpr unsigned int kScreenW = 10, kScreenH = 8, kFirst = 2, kLast = 5, kExtra = 2;
// 10 + 2 * 2 = 14 bytes per line of the draw buffer.
constexpr unsigned int kLineSize = kScreenW + 2 * kExtra;

// Draw-buffer value at screen column x of raster line y.
uint8_t value_at(unsigned int x, unsigned int y) { return static_cast<uint8_t>((x + 3 * y) % 16); }

std::string out_dir() { return test_output_dir("screenshot").string(); }

// Kept outside the fixture because the machine hook is a plain function and must reach the canvas
// and the raster. SetUp creates the palette and the canvas, and TearDown frees them.
palette_t *palette = nullptr;
video_canvas_t *canvas = nullptr;
raster_t raster;
std::vector<uint8_t> buffer;

// Stands in for the machine's part of the record. It refuses any canvas but the fixture's, which
// is how the tests provoke a geometry failure.
int fake_machine_screenshot(screenshot_t *s, video_canvas_t *c)
{
    if (c != canvas) {
        return -1;
    }
    raster_screenshot(&raster, s);
    return 0;
}

// A driver that looks at the record it is handed.
screenshot_t seen;
std::vector<uint8_t> probe_out;
int probe_line = 0, probe_mode = 0;
// Keeps a copy of the record and converts one line while the save is running. It returns 0 even if
// the converter refuses, so a refusal shows only in the log and in bytes that are still 0xee. The
// 64 bytes leave room behind the 32 that 8 pixels need at most.
int probe_save(screenshot_t *s, const char *)
{
    seen = *s;
    probe_out.assign(64, 0xee);
    s->convert_line(s, probe_out.data(), probe_line, probe_mode);
    return 0;
}
// Has no record function, so a save ends at once and the tests can repeat it without stopping
// anything.
gfxoutput_driver_t probe_drv = {"PROBE", "Probe", "prb", nullptr, nullptr, nullptr, probe_save,
                                nullptr, nullptr};

// A recording driver that counts its calls.
int rec_saves = 0, rec_records = 0, rec_closes = 0, rec_result = 0;
std::string rec_file;
unsigned int rec_height = 0;
int rec_save(screenshot_t *s, const char *file)
{
    rec_saves++;
    rec_file = file;
    rec_height = s->height;
    return 0;
}
// Counts failed frames too; a test makes frames fail by setting rec_result to -1.
int rec_record(screenshot_t *s)
{
    rec_records++;
    rec_height = s->height;
    return rec_result;
}
// The front end closes a recording without a record to pass, hence the check for null.
int rec_close(screenshot_t *s)
{
    rec_closes++;
    EXPECT_EQ(s, nullptr);
    return 0;
}
// The record and close functions make this a recording driver: after its save the recording runs
// on until it is stopped.
gfxoutput_driver_t rec_drv = {"REC", "Recorder", nullptr, nullptr, rec_close, nullptr, rec_save,
                              rec_record, nullptr};

class Front : public ::testing::Test {
protected:
    std::string dir = out_dir();
    sys_debug_hook_t old_hook = nullptr;

    // The log hook goes in before the modules start, so that their messages are caught as well.
    // The test drivers are registered after gfxoutput_init(), and the counters are reset because
    // they are globals that outlive a test.
    void SetUp() override
    {
        ui_install_contract();
        log_lines.clear();
        old_hook = sys_set_debug_hook(log_capture);
        headless_box_reset();
        headless_box_set_quiet(1);
        resources_init("C64DTV");
        ASSERT_EQ(screenshot_resources_init(), 0);
        gfxoutput_init();
        gfxoutput_early_init();
        gfxoutput_register(&probe_drv);
        gfxoutput_register(&rec_drv);
        screenshot_init();
        // Static, so that the hooks outlive SetUp, which only hands over a pointer.
        static const screenshot_machine_hooks_t fake_machine = {.machine_screenshot = fake_machine_screenshot};
        screenshot_set_machine_hooks(&fake_machine);
        rec_saves = rec_records = rec_closes = rec_result = 0;

        palette = palette_create(16, nullptr);
        for (unsigned int i = 0; i < 16; i++) {
            // Red rises by 16, green falls by 1 and blue rises by 3 per entry, so swapped channels
            // show up. Entry 5 is 80, 250, 15.
            palette_set_entry(palette, i, static_cast<uint8_t>(i * 16), static_cast<uint8_t>(255 - i),
                              static_cast<uint8_t>(i * 3), 0);
        }
        buffer.assign(kLineSize * kScreenH, 0);
        for (unsigned int y = 0; y < kScreenH; y++) {
            for (unsigned int x = 0; x < kLineSize; x++) {
                buffer[y * kLineSize + x] = x >= kExtra ? value_at(x - kExtra, y) : 15;
            }
        }
        canvas = test_canvas_new(palette, buffer.data(), kLineSize, kScreenW, kScreenH, kFirst, kLast,
                                kExtra, &raster);
    }

    // A recording that a test left running is stopped first, while its driver and canvas still
    // exist. The old log hook returns last, so messages of the shutdown still reach the capture.
    void TearDown() override
    {
        screenshot_stop_recording();
        screenshot_shutdown();
        test_canvas_free(canvas);
        palette_free(palette);
        screenshot_set_machine_hooks(nullptr);
        gfxoutput_shutdown();
        resources_shutdown();
        headless_box_reset();
        headless_box_set_quiet(0);
        log_close_all();
        sys_set_debug_hook(old_hook);
    }

    std::string path(const std::string &name) { return dir + "/" + name; }

    // Makes the canvas a rendered 32-bit surface of the picture (8 x 4 from (2, 2)); each
    // colour's spare byte is 0x7f.
    void make_rendered_surface()
    {
        // Sets only the size, the format and the colours; no pixels are drawn here.
        canvas->width = 8;
        canvas->height = 4;
        canvas->depth = 32;
        canvas->pixel_format = 0;
        canvas->videoconfig->rendermode = VIDEO_RENDER_RGB_1X1;
        for (unsigned int i = 0; i < 16; i++) {
            const palette_entry_t &e = palette->entries[i];
            // Red is the lowest byte and the spare byte the highest: entry 5 becomes 0x7f0ffa50.
            // The odd spare value reveals a writer that copies it as alpha.
            canvas->videoconfig->color_tables.physical_colors[i]
                = e.red | (e.green << 8) | (e.blue << 16) | (0x7fu << 24);
        }
    }
};

} // namespace

// The width is rounded down from 10 to 8, and the height is 5 - 2 + 1 = 4. The maximum sizes keep
// those of the full screen.
TEST_F(Front, RecordIsCompletedFromTheCanvas)
{
    probe_line = 0;
    probe_mode = 0;
    ASSERT_EQ(screenshot_save("PROBE", path("p").c_str(), canvas), 0);
    EXPECT_EQ(seen.width, 8u) << "10 reduced to a multiple of 4";
    EXPECT_EQ(seen.height, 4u) << "lines 2 to 5, the last one included";
    EXPECT_EQ(seen.max_width, kScreenW);
    EXPECT_EQ(seen.max_height, kScreenH);
    EXPECT_EQ(seen.y_offset, kFirst);
    EXPECT_EQ(seen.x_offset, kExtra);
    EXPECT_EQ(seen.draw_buffer_line_size, kLineSize);
    EXPECT_EQ(seen.dpi_x, 100u);
    EXPECT_EQ(seen.dpi_y, 100u);
    EXPECT_EQ(seen.palette, palette);
}

TEST_F(Front, ConvertLineModes)
{
    struct Case { int line; int mode; size_t bytes_per_pixel; };
    const Case cases[] = {{0, 0, 1}, {3, 0, 1}, {1, 1, 4}, {2, 2, 3}};
    for (const Case &c : cases) {
        probe_line = c.line;
        probe_mode = c.mode;
        ASSERT_EQ(screenshot_save("PROBE", path("p").c_str(), canvas), 0);
        const unsigned int y = kFirst + static_cast<unsigned int>(c.line);
        for (unsigned int x = 0; x < 8; x++) {
            const uint8_t v = value_at(x, y);
            const uint8_t *p = &probe_out[x * c.bytes_per_pixel];
            if (c.mode == 0) {
                EXPECT_EQ(p[0], v) << "line " << c.line << " x " << x;
                continue;
            }
            EXPECT_EQ(p[0], palette->entries[v].red) << "line " << c.line << " x " << x;
            EXPECT_EQ(p[1], palette->entries[v].green);
            EXPECT_EQ(p[2], palette->entries[v].blue);
            if (c.mode == 1) {
                EXPECT_EQ(p[3], 0);
            }
        }
        EXPECT_EQ(probe_out[8 * c.bytes_per_pixel], 0xee) << "only width pixels are written";
    }
}

// The save itself still succeeds, as the probe ignores the converter's refusal. The texts are
// compared with the log as they stand, so their spelling must match the messages of the front end.
TEST_F(Front, ConvertLineRefusesBadLinesAndModes)
{
    struct Case { int line; int mode; const char *message; };
    const Case cases[] = {
        {4, 0, "Invalild line `4' request."},  // equal to the height: past the last line
        {-1, 2, "Invalild line `-1' request."},
        {0, 3, "Invalid mode 3."},
    };
    for (const Case &c : cases) {
        log_lines.clear();
        probe_line = c.line;
        probe_mode = c.mode;
        ASSERT_EQ(screenshot_save("PROBE", path("p").c_str(), canvas), 0);
        EXPECT_EQ(probe_out, std::vector<uint8_t>(64, 0xee)) << c.message;
        EXPECT_TRUE(logged(c.message)) << c.message;
        EXPECT_TRUE(logged("Screenshot: Error")) << c.message;
    }
}

TEST_F(Front, OneRecordingRunsUntilStopped)
{
    // Recording a frame with nothing running is no error; it returns 0 without reaching a driver.
    EXPECT_EQ(screenshot_record(), 0) << "nothing to record";
    EXPECT_EQ(rec_records, 0);

    ASSERT_EQ(screenshot_save("REC", path("movie").c_str(), canvas), 0);
    EXPECT_EQ(rec_saves, 1);
    EXPECT_EQ(screenshot_is_recording(), 1);

    // A second recording is refused with a message box, and the driver's save is not called again,
    // so the first one goes on undisturbed.
    EXPECT_EQ(screenshot_save("Recorder", path("again").c_str(), canvas), -1);
    ASSERT_EQ(headless_boxes().size(), 1u);
    EXPECT_EQ(headless_boxes().back().kind, HOST_BOX_ERROR);
    EXPECT_EQ(headless_boxes().back().text, "Sorry. Multiple recording is not supported.");
    EXPECT_EQ(rec_saves, 1);

    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(screenshot_record(), 0);
    }
    EXPECT_EQ(rec_records, 3);
    EXPECT_EQ(rec_height, 4u);

    rec_result = -1;
    EXPECT_EQ(screenshot_record(), -1);
    EXPECT_TRUE(logged("Recording failed..."));
    EXPECT_EQ(screenshot_is_recording(), 1) << "a failed frame does not stop the recording";

    EXPECT_EQ(screenshot_stop_recording(), 0);
    EXPECT_EQ(rec_closes, 1);
    EXPECT_EQ(screenshot_is_recording(), 0);
    EXPECT_EQ(screenshot_record(), 0);
    // Three good frames and the failed one make 4; the call after the stop added none.
    EXPECT_EQ(rec_records, 4);
    EXPECT_EQ(screenshot_stop_recording(), 0);
    EXPECT_EQ(rec_closes, 1) << "nothing left to close";
}

// The prepare call notes the running recording, and the later call starts it again by saving to
// the same file. Without the note a reopen does nothing, and the note serves for one restart only.
TEST_F(Front, ReopenRestartsTheRecordingThatWasRunning)
{
    screenshot_prepare_reopen();
    screenshot_try_reopen();
    EXPECT_EQ(rec_saves, 0) << "nothing was running";

    ASSERT_EQ(screenshot_save("REC", path("take").c_str(), canvas), 0);
    screenshot_prepare_reopen();
    // Between the two calls the recording must end, since a new save is refused while one is
    // running.
    screenshot_stop_recording();  // the sound device's close
    screenshot_try_reopen();
    EXPECT_EQ(rec_saves, 2);
    EXPECT_EQ(rec_file, path("take"));
    EXPECT_EQ(screenshot_is_recording(), 1);

    screenshot_try_reopen();
    EXPECT_EQ(rec_saves, 2) << "the note is cleared";
}

TEST_F(Front, FailuresAreReported)
{
    EXPECT_EQ(screenshot_save("NOPE", path("x").c_str(), canvas), -1);
    EXPECT_TRUE(logged("Requested graphics output driver NOPE not found."));

    video_canvas_t *other = video_canvas_init();
    log_lines.clear();
    // The machine hook rejects this canvas, so the save fails before a recording can start.
    EXPECT_EQ(screenshot_save("REC", path("x").c_str(), other), -1);
    EXPECT_TRUE(logged("Retrieving screen geometry failed."));
    EXPECT_EQ(screenshot_is_recording(), 0);
    video_canvas_destroy(other);

    ASSERT_EQ(screenshot_save("REC", path("x").c_str(), canvas), 0);
    // Here the geometry is lost while a recording runs, so it is the next frame that fails, not
    // the save.
    screenshot_set_machine_hooks(nullptr);  // the canvas is no longer the machine's
    log_lines.clear();
    EXPECT_EQ(screenshot_record(), -1);
    EXPECT_TRUE(logged("Retrieving screen geometry failed."));
}

TEST_F(Front, SavePalemuSavesTheRenderedSurface)
{
    make_rendered_surface();
    // The resource reads back as 1 for any nonzero value tried here: 5 is stored as 1.
    ASSERT_EQ(resources_set_int("SavePalemu", 5), 0);
    int v = 0;
    ASSERT_EQ(resources_get_int("SavePalemu", &v), 0);
    EXPECT_EQ(v, 1);

    ASSERT_EQ(screenshot_save("BMP", path("fb.bmp").c_str(), canvas), 0);
    const std::vector<uint8_t> bmp = read_file(path("fb.bmp"));
    // A header of 54 bytes and 4 rows of 8 * 3 = 24 bytes make 150. A row length that is a
    // multiple of 4 needs no padding.
    ASSERT_EQ(bmp.size(), 54u + 8 * 3 * 4);
    EXPECT_EQ(bmp[28], 24) << "24 bits per pixel";
    EXPECT_EQ(bmp[18], 8);
    EXPECT_EQ(bmp[22], 4);
    for (unsigned int y = 0; y < 4; y++) {
        for (unsigned int x = 0; x < 8; x++) {
            const palette_entry_t &e = palette->entries[value_at(x, kFirst + y)];
            const uint8_t *p = &bmp[54 + (3 - y) * 24 + x * 3];
            EXPECT_EQ(p[0], e.blue) << x << "," << y;
            EXPECT_EQ(p[1], e.green) << x << "," << y;
            EXPECT_EQ(p[2], e.red) << x << "," << y;
        }
    }

    ASSERT_EQ(screenshot_save("PNG", path("fb.png").c_str(), canvas), 0);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path("fb.png").c_str()));
    // The format is set between the two read calls so that libpng converts to four channels and
    // adds an opaque alpha if the file has none.
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr));
    ASSERT_EQ(image.width, 8u);
    for (unsigned int i = 0; i < 8 * 4; i++) {
        const palette_entry_t &e = palette->entries[value_at(i % 8, kFirst + i / 8)];
        EXPECT_EQ(rgba[i * 4], e.red);
        EXPECT_EQ(rgba[i * 4 + 3], 255) << "opaque despite the surface's spare byte";
    }

    ASSERT_EQ(screenshot_save("PPM", path("fb.ppm").c_str(), canvas), 0);
    const std::vector<uint8_t> ppm = read_file(path("fb.ppm"));
    // The expected header is exactly 45 characters long, up to the first sample.
    const std::string head(ppm.begin(), ppm.begin() + 45);
    EXPECT_EQ(head, "P3\n# Sorrel generated PPM screenshot\n8 4\n255\n");
}

// PCX and the recorder have no frame-buffer save, so the setting must not make them fail; their
// ordinary save runs instead.
TEST_F(Front, SavePalemuFallsBackToThePlainSaveWithoutAFrameBufferSlot)
{
    make_rendered_surface();
    ASSERT_EQ(resources_set_int("SavePalemu", 1), 0);
    ASSERT_EQ(screenshot_save("PCX", path("plain.pcx").c_str(), canvas), 0);
    const std::vector<uint8_t> pcx = read_file(path("plain.pcx"));
    ASSERT_GT(pcx.size(), 128u);
    // PCX stores the last coordinate, not the size, so 8 pixels give 7 and 4 lines give 3.
    EXPECT_EQ(pcx[8], 7) << "xmax of the 8-pixel picture";
    EXPECT_EQ(pcx[10], 3) << "ymax of the 4-line picture";

    ASSERT_EQ(screenshot_save("REC", path("movie").c_str(), canvas), 0);
    EXPECT_EQ(rec_saves, 1);

    // A failing frame-buffer save is reported.
    canvas->depth = 12;
    log_lines.clear();
    // BMP does have a frame-buffer save, and it can't handle the depth of 12 set above. The error
    // is returned; there is no second try with the plain save.
    EXPECT_EQ(screenshot_save("BMP", path("bad.bmp").c_str(), canvas), -1);
    EXPECT_TRUE(logged("Saving failed..."));
}
