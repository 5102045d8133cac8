// The screenshot file drivers. A known 8 x 4 picture of 16 colours, taken through the
// front end from a small canvas (10 x 8 screen, lines 2-5 shown, 2 extra pixels either
// side), is written as BMP, PCX, IFF and PPM and compared byte for byte with files made
// from the published formats (tests/data/gfxoutput/make_expected.py); PNG and GIF are
// decoded and compared pixel by pixel. Edge cases of single drivers use a hand-made
// picture record, the way the printers use the BMP driver.
#include <gtest/gtest.h>

#include <png.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifdef HAVE_GIFLIB
#include <gif_lib.h>
#endif

#include "system/sys.h"
#include "framework/log.h"
#include "framework/util.h"
#include "video/gfxoutput/bmpdrv.h"
#include "video/gfxoutput/gfxoutput.h"
#include "video/gfxoutput/iffdrv.h"
#include "video/gfxoutput/pcxdrv.h"
#include "video/gfxoutput/screenshot.h"
#include "video/palette.h"
#include "video/raster/raster.h"
#include "video/video_canvas.h"
#include "support/logcapture.h"
#include "support/testfiles.h"
#include "support/testcanvas.h"

namespace {

// Drives the image drivers by two routes. One goes through screenshot_save, which reaches the
// machine hook and has the picture record filled from the raster in pic; the other builds a record
// from rows in hand_rows and calls a driver directly. The fixture rebuilds the canvas, palette,
// driver list and log capture around each test, because the hook and the line converter are plain
// functions that find their data in globals. A test that changes those globals affects whatever
// reads them next, so records are made and used one at a time.
constexpr unsigned int kW = 8, kH = 4;
constexpr unsigned int kScreenW = 10, kScreenH = 8, kFirst = 2, kLast = 5, kExtra = 2;
// 14 bytes from one buffer line to the next: 10 screen pixels and 2 extra on both sides.
constexpr unsigned int kLineSize = kScreenW + 2 * kExtra;
// Row 0 is one long run and row 1 has no runs at all; rows 2 and 3 together use all 16 indexes
// once, so a wrong palette entry shows up somewhere.
const uint8_t kRows[kH][kW] = {
    {7, 7, 7, 7, 7, 7, 7, 7},
    {1, 2, 1, 2, 1, 2, 1, 2},
    {0, 1, 2, 3, 4, 5, 6, 7},
    {15, 14, 13, 12, 11, 10, 9, 8},
};

// The three channels follow different formulas so that swapped channels are noticed: index 7 gives
// red 112, green 143 and blue 3 (259 & 255).
uint8_t pal_r(unsigned int i) { return static_cast<uint8_t>(i * 16); }
uint8_t pal_g(unsigned int i) { return static_cast<uint8_t>(255 - i * 16); }
uint8_t pal_b(unsigned int i) { return static_cast<uint8_t>((i * 37) & 255); }

std::string out_dir() { return test_output_dir("screenshot_drivers").string(); }

bool exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The canvas and the raster fields the machine's screenshot operation reads.
struct Picture {
    // SetUp creates the palette and the canvas and TearDown frees them. The buffer's raw data
    // pointer goes to test_canvas_new, so the buffer has to reach its full size before that call.
    palette_t *palette = nullptr;
    video_canvas_t *canvas = nullptr;
    raster_t raster{};
    std::vector<uint8_t> buffer;
};
Picture pic;

int fake_machine_screenshot(screenshot_t *s, video_canvas_t *c)
{
    // The front end must hand over the very canvas it was given; with another pointer the save
    // fails here instead of quietly producing the right picture.
    if (c != pic.canvas) {
        return -1;
    }
    raster_screenshot(&pic.raster, s);
    return 0;
}

class Drivers : public ::testing::Test {
protected:
    std::string dir = out_dir();
    sys_debug_hook_t old_hook = nullptr;

