// G64 images: loading the tracks into a track store, reading and writing single tracks and
// sectors, and creating a blank formatted image. The offset and speed tables hold one entry
// per half-track, so their positions follow the header's half-track count (odd counts
// included); half-track entries are carried along but never read or written.
#include "media/diskimage/fsimage_gcr.h"

#include <climits>
#include <cstring>
#include <memory>

#include "framework/lib.h"
#include "framework/log.h"
#include "framework/util.h"
#include "media/diskimage/fsimage.h"
#include "media/diskimage/gcr.h"

namespace {

// Stays LOG_ERR until fsimage_gcr_init opens the log, which therefore happens once however often
// init runs.
log_t fsimage_gcr_log = LOG_ERR;

// Size reported for a track that has no record in the file; the same as a zone 0 track.
constexpr unsigned int g64_empty_track_size = 6250;
constexpr unsigned int g64_created_tracks = 42;
// Two length bytes and room for the longest track, 2 + 7928 = 7930 bytes. Records are written at
// this full size whatever the track's own length.
constexpr unsigned int g64_record_size = 2 + GCR_MAX_TRACK_SIZE;

// GCR bytes of a track of each speed zone.
constexpr unsigned int zone_track_size[4] = { 6250, 6666, 7142, 7692 };

// Filled by read_tables. Full tracks sit at the even entries, half-tracks at the odd ones. Entries
// from half_tracks on stay 0, and an offset of 0 means the track has no record.
struct g64_tables {
    unsigned int half_tracks = 0;
    uint32_t offset[G64_MAX_HALF_TRACKS] = {};
    uint32_t speed[G64_MAX_HALF_TRACKS] = {};  // 0-3 a zone, above that the offset of a speed map
};

// Lets a unique_ptr release the store on each way out of fsimage_gcr_read_image, failures
// included.
struct gcr_store_deleter {
    void operator()(gcr_t *gcr) const { gcr_destroy_image(gcr); }
};

// The image must have its fsimage_t media; a null result means the file is closed, which the
// public functions test before they read or write.
FILE *fd_of(const disk_image_t *image)
{
    return static_cast<const fsimage_t *>(image->media)->fd;
}

// The header and both tables; 0, or -1 when they cannot be read or the header is no G64's.
int read_tables(FILE *fd, g64_tables *t)
{
    uint8_t header[G64_HEADER_SIZE];
    // Starts from the beginning of the file each time, so earlier seeks do not matter and table
    // changes made by a track write are seen.
    if (std::fseek(fd, 0, SEEK_SET) != 0 || std::fread(header, sizeof header, 1, fd) != 1) {
        return -1;
    }
    // Checked before use, because it sets how much is read into the fixed-size buffer below.
    const unsigned int half_tracks = header[9];
    if (std::memcmp(header, "GCR-1541", 8) != 0 || half_tracks < G64_MIN_HALF_TRACKS
        || half_tracks > G64_MAX_HALF_TRACKS) {
        return -1;
    }
    // Both tables lie back to back, four bytes an entry in each, so one read of 8 bytes per
    // half-track fetches them.
    uint8_t raw[G64_MAX_HALF_TRACKS * 8];
    if (std::fread(raw, 8 * half_tracks, 1, fd) != 1) {
        return -1;
    }
    for (unsigned int i = 0; i < half_tracks; i++) {
        t->offset[i] = util_le_buf_to_u32(raw + 4 * i);
        // The speed table begins after the last offset. With 84 half-tracks, the offset of entry 2
        // is at byte 8 and its speed at 4 * (84 + 2) = 344.
        t->speed[i] = util_le_buf_to_u32(raw + 4 * (half_tracks + i));
    }
    t->half_tracks = half_tracks;
    return 0;
}

// The table entry of a full track, -1 when the track is outside the image.
int entry_of_track(const disk_image_t *image, const g64_tables &t, unsigned int track)
{
    // Track 0 must be ruled out first, as track - 1 would wrap around. Both the image's track
    // count and the file's table limit the rest: with 70 half-tracks, track 35 gives entry 68,
    // while track 36 would give 70 and is refused.
    if (track == 0 || track > image->tracks || 2 * (track - 1) >= t.half_tracks) {
        return -1;
    }
    return static_cast<int>(2 * (track - 1));
}

// A bad length is kept apart from a failed read so that callers can log the length.
enum record_result { RECORD_OK = 0, RECORD_READ_FAILED = -1, RECORD_BAD_LENGTH = -2 };

// A track record at the offset into a 7928-byte buffer.
record_result read_track_record(FILE *fd, uint32_t offset, uint8_t *data, unsigned int *size)
{
    uint8_t length[2];
    if (std::fseek(fd, static_cast<long>(offset), SEEK_SET) != 0 || std::fread(length, 2, 1, fd) != 1) {
        return RECORD_READ_FAILED;
    }
    *size = util_le_buf_to_u16(length);
    // Checked before the data is read, because the buffer holds no more than GCR_MAX_TRACK_SIZE
    // bytes. The size is already stored for the caller's message.
    if (*size < G64_MIN_TRACK_SIZE || *size > GCR_MAX_TRACK_SIZE) {
        return RECORD_BAD_LENGTH;
    }
    // Reads just the track's own bytes; what the caller had put in the rest of the buffer stays.
    if (std::fread(data, *size, 1, fd) != 1) {
        return RECORD_READ_FAILED;
    }
    return RECORD_OK;
}

// Every full track into rows 0-41 of the store.
int load_tracks(const disk_image_t *image, gcr_t *gcr)
{
    FILE *fd = fd_of(image);
    g64_tables t;
    if (read_tables(fd, &t) < 0) {
        log_error(fsimage_gcr_log, "Could not read GCR disk image.");
        return -1;
    }
    // Covers all 42 rows even when the image has fewer tracks, so each row is defined before the
    // store is copied.
    for (unsigned int row = 0; row < G64_MAX_HALF_TRACKS / 2; row++) {
        uint8_t *data = gcr->data + row * GCR_MAX_TRACK_SIZE;
        uint8_t *zones = gcr->speed_zone + row * GCR_MAX_TRACK_SIZE;
        // A row begins as an empty track: 0xff bytes, zone 0 and the empty size. A record read
        // later overwrites only its own length.
        std::memset(data, 0xff, GCR_MAX_TRACK_SIZE);
        std::memset(zones, 0, GCR_MAX_TRACK_SIZE);
        gcr->track_size[row] = g64_empty_track_size;

        const int entry = entry_of_track(image, t, row + 1);
        // The sign test guards the table index. A track outside the image and one without a record
        // both keep the empty row and are no error.
        if (entry < 0 || t.offset[entry] == 0) {
            continue;
        }
        unsigned int size = 0;
        const record_result r = read_track_record(fd, t.offset[entry], data, &size);
        if (r == RECORD_BAD_LENGTH) {
            log_error(fsimage_gcr_log, "Track field length %i is not supported.", size);
            return -1;
        }
        if (r != RECORD_OK) {
            log_error(fsimage_gcr_log, "Could not read GCR disk image.");
            return -1;
        }
        gcr->track_size[row] = size;

        const uint32_t speed = t.speed[entry];
        if (speed <= 3) {
            // Fills the whole row, past the track's size as well, so no byte of it keeps an
            // undefined zone.
            std::memset(zones, static_cast<int>(speed), GCR_MAX_TRACK_SIZE);
            continue;
        }
        // A speed map: four 2-bit zones a byte, the first byte's zone in bits 7-6.
        uint8_t map[(GCR_MAX_TRACK_SIZE + 3) / 4];
        // Rounded up so that a partly used last byte is read too: 6250 track bytes need 1563 map
        // bytes, the last of which supplies two zones.
        const unsigned int map_size = (size + 3) / 4;
        if (std::fseek(fd, static_cast<long>(speed), SEEK_SET) != 0 || std::fread(map, map_size, 1, fd) != 1) {
            log_error(fsimage_gcr_log, "Could not read GCR disk image.");
            return -1;
        }
        for (unsigned int i = 0; i < size; i++) {
            // The shift runs 6, 4, 2, 0 within a map byte: 0xe4 is binary 11 10 01 00 and gives
            // zones 3, 2, 1, 0.
            zones[i] = static_cast<uint8_t>((map[i / 4] >> (6 - 2 * (i % 4))) & 3);
        }
    }
    return 0;
}

// Leaves the file position behind the value written, so the next access has to seek for itself.
int write_u32_at(FILE *fd, long position, uint32_t value)
{
    uint8_t raw[4];
    util_u32_to_le_buf(raw, value);
    return (std::fseek(fd, position, SEEK_SET) == 0 && std::fwrite(raw, 4, 1, fd) == 1) ? 0 : -1;
}

} // namespace

