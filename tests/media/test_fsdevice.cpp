// The file-system device on a scratch folder, through the serial bus operations as the
// KERNAL's routines call them: the listing, LOAD of P00 and plain files, SAVE per the P00
// setting, appending, the error channel and the commands, and names from the emulated
// program that try to reach beyond the unit's folder.
#include <gtest/gtest.h>

#include <set>
#include <sys/stat.h>

#include "media/cbmdos.h"
#include "media/charset.h"
#include "media/fsdevice/fsdevice.h"
#include "system/sys.h"
#include "support/logcapture.h"
#include "support/tapeimage.h"
#include "support/tempdir.h"
#include "support/p00file.h"
#include "vdrive_fixture.h"

using namespace vdrive_test;

namespace {

std::vector<uint8_t> data_of(size_t n, uint8_t seed = 1)
{
    std::vector<uint8_t> d(n);
    for (size_t i = 0; i < n; i++) {
        d[i] = static_cast<uint8_t>(seed + i * 11);
    }
    return d;
}

std::set<std::string> names_in(const fs::path &dir)
{
    std::set<std::string> names;
    for (const auto &e : fs::directory_iterator(dir)) {
        names.insert(e.path().filename().string());
    }
    return names;
}

std::string command(const std::string &text, unsigned int unit = 8)
{
    bus_write(unit, 15, bytes_of(text));
    return error_channel(unit);
}

// A listing line: link, blocks, the text padded to the line's length, and its end.
std::vector<uint8_t> line(unsigned int number, const std::string &text, bool padded = true)
{
    std::vector<uint8_t> l;
    l.push_back(0x01);
    l.push_back(0x01);
    l.push_back(static_cast<uint8_t>(number & 0xff));
    l.push_back(static_cast<uint8_t>(number >> 8));
    for (char c : text) {
        l.push_back(static_cast<uint8_t>(c));
    }
    while (padded && l.size() < 31) {
        l.push_back(' ');
    }
    l.push_back(0);
    return l;
}

std::string petscii(const std::string &ascii)
{
    std::string s = ascii;
    charset_convert_string(s.data(), CONVERT_TO_PETSCII);
    return s;
}

// The names of a listing's lines, the header's left out.
std::vector<std::string> names_listed(const std::vector<uint8_t> &listing)
{
    std::vector<std::string> names;
    size_t at = 2;
    bool header = true;
    while (at + 4 < listing.size() && listing[at] != 0) {
        size_t end = at + 4;
        while (end < listing.size() && listing[end] != 0) {
            end++;
        }
        const std::string text(listing.begin() + static_cast<long>(at + 4), listing.begin() + static_cast<long>(end));
        const size_t open = text.find('"');
        const size_t close = text.find('"', open + 1);
        if (!header && open != std::string::npos && close != std::string::npos) {
            names.push_back(text.substr(open + 1, close - open - 1));
        }
        header = false;
        at = end + 1;
    }
    return names;
}

class FsDevice : public ::testing::Test {
protected:
    temp_dir top;
    fs::path folder;  // the units' folder, inside top

    static void SetUpTestSuite()
    {
        static bool registered = false;
        if (!registered) {
            registered = true;
            resources_init("C64DTV");
            ASSERT_EQ(file_system_resources_init(), 0);
            ASSERT_EQ(fsdevice_resources_init(), 0);
            ASSERT_EQ(resources_set_defaults(), 0);
        }
        disk_image_init();
        vdrive_init();
        serial_device_table_init();
        serial_realdevice_init();
    }

    void SetUp() override
    {
        folder = top.make("unit");
        fsdevice_init();
        for (unsigned int unit = 8; unit <= 11; unit++) {
            ASSERT_EQ(resources_set_string_sprintf("FSDevice%uDir", folder.c_str(), unit), 0);
            ASSERT_EQ(resources_set_int_sprintf("FSDevice%uConvertP00", 1, unit), 0);
            ASSERT_EQ(resources_set_int_sprintf("FSDevice%uHideCBMFiles", 0, unit), 0);
            ASSERT_EQ(resources_set_int_sprintf("FileSystemDevice%u", 1, unit), 0);
        }
        file_system_init();
        log_lines.clear();
        sys_set_debug_hook(log_capture);
    }

    void TearDown() override
    {
        file_system_detach_all();
        file_system_shutdown();
        fsdevice_shutdown();
        sys_set_debug_hook(nullptr);
    }
};

} // namespace

