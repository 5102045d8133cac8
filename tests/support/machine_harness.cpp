// Whole-machine tests: starts, frames, the screen and the keyboard.
#include "support/machine_harness.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>

#include "app/main.h"
#include "framework/vsync.h"
#include "machine/c64dtvmem.h"
#include "machine/kbdbuf.h"
#include "machine/keyboard.h"
#include "machine/machine.h"
#include "machine/main_lifecycle.h"
#include "machine/maincpu.h"
#include "machine/mem.h"
#include "support/argv.h"
#include "support/childcheck.h"
#include "support/tempdir.h"
#include "support/testdata.h"

namespace fs = std::filesystem;

// ---- ROMs and arguments ---------------------------------------------------------------------

fs::path built_rom(const std::string &name)
{
    return fs::path(SORREL_BUILD_DIR) / "roms" / (name + ".bin");
}

machine_roms_t own_roms(const std::string &kernal)
{
    return {built_rom(kernal), built_rom("firstlight_basic"), built_rom("firstlight_chargen")};
}

machine_roms_t free_roms(void)
{
    const fs::path roms = testdata_path("open-roms");
    return {roms / "kernal_generic.rom", roms / "basic_generic.rom", roms / "chargen_openroms.rom"};
}

machine_roms_t filler_roms(const fs::path &dir, const std::string &kernal)
{
    const machine_roms_t roms = {built_rom(kernal), dir / "basic.bin", dir / "chargen.bin"};
    // Each temporary stream closes at the end of its statement, so both files are written before
    // their paths are returned.
    std::ofstream(roms.basic, std::ios::binary) << std::string(0x2000, '\x60');
    std::ofstream(roms.chargen, std::ios::binary) << std::string(0x1000, '\x3c');
    return roms;
}

std::vector<std::string> rom_args(const machine_roms_t &roms)
{
    return {"-kernal", roms.kernal.string(), "-basic", roms.basic.string(), "-chargen", roms.chargen.string()};
}

std::vector<std::string> harness_args(const harness_options_t &options)
{
    std::vector<std::string> args = {options.program};
    if (options.console) {
        args.push_back("-console");
    }
    if (options.warp) {
        args.push_back("-warp");
    }
    const std::vector<std::string> roms = rom_args(options.roms);
    args.insert(args.end(), roms.begin(), roms.end());
    // Asks whether the optional holds a string, not whether that string has text: an empty one
    // still passes the option with an empty argument.
    if (options.flash) {
        args.push_back("-c64dtvromimage");
        args.push_back(*options.flash);
    }
    args.insert(args.end(), options.extra.begin(), options.extra.end());
    return args;
}

void harness_home(const fs::path &home)
{
    // The change covers the whole process and the children it starts later, so call this before
    // the start.
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
}

void harness_home(void)
{
    harness_home(process_temp_dir("home"));
}

// ---- Starts ---------------------------------------------------------------------------------

namespace {

// The caller's loop, kept here because run_loop_body is a plain function and can carry no state of
// its own.
std::function<void(void)> loop_body;

void run_loop_body(void)
{
    if (loop_body) {
        loop_body();
    }
}

// The start of the main CPU's loop: the CPU joined to the machine, then the reset request it
// starts with, served by one pass.
void start_cpu_loop(void)
{
    maincpu_connect_machine();
    maincpu_loop_entry();
    maincpu_test_reset_state();
    machine_trigger_reset(MACHINE_RESET_MODE_SOFT);
    maincpu_test_run(1, 1);  // the reset
}

}  // namespace

int harness_main(const std::vector<std::string> &args, std::function<void(void)> loop)
{
    // The program may keep pointers into its arguments.
    static std::vector<std::string> kept;
    // Points into the strings of kept, so it is made anew after each assignment to kept. A second
    // call replaces both, which ends the life of pointers handed out by the first.
    static std::vector<char *> argv;
    kept = args;
    argv = argv_of(kept);
    loop_body = std::move(loop);
    main_set_cpu_loop(run_loop_body);
    return main_program(static_cast<int>(kept.size()), argv.data());
}

bool harness_boot(const std::vector<std::string> &args)
{
    return harness_main(args, start_cpu_loop) == 0;
}

void harness_child(const std::vector<std::string> &args, const std::function<void(void)> &body)
{
    if (!harness_boot(args)) {
        fail("the main program did not start the machine");
    }
    body();
    // Leaves without the exit handlers and static destructors inherited from the test program;
    // stdio buffers are not flushed.
    _exit(0);
}

