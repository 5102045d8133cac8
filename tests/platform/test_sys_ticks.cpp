// Tick counter, sleep and the vertical-blank wait's catch-up rules.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

#include "platform/system/sys.h"

namespace {

// State shared by the whole file: the value the next read returns, how far each read moves it, and
// the number of reads. The FakeClock constructor zeroes all three, so a test sets them after
// creating its clock.
uint64_t fake_now;
uint64_t fake_step;
int fake_reads;

// Returns the value from before the step, so after a wait the last tick read is fake_now -
// fake_step. With a step of 0 time stands still, and a loop polling for a later tick would not
// end.
uint64_t fake_counter(void)
{
    fake_reads++;
    uint64_t v = fake_now;
    fake_now += fake_step;
    return v;
}

// Installs the fake counter for one scope; the destructor takes it out again, so tests that need
// real time do not read it.
struct FakeClock {
    explicit FakeClock(uint64_t frequency)
    {
        fake_now = 0;
        fake_step = 0;
        fake_reads = 0;
        sys_ticks_set_counter(fake_counter, frequency);
    }
    ~FakeClock()
    {
        sys_ticks_set_counter(nullptr, 0);
    }
};

} // namespace

TEST(SysTicks, ShiftKeepsRateBelow2To29)
{
    // The bound is exclusive: 1 << 29 itself needs a shift. 2400000000 >> 2 is 600000000, still
    // over 536870912, so it takes 3.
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
    int prev = sys_ticks();
    for (int i = 0; i < 1000; i++) {
        int now = sys_ticks();
        // Subtracting as unsigned keeps the difference right when the tick value wraps.
        EXPECT_GE(static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(prev)), 0);
        prev = now;
    }
}

TEST(SysTicks, TicksAreShiftedCounterLow32Bits)
{
    FakeClock clock(2400000000u);
    EXPECT_EQ(sys_ticks_per_second(), 300000000);
    // The shift of 3 drops the low 0x7, and the 0x5 lands above bit 31 and is cut off.
    fake_now = (uint64_t{0x5} << 35) | (uint64_t{0xA2345678} << 3) | 0x7;
    EXPECT_EQ(static_cast<uint32_t>(sys_ticks()), 0xA2345678u);
}

TEST(SysSleep, ShortAndNegativeWaitsReturnAtOnce)
{
    FakeClock clock(1000000);
    fake_step = 1;
    sys_sleep(1000);   // exactly one millisecond
    sys_sleep(-5000);
    sys_sleep(0);
    EXPECT_LE(fake_reads, 0) << "no wait may be measured for these";
}

TEST(SysSleep, SleepsUntilTheTicksHavePassed)
{
    int rate = sys_ticks_per_second();
    auto start = std::chrono::steady_clock::now();
    sys_sleep(rate / 50);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(ms, 20);
}

TEST(SysVblank, ZeroRefreshRateChangesNothing)
{
    FakeClock clock(1000000);
    fake_now = 50000;
    sys_vblank_sync_reset();
    // Counted after the reset, so that reads made by the reset do not matter.
    int reads = fake_reads;
    sys_vblank_wait(nullptr, 0.0f, 1);
    sys_vblank_wait(nullptr, -50.0f, 1);
    EXPECT_EQ(fake_reads, reads);
    EXPECT_EQ(sys_vblank_missed_frames(), 0);
}

TEST(SysVblank, OnTimeFrameWaitsUntilSevenEighthsOfThePeriod)
{
    FakeClock clock(1000000);            // shift 0, 1 MHz: a 50 Hz frame is 20000 ticks
    sys_vblank_sync_reset();             // reference 0
    fake_now = 1000;
    fake_step = 1000;
    sys_vblank_wait(nullptr, 50.0f, 1);
    // The last tick read is the first one above 7/8 of the period (17500).
    EXPECT_EQ(fake_now - fake_step, 18000u);
    EXPECT_EQ(sys_vblank_missed_frames(), 0);

    // The new reference is that tick (18000): the next frame waits past 18000 + 17500.
    fake_step = 2000;
    // Reads go 19000, 21000, ... 35000, 37000; the last is the first above 35500.
    sys_vblank_wait(nullptr, 50.0f, 1);
    uint64_t last = fake_now - fake_step;
    EXPECT_GT(last, 18000u + 17500u);
    EXPECT_LE(last - fake_step, 18000u + 17500u);
}

TEST(SysVblank, LateFramesCountUpToSixteenThenResync)
{
    FakeClock clock(1000000);
    sys_vblank_sync_reset();
    // The step stays 0, so these calls must return without waiting for time to pass.
    fake_now = 30000;                    // later than 7/8 of 20000
    for (int i = 1; i <= 16; i++) {
        sys_vblank_wait(nullptr, 50.0f, 1);
        EXPECT_EQ(sys_vblank_missed_frames(), i);
    }
    int reads = fake_reads;
    sys_vblank_wait(nullptr, 50.0f, 1);
    EXPECT_EQ(sys_vblank_missed_frames(), 0);
    EXPECT_EQ(fake_reads, reads + 1) << "the resync call must not wait";

    // The reference is now 30000: a frame read at 31000 waits until past 47500.
    fake_now = 31000;
    fake_step = 500;
    sys_vblank_wait(nullptr, 50.0f, 1);
    // The read at exactly 47500 does not end the wait; the next one does.
    EXPECT_EQ(fake_now - fake_step, 48000u);
}

TEST(SysVblank, MissedFramesShiftTheTarget)
{
    FakeClock clock(1000000);
    sys_vblank_sync_reset();
    // Set after the reset, which leaves the reference at 0.
    fake_now = 19000;                    // late for the first frame (over 17500)
    sys_vblank_wait(nullptr, 50.0f, 1);
    ASSERT_EQ(sys_vblank_missed_frames(), 1);
    // Lateness now counts the missed period: 19000 + 20000 is still late.
    sys_vblank_wait(nullptr, 50.0f, 1);
    EXPECT_EQ(sys_vblank_missed_frames(), 2);
}