void fsimage_gcr_init(void)
{
    if (fsimage_gcr_log == LOG_ERR) {
        fsimage_gcr_log = log_open("Filesystem Image GCR");
    }
}

int fsimage_gcr_read_image(disk_image_t *image)
{
    if (fd_of(image) == nullptr) {
        log_error(fsimage_gcr_log, "Attempt to read without disk image.");
        return -1;
    }
    // Load into a store of our own, so that a damaged image leaves the drive's disk as it was.
    std::unique_ptr<gcr_t, gcr_store_deleter> loaded(gcr_create_image());
    if (load_tracks(image, loaded.get()) < 0) {
        return -1;
    }
    // Without a track store, the image is still read and checked in full and the result dropped.
    // With one, the three arrays are copied together, so that data, zones and sizes belong to the
    // same load.
    if (image->gcr != nullptr) {
        const size_t rows = G64_MAX_HALF_TRACKS / 2;
        std::memcpy(image->gcr->data, loaded->data, rows * GCR_MAX_TRACK_SIZE);
        std::memcpy(image->gcr->speed_zone, loaded->speed_zone, rows * GCR_MAX_TRACK_SIZE);
        std::memcpy(image->gcr->track_size, loaded->track_size, rows * sizeof loaded->track_size[0]);
    }
    return 0;
}

