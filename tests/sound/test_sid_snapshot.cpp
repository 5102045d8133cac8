// The SID snapshot modules with the real sound core and engines: what each setting writes,
// a round trip in the middle of a tune that plays on sample for sample, the older and the
// cut-short forms, and files that are refused or skipped whole.
#include "sound/sound_fixture.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "framework/clkguard.h"
#include "framework/snapshot.h"
#include "framework/util.h"
#include "sound/engines/cycle/cyclesid_sid.h"
#include "sound/sid/catweasel.h"
#include "sound/sid/hardsid.h"
#include "sound/sid/sid_engine.h"
#include "sound/sid/sid_snapshot.h"
#include "support/tempdir.h"
#include "support/testfiles.h"

namespace fs = std::filesystem;
using namespace sound_test;

namespace {

constexpr size_t extended_size = 32 + 1 + 4 + 12 + 12 + 6 + 6 + 3 + 3 + 3 + 6 + 6;

struct module_info_t {
    size_t offset;  // of the module's header in the file
    uint8_t major, minor;
    uint32_t body;  // bytes after the header
};

std::map<std::string, module_info_t> modules_of(const std::vector<uint8_t> &d)
{
    std::map<std::string, module_info_t> m;
    for (size_t at = SNAPSHOT_HEADER_SIZE; at + SNAPSHOT_MODULE_HEADER_SIZE <= d.size();) {
        const std::string name(reinterpret_cast<const char *>(&d[at]), strnlen(reinterpret_cast<const char *>(&d[at]), 16));
        const uint32_t size = util_le_buf_to_u32(&d[at + 18]);
        m[name] = { at, d[at + 16], d[at + 17], size - SNAPSHOT_MODULE_HEADER_SIZE };
        at += size;
    }
    return m;
}

void write_file(const fs::path &p, const std::vector<uint8_t> &data)
{
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char *>(data.data()), static_cast<std::streamsize>(data.size()));
}

// A snapshot file of the SID's modules, as the machine writes them.
void write_snapshot(const fs::path &file)
{
    snapshot_t *s = snapshot_create(file.c_str(), 1, 0, "C64DTV");
    ASSERT_NE(s, nullptr);
    sound_snapshot_prepare();
    EXPECT_EQ(sid_snapshot_write_module(s), 0);
    EXPECT_EQ(snapshot_close(s), 0);
}

// A file of hand-made modules: "SID" with this version and body, "SIDEXTENDED" when given.
void write_modules(const fs::path &file, uint8_t major, uint8_t minor, const std::vector<uint8_t> &sid,
                   const std::vector<uint8_t> *extended = nullptr)
{
    snapshot_t *s = snapshot_create(file.c_str(), 1, 0, "C64DTV");
    ASSERT_NE(s, nullptr);
    snapshot_module_t *m = snapshot_module_create(s, "SID", major, minor);
    snapshot_module_write_byte_array(m, sid.data(), static_cast<unsigned int>(sid.size()));
    snapshot_module_close(m);
    if (extended != nullptr) {
        m = snapshot_module_create(s, "SIDEXTENDED", 1, 0);
        snapshot_module_write_byte_array(m, extended->data(), static_cast<unsigned int>(extended->size()));
        snapshot_module_close(m);
    }
    snapshot_close(s);
}

// Reads the file's SID modules as the machine does, the clock already restored.
int read_snapshot(const fs::path &file)
{
    uint8_t major = 0, minor = 0;
    snapshot_t *s = snapshot_open(file.c_str(), &major, &minor, "C64DTV");
    if (s == nullptr) {
        return -2;
    }
    const int result = sid_snapshot_read_module(s);
    snapshot_close(s);
    sound_snapshot_finish();
    return result;
}

sid_snapshot_state_t engine_state(void)
{
    sid_snapshot_state_t st{};
    sid_state_read(0, &st);
    return st;
}

