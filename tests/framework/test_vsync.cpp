// Frame timing against a fake clock: the frame time from speed and refresh rate, the skip
// patterns of RefreshRate, warp and no-limit mode, the vertical-blank gate, the too-slow
// warning with its re-anchoring, the speed display and the suspension of the evaluation;
// at the real tick rate, stalls far longer than a 32-bit tick difference holds, and the
// drift correction from the sound device's figures (a stand-in flush reports them).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/resources.h"
#include "framework/vsync.h"
#include "machine/maincpu.h"
#include "system/sys.h"
#include "sound/sound.h"
#include "video/video_canvas.h"
#include "support/logcapture.h"

namespace {

constexpr int TPS = 1000000;             // fake ticks per second
constexpr int REAL_TPS = 500000000;      // the platform's, from a nanosecond counter

int tps = TPS;
int64_t fake_now = 0;
std::vector<int64_t> sleeps;
int vblank_on = 0;
int vblank_waits = 0;
int vblank_n = 0;
struct speed_record {
    double speed, fps;
    int warp;
};
std::vector<speed_record> displays;
int hook_calls = 0;
double sound_time = 0.0;     // what the stand-in sound flush reports
int flush_speed = -99;       // the speed it was last given

int64_t fake_ticks(void) { return fake_now; }
int fake_tps(void) { return tps; }
void fake_sleep(int64_t t)
{
    sleeps.push_back(t);
    fake_now += t;
}
int fake_vblank_enabled(void) { return vblank_on; }
void fake_vblank_wait(video_canvas_t *, float, int n)
{
    vblank_waits++;
    vblank_n = n;
}
void fake_vblank_reset(void) {}
void fake_display(double speed, double fps, int warp) { displays.push_back({speed, fps, warp}); }
void count_hook(void) { hook_calls++; }
double fake_sound_flush(int speed)
{
    flush_speed = speed;
    return sound_time;
}

bool warned_too_slow(void)
{
    for (const std::string &l : log_lines) {
        if (l.find("Your machine is too slow for current settings!") != std::string::npos) {
            return true;
        }
    }
    return false;
}

class VsyncTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        resources_init("C64DTV");
        ASSERT_EQ(vsync_resources_init(), 0);
        ASSERT_EQ(sound_resources_init(), 0);  // the sound core's sink
    }

    void SetUp() override
    {
        static const vsync_clock_hooks_t source = {
            fake_ticks, fake_tps, fake_sleep, fake_vblank_enabled, fake_vblank_wait, fake_vblank_reset, fake_display,
            fake_sound_flush,
        };
        tps = rate;
        sound_time = 0.0;
        vsync_set_clock_hooks(&source);
        // The machine's clock and canvases (no clock guard).
        const vsync_machine_hooks_t machine = {
            .clk = &maincpu_clk,
            .clk_guard = nullptr,
            .canvas_refresh_rate = video_canvas_refresh_rate,
        };
        vsync_set_machine_hooks(&machine);
        previous_hook = sys_set_debug_hook(log_capture);
        fake_now = 12345;
        sleeps.clear();
        displays.clear();
        log_lines.clear();
        vblank_on = 0;
        vblank_waits = 0;
        hook_calls = 0;
        maincpu_clk = 0;
        ASSERT_EQ(resources_set_int("Speed", 100), 0);
        ASSERT_EQ(resources_set_int("WarpMode", 0), 0);
        ASSERT_EQ(resources_set_int("RefreshRate", 0), 0);
        vsync_init(count_hook);
        vsync_set_machine_parameter(50.0, 1000000);
        canvas.refreshrate = 0.0f;
    }

    void TearDown() override
    {
        vsync_set_clock_hooks(nullptr);
        sys_set_debug_hook(previous_hook);
    }

    // Runs frames in which the emulation itself takes `work` ticks; returns the results.
    std::vector<int> run(int frames, int64_t work = 0)
    {
        std::vector<int> results;
        for (int i = 0; i < frames; i++) {
            fake_now += work;
            results.push_back(vsync_end_frame(&canvas, 0));
        }
        return results;
    }

    video_canvas_t canvas{};
    sys_debug_hook_t previous_hook = nullptr;
    int rate = TPS;
};

