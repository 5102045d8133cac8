// The real program in console mode plays through SDL's audio, which needs no window: with no
// device named, "dx" opens on SDL's dummy driver (every test process and the programs it
// starts have SDL_AUDIODRIVER=dummy), plays the KERNAL's tone and closes at the end. When SDL
// tries ALSA and ALSA fails, ALSA's complaints go to the debug output, not standard error.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <sstream>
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

// ALSA writes its errors to standard error unless a handler takes them. An ALSA set-up of
// the test's own names a card that is not there, so ALSA fails alike on every machine (and
// none plays a sound); with SORREL_DEBUG_STDERR the debug output comes to the same place.
TEST(SoundConsole, AlsaErrorsGoToTheDebugOutputAndNotStandardError)
{
#ifndef HAVE_SDL2
    GTEST_SKIP() << "built without SDL2";
#endif
    temp_dir dir;
    const fs::path alsa_conf = dir / "asound.conf";
    std::ofstream(alsa_conf) << "pcm.!default {\n  type hw\n  card \"sorrel_no_such_card\"\n}\n";
    const fs::path log = dir / "sorrel.log";
    const std::vector<std::string> args = {
        std::string(SORREL_BIN_DIR) + "/sorrel", "-console", "-logfile", "-", "-kernal", rom("sid_tone").string(),
        "-basic", rom("firstlight_basic").string(), "-chargen", rom("firstlight_chargen").string(),
        "-c64dtvromimage", ""};
    const pid_t pid = spawn_program(args,
                                    { "XDG_CONFIG_HOME=" + (dir / "home" / "config").string(),
                                      "XDG_DATA_HOME=" + (dir / "home" / "data").string(),
                                      "SDL_AUDIODRIVER=alsa", "ALSA_CONFIG_PATH=" + alsa_conf.string(),
                                      "SORREL_DEBUG_STDERR=1" },
                                    log.string());
    ASSERT_GT(pid, 0);
    child_guard program(pid);
    // dx and wmm fail on ALSA; the next device takes over.
    EXPECT_TRUE(poll_until([&] { return text_of(log).find("Sound: Opened device `dummy'") != std::string::npos; },
                           20000, 50))
        << text_of(log);
    kill(pid, SIGTERM);
    ASSERT_NE(program.wait(10000), -1) << text_of(log);
    const std::string text = text_of(log);
    if (text.find("ALSA") == std::string::npos) {
        GTEST_SKIP() << "SDL here has no ALSA driver";
    }
    std::istringstream lines(text);
    int routed = 0;
    for (std::string line; std::getline(lines, line);) {
        EXPECT_NE(line.rfind("ALSA lib", 0), 0u) << line;
        routed += line.rfind("*** ALSA: ", 0) == 0 && line.find("sorrel_no_such_card") != std::string::npos;
    }
    EXPECT_GT(routed, 0) << text;
}
