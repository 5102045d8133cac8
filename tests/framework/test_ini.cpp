// The configuration file: reading this machine's section, the messages with line numbers,
// and rewriting it while every other line of the file and the backup are kept.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "framework/lib.h"
#include "framework/resources.h"
#include "framework/resources_file.h"
#include "framework/util.h"
#include "system/sys.h"
#include "support/logcapture.h"
#include "support/tempdir.h"

namespace {

// The settings table points at these two globals, so a test can check a load by reading them
// directly. It can also change what the next save writes by assigning to them, as the save test
// does with speed = 321.
int speed, volume;
// Heap strings that outlive the fixture object. TearDown frees both and sets them back to null,
// because the next test would otherwise start with pointers to freed memory.
char *rom_name, *title;

// The last field of the table entry arrives as param, so it must be the address of an int. Speed
// passes &speed; a null here would be written through.
int set_int(int v, void *param)
{
    *static_cast<int *>(param) = v;
    return 0;
}
int set_volume(int v, void *param)
{
    (void)param;
    // The check comes before the assignment, so a refused value leaves volume as it was. Both 0
    // and 100 are accepted, and -1 makes the loader report the line.
    if (v < 0 || v > 100) {
        return -1;
    }
    volume = v;
    return 0;
}
int set_rom(const char *v, void *param)
{
    (void)param;
    // The text goes through util_string_set, so the variable keeps its own string and not the
    // caller's pointer, which may be a short-lived buffer.
    util_string_set(&rom_name, v);
    return 0;
}
int set_title(const char *v, void *param)
{
    (void)param;
    // A null v is allowed: the save test passes one to get a Title line without quotes.
    util_string_set(&title, v);
    return 0;
}

// Table order is also file order: a save writes Speed, then Volume, then the string settings. The
// expected texts below depend on this, so reordering or adding an entry changes them.
const resource_int_t int_table[] = {
    { "Speed", 100, RESOURCE_EVENT_NONE, 0, &speed, set_int, &speed },
    { "Volume", 50, RESOURCE_EVENT_NONE, 0, &volume, set_volume, nullptr },
    RESOURCE_INT_LIST_END
};
const resource_string_t string_table[] = {
    { "KernalName", "kernal", RESOURCE_EVENT_NONE, nullptr, &rom_name, set_rom, nullptr },
    { "Title", "", RESOURCE_EVENT_NONE, nullptr, &title, set_title, nullptr },
    RESOURCE_STRING_LIST_END
};

// Binary mode keeps carriage returns, which the byte-for-byte comparisons need. A file that cannot
// be opened gives an empty string, so this helper cannot tell a missing file from an empty one.
std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void write_file(const std::string &path, const std::string &text)
{
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // code under test sees the complete file. Old contents are truncated.
    std::ofstream(path, std::ios::binary) << text;
}

class Ini : public ::testing::Test {
protected:
    sys_debug_hook_t old_hook = nullptr;
    temp_dir scratch;
    // Members are initialised in declaration order, so this must stay below scratch, whose path it
    // copies.
    std::string dir = scratch.str();
    std::string ini;
    std::string backup;
    void SetUp() override
    {
        log_lines.clear();
        old_hook = sys_set_debug_hook(log_capture);
        ini = dir + "/kelp.ini";
        // The backup name replaces the last character of the file name with a tilde: kelp.ini
        // becomes kelp.in~.
        backup = dir + "/kelp.in~";
        // The machine name given here is the name of the section that load and save work on.
        resources_init("C64DTV");
        ASSERT_EQ(resources_register_int(int_table), 0);
        ASSERT_EQ(resources_register_string(string_table), 0);
        // Defaults can be set only after both tables are registered. Each test then starts with
        // Speed 100, Volume 50, KernalName "kernal" and an empty Title.
        ASSERT_EQ(resources_set_defaults(), 0);
    }
    void TearDown() override
    {
        resources_shutdown();
        lib_free(rom_name);
        rom_name = nullptr;
        lib_free(title);
        title = nullptr;
        // The hook goes back last, so messages logged during the shutdown still reach the capture.
        sys_set_debug_hook(old_hook);
    }
};

// Speed appears in three sections with different values (10, 200, 30), so reading the wrong one
// shows. The wanted header has blanks around it and a CRLF ending, and "Extra line" would count as
// an error if the reader ran on into [VIC20].
const char *const sample =
    "[C64]\n"
    "Speed=10\n"
    "  [C64DTV]  \r\n"
    "Speed=200\r\n"
    "\n"
    "KernalName=\"my kernal\"\n"
    "   \n"
    "Title=\"\"\n"
    "[VIC20]\n"
    "Speed=30\n"
    "Extra line\n";

TEST_F(Ini, ReadsOnlyThisMachinesSection)
{
    write_file(ini, sample);
    EXPECT_EQ(resources_load(ini.c_str()), 0);
    EXPECT_EQ(speed, 200);
    EXPECT_STREQ(rom_name, "my kernal");
    EXPECT_STREQ(title, "");
    EXPECT_TRUE(logged("Reading configuration file `" + ini + "'."));
}

TEST_F(Ini, ValuesAndLineErrors)
{
    write_file(ini,
               "[C64DTV]\n"         // 1
               "Title=\"\n"         // 2: one quote alone is empty
               "Speed =5\n"         // 3: the blank belongs to the name
               "no equals sign\n"   // 4
               "Volume=300\n"       // 5: refused by the setter
               "Volume=  -0x\n"     // 6: the number ends at the first other character
               "KernalName=a\"b\n"  // 7: quotes inside are kept
               "Speed=+12abc\n");   // 8
    set_title("x", nullptr);
    EXPECT_EQ(resources_load(ini.c_str()), -2);
    EXPECT_STREQ(title, "");
    EXPECT_TRUE(logged("Unknown resource `Speed '."));
    EXPECT_TRUE(logged(ini + ": Unknown resource specification at line 3."));
    EXPECT_TRUE(logged(ini + ": Invalid resource specification at line 4."));
    EXPECT_TRUE(logged("Cannot assign value to resource `Volume'."));
    EXPECT_TRUE(logged(ini + ": Invalid resource specification at line 5."));
    EXPECT_EQ(volume, 0);
    EXPECT_STREQ(rom_name, "a\"b");
    EXPECT_EQ(speed, 12);
}

TEST_F(Ini, TextsThatDoNotFitOneLineNeverSpoilTheSection)
{
    // A value far longer than a line buffer reads back whole.
    const std::string long_title = std::string(3000, 'x') + "=end";
    ASSERT_EQ(resources_set_string("Title", long_title.c_str()), 0);
    // A line break in a text would split its line; such a setting is not saved at all,
    // with a message, so that its tail cannot become a setting line of its own.
    ASSERT_EQ(resources_set_string("KernalName", "a\nSpeed=5"), 0);
    ASSERT_EQ(resources_set_int("Speed", 7), 0);
    ASSERT_EQ(resources_save(ini.c_str()), 0);
    EXPECT_TRUE(logged("Setting `KernalName' holds a line break and is not saved."));
    EXPECT_EQ(read_file(ini).find("Speed=5"), std::string::npos);

    // Going back to the defaults first proves that the title and Speed 7 come from the file.
    // KernalName stays at "kernal" because no line was saved for it.
    ASSERT_EQ(resources_set_defaults(), 0);
    EXPECT_EQ(resources_load(ini.c_str()), 0);
    EXPECT_EQ(std::string(title), long_title);
    EXPECT_EQ(speed, 7);
    EXPECT_STREQ(rom_name, "kernal");

    ASSERT_EQ(resources_set_string("KernalName", "b\r"), 0);
    ASSERT_EQ(resources_save(ini.c_str()), 0);
    EXPECT_TRUE(logged("Setting `KernalName' holds a line break and is not saved."));
}

TEST_F(Ini, MissingFileOrSection)
{
    EXPECT_EQ(resources_load((dir + "/none.ini").c_str()), -1);
    write_file(ini, "[c64dtv]\nSpeed=1\n");
    // Section names are case sensitive, so [c64dtv] does not match. The result is -3, different
    // from the -1 for a file that cannot be opened, and Speed keeps its default.
    EXPECT_EQ(resources_load(ini.c_str()), -3);
    EXPECT_EQ(speed, 100);
    write_file(ini, "");
    EXPECT_EQ(resources_load(ini.c_str()), -3);
}

TEST_F(Ini, ReadItemResults)
{
    write_file(ini, "\nSpeed=3\nX\nNoSuch=1\n[Next]\n");
    FILE *f = std::fopen(ini.c_str(), "r");
    ASSERT_NE(f, nullptr);
    // The calls walk the file line by line: a blank line and an accepted setting give 1, "X"
    // without an equals sign -1, an unknown name -2. The next header gives 0 and so does the end
    // of the file, so 0 means that the section is over.
    EXPECT_EQ(resources_read_item_from_file(f), 1);
    EXPECT_EQ(resources_read_item_from_file(f), 1);
    EXPECT_EQ(resources_read_item_from_file(f), -1);
    EXPECT_EQ(resources_read_item_from_file(f), -2);
    EXPECT_EQ(resources_read_item_from_file(f), 0);
    EXPECT_EQ(resources_read_item_from_file(f), 0);
    std::fclose(f);
    EXPECT_EQ(speed, 3);
    EXPECT_EQ(resources_is_machine_section("[C64DTV]"), 1);
    // The comparison is exact and one trailing blank fails, although a load accepts the padded
    // header in the sample.
    EXPECT_EQ(resources_is_machine_section("[C64DTV] "), 0);
    EXPECT_EQ(resources_is_machine_section("[C64]"), 0);
}

TEST_F(Ini, SaveReplacesTheSectionAndKeepsEverythingElse)
{
    write_file(ini, sample);
    speed = 321;
    set_rom("new", nullptr);
    set_title(nullptr, nullptr);
    EXPECT_EQ(resources_save(ini.c_str()), 0);
    // The new section takes the place of the old one, with a plain header, LF endings and one
    // closing blank line. The null title is written as "Title=", while an empty one would be
    // written with quotes.
    EXPECT_EQ(read_file(ini),
              "[C64]\n"
              "Speed=10\n"
              "[C64DTV]\n"
              "Speed=321\n"
              "Volume=50\n"
              "KernalName=\"new\"\n"
              "Title=\n"
              "\n"
              "[VIC20]\n"
              "Speed=30\n"
              "Extra line\n");
    EXPECT_EQ(read_file(backup), sample); // the old file, byte for byte
    EXPECT_TRUE(logged("Writing configuration file `" + ini + "'."));

    // Saving again gives the same file; the backup then holds the first save.
    std::string first = read_file(ini);
    // A repeated save must not let the closing blank line pile up.
    EXPECT_EQ(resources_save(ini.c_str()), 0);
    EXPECT_EQ(read_file(ini), first);
    EXPECT_EQ(read_file(backup), first);

    // And it reads back.
    resources_set_defaults();
    EXPECT_EQ(resources_load(ini.c_str()), 0);
    EXPECT_EQ(speed, 321);
    EXPECT_STREQ(rom_name, "new");
}

TEST_F(Ini, SaveAppendsAMissingSectionAndKeepsUnknownSettings)
{
    write_file(ini, "[C64]\nSpeed=10");
    EXPECT_EQ(resources_save(ini.c_str()), 0);
    // The old text had no final newline, so one is added before the new header; otherwise the
    // header would be glued to "Speed=10".
    EXPECT_EQ(read_file(ini),
              "[C64]\nSpeed=10\n[C64DTV]\nSpeed=100\nVolume=50\nKernalName=\"kernal\"\nTitle=\"\"\n\n");

    // A setting this build does not know survives in the section.
    write_file(ini, "[C64DTV]\nFutureSetting=7\nSpeed=1\n\n[C64]\nA=1\n");
    EXPECT_EQ(resources_save(ini.c_str()), 0);
    // Known settings come first in table order and the old Speed=1 is replaced, not repeated. The
    // unknown line follows them, ahead of the closing blank line.
    EXPECT_EQ(read_file(ini),
              "[C64DTV]\nSpeed=100\nVolume=50\nKernalName=\"kernal\"\nTitle=\"\"\nFutureSetting=7\n\n[C64]\nA=1\n");

    // Without an old file there is no backup.
    std::string fresh = dir + "/fresh.ini";
    EXPECT_EQ(resources_save(fresh.c_str()), 0);
    EXPECT_EQ(read_file(fresh), "[C64DTV]\nSpeed=100\nVolume=50\nKernalName=\"kernal\"\nTitle=\"\"\n\n");
    EXPECT_NE(::access((dir + "/fresh.in~").c_str(), F_OK), 0);
}

TEST_F(Ini, LongLinesOutsideTheSectionSurvive)
{
    std::string longline = "Other=" + std::string(3000, 'x');
    write_file(ini, "[C64]\n" + longline + "\n");
    EXPECT_EQ(resources_save(ini.c_str()), 0);
    // The 7 counts the six characters of "[C64]" with its newline, plus the newline after the long
    // line. What follows is the appended section, which is not compared here.
    EXPECT_EQ(read_file(ini).substr(0, longline.size() + 7), "[C64]\n" + longline + "\n");
}

TEST_F(Ini, SaveRefusalsLeaveTheFileUntouched)
{
    write_file(ini, sample);
    write_file(backup, "old backup");
    ::chmod(backup.c_str(), 0444);
    EXPECT_EQ(resources_save(ini.c_str()), -6);
    EXPECT_EQ(read_file(ini), sample);
    EXPECT_EQ(read_file(backup), "old backup");
    ::chmod(backup.c_str(), 0644);

    ::chmod(ini.c_str(), 0444);
    EXPECT_EQ(resources_save(ini.c_str()), -6);
    EXPECT_EQ(read_file(ini), sample);
    ::chmod(ini.c_str(), 0644);

    // The old backup cannot be removed: nothing changes and no temporary file is left.
    ::unlink(backup.c_str());
    ASSERT_EQ(::mkdir(backup.c_str(), 0755), 0);
    EXPECT_EQ(resources_save(ini.c_str()), -5);
    EXPECT_EQ(read_file(ini), sample);
    // The two entries are kelp.ini and the directory standing in for the backup; a leftover
    // temporary file would make three.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 2);

    // A file that cannot be created.
    EXPECT_EQ(resources_save((dir + "/no/such/dir/kelp.ini").c_str()), -4);
}

TEST_F(Ini, DefaultFileLivesInTheConfigurationFolder)
{
    char *name = sys_default_resource_file_name();
    ASSERT_NE(name, nullptr);
    std::string path = name;
    lib_free(name);
    // Only the tail is compared, since the folders before it depend on the user's environment.
    EXPECT_EQ(path.substr(path.size() - std::string("/sorrel/kelp.ini").size()), "/sorrel/kelp.ini");
}

} // namespace
