// The disk image formats, one row each: type code, names and file extensions, the tracks
// and the sectors of each speed zone, the file sizes, how a file of the format is
// recognised and made, which drives take it, and where its DOS keeps the BAM and the
// directory. Every part of the program that treats the formats differently reads this table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// The DOS layouts of the virtual drive (vdrive_t image_format), numbered as it numbers them.
#define DISKFORMAT_LAYOUT_1541 0
#define DISKFORMAT_LAYOUT_1571 1
#define DISKFORMAT_LAYOUT_1581 2
#define DISKFORMAT_LAYOUT_8050 3
#define DISKFORMAT_LAYOUT_8250 4
#define DISKFORMAT_LAYOUT_2040 5

// How a file is recognised as one of the format.
enum diskformat_probe_t : uint8_t {
    DISKFORMAT_PROBE_SIZE,        // by its length alone, for each track count the format has
    DISKFORMAT_PROBE_G64_HEADER,  // by the "GCR-1541" header
    DISKFORMAT_PROBE_X64_HEADER,  // by the X64 header, whose byte 7 is the track count
};

// The drives that take a disk of the format.
enum diskformat_drives_t : uint8_t {
    DISKFORMAT_DRIVES_1541,  // the 5.25" GCR drives (1541 family, 1571, 2031, 2040-4040): encoded on attach
    DISKFORMAT_DRIVES_1581,  // the 1581, through its floppy controller
    DISKFORMAT_DRIVES_8050,  // the 1001, 8050 and 8250, through their floppy controller
};

struct diskformat_zone_t {
    uint8_t last_track;  // the zone's last track, counted on its side
    uint8_t sectors;     // sectors of each of its tracks
};

// Where the DOS of the format keeps its structures.
struct diskformat_dos_t {
    uint8_t layout;                   // DISKFORMAT_LAYOUT_*
    uint8_t bam_track, bam_sector;    // the first BAM sector (the directory header)
    uint8_t name_offset, id_offset;   // of the disk name and the disk id in that sector
    uint8_t dir_track, dir_sector;    // the first directory sector
};

struct diskformat_t {
    unsigned int type;              // DISK_IMAGE_TYPE_*
    const char *name;               // "D64": the name attach and detach lines give it
    const char *probe_name;         // the name its recognition line gives it
    const char *extensions[2];      // file name extensions, the usual one first; nullptr for none
    bool offered;                   // in the file selector's disk filter and Create Image list
    diskformat_probe_t probe;
    uint8_t header_size;            // bytes before the first block
    uint8_t tracks;                 // tracks of a standard disk, and of a new one (a new G64
                                    // holds max_tracks, of which its DOS uses these)
    uint8_t max_tracks;             // the most tracks an image of the format has
    uint8_t extend_tracks;          // a 35-track disk grows to this many when a drive writes
                                    // beyond its end; 0 when it never grows
    uint8_t sides;                  // 2: the second side's tracks follow the whole first side
    uint8_t zone_count;
    diskformat_zone_t zones[4];     // one side's tracks, outermost zone first
    bool zoned;                     // its sectors follow the speed zones: the sectors-per-track
                                    // tables answer for it
    bool gcr;                       // holds GCR tracks rather than sectors (G64)
    bool error_info;                // may hold one error byte per block after the blocks
    uint32_t size;                  // bytes of a file of `tracks` tracks; 0 when it varies
    uint32_t size_with_errors;      // the same with error information; 0 without
    diskformat_drives_t drives;
    bool true_drive_writes;         // a true drive writes its changed tracks back into it
    diskformat_dos_t dos;
};

// Every format, in the order the probe tries them.
std::span<const diskformat_t> diskformat_all(void);
// The format of a type code, nullptr for a code that is no disk format.
const diskformat_t *diskformat_by_type(unsigned int type);
// The first format with the DOS layout, nullptr for an unknown layout.
const diskformat_t *diskformat_by_layout(unsigned int layout);

// The tracks of one side.
unsigned int diskformat_side_tracks(const diskformat_t *format);
// Sectors of a track (from 1); 0 for track 0 and a track beyond max_tracks.
unsigned int diskformat_sectors(const diskformat_t *format, unsigned int track);
// Blocks of the tracks 1 .. tracks.
unsigned int diskformat_blocks(const diskformat_t *format, unsigned int tracks);
// The block number of a sector, counted over the whole disk (the second side after the
// first); -1 when the format has no such sector.
int diskformat_block(const diskformat_t *format, unsigned int track, unsigned int sector);
