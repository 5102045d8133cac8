// The main program: start-up in its fixed order up to the main CPU's loop and the shutdown
// in its own fixed order. It is the composition root: the one module that knows every
// subsystem and wires them together. The machine's lifecycle operations (resets, the JAM
// question) are the machine's, in machine/main_lifecycle.cpp.
#include "app/main.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/initcmdline.h"
#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "framework/alarm.h"
#include "framework/clkguard.h"
#include "framework/cmdline.h"
#include "framework/event.h"
#include "framework/interrupt.h"
#include "framework/lib.h"
#include "framework/log.h"
#include "framework/network.h"
#include "framework/ram.h"
#include "framework/resources.h"
#include "framework/resources_file.h"
#include "framework/romset.h"
#include "framework/startup_flags.h"
#include "framework/sysfile.h"
#include "framework/translate.h"
#include "framework/traps.h"
#include "framework/vsync.h"
#include "framework/zfile.h"
#include "machine/c64dtvmem.h"
#include "machine/joystick.h"
#include "machine/kbdbuf.h"
#include "machine/keyboard.h"
#include "machine/machine.h"
#include "machine/main_lifecycle.h"
#include "machine/maincpu.h"
#include "media/attach.h"
#include "media/autostart.h"
#include "media/diskimage/diskimage.h"
#include "media/fliplist.h"
#include "media/fsdevice/fsdevice.h"
#include "media/printer/printer.h"
#include "media/serial/serial.h"
#include "media/tape/tape.h"
#include "media/vdrive/vdrive.h"
#include "monitor/monitor.h"
#include "input/dimouse.h"
#include "system/headless/headless.h"
#include "system/host.h"
#include "input/pcjoy.h"
#include "system/sys.h"
#include "ui/console.h"
#include "ui/ddraw_canvas.h"
#include "ui/ui.h"
#include "sound/sound.h"
#include "video/gfxoutput/gfxoutput.h"
#include "video/gfxoutput/screenshot.h"
#include "video/palette.h"

