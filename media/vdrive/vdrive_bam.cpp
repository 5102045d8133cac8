// The block availability map of the virtual drive: the BAM sectors of each layout in the
// drive's 1280-byte buffer, single sectors allocated and freed, whole chains marked, the
// choice of the blocks of a new file, the free block count of the listing, and a fresh BAM
// for a format. On the 8050 and 8250 the BAM blocks name the tracks they cover: a block whose
// range does not fit the block, or the disk, covers no track at all.
#include "media/vdrive/vdrive.h"

#include <algorithm>
#include <cstring>

#include "framework/log.h"
#include "media/attach.h"
#include "media/cbmdos.h"

namespace {

// One disk address in a layout's list. Its position in the list is also its 256-byte slot in
// vdrive->bam, so entry i lies at offset 256 * i for both reading and writing.
struct bam_sector_t {
    unsigned int track, sector;
};

// The BAM sectors of a layout, in the order of the buffer.
unsigned int bam_sectors(unsigned int image_format, const bam_sector_t **list)
{
    static const bam_sector_t sectors_1541[] = { { 18, 0 } };
    static const bam_sector_t sectors_1571[] = { { 18, 0 }, { 53, 0 } };
    static const bam_sector_t sectors_1581[] = { { 40, 0 }, { 40, 1 }, { 40, 2 } };
    // The order here is tied to the offsets used elsewhere: the header sector 39/0 fills bytes 0
    // to 255, and BAM block b, counted from 1, starts at 256 * b. Reordering a list would make
    // track_entry look in the wrong sector.
    static const bam_sector_t sectors_8050[] = { { 39, 0 }, { 38, 0 }, { 38, 3 } };
    static const bam_sector_t sectors_8250[] = { { 39, 0 }, { 38, 0 }, { 38, 3 }, { 38, 6 }, { 38, 9 } };
    switch (image_format) {
        case VDRIVE_IMAGE_FORMAT_1571: *list = sectors_1571; return 2;
        case VDRIVE_IMAGE_FORMAT_1581: *list = sectors_1581; return 3;
        case VDRIVE_IMAGE_FORMAT_8050: *list = sectors_8050; return 3;
        case VDRIVE_IMAGE_FORMAT_8250: *list = sectors_8250; return 5;
        default: *list = sectors_1541; return 1;
    }
}

constexpr unsigned int ieee_tracks_per_block = 50;  // (256 - 6) / 5

// The BAM blocks (1-2 or 1-4) of the 8050 and 8250 layouts.
unsigned int ieee_bam_blocks(unsigned int image_format)
{
    return image_format == VDRIVE_IMAGE_FORMAT_8250 ? 4 : 2;
}

// A BAM block's track range [low, high) when it fits the block; false otherwise.
bool ieee_block_range(const uint8_t *bam, unsigned int block, unsigned int *low, unsigned int *high)
{
    *low = bam[256 * block + 4];
    *high = bam[256 * block + 5];
    // The order of the tests matters, since the difference is unsigned and would wrap if high were
    // below low. A range of 1 and 51 covers tracks 1 to 50 and just fits; 51 and 102 would need 51
    // entries and is refused. Both values are stored even on refusal, which the warning in
    // log_damaged_ranges relies on.
    return *low >= 1 && *high > *low && *high - *low <= ieee_tracks_per_block;
}

// Where a track's entry lies: the offset of its free count, of its bitmap and the bitmap's
// length. False when the layout has no entry for the track.
bool track_entry(unsigned int image_format, const uint8_t *bam, unsigned int track, unsigned int *count,
                 unsigned int *bitmap, unsigned int *bitmap_bytes)
{
    // Tracks count from 1. Without this test track 0 would pass the upper limits below and yield
    // an offset inside a header.
    if (track == 0) {
        return false;
    }
    switch (image_format) {
        case VDRIVE_IMAGE_FORMAT_1541:
        case VDRIVE_IMAGE_FORMAT_2040:
            // Count and bitmap are adjacent here: track 1 has its count at 4 and its bitmap at 5
            // to 7, track 35 at 140 and 141 to 143. Tracks 36 to 42 continue at 192, beyond the
            // name and id.
            if (track <= 35) {
                *count = 4 * track;
            } else if (track <= 42) {
                *count = 192 + 4 * (track - 36);
            } else {
                return false;
            }
            *bitmap = *count + 1;
            *bitmap_bytes = 3;
            return true;
        case VDRIVE_IMAGE_FORMAT_1571:
            // The second side splits count from bitmap. Track 36 has its count at 221 and its
            // bitmap at 256, the start of the second sector; track 70 has its count at 255, the
            // last byte of the first sector, and its bitmap at 358 to 360.
            if (track <= 35) {
                *count = 4 * track;
                *bitmap = *count + 1;
            } else if (track <= 70) {
                *count = 221 + (track - 36);
                *bitmap = 256 + 3 * (track - 36);
            } else {
                return false;
            }
            *bitmap_bytes = 3;
            return true;
        case VDRIVE_IMAGE_FORMAT_1581:
            // Each of the two BAM sectors has a 16-byte header and 40 entries of 6 bytes. Track 40
            // has its count at 506 and its bitmap at 507 to 511, exactly up to the end of its
            // sector; track 41 starts again at 528.
            if (track <= 40) {
                *count = 256 + 16 + 6 * (track - 1);
            } else if (track <= 80) {
                *count = 512 + 16 + 6 * (track - 41);
            } else {
                return false;
            }
            *bitmap = *count + 1;
            *bitmap_bytes = 5;
            return true;
        case VDRIVE_IMAGE_FORMAT_8050:
        case VDRIVE_IMAGE_FORMAT_8250:
            // The range bytes in the buffer decide which block holds the track, so they must be
            // set before any sector is allocated or freed. With a low track of 51 in block 2,
            // track 51 has its count at 518 and its bitmap at 519 to 522.
            for (unsigned int b = 1; b <= ieee_bam_blocks(image_format); b++) {
                unsigned int low, high;
                if (ieee_block_range(bam, b, &low, &high) && track >= low && track < high) {
                    *count = 256 * b + 6 + 5 * (track - low);
                    *bitmap = *count + 1;
                    *bitmap_bytes = 4;
                    return true;
                }
            }
            return false;
        default:
            return false;
    }
}

// Turns a sector into the byte and bit that stand for it, for the test, allocate and free
// functions below. On a 1541, track 18 sector 9 gives count 72, byte 74 and mask 0x02. The limit
// is the length of the bitmap, not the sectors the track really has: three bytes accept sectors 0
// to 23, so callers bound the sector themselves.
bool sector_bit(unsigned int image_format, const uint8_t *bam, unsigned int track, unsigned int sector,
                unsigned int *count, unsigned int *byte, uint8_t *mask)
{
    unsigned int bitmap, bitmap_bytes;
    if (!track_entry(image_format, bam, track, count, &bitmap, &bitmap_bytes) || sector / 8 >= bitmap_bytes) {
        return false;
    }
    *byte = bitmap + sector / 8;
    *mask = static_cast<uint8_t>(1u << (sector % 8));
    return true;
}

// Allocates the first free sector of a track, from sector 0 upward.
bool allocate_on_track(vdrive_t *vdrive, uint8_t *bam, unsigned int track, unsigned int *sector)
{
    // Only sectors the track really has are tried, so set bits past its end are never handed out.
    // A maximum of zero or less leaves the loop unentered and the track counts as full.
    const int max = vdrive_get_max_sectors(vdrive, track);
    for (int s = 0; s < max; s++) {
        if (vdrive_bam_allocate_sector(vdrive->image_format, bam, track, static_cast<unsigned int>(s))) {
            *sector = static_cast<unsigned int>(s);
            return true;
        }
    }
    return false;
}

// Tracks from `from` to `to` in the given direction (both inclusive, 1 .. num_tracks).
bool allocate_in_range(vdrive_t *vdrive, uint8_t *bam, int from, int to, int step, unsigned int *track,
                       unsigned int *sector)
{
    for (int t = from; step > 0 ? t <= to : t >= to; t += step) {
        // Tracks off the disk are skipped rather than refused, because
        // vdrive_bam_alloc_first_free_sector steps away from the directory on both sides and may
        // leave the disk on one side before the other. Track and sector are written only on
        // success.
        if (t < 1 || t > static_cast<int>(vdrive->num_tracks)) {
            continue;
        }
        if (allocate_on_track(vdrive, bam, static_cast<unsigned int>(t), sector)) {
            *track = static_cast<unsigned int>(t);
            return true;
        }
    }
    return false;
}

// Warns once per damaged block when a BAM is read. The block then yields no entry in track_entry,
// so its tracks offer no free sectors and add nothing to the free block count.
void log_damaged_ranges(const vdrive_t *vdrive)
{
    if (vdrive->image_format != VDRIVE_IMAGE_FORMAT_8050 && vdrive->image_format != VDRIVE_IMAGE_FORMAT_8250) {
        return;
    }
    for (unsigned int b = 1; b <= ieee_bam_blocks(vdrive->image_format); b++) {
        unsigned int low, high;
        if (!ieee_block_range(vdrive->bam, b, &low, &high)) {
            log_warning(vdrive_get_log(), "BAM block %u names the tracks %u to %u, which it cannot hold: it is not used.",
                        b, low, high);
        }
    }
}

} // namespace

