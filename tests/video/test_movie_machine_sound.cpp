// A movie of the real machine with sound: the main program boots a KERNAL of ours that
// plays a 440 Hz triangle, the screenshot front end starts a movie of the VIC-II's canvas
// (its audio as uncompressed PCM), the machine runs, and the file holds a video stream and an
// audio stream of that tone, as FFmpeg's own libraries read it back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "framework/resources.h"
#include "system/sys.h"
#include "video/gfxoutput/screenshot.h"
#include "video/vicii/vicii.h"
#include "support/logcapture.h"
#include "support/machine_harness.h"
#include "support/moviefile.h"
#include "support/testfiles.h"

namespace fs = std::filesystem;

namespace {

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
    harness_home(dir / "home");
    sys_set_debug_hook(log_capture);
    ASSERT_TRUE(harness_boot(
        harness_args({.roms = own_roms("sid_tone"), .extra = {"-sound", "-sounddev", "dummy"}})));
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
