// The keyboard matrix and key maps: reading, writing and switching key maps, the shift
// rules, the latch delay, RESTORE, events and the snapshot module.

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "framework/alarm.h"
#include "framework/clkguard.h"
#include "framework/event.h"
#include "framework/interrupt.h"
#include "framework/resources.h"
#include "framework/snapshot.h"
#include "framework/util.h"
#include "machine/c64cia.h"
#include "machine/interrupt_maincpu.h"
#include "machine/joystick.h"
#include "machine/keyboard.h"
#include "machine/machine.h"
#include "machine/maincpu.h"
#include "system/sys.h"
#include "support/alarmrun.h"
#include "support/eventsnap.h"
#include "support/logcapture.h"
#include "support/tempdir.h"

namespace fs = std::filesystem;

// ---- The snapshots the event recorder takes: only the event list and the clock --------

static int test_write_snapshot(const char *name, int, int, int event_mode)
{
    return eventsnap_write(name, event_mode);
}

// Replay has to begin with nothing pressed, whatever the read returned, so the result is kept
// aside while the matrix is emptied. The playback test leaves keys 57 and 30 down when its
// recording stops and then expects 57 to be up as soon as playback starts.
static int test_read_snapshot(const char *name, int event_mode)
{
    const int r = eventsnap_read(name, event_mode);
    keyboard_keyarr_clear(); // the start state: nothing pressed
    return r;
}

