// The whole machine started by the main program with ROMs and flash images of our own:
// boots from a flash image and from a KERNAL copied into flash, PAL and NTSC timing and
// the switch between them, and machine snapshots (round trip, refused versions). Each
// start runs in a child process, since the machine starts once per process.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "framework/event.h"
#include "framework/interrupt.h"
#include "framework/resources.h"
#include "framework/traps.h"
#include "framework/vsync.h"
#include "machine/c64dtvflash.h"
#include "machine/c64dtvmem.h"
#include "machine/machine.h"
#include "machine/maincpu.h"
#include "machine/mem.h"
#include "support/childcheck.h"
#include "support/machine_harness.h"
#include "support/process.h"
#include "support/tempdir.h"
#include "support/testfiles.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t TIMER_PERIOD = 5000;  // CIA1 timer A latch 4999 in the test KERNAL
constexpr uint32_t PAL_FRAME = 19656;

fs::path work_dir() { return process_temp_dir("work"); }

void write_file(const fs::path &p, const std::vector<uint8_t> &data)
{
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char *>(data.data()), (std::streamsize)data.size());
}

std::vector<uint8_t> test_kernal() { return read_file(fs::path(SORREL_BUILD_DIR) / "roms" / "machine_boot.bin"); }

// The ROM files of a start: our KERNAL, a BASIC starting with $B5, a character ROM; and
// a flash image with our KERNAL and a BASIC area starting with $C7.
struct rom_set_t {
    fs::path dir, kernal, basic, chargen, flash;
};

rom_set_t make_roms(size_t kernal_size = 0x2000, size_t basic_size = 0x2000, size_t chargen_size = 0x1000)
{
    rom_set_t r;
    r.dir = work_dir();
    r.kernal = r.dir / "kernal.bin";
    r.basic = r.dir / "basic.bin";
    r.chargen = r.dir / "chargen.bin";
    r.flash = r.dir / "dtvrom.bin";
    std::vector<uint8_t> kernal = test_kernal();
    kernal.resize(kernal_size);
    write_file(r.kernal, kernal);
    std::vector<uint8_t> basic(basic_size, 0x60);
    if (!basic.empty()) {
        basic[0] = 0xb5;
    }
    write_file(r.basic, basic);
    write_file(r.chargen, std::vector<uint8_t>(chargen_size, 0x3c));
    std::vector<uint8_t> flash(C64DTV_FLASH_SIZE, 0xff);
    std::vector<uint8_t> k = test_kernal();
    std::copy(k.begin(), k.end(), flash.begin() + 0xe000);
    flash[0xa000] = 0xc7;
    write_file(r.flash, flash);
    return r;
}

// Starts the machine in this child with the ROMs, the flash image or none (the factory
// one, found nowhere), and the further options (headless, warp); the body runs the test.
[[noreturn]] void start(const rom_set_t &r, bool with_flash, const std::function<void(void)> &body,
                        std::vector<std::string> extra = {})
{
    harness_home(r.dir);
    harness_child(harness_args({.roms = {r.kernal, r.basic, r.chargen},
                                .flash = with_flash ? std::optional<std::string>(r.flash.string()) : std::nullopt,
                                .extra = extra}),
                  body);
}

// Runs at least this many cycles; a pending reset (which sets the clock back) is served
// first, so that the count starts after it.
void run_cycles(uint32_t cycles)
{
    if (maincpu_int_status->global_pending_int & IK_RESET) {
        maincpu_test_run(1, 1);
    }
    maincpu_test_run(cycles, UINT32_MAX);
}

unsigned int irq_count(void) { return mem_ram[2] | (mem_ram[3] << 8); }

bool signature_present(void) { return std::memcmp(mem_ram + 0x0340, "SORREL", 6) == 0; }

// ---- Boots ----------------------------------------------------------------------------------