// After the attach the error channel names the device; then 00, OK.
TEST_F(FsDevice, ErrorChannelAfterAttach)
{
    for (unsigned int unit = 8; unit <= 11; unit++) {
        EXPECT_EQ(serial_device_get(unit)->inuse, 1) << unit;
        EXPECT_STREQ(serial_device_get(unit)->name, "FS Drive");
        EXPECT_EQ(error_channel(unit), "73,KELP FS DRIVER V2.0,00,00\r") << unit;
        EXPECT_EQ(bus_st, SERIAL_ST_EOF);
        EXPECT_EQ(error_channel(unit), "00, OK,00,00\r") << unit;
    }
}

// A folder with GAME.P00 (CBM name GAME), notes.txt and a folder: GAME and NOTES.TXT as PRG
// with their blocks, the folder as DIR, then 0 BLOCKS FREE; a pattern picks by CBM name;
// HideCBMFiles leaves only the P00 file, and is refused while P00 files are not looked for.
TEST_F(FsDevice, ListingOfAFolder)
{
    write_file(folder / "GAME.P00", p00_file("GAME", data_of(600)));
    write_file(folder / "notes.txt", data_of(100));
    fs::create_directory(folder / "disks");

    std::vector<uint8_t> expected = { 0x01, 0x04 };
    const std::string name = petscii(folder.string());  // the header names the host folder
    const std::vector<uint8_t> head =
        line(0, "\x12\"" + name + std::string(name.size() < 16 ? 16 - name.size() : 0, ' ') + "\" KELP ", false);
    expected.insert(expected.end(), head.begin(), head.end());
    for (const std::vector<uint8_t> &l : {
             line(3, "   \"GAME\"" + std::string(13, ' ') + "PRG"),
             line(0, "   \"DISKS\"" + std::string(12, ' ') + "DIR"),
             line(1, "   \"NOTES.TXT\"" + std::string(8, ' ') + "PRG"),
             line(0, "BLOCKS FREE." + std::string(13, ' '), false),
         }) {
        expected.insert(expected.end(), l.begin(), l.end());
    }
    expected.push_back(0);
    expected.push_back(0);
    const std::vector<uint8_t> listing = load(8, "$");
    EXPECT_EQ(bus_st, SERIAL_ST_EOF);
    EXPECT_EQ(listing, expected) << text_of(listing);
    EXPECT_EQ(error_channel(8), "00, OK,00,00\r");

    EXPECT_EQ(names_listed(load(8, "$:N*")), std::vector<std::string>{ "NOTES.TXT" });
    EXPECT_EQ(names_listed(load(8, "$0:?AME")), std::vector<std::string>{ "GAME" });
    EXPECT_EQ(names_listed(load(8, "$:*.TXT")), std::vector<std::string>{ "NOTES.TXT" });

    ASSERT_EQ(resources_set_int("FSDevice8HideCBMFiles", 1), 0);
    EXPECT_EQ(names_listed(load(8, "$")), std::vector<std::string>{ "GAME" });
    ASSERT_EQ(resources_set_int("FSDevice8HideCBMFiles", 0), 0);
    ASSERT_EQ(resources_set_int("FSDevice8ConvertP00", 0), 0);
    EXPECT_NE(resources_set_int("FSDevice8HideCBMFiles", 1), 0);
    EXPECT_EQ(names_listed(load(8, "$")), (std::vector<std::string>{ petscii("GAME.P00"), "DISKS", "NOTES.TXT" }));

    EXPECT_EQ(bus_open(8, 2, "$"), SERIAL_ST_ERROR);
    EXPECT_EQ(error_channel(8), "60,WRITE FILE OPEN,00,00\r");
}