namespace {

const char VERSION[] = "1.22-472";
const char REVISION[] = "472";
// Names the machine for the resources and the system file search, and is also the last folder in
// the ROM path that report_start_failure prints.
const char MACHINE_NAME[] = "C64DTV";

// Stays true for the life of the process, so that a second call of main_program does not register
// the exit handler twice.
bool exit_handler_registered = false;
// True from sys_startup until machine_shutdown; it makes the shutdown run at most once for each
// start.
bool started = false;

// A replacement for the main CPU's loop, or nullptr for the real one.
main_cpu_loop_t cpu_loop = nullptr;

bool trace_on = false;
std::vector<std::string> trace_steps;

// Called just before the work it names, so after a failure the last entry of the trace is the step
// that failed.
void step(const char *name)
{
    if (trace_on) {
        trace_steps.emplace_back(name);
    }
}

// "-ksid" is recognised by the scan of the arguments before anything starts; the record
// lets the option parser accept it too.
int cmdline_ksid(const char *, void *)
{
    return 0;
}

// Used when the main options did not bring a "-ksid" record of their own; ksid_cmdline_step
// decides.
const cmdline_option_t ksid_cmdline_options[] = {
    { "-ksid", CALL_FUNCTION, 0, cmdline_ksid, nullptr, nullptr, nullptr, 0, IDCLS_SID_PLAYER_MODE },
    CMDLINE_LIST_END
};

// Looks for an exact match among the options registered so far, so the answer depends on when it
// is asked. A missing table or a record without a name is no match.
bool option_registered(const char *name)
{
    const cmdline_option_t *options = cmdline_get_options();
    int count = cmdline_get_num_options();
    for (int i = 0; options != nullptr && i < count; i++) {
        if (options[i].name != nullptr && std::strcmp(options[i].name, name) == 0) {
            return true;
        }
    }
    return false;
}

// One registration step: the first failure reports the module's name.
struct registration_t {
    // The name that goes into the trace; module is the text that fills the %s of the error
    // message.
    const char *trace_name;
    const char *module;
    int (*func)(void);
};

// Runs the entries in table order and stops at the first negative result; registrations already
// made stay in place. The message must hold one %s for the module's name. An entry without a
// function is traced and counts as success.
int run_registrations(const registration_t *list, size_t count, const char *message)
{
    for (size_t i = 0; i < count; i++) {
        step(list[i].trace_name);
        if (list[i].func != nullptr && list[i].func() < 0) {
            sys_startup_error(message, list[i].module);
            return -1;
        }
    }
    return 0;
}

// Must come after main_cmdline_options_init. In SID-player mode that step has already registered
// "-ksid", and this one then adds nothing; in normal mode it adds the record.
int ksid_cmdline_step(void)
{
    return option_registered("-ksid") ? 0 : cmdline_register_options(ksid_cmdline_options);
}

void log_banner(void)
{
    log_message(LOG_DEFAULT, "*** Sorrel Version %s rev %s ***", VERSION, REVISION);
    log_message(LOG_DEFAULT, " ");
    // The returned name belongs to the caller and is given back with lib_free below.
    char *program_name = sys_program_name();
    log_message(LOG_DEFAULT, "Welcome to %s, the free portable %s Emulator.",
                program_name != nullptr ? program_name : "", MACHINE_NAME);
    lib_free(program_name);
    log_message(LOG_DEFAULT, " ");
    log_message(LOG_DEFAULT, "An emulator of the Commodore 64 Direct-to-TV.");
    log_message(LOG_DEFAULT, "This is free software with ABSOLUTELY NO WARRANTY.");
    log_message(LOG_DEFAULT, " ");
}

// The errors logged while a start-up step runs, for the report when it fails.
std::vector<std::string> step_errors;

// Installed as the log's error observer while machine_init runs. It stores a copy of each message,
// in the order they were logged, for report_start_failure.
void collect_step_error(const char *message)
{
    step_errors.emplace_back(message != nullptr ? message : "");
}

// A start-up step that fails reports why: the errors it logged and what failed, on standard
// error and, with a window system, in an error box; with `roms`, where ROM files go.
void report_start_failure(const char *what, bool roms)
{
    std::string text;
    for (const std::string &e : step_errors) {
        text += e + "\n";
    }
    text += what;
    if (roms) {
        // Without a data directory the message shows the usual place, which gives
        // "~/.local/share/sorrel/C64DTV/".
        const char *data = sys_data_dir();
        text += std::string("\nPut the ROM files (kernal, basic and chargen, or dtvrom.bin) in\n")
                + (data != nullptr ? data : "~/.local/share/sorrel") + "/" + MACHINE_NAME + "/";
    }
    // The messages are in text by now; clearing the list keeps them out of a later report.
    step_errors.clear();
    size_t at = 0;
    // Prints the text line by line so that each line gets the "sorrel: " prefix. A logged message
    // that ends in its own newline yields an empty line after it, since another newline was added
    // when the text was put together.
    while (at <= text.size()) {
        const size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        std::fprintf(stderr, "sorrel: %s\n", line.c_str());
        if (end == std::string::npos) {
            break;
        }
        at = end + 1;
    }
    std::fflush(stderr);
    // A box needs a window system, so console mode and the headless host get only the lines on
    // standard error.
    if (!console_mode && host_backend() != headless_backend()) {
        // The text is passed as an argument and not as the format, because a file name in it may
        // contain a percent sign.
        sys_startup_error("%s", text.c_str());
    }
}

// Before each frame's timing: the host mouse, then the host joysticks.
void poll_host_input(void)
{
    // The order is fixed by this function: the mouse is read before the joysticks in each poll.
    dimouse_poll();
    pcjoy_poll();
}

// Has static storage because sys_set_program_hooks is given its address and the hooks are used
// long after main_program hands them over.
const sys_program_hooks_t program_hooks = {
    .shutdown = machine_shutdown,
    .input_poll = poll_host_input,
};

} // namespace

// Start-up.

