// The options of the sound, SID, drive, media, printer and monitor modules: the program's
// help lists them, and each one sets its setting (or is refused where the setting refuses
// the value).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "framework/cmdline.h"
#include "framework/main.h"
#include "framework/resources.h"
#include "media/printer/interface_serial.h"
#include "media/printer/interface_userport.h"
#include "media/rs232/rs232.h"
#include "media/serial/serial.h"
#include "monitor/monitor.h"
#include "support/process.h"
#include "support/tempdir.h"

namespace {

std::string run_help(int *status)
{
    temp_dir home;
    const std::string d = home.str();
    program_result r = run_program({ std::string(SORREL_BIN_DIR) + "/sorrel", "-console", "-help" }, 20000,
                                   { "HOME=" + d, "XDG_CONFIG_HOME=" + d + "/config", "XDG_DATA_HOME=" + d + "/data" });
    *status = r.status;
    return r.output;
}

struct help_row {
    const char *head;  // the option and its parameter name as the help shows them
    const char *description;
};

const help_row help_rows[] = {
    { "-sound", "Enable sound playback" },
    { "+sound", "Disable sound playback" },
    { "-soundrate <value>", "Set sound sample rate to <value> Hz" },
    { "-soundbufsize <value>", "Set sound buffer size to <value> msec" },
    { "-sounddev <name>", "Specify sound driver" },
    { "-soundarg <args>", "Specify initialization parameters for sound driver" },
    { "-soundrecdev <name>", "Specify recording sound driver" },
    { "-soundrecarg <args>", "Specify initialization parameters for recording sound driver" },
    { "-soundsync <sync>", "Set sound speed adjustment (0: flexible, 1: adjusting, 2: exact)" },
    { "-sidengine <engine>", "Specify SID engine (0: Fast SID, 1: Cycle SID, 2: Catweasel, 3: HardSID)" },
    { "-cyclesamp <method>",
      "Cycle SID sampling method (0: fast, 1: interpolating, 2: resampling, 3: fast resampling)" },
    { "-cyclepass <percent>", "Cycle SID resampling passband in percentage of total bandwidth (0 - 90)" },
    { "-cyclegain <percent>", "Cycle SID gain in percent (90 - 100)" },
    { "-sidmodel <model>",
      "Specify SID model (0: 6581, 1: 8580, 2: 8580 + digi boost, 3: 6581R4 (unimplemented), 4: DTV)" },
    { "-sidfilters", "Emulate SID filters" },
    { "+sidfilters", "Do not emulate SID filters" },
    { "-drive8type <type>", "Set drive type (0: no drive)" },
    { "-drive11type <type>", "Set drive type (0: no drive)" },
    { "-drive8extend <method>", "Set drive 40 track extension policy (0: never, 1: ask, 2: on access)" },
    { "-drive11extend <method>", "Set drive 40 track extension policy (0: never, 1: ask, 2: on access)" },
    { "-truedrive", "Enable hardware-level emulation of disk drives" },
    { "+truedrive", "Disable hardware-level emulation of disk drives" },
    { "-flipname <name>", "Specify name of the flip list file image" },
    { "-device8 <type>", "Set device type for device #8 (0: NONE, 1: FS, 2: REAL, 3: RAW)" },
    { "-device11 <type>", "Set device type for device #11 (0: NONE, 1: FS, 2: REAL, 3: RAW)" },
    { "-attach8ro", "Attach disk image for drive #8 read only" },
    { "-attach11ro", "Attach disk image for drive #11 read only" },
    { "-attach8rw", "Attach disk image for drive #8 read write (if possible)" },
    { "-attach11rw", "Attach disk image for drive #11 read write (if possible)" },
    { "-fs8 <name>", "Use <name> as directory for file system device #8" },
    { "-fs11 <name>", "Use <name> as directory for file system device #11" },
    { "-initbreak <value>", "Set an initial breakpoint for the monitor" },
};

TEST(StandinOptions, HelpListsEveryOption)
{
    std::string program = std::string(SORREL_BIN_DIR) + "/sorrel";
    ASSERT_EQ(access(program.c_str(), X_OK), 0) << "build the program first: " << program;
    int status = 0;
    std::string help = run_help(&status);
    EXPECT_EQ(status, 0);
    for (const help_row &row : help_rows) {
        std::string entry = std::string("\n") + row.head + "\n\t" + row.description + "\n";
        EXPECT_NE(help.find(entry), std::string::npos) << row.head;
    }
}

// An argument list the parser may rearrange.
struct args {
    std::vector<std::string> store;
    std::vector<char *> argv;
    int argc;
    explicit args(const std::vector<std::string> &list)
    {
        store.push_back("sorrel");
        store.insert(store.end(), list.begin(), list.end());
        for (std::string &s : store) {
            argv.push_back(s.data());
        }
        argv.push_back(nullptr);
        argc = static_cast<int>(store.size());
    }
};

int parse(const std::vector<std::string> &list)
{
    args a(list);
    return cmdline_parse(&a.argc, a.argv.data());
}

class StandinSettings : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The machine registers the printer, RS232 and IEC-device settings and options
        // with its own.
        ASSERT_EQ(init_resources(), 0);
        ASSERT_EQ(init_cmdline_options(), 0);
        ASSERT_EQ(resources_set_defaults(), 0);
    }
};

