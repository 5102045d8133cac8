// Labels and label files, recording and playback of command lines, loading and saving memory
// (host files and the virtual drives, the BASIC pointers, the RAM banks past $FFFF), the
// block and attach commands on the units' drives, "cd", and the help table.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "media/vdrive_fixture.h"
#include "monitor/mon_file.h"
#include "monitor/mon_lex.h"
#include "mon_fixture.h"
#include "support/tempdir.h"

namespace {

using mon_fixture::run;
using mon_fixture::s;
using mon_fixture::script_line;
using mon_fixture::setup;
namespace fs = std::filesystem;

// Binary mode keeps line ends and zero bytes as they are on disk, so the same helper serves label
// files and saved programs. A file that cannot be opened reads as an empty string, which shows up
// as a failed comparison rather than an exception.
std::string read_text(const fs::path &p)
{
    std::ifstream f(p, std::ios::binary);
    std::stringstream text;
    text << f.rdbuf();
    return text.str();
}

// Replaces whatever the file held. The directory has to exist already: a failed open is not
// reported here, only by the command that then reads the file.
void write_bytes(const fs::path &p, const std::vector<uint8_t> &data)
{
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char *>(data.data()), static_cast<std::streamsize>(data.size()));
}

// Counts line ends, not lines: text after the last newline adds nothing, and each blank line
// counts as one.
size_t lines_of(const std::string &text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

// Reads the fixture's memory directly, without going through a monitor command. The range is a
// plain pointer range and does not wrap at $FFFF, so at + n has to stay inside the array.
std::vector<uint8_t> bytes(uint16_t at, size_t n) { return std::vector<uint8_t>(s().memory + at, s().memory + at + n); }

// A line typed at the prompt, with the playback it asked for run after it.
std::string typed(const std::string &line)
{
    // Old output is dropped first, so the result belongs to this line alone. The line itself only
    // asks for a playback; the second call runs it, and the flush comes last so that text printed
    // by the played lines is in the result too. run() leaves the playback pending.
    s().output.clear();
    mon_parse_and_execute_line(line.c_str());
    mon_playback_run_pending();
    mon_flush_output();
    return s().output;
}

// ---- Labels ---------------------------------------------------------------------------------

TEST(MonitorLabels, BindingsWarningsAndRemoval)
{
    setup();
    EXPECT_EQ(run("al 1000 .x"), "");
    // A label has one address at a time, so naming it again moves it. The lookup of $1000 below
    // has to find nothing, or the disassembly would show .x in two places.
    EXPECT_EQ(run("al 2000 .x"), "Changing address of label .x from $1000 to $2000\n");
    EXPECT_EQ(mon_symbol_table_lookup_addr(e_comp_space, ".x"), 0x2000);
    EXPECT_EQ(mon_symbol_table_lookup_name(e_comp_space, 0x1000), nullptr);
    EXPECT_EQ(run("al 2000 .x"), "");  // already so: nothing changes
    EXPECT_EQ(run("shl"), "$2000 .x\n");

    // The warning does not stop the command: both labels stay bound to $2000, and the lookup by
    // address answers with the one added last.
    EXPECT_EQ(run("al 2000 .y"), "Warning: label(s) for address $2000 already exist.\n");
    EXPECT_STREQ(mon_symbol_table_lookup_name(e_comp_space, 0x2000), ".y");  // the newest
    EXPECT_EQ(run("shl"), "$2000 .y\n$2000 .x\n");
    // Removing .x must leave .y alone although both sit at the same address.
    EXPECT_EQ(run("dl .x"), "");
    EXPECT_EQ(run("shl c:"), "$2000 .y\n");
    EXPECT_EQ(run("dl .x"), "Symbol .x not found.\n");
    EXPECT_EQ(run("al 1234 .PC"), "Error: .PC is a reserved label.\n");

    // Locations that share a bucket (modulo 255) keep their own labels.
    run("al 0000 .zero");
    // 0, 255 and 510 all leave remainder 0 when divided by 255. The lookup of $01FE therefore
    // lands in a bucket that has entries, and has to compare full addresses to answer that none
    // fits.
    run("al 00ff .ff");
    EXPECT_STREQ(mon_symbol_table_lookup_name(e_comp_space, 0x0000), ".zero");
    EXPECT_STREQ(mon_symbol_table_lookup_name(e_comp_space, 0x00ff), ".ff");
    EXPECT_EQ(mon_symbol_table_lookup_name(e_comp_space, 0x01fe), nullptr);

    // Addresses given as labels, and labels in the disassembly.
    s().memory[0x2000] = 0x4c;
    // The operand is stored low byte first, FF 00, and so means $00FF. That location carries the
    // label .ff, which is why the line reads JMP .ff instead of a number.
    s().memory[0x2001] = 0xff;
    s().memory[0x2002] = 0x00;
    // The label serves as both start and end of the range. The label line comes out in addition to
    // the instruction, so a range of one location prints two lines.
    EXPECT_EQ(run("d .y .y"), ".C:2000   .y:\n.C:2000   4C FF 00   JMP .ff\n");
    // The caret stands under the first character of the label that was not found, not at the end
    // of the line.
    EXPECT_EQ(run("m .nope"), "ERROR -- Found an undefined label.\n  m .nope\n    ^\n");

    // Each space has its own table; without a name all labels of a space go.
    setup(true);
    run("al 8:0300 .drive");
    run("al 0300 .comp");
    EXPECT_EQ(run("shl 8:"), "$0300 .drive\n");
    // -1 means not found; it cannot be mistaken for an address, as those run from 0 to $FFFF.
    EXPECT_EQ(mon_symbol_table_lookup_addr(e_disk8_space, ".comp"), -1);
    // The null name empties the drive's table only; the last check shows .comp still in the
    // computer's.
    mon_remove_name_from_symbol_table(e_disk8_space, nullptr);
    EXPECT_EQ(run("shl 8:"), "");
    EXPECT_EQ(run("shl"), "$0300 .comp\n");
}

// A label file holds "al" lines, newest first; played back it makes the same labels.
TEST(MonitorLabels, LabelFilesRoundTrip)
{
    temp_dir dir;
    const std::string file = (dir / "labels.txt").string();
    setup(true);
    run("al 1000 .a");
    run("al 2000 .b");
    run("al 8:0300 .drive");
    EXPECT_EQ(run("sl \"" + file + "\""), "Saving symbol table to `" + file + "'...\n");
    // Only the computer's two labels are written, as .drive belongs to another space. Each line
    // carries its space prefix, so playing it back does not depend on the space that is current
    // then.
    EXPECT_EQ(read_text(file), "al C:2000 .b\nal C:1000 .a\n");
    // "sl" without a space saves the current one, so the drive has to be made current before its
    // label can be written.
    run("dev 8:");
    run("sl \"" + (dir / "drive.txt").string() + "\"");
    EXPECT_EQ(read_text(dir / "drive.txt"), "al 8:0300 .drive\n");

    // Starts again with empty label tables, so the labels found below can only have come from the
    // files.
    setup(true);
    // "ll" plays the file as command lines, which happens after the line itself has ended. With
    // run() the labels would not be there yet.
    EXPECT_EQ(typed("ll \"" + file + "\""), "");
    EXPECT_EQ(mon_symbol_table_lookup_addr(e_comp_space, ".a"), 0x1000);
    EXPECT_EQ(mon_symbol_table_lookup_addr(e_comp_space, ".b"), 0x2000);
    EXPECT_EQ(typed("ll \"" + (dir / "drive.txt").string() + "\""), "");
    EXPECT_EQ(mon_symbol_table_lookup_addr(e_disk8_space, ".drive"), 0x0300);
    // The directory does not exist, so the file cannot be created. The failure message then stands
    // alone, without the usual "Saving symbol table" line.
    EXPECT_EQ(run("sl \"" + (dir / "no/such/file").string() + "\""),
              "Saving for `" + (dir / "no/such/file").string() + "' failed.\n");
}

// ---- Recording and playback -------------------------------------------------------------------

TEST(MonitorCommandFiles, RecordingTheLinesTyped)
{
    temp_dir dir;
    const std::string file = (dir / "rec.txt").string();
    setup();
    // The empty line repeats the command before it, so the second "record" is tried twice and
    // refused twice. The first "stop" closes the file and the next one finds nothing to close; "x"
    // leaves the monitor.
    s().script = {script_line{"record \"" + file + "\"", {}}, script_line{"m 1000 1000", {}},
                  script_line{"record \"other\"", {}},         script_line{"", {}},
                  script_line{"stop", {}},                     script_line{"stop", {}},
                  script_line{"x", {}}};
    // Recording is tested through the monitor's own input loop, since it is the lines read there
    // that are recorded. "stop" is written before it takes effect and so ends the file; the second
    // "stop" and "x" come too late to be in it.
    monitor_enter();
    EXPECT_NE(s().output.find("Recording already in progress. Use 'stop' to end recording.\n"), std::string::npos);
    EXPECT_NE(s().output.find("Closed file " + file + ".\n"), std::string::npos);
    EXPECT_NE(s().output.find("No file is currently being recorded.\n"), std::string::npos);
    // The repeated line is recorded as run; the line that started the recording is not.
    EXPECT_EQ(read_text(file), "m 1000 1000\nrecord \"other\"\nrecord \"other\"\nstop\n");
    // A refused "record" must not create its file, which would have appeared in the current
    // directory.
    EXPECT_FALSE(fs::exists("other"));
    s().closed = false;
    EXPECT_EQ(run("record \"" + (dir / "no/such").string() + "\""), "Cannot create `" + (dir / "no/such").string() + "'.\n");
}

// Lines are read whole: none loses its last character, a long one is not split, and a line
// "stop" ends the playback.
TEST(MonitorCommandFiles, PlaybackRunsWholeLinesUpToStop)
{
    temp_dir dir;
    const fs::path file = dir / "commands.txt";
    std::string long_line = "> 2000";
    // Each turn adds two characters, giving a line of 406. Its 200 values fill $2000 to $20C7, so
    // a line cut short leaves $20C7 at 0.
    for (int i = 0; i < 200; i++) {
        long_line += " 7";
    }
    {
        std::ofstream f(file, std::ios::binary);
        // The first line ends in CR LF and the others in LF alone; both have to work. The line
        // after "stop" would put 3 at $1002, where the check below expects 0.
        f << "> 1000 1\r\n" << long_line << "\n> 1001 2\nstop\n> 1002 3\n";
    }
    setup();
    // Only the request is made here. The next check finds $1000 still 0, and the explicit call
    // after it does the work.
    EXPECT_EQ(run("pb \"" + file.string() + "\""), "");  // runs after the line
    EXPECT_EQ(s().memory[0x1000], 0);
    mon_playback_run_pending();
    EXPECT_EQ(bytes(0x1000, 3), (std::vector<uint8_t>{1, 2, 0}));
    EXPECT_EQ(s().memory[0x20c7], 7);
    EXPECT_EQ(s().memory[0x20c8], 0);

    {
        std::ofstream f(file, std::ios::binary | std::ios::trunc);
        // Were the last character always taken for a line end and cut off, the value 5 would be
        // lost and $1005 would stay 0.
        f << "> 1005 5";  // no line end at all
    }
    EXPECT_EQ(typed("playback \"" + file.string() + "\""), "");
    EXPECT_EQ(s().memory[0x1005], 5);
    EXPECT_EQ(typed("pb \"" + (dir / "none.txt").string() + "\""),
              "Playback for `" + (dir / "none.txt").string() + "' failed.\n");

    // A file that plays itself runs once.
    {
        std::ofstream f(file, std::ios::binary | std::ios::trunc);
        // If the inner "pb" were obeyed, the file would start itself again without end. It is
        // passed over quietly: the output is empty and the line before it has taken effect.
        f << "> 1006 6\npb \"" << file.string() << "\"\n";
    }
    EXPECT_EQ(typed("pb \"" + file.string() + "\""), "");
    EXPECT_EQ(s().memory[0x1006], 6);
}

// ---- Loading and saving -----------------------------------------------------------------------

uint16_t basic_start = 0x0801, basic_end;
// Every call of the set hook adds a pair of start and end, so a test can tell "not called" from
// "called with the wrong values".
std::vector<std::pair<uint16_t, uint16_t>> basic_set;
void get_basic(uint16_t *start, uint16_t *end)
{
    *start = basic_start;
    // The end is optional: a caller that wants only the start may pass null for it.
    if (end != nullptr) {
        *end = basic_end;
    }
}
void set_basic(uint16_t start, uint16_t end) { basic_set.emplace_back(start, end); }

// Installs the two BASIC hooks and forgets earlier calls. The other hooks are null because the
// structure is zero-initialised. The tests call this after setup(), and again when they set up a
// second time.
void register_basic(void)
{
    basic_set.clear();
    monitor_machine_hooks_t machine{};
    machine.get_basic_text = get_basic;
    machine.set_basic_text = set_basic;
    monitor_set_machine_hooks(&machine);
}

TEST(MonitorFiles, LoadToTheBasicStartAndBload)
{
    temp_dir dir;
    const std::string prg = (dir / "prog.prg").string();
    // The first two bytes are the load address $0801, low byte first. The five after them are the
    // contents, so "l" counts 5 bytes where "bl" counts all 7.
    write_bytes(prg, {0x01, 0x08, 0x0b, 0x08, 0x0a, 0x00, 0x99});
    setup();
    register_basic();
    basic_start = 0x1c01;  // a moved BASIC start: the program goes there
    // The file's own address $0801 stands for the BASIC start and is replaced by $1C01. The end
    // shown is one past the last byte: $1C01 + 5 = $1C06, and the same pair goes to the hook.
    EXPECT_EQ(run("l \"" + prg + "\" 0"), "Loading " + prg + " from 1C01\nto 1C06 (5 bytes)\n");
    EXPECT_EQ(bytes(0x1c01, 5), (std::vector<uint8_t>{0x0b, 0x08, 0x0a, 0x00, 0x99}));
    EXPECT_EQ(basic_set, (std::vector<std::pair<uint16_t, uint16_t>>{{0x1c01, 0x1c06}}));

    basic_set.clear();
    // "bl" treats the file as raw data, so the address bytes 01 08 land in memory as well and the
    // end is $0801 + 7 = $0808. Although it loads to $0801, the BASIC pointers are not touched.
    EXPECT_EQ(run("bl \"" + prg + "\" 0 0801"), "Loading " + prg + " from 0801\nto 0808 (7 bytes)\n");
    EXPECT_EQ(bytes(0x0801, 2), (std::vector<uint8_t>{0x01, 0x08}));
    EXPECT_TRUE(basic_set.empty());
    // Nothing in a raw file says where it belongs, so "bload" insists on an address.
    EXPECT_EQ(run("bload \"" + prg + "\" 0"), "No LOAD address given.\n");

    // Another load address is used as it is, and sets no pointers; nor does a load into a drive.
    const std::string code = (dir / "code.prg").string();
    write_bytes(code, {0x00, 0xc0, 0xea, 0x60});
    EXPECT_EQ(run("load \"" + code + "\" 0"), "Loading " + code + " from C000\nto C002 (2 bytes)\n");
    EXPECT_EQ(bytes(0xc000, 2), (std::vector<uint8_t>{0xea, 0x60}));
    EXPECT_TRUE(basic_set.empty());
    setup(true);
    register_basic();
    run("dev 8:");
    // An address on the command line overrides the one in the file, but the two address bytes are
    // still skipped: $0301 receives $0B, the third byte of the file.
    run("l \"" + prg + "\" 0 0301");
    EXPECT_EQ(s().drive_memory[0x0301], 0x0b);
    EXPECT_TRUE(basic_set.empty());

    // Three reasons for the same message: a host file that is not there, and units 7 and 1, from
    // which nothing can be opened.
    for (const std::string &line : {"l \"" + (dir / "none").string() + "\" 0", "l \"" + prg + "\" 7",
                                    "bl \"" + prg + "\" 1 1000"}) {
        // Cuts the file name from between the quotes of the command: from one past the first
        // quote, with the distance between the quotes less one as its length.
        EXPECT_EQ(run(line), "Cannot open " + line.substr(line.find('"') + 1, line.rfind('"') - line.find('"') - 1) +
                                 ".\n")
            << line;
    }
    // One byte is too few for the two-byte load address, so the load fails before any memory is
    // written.
    write_bytes(dir / "short", {0x01});
    EXPECT_EQ(run("l \"" + (dir / "short").string() + "\" 0"),
              "Cannot read the load address of " + (dir / "short").string() + ".\n");
}

// Past $FFFF a load goes on in the next RAM bank; in any other bank it stops there.
TEST(MonitorFiles, LoadingAcrossTheEndOfABank)
{
    temp_dir dir;
    const std::string file = (dir / "long.bin").string();
    std::vector<uint8_t> data(0x20);
    for (size_t i = 0; i < data.size(); i++) {
        // Byte i holds i + 1, so a value found in memory tells its position in the file, and none
        // equals the 0 of untouched memory.
        data[i] = static_cast<uint8_t>(i + 1);
    }
    write_bytes(file, data);
    setup();
    // The fixture's computer has no banks until these two functions are given; "bank ram05" would
    // be refused without them.
    s().computer.bank_list = mon_fixture::bank_list;
    s().computer.bank_from_name = mon_fixture::bank_from_name;
    const int ram05 = mon_fixture::BANK_RAM00 + 5;
    run("bank ram05");
    // Of the 32 bytes, 16 fit from $FFF0 to $FFFF and the others go to $0000-$000F of the next
    // bank. The message gives the count in hexadecimal, so 20 means 32.
    EXPECT_EQ(run("bl \"" + file + "\" 0 fff0"), "Loading " + file + " from FFF0\nCrossing 64k boundary.\nto 0010 (20 bytes)\n");
    EXPECT_EQ(mon_fixture::at(ram05, 0xffff), 0x10);
    EXPECT_EQ(mon_fixture::at(ram05 + 1, 0x0000), 0x11);
    EXPECT_EQ(mon_fixture::at(ram05 + 1, 0x000f), 0x20);
    // Still 0, so the load did not wrap round within the bank it started in.
    EXPECT_EQ(mon_fixture::at(ram05, 0x0000), 0);
    EXPECT_EQ(s().computer.current_bank, ram05);  // back as it was

    run("bank ram1f");
    // Eight bytes fill the end of the last RAM bank, so the ninth, with value 9, is the first in
    // the bank that follows.
    run("bl \"" + file + "\" 0 fff8");
    EXPECT_EQ(mon_fixture::at(mon_fixture::BANK_RAM00, 0x0000), 0x09);  // after ram1f comes ram00

    run("bank cpu");
    // Only the 8 bytes up to $FFFF are stored. The end address, one past the last byte, is $10000
    // and shows as 0000 in its four digits.
    EXPECT_EQ(run("bl \"" + file + "\" 0 fff8"),
              "Loading " + file + " from FFF8\nNo room past $FFFF: the rest of the file is not loaded.\nto 0000 (8 bytes)\n");
    EXPECT_EQ(s().memory[0xffff], 0x08);
    EXPECT_EQ(s().memory[0x0000], 0);  // the zero page is left alone
}

TEST(MonitorFiles, SaveAndBsave)
{
    temp_dir dir;
    setup();
    const uint8_t code[] = {0xa9, 0x01, 0x60, 0xff};
    std::copy(code, code + 4, s().memory + 0x1000);
    const std::string file = (dir / "out.prg").string();
    EXPECT_EQ(run("s \"" + file + "\" 0 1000 1003"), "");
    // The length is given because the expected text begins with a zero byte, which would otherwise
    // end it at once. The file holds the start address, low byte first, and four bytes: the end
    // address $1003 is included.
    EXPECT_EQ(read_text(file), std::string("\x00\x10\xa9\x01\x60\xff", 6));
    // "bs" writes the bytes without an address in front. The comma between the two addresses is
    // accepted like a space.
    EXPECT_EQ(run("bs \"" + file + "\" 0 1001,1002"), "");
    EXPECT_EQ(read_text(file), std::string("\x01\x60", 2));
    EXPECT_EQ(run("s \"" + file + "\" 0 1003 1000"), "Start address must be below end address.\n");
    EXPECT_EQ(run("s \"" + file + "\" 0 8:1000 c:1003"), "Invalid memspace!\nInvalid range.\n");
    // The end address is required. rfind with position 0 tests only how the output begins, leaving
    // the echoed line and its caret out of the comparison.
    EXPECT_EQ(run("s \"" + file + "\" 0 1000").rfind("ERROR -- Wrong syntax:\n", 0), 0u);
    EXPECT_EQ(run("s \"" + (dir / "no/out").string() + "\" 0 1000 1003"), "Cannot open " + (dir / "no/out").string() + ".\n");
    EXPECT_EQ(read_text(file), std::string("\x01\x60", 2));  // a refused save leaves the old file

    // What "save" wrote, "load" reads back to where it came from.
    run("s \"" + file + "\" 0 1000 1003");
    // Clears the range first, so the bytes compared below must have come from the file.
    run("f 1000 1003 0");
    run("l \"" + file + "\" 0");
    EXPECT_EQ(bytes(0x1000, 4), std::vector<uint8_t>(code, code + 4));
}

TEST(MonitorFiles, ChangingTheDirectory)
{
    temp_dir dir;
    setup();
    // The current directory belongs to the whole process, so it is noted here and put back at the
    // end. The checks use EXPECT, which lets the test go on after a failure and still reach that
    // last line.
    const fs::path before = fs::current_path();
    EXPECT_EQ(run("cd " + dir.str()), "Changing to directory: `" + dir.str() + "'\n");
    EXPECT_EQ(fs::current_path(), dir.path());
    EXPECT_EQ(run("cd " + dir.str() + "/none"), "Cannot change to directory `" + dir.str() + "/none':\n");
    EXPECT_EQ(fs::current_path(), dir.path());
    fs::current_path(before);
}

// ---- The units' drives ------------------------------------------------------------------------

class MonitorDisk : public vdrive_test::VdriveFixture {
protected:
    temp_dir scratch;

    // Makes a newly formatted D64 image in the scratch directory and returns its path for
    // "attach". The title holds the disk's name and its ID, separated by a comma.
    std::string image(const std::string &name, const char *title)
    {
        const fs::path p = scratch / name;
        vdrive_test::format_image(p, DISK_IMAGE_TYPE_D64, title);
        return p.string();
    }
};

TEST_F(MonitorDisk, SaveAndLoadThroughTheVirtualDrive)
{
    setup();
    const std::string d64 = image("a.d64", "TEST DISK,AB");
    EXPECT_EQ(run("attach \"" + d64 + "\" 8"), "");
    const uint8_t code[] = {0xa9, 0x01, 0x60};
    std::copy(code, code + 3, s().memory + 0x1000);
    EXPECT_EQ(run("s \"prog\" 8 1000 1002"), "");
    // The name typed in lower case is found as PROG on the disk. The stored file starts with its
    // load address, just as one saved to the host does.
    EXPECT_EQ(vdrive_test::text_of(vdrive_test::load(8, "PROG")), std::string("\x00\x10\xa9\x01\x60", 5));
    run("f 1000 1002 0");
    EXPECT_EQ(run("l \"prog\" 8"), "Loading prog from 1000\nto 1003 (3 bytes)\n");
    EXPECT_EQ(bytes(0x1000, 4), (std::vector<uint8_t>{0xa9, 0x01, 0x60, 0x00}));
    EXPECT_EQ(run("l \"missing\" 8"), "Cannot open missing.\n");
    EXPECT_EQ(run("l \"prog\" 9"), "Cannot open prog.\n");  // no disk in unit 9
}

// Blocks come from the disk of the unit whose memory space the address is in.
TEST_F(MonitorDisk, BlocksOfTheUnitOfTheAddress)
{
    setup(true);
    const std::string eight = image("eight.d64", "EIGHT,88");
    const std::string nine = image("nine.d64", "NINE,99");
    run("attach \"" + eight + "\" 8");
    run("attach \"" + nine + "\" 9");

    // Track and sector are read as hexadecimal but reported in decimal: 12 is track 18. Sector 0
    // there is the disk's header block, with the disk name from offset $90, hence the look at
    // $3090.
    EXPECT_EQ(run("br 12 0 3000"), "Read track 18 sector 0 into address $3000\n");
    EXPECT_EQ(std::string(reinterpret_cast<char *>(s().memory) + 0x3090, 5), "EIGHT");
    run("dev 9:");
    // Without an address the block is printed instead of stored: 256 bytes at 16 per row make 16
    // rows. The unit is then the one of the current space, drive 9.
    const std::string shown = run("br 12 0");
    EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 16);
    EXPECT_EQ(shown.substr(0, 6), ">0000 ");
    EXPECT_NE(shown.find(">0090  4e 49 4e 45  a0 "), std::string::npos) << shown;  // "NINE"
    run("dev c:");
    EXPECT_EQ(run("br 12 0 8:0400"), "Read track 18 sector 0 into address $0400\n");  // drive 8's memory
    EXPECT_EQ(std::string(reinterpret_cast<char *>(s().drive_memory) + 0x0490, 5), "EIGHT");

    for (int i = 0; i < 256; i++) {
        // Each byte equals its offset, so the $FF expected at offset $FF shows that the block was
        // written to its very end.
        s().memory[0x4000 + i] = static_cast<uint8_t>(i);
    }
    EXPECT_EQ(run("bw 1 2 4000"), "Write data from address $4000 to track 1 sector 2\n");
    // Reads the image file itself and not through the drive, so the block must have reached the
    // disk file. A computer address uses unit 8, as the first read did.
    EXPECT_EQ(vdrive_test::d64_sector(vdrive_test::file_bytes(eight), 1, 2)[0xff], 0xff);
    EXPECT_EQ(run("br 0 0"), "Error reading track 0 sector 0\n");
    // 99 is hexadecimal again, which makes it track 153, far past the end of the disk.
    EXPECT_EQ(run("bw 99 0 4000"), "Error writing track 153 sector 0\n");
    run("dev 10:");
    EXPECT_EQ(run("br 12 0"), "No disk attached\n");
}

