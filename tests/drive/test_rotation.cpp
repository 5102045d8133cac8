// The rotating disk of a 1541: bits per zone and the fractions carried, byte-ready, the
// SYNC detector, the GCR attach of a D64 with its error information, what a refused attach
// leaves, and the write-protect sensor's delays after a disk change.
#include <unistd.h>

#include "drive1541_fixture.h"
#include "media/diskimage/cbmimage.h"

using namespace drive1541_test;

namespace {

// The 260-byte data block of sector (t, s) decoded from the current row, or empty.
std::vector<uint8_t> data_block(drive_t *drive, unsigned int t, unsigned int s)
{
    uint8_t *header = gcr_find_sector_header(t, s, drive->gcr_track, drive->gcr_track_size);
    if (header == nullptr) {
        return {};
    }
    uint8_t *data = gcr_find_sector_data(header, drive->gcr_track, drive->gcr_track_size);
    if (data == nullptr) {
        return {};
    }
    std::vector<uint8_t> block(GCR_DATA_BLOCK_SIZE);
    gcr_convert_gcr_to_sector(block.data(), data, drive->gcr_track, drive->gcr_track_size);
    return block;
}

uint8_t checksum(const std::vector<uint8_t> &block)
{
    uint8_t sum = 0;
    for (int i = 1; i <= 256; i++) {
        sum ^= block[i];
    }
    return sum;
}

} // namespace

TEST_F(Drive1541, ZonesPassWholeBytesAtTheirBitRates)
{
    // Zone 0 250000, 1 266667, 2 285714, 3 307692 bits per second at 1 MHz.
    const struct {
        unsigned int zone;
        CLOCK cycles;
        uint32_t bytes;
    } rows[] = {
        { 0, 31, 0 }, { 0, 32, 1 }, { 1, 29, 0 }, { 1, 30, 1 },
        { 2, 28, 0 }, { 2, 29, 1 }, { 3, 26, 0 }, { 3, 27, 1 },  // 26 cycles: 7 bits and 65535/65536
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(testing::Message() << "zone " << r.zone << ", " << r.cycles << " cycles");
        plain_track(0x00, r.zone);
        turn(r.cycles);
        EXPECT_EQ(drive->gcr_head_offset, r.bytes);
        EXPECT_EQ(drive->byte_ready_edge, static_cast<int>(r.bytes));
    }

    // 2 MHz (1571 fast mode): half the bits in the same cycles.
    rotation_init(1, 0);
    plain_track(0x00, 0);
    turn(63);
    EXPECT_EQ(drive->gcr_head_offset, 0u);
    turn(1);
    EXPECT_EQ(drive->gcr_head_offset, 1u);
    rotation_init(0, 0);
}

TEST_F(Drive1541, OneByteEveryThirtyTwoCyclesInZoneZero)
{
    plain_track(0x00, 0);
    turn(32);
    ASSERT_EQ(drive->gcr_head_offset, 1u);
    drive->byte_ready_edge = 0;
    turn(7);  // within the next byte: nothing changes
    EXPECT_EQ(drive->gcr_head_offset, 1u);
    EXPECT_EQ(drive->byte_ready_edge, 0);
    turn(25);
    EXPECT_EQ(drive->gcr_head_offset, 2u);
    EXPECT_EQ(drive->byte_ready_edge, 1);

    // Looked at every cycle, the disk still passes one byte per 32 cycles.
    int edges = 0;
    for (int i = 0; i < 3200; i++) {
        drive->byte_ready_edge = 0;
        turn(1);
        edges += drive->byte_ready_edge;
    }
    EXPECT_EQ(edges, 100);
    EXPECT_EQ(drive->gcr_head_offset, 102u);
}

TEST_F(Drive1541, ALongPauseLatchesOnlyTheLastByte)
{
    plain_track(0x00, 3);
    drive->gcr_track[1] = 0x5a;
    drive->gcr_track[0] = 0x33;
    turn(1000000);  // 307692 bits: 38461 bytes, five turns of 7692 and one byte
    EXPECT_EQ(drive->gcr_head_offset, 1u);
    EXPECT_EQ(drive->gcr_read_value, 0x5a);
}