int init_resources(void)
{
    // The registrations below need the resource system in place, so a failure here ends the
    // function before any of them runs.
    step("resources_init");
    if (resources_init(MACHINE_NAME) < 0) {
        sys_startup_error("Cannot initialize resource handling.\n");
        return -1;
    }
    // The table order is the call order. Each entry makes a module's settings known by name;
    // resources_set_defaults, the settings file and the command line work on them afterwards.
    static const registration_t list[] = {
        { "log_resources_init", "log", log_resources_init },
        { "sysfile_resources_init", "system file locator", sysfile_resources_init },
        { "romset_resources_init", "romset", romset_resources_init },
        { "ui_resources_init", "UI", ui_resources_init },
        { "fliplist_resources_init", "flip list", fliplist_resources_init },
        { "file_system_resources_init", "file system", file_system_resources_init },
        { "fsdevice_resources_init", "file system device", fsdevice_resources_init },
        { "disk_image_resources_init", "disk image", disk_image_resources_init },
        { "event_resources_init", "event", event_resources_init },
        { "debug_resources_init", "debug", debug_resources_init },
        { "machine_resources_init", "machine", machine_resources_init },
        { "joystick_resources_init", "joystick", joystick_resources_init },
        { "ram_init_resources_init", "RAM", ram_init_resources_init },
        { "gfxoutput_resources_init", "GFXOUTPUT", gfxoutput_resources_init },
        { "network_resources_init", "network", network_resources_init },
    };
    return run_registrations(list, sizeof list / sizeof list[0], "Cannot initialize %s resources.\n");
}

int init_cmdline_options(void)
{
    // Like resources_init, this must succeed before a module can add its options.
    step("cmdline_init");
    if (cmdline_init() < 0) {
        sys_startup_error("Cannot initialize command-line handling.\n");
        return -1;
    }
    // The SID-player mode leaves out the steps marked 1 and stops after the machine's.
    static const struct {
        registration_t r;
        // Nonzero leaves the entry out in SID-player mode. Of the 15 entries 8 are marked, so that
        // mode registers 7 groups.
        int not_in_ksid;
    } list[] = {
        { { "log_cmdline_options_init", "log", log_cmdline_options_init }, 0 },
        { { "main_cmdline_options_init", "main", main_cmdline_options_init }, 0 },
        { { "ksid_cmdline_options_init", "main", ksid_cmdline_step }, 0 },
        { { "sysfile_cmdline_options_init", "system file locator", sysfile_cmdline_options_init }, 0 },
        { { "ui_cmdline_options_init", "UI", ui_cmdline_options_init }, 1 },
        { { "fliplist_cmdline_options_init", "flip list", fliplist_cmdline_options_init }, 0 },
        { { "file_system_cmdline_options_init", "attach", file_system_cmdline_options_init }, 1 },
        { { "disk_image_cmdline_options_init", "disk image", disk_image_cmdline_options_init }, 1 },
        { { "event_cmdline_options_init", "event", event_cmdline_options_init }, 0 },
        { { "machine_cmdline_options_init", "machine", machine_cmdline_options_init }, 0 },
        { { "fsdevice_cmdline_options_init", "file system", fsdevice_cmdline_options_init }, 1 },
        { { "pcjoy_cmdline_options_init", "joystick", pcjoy_cmdline_options_init }, 1 },
        { { "kbdbuf_cmdline_options_init", "keyboard", kbdbuf_cmdline_options_init }, 1 },
        { { "ram_init_cmdline_options_init", "RAM", ram_init_cmdline_options_init }, 1 },
        { { "gfxoutput_cmdline_options_init", "GFXOUTPUT", gfxoutput_cmdline_options_init }, 1 },
    };
    for (const auto &entry : list) {
        if (ksid_mode && entry.not_in_ksid) {
            continue;
        }
        // Each entry is handed over as a list of one, which gives it the same tracing and error
        // report as the resource registrations.
        if (run_registrations(&entry.r, 1, "Cannot initialize %s command-line options.\n") < 0) {
            return -1;
        }
    }
    return 0;
}