// LOAD of a P00 file delivers its data without the header, the last byte with the
// end-of-file status; a plain file is found by its name in ASCII; a missing one is 62.
TEST_F(FsDevice, LoadingFiles)
{
    const std::vector<uint8_t> game = data_of(700, 3);
    write_file(folder / "GAME.P00", p00_file("GAME", game));
    write_file(folder / "tool", data_of(9, 4));
    uint8_t open_status = 0xff;
    EXPECT_EQ(load(8, "GAME", &open_status), game);
    EXPECT_EQ(open_status, 0);
    EXPECT_EQ(bus_st, SERIAL_ST_EOF);
    EXPECT_EQ(load(8, "TOOL"), data_of(9, 4));
    EXPECT_EQ(load(8, "0:T*"), data_of(9, 4));
    EXPECT_EQ(error_channel(8), "00, OK,00,00\r");

    EXPECT_EQ(bus_open(8, 0, "NOTHING"), SERIAL_ST_ERROR);
    EXPECT_EQ(error_channel(8), "62,FILE NOT FOUND,00,00\r");
    // Reading on past the end, and reading a channel that is not open.
    ASSERT_EQ(bus_open(8, 3, "TOOL"), 0);
    EXPECT_EQ(bus_read(8, 3).size(), 9u);
    EXPECT_EQ(bus_read(8, 3), std::vector<uint8_t>{ 199 });
    EXPECT_EQ(bus_st, SERIAL_ST_EOF);
    EXPECT_EQ(bus_close(8, 3), 0);
    EXPECT_EQ(bus_read(8, 3).size(), 1u);
    EXPECT_EQ(bus_st, SERIAL_ST_ERROR);
    EXPECT_EQ(error_channel(8), "61,FILE NOT OPEN,00,00\r");
}

// SAVE writes a P00 file where SaveP00 is on (units 8-10) and a plain file where it is off
// (unit 11); a taken name is 63 and keeps its file, '@' replaces it; a file opened for
// appending grows at its end.
TEST_F(FsDevice, SavingAndAppending)
{
    const fs::path eleven = top.make("eleven");
    ASSERT_EQ(resources_set_string("FSDevice11Dir", eleven.c_str()), 0);
    const std::vector<uint8_t> program = data_of(300, 5);
    EXPECT_EQ(save(8, "NEW", program), 0);
    EXPECT_EQ(file_bytes(folder / "NEW.P00"), p00_file("NEW", program));
    EXPECT_EQ(save(11, "NEW", program), 0);
    EXPECT_EQ(names_in(eleven), std::set<std::string>{ "new" });
    EXPECT_EQ(file_bytes(eleven / "new"), program);

    EXPECT_EQ(save(11, "NEW", data_of(5, 9)), SERIAL_ST_ERROR);
    EXPECT_EQ(error_channel(11), "63,FILE EXISTS,00,00\r");
    EXPECT_EQ(file_bytes(eleven / "new"), program);
    EXPECT_EQ(save(11, "@0:NEW", data_of(5, 9)), 0);
    EXPECT_EQ(file_bytes(eleven / "new"), data_of(5, 9));
    EXPECT_EQ(save(8, "NEW", data_of(5, 9)), SERIAL_ST_ERROR);
    EXPECT_EQ(save(8, "@NEW", data_of(6, 2)), 0);
    EXPECT_EQ(load(8, "NEW"), data_of(6, 2));
    EXPECT_EQ(save(8, "A*", program), SERIAL_ST_ERROR);
    EXPECT_EQ(error_channel(8), "33,SYNTAX ERROR,00,00\r");

    ASSERT_EQ(bus_open(11, 2, "LOG,S,W"), 0);
    bus_write(11, 2, bytes_of("ONE\r"));
    ASSERT_EQ(bus_close(11, 2), 0);
    ASSERT_EQ(bus_open(11, 2, "LOG,A"), 0);
    bus_write(11, 2, bytes_of("TWO\r"));
    ASSERT_EQ(bus_close(11, 2), 0);
    EXPECT_EQ(text_of(file_bytes(eleven / "log")), "ONE\rTWO\r");
    EXPECT_EQ(bus_open(11, 2, "NONE,A"), SERIAL_ST_ERROR);
    EXPECT_EQ(error_channel(11), "62,FILE NOT FOUND,00,00\r");
    EXPECT_FALSE(fs::exists(eleven / "none"));
    // A file being read takes no bytes.
    ASSERT_EQ(bus_open(11, 3, "LOG"), 0);
    EXPECT_EQ(bus_write(11, 3, bytes_of("X")), SERIAL_ST_ERROR);
    EXPECT_EQ(bus_close(11, 3), 0);
}