bool same_state(const sid_snapshot_state_t &a, const sid_snapshot_state_t &b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Three voices busy: a pulse, noise in its decay, a triangle ring-modulated and synchronised.
void play_tune(void)
{
    const uint8_t regs[][2] = {
        { 0x00, 0x84 }, { 0x01, 0x22 }, { 0x02, 0x00 }, { 0x03, 0x06 }, { 0x05, 0x29 }, { 0x06, 0xa9 },
        { 0x07, 0x00 }, { 0x08, 0x30 }, { 0x0c, 0x48 }, { 0x0d, 0x86 }, { 0x0e, 0x00 }, { 0x0f, 0x11 },
        { 0x13, 0x00 }, { 0x14, 0xa9 }, { 0x15, 0x05 }, { 0x16, 0x30 }, { 0x17, 0xf1 }, { 0x18, 0x1f },
        { 0x04, 0x41 }, { 0x0b, 0x81 }, { 0x12, 0x17 },
    };
    for (const auto &r : regs) {
        sid_store(0xd400 + r[0], r[1]);
    }
}

class SidSnapshot : public SoundTest {
protected:
    temp_dir scratch;  // each case its own: the cases also run side by side in processes of their own
    fs::path dir;

    void SetUp() override
    {
        SoundTest::SetUp();
        dir = scratch.path();
        hardsid_set_library_name((dir / "libno-such-hardsid.so").c_str());
        catweasel_set_device_format((dir / "no-such-node%u").c_str());
        set("SidEngine", SID_ENGINE_CYCLE);
        set("SoundDeviceName", "testfile");
    }

    void TearDown() override
    {
        hardsid_set_library_name(nullptr);
        catweasel_set_device_format(nullptr);
        SoundTest::TearDown();
    }
};

TEST_F(SidSnapshot, WhatEachSettingWrites)
{
    struct write_case {
        const char *what;
        int sound;
        int engine;
        const char *library;  // a HardSID library of the tests' own, or none
        uint32_t sid_body;
        bool extended;
    };
    const write_case cases[] = {
        { "sound off", 0, SID_ENGINE_CYCLE, nullptr, 1, false },
        { "the fast engine", 1, SID_ENGINE_FAST, nullptr, 34, true },
        { "the cycle-based engine", 1, SID_ENGINE_CYCLE, nullptr, 34, true },
        { "a HardSID", 1, SID_ENGINE_HARDSID, "full", 34, false },
    };
    for (const write_case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.library != nullptr) {
            hardsid_set_library_name((std::string(SORREL_BUILD_DIR) + "/lib/libfake_hardsid_" + c.library + ".so").c_str());
        }
        set("Sound", 1);
        set("SidEngine", c.engine);
        play_tune();
        frames(3);
        set("Sound", c.sound);
        const fs::path file = dir / "sizes.ksf";
        write_snapshot(file);
        const std::vector<uint8_t> d = read_file(file);
        std::map<std::string, module_info_t> m = modules_of(d);
        ASSERT_EQ(m.count("SID"), 1u);
        EXPECT_EQ(m["SID"].major, 1);
        EXPECT_EQ(m["SID"].minor, 0);
        EXPECT_EQ(m["SID"].body, c.sid_body);
        const uint8_t *body = &d[m["SID"].offset + SNAPSHOT_MODULE_HEADER_SIZE];
        EXPECT_EQ(body[0], c.sound);
        if (c.sid_body == 34) {
            EXPECT_EQ(body[1], c.engine);
            EXPECT_EQ(std::memcmp(body + 2, sid_get_register_mirror(0), 32), 0);
        }
        ASSERT_EQ(m.count("SIDEXTENDED"), c.extended ? 1u : 0u);
        if (c.extended) {
            const module_info_t &x = m["SIDEXTENDED"];
            EXPECT_EQ(x.body, extended_size);
            const uint8_t *ext = &d[x.offset + SNAPSHOT_MODULE_HEADER_SIZE];
            const bool cleared = std::all_of(ext, ext + extended_size, [](uint8_t b) { return b == 0; });
            EXPECT_EQ(cleared, c.engine == SID_ENGINE_FAST);  // the fast engine has no state to give
            if (c.engine == SID_ENGINE_CYCLE) {
                const sid_snapshot_state_t st = engine_state();
                EXPECT_EQ(std::memcmp(ext, st.sid_register, 32), 0);
                EXPECT_EQ(util_le_buf_to_u32(ext + 33 + 4), st.accumulator[0]);
                EXPECT_EQ(util_le_buf_to_u16(ext + 33 + 4 + 24 + 12 + 9), st.rate_counter_period[0]);  // periods last
            }
        }
        hardsid_set_library_name((dir / "libno-such-hardsid.so").c_str());
    }
}

