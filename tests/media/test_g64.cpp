// G64 images: a created image and its sectors, odd half-track counts, refused track lengths,
// damaged files, tracks outside the image, whole-track writes with their speed entries, and
// sector writes through a drive's track store.
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

#include "diskimage_fixture.h"
#include "framework/util.h"
#include "media/diskimage/fsimage_gcr.h"
#include "media/diskimage/gcr.h"

using namespace diskimage_test;

namespace {

// Builds G64 files byte by byte, stores them in scratch files and checks how the disk image layer
// opens, reads and writes them. make_g64 puts tracks from formatted_track behind the two tables,
// and sector_reads_pattern computes the same pattern again to prove that a decoded sector is the
// right one. An image is opened either on the file alone or with a gcr_t store that receives its
// tracks; the test owns that store and keeps it until the image is closed. To show that a refused
// call wrote nothing, a test takes the file's bytes first and compares them after close_image.
constexpr unsigned int record_size = 2 + GCR_MAX_TRACK_SIZE;
// Track lengths in bytes, indexed by speed zone: track 1 is in zone 3 and has 7692, the highest
// tracks are in zone 0 and have 6250. disk_image_speed_map_1541 counts tracks from 0, hence the t
// - 1 at its calls.
constexpr unsigned int zone_size[4] = { 6250, 6666, 7142, 7692 };

// The sum wraps at 256. Track 18, sector 3 starts with 126 + 39 = 165 and track 18, sector 2 with
// 152, so reading a neighbouring sector by mistake shows at the first byte.
uint8_t pattern(unsigned int track, unsigned int sector, unsigned int i)
{
    return static_cast<uint8_t>(track * 7 + sector * 13 + i);
}

// A 7928-byte track of the given length with as many of the track's sectors as fit, each
// holding pattern(track, sector, i).
std::vector<uint8_t> formatted_track(unsigned int track, unsigned int length)
{
    // The vector has the full record size whatever the length is; bytes without a sector keep the
    // 0xff filler.
    std::vector<uint8_t> t(GCR_MAX_TRACK_SIZE, 0xff);
    const unsigned int sectors = disk_image_sector_per_track(DISK_IMAGE_TYPE_D64, track);
    for (unsigned int s = 0; s < sectors && (s + 1) * GCR_SECTOR_SIZE <= length; s++) {
        uint8_t block[GCR_DATA_BLOCK_SIZE] = {};
        // Layout of the block before encoding: the marker 0x07, 256 data bytes, then their XOR at
        // index 257. The checksum builds up in place, so it depends on the block being zeroed for
        // each sector.
        block[0] = 0x07;
        for (unsigned int i = 0; i < 256; i++) {
            block[1 + i] = pattern(track, s, i);
            block[257] ^= block[1 + i];
        }
        gcr_convert_sector_to_gcr(block, t.data() + s * GCR_SECTOR_SIZE, track, s, 'A', 'B', 0);
    }
    return t;
}

// data_tracks must not exceed half the half-track count, rounded up: a full track takes every
// second table entry, so a higher track's offset would be written over the speed table.
struct g64_layout {
    unsigned int half_tracks = 84;
    unsigned int data_tracks = 42;                                     // tracks 1..n get a record
    std::function<unsigned int(unsigned int)> length_of = nullptr;     // default: the zone's length
    std::function<uint32_t(unsigned int)> speed_of = nullptr;          // default: the zone
};

// Entries are 4 bytes and each full track is followed by its half-track, so tracks are 8 bytes
// apart behind the 12-byte header: track 5 is at 12 + 8 * 4 = 44.
size_t offsets_at(unsigned int track) { return 12 + 8 * (track - 1); }
// The speed table starts where the offset table ends, so its place depends on the half-track
// count: with 84 entries track 1 is at 12 + 336 = 348, with 71 at 12 + 284 = 296.
size_t speeds_at(unsigned int half_tracks, unsigned int track) { return 12 + 4 * half_tracks + 4 * 2 * (track - 1); }

// A G64 written the way the format lays it out: header, offset table and speed table of
// half_tracks entries each, then one record per track with data.
std::vector<uint8_t> make_g64(const g64_layout &l)
{
    // Both tables start as zeros, and an offset of 0 means that there is no record. Half-tracks
    // and tracks above data_tracks therefore need no further work.
    std::vector<uint8_t> f(12 + 8 * l.half_tracks, 0);
    std::memcpy(f.data(), "GCR-1541", 8);
    f[9] = static_cast<uint8_t>(l.half_tracks);
    util_u16_to_le_buf(f.data() + 10, GCR_MAX_TRACK_SIZE);
    for (unsigned int t = 1; t <= l.data_tracks; t++) {
        const unsigned int zone = disk_image_speed_map_1541(t - 1);
        const unsigned int length = l.length_of ? l.length_of(t) : zone_size[zone];
        // The file's current size is where the next record will start, so the offset has to be
        // entered before the record is appended. With 84 half-tracks the first record lands at 12
        // + 672 = 684.
        util_u32_to_le_buf(f.data() + offsets_at(t), static_cast<uint32_t>(f.size()));
        util_u32_to_le_buf(f.data() + speeds_at(l.half_tracks, t), l.speed_of ? l.speed_of(t) : zone);
        std::vector<uint8_t> record(2);
        // The length field takes the requested value even when it is out of range, while the data
        // behind it is capped at 7928 bytes. That gives images whose only defect is the length
        // field, and keeps the sectors inside formatted_track's buffer.
        util_u16_to_le_buf(record.data(), static_cast<uint16_t>(length));
        std::vector<uint8_t> data = formatted_track(t, length < GCR_MAX_TRACK_SIZE ? length : GCR_MAX_TRACK_SIZE);
        record.insert(record.end(), data.begin(), data.end());
        f.insert(f.end(), record.begin(), record.end());
    }
    return f;
}

uint32_t u32_at(const std::vector<uint8_t> &f, size_t at) { return util_le_buf_to_u32(f.data() + at); }

// A sector that cannot be read counts as a mismatch, so a false result covers both a failed read
// and wrong data.
bool sector_reads_pattern(disk_image_t *image, unsigned int track, unsigned int sector)
{
    uint8_t buf[256] = {};
    if (disk_image_read_sector(image, buf, track, sector) != 0) {
        return false;
    }
    for (unsigned int i = 0; i < 256; i++) {
        if (buf[i] != pattern(track, sector, i)) {
            return false;
        }
    }
    return true;
}

// Frees the store also when a failed ASSERT leaves the test early.
struct store_deleter {
    void operator()(gcr_t *g) const { gcr_destroy_image(g); }
};
using store_ptr = std::unique_ptr<gcr_t, store_deleter>;

class G64Test : public DiskImageFixture {};

} // namespace

