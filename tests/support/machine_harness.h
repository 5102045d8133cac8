// Tests that run the whole machine: the argument list of a start (ROMs of our own from the
// build or the free replacement ROMs of the test data), the main program started in this
// process or in a child of its own (the machine starts once per process), frames run, the
// text screen read, and text typed.
//
// In this process, once per test program:
//     SKIP_WITHOUT_TESTDATA();
//     harness_home();
//     ASSERT_TRUE(harness_boot(harness_args({.roms = free_roms()})));
//     ASSERT_TRUE(run_until_on_screen("READY.", 500));
// In a child, once per case (a death test's statement; the child ends with status 0 when
// the body returns, or with a message and status 1 on a failed CHECK of
// support/childcheck.h):
//     EXPECT_EXIT(harness_child(harness_args({.roms = own_roms("machine_boot")}), [] { CHECK(...); }),
//                 ::testing::ExitedWithCode(0), "");
#pragma once

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

// ---- ROMs and arguments ---------------------------------------------------------------------

// A program of ours the build assembled from tests/roms/NAME.a.
std::filesystem::path built_rom(const std::string &name);

struct machine_roms_t {
    std::filesystem::path kernal, basic, chargen;
};

// Our own boot set: the KERNAL of tests/roms/KERNAL.a with the first-light BASIC stub and
// character ROM.
machine_roms_t own_roms(const std::string &kernal = "firstlight_kernal");
// The free replacement KERNAL, BASIC and character ROM of the public test data; a test that
// uses them skips first with SKIP_WITHOUT_TESTDATA.
machine_roms_t free_roms(void);
// Our KERNAL with a BASIC of RTS bytes and a character ROM of one pattern, written into
// `dir` as basic.bin and chargen.bin: for machines whose screen no one reads.
machine_roms_t filler_roms(const std::filesystem::path &dir, const std::string &kernal);

// "-kernal K -basic B -chargen C".
std::vector<std::string> rom_args(const machine_roms_t &roms);

struct harness_options_t {
    std::string program = "sorrel";  // the first argument
    bool console = true;             // "-console": no user interface, no video output
    bool warp = true;                // "-warp"
    machine_roms_t roms = {};
    // "-c64dtvromimage": "" for none (the ROMs are copied into flash), nullopt for no option
    // (the factory name, found nowhere).
    std::optional<std::string> flash = std::string();
    std::vector<std::string> extra = {};  // further options, last
};

// The program, "-console", "-warp", the ROMs, the flash image, the further options.
std::vector<std::string> harness_args(const harness_options_t &options);

// Points the program's settings and data folders (XDG_CONFIG_HOME, XDG_DATA_HOME) into
// `home`, so that a start reads and writes nothing of the user's own.
void harness_home(const std::filesystem::path &home);
// The process's own "home" folder.
void harness_home(void);

// ---- Starts ---------------------------------------------------------------------------------

// The main program with the arguments (kept for the process's life): `loop` takes the place
// of the main CPU's loop, and the result is main_program's (0 once `loop` has returned, -1
// when start-up failed). Nothing runs in place of the loop when it is empty.
int harness_main(const std::vector<std::string> &args, std::function<void(void)> loop);

// Starts the machine in this process: the main program, then the main CPU joined to the
// machine as its own loop joins it, and the reset it starts with, served. Afterwards the test
// runs the CPU. False when start-up failed.
bool harness_boot(const std::vector<std::string> &args);

// In a child of the test (a death test's statement): starts the machine as harness_boot
// does and runs the body, then ends the child with status 0; a start-up that fails ends it
// with status 1 and a message.
[[noreturn]] void harness_child(const std::vector<std::string> &args, const std::function<void(void)> &body);

// ---- Running --------------------------------------------------------------------------------

// Runs the main CPU for whole frames' worth of cycles, or seconds of emulated time.
void run_frames(int frames);
void run_seconds(double seconds);
// Runs the main CPU until the machine has ended this many more frames.
void run_frame_ends(int frames);
// Asks done() and, while it says no, runs `step` frames, at most `max_frames` in all; its
// last answer.
bool run_frames_until(const std::function<bool(void)> &done, int max_frames, int step = 5);
// The same until a line of the screen is the text.
bool run_until_on_screen(const std::string &text, int max_frames, int step = 5);

// ---- The screen -----------------------------------------------------------------------------

// The text screen the VIC-II shows, as 25 lines of 40 characters: letters, digits and signs
// as themselves (screen code 0 as '@', 27 and 29 as '[' and ']'), anything else (reversed
// cells, graphics) as '.'.
std::vector<std::string> screen_lines(void);
// The lines, each between '|', for a failure message.
std::string screen_dump(void);
// Whether a line, its trailing blanks dropped, is the text.
bool on_screen(const std::string &text);
// The first line at or after `from` that starts with the text, or -1.
int find_line(const std::string &text, int from = 0);
// Whether the line `row` starts with the text.
bool line_starts(int row, const std::string &text);

// ---- Typing ---------------------------------------------------------------------------------

// Text into the keyboard buffer, as a person types it; false when the buffer refuses it.
bool type_text(const std::string &text);

// A key of the matrix: port A bit `pa` (the column the KERNAL drives low on $DC00), port B
// bit `pb` (the row it reads on $DC01).
struct matrix_key_t {
    int pa, pb;
};
constexpr matrix_key_t key_left_shift = {1, 7};

// The keys pressed together and held for `frames`, then let go for as long.
void press_keys(std::initializer_list<matrix_key_t> keys, int frames = 4);
