// The SID front end with the real sound core and fast engine: what reads give with sound off,
// the register mirror through $D400-$D7FF, the video chip's catch-up, the double store of a
// read-modify-write instruction (seen by the register-dump device), the mouse pots, and the
// engine types with the hardware drivers: refused choices keep the engine that sounds, a
// HardSID library of the tests' own is used or refused as it deserves, and a CatWeasel node.
#include "sound/sound_fixture.h"

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "sound/sid/catweasel.h"
#include "sound/sid/hardsid.h"
#include "support/testfiles.h"

namespace fs = std::filesystem;
using namespace sound_test;

namespace {

std::vector<std::string> lines_of(const fs::path &file)
{
    std::vector<std::string> lines;
    std::ifstream f(file);
    for (std::string l; std::getline(f, l);) {
        lines.push_back(l);
    }
    return lines;
}

std::string fake_library(const char *variant)
{
    return std::string(SORREL_BUILD_DIR) + "/lib/libfake_hardsid_" + variant + ".so";
}

// The writes the fake library got so far.
std::vector<uint32_t> fake_writes(const char *variant)
{
    void *h = dlopen(fake_library(variant).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h == nullptr) {
        return {};
    }
    auto log = reinterpret_cast<int (*)(const uint32_t **)>(dlsym(h, "FakeHardSIDLog"));
    const uint32_t *w = nullptr;
    const int n = log(&w);
    dlclose(h);
    return std::vector<uint32_t>(w, w + n);
}

} // namespace

class SidTest : public SoundTest {
protected:
    void TearDown() override
    {
        hardsid_set_library_name(nullptr);
        catweasel_close();
        catweasel_set_device_format(nullptr);
        SoundTest::TearDown();
    }
};

TEST_F(SidTest, WithSoundOffTheChipReadsIdle)
{
    set("Sound", 0);
    clk = 0x12345;
    struct {
        uint16_t addr;
        uint8_t value;
    } cases[] = {
        { 0xd41b, 0x45 }, { 0xd41c, 0x45 }, { 0xd419, 0xff }, { 0xd41a, 0xff }, { 0xd400, 0x00 },
        { 0xd418, 0x00 }, { 0xd43b, 0x45 }, { 0xd7fc, 0x45 }, { 0xd7f9, 0xff }, { 0xd7e0, 0x00 },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(sid_read(c.addr), c.value) << std::hex << c.addr;
    }
    EXPECT_EQ(status().open, 0);  // nothing was opened for them

    // Sound on but failing gives the same answers.
    set("Sound", 1);
    set("SoundDeviceName", "nosuch");
    for (const auto &c : cases) {
        EXPECT_EQ(sid_read(c.addr), c.value) << std::hex << c.addr << " with sound failing";
    }
    EXPECT_EQ(get("Sound"), 0);
}

TEST_F(SidTest, TheRegistersRepeatThroughThePageAndTheVideoChipCatchesUp)
{
    set("Sound", 0);
    alarm_calls.clear();
    sid_store(0xd7e0, 0x11);  // register 0
    sid_store(0xd43f, 0x22);  // register $1F
    EXPECT_EQ(sid_get_register_mirror(0)[0x00], 0x11);
    EXPECT_EQ(sid_get_register_mirror(0)[0x1f], 0x22);
    rmw = 1;
    sid_store(0xd401, 0x33);
    rmw = 0;
    sid_read(0xd400);
    EXPECT_EQ(alarm_calls, (std::vector<int>{ 1, 1, 2, 0 }));

    sid_reset();
    for (int i = 0; i < 32; i++) {
        ASSERT_EQ(sid_get_register_mirror(0)[i], 0) << i;
        ASSERT_EQ(sid_get_register_mirror(1)[i], 0) << i;
    }
}

TEST_F(SidTest, AReadModifyWriteStoresTheOldValueACycleBeforeTheNew)
{
    const fs::path file = test_output_dir("sid") / "rmw.sid";
    set("SoundDeviceName", "dump");
    set("SoundDeviceArg", file.c_str());
    clk = 5000;
    sid_store(0xd404, 0x11);
    sid_store(0xd404, 0x11);  // the same cycle: 0 cycles since the previous store
    clk = 5010;
    const uint8_t old = sid_read(0xd404);  // INC $D404: the read cycle ...
    EXPECT_EQ(old, 0x11);                   // a write-only register reads the bus
    clk = 5012;
    rmw = 1;
    sid_store(0xd404, static_cast<uint8_t>(old + 1));  // ... and the two write cycles
    rmw = 0;
    sound_close();
    const std::vector<std::string> lines = lines_of(file);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[1], "0 4 17");
    EXPECT_EQ(lines[2], "11 4 17");  // the old value, at 5011
    EXPECT_EQ(lines[3], "1 4 18");  // the new one, at 5012
}

TEST_F(SidTest, TheMousePotsAnswerWhileTheMouseIsOn)
{
    set("SoundDeviceName", "testfile");
    mouse_on = 1;
    EXPECT_EQ(sid_read(0xd419), 0x42);
    EXPECT_EQ(sid_read(0xd41a), 0x24);
    EXPECT_EQ(status().open, 0);  // the engine was not asked
    mouse_on = 0;
    EXPECT_EQ(sid_read(0xd419), 0xff);  // the fast engine's pots
    EXPECT_EQ(status().open, 1);
}

