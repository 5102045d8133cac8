// The monitor's command language: number guesses by radix, ranges and their limits,
// expressions, conditions, the commands of the language's own (radix, sidefx, device, cpu,
// print, dump, exit), and errors with their texts and the caret under the offending token.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "monitor/mon_breakpoint.h"
#include "monitor/mon_file.h"
#include "monitor/mon_lex.h"
#include "mon_fixture.h"
#include "support/tempdir.h"

namespace {

using mon_fixture::run;
using mon_fixture::s;
using mon_fixture::setup;

// Builds the exact text the monitor prints for a refused line, so a comparison checks message,
// echoed line and caret at once. The message brings its own newline. The line is echoed after two
// spaces and the caret line gets the same two, so column is a zero-based index into the line: for
// "m .nowhere" and column 2 the caret lands under the dot.
std::string error_text(const char *message, const std::string &line, int column)
{
    return std::string("ERROR -- ") + message + "  " + line + "\n" + std::string(static_cast<size_t>(column), ' ') +
           "  ^\n";
}

// Counts newlines, so a last line without one would not be counted.
size_t lines_of(const std::string &text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

// Every keyword of the command table, names and short forms.
std::vector<std::pair<std::string, const mon_command_t *>> all_keywords()
{
    // Pairs each spelling with its table entry, so a command with a short form appears twice with
    // the same pointer. An empty short form means there is none and adds no entry, which keeps an
    // empty keyword out of the tests that loop over this list.
    std::vector<std::pair<std::string, const mon_command_t *>> keywords;
    for (unsigned int i = 0; i < mon_command_count(); i++) {
        const mon_command_t *c = mon_command_at(i);
        keywords.emplace_back(c->name, c);
        if (*c->short_form != '\0') {
            keywords.emplace_back(c->short_form, c);
        }
    }
    return keywords;
}

TEST(MonitorScanner, KeywordsAreUniqueLowerCaseAndEachScansAsItsCommand)
{
    // One set holds names and short forms together, so a short form that equals another command's
    // name fails just like two equal names.
    std::set<std::string> seen;
    const auto keywords = all_keywords();
    for (const auto &[text, command] : keywords) {
        EXPECT_TRUE(seen.insert(text).second) << text;
        for (char c : text) {
            EXPECT_FALSE(c >= 'A' && c <= 'Z') << text;
        }
        mon_scanner lex(text.c_str(), false);
        // The token must carry the whole keyword and the next one must be TRAIL. A keyword that
        // the scanner split, say into a shorter command and a rest, would fail here even if the
        // first kind happened to match.
        const mon_token_t t = lex.next();
        EXPECT_EQ(t.kind, command->kind) << text;
        EXPECT_EQ(t.text, text);
        EXPECT_EQ(lex.next().kind, TRAIL) << text;
    }
    // Pins the number of spellings, names plus short forms. Adding or removing a command or a
    // short form changes it, and this number has to follow.
    EXPECT_EQ(keywords.size(), 120u);
    // The count is one past the last valid index, and asking for that index gives nullptr.
    EXPECT_EQ(mon_command_at(mon_command_count()), nullptr);
}

// The command table has each command token once, from CMD_ENTER_DATA to CMD_WATCH and "~";
// the help lists every command and nothing else, "disable" twice as its table does.
TEST(MonitorCommands, TableAndHelpAgree)
{
    std::set<int> kinds;
    for (unsigned int i = 0; i < mon_command_count(); i++) {
        const mon_command_t *c = mon_command_at(i);
        EXPECT_TRUE(kinds.insert(c->kind).second) << c->name;
        // Looking a command up by its token must give the very entry found by index, so pointers
        // are compared and not contents.
        EXPECT_EQ(mon_command_of(c->kind), c) << c->name;
        EXPECT_NE(*c->name, '\0');
    }
    // CONVERT_OP lies outside the run of CMD_ tokens and is put in by hand. The loop below takes
    // every value from CMD_ENTER_DATA to CMD_WATCH, so a token placed between them that is no
    // command of the table would break the comparison.
    std::set<int> expected = {CONVERT_OP};
    for (int kind = CMD_ENTER_DATA; kind <= CMD_WATCH; kind++) {
        expected.insert(kind);
    }
    EXPECT_EQ(kinds, expected);
    // LABEL is a token but no command, so the lookup must answer nullptr.
    EXPECT_EQ(mon_command_of(LABEL), nullptr);

    unsigned int count = 0;
    const mon_help_row_t *rows = mon_help_table(&count);
    // A multiset, because the number of rows for each command matters: a plain set would hide a
    // command listed twice by mistake.
    std::multiset<int> helped;
    for (unsigned int i = 0; i < count; i++) {
        EXPECT_NE(mon_command_of(rows[i].command), nullptr) << i;
        helped.insert(rows[i].command);
    }
    for (int kind : kinds) {
        EXPECT_EQ(helped.count(kind), kind == CMD_CHECKPT_OFF ? 2u : 1u) << mon_command_of(kind)->name;
    }
}

// Guesses (digits without a radix mark) follow the default radix; digits a radix cannot
// read go to the next wider one. Marked numbers are read as marked.
TEST(MonitorParser, NumberGuessesByRadix)
{
    // Shows the widening step by step. "1234" in binary radix has digits binary cannot read, so it
    // is read as octal: 512 + 128 + 24 + 4 = 668. "19" in binary fails in octal too because of the
    // 9 and becomes decimal 19, and "ff" in decimal becomes hex 255. The marks $, +, & and % force
    // hex, decimal, octal and binary whatever the radix is.
    const struct {
        const char *radix;
        const char *number;
        long value;
    } cases[] = {
        {"h", "1234", 0x1234}, {"d", "1234", 1234},   {"o", "1234", 668},     {"b", "1234", 668},
        {"o", "19", 19},       {"b", "19", 19},       {"b", "101", 5},        {"b", "17", 15},
        {"d", "ff", 255},      {"o", "$10", 16},      {"h", "+10", 10},       {"h", "&17", 15},
        {"d", "%101", 5},      {"h", "12345678", 0x12345678},                 {"d", "00001000", 1000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.radix) + " " + c.number);
        setup();
        EXPECT_EQ(run(std::string("radix ") + c.radix), "");
        // "print" answers in decimal after a tab whatever the default radix, so "1234" in hex
        // radix is expected as 4660.
        EXPECT_EQ(run(std::string("print ") + c.number), '\t' + std::to_string(c.value) + "\n");
    }
}

TEST(MonitorParser, RadixAndSideEffectsCommands)
{
    // A fresh monitor starts in hex with side effects off; the steps below build on each other
    // from there. The radix letter is accepted in upper case too, unlike the command keywords.
    setup();
    EXPECT_EQ(run("radix"), "Default radix is Hexadecimal\n");
    run("rad o");
    EXPECT_EQ(run("rad"), "Default radix is Octal\n");
    run("rad D");
    EXPECT_EQ(run("radix"), "Default radix is Decimal\n");
    EXPECT_EQ(run("sidefx"), "I/O side effects are disabled\n");
    run("sfx on");
    EXPECT_EQ(run("sidefx"), "I/O side effects are enabled\n");
    run("sidefx toggle");
    EXPECT_EQ(run("sidefx"), "I/O side effects are disabled\n");
}

TEST(MonitorParser, RangesAndAddressLimits)
{
    setup();
    // An eight-digit text in hex radix is a range: start and end.
    std::string out = run("m 10001001");
    // "10001001" splits into $1000 and $1001. The end is included, so two bytes are dumped and
    // they fit on one row.
    EXPECT_EQ(lines_of(out), 1u) << out;
    EXPECT_EQ(out.rfind(">C:1000  00 00    ", 0), 0u) << out;
    out = run("m c:20002010");
    // $2000 to $2010 with the end included is 17 bytes, which spill over into a second row.
    EXPECT_EQ(lines_of(out), 2u) << out;
    EXPECT_EQ(out.rfind(">C:2000 ", 0), 0u) << out;
    // In another radix it is one number, here too large for an address.
    run("radix d");
    // Decimal 10002000 is far above $ffff. The same eight digits were a valid range in hex, so the
    // radix has to be changed before this line and set back after it.
    EXPECT_EQ(run("m 10002000"), error_text("Address too large:\n", "m 10002000", 2));
    run("radix h");
    // Hex 10000 is 65536, the first value past the last address $ffff.
    EXPECT_EQ(run("d 10000"), error_text("Address too large:\n", "d 10000", 2));
    // The dump takes a start and an end at most, so the caret stands under the third number, at
    // column 12.
    EXPECT_EQ(run("m 1000 2000 3000"), error_text("Unexpected token:\n", "m 1000 2000 3000", 12));
}

TEST(MonitorParser, KeywordsAndMemDumpForms)
{
    setup();
    // A keyword needs no space before its number. Comparing rfind(text, 0) with 0 asks only
    // whether the output starts with the text, so the rest of the dump is left open.
    EXPECT_EQ(run("m1000").rfind(">C:1000 ", 0), 0u);
    // Command keywords are matched in lower case only.
    EXPECT_EQ(run("M 1000"), error_text("Wrong syntax:\n", "M 1000", 0));
    EXPECT_EQ(run("m d 1000").rfind(">C:1000   0   0   0 ", 0), 0u);  // dumped in decimal
    // The scanner takes the longest text that fits: "dd" is the number $dd and not the radix
    // letter "d" followed by a number "d".
    EXPECT_EQ(run("m dd").rfind(">C:00dd  00 ", 0), 0u);              // "dd" is a number
    EXPECT_EQ(run("d 1000").rfind(".C:1000   00         BRK\n", 0), 0u);
}

TEST(MonitorParser, Expressions)
{
    setup();
    EXPECT_EQ(run("print 1 + 2"), "\t3\n");
    EXPECT_EQ(run("print 1+2"), error_text("Unexpected token:\n", "print 1+2", 7));  // "+2" is a number
    EXPECT_EQ(run("p 2 + 3 * 4"), "\t14\n");
    EXPECT_EQ(run("p (2 + 3) * 4"), "\t20\n");
    // $20 is 32, and 32 - 5 - 3 gives 24. Grouping from the right would give 32 - (5 - 3) = 30, so
    // the value tells the two apart.
    EXPECT_EQ(run("p 20 - 5 - 3"), "\t24\n");  // hex $20, left to right
    EXPECT_EQ(run("p 7 / 0"), "\t1\n");       // a division by 0 gives 1
    // Integer division from left to right: 9 / 2 is 4, times 2 is 8. Multiplying first would give
    // 9 / 4 = 2.
    EXPECT_EQ(run("p 9 / 2 * 2"), "\t8\n");
    // An error at the end of the line puts the caret one place past the last character, so the
    // column equals the length of the line, here 8.
    EXPECT_EQ(run("p (1 + 2"), error_text("')' expected:\n", "p (1 + 2", 8));
    EXPECT_EQ(run("print"), error_text("Wrong syntax:\n", "print", 5));
}

// The caret stands under the token where the error was found, counted from the start of
// the line also when earlier commands of the line ran.
TEST(MonitorParser, ErrorsWithTheirTextsAndCaret)
{
    // One monitor serves all the rows, so anything a refused "break" had left behind would still
    // be there for the checkpoint lookup at the end.
    setup();
    const struct {
        const char *line;
        const char *message;
        int column;
    } cases[] = {
        {"qq", "Wrong syntax:\n", 0},
        {"   qq", "Wrong syntax:\n", 3},
        {"load foo 8", "Expecting a filename:\n", 5},
        {"l \"\" 8", "Expecting a filename:\n", 2},
        {"load \"foo\"", "Expecting a device number.\n", 10},
        {"save \"foo\" 8", "Expecting an address.\n", 12},
        {"dump prg", "Expecting a filename:\n", 5},
        {"delete $c", "Unexpected token:\n", 7},
        {"command 1", "Expecting a string.\n", 9},
        {"enable", "Checkpoint number expected:\n", 6},
        {"ignore x", "Checkpoint number expected:\n", 7},
        {"break 1000 if .A ==", "Compare operation missing an operand:\n", 19},
        {"break 1000 if (.A == 1", "')' expected:\n", 22},
        {"m .nowhere", "Found an undefined label.\n", 2},
        {"r a=1 x", "Unexpected token:\n", 6},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(run(c.line), error_text(c.message, c.line, c.column)) << c.line;
    }
    // Commands are run as they are completed, so the output of the good ones comes before the
    // error. The whole line is echoed, and column 9 counts from its first character and not from
    // the failing command.
    EXPECT_EQ(run("print 1; qq"), "\t1\n" + error_text("Wrong syntax:\n", "print 1; qq", 9));
    EXPECT_EQ(run("p 1 ; p 2 ; p (3"), "\t1\n\t2\n" + error_text("')' expected:\n", "p 1 ; p 2 ; p (3", 16));
    // Nothing of a failing break was added.
    EXPECT_EQ(mon_checkpoint_find(1), nullptr);
}

TEST(MonitorParser, CheckpointNumbersAreDecimalInAnyRadix)
{
    setup();
    // Read in the default hex radix, "12" would be reported as #18. In binary radix the guess
    // would go on to octal and give #10. The unchanged #12 shows that the radix plays no part.
    EXPECT_EQ(run("delete 12"), "#12 not a valid breakpoint\n");
    run("radix b");
    EXPECT_EQ(run("delete 12"), "#12 not a valid breakpoint\n");
}

TEST(MonitorParser, BreakpointsWithConditions)
{
    setup();
    EXPECT_EQ(run("break"), "No breakpoints are set\n");
    EXPECT_EQ(run("break 1000"), "BREAK: 1 C:$1000   enabled\n");
    // Conditions are printed back from their parsed form, with numbers in decimal: $10 comes out
    // as 16.
    EXPECT_EQ(run("condition 1 if .A == $10"), "Setting breakpoint 1 condition to: .A == 16\n");
    // Parentheses are kept when the condition is printed, but the "c:" in front of .PC is not.
    // $2000 is shown as 8192.
    EXPECT_EQ(run("break 2000 2fff if (.X != 1) && c:.PC >= $2000"),
              "BREAK: 2 C:$2000-$2fff   enabled\n"
              "Setting breakpoint 2 condition to: ( .X != 1 ) && .PC >= 8192\n");
    EXPECT_EQ(run("until 3000"), "UNTIL: 3 C:$3000   enabled\n");
    EXPECT_EQ(mon_state.exit_counter, 1);  // "until" runs the emulation up to it
    mon_state.exit_counter = 0;
    EXPECT_EQ(run("trace 4000"), "TRACE: 4 C:$4000   enabled\n");
    // Break, until and trace points draw their numbers from one sequence and are listed together
    // in that order. A condition follows its checkpoint on an indented line of its own.
    EXPECT_EQ(run("break"),
              "BREAK: 1 C:$1000   enabled\n\tCondition: .A == 16\n"
              "BREAK: 2 C:$2000-$2fff   enabled\n\tCondition: ( .X != 1 ) && .PC >= 8192\n"
              "UNTIL: 3 C:$3000   enabled\n"
              "TRACE: 4 C:$4000   enabled\n");
    EXPECT_EQ(run("condition 9 if .A == 1"), "#9 not a valid breakpoint\n");
    // The mask of the computer's memory space must hold MI_BREAK while checkpoints exist there.
    // After the deletion below the whole mask must be 0 again.
    EXPECT_EQ(monitor_mask[e_comp_space] & MI_BREAK, static_cast<uint32_t>(MI_BREAK));
    // The drives of units 10 and 11 are written as they are read: "10:" and "11:".
    EXPECT_EQ(run("break 10:1000"), "BREAK: 5 10:$1000   enabled\n");
    EXPECT_EQ(run("break 11:ff00 ffff"), "BREAK: 6 11:$ff00-$ffff   enabled\n");
    EXPECT_EQ(run("delete"), "Deleting all breakpoints\n");
    EXPECT_EQ(monitor_mask[e_comp_space], 0u);
    EXPECT_EQ(run("break"), "No breakpoints are set\n");
}

TEST(MonitorParser, ExitAndQuitEndTheLine)
{
    setup();
    // The dump after "x" would print a row, so the empty output proves that the rest of the line
    // was dropped.
    EXPECT_EQ(run("x; m 1000"), "");
    EXPECT_EQ(mon_state.exit_counter, 1);
    setup();
    EXPECT_EQ(run("quit ; p 1"), "");
    // "quit" raises the exit counter to 2 where "x" raises it to 1, so the value tells which of
    // the two ran.
    EXPECT_EQ(mon_state.exit_counter, 2);
    setup();
    // A wrong argument refuses the whole command: the exit counter stays 0 and the monitor is not
    // left.
    EXPECT_EQ(run("x junk"), error_text("Unexpected token:\n", "x junk", 2));
    EXPECT_EQ(mon_state.exit_counter, 0);
}

TEST(MonitorParser, DeviceCpuAndDisabledCommands)
{
    setup(true);
    EXPECT_EQ(run("device 8:"), "Setting default device to `Disk8'\n");
    EXPECT_EQ(mon_state.default_space, e_disk8_space);
    EXPECT_EQ(run("dev c:"), "Setting default device to `Computer'\n");
    EXPECT_EQ(run("device 10:"), "Setting default device to `Disk10'\n");
    EXPECT_EQ(run("device 11:"), "Setting default device to `Disk11'\n");
    run("dev c:");
    EXPECT_EQ(run("cpu 6502"), "Unknown CPU type `6502'\n");  // the one type is the DTV's own
    EXPECT_EQ(run("cpu z80"), "Unknown CPU type `z80'\n");
    // Both refused types must leave the current CPU as it was.
    EXPECT_EQ(mon_state.current_cpu.cpu_type, CPU_6502DTV);
    const std::string disabled = "Disabled. configure with --enable-memmap and recompile.\n";
    // These lines are accepted by the grammar in all their argument forms, and the commands
    // themselves then answer with this text. A wrong argument would give a syntax error in its
    // place.
    EXPECT_EQ(run("chis 10"), disabled);
    EXPECT_EQ(run("mmzap"), disabled);
    EXPECT_EQ(run("mmsh 1 1000 2000"), disabled);
    EXPECT_EQ(run("mmsave \"map\" 2"), disabled);
}

// The test sets the result before a command and reads the name after it; the two hooks below share
// both variables.
int snapshot_result;
std::string snapshot_name;
int write_snapshot(const char *name, int save_roms, int save_disks, int event_mode)
{
    snapshot_name = name;
    // The flags are checked through the return value: if any of them is not 0 the hook answers -9,
    // and the cases that expect success fail.
    return save_roms == 0 && save_disks == 0 && event_mode == 0 ? snapshot_result : -9;
}
int read_snapshot(const char *name, int event_mode)
{
    snapshot_name = name;
    return event_mode == 0 ? snapshot_result : -9;
}

TEST(MonitorParser, DumpAndUndumpReportAFailure)
{
    setup();
    // This has to come before the hooks are installed, since it checks the failure text with no
    // machine to write the snapshot.
    EXPECT_EQ(run("dump \"state.ksf\""), "Failed to save snapshot `state.ksf'.\n");  // no machine
    monitor_machine_hooks_t machine{};
    machine.write_snapshot = write_snapshot;
    machine.read_snapshot = read_snapshot;
    monitor_set_machine_hooks(&machine);
    snapshot_result = 0;
    EXPECT_EQ(run("dump \"state.ksf\""), "");
    EXPECT_EQ(snapshot_name, "state.ksf");
    EXPECT_EQ(run("undump \"other.ksf\""), "");
    EXPECT_EQ(snapshot_name, "other.ksf");
    snapshot_result = -1;
    EXPECT_EQ(run("dump \"full/state.ksf\""), "Failed to save snapshot `full/state.ksf'.\n");
    EXPECT_EQ(run("undump \"broken.ksf\""), "Failed to load snapshot `broken.ksf'.\n");
}

TEST(MonitorParser, RegisterAssignmentsAndLabelsOfTheProgramCounter)
{
    setup();
    // Assignments may have spaces around the "=" and the comma, or none. The values follow the
    // default radix, so 12 is stored as $12.
    EXPECT_EQ(run("r a=12, x = 34,y=56 , pc=c000, sp=f0"), "");
    EXPECT_EQ(s().regs.a, 0x12);
    EXPECT_EQ(s().regs.x, 0x34);
    EXPECT_EQ(s().regs.y, 0x56);
    EXPECT_EQ(s().regs.pc, 0xc000u);
    EXPECT_EQ(s().regs.sp, 0xf0);
    EXPECT_EQ(monitor_registers_changed(e_comp_space), 1);
    // Asking whether the registers changed also clears the mark, so the second call answers 0.
    EXPECT_EQ(monitor_registers_changed(e_comp_space), 0);
    // Register names are taken in either case. R3 lands in the first element of the register
    // array, and the name "xym" sets the field yxm.
    EXPECT_EQ(run("r R3=1,ACM=2,xym=3"), "");
    EXPECT_EQ(s().regs.r[0], 1);
    EXPECT_EQ(s().regs.acm, 2);
    EXPECT_EQ(s().regs.yxm, 3);
    s().memory[0xc000] = 0xea;
    // .PC holds $c000 from the assignment above. Used as both start and end it gives exactly one
    // instruction, the $EA just placed there.
    EXPECT_EQ(run("d .PC .PC"), ".C:c000   EA         NOP\n");
}

// Every keyword with arguments of every shape: each line is refused with an error or runs;
// nothing reads or writes outside its buffers (the sanitizer pass runs this too).
TEST(MonitorParser, AnyLineEndsInAnErrorOrACommand)
{
    const char *const arguments[] = {
        "", " ", "1000", "c:1000 2000", "8:,10 11:", "10002000", "\"", "\"name\"", "\"\" \"\"",
        "\"unterminated", ".label", ".PC .PC", "if .A == 1 || (.X != $ff", "( ( ( 1", "on", "load 1000",
        "xx 12 \"ab\" ,, 3", "a=1, x=2, ,", "= = =", "; ; ;", "#$12,x)", "%101 &17 +9 $g", ".$ .& .+ .%",
        "\t\t1\t", "\x80\xff\x01", "ram00", "12345678901234567890", "1000 lda #$12 : rts : :",
    };
    // Files the commands write go to a folder of their own.
    temp_dir dir;
    // The current folder belongs to the whole process, so it is saved here and put back before the
    // temporary folder goes away at the end of the test.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    for (const auto &keyword : all_keywords()) {
        for (const char *argument : arguments) {
            // Each line gets a fresh monitor, so checkpoints, labels or a changed radix from one
            // line cannot alter how the next is read.
            setup(true);
            const std::string line = keyword.first + " " + argument;
            const std::string out = run(line);
            EXPECT_TRUE(out.empty() || out.back() == '\n') << line << "\n" << out;
            run("lda (");  // also as an assembly line when the command left assembly mode on
        }
    }
    setup();
    std::filesystem::current_path(before);
    // The first "m" is read as the command and the second is already an error, so the caret stands
    // at column 1. The complete 5000 characters must still be echoed.
    EXPECT_EQ(run(std::string(5000, 'm')), error_text("Unexpected token:\n", std::string(5000, 'm'), 1));
}

