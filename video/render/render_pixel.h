// Pixel stores of the renderers, one writer per target depth. A physical colour is
// stored replicated (see video_render_setphysicalcolor), so a writer takes the low
// bits it needs.
#pragma once

#include <cstdint>
#include <cstring>

template <int Depth>
struct render_pixel;

template <>
struct render_pixel<8> {
    static constexpr int bytes = 1;
    static inline void put(uint8_t *t, uint32_t c) { *t = static_cast<uint8_t>(c); }
};

template <>
struct render_pixel<16> {
    static constexpr int bytes = 2;
    static inline void put(uint8_t *t, uint32_t c)
    {
        uint16_t v = static_cast<uint16_t>(c);
        std::memcpy(t, &v, 2);
    }
};

template <>
struct render_pixel<24> {
    static constexpr int bytes = 3;
    static inline void put(uint8_t *t, uint32_t c)
    {
        t[0] = static_cast<uint8_t>(c);
        t[1] = static_cast<uint8_t>(c >> 8);
        t[2] = static_cast<uint8_t>(c >> 16);
    }
};

template <>
struct render_pixel<32> {
    static constexpr int bytes = 4;
    static inline void put(uint8_t *t, uint32_t c) { std::memcpy(t, &c, 4); }
};

// Fills a whole target line with one colour.
template <int Depth>
static inline void render_fill_line(uint8_t *t, unsigned int width, uint32_t c)
{
    for (unsigned int x = 0; x < width; x++, t += render_pixel<Depth>::bytes) {
        render_pixel<Depth>::put(t, c);
    }
}
