// A movie of the real machine with sound off: the main program boots our own ROMs with
// "+sound", the screenshot front end starts a movie of the VIC-II's canvas, the machine
// runs, and the file decodes back (with FFmpeg's libraries) as one video stream holding
// every frame the machine ended while it recorded.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/vsync.h"
#include "system/sys.h"
#include "support/logcapture.h"
#include "support/machine_harness.h"
#include "support/moviefile.h"
#include "support/testfiles.h"
#include "video/gfxoutput/screenshot.h"
#include "video/vicii/vicii.h"

namespace fs = std::filesystem;

TEST(MovieMachine, SoundOffGivesAPlayableFileWithOneVideoStream)
{
#ifndef HAVE_FFMPEG
    GTEST_SKIP() << "FFmpeg is not installed: no movie recorder";
#else
    const fs::path dir = test_output_dir("movie_machine");
    harness_home();
    sys_set_debug_hook(log_capture);
    ASSERT_TRUE(harness_boot(harness_args({.roms = own_roms(), .extra = {"+sound"}})));
    run_frames(20);

    const fs::path file = dir / "machine.avi";
    fs::remove(file);
    ASSERT_EQ(screenshot_save("FFMPEG", file.c_str(), vicii_get_canvas()), 0);
    EXPECT_TRUE(logged("ffmpegdrv: Sound is off, recording video only"));
    const int first = vsync_frame_counter;
    run_frames(60);
    const int frames = vsync_frame_counter - first;
    EXPECT_EQ(screenshot_is_recording(), 1);
    screenshot_stop_recording();
    EXPECT_EQ(screenshot_is_recording(), 0);

    const movie_contents_t m = read_movie(file);
    EXPECT_EQ(m.streams, 1u);
    EXPECT_EQ(m.video_streams, 1u);
    EXPECT_GE(frames, 59);
    EXPECT_EQ(m.frames, frames);
    EXPECT_GT(m.width, 0);
    EXPECT_GT(m.height, 0);
#endif
}