TEST_F(G64Test, CreatedImageReadsBackZeroSectors)
{
    ASSERT_EQ(disk_image_create(path("blank.g64").c_str(), DISK_IMAGE_TYPE_G64), 0);
    const std::vector<uint8_t> f = file_bytes(path("blank.g64"));
    // 12 + 2 * 4 * 84 = 684 bytes of header and tables, then 42 records of 7930 bytes: 684 +
    // 333060 = 333744.
    ASSERT_EQ(f.size(), 333744u);
    for (unsigned int t = 1; t <= 42; t++) {
        EXPECT_EQ(u32_at(f, offsets_at(t)), 684u + 7930u * (t - 1)) << t;
        EXPECT_EQ(u32_at(f, offsets_at(t) + 4), 0u) << "half-track above " << t;
        EXPECT_EQ(u32_at(f, speeds_at(84, t)), disk_image_speed_map_1541(t - 1)) << t;
        EXPECT_EQ(util_le_buf_to_u16(f.data() + 684 + 7930 * (t - 1)), zone_size[disk_image_speed_map_1541(t - 1)]);
    }

    disk_image_t *image = open_image(path("blank.g64"));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->tracks, 42u);
    unsigned int sectors = 0;
    for (unsigned int t = 1; t <= 42; t++) {
        for (unsigned int s = 0; s < disk_image_sector_per_track(DISK_IMAGE_TYPE_D64, t); s++) {
            uint8_t buf[256];
            // The buffer is filled with a non-zero value first, so a read that reports success
            // without delivering data cannot pass as a zero sector.
            std::memset(buf, 0xee, sizeof buf);
            ASSERT_EQ(disk_image_read_sector(image, buf, t, s), 0) << t << "/" << s;
            ASSERT_EQ(std::vector<uint8_t>(buf, buf + 256), std::vector<uint8_t>(256, 0)) << t << "/" << s;
            sectors++;
        }
    }
    // 17 tracks of 21 sectors, 7 of 19, 6 of 18 and 12 of 17: 357 + 133 + 108 + 204 = 802.
    EXPECT_EQ(sectors, 802u);
    uint8_t buf[256];
    // Track 1 has sectors 0 to 20, so 21 is the first number that is not on it.
    EXPECT_EQ(disk_image_read_sector(image, buf, 1, 21), -1);
    EXPECT_TRUE(logged("Cannot find track: 1 sector: 21 within GCR image."));
    close_image(image);

    // Into a track store: each track has its zone's length and zone.
    store_ptr store(gcr_create_image());
    image = open_image(path("blank.g64"), 0, store.get());
    ASSERT_NE(image, nullptr);
    for (unsigned int t = 1; t <= 42; t++) {
        const unsigned int zone = disk_image_speed_map_1541(t - 1);
        EXPECT_EQ(store->track_size[t - 1], zone_size[zone]) << t;
        // The store keeps one zone byte for each track byte, in rows of GCR_MAX_TRACK_SIZE; one
        // byte inside the row is taken as a sample.
        EXPECT_EQ(store->speed_zone[(t - 1) * GCR_MAX_TRACK_SIZE + 100], zone) << t;
    }
    EXPECT_EQ(disk_image_read_sector(image, buf, 42, 16), 0);
    close_image(image);
}

