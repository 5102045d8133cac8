// The frame timing in the real program: "sorrel -console" on our own boot ROMs, stopped
// with SIGSTOP for 6 s and continued, runs at full speed again within a second, with the
// too-slow warning for the stall. The program's frame trace (SORREL_FRAME_TRACE) gives the
// time of every frame end on the host's monotonic clock.
#include <gtest/gtest.h>

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/testfiles.h"
#include "support/process.h"
#include "support/tempdir.h"

namespace fs = std::filesystem;

namespace {

int64_t monotonic_ns(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

fs::path rom(const char *name)
{
    return fs::path(SORREL_BUILD_DIR) / "roms" / (std::string("firstlight_") + name + ".bin");
}

// The frame ends traced so far.
std::vector<int64_t> frame_ends(const fs::path &trace)
{
    std::vector<int64_t> ends;
    std::ifstream f(trace);
    long long t = 0;
    while (f >> t) {
        ends.push_back(t);
    }
    return ends;
}

int frames_between(const std::vector<int64_t> &ends, int64_t from, int64_t to)
{
    int n = 0;
    for (int64_t t : ends) {
        n += t >= from && t < to;
    }
    return n;
}

std::string text_of(const fs::path &file)
{
    const std::vector<uint8_t> d = read_file(file);
    return std::string(d.begin(), d.end());
}

int count_of(const std::string &text, const std::string &needle)
{
    int n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
        n++;
    }
    return n;
}

} // namespace

TEST(FrameTimingProgram, StoppedSixSecondsThenContinuedRunsAtFullSpeedWithinASecond)
{
    temp_dir dir;
    const fs::path trace = dir / "frames.txt";
    const fs::path log = dir / "sorrel.log";
    const std::vector<std::string> args = {
        std::string(SORREL_BIN_DIR) + "/sorrel", "-console", "-logfile", "-", "-kernal", rom("kernal").string(),
        "-basic", rom("basic").string(), "-chargen", rom("chargen").string(), "-c64dtvromimage", ""};
    const pid_t pid = spawn_program(args,
                                    {"XDG_CONFIG_HOME=" + (dir / "home" / "config").string(),
                                     "XDG_DATA_HOME=" + (dir / "home" / "data").string(),
                                     "SORREL_FRAME_TRACE=" + trace.string()},
                                    log.string());
    ASSERT_GT(pid, 0);
    // A stopped child is killed all the same when the test returns early.
    child_guard program(pid);

    // Running: two seconds of frames, within a deadline.
    ASSERT_TRUE(poll_until([&] { return frame_ends(trace).size() >= 110; }, 20000, 50))
        << "the program does not run its frames:\n" << text_of(log);

    kill(pid, SIGSTOP);
    const int64_t stopped = monotonic_ns();
    std::this_thread::sleep_for(std::chrono::seconds(6));
    const int64_t continued = monotonic_ns();
    kill(pid, SIGCONT);
    std::this_thread::sleep_for(std::chrono::milliseconds(3200));
    kill(pid, SIGTERM);
    const int status = program.wait(10000);
    if (status == -1) {
        ADD_FAILURE() << "the program did not end on SIGTERM";
    }

    const std::vector<int64_t> ends = frame_ends(trace);
    const int64_t second = 1000000000;
    EXPECT_EQ(frames_between(ends, stopped + second / 10, continued), 0);
    // 50.125 frames a second before the stop, and again from a second after the continue.
    const int before = frames_between(ends, stopped - second, stopped);
    const int first = frames_between(ends, continued + second, continued + 2 * second);
    const int next = frames_between(ends, continued + 2 * second, continued + 3 * second);
    EXPECT_NEAR(before, 50, 4);
    EXPECT_NEAR(first, 50, 4);
    EXPECT_NEAR(next, 50, 4);

    const std::string text = text_of(log);
    EXPECT_EQ(count_of(text, "Your machine is too slow for current settings!"), 1) << text;
}
