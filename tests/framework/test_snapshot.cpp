// Snapshot container: header bytes, module chain, typed little-endian values, bounds of
// module reads, damaged and compressed files.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <zlib.h>

#include "framework/lib.h"
#include "framework/snapshot.h"
#include "framework/util.h"
#include "system/sys.h"
#include "support/logcapture.h"
#include "support/envguard.h"
#include "support/tempdir.h"

namespace fs = std::filesystem;

namespace {

// The extra parentheses around the first iterator keep the line from being parsed as a function
// declaration. A file that can't be opened gives an empty vector.
std::vector<uint8_t> read_file(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Opening for output empties an existing file first, so a shortened vector really leaves a shorter
// file. The damage tests depend on this.
void write_file(const fs::path &p, const std::vector<uint8_t> &data)
{
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char *>(data.data()), (std::streamsize)data.size());
}

class SnapshotTest : public ::testing::Test {
protected:
    // The order of these members matters: dir and tmpdir are made from scratch, and the
    // environment guard below takes its text from tmpdir.
    temp_dir scratch;
    fs::path dir = scratch.path();
    // A folder of its own for temporary files lets the gzip test tell from its being empty whether
    // the unpacked copy is gone.
    fs::path tmpdir = scratch.make("tmp");
    // The platform's temporary files go to TMPDIR.
    EnvGuard no_temp{ "temp", nullptr }, no_tmp{ "tmp", nullptr }, tmp_folder{ "TMPDIR", tmpdir.c_str() };

    void SetUp() override
    {
        log_lines.clear();
        sys_set_debug_hook(log_capture);
    }

    void TearDown() override { sys_set_debug_hook(nullptr); }

    std::string path(const char *name) { return (dir / name).string(); }

