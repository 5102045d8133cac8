// First light: the whole machine, started by the main program with the free replacement
// KERNAL, BASIC and character ROMs (no flash image, so they are copied into flash), boots
// to BASIC's READY prompt, runs a line typed through the keyboard buffer, and saves the
// frame as a PNG. Everything is judged by what the screen memory shows.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "machine/kbdbuf.h"
#include "support/machine_harness.h"
#include "support/testdata.h"
#include "support/testfiles.h"
#include "video/gfxoutput/screenshot.h"
#include "video/vicii/vicii.h"

namespace fs = std::filesystem;

namespace {

fs::path output_dir() { return test_output_dir("first_light"); }

class FirstLight : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!testdata_present()) {
            return;
        }
        harness_home();
        started = harness_boot(harness_args({.roms = free_roms()}));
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
    if (!type_text(text + "\r")) {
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
