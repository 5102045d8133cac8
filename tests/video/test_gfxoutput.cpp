// The graphics output driver registry (order, lookup, iteration) and the converters from
// rendered frame-buffer pixels to red, green and blue bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/log.h"
#include "system/sys.h"
#include "video/gfxoutput/gfxoutput.h"
#include "video/palette.h"
#include "support/logcapture.h"

namespace {

// Gives each test a registry built from scratch, with log output caught so that lookup messages
// can be checked. The Converters tests do without it, since those functions get all they need as
// arguments.
class Registry : public ::testing::Test {
protected:
    sys_debug_hook_t old_hook = nullptr;
    void SetUp() override
    {
        // Lines left by an earlier test would make logged() answer for the wrong lookup.
        log_lines.clear();
        // The hook goes in before the registry starts, so messages from its setup are caught as
        // well. The previous hook is kept for TearDown.
        old_hook = sys_set_debug_hook(log_capture);
        gfxoutput_init();
        gfxoutput_early_init();
    }
    void TearDown() override
    {
        // The capture hook stays in place while the registry and the logs close, and the old one
        // comes back last.
        gfxoutput_shutdown();
        log_close_all();
        sys_set_debug_hook(old_hook);
    }
};

// Collects the names by walking the registry to its null end. The next call takes no argument, so
// the position is kept inside the registry and two walks cannot be interleaved.
std::vector<std::string> driver_names()
{
    std::vector<std::string> names;
    for (gfxoutput_driver_t *d = gfxoutput_drivers_iter_init(); d != nullptr;
         d = gfxoutput_drivers_iter_next()) {
        names.emplace_back(d->name);
    }
    return names;
}

} // namespace

TEST_F(Registry, DriversAreRegisteredInTheFixedOrder)
{
    // The list follows the same build switches as the drivers: seven names with both giflib and
    // FFmpeg, five with neither.
    std::vector<std::string> expected = {"BMP"};
#ifdef HAVE_GIFLIB
    expected.emplace_back("GIF");
#endif
    for (const char *n : {"IFF", "PCX", "PNG", "PPM"}) {
        expected.emplace_back(n);
    }
#ifdef HAVE_FFMPEG
    expected.emplace_back("FFMPEG");
#endif
    EXPECT_EQ(driver_names(), expected);
    EXPECT_EQ(gfxoutput_num_drivers(), static_cast<int>(expected.size()));
    // driver_names() has already run the iterator to its null end, so this asks for one step more.
    EXPECT_EQ(gfxoutput_drivers_iter_next(), nullptr) << "past the end stays at the end";

    // The slots the image drivers fill.
    struct { const char *name; const char *ext; bool savefb; } rows[] = {
        {"BMP", "bmp", true}, {"IFF", "iff", false}, {"PCX", "pcx", false},
        {"PNG", "png", true}, {"PPM", "ppm", true},
    };
    for (const auto &r : rows) {
        gfxoutput_driver_t *d = gfxoutput_get_driver(r.name);
        // Stops the test here, because the following checks dereference d.
        ASSERT_NE(d, nullptr) << r.name;
        EXPECT_STREQ(d->default_extension, r.ext);
        EXPECT_EQ(d->savefb != nullptr, r.savefb) << r.name;
        EXPECT_EQ(d->record, nullptr) << r.name;
        EXPECT_TRUE(d->open && d->close && d->write && d->save) << r.name;
    }
#ifdef HAVE_FFMPEG
    gfxoutput_driver_t *movie = gfxoutput_get_driver("FFMPEG");
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->default_extension, nullptr);
    EXPECT_EQ(movie->open, nullptr);
    EXPECT_EQ(movie->savefb, nullptr);
    EXPECT_NE(movie->record, nullptr);
    // The write slot is filled although open is null, and it has to take a null argument and
    // return 0.
    EXPECT_EQ(movie->write(nullptr), 0);
#endif
}