TEST_F(Drive1541, SyncIsTenOneBitsUnderTheHead)
{
    const struct {
        uint8_t before, at, after;
        bool sync;
    } rows[] = {
        { 0x03, 0xff, 0x00, true },   // 2 + 8
        { 0x01, 0xff, 0x00, false },  // 1 + 8
        { 0xff, 0xc0, 0x00, true },   // 8 + 2
        { 0xff, 0x80, 0x00, false },  // 8 + 1
        { 0x00, 0x7f, 0xff, false },  // the run ahead has not passed the head yet
        { 0xff, 0xff, 0xff, true },
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << int(r.before) << " " << int(r.at) << " " << int(r.after));
        plain_track(0x00);
        drive->gcr_track[7691] = r.before;
        drive->gcr_track[0] = r.at;
        drive->gcr_track[1] = r.after;
        EXPECT_EQ(rotation_sync_found(drive), r.sync ? 0 : 0x80);
    }
}

TEST_F(Drive1541, AllOnesTrackIsOneSyncAllZerosTrackHasNone)
{
    plain_track(0xff);
    int edges = 0;
    for (int i = 0; i < 100; i++) {
        turn(32);
        EXPECT_EQ(rotation_sync_found(drive), 0);
        edges += drive->byte_ready_edge;
    }
    EXPECT_EQ(edges, 0);
    EXPECT_EQ(drive->gcr_head_offset, 100u);

    plain_track(0x00);
    edges = 0;
    for (int i = 0; i < 100; i++) {
        drive->byte_ready_edge = 0;
        turn(32);
        EXPECT_EQ(rotation_sync_found(drive), 0x80);
        edges += drive->byte_ready_edge;
    }
    EXPECT_EQ(edges, 100);
}

TEST_F(Drive1541, ErrorInformationShowsOnTheTracks)
{
    // One error per track, codes 20-23, 27 and 29 (error bytes 2-5, 9, 11); 1 is no error.
    std::vector<uint8_t> info(683, 1);
    const struct {
        unsigned int track, sector;
        uint8_t code;
    } errors[] = { { 1, 0, 3 }, { 2, 1, 4 }, { 3, 2, 5 }, { 4, 3, 2 }, { 5, 4, 11 }, { 6, 5, 9 } };
    auto block_index = [](unsigned int t, unsigned int s) {
        unsigned int b = 0;
        for (unsigned int i = 1; i < t; i++) {
            b += disk_image_sector_per_track(DISK_IMAGE_TYPE_D64, i);
        }
        return b + s;
    };
    for (const auto &e : errors) {
        info[block_index(e.track, e.sector)] = e.code;
    }
    attach(d64_bytes(35, info));
    ASSERT_EQ(drive->disk_id[0], 'A');
    ASSERT_EQ(drive->disk_id[1], 'B');

    // 21: the whole track without SYNC.
    drive_set_half_track(2, drive);
    EXPECT_TRUE(std::all_of(drive->gcr_track, drive->gcr_track + drive->gcr_track_size, [](uint8_t b) { return b == 0; }));

    // 22: block id $FF; 23: the checksum inverted; both with their data.
    drive_set_half_track(4, drive);
    std::vector<uint8_t> b = data_block(drive, 2, 1);
    ASSERT_EQ(b.size(), 260u);
    EXPECT_EQ(b[0], 0xff);
    EXPECT_EQ(b[1], pattern(2, 1, 0));
    EXPECT_EQ(b[257], checksum(b));
    drive_set_half_track(6, drive);
    b = data_block(drive, 3, 2);
    ASSERT_EQ(b.size(), 260u);
    EXPECT_EQ(b[0], 0x07);
    EXPECT_EQ(b[257], static_cast<uint8_t>(~checksum(b)));
    EXPECT_EQ(data_block(drive, 3, 3)[257], checksum(data_block(drive, 3, 3)));  // its neighbour is fine

    // 20: no header to be found; 29 and 27 change the header, which the search still finds.
    drive_set_half_track(8, drive);
    EXPECT_EQ(header_offset(drive, 4, 3), -1);
    EXPECT_NE(header_offset(drive, 4, 4), -1);
    auto header_ids = [this](unsigned int t, unsigned int s) {
        const long at = header_offset(drive, t, s);
        uint8_t ids[4] = {};
        if (at >= 0) {
            gcr_convert_gcr_to_4bytes(drive->gcr_track + at, ids);
        }
        return std::vector<uint8_t>(ids, ids + 2);
    };
    drive_set_half_track(10, drive);
    EXPECT_EQ(header_ids(5, 3), (std::vector<uint8_t>{ 'B', 'A' }));
    EXPECT_EQ(header_ids(5, 4), (std::vector<uint8_t>{ 'B', static_cast<uint8_t>(~'A') }));

    // Every sector without an error reads back as the image has it.
    drive_set_half_track(36, drive);
    b = data_block(drive, 18, 7);
    ASSERT_EQ(b.size(), 260u);
    EXPECT_EQ(b[0], 0x07);
    for (unsigned int i = 0; i < 256; i++) {
        ASSERT_EQ(b[i + 1], pattern(18, 7, i)) << i;
    }
}