namespace {

std::string data_file(const char *name)
{
    return std::string(SORREL_TESTS_DIR) + "/../data/C64DTV/" + name;
}

// These strings must stay defined above the resource tables. Dynamic initialization within one
// source file follows the order of definition, and the tables take c_str() pointers from them.
// Changing a string later could leave its table entry pointing at freed memory.
std::string sym_path = data_file("win_sym_us.kkm");
std::string pos_path = data_file("win_pos.kkm");
std::string de_path = data_file("win_sym_de.kkm");

// The last field of an entry is its slot number cast to a pointer, which is how the shared setter
// learns which name it was given. It has to agree with the index into keyboard_keymap_file_list on
// the line before it; slots 0 to 2 are in use, and a test below shows that 3 is refused.
const resource_string_t keymap_string_resources[] = {
    { "KeymapSymFile", sym_path.c_str(), RESOURCE_EVENT_NONE, nullptr, &keyboard_keymap_file_list[0],
      keyboard_set_keymap_file, (void *)0 },
    { "KeymapPosFile", pos_path.c_str(), RESOURCE_EVENT_NONE, nullptr, &keyboard_keymap_file_list[1],
      keyboard_set_keymap_file, (void *)1 },
    { "KeymapSymDeFile", de_path.c_str(), RESOURCE_EVENT_NONE, nullptr, &keyboard_keymap_file_list[2],
      keyboard_set_keymap_file, (void *)2 },
    RESOURCE_STRING_LIST_END
};

// The value of this resource is a slot of the string table above, so the default of 1 selects the
// KeymapPosFile entry. Its setter is the loader itself: a file that cannot be read makes setting
// the resource fail.
const resource_int_t keymap_int_resources[] = {
    { "KeymapIndex", 1, RESOURCE_EVENT_NONE, 0, &keyboard_keymap_index, keyboard_keymap_load, nullptr },
    RESOURCE_INT_LIST_END
};

// Builds the process-wide machine state that all tests of the fixture share. A failed ASSERT
// leaves only this function, not the SetUp that called it, so the test would still go on after a
// failure here.
void setup_once(void)
{
    static bool done = false;
    if (done) {
        return;
    }
    // Set before the work rather than after it, so that a failure halfway does not make the next
    // test register the same resources a second time.
    done = true;
    sys_set_debug_hook(log_capture);
    maincpu_alarm_context = alarm_context_new("MainCPU");
    maincpu_clk_guard = clk_guard_new(&maincpu_clk, 0xfff00000u);
    maincpu_int_status = interrupt_status_new();
    interrupt_status_init(maincpu_int_status, nullptr);
    resources_init("C64DTV");
    ASSERT_EQ(resources_register_string(keymap_string_resources), 0);
    ASSERT_EQ(resources_register_int(keymap_int_resources), 0);
    ASSERT_EQ(joystick_resources_init(), 0);
    ASSERT_EQ(event_resources_init(), 0);
    ASSERT_EQ(resources_set_defaults(), 0);
    // Static, so that the address handed over below stays valid for the tests that run after this
    // function has returned. Requests made through the trap hook do not run by themselves here;
    // the tests carry them out with interrupt_do_trap.
    static const event_machine_hooks_t machine = {
        .write_snapshot = test_write_snapshot,
        .read_snapshot = test_read_snapshot,
        .trigger_reset = nullptr,
        .get_cycles_per_second = machine_get_cycles_per_second,
        .trigger_trap = interrupt_maincpu_trigger_trap,
    };
    event_set_machine_hooks(&machine);
    // The alarm context, the clock guard and the interrupt status have to exist by now: this call
    // takes the first two, and the keyboard and joystick set up after it rely on the same globals.
    event_init(&maincpu_clk, maincpu_alarm_context, maincpu_clk_guard);
    c64dtv_keyboard_init(); // the RESTORE key's NMI source
    keyboard_register_machine_hook(nullptr);
    joystick_init();
    ASSERT_EQ(keyboard_init(), 0);
}

// Runs every alarm due up to target, each at its own clock.
void run_until(uint32_t target) { run_alarms_until(target); }

// The clock of each latch while note_latch is registered as the machine hook. A test clears the
// list, remembers its start clock and subtracts to get a delay. The hook is global, so a test that
// registers it puts nullptr back at its end.
std::vector<uint32_t> latch_clocks;
void note_latch(const int *) { latch_clocks.push_back(maincpu_clk); }

// Reads the matrix that a key press changes at once, before any latch delay. A row is a bit mask
// of its columns: row 7, column 4 is bit 0x10 of rows[7].
bool pending_key(int row, int column)
{
    return (keyboard_pending_matrix()->rows[row] >> column) & 1;
}

// Reads the matrix as the emulated machine sees it, which follows the pending one only when the
// latch alarm has run. Comparing the two shows whether a change is still on its way.
bool latched_key(int row, int column)
{
    return (keyboard_latched_row(row) >> column) & 1;
}

std::string read_text(const fs::path &p)
{
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class KeyboardTest : public ::testing::Test {
protected:
    // Must stay declared before dir, whose initializer calls scratch.path(): members are
    // initialized in the order of their declaration. GoogleTest creates a new fixture object for
    // each test, so map files of one test are not found by another.
    temp_dir scratch;
    fs::path dir = scratch.path();

    void SetUp() override
    {
        setup_once();
        // The clock, matrix, alarms and settings are globals that outlive a test. The clock first
        // runs to 100000, well past the longest latch delay of 16383 cycles, and only then goes
        // back to 1000; an alarm left over from the previous test would otherwise come due in the
        // middle of this one.
        maincpu_clk = 1000;
        keyboard_random_seed(1);
        keyboard_clear_all();
        run_until(100000); // nothing left pending
        maincpu_clk = 1000;
        log_lines.clear();
        // With a key set on a port, its keys go to the joystick instead of the matrix. One test
        // below leaves JoyDevice2 at 1, so both ports are reset for the next.
        resources_set_int("JoyDevice1", 0);
        resources_set_int("JoyDevice2", 0);
    }

    // Writes a key map and makes it the current one (through the parser on an empty table).
    fs::path write_map(const std::string &name, const std::string &text)
    {
        fs::path p = dir / name;
        std::ofstream(p) << text;
        return p;
    }

    void use_map(const std::string &text)
    {
        fs::path p = write_map("map.kkm", "!CLEAR\n!LSHIFT 1 7\n!RSHIFT 6 4\n" + text);
        ASSERT_EQ(keyboard_parse_keymap(p.c_str()), 0);
    }

    // Returns a copy, so that a list taken before a parse can still be compared with the table
    // after it.
    std::vector<keymap_entry_t> entries()
    {
        int n = 0;
        const keymap_entry_t *e = keyboard_keymap_entries(&n);
        return std::vector<keymap_entry_t>(e, e + n);
    }
};

// ---- Key maps ---------------------------------------------------------------------------

TEST_F(KeyboardTest, AKeyMapWrittenAndReadBackGivesTheSameFileAndTable)
{
    // The map covers what a dump has to carry: a comma as separator, key 30 with two definitions
    // that are both kept (flags 32 and 1), and the special rows -3 and -4, whose keys are held in
    // the map's info instead of the table.
    use_map("!VSHIFT LSHIFT\n!LSHIFT 1,7\n"
            "30 1 2 32\n30 1 7 1\n57 7 4 8\n12 5 3 16\n"
            "91 -3 0\n92 -3 1\n93 -4 0\n94 -4 1\n");
    const std::vector<keymap_entry_t> before = entries();
    const keyboard_keymap_info_t info = keyboard_keymap_info();

    fs::path first = dir / "first.kkm";
    fs::path second = dir / "second.kkm";
    // Dump, parse, dump again: equal texts show that nothing written is lost in reading. The dump
    // contains !CLEAR itself, so parsing it replaces the current table instead of adding to it.
    // The comparison with the entries taken earlier then catches a loss that both dumps would
    // share.
    ASSERT_EQ(keyboard_keymap_dump(first.c_str()), 0);
    ASSERT_EQ(keyboard_parse_keymap(first.c_str()), 0);
    ASSERT_EQ(keyboard_keymap_dump(second.c_str()), 0);

    const std::string text = read_text(first);
    EXPECT_EQ(text, read_text(second));
    EXPECT_EQ(text.rfind("# KELP keyboard mapping file\n#\n", 0), 0u);
    EXPECT_NE(text.find("\n!CLEAR\n!LSHIFT 1 7\n!RSHIFT 6 4\n!VSHIFT LSHIFT\n\n30 1 2 32\n30 1 7 1\n"
                        "57 7 4 8\n12 5 3 16\n\n#\n# Restore key mappings\n#\n91 -3 0\n92 -3 1\n\n"
                        "#\n# 40/80 column key mapping\n#\n93 -4 0\n\n"
                        "#\n# CAPS (ASCII/DIN) key mapping\n#\n94 -4 1\n\n"),
              std::string::npos)
        << text;

    const std::vector<keymap_entry_t> after = entries();
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); i++) {
        EXPECT_EQ(after[i].key, before[i].key);
        EXPECT_EQ(after[i].row, before[i].row);
        EXPECT_EQ(after[i].column, before[i].column);
        EXPECT_EQ(after[i].flags, before[i].flags);
    }
    const keyboard_keymap_info_t again = keyboard_keymap_info();
    EXPECT_EQ(again.vshift, 2);
    EXPECT_EQ(again.restore_key[0], info.restore_key[0]);
    EXPECT_EQ(again.restore_key[1], 92);
    EXPECT_EQ(again.key_4080, 93);
    EXPECT_EQ(again.key_caps, 94);