// A set bit means free. A track or sector without an entry answers 0, the same as one in use, so a
// caller cannot tell the two apart.
int vdrive_bam_is_free(unsigned int image_format, const uint8_t *bam, unsigned int track, unsigned int sector)
{
    unsigned int count, byte;
    uint8_t mask;
    if (!sector_bit(image_format, bam, track, sector, &count, &byte, &mask)) {
        return 0;
    }
    return (bam[byte] & mask) ? 1 : 0;
}

int vdrive_bam_read_bam(vdrive_t *vdrive)
{
    const bam_sector_t *list;
    const unsigned int n = bam_sectors(vdrive->image_format, &list);
    // Reading stops at the first failing sector. The slots before it already hold the new contents
    // and those after it the old, so after an error the buffer may be a mixture.
    for (unsigned int i = 0; i < n; i++) {
        const int result = vdrive_read_sector(vdrive, vdrive->bam + 256 * i, list[i].track, list[i].sector);
        if (result != 0) {
            return result;
        }
    }
    log_damaged_ranges(vdrive);
    return 0;
}

// Replaces the buffer with what the disk holds. Without a drive or an attached image it returns -1
// and leaves the buffer alone.
int vdrive_bam_reread_bam(unsigned int unit)
{
    vdrive_t *vdrive = file_system_get_vdrive(unit);
    if (vdrive == nullptr || vdrive->image == nullptr) {
        return -1;
    }
    return vdrive_bam_read_bam(vdrive);
}