    void SetUp() override
    {
        log_lines.clear();
        // The hook goes in before the initialisation calls, so their messages are captured as
        // well; TearDown puts the old one back last, after the logs are closed.
        old_hook = sys_set_debug_hook(log_capture);
        gfxoutput_init();
        gfxoutput_early_init();
        screenshot_init();
        // Static, because the hooks are registered by address and have to stay valid after SetUp
        // returns, until TearDown registers null.
        static const screenshot_machine_hooks_t fake_machine = {.machine_screenshot = fake_machine_screenshot};
        screenshot_set_machine_hooks(&fake_machine);

        pic.palette = palette_create(16, nullptr);
        for (unsigned int i = 0; i < 16; i++) {
            palette_set_entry(pic.palette, i, pal_r(i), pal_g(i), pal_b(i), 0);
        }
        // Everything outside the picture (borders, and the two columns the width loses to
        // its multiple of 4) holds colour 9, which the picture's first rows never show.
        pic.buffer.assign(kLineSize * kScreenH, 9);
        for (unsigned int y = 0; y < kH; y++) {
            std::memcpy(&pic.buffer[(kFirst + y) * kLineSize + kExtra], kRows[y], kW);
        }
        pic.canvas = test_canvas_new(pic.palette, pic.buffer.data(), kLineSize, kScreenW, kScreenH, kFirst, kLast,
                                kExtra, &pic.raster);
    }

    void TearDown() override
    {
        test_canvas_free(pic.canvas);
        palette_free(pic.palette);
        screenshot_set_machine_hooks(nullptr);
        gfxoutput_shutdown();
        log_close_all();
        sys_set_debug_hook(old_hook);
    }

    std::string path(const std::string &name) { return dir + "/" + name; }
};

// A picture record made by hand: rows of palette indexes.
std::vector<std::vector<uint8_t>> hand_rows;
// Plays the part of the raster's line converter: mode 0 gives palette indexes, mode 1 four bytes
// per pixel with a zero last byte, any other mode packed red, green, blue.
void hand_convert(screenshot_t *s, uint8_t *data, int line, int mode)
{
    // The line number is not range checked, so a driver asking for a line beyond the height would
    // read outside hand_rows.
    const std::vector<uint8_t> &row = hand_rows[static_cast<size_t>(line)];
    for (unsigned int i = 0; i < s->width; i++) {
        // The entry is looked up in mode 0 too, so the indexes in a hand-made row must lie inside
        // the palette even when a driver wants indexes alone.
        const palette_entry_t &e = s->palette->entries[row[i]];
        if (mode == 0) {
            data[i] = row[i];
        } else if (mode == 1) {
            data[i * 4] = e.red, data[i * 4 + 1] = e.green, data[i * 4 + 2] = e.blue, data[i * 4 + 3] = 0;
        } else {
            data[i * 3] = e.red, data[i * 3 + 1] = e.green, data[i * 3 + 2] = e.blue;
        }
    }
}

// The record reads its pixels from the shared hand_rows, so a second call replaces the rows of the
// first record. Rows must be at least as long as the first, which sets the width; an empty list
// throws at rows.at(0). The palette stays the caller's to free.
screenshot_t hand_shot(palette_t *palette, const std::vector<std::vector<uint8_t>> &rows)
{
    hand_rows = rows;
    screenshot_t s{};
    s.palette = palette;
    s.width = static_cast<unsigned int>(rows.at(0).size());
    s.height = static_cast<unsigned int>(rows.size());
    // 100 dots per inch is what the BMP test later finds as 3937 pixels per metre (100 / 0.0254,
    // rounded down).
    s.dpi_x = 100;
    s.dpi_y = 100;
    s.convert_line = hand_convert;
    return s;
}

uint32_t be32(const std::vector<uint8_t> &f, size_t at)
{
    // The top byte is widened to unsigned before its shift, since a value of 0x80 or more moved up
    // 24 bits does not fit a signed int.
    return (static_cast<uint32_t>(f[at]) << 24) | (f[at + 1] << 16) | (f[at + 2] << 8) | f[at + 3];
}

} // namespace

