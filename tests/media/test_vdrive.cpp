// The virtual drive through the serial bus operations, as the KERNAL's serial routines call
// them: the listing of a fresh disk of every format, the error channel, saving and loading,
// sequential files written and appended, the directory filling up and a scratched slot
// reused, "#" buffers, read-only images, images whose block or directory chains loop, the
// 8050/8250 BAM ranges of a damaged disk, and the BAM layouts cleared by a validate.
#include <algorithm>
#include <cstring>

#include "media/cbmdos.h"
#include "support/logcapture.h"
#include "support/tempdir.h"
#include "system/sys.h"
#include "vdrive_fixture.h"

using namespace vdrive_test;

namespace {

class VdriveTest : public VdriveFixture {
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
        VdriveFixture::TearDown();
        sys_set_debug_hook(nullptr);
    }

    fs::path path(const std::string &name) const { return scratch / name; }

    // A formatted D64 attached to the unit; its path.
    fs::path attach_fresh(unsigned int unit = 8, const std::string &name = "disk.d64")
    {
        const fs::path p = path(name);
        format_image(p, DISK_IMAGE_TYPE_D64);
        EXPECT_EQ(file_system_attach_disk(unit, p.c_str()), 0);
        return p;
    }

    vdrive_t *drive(unsigned int unit = 8) { return file_system_get_vdrive(unit); }
};