int vdrive_bam_write_bam(vdrive_t *vdrive)
{
    const bam_sector_t *list;
    const unsigned int n = bam_sectors(vdrive->image_format, &list);
    int result = 0;
    for (unsigned int i = 0; i < n; i++) {
        // Every sector is tried even after one has failed. The codes are joined bit by bit, so the
        // result tells only zero from failure and not which error occurred.
        result |= vdrive_write_sector(vdrive, vdrive->bam + 256 * i, list[i].track, list[i].sector);
    }
    return result;
}

// Returns 1 only when the sector changes from free to used. Bit and count change together, and a
// sector already in use is refused, so repeating the call cannot lower the count twice. Only the
// buffer changes; vdrive_bam_write_bam puts it on the disk.
int vdrive_bam_allocate_sector(unsigned int image_format, uint8_t *bam, unsigned int track, unsigned int sector)
{
    unsigned int count, byte;
    uint8_t mask;
    if (!sector_bit(image_format, bam, track, sector, &count, &byte, &mask) || !(bam[byte] & mask)) {
        return 0;
    }
    bam[byte] = static_cast<uint8_t>(bam[byte] & ~mask);
    bam[count]--;
    return 1;
}

// The reverse of vdrive_bam_allocate_sector with the same guard: a sector already free returns 0
// and leaves the count as it is.
int vdrive_bam_free_sector(unsigned int image_format, uint8_t *bam, unsigned int track, unsigned int sector)
{
    unsigned int count, byte;
    uint8_t mask;
    if (!sector_bit(image_format, bam, track, sector, &count, &byte, &mask) || (bam[byte] & mask)) {
        return 0;
    }
    bam[byte] = static_cast<uint8_t>(bam[byte] | mask);
    bam[count]++;
    return 1;
}