TEST_F(Registry, LookupTakesNameOrDisplayNameExactly)
{
    gfxoutput_driver_t *bmp = gfxoutput_get_driver("BMP");
    ASSERT_NE(bmp, nullptr);
    EXPECT_EQ(gfxoutput_get_driver("BMP screenshot"), bmp);
    // Has to come before the failing lookups: captured lines pile up, and the text would be there
    // afterwards.
    EXPECT_FALSE(logged("not found"));

    // The comparison is case-sensitive. A miss returns null and logs the name as it was asked for.
    EXPECT_EQ(gfxoutput_get_driver("bmp"), nullptr);
    EXPECT_TRUE(logged("Requested graphics output driver bmp not found."));
    EXPECT_TRUE(logged("Graphics Output: Error"));
    EXPECT_EQ(gfxoutput_get_driver("XYZ"), nullptr);
    EXPECT_TRUE(logged("Requested graphics output driver XYZ not found."));
}

TEST_F(Registry, RegisterAppendsAtTheEnd)
{
    // Static because the registry hands back this very address and is shut down in TearDown, after
    // the test body and its locals are gone.
    static gfxoutput_driver_t extra = {"EXTRA", "Extra", "ext", nullptr, nullptr, nullptr,
                                       nullptr, nullptr, nullptr};
    const int before = gfxoutput_num_drivers();
    EXPECT_EQ(gfxoutput_register(&extra), 0);
    EXPECT_EQ(gfxoutput_num_drivers(), before + 1);
    EXPECT_EQ(driver_names().back(), "EXTRA");
    // Found through the second field, the display name, which shows that added drivers are
    // searched like the built-in ones.
    EXPECT_EQ(gfxoutput_get_driver("Extra"), &extra);
}

TEST(Converters, SixteenBitLayoutsByFormatCode)
{
    // Pure red, green and blue in each layout, as the two bytes in memory.
    struct Case { int code; uint8_t red[2], green[2], blue[2]; };
    const Case cases[] = {
        {0, {0xf8, 0x00}, {0x07, 0xe0}, {0x00, 0x1f}},   // 5-6-5 red high, first byte high
        {12, {0xf8, 0x00}, {0x07, 0xe0}, {0x00, 0x1f}},  // above 9: as 0
        {2, {0x7c, 0x00}, {0x03, 0xe0}, {0x00, 0x1f}},   // 5-5-5 red high, first byte high
        {3, {0x00, 0x1f}, {0x03, 0xe0}, {0x7c, 0x00}},   // 5-5-5 blue high, first byte high
        {4, {0x00, 0x7c}, {0xe0, 0x03}, {0x1f, 0x00}},   // 5-5-5 red high, first byte low
        {5, {0x1f, 0x00}, {0xe0, 0x03}, {0x00, 0x7c}},   // 5-5-5 blue high, first byte low
        {7, {0x00, 0x1f}, {0x07, 0xe0}, {0xf8, 0x00}},   // 5-6-5 blue high, first byte high
        {8, {0x00, 0xf8}, {0xe0, 0x07}, {0x1f, 0x00}},   // 5-6-5 red high, first byte low
        {9, {0x1f, 0x00}, {0xe0, 0x07}, {0x00, 0xf8}},   // 5-6-5 blue high, first byte low
    };
    for (const Case &c : cases) {
        // Three pixels in one row, so the converter must also step correctly: two bytes on in the
        // source and three in the output for each pixel.
        const uint8_t src[6] = {c.red[0], c.red[1], c.green[0], c.green[1], c.blue[0], c.blue[1]};
        uint8_t rgb[9];
        ASSERT_EQ(gfxoutput_convert_to_rgb(src, rgb, 3, 1, 16, c.code, nullptr), 0);
        // Each pure colour comes out as that colour alone (5 or 6 bits of it).
        const std::vector<uint8_t> got(rgb, rgb + 9);
        // Green may carry 5 or 6 bits, so its byte is copied from the result here and only its top
        // five bits are tested below: 0xf8 and 0xfc both pass, as 0xfc & 0xf8 is 0xf8.
        std::vector<uint8_t> want = {0xf8, 0, 0, 0, static_cast<uint8_t>(rgb[4]), 0, 0, 0, 0xf8};
        EXPECT_EQ(got, want) << "code " << c.code;
        EXPECT_EQ(rgb[4] & 0xf8, 0xf8) << "code " << c.code;
    }
}