int get_int(const char *name)
{
    int v = -12345;
    EXPECT_EQ(resources_get_int(name, &v), 0) << name;
    return v;
}

std::string get_string(const char *name)
{
    const char *v = nullptr;
    EXPECT_EQ(resources_get_string(name, &v), 0) << name;
    return v != nullptr ? v : "(null)";
}

struct int_row {
    std::vector<std::string> argv;
    const char *setting;
    int before;  // set first, so that the option visibly changes it
    int after;
};

TEST_F(StandinSettings, IntegerOptionsSetTheirSettings)
{
    const int_row rows[] = {
        { { "+sound" }, "Sound", 1, 0 },
        { { "-sound" }, "Sound", 0, 1 },
        { { "-soundrate", "44100" }, "SoundSampleRate", 22050, 44100 },
        { { "-soundbufsize", "500" }, "SoundBufferSize", 350, 500 },
        { { "-soundsync", "2" }, "SoundSpeedAdjustment", 0, 2 },
        { { "-sidengine", "0" }, "SidEngine", 1, 0 },
        { { "-cyclesamp", "2" }, "SidCycleSampling", 0, 2 },
        { { "-cyclepass", "80" }, "SidCyclePassband", 90, 80 },
        { { "-cyclepass", "120" }, "SidCyclePassband", 10, 90 },   // clamped
        { { "-cyclegain", "95" }, "SidCycleGain", 97, 95 },
        { { "-cyclegain", "50" }, "SidCycleGain", 97, 90 },        // clamped
        { { "-sidmodel", "1" }, "SidModel", 4, 1 },
        { { "+sidfilters" }, "SidFilters", 1, 0 },
        { { "-sidfilters" }, "SidFilters", 0, 1 },
        { { "-drive9type", "1541" }, "Drive9Type", 0, 1541 },
        { { "-drive11type", "0" }, "Drive11Type", 1541, 0 },
        { { "-drive10extend", "2" }, "Drive10ExtendImagePolicy", 0, 2 },
        { { "+truedrive" }, "DriveTrueEmulation", 1, 0 },
        { { "-truedrive" }, "DriveTrueEmulation", 0, 1 },
        { { "-device9", "0" }, "FileSystemDevice9", 1, 0 },
        { { "-device11", "2" }, "FileSystemDevice11", 1, 2 },
        { { "-attach10ro" }, "AttachDevice10Readonly", 0, 1 },
        { { "-attach10rw" }, "AttachDevice10Readonly", 1, 0 },
        { { "-device4", "1" }, "Printer4", 0, 1 },
        { { "-device5", "2" }, "Printer5", 0, 2 },
        { { "-pruser" }, "PrinterUserport", 0, 1 },
        { { "+pruser" }, "PrinterUserport", 1, 0 },
        { { "-rsuser" }, "RsUserEnable", 0, 1 },
        { { "+rsuser" }, "RsUserEnable", 1, 0 },
        { { "-rsuserbaud", "2400" }, "RsUserBaud", 300, 2400 },
        { { "-rsuserdev", "3" }, "RsUserDev", 0, 3 },
        { { "-iecdevice4" }, "IECDevice4", 0, 1 },
        { { "+iecdevice11" }, "IECDevice11", 1, 0 },
    };
    for (const int_row &row : rows) {
        ASSERT_EQ(resources_set_int(row.setting, row.before), 0) << row.setting;
        EXPECT_EQ(parse(row.argv), 0) << row.argv[0];
        EXPECT_EQ(get_int(row.setting), row.after) << row.argv[0];
    }
}

