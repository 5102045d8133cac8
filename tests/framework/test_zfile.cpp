// Compressed-file layer: gzip read and write-back, bzip2 through the bzip2 program, zip
// archives through unzip, zipcode, lynx and TZX through outside tools (fake scripts here),
// missing tools, hostile archive member names and the zipcode sector decoder.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "framework/zfile.h"
#include "system/sys.h"
#include "support/envguard.h"
#include "support/logcapture.h"
#include "support/process.h"
#include "support/tempdir.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty string, not an error. The tool test relies on this:
// a log that no fake has written compares equal to "".
std::string read_text(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_text(const fs::path &p, const std::string &data)
{
    std::ofstream out(p, std::ios::binary);
    out.write(data.data(), (std::streamsize)data.size());
}

// Reads from the current position to the end and leaves the stream open, because the callers still
// have to hand it to zfile_close and check the result.
std::string read_stream(FILE *f)
{
    std::string s;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) {
        s.append(buf, n);
    }
    return s;
}

std::string gunzip(const fs::path &p)
{
    gzFile g = gzopen(p.c_str(), "rb");
    std::string s;
    char buf[512];
    int n;
    // gzread gives 0 at the end and -1 on damaged data. Both end the loop, so a broken file shows
    // up as text that is too short in the caller's comparison.
    while ((n = gzread(g, buf, sizeof buf)) > 0) {
        s.append(buf, (size_t)n);
    }
    gzclose(g);
    return s;
}

// Appends the low byte first, as zip headers need it on any host: 0x031e becomes the bytes 1e 03.
// Bits above the sixteenth are dropped.
void put16(std::string &s, unsigned v)
{
    s += (char)(v & 0xff);
    s += (char)((v >> 8) & 0xff);
}

void put32(std::string &s, uint32_t v)
{
    put16(s, v & 0xffff);
    put16(s, v >> 16);
}

// A zip archive with stored (uncompressed) members.
std::string make_zip(const std::vector<std::pair<std::string, std::string>> &members)
{
    std::string out, central;
    for (const auto &[name, data] : members) {
        uint32_t crc = (uint32_t)crc32(0, (const Bytef *)data.data(), (uInt)data.size());
        // Taken before anything of this member is appended, so it is the position of the member's
        // local header. The central record below must repeat exactly this value for unzip to find
        // the data.
        uint32_t offset = (uint32_t)out.size();
        put32(out, 0x04034b50);
        put16(out, 10);
        put16(out, 0);
        put16(out, 0);
        put16(out, 0);
        put16(out, 0x21);
        put32(out, crc);
        // The size is written twice, as packed and as unpacked length. The two are equal because
        // the members are stored without compression.
        put32(out, (uint32_t)data.size());
        put32(out, (uint32_t)data.size());
        put16(out, (unsigned)name.size());
        put16(out, 0);
        out += name;
        out += data;

        // The matching directory entry grows in a string of its own, since the zip directory has
        // to follow the data of the last member. Its checksum, sizes and name must agree with the
        // local header above.
        put32(central, 0x02014b50);
        put16(central, 0x031e);
        put16(central, 10);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0x21);
        put32(central, crc);
        put32(central, (uint32_t)data.size());
        put32(central, (uint32_t)data.size());
        put16(central, (unsigned)name.size());
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        // The upper half of this field carries the Unix file mode; octal 100644 is a regular file
        // with rw-r--r--.
        put32(central, 0100644u << 16);
        put32(central, offset);
        central += name;
    }
    // Has to be read before the directory is appended, because the end record must point to the
    // directory's start and not to its end.
    uint32_t cd_offset = (uint32_t)out.size();
    out += central;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    // The member count appears twice, for this volume and for the whole archive. They are the same
    // in an archive of one volume.
    put16(out, (unsigned)members.size());
    put16(out, (unsigned)members.size());
    put32(out, (uint32_t)central.size());
    put32(out, cd_offset);
    put16(out, 0);
    return out;
}

// Zipcode part 1: a 4-byte header and 20 filled sector records of track 1.
std::string make_zipcode(bool repeat_a_sector)
{
    std::string s = "\x00\x04\x00\x00";
    s = std::string(4, '\0');
    for (int sec = 0; sec < 20; sec++) {
        s += (char)0x41;
        // With repeat_a_sector the last record names sector 3 a second time, so the track still
        // has 20 records but sector 19 is absent and sector 3 is doubled.
        s += (char)((repeat_a_sector && sec == 19) ? 3 : sec);
        // The single data byte of a filled record: each sector is filled with its position in the
        // sequence.
        s += (char)sec;
    }
    return s;
}