TEST_F(Drivers, ImageFilesMatchTheExpectedBytes)
{
    struct { const char *driver; const char *expected; } cases[] = {
        {"BMP", "picture.bmp"}, {"PCX", "picture.pcx"}, {"IFF", "picture.iff"},
        {"PPM screenshot", "picture.ppm"},
    };
    for (const auto &c : cases) {
        const std::string out = path(std::string("shot_") + c.expected);
        // Removes the result of an earlier run, so that a stale file cannot pass for a fresh one.
        std::remove(out.c_str());
        ASSERT_EQ(screenshot_save(c.driver, out.c_str(), pic.canvas), 0) << c.driver;
        const std::vector<uint8_t> want = read_file(SORREL_TESTS_DIR "/data/gfxoutput/" + std::string(c.expected));
        // An empty reference would equal an empty output, so the comparison below needs this check
        // first.
        ASSERT_FALSE(want.empty()) << c.expected;
        EXPECT_EQ(read_file(out), want) << c.driver;
    }
}

TEST_F(Drivers, PngDecodesToThePictureFullyOpaque)
{
    const std::string out = path("shot.png");
    ASSERT_EQ(screenshot_save("PNG", out.c_str(), pic.canvas), 0);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, out.c_str())) << image.message;
    ASSERT_EQ(image.width, kW);
    ASSERT_EQ(image.height, kH);
    // Has to follow the begin call, which sets the format to that of the file; PNG_IMAGE_SIZE
    // below depends on the value chosen here.
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr));
    for (unsigned int y = 0; y < kH; y++) {
        for (unsigned int x = 0; x < kW; x++) {
            const uint8_t *p = &rgba[(y * kW + x) * 4];
            const unsigned int i = kRows[y][x];
            EXPECT_EQ(p[0], pal_r(i)) << x << "," << y;
            EXPECT_EQ(p[1], pal_g(i)) << x << "," << y;
            EXPECT_EQ(p[2], pal_b(i)) << x << "," << y;
            // Zero filler bytes stored as alpha would give a fully transparent picture with
            // correct colours, which the three checks above would miss.
            EXPECT_EQ(p[3], 255) << x << "," << y;
        }
    }
}

#ifdef HAVE_GIFLIB
TEST_F(Drivers, GifDecodesToThePicture)
{
    const std::string out = path("shot.gif");
    ASSERT_EQ(screenshot_save("GIF", out.c_str(), pic.canvas), 0);
    const std::vector<uint8_t> bytes = read_file(out);
    ASSERT_GE(bytes.size(), 6u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "GIF87a");

    int error = 0;
    GifFileType *gif = DGifOpenFileName(out.c_str(), &error);
    ASSERT_NE(gif, nullptr);
    // Decodes the whole file into memory; ImageCount and SavedImages are read after this.
    ASSERT_EQ(DGifSlurp(gif), GIF_OK);
    ASSERT_EQ(gif->ImageCount, 1);
    EXPECT_EQ(gif->SWidth, static_cast<int>(kW));
    EXPECT_EQ(gif->SHeight, static_cast<int>(kH));
    ASSERT_NE(gif->SColorMap, nullptr);
    ASSERT_GE(gif->SColorMap->ColorCount, 16);
    for (int i = 0; i < 16; i++) {
        EXPECT_EQ(gif->SColorMap->Colors[i].Red, pal_r(i));
        EXPECT_EQ(gif->SColorMap->Colors[i].Green, pal_g(i));
        EXPECT_EQ(gif->SColorMap->Colors[i].Blue, pal_b(i));
    }
    // RasterBits holds one index byte per pixel, so row y starts at y * 8.
    const GifByteType *raster = gif->SavedImages[0].RasterBits;
    for (unsigned int y = 0; y < kH; y++) {
        EXPECT_EQ(std::vector<uint8_t>(raster + y * kW, raster + (y + 1) * kW),
                  std::vector<uint8_t>(kRows[y], kRows[y] + kW)) << "row " << y;
    }
    DGifCloseFile(gif, &error);
}