TEST_F(MonitorDisk, AttachAndDetach)
{
    setup();
    const std::string d64 = image("a.d64", "TEST DISK,AB");
    EXPECT_EQ(run("attach \"" + d64 + "\" 9"), "");
    // ASSERT stops the test here if the attach did not work, as the detach check below would then
    // pass without proving anything.
    ASSERT_NE(file_system_get_vdrive(9)->image, nullptr);
    EXPECT_EQ(run("detach 9"), "");
    EXPECT_EQ(file_system_get_vdrive(9)->image, nullptr);
    EXPECT_EQ(run("attach \"" + (scratch / "none.d64").string() + "\" 8"), "Failed.\n");
    // Units are told apart before the image is looked at: the same good file gets a different
    // answer for 1, for 32 and for 5.
    EXPECT_EQ(run("attach \"" + d64 + "\" 1"), "Unimplemented.\n");
    EXPECT_EQ(run("attach \"" + d64 + "\" 20"), "Unsupported.\n");  // 32, the cartridge
    EXPECT_EQ(run("attach \"" + d64 + "\" 5"), "Unknown device 5.\n");
    EXPECT_EQ(run("detach 20"), "Unsupported.\n");
    EXPECT_EQ(run("detach 7"), "Unknown device 7.\n");
    EXPECT_EQ(run("@i0"), "");
}