std::vector<uint8_t> program_of(size_t size)
{
    std::vector<uint8_t> data(size);
    for (size_t i = 0; i < size; i++) {
        data[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    data[0] = 0x01;  // a load address of $0801
    data[1] = 0x08;
    return data;
}

// The directory entry of the file named, read from the image file without the drive.
std::vector<uint8_t> d64_entry(const std::vector<uint8_t> &image, const std::string &name)
{
    unsigned int track = 18, sector = 1;
    for (int n = 0; n < 20 && track != 0; n++) {
        const std::vector<uint8_t> dir = d64_sector(image, track, sector);
        for (unsigned int slot = 0; slot < 8; slot++) {
            const uint8_t *e = &dir[slot * 32];
            std::string entry_name;
            for (unsigned int i = 0; i < 16 && e[5 + i] != 0xa0; i++) {
                entry_name += static_cast<char>(e[5 + i]);
            }
            if (e[2] != 0 && entry_name == name) {
                return std::vector<uint8_t>(e, e + 32);
            }
        }
        track = dir[0];
        sector = dir[1];
    }
    return {};
}

} // namespace

// The exact listing of a fresh 35-track disk; the free blocks of a fresh disk of every
// layout (each with its own BAM: 1541, 1571, 1581, 8050, 8250, 2040).
TEST_F(VdriveTest, FreshDiskListings)
{
    attach_fresh();
    const std::vector<uint8_t> listing = load(8, "$");
    EXPECT_EQ(bus_st, SERIAL_ST_EOF);

    std::vector<uint8_t> expected = { 0x01, 0x04, 0x01, 0x01, 0x00, 0x00, 0x12, '"' };
    for (char c : std::string("TEST DISK       ")) {
        expected.push_back(static_cast<uint8_t>(c));
    }
    for (char c : std::string("\" AB 2A")) {
        expected.push_back(static_cast<uint8_t>(c));
    }
    expected.push_back(0);
    expected.insert(expected.end(), { 0x01, 0x01, 664 & 0xff, 664 >> 8 });
    for (char c : std::string("BLOCKS FREE.") + std::string(13, ' ')) {
        expected.push_back(static_cast<uint8_t>(c));
    }
    expected.insert(expected.end(), { 0x00, 0x00, 0x00 });
    EXPECT_EQ(listing, expected) << text_of(listing);

    const struct {
        unsigned int type;
        const char *file;
        int free;
    } layouts[] = {
        { DISK_IMAGE_TYPE_D71, "fresh.d71", 1328 }, { DISK_IMAGE_TYPE_D81, "fresh.d81", 3160 },
        { DISK_IMAGE_TYPE_D80, "fresh.d80", 2052 }, { DISK_IMAGE_TYPE_D82, "fresh.d82", 4133 },
        { DISK_IMAGE_TYPE_D67, "fresh.d67", 670 },
    };
    for (const auto &l : layouts) {
        const fs::path p = path(l.file);
        format_image(p, l.type);
        ASSERT_EQ(file_system_attach_disk(9, p.c_str()), 0) << l.file;
        const std::vector<uint8_t> list = load(9, "$");
        EXPECT_EQ(free_blocks(list), l.free) << l.file;
        EXPECT_NE(text_of(list).find("TEST DISK"), std::string::npos) << l.file;
        EXPECT_TRUE(listed_names(list).empty()) << l.file;
    }
}

// The error channel reads the drive's message after set-up, then 00, OK; the attach left the
// message of a fresh drive on every unit.
TEST_F(VdriveTest, ErrorChannelAfterSetUpThenOk)
{
    for (unsigned int unit = 8; unit <= 11; unit++) {
        EXPECT_EQ(error_channel(unit), "73,VIRTUAL DRIVE EMULATION V2.2,00,00\r") << unit;
        EXPECT_EQ(bus_st, SERIAL_ST_EOF);
        EXPECT_EQ(error_channel(unit), "00, OK,00,00\r") << unit;
    }
    attach_fresh(10);
    EXPECT_EQ(error_channel(10), "73,VIRTUAL DRIVE EMULATION V2.2,00,00\r");
}

// Without an image an OPEN reports 74 even when the error channel still holds an unread
// error; the "#" buffer and the command channel need no image.
TEST_F(VdriveTest, OpenWithoutImageReports74)
{
    EXPECT_EQ(bus_open(8, 2, "FILE"), SERIAL_ST_ERROR);  // the power-on message was not read
    EXPECT_EQ(error_channel(8), "74,DRIVE NOT READY,18,00\r");
    EXPECT_EQ(bus_open(8, 2, "#"), 0);
    EXPECT_EQ(bus_close(8, 2), 0);
}

// A 255-byte program takes two blocks, the first at 17/0; it loads back as saved, and a fresh
// drive on the image file shows the same file.
TEST_F(VdriveTest, SaveAndLoadRoundTrip)
{
    const fs::path p = attach_fresh();
    const std::vector<uint8_t> program = program_of(255);
    EXPECT_EQ(save(8, "PROG", program), 0);
    EXPECT_EQ(error_channel(8), "00, OK,00,00\r");
    EXPECT_EQ(load(8, "PROG"), program);
    EXPECT_EQ(bus_st, SERIAL_ST_EOF);

    const std::vector<uint8_t> image = file_bytes(p);
    const std::vector<uint8_t> entry = d64_entry(image, "PROG");
    ASSERT_EQ(entry.size(), 32u);
    EXPECT_EQ(entry[2], 0x82);  // closed PRG
    EXPECT_EQ(entry[3], 17);
    EXPECT_EQ(entry[4], 0);
    EXPECT_EQ(entry[30] | entry[31] << 8, 2);
    const std::vector<uint8_t> first = d64_sector(image, 17, 0);
    EXPECT_EQ(first[0], 17);
    EXPECT_EQ(first[1], 1);
    const std::vector<uint8_t> second = d64_sector(image, 17, 1);
    EXPECT_EQ(second[0], 0);
    EXPECT_EQ(second[1], 2);  // one byte in the last block
    EXPECT_EQ(second[2], program[254]);

    file_system_detach_disk(8);
    vdrive_t *fresh = vdrive_internal_open_fsimage(p.c_str(), VDRIVE_TEMPORARY_UNIT, 1);
    ASSERT_NE(fresh, nullptr);
    std::vector<uint8_t> listing(VDRIVE_LISTING_SIZE);
    const int length = vdrive_dir_create_directory(fresh, "$", 1, 0, listing.data());
    ASSERT_GT(length, 0);
    listing.resize(static_cast<size_t>(length));
    EXPECT_EQ(listed_names(listing), std::vector<std::string>{ "PROG" });
    EXPECT_EQ(free_blocks(listing), 662);
    EXPECT_EQ(vdrive_internal_close_disk_image(fresh), 0);
}

// Block boundaries of a sequential file: 254 bytes fill one block, the 255th starts the
// next; an append continues the last block and a file whose last block is full goes on in
// a new one; a second file starts on the block after the first.
TEST_F(VdriveTest, SequentialFilesWriteAndAppend)
{
    const fs::path p = attach_fresh();
    const struct {
        const char *name;
        size_t size;
        unsigned int blocks;
        unsigned int last_byte;  // the second byte of the last block
    } files[] = {
        { "ONE", 254, 1, 255 }, { "TWO", 255, 2, 2 }, { "EMPTY", 0, 1, 1 },
    };
    for (const auto &f : files) {
        ASSERT_EQ(bus_open(8, 2, std::string(f.name) + ",S,W"), 0) << f.name;
        EXPECT_EQ(bus_write(8, 2, std::vector<uint8_t>(f.size, 'x')), 0);
        EXPECT_EQ(bus_close(8, 2), 0);
        const std::vector<uint8_t> image = file_bytes(p);
        const std::vector<uint8_t> entry = d64_entry(image, f.name);
        ASSERT_EQ(entry.size(), 32u) << f.name;
        EXPECT_EQ(entry[2], 0x81) << f.name;
        EXPECT_EQ(entry[30] | entry[31] << 8, static_cast<int>(f.blocks)) << f.name;
        unsigned int t = entry[3], s = entry[4];
        for (unsigned int b = 1; b < f.blocks; b++) {
            const std::vector<uint8_t> block = d64_sector(image, t, s);
            t = block[0];
            s = block[1];
        }
        EXPECT_EQ(d64_sector(image, t, s)[1], f.last_byte) << f.name;
    }
    // ONE took 17/0; TWO 17/1 and 17/2.
    EXPECT_EQ(d64_entry(file_bytes(p), "TWO")[4], 1);

    ASSERT_EQ(bus_open(8, 3, "ONE,S,A"), 0);
    EXPECT_EQ(bus_write(8, 3, bytes_of("yz")), 0);
    EXPECT_EQ(bus_close(8, 3), 0);
    ASSERT_EQ(bus_open(8, 3, "TWO,S,A"), 0);
    EXPECT_EQ(bus_write(8, 3, bytes_of("yz")), 0);
    EXPECT_EQ(bus_close(8, 3), 0);

    ASSERT_EQ(bus_open(8, 2, "ONE,S,R"), 0);
    EXPECT_EQ(text_of(bus_read(8, 2)), std::string(254, 'x') + "yz");
    bus_close(8, 2);
    ASSERT_EQ(bus_open(8, 2, "TWO,S,R"), 0);
    EXPECT_EQ(text_of(bus_read(8, 2)), std::string(255, 'x') + "yz");
    bus_close(8, 2);
    const std::vector<uint8_t> image = file_bytes(p);
    EXPECT_EQ(d64_entry(image, "ONE")[30], 2);
    EXPECT_EQ(d64_entry(image, "TWO")[30], 2);
}

// OPEN refusals: a file that exists, a busy channel, a missing file, a write on a read-only
// image; a save with "@" replaces the file in its place and frees the old blocks.
TEST_F(VdriveTest, OpenRefusalsAndReplace)
{
    const fs::path p = attach_fresh();
    ASSERT_EQ(save(8, "PROG", program_of(10)), 0);
    const struct {
        const char *name;
        unsigned int channel;
        const char *error;
    } refusals[] = {
        { "PROG", 1, "63,FILE EXISTS,00,00\r" },
        { "NONE", 0, "62,FILE NOT FOUND,00,00\r" },
        { "NONE,S,A", 2, "62,FILE NOT FOUND,00,00\r" },
    };
    for (const auto &r : refusals) {
        EXPECT_EQ(bus_open(8, r.channel, r.name), SERIAL_ST_ERROR) << r.name;
        EXPECT_EQ(error_channel(8), r.error) << r.name;
    }
    // A second OPEN on a channel closes its file first: what was written is on the disk.
    ASSERT_EQ(bus_open(8, 2, "FIRST,S,W"), 0);
    EXPECT_EQ(bus_write(8, 2, bytes_of("abc")), 0);
    ASSERT_EQ(bus_open(8, 2, "SECOND,S,W"), 0);
    EXPECT_EQ(d64_entry(file_bytes(p), "FIRST")[2], 0x81);
    EXPECT_EQ(bus_close(8, 2), 0);
    ASSERT_EQ(bus_open(8, 2, "FIRST,S,R"), 0);
    EXPECT_EQ(text_of(bus_read(8, 2)), "abc");
    bus_close(8, 2);

    const std::vector<uint8_t> program = program_of(600);
    EXPECT_EQ(save(8, "@0:PROG", program), 0);
    EXPECT_EQ(load(8, "PROG"), program);
    std::vector<uint8_t> listing = load(8, "$");
    EXPECT_EQ(listed_names(listing), (std::vector<std::string>{ "PROG", "FIRST", "SECOND" }));
    EXPECT_EQ(free_blocks(listing), 664 - 3 - 2);

    file_system_detach_disk(8);
    ASSERT_EQ(resources_set_int("AttachDevice8Readonly", 1), 0);
    ASSERT_EQ(file_system_attach_disk(8, p.c_str()), 0);
    error_channel(8);
    EXPECT_EQ(bus_open(8, 1, "NEW"), SERIAL_ST_ERROR);
    EXPECT_EQ(error_channel(8), "26,WRITE PROTECT ON,00,00\r");
    EXPECT_EQ(load(8, "PROG"), program);
}

// The directory of a 1541 disk holds 144 files: the 9th opens sector 18/2, the 145th finds no
// slot (72, DISK FULL); a removed file leaves a slot that the next file takes.
TEST_F(VdriveTest, FullDirectoryAndReusedSlot)
{
    const fs::path p = attach_fresh();
    for (int i = 1; i <= 144; i++) {
        ASSERT_EQ(save(8, 'F' + std::to_string(i), program_of(2)), 0) << i;
        if (i == 9) {
            EXPECT_EQ(d64_sector(file_bytes(p), 18, 1)[0], 18);
            EXPECT_EQ(d64_sector(file_bytes(p), 18, 1)[1], 2);
            EXPECT_FALSE(d64_entry(file_bytes(p), "F9").empty());
        }
    }
    EXPECT_EQ(bus_open(8, 1, "F145"), SERIAL_ST_ERROR);
    EXPECT_EQ(error_channel(8), "72,DISK FULL,00,00\r");

    // F10 lies in slot 1 of 18/2.
    uint8_t entry[32] = {};
    std::memset(entry + SLOT_NAME_OFFSET, 0xa0, 16);
    std::memcpy(entry + SLOT_NAME_OFFSET, "F10", 3);
    entry[SLOT_TYPE_OFFSET] = 0x82;
    vdrive_dir_remove_entry(drive(), entry);
    EXPECT_EQ(d64_sector(file_bytes(p), 18, 2)[32 + 2], 0);
    EXPECT_EQ(save(8, "NEW", program_of(2)), 0);
    const std::vector<uint8_t> dir = d64_sector(file_bytes(p), 18, 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(&dir[32 + 5]), 3), "NEW");
    EXPECT_EQ(dir[32 + 2], 0x82);
}

