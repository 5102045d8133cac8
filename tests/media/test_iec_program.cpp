// The line-level IEC device end to end: sorrel-bench boots the free replacement ROMs, whose
// serial routines are their own (no KERNAL trap fits them), with the program's own options
// after "--" attaching a disk image made here to unit 8 and putting unit 8 on the lines.
// What the KERNAL and BASIC make of the disk is read off the printed screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/resources.h"
#include "media/attach.h"
#include "media/diskimage/diskimage.h"
#include "media/serial/serial.h"
#include "media/vdrive/vdrive.h"
#include "support/process.h"
#include "support/tempdir.h"
#include "support/testdata.h"
#include "vdrive_fixture.h"

using namespace vdrive_test;

namespace {

// A BASIC program of the given lines ("10 PRINT" style text is not tokenised: each line is
// its number and the bytes given), loaded at $0801.
std::vector<uint8_t> basic_program(const std::vector<std::pair<uint16_t, std::vector<uint8_t>>> &lines)
{
    std::vector<uint8_t> p = {0x01, 0x08};
    uint16_t address = 0x0801;
    for (const auto &[number, body] : lines) {
        const uint16_t next = static_cast<uint16_t>(address + 4 + body.size() + 1);
        p.insert(p.end(), {static_cast<uint8_t>(next & 0xff), static_cast<uint8_t>(next >> 8),
                           static_cast<uint8_t>(number & 0xff), static_cast<uint8_t>(number >> 8)});
        p.insert(p.end(), body.begin(), body.end());
        p.push_back(0);
        address = next;
    }
    p.push_back(0);
    p.push_back(0);
    return p;
}

// 10 PRINT"HELLO"
std::vector<uint8_t> hello_program(void)
{
    std::vector<uint8_t> body = {0x99, '"', 'H', 'E', 'L', 'L', 'O', '"'};
    return basic_program({{10, body}});
}

// REM lines up to exactly 100 blocks of 254 bytes.
std::vector<uint8_t> hundred_block_program(void)
{
    std::vector<std::pair<uint16_t, std::vector<uint8_t>>> lines;
    size_t size = 2 + 2;
    uint16_t number = 1;
    while (size + 5 + 200 <= 100 * 254) {
        std::vector<uint8_t> body(200, 'A');
        body[0] = 0x8f;  // REM
        lines.push_back({number++, body});
        size += 5 + body.size();
    }
    std::vector<uint8_t> body(100 * 254 - size - 5, 'B');
    body[0] = 0x8f;
    lines.push_back({number, body});
    return basic_program(lines);
}

class IecProgram : public VdriveFixture {
protected:
    temp_dir scratch;
    fs::path image;

    void SetUp() override
    {
        SKIP_WITHOUT_TESTDATA();
        VdriveFixture::SetUp();
        image = scratch / "disk.d64";
        format_image(image, DISK_IMAGE_TYPE_D64);
        ASSERT_EQ(file_system_attach_disk(8, image.c_str()), 0);
        ASSERT_EQ(save(8, "HELLO", hello_program()), 0);
        ASSERT_EQ(save(8, "BIG", hundred_block_program()), 0);
        file_system_detach_disk(8);
    }

    // The screen and the speed line after the frames, the text typed halfway.
    std::vector<std::string> boot(const std::string &typed, int frames, const std::vector<std::string> &options,
                                  const std::string &until = "", std::string *timing = nullptr)
    {
        const fs::path roms = testdata_path("open-roms");
        std::vector<std::string> args = {std::string(SORREL_BIN_DIR) + "/sorrel-bench", "boot",
                                         "--kernal", (roms / "kernal_generic.rom").string(),
                                         "--basic", (roms / "basic_generic.rom").string(),
                                         "--chargen", (roms / "chargen_openroms.rom").string(),
                                         "--frames", std::to_string(frames), "--type", typed};
        if (!until.empty()) {
            args.insert(args.end(), {"--until", until});
        }
        args.push_back("--");
        args.insert(args.end(), options.begin(), options.end());
        const program_result r = run_program(args, 120000, {"XDG_DATA_HOME=" + (scratch / "data").string()});
        EXPECT_EQ(r.status, 0) << r.output;
        std::vector<std::string> screen;
        size_t at = 0;
        while (at < r.output.size()) {
            size_t end = r.output.find('\n', at);
            if (end == std::string::npos) {
                end = r.output.size();
            }
            std::string line = r.output.substr(at, end - at);
            at = end + 1;
            if (line.rfind("boot: ", 0) == 0 || line.rfind("until: ", 0) == 0) {
                if (timing != nullptr) {
                    *timing += line + "\n";
                }
                continue;
            }
            while (!line.empty() && line.back() == ' ') {
                line.pop_back();
            }
            screen.push_back(line);
        }
        return screen;
    }