TEST_F(G64Test, HalfTrackCountsOddAndEven)
{
    // 70 and 71 half-tracks both give 35 tracks, but the odd count moves the speed table by one
    // entry; 83 gives 41 tracks.
    for (unsigned int half_tracks : { 70u, 71u, 83u }) {
        SCOPED_TRACE(half_tracks);
        g64_layout l;
        l.half_tracks = half_tracks;
        l.data_tracks = half_tracks / 2;
        write_bytes(path("h.g64"), make_g64(l));
        store_ptr store(gcr_create_image());
        // Marks the row behind track 42 before the image is opened, so that a loader clearing more
        // than 42 rows would be noticed.
        std::memset(store->data + 42 * GCR_MAX_TRACK_SIZE, 0x99, GCR_MAX_TRACK_SIZE);
        disk_image_t *image = open_image(path("h.g64"), 0, store.get());
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->tracks, half_tracks / 2);
        for (unsigned int t = 1; t <= 42; t++) {
            const uint8_t *row = store->data + (t - 1) * GCR_MAX_TRACK_SIZE;
            const uint8_t *zones = store->speed_zone + (t - 1) * GCR_MAX_TRACK_SIZE;
            if (t <= image->tracks) {
                // The speed table is found behind the offset table of exactly H entries.
                EXPECT_EQ(zones[0], disk_image_speed_map_1541(t - 1)) << t;
                EXPECT_EQ(store->track_size[t - 1], zone_size[disk_image_speed_map_1541(t - 1)]) << t;
            } else {
                // Tracks that the image lacks are still set up in the store: 6250 bytes long, zone
                // 0 and filled with 0xff.
                EXPECT_EQ(store->track_size[t - 1], 6250u) << t;
                EXPECT_EQ(zones[0], 0) << t;
                EXPECT_TRUE(std::all_of(row, row + GCR_MAX_TRACK_SIZE, [](uint8_t b) { return b == 0xff; })) << t;
            }
        }
        EXPECT_EQ(store->data[42 * GCR_MAX_TRACK_SIZE], 0x99) << "rows above 42 are left alone";
        EXPECT_TRUE(sector_reads_pattern(image, 1, 0));
        // Sector 16 is the last one on tracks 35 and 41, which have 17 sectors.
        EXPECT_TRUE(sector_reads_pattern(image, image->tracks, 16));

        // A whole-track write of a track in another zone updates that track's speed entry
        // at its place in the table.
        const unsigned int t = image->tracks;
        // The whole row gets the same zone, since a track with mixed zones is refused. The write
        // call takes the zone array from its start and finds the track's row itself, but takes the
        // data pointer at the track's own row.
        std::memset(store->speed_zone + (t - 1) * GCR_MAX_TRACK_SIZE, 2, GCR_MAX_TRACK_SIZE);
        ASSERT_EQ(disk_image_write_track(image, t, 7000, store->speed_zone, store->data + (t - 1) * GCR_MAX_TRACK_SIZE),
                  0);
        close_image(image);
        const std::vector<uint8_t> f = file_bytes(path("h.g64"));
        EXPECT_EQ(u32_at(f, speeds_at(half_tracks, t)), 2u);
        // Track 1 must keep its zone 3; a write at a wrongly computed table position could have
        // changed it.
        EXPECT_EQ(u32_at(f, speeds_at(half_tracks, 1)), 3u);

        // Without a store the sectors come straight from the file.
        image = open_image(path("h.g64"));
        ASSERT_NE(image, nullptr);
        EXPECT_TRUE(sector_reads_pattern(image, t, 5));
        EXPECT_TRUE(sector_reads_pattern(image, 18, 18));
        close_image(image);
    }
}