// A "#" buffer's reads and writes wrap alike, to byte 1: byte 0 is the block's count byte.
TEST_F(VdriveTest, DirectBufferWrapsToByteOne)
{
    attach_fresh();
    ASSERT_EQ(bus_open(8, 2, "#"), 0);
    EXPECT_EQ(bus_write(8, 2, std::vector<uint8_t>(255, 'a')), 0);  // bytes 1-255
    EXPECT_EQ(bus_write(8, 2, bytes_of("Z")), 0);                  // wraps to byte 1
    const std::vector<uint8_t> rest = bus_read(8, 2, 300);         // bytes 2-255
    EXPECT_EQ(rest, std::vector<uint8_t>(254, 'a'));
    EXPECT_EQ(bus_st, SERIAL_ST_EOF);
    EXPECT_EQ(text_of(bus_read(8, 2, 1)), "Z");
    EXPECT_EQ(drive()->channels[2].buffer[0], 0);
    bus_close(8, 2);
}

// Images whose chains loop: a directory sector linked to itself, and a file whose block links
// to itself. Every walk ends with an error and a log line.
TEST_F(VdriveTest, LoopingChainsEndWithAnError)
{
    const fs::path p = path("loops.d64");
    format_image(p, DISK_IMAGE_TYPE_D64);
    std::vector<uint8_t> image = file_bytes(p);
    std::vector<uint8_t> dir = d64_sector(image, 18, 1);
    dir[0] = 18;  // 18/1 links to itself
    dir[1] = 1;
    const uint8_t entry[32] = { 0, 0, 0x82, 17, 0, 'L', 'O', 'O', 'P', 0xa0, 0xa0, 0xa0, 0xa0, 0xa0, 0xa0, 0xa0,
                                0xa0, 0xa0, 0xa0, 0xa0, 0xa0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0 };
    std::memcpy(&dir[2], entry + 2, 30);
    d64_put_sector(image, 18, 1, dir);
    std::vector<uint8_t> block(256, 'q');
    block[0] = 17;  // 17/0 links to itself
    block[1] = 0;
    d64_put_sector(image, 17, 0, block);
    write_file(p, image);
    ASSERT_EQ(file_system_attach_disk(8, p.c_str()), 0);
    error_channel(8);

    uint8_t open_status = 0;
    load(8, "$", &open_status);
    EXPECT_EQ(open_status, SERIAL_ST_ERROR);
    EXPECT_TRUE(logged("Directory too long: giving up.") || logged("loops"));

    log_lines.clear();
    load(8, "NONE", &open_status);
    EXPECT_EQ(open_status, SERIAL_ST_ERROR);
    EXPECT_EQ(error_channel(8), "66,ILLEGAL TRACK OR SECTOR,18,01\r");
    EXPECT_TRUE(logged("the directory chain passes 683 blocks at 18/1: it loops."));

    log_lines.clear();
    ASSERT_EQ(bus_open(8, 0, "LOOP"), 0);
    const std::vector<uint8_t> data = bus_read(8, 0);
    EXPECT_EQ(bus_st, SERIAL_ST_EOF | SERIAL_ST_ERROR);
    EXPECT_EQ(data.size(), 683u * 254u + 1u);  // the last read delivers the end byte
    bus_close(8, 0);
    EXPECT_EQ(error_channel(8), "66,ILLEGAL TRACK OR SECTOR,17,00\r");
    EXPECT_TRUE(logged("the file chain passes 683 blocks at 17/0: it loops."));

    // Appending walks the chain as well.
    EXPECT_EQ(bus_open(8, 2, "LOOP,P,A"), SERIAL_ST_ERROR);
}

