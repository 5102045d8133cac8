// TAP images: the header and size rules, pulses of every version, the pulse classes at
// their borders, CBM bytes, blocks repaired from their second copy, programs, data files
// and turbo files decoded from tapes our own encoder wrote, and malformed files.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "media/tape/tap.h"
#include "media/tape/tape.h"
#include "system/sys.h"
#include "support/logcapture.h"
#include "support/tapeimage.h"
#include "support/tempdir.h"
#include "support/testfiles.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> tap_file(uint8_t version, const std::vector<uint8_t> &pulses, uint8_t system = 0,
                              const char *magic = "C64-TAPE-RAW")
{
    std::vector<uint8_t> f(magic, magic + 12);
    f.push_back(version);
    f.push_back(system);
    f.resize(20, 0);
    f.insert(f.end(), pulses.begin(), pulses.end());
    return f;
}

class TapTest : public ::testing::Test {
protected:
    temp_dir scratch;
    std::vector<tap_t *> opened;

    void SetUp() override
    {
        log_lines.clear();
        sys_set_debug_hook(log_capture);
    }

    void TearDown() override
    {
        for (tap_t *t : opened) {
            tap_close(t);
        }
        sys_set_debug_hook(nullptr);
    }

    std::string put(const std::string &name, const std::vector<uint8_t> &bytes)
    {
        const fs::path p = scratch / name;
        write_image_file(p, bytes);
        return p.string();
    }

    // The file opened read-only; nullptr when refused.
    tap_t *open(const std::vector<uint8_t> &bytes, const std::string &name = "t.tap")
    {
        unsigned int ro = 1;
        tap_t *t = tap_open(put(name, bytes).c_str(), &ro);
        if (t != nullptr) {
            opened.push_back(t);
        }
        return t;
    }

    tap_t *open(const tap_writer &w, uint8_t system = 0) { return open(w.image(system)); }

    // The whole current file, read in pieces of 100 bytes; nullopt-like: `ok` false when a
    // read fails.
    static std::vector<uint8_t> read_all(tap_t *t, bool *ok)
    {
        std::vector<uint8_t> out;
        uint8_t buf[100];
        *ok = true;
        for (;;) {
            const int n = tap_read(t, buf, sizeof buf);
            if (n < 0) {
                *ok = false;
                return out;
            }
            if (n == 0) {
                return out;
            }
            out.insert(out.end(), buf, buf + n);
        }
    }

    static std::string name_of(const tape_file_record_t *rec)
    {
        std::string s(reinterpret_cast<const char *>(rec->name));
        while (!s.empty() && s.back() == ' ') {
            s.pop_back();
        }
        return s;
    }
};

} // namespace

TEST_F(TapTest, HeaderAndSizeRules)
{
    struct row {
        const char *what;
        std::vector<uint8_t> bytes;
        bool opens;
    };
    std::vector<uint8_t> short_header = tap_file(1, {});
    short_header.pop_back();
    const row rows[] = {
        { "19 bytes: no whole header", short_header, false },
        { "22 bytes: 2 data bytes", tap_file(1, { 0x30, 0x30 }), false },
        { "23 bytes: 3 data bytes", tap_file(1, { 0x30, 0x30, 0x30 }), true },
        { "the other machine's magic", tap_file(0, { 1, 2, 3 }, 0, "C16-TAPE-RAW"), true },
        { "a magic of another kind", tap_file(1, { 1, 2, 3 }, 0, "C64-TAPE-RAX"), false },
        { "version 2", tap_file(2, { 1, 2, 3 }), true },
        { "version 3", tap_file(3, { 1, 2, 3 }), false },
        { "version 255", tap_file(255, { 1, 2, 3 }), false },
    };
    for (const row &r : rows) {
        log_lines.clear();
        tap_t *t = open(r.bytes);
        EXPECT_EQ(t != nullptr, r.opens) << r.what;
        if (t != nullptr) {
            EXPECT_EQ(t->size, static_cast<long>(r.bytes.size()) - 20) << r.what;
            EXPECT_EQ(t->version, r.bytes[12]) << r.what;
        }
    }
    // A version this layer does not know is refused with a reason.
    log_lines.clear();
    EXPECT_EQ(open(tap_file(3, { 1, 2, 3 }), "v3.tap"), nullptr);
    EXPECT_TRUE(logged("TAP: Error - "));
    EXPECT_TRUE(logged("TAP image `" + (scratch / "v3.tap").string() + "': version 3 is not supported."));

    // The size field is never read: one of 4 GB on a short file changes nothing.
    std::vector<uint8_t> huge = tap_file(1, { 0x30, 0x30, 0x30, 0x30 });
    huge[16] = huge[17] = huge[18] = huge[19] = 0xff;
    tap_t *t = open(huge, "huge.tap");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->size, 4);

    // Read-write unless read-only is asked for; the magic bytes are the header.
    unsigned int ro = 0;
    tap_t *rw = tap_open(put("rw.tap", tap_file(1, { 1, 2, 3 })).c_str(), &ro);
    ASSERT_NE(rw, nullptr);
    opened.push_back(rw);
    EXPECT_EQ(ro, 0u);
    uint8_t header[12];
    tap_get_header(rw, header);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(header), 12), "C64-TAPE-RAW");
    EXPECT_EQ(tap_current_file_record(rw)->type, 0);
    EXPECT_EQ(rw->current_file_number, -1);
}