// The arguments of each command in their optional and missing forms: the error, its caret
// and whether the grammar's own line went to the standard error stream (an undefined label
// and a too large address are no grammar errors).
TEST(MonitorParser, ArgumentErrorsOfEachCommand)
{
    setup(true);
    // A missing argument is reported as "end of line", with the caret at the length of the line.
    // Otherwise the text of the refused token is named: "io junk" stops at the single character
    // "j", which starts no token, while "dev c: 8:" names the whole "8:".
    const struct {
        const char *line;
        const char *message;
        int column;
        const char *unexpected;  // the grammar's text, nullptr when it writes none
    } cases[] = {
        {"bank c: c:", "Unexpected token:\n", 8, "c:"},
        {"g", "Wrong syntax:\n", 1, "end of line"},
        {"g 1000 2000", "Unexpected token:\n", 7, "2000"},
        {"goto .nope", "Found an undefined label.\n", 5, nullptr},
        {"cpu", "Wrong syntax:\n", 3, "end of line"},
        {"io junk", "Unexpected token:\n", 3, "j"},
        {"ret 1", "Unexpected token:\n", 4, "1"},
        {"z ,", "Wrong syntax:\n", 3, "end of line"},
        {"reset 1 2", "Unexpected token:\n", 8, "2"},
        {"tapectrl", "Wrong syntax:\n", 8, "end of line"},
        {"resget", "Wrong syntax:\n", 6, "end of line"},
        {"resset \"a\"", "Wrong syntax:\n", 10, "end of line"},
        {"resget \"a\" \"b\"", "Unexpected token:\n", 11, "b"},
        {"sidefx maybe", "Unexpected token:\n", 7, "m"},
        {"radix x", "Unexpected token:\n", 6, "x"},
        {"device", "Wrong syntax:\n", 6, "end of line"},
        {"device 8", "Wrong syntax:\n", 7, "8"},
        {"dev c: 8:", "Unexpected token:\n", 7, "8:"},
        {"quit junk", "Unexpected token:\n", 5, "j"},
        {"al 1000", "Wrong syntax:\n", 7, "end of line"},
        {"al .x .y", "Found an undefined label.\n", 3, nullptr},
        {"dl", "Wrong syntax:\n", 2, "end of line"},
        {"shl c: junk", "Unexpected token:\n", 7, "j"},
        {"sl", "Expecting a filename:\n", 2, "end of line"},
        {"t 1000", "Wrong syntax:\n", 6, "end of line"},
        {"t 1000 1010", "Wrong syntax:\n", 11, "end of line"},
        {"f 1000 1003", "Wrong syntax:\n", 11, "end of line"},
        {"f 1000 1003 xx", "Wrong syntax:\n", 12, "xx"},  // a wildcard only in a hunt
        {">", "Wrong syntax:\n", 1, "end of line"},
        {"> 1000", "Wrong syntax:\n", 6, "end of line"},
        {"m h", "Wrong syntax:\n", 3, "end of line"},  // a radix wants an address
        {"d 10000", "Address too large:\n", 2, nullptr},
        {"w store", "Wrong syntax:\n", 7, "end of line"},
        {"break 1000 if", "Wrong syntax:\n", 13, "end of line"},
        {"tr 1000 if .A == 1", "Unexpected token:\n", 8, "if"},  // a condition only for break
        {"del x", "Unexpected token:\n", 4, "x"},
        {"cond 1 .A == 1", "Wrong syntax:\n", 7, ".A"},
        {"command 1 m", "Expecting a string.\n", 10, "m"},
        {"@", "Wrong syntax:\n", 1, "end of line"},
        {"cd", "Wrong syntax:\n", 2, "end of line"},
        {"keybuf", "Wrong syntax:\n", 6, "end of line"},
        {"~", "Wrong syntax:\n", 1, "end of line"},
        {"pwd x", "Unexpected token:\n", 4, "x"},
        {"mmsave \"a\"", "Wrong syntax:\n", 10, "end of line"},
        {"mmsh 1 ,", "Unexpected token:\n", 7, ","},
        {"chis ,", "Wrong syntax:\n", 6, "end of line"},
        {"load \"f\" 8 ,", "Wrong syntax:\n", 12, "end of line"},
        {"load \"f\" 0 1000 2000", "Unexpected token:\n", 16, "2000"},
        {"save \"f\" 8 1000", "Wrong syntax:\n", 15, "end of line"},
        {"bs \"f\" 0 , 1000 1010", "Expecting an address.\n", 9, ","},
        {"br 1", "Wrong syntax:\n", 4, "end of line"},
        {"bw 1 2", "Wrong syntax:\n", 6, "end of line"},
        {"attach \"x\"", "Wrong syntax:\n", 10, "end of line"},
        {"detach", "Wrong syntax:\n", 6, "end of line"},
    };
    for (const auto &c : cases) {
        testing::internal::CaptureStderr();
        const std::string out = run(c.line);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(out, error_text(c.message, c.line, c.column)) << c.line;
        // The error stream is compared in full, so a row with nullptr demands that nothing at all
        // was written there.
        EXPECT_EQ(err, c.unexpected != nullptr ? std::string("ERR:syntax error, unexpected `") + c.unexpected + "'\n" : "")
            << c.line;
    }
    EXPECT_EQ(mon_checkpoint_find(1), nullptr);  // nothing of a refused command ran
    // The empty list shows that the refused "al" lines above added no label.
    EXPECT_EQ(run("shl"), "");
}