// ---- Running --------------------------------------------------------------------------------

void run_frames(int frames)
{
    // With 19656 cycles a frame, 4 frames ask for 78624 cycles.
    maincpu_test_run(static_cast<uint32_t>(frames) * machine_get_timing()->cycles_per_frame, UINT32_MAX);
}

void run_seconds(double seconds)
{
    // The cast drops the fraction of a cycle: 0.1 seconds at 985248 cycles a second is 98524.8,
    // run as 98524.
    maincpu_test_run(static_cast<uint32_t>(seconds * static_cast<double>(machine_get_cycles_per_second())),
                     UINT32_MAX);
}

void run_frame_ends(int frames)
{
    // Counts real frame ends through vsync_frame_counter, looking after each slice of 1000 cycles,
    // so the CPU may stop some way into the next frame.
    const int target = vsync_frame_counter + frames;
    while (vsync_frame_counter < target) {
        maincpu_test_run(1000, UINT32_MAX);
    }
}

bool run_frames_until(const std::function<bool(void)> &done, int max_frames, int step)
{
    // A condition that already holds runs nothing. done() is asked once more for the result, even
    // after a yes, so it must answer the same when asked twice.
    for (int frame = 0; frame < max_frames && !done(); frame += step) {
        run_frames(step);
    }
    return done();
}

bool run_until_on_screen(const std::string &text, int max_frames, int step)
{
    return run_frames_until([&text] { return on_screen(text); }, max_frames, step);
}

// ---- The screen -----------------------------------------------------------------------------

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
            // Cells lie row after row: with base 0x0400 and 40 columns, row 1, column 2 is 0x042a.
            // The mask wraps addresses past 0xffff to the start of RAM.
            const uint8_t code = mem_ram[(base + r * columns + c) & 0xffff];
            char ch = '.';
            if (code == 0) {
                ch = '@';
            } else if (code <= 26) {
                // Screen codes 1 to 26 are the letters: 18 gives 'A' + 17, which is 'R'.
                ch = static_cast<char>('A' + code - 1);
            } else if (code == 27 || code == 29) {
                ch = code == 27 ? '[' : ']';
            } else if (code >= 32 && code < 64) {
                ch = static_cast<char>(code);
            }
            line += ch;
        }
        lines.push_back(line);
    }
    return lines;
}

std::string screen_dump(void)
{
    std::string s;
    for (const std::string &line : screen_lines()) {
        s += "|" + line + "|\n";
    }
    return s;
}

bool on_screen(const std::string &text)
{
    for (const std::string &line : screen_lines()) {
        // Only the line loses its trailing blanks, so a text that ends in a blank never matches. A
        // line of "READY." and 34 blanks matches "READY." but not "READY".
        const size_t end = line.find_last_not_of(' ');
        if (line.compare(0, end == std::string::npos ? 0 : end + 1, text) == 0) {
            return true;
        }
    }
    return false;
}

int find_line(const std::string &text, int from)
{
    const std::vector<std::string> lines = screen_lines();
    // A negative start counts as 0, and a start past the last line finds nothing.
    for (int i = from < 0 ? 0 : from; i < static_cast<int>(lines.size()); i++) {
        if (lines[static_cast<size_t>(i)].compare(0, text.size(), text) == 0) {
            return i;
        }
    }
    return -1;
}

bool line_starts(int row, const std::string &text)
{
    const std::vector<std::string> lines = screen_lines();
    // The range is tested first, so the -1 of a failed find_line gives false and is never used as
    // an index.
    return row >= 0 && row < static_cast<int>(lines.size())
           && lines[static_cast<size_t>(row)].compare(0, text.size(), text) == 0;
}

// ---- Typing ---------------------------------------------------------------------------------

bool type_text(const std::string &text)
{
    return kbdbuf_feed(text.c_str()) == 0;
}

void press_keys(std::initializer_list<matrix_key_t> keys, int frames)
{
    for (const matrix_key_t &k : keys) {
        keyboard_set_keyarr(k.pa, k.pb, 1);
    }
    // Latched once after all keys are set, so they change together. The release does the same, and
    // its run keeps the next press apart: 4 frames make 8 in all.
    keyboard_latch_matrix();
    run_frames(frames);
    for (const matrix_key_t &k : keys) {
        keyboard_set_keyarr(k.pa, k.pb, 0);
    }
    keyboard_latch_matrix();
    run_frames(frames);
}