TEST_F(TapTest, CreateWritesAnEmptyTapeAndKeepsAnOldFileOnFailure)
{
    const std::string name = (scratch / "new.tap").string();
    ASSERT_EQ(tap_create(name.c_str()), 0);
    const std::vector<uint8_t> bytes = read_file(name);
    const std::vector<uint8_t> expect = { 'C', '6', '4', '-', 'T', 'A', 'P', 'E', '-', 'R', 'A', 'W', 1, 0, 0, 0,
                                          4, 0, 0, 0, 0, 0, 0, 0 };
    EXPECT_EQ(bytes, expect);
    unsigned int ro = 0;
    tap_t *t = tap_open(name.c_str(), &ro);
    ASSERT_NE(t, nullptr);
    opened.push_back(t);
    EXPECT_EQ(tap_seek_next(t, 1), -1);  // no file on it

    // A folder that does not exist: nothing made, nothing left behind.
    EXPECT_EQ(tap_create((scratch / "no" / "such.tap").c_str()), -1);
    EXPECT_EQ(tap_create(""), -1);
    // A name that is a folder: refused, and the folder stays as it was.
    const fs::path folder = scratch.make("folder.tap");
    write_image_file(folder / "inside", { 1 });
    EXPECT_EQ(tap_create(folder.c_str()), -1);
    EXPECT_TRUE(fs::exists(folder / "inside"));
    size_t entries = 0;
    for (auto it = fs::directory_iterator(scratch.path()); it != fs::directory_iterator(); ++it) {
        entries++;
    }
    EXPECT_EQ(entries, 2u) << "no temporary file is left behind";
}

TEST_F(TapTest, PulsesOfEveryVersion)
{
    struct row {
        const char *what;
        uint8_t version;
        std::vector<uint8_t> bytes;
        std::vector<unsigned int> pulses;  // then the end
    };
    const row rows[] = {
        { "v0: a byte is its value, a zero is 256", 0, { 0x30, 0x00, 0x56, 0x00 }, { 0x30, 256, 0x56, 256 } },
        { "v1: a zero and 24 bits of cycles / 8", 1, { 0x00, 0x00, 0x02, 0x00, 0x30 }, { 64, 0x30 } },
        { "v1: the largest count", 1, { 0x00, 0xff, 0xff, 0xff }, { 0xffffff >> 3 } },
        { "v1: a count of fewer than 8 cycles", 1, { 0x00, 0x07, 0x00, 0x00, 0x01 }, { 0, 1 } },
        { "v1: a long pulse cut short", 1, { 0x30, 0x00, 0x00, 0x02 }, { 0x30 } },
        { "v2: two half-waves", 2, { 0x18, 0x18, 0x2b, 0x2b }, { 0x30, 0x56 } },
        { "v2: long half-waves", 2, { 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x04, 0x00 }, { 64 + 128 } },
        { "v2: a byte and a long half-wave", 2, { 0x05, 0x00, 0x00, 0x02, 0x00 }, { 5 + 64 } },
        { "v2: a lone half-wave at the end", 2, { 0x18, 0x18, 0x18 }, { 0x30 } },
    };
    for (const row &r : rows) {
        tap_t *t = open(tap_file(r.version, r.bytes));
        ASSERT_NE(t, nullptr) << r.what;
        std::vector<unsigned int> got;
        unsigned int v = 0;
        while (tap_read_pulse(t, &v) == 0) {
            got.push_back(v);
        }
        EXPECT_EQ(got, r.pulses) << r.what;
    }
}