class VsyncRealRate : public VsyncTest {
protected:
    VsyncRealRate() { rate = REAL_TPS; }
    static constexpr int64_t FRAME = REAL_TPS / 50;  // at 100 % of a 50 Hz machine
};

TEST_F(VsyncTest, FrameTimeFollowsSpeedAndRefreshRate)
{
    struct {
        int speed;
        double refresh;
        int frame_ticks;  // trunc(TPS / refresh * 100 / speed)
    } cases[] = {
        { 100, 50.0, 20000 },
        { 200, 50.0, 10000 },
        { 50, 50.0, 40000 },
        { 100, 50.124542124542124, 19950 },
        { 100, 59.82626498976309, 16715 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.speed);
        ASSERT_EQ(resources_set_int("Speed", c.speed), 0);
        vsync_set_machine_parameter(c.refresh, 1000000);
        sleeps.clear();
        // The first frame anchors the target; in the next ones the emulation takes 3000
        // ticks, so the frame timing sleeps away the rest of each frame.
        run(1);
        run(3, 3000);
        ASSERT_EQ(sleeps.size(), 3u);
        EXPECT_EQ(sleeps[0], c.frame_ticks - 3000);
        EXPECT_EQ(sleeps[2], c.frame_ticks - 3000);
    }
    EXPECT_GT(hook_calls, 0);
}

TEST_F(VsyncTest, SkipPatterns)
{
    // Each pattern starts with the frame that re-anchors the timing after a suspension.
    struct {
        const char *name;
        int speed, warp, refresh;
        std::vector<int> pattern;
        bool sleeps;
    } cases[] = {
        { "RefreshRate 3", 100, 0, 3, { 1, 1, 0, 1, 1, 0, 1, 1, 0 }, true },
        { "RefreshRate 1", 100, 0, 1, { 0, 0, 0, 0, 0 }, true },
        { "warp", 100, 1, 0, { 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0 }, false },
        { "RefreshRate 20 draws one of 11", 100, 0, 20, { 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1 }, true },
        { "no limit, automatic", 0, 0, 0, { 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1 }, false },
        { "a negative speed is no limit", -1, 0, 0, { 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1 }, false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(resources_set_int("Speed", c.speed), 0);
        ASSERT_EQ(resources_set_int("WarpMode", c.warp), 0);
        ASSERT_EQ(resources_set_int("RefreshRate", c.refresh), 0);
        run(2, 1000);
        vsync_suspend_speed_eval();
        sleeps.clear();
        // In warp mode a matching host refresh would allow the vertical-blank wait, but
        // warp never waits.
        vblank_on = c.warp;
        canvas.refreshrate = c.warp ? 50.0f : 0.0f;
        vblank_waits = 0;
        EXPECT_EQ(run(static_cast<int>(c.pattern.size()), 1000), c.pattern);
        EXPECT_EQ(!sleeps.empty(), c.sleeps);
        EXPECT_EQ(vblank_waits, 0);
        vblank_on = 0;
        canvas.refreshrate = 0.0f;
    }
    EXPECT_FALSE(warned_too_slow());
}

TEST_F(VsyncTest, AutomaticRefreshSkipsOnlyWhenLate)
{
    run(1);
    // On time: drawn.
    EXPECT_EQ(run(3, 5000), (std::vector<int>{ 0, 0, 0 }));
    // Exactly the three-frame threshold behind: still drawn; one more frame behind: skipped.
    fake_now += 3 * 20000;
    EXPECT_EQ(run(1), (std::vector<int>{ 0 }));
    fake_now += 4 * 20000;
    EXPECT_EQ(run(1), (std::vector<int>{ 1 }));
}

TEST_F(VsyncTest, VerticalBlankGate)
{
    struct {
        float host_refresh;
        int speed;
        bool waits;
    } cases[] = {
        { 50.0f, 100, true },    // r = 1
        { 50.9f, 100, true },    // r = 1.018
        { 51.5f, 100, false },   // r = 1.03
        { 100.0f, 100, false },  // n = 2
        { 50.0f, 200, false },   // not at exactly 100 %
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.host_refresh);
        ASSERT_EQ(resources_set_int("Speed", c.speed), 0);
        vsync_set_machine_parameter(50.0, 1000000);
        run(1);
        vblank_on = 1;
        vblank_waits = 0;
        sleeps.clear();
        canvas.refreshrate = c.host_refresh;
        std::vector<int> got = run(4, 1000);
        if (c.waits) {
            EXPECT_EQ(vblank_waits, 4);
            EXPECT_EQ(vblank_n, 1);
            EXPECT_TRUE(sleeps.empty());
            EXPECT_EQ(got, (std::vector<int>{ 0, 0, 0, 0 }));
        } else {
            EXPECT_EQ(vblank_waits, 0);
            EXPECT_FALSE(sleeps.empty());
        }
    }
    // With the setting off there is no wait even at a matching rate.
    ASSERT_EQ(resources_set_int("Speed", 100), 0);
    vblank_on = 0;
    vblank_waits = 0;
    canvas.refreshrate = 50.0f;
    run(3, 1000);
    EXPECT_EQ(vblank_waits, 0);
}