    // A file with the modules "FIRST" (bytes 1 2 3) and "SECOND" (one dword).
    std::string make_two_modules()
    {
        // The file is 88 bytes long: a 37-byte header, FIRST at 37 with 22 + 3 bytes, and SECOND
        // at 62 with 22 + 4 bytes. The damage tests patch at these offsets. Calling this again
        // writes the file anew, which undoes earlier damage.
        std::string p = path("two.ksf");
        snapshot_t *s = snapshot_create(p.c_str(), 1, 0, "C64DTV");
        EXPECT_NE(s, nullptr);
        snapshot_module_t *m = snapshot_module_create(s, "FIRST", 1, 2);
        const uint8_t bytes[3] = { 1, 2, 3 };
        EXPECT_EQ(snapshot_module_write_byte_array(m, bytes, 3), 0);
        // One module is closed before the next is created, and the snapshot is closed last, before
        // the path is handed out for reading.
        EXPECT_EQ(snapshot_module_close(m), 0);
        m = snapshot_module_create(s, "SECOND", 3, 4);
        EXPECT_EQ(snapshot_module_write_dword(m, 0xdeadbeef), 0);
        EXPECT_EQ(snapshot_module_close(m), 0);
        EXPECT_EQ(snapshot_close(s), 0);
        return p;
    }
};

TEST_F(SnapshotTest, EmptyFileIsExactlyTheHeader)
{
    std::string p = path("empty.ksf");
    snapshot_t *s = snapshot_create(p.c_str(), 1, 0, "C64DTV");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(snapshot_close(s), 0);

    // The 37 bytes are 19 for the magic, one each for the major and minor version, and 16 for the
    // machine name. Starting from zeros supplies the padding after "C64DTV".
    std::vector<uint8_t> expect(37, 0);
    memcpy(expect.data(), "KELP Snapshot File\x1a", 19);
    expect[19] = 1;
    expect[20] = 0;
    memcpy(expect.data() + 21, "C64DTV", 6);
    EXPECT_EQ(read_file(p), expect);

    // Both start at 9, a value not in the file, so the 1 and 0 below must have been stored by the
    // open call.
    uint8_t major = 9, minor = 9;
    s = snapshot_open(p.c_str(), &major, &minor, "C64DTV");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(major, 1);
    EXPECT_EQ(minor, 0);
    EXPECT_EQ(snapshot_module_open(s, "MAINCPU", &major, &minor), nullptr);
    // An empty name matches nothing and must not be taken for the end of the file or for padding.
    EXPECT_EQ(snapshot_module_open(s, "", &major, &minor), nullptr);
    EXPECT_EQ(snapshot_close(s), 0);
}

TEST_F(SnapshotTest, EveryTypedValueRoundTrips)
{
    std::string p = path("values.ksf");
    // The values include set top bits and unequal bytes, so sign extension or a wrong byte order
    // would show up in the comparison.
    const uint8_t bytes[4] = { 0x00, 0x7f, 0x80, 0xff };
    const uint16_t words[3] = { 0x0000, 0x1234, 0xffff };
    const uint32_t dwords[2] = { 0x01020304, 0xfffffffe };

    snapshot_t *s = snapshot_create(p.c_str(), 1, 0, "C64DTV");
    ASSERT_NE(s, nullptr);
    snapshot_module_t *m = snapshot_module_create(s, "VALUES", 2, 7);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(snapshot_module_write_byte(m, 0xa5), 0);
    EXPECT_EQ(snapshot_module_write_word(m, 0xbeef), 0);
    EXPECT_EQ(snapshot_module_write_dword(m, 0x89abcdef), 0);
    EXPECT_EQ(snapshot_module_write_byte_array(m, bytes, 4), 0);
    // A null pointer is accepted when the count is 0, and no byte is written.
    EXPECT_EQ(snapshot_module_write_byte_array(m, nullptr, 0), 0);
    EXPECT_EQ(snapshot_module_write_word_array(m, words, 3), 0);
    EXPECT_EQ(snapshot_module_write_dword_array(m, dwords, 2), 0);
    // This writes exactly five bytes, "ab...", with neither a length nor a NUL. A reader has to
    // know the width.
    EXPECT_EQ(snapshot_module_write_padded_string(m, "ab", '.', 5), 0);
    // A string is stored as a word with its length, counting the NUL, and then the characters: 2 +
    // 6 bytes for "hello". A null string is just the length 0, so it stays distinct from an empty
    // one.
    EXPECT_EQ(snapshot_module_write_string(m, "hello"), 0);
    EXPECT_EQ(snapshot_module_write_string(m, nullptr), 0);
    // These last values are read back into wider or signed types below.
    EXPECT_EQ(snapshot_module_write_byte(m, 0xc8), 0);
    EXPECT_EQ(snapshot_module_write_word(m, 0xfedc), 0);
    EXPECT_EQ(snapshot_module_write_dword(m, 0x80000001), 0);
    EXPECT_EQ(snapshot_module_write_dword(m, 0xfffffff0), 0);
    EXPECT_EQ(snapshot_module_write_dword(m, 0x7fffffff), 0);
    EXPECT_EQ(snapshot_module_close(m), 0);
    EXPECT_EQ(snapshot_close(s), 0);

    // The raw bytes: header, then little-endian data; the size field counts everything.
    std::vector<uint8_t> raw = read_file(p);
    // The terms follow the order of the writes and add up to 55, so the file has 37 + 22 + 55 =
    // 114 bytes.
    const unsigned data_size = 1 + 2 + 4 + 4 + 6 + 8 + 5 + (2 + 6) + 2 + 1 + 2 + 4 + 4 + 4;
    ASSERT_EQ(raw.size(), 37u + 22u + data_size);
    // Within a module the name takes bytes 0 to 15, the versions are at 16 and 17, the size at 18
    // to 21, and the data begins at 22.
    const uint8_t *mod = raw.data() + 37;
    EXPECT_EQ(std::string((const char *)mod), "VALUES");
    // Unused name bytes have to be zero. The first of them also ends the string compared above.
    for (int i = 6; i < 16; i++) {
        EXPECT_EQ(mod[i], 0) << i;
    }
    EXPECT_EQ(mod[16], 2);
    EXPECT_EQ(mod[17], 7);
    uint32_t size = util_le_buf_to_u32(mod + 18);
    // The size includes the module's own 22-byte header: 22 + 55 = 77.
    EXPECT_EQ(size, 22u + data_size);
    const uint8_t head[] = { 0xa5, 0xef, 0xbe, 0xef, 0xcd, 0xab, 0x89 };
    EXPECT_EQ(memcmp(mod + 22, head, sizeof head), 0);
    // After the padded text come the length 6 as a word, "hello" with its NUL, and the two zero
    // bytes of the null string.
    const uint8_t padded[] = { 'a', 'b', '.', '.', '.', 6, 0, 'h', 'e', 'l', 'l', 'o', 0, 0, 0 };
    EXPECT_EQ(memcmp(mod + 22 + 7 + 4 + 6 + 8, padded, sizeof padded), 0);

    uint8_t major = 0, minor = 0;
    s = snapshot_open(p.c_str(), &major, &minor, "C64DTV");
    ASSERT_NE(s, nullptr);
    m = snapshot_module_open(s, "VALUES", &major, &minor);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(major, 2);
    EXPECT_EQ(minor, 7);

    uint8_t b = 0;
    uint16_t w = 0;
    uint32_t dw = 0;
    uint8_t rb[4] = {};
    uint16_t rw[3] = {};
    uint32_t rdw[2] = {};
    // One byte more than is read, zeroed, so that the five characters end in a NUL for the
    // comparison.
    char pad[6] = {};
    // Both pointers start with an old string, to show that reading replaces it. Afterwards str
    // holds "hello" and none is null, which is why only str is freed at the end.
    char *str = lib_strdup("old");
    char *none = lib_strdup("also old");
    int i1 = 0, i2 = 0, i3 = 0;
    unsigned int u = 0;
    unsigned long ul = 0;

    // The data carries no type marks, so the reads must repeat the order and the widths of the
    // writes.
    EXPECT_EQ(snapshot_module_read_byte(m, &b), 0);
    EXPECT_EQ(b, 0xa5);
    EXPECT_EQ(snapshot_module_read_word(m, &w), 0);
    EXPECT_EQ(w, 0xbeef);
    EXPECT_EQ(snapshot_module_read_dword(m, &dw), 0);
    EXPECT_EQ(dw, 0x89abcdefu);
    EXPECT_EQ(snapshot_module_read_byte_array(m, rb, 4), 0);
    EXPECT_EQ(memcmp(rb, bytes, 4), 0);
    EXPECT_EQ(snapshot_module_read_byte_array(m, nullptr, 0), 0);
    EXPECT_EQ(snapshot_module_read_word_array(m, rw, 3), 0);
    EXPECT_EQ(memcmp(rw, words, sizeof words), 0);
    EXPECT_EQ(snapshot_module_read_dword_array(m, rdw, 2), 0);
    EXPECT_EQ(memcmp(rdw, dwords, sizeof dwords), 0);
    // The padded string has no length in front, so it is read back as a plain byte array.
    EXPECT_EQ(snapshot_module_read_byte_array(m, (uint8_t *)pad, 5), 0);
    EXPECT_STREQ(pad, "ab...");
    EXPECT_EQ(snapshot_module_read_string(m, &str), 0);
    EXPECT_STREQ(str, "hello");
    EXPECT_EQ(snapshot_module_read_string(m, &none), 0);
    EXPECT_EQ(none, nullptr);
    // The byte must arrive as 200. Sign extension would turn 0xc8 into -56.
    EXPECT_EQ(snapshot_module_read_byte_into_int(m, &i1), 0);
    EXPECT_EQ(i1, 0xc8);
    EXPECT_EQ(snapshot_module_read_word_into_int(m, &i2), 0);
    EXPECT_EQ(i2, 0xfedc);
    EXPECT_EQ(snapshot_module_read_dword_into_uint(m, &u), 0);
    EXPECT_EQ(u, 0x80000001u);
    // Where unsigned long has 64 bits, the upper half must stay zero rather than repeat the top
    // bit of the dword.
    EXPECT_EQ(snapshot_module_read_dword_into_ulong(m, &ul), 0);
    EXPECT_EQ(ul, 0xfffffff0ul);
    // 0x7fffffff is the largest value a 32-bit int can hold.
    EXPECT_EQ(snapshot_module_read_dword_into_int(m, &i3), 0);
    EXPECT_EQ(i3, 0x7fffffff);
    // The module is used up: every further read fails and changes nothing.
    b = 0x11;
    EXPECT_EQ(snapshot_module_read_byte(m, &b), -1);
    EXPECT_EQ(b, 0x11);
    lib_free(str);
    EXPECT_EQ(snapshot_module_close(m), 0);
    EXPECT_EQ(snapshot_close(s), 0);
}

TEST_F(SnapshotTest, ModulesAreFoundByExactNameInAnyOrder)
{
    std::string p = path("names.ksf");
    snapshot_t *s = snapshot_create(p.c_str(), 1, 0, "C64DTV");
    ASSERT_NE(s, nullptr);
    // "VIC-II" is stored before "VIC", so a search that compared only the beginning would return
    // the wrong module for "VIC". "SIXTEEN_CHARS_XY" fills the name field completely.
    const char *names[] = { "VIC-II", "SIXTEEN_CHARS_XY", "VIC", "DRIVECPU0" };
    for (unsigned i = 0; i < 4; i++) {
        // The index is stored twice, as the major version and in the data byte, so a lookup below
        // can prove both that the right header was found and that reading starts at its data.
        snapshot_module_t *m = snapshot_module_create(s, names[i], (uint8_t)i, 0);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(snapshot_module_write_byte(m, (uint8_t)(0x40 + i)), 0);
        EXPECT_EQ(snapshot_module_close(m), 0);
    }
    ASSERT_EQ(snapshot_close(s), 0);

    // The 16-character name is stored without a NUL.
    std::vector<uint8_t> raw = read_file(p);
    // The first module takes 22 + 1 bytes, so the second begins at 37 + 23 = 60. The byte right
    // after its name, at 76, is already the major version 1.
    EXPECT_EQ(memcmp(raw.data() + 37 + 23, "SIXTEEN_CHARS_XY", 16), 0);
    EXPECT_EQ(raw[37 + 23 + 16], 1);

    uint8_t major, minor;
    s = snapshot_open(p.c_str(), &major, &minor, "C64DTV");
    ASSERT_NE(s, nullptr);
    // The found names are requested out of file order, so a search can't depend on where the
    // previous one ended. Three of the missing names are beginnings of stored ones, and "MAINCPU"
    // resembles none.
    struct {
        const char *name;
        int found_index; // -1 missing
    } cases[] = {
        { "DRIVECPU0", 3 }, { "VIC", 2 }, { "VIC-II", 0 }, { "SIXTEEN_CHARS_XY", 1 },
        { "SIXTEEN_CHARS", -1 }, { "VIC-", -1 }, { "DRIVECPU", -1 }, { "MAINCPU", -1 },
    };
    for (const auto &c : cases) {
        snapshot_module_t *m = snapshot_module_open(s, c.name, &major, &minor);
        if (c.found_index < 0) {
            EXPECT_EQ(m, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(m, nullptr) << c.name;
        uint8_t b = 0;
        EXPECT_EQ(major, c.found_index);
        EXPECT_EQ(snapshot_module_read_byte(m, &b), 0);
        EXPECT_EQ(b, 0x40 + c.found_index) << c.name;
        EXPECT_EQ(snapshot_module_close(m), 0);
    }
    EXPECT_EQ(snapshot_close(s), 0);
}

TEST_F(SnapshotTest, ReadsNeverPassTheModuleEnd)
{
    std::string p = make_two_modules();
    uint8_t major, minor;
    snapshot_t *s = snapshot_open(p.c_str(), &major, &minor, "C64DTV");
    ASSERT_NE(s, nullptr);

    snapshot_module_t *m = snapshot_module_open(s, "FIRST", &major, &minor);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(major, 1);
    EXPECT_EQ(minor, 2);
    // The variables start with marker values, so a failed read that stored even part of its result
    // would be noticed.
    uint32_t dw = 0x55555555;
    uint16_t words[2] = { 0x1111, 0x2222 };
    uint8_t four[4] = { 9, 9, 9, 9 };
    int iv = -7;
    // Three bytes left: a dword, two words, four bytes all fail and consume nothing.
    EXPECT_EQ(snapshot_module_read_dword(m, &dw), -1);
    EXPECT_EQ(dw, 0x55555555u);
    // The first of the two words would fit into the three bytes, yet it is not stored: the whole
    // array is checked before anything is read.
    EXPECT_EQ(snapshot_module_read_word_array(m, words, 2), -1);
    EXPECT_EQ(words[0], 0x1111);
    EXPECT_EQ(snapshot_module_read_byte_array(m, four, 4), -1);
    EXPECT_EQ(four[0], 9);
    EXPECT_EQ(snapshot_module_read_dword_into_int(m, &iv), -1);
    EXPECT_EQ(iv, -7);
    uint8_t got[3];
    // Getting 1 to 3 here proves that the four failed reads left the position at the start of the
    // data.
    EXPECT_EQ(snapshot_module_read_byte_array(m, got, 3), 0);
    EXPECT_EQ(got[0], 1);
    EXPECT_EQ(got[2], 3);
    EXPECT_EQ(snapshot_module_close(m), 0);

    // The following module is unaffected.
    m = snapshot_module_open(s, "SECOND", &major, &minor);
    ASSERT_NE(m, nullptr);
    // dw still holds its marker from the failed read, so this value must come from SECOND.
    EXPECT_EQ(snapshot_module_read_dword(m, &dw), 0);
    EXPECT_EQ(dw, 0xdeadbeefu);
    EXPECT_EQ(snapshot_module_close(m), 0);
    EXPECT_EQ(snapshot_close(s), 0);
}

TEST_F(SnapshotTest, ModuleCutShortByTheFileEndFailsEveryRead)
{
    std::string p = make_two_modules();
    std::vector<uint8_t> raw = read_file(p);
    // The file now has 86 bytes. SECOND keeps its header and the data bytes EF BE, so 24 bytes are
    // left of the 26 that its size field claims.
    raw.resize(raw.size() - 2); // SECOND loses half of its dword
    write_file(p, raw);

    uint8_t major, minor;
    snapshot_t *s = snapshot_open(p.c_str(), &major, &minor, "C64DTV");
    ASSERT_NE(s, nullptr);
    // Opening still succeeds because the header is complete; only the reads find out that data is
    // missing.
    snapshot_module_t *m = snapshot_module_open(s, "SECOND", &major, &minor);
    ASSERT_NE(m, nullptr);
    uint32_t dw = 42;
    EXPECT_EQ(snapshot_module_read_dword(m, &dw), -1);
    EXPECT_EQ(dw, 42u);
    // The reader can still read what is there and tell that the rest is missing.
    uint16_t w = 0;
    // The failed dword read consumed nothing, so the two remaining bytes still form the low word
    // 0xbeef.
    EXPECT_EQ(snapshot_module_read_word(m, &w), 0);
    EXPECT_EQ(w, 0xbeef);
    EXPECT_EQ(snapshot_module_read_word(m, &w), -1);
    EXPECT_EQ(w, 0xbeef);
    // The module's size is bounded by the file: readers that check sizes against it never
    // trust more bytes than are there.
    EXPECT_EQ(m->size, (uint32_t)(raw.size() - (size_t)m->offset));
    snapshot_module_close(m);
    EXPECT_EQ(snapshot_close(s), 0);

    // A size field claiming almost 4 GB: the same bound; a counted string longer than
    // the rest is refused and left empty.
    raw = read_file(make_two_modules());
    // SECOND begins at 62, so its size field is at 80 to 83. The bytes F0 FF FF FF give 0xfffffff0
    // in little-endian order.
    const size_t second = 37 + 22 + 3;
    raw[second + 18] = 0xf0;
    raw[second + 19] = raw[second + 20] = raw[second + 21] = 0xff;
    write_file(p, raw);
    s = snapshot_open(p.c_str(), &major, &minor, "C64DTV");
    ASSERT_NE(s, nullptr);
    m = snapshot_module_open(s, "SECOND", &major, &minor);
    ASSERT_NE(m, nullptr);
    // The limit is what the file holds from the module's start: 88 - 62 = 26.
    EXPECT_EQ(m->size, 22u + 4u);
    char *text = nullptr;
    EXPECT_EQ(snapshot_module_read_string(m, &text), -1); // length $BEEF, two bytes left
    // A refused string is not null but an allocated empty one, so the caller has to free it after
    // a failure too.
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "");
    lib_free(text);
    snapshot_module_close(m);
    EXPECT_EQ(snapshot_close(s), 0);
}

// The walk over a file's modules names the first one the file does not hold whole: where a
// cut file ends (in a module's data or in its header, whose name may be cut as well), or
// whose size is smaller than its header.
TEST_F(SnapshotTest, CheckingTheModulesNamesTheOneThatIsShort)
{
    const std::vector<uint8_t> raw = read_file(make_two_modules());  // FIRST at 37, SECOND at 62
    ASSERT_EQ(raw.size(), 88u);
    // The lengths follow from the offsets. 86 lacks two data bytes, 72 ends inside the name's
    // padding, and 65 leaves only "SEC". 60 keeps one of FIRST's three data bytes. A size of 21 is
    // one less than the header, and 100 would end at 137, past the 88 bytes.
    const struct {
        const char *what;
        size_t length;
        int first_size;  // FIRST's size field, or -1 as written
        int result;
        const char *name;
    } cases[] = {
        { "whole", 88, -1, SNAPSHOT_MODULES_WHOLE, "" },
        { "no modules", 37, -1, SNAPSHOT_MODULES_WHOLE, "" },
        { "cut in SECOND's data", 86, -1, SNAPSHOT_MODULE_CUT, "SECOND" },
        { "cut in SECOND's header", 72, -1, SNAPSHOT_MODULE_CUT, "SECOND" },
        { "cut in SECOND's name", 65, -1, SNAPSHOT_MODULE_CUT, "SEC" },
        { "cut in FIRST's data", 60, -1, SNAPSHOT_MODULE_CUT, "FIRST" },
        { "FIRST's size below its header", 88, 21, SNAPSHOT_MODULE_BAD_SIZE, "FIRST" },
        { "FIRST's size past the end", 88, 100, SNAPSHOT_MODULE_CUT, "FIRST" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes(raw.begin(), raw.begin() + (long)c.length);
        // FIRST's size field is at 37 + 18 = 55. It is patched only where the case gives a size,
        // and the lengths of those cases include the field.
        if (c.first_size >= 0) {
            util_u32_to_le_buf(&bytes[37 + 18], (uint32_t)c.first_size);
        }
        write_file(path("check.ksf"), bytes);
        uint8_t major, minor;
        snapshot_t *s = snapshot_open(path("check.ksf").c_str(), &major, &minor, "C64DTV");
        ASSERT_NE(s, nullptr);
        // The text put in beforehand shows that the call empties the name when no module is short.
        // The buffer has room for a full name and a NUL.
        char name[SNAPSHOT_MODULE_NAME_LEN + 1] = "unchanged";
        EXPECT_EQ(snapshot_check_modules(s, name), c.result);
        EXPECT_STREQ(name, c.name);
        // The modules are still found afterwards.
        snapshot_module_t *m = snapshot_module_open(s, "FIRST", &major, &minor);
        // FIRST can be opened in each case but the one where the file ends after the snapshot
        // header. A wrong size or missing data does not hide it.
        EXPECT_EQ(m != nullptr, c.length > 37);
        if (m != nullptr) {
            snapshot_module_close(m);
        }
        EXPECT_EQ(snapshot_close(s), 0);
    }
}

TEST_F(SnapshotTest, DamagedHeadersAreRefused)
{
    std::string good = make_two_modules();
    std::vector<uint8_t> raw = read_file(good);
    // These markers show whether a refused file still hands out a version; the major one is
    // checked after both loops.
    uint8_t major = 0x77, minor = 0x77;

    // A short file at every length inside the header, and a wrong byte anywhere in the
    // magic (0x1A included): refused without a message.
    for (size_t len = 0; len < 37; len++) {
        // Length 0 is an empty file, and length 36 lacks just the last byte of the machine name
        // field.
        std::vector<uint8_t> cut(raw.begin(), raw.begin() + (long)len);
        write_file(path("cut.ksf"), cut);
        EXPECT_EQ(snapshot_open(path("cut.ksf").c_str(), &major, &minor, "C64DTV"), nullptr) << len;
    }
    for (size_t i = 0; i < 19; i++) {
        std::vector<uint8_t> bad = raw;
        // Flipping this bit changes the case of a letter, "K" to "k" for instance, so the magic
        // has to match in case as well.
        bad[i] ^= 0x20;
        write_file(path("bad.ksf"), bad);
        EXPECT_EQ(snapshot_open(path("bad.ksf").c_str(), &major, &minor, "C64DTV"), nullptr) << i;
    }
    EXPECT_EQ(major, 0x77);
    // The machine name is judged only after the magic has matched, so none of the files above may
    // cause this message.
    EXPECT_FALSE(logged("Wrong machine type"));
    EXPECT_EQ(snapshot_open(path("missing.ksf").c_str(), &major, &minor, "C64DTV"), nullptr);

    // A different machine name, or one that only begins with the expected one.
    for (const char *other : { "C64", "C64DTVX", "VIC20" }) {
        // Clearing the log makes each name produce its own message instead of passing on the one
        // before.
        log_lines.clear();
        std::vector<uint8_t> bad = raw;
        // The whole field is zeroed first. Without this, writing "C64" over "C64DTV" would change
        // nothing and the file would open.
        memset(bad.data() + 21, 0, 16);
        memcpy(bad.data() + 21, other, strlen(other));
        write_file(path("other.ksf"), bad);
        EXPECT_EQ(snapshot_open(path("other.ksf").c_str(), &major, &minor, "C64DTV"), nullptr) << other;
        EXPECT_TRUE(logged("SNAPSHOT: Wrong machine type.")) << other;
    }
}

TEST_F(SnapshotTest, ZeroModuleSizeEndsTheSearch)
{
    std::string p = make_two_modules();
    // A module's size is the only way to the next one: normally 37 + 25 = 62. With a size of 0 the
    // step leads back to FIRST, so a search without a stop would never end.
    std::vector<uint8_t> raw = read_file(p);
    // FIRST's size field becomes 0: SECOND cannot be reached and the search must end.
    memset(raw.data() + 37 + 18, 0, 4);
    write_file(p, raw);
    uint8_t major, minor;
    snapshot_t *s = snapshot_open(p.c_str(), &major, &minor, "C64DTV");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(snapshot_module_open(s, "SECOND", &major, &minor), nullptr);
    EXPECT_EQ(snapshot_close(s), 0);

    // A size that points past the end of the file makes the next module missing, too.

    raw = read_file(make_two_modules());
    // The two bytes make the size 0xffff, which puts the next module at 37 + 65535 = 65572, far
    // beyond the 88 bytes.
    raw[37 + 18] = 0xff;
    raw[37 + 19] = 0xff;
    write_file(p, raw);
    s = snapshot_open(p.c_str(), &major, &minor, "C64DTV");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(snapshot_module_open(s, "SECOND", &major, &minor), nullptr);
    // FIRST itself is still found, because its name is compared before its size is needed to move
    // on.
    snapshot_module_t *m = snapshot_module_open(s, "FIRST", &major, &minor);
    // This check does not end the test, so the snapshot below is closed even on a failure; hence
    // the test for null.
    EXPECT_NE(m, nullptr);
    if (m != nullptr) {
        snapshot_module_close(m);
    }
    EXPECT_EQ(snapshot_close(s), 0);
}

TEST_F(SnapshotTest, CreateFailsForAnUnwritablePath)
{
    // The missing folders are not created on the way, and an empty name fails in the same manner.
    EXPECT_EQ(snapshot_create(path("no/such/dir/x.ksf").c_str(), 1, 0, "C64DTV"), nullptr);
    EXPECT_EQ(snapshot_create("", 1, 0, "C64DTV"), nullptr);
}

TEST_F(SnapshotTest, GzipSnapshotOpensAndLeavesNoTemporaryFile)
{
    std::vector<uint8_t> raw = read_file(make_two_modules());
    std::string gz = path("two.ksf.gz");
    gzFile g = gzopen(gz.c_str(), "wb");
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(gzwrite(g, raw.data(), (unsigned)raw.size()), (int)raw.size());
    // Closing writes out the rest of the compressed data, so it has to come before the snapshot is
    // opened.
    ASSERT_EQ(gzclose(g), Z_OK);

    uint8_t major, minor;
    snapshot_t *s = snapshot_open(gz.c_str(), &major, &minor, "C64DTV");
    ASSERT_NE(s, nullptr);
    // The copy exists as long as the snapshot is open, since modules are read from it. This check
    // must therefore stand before the close.
    EXPECT_FALSE(fs::is_empty(tmpdir)); // the unpacked copy
    snapshot_module_t *m = snapshot_module_open(s, "SECOND", &major, &minor);
    ASSERT_NE(m, nullptr);
    uint32_t dw = 0;
    EXPECT_EQ(snapshot_module_read_dword(m, &dw), 0);
    EXPECT_EQ(dw, 0xdeadbeefu);
    EXPECT_EQ(snapshot_module_close(m), 0);
    EXPECT_EQ(snapshot_close(s), 0);
    // Closing the snapshot removes the copy; a caller has nothing else to clean up.
    EXPECT_TRUE(fs::is_empty(tmpdir));
}

} // namespace