// Runs one emulated second and a little from the clock `from', with a gate change half-way,
// and gives the samples the engine made from then on.
std::vector<int16_t> play_on(CLOCK from, size_t first)
{
    clk = from;
    bool changed = false;
    while (clk < from + kCyclesPerSecond + 4 * kCyclesPerFrame) {
        if (!changed && clk >= from + kCyclesPerSecond / 2) {
            sid_store(0xd404, 0x40);  // voice 1 into its release
            changed = true;
        }
        clk += kCyclesPerFrame;
        sound_flush(100);
    }
    return std::vector<int16_t>(file_log.samples.begin() + static_cast<long>(first), file_log.samples.end());
}

struct round_trip_case {
    const char *what;
    int model;
    int filters;
    int method;
    int rate;
    CLOCK past_a_sample;  // cycles the snapshot lies past one of the samples the straight run takes
};

void PrintTo(const round_trip_case &c, std::ostream *os)
{
    *os << c.what;
}

class SidSnapshotRoundTrip : public SidSnapshot, public ::testing::WithParamInterface<round_trip_case> {};

// The record holds the chip's voices, envelopes and bus, not the filters' or the sampling's
// inner state; the samples fall on a grid of the CPU clock, which the snapshot's clock
// gives. So a restored chip runs on cycle for cycle while no filter works, and its samples
// are those of the original: at 22392 Hz a sample falls on every 44th cycle and the
// snapshot is taken on one of them or 13 cycles past; at 22050 Hz (44.68 cycles a sample)
// it lies anywhere between two.
TEST_P(SidSnapshotRoundTrip, MidTuneTheNextSecondComesOutTheSame)
{
    const round_trip_case &c = GetParam();
    constexpr int cycles_per_sample = 44;
    set("SidModel", c.model);
    set("SidFilters", c.filters);
    set("SidCycleSampling", c.method);
    set("SoundSampleRate", c.rate);
    play_tune();  // opens sound at this clock
    ASSERT_EQ(status().open, 1);
    frames(30);
    sid_store(0xd40b, 0x80);  // voice 2 into its release
    frames(7);
    const CLOCK at = (clk + cycles_per_sample) / cycles_per_sample * cycles_per_sample + 7 * 44 + c.past_a_sample;
    clk = at;
    const fs::path file = dir / "round.ksf";
    write_snapshot(file);
    const size_t first = file_log.samples.size() + static_cast<size_t>(status().buffered);
    const std::vector<int16_t> straight = play_on(at, first);

    // Back to the snapshot's clock, as the machine's own module puts it.
    file_log.samples.clear();
    clk = at;
    ASSERT_EQ(read_snapshot(file), 0);
    EXPECT_EQ(status().open, 1);
    const auto *chip = reinterpret_cast<const cyclesid_sid_t *>(sound_get_engine_state(0));
    // The resampling methods' FIR first fills with the restored chip's samples.
    const size_t settle =
        chip->fir_n > 0 ? static_cast<size_t>(chip->fir_n * static_cast<double>(c.rate) / kCyclesPerSecond + 1) : 0;
    const std::vector<int16_t> restored = play_on(at, 0);

    const size_t second = static_cast<size_t>(c.rate);
    ASSERT_GE(straight.size(), second);
    ASSERT_GE(restored.size(), second);
    int loudest = 0;
    size_t differ = 0;
    for (size_t i = settle; i < second; i++) {
        differ += straight[i] != restored[i];
        loudest = std::max(loudest, std::abs(static_cast<int>(straight[i])));
    }
    EXPECT_EQ(differ, 0u);
    EXPECT_GT(loudest, 2000);  // something to compare
}