TEST(Converters, TwentyFourAndThirtyTwoBitByteOrders)
{
    const uint8_t px24[3] = {10, 20, 30};
    uint8_t out[4];
    ASSERT_EQ(gfxoutput_convert_to_rgb(px24, out, 1, 1, 24, 0, nullptr), 0);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 3), (std::vector<uint8_t>{10, 20, 30}));
    // Code 11 reads the same three bytes in reverse, so 10, 20, 30 comes out as 30, 20, 10.
    ASSERT_EQ(gfxoutput_convert_to_rgb(px24, out, 1, 1, 24, 11, nullptr), 0);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 3), (std::vector<uint8_t>{30, 20, 10}));
    ASSERT_EQ(gfxoutput_convert_to_rgba(px24, out, 1, 1, 24, 0, nullptr), 0);
    // A 24-bit pixel has no fourth byte to copy, so the spare output byte is set to 0.
    EXPECT_EQ(out[3], 0);

    // 32 bits: the bytes 0-3 of a pixel are 100-103, so each output names its source byte.
    struct Case { int code; uint8_t r, g, b, spare; };
    // Each row gives the source index for red, green, blue and the spare byte. Code 12 is 1, 2, 3,
    // 0, so the output must be 101, 102, 103, 100. The last two rows, 36 and 11, give the same
    // order as code 0.
    const Case cases[] = {
        {0, 0, 1, 2, 3},   {12, 1, 2, 3, 0},  {13, 3, 2, 1, 0},  {15, 2, 1, 0, 3},
        {16, 2, 0, 3, 1},  {20, 1, 3, 2, 0},  {27, 0, 3, 1, 2},  {29, 3, 0, 2, 1},
        {35, 3, 1, 0, 2},  {36, 0, 1, 2, 3},  {11, 0, 1, 2, 3},
    };
    const uint8_t px32[4] = {100, 101, 102, 103};
    for (const Case &c : cases) {
        uint8_t rgba[4];
        ASSERT_EQ(gfxoutput_convert_to_rgba(px32, rgba, 1, 1, 32, c.code, nullptr), 0);
        EXPECT_EQ(rgba[0], 100 + c.r) << "code " << c.code;
        EXPECT_EQ(rgba[1], 100 + c.g) << "code " << c.code;
        EXPECT_EQ(rgba[2], 100 + c.b) << "code " << c.code;
        EXPECT_EQ(rgba[3], 100 + c.spare) << "code " << c.code;
    }
}

TEST(Converters, EightBitUsesThePaletteAndOtherDepthsAreRefused)
{
    palette_t *p = palette_create(2, nullptr);
    palette_set_entry(p, 0, 1, 2, 3, 0);
    palette_set_entry(p, 1, 200, 100, 50, 0);
    const uint8_t src[3] = {1, 0, 7};  // 7 lies past the palette: black
    uint8_t out[12];
    // The filler shows that the zeros expected below, in the spare bytes and the black pixel, were
    // really written.
    std::memset(out, 0xee, sizeof(out));
    ASSERT_EQ(gfxoutput_convert_to_rgba(src, out, 3, 1, 8, 0, p), 0);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 12),
              (std::vector<uint8_t>{200, 100, 50, 0, 1, 2, 3, 0, 0, 0, 0, 0}));

    // Depth 15 is refused too: the 5-5-5 layouts are reached through depth 16 and a format code.
    for (int depth : {0, 4, 15, 31, 64}) {
        EXPECT_EQ(gfxoutput_convert_to_rgb(src, out, 1, 1, depth, 0, p), -1) << depth;
        EXPECT_EQ(gfxoutput_convert_to_rgba(src, out, 1, 1, depth, 0, p), -1) << depth;
    }
    palette_free(p);
}