// Follows the links in the first two bytes of each sector and marks every sector on the way; a
// start track of 0 marks nothing and succeeds. Sectors marked before an error stay marked, so a
// caller that needs all or nothing must keep a copy of the BAM, as vdrive_command_validate does.
int vdrive_bam_allocate_chain(vdrive_t *vdrive, unsigned int track, unsigned int sector)
{
    uint8_t buffer[256];
    unsigned int blocks = 0;
    while (track != 0) {
        // A chain cannot be longer than the disk has blocks, so this ends the walk whatever the
        // links say.
        if (++blocks > vdrive->num_blocks) {
            vdrive_chain_loop(vdrive, "block", track, sector);
            return CBMDOS_IPE_ILLEGAL_TRACK_OR_SECTOR;
        }
        if (disk_image_check_sector(vdrive->image, track, sector) < 0) {
            vdrive_command_set_error(vdrive, CBMDOS_IPE_ILLEGAL_TRACK_OR_SECTOR, track, sector);
            return CBMDOS_IPE_ILLEGAL_TRACK_OR_SECTOR;
        }
        // A refusal means the sector has no entry or is taken already, for instance by another
        // file or by an earlier link of this same chain.
        if (!vdrive_bam_allocate_sector(vdrive->image_format, vdrive->bam, track, sector)) {
            vdrive_command_set_error(vdrive, CBMDOS_IPE_NO_BLOCK, track, sector);
            return CBMDOS_IPE_NO_BLOCK;
        }
        const int result = vdrive_read_sector(vdrive, buffer, track, sector);
        if (result != 0) {
            return result;
        }
        track = buffer[0];
        sector = buffer[1];
    }
    return 0;
}

int vdrive_bam_alloc_first_free_sector(vdrive_t *vdrive, uint8_t *bam, unsigned int *track, unsigned int *sector)
{
    const int dir = static_cast<int>(vdrive->dir_track);
    const int half = static_cast<int>(vdrive_calculate_disk_half(vdrive->image_format));
    // Moves outward from the directory track, the lower side first: with the directory on 18 the
    // order is 17, 19, 16, 20 and so on. Starting at distance 1 keeps data off the directory track
    // itself.
    for (int d = 1; d <= half; d++) {
        if (allocate_in_range(vdrive, bam, dir - d, dir - d, 1, track, sector)
            || allocate_in_range(vdrive, bam, dir + d, dir + d, 1, track, sector)) {
            return 0;
        }
    }
    return -1;
}

// Takes the track of the previous block as its start and replaces it with the one chosen. The
// incoming sector is not used, as each track is searched from sector 0. On failure both values
// stay unchanged.
int vdrive_bam_alloc_next_free_sector(vdrive_t *vdrive, uint8_t *bam, unsigned int *track, unsigned int *sector)
{
    const int dir = static_cast<int>(vdrive->dir_track);
    const int last = static_cast<int>(vdrive->num_tracks);
    const int t = static_cast<int>(*track);
    // On the directory track there is no side to continue on, so nothing is allocated.
    if (t == dir) {
        return -1;
    }
    bool found;
    if (t > dir) {
        // Stays on the file's side of the directory before changing over. With the directory on
        // 18, 35 tracks and a start at 20, it tries 20 to 35, then from 19 upward, then 17 down to
        // 1. The second pass picks up the tracks between the directory and the start.
        found = allocate_in_range(vdrive, bam, t, last, 1, track, sector)
                || allocate_in_range(vdrive, bam, dir + 1, last, 1, track, sector)
                || allocate_in_range(vdrive, bam, dir - 1, 1, -1, track, sector);
    } else {
        found = allocate_in_range(vdrive, bam, t, 1, -1, track, sector)
                || allocate_in_range(vdrive, bam, dir - 1, 1, -1, track, sector)
                || allocate_in_range(vdrive, bam, dir + 1, last, 1, track, sector);
    }
    return found ? 0 : -1;
}

