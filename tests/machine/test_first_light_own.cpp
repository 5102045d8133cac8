// First light with our own boot ROM set (roms/): the main program boots it (copied into
// flash, no flash image), the screen shows the banner and the 256-colour chart in the
// saved PNG, keys pressed on the keyboard matrix and text from the keyboard buffer are
// echoed by the BASIC stub, and the typing area scrolls without touching the chart.

#include <gtest/gtest.h>

#include <png.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/machine_harness.h"
#include "support/testfiles.h"
#include "video/gfxoutput/screenshot.h"
#include "video/vicii/vicii.h"

namespace fs = std::filesystem;

namespace {

fs::path output_dir() { return test_output_dir("first_light_own"); }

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
    harness_home();
    ASSERT_TRUE(harness_boot(harness_args({.roms = own_roms()})));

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
    press_keys({{2, 2}});
    press_keys({{2, 6}});
    press_keys({{3, 7}});
    press_keys({key_left_shift, {7, 0}});
    EXPECT_TRUE(line_starts(23, "DTV!")) << screen_dump();

    // The keyboard buffer, with RETURNs: the typing area scrolls, the chart stays.
    ASSERT_TRUE(type_text("\rSORREL\rOK"));
    run_frames(25);
    EXPECT_TRUE(line_starts(22, "DTV!")) << screen_dump();
    EXPECT_TRUE(line_starts(23, "SORREL ")) << screen_dump();
    EXPECT_TRUE(line_starts(24, "OK")) << screen_dump();
    EXPECT_EQ(screen_lines()[20], chart_row) << screen_dump();
}

}  // namespace