// The optional parts of the arguments, each given and left out, and what the command then
// did. A blank row starts a fresh monitor.
TEST(MonitorParser, OptionalArgumentsOfEachCommand)
{
    // Rows up to the next blank one build on each other, so their order matters. "f" repeats 01 02
    // over four bytes, "t" copies them, and "c" then finds no difference and prints nothing. The
    // hunt for 1 and any byte matches at $1000 and $1002. In the ">" row the string gives one byte
    // for each character and 1234 is stored low byte first, as 34 12. After "delete" the next
    // break is number 3: numbers are not used again until a fresh monitor starts.
    const struct {
        const char *line;
        const char *output;
    } cases[] = {
        {"bank", "Banks not available in this memspace\n"},
        {"bank 8:, ram00", "Banks not available in this memspace\n"},
        {"reset , 1 + 1", "Unsupported.\n"},
        {"tapectrl , 1", ""},
        {nullptr, nullptr},
        {"al 1000 .start", ""},
        {"al 2000, .a ; shl", "$2000 .a\n$1000 .start\n"},
        {"dl c:, .start", ""},
        {"dl .none", "Symbol .none not found.\n"},
        {"shl", "$2000 .a\n"},
        {"shl 8:", ""},
        {"stop", "No file is currently being recorded.\n"},
        {nullptr, nullptr},
        {"f 1000 1003 1 2; m 1000 1003", ">C:1000  01 02 01 02                                          ....\n"},
        {"t 1000 1003, 2000; m 2000 2003", ">C:2000  01 02 01 02                                          ....\n"},
        {"c 1000 1003 2000", ""},
        {"h 1000 1003 1 xx", "1000\n1002\n"},
        {"> 1000 3 \"ab\" 1234; m 1000 1004", ">C:1000  03 61 62 34  12                                      .ab4.\n"},
        {"m h, 1000 1001", ">C:1000  03 61                                                .a\n"},
        {"m b 1000 1000", ">C:1000 00000011                              .\n"},
        {"i 1000 1003", ">C:1000 CAB4R...................................\n"},  // a row is 40 always
        {"ii 1000 1000", "*C:1000 cAB4r@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@\n"},
        {"d 1000 1000", ".C:1000   03 61      SLO ($61,X)\n"},
        {nullptr, nullptr},
        {"w store 1000", "WATCH: 1 C:$1000 store   enabled\n"},
        {"w load, 1000 1010", "WATCH: 2 C:$1000-$1010 load   enabled\n"},
        {"until", "WATCH: 1 C:$1000 store   enabled\nWATCH: 2 C:$1000-$1010 load   enabled\n"},
        {"delete", "Deleting all breakpoints\n"},
        {"break 1000", "BREAK: 3 C:$1000   enabled\n"},
        {"disable 3", "Set breakpoint #3 to state: disabled\n"},
        {"ignore 3 , 3", "Ignoring the next 3 crossings of breakpoint #3\n"},
        {"command 3, \"m 1000\"", "Setting breakpoint 3 command to: m 1000\n"},
        {"break", "BREAK: 3 C:$1000   disabled\n\tCommand: m 1000\n"},
        {"enable 3", "Set breakpoint #3 to state: enabled\n"},
        {nullptr, nullptr},
        {"~ 10", "+16\n$10\n0020\n00010000\n"},
        {"mmsh , 1 1000", "Disabled. configure with --enable-memmap and recompile.\n"},
        {"bload \"/nonexistent/f\" 0", "Cannot open /nonexistent/f.\n"},
        {"br 1 2", "No disk attached\n"},
        {"br 1 2 , 1000", "No disk attached\n"},
    };
    setup(true);
    for (const auto &c : cases) {
        if (c.line == nullptr) {
            setup(true);
            continue;
        }
        EXPECT_EQ(run(c.line), c.output) << c.line;
    }
}

}  // namespace