TEST_F(G64Test, TrackLengthsOutsideTheLimitsRefuseTheImage)
{
    struct row {
        unsigned int length;
        bool accepted;
    };
    // The values lie on both sides of the two limits, 5000 and 7928, and end with the largest
    // number the 16-bit field can hold.
    const row rows[] = { { 4999, false }, { 5000, true }, { 7928, true }, { 7929, false }, { 0xffff, false } };
    for (const row &r : rows) {
        SCOPED_TRACE(r.length);
        g64_layout l;
        // Only track 20 gets the special length, so 19 good tracks come before it. A loader that
        // filled the store while still checking would already have replaced track 1's entry.
        l.length_of = [&](unsigned int t) { return t == 20 ? r.length : zone_size[disk_image_speed_map_1541(t - 1)]; };
        write_bytes(path("len.g64"), make_g64(l));
        for (bool with_store : { false, true }) {
            log_lines.clear();
            store_ptr store(gcr_create_image());
            // 1234 is not the length of any zone, so it cannot be mistaken for a loaded value.
            store->track_size[0] = 1234;
            disk_image_t *image = open_image(path("len.g64"), 0, with_store ? store.get() : nullptr);
            EXPECT_EQ(image != nullptr, r.accepted);
            if (!r.accepted) {
                EXPECT_TRUE(logged("Track field length " + std::to_string(r.length) + " is not supported."));
                EXPECT_EQ(store->track_size[0], 1234u) << "a refused image leaves the store as it was";
            }
            close_image(image);
        }
    }

    // Whole-track writes of such lengths are refused and write nothing.
    ASSERT_EQ(disk_image_create(path("w.g64").c_str(), DISK_IMAGE_TYPE_G64), 0);
    const std::vector<uint8_t> before = file_bytes(path("w.g64"));
    disk_image_t *image = open_image(path("w.g64"));
    ASSERT_NE(image, nullptr);
    std::vector<uint8_t> data(GCR_MAX_TRACK_SIZE, 0x55);
    EXPECT_EQ(disk_image_write_track(image, 3, 4999, nullptr, data.data()), -1);
    EXPECT_EQ(disk_image_write_track(image, 3, 7929, nullptr, data.data()), -1);
    close_image(image);
    EXPECT_EQ(file_bytes(path("w.g64")), before);
}

