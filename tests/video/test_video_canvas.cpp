// The canvas: viewport centring, the double-size rule, palette installation, and the colour
// settings that rebuild the canvas palette.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "framework/resources.h"
#include "video/palette.h"
#include "video/render/video_render.h"
#include "video/video_canvas.h"
#include "video/video_canvas_headless.h"
#include "video/video_color.h"
#include "video/video_resources.h"
#include "support/tempdir.h"

namespace {

// Input for make_canvas, in the order the aggregate initialisers below rely on. moves becomes
// gfx_area_moves, and the last two are the first and last displayed lines, both inclusive.
struct Geometry {
    unsigned int screen_w, screen_h, gfx_w, gfx_h, gfx_x, gfx_y;
    int moves;
    unsigned int first_disp, last_disp;
};

// The geometry and visible size are the input. The remaining five numbers are the viewport
// expected from video_viewport_resize.
struct ViewportCase {
    const char *name;
    Geometry g;
    unsigned int visible_w, visible_h;
    unsigned int first_x, x_offset, first_line, last_line, y_offset;
};

// Builds a canvas without creating it on the platform. initialized is set by hand because
// video_viewport_resize ignores a canvas without it. No pixel memory is attached, and the caller
// must destroy the canvas.
video_canvas_t *make_canvas(const Geometry &g, unsigned int vw, unsigned int vh)
{
    video_canvas_t *c = video_canvas_init();
    geometry_t *geo = c->geometry;
    geo->screen_width = g.screen_w;
    geo->screen_height = g.screen_h;
    geo->gfx_width = g.gfx_w;
    geo->gfx_height = g.gfx_h;
    geo->gfx_position_x = g.gfx_x;
    geo->gfx_position_y = g.gfx_y;
    geo->gfx_area_moves = g.moves;
    geo->first_displayed_line = g.first_disp;
    geo->last_displayed_line = g.last_disp;
    c->draw_buffer->visible_width = vw;
    c->draw_buffer->visible_height = vh;
    c->initialized = 1;
    return c;
}

TEST(Viewport, CentringCases)
{
    // Spare visible space is halved, rounding down: 401 - 384 = 17 gives an x offset of 8, and 281
    // - 272 = 9 gives 4. A screen that is too large is cropped instead: (400 - 384) / 2 = 8.
    // Centring the 312-line frame would start at 20, but the displayed lines move it to 16. With a
    // fixed area the graphics are centred: 60 - (250 - 200) / 2 = 35, ending at 35 + 249 = 284.
    const ViewportCase cases[] = {
        {"screen fits exactly", {384, 272, 320, 200, 32, 51, 1, 0, 271}, 384, 272, 0, 0, 0, 271, 0},
        {"visible larger than the screen", {384, 272, 320, 200, 32, 51, 1, 0, 271}, 401, 281, 0,
         8, 0, 271, 4},
        {"PAL frame: centred, then moved onto the displayed lines",
         {384, 312, 320, 200, 32, 51, 1, 16, 287}, 384, 272, 0, 0, 16, 287, 0},
        {"screen wider, graphics area moves", {400, 272, 320, 200, 40, 51, 1, 0, 271}, 384, 272,
         8, 0, 0, 271, 0},
        {"screen wider, fixed graphics area", {400, 272, 320, 200, 40, 51, 0, 0, 271}, 360, 272,
         20, 0, 0, 271, 0},
        {"taller, fixed area, y below the difference gives line 0",
         {384, 300, 320, 200, 32, 20, 0, 0, 299}, 384, 250, 0, 0, 0, 249, 0},
        {"taller, fixed area, centred on the graphics",
         {384, 300, 320, 200, 32, 60, 0, 0, 299}, 384, 250, 0, 0, 35, 284, 0},
    };
    for (const auto &c : cases) {
        video_canvas_t *canvas = make_canvas(c.g, c.visible_w, c.visible_h);
        video_viewport_resize(canvas);
        const viewport_t *v = canvas->viewport;
        EXPECT_EQ(v->first_x, c.first_x) << c.name;
        EXPECT_EQ(v->x_offset, c.x_offset) << c.name;
        EXPECT_EQ(v->first_line, c.first_line) << c.name;
        EXPECT_EQ(v->last_line, c.last_line) << c.name;
        EXPECT_EQ(v->y_offset, c.y_offset) << c.name;
        video_canvas_destroy(canvas);
    }
}

TEST(Viewport, NothingHappensBeforeTheCanvasIsInitialized)
{
    video_canvas_t *canvas = make_canvas({384, 272, 320, 200, 32, 51, 1, 0, 271}, 400, 280);
    canvas->initialized = 0;
    // 77 is a marker. Had the resize run, the 16 spare columns would have made the offset 8.
    canvas->viewport->x_offset = 77;
    video_viewport_resize(canvas);
    EXPECT_EQ(canvas->viewport->x_offset, 77u);
    video_canvas_destroy(canvas);
    EXPECT_EQ(video_canvas_destroy(nullptr), 0);
}

TEST(Viewport, TitleIsACopy)
{
    video_canvas_t *canvas = video_canvas_init();
    std::string t = "first";
    video_viewport_title_set(canvas, t.c_str());
    // Changing the caller's string after the call would expose a title kept as a bare pointer.
    t = "changed";
    EXPECT_STREQ(canvas->viewport->title, "first");
    video_viewport_title_set(canvas, "second");
    EXPECT_STREQ(canvas->viewport->title, "second");
    video_canvas_destroy(canvas);
}

// Follows one canvas through palette changes before creation, at creation, after creation and when
// the platform refuses. A palette that was set successfully belongs to the canvas, so the test
// frees only the current one at the end, through canvas->palette.
TEST(CanvasPalette, StoredOnlyBeforeCreationThenInstalledByThePlatform)
{
    video_canvas_t *canvas = make_canvas({8, 4, 8, 4, 0, 0, 1, 0, 3}, 8, 4);
    canvas->videoconfig->rendermode = VIDEO_RENDER_RGB_1X1;
    palette_t *p1 = palette_create(2, nullptr);
    palette_set_entry(p1, 1, 0x12, 0x34, 0x56, 0);
    // A null palette is accepted and reported as success.
    EXPECT_EQ(video_canvas_palette_set(canvas, nullptr), 0);
    EXPECT_EQ(video_canvas_palette_set(canvas, p1), 0);
    EXPECT_EQ(canvas->palette, p1);
    EXPECT_EQ(canvas->videoconfig->color_tables.physical_colors[1], 0u) << "no platform call";

    unsigned int w = 8, h = 4;
    canvas->draw_buffer->draw_buffer = static_cast<uint8_t *>(std::calloc(8 * 5, 1));
    canvas->draw_buffer->draw_buffer_width = 8;
    ASSERT_EQ(video_canvas_headless_host.create(canvas, &w, &h, 1), canvas);
    // The canvas counts as created only from this call on. From here video_canvas_palette_set goes
    // through to the platform and refreshes.
    video_canvas_mark_created(canvas);
    auto *surface = video_canvas_headless_surface(canvas);
    EXPECT_EQ(surface->palette_installs, 1) << "creation installs the stored palette";
    EXPECT_EQ(canvas->videoconfig->color_tables.physical_colors[1], 0x123456u);

    palette_t *p2 = palette_create(2, nullptr);
    // Refreshes logged during creation are dropped, so the count below belongs to the palette
    // change alone.
    surface->refreshes.clear();
    EXPECT_EQ(video_canvas_palette_set(canvas, p2), 0);
    EXPECT_EQ(canvas->palette, p2);
    EXPECT_EQ(surface->palette_installs, 2);
    EXPECT_EQ(surface->refreshes.size(), 1u) << "a created canvas is refreshed";

    video_canvas_headless_set_fail_palette(1);
    palette_t *p3 = palette_create(2, nullptr);
    EXPECT_EQ(video_canvas_palette_set(canvas, p3), -1);
    EXPECT_EQ(canvas->palette, p2) << "the old palette stays";
    // The failure switch belongs to the host, not to this canvas, so leaving it on would make
    // palette changes fail in later tests.
    video_canvas_headless_set_fail_palette(0);
    // A refused palette stays with the caller, so it has to be freed here.
    palette_free(p3);

    std::free(canvas->draw_buffer->draw_buffer);
    // The buffer and the palette are freed by the test, and their pointers are cleared before the
    // host destroys the canvas, so that it cannot reach freed memory.
    canvas->draw_buffer->draw_buffer = nullptr;
    palette_free(canvas->palette);
    canvas->palette = nullptr;
    video_canvas_headless_host.destroy(canvas);
}

TEST(HeadlessHost, ShowsTheViewportAtEveryDepthAndDoubleSize)
{
    video_render_pal_init();
    const struct {
        int depth;
        int doublesize;
        uint32_t expected;  // the surface value of colour (0x40, 0x80, 0xC0)
    } cases[] = {
        {8, 0, 5},  // an 8-bit surface holds the palette index
        {16, 0, (0x40 >> 3) << 11 | (0x80 >> 2) << 5 | (0xC0 >> 3)},
        {24, 1, 0x4080C0},
        {32, 0, 0x4080C0},
        {32, 1, 0x4080C0},
    };
    for (const auto &c : cases) {
        // A 6 x 3 screen with one off-screen pixel each side; pixel (2, 1) has colour 5.
        video_canvas_t *canvas = make_canvas({6, 3, 6, 3, 0, 0, 1, 0, 2}, 6, 3);
        canvas->geometry->extra_offscreen_border_left = 1;
        canvas->geometry->extra_offscreen_border_right = 1;
        canvas->videoconfig->rendermode = c.doublesize ? VIDEO_RENDER_PAL_2X2 : VIDEO_RENDER_PAL_1X1;
        canvas->videoconfig->doublesizex = c.doublesize;
        canvas->videoconfig->doublesizey = c.doublesize;
        canvas->videoconfig->doublescan = 1;
        canvas->draw_buffer->draw_buffer = static_cast<uint8_t *>(std::calloc(8 * 4, 1));
        // A buffer row is 8 bytes: six screen pixels and one off-screen pixel on either side.
        canvas->draw_buffer->draw_buffer_width = 8;
        // Row 1 starts at byte 8, one byte skips the left off-screen pixel, and x is 2, so byte 11
        // is set. A viewport that ignored the off-screen border would show the pixel one column
        // too far right.
        canvas->draw_buffer->draw_buffer[1 * 8 + 1 + 2] = 5;
        palette_t *p = palette_create(6, nullptr);
        palette_set_entry(p, 5, 0x40, 0x80, 0xC0, 0);
        canvas->palette = p;
        // The depth is a setting of the host and has to be in place before create makes the
        // surface. It outlives the canvas, so the test puts 32 back after the loop.
        video_canvas_headless_set_depth(c.depth);
        unsigned int w = 6, h = 3;
        ASSERT_EQ(video_canvas_headless_host.create(canvas, &w, &h, 1), canvas);
        video_canvas_mark_created(canvas);
        video_viewport_resize(canvas);
        const auto *surface = video_canvas_headless_surface(canvas);
        const unsigned int scale = c.doublesize ? 2 : 1;
        EXPECT_EQ(surface->width, 6 * scale);
        EXPECT_EQ(surface->height, 3 * scale);
        EXPECT_EQ(canvas->width, 6 * scale);
        for (unsigned int dy = 0; dy < scale; dy++) {
            for (unsigned int dx = 0; dx < scale; dx++) {
                // At double size, source pixel (2, 1) covers columns 4 and 5 of rows 2 and 3, and
                // all four must hold the colour.
                EXPECT_EQ(video_canvas_headless_pixel(canvas, 2 * scale + dx, 1 * scale + dy),
                          c.expected)
                    << "depth " << c.depth << " double " << c.doublesize;
            }
        }
        // The neighbour on the right keeps colour 0, so the set pixel is not spread beyond its own
        // block.
        EXPECT_EQ(video_canvas_headless_pixel(canvas, 3 * scale, 1 * scale), 0u);
        std::free(canvas->draw_buffer->draw_buffer);
        canvas->draw_buffer->draw_buffer = nullptr;
        palette_free(canvas->palette);
        canvas->palette = nullptr;
        video_canvas_headless_host.destroy(canvas);
    }
    video_canvas_headless_set_depth(32);
}

// ---------------------------------------------------------------------------------------
// Settings

class VideoSettingsTest : public ::testing::Test {
protected:
    // These are static because the suite registers its settings once, for one canvas. The
    // registered settings go on using cap, as the double-size test relies on when it edits the
    // limits, so cap must live as long as they do.
    static video_canvas_t *canvas;
    static video_chip_cap_t cap;
    static std::vector<video_color_entry_t> entries;
    static video_color_desc_t desc;

