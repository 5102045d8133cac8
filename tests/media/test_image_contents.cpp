// Listings of images read without attaching them: the text of a disk with files of every
// type, locked and unclosed files and a second directory sector; an empty disk; directory
// chains that loop; tapes of both formats with their block counts; the lower-case form;
// the n-th file's name; and images that cannot be read.
#include <cstring>
#include <memory>

#include "framework/lib.h"
#include "media/image_contents.h"
#include "system/sys.h"
#include "support/logcapture.h"
#include "support/tapeimage.h"
#include "support/tempdir.h"
#include "vdrive_fixture.h"

using namespace vdrive_test;

namespace {

struct dir_entry {
    uint8_t type;
    std::string name;
    uint16_t blocks;
};

// One 32-byte directory entry (the link bytes of the first entry are set by the caller).
void put_entry(std::vector<uint8_t> &sector, unsigned int slot, const dir_entry &e)
{
    uint8_t *p = &sector[slot * 32];
    p[2] = e.type;
    p[3] = 17;
    p[4] = 0;
    std::memset(p + 5, 0xa0, 16);
    std::memcpy(p + 5, e.name.data(), std::min<size_t>(e.name.size(), 16));
    p[30] = static_cast<uint8_t>(e.blocks & 0xff);
    p[31] = static_cast<uint8_t>(e.blocks >> 8);
}

// A sector of entries linked to track/sector (track 0: the last one, 255 used).
std::vector<uint8_t> dir_sector(const std::vector<dir_entry> &entries, uint8_t track, uint8_t sector)
{
    std::vector<uint8_t> s(256, 0);
    for (size_t i = 0; i < entries.size(); i++) {
        put_entry(s, static_cast<unsigned int>(i), entries[i]);
    }
    s[0] = track;
    s[1] = track == 0 ? 0xff : sector;
    return s;
}

std::string take(char *text)
{
    std::string s = text != nullptr ? text : "<none>";
    lib_free(text);
    return s;
}

const std::string disk_header = "0 \"TEST DISK" + std::string(7, '\xa0') + "\" AB\xa0" "2A";

class ImageContents : public VdriveFixture {
protected:
    temp_dir scratch;

    void SetUp() override
    {
        VdriveFixture::SetUp();
        log_lines.clear();
        sys_set_debug_hook(log_capture);
    }

    void TearDown() override
    {
        sys_set_debug_hook(nullptr);
        VdriveFixture::TearDown();
    }

    // A formatted D64 whose directory sectors are replaced: {track, sector, contents}.
    fs::path disk(const std::string &name,
                  const std::vector<std::tuple<unsigned int, unsigned int, std::vector<uint8_t>>> &sectors)
    {
        const fs::path p = scratch / name;
        format_image(p, DISK_IMAGE_TYPE_D64);
        std::vector<uint8_t> image = file_bytes(p);
        for (const auto &[t, s, data] : sectors) {
            d64_put_sector(image, t, s, data);
        }
        write_file(p, image);
        return p;
    }
};

// Every type with its marks: '*' for a file never closed, '<' for a locked one, "???" for the
// types 6 and 7 that have no name; names cut at their first $A0 and padded to 16 columns;
// blocks left-aligned in five columns; the second directory sector follows the first.
TEST_F(ImageContents, DiskListingText)
{
    const std::vector<dir_entry> first = {
        { 0x82, "FIRST", 1 },
        { 0xc1, "DATA", 12 },
        { 0x03, "NOTES", 0 },
        { 0x84, "RECORDS", 40 },
        { 0x80, "GONE", 2 },
        { 0x85, "PART", 120 },
        { 0x86, "ODD", 3 },
        { 0x47, "LOCKED OPEN", 65535 },
    };
    const std::vector<dir_entry> second = {
        { 0x82, "SIXTEEN CHARS!!!", 300 },
        { 0x00, "EMPTY SLOT", 9 },
        { 0xc2, "LOCK", 5 },
    };
    const fs::path p = disk("all.d64", { { 18, 1, dir_sector(first, 18, 4) }, { 18, 4, dir_sector(second, 0, 0) } });

    const std::string expected = disk_header +
        "\n1     \"FIRST\"             PRG "
        "\n12    \"DATA\"              SEQ<"
        "\n0     \"NOTES\"            *USR "
        "\n40    \"RECORDS\"           REL "
        "\n2     \"GONE\"              DEL "
        "\n120   \"PART\"              CBM "
        "\n3     \"ODD\"               ??? "
        "\n65535 \"LOCKED OPEN\"      *??" "?<"
        "\n300   \"SIXTEEN CHARS!!!\"  PRG "
        "\n5     \"LOCK\"              PRG<"
        "\n664 BLOCKS FREE.\n";
    EXPECT_EQ(take(image_contents_read_string(IMAGE_CONTENTS_DISK, p.c_str(), 0, 0)), expected);
    // The kind that tries a disk first reads it the same.
    EXPECT_EQ(take(image_contents_read_string(IMAGE_CONTENTS_AUTO, p.c_str(), 0, 0)), expected);

    std::unique_ptr<image_contents_t, void (*)(image_contents_t *)> c(
        image_contents_read_disk(p.c_str(), 0), image_contents_destroy);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->blocks_free, 664);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(c->id)), "AB\xa0" "2A");
    ASSERT_NE(c->file_list, nullptr);
    ASSERT_NE(c->file_list->next, nullptr);
    EXPECT_EQ(c->file_list->next->prev, c->file_list);
    EXPECT_EQ(c->file_list->prev, nullptr);
}

