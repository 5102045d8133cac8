// Frames per second of a full-frame render of a PAL screen (384 x 272 visible) into a
// 32-bit surface: plain 1x1, 2x2 with double scan, and the PAL filter at 1x1 and 2x2.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "bench/bench.h"
#include "video/render/video_render.h"
#include "video/video_canvas.h"
#include "video/video_color.h"

namespace {

constexpr int kScreenW = 384;
constexpr int kScreenH = 272;
constexpr int kBorder = 8;  // off-screen border left and right
constexpr int kPitchS = kScreenW + 2 * kBorder;

// Takes the size in output pixels, so scale must fit the render mode set in config: 1 for the 1x1
// modes, 2 for the 2x2 modes.
double measure(video_render_config_t *config, const std::vector<uint8_t> &src, int scale)
{
    const int w = kScreenW * scale;
    const int h = kScreenH * scale;
    // Four bytes per pixel at 32 bits: 1536 per line at scale 1, 3072 at scale 2.
    const int pitcht = w * 4;
    std::vector<uint8_t> target(static_cast<size_t>(pitcht) * h);
    int frames = 0;
    const auto start = std::chrono::steady_clock::now();
    double elapsed = 0.0;
    // Runs for at least one second and reads the clock once per ten frames, so that reading it
    // hardly weighs on the result. The division uses the time really taken.
    do {
        for (int i = 0; i < 10; i++) {
            // The source rectangle starts at column 8 of row 1, which leaves the filters valid
            // neighbours to the left and above.
            video_render_main(config, src.data(), target.data(), w, h, kBorder, 1, 0, 0, kPitchS,
                              pitcht, 32);
        }
        frames += 10;
        elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    } while (elapsed < 1.0);
    return frames / elapsed;
}

}  // namespace

// sorrel-bench render: whole frames through the renderers at 32 bits per pixel.
static int bench_render(int, char **)
{
    static video_render_config_t config;
    std::memset(&config, 0, sizeof(config));
    video_render_pal_init();
    video_render_2x2_init();

    for (unsigned int i = 0; i < 256; i++) {
        // Puts the components at bits 16, 8 and 0: entry 255 gives 0xff0000, 0x00ff00 and
        // 0x0000ff.
        video_render_setrawrgb(i, i << 16, i << 8, i);
    }
    video_render_initraw();
    // A fixed seed gives the same colours and picture in each run, so figures can be compared.
    // Adding or reordering draws changes both.
    std::mt19937 rng(1);
    for (int i = 0; i < 256; i++) {
        video_render_setphysicalcolor(&config, i, rng() & 0xffffff, 32);
        // The largest value, 255 * 16 * 256 * 192 = 200540160, still fits a 32-bit int.
        config.color_tables.ytablel[i] = (i * 16) * 256 * 192;
        config.color_tables.ytableh[i] = (i * 16) * 256 * 32;
        config.color_tables.cbtable[i] = static_cast<int>(rng() % 128) - 64;
        config.color_tables.crtable[i] = static_cast<int>(rng() % 128) - 64;
    }

    // One line above and below the rectangle for the neighbours the renderers read.
    std::vector<uint8_t> src(static_cast<size_t>(kPitchS) * (kScreenH + 3));
    // Pixels take the values 0 to 15, so just the first 16 colour entries are used.
    for (auto &p : src) {
        p = static_cast<uint8_t>(rng() & 15);
    }

    config.doublescan = 1;
    video_color_settings.pal_scanline_shade = 667;

    config.rendermode = VIDEO_RENDER_PAL_1X1;
    // This and config carry over from one measurement to the next, so the order of the blocks
    // below matters.
    video_color_settings.pal_emulation = 0;
    std::printf("render 32 bpp 1x1:            %8.1f frames/s\n", measure(&config, src, 1));

    config.rendermode = VIDEO_RENDER_PAL_2X2;
    std::printf("render 32 bpp 2x2 doublescan: %8.1f frames/s\n", measure(&config, src, 2));

    config.scale2x = 1;
    std::printf("render 32 bpp Scale2x:        %8.1f frames/s\n", measure(&config, src, 2));
    // Switched off again so that the later 2x2 filter run is not affected.
    config.scale2x = 0;

    video_color_settings.pal_emulation = 1;
    video_color_settings.pal_mode = 1;
    config.rendermode = VIDEO_RENDER_PAL_1X1;
    std::printf("render 32 bpp PAL filter 1x1: %8.1f frames/s\n", measure(&config, src, 1));

    config.rendermode = VIDEO_RENDER_PAL_2X2;
    std::printf("render 32 bpp PAL filter 2x2: %8.1f frames/s\n", measure(&config, src, 2));

    // pal_emulation stays 1 here; the mode alone separates this run from the 1x1 filter run above.
    video_color_settings.pal_mode = 0;
    config.rendermode = VIDEO_RENDER_PAL_1X1;
    std::printf("render 32 bpp PAL mixed 1x1:  %8.1f frames/s\n", measure(&config, src, 1));
    return 0;
}

BENCH_COMMAND("render", "frames per second of the renderers at 32 bpp", bench_render);