TEST_F(Drive1541, ARefusedAttachLeavesTheDrive)
{
    // The directory header cannot be read: the file shrank after it was opened.
    write_bytes(scratch / "short.d64", d64_bytes(35));
    disk_image_t *shrunk = open_image(scratch / "short.d64");
    ASSERT_NE(shrunk, nullptr);
    ASSERT_EQ(truncate((scratch / "short.d64").c_str(), 1000), 0);
    *drive->clock = 5000;
    drive->read_only = 0;
    const uint8_t before = drive->gcr_track[100];
    EXPECT_EQ(driveimage_attach(shrunk, 8), -1);
    EXPECT_EQ(drive->image, nullptr);
    EXPECT_EQ(drive->gcr_image_loaded, 0);
    EXPECT_EQ(drive->attach_clock, 0u);
    EXPECT_EQ(drive->gcr_track[100], before);
    EXPECT_EQ(shrunk->gcr, nullptr);
    close_image(shrunk);

    // A D81 is the 1581's controller's, not for a 1541; outside units 8-11 nothing is taken.
    std::vector<uint8_t> d81(819200, 0);
    write_bytes(scratch / "other.d81", d81);
    disk_image_t *other = open_image(scratch / "other.d81");
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(other->type, DISK_IMAGE_TYPE_D81);
    EXPECT_EQ(driveimage_attach(other, 8), -1);
    EXPECT_EQ(drive->image, nullptr);
    EXPECT_EQ(drive->attach_clock, 0u);
    close_image(other);
    write_bytes(scratch / "ok.d64", d64_bytes(35));
    disk_image_t *ok = open_image(scratch / "ok.d64");
    EXPECT_EQ(driveimage_attach(ok, 12), -1);
    EXPECT_EQ(driveimage_detach(ok, 7), -1);
    close_image(ok);
}

TEST_F(Drive1541, A1571TakesAD64WithItsOwnTrackLengths)
{
    drive->type = DRIVE_TYPE_1571;
    attach(d64_bytes(35));
    EXPECT_EQ(drive->gcr->track_size[0], 7692u);
    EXPECT_EQ(drive->gcr->track_size[35], 7692u);  // side 2, track 1
    EXPECT_EQ(drive->gcr->track_size[69], 6250u);
    driveimage_detach(image, 8);
    close_image(image);
    image = nullptr;
    drive->type = DRIVE_TYPE_1541;
}

