// System files: the search along "Directory" with "$$" for the machine's default folders,
// names given as paths, and ROM loading with its size rules.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <filesystem>
#include <unistd.h>
#include <vector>

#include "framework/cmdline.h"
#include "framework/lib.h"
#include "framework/resources.h"
#include "framework/sysfile.h"
#include "system/sys.h"
#include "support/logcapture.h"
#include "support/argv.h"
#include "support/tempdir.h"

namespace {

// The platform keeps the default folders from its first call, so the data folder is
// chosen before any test runs, in a scratch folder of this process.
temp_dir scratch;
// Objects of one source file are constructed in the order they are declared, so scratch exists
// before base reads it, and base before data_home uses it.
const std::string base = scratch.str();

// The work is done in the constructor of a global object, which puts it before main and so before
// the first call into the platform code.
struct set_data_home {
    set_data_home()
    {
        // The three folders under data/sorrel are the ones "$$" is expected to stand for; a and b
        // are used by the tests as folders of their own.
        for (const char *sub : { "data/sorrel/C64DTV", "data/sorrel/DRIVES", "data/sorrel/PRINTER", "a", "b" }) {
            scratch.make(sub);
        }
        setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
    }
} data_home;

// Byte i of the file is (first + i) modulo 256. The value found in a loaded buffer therefore tells
// which file position it came from: with first 0, a 2 at the start means two bytes were skipped.
void write_bytes(const std::string &path, size_t n, int first = 0)
{
    std::ofstream out(path, std::ios::binary);
    for (size_t i = 0; i < n; i++) {
        out.put(static_cast<char>((first + static_cast<int>(i)) & 0xff));
    }
}

// The path handed back belongs to the caller and is released with lib_free after copying. A failed
// search becomes the text "(none)", so both outcomes can be compared as strings.
std::string locate(const char *name)
{
    char *p = nullptr;
    if (sysfile_locate(name, &p) < 0) {
        return "(none)";
    }
    std::string s = p;
    lib_free(p);
    return s;
}

// Each test starts with fresh resources, options and search path. The resource and command-line
// tables are set up before sysfile registers its entries in them, and resources_set_defaults comes
// last because it can only set what is registered.
class Sysfile : public ::testing::Test {
protected:
    sys_debug_hook_t old_hook = nullptr;
    void SetUp() override
    {
        // Both the emptied list and the hook come before the set-up calls, so lines from an
        // earlier test cannot satisfy a check.
        log_lines.clear();
        old_hook = sys_set_debug_hook(log_capture);
        resources_init("C64DTV");
        cmdline_init();
        sysfile_init("C64DTV");
        ASSERT_EQ(sysfile_resources_init(), 0);
        ASSERT_EQ(sysfile_cmdline_options_init(), 0);
        ASSERT_EQ(resources_set_defaults(), 0);
    }
    void TearDown() override
    {
        sysfile_resources_shutdown();
        sysfile_shutdown();
        cmdline_shutdown();
        resources_shutdown();
        sys_set_debug_hook(old_hook);
    }
};

TEST_F(Sysfile, DefaultFoldersAreSearchedInOrder)
{
    const std::string data = base + "/data/sorrel/";
    // The files appear in the reverse of the search order, PRINTER, DRIVES, then C64DTV. Each new
    // one must hide the one before, which proves the order and not just that every folder is
    // searched.
    write_bytes(data + "PRINTER/order.bin", 1);
    EXPECT_EQ(locate("order.bin"), data + "PRINTER/order.bin");
    write_bytes(data + "DRIVES/order.bin", 1);
    EXPECT_EQ(locate("order.bin"), data + "DRIVES/order.bin");
    write_bytes(data + "C64DTV/order.bin", 1);
    EXPECT_EQ(locate("order.bin"), data + "C64DTV/order.bin");
    EXPECT_EQ(locate("nothere.bin"), "(none)");
    // The defaults continue with the program's folder and the system-wide one.
    const std::string path = sysfile_search_path();
    // A find result of 0 means the path begins with these three folders, in this order.
    EXPECT_EQ(path.find(data + "C64DTV:" + data + "DRIVES:" + data + "PRINTER:"), 0u);
    EXPECT_NE(path.find("/usr/share/sorrel/C64DTV"), std::string::npos);
}

TEST_F(Sysfile, RelativeEntriesFollowTheCurrentFolderWhenSet)
{
    // With a null buffer getcwd allocates the string with malloc, so it goes back through
    // std::free and not lib_free.
    char *old = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(base.c_str()), 0);
    // Four entries in one value: "a" is relative and gains the current folder, "/abs/x" stays as
    // it is, the empty one becomes the current folder with a slash, and "$$" expands to the
    // default folders.
    EXPECT_EQ(resources_set_string("Directory", "a:/abs/x::$$"), 0);
    // Leaving the folder before the path is read shows that the entries were made absolute when
    // the value was set.
    ASSERT_EQ(chdir(old), 0);
    std::free(old);
    std::string path = sysfile_search_path();
    EXPECT_EQ(path.find(base + "/a:/abs/x:" + base + "/:" + base + "/data/sorrel/C64DTV:"), 0u) << path;

    write_bytes(base + "/a/rel.bin", 1);
    EXPECT_EQ(locate("rel.bin"), base + "/a/rel.bin"); // found although the folder changed since

    // Setting the value it already has is no failure.
    EXPECT_EQ(resources_set_string("Directory", "a:/abs/x::$$"), 0);
}

