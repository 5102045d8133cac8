// Tick counter, sleep and the vertical-blank wait: its catch-up rules, a wait that never
// ends before the display's blank (nor before the whole period on a host without one),
// and the headless display's blank pacing the machine at the display's rate.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

#include "system/headless/headless.h"
#include "system/sys.h"
#include "video/video_canvas.h"
#include "support/fakeclock.h"

namespace {

struct HeadlessRefresh {
    explicit HeadlessRefresh(float rate) { headless_set_refresh_rate(rate); }
    ~HeadlessRefresh() { headless_set_refresh_rate(0.0f); }
};

} // namespace

TEST(SysTicks, ShiftKeepsRateBelow2To29)
{
    struct { uint64_t freq; int shift; } cases[] = {
        {3579545u, 0}, {2400000000u, 3}, {(1u << 29) - 1, 0}, {1u << 29, 1}, {1000000000u, 1}, {1u, 0},
    };
    for (auto &c : cases) {
        EXPECT_EQ(sys_ticks_shift_for_frequency(c.freq), c.shift) << c.freq;
    }
}

TEST(SysTicks, RealCounterIsMonotonicAndBelowBound)
{
    int rate = sys_ticks_per_second();
    EXPECT_GT(rate, 1000);
    EXPECT_LT(rate, 1 << 29);
    int64_t prev = sys_ticks();
    for (int i = 0; i < 1000; i++) {
        int64_t now = sys_ticks();
        EXPECT_GE(now, prev);
        prev = now;
    }
}

TEST(SysTicks, TicksAreTheWholeShiftedCounter)
{
    FakeHostClock clock(2400000000u);
    EXPECT_EQ(sys_ticks_per_second(), 300000000);
    FakeHostClock::now = (uint64_t{0x5} << 35) | (uint64_t{0xA2345678} << 3) | 0x7;
    EXPECT_EQ(sys_ticks(), int64_t{0x5A2345678});

    // A minute-long stall at a nanosecond counter is a minute of ticks, not its rest
    // modulo 2^32.
    FakeHostClock ns(1000000000u);
    FakeHostClock::now = 123456789;
    const int64_t before = sys_ticks();
    FakeHostClock::now += 60ull * 1000000000u;
    EXPECT_EQ(sys_ticks() - before, 60LL * sys_ticks_per_second());
}

TEST(SysSleep, ShortAndNegativeWaitsReturnAtOnce)
{
    FakeHostClock clock(1000000);
    FakeHostClock::step = 1;
    sys_sleep(1000);   // exactly one millisecond
    sys_sleep(-5000);
    sys_sleep(0);
    EXPECT_EQ(FakeHostClock::reads, 0) << "no wait may be measured for these";
    EXPECT_EQ(FakeHostClock::slept, 0u);
}

TEST(SysSleep, SleepsUntilTheTicksHavePassed)
{
    int rate = sys_ticks_per_second();
    auto start = std::chrono::steady_clock::now();
    sys_sleep(rate / 50);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(ms, 20);

    // In 1 ms steps on the host's clock, then done.
    FakeHostClock clock(1000000);
    sys_sleep(2500);
    EXPECT_EQ(FakeHostClock::now, 3000u);
    sys_sleep_until(3400);
    EXPECT_EQ(FakeHostClock::now, 3400u) << "to the tick, without steps";
    sys_sleep_until(100);
    EXPECT_EQ(FakeHostClock::now, 3400u);
}

TEST(SysVblank, ZeroRefreshRateChangesNothing)
{
    FakeHostClock clock(1000000);
    FakeHostClock::now = 50000;
    sys_vblank_sync_reset();
    int reads = FakeHostClock::reads;
    sys_vblank_wait(nullptr, 0.0f, 1);
    sys_vblank_wait(nullptr, -50.0f, 1);
    EXPECT_EQ(FakeHostClock::reads, reads);
    EXPECT_EQ(sys_vblank_missed_frames(), 0);
}