// 8050 and 8250 BAM blocks name the tracks they cover; a range the block cannot hold is not
// used: no track of it counts as free or is ever allocated, and nothing outside the BAM
// buffer is touched.
TEST_F(VdriveTest, DamagedIeeeBamRangesAreRefused)
{
    const struct {
        unsigned int type;
        const char *file;
        int free_before, free_after;
    } disks[] = {
        // Tracks 1-50 held 1397 (8050) and 1395 (8250) free blocks.
        { DISK_IMAGE_TYPE_D80, "bad.d80", 2052, 2052 - 1397 },
        { DISK_IMAGE_TYPE_D82, "bad.d82", 4133, 4133 - 1395 },
    };
    for (const auto &d : disks) {
        const fs::path p = path(d.file);
        format_image(p, d.type);
        ASSERT_EQ(file_system_attach_disk(8, p.c_str()), 0);
        EXPECT_EQ(free_blocks(load(8, "$")), d.free_before) << d.file;
        file_system_detach_disk(8);

        // Block 1 at 38/0 claims the tracks 1 to 254.
        std::vector<uint8_t> image = file_bytes(p);
        unsigned int block38 = 0;
        for (unsigned int t = 1; t < 38; t++) {
            block38 += t <= 39 ? 29 : 27;
        }
        image[block38 * 256 + 4] = 1;
        image[block38 * 256 + 5] = 255;
        write_file(p, image);
        log_lines.clear();
        ASSERT_EQ(file_system_attach_disk(8, p.c_str()), 0);
        EXPECT_TRUE(logged("BAM block 1 names the tracks 1 to 255, which it cannot hold: it is not used."))
            << d.file;
        // Tracks 1-50 have no entry now; 38/0 and 38/3 lay among them.
        EXPECT_EQ(free_blocks(load(8, "$")), d.free_after) << d.file;
        // A new file's blocks come from the tracks that are still mapped.
        EXPECT_EQ(save(8, "P", program_of(600)), 0) << d.file;
        const uint8_t *slot = nullptr;
        vdrive_dir_find_first_slot(drive(), reinterpret_cast<const uint8_t *>("P"), 1, 0);
        slot = vdrive_dir_find_next_slot(drive());
        ASSERT_NE(slot, nullptr);
        EXPECT_GE(slot[SLOT_FIRST_TRACK], 51) << d.file;
        file_system_detach_disk(8);
    }
}