// A D71 with the pattern on both sides (tracks 36-70 are the second side).
std::vector<uint8_t> d71_bytes(void)
{
    std::vector<uint8_t> bytes;
    for (unsigned int t = 1; t <= 70; t++) {
        for (unsigned int s = 0; s < disk_image_sector_per_track(DISK_IMAGE_TYPE_D71, t); s++) {
            for (unsigned int i = 0; i < 256; i++) {
                bytes.push_back(pattern(t, s, i));
            }
        }
    }
    return bytes;
}

// A drive with one head reads the first side of a double-sided disk: tracks 1-35 as the
// image has them, with its own track lengths, and beyond track 35 no disk, also when the
// store held the second side before (the drive was a 1571 with the same disk). What it
// writes there is no part of the image; what it writes on the first side is.
TEST_F(Drive1541, ASingleSidedDriveReadsTheFirstSideOfAD71)
{
    write_bytes(scratch / "two.d71", d71_bytes());
    image = open_image(scratch / "two.d71");
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->type, DISK_IMAGE_TYPE_D71);
    const struct {
        unsigned int type;
        bool second_side;  // row 35 holds track 36 (side 2, track 1)
        uint32_t row35_length;
    } cases[] = {
        { DRIVE_TYPE_1571, true, 7692 },
        { DRIVE_TYPE_1541, false, 6250 },  // the same disk again, the drive now a 1541
        { DRIVE_TYPE_1570, false, 6250 },
        { DRIVE_TYPE_1541II, false, 6250 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "drive type " << c.type);
        drive->type = c.type;
        ASSERT_EQ(driveimage_attach(image, 8), 0);
        EXPECT_EQ(drive->image, image);
        EXPECT_EQ(drive->gcr_image_loaded, 1);
        EXPECT_EQ(drive->disk_id[0], 'A');
        for (unsigned int t : { 1u, 18u, 35u }) {
            drive_set_half_track(static_cast<int>(t * 2), drive);
            const std::vector<uint8_t> b = data_block(drive, t, 3);
            ASSERT_EQ(b.size(), 260u) << "track " << t;
            EXPECT_EQ(b[0], 0x07);
            EXPECT_EQ(b[1], pattern(t, 3, 0)) << "track " << t;
            EXPECT_EQ(b[256], pattern(t, 3, 255)) << "track " << t;
        }
        EXPECT_EQ(drive->gcr->track_size[35], c.row35_length);
        const uint8_t *row35 = drive->gcr->data + 35 * GCR_MAX_TRACK_SIZE;
        drive_set_half_track(72, drive);
        if (c.second_side) {
            const std::vector<uint8_t> b = data_block(drive, 36, 0);
            ASSERT_EQ(b.size(), 260u);
            EXPECT_EQ(b[1], pattern(36, 0, 0));
        } else {
            ASSERT_EQ(drive->gcr_track, row35);
            EXPECT_TRUE(std::all_of(row35, row35 + GCR_MAX_TRACK_SIZE, [](uint8_t v) { return v == 0; }));
            EXPECT_TRUE(std::all_of(drive->gcr->data + 36 * GCR_MAX_TRACK_SIZE,
                                    drive->gcr->data + GCR_MAX_TRACKS * GCR_MAX_TRACK_SIZE,
                                    [](uint8_t v) { return v == 0; }))
                << "rows 36-69 hold no disk";
        }
    }

    // The 1541 formats "track 36" with sectors that say so, and writes track 1, sector 0.
    drive->type = DRIVE_TYPE_1541;
    uint8_t block[GCR_DATA_BLOCK_SIZE] = { 0x07 };
    std::memset(block + 1, 0x5a, 256);
    drive_set_half_track(72, drive);
    for (unsigned int s = 0; s < 17; s++) {
        gcr_convert_sector_to_gcr(block, drive->gcr_track + s * 360, 36, s, 'A', 'B', 0);
    }
    drive->gcr_dirty = 1;
    drive_gcr_data_writeback(drive);
    EXPECT_EQ(drive->gcr_dirty, 0);
    drive_set_half_track(2, drive);
    uint8_t written[256];
    std::memset(written, 0xa5, sizeof written);
    ASSERT_EQ(gcr_write_sector(drive->gcr_track, drive->gcr_track_size, written, 1, 0), 0);
    drive->gcr_dirty = 1;
    drive_gcr_data_writeback(drive);

    uint8_t sector[256];
    ASSERT_EQ(disk_image_read_sector(image, sector, 36, 0), 0);
    EXPECT_EQ(sector[0], pattern(36, 0, 0)) << "the second side changed";
    EXPECT_EQ(sector[255], pattern(36, 0, 255));
    ASSERT_EQ(disk_image_read_sector(image, sector, 1, 0), 0);
    EXPECT_EQ(std::memcmp(sector, written, 256), 0) << "track 1 was not written back";
}