TEST_F(G64Test, DamagedImagesAreRefused)
{
    g64_layout plain;
    const std::vector<uint8_t> good = make_g64(plain);
    struct row {
        const char *what;
        std::function<void(std::vector<uint8_t> &)> damage;
        const char *log;
    };
    // The first cut leaves 1000 bytes of track 21's record, the second leaves the offset table
    // whole and 10 bytes of the speed table. An offset at size - 1 leaves one byte for a two-byte
    // length field. A speed entry above 3 is the file offset of a speed map, and 10 bytes are far
    // too few for one: at four zones a byte, track 9 with its 7692 bytes needs 1923.
    const row rows[] = {
        { "cut inside a track", [](std::vector<uint8_t> &f) { f.resize(12 + 8 * 84 + 7930 * 20 + 1000); },
          "Could not read GCR disk image." },
        { "cut inside the tables", [](std::vector<uint8_t> &f) { f.resize(12 + 4 * 84 + 10); },
          "Could not read GCR disk image." },
        { "track offset beyond the end",
          [](std::vector<uint8_t> &f) { util_u32_to_le_buf(f.data() + offsets_at(7), 0x7ffffff0u); },
          "Could not read GCR disk image." },
        { "track offset at the very end",
          [](std::vector<uint8_t> &f) { util_u32_to_le_buf(f.data() + offsets_at(7), static_cast<uint32_t>(f.size() - 1)); },
          "Could not read GCR disk image." },
        { "speed map beyond the end",
          [](std::vector<uint8_t> &f) { util_u32_to_le_buf(f.data() + speeds_at(84, 9), 0xfffffff0u); },
          "Could not read GCR disk image." },
        { "speed map cut short",
          [](std::vector<uint8_t> &f) { util_u32_to_le_buf(f.data() + speeds_at(84, 9), static_cast<uint32_t>(f.size() - 10)); },
          "Could not read GCR disk image." },
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // Each row damages a fresh copy, so the defects do not add up.
        std::vector<uint8_t> f = good;
        r.damage(f);
        write_bytes(path("bad.g64"), f);
        // The tracks are checked at opening even when there is no store to load them into.
        for (bool with_store : { false, true }) {
            log_lines.clear();
            store_ptr store(gcr_create_image());
            disk_image_t *image = open_image(path("bad.g64"), 0, with_store ? store.get() : nullptr);
            EXPECT_EQ(image, nullptr);
            EXPECT_TRUE(logged(r.log));
            EXPECT_TRUE(logged("Unknown disk image"));
            close_image(image);
        }
    }
}

TEST_F(G64Test, TracksOutsideTheImage)
{
    g64_layout l;
    l.half_tracks = 70;
    l.data_tracks = 35;
    write_bytes(path("35.g64"), make_g64(l));
    const std::vector<uint8_t> before = file_bytes(path("35.g64"));
    disk_image_t *image = open_image(path("35.g64"));
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->tracks, 35u);

    uint8_t buf[256] = {};
    std::vector<uint8_t> track(GCR_MAX_TRACK_SIZE, 0x55);
    unsigned int size = 0;
    // 0 lies below the first track, 36 is the first one past this image, 42 is a valid number in
    // larger images, 43 and 200 are beyond those too.
    for (unsigned int t : { 0u, 36u, 42u, 43u, 200u }) {
        SCOPED_TRACE(t);
        log_lines.clear();
        EXPECT_EQ(disk_image_check_sector(image, t, 0), -1);
        EXPECT_EQ(disk_image_read_sector(image, buf, t, 0), -1);
        EXPECT_TRUE(logged("Track " + std::to_string(t) + " out of bounds.  Cannot read GCR track."));
        EXPECT_EQ(disk_image_write_sector(image, buf, t, 0), -1);
        EXPECT_TRUE(logged("Track " + std::to_string(t) + " out of bounds.  Cannot write GCR sector"));
        EXPECT_EQ(disk_image_write_track(image, t, 7000, nullptr, track.data()), -1);
        EXPECT_TRUE(logged("Track " + std::to_string(t) + " out of bounds.  Cannot write GCR track."));
        EXPECT_EQ(fsimage_gcr_read_track(image, t, track.data(), &size), -1);
    }
    // A track count raised above the file's half-tracks does not reach into the speed table.
    image->tracks = 42;
    EXPECT_EQ(disk_image_write_track(image, 36, 7000, nullptr, track.data()), -1);
    EXPECT_EQ(fsimage_gcr_read_track(image, 36, track.data(), &size), -1);
    close_image(image);
    EXPECT_EQ(file_bytes(path("35.g64")), before);
}

