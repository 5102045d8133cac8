// Renderers: every kind at every depth against a small reference model of what a target
// pixel must show, the Scale2x rule, the selection rules of the render types and the
// basics of the PAL filter.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "video/render/render_palfilter.h"
#include "video/render/renderscale2x.h"
#include "video/render/video_render.h"
#include "video/video_canvas.h"
#include "video/video_color.h"

namespace {

// Source: a draw buffer of 20 x 12 pixels; rectangles stay one pixel away from its edges so
// that neighbours and the line above exist.
constexpr int kSrcW = 20;
constexpr int kSrcH = 12;
// Each byte of a target starts with this value, so a byte that still holds it counts as not
// written by the renderer.
constexpr uint8_t kSentinel = 0xEE;

// Gives each palette index its own colour at each depth. The low byte grows by 7 per step, and 7
// is odd, so the 256 indexes have 256 different low bytes even at 8 bits. Example: index 9 is
// 0x00100000 + 9 * 0x00010307 = 0x00191B3F, which shows as 0x3F at 8 bits and 0x1B3F at 16.
uint32_t base_color(int i)
{
    return 0x00100000u + static_cast<uint32_t>(i) * 0x00010307u;
}

uint32_t depth_mask(int depth)
{
    switch (depth) {
        case 8: return 0xffu;
        case 16: return 0xffffu;
        case 24: return 0xffffffu;
        default: return 0xffffffffu;
    }
}

// A target surface with its own pixels. The pitch is 3 bytes longer than the pixels of a row, so a
// renderer that steps by width instead of pitch lands in the wrong place: 24 pixels at 24 bits
// take 72 bytes, but the pitch is 75.
struct Target {
    int depth;
    int width;
    int height;
    int pitch;
    std::vector<uint8_t> pixels;

    Target(int d, int w, int h) : depth(d), width(w), height(h), pitch(w * d / 8 + 3)
    {
        pixels.assign(static_cast<size_t>(pitch) * h, kSentinel);
    }

    // Puts the pixel together byte by byte, lowest byte first, because the odd pitch leaves rows
    // unaligned for wider reads. At 24 bits the top byte of the result is 0, which matches what
    // depth_mask() leaves.
    uint32_t at(int x, int y) const
    {
        const uint8_t *p = pixels.data() + y * pitch + x * (depth / 8);
        uint32_t v = 0;
        for (int i = 0; i < depth / 8; i++) {
            v |= static_cast<uint32_t>(p[i]) << (8 * i);
        }
        return v;
    }

    // Looks only at the bytes of one pixel; the 3 spare bytes at the end of a row are covered by
    // all_untouched() alone.
    bool untouched(int x, int y) const
    {
        const uint8_t *p = pixels.data() + y * pitch + x * (depth / 8);
        for (int i = 0; i < depth / 8; i++) {
            if (p[i] != kSentinel) {
                return false;
            }
        }
        return true;
    }

    bool all_untouched() const
    {
        for (uint8_t b : pixels) {
            if (b != kSentinel) {
                return false;
            }
        }
        return true;
    }
};

// Holds the render configuration and the source picture. The members are public because
// expected(), a free function, reads the picture and colours through a reference to the fixture.
class RenderTest : public ::testing::Test {
public:
    video_render_config_t config{};
    std::vector<uint8_t> src;

    // The colour settings are a global that the tests change, so they are assigned afresh before
    // each test; otherwise PAL emulation or a shade of 0 would leak into the next one.
    void SetUp() override
    {
        std::memset(&config, 0, sizeof(config));
        video_render_pal_init();
        video_render_2x2_init();
        video_color_settings = {1000, 1000, 1000, 1000, 0, 667, 500, 1};
        src.assign(kSrcW * kSrcH, 0);
        // Blocks and diagonals, values 0-15, so that Scale2x and the PAL mix have edges.
        for (int y = 0; y < kSrcH; y++) {
            for (int x = 0; x < kSrcW; x++) {
                // Blocks are 3 pixels wide and 2 high with values 0 to 3, cut by two diagonals of
                // 9; every pixel where (x * 7 + y) is a multiple of 5 gets 4 more. The largest
                // value is therefore 9 + 4 = 13, as at (5, 0). Values must stay below 16, since
                // the PAL mix puts two of them into one 8-bit index.
                uint8_t v = static_cast<uint8_t>((x / 3 + y / 2) & 3);
                if (x == y || x == y + 5) {
                    v = 9;
                }
                src[y * kSrcW + x] = static_cast<uint8_t>(v + ((x * 7 + y) % 5 == 0 ? 4 : 0));
            }
        }
    }