// The buffer must hold GCR_MAX_TRACK_SIZE bytes whatever the track's size, because it is filled
// with 0xff throughout first.
int fsimage_gcr_read_track(disk_image_t *image, unsigned int track, uint8_t *gcr_data, unsigned int *gcr_track_size)
{
    FILE *fd = fd_of(image);
    if (fd == nullptr) {
        log_error(fsimage_gcr_log, "Attempt to read without disk image.");
        return -1;
    }
    g64_tables t;
    if (read_tables(fd, &t) < 0) {
        log_error(fsimage_gcr_log, "Could not read GCR disk image.");
        return -1;
    }
    const int entry = entry_of_track(image, t, track);
    if (entry < 0) {
        log_error(fsimage_gcr_log, "Track %i out of bounds.  Cannot read GCR track.", track);
        return -1;
    }
    std::memset(gcr_data, 0xff, GCR_MAX_TRACK_SIZE);
    *gcr_track_size = g64_empty_track_size;
    // A track inside the image without a record is a success: the caller gets 6250 bytes of 0xff.
    if (t.offset[entry] == 0) {
        return 0;
    }
    unsigned int size = 0;
    const record_result r = read_track_record(fd, t.offset[entry], gcr_data, &size);
    if (r == RECORD_BAD_LENGTH) {
        log_error(fsimage_gcr_log, "Track field length %i is not supported.", size);
        return -1;
    }
    if (r != RECORD_OK) {
        log_error(fsimage_gcr_log, "Could not read GCR disk image.");
        return -1;
    }
    *gcr_track_size = size;
    return 0;
}

