// A small VIC-II picture fixture for the draw-mode and sprite tests: the chip's raster set up
// with the PAL normal-border geometry on a headless canvas, the draw modes and the sprite
// functions registered, the DTV colour map at its defaults, a character ROM of our own and
// screen, colour and bitmap memory that the tests fill. Lines are drawn through
// raster_line_emulate; the fixture plays the part of the chip's fetch and line end
// (video matrix row, row counter, DTV counters) so that the tests need no running machine.
#pragma once

#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "framework/crc32.h"
#include "machine/c64dtv.h"
#include "machine/mem.h"
#include "video/palette.h"
#include "video/raster/raster.h"
#include "video/video_canvas.h"
#include "video/video_canvas_headless.h"
#include "video/vicii/vicii_draw.h"
#include "video/vicii/vicii_sprites.h"
#include "video/vicii/vicii_types.h"

namespace vicii_fixture {

constexpr int kLeft = 32;       // left border (PAL, normal borders)
constexpr int kRight = 32;
constexpr int kWrap = 504;      // sprite_wrap_x
constexpr int kScreenW = kLeft + kRight + 320;
constexpr int kScreenH = 312;
constexpr int kFirstLine = 16;
constexpr int kLastLine = 287;
constexpr int kRow25Start = 51;
constexpr int kExtraLeft = 136 - kLeft;
constexpr int kExtraRight = kWrap - kRight - 456;

constexpr uint32_t kScreenAddr = 0x0400;
constexpr uint32_t kBitmapAddr = 0x2000;

constexpr uint8_t kPaletteDefaults[16] = {0x00, 0x0f, 0x36, 0xbe, 0x58, 0xdb, 0x86, 0xff,
                                          0x29, 0x26, 0x3b, 0x05, 0x07, 0xdf, 0x9a, 0x0a};

// Colour of a palette index for the PNG pictures: a plain YUV reading of the DTV colour
// description (luminance from the index's low nibble, hue from its high nibble).
inline void index_rgb(int c, uint8_t rgb[3])
{
    static const float lum[16] = {0,         16.836426f, 33.67285f,  50.94097f,
                                  68.20911f, 85.04552f,  102.31365f, 119.15007f,
                                  136.8499f, 154.11804f, 170.95445f, 188.22258f,
                                  205.05899f, 222.32712f, 239.59528f, 256};
    const int chroma = c >> 4;
    const double y = lum[c & 15];
    const double angle = (180.0 - 22.5 * chroma) * std::numbers::pi / 180.0;
    const double sat = chroma ? 48.0 : 0.0;
    const double u = sat * std::cos(angle), v = sat * std::sin(angle);
    const double rgbd[3] = {y + 1.14 * v, y - 0.395 * u - 0.581 * v, y + 2.032 * u};
    for (int k = 0; k < 3; k++) {
        rgb[k] = static_cast<uint8_t>(std::lround(std::fmin(255.0, std::fmax(0.0, rgbd[k]))));
    }
}

class VicFixture : public ::testing::Test {
protected:
    uint8_t charrom[4096]{};
    std::vector<uint8_t> colour_mem = std::vector<uint8_t>(1024);

    void SetUp() override
    {
        std::memset(&vicii, 0, sizeof(vicii));
        std::memset(mem_ram, 0, C64DTV_RAM_SIZE);
        c64dtv_vicii_set_machine();  // the chip draws from the machine's RAM
        vicii.screen_leftborderwidth = kLeft;
        vicii.screen_rightborderwidth = kRight;
        vicii.sprite_wrap_x = kWrap;
        vicii.cycles_per_line = 63;
        vicii.screen_height = kScreenH;
        vicii.first_displayed_line = kFirstLine;
        vicii.last_displayed_line = kLastLine;
        vicii.check_ss_collisions = 1;
        vicii.check_sb_collisions = 1;
        vicii.ram_base_phi1 = vicii.ram_base_phi2 = mem_ram;

        raster_t *r = &vicii.raster;
        video_canvas_headless_set_depth(32);
        r->canvas = video_canvas_init();
        r->canvas->videoconfig->rendermode = VIDEO_RENDER_RGB_1X1;
        raster_sprite_status_new(r, VICII_NUM_SPRITES);
        raster_sprite_cache_init(r);
        ASSERT_EQ(raster_init(r, VICII_NUM_VMODES), 0);
        ASSERT_EQ(raster_modes_set_idle_mode(r->modes, VICII_IDLE_MODE), 0);
        set_geometry(false);
        palette_t *p = palette_create(256, nullptr);
        for (unsigned int i = 0; i < 256; i++) {
            uint8_t rgb[3];
            index_rgb(static_cast<int>(i), rgb);
            palette_set_entry(p, i, rgb[0], rgb[1], rgb[2], 0);
        }
        video_canvas_palette_set(r->canvas, p);
        raster_set_title(r, "C64DTV");
        ASSERT_EQ(raster_realize(r), 0);

        vicii_draw_init();
        vicii_sprites_init();
        vicii_sprite_line_buffer_realloc();

        for (int i = 0; i < 256; i++) {
            vicii.dtv_palette[i] = static_cast<uint8_t>(i < 16 ? kPaletteDefaults[i] : i);
        }
        r->display_xstart = kLeft;
        r->display_xstop = kLeft + 320;
        r->display_ystart = kRow25Start;
        r->display_ystop = 251;
        r->blank_this_line = 0;
        set_colors(14, 6, 2, 3, 4);

        vicii.chargen_ptr = charrom;
        vicii.screen_ptr = mem_ram + kScreenAddr;
        vicii.bitmap_low_ptr = mem_ram + kBitmapAddr;
        vicii.bitmap_high_ptr = mem_ram + kBitmapAddr + 0x1000;
        vicii.color_ram_ptr = colour_mem.data();
    }

