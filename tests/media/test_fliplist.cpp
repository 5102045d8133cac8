// Fliplists: reading and writing fliplist files (order, "UNIT" lines, comments, blank lines
// and trailing blanks), stepping forwards and backwards through a ring with the attach of
// each new entry, adding and removing entries, units outside 8-11 refused, files that are
// no fliplist, and the setting FliplistName.
#include <cstdlib>
#include <string>

#include "framework/lib.h"
#include "framework/resources.h"
#include "media/fliplist.h"
#include "system/sys.h"
#include "support/logcapture.h"
#include "support/tempdir.h"
#include "vdrive_fixture.h"

using namespace vdrive_test;

namespace {

std::string read_text(const fs::path &p)
{
    return text_of(file_bytes(p));
}

void write_text(const fs::path &p, const std::string &text)
{
    write_file(p, bytes_of(text));
}

class Fliplist : public ::testing::Test {
protected:
    temp_dir scratch;

    static void SetUpTestSuite()
    {
        static bool registered = false;
        if (!registered) {
            registered = true;
            setenv("XDG_CONFIG_HOME", process_temp_dir("config").c_str(), 1);
            resources_init("C64DTV");
            ASSERT_EQ(file_system_resources_init(), 0);
            ASSERT_EQ(fliplist_resources_init(), 0);
            ASSERT_EQ(resources_set_defaults(), 0);
        }
        disk_image_init();
        vdrive_init();
        serial_device_table_init();
        serial_realdevice_init();
    }

    void SetUp() override
    {
        file_system_init();
        log_lines.clear();
        sys_set_debug_hook(log_capture);
        clear_all();
    }

    void TearDown() override
    {
        sys_set_debug_hook(nullptr);
        clear_all();
        fliplist_free_last_attached();
        file_system_detach_all();
        file_system_shutdown();
    }

    // Empties every ring by loading a file without entries.
    void clear_all()
    {
        const fs::path p = scratch / "clear.kfl";
        write_text(p, "# Kelp fliplist file\n");
        ASSERT_EQ(fliplist_load_list(FLIPLIST_ALL_UNITS, p.c_str(), 0), 0);
    }

    // What the rings hold, as a saved file gives it ("" when all are empty).
    std::string saved(int unit = FLIPLIST_ALL_UNITS)
    {
        const fs::path p = scratch / "saved.kfl";
        fs::remove(p);
        EXPECT_EQ(fliplist_save_list(unit, p.c_str()), 0);
        return fs::exists(p) ? read_text(p) : "";
    }

    fs::path image(const std::string &name)
    {
        const fs::path p = scratch / name;
        format_image(p, DISK_IMAGE_TYPE_D64);
        return p;
    }

