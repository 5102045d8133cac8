// First light: the whole machine, started by the main program with the free replacement
// KERNAL, BASIC and character ROMs (no flash image, so they are copied into flash), boots
// to BASIC's READY prompt, runs a line typed through the keyboard buffer, and saves the
// frame as a PNG. Everything is judged by what the screen memory shows.

#include <gtest/gtest.h>


#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/main.h"
#include "framework/traps.h"
#include "machine/c64dtvmem.h"
#include "machine/kbdbuf.h"
#include "machine/machine.h"
#include "machine/maincpu.h"
#include "machine/mem.h"
#include "support/argv.h"
#include "support/machine_start.h"
#include "support/tempdir.h"
#include "support/testdata.h"
#include "support/testfiles.h"
#include "video/gfxoutput/screenshot.h"
#include "video/vicii/vicii.h"

namespace fs = std::filesystem;

namespace {

const fs::path open_roms = testdata_path("open-roms");

fs::path output_dir() { return test_output_dir("first_light"); }

// The screen as 25 lines of 40 characters: letters, digits and punctuation as themselves,
// anything else (reversed cells, graphics) as '.'.
std::vector<std::string> screen_lines(void)
{
    uint16_t base = 0;
    uint8_t rows = 0;
    uint8_t columns = 0;
    c64dtvmem_get_screen_parameters(&base, &rows, &columns);
    std::vector<std::string> lines;
    for (unsigned int r = 0; r < rows; r++) {
        std::string line;
        for (unsigned int c = 0; c < columns; c++) {
            const uint8_t code = mem_ram[(base + r * columns + c) & 0xffff];
            char ch = '.';
            if (code == 0) {
                ch = '@';
            } else if (code <= 26) {
                ch = static_cast<char>('A' + code - 1);
            } else if (code == 27 || code == 29) {
                ch = code == 27 ? '[' : ']';
            } else if (code >= 32 && code < 64) {
                ch = static_cast<char>(code);
            }
            line += ch;
        }
        lines.push_back(line);
    }
    return lines;
}

std::string screen_dump(void)
{
    std::string s;
    for (const std::string &line : screen_lines()) {
        s += "|" + line + "|\n";
    }
    return s;
}

// The first line at or after `from` that starts with `text` (trailing blanks of the line
// ignored), or -1.
int find_line(const std::string &text, int from = 0)
{
    const std::vector<std::string> lines = screen_lines();
    for (int i = from; i < static_cast<int>(lines.size()); i++) {
        if (lines[i].compare(0, text.size(), text) == 0) {
            return i;
        }
    }
    return -1;
}

uint32_t cycles_per_second(void) { return static_cast<uint32_t>(machine_get_cycles_per_second()); }

void run_seconds(double seconds) { maincpu_test_run(static_cast<uint32_t>(seconds * cycles_per_second()), UINT32_MAX); }

// The CPU loop's entry, connected to the machine as the main CPU's own loop connects it,
// with the reset it starts with; then the main program returns and the tests drive the CPU.
void loop_entry(void)
{
    machine_start_cpu_loop();
}

class FirstLight : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!testdata_present()) {
            return;
        }
        const fs::path home = process_temp_dir("home");
        setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
        std::vector<std::string> args = {"sorrel",   "-console",
                                         "-warp",    "-kernal",
                                         (open_roms / "kernal_generic.rom").string(),
                                         "-basic",   (open_roms / "basic_generic.rom").string(),
                                         "-chargen", (open_roms / "chargen_openroms.rom").string(),
                                         "-c64dtvromimage", ""};
        std::vector<char *> argv = argv_of(args);
        main_set_cpu_loop(loop_entry);
        started = main_program(static_cast<int>(args.size()), argv.data()) == 0;
    }

    void SetUp() override
    {
        SKIP_WITHOUT_TESTDATA();
        ASSERT_TRUE(started) << "the main program did not start the machine";
    }

    static bool started;
};

bool FirstLight::started = false;

// The first line below `line` that is not blank, or -1.
int next_text_line(int line)
{
    const std::vector<std::string> lines = screen_lines();
    for (int i = line + 1; i < static_cast<int>(lines.size()); i++) {
        if (lines[i].find_first_not_of(' ') != std::string::npos) {
            return i;
        }
    }
    return -1;
}

// Types a line, gives BASIC a second, and returns the screen line that shows it, or -1.
int type_line(const std::string &text, int below)
{
    if (kbdbuf_feed((text + "\r").c_str()) != 0) {
        return -1;
    }
    run_seconds(1.0);
    return find_line(text, below + 1);
}

// One boot for the whole scenario, in the order a person would do it.
TEST_F(FirstLight, BootsToReadyRunsTypedLinesAndSavesTheFrame)
{
    run_seconds(3.0);
    const int ready = find_line("READY.");
    ASSERT_GE(ready, 0) << "no READY. after three seconds:\n" << screen_dump();

    // The sum. The free BASIC of this build has no numbers yet and answers with its own
    // error for any numeric expression; a BASIC that has them must show " 4".
    const int sum = type_line("PRINT 2+2", ready);
    ASSERT_GE(sum, 0) << "the typed line is not on the screen:\n" << screen_dump();
    const int answer = next_text_line(sum);
    ASSERT_GE(answer, 0) << "no answer below the typed line:\n" << screen_dump();
    const std::string answer_text = screen_lines()[answer];
    if (answer_text.rfind("?NOT IMPLEMENTED ERROR", 0) == 0) {
        std::printf("note: this BASIC has no numbers; it answered \"%s\"\n", answer_text.c_str());
    } else {
        EXPECT_EQ(answer, sum + 1) << screen_dump();
        EXPECT_EQ(answer_text.compare(0, 3, " 4 "), 0) << "no ` 4' below the typed line:\n" << screen_dump();
    }
    const int ready2 = find_line("READY.", answer + 1);
    ASSERT_GE(ready2, 0) << "no READY. after the answer:\n" << screen_dump();

    // A line every BASIC answers the same way: the text appears on the next line.
    const int print = type_line("PRINT \"FIRST LIGHT\"", ready2);
    ASSERT_GE(print, 0) << "the typed line is not on the screen:\n" << screen_dump();
    EXPECT_EQ(find_line("FIRST LIGHT ", print + 1), print + 1) << screen_dump();
    EXPECT_GE(find_line("READY.", print + 2), print + 2) << screen_dump();
    EXPECT_EQ(kbdbuf_queue_length(), 0);

    // A little more time so that whole frames with the result have been drawn.
    run_seconds(0.2);
    const fs::path png = output_dir() / "first_light.png";
    fs::remove(png);
    ASSERT_NE(vicii_get_canvas(), nullptr);
    ASSERT_EQ(screenshot_save("PNG", png.c_str(), vicii_get_canvas()), 0);
    std::ifstream f(png, std::ios::binary);
    char sig[8] = {};
    f.read(sig, sizeof sig);
    EXPECT_EQ(std::memcmp(sig, "\x89PNG\r\n\x1a\n", 8), 0) << png;
    EXPECT_GT(fs::file_size(png), 1000u) << png;
    std::printf("screenshot: %s\n%s", png.c_str(), screen_dump().c_str());
}

}  // namespace