TEST_F(Drivers, GifTakesAPaletteOfAnySizeUpTo256)
{
    // Three entries need a map of four; entry 2 gets a distinct colour to show that the last real
    // entry survives the rounding up.
    palette_t *p = palette_create(3, nullptr);  // giflib maps come in powers of two
    palette_set_entry(p, 2, 9, 8, 7, 0);
    screenshot_t s = hand_shot(p, {{0, 1, 2, 2}});
    gfxoutput_driver_t *gif = gfxoutput_get_driver("GIF");
    ASSERT_NE(gif, nullptr);
    const std::string out = path("three.gif");
    ASSERT_EQ(gif->save(&s, out.c_str()), 0);
    int error = 0;
    GifFileType *g = DGifOpenFileName(out.c_str(), &error);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(DGifSlurp(g), GIF_OK);
    EXPECT_EQ(g->SColorMap->Colors[2].Red, 9);
    EXPECT_EQ(g->SavedImages[0].RasterBits[3], 2);
    DGifCloseFile(g, &error);
    palette_free(p);
}
#endif

TEST_F(Drivers, FileNameGetsTheExtensionOnlyWhenMissing)
{
    const std::string upper = path("Upper.PCX");
    const std::string plain = path("plain");
    std::remove(upper.c_str());
    std::remove((plain + ".ppm").c_str());
    // The upper-case extension must count as present, or the file would end up as Upper.PCX.pcx.
    ASSERT_EQ(screenshot_save("PCX", upper.c_str(), pic.canvas), 0);
    EXPECT_TRUE(exists(upper));
    EXPECT_FALSE(exists(upper + ".pcx"));
    ASSERT_EQ(screenshot_save("PPM", plain.c_str(), pic.canvas), 0);
    EXPECT_TRUE(exists(plain + ".ppm"));
}

TEST_F(Drivers, PcxRunLengthCases)
{
    palette_t *p = palette_create(256, nullptr);
    // A PCX count byte is 0xC0 plus the run length and holds at most 63, so 64 equal pixels are
    // the shortest run that must be split: 0xFF 0x05 for 63 of them, then a plain 0x05.
    const std::vector<uint8_t> run64(64, 0x05);
    std::vector<uint8_t> alternating;
    for (int i = 0; i < 64; i++) {
        alternating.push_back(static_cast<uint8_t>(i & 1 ? 0x21 : 0x20));
    }
    std::vector<uint8_t> high(64, 0x01);
    high[0] = 0xc5;                      // single value of 0xC0 or above
    high[1] = high[2] = 0xd0;            // a run of two high values
    struct Case { const char *what; std::vector<uint8_t> line; std::vector<uint8_t> encoded; };
    // A lone value of 0xC0 or above would read as a count, so 0xC5 needs the prefix 0xC1. The line
    // adds up to 1 + 2 + 61 = 64 pixels.
    std::vector<uint8_t> high_enc = {0xc1, 0xc5, 0xc2, 0xd0, 0xc0 + 61, 0x01};
    const Case cases[] = {
        {"64 equal values", run64, {0xff, 0x05, 0x05}},
        {"alternating values", alternating, alternating},
        {"high values", high, high_enc},
    };
    for (const Case &c : cases) {
        screenshot_t s = hand_shot(p, {c.line});
        const std::string out = path("runs.pcx");
        ASSERT_EQ(pcxdrv_save(&s, out.c_str()), 0) << c.what;
        const std::vector<uint8_t> f = read_file(out);
        // A 128-byte header, the encoded line, then 769 bytes: the 0x0C marker and 256 palette
        // entries of 3 bytes.
        ASSERT_EQ(f.size(), 128 + c.encoded.size() + 769) << c.what;
        EXPECT_EQ(std::vector<uint8_t>(f.begin() + 128, f.begin() + 128 + static_cast<long>(c.encoded.size())),
                  c.encoded) << c.what;
        EXPECT_EQ(f[128 + c.encoded.size()], 0x0c) << c.what;
    }
    palette_free(p);
}