TEST_F(TapTest, PulseClassesAtTheirBorders)
{
    struct row {
        unsigned int value;
        bool is_short, medium, is_long, turbo0, turbo1;
    };
    const row rows[] = {
        { 9, false, false, false, false, false },   { 10, false, false, false, true, false },
        { 34, false, false, false, true, false },   { 35, false, false, false, false, true },
        { 36, true, false, false, false, true },    { 54, true, false, false, false, true },
        { 55, false, true, false, false, false },   { 73, false, true, false, false, false },
        { 74, false, false, true, false, false },   { 100, false, false, true, false, false },
        { 101, false, false, false, false, false }, { 256, false, false, false, false, false },
    };
    for (const row &r : rows) {
        EXPECT_EQ(tap_pulse_is_short(r.value), r.is_short) << r.value;
        EXPECT_EQ(tap_pulse_is_medium(r.value), r.medium) << r.value;
        EXPECT_EQ(tap_pulse_is_long(r.value), r.is_long) << r.value;
        EXPECT_EQ(tap_pulse_is_turbo0(r.value), r.turbo0) << r.value;
        EXPECT_EQ(tap_pulse_is_turbo1(r.value), r.turbo1) << r.value;
    }

    // A byte written with the pulses of its bits at the borders of their classes decodes;
    // one pulse just outside breaks it. A long pulse may stand for a medium one in a bit.
    auto byte_from = [&](unsigned int s, unsigned int m, uint8_t value) {
        tap_writer w;
        w.pulse(0x56);
        w.pulse(0x42);
        int parity = 1;
        for (int i = 0; i < 9; i++) {
            const int bit = i < 8 ? (value >> i) & 1 : parity;
            parity ^= i < 8 ? bit : 0;
            w.pulse(bit ? m : s);
            w.pulse(bit ? s : m);
        }
        w.pulses(0x30, 4);
        tap_t *t = open(w);
        return t == nullptr ? -100 : tap_read_cbm_byte(t);
    };
    EXPECT_EQ(byte_from(36, 55, 0xa5), 0xa5);
    EXPECT_EQ(byte_from(54, 73, 0x5a), 0x5a);
    EXPECT_EQ(byte_from(54, 74, 0x0f), 0x0f);
    EXPECT_EQ(byte_from(36, 100, 0xf0), 0xf0);
    EXPECT_EQ(byte_from(35, 55, 0xa5), TAP_ERROR);
    EXPECT_EQ(byte_from(36, 54, 0xa5), TAP_ERROR);
    EXPECT_EQ(byte_from(36, 101, 0xa5), TAP_ERROR);
    EXPECT_EQ(byte_from(55, 73, 0xa5), TAP_ERROR);

    // The byte marker: long, then anything but short or long; a long pulse at the border.
    auto marker = [&](unsigned int first, unsigned int second) {
        tap_writer w;
        w.pulses(0x30, 3);
        w.pulse(first);
        w.pulse(second);
        for (int i = 0; i < 8; i++) {
            w.pulse(0x30);
            w.pulse(0x42);
        }
        w.pulse(0x42);  // odd parity of 0x00: 1
        w.pulse(0x30);
        tap_t *t = open(w);
        return t == nullptr ? -100 : tap_read_cbm_byte(t);
    };
    EXPECT_EQ(marker(74, 55), 0x00);
    EXPECT_EQ(marker(100, 73), 0x00);
    EXPECT_EQ(marker(100, 101), 0x00);
    EXPECT_EQ(marker(74, 54), TAP_END_OF_DATA);
    EXPECT_EQ(marker(74, 74), TAP_ERROR);
    EXPECT_EQ(marker(101, 55), TAP_END);  // no long pulse: the search runs to the end
}

