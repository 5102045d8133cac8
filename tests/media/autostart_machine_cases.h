// The autostart cases on the running machine, shared by the programs that boot it with
// different ROM sets. The including file defines, before it includes this one:
//   harness_options_t machine_setup()   the ROMs (and any other options) for sorrel
//   const char *booted_text             a screen line that shows the machine booted
//   bool needs_testdata                 whether the ROMs are the public test data
// A disk image whose program is a SYS to machine code that writes a text on the screen; the
// typed LOAD, the "RUN:" queued once the load is on the bus, the text, the reset rules, and
// the user's settings after it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/resources.h"
#include "machine/kbdbuf.h"
#include "machine/machine.h"
#include "machine/main_lifecycle.h"
#include "machine/maincpu.h"
#include "machine/mem.h"
#include "media/autostart.h"
#include "system/sys.h"
#include "support/logcapture.h"
#include "support/machine_harness.h"
#include "support/tempdir.h"
#include "support/testdata.h"
#include "autostart_fixture.h"

using namespace vdrive_test;
using namespace autostart_test;

namespace {

// Runs until a screen line starts with the text (a program's text may be written over the
// start of a line that holds more), at most the emulated seconds.
bool wait_for(const std::string &text, int seconds)
{
    return run_frames_until([&text] { return find_line(text) >= 0; }, seconds * 50);
}

int setting(const char *name)
{
    int v = -1;
    resources_get_int(name, &v);
    return v;
}

class AutostartMachine : public ::testing::Test {
protected:
    temp_dir scratch;
    fs::path disk;

    static void SetUpTestSuite()
    {
        static bool started = false;
        if (started) {
            return;
        }
        started = true;
        harness_home();
        if (needs_testdata && !testdata_present()) {
            return;
        }
        ASSERT_TRUE(harness_boot(harness_args(machine_setup())));
        run_until_on_screen(booted_text, 500, 10);
        booted = on_screen(booted_text);
    }

    static inline bool booted = false;

    void SetUp() override
    {
        if (needs_testdata) {
            SKIP_WITHOUT_TESTDATA();
        }
        ASSERT_TRUE(booted) << screen_dump();
        // Whatever the last case left: a reset that is not autostart's own turns it off.
        machine_trigger_reset(MACHINE_RESET_MODE_SOFT);
        run_frames(60);
        ASSERT_EQ(resources_set_int("VirtualDevices", 1), 0);
        ASSERT_EQ(resources_set_int("DriveTrueEmulation", 1), 0);
        disk = scratch / "game.d64";
        format_image(disk, DISK_IMAGE_TYPE_D64);
        write_prg(disk, "FIRST", sys_program("NOT THIS ONE"));
        write_prg(disk, "HELLO", sys_program("AUTOSTARTED"));
        log_lines.clear();
        sys_set_debug_hook(log_capture);
    }

