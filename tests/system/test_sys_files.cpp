// Temporary files, running tools with redirected output, and directory listings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "framework/lib.h"
#include "system/sys.h"
#include "support/envguard.h"
#include "support/logcapture.h"
#include "support/argv.h"
#include "support/tempdir.h"

namespace {

// A scratch folder with sub-folders.
struct Scratch {
    // folder must stay declared before dir: members are initialised in declaration order, and
    // dir's initialiser reads folder.
    temp_dir folder;
    std::string dir = folder.str();
    std::string sub(const char *name) const { return folder.make(name).string(); }
};

// A file that cannot be opened gives an empty string, just as an empty file does, so a check that
// must tell them apart needs access() or stat() as well.
std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Cuts before the last slash, so "/tmp/abc" gives "/tmp"; a name without a slash comes back whole,
// as rfind then returns npos.
std::string folder_of(const std::string &path)
{
    return path.substr(0, path.rfind('/'));
}

// args is taken by value, so a test can pass a braced list and the strings live until sys_spawn
// returns. The first one serves both as the program to run and as its argv[0].
int spawn(std::vector<std::string> args, char **out, const char *err)
{
    std::vector<char *> argv = argv_of(args);
    return sys_spawn(argv[0], argv.data(), out, err);
}

} // namespace

TEST(SysTempFiles, FolderPrecedenceTempTmpTmpdir)
{
    Scratch s;
    std::string a = s.sub("a"), b = s.sub("b"), c = s.sub("c");
    // The cases keep bare pointers into a, b and c, so those strings must outlive the table and
    // stay unchanged. A null stands for an unset variable.
    struct { const char *temp, *tmp, *tmpdir; std::string expected; } cases[] = {
        {a.c_str(), b.c_str(), c.c_str(), a},
        {nullptr, b.c_str(), c.c_str(), b},
        {nullptr, nullptr, c.c_str(), c},
        {nullptr, nullptr, nullptr, "/tmp"},
    };
    for (auto &k : cases) {
        EnvGuard g1("temp", k.temp), g2("tmp", k.tmp), g3("TMPDIR", k.tmpdir);
        char *name = sys_tmpnam();
        ASSERT_NE(name, nullptr);
        // Copied before the free because the checks below, and the unlink, still need the name.
        std::string n = name;
        lib_free(name);
        EXPECT_EQ(folder_of(n), k.expected);
        struct stat st;
        ASSERT_EQ(stat(n.c_str(), &st), 0) << "the name must already exist as a file: " << n;
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_size, 0);
        // The mask covers the permission bits of group and others: mode 0600 leaves 0, while 0644
        // would leave 044.
        EXPECT_EQ(st.st_mode & 077, 0u) << "only the owner may read it";
        // In the last case the file lies in /tmp itself, outside the scratch folder, so it has to
        // be removed by hand.
        unlink(n.c_str());
    }
}

TEST(SysTempFiles, NamesAreDistinctAndOpenFileIsReturned)
{
    Scratch s;
    // Setting temp alone is enough, as it wins over tmp and TMPDIR.
    EnvGuard g1("temp", s.dir.c_str());
    std::set<std::string> names;
    for (int i = 0; i < 20; i++) {
        char *n = sys_tmpnam();
        ASSERT_NE(n, nullptr);
        names.insert(n);
        lib_free(n);
    }
    // The set drops duplicates, so a single repeated name would leave fewer than 20.
    EXPECT_EQ(names.size(), 20u);

    char *name = nullptr;
    FILE *f = sys_open_temp_file(&name, "w+b");
    ASSERT_NE(f, nullptr);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(folder_of(name), s.dir);
    EXPECT_EQ(names.count(name), 0u);
    std::fputs("data", f);
    // Closing flushes the buffered text; read back any earlier, the file could still be empty.
    std::fclose(f);
    EXPECT_EQ(slurp(name), "data");
    lib_free(name);
}

TEST(SysTempFiles, MissingFolderGivesNoFileAndLeavesName)
{
    EnvGuard g1("temp", "/nonexistent/sorrel/folder");
    EXPECT_EQ(sys_tmpnam(), nullptr);
    // A marker that is only compared, never followed. Starting from null would not show whether
    // the failing call had stored a null of its own.
    char *name = reinterpret_cast<char *>(0x1);
    EXPECT_EQ(sys_open_temp_file(&name, "wb"), nullptr);
    EXPECT_EQ(name, reinterpret_cast<char *>(0x1));
}