    EXPECT_EQ(keyboard_keymap_dump(nullptr), -1);
    EXPECT_EQ(keyboard_keymap_dump((dir / "no/such/dir.kkm").c_str()), -1);
}

TEST_F(KeyboardTest, MalformedLinesAreReportedWithTheirLineNumberAndSkipped)
{
    // The order of the cases matters, since the expected line numbers are counted along with them.
    // `57 -1 2` gets the range message although it has no flags, while `57 7 4` is malformed for
    // lacking them: the sign of the row decides which complaint comes first.
    struct bad_t {
        const char *line;
        const char *message;
    } cases[] = {
        { "abc 1 2 0", "Could not find key `abc'!" },
        { "57 -1 2", "Bad row/column value (-1/2) for keysym `57'." },
        { "57 16 0 0", "Bad row/column value (16/0) for keysym `57'." },
        { "57 0 8 0", "Bad row/column value (0/8) for keysym `57'." },
        { "57 0 -1 0", "Bad row/column value (0/-1) for keysym `57'." },
        { "57 7 4", "Malformed line for keysym `57'." },   // flags missing
        { "57 7", "Malformed line for keysym `57'." },
        { "57 x 4 0", "Malformed line for keysym `57'." },
        { "!UNDEF zz", "Could not find key `zz'!" },
    };
    std::string text = "!CLEAR\n30 1 2 8   # a good line\n";
    for (const auto &c : cases) {
        text += std::string(c.line) + "\n";
    }
    // A blank line, keywords without their argument and an unknown keyword must not stop the
    // parser either. The good line for key 31 stands last to prove that reading went on to the
    // end.
    text += "   \t \n!VSHIFT\n!INCLUDE\n!UNDEF\n!NOSUCHWORD 1\n31 1 5 8\n";
    fs::path p = write_map("bad.kkm", text);
    ASSERT_EQ(keyboard_parse_keymap(p.c_str()), 0);

    int line = 3;
    for (const auto &c : cases) {
        const std::string expect = p.string() + ":" + std::to_string(line++) + ": " + c.message;
        EXPECT_TRUE(logged(expect)) << expect;
    }
    const std::vector<keymap_entry_t> e = entries();
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].key, 30);
    EXPECT_EQ(e[1].key, 31);
    // Row -1 was refused and not taken for one of the special negative rows, so no RESTORE key has
    // been set.
    EXPECT_EQ(keyboard_keymap_info().restore_key[0], -1);
}

TEST_F(KeyboardTest, KeywordsAndSpecialRowsChangeTheTable)
{
    // Traced in order: 30, 57 and 60 enter the table, row -3 makes 57 the RESTORE key too, and
    // !UNDEF takes 57 out of the table but leaves it as RESTORE key. The last line moves key 30 to
    // row 2 in its old place, so 30 and 60 remain, in that order.
    use_map("30 1 2 8\n57 7 4 8\n60 0 5 8\n57 -3 0\n!UNDEF 57\n!RSHIFT 6\n30 2 2 0\n");
    const std::vector<keymap_entry_t> e = entries();
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].key, 30);
    EXPECT_EQ(e[0].row, 2); // a second line for a key replaces the first
    EXPECT_EQ(e[0].flags, 0);
    EXPECT_EQ(e[1].key, 60);
    const keyboard_keymap_info_t info = keyboard_keymap_info();
    EXPECT_EQ(info.restore_key[0], 57);
    EXPECT_EQ(info.rshift_row, 6);
    EXPECT_EQ(info.rshift_column, 4); // missing number: old value

    // !CLEAR empties the table and the special keys, not the shift positions.
    fs::path p = write_map("more.kkm", "!RSHIFT 5 5\n!CLEAR\n");
    ASSERT_EQ(keyboard_parse_keymap(p.c_str()), 0);
    EXPECT_TRUE(entries().empty());
    EXPECT_EQ(keyboard_keymap_info().restore_key[0], -1);
    EXPECT_EQ(keyboard_keymap_info().rshift_row, 5);
}