TEST_F(Drivers, BmpBitDepthFollowsThePaletteSize)
{
    // The offset is 54 bytes of headers plus 4 per palette colour, so 256 colours give 54 + 1024 =
    // 1078; 300 colours no longer fit an index byte and are stored as 24-bit pixels without a
    // palette. The row is the line's byte count rounded up to a multiple of 4.
    struct Case { unsigned int colors; unsigned int width; unsigned int bpp; uint32_t offset; size_t row; };
    const Case cases[] = {
        {2, 40, 1, 54 + 8, 8},          // 5 bytes of pixels, 3 of padding
        {16, 9, 4, 54 + 64, 8},         // 5 bytes, padded to 8
        {256, 6, 8, 1078, 8},
        {300, 5, 24, 54, 16},           // 15 bytes, padded to 16
    };
    for (const Case &c : cases) {
        palette_t *p = palette_create(c.colors, nullptr);
        palette_set_entry(p, 1, 0x10, 0x20, 0x30, 0);
        std::vector<uint8_t> top(c.width, 0), bottom(c.width, 0);
        top[0] = 1;      // first pixel of the first line
        bottom[c.width - 1] = 1;  // last pixel of the second line
        screenshot_t s = hand_shot(p, {top, bottom});
        const std::string out = path("depth.bmp");
        ASSERT_EQ(bmpdrv_save(&s, out.c_str()), 0) << c.colors;
        const std::vector<uint8_t> f = read_file(out);
        ASSERT_EQ(f.size(), c.offset + 2 * c.row) << c.colors;
        // Little-endian header fields: file size at 2, start of the pixels at 10, bits per pixel
        // at 28, horizontal resolution at 38, colours used at 46.
        EXPECT_EQ(util_le_buf_to_u32(&f[2]), f.size()) << c.colors;
        EXPECT_EQ(util_le_buf_to_u32(&f[10]), c.offset) << c.colors;
        EXPECT_EQ(f[28], c.bpp) << c.colors;
        EXPECT_EQ(util_le_buf_to_u32(&f[38]), 3937u) << c.colors;
        EXPECT_EQ(util_le_buf_to_u32(&f[46]), c.bpp == 24 ? 0 : c.colors) << c.colors;
        // Bottom-up: the file's first row is the picture's last line.
        const uint8_t *last_line = &f[c.offset];
        const uint8_t *first_line = &f[c.offset + c.row];
        switch (c.bpp) {
            case 1:
                EXPECT_EQ(first_line[0], 0x80);
                // The leftmost pixel is the top bit: pixel 39 lies in byte 4 as 0x80 >> 7 = 0x01.
                EXPECT_EQ(last_line[(c.width - 1) / 8], 0x80 >> ((c.width - 1) % 8));
                break;
            case 4:
                EXPECT_EQ(first_line[0], 0x10);
                EXPECT_EQ(last_line[(c.width - 1) / 2], 0x10);  // pixel 8: high nibble
                break;
            case 8:
                EXPECT_EQ(first_line[0], 1);
                EXPECT_EQ(last_line[c.width - 1], 1);
                break;
            default:
                EXPECT_EQ(first_line[0], 0x30);  // blue, green, red
                EXPECT_EQ(first_line[2], 0x10);
                // Pixel 4 starts at byte 12, and its green is the byte after.
                EXPECT_EQ(last_line[(c.width - 1) * 3 + 1], 0x20);
                break;
        }
        // Starts at the first byte that holds no pixel bits: for 9 pixels of 4 bits, (36 + 7) / 8
        // = 5, so bytes 5-7 are checked.
        for (size_t pad = (c.width * c.bpp + 7) / 8; pad < c.row; pad++) {
            EXPECT_EQ(first_line[pad], 0) << "padding, " << c.colors << " colours";
        }
        palette_free(p);
    }
}