    void TearDown() override
    {
        sys_set_debug_hook(nullptr);
        file_system_detach_disk(-1);
    }
};

// A disk image: the machine resets, LOAD with the program's name is typed at "READY.",
// "RUN:" once the load is on the bus, and the program writes its text. The true-drive and
// virtual-devices settings are the user's afterwards; a reset then turns autostart off.
TEST_F(AutostartMachine, DiskImageRunsItsProgram)
{
    for (int user_true_drive : { 1, 0 }) {
        ASSERT_EQ(resources_set_int("DriveTrueEmulation", user_true_drive), 0);
        log_lines.clear();
        ASSERT_EQ(autostart_autodetect(disk.c_str(), nullptr, 2, AUTOSTART_MODE_RUN), 0);
        EXPECT_TRUE(wait_for("AUTOSTARTED", 20)) << screen_dump();
        EXPECT_TRUE(on_screen("LOAD\"HELLO\",8,1")) << screen_dump();
        EXPECT_TRUE(on_screen("RUN:")) << screen_dump();
        EXPECT_EQ(find_line("NOT THIS ONE"), -1) << screen_dump();
        EXPECT_EQ(autostart_get_state(), autostart_done);
        EXPECT_TRUE(logged("Loading program 'HELLO'"));
        EXPECT_TRUE(logged("Starting program."));
        EXPECT_EQ(setting("DriveTrueEmulation"), user_true_drive);
        EXPECT_EQ(setting("VirtualDevices"), 1);

        log_lines.clear();
        machine_trigger_reset(MACHINE_RESET_MODE_SOFT);
        run_frames(5);
        EXPECT_EQ(autostart_get_state(), autostart_idle);
        EXPECT_TRUE(logged("Turned off."));
        EXPECT_EQ(setting("DriveTrueEmulation"), user_true_drive);
    }
}

std::string string_setting(const char *name)
{
    const char *v = nullptr;
    resources_get_string(name, &v);
    return v != nullptr ? v : "";
}

// A program file, plain or P00, loads through the file-system device from its folder and
// runs; the user's folder, P00, virtual-devices and true-drive settings are as before.
TEST_F(AutostartMachine, ProgramFileRunsThroughTheFileSystemDevice)
{
    const fs::path folder = scratch.make("my programs");
    write_file(folder / "hello.prg", sys_program("FROM A PRG"));
    std::vector<uint8_t> p00 = bytes_of(std::string("C64File") + '\0' + "HELLO P00");
    p00.resize(26, 0);
    const std::vector<uint8_t> body = sys_program("FROM A P00");
    p00.insert(p00.end(), body.begin(), body.end());
    write_file(folder / "hellop00.p00", p00);

    const struct {
        const char *file;
        const char *typed;
        const char *text;
        int user_virtual_devices;
    } cases[] = {
        { "hello.prg", "LOAD\"HELLO.PRG\",8,1", "FROM A PRG", 0 },
        { "hellop00.p00", "LOAD\"HELLO P00\",8,1", "FROM A P00", 1 },
    };
    for (const auto &c : cases) {
        ASSERT_EQ(resources_set_int("DriveTrueEmulation", 0), 0);
        ASSERT_EQ(resources_set_int("VirtualDevices", c.user_virtual_devices), 0);
        ASSERT_EQ(resources_set_int("FSDevice8ConvertP00", 0), 0);
        ASSERT_EQ(resources_set_string("FSDevice8Dir", scratch.str().c_str()), 0);
        log_lines.clear();
        ASSERT_EQ(autostart_autodetect((folder / c.file).c_str(), nullptr, 0, AUTOSTART_MODE_RUN), 0);
        EXPECT_TRUE(wait_for(c.text, 20)) << screen_dump();
        EXPECT_TRUE(on_screen(c.typed)) << screen_dump();
        EXPECT_TRUE(on_screen("RUN:")) << screen_dump();
        run_frames(3);
        EXPECT_EQ(setting("DriveTrueEmulation"), 0);
        EXPECT_EQ(setting("VirtualDevices"), c.user_virtual_devices);
        EXPECT_EQ(setting("FSDevice8ConvertP00"), 0);
        EXPECT_EQ(string_setting("FSDevice8Dir"), scratch.str());
        machine_trigger_reset(MACHINE_RESET_MODE_SOFT);
        run_frames(5);
    }
}

// Load only: the program is in memory, nothing runs it.
TEST_F(AutostartMachine, LoadOnly)
{
    ASSERT_EQ(autostart_autodetect(disk.c_str(), "HELLO", 0, AUTOSTART_MODE_LOAD), 0);
    run_frames_until([] { return autostart_get_state() == autostart_done; }, 1000);
    ASSERT_EQ(autostart_get_state(), autostart_done) << screen_dump();
    run_frames(50);
    EXPECT_TRUE(logged("Program loaded."));
    EXPECT_TRUE(on_screen("LOAD\"HELLO\",8,1")) << screen_dump();
    EXPECT_FALSE(on_screen("RUN:"));
    EXPECT_EQ(find_line("AUTOSTARTED"), -1) << screen_dump();
    const std::vector<uint8_t> prg = sys_program("AUTOSTARTED");
    EXPECT_EQ(std::vector<uint8_t>(mem_ram + 0x0801, mem_ram + 0x0801 + prg.size() - 2),
              std::vector<uint8_t>(prg.begin() + 2, prg.end()));
}

// A reset of the user's own while autostart waits for "READY." turns it off: nothing is
// typed, and the user's true-drive setting stays.
TEST_F(AutostartMachine, SecondResetTurnsItOff)
{
    ASSERT_EQ(autostart_autodetect(disk.c_str(), nullptr, 0, AUTOSTART_MODE_RUN), 0);
    run_frames(50);
    ASSERT_EQ(autostart_get_state(), autostart_wait_ready_load);
    machine_trigger_reset(MACHINE_RESET_MODE_SOFT);
    run_frames(300);
    EXPECT_EQ(autostart_get_state(), autostart_idle);
    EXPECT_TRUE(logged("Turned off."));
    EXPECT_FALSE(on_screen("LOAD\"*\",8,1")) << screen_dump();
    EXPECT_EQ(setting("DriveTrueEmulation"), 1);
    EXPECT_EQ(kbdbuf_queue_length(), 0);
}

} // namespace