TEST_F(TapTest, CbmBytes)
{
    struct row {
        const char *what;
        std::vector<unsigned int> pulses;  // written in version 1
        int result;
    };
    tap_writer good;
    good.pulses(0x30, 20);  // leader pulses before the byte marker are passed over
    good.cbm_byte(0x3c);
    tap_writer bad_parity;
    bad_parity.cbm_byte(0x3c, true);
    auto pulses_of = [](const tap_writer &w) {
        return std::vector<unsigned int>(w.data().begin(), w.data().end());
    };
    std::vector<unsigned int> cut = pulses_of(good);
    cut.resize(cut.size() - 1);
    const row rows[] = {
        { "a byte", pulses_of(good), 0x3c },
        { "a bad parity bit", pulses_of(bad_parity), TAP_ERROR },
        { "the end-of-data marker", { 0x56, 0x30, 0x30 }, TAP_END_OF_DATA },
        { "two long pulses", { 0x56, 0x56, 0x30 }, TAP_ERROR },
        { "a pair of short pulses", { 0x56, 0x42, 0x30, 0x30 }, TAP_ERROR },
        { "a pair of medium pulses", { 0x56, 0x42, 0x42, 0x42 }, TAP_ERROR },
        { "a pulse of 256 in a bit (v1)", { 0x56, 0x42, 0x30, 256 }, TAP_ERROR },
        { "no long pulse", { 0x30, 0x42, 0x30, 0x42 }, TAP_END },
        { "cut before the parity", cut, TAP_END },
    };
    for (const row &r : rows) {
        tap_writer w;
        for (unsigned int p : r.pulses) {
            w.pulse(p);
        }
        tap_t *t = open(w);
        ASSERT_NE(t, nullptr) << r.what;
        EXPECT_EQ(tap_read_cbm_byte(t), r.result) << r.what;
    }

    // In version 0 a zero byte is 256: not long, so it breaks a byte too.
    tap_t *t = open(tap_file(0, { 0x56, 0x42, 0x30, 0x00, 0x30, 0x30 }), "v0.tap");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(tap_read_cbm_byte(t), TAP_ERROR);

    // The byte sync finds the marker of the next byte that decodes, past one that does not.
    tap_writer w;
    w.pulses(0x30, 40);
    w.cbm_byte(0x11, true);
    w.pulses(0x30, 5);
    const long good_byte = 20 + static_cast<long>(w.data().size());
    w.cbm_byte(0x22);
    t = open(w);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(tap_sync_cbm_byte(t), 0);
    EXPECT_EQ(tap_tell(t), good_byte);
    EXPECT_EQ(tap_read_cbm_byte(t), 0x22);
    EXPECT_EQ(tap_sync_cbm_byte(t), TAP_END);
}

