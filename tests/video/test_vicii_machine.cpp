// The VIC-II in the whole machine: the main program starts headless with a KERNAL of our own
// (tests/roms/vicii_text.a) that sets the border and background colours and writes text,
// and a character ROM of our own; the frame in the draw buffer must be the expected one.
// The machine starts once per process, so the run happens in a child.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "machine/c64dtvflash.h"
#include "machine/maincpu.h"
#include "support/machine_harness.h"
#include "support/tempdir.h"
#include "support/testfiles.h"
#include "video/vicii/vicii_types.h"
#include "video/video_canvas.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t PAL_FRAME = 19656;

fs::path work_dir() { return process_temp_dir("work"); }

void write_file(const fs::path &p, const std::vector<uint8_t> &data)
{
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char *>(data.data()), (std::streamsize)data.size());
}

// Our character ROM: row r of character c.
uint8_t char_row(int c, int r)
{
    return c == 32 ? 0 : (uint8_t)((c * 37 + r * 11 + 1) & 0xff);
}

// What the KERNAL puts on the screen: "HELLO" in row 0 (colour 1), "DTV" in row 24
// (colour 7), spaces elsewhere.
void screen_cell(int col, int row, int *code, int *colour)
{
    static const int hello[] = {8, 5, 12, 12, 15};
    static const int dtv[] = {4, 20, 22};
    *code = 32;
    *colour = 1;
    if (row == 0 && col < 5) {
        *code = hello[col];
    } else if (row == 24 && col < 3) {
        *code = dtv[col];
        *colour = 7;
    }
}

// The expected palette index of screen pixel x on raster line y (PAL, normal borders).
int expected_pixel(int x, int y)
{
    constexpr int border = 0x9a;      // $D020 = 14 through the colour map
    constexpr int background = 0x86;  // $D021 = 6
    static const uint8_t colour_map[8] = {0x00, 0x0f, 0x36, 0xbe, 0x58, 0xdb, 0x86, 0xff};
    if (y < 51 || y > 250 || x < 32 || x >= 352) {
        return border;
    }
    const int col = (x - 32) / 8, row = (y - 51) / 8;
    int code, colour;
    screen_cell(col, row, &code, &colour);
    const int bit = (char_row(code, (y - 51) % 8) >> (7 - (x - 32) % 8)) & 1;
    return bit ? colour_map[colour] : background;
}

[[noreturn]] void finish(int code, const char *message)
{
    if (message != nullptr) {
        std::fprintf(stderr, "%s\n", message);
    }
    _exit(code);
}

void check_frame(void)
{
    maincpu_test_run(5 * PAL_FRAME, UINT32_MAX);

    const geometry_t *g = vicii.raster.geometry;
    if (g->screen_width != 384 || g->first_displayed_line != 16 || g->last_displayed_line != 287) {
        finish(1, "not the PAL normal-border geometry");
    }
    const draw_buffer_t *db = vicii.raster.canvas->draw_buffer;
    int bad = 0;
    char first_bad[128] = "";
    for (int y = 16; y <= 287; y++) {
        const uint8_t *line = db->draw_buffer + (size_t)y * db->draw_buffer_width
                              + g->extra_offscreen_border_left;
        for (int x = 0; x < 384; x++) {
            if (line[x] != expected_pixel(x, y)) {
                if (bad++ == 0) {
                    std::snprintf(first_bad, sizeof(first_bad), "pixel %d,%d is %02x, expected %02x",
                                  x, y, line[x], expected_pixel(x, y));
                }
            }
        }
    }
    if (bad != 0) {
        std::fprintf(stderr, "%d pixels differ; first: %s\n", bad, first_bad);
        finish(1, nullptr);
    }
    finish(0, nullptr);
}

TEST(ViciiMachine, KernalOfOurOwnDrawsTheExpectedFrame)
{
    const fs::path dir = work_dir();
    const std::vector<uint8_t> kernal = read_file(fs::path(SORREL_BUILD_DIR) / "roms" / "vicii_text.bin");
    ASSERT_EQ(kernal.size(), 0x2000u);
    std::vector<uint8_t> chargen(0x1000);
    for (int c = 0; c < 256; c++) {
        for (int r = 0; r < 8; r++) {
            chargen[c * 8 + r] = char_row(c, r);
            chargen[0x800 + c * 8 + r] = (uint8_t)~char_row(c, r);
        }
    }
    std::vector<uint8_t> flash(C64DTV_FLASH_SIZE, 0xff);
    std::copy(kernal.begin(), kernal.end(), flash.begin() + 0xe000);
    write_file(dir / "kernal.bin", kernal);
    write_file(dir / "basic.bin", std::vector<uint8_t>(0x2000, 0x60));
    write_file(dir / "chargen.bin", chargen);
    write_file(dir / "dtvrom.bin", flash);

    EXPECT_EXIT(
        {
            harness_home(dir);
            harness_child(harness_args({.roms = {dir / "kernal.bin", dir / "basic.bin", dir / "chargen.bin"},
                                        .flash = (dir / "dtvrom.bin").string()}),
                          check_frame);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