TEST_F(KeyboardTest, IncludesReadOtherMapsAndAnIncludeLoopIsRefused)
{
    write_map("inner.kkm", "31 1 5 8\n");
    fs::path outer = write_map("outer.kkm", "!CLEAR\n30 1 2 8\n!INCLUDE " + (dir / "inner.kkm").string() + "\n");
    ASSERT_EQ(keyboard_parse_keymap(outer.c_str()), 0);
    ASSERT_EQ(entries().size(), 2u);
    EXPECT_EQ(entries()[1].key, 31);

    fs::path a = dir / "a.kkm";
    fs::path b = dir / "b.kkm";
    // The two files name each other, so only the nesting limit ends the reading. Reaching it is
    // logged but is not an error for the caller: the parse of the outer file still returns 0.
    std::ofstream(a) << "30 1 2 8\n!INCLUDE " << b.string() << "\n";
    std::ofstream(b) << "!INCLUDE " << a.string() << "\n";
    ASSERT_EQ(keyboard_parse_keymap(a.c_str()), 0);
    EXPECT_TRUE(logged("includes nested too deeply"));
}

TEST_F(KeyboardTest, SwitchingKeyMapsKeepsTheOldMapWhenTheFileIsMissing)
{
    ASSERT_EQ(resources_set_int("KeymapIndex", 0), 0);
    int n_sym = 0;
    keyboard_keymap_entries(&n_sym);
    EXPECT_GT(n_sym, 40);

    // A missing file: refused, the old map stays.
    EXPECT_EQ(resources_set_string("KeymapPosFile", (dir / "missing.kkm").c_str()), 0);
    // Naming the missing file was accepted above because slot 1 is not the current one and its
    // file is not opened until it is chosen. The switch is what fails, and it must leave both the
    // loaded table and the index 0 as they were.
    EXPECT_EQ(resources_set_int("KeymapIndex", 1), -1);
    EXPECT_TRUE(logged("Cannot load keymap `" + (dir / "missing.kkm").string() + "'."));
    int n = 0;
    keyboard_keymap_entries(&n);
    EXPECT_EQ(n, n_sym);
    int index = -1;
    resources_get_int("KeymapIndex", &index);
    EXPECT_EQ(index, 0);

    // A new name for the current index reloads at once.
    fs::path small = write_map("small.kkm", "!CLEAR\n30 1 2 8\n");
    EXPECT_EQ(resources_set_string("KeymapSymFile", small.c_str()), 0);
    keyboard_keymap_entries(&n);
    EXPECT_EQ(n, 1);

    // Indexes without a file setting are refused.
    EXPECT_EQ(resources_set_int("KeymapIndex", 3), -1);
    EXPECT_EQ(resources_set_int("KeymapIndex", -1), -1);
    EXPECT_EQ(keyboard_set_keymap_file("x.kkm", (void *)3), -1);

    // Resources keep their values between tests, so the shipped names are put back. Index 0 is
    // still current, which makes the first of these calls load the shipped map again at once.
    resources_set_string("KeymapSymFile", sym_path.c_str());
    resources_set_string("KeymapPosFile", pos_path.c_str());
}

TEST_F(KeyboardTest, TheShippedKeyMapsReadWithoutErrors)
{
    for (const std::string &p : { sym_path, pos_path, de_path }) {
        // Cleared for each map, or an error logged for one file would be blamed on the next as
        // well.
        log_lines.clear();
        ASSERT_EQ(keyboard_parse_keymap(p.c_str()), 0) << p;
        for (const char *error : { "Could not find", "Bad row/column", "Malformed", "Cannot load" }) {
            EXPECT_FALSE(logged(error)) << p;
        }
        int n = 0;
        keyboard_keymap_entries(&n);
        EXPECT_GT(n, 50) << p;
        EXPECT_EQ(keyboard_keymap_info().restore_key[0], 91) << p;
    }
}

// ---- The matrix -------------------------------------------------------------------------

TEST_F(KeyboardTest, SetKeyarrRefusesPositionsOutsideTheMatrix)
{
    // The matrix has 16 rows and 8 columns, so 15/7 is the last valid position and 16/0 and 0/8
    // are the first ones beyond it. Negative rows, which carry a meaning in a key map, have none
    // here.
    const int bad[][2] = { { -1, 0 }, { 0, -1 }, { 16, 0 }, { 0, 8 }, { 100, 100 } };
    for (const auto &b : bad) {
        EXPECT_EQ(keyboard_set_keyarr(b[0], b[1], 1), -1) << b[0] << "/" << b[1];
    }
    EXPECT_EQ(keyboard_set_keyarr(15, 7, 1), 0);
    // The matrix is held twice, by row and by column, and a change has to reach both. Position
    // 15/7 is bit 7 of row 15 (0x80) and bit 15 of column 7 (0x8000).
    EXPECT_EQ(keyboard_pending_matrix()->rows[15], 0x80);
    EXPECT_EQ(keyboard_pending_matrix()->columns[7], 0x8000);
    EXPECT_EQ(keyboard_set_keyarr(15, 7, 0), 0);
    EXPECT_EQ(keyboard_pending_matrix()->rows[15], 0);
}