    void TearDown() override
    {
        vicii_sprite_line_buffer_free();
        raster_sprite_status_destroy(&vicii.raster);
        raster_shutdown(&vicii.raster);
    }

    // 320 or (overscan) 384 graphics pixels.
    void set_geometry(bool overscan)
    {
        vicii.overscan = overscan ? 1 : 0;
        raster_set_geometry(&vicii.raster, kScreenW, kLastLine - kFirstLine + 1, kScreenW,
                            kScreenH, overscan ? 384 : 320, 200, overscan ? 48 : 40, 25,
                            overscan ? kLeft - 32 : kLeft, kRow25Start, 1, kFirstLine,
                            kLastLine, kExtraLeft, kExtraRight);
    }

    // Register values of $D020-$D024 through the colour map, as the chip keeps them.
    void set_colors(int border, int bg, int e0, int e1, int e2)
    {
        raster_t *r = &vicii.raster;
        r->border_color = vicii.dtv_palette[border];
        r->background_color = vicii.dtv_palette[bg];
        r->overscan_background_color = r->background_color;
        r->xscroll_color = r->background_color;
        vicii.ext_background_color[0] = vicii.dtv_palette[e0];
        vicii.ext_background_color[1] = vicii.dtv_palette[e1];
        vicii.ext_background_color[2] = vicii.dtv_palette[e2];
    }

    void set_mode(int mode)
    {
        vicii.video_mode = mode;
        vicii.raster.video_mode = mode;
    }

    uint8_t *screen() { return mem_ram + kScreenAddr; }

    // The fetch of a character row: video matrix and colour bytes at memptr.
    void fetch_row(int memptr)
    {
        vicii.memptr = static_cast<uint16_t>(memptr);
        for (int i = 0; i < VICII_SCREEN_TEXTCOLS; i++) {
            vicii.vbuf[i] = screen()[(memptr + i) & 0x3ff];
            vicii.cbuf[i] = colour_mem[(memptr + i) & 0x3ff];
        }
    }

    // Draws one raster line with the given row counter, then advances the DTV counters as
    // the chip's line end does.
    void draw_line(unsigned int line, int ycounter)
    {
        raster_t *r = &vicii.raster;
        r->current_line = line;
        r->ycounter = ycounter;
        vicii.line_start_clk = static_cast<CLOCK>(line) * 63;
        vicii_sprites_reset_line();
        vicii_sprite_line_buffer_clear();
        raster_line_emulate(r);
        const int cols = vicii.overscan ? 48 : 40;
        vicii.counter_a_addr += vicii.counter_a_modulo + vicii.counter_a_step * cols;
        vicii.counter_b_addr += vicii.counter_b_modulo + vicii.counter_b_step * cols;
    }

    // Character rows of 8 lines from the first graphics line on.
    void draw_rows(int rows)
    {
        for (int row = 0; row < rows; row++) {
            fetch_row(40 * row);
            for (int y = 0; y < 8; y++) {
                draw_line(static_cast<unsigned int>(kRow25Start + 8 * row + y), y);
            }
        }
    }

    const uint8_t *line_ptr(int line)
    {
        const draw_buffer_t *db = vicii.raster.canvas->draw_buffer;
        return db->draw_buffer
               + static_cast<size_t>(raster_calc_buffer_row(&vicii.raster,
                                                           static_cast<unsigned int>(line)))
                     * db->draw_buffer_width
               + kExtraLeft;
    }

    // Pixel x (screen position) of raster line.
    uint8_t pixel(int x, int line) { return line_ptr(line)[x]; }

    // Pixel k of graphics column col (no scroll) on a line.
    uint8_t gfx_pixel(int col, int k, int line)
    {
        return pixel(static_cast<int>(vicii.raster.geometry->gfx_position_x) + 8 * col + k, line);
    }

    uint32_t crc_lines(int first, int count)
    {
        std::vector<uint8_t> v;
        for (int l = first; l < first + count; l++) {
            v.insert(v.end(), line_ptr(l), line_ptr(l) + kScreenW);
        }
        return crc32_buffer(v.data(), v.size());
    }

    // Writes lines first..first+count-1 (screen width) as an RGB PNG, 2x enlarged, into the
    // test output folder. Returns the path, or "" when no folder is named.
    std::string write_png(const std::string &name, int first, int count)
    {
        const char *dir = std::getenv("SORREL_TEST_OUTPUT");
        if (dir == nullptr || *dir == '\0') {
            return "";
        }
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        if (ec) {
            return "";
        }
        const std::string path = std::string(dir) + "/" + name + ".png";
        FILE *f = std::fopen(path.c_str(), "wb");
        if (f == nullptr) {
            return "";
        }
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        if (setjmp(png_jmpbuf(png))) {
            png_destroy_write_struct(&png, &info);
            std::fclose(f);
            return "";
        }
        png_init_io(png, f);
        const int w = kScreenW * 2, h = count * 2;
        png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8,
                     PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
        for (int l = 0; l < count; l++) {
            const uint8_t *src = line_ptr(first + l);
            for (int x = 0; x < kScreenW; x++) {
                uint8_t rgb[3];
                index_rgb(src[x], rgb);
                for (int d = 0; d < 2; d++) {
                    std::memcpy(&row[static_cast<size_t>(2 * x + d) * 3], rgb, 3);
                }
            }
            png_write_row(png, row.data());
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return path;
    }
};

}  // namespace vicii_fixture
