// T64 images: the accepted header texts, the directory rules, walking the entries, the
// size rule of a file's data, reads past the end of the data and of the file, and what the
// file-system device asks of a T64 through the tape image layer.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "framework/lib.h"
#include "media/tape/t64.h"
#include "media/tape/tape.h"
#include "support/tapeimage.h"
#include "support/tempdir.h"

namespace fs = std::filesystem;

namespace {

class T64Test : public ::testing::Test {
protected:
    temp_dir scratch;
    std::vector<t64_t *> opened;

    void TearDown() override
    {
        for (t64_t *t : opened) {
            t64_close(t);
        }
    }

    std::string put(const std::vector<uint8_t> &bytes, const std::string &name = "t.t64")
    {
        const fs::path p = scratch / name;
        write_image_file(p, bytes);
        return p.string();
    }

    t64_t *open(const std::vector<uint8_t> &bytes)
    {
        unsigned int ro = 0;
        t64_t *t = t64_open(put(bytes).c_str(), &ro);
        if (t != nullptr) {
            EXPECT_EQ(ro, 1u);
            opened.push_back(t);
        }
        return t;
    }

    // The current file's data, read in pieces; the last result (-1 at the end) goes to *last.
    static std::vector<uint8_t> read_all(t64_t *t, size_t piece, int *last)
    {
        std::vector<uint8_t> out;
        std::vector<uint8_t> buf(piece);
        for (int i = 0; i < 100000; i++) {
            const int n = t64_read(t, buf.data(), buf.size());
            if (n <= 0) {
                *last = n;
                return out;
            }
            out.insert(out.end(), buf.begin(), buf.begin() + n);
        }
        *last = 1;
        return out;
    }
};

t64_entry file(const std::string &name, uint16_t start, const std::vector<uint8_t> &data)
{
    t64_entry e;
    e.name = name;
    e.start = start;
    e.end = static_cast<uint16_t>(start + data.size());
    e.data = data;
    return e;
}

} // namespace

TEST_F(T64Test, HeaderTextsAndDirectoryRules)
{
    const std::vector<t64_entry> one = { file("ONE", 0x0801, { 1, 2, 3 }) };
    std::vector<uint8_t> cut = t64_image(one);
    cut.resize(63);
    std::vector<uint8_t> dir_cut = t64_image(one, "X", "C64S tape file", 4);
    dir_cut.resize(64 + 3 * 32);
    std::vector<uint8_t> huge_dir = t64_image(one);
    huge_dir[34] = huge_dir[35] = 0xff;
    struct row {
        const char *what;
        std::vector<uint8_t> bytes;
        bool opens;
    };
    const row rows[] = {
        { "C64 tape image file", t64_image(one, "X", "C64 tape image file"), true },
        { "C64S tape file", t64_image(one, "X", "C64S tape file"), true },
        { "C64S tape image file", t64_image(one, "X", "C64S tape image file"), true },
        { "a text that goes on", t64_image(one, "X", "C64 tape image file\x1a(c) someone"), true },
        { "other case", t64_image(one, "X", "C64 TAPE IMAGE FILE"), false },
        { "cut short", t64_image(one, "X", "C64S tape fil"), false },
        { "a TAP", t64_image(one, "X", "C64-TAPE-RAW"), false },
        { "a header of 63 bytes", cut, false },
        { "used entries above the entries", t64_image(one, "X", "C64S tape file", 1, 2), false },
        { "used entries equal to the entries", t64_image(one, "X", "C64S tape file", 1, 1), true },
        { "a directory longer than the file", dir_cut, false },
        { "65535 entries on a short file", huge_dir, false },
    };
    for (const row &r : rows) {
        EXPECT_EQ(open(r.bytes) != nullptr, r.opens) << r.what;
    }

    // A directory of 0 entries is read as one: the file in its first slot is there.
    t64_t *t = open(t64_image(one, "ZERO", "C64S tape file", 0, 0));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->header.num_entries, 1);
    EXPECT_EQ(t->file_records.size(), 1u);
    EXPECT_EQ(t64_seek_next(t, 0), 0);
    uint8_t buf[8];
    EXPECT_EQ(t64_read(t, buf, sizeof buf), 3);

    // The tape name is the header of a listing: its first 16 bytes.
    t = open(t64_image(one, "A TAPE NAME OF 24 CHARS!"));
    ASSERT_NE(t, nullptr);
    uint8_t name[16];
    t64_get_header(t, name);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(name), 16), "A TAPE NAME OF 2");
}