TEST_F(KeyboardTest, APressedKeyReachesTheMatrixOnlyAfterItsLatchDelay)
{
    use_map("57 7 4 8\n");
    latch_clocks.clear();
    keyboard_register_machine_hook(note_latch);

    // The delays are 0-16383 cycles and repeat with the seed.
    std::vector<uint32_t> delays;
    // The first round stores four delays and the second, seeded alike, must meet the same four.
    // This works only if both rounds draw random numbers in the same order, so an extra key event
    // in one of them would break the comparison.
    for (int round = 0; round < 2; round++) {
        keyboard_random_seed(42);
        for (int i = 0; i < 4; i++) {
            latch_clocks.clear();
            const uint32_t start = maincpu_clk;
            keyboard_key_pressed(57);
            EXPECT_TRUE(pending_key(7, 4));
            EXPECT_FALSE(latched_key(7, 4));
            // 16383 cycles is the longest delay, so by this clock the latch must have happened
            // exactly once, wherever in the range the delay fell.
            run_until(start + 16383);
            ASSERT_EQ(latch_clocks.size(), 1u);
            EXPECT_TRUE(latched_key(7, 4));
            EXPECT_TRUE((keyboard_latched_column(4) >> 7) & 1);
            const uint32_t delay = latch_clocks[0] - start;
            EXPECT_LE(delay, 16383u);
            if (round == 0) {
                delays.push_back(delay);
            } else {
                EXPECT_EQ(delay, delays[(size_t)i]);
            }
            keyboard_key_released(57);
            // A release is delayed like a press: the machine goes on seeing the key until the
            // release has been latched too.
            EXPECT_TRUE(latched_key(7, 4));
            run_until(maincpu_clk + 16384);
            EXPECT_FALSE(latched_key(7, 4));
        }
    }
    // Not all the same: the delays are random.
    EXPECT_NE(delays[0], delays[1]);

    // Unknown keys change nothing and schedule nothing.
    latch_clocks.clear();
    keyboard_key_pressed(99);
    run_until(maincpu_clk + 16384);
    EXPECT_TRUE(latch_clocks.empty());
    keyboard_register_machine_hook(nullptr);
}

// A netplay peer's latch delays are kept within the delays this side makes itself (0 to
// 16383 cycles, less than a frame): a peer cannot push the inputs far ahead or behind.
TEST_F(KeyboardTest, APeersLatchDelaysStayWithinAFrame)
{
    // The value sent is limited as a signed number: 0x4000 (16384) becomes 0x3fff (16383), and -1
    // becomes 0. Taken as unsigned, -1 would be a huge number and end at the upper limit instead.
    const struct {
        int sent;
        uint32_t used;
    } cases[] = {{100, 100}, {0x3fff, 0x3fff}, {0x4000, 0x3fff}, {INT_MAX, 0x3fff}, {-1, 0}, {INT_MIN, 0}};
    keyboard_register_machine_hook(note_latch);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sent);
        // The keyboard: the delay event, then the matrix, as the netplay list player plays them.
        event_list_state_t list;
        event_list_init(&list);
        uint8_t delay[4];
        util_int_to_le_buf4(delay, c.sent);
        event_list_append(&list, EVENT_KEYBOARD_DELAY, delay, sizeof delay);
        // The content of the matrix does not matter, since only the clock of its latch is checked.
        // The delay event has to come before it in the list, because it sets the delay that the
        // matrix event then uses.
        const std::vector<uint8_t> rows(64, 0);
        event_list_append(&list, EVENT_KEYBOARD_MATRIX, rows.data(), 64);
        latch_clocks.clear();
        uint32_t start = maincpu_clk;
        event_playback_list(list.head);
        event_list_clear(&list);
        // One cycle beyond the largest delay allowed, so every case has latched by now. It also
        // leaves no keyboard alarm behind, on which the joystick check below depends.
        run_until(start + 0x4000);
        ASSERT_EQ(latch_clocks.size(), 1u);
        EXPECT_EQ(latch_clocks[0] - start, c.used);

        // The joystick.
        joystick_set_netplay_delay(c.sent);
        start = maincpu_clk;
        uint8_t joy[3] = {1, 0x10, 0};
        joystick_event_netplay(joy);
        // The latch hook is not what measures the joystick; its delay is read from the next alarm
        // due. That is right only while no other alarm is pending in the context.
        EXPECT_EQ(alarm_context_next_pending_clk(maincpu_alarm_context) - start, c.used);
        run_until(start + 0x4000);
    }
    keyboard_register_machine_hook(nullptr);
    keyboard_set_netplay_delay(0);
    joystick_set_netplay_delay(0);
}

