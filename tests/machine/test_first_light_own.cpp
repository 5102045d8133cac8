// First light with our own boot ROM set (roms/): the main program boots it (copied into
// flash, no flash image), the screen shows the banner and the 256-colour chart in the
// saved PNG, keys pressed on the keyboard matrix and text from the keyboard buffer are
// echoed by the BASIC stub, and the typing area scrolls without touching the chart.

#include <gtest/gtest.h>

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/main.h"
#include "framework/traps.h"
#include "machine/c64dtvmem.h"
#include "machine/kbdbuf.h"
#include "machine/keyboard.h"
#include "machine/machine.h"
#include "machine/maincpu.h"
#include "machine/mem.h"
#include "support/argv.h"
#include "support/machine_start.h"
#include "support/tempdir.h"
#include "support/testfiles.h"
#include "video/gfxoutput/screenshot.h"
#include "video/vicii/vicii.h"

namespace fs = std::filesystem;

namespace {

fs::path rom(const char *name) { return fs::path(SORREL_BUILD_DIR) / "roms" / (std::string("firstlight_") + name + ".bin"); }

fs::path output_dir() { return test_output_dir("first_light_own"); }

std::vector<std::string> screen_lines(void)
{
    uint16_t base = 0;
    uint8_t rows = 0;
    uint8_t columns = 0;
    c64dtvmem_get_screen_parameters(&base, &rows, &columns);
    std::vector<std::string> lines;
    for (unsigned int r = 0; r < rows; r++) {
        std::string line;
        for (unsigned int c = 0; c < columns; c++) {
            const uint8_t code = mem_ram[(base + r * columns + c) & 0xffff];
            char ch = '.';
            if (code == 0) {
                ch = '@';
            } else if (code <= 26) {
                ch = static_cast<char>('A' + code - 1);
            } else if (code >= 32 && code < 64) {
                ch = static_cast<char>(code);
            }
            line += ch;
        }
        lines.push_back(line);
    }
    return lines;
}

std::string screen_dump(void)
{
    std::string s;
    for (const std::string &line : screen_lines()) {
        s += "|" + line + "|\n";
    }
    return s;
}

bool line_starts(int row, const std::string &text) { return screen_lines()[row].compare(0, text.size(), text) == 0; }

void run_frames(int frames)
{
    maincpu_test_run(static_cast<uint32_t>(frames) * machine_get_timing()->cycles_per_frame, UINT32_MAX);
}

// A key of the matrix held for a few frames, then let go: port A bit `pa` (the column the
// KERNAL drives low on $DC00), port B bit `pb` (the row it reads on $DC01).
struct matrix_key_t {
    int pa, pb;
};
const matrix_key_t key_left_shift = {1, 7};

void tap(std::initializer_list<matrix_key_t> keys)
{
    for (const matrix_key_t &k : keys) {
        keyboard_set_keyarr(k.pa, k.pb, 1);
    }
    keyboard_latch_matrix();
    run_frames(4);
    for (const matrix_key_t &k : keys) {
        keyboard_set_keyarr(k.pa, k.pb, 0);
    }
    keyboard_latch_matrix();
    run_frames(4);
}

void loop_entry(void)
{
    machine_start_cpu_loop();
}

// The distinct colours of a PNG, or -1 when it cannot be read.
int png_colour_count(const fs::path &file)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str())) {
        return -1;
    }
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        return -1;
    }
    std::set<uint32_t> colours;
    for (size_t i = 0; i + 2 < pixels.size(); i += 3) {
        colours.insert(pixels[i] << 16 | pixels[i + 1] << 8 | pixels[i + 2]);
    }
    return static_cast<int>(colours.size());
}

TEST(FirstLightOwnRoms, BootsShowsTheColoursAndEchoesKeys)
{
    const fs::path dir = output_dir();
    const fs::path home = process_temp_dir("home");
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    std::vector<std::string> args = {"sorrel", "-console", "-warp", "-kernal", rom("kernal").string(),
                                     "-basic", rom("basic").string(), "-chargen", rom("chargen").string(),
                                     "-c64dtvromimage", ""};
    std::vector<char *> argv = argv_of(args);
    main_set_cpu_loop(loop_entry);
    ASSERT_EQ(main_program(static_cast<int>(args.size()), argv.data()), 0);

    run_frames(50);
    EXPECT_TRUE(line_starts(0, " **** SORREL C64DTV - OWN BOOT ROM **** ")) << screen_dump();
    EXPECT_TRUE(line_starts(22, "NO BASIC HERE. KEYS ARE ECHOED:")) << screen_dump();
    const std::string chart_row = screen_lines()[20];

    // The chart as the user sees it: far more colours than the sixteen of a C64.
    const fs::path png = dir / "own_roms.png";
    fs::remove(png);
    ASSERT_EQ(screenshot_save("PNG", png.c_str(), vicii_get_canvas()), 0);
    EXPECT_GE(png_colour_count(png), 200) << png;

    // Keys of the matrix, one with SHIFT: D, T, V, SHIFT+1.
    tap({{2, 2}});
    tap({{2, 6}});
    tap({{3, 7}});
    tap({key_left_shift, {7, 0}});
    EXPECT_TRUE(line_starts(23, "DTV!")) << screen_dump();

    // The keyboard buffer, with RETURNs: the typing area scrolls, the chart stays.
    ASSERT_EQ(kbdbuf_feed("\rSORREL\rOK"), 0);
    run_frames(25);
    EXPECT_TRUE(line_starts(22, "DTV!")) << screen_dump();
    EXPECT_TRUE(line_starts(23, "SORREL ")) << screen_dump();
    EXPECT_TRUE(line_starts(24, "OK")) << screen_dump();
    EXPECT_EQ(screen_lines()[20], chart_row) << screen_dump();
}

}  // namespace