int vdrive_bam_free_block_count(vdrive_t *vdrive)
{
    int blocks = 0;
    for (unsigned int t = 1; t <= vdrive->num_tracks; t++) {
        // The listing leaves out the directory track and, on a 1571, track 53, which holds the
        // second BAM sector.
        if (t == vdrive->dir_track || (vdrive->image_format == VDRIVE_IMAGE_FORMAT_1571 && t == 53)) {
            continue;
        }
        unsigned int count, bitmap, bitmap_bytes;
        if (track_entry(vdrive->image_format, vdrive->bam, t, &count, &bitmap, &bitmap_bytes)) {
            // The stored count is trusted without counting the bits, so it is right only while
            // both are changed together.
            blocks += vdrive->bam[count];
        }
    }
    return blocks;
}

void vdrive_bam_clear_all(unsigned int image_format, uint8_t *bam)
{
    // Zeroes counts and bitmaps, which makes each sector look used, and leaves headers, names and
    // the 8050/8250 track ranges in place. Those ranges are still needed when
    // vdrive_command_validate frees the sectors one by one to build the counts up again.
    switch (image_format) {
        case VDRIVE_IMAGE_FORMAT_1541:
            std::memset(bam + 4, 0, 140);   // tracks 1-35
            std::memset(bam + 192, 0, 28);  // tracks 36-42
            break;
        case VDRIVE_IMAGE_FORMAT_2040:
            std::memset(bam + 4, 0, 140);
            break;
        case VDRIVE_IMAGE_FORMAT_1571:
            std::memset(bam + 4, 0, 140);
            std::memset(bam + 221, 0, 35);
            std::memset(bam + 256, 0, 105);
            break;
        case VDRIVE_IMAGE_FORMAT_1581:
            std::memset(bam + 272, 0, 240);
            std::memset(bam + 528, 0, 240);
            break;
        case VDRIVE_IMAGE_FORMAT_8050:
        case VDRIVE_IMAGE_FORMAT_8250:
            for (unsigned int b = 1; b <= ieee_bam_blocks(image_format); b++) {
                // Skips the 6 header bytes and clears 50 entries of 5 bytes, up to the end of the
                // block.
                std::memset(bam + 256 * b + 6, 0, 250);
            }
            break;
        default:
            break;
    }
}

