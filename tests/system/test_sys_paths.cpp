// Program name, path tests, backup and gzip names, quoting, configuration and system-file paths.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "framework/lib.h"
#include "system/sys.h"
#include "support/envguard.h"
#include "support/tempdir.h"

namespace {

// Takes over a string the library allocated: copies it, frees it and returns the copy. Null
// becomes "<null>", so an unexpected null shows up as a failed comparison and not as a crash in
// std::string.
std::string take(char *s)
{
    std::string r = s != nullptr ? s : "<null>";
    lib_free(s);
    return r;
}

// A path that cannot be examined counts as no folder; st is read only after stat has succeeded and
// filled it.
bool is_dir(const std::string &p)
{
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

TEST(SysPaths, ProgramNameIsFilePartCutAtFirstDot)
{
    // The folder part goes first and the cut at the dot comes after: "/emu/x.prog.exe" becomes
    // "x.prog.exe", then "x". The leading dot of "./bin/sorrel" therefore does no harm.
    struct { const char *argv0, *name; } cases[] = {
        {"/emu/x.prog.exe", "x"},
        {"/emu/prog", "prog"},
        {"prog", "prog"},
        {"./bin/sorrel", "sorrel"},
    };
    for (auto &c : cases) {
        char *argv[] = {const_cast<char *>(c.argv0), nullptr};
        int argc = 1;
        EXPECT_EQ(sys_startup(&argc, argv), 0);
        EXPECT_EQ(take(sys_program_name()), c.name) << c.argv0;
        // Each startup is paired with a shutdown, so the next case starts afresh with its own
        // argv[0].
        sys_shutdown();
    }
}

TEST(SysPaths, BootPathIsExecutableFolder)
{
    EXPECT_EQ(std::string(sys_boot_path()), std::string(SORREL_BIN_DIR));
}

TEST(SysPaths, PathIsRelativeOnlyLeadingSlashIsAbsolute)
{
    // Null counts as not relative, unlike the empty string in the table, which is relative.
    EXPECT_EQ(sys_path_is_relative(nullptr), 0);
    struct { const char *path; int rel; } cases[] = {
        {"/foo", 0}, {"/", 0}, {"foo/bar", 1}, {"", 1}, {"C:foo", 1}, {"\\foo", 1}, {"./x", 1}, {"~/x", 1},
    };
    for (auto &c : cases) {
        EXPECT_EQ(sys_path_is_relative(c.path), c.rel) << c.path;
    }
}

TEST(SysPaths, BackupNameReplacesLastCharacter)
{
    // The length stays the same: the eight characters of "kelp.ini" become "kelp.in" plus a tilde.
    // An empty name has no character to replace and stays empty.
    EXPECT_EQ(take(sys_backup_file_name("kelp.ini")), "kelp.in~");
    EXPECT_EQ(take(sys_backup_file_name("a")), "~");
    EXPECT_EQ(take(sys_backup_file_name("")), "");
    // Compared directly, since take() would turn the null into text.
    EXPECT_EQ(sys_backup_file_name(nullptr), nullptr);
}

TEST(SysPaths, GzipNameTest)
{
    // Case does not matter, but the ending needs its dot and at least one character before it:
    // "x.z" passes, while ".z" and "abcz" do not. The ending may also be three characters long
    // with a final z, as in "disk.d6z".
    struct { const char *name; int gz; } cases[] = {
        {"a.gz", 1}, {".gz", 0}, {"x.z", 1}, {"X.Z", 1}, {"A.GZ", 1}, {"disk.d6z", 1}, {"disk.D6Z", 1},
        {"abcz", 0}, {"z", 0}, {".z", 0}, {"a.gzx", 0}, {"file.d64", 0}, {"", 0},
    };
    for (auto &c : cases) {
        EXPECT_EQ(sys_file_is_gzip(c.name), c.gz) << c.name;
    }
    EXPECT_EQ(sys_file_is_gzip(nullptr), 0);
}

TEST(SysPaths, QuotingAndExpansion)
{
    EXPECT_EQ(take(sys_quote_string("a b")), "\"a b\"");
    EXPECT_EQ(take(sys_quote_path("/x y/z")), "\"/x y/z\"");
    char *out = nullptr;
    EXPECT_EQ(sys_expand_path(&out, "~/x"), 0);
    // The tilde is kept as it is and not replaced by the home folder; the result is a new string
    // that the caller frees.
    EXPECT_EQ(take(out), "~/x");
}

TEST(SysPaths, ConfigurationFolderFollowsXdgThenHome)
{
    temp_dir scratch;
    const std::string root = scratch.str();
    {
        EnvGuard xdg("XDG_CONFIG_HOME", (root + "/xdg").c_str());
        // Shutdown comes after the variable is set, so that the folder is worked out again from
        // the new value and not kept from an earlier test.
        sys_shutdown();
        EXPECT_EQ(take(sys_default_resource_file_name()), root + "/xdg/sorrel/kelp.ini");
        // This has to be checked before the save name is asked for, because that call creates the
        // folder.
        EXPECT_FALSE(is_dir(root + "/xdg/sorrel")) << "reading the name must not create the folder";
        EXPECT_EQ(take(sys_default_save_resource_file_name()), root + "/xdg/sorrel/kelp.ini");
        EXPECT_TRUE(is_dir(root + "/xdg/sorrel"));
        EXPECT_EQ(take(sys_default_fliplist_name()), root + "/xdg/sorrel/fliplist-C64DTV.kfl");
    }
    // Unset and relative values both fall back to ~/.config.
    for (const char *value : {static_cast<const char *>(nullptr), "relative/dir"}) {
        EnvGuard xdg("XDG_CONFIG_HOME", value);
        EnvGuard home("HOME", (root + "/home").c_str());
        sys_shutdown();
        // Compared without take(): this string is not the caller's to free.
        EXPECT_STREQ(sys_config_dir(), (root + "/home/.config/sorrel").c_str());
        // The test never creates the home folder itself, so on the first pass the log can only
        // open if the library makes the whole chain down to .config/sorrel.
        FILE *log = sys_open_default_log_file();
        ASSERT_NE(log, nullptr);
        std::fputs("line\n", log);
        std::fclose(log);
        EXPECT_EQ(access((root + "/home/.config/sorrel/kelp.log").c_str(), R_OK), 0);
    }
    // Drops what was derived from the scratch folder before that folder goes.
    sys_shutdown();
}

TEST(SysPaths, SysfilePathListsDataBootAndShareWithMachineFolders)
{
    EnvGuard xdg("XDG_DATA_HOME", "/data/home");
    sys_shutdown();
    std::string boot = SORREL_BIN_DIR;
    // Three roots in order of preference, the user's data, the program's folder and the shared
    // one, each with the machine's folder, DRIVES and PRINTER: nine entries joined by colons.
    std::string expected = "/data/home/sorrel/C64DTV:/data/home/sorrel/DRIVES:/data/home/sorrel/PRINTER:" +
                           boot + "/C64DTV:" + boot + "/DRIVES:" + boot + "/PRINTER:" +
                           "/usr/share/sorrel/C64DTV:/usr/share/sorrel/DRIVES:/usr/share/sorrel/PRINTER";
    EXPECT_EQ(std::string(sys_default_sysfile_path("C64DTV")), expected);
    // Built once: a later call keeps the first machine's path.
    EXPECT_EQ(std::string(sys_default_sysfile_path("OTHER")), expected);

    EnvGuard unset("XDG_DATA_HOME", nullptr);
    EnvGuard home("HOME", "/h");
    // Without this the path built above for /data/home would be returned again.
    sys_shutdown();
    std::string path = sys_default_sysfile_path("C64DTV");
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(path.rfind("/h/.local/share/sorrel/C64DTV:", 0), 0u) << path;
    sys_shutdown();
}
