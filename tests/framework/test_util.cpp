// String, line, extension, number, whole-file and raw-file helpers.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/hostfs.h"
#include "framework/lib.h"
#include "framework/rawfile.h"
#include "framework/util.h"

namespace {

// Takes over a string from the library: it is copied, then freed, so s must not be used
// afterwards. A null result becomes "<null>" and shows up as a failed comparison instead of a
// crash.
std::string take(char *s)
{
    std::string r = s != nullptr ? s : "<null>";
    lib_free(s);
    return r;
}

// A fresh directory under the test temporary folder.
std::string make_dir(const char *name)
{
    const std::string dir = testing::TempDir() + name;
    std::error_code ec;
    // Leftovers of an earlier run would upset the checks for missing files. The overload with an
    // error code does not throw on a failure.
    std::filesystem::remove_all(dir, ec);
    mkdir(dir.c_str(), 0755);
    return dir;
}

// Byte i holds base + i modulo 256, so a loaded byte reveals its position in the file. The
// function has to return void because ASSERT_NE leaves it with a plain return; the calling test
// carries on after such a failure.
void write_bytes(const std::string &path, size_t n, unsigned char base = 0)
{
    std::vector<unsigned char> data(n);
    for (size_t i = 0; i < n; i++) {
        data[i] = static_cast<unsigned char>(base + i);
    }
    FILE *f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    // With n = 0 nothing is written, but opening the file has already created it empty.
    if (n > 0) {
        std::fwrite(data.data(), 1, n, f);
    }
    std::fclose(f);
}

TEST(UtilStringSet, ReportsUnchangedValuesWithMinusOne)
{
    char *s = nullptr;
    EXPECT_EQ(util_string_set(&s, "a"), 0);
    ASSERT_NE(s, nullptr);
    // The old pointer is kept to show that setting an equal value leaves the string where it is.
    // The -1 then means "unchanged" and not an error.
    char *kept = s;
    EXPECT_EQ(util_string_set(&s, "a"), -1);
    EXPECT_EQ(s, kept);
    EXPECT_EQ(util_string_set(&s, "b"), 0);
    EXPECT_STREQ(s, "b");
    // A null value empties the variable, so nothing is left to free at the end.
    EXPECT_EQ(util_string_set(&s, nullptr), 0);
    EXPECT_EQ(s, nullptr);
}

TEST(UtilStringToLong, SignsSpacesAndDigitsOfTheBase)
{
    // Worked values: "-1F" in base 16 is -(16 + 15) = -31, "zZ" in base 36 is 35 * 36 + 35 = 1295,
    // and "102" in base 2 stops before the 2 and gives 2. Spaces may stand before the digits or
    // between sign and digits, but not before a sign.
    struct Case {
        const char *text;
        int base;
        int rc;
        long value;
        // The count includes spaces and sign, so "- 12" ends at 4. It is not used in rows where rc
        // is -1.
        size_t end;  // digits consumed up to here
    } cases[] = {
        {"-1F", 16, 0, -31, 3},
        {"  12", 10, 0, 12, 4},
        {"- 12", 10, 0, -12, 4},
        {"+7x", 10, 0, 7, 2},
        {"zZ", 36, 0, 1295, 2},
        {"1g", 16, 0, 1, 1},
        {"a1", 10, -1, 0, 0},
        {"  -12", 10, -1, 0, 0},   // a sign after spaces is no number
        {"-", 10, -1, 0, 0},
        {"", 10, -1, 0, 0},
        // Digits at or above the base end the number and cannot start one.
        {"19", 8, 0, 1, 1},
        {"102", 2, 0, 2, 2},
        {"9", 8, -1, 0, 0},
        {"-8", 8, -1, 0, 0},
    };
    for (const Case &c : cases) {
        // An unlikely start value, to prove below that a failed conversion leaves the result
        // alone.
        long value = 12345;
        const char *end = nullptr;
        EXPECT_EQ(util_string_to_long(c.text, &end, c.base, &value), c.rc) << c.text;
        if (c.rc == 0) {
            EXPECT_EQ(value, c.value) << c.text;
            EXPECT_EQ(static_cast<size_t>(end - c.text), c.end) << c.text;
        } else {
            EXPECT_EQ(value, 12345) << c.text;
        }
    }
}

TEST(UtilStrings, ConcatSubstAppendAndSplit)
{
    std::vector<std::string> parts(130);
    for (size_t i = 0; i < parts.size(); i++) {
        // The characters run from '!' to 'z' and start over after 90 strings, so all are
        // printable. Strings 128 and 129 are "G" and "H", which would show at the end of the
        // result if they were joined.
        parts[i] = std::string(1, static_cast<char>('!' + i % 90));
    }
    // 130 strings: only the first 128 are joined.
    const std::string joined = take(util_concat(
        parts[0].c_str(), parts[1].c_str(), parts[2].c_str(), parts[3].c_str(), parts[4].c_str(),
        parts[5].c_str(), parts[6].c_str(), parts[7].c_str(), parts[8].c_str(), parts[9].c_str(),
        parts[10].c_str(), parts[11].c_str(), parts[12].c_str(), parts[13].c_str(), parts[14].c_str(),
        parts[15].c_str(), parts[16].c_str(), parts[17].c_str(), parts[18].c_str(), parts[19].c_str(),
        parts[20].c_str(), parts[21].c_str(), parts[22].c_str(), parts[23].c_str(), parts[24].c_str(),
        parts[25].c_str(), parts[26].c_str(), parts[27].c_str(), parts[28].c_str(), parts[29].c_str(),
        parts[30].c_str(), parts[31].c_str(), parts[32].c_str(), parts[33].c_str(), parts[34].c_str(),
        parts[35].c_str(), parts[36].c_str(), parts[37].c_str(), parts[38].c_str(), parts[39].c_str(),
        parts[40].c_str(), parts[41].c_str(), parts[42].c_str(), parts[43].c_str(), parts[44].c_str(),
        parts[45].c_str(), parts[46].c_str(), parts[47].c_str(), parts[48].c_str(), parts[49].c_str(),
        parts[50].c_str(), parts[51].c_str(), parts[52].c_str(), parts[53].c_str(), parts[54].c_str(),
        parts[55].c_str(), parts[56].c_str(), parts[57].c_str(), parts[58].c_str(), parts[59].c_str(),
        parts[60].c_str(), parts[61].c_str(), parts[62].c_str(), parts[63].c_str(), parts[64].c_str(),
        parts[65].c_str(), parts[66].c_str(), parts[67].c_str(), parts[68].c_str(), parts[69].c_str(),
        parts[70].c_str(), parts[71].c_str(), parts[72].c_str(), parts[73].c_str(), parts[74].c_str(),
        parts[75].c_str(), parts[76].c_str(), parts[77].c_str(), parts[78].c_str(), parts[79].c_str(),
        parts[80].c_str(), parts[81].c_str(), parts[82].c_str(), parts[83].c_str(), parts[84].c_str(),
        parts[85].c_str(), parts[86].c_str(), parts[87].c_str(), parts[88].c_str(), parts[89].c_str(),
        parts[90].c_str(), parts[91].c_str(), parts[92].c_str(), parts[93].c_str(), parts[94].c_str(),
        parts[95].c_str(), parts[96].c_str(), parts[97].c_str(), parts[98].c_str(), parts[99].c_str(),
        parts[100].c_str(), parts[101].c_str(), parts[102].c_str(), parts[103].c_str(),
        parts[104].c_str(), parts[105].c_str(), parts[106].c_str(), parts[107].c_str(),
        parts[108].c_str(), parts[109].c_str(), parts[110].c_str(), parts[111].c_str(),
        parts[112].c_str(), parts[113].c_str(), parts[114].c_str(), parts[115].c_str(),
        parts[116].c_str(), parts[117].c_str(), parts[118].c_str(), parts[119].c_str(),
        parts[120].c_str(), parts[121].c_str(), parts[122].c_str(), parts[123].c_str(),
        parts[124].c_str(), parts[125].c_str(), parts[126].c_str(), parts[127].c_str(),
        parts[128].c_str(), parts[129].c_str(), nullptr));
    std::string first128;
    for (size_t i = 0; i < 128; i++) {
        first128 += parts[i];
    }
    EXPECT_EQ(joined, first128);

    // Only the marker is replaced; the rest of the text is kept on either side.
    EXPECT_EQ(take(util_subst("$$:/opt/x", "$$", "/a:/b:/c")), "/a:/b:/c:/opt/x");
    // Matches are taken from the left and do not overlap: the first two letters become "b" and the
    // single "a" left over stays.
    EXPECT_EQ(take(util_subst("aaa", "aa", "b")), "ba");
    // An empty search text matches nowhere, and the result is still a string of its own that must
    // be freed.
    EXPECT_EQ(take(util_subst("abc", "", "x")), "abc");

    // The append functions take the address of the pointer because the string may move as it
    // grows. The second one also takes over the string it appends, so the test does not free that
    // one itself.
    char *s = lib_strdup("ab");
    util_append_string(&s, "cd");
    util_append_string_free(&s, lib_strdup("ef"));
    EXPECT_EQ(take(s), "abcdef");

    char *dir = nullptr;
    char *name = nullptr;
    // Both parts are new strings for the caller to free, and the slash between them belongs to
    // neither.
    util_fname_split("/x/y/file.d64", &dir, &name);
    EXPECT_EQ(take(dir), "/x/y");
    EXPECT_EQ(take(name), "file.d64");
    // A name without a slash yields a null directory, not an empty one, so callers have to check
    // for it.
    util_fname_split("plain", &dir, &name);
    EXPECT_EQ(dir, nullptr);
    EXPECT_EQ(take(name), "plain");
}

TEST(UtilExtension, AppendsUnlessTheNameEndsInIt)
{
    // The comparison ignores letter case, which is why "GAME.D64" stays as it is. An empty
    // extension adds nothing, not even a dot.
    struct Case {
        const char *name;
        const char *ext;
        const char *expected;
    } cases[] = {
        {"game", "d64", "game.d64"},
        {"GAME.D64", "d64", "GAME.D64"},
        {"xd64", "d64", "xd64.d64"},   // no longer than extension + 1: always appended
        {"ad64x", "d64", "ad64x.d64"},
        {"name", "", "name"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(take(util_add_extension_copy(c.name, c.ext)), c.expected) << c.name;
    }
    // "abcd" with ".ini" is eight characters, nine with the terminating zero: an exact fit.
    char fits[9] = "abcd";
    util_add_extension_bounded(fits, "ini", sizeof fits);
    EXPECT_STREQ(fits, "abcd.ini");
    // One byte less, and the name is left as it was; it is not cut short to fit.
    char tight[8] = "abcd";
    util_add_extension_bounded(tight, "ini", sizeof tight);
    EXPECT_STREQ(tight, "abcd");
    // The extension starts after the last dot, and a name without a dot gives null.
    EXPECT_STREQ(util_get_extension("a.b.prg"), "prg");
    EXPECT_EQ(util_get_extension("noext"), nullptr);
}

TEST(UtilGetLine, TrimsSpacesAndLineEnds)
{
    FILE *f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    // Four lines, one for each case: spaces and a carriage return around the text, spaces only, a
    // leading tab, and a last line without a line end.
    std::fputs("  word=value \r\n    \n\tTab \nlast", f);
    std::rewind(f);
    char buf[64];
    EXPECT_EQ(util_get_line(buf, sizeof buf, f), 10);
    EXPECT_STREQ(buf, "word=value");
    // A line of nothing but spaces counts as length 0; the end of the file is -1, so a loop must
    // not stop at 0.
    EXPECT_EQ(util_get_line(buf, sizeof buf, f), 0);
    // Spaces at the end are trimmed but the leading tab is kept, which makes four characters.
    EXPECT_EQ(util_get_line(buf, sizeof buf, f), 4);
    EXPECT_STREQ(buf, "\tTab");
    EXPECT_EQ(util_get_line(buf, sizeof buf, f), 4);
    EXPECT_EQ(util_get_line(buf, sizeof buf, f), -1);
    std::fclose(f);
}

TEST(UtilFiles, LoadFileSizesStartAddressAndRepeat)
{
    const std::string dir = make_dir("sorrel_util_load");
    // 8194 is 8192 plus the two bytes of a start address.
    write_bytes(dir + "/8194", 8194);
    write_bytes(dir + "/8192", 8192);
    write_bytes(dir + "/1024", 1024, 7);
    write_bytes(dir + "/empty", 0);

    std::vector<unsigned char> buf(8192);
    // The first byte loaded is number 2 of the file, so the start address was skipped.
    ASSERT_EQ(load_file((dir + "/8194").c_str(), buf.data(), 8192, UTIL_FILE_LOAD_SKIP_ADDRESS), 0);
    EXPECT_EQ(buf[0], 2);
    // With the same flag a file of exactly the wanted size is loaded from its first byte: the flag
    // allows a start address but does not require one.
    ASSERT_EQ(load_file((dir + "/8192").c_str(), buf.data(), 8192, UTIL_FILE_LOAD_SKIP_ADDRESS), 0);
    EXPECT_EQ(buf[0], 0);
    // Without the flag the two extra bytes make the size wrong, and the load fails.
    EXPECT_EQ(load_file((dir + "/8194").c_str(), buf.data(), 8192, 0), -1);

    // The size is deliberately no multiple of 1024: four whole copies fit into 4196 bytes and 100
    // are left over.
    std::vector<unsigned char> big(4096 + 100, 0xee);
    ASSERT_EQ(load_file((dir + "/1024").c_str(), big.data(), 4096 + 100, UTIL_FILE_LOAD_FILL), 0);
    for (size_t copy = 0; copy < 4; copy++) {
        EXPECT_EQ(big[copy * 1024], 7);
        // The last byte of each copy is 7 + 1023 = 1030, which is 6 modulo 256.
        EXPECT_EQ(big[copy * 1024 + 1023], static_cast<unsigned char>(7 + 1023));
    }
    EXPECT_EQ(big[4096], 0xee);  // the remainder stays untouched
    // Only the fill flag permits a file shorter than the buffer.
    EXPECT_EQ(load_file((dir + "/1024").c_str(), big.data(), 4096, 0), -1);
    // An empty file has nothing to repeat, so it fails even with the fill flag.
    EXPECT_EQ(load_file((dir + "/empty").c_str(), big.data(), 4096, UTIL_FILE_LOAD_FILL), -1);
    EXPECT_EQ(load_file((dir + "/missing").c_str(), big.data(), 4096, 0), -1);
    EXPECT_EQ(load_file("", big.data(), 4096, 0), -1);

    const unsigned char data[3] = {1, 2, 3};
    EXPECT_EQ(save_file((dir + "/saved").c_str(), data, 3), 0);
    EXPECT_EQ(util_file_exists((dir + "/saved").c_str()), 1);
    // Saving zero bytes counts as a failure, just like a folder that does not exist.
    EXPECT_EQ(save_file((dir + "/zero").c_str(), data, 0), -1);
    EXPECT_EQ(save_file((dir + "/no/such/dir").c_str(), data, 3), -1);
    EXPECT_EQ(util_check_filename_access((dir + "/new").c_str()), 0);
    EXPECT_EQ(util_file_exists((dir + "/new").c_str()), 0);  // the test file is removed again
    EXPECT_EQ(util_check_filename_access((dir + "/no/such/dir").c_str()), -1);
}

TEST(UtilByteOrder, DwordsAndBuffers)
{
    uint8_t b[4];
    // Checking one byte as well as the round trip matters: a writer and a reader with the same
    // wrong byte order would still agree with each other.
    util_u32_to_le_buf(b, 0x11223344);
    EXPECT_EQ(b[0], 0x44);
    EXPECT_EQ(util_le_buf4_to_u32(b), 0x11223344u);
    util_u32_to_be_buf(b, 0x11223344);
    EXPECT_EQ(b[0], 0x11);
    util_u16_to_le_buf(b, 0xabcd);
    EXPECT_EQ(util_le_buf_to_u16(b), 0xabcd);
    // A negative number has to keep its sign through the four bytes; -2 is stored as fe ff ff ff.
    util_int_to_le_buf4(b, -2);
    EXPECT_EQ(util_le_buf4_to_int(b), -2);

    FILE *f = std::tmpfile();
    const uint32_t out[2] = {0x01020304, 0xa0b0c0d0};
    // The size is given in bytes, so 8 stands for both numbers. In the file the low byte comes
    // first, hence the 0x04 below.
    ASSERT_EQ(util_write_dwords(f, out, 8), 0);
    // A stream must be repositioned between writing and reading. The second rewind takes back the
    // byte that fgetc consumed.
    std::rewind(f);
    EXPECT_EQ(std::fgetc(f), 0x04);
    std::rewind(f);
    uint32_t in[2] = {};
    ASSERT_EQ(util_read_dwords(f, in, 8), 0);
    EXPECT_EQ(in[1], 0xa0b0c0d0u);
    // The file is used up by now, and a read that cannot be filled fails.
    EXPECT_EQ(util_read_dwords(f, in, 4), -1);
    std::fclose(f);

    // A null buffer with both counters at zero is the valid start. The returned pointer has to
    // replace the old one, because growing may move the data.
    uint8_t *buf = nullptr;
    size_t used = 0;
    size_t capacity = 0;
    std::vector<uint8_t> chunk(5000, 9);
    buf = util_buffer_append(buf, &used, &capacity, chunk.data(), chunk.size());
    EXPECT_EQ(used, 5000u);
    // More room is reserved than the 5000 bytes need, so the next 100 fit (5100 of 8192) and the
    // capacity stays the same.
    EXPECT_EQ(capacity, 8192u);
    buf = util_buffer_append(buf, &used, &capacity, chunk.data(), 100);
    EXPECT_EQ(capacity, 8192u);
    lib_free(buf);
}

// Raw files take names from emulated programs: a name joined to a directory never leaves it.
TEST(RawFile, NamesStayInsideTheirDirectory)
{
    const std::string dir = make_dir("sorrel_rawfile");
    // The two folders are neighbours, so "../sorrel_rawfile_outside/victim" really leads to an
    // existing file. An open that fails below is therefore a refusal and not just a missing file.
    const std::string outside = make_dir("sorrel_rawfile_outside");
    write_bytes(outside + "/victim", 4);

    rawfile_t *f = rawfile_open("prog", dir.c_str(), FILEIO_MODE_WRITE);
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->name, "prog");
    // The file keeps its name and its folder apart, and the path holds the folder alone.
    EXPECT_EQ(std::string(f->path), dir);
    EXPECT_EQ(rawfile_write(f, "abc", 3), 3u);
    EXPECT_EQ(rawfile_ferror(f), 0);
    rawfile_close(f);
    f = rawfile_open("prog", dir.c_str(), FILEIO_MODE_READ);
    ASSERT_NE(f, nullptr);
    // The zeroed buffer terminates the text: from offset 1 only "bc" is left, so a request for
    // three bytes returns two.
    char buf[4] = {};
    EXPECT_EQ(rawfile_seek_set(f, 1), 0);
    EXPECT_EQ(rawfile_read(f, buf, 3), 2u);
    EXPECT_STREQ(buf, "bc");
    rawfile_close(f);
    // The file exists, so it is the mode number 4 that is rejected.
    EXPECT_EQ(rawfile_open("prog", dir.c_str(), 4), nullptr);

    const std::string escape = "../sorrel_rawfile_outside/victim";
    // A name must be a single plain component. Anything with a slash is refused, and so are the
    // empty name and the two dot names.
    const char *refused[] = {escape.c_str(), "..", ".", "", "sub/name", "/etc/passwd"};
    for (const char *name : refused) {
        EXPECT_EQ(rawfile_open(name, dir.c_str(), FILEIO_MODE_READ), nullptr) << name;
        EXPECT_EQ(rawfile_remove(name, dir.c_str()), FILEIO_FILE_FAILED) << name;
        // The refused name is tried as the new name and then as the old one, since either side of
        // a rename could leave the folder.
        EXPECT_EQ(rawfile_rename("prog", name, dir.c_str()), FILEIO_FILE_FAILED) << name;
        EXPECT_EQ(rawfile_rename(name, "taken", dir.c_str()), FILEIO_FILE_FAILED) << name;
    }
    // The return values alone would not show a file that was removed or moved all the same, so
    // both files are looked for.
    EXPECT_EQ(util_file_exists((outside + "/victim").c_str()), 1);
    EXPECT_EQ(util_file_exists((dir + "/prog").c_str()), 1);
    // An empty directory is the current one, not the root.
    EXPECT_EQ(rawfile_open("etc", "", FILEIO_MODE_READ), nullptr);
    EXPECT_EQ(rawfile_open("..", "", FILEIO_MODE_READ), nullptr);

    EXPECT_EQ(rawfile_rename("prog", "renamed", dir.c_str()), FILEIO_FILE_OK);
    // A successful removal has a status of its own, different from the one for a successful
    // rename. The second removal fails because the file is gone.
    EXPECT_EQ(rawfile_remove("renamed", dir.c_str()), FILEIO_FILE_SCRATCHED);
    EXPECT_EQ(rawfile_remove("renamed", dir.c_str()), FILEIO_FILE_FAILED);
}

// The update mode rewrites bytes in place and keeps the rest (a P00 header rewritten over
// its data); it does not create a file. A rename never replaces the file under the new name.
TEST(RawFile, UpdateKeepsContentsAndRenameKeepsTarget)
{
    const std::string dir = make_dir("sorrel_rawfile_update");
    rawfile_t *f = rawfile_open("data", dir.c_str(), FILEIO_MODE_WRITE);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(rawfile_write(f, "0123456789", 10), 10u);
    rawfile_close(f);

    // Opening for update must not empty the file. Writing "ab" at offset 2 replaces only the
    // characters 2 and 3 and gives "01ab456789".
    f = rawfile_open("data", dir.c_str(), FILEIO_MODE_UPDATE);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(rawfile_seek_set(f, 2), 0);
    EXPECT_EQ(rawfile_write(f, "ab", 2), 2u);
    rawfile_close(f);
    f = rawfile_open("data", dir.c_str(), FILEIO_MODE_READ);
    ASSERT_NE(f, nullptr);
    char buf[16] = {};
    // More is requested than the file holds, so the count of 10 also proves that the update did
    // not change its length.
    EXPECT_EQ(rawfile_read(f, buf, sizeof buf), 10u);
    EXPECT_STREQ(buf, "01ab456789");
    rawfile_close(f);
    EXPECT_EQ(rawfile_open("missing", dir.c_str(), FILEIO_MODE_UPDATE), nullptr);
    // The failed open must not leave an empty file behind either.
    EXPECT_EQ(util_file_exists((dir + "/missing").c_str()), 0);

    // The target has 3 bytes and the source 10, so the size tells afterwards which of them is
    // stored under the name.
    write_bytes(dir + "/other", 3);
    EXPECT_EQ(rawfile_rename("data", "other", dir.c_str()), FILEIO_FILE_FAILED);
    uint32_t len = 0;
    unsigned int isdir = 0;
    ASSERT_EQ(hostfs_stat((dir + "/other").c_str(), &len, &isdir), 0);
    EXPECT_EQ(len, 3u);
    // The refused rename leaves its source in place too, so no data is lost.
    EXPECT_EQ(util_file_exists((dir + "/data").c_str()), 1);
}

TEST(HostFs, StatListingAndErrors)
{
    const std::string dir = make_dir("sorrel_hostfs");
    write_bytes(dir + "/five", 5);
    uint32_t len = 0;
    // 7 is neither answer, so the check for 0 proves that hostfs_stat wrote the value.
    unsigned int isdir = 7;
    ASSERT_EQ(hostfs_stat((dir + "/five").c_str(), &len, &isdir), 0);
    EXPECT_EQ(len, 5u);
    EXPECT_EQ(isdir, 0u);
    ASSERT_EQ(hostfs_stat(dir.c_str(), &len, &isdir), 0);
    EXPECT_EQ(isdir, 1u);
    EXPECT_EQ(hostfs_stat((dir + "/none").c_str(), &len, &isdir), -1);
    // This asks about the failure just before it, so no other call that could fail may come in
    // between.
    EXPECT_EQ(hostfs_errno_is(HOSTFS_ERRNO_NOENT), 1);
    // An error number the function does not know gives 0.
    EXPECT_EQ(hostfs_errno_is(99), 0);

    hostfs_dir_t *d = hostfs_opendir(dir.c_str());
    ASSERT_NE(d, nullptr);
    std::vector<std::string> names;
    for (const char *n; (n = hostfs_readdir(d)) != nullptr;) {
        // The names are copied at once, so the list does not depend on the directory handle that
        // is closed below.
        names.emplace_back(n);
    }
    hostfs_closedir(d);
    // The order of a listing is not fixed and it may hold other entries, so the test looks only
    // for its own file.
    EXPECT_NE(std::find(names.begin(), names.end(), "five"), names.end());
    EXPECT_EQ(hostfs_opendir((dir + "/none").c_str()), nullptr);

    char *cwd = hostfs_current_dir();
    ASSERT_NE(cwd, nullptr);
    char expected[4096];
    // The system's own answer serves as the reference, so the test works from any folder.
    ASSERT_NE(getcwd(expected, sizeof expected), nullptr);
    EXPECT_STREQ(cwd, expected);
    lib_free(cwd);
}

}  // namespace