void boot_from_flash_loop(void)
{
    const uint32_t start_clk = maincpu_clk;
    const int start_frames = vsync_frame_counter;
    run_cycles(10 * PAL_FRAME);
    const uint32_t elapsed = maincpu_clk - start_clk;

    CHECK(signature_present(), "no signature in RAM");
    CHECK(mem_ram[0x0346] == 0xc7, "BASIC byte %02x: not the flash image's", mem_ram[0x0346]);
    // The timer starts some 60 cycles after the reset and interrupts every 5000 cycles.
    const unsigned int expected = (elapsed - 60) / TIMER_PERIOD;
    CHECK(irq_count() == expected || irq_count() == expected - 1, "%u interrupts, expected %u", irq_count(),
          expected);
    CHECK(vsync_frame_counter - start_frames == 10, "%d frames", vsync_frame_counter - start_frames);
    CHECK(maincpu_regs.pc >= 0xe000, "PC %04x", maincpu_regs.pc);
}

TEST(MachineBoot, FlashImageRunsAndCountsTimerInterrupts)
{
    rom_set_t roms = make_roms();
    EXPECT_EXIT(start(roms, true, boot_from_flash_loop),
                ::testing::ExitedWithCode(0), "");
}

void boot_from_copied_kernal_loop(void)
{
    run_cycles(3 * PAL_FRAME);
    const std::vector<uint8_t> kernal = test_kernal();
    for (size_t i = 0; i < kernal.size(); i++) {
        CHECK(c64dtvflash_mem[0xe000 + i] == kernal[i], "KERNAL not in flash: $%04zx %02x vs %02x", 0xe000 + i,
              c64dtvflash_mem[0xe000 + i], kernal[i]);
    }
    CHECK(c64dtvflash_mem[0xa000] == 0xb5, "BASIC not in flash");
    CHECK(signature_present(), "no signature in RAM");
    CHECK(mem_ram[0x0346] == 0xb5, "BASIC byte %02x", mem_ram[0x0346]);
    CHECK(irq_count() >= (3 * PAL_FRAME) / TIMER_PERIOD - 1, "%u interrupts", irq_count());
}

TEST(MachineBoot, WithoutFlashImageTheKernalIsCopiedIntoFlash)
{
    rom_set_t roms = make_roms();
    EXPECT_EXIT(start(roms, false, boot_from_copied_kernal_loop),
                ::testing::ExitedWithCode(0), "");
}

// A missing or short ROM ends start-up: the real program, with its log on standard output.
TEST(MachineBoot, MissingOrShortRomEndsStartup)
{
    enum { NONE, KERNAL, BASIC, CHARGEN };
    const struct {
        size_t kernal, basic, chargen;
        int missing;
        const char *message;
    } cases[] = {
        {0x1000, 0x2000, 0x1000, NONE, "Couldn't load kernal ROM `"},
        {0x2000, 0x2000, 0x1000, KERNAL, "Couldn't load kernal ROM `"},
        {0x2000, 0x1fff, 0x1000, NONE, "Couldn't load basic ROM `"},
        {0x2000, 0x2000, 0x1000, BASIC, "Couldn't load basic ROM `"},
        {0x2000, 0x2000, 0x0800, NONE, "Couldn't load character ROM `"},
        {0x2000, 0x2000, 0x1000, CHARGEN, "Couldn't load character ROM `"},
    };
    for (const auto &c : cases) {
        rom_set_t r = make_roms(c.kernal, c.basic, c.chargen);
        const fs::path *missing[] = {nullptr, &r.kernal, &r.basic, &r.chargen};
        if (missing[c.missing] != nullptr) {
            fs::remove(*missing[c.missing]);
        }
        // A start that went on would run forever: the time limit ends it.
        program_result run = run_program(harness_args({.program = std::string(SORREL_BIN_DIR) + "/sorrel",
                                                       .warp = false,
                                                       .roms = {r.kernal, r.basic, r.chargen},
                                                       .flash = r.flash.string(),
                                                       .extra = {"-logfile", "-"}}),
                                         20000,
                                         { "XDG_CONFIG_HOME=" + (r.dir / "config").string(),
                                           "XDG_DATA_HOME=" + (r.dir / "data").string() });
        const std::string &output = run.output;
        EXPECT_EQ(run.status, 255) << output;  // -1 from the main program, not the time limit
        EXPECT_NE(output.find(c.message), std::string::npos) << output;
        EXPECT_NE(output.find("Machine initialization failed."), std::string::npos) << output;
    }
}

