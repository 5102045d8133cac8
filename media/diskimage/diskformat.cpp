// The table of disk image formats and the track and sector arithmetic every format shares.
#include "media/diskimage/diskformat.h"

#include "media/diskimage/diskimage.h"

namespace {

// The speed zones of the 5.25" drives, outermost first: 1541 (to track 42, the most a
// 1541 disk has; a 1571 side ends at 35), 2040 and 8050.
#define ZONES_1541(last) { { 17, 21 }, { 24, 19 }, { 30, 18 }, { last, 17 } }
// Differs from the 1541 in its second zone, 20 sectors instead of 19, which makes 690 blocks on 35
// tracks instead of 683.
#define ZONES_2040 { { 17, 21 }, { 24, 20 }, { 30, 18 }, { 35, 17 } }
// One side of 77 tracks holds 1131 + 378 + 275 + 299 = 2083 blocks. D80 has one such side and D82
// two.
#define ZONES_8050 { { 39, 29 }, { 53, 27 }, { 64, 25 }, { 77, 23 } }

// Shared by the D64, G64 and X64 rows, which hold the same DOS structures in different containers.
constexpr diskformat_dos_t dos_1541 = { DISKFORMAT_LAYOUT_1541, 18, 0, 144, 162, 18, 1 };

// The order of the rows matters twice: the probe tries them in it, and a search by layout takes
// the first match. The sizes must agree with the zones: a D64 has 17*21 + 7*19 + 6*18 + 5*17 = 683
// blocks of 256 bytes, 174848 in all, and one error byte per block makes 175531. An X64 adds its
// 64-byte header to the same blocks, giving 174912.
const diskformat_t formats[] = {
    {
        .type = DISK_IMAGE_TYPE_D64, .name = "D64", .probe_name = "D64", .extensions = { "d64", nullptr },
        .offered = true, .probe = DISKFORMAT_PROBE_SIZE, .header_size = 0,
        .tracks = 35, .max_tracks = 42, .extend_tracks = 40, .sides = 1, .zone_count = 4, .zones = ZONES_1541(42),
        .zoned = true, .gcr = false, .error_info = true, .size = 174848, .size_with_errors = 175531,
        .drives = DISKFORMAT_DRIVES_1541, .true_drive_writes = true, .dos = dos_1541,
    },
    {
        .type = DISK_IMAGE_TYPE_D67, .name = "D67", .probe_name = "D67", .extensions = { "d67", nullptr },
        .offered = false, .probe = DISKFORMAT_PROBE_SIZE, .header_size = 0,
        .tracks = 35, .max_tracks = 35, .extend_tracks = 0, .sides = 1, .zone_count = 4, .zones = ZONES_2040,
        .zoned = true, .gcr = false, .error_info = false, .size = 176640, .size_with_errors = 0,
        .drives = DISKFORMAT_DRIVES_1541, .true_drive_writes = false,
        .dos = { DISKFORMAT_LAYOUT_2040, 18, 0, 144, 162, 18, 1 },
    },
    {
        .type = DISK_IMAGE_TYPE_D71, .name = "D71", .probe_name = "D71", .extensions = { "d71", nullptr },
        .offered = true, .probe = DISKFORMAT_PROBE_SIZE, .header_size = 0,
        .tracks = 70, .max_tracks = 70, .extend_tracks = 0, .sides = 2, .zone_count = 4, .zones = ZONES_1541(35),
        .zoned = true, .gcr = false, .error_info = true, .size = 349696, .size_with_errors = 351062,
        .drives = DISKFORMAT_DRIVES_1541, .true_drive_writes = true,
        .dos = { DISKFORMAT_LAYOUT_1571, 18, 0, 144, 162, 18, 1 },
    },
    {
        .type = DISK_IMAGE_TYPE_D80, .name = "D80", .probe_name = "D80", .extensions = { "d80", nullptr },
        .offered = true, .probe = DISKFORMAT_PROBE_SIZE, .header_size = 0,
        .tracks = 77, .max_tracks = 77, .extend_tracks = 0, .sides = 1, .zone_count = 4, .zones = ZONES_8050,
        .zoned = true, .gcr = false, .error_info = false, .size = 533248, .size_with_errors = 0,
        .drives = DISKFORMAT_DRIVES_8050, .true_drive_writes = false,
        .dos = { DISKFORMAT_LAYOUT_8050, 39, 0, 6, 24, 39, 1 },
    },
    {
        .type = DISK_IMAGE_TYPE_D81, .name = "D81", .probe_name = "D81", .extensions = { "d81", nullptr },
        .offered = true, .probe = DISKFORMAT_PROBE_SIZE, .header_size = 0,
        .tracks = 80, .max_tracks = 80, .extend_tracks = 0, .sides = 1, .zone_count = 1, .zones = { { 80, 40 } },
        .zoned = false, .gcr = false, .error_info = false, .size = 819200, .size_with_errors = 0,
        .drives = DISKFORMAT_DRIVES_1581, .true_drive_writes = false,
        .dos = { DISKFORMAT_LAYOUT_1581, 40, 0, 4, 22, 40, 3 },
    },
    {
        .type = DISK_IMAGE_TYPE_D82, .name = "D82", .probe_name = "D82", .extensions = { "d82", nullptr },
        .offered = true, .probe = DISKFORMAT_PROBE_SIZE, .header_size = 0,
        .tracks = 154, .max_tracks = 154, .extend_tracks = 0, .sides = 2, .zone_count = 4, .zones = ZONES_8050,
        .zoned = true, .gcr = false, .error_info = false, .size = 1066496, .size_with_errors = 0,
        .drives = DISKFORMAT_DRIVES_8050, .true_drive_writes = false,
        .dos = { DISKFORMAT_LAYOUT_8250, 39, 0, 6, 24, 39, 1 },
    },
    {
        .type = DISK_IMAGE_TYPE_G64, .name = "G64", .probe_name = "GCR", .extensions = { "g64", "g41" },
        .offered = true, .probe = DISKFORMAT_PROBE_G64_HEADER, .header_size = 0,
        .tracks = 35, .max_tracks = 42, .extend_tracks = 0, .sides = 1, .zone_count = 4, .zones = ZONES_1541(42),
        .zoned = true, .gcr = true, .error_info = false, .size = 0, .size_with_errors = 0,
        .drives = DISKFORMAT_DRIVES_1541, .true_drive_writes = true, .dos = dos_1541,
    },
    {
        .type = DISK_IMAGE_TYPE_X64, .name = "X64", .probe_name = "X64", .extensions = { "x64", nullptr },
        .offered = true, .probe = DISKFORMAT_PROBE_X64_HEADER, .header_size = 64,
        .tracks = 35, .max_tracks = 42, .extend_tracks = 40, .sides = 1, .zone_count = 4, .zones = ZONES_1541(42),
        .zoned = true, .gcr = false, .error_info = false, .size = 174912, .size_with_errors = 0,
        .drives = DISKFORMAT_DRIVES_1541, .true_drive_writes = true, .dos = dos_1541,
    },
};

#undef ZONES_1541
#undef ZONES_2040
#undef ZONES_8050

} // namespace