TEST_F(TapTest, LeaderSearch)
{
    struct row {
        const char *what;
        int mode;
        size_t shorts;
        int result;
    };
    const row rows[] = {
        { "32 short pulses are a leader for the block reader", TAP_LEADER_CBM_ONLY, 32, TAP_FOUND_CBM },
        { "31 are not", TAP_LEADER_CBM_ONLY, 31, TAP_END },
        { "the file search wants 1000", TAP_LEADER_ANY, 1000, TAP_FOUND_CBM },
        { "999 are not enough", TAP_LEADER_ANY, 999, TAP_END },
    };
    for (const row &r : rows) {
        tap_writer w;
        w.pulses(0x30, 10);
        w.pulse(0x42);  // breaks the first run
        const long start = 20 + static_cast<long>(w.data().size());
        w.pulses(0x30, r.shorts);
        w.pulse(0x56);
        tap_t *t = open(w);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(tap_search_leader(t, r.mode), r.result) << r.what;
        if (r.result == TAP_FOUND_CBM) {
            EXPECT_EQ(tap_tell(t), start) << r.what;
        }
    }

    // A turbo leader is 1600 pulses from bit 1 of its first byte: 201 bytes of 2 are found,
    // at the start of the second one; 200 are not. The block reader's search does not look
    // for turbo leaders at all.
    for (size_t bytes : { 200, 201 }) {
        tap_writer w;
        w.pulses(0x42, 3);
        w.turbo_leader(bytes);
        w.turbo_byte(9);
        tap_t *t = open(w);
        ASSERT_NE(t, nullptr);
        const int found = tap_search_leader(t, TAP_LEADER_ANY);
        EXPECT_EQ(found, bytes == 201 ? TAP_FOUND_TURBO : TAP_END) << bytes;
        if (found == TAP_FOUND_TURBO) {
            EXPECT_EQ(tap_tell(t), 20 + 3 + 8);
            EXPECT_EQ(tap_read_turbo_byte(t), 2);
        }
        tap_seek(t, 20);
        EXPECT_EQ(tap_search_leader(t, TAP_LEADER_CBM_ONLY), TAP_END);
    }
}

TEST_F(TapTest, BlocksAndTheirSecondCopy)
{
    const std::vector<uint8_t> bytes = counting_bytes(120, 7);
    struct row {
        const char *what;
        tap_block_damage damage;
        size_t capacity;
        int result;
        std::vector<uint8_t> expect;  // the block read, the checksum included (result 0)
    };
    std::vector<uint8_t> with_sum = bytes;
    uint8_t sum = 0;
    for (uint8_t b : bytes) {
        sum ^= b;
    }
    with_sum.push_back(sum);
    std::set<size_t> thirty, thirty_one;
    for (size_t i = 0; i < 30; i++) {
        thirty.insert(i * 3);
    }
    thirty_one = thirty;
    thirty_one.insert(100);

    const row rows[] = {
        { "both copies clean", {}, 200, 0, with_sum },
        { "a clean first copy: the second is not read", { {}, { 0, 5, 6 }, true, true }, 200, 0, with_sum },
        { "three bad bytes repaired from the second copy", { { 3, 50, 119 }, {}, true, true }, 200, 0, with_sum },
        { "a bad checksum byte repaired", { { 120 }, {}, true, true }, 200, 0, with_sum },
        { "a byte bad in both copies", { { 3, 50, 119 }, { 50 }, true, true }, 200, TAP_BLOCK_BAD_BOTH, {} },
        { "bad in the second copy only where the first was right", { { 3 }, { 4 }, true, true }, 200, 0, with_sum },
        { "30 bad bytes are repaired", { thirty, {}, true, true }, 200, 0, with_sum },
        { "31 bad bytes: the second copy alone", { thirty_one, {}, true, true }, 200, 0, with_sum },
        { "31 bad bytes and a bad one in the second copy", { thirty_one, { 61 }, true, true }, 200,
          TAP_BLOCK_BAD_BOTH, {} },
        { "only the second copy", { {}, {}, false, true }, 200, 0, with_sum },
        { "the second copy with a bad byte and no first copy", { {}, { 7 }, false, true }, 200,
          TAP_BLOCK_BAD_BOTH, {} },
        { "only the first copy: the second is missing", { {}, {}, true, false }, 200, TAP_END, {} },
        { "a block longer than the capacity", {}, 120, TAP_BLOCK_TOO_LONG, {} },
        { "a bad byte past the capacity", { { 120 }, {}, true, true }, 120, TAP_BLOCK_TOO_LONG, {} },
        { "exactly the capacity", {}, 121, 0, with_sum },
    };
    for (const row &r : rows) {
        tap_writer w;
        w.cbm_block(bytes, 100, r.damage);
        w.pulses(0x30, 40);
        tap_t *t = open(w);
        ASSERT_NE(t, nullptr);
        std::vector<uint8_t> buf(r.capacity, 0xee);
        size_t length = 0;
        EXPECT_EQ(tap_read_cbm_block(t, buf.data(), buf.size(), &length), r.result) << r.what;
        if (r.result == 0) {
            ASSERT_EQ(length, r.expect.size()) << r.what;
            buf.resize(length);
            EXPECT_EQ(buf, r.expect) << r.what;
        }
    }

    // A clean first copy is taken on its checksum: a wrong one is -7.
    tap_writer w;
    std::vector<uint8_t> wrong = with_sum;
    wrong.back() ^= 1;
    w.pulses(0x30, 100);
    w.cbm_copy(wrong, true);
    w.pulses(0x30, 79);
    w.cbm_copy(wrong, false);
    w.pulses(0x30, 40);
    tap_t *t = open(w);
    ASSERT_NE(t, nullptr);
    std::vector<uint8_t> buf(200);
    size_t length = 0;
    EXPECT_EQ(tap_read_cbm_block(t, buf.data(), buf.size(), &length), TAP_BLOCK_CHECKSUM);

    // A countdown that does not count: that copy is not used.
    tap_writer c;
    c.pulses(0x30, 100);
    for (uint8_t b : { 0x89, 0x88, 0x87, 0x06, 0x85, 0x84, 0x83, 0x82, 0x81 }) {
        c.cbm_byte(b);
    }
    c.pulses(0x30, 79);
    c.cbm_copy(with_sum, false);
    c.pulses(0x30, 40);
    t = open(c);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(tap_read_cbm_block(t, buf.data(), buf.size(), &length), 0);
    EXPECT_EQ(length, with_sum.size());

    // On a tape of the other system a block ends when the capacity is filled, without an
    // end-of-data marker; elsewhere it does not end there.
    tap_writer s;
    for (bool first_copy : { true, false }) {
        s.pulses(0x30, 100);
        for (int i = 9; i >= 1; i--) {
            s.cbm_byte(static_cast<uint8_t>((first_copy ? 0x80 : 0) | i));
        }
        std::vector<uint8_t> block(with_sum.begin(), with_sum.begin() + 49);
        uint8_t x = 0;
        for (uint8_t b : block) {
            x ^= b;
        }
        block.push_back(x);
        for (uint8_t b : block) {
            s.cbm_byte(b);
        }
    }
    s.pulses(0x30, 100);
    std::vector<uint8_t> part(50);
    t = open(s.image(TAP_SYSTEM_C16));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(tap_read_cbm_block(t, part.data(), part.size(), &length), 0);
    EXPECT_EQ(length, 50u);
    EXPECT_TRUE(std::equal(part.begin(), part.begin() + 49, with_sum.begin()));
    t = open(s.image(0));
    ASSERT_NE(t, nullptr);
    EXPECT_NE(tap_read_cbm_block(t, part.data(), part.size(), &length), 0);
}