TEST_F(Sysfile, OptionSetsTheSearchPath)
{
    std::vector<std::string> store = { "sorrel", "-directory", base + "/b" };
    std::vector<char *> argv = argv_of(store);
    int argc = 3;
    ASSERT_EQ(cmdline_parse(&argc, argv.data()), 0);
    EXPECT_STREQ(sysfile_search_path(), (base + "/b").c_str());
    write_bytes(base + "/b/opt.bin", 1);
    EXPECT_EQ(locate("opt.bin"), base + "/b/opt.bin");
    // The option replaced the whole path and its value has no "$$", so a file of the same name in
    // a changes nothing.
    write_bytes(base + "/a/opt.bin", 1);
    EXPECT_EQ(locate("opt.bin"), base + "/b/opt.bin");
}

TEST_F(Sysfile, NamesWithASlashAreUsedAsPaths)
{
    // The double slash collapses, "." is dropped and "z/.." cancels out, which leaves /x/y/w. The
    // search path is ignored because the name contains a slash.
    char *p = hostfs_find_in_path("/x//y/./z/../w", "/ignored", 4);
    EXPECT_STREQ(p, "/x/y/w"); // not tested for existence
    lib_free(p);
    // At the root ".." has nowhere to go and is dropped.
    p = hostfs_find_in_path("/../a", nullptr, 4);
    EXPECT_STREQ(p, "/a");
    lib_free(p);
    char *cwd = getcwd(nullptr, 0);
    // A relative name with a slash is taken from the current folder, even without a search path.
    p = hostfs_find_in_path("sub/./f.bin", nullptr, 4);
    EXPECT_EQ(std::string(p), std::string(cwd) + "/sub/f.bin");
    lib_free(p);
    std::free(cwd);
    p = hostfs_find_in_path(("/" + std::string(300, 'n') + "/f").c_str(), nullptr, 4);
    EXPECT_EQ(p, nullptr); // too long for the path buffer
    EXPECT_EQ(hostfs_find_in_path("plain", nullptr, 4), nullptr);

    // Opening a missing path fails quietly.
    char *full = reinterpret_cast<char *>(1);
    EXPECT_EQ(sysfile_open((base + "/a/missing.bin").c_str(), &full, "r"), nullptr);
    EXPECT_EQ(full, nullptr);
    EXPECT_TRUE(log_lines.empty());
    write_bytes(base + "/a/direct.bin", 4);
    FILE *f = sysfile_open((base + "/a/../a/direct.bin").c_str(), &full, "rt");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_STREQ(full, (base + "/a/direct.bin").c_str());
    lib_free(full);
}

TEST_F(Sysfile, MissingName)
{
    // An empty name is logged as an error, unlike a file that simply is not there.
    EXPECT_EQ(sysfile_open("", nullptr, "r"), nullptr);
    EXPECT_TRUE(logged("Missing name for system file."));
    uint8_t buf[4];
    EXPECT_EQ(sysfile_load(nullptr, buf, 4, 4), -1);
}

TEST_F(Sysfile, RomSizeRules)
{
    ASSERT_EQ(resources_set_string("Directory", (base + "/a").c_str()), 0);
    struct {
        const char *name;
        size_t size;
        int min, max;
        int result;
        // A file shorter than max but at least min is placed at the end of the buffer: half.bin
        // lands at 32768 - 16384 = 16384, small.bin at 4096 - 3584 = 512.
        size_t offset;      // where the first byte kept lands in the buffer
        // Only plus2.bin starts with 2, since its first two bytes are removed. long.bin is 808
        // bytes over, so its end is cut and it still starts with 0.
        int first;          // value of that byte
        const char *message;
    } cases[] = {
        { "exact.bin", 8192, 8192, 8192, 8192, 0, 0, nullptr },
        { "plus2.bin", 8194, 8192, 8192, 8192, 0, 2, "ROM `%s': two bytes too large - removing assumed start address." },
        { "short.bin", 8191, 8192, 8192, -1, 0, 0, "ROM %s: short file." },
        { "long.bin", 9000, 8192, 8192, 8192, 0, 0, "ROM `%s': long file, discarding end." },
        { "half.bin", 16384, 16384, 32768, 16384, 16384, 0, nullptr },
        { "small.bin", 3584, 3584, 4096, 3584, 512, 0, nullptr },
    };
    for (auto &c : cases) {
        log_lines.clear();
        std::string path = base + "/a/" + c.name;
        write_bytes(path, c.size);
        // Eight spare bytes and the filler 0xee reveal writes past max or into the gap before the
        // data.
        std::vector<uint8_t> buf(static_cast<size_t>(c.max) + 8, 0xee);
        EXPECT_EQ(sysfile_load(c.name, buf.data(), c.min, c.max), c.result) << c.name;
        EXPECT_TRUE(logged("Loading system file `" + path + "'.")) << c.name;
        if (c.message != nullptr) {
            char msg[512];
            std::snprintf(msg, sizeof msg, c.message, path.c_str());
            EXPECT_TRUE(logged(msg)) << c.name;
        }
        if (c.result > 0) {
            EXPECT_EQ(buf[c.offset], c.first) << c.name;
            EXPECT_EQ(buf[c.offset + 1], c.first + 1) << c.name;
            EXPECT_EQ(buf[static_cast<size_t>(c.max)], 0xee) << c.name; // nothing beyond the maximum
            if (c.offset > 0) {
                EXPECT_EQ(buf[c.offset - 1], 0xee) << c.name;
            }
        }
    }
    uint8_t b[8];
    EXPECT_EQ(sysfile_load("notfound.bin", b, 8, 8), -1);
}

} // namespace