// ---- Help -------------------------------------------------------------------------------------

TEST(MonitorHelp, TheListAndOneCommand)
{
    unsigned int count = 0;
    const mon_help_row_t *rows = mon_help_table(&count);
    // ASSERT, because the checks that follow index up to rows[73] and must not run with a shorter
    // table.
    ASSERT_EQ(count, 74u);
    EXPECT_EQ(rows[0].command, CONVERT_OP);
    EXPECT_EQ(rows[27].command, CMD_CHECKPT_OFF);  // the table has it twice
    EXPECT_EQ(rows[25].command, CMD_CHECKPT_OFF);
    EXPECT_EQ(rows[73].command, CMD_WATCH);
    for (unsigned int i = 0; i < count; i++) {
        EXPECT_NE(rows[i].text, nullptr) << i;
    }

    setup();
    const std::string list = run("help");
    // The list has two columns, the first 40 characters wide: "~" and 39 spaces, then ">". The
    // next row continues with "@" and "a", so the table is read across and not down.
    EXPECT_EQ(list.rfind("\nAvailable commands are:\n\n~" + std::string(39, ' ') + ">\n@" + std::string(39, ' ') + "a\n", 0),
              0u)
        << list;
    EXPECT_NE(list.find("\nadd_label (al)" + std::string(26, ' ') + "attach\n"), std::string::npos);
    // Three line ends belong to the heading, 74 commands in two columns make 37 rows, and two
    // blank lines close the list.
    EXPECT_EQ(lines_of(list), 3u + 37u + 2u);
    EXPECT_EQ(list.substr(list.size() - 12), "watch (w)\n\n\n");

    // The abbreviation finds the full entry, which is shown under its long name.
    EXPECT_EQ(run("help m"),
              "\nSyntax: mem [<data_type>] [<address_opt_range>]\nAbbreviation: m\n\nDisplay the contents of memory.  If "
              "no datatype is given, the default\nis used.  If only one address is specified, the length of data\n"
              "displayed is based on the datatype.  If no addresses are given, the\n'dot' address is used.\n\n");
    // Case does not matter in the name, and "?" works as "help" does. A command without an
    // abbreviation gets no such line.
    EXPECT_EQ(run("? TAPECTRL"),
              "\nSyntax: tapectrl <command>\n\nControl the datasette. Valid commands:\n0 = stop, 1 = start, 2 = forward, "
              "3 = rewind, 4 = record,\n5 = reset, 6 = reset counter.\n\n");
    EXPECT_EQ(run("help io"), "\nSyntax: io \n\nPrint out the I/O area of the emulated machine.\n\n");
    EXPECT_EQ(run("help frobnicate"), "Command `frobnicate' unknown.\n");
}

}  // namespace