INSTANTIATE_TEST_SUITE_P(
    Engines, SidSnapshotRoundTrip,
    ::testing::Values(round_trip_case{ "DtvNearestCycle", SID_MODEL_DTV, 1, 0, 22392, 0 },
                      round_trip_case{ "DtvInterpolating", SID_MODEL_DTV, 1, 1, 22392, 0 },
                      round_trip_case{ "DtvResampling", SID_MODEL_DTV, 1, 2, 22392, 0 },
                      round_trip_case{ "DtvFastResampling", SID_MODEL_DTV, 1, 3, 22392, 0 },
                      round_trip_case{ "Mos8580WithoutFilters", SID_MODEL_8580, 0, 0, 22392, 0 },
                      round_trip_case{ "Mos6581WithoutFilters", SID_MODEL_6581, 0, 1, 22392, 0 },
                      round_trip_case{ "DtvNearestCyclePastASample", SID_MODEL_DTV, 1, 0, 22392, 13 },
                      round_trip_case{ "DtvNearestCycleAt22050Hz", SID_MODEL_DTV, 1, 0, 22050, 0 },
                      round_trip_case{ "DtvInterpolatingAt22050Hz", SID_MODEL_DTV, 1, 1, 22050, 5 },
                      round_trip_case{ "DtvResamplingAt22050Hz", SID_MODEL_DTV, 1, 2, 22050, 29 },
                      round_trip_case{ "Mos6581WithoutFiltersAt22050Hz", SID_MODEL_6581, 0, 0, 22050, 17 }),
    [](const ::testing::TestParamInfo<round_trip_case> &i) { return std::string(i.param.what); });

enum round_trip_history {
    after_a_reset,
    after_the_clock_was_pulled_back,
    after_a_speed_change,
    after_registers_from_another_clock,  // an older snapshot's form, which does not reopen sound
};

class SidSnapshotAfter : public SidSnapshot, public ::testing::WithParamInterface<round_trip_history> {};

// What moves the sound's clock without the chip running (a reset, the clock guard pulling
// the clock back, an older snapshot read at another clock) or changes the cycles per
// sample (a new speed) sets the grid again from the CPU clock, so that a snapshot taken
// afterwards still restores the samples where the original takes them.
TEST_P(SidSnapshotAfter, MidTuneTheNextSecondComesOutTheSame)
{
    struct guard_owner {
        clk_guard_s *g = nullptr;
        ~guard_owner()
        {
            if (g != nullptr) {
                guard = nullptr;
                clk_guard_destroy(g);
            }
        }
    } owner;
    if (GetParam() == after_the_clock_was_pulled_back) {
        owner.g = clk_guard_new(&clk, CLK_GUARD_MIN_LIMIT);
        guard = owner.g;
        sound_init(kCyclesPerSecond, kCyclesPerFrame);  // registers with the guard
        sound_register_device(&file_device);
    }
    play_tune();
    frames(10);
    switch (GetParam()) {
    case after_a_reset:
        clk += 5000;  // a reset in the middle of a frame: the sound goes on from its clock
        sid_reset();
        play_tune();
        break;
    case after_the_clock_was_pulled_back:
        while (clk < CLK_GUARD_MIN_LIMIT) {
            frames(1);
        }
        ASSERT_NE(clk_guard_prevent_overflow(owner.g), 0u);
        break;
    case after_a_speed_change:
        sound_set_relative_speed(150);
        break;
    case after_registers_from_another_clock:
        write_modules(dir / "registers.ksf", 1, 0,
                      std::vector<uint8_t>(sid_get_register_mirror(0), sid_get_register_mirror(0) + 32));
        clk += 20 * kCyclesPerSecond + 77;
        ASSERT_EQ(read_snapshot(dir / "registers.ksf"), 0);
        break;
    }
    frames(10);
    const CLOCK at = clk + 1234;
    clk = at;
    write_snapshot(dir / "after.ksf");
    const size_t first = file_log.samples.size() + static_cast<size_t>(status().buffered);
    const std::vector<int16_t> straight = play_on(at, first);

    file_log.samples.clear();
    clk = at;
    ASSERT_EQ(read_snapshot(dir / "after.ksf"), 0);
    const std::vector<int16_t> restored = play_on(at, 0);
    const size_t second = 22050 * 100 / (GetParam() == after_a_speed_change ? 150 : 100);
    ASSERT_GE(straight.size(), second);
    ASSERT_GE(restored.size(), second);
    size_t differ = 0;
    for (size_t i = 0; i < second; i++) {
        differ += straight[i] != restored[i];
    }
    EXPECT_EQ(differ, 0u);
    EXPECT_GT(*std::max_element(restored.begin(), restored.end()), 2000);
}