    static std::string disk_name(unsigned int unit)
    {
        const char *n = file_system_get_disk_name(unit);
        return n != nullptr ? n : "";
    }
};

// Comments, blank lines and trailing blanks are not entries; "UNIT" lines pick the ring.
// Each ring lists its entries from the current one, the entry read last: a file read and
// written again lists each unit's entries in reverse, and a second round gives the first
// order back.
TEST_F(Fliplist, FileRoundTrip)
{
    const fs::path in = scratch / "in.kfl";
    write_text(in,
               "# Kelp fliplist file\n"
               "\n"
               "# my games\n"
               "UNIT 8\n"
               "/games/a.d64\n"
               "/games/b.d64   \t\n"
               "\n"
               "/games/with space.d64\n"
               "UNIT 10\n"
               "# the second drive\n"
               "/data/x.d81\n"
               "/data/y.d81\n");
    ASSERT_EQ(fliplist_load_list(FLIPLIST_ALL_UNITS, in.c_str(), 0), 0);
    const std::string first = saved();
    EXPECT_EQ(first,
              "# Kelp fliplist file\n"
              "\n"
              "UNIT 8\n"
              "/games/with space.d64\n"
              "/games/b.d64\n"
              "/games/a.d64\n"
              "UNIT 10\n"
              "/data/y.d81\n"
              "/data/x.d81\n");
    EXPECT_TRUE(logged("Fliplist[8] contains:"));
    EXPECT_TRUE(logged("\tUnit 8 /games/with space.d64 (n: /games/b.d64, p:/games/a.d64)"));
    EXPECT_TRUE(logged("Fliplist[9] contains:"));
    EXPECT_TRUE(logged("\tnothing"));

    const fs::path again = scratch / "again.kfl";
    write_text(again, first);
    ASSERT_EQ(fliplist_load_list(FLIPLIST_ALL_UNITS, again.c_str(), 0), 0);
    EXPECT_EQ(saved(),
              "# Kelp fliplist file\n\nUNIT 8\n/games/a.d64\n/games/b.d64\n/games/with space.d64\n"
              "UNIT 10\n/data/x.d81\n/data/y.d81\n");
    // One unit alone.
    EXPECT_EQ(saved(10), "# Kelp fliplist file\n\nUNIT 10\n/data/x.d81\n/data/y.d81\n");

    // Read into one unit, "UNIT" lines are passed over and the other rings stay.
    ASSERT_EQ(fliplist_load_list(9, in.c_str(), 0), 0);
    EXPECT_EQ(saved(9), "# Kelp fliplist file\n\nUNIT 9\n/data/y.d81\n/data/x.d81\n/games/with space.d64\n"
                        "/games/b.d64\n/games/a.d64\n");
    EXPECT_NE(saved(8), "");
}

// Stepping forwards from the head of the ring C, B, A (read from a file listing A, B, C)
// attaches B; each step attaches the new current entry, round the ring both ways. A step
// whose attach fails stays taken.
TEST_F(Fliplist, SteppingAttachesTheNewCurrentEntry)
{
    const fs::path a = image("a.d64"), b = image("b.d64"), c = image("c.d64");
    const fs::path list = scratch / "abc.kfl";
    write_text(list, "# Kelp fliplist file\nUNIT 8\n" + a.string() + "\n" + b.string() + "\n" + c.string() + "\n");
    ASSERT_EQ(fliplist_load_list(FLIPLIST_ALL_UNITS, list.c_str(), 1), 0);
    EXPECT_EQ(disk_name(8), b.string());
    const struct {
        int direction;
        const fs::path &attached;
    } steps[] = { { 1, a }, { 1, c }, { 1, b }, { 0, c }, { 0, a }, { 0, b } };
    for (const auto &s : steps) {
        fliplist_attach_head(8, s.direction);
        EXPECT_EQ(disk_name(8), s.attached.string()) << s.direction;
    }

    // Ring M, Y, X from a file listing X, Y and a missing M: the step onto M fails and the
    // unit keeps X, but the next step starts from M.
    const fs::path x = image("x.d64"), y = image("y.d64");
    const fs::path other = scratch / "xym.kfl";
    write_text(other, "# Kelp fliplist file\nUNIT 9\n" + x.string() + "\n" + y.string() + "\n" +
                          (scratch / "missing.d64").string() + "\n");
    ASSERT_EQ(fliplist_load_list(FLIPLIST_ALL_UNITS, other.c_str(), 0), 0);
    EXPECT_EQ(disk_name(9), "");
    fliplist_attach_head(9, 1);
    EXPECT_EQ(disk_name(9), y.string());
    fliplist_attach_head(9, 1);
    EXPECT_EQ(disk_name(9), x.string());
    fliplist_attach_head(9, 1);
    EXPECT_EQ(disk_name(9), x.string());
    fliplist_attach_head(9, 1);
    EXPECT_EQ(disk_name(9), y.string());
}

// Adding the image attached last (twice gives two entries), removing the current entry down
// to an empty ring, which steps to nothing; saving empty rings writes no file.
TEST_F(Fliplist, AddAndRemove)
{
    const fs::path x = image("x.d64"), y = image("y.d64");
    ASSERT_EQ(file_system_attach_disk(9, x.c_str()), 0);
    fliplist_add_last_attached();
    fliplist_add_last_attached();
    ASSERT_EQ(file_system_attach_disk(9, y.c_str()), 0);
    fliplist_add_last_attached();
    EXPECT_TRUE(logged("Adding `" + y.string() + "' to fliplist[9]"));
    EXPECT_EQ(saved(9), "# Kelp fliplist file\n\nUNIT 9\n" + y.string() + "\n" + x.string() + "\n" + x.string() + "\n");

    fliplist_remove(9, nullptr);
    EXPECT_TRUE(logged("Removing `" + y.string() + "' from fliplist[9]"));
    EXPECT_EQ(saved(9), "# Kelp fliplist file\n\nUNIT 9\n" + x.string() + "\n" + x.string() + "\n");
    fliplist_remove(9, nullptr);
    fliplist_remove(9, nullptr);
    EXPECT_EQ(saved(), "");
    fliplist_remove(9, nullptr);  // nothing left: nothing happens
    log_lines.clear();
    fliplist_attach_head(9, 1);
    EXPECT_TRUE(log_lines.empty());
    EXPECT_EQ(disk_name(9), y.string());

    // A save with every ring empty writes nothing and succeeds.
    const fs::path none = scratch / "none.kfl";
    EXPECT_EQ(fliplist_save_list(FLIPLIST_ALL_UNITS, none.c_str()), 0);
    EXPECT_FALSE(fs::exists(none));
    // A file that cannot be made is an error; nothing is left behind.
    ASSERT_EQ(file_system_attach_disk(8, x.c_str()), 0);
    fliplist_add_last_attached();
    EXPECT_EQ(fliplist_save_list(8, (scratch / "no" / "such.kfl").c_str()), -1);
}

// Units outside 8-11 are refused with a log line, in a file and at every entry point; an
// empty file read for all units leaves no unit remembered, so adding the image attached
// last afterwards is refused too.
TEST_F(Fliplist, BadUnitsAreRefused)
{
    const fs::path p = scratch / "units.kfl";
    write_text(p,
               "# Kelp fliplist file\n"
               "UNIT 12\n/lost/one.d64\n"
               "UNIT 7\n/lost/two.d64\n"
               "UNIT x\n/lost/three.d64\n"
               "UNIT 11\n/kept.d64\n"
               "UNIT 4000000000\n/lost/four.d64\n");
    ASSERT_EQ(fliplist_load_list(FLIPLIST_ALL_UNITS, p.c_str(), 0), 0);
    EXPECT_TRUE(logged("unit 12 is not a disk unit 8-11"));
    EXPECT_TRUE(logged("unit 7 is not a disk unit 8-11"));
    EXPECT_TRUE(logged("unit 0 is not a disk unit 8-11"));
    EXPECT_TRUE(logged("unit 4000000000 is not a disk unit 8-11"));
    EXPECT_EQ(saved(), "# Kelp fliplist file\n\nUNIT 11\n/kept.d64\n");

    for (int unit : { -2, 7, 12, 100 }) {
        log_lines.clear();
        fliplist_remove(unit, nullptr);
        fliplist_attach_head(unit, 1);
        fliplist_log_contents(unit);
        EXPECT_EQ(fliplist_save_list(unit, (scratch / "bad.kfl").c_str()), -1);
        EXPECT_EQ(fliplist_load_list(unit, p.c_str(), 0), -1);
        EXPECT_TRUE(logged("unit " + std::to_string(unit) + " is not a disk unit 8-11")) << unit;
    }
    EXPECT_FALSE(fs::exists(scratch / "bad.kfl"));

    const fs::path x = image("x.d64");
    ASSERT_EQ(file_system_attach_disk(8, x.c_str()), 0);
    clear_all();  // no "UNIT" line and no entry: no unit
    log_lines.clear();
    fliplist_add_last_attached();
    EXPECT_TRUE(logged("unit -1 is not a disk unit 8-11"));
    EXPECT_EQ(saved(), "");
}

// Entries before any "UNIT" line, read for all units, go to unit 8 with one log line.
TEST_F(Fliplist, EntriesWithoutUnitGoToUnit8)
{
    const fs::path p = scratch / "plain.kfl";
    write_text(p, "# Kelp fliplist file\n/a.d64\n/b.d64\n");
    ASSERT_EQ(fliplist_load_list(FLIPLIST_ALL_UNITS, p.c_str(), 0), 0);
    int inconsistent = 0;
    for (const std::string &l : log_lines) {
        inconsistent += l.find("Fliplist has inconsistent view for unit, assuming 8.") != std::string::npos;
    }
    EXPECT_EQ(inconsistent, 1);
    EXPECT_EQ(saved(), "# Kelp fliplist file\n\nUNIT 8\n/b.d64\n/a.d64\n");
}

// A file that is no fliplist, a missing file and no name: -1, the rings as they were.
TEST_F(Fliplist, FilesThatAreNoFliplistChangeNothing)
{
    const fs::path good = scratch / "good.kfl";
    write_text(good, "# Kelp fliplist file\nUNIT 9\n/keep.d64\n");
    ASSERT_EQ(fliplist_load_list(FLIPLIST_ALL_UNITS, good.c_str(), 0), 0);
    const std::string before = saved();

    const fs::path wrong = scratch / "wrong.kfl";
    write_text(wrong, "# Some other file\nUNIT 8\n/x.d64\n");
    const fs::path empty = scratch / "empty.kfl";
    write_text(empty, "");
    for (const fs::path &p : { wrong, empty, scratch / "missing.kfl" }) {
        EXPECT_EQ(fliplist_load_list(FLIPLIST_ALL_UNITS, p.c_str(), 1), -1) << p;
        EXPECT_EQ(saved(), before) << p;
    }
    EXPECT_TRUE(logged("File " + wrong.string() + " is not a fliplist file"));
    EXPECT_EQ(fliplist_load_list(FLIPLIST_ALL_UNITS, "", 0), -1);
    EXPECT_EQ(fliplist_load_list(FLIPLIST_ALL_UNITS, nullptr, 0), -1);
    EXPECT_EQ(saved(), before);
}

// FliplistName loads its file into all rings when it changes, not when it is set to the
// value it has; its factory value is the file in the settings folder.
TEST_F(Fliplist, SettingLoadsTheFile)
{
    const char *value = nullptr;
    ASSERT_EQ(resources_get_string("FliplistName", &value), 0);
    EXPECT_EQ(std::string(value), std::string(std::getenv("XDG_CONFIG_HOME")) + "/sorrel/fliplist-C64DTV.kfl");

    const fs::path p = scratch / "set.kfl";
    write_text(p, "# Kelp fliplist file\nUNIT 10\n/one.d64\n");
    ASSERT_EQ(resources_set_string("FliplistName", p.c_str()), 0);
    EXPECT_EQ(saved(), "# Kelp fliplist file\n\nUNIT 10\n/one.d64\n");

    clear_all();
    ASSERT_EQ(resources_set_string("FliplistName", p.c_str()), 0);
    EXPECT_EQ(saved(), "");
    ASSERT_EQ(resources_set_string("FliplistName", (scratch / "missing.kfl").c_str()), 0);
    EXPECT_EQ(saved(), "");
}

} // namespace