TEST_F(SidTest, OutOfRangeOrAbsentEnginesAreRefusedAndTheEngineKeepsSounding)
{
    catweasel_set_device_format((test_output_dir("sid") / "no-such-node%u").c_str());
    hardsid_set_library_name((test_output_dir("sid") / "libno-such-hardsid.so").c_str());
    set("SidEngine", SID_ENGINE_FAST);
    set("SoundDeviceName", "testfile");
    frames(1);
    struct {
        int value;
        const char *log;
    } cases[] = {
        { 4, nullptr }, { -1, nullptr },
        { SID_ENGINE_CATWEASEL, "SID: no CatWeasel MK3 PCI SID found; the SID engine stays as it was." },
        { SID_ENGINE_HARDSID, "SID: no HardSID found; the SID engine stays as it was." },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        log_lines.clear();
        EXPECT_EQ(resources_set_int("SidEngine", c.value), -1);
        EXPECT_EQ(get("SidEngine"), SID_ENGINE_FAST);
        EXPECT_EQ(sid_engine_type(), SID_ENGINE_FAST);
        if (c.log != nullptr) {
            EXPECT_TRUE(logged(c.log));
        }
    }
    // Still the sound core's hooks: stores reach the engine.
    play_440_triangle();
    frames(20);
    EXPECT_NEAR(tone_frequency(file_log.samples, 22050, 2205), 440.0, 4.4);
}

TEST_F(SidTest, AHardSIDLibraryIsUsedOnlyWhenWhole)
{
    struct {
        const char *variant;
        int opens;
        const char *log;
    } cases[] = {
        { "incomplete", 0, "lacks SetDebug; not used" },
        { "nocard", 0, "reports no card; not used" },
        { "full", 1, nullptr },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.variant);
        log_lines.clear();
        set("SidEngine", SID_ENGINE_FAST);
        hardsid_set_library_name(fake_library(c.variant).c_str());
        EXPECT_EQ(resources_set_int("SidEngine", SID_ENGINE_HARDSID), c.opens ? 0 : -1);
        EXPECT_EQ(sid_engine_type(), c.opens ? SID_ENGINE_HARDSID : SID_ENGINE_FAST);
        if (c.log != nullptr) {
            EXPECT_TRUE(logged(c.log));
        }
    }
    EXPECT_EQ(hardsid_available(), 1);

    // The CPU's traffic goes to the card: chip 0 to device SidHardSIDMain.
    set("SidHardSIDMain", 3);
    const size_t before = fake_writes("full").size();
    sid_store(0xd418, 0x0f);
    EXPECT_EQ(sid_read(0xd41b), 0x1b ^ 0x5a);
    std::vector<uint32_t> w = fake_writes("full");
    ASSERT_EQ(w.size(), before + 1);
    EXPECT_EQ(w.back(), (3u << 16) | (0x18u << 8) | 0x0f);

    // Leaving HardSID mutes registers $00-$17 of both chips.
    set("SidEngine", SID_ENGINE_FAST);
    w = fake_writes("full");
    ASSERT_EQ(w.size(), before + 1 + 48);
    for (size_t i = before + 1; i < w.size(); i++) {
        EXPECT_EQ(w[i] & 0xff, 0u);
        EXPECT_LT((w[i] >> 8) & 0xff, 0x18u);
    }
    // With a hardware engine the sound core still opens the fast engine.
    set("SidEngine", SID_ENGINE_HARDSID);
    set("SoundDeviceName", "testfile");
    frames(1);
    EXPECT_EQ(status().open, 1);
    EXPECT_EQ(sound_machine_cycle_based(), 0);
}

TEST_F(SidTest, ACatWeaselNodeServesTheChipAndAFailedSwitchToHardSIDReopensIt)
{
    const fs::path dir = test_output_dir("sid") / "nodes";
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::create_symlink("/dev/null", dir / "sid1");  // a character device
    std::ofstream(dir / "sid2") << "not a device";   // refused
    catweasel_set_device_format((dir / "sid%u").c_str());
    hardsid_set_library_name((dir / "libno-such-hardsid.so").c_str());

    log_lines.clear();
    set("SidEngine", SID_ENGINE_CATWEASEL);
    EXPECT_EQ(sid_engine_type(), SID_ENGINE_CATWEASEL);
    EXPECT_TRUE(logged("Found CatWeasel MK3 PCI #1"));
    EXPECT_FALSE(logged("Found CatWeasel MK3 PCI #2"));
    sid_store(0xd400, 0x12);
    EXPECT_EQ(sid_read(0xd400), 0x12);  // from the shadow
    EXPECT_EQ(sid_read(0xd41b), 0x00);  // from the card

    // HardSID is absent: the CatWeasel is opened again and keeps serving.
    log_lines.clear();
    EXPECT_EQ(resources_set_int("SidEngine", SID_ENGINE_HARDSID), -1);
    EXPECT_EQ(sid_engine_type(), SID_ENGINE_CATWEASEL);
    EXPECT_EQ(get("SidEngine"), SID_ENGINE_CATWEASEL);
    EXPECT_TRUE(logged("Closed CatWeasel MK3 PCI SID"));
    EXPECT_TRUE(logged("Found CatWeasel MK3 PCI #1"));
    sid_store(0xd401, 0x34);
    EXPECT_EQ(sid_read(0xd401), 0x34);

    // And when the card is gone too, the fast engine takes over.
    fs::remove(dir / "sid1");
    log_lines.clear();
    EXPECT_EQ(resources_set_int("SidEngine", SID_ENGINE_HARDSID), -1);
    EXPECT_EQ(sid_engine_type(), SID_ENGINE_FAST);
    EXPECT_EQ(get("SidEngine"), SID_ENGINE_FAST);
    EXPECT_TRUE(logged("the fast engine plays"));
    set("SoundDeviceName", "testfile");
    play_440_triangle();
    frames(20);
    EXPECT_NEAR(tone_frequency(file_log.samples, 22050, 2205), 440.0, 4.4);
}