TEST_F(TapTest, ProgramsAndDataFilesDecodedFromOurOwnTape)
{
    const std::vector<uint8_t> first = counting_bytes(700, 1);
    const std::vector<uint8_t> second = counting_bytes(40, 9);
    const std::vector<uint8_t> text = counting_bytes(400, 3);
    auto tape = [&](uint8_t version) {
        tap_writer w(version);
        w.cbm_program("FIRST", 0x0801, first);
        // An end-of-tape header (type 5) is not a file: the search goes on past it.
        w.cbm_block(tap_writer::cbm_header_bytes(5, 0, 0, "END"), 1500);
        w.cbm_seq("NOTES", text);
        // Damaged in three bytes of its header and three of its data; the second copies hold.
        w.cbm_program("SECOND", 0xc000, second, { { 1, 6, 191 }, {}, true, true }, { { 0, 20, 39 }, {}, true, true });
        w.pulses(0x30, 100);
        return w.image();
    };

    for (uint8_t version : { 0, 1, 2 }) {
        tap_t *t = open(tape(version));
        ASSERT_NE(t, nullptr);

        struct file {
            std::string name;
            uint8_t type;
            uint16_t start, end;
            std::vector<uint8_t> data;
        };
        std::vector<uint8_t> text_blocks = text;
        text_blocks.resize(3 * 191, 0);  // whole blocks
        const file files[] = {
            { "FIRST", 3, 0x0801, static_cast<uint16_t>(0x0801 + first.size()), first },
            { "NOTES", 4, 0x033c, 0x03fc, text_blocks },
            { "SECOND", 3, 0xc000, static_cast<uint16_t>(0xc000 + second.size()), second },
        };
        for (const file &f : files) {
            ASSERT_EQ(tap_seek_next(t, 0), 0) << f.name << " v" << int(version);
            const tape_file_record_t *rec = tap_current_file_record(t);
            EXPECT_EQ(name_of(rec), f.name);
            EXPECT_EQ(rec->type, f.type) << f.name;
            EXPECT_EQ(rec->encoding, TAPE_ENCODING_CBM);
            EXPECT_EQ(rec->start_addr, f.start) << f.name;
            EXPECT_EQ(rec->end_addr, f.end) << f.name;
            bool ok = false;
            EXPECT_EQ(read_all(t, &ok), f.data) << f.name << " v" << int(version);
            EXPECT_TRUE(ok) << f.name;
        }
        EXPECT_EQ(tap_seek_next(t, 0), -1);
        EXPECT_EQ(t->current_file_number, 2);
        // With wrap the search starts again at the first file.
        ASSERT_EQ(tap_seek_next(t, 1), 0);
        EXPECT_EQ(t->current_file_number, 0);
        EXPECT_EQ(name_of(tap_current_file_record(t)), "FIRST");
        // Straight to the third file; a fourth is not there.
        ASSERT_EQ(tap_seek_to_file(t, 2), 0);
        EXPECT_EQ(name_of(tap_current_file_record(t)), "SECOND");
        EXPECT_EQ(tap_seek_to_file(t, 3), -1);
        // A read without a seek starts at the first file.
        tap_rewind(t);
        bool ok = false;
        EXPECT_EQ(read_all(t, &ok), first);
    }
}