TEST_F(VsyncTest, TooSlowWarnsAndReanchors)
{
    run(2, 1000);
    fake_now += TPS + TPS / 2;  // a second and a half behind
    sleeps.clear();
    run(1);
    EXPECT_TRUE(warned_too_slow());
    // Re-anchored at that frame: the next frame sleeps a whole frame time, no catching up.
    run(1);
    ASSERT_EQ(sleeps.size(), 1u);
    EXPECT_EQ(sleeps[0], 20000);

    // No warning without a limit (Speed 0 or below) or in warp mode.
    const struct {
        const char *setting;
        int value;
    } unlimited[] = { { "Speed", 0 }, { "Speed", -1 }, { "WarpMode", 1 } };
    for (const auto &u : unlimited) {
        ASSERT_EQ(resources_set_int(u.setting, u.value), 0);
        run(2, 1000);
        log_lines.clear();
        fake_now += 2 * TPS;
        run(1);
        EXPECT_FALSE(warned_too_slow()) << u.setting << " " << u.value;
        ASSERT_EQ(resources_set_int("Speed", 100), 0);
        ASSERT_EQ(resources_set_int("WarpMode", 0), 0);
    }
}

TEST_F(VsyncTest, SuspendedEvaluationForgetsTheStall)
{
    run(3, 1000);
    int suspends = sound_suspend_count();
    vsync_suspend_speed_eval();
    EXPECT_EQ(sound_suspend_count(), suspends + 1);
    fake_now += 5 * TPS;  // a dialog was open
    sleeps.clear();
    EXPECT_EQ(run(1), (std::vector<int>{ 0 }));
    EXPECT_FALSE(warned_too_slow());
    run(1);
    ASSERT_EQ(sleeps.size(), 1u);
    EXPECT_EQ(sleeps[0], 20000);
}

TEST_F(VsyncTest, SpeedDisplayEveryTwoSeconds)
{
    run(1);
    // Each frame the CPU runs one frame of cycles (1000000 / 50) in 5000 ticks.
    for (int i = 0; i < 105; i++) {
        maincpu_clk += 20000;
        run(1, 5000);
    }
    ASSERT_EQ(displays.size(), 1u);
    EXPECT_NEAR(displays[0].speed, 100.0, 2.0);
    EXPECT_NEAR(displays[0].fps, 50.0, 1.0);
    EXPECT_EQ(displays[0].warp, 0);

    // The clock guard's subtraction keeps the next measurement right.
    vsync_clk_overflow_callback(1000000, nullptr);
    maincpu_clk -= 1000000;
    for (int i = 0; i < 105; i++) {
        maincpu_clk += 20000;
        run(1, 5000);
    }
    ASSERT_EQ(displays.size(), 2u);
    EXPECT_NEAR(displays[1].speed, 100.0, 2.0);
}