// CD moves the unit's current folder (and CD← back), MD and RD make and remove folders,
// each with its result; the process's working directory stays where it was.
TEST_F(FsDevice, FolderCommands)
{
    fs::create_directory(folder / "games");
    write_file(folder / "games" / "inside", data_of(4, 7));
    const fs::path cwd = fs::current_path();

    EXPECT_EQ(command("CD:GAMES"), "00, OK,00,00\r");
    EXPECT_EQ(load(8, "INSIDE"), data_of(4, 7));
    EXPECT_EQ(save(8, "MADE", data_of(2, 1)), 0);
    EXPECT_TRUE(fs::exists(folder / "games" / "MADE.P00"));
    EXPECT_EQ(command("CD\x5f"), "00, OK,00,00\r");
    EXPECT_EQ(bus_open(8, 0, "INSIDE"), SERIAL_ST_ERROR);
    EXPECT_EQ(command("CD:GAMES/.."), "00, OK,00,00\r");
    EXPECT_EQ(command("/:GAMES"), "00, OK,00,00\r");
    EXPECT_EQ(load(8, "INSIDE"), data_of(4, 7));
    EXPECT_EQ(command("CD:.."), "00, OK,00,00\r");
    EXPECT_EQ(fs::current_path(), cwd);

    const struct {
        const char *command;
        const char *result;
    } cases[] = {
        { "CD:NOWHERE", "62,FILE NOT FOUND,00,00\r" },
        { "CD:GAMES/INSIDE", "62,FILE NOT FOUND,00,00\r" },
        { "CD", "30,SYNTAX ERROR,00,00\r" },
        { "CD:", "30,SYNTAX ERROR,00,00\r" },
        { "MD:GAMES", "63,FILE EXISTS,00,00\r" },
        { "MD:NEW", "00, OK,00,00\r" },
        { "MD", "30,SYNTAX ERROR,00,00\r" },
        { "/:SUB,1234,C", "00, OK,00,00\r" },
        { "/:SUB,12,C", "30,SYNTAX ERROR,00,00\r" },
        { "RD:NEW", "00, OK,00,00\r" },
        { "RD:GAMES", "80,DIRECTORY NOT EMPTY,00,00\r" },
        { "RD:NEW", "62,FILE NOT FOUND,00,00\r" },
        { "UI", "73,KELP FS DRIVER V2.0,00,00\r" },
        { "I", "00, OK,00,00\r" },
        { "XYZ", "30,SYNTAX ERROR,00,00\r" },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(command(c.command), c.result) << c.command;
    }
    EXPECT_EQ(names_in(folder), (std::set<std::string>{ "games", "sub" }));
    EXPECT_EQ(command(std::string(257, 'I')), "00, OK,00,00\r");
    EXPECT_EQ(command(std::string(258, 'I')), "32,SYNTAX ERROR,00,00\r");
    EXPECT_EQ(command("I"), "00, OK,00,00\r");
}

// R renames by CBM name (a P00 file keeps its data), a taken new name is 63, a missing old
// one 62; S removes the first file a pattern matches; M-R reads the count it asks for.
TEST_F(FsDevice, RenameScratchAndMemoryRead)
{
    write_file(folder / "GAME.P00", p00_file("GAME", data_of(50, 1)));
    write_file(folder / "OTHER.P00", p00_file("OTHER", data_of(5, 2)));
    write_file(folder / "plain", data_of(5, 3));
    EXPECT_EQ(command("R:NEW NAME=GAME"), "00, OK,00,00\r");
    EXPECT_EQ(file_bytes(folder / "NEW_NAME.P00"), p00_file("NEW NAME", data_of(50, 1)));
    EXPECT_EQ(command("R:OTHER=NEW NAME"), "63,FILE EXISTS,00,00\r");
    EXPECT_EQ(command("R:X=MISSING"), "62,FILE NOT FOUND,00,00\r");
    EXPECT_EQ(command("R:X"), "30,SYNTAX ERROR,00,00\r");
    EXPECT_EQ(command("R:=PLAIN"), "30,SYNTAX ERROR,00,00\r");
    EXPECT_EQ(command("R0:RENAMED=0:PLAIN"), "00, OK,00,00\r");
    EXPECT_EQ(file_bytes(folder / "renamed"), data_of(5, 3));

    EXPECT_EQ(command("S:*E*"), "01,FILES SCRATCHED,00,00\r");  // NEW NAME, the first
    EXPECT_EQ(names_in(folder), (std::set<std::string>{ "OTHER.P00", "renamed" }));
    EXPECT_EQ(command("S:RENAMED"), "01,FILES SCRATCHED,00,00\r");
    EXPECT_EQ(command("S:RENAMED"), "62,FILE NOT FOUND,00,00\r");
    EXPECT_EQ(command("S:"), "30,SYNTAX ERROR,00,00\r");
    EXPECT_EQ(names_in(folder), std::set<std::string>{ "OTHER.P00" });

    // Without a drive ROM the memory reads $55 above $8000 and 0 below.
    bus_write(8, 15, { 'M', '-', 'R', 0xfe, 0x7f, 4 });
    EXPECT_EQ(bus_read(8, 15, 300), (std::vector<uint8_t>{ 0, 0, 0x55, 0x55 }));
    EXPECT_EQ(bus_st, SERIAL_ST_EOF);
    EXPECT_EQ(error_channel(8), "00, OK,00,00\r");
}