    static void SetUpTestSuite()
    {
        ASSERT_EQ(resources_init("C64DTV"), 0);
        ASSERT_EQ(video_color_resources_init(), 0);
        cap.dsize_allowed = 1;
        cap.dscan_allowed = 1;
        cap.scale2x_allowed = 1;
        cap.external_palette_allowed = 1;
        cap.palemulation_allowed = 1;
        cap.external_palette_name = "default";
        cap.single_mode = {1, 1, VIDEO_RENDER_PAL_1X1};
        cap.double_mode = {2, 2, VIDEO_RENDER_PAL_2X2};
        canvas = video_canvas_init();
        ASSERT_EQ(video_resources_chip_init("VICII", &canvas, &cap), 0);
        // The defaults are applied only after the colour and chip settings have been registered,
        // so that they cover both and reach the canvas.
        ASSERT_EQ(resources_set_defaults(), 0);

        // Sixteen greys of luminance 16 x i, and as many coloured entries.
        entries.resize(32);
        for (int i = 0; i < 32; i++) {
            // The luminance runs from 0 to 240 and then repeats, so entries i and i + 16 are
            // equally bright and differ only in having colour. The palette test compares 8 with 24
            // for this reason.
            entries[i] = {static_cast<float>((i & 15) * 16), 90.0f, i < 16 ? 0 : 1, "Entry"};
        }
        desc = {32, entries.data(), 48.0f, 0.0f};
    }