// ---- Timing ---------------------------------------------------------------------------------

void timing_loop(void)
{
    const machine_timing_t *t = machine_get_timing();
    CHECK(t->cycles_per_line == 63 && t->cycles_per_frame == 19656 && t->cycles_per_second == 985248 &&
              t->lines_per_frame == 312 && t->frames_per_second > 50.1245 && t->frames_per_second < 50.1246,
          "PAL timing");
    CHECK(machine_get_cycles_per_second() == 985248, "PAL cycles per second");

    const struct { uint32_t clk; unsigned int line, cycle; } pal_cases[] = {
        {19656, 0, 0}, {63, 1, 0}, {62, 0, 62}, {19656 + 64, 1, 1}, {19655, 311, 62}};
    const uint32_t saved_clk = maincpu_clk;
    for (auto c : pal_cases) {
        maincpu_clk = c.clk;
        unsigned int line = 9, cycle = 9;
        int half = 0;
        machine_get_line_cycle(&line, &cycle, &half);
        CHECK(line == c.line && cycle == c.cycle && half == -1, "PAL clk %u: %u/%u", c.clk, line, cycle);
    }
    maincpu_clk = saved_clk;

    // Setting the current standard again changes nothing: no reset.
    run_cycles(2 * PAL_FRAME);
    const unsigned int before = irq_count();
    resources_set_int("MachineVideoStandard", -1);
    run_cycles(PAL_FRAME);
    CHECK(irq_count() > before, "PAL again reset the machine");

    // Switching to NTSC re-times everything and resets with RAM powered up again.
    mem_ram[0x0340] = 0;
    resources_set_int("MachineVideoStandard", -2);
    CHECK((maincpu_int_status->global_pending_int & IK_RESET) != 0, "no reset requested");
    run_cycles(20);
    CHECK(maincpu_clk < 100, "the CPU was not reset (clock %u)", maincpu_clk);
    t = machine_get_timing();
    CHECK(t->cycles_per_line == 65 && t->cycles_per_frame == 17095 && t->cycles_per_second == 1022730 &&
              t->lines_per_frame == 263 && t->frames_per_second > 59.8262 && t->frames_per_second < 59.8263,
          "NTSC timing");
    run_cycles(17095);
    CHECK(signature_present(), "the KERNAL did not start again");
    maincpu_clk = 17095 * 3 + 65 * 5 + 7;
    unsigned int line = 0, cycle = 0;
    int half = 0;
    machine_get_line_cycle(&line, &cycle, &half);
    CHECK(line == 5 && cycle == 7, "NTSC %u/%u", line, cycle);

    // The border mode travels in the timing value.
    resources_set_int("VICIIBorderMode", 1);
    t = machine_get_timing();
    CHECK(t->cycles_per_line == 65, "border mode change lost NTSC");
    machine_change_timing(12345);  // unknown: the timing stays
    CHECK(machine_get_timing()->cycles_per_line == 65, "unknown timing changed the table");
}

TEST(MachineTiming, PalNtscAndTheSwitch)
{
    rom_set_t roms = make_roms();
    EXPECT_EXIT(start(roms, true, timing_loop), ::testing::ExitedWithCode(0), "");
}

// ---- Snapshots ------------------------------------------------------------------------------

struct machine_state_t {
    std::vector<uint8_t> ram;
    maincpu_regs_t regs;
    uint8_t dtv_registers[16];
    uint32_t clk;
};

machine_state_t capture(void)
{
    machine_state_t s;
    s.ram.assign(mem_ram, mem_ram + 0x10000);
    s.regs = maincpu_regs;
    std::memcpy(s.dtv_registers, maincpu_dtv_registers, sizeof(s.dtv_registers));
    s.clk = maincpu_clk;
    return s;
}

