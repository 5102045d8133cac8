// The real program in console mode plays through SDL's audio, which needs no window: with no
// device named, "dx" opens on SDL's dummy driver (every test process and the programs it
// starts have SDL_AUDIODRIVER=dummy), plays the KERNAL's tone and closes at the end.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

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

TEST(SoundConsole, WithoutAWindowTheSoundPlaysThroughSdl)
{
#ifndef HAVE_SDL2
    GTEST_SKIP() << "built without SDL2";
#endif
    temp_dir dir;
    const fs::path log = dir / "sorrel.log";
    const std::vector<std::string> args = {
        std::string(SORREL_BIN_DIR) + "/sorrel", "-console", "-logfile", "-", "-kernal", rom("sid_tone").string(),
        "-basic", rom("firstlight_basic").string(), "-chargen", rom("firstlight_chargen").string(),
        "-c64dtvromimage", ""};
    const pid_t pid = spawn_program(args,
                                    { "XDG_CONFIG_HOME=" + (dir / "home" / "config").string(),
                                      "XDG_DATA_HOME=" + (dir / "home" / "data").string(),
                                      "SDL_AUDIODRIVER=dummy" },
                                    log.string());
    ASSERT_GT(pid, 0);
    child_guard program(pid);
    EXPECT_TRUE(poll_until([&] { return text_of(log).find("Sound: Opened device `dx'") != std::string::npos; },
                           20000, 50))
        << text_of(log);
    kill(pid, SIGTERM);
    ASSERT_NE(program.wait(10000), -1) << text_of(log);
    const std::string text = text_of(log);
    EXPECT_NE(text.find("Sound: dx: SDL audio (dummy), 22050 Hz, 16-bit, 1 channel"), std::string::npos) << text;
    EXPECT_EQ(text.find("did not open"), std::string::npos) << text;
    EXPECT_NE(text.find("Sound: Closing device `dx'"), std::string::npos) << text;
}