    // Fills all 256 entries, not just 16, because the PAL mix uses indexes up to 0xFF. The stored
    // form depends on the depth, so call it again whenever the depth changes.
    void set_colors(int depth)
    {
        for (int i = 0; i < 256; i++) {
            video_render_setphysicalcolor(&config, i, base_color(i), depth);
        }
    }

    uint8_t s(int x, int y) const { return src[y * kSrcW + x]; }

    // The colour as at() reads it back: cut to the pixel's own bits, whereas the table entry may
    // hold the pixel value twice.
    uint32_t col(int index, int depth) const { return base_color(index) & depth_mask(depth); }

    // The size and the position xt, yt are in target pixels, while xs, ys are in source pixels,
    // also for the 2x2 types. For those a width of 8 from an even xt covers only 4 source pixels.
    void render(Target &t, int w, int h, int xs, int ys, int xt, int yt)
    {
        video_render_main(&config, src.data(), t.pixels.data(), w, h, xs, ys, xt, yt, kSrcW,
                          t.pitch, t.depth);
    }
};

enum Kind { PLAIN_1X1, PLAIN_2X2, SCALE2X, PAL_MIXED_1X1, PAL_MIXED_2X2 };

// One renderer setup. The last three numbers go into the configuration and the colour settings;
// kind only tells expected() which model to apply.
struct Case {
    const char *name;
    int rendermode;
    Kind kind;
    int doublescan;
    int scale2x;
    int pal;
};

// The reference: what the target pixel (xt + i, yt + j) of a rectangle shows.
uint32_t expected(const RenderTest &t, const Case &c, int depth, int xs, int ys, int xt, int yt,
                  int i, int j)
{
    auto color = [&](int index) { return t.col(index, depth); };
    auto mix = [&](int x, int y) {
        const uint8_t cur = t.s(x, y);
        const uint8_t prev = t.s(x - 1, y - 1);
        return color(cur | (prev << 4));
    };
    if (c.kind == PLAIN_1X1) {
        return color(t.s(xs + i, ys + j));
    }
    if (c.kind == PAL_MIXED_1X1) {
        return mix(xs + i, ys + j);
    }
    const int line = 2 * ys + (yt & 1) + j;
    const int sy = line >> 1;
    const int sx = xs + (((xt & 1) + i) >> 1);
    if (c.kind == SCALE2X) {
        // 0 for the left and 1 for the right half of the source pixel; together with the low bit
        // of the line it picks one of the four Scale2x corners.
        const int half = ((xt & 1) + i) & 1;
        return scale2x_pixel(color(t.s(sx, sy - 1)), color(t.s(sx - 1, sy)), color(t.s(sx, sy)),
                             color(t.s(sx + 1, sy)), color(t.s(sx, sy + 1)), half, line & 1);
    }
    // Without double scan the first of the two lines of each source line shows colour 0 and the
    // second carries the picture. Scale2x has already returned above, so it fills both lines
    // whatever doublescan says.
    if (!(line & 1) && !c.doublescan) {
        return color(0);
    }
    return c.kind == PLAIN_2X2 ? color(t.s(sx, sy)) : mix(sx, sy);
}

// Runs 10 setups at 4 depths over 3 rectangles, 120 renders, and compares each pixel of the target
// with expected(), inside the rectangle, or with the sentinel outside it.
TEST_F(RenderTest, EveryKindAtEveryDepthMatchesTheReference)
{
    const Case cases[] = {
        {"type 3 plain 1x1", VIDEO_RENDER_RGB_1X1, PLAIN_1X1, 0, 0, 0},
        {"type 1 without PAL", VIDEO_RENDER_PAL_1X1, PLAIN_1X1, 0, 0, 0},
        {"type 2 double scan", VIDEO_RENDER_PAL_2X2, PLAIN_2X2, 1, 0, 0},
        {"type 2 no double scan", VIDEO_RENDER_PAL_2X2, PLAIN_2X2, 0, 0, 0},
        {"type 5 double scan", VIDEO_RENDER_RGB_2X2, PLAIN_2X2, 1, 0, 0},
        {"type 2 Scale2x", VIDEO_RENDER_PAL_2X2, SCALE2X, 0, 1, 0},
        {"type 5 Scale2x", VIDEO_RENDER_RGB_2X2, SCALE2X, 1, 1, 0},
        {"type 1 PAL mixed", VIDEO_RENDER_PAL_1X1, PAL_MIXED_1X1, 0, 0, 1},
        {"type 2 PAL mixed double scan", VIDEO_RENDER_PAL_2X2, PAL_MIXED_2X2, 1, 0, 1},
        {"type 2 PAL mixed no double scan", VIDEO_RENDER_PAL_2X2, PAL_MIXED_2X2, 0, 0, 1},
    };
    struct Rect {
        int xs, ys, xt, yt, w, h;
    };
    // The rectangles keep the neighbours that Scale2x and the PAL mix read inside the 20 x 12
    // source, and fit into the 24 x 16 target with room around them to show stray writes.
    const Rect rects[] = {
        {1, 1, 0, 0, 9, 5},  // even target position, odd width
        {2, 3, 3, 1, 8, 6},  // odd target x and y
        {4, 2, 5, 2, 1, 1},  // a single target pixel
    };
    const int depths[] = {8, 16, 24, 32};
    video_color_settings.pal_mode = 0;  // the mixed palette at every depth

    for (const Case &c : cases) {
        for (int depth : depths) {
            for (const Rect &r : rects) {
                SCOPED_TRACE(testing::Message() << c.name << ", depth " << depth << ", rect at "
                                                << r.xt << "," << r.yt);
                config.rendermode = c.rendermode;
                config.doublescan = c.doublescan;
                config.scale2x = c.scale2x;
                video_color_settings.pal_emulation = c.pal;
                // Must follow the depth of the loop, since the table still holds the colours of
                // the previous depth.
                set_colors(depth);
                // A new target per render, so that leftovers of an earlier rectangle can't pass
                // for pixels of this one.
                Target t(depth, 24, 16);
                render(t, r.w, r.h, r.xs, r.ys, r.xt, r.yt);
                for (int y = 0; y < t.height; y++) {
                    for (int x = 0; x < t.width; x++) {
                        const bool inside =
                            x >= r.xt && x < r.xt + r.w && y >= r.yt && y < r.yt + r.h;
                        if (!inside) {
                            // An assertion, not an expectation: one wrong renderer would otherwise
                            // report hundreds of pixels. The trace above names the setup that
                            // failed.
                            ASSERT_TRUE(t.untouched(x, y)) << "outside pixel " << x << "," << y;
                        } else {
                            ASSERT_EQ(t.at(x, y), expected(*this, c, depth, r.xs, r.ys, r.xt,
                                                           r.yt, x - r.xt, y - r.yt))
                                << "pixel " << x << "," << y;
                        }
                    }
                }
            }
        }
    }
}

// Bits above the depth are dropped, then an 8-bit value is stored twice in 16 bits and a 16-bit
// value twice in 32 bits; 24 and 32 bits are stored once. So 0x123456ab at depth 8 becomes 0xabab.
TEST_F(RenderTest, PhysicalColoursAreStoredReplicated)
{
    const struct {
        int depth;
        uint32_t in;
        uint32_t stored;
    } cases[] = {
        {8, 0x123456ab, 0x0000abab},
        {16, 0x1234abcd, 0xabcdabcd},
        {24, 0x12abcdef, 0x00abcdef},
        {32, 0x12abcdef, 0x12abcdef},
    };
    for (const auto &c : cases) {
        video_render_setphysicalcolor(&config, 7, c.in, c.depth);
        EXPECT_EQ(config.color_tables.physical_colors[7], c.stored) << "depth " << c.depth;
    }
}

TEST_F(RenderTest, NothingIsDrawnForEmptyRectanglesUnknownDepthsAndTypes)
{
    set_colors(32);
    const struct {
        const char *what;
        int rendermode;
        int depth;
        int width;
    } cases[] = {
        {"width 0", VIDEO_RENDER_PAL_1X1, 32, 0},
        {"negative width", VIDEO_RENDER_RGB_1X1, 32, -4},
        {"depth 15", VIDEO_RENDER_PAL_1X1, 15, 4},
        {"depth 4", VIDEO_RENDER_PAL_2X2, 4, 4},
        {"depth 15 plain", VIDEO_RENDER_RGB_1X1, 15, 4},
        {"type 0", VIDEO_RENDER_NULL, 32, 4},
        {"type 4 (no 1x2 renderer)", VIDEO_RENDER_RGB_1X2, 32, 4},
        {"type 6", 6, 32, 4},
    };
    for (const auto &c : cases) {
        config.rendermode = c.rendermode;
        Target t(32, 8, 4);
        // Calls the renderer directly because render() would pass the target's own depth. The
        // target is really 32 bits deep, and only the depth argument names another one.
        video_render_main(&config, src.data(), t.pixels.data(), c.width, 2, 1, 1, 0, 0, kSrcW,
                          t.pitch, c.depth);
        EXPECT_TRUE(t.all_untouched()) << c.what;
    }
}

// A corner takes the colour of its two adjoining neighbours when they are equal and each differs
// from the neighbour opposite it; otherwise it keeps E. In the second row B = D = 2 and F = H = 1,
// so only the top left becomes 2.
TEST_F(RenderTest, Scale2xRule)
{
    // B above, D left, E centre, F right, H below -> top left, top right, bottom left,
    // bottom right.
    const struct {
        uint32_t b, d, e, f, h;
        uint32_t tl, tr, bl, br;
    } cases[] = {
        {1, 1, 1, 1, 1, 1, 1, 1, 1},  // uniform
        {2, 2, 1, 1, 1, 2, 1, 1, 1},  // edge above-left: D = B, B != F, D != H
        {2, 1, 1, 2, 1, 1, 2, 1, 1},  // edge above-right: B = F, B != D, F != H
        {1, 2, 1, 1, 2, 1, 1, 2, 1},  // edge below-left: D = H, D != B, H != F
        {1, 1, 1, 2, 2, 1, 1, 1, 2},  // edge below-right: H = F, D != H, B != F
        {2, 2, 1, 2, 2, 1, 1, 1, 1},  // all four neighbours equal: E stays
        {2, 2, 1, 1, 2, 1, 1, 1, 1},  // D = B = H: no corner takes D
        {2, 1, 1, 2, 2, 1, 1, 1, 1},  // F = B = H: no corner takes F
        {2, 3, 1, 4, 5, 1, 1, 1, 1},  // no equal neighbours
    };
    for (const auto &c : cases) {
        // The last two arguments choose the corner: first the column, 0 for left, then the line, 0
        // for top.
        EXPECT_EQ(scale2x_pixel(c.b, c.d, c.e, c.f, c.h, 0, 0), c.tl);
        EXPECT_EQ(scale2x_pixel(c.b, c.d, c.e, c.f, c.h, 1, 0), c.tr);
        EXPECT_EQ(scale2x_pixel(c.b, c.d, c.e, c.f, c.h, 0, 1), c.bl);
        EXPECT_EQ(scale2x_pixel(c.b, c.d, c.e, c.f, c.h, 1, 1), c.br);
    }
}

// With equal neighbours each corner keeps E, so Scale2x must come down to plain pixel doubling.
// The rectangle starts at an odd column and line, which covers the half pixels at its edges, and
// comparing the whole buffers includes the sentinels around it.
TEST_F(RenderTest, Scale2xOnAUniformAreaEqualsPlainDoubleScan)
{
    std::fill(src.begin(), src.end(), 6);
    set_colors(32);
    config.rendermode = VIDEO_RENDER_PAL_2X2;
    Target a(32, 16, 10), b(32, 16, 10);
    // doublescan is still 0 here, so this also shows that Scale2x fills both lines by itself.
    config.scale2x = 1;
    render(a, 11, 7, 2, 2, 1, 1);
    config.scale2x = 0;
    config.doublescan = 1;
    render(b, 11, 7, 2, 2, 1, 1);
    EXPECT_EQ(a.pixels, b.pixels);
}

TEST_F(RenderTest, ScanLineShadeZeroTurnsDoubleScanOffForTypes1And2Only)
{
    set_colors(32);
    config.doublescan = 1;
    video_color_settings.pal_scanline_shade = 0;

    config.rendermode = VIDEO_RENDER_PAL_2X2;
    Target t2(32, 8, 4);
    render(t2, 8, 4, 1, 1, 0, 0);
    // Target column 3 lies in source column 1 + 3 / 2 = 2. That pixel holds 4, not 0, so a blank
    // line can be told from a drawn one.
    EXPECT_EQ(t2.at(3, 0), col(0, 32)) << "even line blank";
    EXPECT_EQ(t2.at(3, 1), col(s(2, 1), 32));

    config.rendermode = VIDEO_RENDER_RGB_2X2;
    Target t5(32, 8, 4);
    render(t5, 8, 4, 1, 1, 0, 0);
    EXPECT_EQ(t5.at(3, 0), col(s(2, 1), 32)) << "type 5 keeps double scan";
}

// The filter's tables are not built here, so only the mixed palette can give the expected colours.
// Target columns 0 and 1 show index 0x99, as (3, 3) and (2, 2) both hold 9; Scale2x could only
// give an index that occurs in the source, at most 13.
TEST_F(RenderTest, PalEmulationWinsOverScale2xAndDepth24AlwaysMixes)
{
    set_colors(24);
    config.rendermode = VIDEO_RENDER_PAL_2X2;
    config.scale2x = 1;
    config.doublescan = 1;
    video_color_settings.pal_emulation = 1;
    video_color_settings.pal_mode = 1;  // the filter, but not at 24 bits
    Target t(24, 8, 4);
    render(t, 8, 4, 3, 3, 0, 0);
    for (int x = 0; x < 8; x++) {
        const int sx = 3 + x / 2;
        EXPECT_EQ(t.at(x, 1), col(s(sx, 3) | (s(sx - 1, 2) << 4), 24)) << x;
    }
}

// A value above 15 already uses the high four bits that the mix fills from the previous line. The
// pixel must show entry 0xC3 itself, so the upper left neighbour, which holds 6 here, may leave no
// trace in the index.
TEST_F(RenderTest, MixedPaletteKeepsHighPixelValuesInsideThePalette)
{
    set_colors(32);
    src[3 * kSrcW + 5] = 0xC3;  // a 256-colour pixel
    config.rendermode = VIDEO_RENDER_PAL_1X1;
    video_color_settings.pal_emulation = 1;
    video_color_settings.pal_mode = 0;
    Target t(32, 4, 1);
    render(t, 1, 1, 5, 3, 0, 0);
    EXPECT_EQ(t.at(0, 0), col(0xC3, 32));
}

// ---------------------------------------------------------------------------------------
// PAL filter

class PalFilterTest : public RenderTest {
protected:
    // Raw tables of a 32-bit surface, gamma tables and the filter's tables for a palette of
    // greys (luminance 16 x index) and two saturated colours.
    void build(int depth)
    {
        // At 16 bits the channels are packed as 5, 6 and 5 bits. Level 128 gives 0x8000, 0x0400
        // and 0x0010, together 0x8410. The tests set blur, saturation and shade before they call
        // this function.
        for (unsigned int i = 0; i < 256; i++) {
            if (depth == 16) {
                video_render_setrawrgb(i, (i >> 3) << 11, (i >> 2) << 5, i >> 3);
            } else {
                video_render_setrawrgb(i, i << 16, i << 8, i);
            }
        }
        video_render_initraw();
        std::vector<video_ycbcr_color_t> yuv(16);
        for (int i = 0; i < 14; i++) {
            yuv[i] = {static_cast<float>(i * 16), 0.0f, 0.0f};
        }
        // The two colours have opposite colour differences at the same luminance, which gives the
        // filter its largest colour steps between neighbours.
        yuv[14] = {128.0f, 110.0f, -100.0f};
        yuv[15] = {128.0f, -110.0f, 100.0f};
        video_render_build_ycbcr_tables(&config, yuv.data(), 16);
        set_colors(depth);
    }
};

// Blurring equal neighbours changes nothing and grey has no colour to mix, so the filter must
// return luminance 128 exactly, at both depths and in both sizes.
TEST_F(PalFilterTest, UniformGreyStaysThatGrey)
{
    video_color_settings.pal_emulation = 1;
    video_color_settings.pal_mode = 1;
    std::fill(src.begin(), src.end(), 8);  // luminance 128
    for (int depth : {16, 32}) {
        build(depth);
        const uint32_t grey = video_raw_red[128] | video_raw_green[128] | video_raw_blue[128];
        config.rendermode = VIDEO_RENDER_PAL_1X1;
        Target t1(depth, 10, 4);
        render(t1, 10, 4, 3, 2, 0, 0);
        for (int x = 0; x < 10; x++) {
            ASSERT_EQ(t1.at(x, 2), grey) << "1x1 depth " << depth << " x " << x;
        }
        config.rendermode = VIDEO_RENDER_PAL_2X2;
        config.doublescan = 0;
        Target t2(depth, 10, 4);
        render(t2, 10, 4, 3, 2, 0, 0);
        for (int x = 0; x < 10; x++) {
            // Without double scan the filter leaves the odd line blank, the reverse of the mixed
            // palette renderers, where expected() has colour 0 on the even line.
            ASSERT_EQ(t2.at(x, 0), grey) << "2x2 even line, depth " << depth;
            ASSERT_EQ(t2.at(x, 1), col(0, depth)) << "2x2 odd line is colour 0 without scan";
        }
    }
}

// The rectangle starts at source column 4, so the white pixel in column 6 is target pixel 2. Each
// output is (left * 64 + centre * 128 + right * 64) / 256, so the pixels next to it get 52 and
// those two away get 0.
TEST_F(PalFilterTest, LuminanceIsAThreeTapBlur)
{
    // One white pixel in black: its neighbours get the side weight, itself the centre weight.
    video_color_settings.pal_emulation = 1;
    video_color_settings.pal_mode = 1;
    video_color_settings.pal_blur = 1000;  // weights 64, 128, 64
    build(32);
    std::fill(src.begin(), src.end(), 0);
    src[4 * kSrcW + 6] = 13;  // luminance 208
    config.rendermode = VIDEO_RENDER_PAL_1X1;
    Target t(32, 5, 1);
    render(t, 5, 1, 4, 4, 0, 0);
    EXPECT_EQ(t.at(0, 0) & 0xff, 0u);
    EXPECT_EQ(t.at(1, 0) & 0xff, 52u);   // 208 * 64 / 256
    EXPECT_EQ(t.at(2, 0) & 0xff, 104u);  // 208 * 128 / 256
    EXPECT_EQ(t.at(3, 0) & 0xff, 52u);
    EXPECT_EQ(t.at(4, 0) & 0xff, 0u);
}

// Drives the filter's line and index functions directly with doubled saturation and no blur. The
// gamma tables are indexed without a picture around them here, so the only question is whether
// each channel's index stays within 0 to 767.
TEST_F(PalFilterTest, TableIndexesStayInsideTheGammaTables)
{
    video_color_settings.color_saturation = 2000;
    video_color_settings.pal_blur = 0;
    build(32);
    // Every pair of extreme neighbours, on the previous and the current line.
    const uint8_t extremes[] = {0, 13, 14, 15};
    for (uint8_t a : extremes) {
        for (uint8_t b : extremes) {
            for (uint8_t p : extremes) {
                uint8_t cur_line[8] = {a, b, a, b, a, b, a, b};
                uint8_t prev_line[8] = {p, p, b, a, p, b, a, p};
                // Three values per pixel, which is why pixel k starts at 3 * k below.
                int32_t cur[3 * 5], prev[3 * 5];
                render_palfilter_fill_line(&config.color_tables, prev_line, prev, 5, 0);
                render_palfilter_fill_line(&config.color_tables, cur_line, cur, 5, 1);
                for (int k = 0; k < 5; k++) {
                    const render_palfilter_rgb_t i =
                        render_palfilter_index(prev + 3 * k, cur + 3 * k);
                    EXPECT_GE(i.r, 0);
                    EXPECT_LT(i.r, 768);
                    EXPECT_GE(i.g, 0);
                    EXPECT_LT(i.g, 768);
                    EXPECT_GE(i.b, 0);
                    EXPECT_LT(i.b, 768);
                }
            }
        }
    }
}

// A shade of 500 out of 1000 halves the odd line: 128 becomes 64, while the even line stays at
// 128.
TEST_F(PalFilterTest, DoubleScanUsesTheShadedTablesOnOddLines)
{
    video_color_settings.pal_emulation = 1;
    video_color_settings.pal_mode = 1;
    video_color_settings.pal_scanline_shade = 500;
    std::fill(src.begin(), src.end(), 8);
    build(32);
    config.rendermode = VIDEO_RENDER_PAL_2X2;
    config.doublescan = 1;
    Target t(32, 8, 2);
    render(t, 6, 2, 3, 2, 1, 0);  // odd target x: starts with a midpoint pixel
    EXPECT_EQ(t.at(1, 0) & 0xff, 128u);
    EXPECT_EQ(t.at(2, 0) & 0xff, 128u);
    EXPECT_EQ(t.at(1, 1) & 0xff, 64u);
    EXPECT_TRUE(t.untouched(0, 0));
}

}  // namespace