void compare(const machine_state_t &a, const machine_state_t &b)
{
    CHECK(a.clk == b.clk, "clock %u vs %u", a.clk, b.clk);
    CHECK(a.ram[2] == b.ram[2] && a.ram[3] == b.ram[3] && a.ram[4] == b.ram[4], "counters %02x%02x/%02x vs %02x%02x/%02x",
          a.ram[3], a.ram[2], a.ram[4], b.ram[3], b.ram[2], b.ram[4]);
    CHECK(a.regs.pc == b.regs.pc && a.regs.a == b.regs.a && a.regs.x == b.regs.x && a.regs.y == b.regs.y &&
              a.regs.sp == b.regs.sp && a.regs.p == b.regs.p,
          "registers differ (pc %04x vs %04x)", a.regs.pc, b.regs.pc);
    CHECK(std::memcmp(a.dtv_registers, b.dtv_registers, sizeof(a.dtv_registers)) == 0, "DTV registers differ");
    for (size_t i = 0; i < a.ram.size(); i++) {
        CHECK(a.ram[i] == b.ram[i], "RAM $%04zx: %02x vs %02x", i, a.ram[i], b.ram[i]);
    }
}

void snapshot_loop(void)
{
    run_cycles(5 * PAL_FRAME + 1234);
    const std::string name = (work_dir() / "round.ksf").string();
    CHECK(machine_write_snapshot(name.c_str(), 0, 0, 0) == 0, "write failed");
    run_cycles(7 * PAL_FRAME);
    const machine_state_t straight = capture();
    CHECK(irq_count() > 20, "machine not running");

    CHECK(machine_read_snapshot(name.c_str(), 0) == 0, "read failed");
    run_cycles(7 * PAL_FRAME);
    compare(straight, capture());

    // The file holds the modules in the machine's order.
    std::vector<uint8_t> file = read_file(name);
    const char *order[] = {"MAINCPU", "C64MEM", "CIA1", "CIA2", "SID", "SIDEXTENDED", "VIC-II", "KEYBOARD", "JOYSTICK"};
    size_t pos = 0;
    for (const char *module : order) {
        auto it = std::search(file.begin() + (long)pos, file.end(), module, module + std::strlen(module) + 1);
        CHECK(it != file.end(), "module %s missing or out of order", module);
        pos = (size_t)(it - file.begin());
    }

    // Version 1.1 is refused: the version message, a soft reset, nothing read.
    file[19 + 1] = 1;  // minor version after the magic
    const std::string other = (work_dir() / "other.ksf").string();
    write_file(other, file);
    mem_ram[0x0340] = 'X';
    CHECK(machine_read_snapshot(other.c_str(), 0) == -1, "version 1.1 accepted");
    CHECK(mem_ram[0x0340] == 'X', "the refused file changed RAM");
    CHECK((maincpu_int_status->global_pending_int & IK_RESET) != 0, "no soft reset requested");
    run_cycles(PAL_FRAME);
    CHECK(signature_present(), "the machine does not run after the refusal");

    // A module of another version is refused before anything is read.
    std::vector<uint8_t> newer = read_file(name);
    const char c64mem[] = "C64MEM";
    auto mem_it = std::search(newer.begin(), newer.end(), c64mem, c64mem + 7);
    CHECK(mem_it != newer.end(), "no C64MEM module");
    mem_it[16] = (uint8_t)(mem_it[16] + 1);  // major version
    const std::string newer_name = (work_dir() / "newer.ksf").string();
    write_file(newer_name, newer);
    run_cycles(PAL_FRAME);
    mem_ram[0x0340] = 'Y';
    const uint32_t clk_before = maincpu_clk;
    CHECK(machine_read_snapshot(newer_name.c_str(), 0) == -1, "newer C64MEM accepted");
    CHECK(mem_ram[0x0340] == 'Y' && maincpu_clk == clk_before, "the refused module changed the machine");
    run_cycles(PAL_FRAME);

    // But the SID's extended state of another version is only skipped: the rest is read.
    std::vector<uint8_t> other_sid = read_file(name);
    const char extended[] = "SIDEXTENDED";
    auto ext_it = std::search(other_sid.begin(), other_sid.end(), extended, extended + sizeof extended);
    CHECK(ext_it != other_sid.end(), "no SIDEXTENDED module");
    ext_it[16] = 2;  // major version
    const std::string other_sid_name = (work_dir() / "other-sid.ksf").string();
    write_file(other_sid_name, other_sid);
    CHECK(machine_read_snapshot(other_sid_name.c_str(), 0) == 0, "a newer SIDEXTENDED refused the snapshot");
    run_cycles(7 * PAL_FRAME);
    compare(straight, capture());

    // A file cut short is refused before anything is read.
    std::vector<uint8_t> cut = read_file(name);
    cut.resize(cut.size() / 2);
    const std::string cut_name = (work_dir() / "cut.ksf").string();
    write_file(cut_name, cut);
    run_cycles(3 * PAL_FRAME);
    CHECK(machine_read_snapshot(cut_name.c_str(), 0) == -1, "cut file accepted");
    run_cycles(PAL_FRAME);
    CHECK(signature_present() && mem_ram[0x0346] == 0xc7, "machine broken after a refused read");

    // A CIA1 module too short for its data fails after MAINCPU and C64MEM were read: the
    // machine is put back as it was (clock and RAM), then reset.
    std::vector<uint8_t> bad = read_file(name);
    const char cia1[] = "CIA1";
    auto it = std::search(bad.begin(), bad.end(), cia1, cia1 + 5);
    CHECK(it != bad.end(), "no CIA1 module");
    const size_t size_at = (size_t)(it - bad.begin()) + 18;
    bad[size_at] = 22 + 3;
    bad[size_at + 1] = bad[size_at + 2] = bad[size_at + 3] = 0;
    const std::string bad_name = (work_dir() / "bad.ksf").string();
    write_file(bad_name, bad);
    run_cycles(3 * PAL_FRAME);
    const machine_state_t before = capture();
    CHECK(machine_read_snapshot(bad_name.c_str(), 0) == -1, "damaged CIA1 module accepted");
    const machine_state_t after = capture();
    CHECK(after.clk == before.clk, "half-restored clock %u, was %u", after.clk, before.clk);
    CHECK(after.ram == before.ram, "RAM half restored");
    CHECK((maincpu_int_status->global_pending_int & IK_RESET) != 0, "no soft reset requested");
    run_cycles(2 * PAL_FRAME);
    CHECK(signature_present() && irq_count() > 5, "the machine does not run after a failed read");
}

