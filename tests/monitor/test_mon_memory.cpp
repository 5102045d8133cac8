// The memory and machine commands over the fixture's flat memory: rows on narrow consoles,
// bit patterns, fill, ">", move, compare and hunt with the data buffer (refused when empty or
// too long, emptied when a command fails), conversions, backtrace, banks, I/O blocks, the
// screen, goto and reset, the keyboard buffer, settings, and the directory commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/resources.h"
#include "framework/util.h"
#include "media/datasette.h"
#include "monitor/mon_memory.h"
#include "mon_fixture.h"
#include "support/tempdir.h"

namespace {

using mon_fixture::run;
using mon_fixture::s;
using mon_fixture::setup;

// A dump is judged by its number of line ends, so the blank line after a bit pattern counts as
// well.
size_t lines_of(const std::string &text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

// Takes what is in the flat memory, whichever bank is current. Most checks ask for one byte more
// than the command should write, to catch a write past the end.
std::vector<uint8_t> bytes(uint16_t at, size_t n)
{
    return std::vector<uint8_t>(s().memory + at, s().memory + at + n);
}

// Narrow consoles: the items per row never drop below one, and a dump without an end shows
// at least one row.
TEST(MonitorMemory, ItemsPerRowOnAnyConsole)
{
    const struct {
        int width, height;
        const char *command;
        size_t rows;  // for 16 bytes
        // Rows shown when the command names only a start address. This follows the height of the
        // console: 9 at 25 lines and 1 at 4 or fewer, except that a console of 0 by 0 gives the
        // same rows as one of 80 by 25.
        size_t default_rows;
    } cases[] = {
        {80, 25, "m 1000 100f", 1, 9},  {40, 25, "m 1000 100f", 4, 9},   {20, 25, "m 1000 100f", 16, 9},
        {5, 25, "m 1000 100f", 16, 9},  {0, 0, "m 1000 100f", 1, 9},     {80, 4, "m 1000 100f", 1, 1},
        {80, 25, "m d 1000 100f", 2, 9}, {13, 25, "m d 1000 100f", 16, 9}, {12, 2, "m b 1000 100f", 16, 1},
    };
    for (const auto &c : cases) {
        setup();
        s().console.width = c.width;
        s().console.height = c.height;
        // The size has to be in place before a command runs, since the rows are worked out from
        // it.
        mon_state.console = &s().console;
        EXPECT_EQ(lines_of(run(c.command)), c.rows) << c.width << " " << c.command;
        // Drops the last word, the end address: "m d 1000 100f" becomes "m d 1000".
        const std::string command = std::string(c.command).substr(0, std::string(c.command).rfind(' '));
        EXPECT_EQ(lines_of(run(command)), c.default_rows) << c.width << "x" << c.height << " " << command;
    }
}

TEST(MonitorMemory, CharacterAndSpritePatterns)
{
    setup();
    const uint8_t glyph[8] = {0x18, 0x3c, 0x66, 0x7e, 0x66, 0x66, 0x66, 0x00};
    std::copy(glyph, glyph + 8, s().memory + 0x3000);
    // A clear bit prints as "*" and a set bit as ".": $18 is 00011000 and gives ***..***, and the
    // empty last row is all stars. A blank line closes each character.
    EXPECT_EQ(run("mc 3000"),
              ">C:3000 ***..***\n>C:3001 **....**\n>C:3002 *..**..*\n>C:3003 *......*\n"
              ">C:3004 *..**..*\n>C:3005 *..**..*\n>C:3006 *..**..*\n>C:3007 ********\n\n");
    EXPECT_EQ(mon_state.dot[e_comp_space], mon_addr_new(e_comp_space, 0x3008));
    // Whole blocks: nine bytes give two characters.
    EXPECT_EQ(lines_of(run("mc 3000 3008")), 18u);
    const std::string sprite = run("ms 2000");
    // A sprite has 21 rows of three bytes, and the blank line after it makes 22. It takes 63
    // bytes, which is why the dot ends at $203F and not at $2040.
    EXPECT_EQ(lines_of(sprite), 22u);
    // 33 characters are one row: 8 for the address, 24 for the bits of three bytes and the line
    // end.
    EXPECT_EQ(sprite.substr(0, 33), ">C:2000 ************************\n");
    EXPECT_EQ(mon_state.dot[e_comp_space], mon_addr_new(e_comp_space, 0x203f));
}

TEST(MonitorMemory, FillEnterMoveAndCompare)
{
    setup();
    EXPECT_EQ(run("fill 1000 100f 1 2 3"), "");
    // The three values repeat over 16 bytes, five times and one more. The 17th byte stays 0, so
    // the end address is the last one filled.
    EXPECT_EQ(bytes(0x1000, 17), (std::vector<uint8_t>{1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 0}));
    EXPECT_EQ(run("f 2000 2004 \"ab\" 1234"), "");  // a string, and a word low byte first
    // The pattern is four bytes long, so the fifth location starts it again with 'a'.
    EXPECT_EQ(bytes(0x2000, 6), (std::vector<uint8_t>{'a', 'b', 0x34, 0x12, 'a', 0}));
    EXPECT_EQ(run("> 3000 9 8,7"), "");
    // Begins one byte early and ends one late, to show that neither neighbour was written.
    EXPECT_EQ(bytes(0x2fff, 5), (std::vector<uint8_t>{0, 9, 8, 7, 0}));

    // Overlapping moves copy as if through a buffer, both ways.
    EXPECT_EQ(run("t 1000 100f 1002"), "");
    // Source and target overlap with the target higher. Copied upwards byte by byte, the first two
    // values would repeat throughout; instead $1002 onwards holds the 16 original bytes.
    EXPECT_EQ(bytes(0x1000, 18), (std::vector<uint8_t>{1, 2, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1}));
    run("t 1002 1011 1000");
    // The same move downwards restores the pattern, which needs the opposite copying direction.
    EXPECT_EQ(bytes(0x1000, 16), (std::vector<uint8_t>{1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1}));
    EXPECT_EQ(run("t 8:1000 c:1010 2000"), "Invalid memspace!\nInvalid range.\n");

    run("f 4000 40ff 0");
    run("f 5000 50ff 0");
    s().memory[0x4000] = 1;
    s().memory[0x4080] = 2;
    s().memory[0x50ff] = 3;
    // Only pairs that differ are listed, each with both addresses and both values. The differences
    // lie at the first byte, in the middle and at the last, so both ends of the range are covered.
    EXPECT_EQ(run("c 4000 40ff 5000"), "$4000 $5000: 01 00\n$4080 $5080: 02 00\n$40ff $50ff: 00 03\n");
    // The target is missing. The caret stands one past the last character, where the next address
    // was expected.
    EXPECT_EQ(run("c 4000 5000"), "ERROR -- Wrong syntax:\n  c 4000 5000\n             ^\n");
    EXPECT_EQ(run("compare 8:4000 c:40ff 5000"), "Invalid memspace!\nInvalid range.\n");
}

TEST(MonitorMemory, HuntWithWildcards)
{
    setup();
    const uint8_t code[] = {0xa9, 0x00, 0x85, 0xfb, 0xa9, 0x01, 0x85, 0xfc, 0xa9, 0x02, 0x8d};
    std::copy(code, code + sizeof code, s().memory + 0x1000);
    EXPECT_EQ(run("h 1000 1002 a9 00 85"), "1000\n");  // exactly the one position that fits
    // Three bytes cannot fit in a range of two, so the search is refused instead of running past
    // the end.
    EXPECT_EQ(run("h 1000 1001 a9 00 85"), "Invalid range.\n");
    // "xx" matches any one byte. At $1008 the third byte is $8D and not $85, so this search leaves
    // it out; the next one drops the third byte and finds it.
    EXPECT_EQ(run("h 1000 10ff a9 xx 85"), "1000\n1004\n");
    EXPECT_EQ(run("hunt 1000 10ff a9,XX"), "1000\n1004\n1008\n");
    std::copy_n("READY.", 6, s().memory + 0x2345);
    // The range is the whole 64K, so the search also has to stop properly at $FFFF. The text
    // starts one past the "R" at $2345.
    EXPECT_EQ(run("h 0000 ffff \"EAD\""), "2346\n");
}

// The data buffer: a failed command leaves nothing behind for the next one; a list of more
// than 256 bytes and an empty list are refused.
TEST(MonitorMemory, TheDataBufferAfterFailures)
{
    setup();
    run("f 1000 100f 1 2 3 )");  // a syntax error after the data
    run("> 3000 9");
    // Values left over from the failed line would be stored first, putting 1 at $3000 in place of
    // 9.
    EXPECT_EQ(bytes(0x3000, 2), (std::vector<uint8_t>{9, 0}));
    // Here the line is read correctly and fails only when its range is checked, which has to empty
    // the buffer too.
    EXPECT_EQ(run("f 8:1000 c:1010 5"), "Invalid memspace!\nInvalid range.\n");
    run("> 3000 7");
    EXPECT_EQ(bytes(0x3000, 2), (std::vector<uint8_t>{7, 0}));
    EXPECT_EQ(run("h 1000 1001 1 2 3"), "Invalid range.\n");
    // Finds the 7 stored above. With 1 2 3 left in the buffer, the pattern would be too long for
    // this range.
    EXPECT_EQ(run("h 3000 3001 7"), "3000\n");

    std::string line = "f 1000 1fff";
    for (int i = 0; i < 300; i++) {
        line += " 5";
    }
    // The whole command is refused: it does not fill with the first 256 values, as the untouched
    // $1000 shows.
    EXPECT_EQ(run(line), "Data list too long: at most 256 bytes.\n");
    EXPECT_EQ(s().memory[0x1000], 0);
    EXPECT_EQ(run("> 1000 6"), "");
    EXPECT_EQ(bytes(0x1000, 2), (std::vector<uint8_t>{6, 0}));
    // The largest list allowed: 256 values from $1100 put the last one at $11FF.
    std::string exactly = "> 1100";
    for (int i = 0; i < 256; i++) {
        exactly += " 4";
    }
    EXPECT_EQ(run(exactly), "");
    EXPECT_EQ(s().memory[0x11ff], 4);

    // The functions are called directly here, with nothing in the buffer, so each has to refuse an
    // empty list on its own.
    mon_clear_buffer();
    s().output.clear();
    mon_memory_fill(mon_addr_new(e_comp_space, 0x1000), mon_addr_new(e_comp_space, 0x100f));
    mon_memory_hunt(mon_addr_new(e_comp_space, 0x1000), mon_addr_new(e_comp_space, 0x100f));
    mon_flush_output();
    EXPECT_EQ(s().output, "Empty data list.\nEmpty data list.\n");
    // One value is added so that the empty list cannot be the reason for the refusal; only the
    // invalid address is left. The count afterwards shows that this failure empties the buffer as
    // well.
    mon_add_number_to_buffer(1);
    s().output.clear();
    mon_memory_fill(MON_NO_ADDRESS, MON_NO_ADDRESS);
    mon_flush_output();
    EXPECT_EQ(s().output, "Invalid start address\n");
    EXPECT_EQ(mon_buffer_count(), 0u);
}

TEST(MonitorMemory, Conversions)
{
    setup();
    // Numbers are hexadecimal unless marked "+" for decimal. Each result comes in decimal,
    // hexadecimal, octal and binary, with widths that grow with the value: 300 has four octal
    // digits (0454) but 600 has seven (0001130). 1 + 2 * 3 gives 7, so multiplication goes first.
    const struct {
        const char *line, *output;
    } cases[] = {
        {"~ 1000", "+4096\n$1000\n0010000\n00010000 00000000\n"},
        {"~ 5", "+5\n$05\n0005\n00000101\n"},
        {"~ +300", "+300\n$012c\n0454\n0001 00101100\n"},
        {"~ +600", "+600\n$0258\n0001130\n0010 01011000\n"},
        {"~ ff", "+255\n$ff\n0377\n11111111\n"},
        {"~ 1 + 2 * 3", "+7\n$07\n0007\n00000111\n"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(run(c.line), c.output) << c.line;
    }
}

TEST(MonitorMachine, BacktraceGoesUpTheStack)
{
    setup();
    // The stack pointer names the next free byte, so the newest return address starts at $01FA.
    s().regs.sp = 0xf9;
    // $01FA/B: $1236 + 2 after a JSR at $1234; $01FC/D: no JSR; $01FE/F: $2002 after $2000.
    const uint8_t stack[] = {0x36, 0x12, 0x50, 0x50, 0x02, 0x20};
    std::copy(stack, stack + sizeof stack, s().memory + 0x1fa);
    s().memory[0x1234] = 0x20;
    s().memory[0x2000] = 0x20;
    // A JSR pushes the address of its own last byte, so the call is at the pushed word less 2, and
    // counts only if $20 is found there. The number in brackets is the distance from the top of
    // the stack: $01FE - $01FA = 4.
    EXPECT_EQ(run("bt"), "(0) 1234\n(4) 2000\n");
}

TEST(MonitorMachine, Banks)
{
    setup();
    // The fixture's computer starts without bank functions, which gives the same answer as a drive
    // does further down.
    EXPECT_EQ(run("bank"), "Banks not available in this memspace\n");
    s().computer.bank_list = mon_fixture::bank_list;
    s().computer.bank_from_name = mon_fixture::bank_from_name;
    const std::string list = run("bank");
    EXPECT_EQ(list.rfind("Available banks (some may be equivalent to others):\ncpu\tio\tram00\tram01\t", 0), 0u) << list;
    EXPECT_EQ(list.substr(list.size() - 7), "ram1f\t\n");
    EXPECT_EQ(run("bank rom99"), "Unknown bank name `rom99'\n");
    EXPECT_EQ(run("bank c: ram05"), "");
    EXPECT_EQ(s().computer.current_bank, mon_fixture::BANK_RAM00 + 5);
    // Memory commands work on the current bank: the value lands in ram05, and the same address in
    // the flat memory stays 0.
    run("> 1000 42");
    EXPECT_EQ(mon_fixture::at(mon_fixture::BANK_RAM00 + 5, 0x1000), 0x42);
    EXPECT_EQ(s().memory[0x1000], 0);
    EXPECT_EQ(run("bank 8: cpu"), "Banks not available in this memspace\n");
}

mon_ioreg_list_t *two_blocks(void *)
{
    // An empty list is a null pointer. The address of the variable is passed so that the first
    // block can become its head.
    mon_ioreg_list_t *list = nullptr;
    mon_ioreg_add_list(&list, "ONE", 0xd000, 0xd003);
    mon_ioreg_add_list(&list, "TWO", 0xdc00, 0xdc01);
    return list;
}

uint16_t screen_base = 0x0400;
void screen_parameters(uint16_t *base, uint8_t *rows, uint8_t *columns)
{
    *base = screen_base;
    *rows = 2;
    *columns = 5;
}
std::vector<unsigned int> resets;
void trigger_reset(unsigned int mode) { resets.push_back(mode); }
std::vector<std::string> typed;
// The answer the keyboard hook gives; a negative one makes "keybuf" report a failure.
int feed_result;
int keyboard_feed(const char *text)
{
    typed.push_back(text);
    return feed_result;
}

TEST(MonitorMachine, IoBlocksAndTheScreen)
{
    setup();
    EXPECT_EQ(run("io"), "");
    s().computer.ioreg_list_get = two_blocks;
    s().memory[0xd001] = 0x7f;
    // A row has room for 16 bytes. The missing ones are filled with three spaces each, 12 for the
    // first block and 14 for the second, so that the character column stays in line. Both end
    // addresses are included.
    EXPECT_EQ(run("io"), "ONE:\n>C:d000  00 7f 00 00 " + std::string(3 + 12 * 3, ' ') + "  ....\nTWO:\n>C:dc00  00 00 " +
                             std::string(3 + 14 * 3, ' ') + "  ..\n");

    // Without the machine's hook there is no way to know where the screen is, so the command is
    // refused.
    EXPECT_EQ(run("sc"), "Unsupported.\n");
    monitor_machine_hooks_t machine{};
    machine.get_screen_parameters = screen_parameters;
    monitor_set_machine_hooks(&machine);
    const uint8_t codes[] = {0x08, 0x09, 0x20, 0x31, 0x32, 0x00, 0x2e, 0x2e, 0x2e, 0x2e};  // "hi 12" "@...."
    std::copy(codes, codes + sizeof codes, s().memory + 0x0400);
    // The hook gives 2 rows of 5 columns, so the ten codes are split after the fifth. They are
    // screen codes and not ASCII: 8 is "h" and 0 is "@".
    EXPECT_EQ(run("screen"), "hi 12\n@....\n");
}

TEST(MonitorMachine, GotoResetAndKeyboard)
{
    setup();
    EXPECT_EQ(run("g 2000"), "");
    EXPECT_EQ(s().regs.pc, 0x2000u);
    // A raised counter makes the monitor leave, so that the program runs on from the new address.
    EXPECT_EQ(mon_state.exit_counter, 1);
    EXPECT_EQ(monitor_registers_changed(e_comp_space), 1);

    resets.clear();
    typed.clear();
    monitor_machine_hooks_t machine{};
    machine.trigger_reset = trigger_reset;
    machine.keyboard_feed = keyboard_feed;
    monitor_set_machine_hooks(&machine);
    const struct {
        const char *line;
        int mode;  // -1: none requested
        // 1 when the monitor is to leave after the command, 0 when it stays.
        int exit_counter;
        const char *output;
    } cases[] = {
        {"reset", 0, 1, ""},
        {"reset 1", 1, 1, ""},
        {"reset 0", 0, 1, ""},
        {"reset 7", 0, 1, ""},
        {"reset 8", -1, 0, "True drive emulation not supported for this machine.\n"},
        {"reset +11", -1, 0, "True drive emulation not supported for this machine.\n"},
    };
    for (const auto &c : cases) {
        // Cleared for each case, so that an earlier reset cannot pass for this one.
        mon_state.exit_counter = 0;
        resets.clear();
        EXPECT_EQ(run(c.line), c.output) << c.line;
        // Resetting the computer calls the hook once with the mode: 1 stays 1, while no number, 0
        // and 7 all give 0. Units 8 and +11 (decimal) are drives and never reach the hook.
        EXPECT_EQ(resets, c.mode < 0 ? std::vector<unsigned int>{} : std::vector<unsigned int>{static_cast<unsigned int>(c.mode)})
            << c.line;
        EXPECT_EQ(mon_state.exit_counter, c.exit_counter) << c.line;
    }
    // With the drive's CPU there, its reset is requested quietly and the monitor stays.
    setup(true);
    monitor_set_machine_hooks(&machine);
    mon_state.exit_counter = 0;
    resets.clear();
    EXPECT_EQ(run("reset 8"), "");
    EXPECT_TRUE(resets.empty());
    EXPECT_EQ(mon_state.exit_counter, 0);
    mon_state.exit_counter = 0;
    feed_result = 0;
    // The rest of the line goes to the hook unchanged, with its quotes and semicolon. The
    // backslash and "n" arrive as two characters, not as a line end.
    EXPECT_EQ(run("keybuf load\"*\",8,1\\n; run"), "");
    feed_result = -1;
    EXPECT_EQ(run("keybuf more"), "Failed.\n");
    EXPECT_EQ(typed, (std::vector<std::string>{"load\"*\",8,1\\n; run", "more"}));
    const int applied = datasette_commands_applied();
    EXPECT_EQ(run("tapectrl 3"), "");
    EXPECT_EQ(datasette_commands_applied(), applied + 1);  // reaches the datasette's entry point
    EXPECT_EQ(run("tapectrl 7"), "Unknown command.\n");
    // The argument may be an expression: this one comes to -1, just below the valid range, as 7 is
    // just above it.
    EXPECT_EQ(run("tapectrl 0 - 1"), "Unknown command.\n");
    EXPECT_EQ(run("cartfreeze"), "Unsupported.\n");
    EXPECT_EQ(run("scrsh \"shot.bmp\" 2"), "Failed.\n");  // the machine gives no canvas
}

int test_volume;
char *test_name;
int set_volume(int value, void *)
{
    // Refuses values outside 0 to 100 without storing them, so the setting keeps what it had.
    if (value < 0 || value > 100) {
        return -1;
    }
    test_volume = value;
    return 0;
}
int set_name(const char *value, void *)
{
    util_string_set(&test_name, value);
    return 0;
}

TEST(MonitorMachine, Settings)
{
    // Settings belong to the whole process, so they are registered once even if the test is
    // repeated. The tables point at the variables above, which therefore live outside the test.
    static bool registered = false;
    if (!registered) {
        registered = true;
        resources_init("C64DTV");
        static const resource_int_t ints[] = {
            {"MonTestVolume", 50, RESOURCE_EVENT_NONE, 0, &test_volume, set_volume, nullptr}, RESOURCE_INT_LIST_END};
        static const resource_string_t strings[] = {
            {"MonTestName", "none", RESOURCE_EVENT_NONE, nullptr, &test_name, set_name, nullptr},
            RESOURCE_STRING_LIST_END};
        ASSERT_EQ(resources_register_int(ints), 0);
        ASSERT_EQ(resources_register_string(strings), 0);
    }
    // Puts both settings at their defaults, so the 50 expected first does not depend on an earlier
    // run.
    ASSERT_EQ(resources_set_defaults(), 0);
    setup();
    EXPECT_EQ(run("resget \"MonTestVolume\""), "MonTestVolume=50\n");
    EXPECT_EQ(run("resourceset \"MonTestVolume\" \"75\""), "");
    EXPECT_EQ(test_volume, 75);
    // The name is found in spite of its lower case, so the failure comes from the value: 175 is
    // above the limit, and the 75 set before remains.
    EXPECT_EQ(run("resset \"montestvolume\" \"175\""), "Failed.\n");
    EXPECT_EQ(test_volume, 75);
    EXPECT_EQ(run("resset \"MonTestName\" \"two words\""), "");
    // A text value is shown in quotes, a number without them.
    EXPECT_EQ(run("resourceget \"MonTestName\""), "MonTestName=\"two words\"\n");
    EXPECT_EQ(run("resget \"NoSuchSetting\""), "Unknown resource \"NoSuchSetting\".\n");
    EXPECT_EQ(run("resset \"NoSuchSetting\" \"1\""), "Unknown resource \"NoSuchSetting\".\n");
}

TEST(MonitorMachine, DirectoryCommands)
{
    setup();
    temp_dir dir;
    {
        // The inner block closes the file, so its full size is on disk before the listing is made.
        std::ofstream f(dir / "file.prg", std::ios::binary);
        f << std::string(1234, 'x');
    }
    dir.make("sub");
    EXPECT_EQ(run("pwd"), std::filesystem::current_path().string() + "\n");
    const std::string listing = run("dir " + dir.str());
    EXPECT_EQ(listing.rfind("Displaying directory: `" + dir.str() + "'\n", 0), 0u) << listing;
    // Sizes and the <dir> mark are right-aligned in ten columns. Each entry is searched for on its
    // own because the order of a directory's entries is not fixed.
    EXPECT_NE(listing.find("      1234 file.prg\n"), std::string::npos) << listing;
    EXPECT_NE(listing.find("     <dir> sub\n"), std::string::npos) << listing;
    // The heading is printed before the directory is opened, so it appears even when the opening
    // fails.
    EXPECT_EQ(run("ls " + dir.str() + "/none"), "Displaying directory: `" + dir.str() + "/none'\nCouldn't open directory.\n");
}

}  // namespace