// Fixture that gives each test its own scratch folder, with separate folders for temporary copies
// and fake tools. The members are initialised in the order they are declared, so the folders must
// stay above the guards that take their paths.
class ZfileTest : public ::testing::Test {
protected:
    temp_dir scratch;
    fs::path dir = scratch.path(), tmpdir = scratch.make("tmp"), bindir = scratch.make("bin");
    // The layer's temporary copies go to TMPDIR; tools are looked up on PATH, the fakes first.
    EnvGuard no_temp{ "temp", nullptr }, no_tmp{ "tmp", nullptr }, tmp_folder{ "TMPDIR", tmpdir.c_str() };
    // The argument is built before the guard's constructor runs, so system_path() still sees the
    // outer PATH. The real tools thus stay reachable behind the fakes.
    EnvGuard path_with_fakes{ "PATH", (bindir.string() + ":" + system_path()).c_str() };

    static std::string system_path()
    {
        const char *p = getenv("PATH");
        return p ? p : "/usr/bin:/bin";
    }

    void SetUp() override
    {
        // Emptied before the hook is set, so that logged() cannot match a message left by an
        // earlier test.
        log_lines.clear();
        sys_set_debug_hook(log_capture);
    }

    void TearDown() override { sys_set_debug_hook(nullptr); }

    std::string path(const std::string &name) { return (dir / name).string(); }

    // Puts a shell script into bindir, where it hides an installed program of the same name. The
    // chmod is needed because a newly written file is not executable.
    void fake_tool(const std::string &name, const std::string &body)
    {
        fs::path p = bindir / name;
        write_text(p, "#!/bin/sh\n" + body);
        chmod(p.c_str(), 0755);
    }

    // Counts the entries of the temporary folder; a default-made directory_iterator is the end.
    // The tests expect 1 while an unpacked stream is open and 0 after a successful close.
    size_t temp_files() { return (size_t)std::distance(fs::directory_iterator(tmpdir), fs::directory_iterator()); }
};

// Before its first open the layer refuses every close with EBADF and leaves the stream
// open. Only a process that has opened nothing shows that, so the case runs this program
// again with SORREL_ZFILE_CLOSE_PROBE set: the probe answers before main, prints what the
// close gave and ends the process.
const bool close_probe = [] {
    // Without the variable the lambda returns at once and the tests run as usual. With it the
    // process ends inside this initialiser, so no test starts in the second process.
    if (std::getenv("SORREL_ZFILE_CLOSE_PROBE") == nullptr) {
        return false;
    }
    FILE *f = tmpfile();
    errno = 0;
    // -2 marks a failed tmpfile(), to keep it apart from the -1 of a refused close.
    int r = f != nullptr ? zfile_close(f) : -2;
    // Saved at once, because the fclose and printf below may change errno.
    int e = errno;
    // A stream the close refused is still open; one it closed must not be closed twice.
    int still_open = r == -1 ? (fclose(f) == 0 ? 1 : 0) : 0;
    std::printf("close %d errno %s open %d\n", r, e == EBADF ? "EBADF" : std::to_string(e).c_str(), still_open);
    // _exit does not flush stdio buffers, so without this the parent would read an empty output.
    std::fflush(stdout);
    _exit(0);
}();

TEST(ZfileBeforeUse, CloseBeforeAnyOpenIsBadFile)
{
    // /proc/self/exe leads to the running test binary, so the child is this same program wherever
    // it was built.
    program_result r = run_program({ "/proc/self/exe" }, 30000, { "SORREL_ZFILE_CLOSE_PROBE=1" });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "close -1 errno EBADF open 1\n");
}