// While the machine scans the keyboard (here every 1/60 s, as the KERNAL's interrupt does),
// keys pressed and released faster than it scans are each seen by a scan, in order: a
// space and an A typed in one go, shifted ones too; a full queue keeps the newest state. A
// machine that does not scan gets the latest matrix at the one latch, as before.
TEST_F(KeyboardTest, ChangesFasterThanTheScansAreEachSeenByAScanInOrder)
{
    use_map("57 7 4 8\n30 1 2 8\n42 1 7 2\n");
    latch_clocks.clear();
    keyboard_register_machine_hook(note_latch);
    const uint32_t scan_period = 16421;
    // The states the scans saw, each once: bit 0 space, bit 1 A, bit 2 left shift.
    auto scans = [&](uint32_t until) {
        // Starts with the released state and grows only when a scan sees something new, so a state
        // that lasts over several scans is listed once.
        std::vector<int> seen = { 0 };
        for (uint32_t t = maincpu_clk; t < until; t += scan_period) {
            run_until(t);
            // The order within a scan counts: the alarms up to t run first, the read is reported
            // next, and the matrix is looked at last. Reporting the read is what tells the
            // keyboard that the machine is scanning and that the next change may follow.
            keyboard_note_read(maincpu_clk);
            const int state = (latched_key(7, 4) ? 1 : 0) | (latched_key(1, 2) ? 2 : 0) | (latched_key(1, 7) ? 4 : 0);
            if (state != seen.back()) {
                seen.push_back(state);
            }
        }
        return seen;
    };
    // For the shifted A the states are 4 (shift), 6 (shift and A), 4, 0, and then 1 and 0 for the
    // space. In the overlapping case 3 means that both keys are down, and the 2 after it that the
    // space went up first.
    const struct {
        const char *what;
        std::vector<int> keys;    // pressed in order (negative: released)
        std::vector<int> seen;
    } cases[] = {
        { "space, A", { 57, -57, 30, -30 }, { 0, 1, 0, 2, 0 } },
        { "space, space", { 57, -57, 57, -57 }, { 0, 1, 0, 1, 0 } },
        { "shifted A, space", { 42, 30, -30, -42, 57, -57 }, { 0, 4, 6, 4, 0, 1, 0 } },
        { "overlapping", { 57, 30, -57, -30 }, { 0, 1, 3, 2, 0 } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Without a read seen, the keyboard does not keep the changes apart and latches only the
        // latest matrix, as the last part of this test shows.
        keyboard_note_read(maincpu_clk); // the machine scans
        latch_clocks.clear();
        for (int k : c.keys) {
            if (k > 0) {
                keyboard_key_pressed(k);
            } else {
                keyboard_key_released(-k);
            }
        }
        EXPECT_EQ(scans(maincpu_clk + 12 * scan_period), c.seen);
        // One latch for each press or release: no change was merged with another and none was
        // dropped.
        ASSERT_EQ(latch_clocks.size(), c.keys.size());
        for (size_t i = 1; i < latch_clocks.size(); i++) {
            EXPECT_GE(latch_clocks[i] - latch_clocks[i - 1], (uint32_t)KEYBOARD_SCAN_HOLD) << "latch " << i;
        }
    }

    // A hundred changes at once: the last state is the one that stays.
    keyboard_note_read(maincpu_clk);
    // With the press of key 30 this makes 101 changes, too many to be kept one by one. What is
    // lost may be states in between, but the last one, A down and space up, has to survive.
    for (int i = 0; i < 50; i++) {
        keyboard_key_pressed(57);
        keyboard_key_released(57);
    }
    keyboard_key_pressed(30);
    scans(maincpu_clk + 100 * scan_period);
    EXPECT_TRUE(latched_key(1, 2));
    EXPECT_FALSE(latched_key(7, 4));
    // Releases the key and lets its change drain, so that the next part starts with an empty
    // matrix and nothing waiting.
    keyboard_key_released(30);
    scans(maincpu_clk + 4 * scan_period);

    // Nobody scans: a press and a release before the latch are one latch of the matrix then.
    keyboard_read_clk = CLOCK_MAX;
    latch_clocks.clear();
    const uint32_t start = maincpu_clk;
    keyboard_key_pressed(57);
    keyboard_key_released(57);
    run_until(start + 16384);
    // Both changes fell before the same latch, which takes the matrix as it is then. The key is
    // already up again, so the machine does not see this press at all.
    EXPECT_EQ(latch_clocks.size(), 1u);
    EXPECT_FALSE(latched_key(7, 4));
    keyboard_register_machine_hook(nullptr);
}

TEST_F(KeyboardTest, ShiftedKeysSetTheShiftTheMapAsksFor)
{
    // Host shifts (42 left, 54 right); 30 has a second definition for shifted use; 31 is
    // shifted by the virtual shift; 32 deshifts; 33 may be shifted or not.
    use_map("!VSHIFT RSHIFT\n42 1 7 2\n54 6 4 4\n30 1 2 32\n30 1 7 1\n31 1 5 1\n32 5 6 16\n"
            "33 2 2 8\n34 3 2 0\n");
    // The steps build on each other: keys stay down until a later step releases them, which is why
    // a step often begins with negative numbers. Only the positions listed are checked. They are
    // read from the pending matrix, where the shift rules have already been applied at the key
    // press, so no clock has to run.
    struct step_t {
        std::vector<int> press;   // pressed in order (negative: released)
        std::vector<std::pair<int, int>> down;
        std::vector<std::pair<int, int>> up;
    } steps[] = {
        { { 30 }, { { 1, 2 } }, { { 1, 7 }, { 6, 4 } } },
        { { -30, 42, 30 }, { { 1, 7 } }, { { 1, 2 } } },            // shifted: second definition
        { { -30, -42, 31 }, { { 1, 5 }, { 6, 4 } }, { { 1, 7 } } }, // virtual shift = right
        { { -31 }, {}, { { 1, 5 }, { 6, 4 } } },
        { { 42, 32 }, { { 5, 6 } }, { { 1, 7 }, { 6, 4 } } },       // deshift
        { { -32, 33 }, { { 2, 2 }, { 1, 7 } }, {} },                // shift passes through
        { { -33, 34 }, { { 3, 2 } }, { { 1, 7 } } },                // flags 0: unshifted
        { { -34, -42 }, {}, { { 1, 7 }, { 3, 2 } } },
    };
    int n = 0;
    for (const auto &s : steps) {
        for (int k : s.press) {
            if (k > 0) {
                keyboard_key_pressed(k);
            } else {
                keyboard_key_released(-k);
            }
        }
        for (auto [r, c] : s.down) {
            EXPECT_TRUE(pending_key(r, c)) << "step " << n << " " << r << "/" << c;
        }
        for (auto [r, c] : s.up) {
            EXPECT_FALSE(pending_key(r, c)) << "step " << n << " " << r << "/" << c;
        }
        n++;
    }
}

TEST_F(KeyboardTest, RestoreKeysDriveTheNmiAndTheSpecialKeysDoNothing)
{
    use_map("91 -3 0\n92 -3 1\n93 -4 0\n94 -4 1\n");
    ASSERT_EQ(maincpu_int_status->nnmi, 0);
    keyboard_key_pressed(91);
    EXPECT_EQ(maincpu_int_status->nnmi, 1);
    keyboard_key_released(91);
    EXPECT_EQ(maincpu_int_status->nnmi, 0);
    keyboard_key_pressed(92);
    EXPECT_EQ(maincpu_int_status->nnmi, 1);
    // Key 92 is still down on the host at this point; the event alone, with a value of zero,
    // withdraws the NMI.
    uint8_t value[4] = { 0, 0, 0, 0 };
    keyboard_restore_event(value); // event 2 with 0: released
    EXPECT_EQ(maincpu_int_status->nnmi, 0);
    // The interrupt status is shared by all tests, so whatever the key presses left pending in it
    // is taken back here.
    maincpu_int_status->global_pending_int = 0;

    keyboard_key_pressed(93);
    keyboard_key_pressed(94);
    // CLOCK_MAX means that no alarm is pending. SetUp has drained the context, so a latch
    // scheduled by any key of this test would show up here.
    EXPECT_EQ(alarm_context_next_pending_clk(maincpu_alarm_context), CLOCK_MAX);
    for (int r = 0; r < KBD_ROWS; r++) {
        EXPECT_EQ(keyboard_pending_matrix()->rows[r], 0);
    }
}

TEST_F(KeyboardTest, KeySetKeysDriveTheJoystickInsteadOfTheMatrix)
{
    use_map("72 1 2 8\n");
    // Key 72 (numpad 8) is north in key set 0; with no key set on a port it types.
    keyboard_key_pressed(72);
    EXPECT_TRUE(pending_key(1, 2));
    keyboard_key_released(72);
    ASSERT_EQ(resources_set_int("JoyDevice2", 1), 0);
    keyboard_key_pressed(72);
    EXPECT_FALSE(pending_key(1, 2));
    // The values are indexed by port number, so port 2 is element 2. North is bit 0, hence the 1.
    EXPECT_EQ(joystick_pending_values()[2], 1);
    keyboard_key_released(72);
    EXPECT_EQ(joystick_pending_values()[2], 0);
}

// ---- Events and snapshots -----------------------------------------------------------------

TEST_F(KeyboardTest, LatchedChangesAreRecordedAndPlayedBackAtTheirClocks)
{
    use_map("57 7 4 8\n30 1 2 8\n");
    ASSERT_EQ(resources_set_string("EventSnapshotDir", dir.c_str()), 0);
    ASSERT_EQ(resources_set_int("EventStartMode", 0), 0);
    ASSERT_EQ(event_record_start(), 0);
    // Starting a recording only asks for a trap. No CPU loop runs here to serve it, so the test
    // does that itself, and only then is the recording active. Stopping and starting playback work
    // the same way.
    interrupt_do_trap(maincpu_int_status, 0);
    ASSERT_EQ(event_record_active(), 1);

    latch_clocks.clear();
    keyboard_register_machine_hook(note_latch);
    keyboard_key_pressed(57);
    run_until(maincpu_clk + 16384);
    keyboard_key_pressed(30);
    run_until(maincpu_clk + 16384);
    ASSERT_EQ(latch_clocks.size(), 2u);
    // Copied out of the list because the hook stays registered during playback.
    const CLOCK first = latch_clocks[0];
    const CLOCK second = latch_clocks[1];
    ASSERT_EQ(event_record_stop(), 0);
    interrupt_do_trap(maincpu_int_status, 0);

    ASSERT_EQ(event_playback_start(), 0);
    interrupt_do_trap(maincpu_int_status, 0);
    ASSERT_EQ(event_playback_active(), 1);
    EXPECT_FALSE(latched_key(7, 4));

    // The host keyboard is ignored during playback.
    keyboard_key_pressed(30);
    EXPECT_FALSE(pending_key(1, 2));

    // The clock went back with the start snapshot, so the recorded clocks lie ahead again. One
    // cycle before the first latch the key must still be up and at that cycle down: the event is
    // replayed at its exact clock.
    run_until(first - 1);
    EXPECT_FALSE(latched_key(7, 4));
    run_until(first);
    EXPECT_TRUE(latched_key(7, 4));
    EXPECT_FALSE(latched_key(1, 2));
    run_until(second);
    EXPECT_TRUE(latched_key(1, 2));
    EXPECT_TRUE((keyboard_latched_column(2) >> 1) & 1);
    event_playback_stop();
    keyboard_register_machine_hook(nullptr);
}

TEST_F(KeyboardTest, TheSnapshotModuleCarriesTheLatchedMatrix)
{
    keyboard_set_keyarr(7, 4, 1);
    keyboard_set_keyarr(12, 0, 1);
    keyboard_latch_matrix();
    // A copy by value, since the live matrix is emptied below before the module is read back.
    const keyboard_matrix_t saved = keyboard_latched_matrix;

    fs::path p = dir / "k.ksf";
    snapshot_t *s = snapshot_create(p.c_str(), 1, 0, "C64DTV");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(keyboard_snapshot_write_module(s), 0);
    snapshot_close(s);

    keyboard_keyarr_clear();
    uint8_t major, minor;
    s = snapshot_open(p.c_str(), &major, &minor, "C64DTV");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(keyboard_snapshot_read_module(s), 0);
    snapshot_close(s);
    for (int r = 0; r < KBD_ROWS; r++) {
        EXPECT_EQ(keyboard_latched_matrix.rows[r], saved.rows[r]);
    }
    for (int c = 0; c < KBD_COLUMNS; c++) {
        EXPECT_EQ(keyboard_latched_matrix.columns[c], saved.columns[c]);
    }

    // A snapshot without the module leaves the matrix; a short module is refused.
    fs::path q = dir / "short.ksf";
    s = snapshot_create(q.c_str(), 1, 0, "C64DTV");
    // This module holds a single dword, less than a matrix needs, so reading must fail partway
    // through.
    snapshot_module_t *m = snapshot_module_create(s, "KEYBOARD", 1, 0);
    snapshot_module_write_dword(m, 1);
    snapshot_module_close(m);
    snapshot_close(s);
    fs::path empty = dir / "empty.ksf";
    snapshot_close(snapshot_create(empty.c_str(), 1, 0, "C64DTV"));

    s = snapshot_open(empty.c_str(), &major, &minor, "C64DTV");
    EXPECT_EQ(keyboard_snapshot_read_module(s), 0);
    snapshot_close(s);
    s = snapshot_open(q.c_str(), &major, &minor, "C64DTV");
    EXPECT_EQ(keyboard_snapshot_read_module(s), -1);
    snapshot_close(s);
    // Neither the missing module nor the short one may change anything: the matrix still holds
    // what the complete snapshot restored, so a refused read leaves no half-filled rows.
    EXPECT_EQ(keyboard_latched_matrix.rows[7], saved.rows[7]);
}

} // namespace