TEST_F(TapTest, TurboFiles)
{
    const std::vector<uint8_t> data = counting_bytes(300, 5);
    tap_writer w;
    w.turbo_file("FAST ONE", 0x2000, 0x2000 + 299, data);
    w.turbo_leader(150);  // a leader shorter than 200 bytes is no file
    w.pulses(0x42, 10);
    w.cbm_program("SLOW", 0x0801, { 1, 2, 3 });
    w.turbo_file("FAST TWO", 0x1000, 0x1000, { 0x42 });

    tap_t *t = open(w);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(tap_seek_next(t, 0), 0);
    const tape_file_record_t *rec = tap_current_file_record(t);
    EXPECT_EQ(name_of(rec), "FAST ONE");
    EXPECT_EQ(rec->type, 1);
    EXPECT_EQ(rec->encoding, TAPE_ENCODING_TURBO);
    EXPECT_EQ(rec->start_addr, 0x2000);
    EXPECT_EQ(rec->end_addr, 0x2000 + 299);
    bool ok = false;
    EXPECT_EQ(read_all(t, &ok), data);
    EXPECT_TRUE(ok);

    ASSERT_EQ(tap_seek_next(t, 0), 0);
    EXPECT_EQ(name_of(tap_current_file_record(t)), "SLOW");
    EXPECT_EQ(tap_current_file_record(t)->encoding, TAPE_ENCODING_CBM);
    ASSERT_EQ(tap_seek_next(t, 0), 0);
    EXPECT_EQ(name_of(tap_current_file_record(t)), "FAST TWO");
    EXPECT_EQ(read_all(t, &ok), std::vector<uint8_t>{ 0x42 });
    EXPECT_EQ(tap_seek_next(t, 0), -1);

}