TEST_F(ZfileTest, PlainFilesOpenAsTheyAre)
{
    write_text(path("plain.d64"), "PLAIN");
    FILE *f = zfile_open(path("plain.d64").c_str(), "r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(read_stream(f), "PLAIN");
    EXPECT_EQ(zfile_close(f), 0);
    EXPECT_EQ(zfile_open("", "r"), nullptr);
    EXPECT_EQ(zfile_open(nullptr, "r"), nullptr);
    EXPECT_EQ(zfile_open(path("missing.d64").c_str(), "r"), nullptr);
    // Writing needs an existing, writable file.
    EXPECT_EQ(zfile_open(path("missing.d64").c_str(), "r+"), nullptr);

    // A stream the layer did not hand out is closed plainly.
    FILE *other = fopen(path("plain.d64").c_str(), "r");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(zfile_close(other), 0);
    EXPECT_EQ(temp_files(), 0u);
}

TEST_F(ZfileTest, GzipIsReadThroughATemporaryCopy)
{
    // Far larger than the 512-byte buffer of read_stream, so the comparison covers many reads and
    // not just one block.
    std::string image(174848, '\0');
    for (size_t i = 0; i < image.size(); i++) {
        // 7 has no common factor with 256, so the low byte takes all 256 values before it repeats.
        // Zero bytes and line ends are among them, which a text-like copy would damage.
        image[i] = (char)(i * 7);
    }
    for (const char *name : { "game.d64.gz", "game.d6z", "GAME.Z" }) {
        gzFile g = gzopen(path(name).c_str(), "wb");
        gzwrite(g, image.data(), (unsigned)image.size());
        gzclose(g);
        // Kept to show that opening for reading leaves the packed file the same byte for byte, not
        // merely with the same content.
        std::string before = read_text(path(name));

        FILE *f = zfile_open(path(name).c_str(), "r");
        ASSERT_NE(f, nullptr) << name;
        EXPECT_EQ(temp_files(), 1u);
        EXPECT_EQ(read_stream(f), image) << name;
        EXPECT_EQ(zfile_close(f), 0);
        EXPECT_EQ(temp_files(), 0u) << name;
        EXPECT_EQ(read_text(path(name)), before) << name;
    }
}

TEST_F(ZfileTest, GzipWrittenIsPackedBackAtLevelNine)
{
    std::string name = path("disk.d64.gz");
    // Packed at level 1 on purpose: zlib then writes another value into the extra flags byte, so
    // the 2 checked below can only come from packing again at close.
    gzFile g = gzopen(name.c_str(), "wb1");
    gzwrite(g, "hello world", 11);
    gzclose(g);

    FILE *f = zfile_open(name.c_str(), "r+");
    ASSERT_NE(f, nullptr);
    // Position 6 is just after "hello ", and "there" is as long as "world", so the edit replaces
    // the word without changing the length.
    fseek(f, 6, SEEK_SET);
    fputs("there", f);
    EXPECT_EQ(zfile_close(f), 0);

    std::string raw = read_text(name);
    ASSERT_GE(raw.size(), 10u);
    // The two gzip signature bytes show that the close wrote packed data and did not just copy the
    // plain text over the file.
    EXPECT_EQ((uint8_t)raw[0], 0x1f);
    EXPECT_EQ((uint8_t)raw[1], 0x8b);
    EXPECT_EQ((uint8_t)raw[8], 2); // extra flags: maximum compression
    EXPECT_EQ(gunzip(name), "hello there");
    // The archive's name with its last character replaced by a tilde must not remain after a
    // successful close.
    EXPECT_FALSE(fs::exists(path("disk.d64.g~")));
    EXPECT_EQ(temp_files(), 0u);
}

TEST_F(ZfileTest, Bzip2UsesTheBzip2Program)
{
    if (find_program("bzip2").empty()) {
        GTEST_SKIP() << "bzip2 is not installed (scripts/setup installs it)";
    }
    write_text(path("tape.tap"), "TAPE DATA 0123456789");
    // -k keeps tape.tap beside the packed file; it is removed further down, before the result is
    // unpacked.
    ASSERT_EQ(run_program({ "bzip2", "-k", path("tape.tap") }).status, 0);
    std::string name = path("tape.tap.bz2");

    FILE *f = zfile_open(name.c_str(), "r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(read_stream(f), "TAPE DATA 0123456789");
    EXPECT_EQ(zfile_close(f), 0);
    EXPECT_EQ(temp_files(), 0u);

    // Written back through "bzip2 -c".
    f = zfile_open(name.c_str(), "r+");
    ASSERT_NE(f, nullptr);
    // Overwrites only the first four bytes, "TAPE" to "BAPE". The rest of the text must come
    // through the unpacked copy unchanged.
    fputs("BAPE", f);
    EXPECT_EQ(zfile_close(f), 0);
    EXPECT_EQ(temp_files(), 0u);
    // bzip2 refuses to overwrite an existing output file, so the old plain copy has to go before
    // the -dk call.
    fs::remove(path("tape.tap"));
    ASSERT_EQ(run_program({ "bzip2", "-dk", name }).status, 0);
    EXPECT_EQ(read_text(path("tape.tap")), "BAPE DATA 0123456789");
    EXPECT_FALSE(fs::exists(path("tape.tap.bz~")));
}

TEST_F(ZfileTest, FailedPackingKeepsTheOriginalAndTheChanges)
{
    if (find_program("bzip2").empty()) {
        GTEST_SKIP() << "bzip2 is not installed (scripts/setup installs it)";
    }
    write_text(path("keep.d64"), "ORIGINAL");
    // Must come before the fake is installed, since from then on every packing call found through
    // PATH fails.
    ASSERT_EQ(run_program({ "bzip2", path("keep.d64") }).status, 0);
    std::string name = path("keep.d64.bz2");
    std::string before = read_text(name);
    // A bzip2 that unpacks but cannot pack.
    fake_tool("bzip2", "if [ \"$1\" = \"-cd\" ]; then exec /usr/bin/bzip2 \"$@\"; fi\n"
                       "echo broken >&2; exit 3\n");

    FILE *f = zfile_open(name.c_str(), "r+");
    ASSERT_NE(f, nullptr);
    fputs("CHANGED!", f);
    // Cleared so that the EBADF checked below must have been set by the close.
    errno = 0;
    EXPECT_EQ(zfile_close(f), -1);
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(read_text(name), before);
    EXPECT_FALSE(fs::exists(path("keep.d64.bz~")));
    // ASSERT and not EXPECT, because the next line dereferences the first directory entry, which
    // is not allowed in an empty folder.
    ASSERT_EQ(temp_files(), 1u);
    EXPECT_EQ(read_text(fs::directory_iterator(tmpdir)->path()), "CHANGED!");
    EXPECT_TRUE(logged("keep.d64.bz2"));
}

TEST_F(ZfileTest, ZipArchivesGiveTheirFirstImageMember)
{
    std::string name = path("games.zip");
    // The text file comes first, so taking the first member blindly would fail. The T64 at the end
    // shows that among several image members the earlier one wins.
    write_text(name, make_zip({ { "readme.txt", "read me" }, { "game.d64", "D64 IMAGE" },
                                { "other.t64", "T64" } }));
    FILE *f = zfile_open(name.c_str(), "r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(read_stream(f), "D64 IMAGE");
    EXPECT_EQ(zfile_close(f), 0);
    EXPECT_EQ(temp_files(), 0u);

    // An archive cannot be written back.
    errno = 0;
    EXPECT_EQ(zfile_open(name.c_str(), "r+"), nullptr);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(temp_files(), 0u);

    // No image member: the file is opened as it is.
    std::string text_only = path("texts.zip");
    std::string zip = make_zip({ { "readme.txt", "read me" } });
    write_text(text_only, zip);
    f = zfile_open(text_only.c_str(), "r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(read_stream(f), zip);
    EXPECT_EQ(zfile_close(f), 0);
}

TEST_F(ZfileTest, HostileMemberNamesAreNeverUsed)
{
    std::string name = path("hostile.zip");
    // The first three names end in .d64, so the suffix alone would accept them. To unzip the first
    // could be an option and the third a pattern, and the second leads out of the target folder.
    // Only the fourth may be chosen.
    write_text(name, make_zip({ { "-d.d64", "OPTION" }, { "../up.d64", "UP" },
                                { "x*.d64", "PATTERN" }, { "good.d64", "GOOD" } }));
    FILE *f = zfile_open(name.c_str(), "r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(read_stream(f), "GOOD");
    EXPECT_EQ(zfile_close(f), 0);

    // Only hostile members: the archive is opened as it is.
    std::string only = path("only.zip");
    std::string zip = make_zip({ { "-d.d64", "OPTION" }, { "../up.d64", "UP" } });
    write_text(only, zip);
    f = zfile_open(only.c_str(), "r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(read_stream(f), zip);
    EXPECT_EQ(zfile_close(f), 0);
    // This is where "../up.d64" would land if it were unpacked relative to the scratch folder.
    EXPECT_FALSE(fs::exists(dir.parent_path() / "up.d64"));

    // An archive whose own name looks like an option.
    std::string dash = path("-dash.zip");
    write_text(dash, make_zip({ { "g.prg", "PRG" } }));
    f = zfile_open(dash.c_str(), "r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(read_stream(f), "PRG");
    EXPECT_EQ(zfile_close(f), 0);
    EXPECT_EQ(temp_files(), 0u);
}

TEST_F(ZfileTest, ZipcodeLynxAndTzxGoThroughTheirTools)
{
    std::string log = (dir / "args.log").string();
    EnvGuard fake_log("FAKE_LOG", log.c_str());
    // The fake logs its arguments and then writes a known text to the output file, which is the
    // second argument for -zcreate and the fourth for -format. Any other call fails with status 1.
    fake_tool("bracken", "echo \"$@\" >> \"$FAKE_LOG\"\n"
                         "case \"$1\" in\n"
                         "  -zcreate) printf 'ZIPCODE IMAGE' > \"$2\" ;;\n"
                         "  -format) printf 'LYNX IMAGE' > \"$4\" ;;\n"
                         "  *) exit 1 ;;\n"
                         "esac\n");
    // This tool delivers its image on standard output, and the fake writes no log, so the TZX case
    // has no arguments to compare.
    fake_tool("64tzxtap", "printf 'TAP IMAGE'\n");

    struct {
        const char *name;
        std::string content;
        const char *expect;
        const char *tool_args; // start of the logged arguments, or nullptr when not called
    } cases[] = {
        { "1!game", make_zipcode(false), "ZIPCODE IMAGE", "-zcreate " },
        { "1!dup", make_zipcode(true), nullptr, nullptr },
        { "game.lnx", std::string("\x01\x08\x0b\x08\x0a\x00\x97" "280,0\x00\x00\x00\x0d  3  *LYNX\x0d", 23),
          "LYNX IMAGE", "-format lynximage,00 x64 " },
        { "zero.lnx", std::string("\x01\x08\x00\x00\x00\x0d 0 \x0d", 10), nullptr, nullptr },
        { "tape.tzx", "ZXTape!\x1a", "TAP IMAGE", nullptr },
    };
    for (auto &c : cases) {
        // Each case starts without a log, so arguments from the case before cannot satisfy or
        // spoil its check.
        fs::remove(log);
        write_text(path(c.name), c.content);
        FILE *f = zfile_open(path(c.name).c_str(), "r");
        ASSERT_NE(f, nullptr) << c.name;
        // A null expectation means the file was not converted, so the stream must hold the raw
        // content. For "1!dup" the repeated sector leads to this.
        EXPECT_EQ(read_stream(f), c.expect ? std::string(c.expect) : c.content) << c.name;
        EXPECT_EQ(zfile_close(f), 0);
        EXPECT_EQ(temp_files(), 0u) << c.name;
        std::string args = read_text(log);
        if (c.tool_args != nullptr) {
            EXPECT_EQ(args.rfind(c.tool_args, 0), 0u) << args;
            EXPECT_NE(args.find(path(c.name)), std::string::npos) << args;
        } else if (c.expect == nullptr) {
            EXPECT_EQ(args, "") << c.name;
        }
    }

    // Zipcode, lynx and TZX files cannot be opened for writing (the TZX with a message,
    // before its tool runs); nothing is left behind.
    fs::remove(log);
    const std::string tzx_before = read_text(path("tape.tzx"));
    log_lines.clear();
    for (const char *name : { "1!game", "game.lnx", "tape.tzx" }) {
        errno = 0;
        EXPECT_EQ(zfile_open(path(name).c_str(), "r+"), nullptr) << name;
        EXPECT_EQ(errno, EACCES) << name;
    }
    EXPECT_TRUE(logged("Cannot open `" + path("tape.tzx") + "' for writing: TZX files cannot be written back."));
    EXPECT_EQ(read_text(path("tape.tzx")), tzx_before);
    EXPECT_EQ(temp_files(), 0u);
    // No tool runs for a refused open.
    EXPECT_FALSE(fs::exists(log));
}

TEST_F(ZfileTest, MissingToolsAreReportedAndTheFileOpensAsItIs)
{
    // PATH now holds only the empty fake folder, so the result is the same on a machine where the
    // real tools are installed.
    EnvGuard only_fakes("PATH", bindir.c_str()); // nothing in it
    struct {
        const char *name;
        std::string content;
        const char *program;
    } cases[] = {
        { "tape.tzx", "ZXTape!", "64tzxtap" },
        { "1!game", make_zipcode(false), "bracken" },
        { "disk.d64.bz2", "BZh9", "bzip2" },
        { "disk.zip", "PK", "unzip" },
    };
    for (auto &c : cases) {
        log_lines.clear();
        // The contents are mere stubs, except for the zipcode file: it must be a complete track,
        // since one with a repeated sector opens as it is without any tool being called.
        write_text(path(c.name), c.content);
        FILE *f = zfile_open(path(c.name).c_str(), "r");
        ASSERT_NE(f, nullptr) << c.name;
        EXPECT_EQ(read_stream(f), c.content);
        EXPECT_EQ(zfile_close(f), 0);
        EXPECT_TRUE(logged(std::string("`") + c.program + "' is not installed")) << c.name;
    }
}

TEST_F(ZfileTest, CloseActionDeletesTheFile)
{
    write_text(path("snap.d64"), "X");
    FILE *f = zfile_open(path("snap.d64").c_str(), "r");
    ASSERT_NE(f, nullptr);
    // A name that is not open in the layer is refused with -1; the call below succeeds because
    // snap.d64 is still open.
    EXPECT_EQ(zfile_set_close_action(path("nope.d64").c_str(), 1, nullptr), -1);
    EXPECT_EQ(zfile_set_close_action(path("snap.d64").c_str(), 1, "Delete me?"), 0);
    EXPECT_EQ(zfile_close(f), 0);
    EXPECT_FALSE(fs::exists(path("snap.d64")));
}

TEST(ZfileZipcode, SectorRecordsDecode)
{
    // Takes int values because bytes such as 0xfe do not fit a signed char in a braced list; the
    // cast does the narrowing.
    auto rec = [](std::initializer_list<int> bytes) {
        std::string s;
        for (int b : bytes) {
            s += (char)b;
        }
        return s;
    };
    // The first byte joins the track in its low bits with the kind of record: 0x01 is raw, 0x41
    // filled and 0x81 packed, each for track 1. The second byte is the sector.
    std::string raw = rec({ 0x01, 0x05 }) + std::string(256, 'r');
    std::string filled = rec({ 0x41, 0x07, 0xaa });
    // Packed: 'a', then marker 0xfe with 254 copies of 'b', then 'c'.
    std::string packed = rec({ 0x81, 0x02, 5, 0xfe, 'a', 0xfe, 254, 'b', 'c' });
    // Six packed bytes that unpack to 1 + 255 + 2 = 258, two more than a sector holds. The record
    // above gives 1 + 254 + 1 = 256 and just fits.
    std::string overflow = rec({ 0x81, 0x02, 6, 0xfe, 'a', 0xfe, 255, 'b', 'c', 'd' });
    // The packed length of 2 ends right after the marker, so the repeat count and the value are
    // absent.
    std::string cut_marker = rec({ 0x81, 0x02, 2, 0xfe, 'a', 0xfe });

    struct {
        std::string bytes;
        int track;
        int result; // 0 read, 1 refused
        int sector;
        std::string expect;
    } cases[] = {
        { raw, 1, 0, 5, std::string(256, 'r') },
        { filled, 1, 0, 7, std::string(256, '\xaa') },
        { packed, 1, 0, 2, 'a' + std::string(254, 'b') + "c" },
        { overflow, 1, 1, 0, "" },
        { cut_marker, 1, 1, 0, "" },
        { raw, 2, 1, 0, "" },
        { raw.substr(0, 100), 1, 1, 0, "" },
        { "", 1, 1, 0, "" },
    };
    // Index of the case for the failure messages, counted from 0: a message with 3 means the
    // overflow record.
    int n = 0;
    for (auto &c : cases) {
        FILE *f = tmpfile();
        fwrite(c.bytes.data(), 1, c.bytes.size(), f);
        // Moving back is required between writing and reading the same stream, and it puts the
        // decoder at the first byte of the record.
        rewind(f);
        int sector = -1;
        uint8_t buf[256];
        int r = zfile_zipcode_read_sector(f, c.track, &sector, buf);
        EXPECT_EQ(r != 0, c.result != 0) << n;
        if (c.result == 0) {
            EXPECT_EQ(sector, c.sector) << n;
            // The sector has no terminating zero, so the length of 256 is given explicitly.
            EXPECT_EQ(std::string((char *)buf, 256), c.expect) << n;
        }
        fclose(f);
        n++;
    }
    EXPECT_EQ(zfile_is_zipcode_name("1!x"), 1);
    // The digit and the exclamation mark are enough; nothing has to follow them.
    EXPECT_EQ(zfile_is_zipcode_name("4!"), 1);
    EXPECT_EQ(zfile_is_zipcode_name("5!x"), 0);
    EXPECT_EQ(zfile_is_zipcode_name("1x"), 0);
}

} // namespace