// Builds the machine once the settings are final, after the settings file and the command line
// have been applied. Returns -1 if the machine or the console fails; nothing that was set up
// before is undone here.
int init_main(void)
{
    step("sys_signals_init");
    // Zero stands if the lookup stores nothing, so core dumps are then off.
    int do_core_dump = 0;
    resources_get_int("DoCoreDump", &do_core_dump);
    sys_signals_init(do_core_dump);
    step("romset_init");
    romset_init();
    // SID-player mode goes without palette, graphics output, screenshots and the drive CPUs, and
    // further down without console, joystick and disk images.
    if (!ksid_mode) {
        step("palette_init");
        palette_init();
        step("gfxoutput_init");
        gfxoutput_init();
        step("screenshot_init");
        screenshot_init();
        step("drivecpu_early_init_all");
        drivecpu_early_init_all();
    }
    step("serial_device_table_init");
    serial_device_table_init();
    step("maincpu_setup");
    maincpu_setup();
    step("event_init");
    // The clock goes by address, while the alarm context and the guard are passed as the pointers
    // stand now, so the steps that set them up have to come first.
    event_init(&maincpu_clk, maincpu_alarm_context, maincpu_clk_guard);
    step("machine_init");
    // The list starts empty so that the report holds only what machine_init logs.
    step_errors.clear();
    static const log_app_hooks_t step_error_hooks = {
        .error_observer = collect_step_error,
    };
    log_set_app_hooks(&step_error_hooks);
    const int machine_result = machine_init();
    // The observer is removed before the result is looked at, on success and failure alike. The
    // log_error below is therefore not collected, and its text appears in the report once.
    log_set_app_hooks(nullptr);
    if (machine_result < 0) {
        log_error(LOG_DEFAULT, "Machine initialization failed.");
        report_start_failure("Machine initialization failed.", true);
        return -1;
    }
    // Errors logged by a machine_init that succeeded all the same must not turn up in the report
    // of a failing console.
    step_errors.clear();
    if (!ksid_mode) {
        step("console_init");
        if (console_init() < 0) {
            log_error(LOG_DEFAULT, "Console initialization failed.");
            report_start_failure("Console initialization failed.", false);
            return -1;
        }
    }
    step("keyboard_init");
    keyboard_init();
    if (!ksid_mode) {
        step("joystick_init");
        joystick_init();
        step("disk_image_init");
        disk_image_init();
        step("vdrive_init");
        vdrive_init();
    }
    step("ui_init_complete_hook");
    ui_init_complete_hook();
    return 0;
}

