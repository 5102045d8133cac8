// The main program: whole start-ups and shutdowns run in child processes (each start-up
// runs once per process), with the CPU loop replaced by the test's own; the order of the
// steps, "-console" anywhere, SID-player mode with its forced settings and the unread
// configuration file, "-help" and unknown options. In this process: reset routing, the JAM
// answers and the ignore-until-reset rule, the hard reset's frame counter and the order of
// the main clock guard's callbacks.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/main.h"
#include "framework/alarm.h"
#include "framework/clkguard.h"
#include "framework/event.h"
#include "framework/interrupt.h"
#include "framework/resources.h"
#include "framework/startup_flags.h"
#include "framework/vsync.h"
#include "machine/main_lifecycle.h"
#include "machine/maincpu.h"
#include "machine/mem.h"
#include "system/headless/headless.h"
#include "system/host.h"
#include "ui/ui.h"
#include "support/machine_harness.h"
#include "support/process.h"
#include "support/tempdir.h"

namespace {

// ---- Child processes ----------------------------------------------------------------------

struct child_result {
    int status = -1;       // exit status, or -1 when killed
    std::string out;       // what the child reported
    std::string stdout_text;
    std::string stderr_text;
};

// A file that cannot be opened gives an empty string, so a capture that was never created reads as
// no output rather than as an error.
std::string read_text(const std::string &name)
{
    std::ifstream f(name);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Runs fn in a child with its own configuration and data folders; fn writes its report
// to the stream it is given. Standard output and error are captured to files. A child
// that is not done within 30 seconds is killed.
child_result run_child(const std::string &home, const std::function<void(FILE *)> &fn)
{
    // Both names are fixed within home and opened with "w", so a second run with the same home
    // overwrites the first capture. The result therefore carries the text itself, not the paths.
    const std::string out_name = home + "/stdout.txt";
    const std::string err_name = home + "/stderr.txt";
    forked_child child = fork_child([&](FILE *report) {
        harness_home(home);
        // The fork inherits the parent's environment; a value set in the shell that runs the tests
        // is dropped before start-up can look at it.
        unsetenv("SORREL_DEBUG_STDERR");
        // freopen keeps the stdout and stderr streams themselves, so whatever prints through them
        // ends up in the files. On failure _exit leaves without running the exit handlers or
        // flushing the buffers copied from the parent, and status 97 tells this apart from a
        // failed start-up.
        if (!freopen(out_name.c_str(), "w", stdout) || !freopen(err_name.c_str(), "w", stderr)) {
            _exit(97);
        }
        fn(report);
    });
    // The files are read after this wait, when the child has ended or been killed, so they no
    // longer change underneath the reads.
    child_report report = finish_child(child, 30000);
    child_result r;
    r.status = report.status;
    r.out = report.text;
    r.stdout_text = read_text(out_name);
    r.stderr_text = read_text(err_name);
    return r;
}

// Splits at newlines without adding an empty entry for a final one: "a\nb\n" gives two entries.
// Empty text gives an empty vector, which is why the tests check the size before they index.
std::vector<std::string> lines(const std::string &s)
{
    std::vector<std::string> v;
    std::stringstream ss(s);
    std::string l;
    while (std::getline(ss, l)) {
        v.push_back(l);
    }
    return v;
}

// Matches whole lines, not parts of them: "ui_init_finish" in the trace does not count as
// "ui_init".
bool contains(const std::vector<std::string> &v, const std::string &x)
{
    return std::find(v.begin(), v.end(), x) != v.end();
}

// Position of each name in the trace; -1 when missing.
int pos(const std::vector<std::string> &v, const std::string &x)
{
    // The first occurrence counts, so a step that is traced more than once is judged by its
    // earliest run.
    auto it = std::find(v.begin(), v.end(), x);
    return it == v.end() ? -1 : static_cast<int>(it - v.begin());
}

// Checks relative order; other entries may stand between the names. A missing name has position -1
// and fails both expectations, but last keeps its value, so the names after it are still compared
// with the last one found. With trace a, b, c and names a, x, c, x fails while c at 2 passes
// against a at 0.
void expect_in_order(const std::vector<std::string> &trace, const std::vector<std::string> &names)
{
    int last = -1;
    for (const std::string &n : names) {
        int p = pos(trace, n);
        EXPECT_GE(p, 0) << n << " missing";
        EXPECT_GT(p, last) << n << " out of order";
        if (p >= 0) {
            last = p;
        }
    }
}

// ---- Start-up in a child --------------------------------------------------------------

// What runs in place of the main CPU's loop.
std::function<void(void)> cpu_loop_body;

// Set cpu_loop_body before calling this if start-up is expected to get as far as the loop. The
// arguments are taken by value because options are appended; they go behind the test's own, so the
// positions a test chooses for "-console" or "-help" stay as written. Call it in a child, never in
// the test process.
int start(std::vector<std::string> args)
{
    // The log goes to standard output, which the parent reads; the ROMs are our own small
    // boot ROMs (tests/roms/firstlight_*.a).
    args.insert(args.end(), { "-logfile", "-" });
    const std::vector<std::string> roms = rom_args(own_roms());
    args.insert(args.end(), roms.begin(), roms.end());
    headless_box_set_quiet(1);
    return harness_main(args, cpu_loop_body);
}

// Writes one name per line, so that lines() in the parent gives the trace back entry by entry. The
// steps appear up to the moment of this call; to see the shutdown, call it after machine_shutdown.
void report_trace(FILE *out)
{
    for (const std::string &s : main_trace()) {
        fprintf(out, "%s\n", s.c_str());
    }
}

// Gives "Speed=50" for a known setting and "Speed=?" when the lookup fails, so an unregistered
// name shows up as a mismatch instead of passing for the value 0.
std::string int_setting(const char *name)
{
    int v = 0;
    if (resources_get_int(name, &v) < 0) {
        return std::string(name) + "=?";
    }
    return std::string(name) + "=" + std::to_string(v);
}

// Each test gets its own folder as home, but the children started within one test share it. A
// configuration file written once is therefore there for every later run_child of that test.
class MainStartTest : public testing::Test {
protected:
    void SetUp() override { home = scratch.str(); }

    // Call this before run_child. The folders are made one level at a time since mkdir creates no
    // parents, and its result is ignored because an existing folder is fine. The stream closes on
    // return, so the text is complete on disk before the child is forked.
    void write_config(const std::string &text)
    {
        mkdir((home + "/config").c_str(), 0700);
        mkdir((home + "/config/sorrel").c_str(), 0700);
        std::ofstream f(home + "/config/sorrel/kelp.ini");
        f << text;
    }

    temp_dir scratch;
    std::string home;
};

TEST_F(MainStartTest, StartupAndShutdownRunInTheirOrder)
{
    child_result r = run_child(home, [](FILE *out) {
        // Tracing goes on before start, because the very first step, sys_startup, is among the
        // expected names.
        main_trace_enable(1);
        // cpu_loop_body is global and is called from deep inside start, so the stream pointer is
        // captured by value rather than by reference.
        cpu_loop_body = [out] {
            fprintf(out, "loop console=%d\n", console_mode);
        };
        int result = start({ "sorrel", "-console" });
        fprintf(out, "result %d\n", result);
        // The loop body returns at once, so start comes back here and the shutdown has to be
        // called by hand. The trace is written afterwards to include it.
        machine_shutdown();
        report_trace(out);
    });
    ASSERT_EQ(r.status, 0) << r.stderr_text;
    std::vector<std::string> t = lines(r.out);
    ASSERT_GE(t.size(), 2u);
    // The report is not in running order: the loop prints while it runs, whereas the steps before
    // it are written later by report_trace. That puts the loop's line first and the result second.
    EXPECT_EQ(t[0], "loop console=1") << r.stdout_text << r.stderr_text;
    EXPECT_EQ(t[1], "result 0");

    // Start-up.
    expect_in_order(t, {
        "sys_startup", "maincpu_early_init", "machine_setup_context", "drive_setup_context",
        "maincpu_alarm_context_init", "sysfile_init",
        // settings, in the registration order
        "resources_init", "log_resources_init", "sysfile_resources_init", "romset_resources_init",
        "ui_resources_init", "fliplist_resources_init", "file_system_resources_init",
        "fsdevice_resources_init", "disk_image_resources_init", "event_resources_init",
        "debug_resources_init", "machine_resources_init", "joystick_resources_init",
        "ram_init_resources_init", "gfxoutput_resources_init", "network_resources_init",
        // options
        "cmdline_init", "log_cmdline_options_init", "main_cmdline_options_init",
        "sysfile_cmdline_options_init", "ui_cmdline_options_init", "fliplist_cmdline_options_init",
        "file_system_cmdline_options_init", "disk_image_cmdline_options_init",
        "event_cmdline_options_init", "machine_cmdline_options_init", "fsdevice_cmdline_options_init",
        "pcjoy_cmdline_options_init", "kbdbuf_cmdline_options_init", "ram_init_cmdline_options_init",
        "gfxoutput_cmdline_options_init",
        "resources_set_defaults", "translate_language_init", "gfxoutput_early_init", "resources_load",
        "log_init", "init_cmdline_parse", "init_load_psid",
        // the main initialisation
        "init_main", "sys_signals_init", "romset_init", "palette_init", "gfxoutput_init", "screenshot_init",
        "drivecpu_early_init_all", "serial_device_table_init", "maincpu_setup", "event_init", "machine_init",
        "console_init", "keyboard_init", "joystick_init", "disk_image_init", "vdrive_init",
        "ui_init_complete_hook", "init_deferred_attach", "maincpu_mainloop",
    });
    // Console mode: no user interface and no video output.
    EXPECT_FALSE(contains(t, "ui_init"));
    EXPECT_FALSE(contains(t, "ui_init_finish"));
    // It is the start of the video output that is skipped, not its end: the shutdown list below
    // still expects video_shutdown in this same console run.
    EXPECT_FALSE(contains(t, "video_init"));
    EXPECT_FALSE(contains(t, "ksid_settings"));

    // Shutdown, with the logs closed in the middle and the platform last.
    expect_in_order(t, {
        "maincpu_mainloop",
        "file_system_detach_all", "machine_specific_shutdown", "autostart_shutdown", "pcjoy_close",
        "sound_close", "printer_shutdown", "gfxoutput_shutdown", "fliplist_free_last_attached",
        "file_system_shutdown", "fsdevice_shutdown", "tape_shutdown", "traps_shutdown", "kbdbuf_shutdown",
        "keyboard_shutdown", "monitor_shutdown", "console_close_all", "cmdline_shutdown",
        "resources_shutdown", "drive_shutdown", "alarm_context_destroy", "clk_guard_destroy",
        "monitor_interface_destroy", "maincpu_shutdown", "video_shutdown", "ui_statusbar_free_brushes",
        "sysfile_shutdown", "log_close_all", "event_shutdown", "network_shutdown",
        "fsdevice_resources_shutdown", "disk_image_shutdown", "machine_resources_shutdown",
        "sysfile_resources_shutdown", "zfile_shutdown", "ui_resources_shutdown", "log_resources_shutdown",
        "fliplist_shutdown", "romset_resources_shutdown", "sys_shutdown",
    });
    // expect_in_order tolerates extra entries, so this separate check is what shows that no step
    // is traced after sys_shutdown.
    EXPECT_EQ(t.back(), "sys_shutdown");
}

TEST_F(MainStartTest, ConsoleAnywhereInTheArguments)
{
    // Every case passes "-speed 50", so the reported Speed=50 also proves that "-console" does not
    // disturb the parsing of the options around it, wherever it stands.
    struct {
        std::vector<std::string> args;
        int console;
    } cases[] = {
        { { "sorrel", "-speed", "50", "-console" }, 1 },
        { { "sorrel", "-console", "-speed", "50" }, 1 },
        { { "-console", "-speed", "50" }, 1 },  // the program name counts too
        { { "sorrel", "-speed", "50" }, 0 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.back());
        std::vector<std::string> args = c.args;
        // No machine_shutdown follows here, so the trace holds start-up steps and the two
        // user-interface checks below speak of start-up alone.
        child_result r = run_child(home, [args](FILE *out) {
            main_trace_enable(1);
            cpu_loop_body = [out] { fprintf(out, "console=%d %s\n", console_mode, int_setting("Speed").c_str()); };
            fprintf(out, "result %d\n", start(args));
            report_trace(out);
        });
        ASSERT_EQ(r.status, 0);
        std::vector<std::string> t = lines(r.out);
        ASSERT_GE(t.size(), 2u) << r.stderr_text;
        EXPECT_EQ(t[0], "console=" + std::to_string(c.console) + " Speed=50");
        EXPECT_EQ(t[1], "result 0");
        // The user interface is the opposite of console mode: both of its steps must be present
        // with console=0 and absent with console=1.
        EXPECT_EQ(contains(t, "ui_init"), c.console == 0);
        EXPECT_EQ(contains(t, "ui_init_finish"), c.console == 0);
    }
}

TEST_F(MainStartTest, SidPlayerModeForcesSettingsAndSkipsTheConfigurationFile)
{
    // Each value differs from what SID-player mode should show (Speed 100, SoundSampleRate 44100,
    // SidModel 0), so reading the file by mistake would be visible in the report.
    write_config("[C64DTV]\nSpeed=50\nSoundSampleRate=11025\nSidModel=1\n");
    static const char *const names[] = {
        "Drive8Type", "Sound", "SidEngine", "SidModel", "SidFilters", "SoundSampleRate",
        "SoundSpeedAdjustment", "SoundBufferSize", "SoundSuspendTime", "Speed",
    };
    // Builds the child's function for either mode, so both runs report the same lines and differ
    // by "-ksid" alone. The flag is copied because the returned function outlives this call.
    auto body = [](bool ksid) {
        return [ksid](FILE *out) {
            main_trace_enable(1);
            cpu_loop_body = [out] {
                fprintf(out, "ksid=%d\n", ksid_mode);
                for (const char *n : names) {
                    fprintf(out, "%s\n", int_setting(n).c_str());
                }
            };
            std::vector<std::string> args = { "sorrel", "-console" };
            if (ksid) {
                args.push_back("-ksid");
            }
            fprintf(out, "result %d\n", start(args));
            report_trace(out);
        };
    };

    child_result r = run_child(home, body(true));
    ASSERT_EQ(r.status, 0);
    std::vector<std::string> t = lines(r.out);
    // Twelve lines: the ksid line, ten settings and the result. The trace follows them, which is
    // why the comparison below is cut to the first twelve.
    ASSERT_GE(t.size(), 12u) << r.stderr_text;
    std::vector<std::string> expected = {
        "ksid=1", "Drive8Type=0", "Sound=1", "SidEngine=1", "SidModel=0", "SidFilters=1",
        "SoundSampleRate=44100", "SoundSpeedAdjustment=2", "SoundBufferSize=1000", "SoundSuspendTime=0",
        "Speed=100",  // the configuration file was not read
        "result 0",
    };
    EXPECT_EQ(std::vector<std::string>(t.begin(), t.begin() + 12), expected);
    EXPECT_TRUE(contains(t, "ksid_settings"));
    EXPECT_FALSE(contains(t, "resources_load"));
    // Fewer modules: no user-interface, attach, disk-image, file-system-device options,
    // no palettes, drive CPUs, console window, joysticks or disk images.
    for (const char *absent : { "ui_cmdline_options_init", "file_system_cmdline_options_init",
                                "disk_image_cmdline_options_init", "fsdevice_cmdline_options_init",
                                "gfxoutput_cmdline_options_init", "palette_init", "drivecpu_early_init_all",
                                "console_init", "joystick_init", "disk_image_init", "vdrive_init" }) {
        EXPECT_FALSE(contains(t, absent)) << absent;
    }
    // The same settings list is registered.
    EXPECT_TRUE(contains(t, "network_resources_init"));

    // Without -ksid the configuration file counts.
    r = run_child(home, body(false));
    t = lines(r.out);
    ASSERT_GE(t.size(), 12u) << r.stderr_text;
    EXPECT_EQ(t[0], "ksid=0");
    EXPECT_EQ(t[4], "SidModel=1");
    EXPECT_EQ(t[6], "SoundSampleRate=11025");
    EXPECT_EQ(t[10], "Speed=50");
}

// One refused line of the configuration file keeps the other lines: start-up does not
// fall back to the factory values for the whole file.
TEST_F(MainStartTest, ARefusedConfigurationLineKeepsTheOtherSettings)
{
    // The bad line stands between two good ones, so the test shows both that the value before it
    // is kept and that reading goes on after it.
    write_config("[C64DTV]\nSpeed=50\nthis line has no equals sign\nSoundSampleRate=11025\n");
    child_result r = run_child(home, [](FILE *out) {
        cpu_loop_body = [out] {
            fprintf(out, "%s\n%s\n", int_setting("Speed").c_str(), int_setting("SoundSampleRate").c_str());
        };
        fprintf(out, "result %d\n", start({ "sorrel", "-console" }));
    });
    ASSERT_EQ(r.status, 0) << r.stderr_text;
    std::vector<std::string> t = lines(r.out);
    EXPECT_TRUE(contains(t, "Speed=50")) << r.out;
    EXPECT_TRUE(contains(t, "SoundSampleRate=11025")) << r.out;
}

TEST_F(MainStartTest, HelpAndUnknownOptions)
{
    // cpu_loop_body stays empty in both runs of this test, since neither start-up is meant to get
    // as far as the CPU loop.
    child_result r = run_child(home, [](FILE *out) {
        fprintf(out, "result %d\n", start({ "sorrel", "-console", "-help" }));
    });
    // "-help" lists the options and ends the program with status 0.
    EXPECT_EQ(r.status, 0);
    // The empty report shows that start never returned: the process ended inside it, before the
    // "result" line could be written.
    EXPECT_EQ(r.out, "");
    for (const char *opt : { "-help", "-console", "-speed", "-refresh", "-warp", "+warp", "-ksid", "-autostart",
                             "-playback" }) {
        EXPECT_NE(r.stdout_text.find(std::string(opt)), std::string::npos) << opt;
    }
    EXPECT_NE(r.stdout_text.find("Limit emulation speed to specified value"), std::string::npos);

    // Unlike "-help", an unknown option makes start return -1, so the child lives on and can
    // report the message boxes.
    r = run_child(home, [](FILE *out) {
        fprintf(out, "result %d\n", start({ "sorrel", "-console", "-bogus" }));
        for (const headless_box_record_t &b : headless_boxes()) {
            // No newline is added, because these box texts end with their own; the expected string
            // below has one newline per box.
            fprintf(out, "box %s", b.text.c_str());
        }
    });
    EXPECT_EQ(r.out, "result -1\nbox Unknown option '-bogus'.\n"
                     "box Error parsing command-line options, bailing out. For help use '-help'\n");
}

TEST_F(MainStartTest, StartupReachesTheCpuAndItsReset)
{
    // The loop does what the main CPU's own does, for a bounded number of instructions.
    child_result r = run_child(home, [](FILE *out) {
        cpu_loop_body = [out] {
            // The order matters: the machine is connected and the loop entered before the reset is
            // requested, and the instructions run last, so that the CPU finds the reset waiting.
            maincpu_connect_machine();
            maincpu_loop_entry();
            machine_trigger_reset(MACHINE_RESET_MODE_SOFT);
            // If the boot code runs into a JAM, this answer lets the CPU go on instead of entering
            // the monitor or powering up again.
            headless_box_preset_answer(HOST_ANSWER_CANCEL);
            uint32_t passes = maincpu_test_run(20000, 2000);
            // The count is reduced to 1 or 0, so the expected report does not depend on how many
            // passes were made.
            fprintf(out, "ran %d\n", passes > 0 ? 1 : 0);
        };
        fprintf(out, "result %d\n", start({ "sorrel", "-console" }));
    });
    ASSERT_EQ(r.status, 0) << r.stderr_text;
    EXPECT_EQ(r.out, "ran 1\nresult 0\n");
    EXPECT_NE(r.stdout_text.find("*** Sorrel Version 1.22-472 rev 472 ***"), std::string::npos) << r.stdout_text;
    EXPECT_NE(r.stdout_text.find("the free portable C64DTV Emulator."), std::string::npos);
    EXPECT_NE(r.stdout_text.find("Main CPU: starting at ($FFFC)."), std::string::npos);
    EXPECT_NE(r.stdout_text.find("Main CPU: RESET."), std::string::npos);
}

TEST_F(MainStartTest, ResetsAreRecordedWhileRecordingAndDroppedDuringPlayback)
{
    const std::string dir = home + "/";
    child_result r = run_child(home, [dir](FILE *out) {
        cpu_loop_body = [out, dir] {
            // Stands in for the CPU loop, which would otherwise run the pending traps. It repeats
            // until none is left, so a trap requested by another trap is served as well.
            auto serve = [] {
                while (maincpu_int_status->global_pending_int & IK_TRAP) {
                    interrupt_do_trap(maincpu_int_status, 0);
                }
            };
            // The flag is read before the acknowledgement, which clears it. Each call thus tells
            // whether a reset was requested since the previous one, and leaves none pending.
            auto take_reset = [] {
                bool pending = (maincpu_int_status->global_pending_int & IK_RESET) != 0;
                interrupt_ack_reset(maincpu_int_status);
                return pending ? 1 : 0;
            };
            resources_set_string("EventSnapshotDir", dir.c_str());
            resources_set_int("EventStartMode", EVENT_START_MODE_FILE_SAVE);
            // Drops a reset still pending from start-up, which would otherwise be counted as the
            // one requested during recording.
            take_reset();
            fprintf(out, "record %d\n", event_record_start());
            serve();
            // Moves the clock on by hand, as no instructions run here; the reset is then requested
            // 1000 cycles after recording began.
            maincpu_clk += 1000;
            machine_trigger_reset(MACHINE_RESET_MODE_HARD);
            fprintf(out, "applied while recording %d\n", take_reset());
            maincpu_clk += 1000;
            fprintf(out, "stop %d\n", event_record_stop());
            serve();
            fprintf(out, "playback %d\n", event_playback_start());
            serve();
            fprintf(out, "playing %d\n", event_playback_active());
            // Clears whatever the start of playback left pending, so the answer reported below can
            // come from the soft reset request alone.
            take_reset();
            machine_trigger_reset(MACHINE_RESET_MODE_SOFT);
            fprintf(out, "applied during playback %d\n", take_reset());
        };
        fprintf(out, "result %d\n", start({ "sorrel", "-console" }));
    });
    ASSERT_EQ(r.status, 0) << r.stderr_text;
    std::vector<std::string> t = lines(r.out);
    EXPECT_TRUE(contains(t, "record 0"));
    EXPECT_TRUE(contains(t, "applied while recording 1"));
    EXPECT_TRUE(contains(t, "stop 0"));
    EXPECT_TRUE(contains(t, "playing 1")) << r.stdout_text;
    EXPECT_TRUE(contains(t, "applied during playback 0"));

    // The end snapshot's "EVENT" module holds the reset: type 8, a clock, size 4, mode 1.
    std::ifstream f(home + "/end.ksf", std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::string snap((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    size_t module = snap.find("EVENT");
    ASSERT_NE(module, std::string::npos);
    bool found = false;
    // A record is looked for at every byte offset behind the module name, so the test needs no
    // knowledge of the module's header. The bound of 16 covers type, clock, size and data at four
    // bytes each and keeps both comparisons inside the buffer.
    for (size_t p = module; !found && p + 16 <= snap.size(); p++) {
        // The literals contain zero bytes, so memcmp with explicit lengths is needed. The numbers
        // are stored lowest byte first: 08 00 00 00 is type 8. Bytes 4 to 7, the clock, are
        // skipped because their value is not predicted.
        found = std::memcmp(snap.data() + p, "\x08\0\0\0", 4) == 0
                && std::memcmp(snap.data() + p + 8, "\x04\0\0\0\x01\0\0\0", 8) == 0;
    }
    EXPECT_TRUE(found);
}

// ---- In this process -------------------------------------------------------------------------

class LifecycleTest : public testing::Test {
protected:
    // Runs once for the suite. The null check leaves an already initialised CPU alone, since other
    // suites in the same process may have set it up.
    static void SetUpTestSuite()
    {
        ui_install_contract();
        if (maincpu_int_status == nullptr) {
            maincpu_early_init();
            maincpu_init();
        }
        headless_box_set_quiet(1);
    }

    // CPU status and recorded boxes belong to the process, not to the fixture, so leftovers from
    // an earlier test are cleared; the box counts below rely on starting from zero.
    void SetUp() override
    {
        interrupt_ack_reset(maincpu_int_status);
        headless_box_reset();
    }

    // Looks without acknowledging: a pending reset stays pending until interrupt_ack_reset is
    // called.
    static bool reset_pending(void) { return (maincpu_int_status->global_pending_int & IK_RESET) != 0; }
};

TEST_F(LifecycleTest, ResetRequestsReachTheCpu)
{
    // Mode 2 is neither soft nor hard and must leave no reset pending.
    struct {
        unsigned int mode;
        bool resets;
    } cases[] = { { MACHINE_RESET_MODE_SOFT, true }, { MACHINE_RESET_MODE_HARD, true }, { 2, false } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        // Without this, the reset of the soft case would still be pending, making the hard case
        // pass by itself and the mode 2 case fail.
        interrupt_ack_reset(maincpu_int_status);
        machine_trigger_reset(c.mode);
        EXPECT_EQ(reset_pending(), c.resets);
    }
    // A reset event played back applies its mode.
    interrupt_ack_reset(maincpu_int_status);
    // The event's data is the mode in four bytes, lowest first, so this is mode 1. The counter
    // going from 9 to 0 shows that it was applied as a hard reset, since a soft one leaves the
    // counter alone.
    uint8_t data[4] = { 1, 0, 0, 0 };
    vsync_frame_counter = 9;
    machine_reset_event_playback(data);
    EXPECT_TRUE(reset_pending());
    EXPECT_EQ(vsync_frame_counter, 0);
}

TEST_F(LifecycleTest, HardResetClearsTheFrameCounterAndPowersUpTheRam)
{
    vsync_frame_counter = 1234;
    // A known fill makes any write to the first 256 bytes visible: the soft reset must leave it,
    // the hard one must not.
    std::memset(mem_ram, 0x5a, 256);
    machine_reset_apply(MACHINE_RESET_MODE_SOFT);
    EXPECT_EQ(vsync_frame_counter, 1234);
    EXPECT_EQ(mem_ram[0], 0x5a);
    EXPECT_TRUE(reset_pending());

    interrupt_ack_reset(maincpu_int_status);
    machine_reset_apply(MACHINE_RESET_MODE_HARD);
    EXPECT_EQ(vsync_frame_counter, 0);
    EXPECT_TRUE(reset_pending());
    bool changed = false;
    // One differing byte is enough. The power-up contents are not checked, and a single address
    // could happen to receive 0x5a again.
    for (int i = 0; i < 256; i++) {
        changed = changed || mem_ram[i] != 0x5a;
    }
    EXPECT_TRUE(changed);
}

TEST_F(LifecycleTest, JamAnswersAndTheIgnoreRule)
{
    // The answer is set before the JAM that asks for it. Yes leads to the monitor, no to a
    // power-up and cancel to going on; the text is built printf-style, so 0x1234 becomes $1234.
    headless_box_preset_answer(HOST_ANSWER_YES);
    EXPECT_EQ(machine_jam("   %s: JAM at $%04X   ", "Main CPU", 0x1234), JAM_MONITOR);
    headless_box_preset_answer(HOST_ANSWER_NO);
    EXPECT_EQ(machine_jam("JAM"), JAM_POWER_UP);
    ASSERT_EQ(headless_boxes().size(), 2u);
    EXPECT_EQ(headless_boxes()[0].title, "KELP CPU JAM");
    EXPECT_EQ(headless_boxes()[0].text,
              "   Main CPU: JAM at $1234   \n\nStart monitor? (No will reset, cancel will continue");

    // Cancel: this and every further JAM goes on without a question...
    headless_box_preset_answer(HOST_ANSWER_CANCEL);
    EXPECT_EQ(machine_jam("JAM"), JAM_NONE);
    EXPECT_EQ(machine_jam("JAM"), JAM_NONE);
    EXPECT_EQ(machine_jam("JAM"), JAM_NONE);
    // Two boxes came from the questions above and one from the first cancelled JAM; the two JAMs
    // after it added none.
    EXPECT_EQ(headless_boxes().size(), 3u);
    // ...until the next reset.
    machine_trigger_reset(MACHINE_RESET_MODE_SOFT);
    headless_box_preset_answer(HOST_ANSWER_YES);
    EXPECT_EQ(machine_jam("JAM"), JAM_MONITOR);
    EXPECT_EQ(headless_boxes().size(), 4u);
}

CLOCK alarm_clk_seen = 0;
alarm_t *probe_alarm = nullptr;

// Runs while the guard is working and notes the alarm clock as it stands at that moment, which the
// test could not see from outside the call.
void probe_callback(CLOCK, void *)
{
    alarm_clk_seen = alarm_context_next_pending_clk(maincpu_alarm_context);
}

// alarm_new is given a handler, but the test never dispatches alarms, so it has nothing to do.
void noop_alarm(CLOCK, void *) {}

TEST_F(LifecycleTest, MainClockGuardWarpsAlarmsAfterTheOtherCallbacks)
{
    if (maincpu_alarm_context == nullptr) {
        maincpu_alarm_context_init();
    }
    ASSERT_NE(maincpu_clk_guard, nullptr);
    // The probe joins after the alarm context is set up, yet must be called before the alarms are
    // warped; otherwise it would note the already reduced clock.
    clk_guard_add_callback(maincpu_clk_guard, probe_callback, nullptr);
    probe_alarm = alarm_new(maincpu_alarm_context, "Probe", noop_alarm, nullptr);
    // Close to the top of the 32-bit range, so the guard has something to subtract; the alarm lies
    // 0x10000 cycles ahead. A result of 0 would leave the alarm clock unchanged and prove nothing,
    // hence the assertion below.
    maincpu_clk = 0xfff80000u;
    alarm_set(probe_alarm, 0xfff90000u);
    CLOCK sub = clk_guard_prevent_overflow(maincpu_clk_guard);
    ASSERT_GT(sub, 0u);
    // The later callback saw the alarm still unwarped; afterwards it is warped.
    EXPECT_EQ(alarm_clk_seen, 0xfff90000u);
    EXPECT_EQ(alarm_context_next_pending_clk(maincpu_alarm_context), 0xfff90000u - sub);
    // The alarm context is shared by the whole process, so the probe alarm is removed and the
    // clock put back to 0, away from the overflow range, for the tests that follow.
    alarm_destroy(probe_alarm);
    maincpu_clk = 0;
}

} // namespace