TEST_F(T64Test, WalkingTheDirectory)
{
    std::vector<t64_entry> entries = { file("A", 0x0801, { 1 }), file("B", 0x0801, { 2 }), file("C", 0x0801, { 3 }),
                                       file("D", 0x0801, { 4 }) };
    entries[0].entry_type = 0;  // free slots are passed over
    entries[2].entry_type = 5;
    t64_t *t = open(t64_image(entries));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t64_current_entry(t), nullptr);
    EXPECT_EQ(t64_seek_next(t, 0), 1);
    EXPECT_EQ(t64_seek_next(t, 0), 3);
    EXPECT_EQ(t64_seek_next(t, 0), -1);
    EXPECT_EQ(t64_seek_next(t, 1), 1);  // past the end once, from the first entry
    EXPECT_EQ(t64_seek_next(t, 1), 3);
    EXPECT_EQ(t->current_file_number, 3);
    EXPECT_EQ(t64_current_entry(t)->cbm_name[0], 'D');

    // Any entry can be made current by its number.
    EXPECT_EQ(t64_seek_to_file(t, 2), 0);
    EXPECT_EQ(t64_current_entry(t)->cbm_name[0], 'C');
    EXPECT_EQ(t64_seek_to_file(t, 4), -1);
    EXPECT_EQ(t64_seek_to_file(t, -1), -1);
    EXPECT_EQ(t64_get_entry(t, 3)->cbm_name[0], 'D');
    EXPECT_EQ(t64_get_entry(t, 4), nullptr);

    // Without any file, the search with wrap fails too.
    for (t64_entry &e : entries) {
        e.entry_type = 0;
    }
    t = open(t64_image(entries));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t64_seek_next(t, 1), -1);
}

TEST_F(T64Test, ReadingAFileAndItsSizeRule)
{
    const std::vector<uint8_t> data = counting_bytes(1000, 4);
    // End below start: (end - start) mod 65536 bytes.
    t64_entry wrapped = file("WRAP", 0xfff0, counting_bytes(0x20, 9));
    wrapped.end = 0x0010;
    t64_entry empty = file("EMPTY", 0x1000, {});
    t64_t *t = open(t64_image({ file("PROG", 0x0801, data), wrapped, empty }));
    ASSERT_NE(t, nullptr);

    ASSERT_EQ(t64_seek_next(t, 0), 0);
    EXPECT_EQ(t64_read(t, nullptr, 0), 0);
    int last = 0;
    for (size_t piece : { 1, 7, 254, 1000, 5000 }) {
        ASSERT_EQ(t64_seek_to_file(t, 0), 0);
        EXPECT_EQ(read_all(t, piece, &last), data) << piece;
        EXPECT_EQ(last, -1) << "past the end of the data is -1, not 0";
        EXPECT_EQ(t64_read(t, nullptr, 0), 0);
    }

    ASSERT_EQ(t64_seek_next(t, 0), 1);
    EXPECT_EQ(t64_file_record_size(t64_current_entry(t)), 0x20);
    EXPECT_EQ(read_all(t, 16, &last), counting_bytes(0x20, 9));

    ASSERT_EQ(t64_seek_next(t, 0), 2);
    uint8_t b = 0;
    EXPECT_EQ(t64_read(t, &b, 1), -1);

    // No current entry: nothing to read.
    t64_t *fresh = open(t64_image({ file("PROG", 0x0801, data) }));
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(t64_read(fresh, &b, 1), -1);
}

