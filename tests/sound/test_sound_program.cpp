// The real program records what the machine plays: "sorrel -console -sounddev wav -soundarg
// FILE" with a KERNAL of ours that plays a 440 Hz triangle on voice 1, stopped after a few
// seconds as a user stops it; the file is a complete WAV file of that tone.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "framework/util.h"
#include "support/process.h"
#include "support/tempdir.h"
#include "support/testfiles.h"

namespace fs = std::filesystem;

namespace {

fs::path rom(const std::string &name)
{
    return fs::path(SORREL_BUILD_DIR) / "roms" / (name + ".bin");
}

std::string text_of(const fs::path &file)
{
    const std::vector<uint8_t> d = read_file(file);
    return std::string(d.begin(), d.end());
}

} // namespace

TEST(SoundProgram, SounddevWavRecordsThePlayedToneAsACompleteFile)
{
    temp_dir dir;
    const fs::path wav = dir / "tone.wav";
    const fs::path log = dir / "sorrel.log";
    const std::vector<std::string> args = {
        std::string(SORREL_BIN_DIR) + "/sorrel", "-console", "-logfile", "-", "-sounddev", "wav", "-soundarg",
        wav.string(), "-kernal", rom("sid_tone").string(), "-basic", rom("firstlight_basic").string(), "-chargen",
        rom("firstlight_chargen").string(), "-c64dtvromimage", ""};
    const pid_t pid = spawn_program(args,
                                    { "XDG_CONFIG_HOME=" + (dir / "home" / "config").string(),
                                      "XDG_DATA_HOME=" + (dir / "home" / "data").string() },
                                    log.string());
    ASSERT_GT(pid, 0);
    child_guard program(pid);
    // Two seconds of sound, within a deadline.
    EXPECT_TRUE(poll_until([&] { return fs::exists(wav) && fs::file_size(wav) >= 44 + 2 * 22050 * 2; }, 20000, 50))
        << text_of(log);
    kill(pid, SIGTERM);
    ASSERT_NE(program.wait(10000), -1) << text_of(log);
    EXPECT_NE(text_of(log).find("Sound: Opened device `wav', speed 22050Hz"), std::string::npos) << text_of(log);
    EXPECT_NE(text_of(log).find("Sound: Closing device `wav'"), std::string::npos) << text_of(log);

    const std::vector<uint8_t> d = read_file(wav);
    ASSERT_GT(d.size(), 44u + 2u * 22050u * 2u);
    const uint8_t header[44] = { 'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
                                 1, 0, 1, 0, 0x22, 0x56, 0, 0, 0x44, 0xac, 0, 0, 2, 0, 16, 0, 'd', 'a', 't', 'a' };
    for (size_t i = 0; i < 40; i++) {
        if (i < 4 || i >= 8) {
            EXPECT_EQ(d[i], header[i]) << "header byte " << i;
        }
    }
    EXPECT_EQ(util_le_buf4_to_uint(&d[4]), d.size() - 8);  // complete: the sizes match the file
    EXPECT_EQ(util_le_buf4_to_uint(&d[40]), d.size() - 44);

    // The samples after the first tenth of a second (the set-up of the first frames).
    std::vector<int16_t> s;
    for (size_t at = 44 + 2 * 2205; at + 1 < d.size(); at += 2) {
        s.push_back(static_cast<int16_t>(util_le_buf_to_u16(&d[at])));
    }
    double mean = 0;
    for (int16_t v : s) {
        mean += v;
    }
    mean /= static_cast<double>(s.size());
    std::vector<size_t> up;
    for (size_t i = 1; i < s.size(); i++) {
        if (s[i - 1] < mean && s[i] >= mean) {
            up.push_back(i);
        }
    }
    ASSERT_GE(up.size(), 100u);
    const double hz = static_cast<double>(up.size() - 1) * 22050 / static_cast<double>(up.back() - up.front());
    EXPECT_NEAR(hz, 440.0, 4.4);
}