TEST_F(G64Test, WholeTrackWrites)
{
    // Track 5 has no record: a write appends one and enters it in the offset table.
    g64_layout l;
    write_bytes(path("t.g64"), make_g64(l));
    std::vector<uint8_t> f = file_bytes(path("t.g64"));
    // Only the table entry is cleared. The old record's bytes stay in the file, so its size does
    // not change here.
    util_u32_to_le_buf(f.data() + offsets_at(5), 0);
    write_bytes(path("t.g64"), f);
    const size_t old_size = f.size();

    store_ptr store(gcr_create_image());
    disk_image_t *image = open_image(path("t.g64"), 0, store.get());
    ASSERT_NE(image, nullptr);
    // Without a record the track gets the default length of 6250, not the 7692 of its zone.
    EXPECT_EQ(store->track_size[4], 6250u);
    std::vector<uint8_t> data = formatted_track(5, 7400);
    std::memset(store->speed_zone + 4 * GCR_MAX_TRACK_SIZE, 3, GCR_MAX_TRACK_SIZE);
    ASSERT_EQ(disk_image_write_track(image, 5, 7400, store->speed_zone, data.data()), 0);
    f = file_bytes(path("t.g64"));
    // The file grows by a full record of 7930 bytes although the track has 7400; the rest of the
    // record is zero padding.
    ASSERT_EQ(f.size(), old_size + record_size);
    EXPECT_EQ(u32_at(f, offsets_at(5)), old_size);
    EXPECT_EQ(util_le_buf_to_u16(f.data() + old_size), 7400u);
    EXPECT_EQ(std::memcmp(f.data() + old_size + 2, data.data(), 7400), 0);
    EXPECT_TRUE(std::all_of(f.begin() + static_cast<long>(old_size) + 2 + 7400, f.end(), [](uint8_t b) { return b == 0; }));
    // The same open image must find the new record, so the offset entered by the write has to be
    // in effect without reopening.
    std::vector<uint8_t> back(GCR_MAX_TRACK_SIZE);
    unsigned int size = 0;
    ASSERT_EQ(fsimage_gcr_read_track(image, 5, back.data(), &size), 0);
    EXPECT_EQ(size, 7400u);
    EXPECT_EQ(std::memcmp(back.data(), data.data(), 7400), 0);

    // A track of mixed zones, and a track whose speed entry is a speed map, are refused
    // before anything is written.
    const std::vector<uint8_t> before = file_bytes(path("t.g64"));
    // Byte 3000 of track 3's row lies within the 7000 bytes to be written and now differs from the
    // zone 3 around it.
    store->speed_zone[2 * GCR_MAX_TRACK_SIZE + 3000] = 1;
    log_lines.clear();
    EXPECT_EQ(disk_image_write_track(image, 3, 7000, store->speed_zone, data.data()), -1);
    EXPECT_TRUE(logged("Saving different speed zones is not supported yet."));
    close_image(image);
    EXPECT_EQ(file_bytes(path("t.g64")), before);

    // A speed map: four zones a byte; here the zones 3, 2, 1, 0 over and over.
    f = before;
    const uint32_t map_at = static_cast<uint32_t>(f.size());
    // 0xe4 is 11 10 01 00 in binary and is read from the high bits down, giving zones 3, 2, 1, 0.
    // Track 2 has 7692 bytes, so the map takes 7695 / 4 = 1923 bytes, rounded up by the + 3.
    f.insert(f.end(), (7692 + 3) / 4, 0xe4);
    util_u32_to_le_buf(f.data() + speeds_at(84, 2), map_at);
    write_bytes(path("t.g64"), f);
    image = open_image(path("t.g64"), 0, store.get());
    ASSERT_NE(image, nullptr);
    const uint8_t *zones = store->speed_zone + 1 * GCR_MAX_TRACK_SIZE;
    EXPECT_EQ((std::vector<uint8_t>(zones, zones + 8)), (std::vector<uint8_t>{ 3, 2, 1, 0, 3, 2, 1, 0 }));
    // Loading the map left mixed zones in the row. Making it uniform gets the write past the
    // mixed-zone check, so that the refusal comes from the map in the file.
    std::memset(store->speed_zone + GCR_MAX_TRACK_SIZE, 3, GCR_MAX_TRACK_SIZE);
    log_lines.clear();
    EXPECT_EQ(disk_image_write_track(image, 2, 7000, store->speed_zone, data.data()), -1);
    EXPECT_TRUE(logged("Adding new speed zones is not supported yet."));
    close_image(image);
    EXPECT_EQ(file_bytes(path("t.g64")), f);

    // Read-only images and images of other types take no tracks.
    image = open_image(path("t.g64"), 1);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(disk_image_write_track(image, 1, 7000, nullptr, data.data()), -1);
    EXPECT_TRUE(logged("Attempt to write to read-only disk image."));
    close_image(image);
    // 683 sectors of 256 bytes make 174848, the size of a plain 35-track D64. Such an image has
    // sectors but no GCR tracks to read or write.
    write_bytes(path("p.d64"), std::vector<uint8_t>(174848));
    image = open_image(path("p.d64"));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(disk_image_write_track(image, 1, 7000, nullptr, data.data()), -1);
    EXPECT_EQ(disk_image_read_image(image), -1);
    close_image(image);
}