// Names and paths from the emulated program that point outside the unit's folder are
// refused with 33 (or not found inside it): nothing outside the folder is read, listed,
// created, changed or removed, and the unit's current folder stays inside it.
TEST_F(FsDevice, HostileNamesStayInsideTheFolder)
{
    write_file(top / "secret", data_of(8, 9));
    fs::create_directory(top / "beside");
    write_file(top / "beside" / "victim", data_of(8, 8));
    write_file(folder / "GAME.P00", p00_file("GAME", data_of(10, 1)));
    const std::set<std::string> outside = names_in(top.path());
    const std::set<std::string> inside = names_in(folder);

    const std::string backslash = "..\x7c" "secret";  // PETSCII $7C is the backslash in ASCII
    const std::string dots = "\x01\x01";                // control bytes convert to '.'
    const struct {
        const char *what;
        std::string open_name;  // on channel 0 (read) unless it ends in ",W"
        unsigned int channel;
    } opens[] = {
        { "a parent's file", "../SECRET", 0 },
        { "an absolute name", "/ETC/PASSWD", 0 },
        { "a backslash", backslash, 0 },
        { "dots from control bytes", dots, 0 },
        { "writing above", "../NEW,S,W", 2 },
        { "writing to an absolute name", "/TMP/NEW,S,W", 2 },
        { "appending above", "../SECRET,A", 2 },
        { "replacing above", "@0:../SECRET", 1 },
        { "a listing of the root", "$:/", 0 },
        { "a listing of /etc", "$:/ETC", 0 },
        { "a listing above", "$:../*", 0 },
        { "a listing of the folder beside", "$:../BESIDE", 0 },
        { "a listing with a backslash", "$:..\x7c", 0 },
        // The host sees a name only up to a NUL byte: a name holding one is refused whole.
        { "a NUL after the parent", std::string("..\0", 3), 0 },
        { "a NUL after the parent's file", std::string("..\0/SECRET", 10), 0 },
        { "a NUL after a name", std::string("GAME\0", 5), 0 },
        { "writing after a NUL", std::string("..\0,S,W", 7), 2 },
        { "a listing after a NUL", std::string("$:..\0", 5), 0 },
        { "a listing of a pattern after a NUL", std::string("$:..\0/*", 7), 0 },
    };
    for (const auto &o : opens) {
        EXPECT_EQ(bus_open(8, o.channel, o.open_name), SERIAL_ST_ERROR) << o.what;
        EXPECT_EQ(error_channel(8), "33,SYNTAX ERROR,00,00\r") << o.what;
        bus_close(8, o.channel);
    }
    // "$/" is the listing of the unit's own folder.
    EXPECT_EQ(names_listed(load(8, "$/")), std::vector<std::string>{ "GAME" });

    const struct {
        std::string command;
        const char *result;
    } commands[] = {
        { "CD:..", "33,SYNTAX ERROR,00,00\r" },
        { "CD\x5f", "33,SYNTAX ERROR,00,00\r" },
        { "CD:../BESIDE", "33,SYNTAX ERROR,00,00\r" },
        { "CD:/", "33,SYNTAX ERROR,00,00\r" },
        { "CD:/TMP", "33,SYNTAX ERROR,00,00\r" },
        { "/:..", "33,SYNTAX ERROR,00,00\r" },
        { "MD:../MADE", "33,SYNTAX ERROR,00,00\r" },
        { "MD:/TMP/MADE", "33,SYNTAX ERROR,00,00\r" },
        { "RD:..", "33,SYNTAX ERROR,00,00\r" },
        { "RD:../BESIDE", "33,SYNTAX ERROR,00,00\r" },
        { "R:../STOLEN=GAME", "33,SYNTAX ERROR,00,00\r" },
        { "R:GAME=../SECRET", "33,SYNTAX ERROR,00,00\r" },
        { "S:../SECRET", "33,SYNTAX ERROR,00,00\r" },
        { "S:..\x7c" "SECRET", "33,SYNTAX ERROR,00,00\r" },
        { "S:/TMP/*", "33,SYNTAX ERROR,00,00\r" },
        { std::string("CD:..\0", 6), "33,SYNTAX ERROR,00,00\r" },
        { std::string("/:..\0", 5), "33,SYNTAX ERROR,00,00\r" },
        { std::string("MD:..\0/MADE", 11), "33,SYNTAX ERROR,00,00\r" },
        { std::string("RD:..\0", 6), "33,SYNTAX ERROR,00,00\r" },
        { std::string("R:..\0=GAME", 10), "33,SYNTAX ERROR,00,00\r" },
        { std::string("S:..\0", 5), "33,SYNTAX ERROR,00,00\r" },
        { std::string("S:GAME\0", 7), "33,SYNTAX ERROR,00,00\r" },
    };
    for (const auto &c : commands) {
        EXPECT_EQ(command(c.command), c.result) << c.command;
    }
    EXPECT_EQ(load(8, "GAME"), data_of(10, 1));  // still in the unit's own folder

    EXPECT_EQ(names_in(top.path()), outside);
    EXPECT_EQ(names_in(folder), inside);
    EXPECT_EQ(names_in(top / "beside"), std::set<std::string>{ "victim" });
    EXPECT_EQ(file_bytes(top / "secret"), data_of(8, 9));
}

