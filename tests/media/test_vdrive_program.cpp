// The real program with a disk image on the command line: "sorrel -8 IMAGE" attaches the
// image and says so in its log; our test KERNAL, fed through "-keybuf", writes a file with
// PRINT# and closes it, and leaves another open; after the program has ended on SIGTERM the
// image file holds both, closed, with what was written.
#include <gtest/gtest.h>

#include <signal.h>

#include <string>
#include <vector>

#include "support/process.h"
#include "support/tempdir.h"
#include "vdrive_fixture.h"

using namespace vdrive_test;

namespace {

fs::path rom(const std::string &name) { return fs::path(SORREL_BUILD_DIR) / "roms" / (name + ".bin"); }

// The entry of the file named in a D64's first directory sector; empty when there is none.
std::vector<uint8_t> entry_of(const std::vector<uint8_t> &image, const std::string &name)
{
    if (image.size() < 683 * 256) {
        return {};
    }
    const std::vector<uint8_t> dir = d64_sector(image, 18, 1);
    for (unsigned int slot = 0; slot < 8; slot++) {
        const uint8_t *e = &dir[slot * 32];
        if (e[2] != 0 && std::string(reinterpret_cast<const char *>(e + 5), name.size()) == name
            && (name.size() == 16 || e[5 + name.size()] == 0xa0)) {
            return std::vector<uint8_t>(e, e + 32);
        }
    }
    return {};
}

std::string file_text(const std::vector<uint8_t> &image, const std::vector<uint8_t> &entry)
{
    const std::vector<uint8_t> block = d64_sector(image, entry[3], entry[4]);
    return std::string(block.begin() + 2, block.begin() + block[1] + 1);
}

} // namespace

TEST(VdriveProgram, AttachedImageKeepsWhatWasWritten)
{
    temp_dir dir;
    const fs::path image = dir / "work.d64";
    format_image(image, DISK_IMAGE_TYPE_D64);
    const fs::path log = dir / "sorrel.log";
    const fs::path output = dir / "output.txt";
    const std::string typed = "OPEN 2,8,2,\"DATA,S,W\"\\0dPRINT#2,\"HELLO\"\\0dCLOSE 2\\0d"
                              "OPEN 3,8,3,\"LEFT,S,W\"\\0dPRINT#3,\"STILL OPEN\"\\0d"
                              "OPEN 4,8,4,\"MARK,S,W\"\\0d";
    const std::vector<std::string> args = {
        std::string(SORREL_BIN_DIR) + "/sorrel", "-console", "-warp", "-logfile", log.string(),
        "-kernal", rom("serial_kernal").string(), "-basic", rom("firstlight_basic").string(),
        "-chargen", rom("firstlight_chargen").string(), "-c64dtvromimage", "",
        "-8", image.string(), "-keybuf", typed };
    const pid_t pid = spawn_program(args,
                                    { "XDG_CONFIG_HOME=" + (dir / "home" / "config").string(),
                                      "XDG_DATA_HOME=" + (dir / "home" / "data").string() },
                                    output.string());
    ASSERT_GT(pid, 0);
    child_guard program(pid);

    // The last command opens MARK: its entry is in the directory at once.
    const bool typed_all = poll_until([&] { return !entry_of(file_bytes(image), "MARK").empty(); }, 30000, 50);
    kill(pid, SIGTERM);
    EXPECT_NE(program.wait(20000), -1) << "the program did not end on SIGTERM";
    const std::string logged_text = text_of(file_bytes(log));
    ASSERT_TRUE(typed_all) << logged_text << text_of(file_bytes(output));

    EXPECT_NE(logged_text.find("VDrive: Unit 8: D64 disk image attached: " + image.string() + "."), std::string::npos)
        << logged_text;
    EXPECT_NE(logged_text.find("VDrive: Unit 8: D64 disk image detached: " + image.string() + "."), std::string::npos)
        << logged_text;

    const std::vector<uint8_t> disk = file_bytes(image);
    const std::vector<uint8_t> data = entry_of(disk, "DATA");
    ASSERT_FALSE(data.empty());
    EXPECT_EQ(data[2], 0x81);  // a closed SEQ file
    EXPECT_EQ(file_text(disk, data), "HELLO\r");
    const std::vector<uint8_t> left = entry_of(disk, "LEFT");
    ASSERT_FALSE(left.empty());
    EXPECT_EQ(left[2], 0x81);  // closed when the program ended
    EXPECT_EQ(file_text(disk, left), "STILL OPEN\r");
}