TEST(SysVblank, OnTimeFrameEndsAtTheBlankNeverAtSevenEighths)
{
    FakeHostClock clock(1000000);        // shift 0, 1 MHz: a 50 Hz frame is 20000 ticks

    // The headless display at 50 Hz: blanks at every multiple of 20000.
    {
        HeadlessRefresh display(50.0f);
        sys_vblank_sync_reset();         // reference 0
        FakeHostClock::now = 1000;
        sys_vblank_wait(nullptr, 50.0f, 1);
        EXPECT_EQ(FakeHostClock::now, 20000u);
        EXPECT_EQ(sys_vblank_missed_frames(), 0);

        // A reference read a little after its blank still lands on the next blank, not
        // on the one after it.
        FakeHostClock::now = 21500;
        sys_vblank_sync_reset();
        FakeHostClock::now = 25000;
        sys_vblank_wait(nullptr, 50.0f, 1);
        EXPECT_EQ(FakeHostClock::now, 40000u);
    }

    // A host without a blank: the frame lasts the whole period by the timer.
    sys_vblank_sync_reset();             // reference 40000
    FakeHostClock::now = 43000;
    sys_vblank_wait(nullptr, 50.0f, 1);
    EXPECT_EQ(FakeHostClock::now, 60000u);
    FakeHostClock::now += 1000;
    sys_vblank_wait(nullptr, 50.0f, 1);
    EXPECT_EQ(FakeHostClock::now, 80000u);
}

TEST(SysVblank, LateFramesCountUpToSixteenThenResync)
{
    FakeHostClock clock(1000000);
    HeadlessRefresh display(50.0f);
    sys_vblank_sync_reset();
    FakeHostClock::now = 30000;          // later than 7/8 of 20000
    for (int i = 1; i <= 16; i++) {
        sys_vblank_wait(nullptr, 50.0f, 1);
        EXPECT_EQ(sys_vblank_missed_frames(), i);
    }
    int reads = FakeHostClock::reads;
    sys_vblank_wait(nullptr, 50.0f, 1);
    EXPECT_EQ(sys_vblank_missed_frames(), 0);
    EXPECT_EQ(FakeHostClock::reads, reads + 1) << "the resync call must not wait";
    EXPECT_EQ(FakeHostClock::now, 30000u);

    // The reference is now 30000: a frame read at 31000 waits for the first blank more
    // than 7/8 of a period after it, at 60000 (the one at 40000 is too close).
    FakeHostClock::now = 31000;
    sys_vblank_wait(nullptr, 50.0f, 1);
    EXPECT_EQ(FakeHostClock::now, 60000u);
}

TEST(SysVblank, MissedFramesShiftTheTarget)
{
    FakeHostClock clock(1000000);
    HeadlessRefresh display(50.0f);
    sys_vblank_sync_reset();
    FakeHostClock::now = 19000;          // late for the first frame (over 17500)
    sys_vblank_wait(nullptr, 50.0f, 1);
    ASSERT_EQ(sys_vblank_missed_frames(), 1);
    // Lateness now counts the missed period: 19000 + 20000 is still late.
    sys_vblank_wait(nullptr, 50.0f, 1);
    EXPECT_EQ(sys_vblank_missed_frames(), 2);
}

// The frame timing on the headless display at 50 Hz: a PAL machine (50.125 Hz) close enough
// to the display's rate waits for each blank, so 100 frames last 100 display periods.
TEST(SysVblank, HeadlessDisplayAt50HzTakes2SecondsFor100Frames)
{
    FakeHostClock clock(1000000000u);    // a nanosecond counter: the real tick rate
    HeadlessRefresh display(50.0f);
    video_canvas_t canvas{};
    canvas.refreshrate = 50.0f;
    EXPECT_NEAR(frame_timing_seconds(&canvas, 50.12454212, 100, 0.004), 2.00, 0.02);

    // Without a blank the machine paces itself at its own rate.
    canvas.refreshrate = 0.0f;
    EXPECT_NEAR(frame_timing_seconds(&canvas, 50.12454212, 100, 0.004), 100 / 50.12454212, 0.02);
}