// A tape image in the folder is listed as a file and loads as its first program, start
// address first: a T64 archive and a TAP recording.
TEST_F(FsDevice, TapeImagesLoadTheirFirstProgram)
{
    t64_entry first;
    first.name = "FIRST";
    first.start = 0x1000;
    first.end = 0x1000 + 3;
    first.data = { 7, 8, 9 };
    t64_entry second;
    second.name = "SECOND";
    second.start = 0x2000;
    second.end = 0x2000 + 2;
    second.data = { 1, 2 };
    write_image_file(folder / "games.t64", t64_image({ first, second }, "ARCHIVE"));
    const std::vector<uint8_t> program = counting_bytes(300, 5);
    tap_writer w;
    w.cbm_program("TAPE PROG", 0x0801, program);
    w.write(folder / "one.tap");

    EXPECT_EQ(names_listed(load(8, "$")), (std::vector<std::string>{ "GAMES.T64", "ONE.TAP" }));
    EXPECT_EQ(load(8, "GAMES.T64"), (std::vector<uint8_t>{ 0x00, 0x10, 7, 8, 9 }));
    EXPECT_EQ(bus_st, SERIAL_ST_EOF);
    std::vector<uint8_t> loaded = { 0x01, 0x08 };
    loaded.insert(loaded.end(), program.begin(), program.end());
    EXPECT_EQ(load(8, "ONE.TAP"), loaded);
    EXPECT_EQ(error_channel(8), "00, OK,00,00\r");
    EXPECT_EQ(bus_open(8, 2, "GAMES.T64,S,W"), SERIAL_ST_ERROR);  // taken
}

// A folder with a long host path and a file with a long name: the header shows the end of
// the path and every line stays within the 259 bytes of a host path.
TEST_F(FsDevice, LongNamesAreCutInTheListing)
{
    const fs::path deep = top.make("unit/" + std::string(100, 'a') + "/" + std::string(100, 'b') + "/"
                                   + std::string(60, 'c'));
    ASSERT_GT(deep.string().size(), 259u);
    ASSERT_EQ(resources_set_string("FSDevice8Dir", deep.c_str()), 0);
    write_file(deep / std::string(250, 'd'), data_of(3));
    const std::vector<uint8_t> listing = load(8, "$");
    ASSERT_EQ(bus_st, SERIAL_ST_EOF);

    std::vector<size_t> lengths;  // each line with its link and its end
    for (size_t at = 2; at + 1 < listing.size() && listing[at] != 0;) {
        size_t end = at + 4;
        while (end < listing.size() && listing[end] != 0) {
            end++;
        }
        lengths.push_back(end + 1 - at);
        at = end + 1;
    }
    ASSERT_EQ(lengths.size(), 3u);
    EXPECT_LE(lengths[0] + 2, 259u);  // the load address comes with the header
    EXPECT_LE(lengths[1], 259u);
    const std::string header(listing.begin() + 8, listing.begin() + static_cast<long>(2 + lengths[0] - 8));
    EXPECT_EQ(header.substr(header.size() - 61), "/" + std::string(60, 'C'));
    EXPECT_EQ(names_listed(listing).at(0), std::string(244, 'D'));
}