int fsimage_gcr_read_sector(disk_image_t *image, uint8_t *buf, unsigned int track, unsigned int sector)
{
    // Tested before track - 1 is used as a row index. The image's own count and the store's row
    // limit must both hold.
    if (track == 0 || track > image->tracks || track > GCR_MAX_TRACKS) {
        log_error(fsimage_gcr_log, "Track %i out of bounds.  Cannot read GCR track.", track);
        return -1;
    }
    uint8_t local[GCR_MAX_TRACK_SIZE];
    uint8_t *data = local;
    unsigned int size = 0;
    // An attached track store is the source and the file is not read; the pointer goes straight
    // into its row. Otherwise the track is loaded from the file into the local buffer.
    if (image->gcr != nullptr) {
        data = image->gcr->data + (track - 1) * GCR_MAX_TRACK_SIZE;
        size = image->gcr->track_size[track - 1];
        // Keeps the sector search inside one row even if the stored size is larger than a row.
        size = size < GCR_MAX_TRACK_SIZE ? size : GCR_MAX_TRACK_SIZE;
    } else if (fsimage_gcr_read_track(image, track, local, &size) < 0) {
        log_error(fsimage_gcr_log, "Cannot read track %i from GCR image.", track);
        return -1;
    }
    if (gcr_read_sector(data, size, buf, track, sector) < 0) {
        log_error(fsimage_gcr_log, "Cannot find track: %i sector: %i within GCR image.", track, sector);
        return -1;
    }
    return 0;
}

int fsimage_gcr_write_sector(disk_image_t *image, const uint8_t *buf, unsigned int track, unsigned int sector)
{
    if (track == 0 || track > image->tracks || track > GCR_MAX_TRACKS) {
        log_error(fsimage_gcr_log, "Track %i out of bounds.  Cannot write GCR sector", track);
        return -1;
    }
    // The sector goes into a copy of the track; the store takes it only once the file has.
    uint8_t local[GCR_MAX_TRACK_SIZE];
    unsigned int size = 0;
    // Stays null when the track comes from the file, which tells fsimage_gcr_write_track to leave
    // the speed entry alone.
    const uint8_t *speed_zone = nullptr;
    if (image->gcr != nullptr) {
        std::memcpy(local, image->gcr->data + (track - 1) * GCR_MAX_TRACK_SIZE, GCR_MAX_TRACK_SIZE);
        size = image->gcr->track_size[track - 1];
        size = size < GCR_MAX_TRACK_SIZE ? size : GCR_MAX_TRACK_SIZE;
        // The whole array is passed, not this track's row: fsimage_gcr_write_track adds the row
        // offset itself.
        speed_zone = image->gcr->speed_zone;
    } else if (fsimage_gcr_read_track(image, track, local, &size) < 0) {
        log_error(fsimage_gcr_log, "Cannot read track %i from GCR image.", track);
        return -1;
    }
    // Replaces a sector that is already on the track, so the track's size does not change. A track
    // without that sector fails here, before the file is touched.
    if (gcr_write_sector(local, size, buf, track, sector) < 0) {
        log_error(fsimage_gcr_log, "Could not find track %i sector %i in disk image", track, sector);
        return -1;
    }
    if (fsimage_gcr_write_track(image, track, size, speed_zone, local) < 0) {
        log_error(fsimage_gcr_log, "Failed writing track %i to disk image.", track);
        return -1;
    }
    if (image->gcr != nullptr) {
        // Only the data is copied back, since neither the size nor the zones have changed.
        std::memcpy(image->gcr->data + (track - 1) * GCR_MAX_TRACK_SIZE, local, GCR_MAX_TRACK_SIZE);
    }
    return 0;
}

