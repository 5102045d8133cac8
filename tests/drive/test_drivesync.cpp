// The drives' clocks against the main clock: the fixed-point factors and tables, the
// catch-up in chunks with the fraction carried on (exact over a long run), the skip rule,
// the 2 MHz drives, and the shift when the main clock is pulled back against overflow.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "drive/drivecpu.h"
#include "drive/drivesync.h"
#include "framework/alarm.h"
#include "framework/clkguard.h"
#include "framework/log.h"
#include "system/sys.h"
#include "support/drivetest.h"
#include "support/logcapture.h"

namespace {

constexpr long PAL = 985248;
constexpr long NTSC = 1022730;

// Unit 8 running NOPs, at the machine clock given.
drive_context_t *nop_drive(long machine_clock)
{
    drive_context_t *drv = drivetest_setup();
    std::memset(drivetest_ram, 0xea, sizeof drivetest_ram);
    drivetest_ram[0xfffc] = 0x00;
    drivetest_ram[0xfffd] = 0x02;
    drivesync_set_machine_clock(machine_clock);
    return drv;
}

TEST(DriveSync, FactorsAndTables)
{
    const struct {
        long clock;
        int multiplier;
        CLOCK factor;
        CLOCK whole_4096, fraction_4096;
    } cases[] = {
        { PAL, 1, 66517, 4157, 20480 },
        { NTSC, 1, 64079, 4004, 61440 },
        { 1000000, 1, 65536, 4096, 0 },
        { PAL, 2, 66517, 8314, 40960 },  // a 2 MHz drive takes twice the step
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.clock * 10 + c.multiplier);
        drive_context_t *drv = drivetest_setup();
        drv->drive->clock_multiplier = c.multiplier;
        drivesync_set_machine_clock(c.clock);
        EXPECT_EQ(drive_sync_factor, c.factor);
        EXPECT_EQ(drv->cpud->clk_conv_int[0], 0u);
        EXPECT_EQ(drv->cpud->clk_conv_frac[0], 0u);
        EXPECT_EQ(drv->cpud->clk_conv_int[4096], c.whole_4096);
        EXPECT_EQ(drv->cpud->clk_conv_frac[4096], c.fraction_4096);
    }
    // The type decides the multiplier: 2 MHz for the 1551 and the 1581.
    drive_t drive{};
    for (unsigned int type : { DRIVE_TYPE_1541, DRIVE_TYPE_1571, DRIVE_TYPE_1581, DRIVE_TYPE_1551, DRIVE_TYPE_8050 }) {
        drivesync_clock_frequency(type, &drive);
        EXPECT_EQ(drive.clock_multiplier, type == DRIVE_TYPE_1581 || type == DRIVE_TYPE_1551 ? 2 : 1) << type;
    }
}

// The ends of the chunks, as an alarm that comes back every step sees them.
std::set<CLOCK> chunk_ends;
alarm_t *chunk_alarm = nullptr;

void watch_chunks(drive_context_t *drv)
{
    if (chunk_alarm == nullptr) {
        chunk_alarm = alarm_new(drv->cpu->alarm_context, "Chunks", [](CLOCK, void *) {
            drive_context_t *d = drive_context[0];
            chunk_ends.insert(d->cpu->stop_clk);
            alarm_set(chunk_alarm, *d->clock + 1);
        }, nullptr);
    }
    chunk_ends.clear();
    alarm_set(chunk_alarm, 0);
}

TEST(DriveSync, CatchUpInChunksWithTheFractionCarried)
{
    drive_context_t *drv = nop_drive(PAL);
    watch_chunks(drv);
    // 10,000 main cycles: chunks of 4096, 4096 and 1808 main cycles, 4157 + 20480/65536,
    // twice, and 1835 + 4176/65536 drive cycles.
    drivetest_run(drv, 10000);
    alarm_unset(chunk_alarm);
    EXPECT_EQ(chunk_ends, (std::set<CLOCK>{ 4157, 8314, 10149 }));
    EXPECT_EQ(drv->cpu->cycle_accum, 45136u);
    EXPECT_GE(*drv->clock, 10149u);
    EXPECT_LT(*drv->clock, 10149u + 2);
    EXPECT_EQ(drv->cpu->last_clk, 10000u);
    // The next call goes on from the same fraction: the two fractions carry one cycle.
    drivetest_run(drv, 10000);
    EXPECT_EQ(drv->cpu->stop_clk, 20299u);
    EXPECT_EQ(drv->cpu->cycle_accum, 45136u * 2 - 65536);

    // A clock that is not ahead runs nothing and is taken over.
    const CLOCK clock = *drv->clock;
    drivecpu_execute(drv, 15000);
    EXPECT_EQ(*drv->clock, clock);
    EXPECT_EQ(drv->cpu->last_clk, 15000u);
}

TEST(DriveSync, ExactOverALongRun)
{
    for (long machine : { PAL, NTSC }) {
        SCOPED_TRACE(machine);
        drive_context_t *drv = nop_drive(machine);
        const CLOCK factor = drive_sync_factor;
        // Calls of every size, up to a few chunks each, as the bus and the frames make them.
        uint64_t total = 0;
        uint32_t seed = 1;
        while (total < 10000000) {
            seed = seed * 1103515245 + 12345;
            const CLOCK n = 1 + (seed >> 16) % 20000;
            drivetest_run(drv, n);
            total += n;
        }
        const uint64_t expected = total * factor >> 16;
        EXPECT_EQ(drv->cpu->stop_clk, expected);
        EXPECT_GE(*drv->clock, expected);
        EXPECT_LT(*drv->clock, expected + 2);  // NOPs: at most one cycle past the end
    }
}