TEST_F(TapTest, TurboHeaderWithTheEndBelowTheStartIsRefused)
{
    // The header comes from the tape: end < start would make a negative length.
    tap_writer w;
    w.turbo_file("BACKWARDS", 0x3000, 0x2fff, counting_bytes(16));
    w.turbo_file("AFTER", 0x1000, 0x1003, { 9, 8, 7, 6 });
    tap_t *t = open(w);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(tap_seek_next(t, 0), 0);
    EXPECT_EQ(name_of(tap_current_file_record(t)), "BACKWARDS");
    EXPECT_EQ(tap_turbo_data_length(t), -1);
    uint8_t buf[64];
    EXPECT_EQ(tap_read(t, buf, sizeof buf), -1);
    EXPECT_EQ(tap_read(t, buf, sizeof buf), -1);  // until the next seek
    ASSERT_EQ(tap_seek_next(t, 0), 0);
    EXPECT_EQ(name_of(tap_current_file_record(t)), "AFTER");
    EXPECT_EQ(tap_read(t, buf, sizeof buf), 4);

    // The largest length there is: all of memory.
    tap_writer all;
    all.turbo_file("ALL", 0x0000, 0xffff, counting_bytes(0x10000));
    t = open(all);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(tap_seek_next(t, 0), 0);
    EXPECT_EQ(tap_turbo_data_length(t), 0x10000);
    bool ok = false;
    EXPECT_EQ(read_all(t, &ok), counting_bytes(0x10000));
    EXPECT_TRUE(ok);
}

TEST_F(TapTest, MalformedTapesAreRefusedWithoutACrash)
{
    const std::vector<uint8_t> program = counting_bytes(200, 2);
    tap_writer w;
    w.cbm_program("PROG", 0x0801, program);
    w.turbo_file("TURBO", 0x4000, 0x4000 + 99, counting_bytes(100));
    const std::vector<uint8_t> whole = w.image();

    // Cut anywhere: the file opens or is refused, the files it still holds are found, and
    // a read either gives the whole program or fails.
    for (size_t cut = 0; cut < whole.size(); cut += whole.size() / 61 + 1) {
        std::vector<uint8_t> part(whole.begin(), whole.begin() + static_cast<long>(cut));
        tap_t *t = open(part, "cut.tap");
        if (cut < 23) {
            EXPECT_EQ(t, nullptr) << cut;
            continue;
        }
        ASSERT_NE(t, nullptr) << cut;
        int files = 0;
        while (tap_seek_next(t, 0) == 0 && files < 10) {
            files++;
            bool ok = false;
            const std::vector<uint8_t> got = read_all(t, &ok);
            if (ok && tap_current_file_record(t)->encoding == TAPE_ENCODING_CBM) {
                EXPECT_EQ(got, program) << cut;
            }
        }
        EXPECT_LE(files, 2) << cut;
        tap_close(t);
        opened.pop_back();
    }

    // A CBM header with the end below the start is found but cannot be read.
    tap_writer backwards;
    backwards.cbm_block(tap_writer::cbm_header_bytes(3, 0x2000, 0x1000, "BACK"), 1500);
    backwards.cbm_block(counting_bytes(10), 1200);
    tap_t *t = open(backwards);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(tap_seek_next(t, 0), 0);
    uint8_t buf[16];
    EXPECT_EQ(tap_read(t, buf, sizeof buf), -1);

    // A data block longer than its header says: the read is refused, not overrun.
    tap_writer longer;
    longer.cbm_block(tap_writer::cbm_header_bytes(3, 0x0801, 0x0805, "LONG"), 1500);
    longer.cbm_block(counting_bytes(300), 1200);
    t = open(longer);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(tap_seek_next(t, 0), 0);
    EXPECT_EQ(tap_read(t, buf, sizeof buf), -1);

    // Pulses of every value, long ones included, in every version: no file, no crash.
    for (uint8_t version : { 0, 1, 2 }) {
        std::vector<uint8_t> noise;
        uint32_t x = 12345;
        for (int i = 0; i < 60000; i++) {
            x = x * 1103515245u + 12345u;
            noise.push_back(static_cast<uint8_t>(x >> 16));
        }
        t = open(tap_file(version, noise), "noise.tap");
        ASSERT_NE(t, nullptr);
        for (int i = 0; i < 5 && tap_seek_next(t, 0) == 0; i++) {
            tap_read(t, buf, sizeof buf);
        }
    }
}