TEST(MachineSnapshot, RoundTripRunsOnIdenticallyAndOtherVersionsAreRefused)
{
    rom_set_t roms = make_roms();
    EXPECT_EXIT(start(roms, true, snapshot_loop),
                ::testing::ExitedWithCode(0), "");
}

// ---- Snapshots into a freshly started machine -----------------------------------------------

// The files these tests pass from one start to the next (named before the children fork).
struct late_files_t {
    std::string late, straight, reloaded, far, before;
};
late_files_t late_files;

// Whole snapshot files compared: the same emulated state gives the same bytes.
bool same_file(const std::string &a, const std::string &b)
{
    const std::vector<uint8_t> x = read_file(a), y = read_file(b);
    return !x.empty() && x == y;
}

// A machine that ran ten emulated seconds writes its snapshot, runs on and writes another.
void late_writer_loop(void)
{
    run_cycles(500 * PAL_FRAME + 777);
    CHECK(machine_write_snapshot(late_files.late.c_str(), 0, 0, 0) == 0, "write failed");
    run_cycles(7 * PAL_FRAME);
    CHECK(machine_write_snapshot(late_files.straight.c_str(), 0, 0, 0) == 0, "second write failed");
}

// A fresh start, one second later with its screen on, loads it and runs on the same way.
void late_reader_loop(void)
{
    run_cycles(50 * PAL_FRAME);
    CHECK(machine_read_snapshot(late_files.late.c_str(), 0) == 0, "the late snapshot was refused");
    run_cycles(7 * PAL_FRAME);
    CHECK(machine_write_snapshot(late_files.reloaded.c_str(), 0, 0, 0) == 0, "write failed");
}