    static bool shows(const std::vector<std::string> &screen, const std::string &line)
    {
        for (const std::string &l : screen) {
            if (l == line) {
                return true;
            }
        }
        return false;
    }

    static std::string dump(const std::vector<std::string> &screen)
    {
        std::string s;
        for (const std::string &l : screen) {
            s += "|" + l + "\n";
        }
        return s;
    }
};

} // namespace

TEST_F(IecProgram, DirectoryListing)
{
    const auto screen = boot("LOAD\"$\",8\\rLIST\\r", 400, {"-8", image.string(), "-iecdevice8"});
    EXPECT_TRUE(shows(screen, "0 \"TEST DISK       \" AB 2A")) << dump(screen);
    EXPECT_TRUE(shows(screen, "1    \"HELLO\"            PRG")) << dump(screen);
    EXPECT_TRUE(shows(screen, "100  \"BIG\"              PRG")) << dump(screen);
    EXPECT_TRUE(shows(screen, "563 BLOCKS FREE.")) << dump(screen);
}

TEST_F(IecProgram, LoadAndListAProgram)
{
    const auto screen = boot("LOAD\"HELLO\",8\\rLIST\\r", 400, {"-8", image.string(), "-iecdevice8"});
    EXPECT_TRUE(shows(screen, "10 PRINT\"HELLO\"")) << dump(screen);
}

// Without the line-level device nothing answers the free KERNAL on unit 8.
TEST_F(IecProgram, NoDeviceOnTheLinesIsNotPresent)
{
    const auto screen = boot("LOAD\"HELLO\",8\\r", 300, {"-8", image.string()});
    EXPECT_TRUE(shows(screen, "?DEVICE NOT PRESENT ERROR")) << dump(screen);
}

// A SAVE to the image attached read-only: the drive's error channel, read with the KERNAL's
// own "@", says so, and the image file stays as it was.
TEST_F(IecProgram, SaveToAReadOnlyImageReportsTheError)
{
    const std::vector<uint8_t> before = file_bytes(image);
    const auto screen = boot("LOAD\"HELLO\",8\\rSAVE\"NEW\",8\\r@\\r", 700,
                             {"-attach8ro", "-8", image.string(), "-iecdevice8"});
    EXPECT_TRUE(shows(screen, "26,WRITE PROTECT ON,00,00")) << dump(screen);
    EXPECT_EQ(file_bytes(image), before);
}

// A 100-block program arrives whole; the benchmark's lines give the emulated and the host
// time of the load.
TEST_F(IecProgram, LoadsAHundredBlockProgram)
{
    const std::vector<uint8_t> program = hundred_block_program();
    char loaded[64];
    std::snprintf(loaded, sizeof loaded, "LOADING FROM $0801 TO $%04X", 0x0801 + static_cast<unsigned int>(program.size()) - 2);
    std::string timing;
    const auto screen = boot("LOAD\"BIG\",8\\r", 6000, {"-8", image.string(), "-iecdevice8"}, "TO $", &timing);
    size_t at = 0;
    while (at < screen.size() && screen[at] != loaded) {
        at++;
    }
    ASSERT_LT(at + 1, screen.size()) << dump(screen);
    EXPECT_EQ(screen[at + 1], "READY.") << dump(screen);
    EXPECT_NE(timing.find("until: `TO $' after "), std::string::npos) << timing;
    std::printf("%s", timing.c_str());
}