TEST_F(VsyncTest, NegativeRefreshRateIsRefusedNegativeSpeedIsStored)
{
    ASSERT_EQ(resources_set_int("RefreshRate", 4), 0);
    EXPECT_EQ(resources_set_int("RefreshRate", -1), -1);
    int v = 0;
    ASSERT_EQ(resources_get_int("RefreshRate", &v), 0);
    EXPECT_EQ(v, 4);
    EXPECT_EQ(resources_set_int("Speed", -5), 0);
    ASSERT_EQ(resources_get_int("Speed", &v), 0);
    EXPECT_EQ(v, -5);
}

TEST_F(VsyncTest, SoundFlushIsToldTheSpeedOrZeroWithoutALimit)
{
    const struct {
        int speed, warp, told;
    } cases[] = { { 100, 0, 100 }, { 250, 0, 250 }, { 100, 1, 0 }, { 0, 0, 0 }, { -20, 0, 0 } };
    for (const auto &c : cases) {
        ASSERT_EQ(resources_set_int("Speed", c.speed), 0);
        ASSERT_EQ(resources_set_int("WarpMode", c.warp), 0);
        run(1);
        EXPECT_EQ(flush_speed, c.told) << c.speed << " " << c.warp;
    }
}

TEST_F(VsyncTest, FrameCounterCountsEveryFrame)
{
    vsync_frame_counter = 0;
    run(7);
    EXPECT_EQ(vsync_frame_counter, 7);
}

TEST_F(VsyncRealRate, StallOfAnyLengthResumesNormalPaceAfterOneFrame)
{
    constexpr int64_t WORK = FRAME / 4;
    const struct {
        const char *name;
        int64_t stall;
    } cases[] = {
        { "5 s", 5LL * REAL_TPS },
        { "60 s", 60LL * REAL_TPS },
        { "2^32 ticks, invisible to a 32-bit counter", 1LL << 32 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        vsync_suspend_speed_eval();
        run(1);
        run(3, WORK);
        log_lines.clear();
        sleeps.clear();
        fake_now += c.stall;
        run(1, WORK);
        EXPECT_TRUE(warned_too_slow());
        EXPECT_TRUE(sleeps.empty()) << "the stall is not slept off";
        // Re-anchored at the stalled frame: every frame after it keeps the normal pace.
        const int64_t resumed = fake_now;
        EXPECT_EQ(run(5, WORK), (std::vector<int>{ 0, 0, 0, 0, 0 }));
        EXPECT_EQ(sleeps, std::vector<int64_t>(5, FRAME - WORK));
        EXPECT_EQ(fake_now - resumed, 5 * FRAME);
    }
}

TEST_F(VsyncRealRate, DriftCorrectionFollowsTheSoundBuffer)
{
    // The emulation takes all but 200000 ticks of each frame. Once a second (here after 51
    // frames) the least margin between the sound buffer's time and the lateness shortens
    // the frame by (margin * 3 / 2 - margin before) / frames, by 1 % of it at most.
    constexpr int64_t WORK = FRAME - 200000;
    const struct {
        double sound_time;
        int64_t frame_after;
    } cases[] = {
        { 0.0, FRAME },                               // no device: nothing measured
        { 0.002, FRAME - (1000000 + 500000) / 52 },   // least margin 1000000 in the first frame
        { 0.5, FRAME - FRAME / 100 },                 // limited to 1 %
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sound_time);
        sound_time = c.sound_time;
        vsync_suspend_speed_eval();
        sleeps.clear();
        run(1);
        run(51, WORK);
        EXPECT_EQ(sleeps, std::vector<int64_t>(51, FRAME - WORK));
        sleeps.clear();
        run(1, WORK);
        ASSERT_EQ(sleeps.size(), 1u);
        EXPECT_EQ(sleeps[0], c.frame_after - WORK);

        // A sync reset (the sound buffer ran dry) brings the nominal frame time back.
        sound_time = 0.0;
        vsync_sync_reset();
        run(1, WORK);
        sleeps.clear();
        run(1, WORK);
        EXPECT_EQ(sleeps, std::vector<int64_t>(1, FRAME - WORK));
    }
}

} // namespace