// The same file with the CPU clock far ahead: loaded or refused at once, and the machine
// runs afterwards either way.
void far_clock_loop(void)
{
    run_cycles(50 * PAL_FRAME);
    alarm(20);  // a load that catches up with the clock would take minutes
    const auto started = std::chrono::steady_clock::now();
    const int result = machine_read_snapshot(late_files.far.c_str(), 0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    CHECK(seconds < 5.0, "the load took %.1f s (result %d)", seconds, result);
    run_cycles(3 * PAL_FRAME);
    CHECK(signature_present(), "the machine does not run after the load (result %d)", result);
    std::fprintf(stderr, "far clock: result %d after %.3f s\n", result, seconds);
}

TEST(MachineSnapshot, ASnapshotSavedLateLoadsIntoAFreshlyStartedMachine)
{
    rom_set_t roms = make_roms();
    late_files = {(roms.dir / "late.ksf").string(), (roms.dir / "straight.ksf").string(),
                  (roms.dir / "reloaded.ksf").string(), (roms.dir / "far.ksf").string(), ""};
    EXPECT_EXIT(start(roms, true, late_writer_loop),
                ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(start(roms, true, late_reader_loop),
                ::testing::ExitedWithCode(0), "");
    EXPECT_TRUE(same_file(late_files.straight, late_files.reloaded)) << "the loaded machine went on differently";

    // MAINCPU's clock is the first dword of its data.
    std::vector<uint8_t> far = read_file(late_files.late);
    const char maincpu[] = "MAINCPU";
    auto it = std::search(far.begin(), far.end(), maincpu, maincpu + sizeof maincpu);
    ASSERT_NE(it, far.end());
    const size_t clock_at = static_cast<size_t>(it - far.begin()) + 22;
    far[clock_at] = 0xff;
    far[clock_at + 1] = 0xff;
    far[clock_at + 2] = 0xff;
    far[clock_at + 3] = 0x7f;
    write_file(late_files.far, far);
    EXPECT_EXIT(start(roms, true, far_clock_loop),
                ::testing::ExitedWithCode(0), "far clock");
}

// A recording that starts with a reset plays back from that reset; a snapshot taken before
// the recording loads again afterwards.
void reset_recording_loop(void)
{
    run_cycles(60 * PAL_FRAME);
    CHECK(machine_write_snapshot(late_files.before.c_str(), 0, 0, 0) == 0, "write failed");
    const machine_state_t before = capture();
    CHECK(resources_set_int("EventStartMode", 2) == 0, "start mode");
    CHECK(resources_set_string("EventSnapshotDir", fs::path(late_files.before).parent_path().c_str()) == 0, "dir");
    CHECK(event_record_start() == 0, "recording refused");
    run_cycles(3 * PAL_FRAME);
    CHECK(event_record_active() == 1, "not recording");
    run_cycles(40 * PAL_FRAME);
    CHECK(event_record_stop() == 0, "stop refused");
    run_cycles(PAL_FRAME);
    CHECK(event_record_active() == 0, "still recording");

    CHECK(event_playback_start() == 0, "playback refused");
    run_cycles(3 * PAL_FRAME);
    CHECK(event_playback_active() == 1, "not playing");
    CHECK(maincpu_clk < 10 * PAL_FRAME, "playback did not start from a reset (clock %u)", maincpu_clk);
    for (int i = 0; i < 100 && event_playback_active(); i++) {
        run_cycles(PAL_FRAME);
    }
    CHECK(event_playback_active() == 0, "the playback did not end");

    CHECK(machine_read_snapshot(late_files.before.c_str(), 0) == 0, "the snapshot from before was refused");
    compare(before, capture());
    run_cycles(3 * PAL_FRAME);
    CHECK(signature_present(), "the machine does not run after the load");
}

TEST(MachineSnapshot, ARecordingFromAResetPlaysBackAndAnEarlierSnapshotLoadsAfterIt)
{
    rom_set_t roms = make_roms();
    late_files.before = (roms.dir / "before.ksf").string();
    EXPECT_EXIT(start(roms, true, reset_recording_loop),
                ::testing::ExitedWithCode(0), "");
}

} // namespace
