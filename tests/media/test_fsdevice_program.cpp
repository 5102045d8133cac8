// The real program with a host folder as unit 8 ("sorrel -fs8 FOLDER"): our test KERNAL, fed
// through "-keybuf", loads the listing and saves it, loads a P00 program and saves it again,
// and makes a folder with a command; the folder then holds what the machine saw.
#include <gtest/gtest.h>

#include <signal.h>

#include <string>
#include <vector>

#include "support/process.h"
#include "support/tempdir.h"
#include "support/p00file.h"
#include "vdrive_fixture.h"

using namespace vdrive_test;

namespace {

fs::path rom(const std::string &name) { return fs::path(SORREL_BUILD_DIR) / "roms" / (name + ".bin"); }

// A P00 file's data, without its header; empty when it is too short to be one.
std::vector<uint8_t> p00_data(const fs::path &p)
{
    const std::vector<uint8_t> bytes = file_bytes(p);
    return bytes.size() < 26 ? std::vector<uint8_t>() : std::vector<uint8_t>(bytes.begin() + 26, bytes.end());
}

} // namespace

TEST(FsDeviceProgram, DirectoryLoadAndSaveOnAHostFolder)
{
    temp_dir top;
    const fs::path folder = top.make("disk");
    std::vector<uint8_t> game = { 0x01, 0x08 };
    for (int i = 0; i < 500; i++) {
        game.push_back(static_cast<uint8_t>(i * 3));
    }
    write_file(folder / "GAME.P00", p00_file("GAME", game));
    write_file(folder / "readme.txt", bytes_of("HELLO"));

    const fs::path log = top / "sorrel.log";
    const fs::path output = top / "output.txt";
    const std::string typed = "LOAD\"$\",8\\0dSAVE\"DIR\",8\\0dLOAD\"GAME\",8\\0dSAVE\"COPY\",8\\0d"
                              "OPEN 15,8,15,\"MD:SUB\"\\0dCLOSE 15\\0d";
    const std::vector<std::string> args = {
        std::string(SORREL_BIN_DIR) + "/sorrel", "-console", "-warp", "-logfile", log.string(),
        "-kernal", rom("serial_kernal").string(), "-basic", rom("firstlight_basic").string(),
        "-chargen", rom("firstlight_chargen").string(), "-c64dtvromimage", "",
        "-fs8", folder.string(), "-keybuf", typed };
    const pid_t pid = spawn_program(args,
                                    { "XDG_CONFIG_HOME=" + (top / "home" / "config").string(),
                                      "XDG_DATA_HOME=" + (top / "home" / "data").string() },
                                    output.string());
    ASSERT_GT(pid, 0);
    child_guard program(pid);
    const bool done = poll_until([&] { return fs::is_directory(folder / "SUB") || fs::is_directory(folder / "sub"); },
                                 30000, 50);
    kill(pid, SIGTERM);
    EXPECT_NE(program.wait(20000), -1) << "the program did not end on SIGTERM";
    ASSERT_TRUE(done) << text_of(file_bytes(log)) << text_of(file_bytes(output));

    // The folder as the machine listed it: saved from $0801 behind its load address.
    const std::vector<uint8_t> dir = p00_data(folder / "DIR.P00");
    ASSERT_GT(dir.size(), 2u);
    EXPECT_EQ(dir[0], 0x01);
    EXPECT_EQ(dir[1], 0x08);
    const std::vector<uint8_t> listing = { 0x01, 0x04 };
    std::vector<uint8_t> as_listed = listing;
    as_listed.insert(as_listed.end(), dir.begin() + 2, dir.end());
    const std::string text = text_of(as_listed);
    EXPECT_NE(text.find("\"GAME\"             PRG"), std::string::npos) << text;
    EXPECT_NE(text.find("\"README.TXT\"       PRG"), std::string::npos) << text;
    EXPECT_NE(text.find("BLOCKS FREE."), std::string::npos) << text;
    EXPECT_EQ(text.find("\"DIR\""), std::string::npos) << text;  // listed before it was saved

    EXPECT_EQ(p00_data(folder / "COPY.P00"), game);
    EXPECT_EQ(file_bytes(folder / "GAME.P00"), p00_file("GAME", game));
}