// What clearing the map sets to 0 in each layout (a 42-track 1541 disk included) and what it
// leaves alone.
TEST_F(VdriveTest, ClearingTheBamOfEachLayout)
{
    const struct {
        unsigned int format;
        std::vector<std::pair<unsigned int, unsigned int>> cleared;  // [from, to)
    } layouts[] = {
        { VDRIVE_IMAGE_FORMAT_1541, { { 4, 144 }, { 192, 220 } } },
        { VDRIVE_IMAGE_FORMAT_2040, { { 4, 144 } } },
        { VDRIVE_IMAGE_FORMAT_1571, { { 4, 144 }, { 221, 256 }, { 256, 361 } } },
        { VDRIVE_IMAGE_FORMAT_1581, { { 272, 512 }, { 528, 768 } } },
        { VDRIVE_IMAGE_FORMAT_8050, { { 262, 512 }, { 518, 768 } } },
        { VDRIVE_IMAGE_FORMAT_8250, { { 262, 512 }, { 518, 768 }, { 774, 1024 }, { 1030, 1280 } } },
    };
    for (const auto &l : layouts) {
        uint8_t bam[VDRIVE_BAM_SIZE];
        std::memset(bam, 0xff, sizeof bam);
        vdrive_bam_clear_all(l.format, bam);
        for (unsigned int i = 0; i < VDRIVE_BAM_SIZE; i++) {
            const bool cleared = std::any_of(l.cleared.begin(), l.cleared.end(),
                                             [i](const auto &r) { return i >= r.first && i < r.second; });
            ASSERT_EQ(bam[i], cleared ? 0 : 0xff) << "layout " << l.format << " byte " << i;
        }
    }

    // A 42-track disk counts its extra tracks once formatted, and a validate makes an
    // inconsistent entry of track 42 right again.
    const fs::path p = path("long.d64");
    write_file(p, std::vector<uint8_t>(802 * 256, 0));
    vdrive_t *v = vdrive_internal_open_fsimage(p.c_str(), VDRIVE_TEMPORARY_UNIT, 0);
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->num_tracks, 42u);
    ASSERT_EQ(vdrive_command_format(v, "LONG,42"), CBMDOS_IPE_OK);
    EXPECT_EQ(vdrive_bam_free_block_count(v), 664 + 7 * 17);
    v->bam[192 + 4 * 6] = 0;  // track 42: no free block counted, every bit free
    ASSERT_EQ(vdrive_bam_write_bam(v), 0);
    EXPECT_EQ(vdrive_command_validate(v), CBMDOS_IPE_OK);
    EXPECT_EQ(vdrive_bam_free_block_count(v), 664 + 7 * 17);
    EXPECT_EQ(vdrive_internal_close_disk_image(v), 0);
}