std::string history_name(const ::testing::TestParamInfo<round_trip_history> &i)
{
    const char *const names[] = { "AReset", "TheClockWasPulledBack", "ASpeedChange", "RegistersFromAnotherClock" };
    return names[i.param];
}

INSTANTIATE_TEST_SUITE_P(Engines, SidSnapshotAfter,
                         ::testing::Values(after_a_reset, after_the_clock_was_pulled_back, after_a_speed_change,
                                           after_registers_from_another_clock),
                         history_name);

TEST_F(SidSnapshot, AnExtendedModuleCutAfterTheHoldZeroFlagsRestoresAllButThePeriods)
{
    play_tune();
    frames(20);
    const fs::path file = dir / "whole.ksf";
    write_snapshot(file);
    const sid_snapshot_state_t written = engine_state();
    ASSERT_NE(written.rate_counter_period[1], 9);  // the tune's voices are in their phases

    std::vector<uint8_t> d = read_file(file);
    const module_info_t x = modules_of(d)["SIDEXTENDED"];
    ASSERT_EQ(x.offset + SNAPSHOT_MODULE_HEADER_SIZE + x.body, d.size());  // the last module
    d.resize(d.size() - 12);
    util_u32_to_le_buf(&d[x.offset + 18], static_cast<uint32_t>(SNAPSHOT_MODULE_HEADER_SIZE + x.body - 12));
    const fs::path cut = dir / "cut.ksf";
    write_file(cut, d);

    frames(20);  // the engine moves on
    ASSERT_EQ(read_snapshot(cut), 0);
    sid_snapshot_state_t expected = written;
    for (int i = 0; i < 3; i++) {
        expected.rate_counter_period[i] = 9;
        expected.exponential_counter_period[i] = 1;
    }
    EXPECT_TRUE(same_state(engine_state(), expected));
}

TEST_F(SidSnapshot, OlderShortForms)
{
    play_tune();
    frames(5);
    const int closes = file_log.closes;
    const sid_snapshot_state_t before = engine_state();

    // The 32 registers alone go into the mirror; Sound and SidEngine stay, nothing reopens.
    std::vector<uint8_t> registers(32);
    for (size_t i = 0; i < registers.size(); i++) {
        registers[i] = static_cast<uint8_t>(0xa0 + i);
    }
    set("Sound", 1);
    write_modules(dir / "registers.ksf", 1, 0, registers);
    clk += 20 * kCyclesPerSecond;  // a snapshot from far later
    ASSERT_EQ(read_snapshot(dir / "registers.ksf"), 0);
    EXPECT_EQ(std::memcmp(sid_get_register_mirror(0), registers.data(), 32), 0);
    EXPECT_EQ(file_log.closes, closes);
    EXPECT_EQ(get("SidEngine"), SID_ENGINE_CYCLE);
    EXPECT_EQ(status().open, 1);
    EXPECT_TRUE(same_state(engine_state(), before));
    // Sound goes on from the restored clock.
    const size_t made = file_log.samples.size() + static_cast<size_t>(status().buffered);
    frames(5);
    EXPECT_EQ(get("Sound"), 1);
    EXPECT_NEAR(static_cast<double>(file_log.samples.size() + static_cast<size_t>(status().buffered) - made),
                5.0 * kCyclesPerFrame * 22050 / kCyclesPerSecond, 1.0);

    // One byte only closes sound, which opens again at the next run.
    write_modules(dir / "one.ksf", 1, 0, { 0 });
    ASSERT_EQ(read_snapshot(dir / "one.ksf"), 0);
    EXPECT_EQ(file_log.closes, closes + 1);
    EXPECT_EQ(status().open, 0);
    EXPECT_EQ(get("Sound"), 1);
    frames(1);
    EXPECT_EQ(status().open, 1);
}

