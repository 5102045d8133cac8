// A movie of the real machine with sound: the main program boots a KERNAL of ours that
// plays a 440 Hz triangle, the screenshot front end starts a movie of the VIC-II's canvas
// (its audio as uncompressed PCM), the machine runs, and the file holds a video stream and an
// audio stream of that tone, as FFmpeg's own libraries read it back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/main.h"
#include "framework/resources.h"
#include "machine/machine.h"
#include "machine/maincpu.h"
#include "platform/system/sys.h"
#include "video/gfxoutput/screenshot.h"
#include "video/vicii/vicii.h"
#include "support/argv.h"
#include "support/logcapture.h"
#include "support/machine_start.h"
#include "support/moviefile.h"
#include "support/testfiles.h"

namespace fs = std::filesystem;

namespace {

fs::path rom(const char *name)
{
    return fs::path(SORREL_BUILD_DIR) / "roms" / (std::string(name) + ".bin");
}

void loop_entry(void)
{
    machine_start_cpu_loop();
}

void run_frames(int frames)
{
    maincpu_test_run(static_cast<uint32_t>(frames) * machine_get_timing()->cycles_per_frame, UINT32_MAX);
}

// The fundamental from the rising zero crossings around the mean, in Hz.
double tone_frequency(const std::vector<int16_t> &s, int rate)
{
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
    return up.size() < 2 ? 0.0
                         : static_cast<double>(up.size() - 1) * rate / static_cast<double>(up.back() - up.front());
}

} // namespace

TEST(MovieMachineSound, TheMovieHasTheMachinesToneAsAnAudioStream)
{
#ifndef HAVE_FFMPEG
    GTEST_SKIP() << "FFmpeg is not installed: no movie recorder";
#else
    const fs::path dir = test_output_dir("movie_machine_sound");
    fs::remove_all(dir / "home");
    setenv("XDG_CONFIG_HOME", (dir / "home" / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir / "home" / "data").c_str(), 1);
    sys_set_debug_hook(log_capture);
    std::vector<std::string> args = {"sorrel", "-console", "-warp", "-sound", "-sounddev", "dummy",
                                     "-kernal", rom("sid_tone").string(), "-basic", rom("firstlight_basic").string(),
                                     "-chargen", rom("firstlight_chargen").string(), "-c64dtvromimage", ""};
    std::vector<char *> argv = argv_of(args);
    main_set_cpu_loop(loop_entry);
    ASSERT_EQ(main_program(static_cast<int>(args.size()), argv.data()), 0);
    run_frames(20);

    const fs::path file = dir / "tone.avi";
    fs::remove(file);
    ASSERT_EQ(resources_set_int("FFMPEGAudioCodec", 65536), 0);  // PCM, to read back as it is
    ASSERT_EQ(screenshot_save("FFMPEG", file.c_str(), vicii_get_canvas()), 0);
    run_frames(150);
    EXPECT_EQ(screenshot_is_recording(), 1);
    EXPECT_TRUE(logged("Opened recording device device `ffmpegaudio'"));
    screenshot_stop_recording();

    const movie_contents_t m = read_movie(file);
    EXPECT_EQ(m.streams, 2u);
    EXPECT_EQ(m.video_streams, 1u);
    ASSERT_EQ(m.audio_streams, 1u);
    EXPECT_EQ(m.audio_rate, 22050);
    ASSERT_GT(m.audio.size(), 22050u);  // about three seconds
    EXPECT_NEAR(tone_frequency(m.audio, m.audio_rate), 440.0, 4.4);
    EXPECT_GT(m.frames, 100);
#endif
}