// The span views the constant table itself, so it and pointers to its rows stay valid while the
// program runs.
std::span<const diskformat_t> diskformat_all(void)
{
    return formats;
}

// Callers must expect nullptr, for instance for the tape image code, which has no row.
const diskformat_t *diskformat_by_type(unsigned int type)
{
    for (const diskformat_t &f : formats) {
        if (f.type == type) {
            return &f;
        }
    }
    return nullptr;
}

// Three rows share the 1541 layout and D64 stands first, so that layout yields D64 and never G64
// or X64. Use the type code where the container matters.
const diskformat_t *diskformat_by_layout(unsigned int layout)
{
    for (const diskformat_t &f : formats) {
        if (f.dos.layout == layout) {
            return &f;
        }
    }
    return nullptr;
}

unsigned int diskformat_side_tracks(const diskformat_t *format)
{
    // Taken from the last zone and not from the standard track count: a D64 gives 42 although a
    // standard disk has 35 tracks. A D71 gives 35 and a D82 gives 77.
    return format->zones[format->zone_count - 1].last_track;
}

unsigned int diskformat_sectors(const diskformat_t *format, unsigned int track)
{
    // Track 0 must be turned away before the subtraction below, which would wrap around in
    // unsigned arithmetic.
    if (track == 0 || track > format->max_tracks) {
        return 0;
    }
    // Folds a track of the second side onto the first, whose zones it repeats. D71 track 53
    // becomes (53 - 1) % 35 + 1 = 18 and has 19 sectors. Track 40 of a D64 stays 40, as its side
    // reaches to 42.
    const unsigned int on_side = (track - 1) % diskformat_side_tracks(format) + 1;
    for (unsigned int z = 0; z < format->zone_count; z++) {
        // Zones run in rising track order, so the first one that reaches the track is the right
        // one.
        if (on_side <= format->zones[z].last_track) {
            return format->zones[z].sectors;
        }
    }
    return 0;
}

// Adds up track by track. Tracks beyond max_tracks count as 0, so a larger number gives the same
// sum as max_tracks. For a D64, 35 tracks give 683 blocks and 40 give 768.
unsigned int diskformat_blocks(const diskformat_t *format, unsigned int tracks)
{
    unsigned int blocks = 0;
    for (unsigned int t = 1; t <= tracks; t++) {
        blocks += diskformat_sectors(format, t);
    }
    return blocks;
}

int diskformat_block(const diskformat_t *format, unsigned int track, unsigned int sector)
{
    // This one test also refuses bad tracks, since they have 0 sectors and any sector number is
    // then too high. Past it the track is at least 1, so track - 1 cannot wrap.
    if (sector >= diskformat_sectors(format, track)) {
        return -1;
    }
    // The blocks of the tracks before this one, plus the sector: D64 track 18, sector 0 is block
    // 17 * 21 = 357. The number does not include header_size, which a byte offset into the file
    // must add.
    return static_cast<int>(diskformat_blocks(format, track - 1) + sector);
}