// Runs the start-up in an order where later steps rely on earlier ones: contexts, registration of
// settings and options, defaults, settings file, command line, windows, machine, images. Failures
// return -1 at once and leave the cleaning up to machine_shutdown, which has work to do as soon as
// started is set.
int main_program(int argc, char **argv)
{
    // 1. The flags that change what starts at all.
    for (int i = 0; i < argc; i++) {
        if (argv[i] == nullptr) {
            continue;
        }
        // This scan runs long before the options are parsed, because the flags decide which
        // options are registered and whether the UI starts. It only sets the flags, it does not
        // remove the arguments.
        if (std::strcmp(argv[i], "-console") == 0) {
            console_mode = 1;
        } else if (std::strcmp(argv[i], "-ksid") == 0) {
            ksid_mode = 1;
        }
    }

    // The user interface answers the UI contract from the start: even a failing start-up
    // reports through its boxes.
    ui_install_contract();

    // 2.-3.
    step("sys_startup");
    // Gets the address of argc, so the count used from here on is whatever this call leaves in it.
    sys_startup(&argc, argv);
    sys_set_program_hooks(&program_hooks);
    // The host joysticks and mouse reach the machine's input modules through these records,
    // which must be in place before the modules register their settings.
    pcjoy_platform_install();
    // From this point machine_shutdown does its work; before it, a call returns at once.
    started = true;
    if (!exit_handler_registered) {
        if (std::atexit(sys_exit_handler) != 0) {
            sys_startup_error("atexit");
            return -1;
        }
        exit_handler_registered = true;
    }

    // 4. The main CPU's interrupt status, the machine and drive contexts, the alarms.
    step("maincpu_early_init");
    // These four steps come before the registrations, so the contexts exist when the modules first
    // run their own code.
    maincpu_early_init();
    step("machine_setup_context");
    machine_setup_context();
    step("drive_setup_context");
    drive_setup_context();
    step("maincpu_alarm_context_init");
    maincpu_alarm_context_init();

    // 5.-7.
    step("sysfile_init");
    sysfile_init(MACHINE_NAME);
    // Resources go first because option records name them, as "-core" names DoCoreDump. The second
    // call is skipped if the first fails.
    if (init_resources() < 0 || init_cmdline_options() < 0) {
        return -1;
    }
    step("resources_set_defaults");
    // Gives the registered settings their first values before the UI or another reader asks for
    // them. The settings file and the command line then change them.
    if (resources_set_defaults() < 0) {
        sys_startup_error("Cannot set defaults.\n");
        return -1;
    }

    // 8.-10.
    if (!console_mode) {
        step("ui_init");
        if (ui_init() < 0) {
            sys_startup_error("Cannot initialize the UI.\n");
            return -1;
        }
    }
    step("translate_language_init");
    translate_language_init();
    // The SID player starts from fixed values and does not read the settings file. The command
    // line is parsed later and can still change them.
    if (ksid_mode) {
        step("ksid_settings");
        resources_set_int("Drive8Type", 0);
        resources_set_int("Sound", 1);
        resources_set_int("SidEngine", 1);
        resources_set_int("SidModel", 0);
        resources_set_int("SidFilters", 1);
        resources_set_int("SoundSampleRate", 44100);
        resources_set_int("SoundSpeedAdjustment", 2);
        resources_set_int("SoundBufferSize", 1000);
        resources_set_int("SoundSuspendTime", 0);
    } else {
        step("gfxoutput_early_init");
        gfxoutput_early_init();
        step("resources_load");
        // A file with a refused line (-2) still applied every other line: keep those, so
        // that one stale value does not throw away the whole configuration.
        int loaded = resources_load(nullptr);
        // Other failures go back to the defaults, so that settings from a load that broke off do
        // not remain.
        if (loaded < 0 && loaded != -2) {
            if (resources_set_defaults() < 0) {
                sys_startup_error("Cannot set defaults.\n");
                return -1;
            }
        }
    }

    // 11.-13.
    step("log_init");
    // A log that cannot start is reported, but the start-up goes on; there is deliberately no
    // return here.
    if (log_init() < 0) {
        sys_startup_error("Cannot startup logging system.\n");
    }
    step("init_cmdline_parse");
    // Parsed after the settings file, so an option overrides a saved setting. Image names are only
    // remembered now and attached by init_deferred_attach.
    if (init_cmdline_parse(argc, argv) < 0) {
        return -1;
    }
    log_banner();

    // 14.-17.
    if (!console_mode) {
        step("ui_init_finish");
        // The UI is started in two parts: ui_init before the settings are loaded, this one when
        // file and command line have been applied.
        if (ui_init_finish() < 0) {
            return -1;
        }
        step("video_init");
        if (ddraw_video_init() < 0) {
            return -1;
        }
    }
    step("init_load_psid");
    // Refuses a name given in SID-player mode before the machine is built.
    if (init_load_psid() < 0) {
        return -1;
    }
    step("init_main");
    if (init_main() < 0) {
        return -1;
    }
    step("init_deferred_attach");
    // Comes after init_main because attaching needs the drives, the tape and the serial devices to
    // exist.
    init_deferred_attach();

    // 18.
    log_message(LOG_DEFAULT, "Main CPU: starting at ($FFFC).");
    step("maincpu_mainloop");
    // With a replacement loop the function ends normally and the machine stays up for the caller,
    // as the boot benchmark needs.
    if (cpu_loop != nullptr) {
        cpu_loop();
        return 0;
    }
    // Does not come back, which is why no return statement follows.
    maincpu_mainloop();
}

// Must be called before main_program, which looks at the pointer once at its end. It stays set for
// later runs until nullptr restores the real loop.
void main_set_cpu_loop(main_cpu_loop_t loop)
{
    cpu_loop = loop;
}

// Clears the trace when switching off as well, so read it first.
void main_trace_enable(int on)
{
    trace_on = on != 0;
    trace_steps.clear();
}