TEST_F(StandinSettings, StringOptionsSetTheirSettings)
{
    const struct {
        std::vector<std::string> argv;
        const char *setting;
        const char *after;
    } rows[] = {
        { { "-sounddev", "wav" }, "SoundDeviceName", "wav" },
        { { "-soundarg", "out.wav" }, "SoundDeviceArg", "out.wav" },
        { { "-soundrecdev", "dump" }, "SoundRecordDeviceName", "dump" },
        { { "-soundrecarg", "rec.sid" }, "SoundRecordDeviceArg", "rec.sid" },
        { { "-flipname", "/tmp/games.kfl" }, "FliplistName", "/tmp/games.kfl" },
        { { "-rsdev1", "192.168.1.2:25232" }, "RsDevice1", "192.168.1.2:25232" },
        { { "-rsdev4", "127.0.0.1:6400" }, "RsDevice4", "127.0.0.1:6400" },
        // The directory options name a directory: a separator is appended.
        { { "-fs8", "/home/c64" }, "FSDevice8Dir", "/home/c64/" },
        { { "-fs11", "disks" }, "FSDevice11Dir", "disks/" },
    };
    for (const auto &row : rows) {
        EXPECT_EQ(parse(row.argv), 0) << row.argv[0];
        EXPECT_EQ(get_string(row.setting), row.after) << row.argv[0];
    }
}

// Values the settings do not accept make the option fail and leave the setting alone.
TEST_F(StandinSettings, RefusedValuesChangeNothing)
{
    const int_row rows[] = {
        { { "-sidengine", "4" }, "SidEngine", 1, 1 },
        { { "-sidengine", "-1" }, "SidEngine", 1, 1 },
        { { "-device8", "3" }, "FileSystemDevice8", 1, 1 },  // "RAW" is named but not accepted
        { { "-drive8extend", "3" }, "Drive8ExtendImagePolicy", 0, 0 },
        { { "-device4", "3" }, "Printer4", 0, 0 },
    };
    for (const int_row &row : rows) {
        ASSERT_EQ(resources_set_int(row.setting, row.before), 0) << row.setting;
        EXPECT_NE(parse(row.argv), 0) << row.argv[0] << " " << row.argv[1];
        EXPECT_EQ(get_int(row.setting), row.after) << row.argv[0] << " " << row.argv[1];
    }
    // Hiding plain files needs P00 files to be looked for.
    ASSERT_EQ(resources_set_int("FSDevice9ConvertP00", 0), 0);
    EXPECT_NE(resources_set_int("FSDevice9HideCBMFiles", 1), 0);
    EXPECT_EQ(get_int("FSDevice9HideCBMFiles"), 0);
    ASSERT_EQ(resources_set_int("FSDevice9ConvertP00", 1), 0);
    EXPECT_EQ(resources_set_int("FSDevice9HideCBMFiles", 1), 0);
}

// "-initbreak" reads any base, keeps addresses up to $FFFF and never fails.
TEST_F(StandinSettings, InitialBreakpoint)
{
    EXPECT_EQ(parse({ "-initbreak", "0xc000" }), 0);
    EXPECT_EQ(monitor_initial_breakpoint(), 0xc000);
    EXPECT_EQ(parse({ "-initbreak", "4096" }), 0);
    EXPECT_EQ(monitor_initial_breakpoint(), 4096);
    EXPECT_EQ(parse({ "-initbreak", "010" }), 0);
    EXPECT_EQ(monitor_initial_breakpoint(), 8);
    EXPECT_EQ(parse({ "-initbreak", "0x10000" }), 0);
    EXPECT_EQ(monitor_initial_breakpoint(), 8);
    EXPECT_EQ(parse({ "-initbreak", "junk" }), 0);
    EXPECT_EQ(monitor_initial_breakpoint(), 8);
}

} // namespace