TEST(DriveSync, SkipRuleDropsAnOldBacklogOnce)
{
    sys_debug_hook_t old = sys_set_debug_hook(log_capture);
    drive_context_t *drv = nop_drive(PAL);
    drv->drive->log = log_open("Drive 8");
    log_lines.clear();

    // A drive that never ran keeps its backlog when it wakes up.
    drivetest_main_clk = 0x2000000;
    drivecpu_wake_up(drv);
    EXPECT_EQ(drv->cpu->last_clk, 0u);

    // One that ran (its clock past 934639) and is left behind by more than 16,777,215 main
    // cycles drops it: on waking up, and when it is asked to catch up.
    *drv->clock = 1000000;
    drivecpu_wake_up(drv);
    EXPECT_EQ(drv->cpu->last_clk, 0x2000000u);
    drv->cpu->last_clk = 0x100;
    drivecpu_execute(drv, 0x1000100);  // exactly 16,777,216 behind
    EXPECT_EQ(*drv->clock, 1000000u);
    EXPECT_EQ(drv->cpu->last_clk, 0x1000100u);
    int skips = 0;
    for (const std::string &line : log_lines) {
        skips += line.find("Drive 8:") != std::string::npos && line.find("Skipping cycles.") != std::string::npos;
    }
    EXPECT_EQ(skips, 2);

    // 16,777,215 behind is still caught up.
    log_lines.clear();
    drivecpu_execute(drv, 0x1000100 + 0xffffff);
    EXPECT_GT(*drv->clock, 1000000u + 0xffffff);
    EXPECT_FALSE(logged("Skipping cycles."));
    sys_set_debug_hook(old);
}

TEST(DriveSync, FastModeOf1570And1571)
{
    drive_context_t *drv = nop_drive(PAL);
    const int was_initialised = drive_initialised;
    // Nothing before the drive core has started.
    drive_initialised = 0;
    drivesync_set_1571_2mhz(1, drv);
    EXPECT_EQ(drv->drive->clock_multiplier, 1);
    drive_initialised = 1;
    drivesync_set_1571_2mhz(1, drv);
    EXPECT_EQ(drv->drive->clock_multiplier, 2);
    EXPECT_EQ(drv->cpud->clk_conv_int[4096], 8314u);
    drivetest_run(drv, 4096);
    EXPECT_GE(*drv->clock, 8314u);
    drivesync_set_1571_2mhz(0, drv);
    EXPECT_EQ(drv->drive->clock_multiplier, 1);
    EXPECT_EQ(drv->cpud->clk_conv_int[4096], 4157u);
    drive_initialised = was_initialised;
}

TEST(DriveSync, ShiftWhenTheMainClockIsPulledBack)
{
    drive_context_t *drv = nop_drive(1000000);
    const int was_initialised = drive_initialised;
    drive_initialised = 1;
    drive_context_t *off = drive_context[1];
    off->drive->enabled = 0;

    // Behind by more than the amount: it first catches up with the main clock as it was,
    // and only by what it had left to run (a drive that ran before is not taken for one
    // left behind for long).
    drv->drive->enabled = 1;
    *drv->clock = 1000000;
    drv->cpu->last_clk = 2000;
    drivetest_main_clk = 1000;  // already reduced by 5000
    off->cpu->last_clk = 77;
    drivecpu_prevent_clk_overflow_all(5000);
    EXPECT_GE(*drv->clock, 1004000u);
    EXPECT_LT(*drv->clock, 1004002u);
    EXPECT_EQ(drv->cpu->last_clk, 1000u);
    // A unit that is off follows the main clock, without a backlog.
    EXPECT_EQ(off->cpu->last_clk, 1000u);

    // Not behind: only the shift.
    drv->cpu->last_clk = 7000;
    const CLOCK clock = *drv->clock;
    drivecpu_prevent_clk_overflow_all(5000);
    EXPECT_EQ(drv->cpu->last_clk, 2000u);
    EXPECT_EQ(*drv->clock, clock);

    // The drive clock's own guard pulls the unit's absolute clocks back with it.
    static bool registered = false;
    if (!registered) {
        drive_register_clk_overflow();
        registered = true;
    }
    static alarm_t *alarm = alarm_new(drv->cpu->alarm_context, "Late", [](CLOCK, void *) {}, nullptr);
    *drv->clock = 0xfff00010u;
    alarm_set(alarm, 0xfff00100u);
    drv->drive->led_change_clock = 0xfff00000u;
    drv->drive->attach_clock = 0;
    const CLOCK amount = clk_guard_overflow_amount(drv->cpu->clk_guard);
    drivecpu_prevent_clk_overflow_all(0);
    EXPECT_EQ(*drv->clock, 0xfff00010u - amount);
    EXPECT_EQ(alarm_context_next_pending_clk(drv->cpu->alarm_context), 0xfff00100u - amount);
    EXPECT_EQ(drv->drive->led_change_clock, 0xfff00000u - amount);
    EXPECT_EQ(drv->drive->attach_clock, 0u);  // 0 stays: no attach
    alarm_unset(alarm);
    drv->drive->enabled = 0;
    drive_initialised = was_initialised;
}

}  // namespace
