// A printer page as the graphics output writes it (a 1-bit BMP), read back for the checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace printer_test {

struct bmp_page {
    bool ok = false;
    int width = 0;
    int height = 0;
    int bpp = 0;
    std::vector<uint8_t> bytes;
    // Palette entry of a pixel, y from the top.
    int pixel(int x, int y) const
    {
        const size_t offset = bytes[10] | bytes[11] << 8;
        const size_t row_size = static_cast<size_t>((width * bpp + 31) / 32 * 4);
        const uint8_t b = bytes[offset + row_size * static_cast<size_t>(height - 1 - y) + static_cast<size_t>(x / 8)];
        return (b >> (7 - x % 8)) & 1;
    }
    // Red, green, blue of a palette entry.
    uint32_t colour(int index) const
    {
        const uint8_t *e = &bytes[54 + 4 * index];
        return static_cast<uint32_t>(e[2] << 16 | e[1] << 8 | e[0]);
    }
};

inline bmp_page read_bmp(const std::filesystem::path &p)
{
    bmp_page page;
    std::ifstream in(p, std::ios::binary);
    page.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (page.bytes.size() < 62 || page.bytes[0] != 'B' || page.bytes[1] != 'M') {
        return page;
    }
    auto u32 = [&](size_t at) {
        return static_cast<int>(page.bytes[at] | page.bytes[at + 1] << 8 | page.bytes[at + 2] << 16 |
                                page.bytes[at + 3] << 24);
    };
    page.width = u32(18);
    page.height = u32(22);
    page.bpp = page.bytes[28];
    page.ok = true;
    return page;
}

} // namespace printer_test