TEST_F(T64Test, EntriesThatRunPastTheEndOfTheFile)
{
    // The second entry's data begins inside the file and its size runs past its end; the
    // third lies wholly behind it; the fourth far out (an offset of 4 GB - 1).
    const std::vector<uint8_t> data = counting_bytes(100, 1);
    t64_entry past = file("PAST", 0x0801, {});
    past.end = 0x0801 + 500;
    past.offset = 64 + 4 * 32 + 60;
    t64_entry behind = file("BEHIND", 0x0801, {});
    behind.end = 0x0900;
    behind.offset = 64 + 4 * 32 + 1000;
    t64_entry far = file("FAR", 0x0801, {});
    far.end = 0x0900;
    far.offset = 0xffffffff;
    t64_t *t = open(t64_image({ file("PROG", 0x0801, data), past, behind, far }));
    ASSERT_NE(t, nullptr);

    ASSERT_EQ(t64_seek_to_file(t, 1), 0);
    std::vector<uint8_t> buf(600, 0xee);
    EXPECT_EQ(t64_read(t, buf.data(), buf.size()), 40) << "a short read: the 40 bytes the file still has";
    EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + 40, data.begin() + 60));
    EXPECT_EQ(buf[40], 0xee) << "nothing written past what was read";
    EXPECT_EQ(t64_read(t, buf.data(), buf.size()), -1);
    for (int n : { 2, 3 }) {
        ASSERT_EQ(t64_seek_to_file(t, n), 0);
        EXPECT_EQ(t64_read(t, buf.data(), buf.size()), -1) << n;
    }
}

// What the file-system device will ask of a T64 in its folder: the list of its files and
// the first program whole, start address first.
TEST_F(T64Test, ListingAndReadingThroughTheTapeImageLayer)
{
    const std::vector<uint8_t> prog = counting_bytes(3000, 2);
    std::vector<t64_entry> entries = { file("FIRST PROGRAM", 0x0801, prog), file("SECOND", 0xc000, { 9, 9 }),
                                       file("", 0, {}) };
    entries[2].entry_type = 0;
    const std::string path = put(t64_image(entries, "MY TAPE"), "games.t64");

    tape_image_t *image = tape_image_new(path.c_str(), 0);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->type, static_cast<unsigned int>(TAPE_TYPE_T64));
    EXPECT_EQ(image->read_only, 1u);
    uint8_t header[16];
    tape_image_get_header(image, header);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(header), 16), "MY TAPE         ");
    std::vector<std::string> names;
    while (tape_image_seek_next(image, 0) >= 0) {
        const tape_file_record_t *rec = tape_image_current_file_record(image);
        ASSERT_NE(rec, nullptr);
        EXPECT_EQ(rec->type, 1);
        EXPECT_EQ(rec->encoding, TAPE_ENCODING_NONE);
        names.emplace_back(reinterpret_cast<const char *>(rec->name));
    }
    EXPECT_EQ(names, (std::vector<std::string>{ "FIRST PROGRAM   ", "SECOND          " }));
    EXPECT_EQ(tape_image_free(image), 0);

    // The device's own record: rewind to the first file, its start address, then the data.
    tape_image_t dev{};
    dev.name = lib_strdup(path.c_str());
    ASSERT_EQ(tape_image_open(&dev), 0);
    ASSERT_EQ(tape_image_rewind(&dev), 0);
    const tape_file_record_t *rec = tape_image_current_file_record(&dev);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->start_addr, 0x0801);
    std::vector<uint8_t> got;
    uint8_t buf[254];
    int n;
    while ((n = tape_image_read(&dev, buf, sizeof buf)) > 0) {
        got.insert(got.end(), buf, buf + n);
    }
    EXPECT_EQ(n, -1);
    EXPECT_EQ(got, prog);
    EXPECT_EQ(tape_image_close(&dev), 0);
    EXPECT_EQ(dev.name, nullptr);
}