    static void TearDownTestSuite()
    {
        // The colour settings are detached first, so that none of them can rebuild a palette on
        // the canvas while it is taken apart.
        video_color_set_canvas(nullptr);
        palette_free(canvas->palette);
        canvas->palette = nullptr;
        video_resources_chip_shutdown(canvas);
        video_canvas_destroy(canvas);
        resources_shutdown();
    }

    void SetUp() override
    {
        // Every case starts from the factory values, whatever the one before it changed.
        ASSERT_EQ(resources_set_defaults(), 0);
        // With initialized at 0, video_viewport_resize returns at once, so changing a setting
        // leaves the viewport alone.
        canvas->initialized = 0;
        canvas->viewport->update_canvas = 1;
    }

    static int get(const char *name)
    {
        // The marker survives when the lookup finds no such setting. The factory test uses this to
        // show that a setting was not declared.
        int v = -12345;
        resources_get_int(name, &v);
        return v;
    }
};

video_canvas_t *VideoSettingsTest::canvas = nullptr;
video_chip_cap_t VideoSettingsTest::cap{};
std::vector<video_color_entry_t> VideoSettingsTest::entries;
video_color_desc_t VideoSettingsTest::desc{};

TEST_F(VideoSettingsTest, FactoryValues)
{
    EXPECT_EQ(get("VICIIDoubleScan"), 1);
    EXPECT_EQ(get("VICIIDoubleSize"), 0);
    EXPECT_EQ(get("VICIIScale2x"), 0);
    EXPECT_EQ(get("VICIIExternalPalette"), 0);
    const char *name = nullptr;
    ASSERT_EQ(resources_get_string("VICIIPaletteFile", &name), 0);
    EXPECT_STREQ(name, "default");
    EXPECT_EQ(get("VICIIHwScale"), -12345) << "not declared for this chip";
    EXPECT_EQ(get("VICIIFullscreen"), -12345) << "the platform lists no devices";
    EXPECT_EQ(get("ColorSaturation"), 1000);
    EXPECT_EQ(get("ColorGamma"), 880);
    EXPECT_EQ(get("PALScanLineShade"), 667);
    EXPECT_EQ(get("PALBlur"), 500);
    EXPECT_EQ(get("PALMode"), 1);
    // The last two checks look at the canvas, to show that the defaults are passed on to
    // videoconfig and not just stored.
    EXPECT_EQ(canvas->videoconfig->doublescan, 1);
    EXPECT_EQ(canvas->videoconfig->rendermode, VIDEO_RENDER_PAL_1X1);
}

// Each direction is decided separately. A limit of 0 means no limit, while a visible size above
// the limit, or one of 0 under a limit, stops doubling: 384 over 300 leaves x single although y
// doubles. With PAL the type stays 2X2 as long as one direction doubles. With RGB it follows the
// directions, giving 1X2 for y alone and 1X1 for neither.
TEST_F(VideoSettingsTest, DoubleSizeRule)
{
    const struct {
        unsigned int limit_w, limit_h, visible_w, visible_h;
        int mode_type;  // the double-size mode's render type
        int value;
        int dx, dy, type;
    } cases[] = {
        {0, 0, 384, 272, VIDEO_RENDER_PAL_2X2, 1, 1, 1, VIDEO_RENDER_PAL_2X2},
        {0, 0, 384, 272, VIDEO_RENDER_PAL_2X2, 0, 0, 0, VIDEO_RENDER_PAL_1X1},
        {300, 0, 384, 272, VIDEO_RENDER_PAL_2X2, 1, 0, 1, VIDEO_RENDER_PAL_2X2},
        {400, 300, 384, 272, VIDEO_RENDER_PAL_2X2, 1, 1, 1, VIDEO_RENDER_PAL_2X2},
        {400, 300, 0, 272, VIDEO_RENDER_PAL_2X2, 1, 0, 1, VIDEO_RENDER_PAL_2X2},
        {300, 0, 384, 272, VIDEO_RENDER_RGB_2X2, 1, 0, 1, VIDEO_RENDER_RGB_1X2},
        {300, 200, 384, 272, VIDEO_RENDER_RGB_2X2, 1, 0, 0, VIDEO_RENDER_RGB_1X1},
    };
    for (const auto &c : cases) {
        cap.dsize_limit_width = c.limit_w;
        cap.dsize_limit_height = c.limit_h;
        cap.double_mode.rmode = c.mode_type;
        canvas->draw_buffer->visible_width = c.visible_w;
        canvas->draw_buffer->visible_height = c.visible_h;
        // Several rows store the value 1 again. The setter must work out the mode even when the
        // value is unchanged, since only the limits or sizes above differ.
        ASSERT_EQ(resources_set_int("VICIIDoubleSize", c.value), 0);
        EXPECT_EQ(canvas->videoconfig->doublesizex, c.dx);
        EXPECT_EQ(canvas->videoconfig->doublesizey, c.dy);
        EXPECT_EQ(canvas->videoconfig->rendermode, c.type);
    }
    // resources_set_defaults does not restore cap, which the whole suite shares, so the test
    // resets its fields itself.
    cap.dsize_limit_width = 0;
    cap.dsize_limit_height = 0;
    cap.double_mode.rmode = VIDEO_RENDER_PAL_2X2;
    resources_set_int("VICIIDoubleSize", 0);
}

TEST_F(VideoSettingsTest, ColourSettingsClampAndRebuildThePalette)
{
    video_color_set_description(canvas, &desc);
    // Attaching the canvas is what makes the colour settings act on it. The description is set
    // first, so there are entries to build a palette from.
    video_color_set_canvas(canvas);
    const struct {
        const char *name;
        int value;
        int stored;
    } cases[] = {
        {"ColorSaturation", 5000, 2000}, {"ColorSaturation", -3, 0},
        {"ColorContrast", 2001, 2000},   {"ColorBrightness", -1, 0},
        {"ColorGamma", 999999, 2000},    {"PALScanLineShade", 1001, 1000},
        {"PALBlur", -7, 0},              {"PALBlur", 1500, 1000},
    };
    for (const auto &c : cases) {
        palette_t *before = canvas->palette;
        // A value out of range is not an error: the call succeeds and stores the nearest limit.
        // The colour settings listed stop at 2000, the shade and the blur at 1000, and negative
        // values become 0.
        ASSERT_EQ(resources_set_int(c.name, c.value), 0) << c.name;
        EXPECT_EQ(get(c.name), c.stored) << c.name << " " << c.value;
        // Only the addresses are compared. The old palette may already have been freed, so nothing
        // is read through before.
        EXPECT_NE(canvas->palette, before) << c.name << ": a new palette was installed";
    }
    // Back to the factory values but gamma 1.0: the greys come out as their luminance.
    resources_set_int("ColorSaturation", 1000);
    resources_set_int("ColorContrast", 1000);
    resources_set_int("ColorBrightness", 1000);
    resources_set_int("ColorGamma", 1000);
    ASSERT_EQ(canvas->palette->num_entries, 32u);
    // Entry 8 has luminance 8 x 16 = 128 and no colour, so with these settings all three channels
    // must be exactly 128.
    EXPECT_EQ(canvas->palette->entries[8].red, 128);
    EXPECT_EQ(canvas->palette->entries[8].green, 128);
    EXPECT_EQ(canvas->palette->entries[8].blue, 128);
    EXPECT_NE(canvas->palette->entries[16 + 8].red, canvas->palette->entries[16 + 8].blue)
        << "a coloured entry";

    palette_t *before = canvas->palette;
    ASSERT_EQ(resources_set_int("PALMode", 0), 0);
    EXPECT_EQ(canvas->palette, before) << "PALMode never rebuilds";
    resources_set_int("PALMode", 1);
    video_color_set_canvas(nullptr);
}

TEST_F(VideoSettingsTest, PalEmulationMixesASixteenColourDescription)
{
    // The second half of entries is used, the sixteen coloured ones.
    video_color_desc_t small = {16, entries.data() + 16, 48.0f, 0.0f};
    video_color_set_description(canvas, &small);
    video_color_set_canvas(canvas);
    ASSERT_EQ(resources_set_int("PALEmulation", 1), 0);
    // Emulation mixes the entries in pairs, 16 x 16 = 256. Switching it off brings back the plain
    // 16.
    EXPECT_EQ(canvas->palette->num_entries, 256u);
    ASSERT_EQ(resources_set_int("PALEmulation", 0), 0);
    EXPECT_EQ(canvas->palette->num_entries, 16u);
    // small is a local variable, so the suite's description is put back before it goes out of
    // scope.
    video_color_set_description(canvas, &desc);
    video_color_set_canvas(nullptr);
}

TEST_F(VideoSettingsTest, ExternalPaletteLoadsTheFileOrKeepsTheOldPalette)
{
    video_color_set_description(canvas, &desc);
    video_color_set_canvas(canvas);
    temp_dir scratch;
    const std::string dir = scratch.str();
    const std::string path = dir + "/ext32.kpl";
    {
        // The inner scope closes the stream, which writes the file out before the setting below
        // loads it.
        std::ofstream f(path);
        for (int i = 0; i < 32; i++) {
            // One line per entry in hexadecimal, 32 in all to match desc. Entry 5 is written as "5
            // a f 0" and read back as 5, 10 and 15. The largest value, 3 x 31 = 93, still fits a
            // byte.
            f << std::hex << i << " " << 2 * i << " " << 3 * i << " 0\n";
        }
    }
    ASSERT_EQ(resources_set_string("VICIIPaletteFile", path.c_str()), 0);
    ASSERT_EQ(resources_set_int("VICIIExternalPalette", 1), 0);
    EXPECT_EQ(canvas->palette->entries[5].red, 5);
    EXPECT_EQ(canvas->palette->entries[5].green, 10);
    EXPECT_EQ(canvas->palette->entries[5].blue, 15);

    palette_t *before = canvas->palette;
    // A file that cannot be loaded makes the setter return a negative value, and the installed
    // palette stays the same object.
    EXPECT_LT(resources_set_string("VICIIPaletteFile", (dir + "/missing").c_str()), 0);
    EXPECT_EQ(canvas->palette, before);
    EXPECT_LT(resources_set_int("PALEmulation", 1), 0);
    EXPECT_EQ(get("PALEmulation"), 0) << "the old value is put back";

    resources_set_int("VICIIExternalPalette", 0);
    resources_set_string("VICIIPaletteFile", "default");
    video_color_set_canvas(nullptr);
}

}  // namespace
