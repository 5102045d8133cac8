// A true drive in the running machine, with our own DOS ROM (tests/roms/drive_count.a): the
// main program loads it along with the machine's ROMs, the drive boots from $FFFC with the
// machine's reset and catches up at every frame's end, and after N frames its RAM holds the
// count the clock ratio predicts, on PAL and on NTSC; with the trap-idle method the DOS idle
// loop runs once per catch-up chunk. Each start runs in a child (the machine starts once per
// process).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "drive/drivesync.h"
#include "machine/maincpu.h"
#include "support/childcheck.h"
#include "support/machine_harness.h"
#include "support/tempdir.h"

namespace fs = std::filesystem;

namespace {

// The counting loop of the drive ROM: from drive clock 26, one count per 32 cycles.
constexpr CLOCK LOOP_START = 26;
constexpr CLOCK LOOP_CYCLES = 32;
constexpr int FRAMES = 50;

unsigned int drive_count(void)
{
    const uint8_t *ram = drive_context[0]->cpud->ram;
    return ram[0x10] | (ram[0x11] << 8) | (ram[0x12] << 16);
}

// The machine in this child with our test KERNAL, a BASIC and a character ROM of filler
// bytes, no flash image, and our DOS ROM for unit 8; the body runs the test.
[[noreturn]] void start(const std::function<void(void)> &body, const std::vector<std::string> &extra)
{
    const fs::path dir = process_temp_dir("machine");
    harness_home(dir);
    std::vector<std::string> options = {"-dos1541", built_rom("drive_count").string()};
    options.insert(options.end(), extra.begin(), extra.end());
    harness_child(harness_args({.roms = filler_roms(dir, "machine_boot"), .extra = options}), body);
}

// The drive was reset with the machine, at main clock 6; after N frames it is caught up with
// the main clock and counts as the ratio says.
void counting_loop(void)
{
    drive_context_t *drv = drive_context[0];
    CHECK(drv->drive->type == DRIVE_TYPE_1541 && drv->drive->enabled, "unit 8 is not an enabled 1541");
    CHECK(drv->drive->idle_method == 0, "idle method %d", drv->drive->idle_method);
    run_frame_ends(FRAMES);
    drivecpu_execute_all(maincpu_clk);
    const uint64_t predicted_clock = static_cast<uint64_t>(maincpu_clk - 6) * drive_sync_factor >> 16;
    const CLOCK clock = *drv->clock;
    CHECK(clock >= predicted_clock && clock < predicted_clock + 4, "drive clock %u, predicted %llu", clock,
          static_cast<unsigned long long>(predicted_clock));
    const long predicted_count = static_cast<long>((predicted_clock - LOOP_START) / LOOP_CYCLES);
    const long count = drive_count();
    CHECK(count >= predicted_count - 1 && count <= predicted_count + 1, "count %ld, predicted %ld", count,
          predicted_count);
    CHECK(count > 25000, "count %ld after %d frames", count, FRAMES);
}

TEST(DriveInMachine, BootsFromTheResetVectorAndCountsAsTheClockRatioPredicts)
{
    for (const char *standard : { "-pal", "-ntsc" }) {
        SCOPED_TRACE(standard);
        EXPECT_EXIT(start(counting_loop, { standard, "-drive8idle", "0" }), ::testing::ExitedWithCode(0), "");
    }
}

// Trap idle: the BRK at $EC9B ends each catch-up chunk at once, so the loop counts once
// per chunk, a frame's catch-up being 5 chunks on PAL (19,656 main cycles, 4,096 a chunk).
void idle_trap_loop(void)
{
    drive_context_t *drv = drive_context[0];
    CHECK(drv->drive->idle_method == 2, "idle method %d", drv->drive->idle_method);
    run_frame_ends(FRAMES);
    const long count = drive_count();
    CHECK(count >= 5 * (FRAMES - 1) && count <= 5 * (FRAMES + 1), "count %ld after %d frames", count, FRAMES);
    CHECK((drv->cpu->regs.pc & 0xff00) == 0xeb00 || (drv->cpu->regs.pc & 0xff00) == 0xec00, "pc %04x",
          drv->cpu->regs.pc);
}

TEST(DriveInMachine, TrapIdleRunsTheIdleLoopOncePerChunk)
{
    EXPECT_EXIT(start(idle_trap_loop, { "-pal" }), ::testing::ExitedWithCode(0), "");
}

}  // namespace