// Builds headers, names and links but leaves the track maps at zero, so no sector is free yet.
// vdrive_command_format_named writes the result and lets vdrive_command_validate fill the maps.
void vdrive_bam_create_empty_bam(vdrive_t *vdrive, const char *name, const uint8_t *id)
{
    uint8_t *bam = vdrive->bam;
    std::memset(bam, 0, VDRIVE_BAM_SIZE);
    const size_t name_length = name != nullptr ? std::min<size_t>(std::strlen(name), 16) : 0;
    // The id is measured as a string of at most two bytes, and the second is looked at only when
    // the first is not 0.
    const size_t id_length = id != nullptr ? (id[0] == 0 ? 0 : id[1] == 0 ? 1 : 2) : 0;

    switch (vdrive->image_format) {
        case VDRIVE_IMAGE_FORMAT_8050:
        case VDRIVE_IMAGE_FORMAT_8250: {
            bam[0] = 38;
            bam[1] = 0;
            bam[2] = 'C';
            // The fill comes first, so a name shorter than 16 bytes stays padded with 0xa0; name,
            // id and the two characters after it are then laid over it.
            std::memset(bam + 6, 0xa0, 27);
            std::memcpy(bam + 6, name, name_length);
            std::memcpy(bam + 24, id, id_length);
            bam[27] = '2';
            bam[28] = 'C';
            struct block_t {
                uint8_t link_track, link_sector, low, high;
            };
            // Each row holds the link to the next sector, the first track and the track after the
            // last. Block 2 of the 8050 therefore covers 51 to 77. The links run from the header
            // through the BAM blocks to 39/1, a path that validation follows to mark these sectors
            // used.
            static const block_t blocks_8050[] = { { 38, 3, 1, 51 }, { 39, 1, 51, 78 } };
            static const block_t blocks_8250[] = { { 38, 3, 1, 51 }, { 38, 6, 51, 101 }, { 38, 9, 101, 151 },
                                                   { 39, 1, 151, 155 } };
            const block_t *blocks = vdrive->image_format == VDRIVE_IMAGE_FORMAT_8250 ? blocks_8250 : blocks_8050;
            for (unsigned int b = 1; b <= ieee_bam_blocks(vdrive->image_format); b++) {
                uint8_t *block = bam + 256 * b;
                block[0] = blocks[b - 1].link_track;
                block[1] = blocks[b - 1].link_sector;
                block[2] = 'C';
                block[4] = blocks[b - 1].low;
                block[5] = blocks[b - 1].high;
            }
            break;
        }
        default: {
            const bool is_1581 = vdrive->image_format == VDRIVE_IMAGE_FORMAT_1581;
            // The header links straight to the directory, so a chain walk from it skips any
            // further BAM sectors. Validation marks those of the 1571 and 1581 separately.
            bam[0] = static_cast<uint8_t>(vdrive->dir_track);
            bam[1] = static_cast<uint8_t>(vdrive->dir_sector);
            bam[2] = is_1581 ? 'D' : 'A';
            if (vdrive->image_format == VDRIVE_IMAGE_FORMAT_1571) {
                bam[3] = 0x80;
            }
            std::memset(bam + vdrive->bam_name, 0xa0, is_1581 ? 25 : 27);
            std::memcpy(bam + vdrive->bam_name, name, name_length);
            std::memcpy(bam + vdrive->bam_id, id, id_length);
            if (vdrive->image_format == VDRIVE_IMAGE_FORMAT_1541 || vdrive->image_format == VDRIVE_IMAGE_FORMAT_1571) {
                bam[165] = '2';
                bam[166] = 'A';
            } else if (is_1581) {
                bam[25] = '3';
                bam[26] = 'D';
                for (unsigned int b = 1; b <= 2; b++) {
                    uint8_t *block = bam + 256 * b;
                    block[0] = b == 1 ? 40 : 0;
                    block[1] = b == 1 ? 2 : 0xff;
                    block[2] = 'D';
                    block[3] = 0xbb;
                    std::memcpy(block + 4, id, id_length);
                    block[6] = 0xc0;
                }
            } else {  // 2040
                // Replaces the 'A' stored above for this layout.
                bam[2] = 1;
                bam[164] = ' ';
                bam[165] = ' ';
            }
            break;
        }
    }
}

// Copies two bytes without a terminator, so the caller needs room for just those. They come from
// the buffer, not from a fresh read of the disk.
int vdrive_bam_get_disk_id(unsigned int unit, uint8_t *id)
{
    vdrive_t *vdrive = file_system_get_vdrive(unit);
    if (vdrive == nullptr || id == nullptr) {
        return -1;
    }
    std::memcpy(id, vdrive->bam + vdrive->bam_id, 2);
    return 0;
}

// Changes the id in the buffer only; it reaches the disk with the next vdrive_bam_write_bam. Two
// bytes are always read from the caller.
int vdrive_bam_set_disk_id(unsigned int unit, const uint8_t *id)
{
    vdrive_t *vdrive = file_system_get_vdrive(unit);
    if (vdrive == nullptr || id == nullptr) {
        return -1;
    }
    std::memcpy(vdrive->bam + vdrive->bam_id, id, 2);
    return 0;
}