// Refers to the live list, which grows with further steps and is emptied by main_trace_enable;
// copy it to keep it.
const std::vector<std::string> &main_trace(void)
{
    return trace_steps;
}

// Called by init_main while the log's errors are being collected. Only the result of
// machine_specific_init decides success.
int machine_init(void)
{
    machine_video_init();
    fsdevice_init();
    file_system_init();
    return machine_specific_init();
}

// Shutdown.

void machine_shutdown(void)
{
    // A shutdown before sys_startup has run, or a second one, does nothing.
    if (!started) {
        return;
    }
    // Cleared before the work starts, so a call that arrives while the shutdown is under way
    // returns at once.
    started = false;

    step("file_system_detach_all");
    // Images are detached first, while the drives, the file system and the tape are still there to
    // let go of them.
    file_system_detach_all();
    step("machine_specific_shutdown");
    machine_specific_shutdown();
    step("autostart_shutdown");
    autostart_shutdown();
    step("pcjoy_close");
    pcjoy_close();
    step("sound_close");
    sound_close();
    step("printer_shutdown");
    printer_shutdown();
    step("gfxoutput_shutdown");
    gfxoutput_shutdown();
    step("fliplist_free_last_attached");
    fliplist_free_last_attached();
    step("file_system_shutdown");
    file_system_shutdown();
    step("fsdevice_shutdown");
    fsdevice_shutdown();
    step("tape_shutdown");
    tape_shutdown();
    step("traps_shutdown");
    traps_shutdown();
    step("kbdbuf_shutdown");
    kbdbuf_shutdown();
    step("keyboard_shutdown");
    keyboard_shutdown();
    step("monitor_shutdown");
    monitor_shutdown();
    step("console_close_all");
    console_close_all();
    step("cmdline_shutdown");
    cmdline_shutdown();
    step("resources_shutdown");
    resources_shutdown();
    step("drive_shutdown");
    drive_shutdown();
    step("alarm_context_destroy");
    // The start-up may have failed before this context was made, hence the test. Clearing the
    // pointer keeps a later start or shutdown from using the destroyed object; the next two steps
    // follow the same rule.
    if (maincpu_alarm_context != nullptr) {
        alarm_context_destroy(maincpu_alarm_context);
        maincpu_alarm_context = nullptr;
    }
    step("clk_guard_destroy");
    if (maincpu_clk_guard != nullptr) {
        clk_guard_destroy(maincpu_clk_guard);
        maincpu_clk_guard = nullptr;
    }
    step("monitor_interface_destroy");
    if (maincpu_monitor_interface != nullptr) {
        monitor_interface_destroy(maincpu_monitor_interface);
        maincpu_monitor_interface = nullptr;
    }
    step("maincpu_shutdown");
    // The interrupt status tells whether there is a main CPU to shut down.
    if (maincpu_int_status != nullptr) {
        maincpu_shutdown();
    }
    step("video_shutdown");
    ddraw_video_shutdown();
    step("ui_statusbar_free_brushes");
    ui_statusbar_free_brushes();
    step("sysfile_shutdown");
    sysfile_shutdown();
    step("log_close_all");
    // The steps after this one run with the logs closed.
    log_close_all();
    step("event_shutdown");
    event_shutdown();
    step("network_shutdown");
    network_shutdown();
    step("fsdevice_resources_shutdown");
    fsdevice_resources_shutdown();
    step("disk_image_shutdown");
    disk_image_shutdown();
    step("machine_resources_shutdown");
    machine_resources_shutdown();
    step("sysfile_resources_shutdown");
    sysfile_resources_shutdown();
    step("zfile_shutdown");
    zfile_shutdown();
    step("ui_resources_shutdown");
    ui_resources_shutdown();
    step("log_resources_shutdown");
    log_resources_shutdown();
    step("fliplist_shutdown");
    fliplist_shutdown();
    step("romset_resources_shutdown");
    romset_resources_shutdown();
    step("sys_shutdown");
    // The counterpart of sys_startup, and the last step, as the modules above may still need the
    // system layer.
    sys_shutdown();
}