// The two ends of a netplay connection (one writes the snapshot, the other reads it) decide
// alike about the changes after it: the states still waiting for their latch belong to the
// machine a snapshot replaces, and the wait for a scan starts afresh on both.
TEST_F(KeyboardTest, ASnapshotStartsTheWaitForAScanAfresh)
{
    use_map("57 7 4 8\n");
    latch_clocks.clear();
    keyboard_register_machine_hook(note_latch);
    const fs::path p = dir / "k.ksf";
    // Writing has to come first, because the second round reads the file that the first one made.
    for (bool read : {false, true}) {
        SCOPED_TRACE(read ? "read" : "written");
        keyboard_note_read(maincpu_clk);
        // A read was just reported, so the two changes are kept apart: the press is latched after
        // its delay, while the release is held back for a scan that does not come.
        keyboard_key_pressed(57);
        keyboard_key_released(57);
        run_until(maincpu_clk + 16384);  // the press latched, the release waiting
        ASSERT_TRUE(latched_key(7, 4));
        latch_clocks.clear();
        if (read) {
            uint8_t major, minor;
            snapshot_t *s = snapshot_open(p.c_str(), &major, &minor, "C64DTV");
            ASSERT_NE(s, nullptr);
            ASSERT_EQ(keyboard_snapshot_read_module(s), 0);
            snapshot_close(s);
        } else {
            snapshot_t *s = snapshot_create(p.c_str(), 1, 0, "C64DTV");
            ASSERT_NE(s, nullptr);
            ASSERT_EQ(keyboard_snapshot_write_module(s), 0);
            snapshot_close(s);
        }
        // Without a scan seen since, a change is latched after its own delay alone.
        const uint32_t start = maincpu_clk;
        keyboard_key_pressed(57);
        run_until(start + 16384);
        ASSERT_FALSE(latch_clocks.empty());
        EXPECT_LE(latch_clocks.back() - start, 16383u);
        // Exactly one latch within 16383 cycles proves both points. A release still waiting from
        // before the snapshot would add a second latch, and a wait for a scan carried over would
        // push this one later.
        EXPECT_EQ(latch_clocks.size(), 1u);
        EXPECT_TRUE(latched_key(7, 4));
        keyboard_key_released(57);
        run_until(maincpu_clk + 16384);
    }
    // SetUp does not reset this clock, so it is put back to the value that stands for no scan
    // seen; otherwise later tests could find their changes held back.
    keyboard_read_clk = CLOCK_MAX;
    keyboard_register_machine_hook(nullptr);
}
