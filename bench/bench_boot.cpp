// Speed of the whole machine: boots a ROM set headless in warp mode through the main
// program (CPU, memory, CIAs, VIC-II, frame timing), optionally types a line halfway,
// prints the final screen and the emulated time divided by the host time. Sound is off,
// or with --sound a SID engine plays at 44100 Hz into the "dummy" device, which takes
// every fragment as a recorder would: the fast engine, or with --sound cycle the
// cycle-based one with its resampling method (or the one --method names).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/main.h"
#include "bench/bench.h"
#include "framework/vsync.h"
#include "machine/c64dtvmem.h"
#include "machine/kbdbuf.h"
#include "machine/machine.h"
#include "machine/main_lifecycle.h"
#include "machine/maincpu.h"
#include "machine/mem.h"
#include "video/gfxoutput/screenshot.h"
#include "video/vicii/vicii.h"

namespace {

// Our own boot ROM set, found along the system-file path (the program's folder).
const char *const own_kernal = "sorrel-kernal.bin";
const char *const own_basic = "sorrel-basic.bin";
const char *const own_chargen = "sorrel-chargen.bin";

// Goes to standard error, so that standard output carries only the screen and the results.
void boot_usage(void)
{
    std::fprintf(stderr,
                 "usage: sorrel-bench boot [--kernal FILE] [--basic FILE] [--chargen FILE] [--dtvrom FILE]\n"
                 "                         [--frames N] [--type TEXT] [--until TEXT] [--screenshot FILE]\n"
                 "                         [--sound [fast|cycle]] [--method 0-3] [--sidmodel 0-4] [-- SORREL-OPTIONS...]\n"
                 "  default ROMs: our own set (%s, %s, %s); default frames: 500;\n"
                 "  the cycle-based engine samples by method 2 (resampling) unless --method says;\n"
                 "  TEXT is typed after half the frames, \\r standing for RETURN; --until also times\n"
                 "  from the typing until the screen shows its text (within the frames left);\n"
                 "  every argument after -- goes to the program's own options (e.g. -- -8 disk.d64 -iecdevice8)\n",
                 own_kernal, own_basic, own_chargen);
}

// The CPU loop's entry, connected to the machine as the main CPU's own loop connects it,
// with the reset it starts with. The main program then returns and the benchmark runs
// the CPU itself.
void loop_entry(void)
{
    // main_program calls this in place of the endless loop. It leaves a connected machine with a
    // soft reset triggered, and the later calls of run_frames carry on from there.
    maincpu_connect_machine();
    maincpu_loop_entry();
    maincpu_test_reset_state();
    machine_trigger_reset(MACHINE_RESET_MODE_SOFT);
    maincpu_test_run(1, 1);
}

// Advances the machine until the frame counter has grown by the given number. It relies on the
// counter moving as the CPU runs; zero frames returns at once.
void run_frames(int frames)
{
    const int target = vsync_frame_counter + frames;
    // Eight raster lines of cycles, a small part of a frame, so a run stops soon after the frame
    // it waits for. At 63 cycles a line this would be 504 cycles.
    const uint32_t chunk = static_cast<uint32_t>(machine_get_timing()->cycles_per_line) * 8;
    while (vsync_frame_counter < target) {
        maincpu_test_run(chunk, UINT32_MAX);
    }
}

// The text with "\r" standing for RETURN.
std::string decode_type_text(const char *text)
{
    std::string s;
    for (const char *p = text; *p != '\0'; p++) {
        // Looking at p[1] stays inside the string, because at the last character it is the
        // terminator. Only this pair is replaced: RUN\r typed as five characters becomes four, and
        // other backslashes are kept.
        if (p[0] == '\\' && p[1] == 'r') {
            s += '\r';
            p++;
        } else {
            s += *p;
        }
    }
    return s;
}

// A screen code as text; reversed characters read as their normal form.
char screen_char(uint8_t code)
{
    // The top bit marks reversed characters; without it 0x81 becomes 1 and reads as 'A'.
    code &= 0x7f;
    if (code == 0) {
        return '@';
    }
    if (code <= 26) {
        return static_cast<char>('A' + code - 1);
    }
    if (code == 27) {
        return '[';
    }
    if (code == 29) {
        return ']';
    }
    if (code >= 32 && code < 64) {
        return static_cast<char>(code);
    }
    // The codes 28, 30, 31 and 64 to 127 have no plain text form here and print as a dot.
    return '.';
}

// Reads the text screen straight from the machine's RAM, one string for each row, using the base
// address and size in force at the moment.
std::vector<std::string> screen_lines(void)
{
    uint16_t base = 0;
    uint8_t rows = 0;
    uint8_t columns = 0;
    c64dtvmem_get_screen_parameters(&base, &rows, &columns);
    std::vector<std::string> lines;
    for (unsigned int r = 0; r < rows; r++) {
        std::string line;
        for (unsigned int c = 0; c < columns; c++) {
            // The mask wraps the address at 64 KB. With base 0x0400 and 40 columns, row 2 column 5
            // is at 0x0455.
            line += screen_char(mem_ram[(base + r * columns + c) & 0xffff]);
        }
        lines.push_back(line);
    }
    return lines;
}

// The text must lie within one row, since rows are searched one by one. It is compared with the
// converted characters, so letters have to be given in upper case: "READY." can match, "ready."
// cannot.
bool screen_shows(const std::string &text)
{
    for (const std::string &line : screen_lines()) {
        if (line.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

void print_screen(void)
{
    for (const std::string &line : screen_lines()) {
        std::printf("%s\n", line.c_str());
    }
}

// Parses its options, starts the machine through main_program, then runs and times the frames
// itself. Returns 1 for bad options, a failed start, an unwritten screenshot or an --until text
// that did not appear, and otherwise 0.
int bench_boot(int argc, char **argv)
{
    std::string kernal = own_kernal;
    std::string basic = own_basic;
    std::string chargen = own_chargen;
    std::string dtvrom;  // none: the ROMs are copied into flash
    std::string type_text;
    std::string screenshot;
    std::string until;
    long frames = 500;
    bool sound = false;
    bool cycle = false;
    std::string method = "2";
    std::string sidmodel;  // the factory value
    std::vector<std::string> program_options;
    for (int i = 1; i < argc; i++) {
        const char *opt = argv[i];
        if (std::strcmp(opt, "--") == 0) {
            program_options.assign(argv + i + 1, argv + argc);
            break;
        }
        if (std::strcmp(opt, "--sound") == 0) {
            sound = true;
            // The value of --sound is optional: the next argument is taken only if it is one of
            // the two words, so in "--sound --frames 100" the second option is left alone.
            if (i + 1 < argc && (std::strcmp(argv[i + 1], "fast") == 0 || std::strcmp(argv[i + 1], "cycle") == 0)) {
                cycle = argv[++i][0] == 'c';
            }
            continue;
        }
        // The options from here on all take a value, so one that ends the list is an error.
        if (i + 1 >= argc) {
            std::fprintf(stderr, "sorrel-bench boot: `%s' wants a value\n", opt);
            boot_usage();
            return 1;
        }
        const char *value = argv[++i];
        if (std::strcmp(opt, "--kernal") == 0) {
            kernal = value;
        } else if (std::strcmp(opt, "--basic") == 0) {
            basic = value;
        } else if (std::strcmp(opt, "--chargen") == 0) {
            chargen = value;
        } else if (std::strcmp(opt, "--dtvrom") == 0) {
            dtvrom = value;
        } else if (std::strcmp(opt, "--type") == 0) {
            type_text = decode_type_text(value);
        } else if (std::strcmp(opt, "--until") == 0) {
            until = value;
        } else if (std::strcmp(opt, "--screenshot") == 0) {
            screenshot = value;
        } else if (std::strcmp(opt, "--method") == 0 && value[0] >= '0' && value[0] <= '3' && value[1] == '\0') {
            // The digit is checked as part of the condition, so "--method 7" falls through to the
            // last branch and is reported as an unknown option.
            method = value;
        } else if (std::strcmp(opt, "--sidmodel") == 0 && value[0] >= '0' && value[0] <= '4' && value[1] == '\0') {
            sidmodel = value;
        } else if (std::strcmp(opt, "--frames") == 0) {
            char *end = nullptr;
            frames = std::strtol(value, &end, 10);
            // Refuses text without digits, trailing characters as in "500x", and counts outside 1
            // to 10000000. The upper limit also keeps the later cast to int within range.
            if (end == value || *end != '\0' || frames < 1 || frames > 10000000) {
                std::fprintf(stderr, "sorrel-bench boot: bad frame count `%s'\n", value);
                return 1;
            }
        } else {
            std::fprintf(stderr, "sorrel-bench boot: unknown option `%s'\n", opt);
            boot_usage();
            return 1;
        }
    }

    // A settings folder of its own, so that no saved settings change the run.
    char tmpl[] = "/tmp/sorrel-bench-boot-XXXXXX";
    // mkdtemp writes the final name over the X characters, so the template has to be a writable
    // array.
    if (mkdtemp(tmpl) == nullptr) {
        std::perror("sorrel-bench boot: mkdtemp");
        return 1;
    }
    const std::filesystem::path home = tmpl;
    // Set before main_program runs, because that is where the settings file is looked up.
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);

    std::vector<std::string> args = {"sorrel", "-console", "-warp",   "-kernal",         kernal, "-basic",
                                     basic,    "-chargen", chargen,   "-c64dtvromimage", dtvrom};
    // Prepared in any case but added only with --sound; --method counts only for the cycle-based
    // engine.
    std::vector<std::string> sound_args = {"-sound", "-sidengine", cycle ? "1" : "0", "-sounddev", "dummy",
                                           "-soundrate", "44100"};
    if (cycle) {
        sound_args.insert(sound_args.end(), {"-cyclesamp", method});
    }
    if (!sidmodel.empty()) {
        sound_args.insert(sound_args.end(), {"-sidmodel", sidmodel});
    }
    if (sound) {
        args.insert(args.end(), sound_args.begin(), sound_args.end());
    } else {
        args.push_back("+sound");
    }
    // The program's own options come last: they may change any of the above.
    args.insert(args.end(), program_options.begin(), program_options.end());
    std::vector<char *> cargs;
    for (std::string &a : args) {
        // The pointers refer to the strings inside args, so args must stay unchanged from here
        // until main_program has returned.
        cargs.push_back(a.data());
    }
    // Ends the list as for main; args.size() does not count it.
    cargs.push_back(nullptr);
    main_set_cpu_loop(loop_entry);
    // Returns 0 here because loop_entry has taken the place of the endless loop; the machine is
    // then ready for run_frames.
    const int started = main_program(static_cast<int>(args.size()), cargs.data());
    std::error_code ec;
    // The folder goes whether or not the start succeeded. Errors land in ec and are ignored, as a
    // leftover folder does not affect the measurement.
    std::filesystem::remove_all(home, ec);
    if (started != 0) {
        std::fprintf(stderr, "sorrel-bench boot: the machine did not start (see the messages above)\n");
        return 1;
    }

    // The clock starts after the program's own start-up, so only emulated frames are timed,
    // including those in which the machine boots.
    const auto t0 = std::chrono::steady_clock::now();
    // Rounds down: 501 frames are split into 250 before the typing and 251 after it.
    const long first_half = frames / 2;
    run_frames(static_cast<int>(first_half));
    // A refused text is only reported; the run goes on without it.
    if (!type_text.empty() && kbdbuf_feed(type_text.c_str()) != 0) {
        std::fprintf(stderr, "sorrel-bench boot: the keyboard buffer refused the text\n");
    }
    const auto typed_at = std::chrono::steady_clock::now();
    long until_frames = -1;
    double until_host = 0;
    for (long f = first_half; f < frames; f++) {
        // Single steps let the screen be checked after each frame, which makes one frame the
        // resolution of --until.
        run_frames(1);
        // Only the first appearance is recorded. After that the screen is not searched again, but
        // the remaining frames still run, so the total covers the full count.
        if (until_frames < 0 && !until.empty() && screen_shows(until)) {
            // With 500 frames the second half starts at 250, so a text first seen after the step
            // with f at 259 took 10 frames.
            until_frames = f + 1 - first_half;
            until_host = std::chrono::duration<double>(std::chrono::steady_clock::now() - typed_at).count();
        }
    }
    const double host_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

    int result = 0;
    if (!screenshot.empty() && screenshot_save("PNG", screenshot.c_str(), vicii_get_canvas()) != 0) {
        std::fprintf(stderr, "sorrel-bench boot: the screenshot `%s' could not be written\n", screenshot.c_str());
        // The screen and the speed are still printed; only the exit status tells of the failure.
        result = 1;
    }
    print_screen();
    // At 50 frames a second, 500 frames are 10 emulated seconds; done in 0.5 seconds of host time,
    // that prints as 20.0x.
    const double emulated_seconds = static_cast<double>(frames) / machine_get_timing()->frames_per_second;
    std::string with;
    if (sound) {
        with = cycle ? " with sound (cycle-based engine, method " + method + ", 44100 Hz)" : " with sound (fast engine, 44100 Hz)";
    }
    std::printf("boot: %ld frames%s, %.2f s emulated in %.3f s host time, %.1fx real time\n", frames, with.c_str(),
                emulated_seconds, host_seconds,
                host_seconds > 0 ? emulated_seconds / host_seconds : 0.0);
    if (!until.empty()) {
        const double fps = machine_get_timing()->frames_per_second;
        // Still -1 means the text did not appear in the frames after the typing, and the command
        // then fails.
        if (until_frames < 0) {
            std::printf("until: `%s' did not show within %ld frames\n", until.c_str(), frames - first_half);
            result = 1;
        } else {
            std::printf("until: `%s' after %ld frames, %.2f s emulated in %.3f s host time, %.1fx real time\n",
                        until.c_str(), until_frames, until_frames / fps, until_host,
                        until_host > 0 ? until_frames / fps / until_host : 0.0);
        }
    }
    std::fflush(stdout);
    return result;
}

}  // namespace

// Expands to a static variable whose initialiser calls bench_register, so the command is added
// without being named elsewhere.
BENCH_COMMAND("boot", "boots a ROM set headless in warp mode and prints the screen and the speed", bench_boot);
