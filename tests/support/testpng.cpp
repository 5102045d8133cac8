/*
 * Writes a picture as an 8-bit RGB PNG through libpng, asking the pixel function for one colour at
 * a time, row by row from the top. The output folder is made on demand. A failure is silent: the
 * picture is for people to look at, so it doesn't decide a test's result.
 */
#include "support/testpng.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

void save_test_png(const std::string &name, int width, int height, const std::function<uint32_t(int x, int y)> &pixel)
{
    const char *dir = std::getenv("SORREL_TEST_OUTPUT");
    const fs::path folder = dir != nullptr ? fs::path(dir) : fs::path(SORREL_BUILD_DIR) / "test-output";
    std::error_code ec;
    fs::create_directories(folder, ec);
    FILE *f = std::fopen((folder / name).c_str(), "wb");
    if (f == nullptr) {
        return;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // libpng reports an error by jumping back to this setjmp with a nonzero value, which skips the
    // drawing and goes on to the cleanup below.
    if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, f);
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        std::vector<png_byte> row(static_cast<size_t>(width) * 3);
        for (int y = 0; y < height; y++) {
            for (int x = 0; x < width; x++) {
                const uint32_t c = pixel(x, y);
                // The colour is split into red, green and blue bytes: 0xff8000 becomes ff 80 00.
                row[static_cast<size_t>(x) * 3] = static_cast<png_byte>(c >> 16);
                row[static_cast<size_t>(x) * 3 + 1] = static_cast<png_byte>(c >> 8);
                row[static_cast<size_t>(x) * 3 + 2] = static_cast<png_byte>(c);
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
    }
    // Reached on success and on error alike; libpng accepts null structures here.
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}