// Also with the fast engine, whose sample clock a sound that is not reopened keeps.
TEST_F(SidSnapshot, TheFastEngineGoesOnAfterTheRegistersAloneFromAnotherClock)
{
    set("SidEngine", SID_ENGINE_FAST);
    play_440_triangle();
    frames(5);
    write_modules(dir / "registers.ksf", 1, 0, std::vector<uint8_t>(32, 0));
    for (CLOCK jump : { 20 * kCyclesPerSecond, 0u }) {
        SCOPED_TRACE(jump);
        clk = jump + 1000;
        ASSERT_EQ(read_snapshot(dir / "registers.ksf"), 0);
        const size_t made = file_log.samples.size() + static_cast<size_t>(status().buffered);
        frames(5);
        EXPECT_EQ(get("Sound"), 1) << last_box();
        EXPECT_NEAR(static_cast<double>(file_log.samples.size() + static_cast<size_t>(status().buffered) - made),
                    5.0 * kCyclesPerFrame * 22050 / kCyclesPerSecond, 2.0);
    }
}

TEST_F(SidSnapshot, AnEngineThatIsNotHereKeepsTheOneThatIsOpen)
{
    play_tune();
    frames(3);
    std::vector<uint8_t> body(34, 0x11);
    body[0] = 1;
    body[1] = SID_ENGINE_HARDSID;
    write_modules(dir / "hardsid.ksf", 1, 0, body);
    log_lines.clear();
    ASSERT_EQ(read_snapshot(dir / "hardsid.ksf"), 0);
    EXPECT_TRUE(logged("SID: the snapshot's SID engine 3 is not available; engine 1 stays."));
    EXPECT_EQ(get("SidEngine"), SID_ENGINE_CYCLE);
    EXPECT_EQ(sid_engine_type(), SID_ENGINE_CYCLE);
    EXPECT_EQ(status().open, 1);
    EXPECT_EQ(sound_machine_cycle_based(), 1);
    EXPECT_EQ(sid_get_register_mirror(0)[0x18], 0x11);
    EXPECT_EQ(engine_state().sid_register[0x18], 0x11);  // the engine opened with them
}

TEST_F(SidSnapshot, ADamagedSidModuleFailsWithNothingApplied)
{
    struct damaged_case {
        const char *what;
        uint8_t major, minor;
        std::vector<uint8_t> body;
        const char *log;
    };
    std::vector<uint8_t> whole(34, 0x22);
    whole[0] = 1;
    whole[1] = SID_ENGINE_FAST;
    std::vector<uint8_t> bad_sound = whole, bad_engine = whole;
    bad_sound[0] = 2;
    bad_engine[1] = 4;
    const damaged_case cases[] = {
        { "a newer major version", 2, 0, whole, "SID: Snapshot module version (2.0) newer than 1.0." },
        { "a minor version", 1, 1, whole, "SID: Snapshot module version (1.1) newer than 1.0." },
        { "no bytes", 1, 0, {}, nullptr },
        { "Sound beyond 1", 1, 0, bad_sound, nullptr },
        { "SidEngine beyond 3", 1, 0, bad_engine, nullptr },
    };
    play_tune();
    frames(3);
    const std::vector<uint8_t> mirror(sid_get_register_mirror(0), sid_get_register_mirror(0) + 32);
    for (const damaged_case &c : cases) {
        SCOPED_TRACE(c.what);
        const int closes = file_log.closes;
        write_modules(dir / "damaged.ksf", c.major, c.minor, c.body);
        log_lines.clear();
        EXPECT_EQ(read_snapshot(dir / "damaged.ksf"), -1);
        EXPECT_TRUE(logged("Failed reading SID snapshot"));
        if (c.log != nullptr) {
            EXPECT_TRUE(logged(c.log));
        }
        EXPECT_EQ(file_log.closes, closes);
        EXPECT_EQ(get("SidEngine"), SID_ENGINE_CYCLE);
        EXPECT_EQ(get("Sound"), 1);
        EXPECT_EQ(std::vector<uint8_t>(sid_get_register_mirror(0), sid_get_register_mirror(0) + 32), mirror);
    }

    // No SID module at all.
    snapshot_t *s = snapshot_create((dir / "empty.ksf").c_str(), 1, 0, "C64DTV");
    snapshot_close(s);
    log_lines.clear();
    EXPECT_EQ(read_snapshot(dir / "empty.ksf"), -1);
    EXPECT_TRUE(logged("Failed reading SID snapshot"));
}