int fsimage_gcr_write_track(disk_image_t *image, unsigned int track, unsigned int gcr_track_size,
                            const uint8_t *speed_zone, const uint8_t *gcr_track_start_ptr)
{
    FILE *fd = fd_of(image);
    if (fd == nullptr) {
        log_error(fsimage_gcr_log, "Attempt to write without disk image.");
        return -1;
    }
    if (image->read_only) {
        log_error(fsimage_gcr_log, "Attempt to write to read-only disk image.");
        return -1;
    }
    g64_tables t;
    // The tables are read afresh for each write, so the entry and the end-of-table positions below
    // match the file as it is now.
    if (read_tables(fd, &t) < 0) {
        log_error(fsimage_gcr_log, "Could not read GCR disk image header.");
        return -1;
    }
    const int entry = entry_of_track(image, t, track);
    if (entry < 0) {
        log_error(fsimage_gcr_log, "Track %i out of bounds.  Cannot write GCR track.", track);
        return -1;
    }
    // The same limits as in read_track_record, so a track written here can be loaded again. The
    // upper one also keeps the copy inside the record buffer.
    if (gcr_track_size < G64_MIN_TRACK_SIZE || gcr_track_size > GCR_MAX_TRACK_SIZE) {
        log_error(fsimage_gcr_log, "Track field length %i is not supported.", gcr_track_size);
        return -1;
    }

    // The whole track must be of one zone, and the file must keep that zone as a plain
    // speed entry; both are checked before anything is written.
    uint32_t zone = t.speed[entry];
    // With no zones given, zone stays equal to the table entry. The comparison before the speed
    // write then finds no difference, and even an entry that points to a speed map is preserved.
    if (speed_zone != nullptr) {
        const uint8_t *row = speed_zone + (track - 1) * GCR_MAX_TRACK_SIZE;
        zone = row[0];
        // Only the bytes the track really uses are compared; zones behind its size do not count.
        for (unsigned int i = 1; i < gcr_track_size; i++) {
            if (row[i] != zone) {
                // Any value above 3 serves as the mark for mixed zones, so the one test below
                // catches these and invalid zones alike.
                zone = 0xff;
                break;
            }
        }
        if (zone > 3) {
            log_error(fsimage_gcr_log, "Saving different speed zones is not supported yet.");
            return -1;
        }
        // Such an entry is the offset of a speed map, which a plain zone must not replace.
        if (t.speed[entry] > 3) {
            log_error(fsimage_gcr_log, "Adding new speed zones is not supported yet.");
            return -1;
        }
    }

    uint32_t offset = t.offset[entry];
    const bool new_record = (offset == 0);
    // A track without a record gets one at the end of the file. The end stays -1 when the seek
    // fails, so one test covers a failed seek and a failed ftell.
    if (new_record) {
        long end = -1;
        if (std::fseek(fd, 0, SEEK_END) == 0) {
            end = std::ftell(fd);
        }
        if (end <= 0 || end > static_cast<long>(UINT32_MAX - g64_record_size)) {
            log_error(fsimage_gcr_log, "Could not extend GCR disk image.");
            return -1;
        }
        offset = static_cast<uint32_t>(end);
    }

    // Zeroed so that the bytes behind a shorter track are defined in the file: a 6250-byte track
    // is followed by 1678 zeros.
    uint8_t record[g64_record_size] = {};
    util_u16_to_le_buf(record, static_cast<uint16_t>(gcr_track_size));
    std::memcpy(record + 2, gcr_track_start_ptr, gcr_track_size);
    // The tables change only after the record is in place.
    const long offsets_at = G64_HEADER_SIZE + 4L * entry;
    // For track 18 in an 84-entry image the entry is 34: its offset lies 136 bytes behind the
    // header and its speed 4 * (84 + 34) = 472 bytes behind it.
    const long speeds_at = G64_HEADER_SIZE + 4L * (t.half_tracks + entry);
    // The chain stops at the first failure. If appending a record fails, its offset entry is still
    // 0 and the track goes on reading as empty. Each table is written only when its entry changes.
    if (std::fseek(fd, static_cast<long>(offset), SEEK_SET) != 0 || std::fwrite(record, sizeof record, 1, fd) != 1
        || (new_record && write_u32_at(fd, offsets_at, offset) < 0)
        || (zone != t.speed[entry] && write_u32_at(fd, speeds_at, zone) < 0) || std::fflush(fd) != 0) {
        log_error(fsimage_gcr_log, "Could not write GCR disk image.");
        return -1;
    }
    return 0;
}

