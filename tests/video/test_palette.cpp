// Palette files (*.kpl) with their exact error messages and a round trip, and the palette
// generation from colour descriptions with the colour settings.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "framework/log.h"
#include "framework/resources.h"
#include "video/palette.h"
#include "video/video_canvas.h"
#include "video/video_color.h"
#include "support/tempdir.h"

namespace {

// The fixture's log, the palettes written by write_file and the file of the save test share this
// directory, so each path is built from it. Tests that need a missing file name one that nothing
// here creates.
std::string output_dir()
{
    return process_temp_dir("palettes").string();
}

// Binary mode keeps every "\n" a single byte, which the line numbers and the exact text
// comparisons rely on. The ofstream is a temporary, destroyed at the end of its statement, so the
// file is flushed and closed before the path is returned to a caller that loads it.
std::string write_file(const std::string &name, const std::string &text)
{
    const std::string path = output_dir() + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Returns the bytes unchanged. A file that can't be opened gives an empty string, not an error.
std::string read_file(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// The log goes to a file of its own so that the messages can be read back. CTest runs the
// cases of this program as processes side by side, so each process has its own log.
class PaletteFileTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        log_path = output_dir() + "/log-" + std::to_string(getpid()) + ".txt";
        // "w+" empties a log left by an earlier run under the same name, so the offsets taken with
        // ftell begin at 0.
        log_file = std::fopen(log_path.c_str(), "w+");
        log_set_file(log_file);
        palette_init();
    }

    // Remembers where the log ends now. ftell counts bytes still in the stream's buffer, so the
    // mark is a correct offset in the file once new_log has flushed it.
    void SetUp() override { log_mark = std::ftell(log_file); }

    // Returns what was logged since the last SetUp. It reads through a second stream, so the text
    // still buffered in log_file has to be flushed first. The mark stays where it is: a second
    // call returns the same text again, with anything logged in between.
    std::string new_log()
    {
        std::fflush(log_file);
        std::string all = read_file(log_path);
        return all.substr(static_cast<size_t>(log_mark));
    }

    // Gives all n entries one known colour and dither, so that a load which fails halfway and
    // still writes an entry shows up. The entries get no names. The caller frees the palette.
    static palette_t *make(unsigned int n)
    {
        palette_t *p = palette_create(n, nullptr);
        for (unsigned int i = 0; i < n; i++) {
            palette_set_entry(p, i, 0x11, 0x22, 0x33, 4);
        }
        return p;
    }

    // Path and stream are static because SetUpTestSuite opens them once for the whole suite;
    // log_mark belongs to the fixture object of one case.
    static std::string log_path;
    static FILE *log_file;
    long log_mark = 0;
};

std::string PaletteFileTest::log_path;
FILE *PaletteFileTest::log_file = nullptr;

TEST_F(PaletteFileTest, BadFilesFailWithTheirMessageAndLeaveThePaletteUnchanged)
{
    // The numbers are hexadecimal, so the dither "10" is 16, too big for one digit, and "100" is
    // 256, too big for a byte. "-1" is reported as the unsigned ffffffff. Comment and blank lines
    // count in the line number but not as entries: in short.kpl the bad line is the third, and
    // comments.kpl has 0 entries.
    const struct {
        const char *name;
        const char *text;
        const char *message;  // after the file name
    } cases[] = {
        {"dither10.kpl", "00 00 00 0\n# c\n11 22 33 10\n", ", 3: invalid value 10."},
        {"red100.kpl", "100 00 00 0\n", ", 1: invalid value 100."},
        {"negative.kpl", "-1 00 00 0\n", ", 1: invalid value ffffffff."},
        {"fifth.kpl", "01 02 03 4 5\n", ", 1: garbage at end of line."},
        {"short.kpl", "\n   \n01 02\n", ", 3: number expected."},
        {"letters.kpl", "zz 00 00 0\n", ", 1: number expected."},
        {"three.kpl", "1 1 1 1\n2 2 2 2\n3 3 3 3\n", ": too few entries, 3 found, 4 expected."},
        {"five.kpl", "1 1 1 1\n2 2 2 2\n3 3 3 3\n4 4 4 4\n5 5 5 5\n",
         ": too many entries, 4 expected."},
        {"comments.kpl", "# one\n# two\n", ": too few entries, 0 found, 4 expected."},
    };
    for (const auto &c : cases) {
        const std::string path = write_file(c.name, c.text);
        palette_t *p = make(4);
        // Called by hand to move the mark past what the earlier rows logged, so the log holds the
        // output of this row alone.
        SetUp();
        EXPECT_EQ(palette_load(path.c_str(), p), -1) << c.name;
        const std::string log = new_log();
        // The path ties the message to this file, and the closing newline makes sure that nothing
        // follows the expected words.
        EXPECT_NE(log.find("Palette: Error - " + path + c.message + "\n"), std::string::npos)
            << c.name << ": " << log;
        // five.kpl and three.kpl hold several good lines before the error is known, so the old
        // 0x11 and 4 show that entries aren't copied to the palette one by one as they are read.
        for (unsigned int i = 0; i < 4; i++) {
            EXPECT_EQ(p->entries[i].red, 0x11);
            EXPECT_EQ(p->entries[i].dither, 4);
        }
        palette_free(p);
    }
}

// A file without a single byte gets a message of its own, with neither path nor line number,
// unlike a file of comments, which counts as having too few entries.
TEST_F(PaletteFileTest, EmptyFileCannotBeRead)
{
    const std::string path = write_file("empty.kpl", "");
    palette_t *p = make(2);
    EXPECT_EQ(palette_load(path.c_str(), p), -1);
    EXPECT_NE(new_log().find("Palette: Error - Could not read from palette file.\n"),
              std::string::npos);
    palette_free(p);
}

// The log has to stay completely empty here, so not even the "Loading palette" line may appear.
TEST_F(PaletteFileTest, MissingFileFailsWithoutMessage)
{
    palette_t *p = make(2);
    EXPECT_EQ(palette_load((output_dir() + "/no-such-palette").c_str(), p), -1);
    EXPECT_EQ(new_log(), "");
    palette_free(p);
}

TEST_F(PaletteFileTest, LoadsWithTheExtensionAppendedAndKeepsNames)
{
    // Mixes a comment, a blank line, leading spaces and both cases of hex digits, all of which the
    // loader accepts.
    const std::string path = write_file("plain.kpl", "# comment\n\n  0a 0B 0c F\nff fe fd 0\n");
    const char *names[] = {"Black", "White"};
    palette_t *p = palette_create(2, names);
    // Cuts off the four characters of ".kpl". No file has the shortened name, so loading can only
    // succeed by appending the extension; the log line checked below names the full path.
    const std::string base = path.substr(0, path.size() - 4);
    ASSERT_EQ(palette_load(base.c_str(), p), 0);
    EXPECT_EQ(p->entries[0].red, 0x0a);
    EXPECT_EQ(p->entries[0].green, 0x0b);
    EXPECT_EQ(p->entries[0].blue, 0x0c);
    EXPECT_EQ(p->entries[0].dither, 0xf);
    EXPECT_EQ(p->entries[1].red, 0xff);
    EXPECT_EQ(p->entries[1].blue, 0xfd);
    EXPECT_STREQ(p->entries[0].name, "Black");
    EXPECT_STREQ(p->entries[1].name, "White");
    EXPECT_NE(new_log().find("Palette: Loading palette `" + path + "'.\n"), std::string::npos);
    palette_free(p);
}

// Colours are written as two upper-case hex digits and the dither as one, so 0x7f becomes 7F and
// 0xc becomes C. Names go out as comment lines, which the loader skips, so the round trip compares
// numbers only and loads into a palette without names.
TEST_F(PaletteFileTest, SaveWritesTheFormatAndLoadsBack)
{
    const char *names[] = {"Black", "Grey"};
    palette_t *p = palette_create(2, names);
    palette_set_entry(p, 0, 0, 0, 0, 0);
    palette_set_entry(p, 1, 0x80, 0x7f, 0xa0, 0xc);
    const std::string path = output_dir() + "/saved.kpl";
    ASSERT_EQ(palette_save(path.c_str(), p), 0);
    EXPECT_EQ(read_file(path),
              "#\n# Kelp Palette file\n#\n# Syntax:\n# Red Green Blue Dither\n#\n\n"
              "# Black\n00 00 00 0\n\n# Grey\n80 7F A0 C\n\n");
    palette_t *q = palette_create(2, nullptr);
    ASSERT_EQ(palette_load(path.c_str(), q), 0);
    for (unsigned int i = 0; i < 2; i++) {
        EXPECT_EQ(q->entries[i].red, p->entries[i].red);
        EXPECT_EQ(q->entries[i].green, p->entries[i].green);
        EXPECT_EQ(q->entries[i].blue, p->entries[i].blue);
        EXPECT_EQ(q->entries[i].dither, p->entries[i].dither);
    }
    EXPECT_EQ(palette_save("/nonexistent-dir/x.kpl", p), -1);
    palette_free(p);
    palette_free(q);
}

// With 3 entries the valid indices are 0 to 2, so 3 is the first one refused. A null palette is an
// error for palette_set_entry, while palette_free accepts it.
TEST(PaletteRecord, SetEntryChecksIndexAndPalette)
{
    palette_t *p = palette_create(3, nullptr);
    EXPECT_EQ(palette_set_entry(p, 2, 1, 2, 3, 4), 0);
    EXPECT_EQ(palette_set_entry(p, 3, 1, 2, 3, 4), -1);
    EXPECT_EQ(palette_set_entry(nullptr, 0, 1, 2, 3, 4), -1);
    palette_free(p);
    palette_free(nullptr);
}

// ---------------------------------------------------------------------------------------
// Generation

TEST(ColorGeneration, GammaOneIsIdentityAndClampsBelowZero)
{
    // Each row changes one thing: brightness 28 lifts 100 to 128, contrast 0.5 halves 100 to 50,
    // and -5 clamps to 0. The last row shows that full white stays at 255 with a gamma other than
    // 1.
    const struct {
        float x, gamma, bri, con, out;
    } cases[] = {
        {0.0f, 1.0f, 0.0f, 1.0f, 0.0f},   {128.0f, 1.0f, 0.0f, 1.0f, 128.0f},
        {255.0f, 1.0f, 0.0f, 1.0f, 255.0f}, {-5.0f, 1.0f, 0.0f, 1.0f, 0.0f},
        {100.0f, 1.0f, 28.0f, 1.0f, 128.0f}, {100.0f, 1.0f, 0.0f, 0.5f, 50.0f},
        {255.0f, 0.88f, 0.0f, 1.0f, 255.0f},
    };
    for (const auto &c : cases) {
        EXPECT_NEAR(video_gamma_correct(c.x, c.gamma, c.bri, c.con), c.out, 1e-3) << c.x;
    }
    // Gamma below 1 lifts the middle.
    EXPECT_GT(video_gamma_correct(128.0f, 0.88f, 0.0f, 1.0f), 128.0f);
}

// Without chroma all three channels equal the luminance. With cr at 300, red passes 255 and green
// falls below 0, so both clamp, while blue depends on cb, which is 0, and stays 128.
TEST(ColorGeneration, GreyOfLuminance128)
{
    video_ycbcr_color_t grey = {128.0f, 0.0f, 0.0f};
    uint8_t r, g, b;
    video_convert_yuv_to_rgb(&grey, 1.0f, 0.0f, 1.0f, 1.0f, &r, &g, &b);
    EXPECT_EQ(r, 128);
    EXPECT_EQ(g, 128);
    EXPECT_EQ(b, 128);
    // Strong chroma saturates and clamps at both ends.
    video_ycbcr_color_t red = {128.0f, 0.0f, 300.0f};
    video_convert_yuv_to_rgb(&red, 1.0f, 0.0f, 1.0f, 1.0f, &r, &g, &b);
    EXPECT_EQ(r, 255);
    EXPECT_EQ(g, 0);
    EXPECT_EQ(b, 128);
}

TEST(ColorGeneration, PalEmulationMixesOnlySmallPalettes)
{
    video_color_settings = {1000, 1000, 1000, 1000, 0, 667, 500, 1};
    std::vector<video_ycbcr_color_t> yuv(16);
    for (int i = 0; i < 16; i++) {
        // Sixteen different colours, with cb running from -30 to 30 and cr from 20 to -25, so an
        // entry mixed from the wrong pair doesn't pass unnoticed.
        yuv[i] = {static_cast<float>(i * 16), static_cast<float>(i * 4 - 30),
                  static_cast<float>(20 - i * 3)};
    }
    palette_t *plain = video_palette_from_ycbcr(yuv.data(), 16);
    EXPECT_EQ(plain->num_entries, 16u);

    video_color_settings.pal_emulation = 1;
    palette_t *mixed = video_palette_from_ycbcr(yuv.data(), 16);
    ASSERT_EQ(mixed->num_entries, 256u);
    for (int i : {0, 3, 15}) {
        for (int j : {0, 7, 15}) {
            // Entry i * 16 + j takes its luminance from j alone and its chroma from the mean of i
            // and j. For i = 3 and j = 7 that is entry 55: y = 112, cb = (-18 - 2) / 2 = -10, cr =
            // (11 - 1) / 2 = 5.
            video_ycbcr_color_t m = {yuv[j].y, (yuv[i].cb + yuv[j].cb) * 0.5f,
                                     (yuv[i].cr + yuv[j].cr) * 0.5f};
            uint8_t r, g, b;
            video_convert_yuv_to_rgb(&m, 1.0f, 0.0f, 1.0f, 1.0f, &r, &g, &b);
            const palette_entry_t &e = mixed->entries[i * 16 + j];
            EXPECT_EQ(e.red, r);
            EXPECT_EQ(e.green, g);
            EXPECT_EQ(e.blue, b);
        }
    }
    // Entry j * 16 + j is colour j itself.
    EXPECT_EQ(mixed->entries[7 * 16 + 7].red, plain->entries[7].red);

    // Emulation is still on here, yet 256 colours stay 256 entries instead of becoming 256 * 256
    // pairs.
    std::vector<video_ycbcr_color_t> big(256, video_ycbcr_color_t{50.0f, 0.0f, 0.0f});
    palette_t *dtv = video_palette_from_ycbcr(big.data(), 256);
    EXPECT_EQ(dtv->num_entries, 256u);
    EXPECT_EQ(dtv->entries[200].red, 50);
    palette_free(plain);
    palette_free(mixed);
    palette_free(dtv);
    // video_color_settings is global, so the switch is set back for tests that run later in the
    // same process.
    video_color_settings.pal_emulation = 0;
}

TEST(ColorGeneration, PalBlurWeights)
{
    static video_render_config_t config;
    video_ycbcr_color_t yuv[1] = {{100.0f, 10.0f, -20.0f}};
    // The weights are out of 256: side = blur * 64 / 1000 and centre = 256 - 2 * side, so a blur
    // of 500 gives 32 and 192. Two sides and the centre always add up to 256, which keeps the
    // brightness of a flat area.
    const struct {
        int blur, side, centre;
    } cases[] = {{0, 0, 256}, {500, 32, 192}, {1000, 64, 128}};
    for (const auto &c : cases) {
        video_color_settings.pal_blur = c.blur;
        video_color_settings.color_saturation = 1000;
        video_render_build_ycbcr_tables(&config, yuv, 1);
        // The tables hold fixed-point values scaled by 256: luminance 100 becomes 25600 before its
        // weight, cb 10 becomes 2560 and cr -20 becomes -5120. The blur weights don't touch the
        // chroma tables.
        EXPECT_EQ(config.color_tables.ytableh[0], 25600 * c.side) << c.blur;
        EXPECT_EQ(config.color_tables.ytablel[0], 25600 * c.centre) << c.blur;
        EXPECT_EQ(config.color_tables.cbtable[0], 2560);
        EXPECT_EQ(config.color_tables.crtable[0], -5120);
    }
    video_color_settings.pal_blur = 500;
}

TEST(ColorGeneration, GammaTablesOrTheRawChannelBits)
{
    video_color_settings = {1000, 1000, 1000, 1000, 0, 500, 500, 1};
    // Gives each channel value its own bits in the pixel, red from bit 16, green from bit 8 and
    // blue from bit 0. This comes before video_render_initraw, which builds the gamma tables from
    // these entries.
    for (unsigned int i = 0; i < 256; i++) {
        video_render_setrawrgb(i, i << 16, i << 8, i);
    }
    video_render_initraw();
    // The tables are indexed by value + 256, so that sums from -256 to 511 can be looked up
    // without a range check. Index 356 therefore stands for 100.
    EXPECT_EQ(video_gamma_red[256 + 100], 100u << 16);
    EXPECT_EQ(video_gamma_green[256 + 100], 100u << 8);
    EXPECT_EQ(video_gamma_blue[256 + 100], 100u);
    EXPECT_EQ(video_gamma_blue[0], 0u);              // -256
    EXPECT_EQ(video_gamma_blue[767], 255u);          // 511 clamps to 255
    EXPECT_EQ(video_gamma_blue_shade[256 + 100], 50u);  // scaled by the shade
}

}  // namespace