TEST(SysSpawn, RedirectsOutputAndPassesArgumentsLiterally)
{
    Scratch s;
    std::string out = s.dir + "/out.txt";
    std::string err = s.dir + "/err.txt";
    std::string marker = s.dir + "/marker";
    // A name given on entry selects the file to write; a null there asks for a made-up name
    // instead.
    char *outp = out.data();
    // Shell syntax in arguments must reach the program untouched and run nothing.
    int rc = spawn({"printf", "%s|\\n", "a b", "$(touch " + marker + ")", "; touch " + marker, "*", "\"q\"", "'s'"},
                   &outp, err.c_str());
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(outp, out.data());
    // printf repeats its format for each remaining argument, so six arguments give six lines. A
    // shell in between would have expanded the star, dropped the quotes and created the marker.
    EXPECT_EQ(slurp(out), "a b|\n$(touch " + marker + ")|\n; touch " + marker + "|\n*|\n\"q\"|\n's'|\n");
    EXPECT_NE(access(marker.c_str(), F_OK), 0);

    // Standard error goes to its own file; the output file is truncated, not appended.
    rc = spawn({"sh", "-c", "echo to-err >&2; echo x"}, &outp, err.c_str());
    EXPECT_EQ(rc, 0);
    // This output is shorter than the first run's, so leftovers would show both after appending
    // and after overwriting without truncation.
    EXPECT_EQ(slurp(out), "x\n");
    EXPECT_EQ(slurp(err), "to-err\n");
}

TEST(SysSpawn, ExitStatusAndFailures)
{
    // -1 covers death by a signal ($$ is the shell's own process number) as well as a program that
    // cannot be started. A tool that itself exits with 127, the status shells use for a command
    // not found, must keep that number.
    struct { std::vector<std::string> args; int rc; } cases[] = {
        {{"true"}, 0},
        {{"sh", "-c", "exit 3"}, 3},
        {{"sh", "-c", "exit 127"}, 127},
        {{"sh", "-c", "kill -9 $$"}, -1},
        {{"sorrel-no-such-program-xyz"}, -1},
        {{"/nonexistent/prog"}, -1},
    };
    for (auto &c : cases) {
        // Only the sh cases have a third argument, their script, so the size is tested before it
        // is printed.
        EXPECT_EQ(spawn(c.args, nullptr, nullptr), c.rc) << c.args[0] << " " << (c.args.size() > 2 ? c.args[2] : "");
    }
}

TEST(SysSpawn, MadeUpOutputNameIsReturnedEvenWhenToolFails)
{
    Scratch s;
    EnvGuard g1("temp", s.dir.c_str());
    // Null asks sys_spawn to make up the output file and hand back its name, which the caller then
    // frees.
    char *out = nullptr;
    EXPECT_EQ(spawn({"echo", "hello"}, &out, nullptr), 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(folder_of(out), s.dir);
    EXPECT_EQ(slurp(out), "hello\n");
    lib_free(out);

    out = nullptr;
    EXPECT_EQ(spawn({"sorrel-no-such-program-xyz"}, &out, nullptr), -1);
    // The name comes back and its file exists although nothing ran, so a caller has to free the
    // one and clean up the other after a failure too.
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(access(out, F_OK), 0);
    lib_free(out);
}

TEST(SysSpawn, UnopenableRedirectionIsLoggedAndNothingRuns)
{
    Scratch s;
    std::string marker = s.dir + "/ran";
    // The folder "missing" is never created, which is what makes the open fail.
    std::string bad = s.dir + "/missing/out.txt";
    log_lines.clear();
    sys_debug_hook_t old = sys_set_debug_hook(log_capture);

    char *outp = bad.data();
    EXPECT_EQ(spawn({"touch", marker}, &outp, nullptr), -1);
    EXPECT_TRUE(logged("open(\"" + bad + "\") failed: No such file or directory."));
    EXPECT_NE(access(marker.c_str(), F_OK), 0);

    // The second failure logs exactly the same text, so a line left from the first would satisfy
    // the check below by itself.
    log_lines.clear();
    std::string good = s.dir + "/out.txt";
    // Now the output file can be opened and only the error file cannot; the tool must still not
    // start.
    outp = good.data();
    EXPECT_EQ(spawn({"touch", marker}, &outp, bad.c_str()), -1);
    EXPECT_TRUE(logged("open(\"" + bad + "\") failed: No such file or directory."));
    EXPECT_NE(access(marker.c_str(), F_OK), 0);

    // The hook is shared by the whole process, so the previous one is put back for the tests that
    // follow.
    sys_set_debug_hook(old);
}

TEST(SysDir, ListsEveryEntryInOrderThenKeepsEnding)
{
    Scratch s;
    std::ofstream(s.dir + "/a.prg") << "x";
    std::ofstream(s.dir + "/file with space") << "x";
    s.sub("sub");

    sys_dir_t *d = sys_dir_open(s.dir.c_str());
    ASSERT_NE(d, nullptr);
    std::vector<std::string> seen;
    while (sys_dirent_t *e = sys_dir_read(d)) {
        std::string name(e->name);
        EXPECT_EQ(static_cast<size_t>(e->length), name.size());
        seen.push_back(name);
    }
    // In byte order, whatever order the file system keeps.
    EXPECT_EQ(seen, (std::vector<std::string>{".", "..", "a.prg", "file with space", "sub"}));
    // Reading past the end is repeated to show that the end is lasting and does not restart the
    // listing.
    EXPECT_EQ(sys_dir_read(d), nullptr);
    EXPECT_EQ(sys_dir_read(d), nullptr);
    sys_dir_close(d);

    // A missing path and a path to a plain file both give null, so there is nothing to close.
    EXPECT_EQ(sys_dir_open((s.dir + "/nothing").c_str()), nullptr);
    EXPECT_EQ(sys_dir_open((s.dir + "/a.prg").c_str()), nullptr);
}