TEST_F(G64Test, SectorWrites)
{
    g64_layout l;
    write_bytes(path("s.g64"), make_g64(l));
    uint8_t data[256];
    for (unsigned int i = 0; i < 256; i++) {
        // The bytes count down while pattern counts up, so the new content cannot be confused with
        // the old.
        data[i] = static_cast<uint8_t>(255 - i);
    }

    // Without a store the track is read from the file, changed and written back.
    disk_image_t *image = open_image(path("s.g64"));
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(disk_image_write_sector(image, data, 18, 3), 0);
    close_image(image);
    // Opening the file again shows that the sector was written to disk and not just kept in
    // memory. The neighbours 2 and 4 must survive, since the whole track was rewritten around
    // sector 3.
    image = open_image(path("s.g64"));
    ASSERT_NE(image, nullptr);
    uint8_t buf[256];
    ASSERT_EQ(disk_image_read_sector(image, buf, 18, 3), 0);
    EXPECT_EQ(std::memcmp(buf, data, 256), 0);
    EXPECT_TRUE(sector_reads_pattern(image, 18, 2));
    EXPECT_TRUE(sector_reads_pattern(image, 18, 4));
    // Track 18 has sectors 0 to 18; the track itself is valid, so the failure comes from searching
    // it for sector 19.
    EXPECT_EQ(disk_image_write_sector(image, data, 18, 19), -1);
    EXPECT_TRUE(logged("Could not find track 18 sector 19 in disk image"));
    close_image(image);

    // With a store the change lands in the store and in the file.
    store_ptr store(gcr_create_image());
    image = open_image(path("s.g64"), 0, store.get());
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(disk_image_write_sector(image, data, 30, 0), 0);
    // Decodes the store's row for track 30 directly, without the image layer, so the result can
    // only come from the store.
    ASSERT_EQ(gcr_read_sector(store->data + 29 * GCR_MAX_TRACK_SIZE, store->track_size[29], buf, 30, 0), 0);
    EXPECT_EQ(std::memcmp(buf, data, 256), 0);
    close_image(image);
    image = open_image(path("s.g64"));
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(disk_image_read_sector(image, buf, 30, 0), 0);
    EXPECT_EQ(std::memcmp(buf, data, 256), 0);
    close_image(image);

    // A sector whose track the file refuses (its zones are mixed) leaves the store as it was.
    image = open_image(path("s.g64"), 0, store.get());
    ASSERT_NE(image, nullptr);
    // One byte of zone 0 in track 5's zone 3 row is enough to have the track write refused, and a
    // sector write with a store goes through that track write.
    store->speed_zone[4 * GCR_MAX_TRACK_SIZE + 10] = 0;
    const std::vector<uint8_t> row(store->data + 4 * GCR_MAX_TRACK_SIZE, store->data + 5 * GCR_MAX_TRACK_SIZE);
    const std::vector<uint8_t> file_before = file_bytes(path("s.g64"));
    EXPECT_EQ(disk_image_write_sector(image, data, 5, 0), -1);
    EXPECT_TRUE(logged("Failed writing track 5 to disk image."));
    // The store must not keep a sector that the file did not accept, or the two would disagree
    // about track 5.
    EXPECT_EQ(std::vector<uint8_t>(store->data + 4 * GCR_MAX_TRACK_SIZE, store->data + 5 * GCR_MAX_TRACK_SIZE), row);
    close_image(image);
    EXPECT_EQ(file_bytes(path("s.g64")), file_before);
}