TEST_F(Drivers, IffPlaneRowsArePaddedTo16Pixels)
{
    palette_t *p = palette_create(256, nullptr);
    std::vector<uint8_t> line(20, 0);
    line[0] = 0x81;   // planes 0 and 7
    line[19] = 0x02;  // plane 1, pixel 19: byte 2, bit 4
    screenshot_t s = hand_shot(p, {line, line, line});
    const std::string out = path("wide.iff");
    ASSERT_EQ(iffdrv_save(&s, out.c_str()), 0);
    const std::vector<uint8_t> f = read_file(out);
    // 20 pixels round up to 32, or 4 bytes per plane row; 3 lines of 8 planes make 96 bytes.
    const uint32_t body = 4 * 3 * 8;
    ASSERT_EQ(f.size(), 836 + body);
    // The outer chunk's length leaves out its own 8-byte header: 836 + 96 - 8 = 924.
    EXPECT_EQ(be32(f, 4), body + 828);
    EXPECT_EQ(be32(f, 832), body);
    const uint8_t *row = &f[836];  // line 0: plane 0..7, 4 bytes each
    EXPECT_EQ(std::vector<uint8_t>(row, row + 4), (std::vector<uint8_t>{0x80, 0, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(row + 4, row + 8), (std::vector<uint8_t>{0, 0, 0x10, 0}));
    // Plane 7 starts at 7 * 4 = 28. Pixel 0 has the value 0x81, so its top bit is set here as well
    // as in plane 0.
    EXPECT_EQ(std::vector<uint8_t>(row + 28, row + 32), (std::vector<uint8_t>{0x80, 0, 0, 0}));
    palette_free(p);
}

TEST_F(Drivers, PalettesOver256ColoursAreRefused)
{
    // One more than an index byte can address, the smallest size to be refused.
    palette_t *p = palette_create(257, nullptr);
    screenshot_t s = hand_shot(p, {{0, 0, 0, 0}});
    for (const char *name : {"PCX", "IFF", "GIF"}) {
        gfxoutput_driver_t *d = gfxoutput_get_driver(name);
        if (d == nullptr) {
            continue;  // no giflib
        }
        // Cleared for each driver, since a message left by the previous one would satisfy the
        // check below.
        log_lines.clear();
        const std::string out = path(std::string("big_") + name);
        EXPECT_EQ(d->save(&s, out.c_str()), -1) << name;
        EXPECT_TRUE(logged("Max 256 colors supported.")) << name;
        // A refused save must leave no driver state attached to the record, which the next driver
        // in the loop receives again.
        EXPECT_EQ(s.gfxoutputdrv_data, nullptr) << name;
    }
    palette_free(p);
}

TEST_F(Drivers, AFileThatCannotBeCreatedFailsTheSave)
{
    // The parent directories do not exist, so opening the file fails whatever extension is added.
    const std::string missing = path("no/such/dir/shot");
    for (gfxoutput_driver_t *d = gfxoutput_drivers_iter_init(); d != nullptr;
         d = gfxoutput_drivers_iter_next()) {
        if (d->open == nullptr) {
            continue;  // the movie driver
        }
        log_lines.clear();
        EXPECT_EQ(screenshot_save(d->name, missing.c_str(), pic.canvas), -1) << d->name;
        EXPECT_TRUE(logged("Screenshot: Error")) << d->name;
        EXPECT_TRUE(logged("Saving failed...")) << d->name;
    }
}

// The picture's header gives its height: a line driver takes no line beyond it, and the
// file stays the one a plain save writes.
TEST_F(Drivers, AWritePastTheLastLineIsRefused)
{
    palette_t *p = palette_create(16, nullptr);
    for (gfxoutput_driver_t *d = gfxoutput_drivers_iter_init(); d != nullptr;
         d = gfxoutput_drivers_iter_next()) {
        if (d->open == nullptr) {
            continue;  // the movie driver
        }
        screenshot_t s = hand_shot(p, {{1, 2, 3, 4}, {5, 6, 7, 8}});
        const std::string plain = path(std::string("plain_") + d->name);
        const std::string extra = path(std::string("extra_") + d->name);
        // The same record is used for the plain save and then for the manual open, so the save
        // must have released its driver state by the time it returns.
        ASSERT_EQ(d->save(&s, plain.c_str()), 0) << d->name;
        ASSERT_EQ(d->open(&s, extra.c_str()), 0) << d->name;
        EXPECT_EQ(d->write(&s), 0) << d->name;
        EXPECT_EQ(d->write(&s), 0) << d->name;
        EXPECT_EQ(d->write(&s), -1) << d->name;
        // The refused line must not spoil the file: close still succeeds and finishes it.
        EXPECT_EQ(d->close(&s), 0) << d->name;
        EXPECT_EQ(s.gfxoutputdrv_data, nullptr) << d->name;
        // Both names were passed without an extension, so the driver has added its default one.
        const std::string ext = std::string(".") + d->default_extension;
        EXPECT_EQ(read_file(extra + ext), read_file(plain + ext)) << d->name;
    }
    palette_free(p);
}