TEST_F(Drive1541, TheSensorAfterADiskChange)
{
    *drive->clock = 1000;
    write_bytes(scratch / "a.d64", d64_bytes(35));
    image = open_image(scratch / "a.d64");
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(driveimage_attach(image, 8), 0);
    drive->byte_ready_active = 6;
    rotation_reset(drive);

    // Directly after the attach: no byte, no SYNC, and the sensor dark.
    *drive->clock += 1799000;
    rotation_byte_read(drive);
    EXPECT_EQ(drive->gcr_read_value, 0);
    EXPECT_EQ(rotation_sync_found(drive), 0x80);
    EXPECT_EQ(drive_writeprotect_sense(drive), 0);
    *drive->clock += 1000;
    EXPECT_EQ(drive_writeprotect_sense(drive), 0x10);  // a writable disk

    // Out and in again: dark for the detach, light, dark for the attach, then the disk.
    driveimage_detach(image, 8);
    const CLOCK out = *drive->clock;
    *drive->clock += 100;
    ASSERT_EQ(driveimage_attach(image, 8), 0);
    image->read_only = 1;
    const struct {
        CLOCK at;
        uint8_t sense;
    } steps[] = { { 1, 0 }, { 599999, 0 }, { 600001, 0x10 }, { 1200099, 0x10 }, { 1300200, 0 }, { 1800200, 0x10 } };
    for (const auto &s : steps) {
        *drive->clock = out + s.at;
        EXPECT_EQ(drive_writeprotect_sense(drive), s.sense) << s.at;
    }

    // A read-only disk reads as protected once the disk settled.
    driveimage_detach(image, 8);
    close_image(image);
    write_bytes(scratch / "r.d64", d64_bytes(35));
    image = open_image(scratch / "r.d64", 1);
    ASSERT_NE(image, nullptr);
    drive->detach_clock = 0;
    ASSERT_EQ(driveimage_attach(image, 8), 0);
    *drive->clock += 1800000;
    EXPECT_EQ(drive_writeprotect_sense(drive), 0);
}

TEST_F(Drive1541, AG64TrackGoesBackWhole)
{
    const fs::path g64 = scratch / "disk.g64";
    ASSERT_EQ(cbmimage_create_image(g64.c_str(), DISK_IMAGE_TYPE_G64), 0);
    image = open_image(g64);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(driveimage_attach(image, 8), 0);
    EXPECT_EQ(drive->gcr_image_loaded, 1);
    drive_set_half_track(36, drive);
    const uint32_t size = drive->gcr_track_size;
    ASSERT_GT(size, 6000u);
    for (uint32_t i = 0; i < size; i++) {
        drive->gcr_track[i] = static_cast<uint8_t>(i * 5 + 1);
    }
    drive->gcr_dirty = 1;
    drive_move_head(2, drive);  // stepping on writes the track back
    EXPECT_EQ(drive->gcr_dirty, 0);
    driveimage_detach(image, 8);
    close_image(image);

    image = open_image(g64);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(driveimage_attach(image, 8), 0);
    drive_set_half_track(36, drive);
    ASSERT_EQ(drive->gcr_track_size, size);
    bool same = true;
    for (uint32_t i = 0; i < size; i++) {
        same = same && drive->gcr_track[i] == static_cast<uint8_t>(i * 5 + 1);
    }
    EXPECT_TRUE(same);
}
