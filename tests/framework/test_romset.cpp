// ROM sets: ROM-set files with their "Romset" flags and line errors, and the archive of
// named sets with its file format, prefix refill, selection and the active-item setting.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/lib.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "framework/romset.h"
#include "framework/sysfile.h"
#include "framework/util.h"
#include "system/sys.h"
#include "support/logcapture.h"
#include "support/tempdir.h"

namespace {

// The tables below store into these variables, so a test sees what a load or a selection did by
// reading them directly. The three strings are heap strings, replaced by set_str and freed in
// TearDown.
char *kernal, *basic, *chargen;
int flag_kernal, flag_basic, flag_chargen, drive_type;

// The variable to change comes in through param, so one setter serves the three flags.
int set_flag(int v, void *param)
{
    *static_cast<int *>(param) = v;
    return 0;
}
// Refusing negative values gives the tests a registered setting whose setter can fail, which the
// line "DriveType=-1" in bad.krs relies on.
int set_drive_type(int v, void *param)
{
    (void)param;
    if (v < 0) {
        return -1;
    }
    drive_type = v;
    return 0;
}
int set_str(const char *v, void *param)
{
    // param is the address of the string pointer, not the string, because the pointer itself is
    // replaced.
    util_string_set(static_cast<char **>(param), v);
    return 0;
}

// A flag's name is "Romset" plus the name of the string setting it governs, and that pairing
// decides what a ROM-set file contains. DriveType has no flag, and its setter needs no param
// because it writes drive_type itself.
const resource_int_t int_table[] = {
    { "RomsetKernalName", 0, RESOURCE_EVENT_NONE, 0, &flag_kernal, set_flag, &flag_kernal },
    { "RomsetBasicName", 0, RESOURCE_EVENT_NONE, 0, &flag_basic, set_flag, &flag_basic },
    { "RomsetChargenName", 0, RESOURCE_EVENT_NONE, 0, &flag_chargen, set_flag, &flag_chargen },
    { "DriveType", 0, RESOURCE_EVENT_NONE, 0, &drive_type, set_drive_type, nullptr },
    RESOURCE_INT_LIST_END
};
const resource_string_t string_table[] = {
    { "KernalName", "kernal", RESOURCE_EVENT_NONE, nullptr, &kernal, set_str, &kernal },
    { "BasicName", "basic", RESOURCE_EVENT_NONE, nullptr, &basic, set_str, &basic },
    { "ChargenName", "chargen", RESOURCE_EVENT_NONE, nullptr, &chargen, set_str, &chargen },
    RESOURCE_STRING_LIST_END
};

// "NoSuchName" is deliberately not registered: saving and listing must pass over an unknown name
// without failing. The null pointer ends the list.
const char *rom_list[] = { "KernalName", "BasicName", "ChargenName", "NoSuchName", nullptr };

// The listing texts end every line with CR LF where the files have a line feed.
std::string crlf(const std::string &text)
{
    std::string out;
    for (char c : text) {
        // Only the line feed grows: "a\n" becomes "a\r\n", and other characters are copied as they
        // are.
        out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    return out;
}

std::string read_file(const std::string &path)
{
    // Binary mode keeps the line ends as stored, so comparisons are exact. A file that can't be
    // opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class Romset : public ::testing::Test {
protected:
    sys_debug_hook_t old_hook = nullptr;
    // This must stay above dir, whose initialiser uses it; members are initialised in the order of
    // declaration.
    temp_dir scratch;
    std::string dir = scratch.str();
    void SetUp() override
    {
        log_lines.clear();
        // The hook goes in before the first init call, so messages from the set-up are captured
        // too. The previous hook is kept for TearDown.
        old_hook = sys_set_debug_hook(log_capture);
        resources_init("C64DTV");
        sysfile_init("C64DTV");
        romset_init();
        ASSERT_EQ(resources_register_int(int_table), 0);
        ASSERT_EQ(resources_register_string(string_table), 0);
        ASSERT_EQ(sysfile_resources_init(), 0);
        ASSERT_EQ(romset_resources_init(), 0);
        // Applying the defaults runs the setters, which fills the three names with "kernal",
        // "basic" and "chargen". It comes after registration, and before "Directory" is set so
        // that the scratch path is not overwritten.
        ASSERT_EQ(resources_set_defaults(), 0);
        ASSERT_EQ(resources_set_string("Directory", dir.c_str()), 0);
    }
    void TearDown() override
    {
        romset_resources_shutdown();
        sysfile_resources_shutdown();
        sysfile_shutdown();
        resources_shutdown();
        // The variables outlive the fixture, so each pointer is reset after freeing; otherwise the
        // next test would start with a dangling one.
        for (char **p : { &kernal, &basic, &chargen }) {
            lib_free(*p);
            *p = nullptr;
        }
        log_close_all();
        sys_set_debug_hook(old_hook);
    }
};

TEST_F(Romset, FileSaveWritesOnlyFlaggedSettings)
{
    resources_set_string("KernalName", "k2.bin");
    // Only this flag is set. BasicName and ChargenName are in the list too, but their flags are
    // still 0, so the file gets one line.
    resources_set_int("RomsetKernalName", 1);
    // The name has no extension, so ".krs" is added.
    EXPECT_EQ(romset_file_save((dir + "/set").c_str(), rom_list), 0);
    EXPECT_EQ(read_file(dir + "/set.krs"), "KernalName=\"k2.bin\"\n");
    EXPECT_TRUE(logged("Saving ROM set to file '" + dir + "/set.krs'") && logged("Romset:"));

    resources_set_int("RomsetChargenName", 1);
    // The extension is recognised in capitals as well; otherwise the file would be named
    // "set.KRS.krs".
    EXPECT_EQ(romset_file_save((dir + "/set.KRS").c_str(), rom_list), 0); // extension kept
    EXPECT_EQ(read_file(dir + "/set.KRS"), "KernalName=\"k2.bin\"\nChargenName=\"chargen\"\n");
    char *list = romset_file_list(rom_list);
    EXPECT_STREQ(list, "KernalName=\"k2.bin\"\r\nChargenName=\"chargen\"\r\n");
    lib_free(list);

    // The folder does not exist. The message shows the name with the extension already added.
    EXPECT_EQ(romset_file_save((dir + "/no/such/set").c_str(), rom_list), -1);
    EXPECT_TRUE(logged("Could not open file '" + dir + "/no/such/set.krs' for writing ("));
}

TEST_F(Romset, FileLoadRoundTripAndLineErrors)
{
    resources_set_string("KernalName", "saved");
    resources_set_int("RomsetKernalName", 1);
    resources_set_int("RomsetBasicName", 1);
    ASSERT_EQ(romset_file_save((dir + "/a").c_str(), rom_list), 0);
    // Changing the value after the save makes the load visible: only the file can bring "saved"
    // back.
    resources_set_string("KernalName", "changed");
    EXPECT_EQ(romset_file_load("a.krs"), 0); // found along the search path
    EXPECT_STREQ(kernal, "saved");
    EXPECT_TRUE(logged("Loading ROM set from file 'a.krs'"));

    std::ofstream(dir + "/bad.krs") << "KernalName=\"k\"\n\nno equals\nUnknown=1\nDriveType=-1\nBasicName=b\n[Other]\nChargenName=x\n";
    EXPECT_EQ(romset_file_load("bad.krs"), 1);
    EXPECT_TRUE(logged("bad.krs: Invalid resource specification at line 3."));
    EXPECT_TRUE(logged("bad.krs: Unknown resource specification at line 4."));
    EXPECT_TRUE(logged("bad.krs: Invalid resource specification at line 5."));
    EXPECT_STREQ(kernal, "k");
    EXPECT_STREQ(basic, "b");
    EXPECT_STREQ(chargen, "chargen"); // reading stops at "["

    EXPECT_EQ(romset_file_load(nullptr), -1);
    EXPECT_TRUE(logged("ROM set filename is NULL!"));
    EXPECT_EQ(romset_file_load("missing.krs"), -1);
    EXPECT_TRUE(logged("Could not open file 'missing.krs' for reading ("));
}

TEST_F(Romset, ArchiveRoundTrip)
{
    resources_set_string("KernalName", "k1");
    EXPECT_EQ(romset_archive_item_create("First", rom_list), 0);
    // An item keeps the values from the moment it was created, so this change does not reach
    // "First".
    resources_set_string("KernalName", "k \"2\"");
    resources_set_int("DriveType", 3);
    const char *second_list[] = { "KernalName", "DriveType", nullptr };
    EXPECT_EQ(romset_archive_item_create("Second", second_list), 0);
    EXPECT_EQ(romset_archive_get_number(), 2);
    EXPECT_STREQ(romset_archive_get_item(0), "First");
    EXPECT_STREQ(romset_archive_get_item(1), "Second");
    EXPECT_EQ(romset_archive_get_item(-1), nullptr);
    EXPECT_EQ(romset_archive_get_item(2), nullptr);

    ASSERT_EQ(romset_archive_save((dir + "/arch").c_str()), 0);
    // String values are written in quotes and integers without. Quotes inside a value are not
    // escaped, hence the doubled quote at the end of the KernalName line.
    const std::string expect =
        "First\n{\n\tKernalName=\"k1\"\n\tBasicName=\"basic\"\n\tChargenName=\"chargen\"\n}\n"
        "Second\n{\n\tKernalName=\"k \"2\"\"\n\tDriveType=3\n}\n";
    EXPECT_EQ(read_file(dir + "/arch.kra"), expect);
    char *list = romset_archive_list();
    EXPECT_EQ(std::string(list), crlf(expect));
    lib_free(list);

    romset_archive_clear();
    EXPECT_EQ(romset_archive_get_number(), 0);
    // With the setting back at 0, the 3 checked below can only come from selecting "Second".
    resources_set_int("DriveType", 0);
    ASSERT_EQ(romset_archive_load((dir + "/arch.kra").c_str(), 1), 0);
    EXPECT_EQ(romset_archive_get_number(), 2);
    EXPECT_STREQ(kernal, "k1"); // the first item read is selected
    EXPECT_EQ(romset_archive_item_select("Second"), 0);
    EXPECT_STREQ(kernal, "k 2"); // every double quote is removed
    EXPECT_EQ(drive_type, 3);
    // The quotes are removed when a value is applied, not in the stored item, so saving again
    // gives the same bytes.
    ASSERT_EQ(romset_archive_save((dir + "/again.kra").c_str()), 0);
    EXPECT_EQ(read_file(dir + "/again.kra"), expect);
}

TEST_F(Romset, ArchiveParsing)
{
    // Comments, empty lines and indentation are dropped. Lines between the braces are kept as text
    // without checking them, so "Bogus line" and "Unknown=5" survive. The end of the file closes
    // the last item.
    std::ofstream(dir + "/p.kra") << "# comment\n\n  \tLongName\n {\n\t KernalName=\"a\"\nBogus line\nUnknown=5\n  }\n"
                                  << "Dup\n{\nBasicName=one\n}\n"
                                  << "Dup\n{\nBasicName=two\n}\n"
                                  << "Long\n{\nChargenName=\"c\"\n"; // ends without "}"
    ASSERT_EQ(romset_archive_load((dir + "/p.kra").c_str(), 0), 0);
    // "Long" only begins like "LongName": it is an item of its own; the second "Dup"
    // replaces the first.
    ASSERT_EQ(romset_archive_get_number(), 3);
    EXPECT_STREQ(romset_archive_get_item(0), "LongName");
    EXPECT_STREQ(romset_archive_get_item(1), "Dup");
    EXPECT_STREQ(romset_archive_get_item(2), "Long");
    // The replaced "Dup" keeps its place at index 1 and holds only the new line; the two versions
    // are not merged.
    const std::string after_p = "LongName\n{\n\tKernalName=\"a\"\n\tBogus line\n\tUnknown=5\n}\n"
                                "Dup\n{\n\tBasicName=two\n}\n"
                                "Long\n{\n\tChargenName=\"c\"\n}\n";
    char *list = romset_archive_list();
    EXPECT_EQ(std::string(list), crlf(after_p));
    lib_free(list);
    EXPECT_STREQ(kernal, "kernal"); // no select flag

    std::ofstream(dir + "/q.kra") << "Good\n{\nKernalName=g\n}\nBroken\nKernalName=x\n";
    EXPECT_EQ(romset_archive_load((dir + "/q.kra").c_str(), 1), -1);
    EXPECT_TRUE(logged("Parse error at line 6"));
    EXPECT_EQ(romset_archive_get_number(), 4); // "Good" stays, "Broken" is dropped
    EXPECT_STREQ(romset_archive_get_item(3), "Good");
    EXPECT_STREQ(kernal, "kernal");

    // A parse error in an item of an existing name leaves that item as it was.
    std::ofstream(dir + "/r.kra") << "Dup\nno brace\n";
    EXPECT_EQ(romset_archive_load((dir + "/r.kra").c_str(), 0), -1);
    // Here the file ends where the brace is due, which is an error as well, unlike a missing "}".
    std::ofstream(dir + "/s.kra") << "Long\n";
    EXPECT_EQ(romset_archive_load((dir + "/s.kra").c_str(), 0), -1);
    EXPECT_EQ(romset_archive_get_number(), 4);
    list = romset_archive_list();
    EXPECT_EQ(std::string(list), crlf(after_p + "Good\n{\n\tKernalName=g\n}\n"));
    lib_free(list);

    EXPECT_EQ(romset_archive_load((dir + "/none.kra").c_str(), 0), -1);
    EXPECT_TRUE(logged("Could not open file '" + dir + "/none.kra' for reading!"));
}

TEST_F(Romset, SelectDeleteAndTheActiveItem)
{
    std::ofstream(dir + "/s.kra") << "A\n{\nKernalName=\"ka\"\nNoSuch=1\nnoequals\n}\nB\n{\nKernalName=kb\n}\n";
    ASSERT_EQ(romset_archive_load((dir + "/s.kra").c_str(), 0), 0);
    EXPECT_EQ(romset_archive_item_select("Missing"), -1);
    // "A" also holds an unknown setting and a line without "=". Selecting it still succeeds and
    // applies the valid line.
    EXPECT_EQ(romset_archive_item_select("A"), 0);
    EXPECT_STREQ(kernal, "ka");

    EXPECT_EQ(resources_set_string("RomsetArchiveActive", "B"), 0);
    EXPECT_STREQ(kernal, "kb");
    // A value set by hand shows whether the item is applied again: a second selection would bring
    // "kb" back.
    resources_set_string("KernalName", "user");
    EXPECT_EQ(resources_set_string("RomsetArchiveActive", "B"), 0); // same name: not selected again
    EXPECT_STREQ(kernal, "user");

    EXPECT_EQ(romset_archive_item_delete("A"), 0);
    EXPECT_EQ(romset_archive_item_delete("A"), -1);
    EXPECT_EQ(romset_archive_get_number(), 1);
    // Deleting closes the gap, so "B" moves from index 1 to 0.
    EXPECT_STREQ(romset_archive_get_item(0), "B");

    EXPECT_EQ(romset_archive_item_save((dir + "/one.kra").c_str(), "B"), 0);
    EXPECT_EQ(read_file(dir + "/one.kra"), "B\n{\n\tKernalName=kb\n}\n");
    EXPECT_EQ(romset_archive_item_save((dir + "/one.kra").c_str(), "A"), -1);
}

TEST_F(Romset, Settings)
{
    EXPECT_EQ(resources_set_int("RomsetSourceFile", 0), 0);
    // A refused value leaves the setting as it was, which the read below confirms; v starts at -1
    // so that the 0 must come from the call.
    EXPECT_EQ(resources_set_int("RomsetSourceFile", 2), -1);
    int v = -1;
    resources_get_int("RomsetSourceFile", &v);
    EXPECT_EQ(v, 0);
    const char *s = nullptr;
    resources_get_string("RomsetFileName", &s);
    EXPECT_STREQ(s, "default");
    EXPECT_EQ(resources_set_string("RomsetFileName", "default"), 0); // unchanged is success
    EXPECT_EQ(resources_set_string("RomsetArchiveName", "x.kra"), 0);
    resources_get_string("RomsetArchiveName", &s);
    EXPECT_STREQ(s, "x.kra");
}

} // namespace