// A disk without entries, and a lower-case listing: PETSCII comes out as ASCII in the
// character set's lower-case form.
TEST_F(ImageContents, EmptyDiskAndLowerCase)
{
    const fs::path empty = scratch / "empty.d64";
    format_image(empty, DISK_IMAGE_TYPE_D64, "EMPTY,XY");
    EXPECT_EQ(take(image_contents_read_string(IMAGE_CONTENTS_DISK, empty.c_str(), 0, 0)),
              "0 \"EMPTY" + std::string(11, '\xa0') + "\" XY\xa0" "2A\n(EMPTY IMAGE.)\n664 BLOCKS FREE.\n");
    EXPECT_EQ(take(image_contents_read_string(IMAGE_CONTENTS_DISK, empty.c_str(), 0, 1)),
              "0 \"empty           \" xy 2a\n(Empty image.)\n664 BLOCKS FREE.\n");

    const fs::path one = disk("one.d64", { { 18, 1, dir_sector({ { 0x82, "HELLO", 1 } }, 0, 0) } });
    EXPECT_EQ(take(image_contents_read_string(IMAGE_CONTENTS_DISK, one.c_str(), 0, 1)),
              "0 \"test disk       \" ab 2a\n1     \"hello\"             prg \n664 BLOCKS FREE.\n");
}

// A chain that comes back to a sector already read ends there with the entries read so far,
// whether it loops onto itself, back to the first sector or further on.
TEST_F(ImageContents, LoopedDirectoryEndsAtTheFirstRevisitedSector)
{
    const auto a = [](uint8_t t, uint8_t s) { return dir_sector({ { 0x82, "A", 1 } }, t, s); };
    const auto b = [](uint8_t t, uint8_t s) { return dir_sector({ { 0x82, "B", 2 } }, t, s); };
    const auto c = [](uint8_t t, uint8_t s) { return dir_sector({ { 0x82, "C", 3 } }, t, s); };
    const std::string ab = disk_header + "\n1     \"A\"                 PRG \n2     \"B\"                 PRG ";
    const std::string abc = ab + "\n3     \"C\"                 PRG ";
    struct {
        const char *name;
        std::vector<std::tuple<unsigned int, unsigned int, std::vector<uint8_t>>> sectors;
        std::string listing;
    } cases[] = {
        { "self", { { 18, 1, a(18, 1) } }, disk_header + "\n1     \"A\"                 PRG " },
        { "to the first", { { 18, 1, a(18, 4) }, { 18, 4, b(18, 1) } }, ab },
        { "to the second", { { 18, 1, a(18, 4) }, { 18, 4, b(18, 7) }, { 18, 7, c(18, 4) } }, abc },
    };
    for (const auto &k : cases) {
        const fs::path p = disk(std::string(k.name) + ".d64", k.sectors);
        EXPECT_EQ(take(image_contents_read_string(IMAGE_CONTENTS_DISK, p.c_str(), 0, 0)),
                  k.listing + "\n664 BLOCKS FREE.\n")
            << k.name;
    }

    // A link to a sector the disk does not have ends the listing after what was read.
    const fs::path beyond = disk("beyond.d64", { { 18, 1, a(18, 40) } });
    EXPECT_EQ(take(image_contents_read_string(IMAGE_CONTENTS_DISK, beyond.c_str(), 0, 0)),
              disk_header + "\n1     \"A\"                 PRG \n664 BLOCKS FREE.\n");
}