// Writes straight through without seeking, so the file must be empty and positioned at its start.
// The offsets are worked out in advance and hold only while the parts keep this order: header,
// offsets, speeds, records.
int fsimage_gcr_create(FILE *fd, log_t log)
{
    // Byte 9 is the half-track count that read_tables checks. The last two bytes are the largest
    // track size, low byte first: 0x1ef8 = 7928.
    static const uint8_t header[G64_HEADER_SIZE] = { 'G', 'C', 'R', '-', '1', '5', '4', '1',
                                                     0x00, G64_MAX_HALF_TRACKS, 0xf8, 0x1e };
    if (std::fwrite(header, sizeof header, 1, fd) != 1) {
        log_error(log, "Cannot write GCR header.");
        return -1;
    }

    uint8_t offsets[G64_MAX_HALF_TRACKS * 4] = {};
    uint8_t speeds[G64_MAX_HALF_TRACKS * 4] = {};
    // The records start behind the header and both tables, which take 84 * 8 = 672 bytes.
    const uint32_t first_record = G64_HEADER_SIZE + 8 * G64_MAX_HALF_TRACKS;
    for (unsigned int t = 1; t <= g64_created_tracks; t++) {
        // Steps of 8 bytes skip each half-track entry, which stays 0 for "no record". Track 2 goes
        // to byte 8 and points 7930 bytes behind track 1's record.
        util_u32_to_le_buf(offsets + 8 * (t - 1), first_record + g64_record_size * (t - 1));
        util_u32_to_le_buf(speeds + 8 * (t - 1), disk_image_speed_map_1541(t - 1));
    }
    if (std::fwrite(offsets, sizeof offsets, 1, fd) != 1) {
        log_error(log, "Cannot write track header.");
        return -1;
    }
    if (std::fwrite(speeds, sizeof speeds, 1, fd) != 1) {
        log_error(log, "Cannot write speed header.");
        return -1;
    }

    uint8_t block[GCR_DATA_BLOCK_SIZE] = {};
    block[0] = 0x07;  // 256 zero bytes, their checksum 0 and two zero bytes follow
    for (unsigned int t = 1; t <= g64_created_tracks; t++) {
        uint8_t record[g64_record_size];
        // The length follows the speed zone: track 1 is in zone 3 and gets 7692 bytes, track 18 in
        // zone 2 gets 7142.
        const unsigned int size = zone_track_size[disk_image_speed_map_1541(t - 1)];
        util_u16_to_le_buf(record, static_cast<uint16_t>(size));
        uint8_t *data = record + 2;
        // Fills the gap after the last sector and the rest of the record, which would otherwise go
        // to the file uninitialised.
        std::memset(data, 0xff, GCR_MAX_TRACK_SIZE);
        const unsigned int sectors = disk_image_sector_per_track(DISK_IMAGE_TYPE_D64, t);
        // Sectors are laid end to end in ascending order, each with the same empty data block: 21
        // of them on track 1, 17 on track 35.
        for (unsigned int s = 0; s < sectors; s++) {
            gcr_convert_sector_to_gcr(block, data + s * GCR_SECTOR_SIZE, t, s, 0xa0, 0xa0, 0);
        }
        // The full record is written even for a shorter track, because the offset table assumes
        // this fixed distance.
        if (std::fwrite(record, sizeof record, 1, fd) != 1) {
            log_error(log, "Cannot write track data.");
            return -1;
        }
    }
    return 0;
}