TEST_F(SidSnapshot, ADamagedExtendedModuleIsSkippedAndTheRegistersPlay)
{
    play_tune();
    frames(20);
    const fs::path file = dir / "good.ksf";
    write_snapshot(file);
    const std::vector<uint8_t> good = read_file(file);
    const module_info_t x = modules_of(good)["SIDEXTENDED"];
    const size_t ext = x.offset + SNAPSHOT_MODULE_HEADER_SIZE;

    // What the registers alone give: the same file without its extended module.
    std::vector<uint8_t> without(good.begin(), good.begin() + static_cast<long>(x.offset));
    write_file(dir / "without.ksf", without);
    ASSERT_EQ(read_snapshot(dir / "without.ksf"), 0);
    const sid_snapshot_state_t from_registers = engine_state();
    ASSERT_EQ(read_snapshot(file), 0);
    ASSERT_FALSE(same_state(engine_state(), from_registers));  // the whole file does more

    struct damage_case {
        const char *what;
        size_t at;       // offset in the extended module's body
        uint8_t value;   // written there
        size_t keep;     // bytes of the body kept (all when 0)
        uint8_t major;
    };
    const damage_case cases[] = {
        { "a newer version", 0, good[ext], 0, 2 },
        { "cut in the envelope counters", 0, good[ext], 32 + 1 + 4 + 24 + 12 + 1, 1 },
        { "a phase beyond 24 bits", 33 + 4 + 3, 0x01, 0, 1 },
        { "a noise register beyond 23 bits", 33 + 4 + 12 + 2, 0x80, 0, 1 },
        { "a bus lifetime beyond 0x4000", 33 + 2, 0x01, 0, 1 },
        { "a rate counter beyond 15 bits", 33 + 4 + 24 + 1, 0x80, 0, 1 },
        { "an envelope state beyond release", 33 + 4 + 24 + 12 + 3, 3, 0, 1 },
        { "a rate period no envelope has", 33 + 4 + 24 + 12 + 9, 10, 0, 1 },
        { "an exponential period no envelope has", 33 + 4 + 24 + 12 + 9 + 6, 3, 0, 1 },
    };
    for (const damage_case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> d = good;
        d[ext + c.at] = c.value;
        d[x.offset + 16] = c.major;
        if (c.keep != 0) {
            d.resize(ext + c.keep);
            util_u32_to_le_buf(&d[x.offset + 18], static_cast<uint32_t>(SNAPSHOT_MODULE_HEADER_SIZE + c.keep));
        }
        write_file(dir / "damaged.ksf", d);
        frames(3);
        log_lines.clear();
        EXPECT_EQ(read_snapshot(dir / "damaged.ksf"), 0);
        EXPECT_TRUE(same_state(engine_state(), from_registers));
        EXPECT_EQ(logged("SID: Snapshot module version (2.0) newer than 1.0."), c.major == 2);
    }
}

} // namespace