// Tape listings: the tape's name, no id and no free-blocks line; T for a turbo file; SEQ
// files count 0 blocks; a program of n data bytes counts as a drive would store them
// (254 a block: 254 bytes one block, 255 two, none at all one).
TEST_F(ImageContents, TapeListings)
{
    std::vector<t64_entry> entries;
    for (const auto &[name, bytes] : std::vector<std::pair<std::string, unsigned int>>{
             { "ONE BYTE", 1 }, { "FULL BLOCK", 254 }, { "ONE MORE", 255 }, { "TWO BLOCKS", 508 },
             { "AND ONE", 509 }, { "NOTHING", 0 } }) {
        t64_entry e;
        e.name = name;
        e.start = 0x0801;
        e.end = static_cast<uint16_t>(0x0801 + bytes);
        e.data = counting_bytes(bytes);
        entries.push_back(e);
    }
    t64_entry unused;
    unused.entry_type = 0;
    unused.name = "UNUSED";
    entries.insert(entries.begin() + 2, unused);
    const fs::path t64 = scratch / "archive.t64";
    write_image_file(t64, t64_image(entries, "MY TAPE"));
    EXPECT_EQ(take(image_contents_read_string(IMAGE_CONTENTS_TAPE, t64.c_str(), 0, 0)),
              "0 \"MY TAPE         \" "
              "\n1     \"ONE BYTE        \"  PRG "
              "\n1     \"FULL BLOCK      \"  PRG "
              "\n2     \"ONE MORE        \"  PRG "
              "\n2     \"TWO BLOCKS      \"  PRG "
              "\n3     \"AND ONE         \"  PRG "
              "\n1     \"NOTHING         \"  PRG \n");

    tap_writer w;
    w.cbm_program("BASIC PROG", 0x0801, counting_bytes(300));
    w.cbm_seq("NOTES", counting_bytes(200));
    w.turbo_file("FAST", 0x2000, 0x2000 + 600, counting_bytes(601));
    const fs::path tap = scratch / "pulses.tap";
    w.write(tap);
    const std::string tap_listing = "0 \"C64-TAPE-RAW\" "
                                    "\n2     \"BASIC PROG      \"  PRG "
                                    "\n0     \"NOTES           \"  SEQ "
                                    "\n3     \"FAST            \" TPRG \n";
    EXPECT_EQ(take(image_contents_read_string(IMAGE_CONTENTS_TAPE, tap.c_str(), 0, 0)), tap_listing);
    // Not a disk: the kind that tries a disk first goes on to the tape.
    EXPECT_EQ(take(image_contents_read_string(IMAGE_CONTENTS_AUTO, tap.c_str(), 0, 0)), tap_listing);
    // Not a tape: no listing.
    const fs::path d64 = scratch / "disk.d64";
    format_image(d64, DISK_IMAGE_TYPE_D64);
    EXPECT_EQ(image_contents_read_string(IMAGE_CONTENTS_TAPE, d64.c_str(), 0, 0), nullptr);
}

// The n-th file's name keeps its fill bytes; there is none for 0, past the last file, for
// a kind other than disk or tape, or for a file that is no image.
TEST_F(ImageContents, FileNameByNumber)
{
    const fs::path p = disk("names.d64", { { 18, 1, dir_sector({ { 0x82, "FIRST", 1 }, { 0x81, "SECOND", 1 } }, 0, 0) } });
    EXPECT_EQ(take(image_contents_filename_by_number(IMAGE_CONTENTS_DISK, p.c_str(), 0, 1)),
              "FIRST" + std::string(11, '\xa0'));
    EXPECT_EQ(take(image_contents_filename_by_number(IMAGE_CONTENTS_DISK, p.c_str(), 0, 2)),
              "SECOND" + std::string(10, '\xa0'));
    EXPECT_EQ(image_contents_filename_by_number(IMAGE_CONTENTS_DISK, p.c_str(), 0, 0), nullptr);
    EXPECT_EQ(image_contents_filename_by_number(IMAGE_CONTENTS_DISK, p.c_str(), 0, 3), nullptr);
    EXPECT_EQ(image_contents_filename_by_number(IMAGE_CONTENTS_AUTO, p.c_str(), 0, 1), nullptr);

    t64_entry e;
    e.name = "ON TAPE";
    e.data = counting_bytes(10);
    e.end = 0x0801 + 10;
    const fs::path t64 = scratch / "t.t64";
    write_image_file(t64, t64_image({ e }));
    EXPECT_EQ(take(image_contents_filename_by_number(IMAGE_CONTENTS_TAPE, t64.c_str(), 0, 1)), "ON TAPE         ");

    const fs::path junk = scratch / "junk.bin";
    write_file(junk, std::vector<uint8_t>(1000, 0x55));
    EXPECT_EQ(image_contents_read(IMAGE_CONTENTS_AUTO, junk.c_str(), 0), nullptr);
    EXPECT_EQ(image_contents_read(IMAGE_CONTENTS_DISK, (scratch / "missing.d64").c_str(), 0), nullptr);
    EXPECT_EQ(image_contents_read(3, p.c_str(), 0), nullptr);
}

} // namespace
