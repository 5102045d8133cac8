// The virtual drive: Commodore DOS at the level of the serial bus, on a disk image. It keeps
// the DOS's own structures on the image (the BAM, the directory, chained file blocks) and
// serves the bus's open, close, read, write, listen and flush calls on its sixteen channels;
// channel 15 is the error and command channel. There is one drive per unit 8-11 (owned by
// the attach front end); temporary drives (unit 100) list, create or format image files.
//
// Every walk along a chain of blocks (a file, the directory) is bounded by the image's block
// count: a chain that loops ends with an error and a log line.
#pragma once

#include <cstdint>

#include "media/diskimage/diskformat.h"
#include "media/diskimage/diskimage.h"

struct snapshot_s;
struct cbmdos_cmd_parse_s;

// Layouts of the DOS structures (vdrive_t image_format); each disk format names its own.
#define VDRIVE_IMAGE_FORMAT_1541 DISKFORMAT_LAYOUT_1541
#define VDRIVE_IMAGE_FORMAT_1571 DISKFORMAT_LAYOUT_1571
#define VDRIVE_IMAGE_FORMAT_1581 DISKFORMAT_LAYOUT_1581
#define VDRIVE_IMAGE_FORMAT_8050 DISKFORMAT_LAYOUT_8050
#define VDRIVE_IMAGE_FORMAT_8250 DISKFORMAT_LAYOUT_8250
#define VDRIVE_IMAGE_FORMAT_2040 DISKFORMAT_LAYOUT_2040

// Channel modes.
#define BUFFER_NOT_IN_USE 0
#define BUFFER_MEMORY_BUFFER 1  // the "$" listing
#define BUFFER_SEQUENTIAL 2     // PRG, SEQ and USR files
#define BUFFER_DIRECT 3         // a "#" buffer
#define BUFFER_RELATIVE 4
#define BUFFER_COMMAND_CHANNEL 5

// Offsets in a 32-byte directory entry.
#define SLOT_NEXT_TRACK 0  // first entry of a sector only
#define SLOT_NEXT_SECTOR 1
#define SLOT_TYPE_OFFSET 2  // low 3 bits the file type, bit 6 locked, bit 7 closed
#define SLOT_FIRST_TRACK 3
#define SLOT_FIRST_SECTOR 4
#define SLOT_NAME_OFFSET 5
#define SLOT_SIDE_TRACK 21
#define SLOT_SIDE_SECTOR 22
#define SLOT_RECORD_LENGTH 23
#define SLOT_REPLACE_TRACK 28
#define SLOT_REPLACE_SECTOR 29
#define SLOT_NR_BLOCKS 30  // 16 bits, low byte first
#define SLOT_SIZE 32

#define CBMDOS_FT_CLOSED 0x80
#define CBMDOS_FT_LOCKED 0x40

#define VDRIVE_BAM_SIZE (5 * 256)
#define VDRIVE_LISTING_SIZE 10240
#define VDRIVE_TEMPORARY_UNIT 100

// One channel (secondary address).
struct vdrive_channel_s {
    unsigned int mode;       // BUFFER_*
    unsigned int readmode;   // CBMDOS_FAM_*; on the command channel 1 while a command is collected
    uint8_t *buffer;         // 256 bytes (the listing: VDRIVE_LISTING_SIZE)
    uint8_t *slot;           // the file's 32-byte directory entry (a copy owned by the channel)
    unsigned int bufptr;
    unsigned int track;      // the block in the buffer
    unsigned int sector;
    unsigned int length;     // valid bytes of a memory or direct buffer; on the command
                             // channel the index of the error text's last byte
    unsigned int chain_blocks;  // blocks of the file's chain read so far (the loop guard)
    struct vdrive_rel_s *rel;   // a REL file's records and side sectors (vdrive_rel.cpp)
    int replace;             // a save with replace ('@')
    unsigned int dir_track, dir_sector, dir_slot;  // where the entry lives
};
typedef struct vdrive_channel_s vdrive_channel_t;

struct vdrive_s {
    disk_image_t *image;     // NULL when none is attached
    unsigned int image_format;
    unsigned int unit;
    unsigned int bam_track, bam_sector;
    unsigned int bam_name, bam_id;  // offsets in bam
    unsigned int dir_track, dir_sector;
    unsigned int num_tracks;
    unsigned int num_blocks;  // blocks of tracks 1 .. num_tracks: the bound of chain walks
    uint8_t bam[VDRIVE_BAM_SIZE];
    vdrive_channel_t channels[16];

    // Directory search.
    uint8_t dir_buffer[256];  // the current directory sector
    unsigned int dir_buffer_track, dir_buffer_sector;
    int slot_number;          // 0-7, -1 before the first slot
    uint8_t find_name[16];    // the pattern, padded with $A0
    int find_length;          // -1: search for an empty slot
    unsigned int find_type;   // 0 matches every type
    unsigned int dir_sectors_read;  // the loop guard of the search
    bool dir_search_ended;    // no further sector: the chain ended, failed or looped
    bool dir_chain_looped;    // the search found the chain longer than the disk

    unsigned int last_error;
    unsigned int deleted_files;
    uint8_t mem_read_reply[256];
    unsigned int mem_read_length;
};
typedef struct vdrive_s vdrive_t;

// What the drive needs of the machine: a byte of the DOS ROM of a drive type (1541, 1571,
// 1581, 2040, 8050, 8250), 0 or -1 when there is none. The machine registers the record at
// set-up; until then every ROM read fails.
struct vdrive_machine_hooks_t {
    int (*drive_rom_read)(unsigned int type, uint16_t address, uint8_t *data);
};
void vdrive_set_machine_hooks(const vdrive_machine_hooks_t *hooks);  // kept, not copied; NULL: none

// ---- vdrive.cpp: records, images, geometry ---------------------------------------------------
void vdrive_init(void);
log_t vdrive_get_log(void);           // "VDrive"
log_t vdrive_get_snapshot_log(void);  // "VDriveSnapshot"
int vdrive_device_setup(vdrive_t *vdrive, unsigned int unit);
void vdrive_device_shutdown(vdrive_t *vdrive);
void vdrive_close_all_channels(vdrive_t *vdrive);
int vdrive_attach_image(disk_image_t *image, unsigned int unit, vdrive_t *vdrive);
void vdrive_detach_image(disk_image_t *image, unsigned int unit, vdrive_t *vdrive);
// Sectors on a track of the drive's layout; -1 for an unknown layout.
int vdrive_get_max_sectors(const vdrive_t *vdrive, unsigned int track);
// The search distance around the directory track for a new file's first block.
unsigned int vdrive_calculate_disk_half(unsigned int image_format);
// The last sector that a sequential read loaded (one for the whole program).
void vdrive_get_last_read(unsigned int *track, unsigned int *sector, uint8_t **buffer);
void vdrive_set_last_read(unsigned int track, unsigned int sector, const uint8_t *buffer);
// A sector of the drive's image: 0, a DOS error number of the read, or 74 when the read
// failed outright or there is no image.
int vdrive_read_sector(vdrive_t *vdrive, uint8_t *buf, unsigned int track, unsigned int sector);
int vdrive_write_sector(vdrive_t *vdrive, const uint8_t *buf, unsigned int track, unsigned int sector);
// Tells of a block chain longer than the disk: logs it and sets error 66 at the block.
void vdrive_chain_loop(vdrive_t *vdrive, const char *what, unsigned int track, unsigned int sector);

// ---- vdrive_iec.cpp: the bus handlers --------------------------------------------------------
void vdrive_iec_init(void);
int vdrive_iec_attach(unsigned int unit, const char *name);
int vdrive_iec_open(vdrive_t *vdrive, const uint8_t *name, unsigned int length, unsigned int secondary,
                    void *parsed);
int vdrive_iec_close(vdrive_t *vdrive, unsigned int secondary);
int vdrive_iec_read(vdrive_t *vdrive, uint8_t *data, unsigned int secondary);
int vdrive_iec_write(vdrive_t *vdrive, uint8_t data, unsigned int secondary);
void vdrive_iec_flush(vdrive_t *vdrive, unsigned int secondary);
void vdrive_iec_listen(vdrive_t *vdrive, unsigned int secondary);
// Writes the channel's entry (bytes 2-31) into its directory sector; 0 or -1.
int vdrive_iec_update_dirent(vdrive_t *vdrive, unsigned int channel);

// ---- vdrive_dir.cpp: the directory ------------------------------------------------------------
void vdrive_dir_init(void);
void vdrive_dir_find_first_slot(vdrive_t *vdrive, const uint8_t *name, int length, unsigned int type);
// The next matching entry (a copy shared by the whole program), or NULL.
uint8_t *vdrive_dir_find_next_slot(vdrive_t *vdrive);
void vdrive_dir_new_entry(vdrive_t *vdrive, unsigned int channel, const uint8_t *name, unsigned int length,
                          unsigned int type);
uint8_t *vdrive_dir_new_sector(vdrive_t *vdrive, unsigned int track, unsigned int sector);
void vdrive_dir_free_chain(vdrive_t *vdrive, unsigned int track, unsigned int sector);
// 0, or the DOS error of a removal that failed (62 when the entry is not found again).
int vdrive_dir_remove_entry(vdrive_t *vdrive, const uint8_t *entry);
// The listing for LOAD"$" into buffer (VDRIVE_LISTING_SIZE bytes): its length, or -1.
int vdrive_dir_create_directory(vdrive_t *vdrive, const char *pattern, int length, unsigned int type,
                                uint8_t *buffer);

// ---- vdrive_bam.cpp: the block availability map -------------------------------------------------
int vdrive_bam_read_bam(vdrive_t *vdrive);
int vdrive_bam_reread_bam(unsigned int unit);
int vdrive_bam_write_bam(vdrive_t *vdrive);
int vdrive_bam_allocate_sector(unsigned int image_format, uint8_t *bam, unsigned int track, unsigned int sector);
int vdrive_bam_free_sector(unsigned int image_format, uint8_t *bam, unsigned int track, unsigned int sector);
int vdrive_bam_allocate_chain(vdrive_t *vdrive, unsigned int track, unsigned int sector);
int vdrive_bam_alloc_first_free_sector(vdrive_t *vdrive, uint8_t *bam, unsigned int *track, unsigned int *sector);
int vdrive_bam_alloc_next_free_sector(vdrive_t *vdrive, uint8_t *bam, unsigned int *track, unsigned int *sector);
int vdrive_bam_free_block_count(vdrive_t *vdrive);
void vdrive_bam_clear_all(unsigned int image_format, uint8_t *bam);
void vdrive_bam_create_empty_bam(vdrive_t *vdrive, const char *name, const uint8_t *id);
int vdrive_bam_get_disk_id(unsigned int unit, uint8_t *id);
int vdrive_bam_set_disk_id(unsigned int unit, const uint8_t *id);
// 1 when the sector is free in the map; 0 when it is allocated or has no entry.
int vdrive_bam_is_free(unsigned int image_format, const uint8_t *bam, unsigned int track, unsigned int sector);

// ---- vdrive_command.cpp: the error channel, the commands and the snapshot modules ----------------
void vdrive_command_init(void);
void vdrive_command_set_error(vdrive_t *vdrive, unsigned int code, unsigned int track, unsigned int sector);
// Runs one command and sets its result as the error; returns the result.
int vdrive_command_execute(vdrive_t *vdrive, const uint8_t *buf, unsigned int length);
// The N command's text: the name up to the first comma, the id after it.
int vdrive_command_format(vdrive_t *vdrive, const char *text);
// The same with the name whole (at most 16 bytes, commas and all) and the id apart (NULL: none).
int vdrive_command_format_named(vdrive_t *vdrive, const char *name, const char *id);
int vdrive_command_validate(vdrive_t *vdrive);
int vdrive_command_initialize(vdrive_t *vdrive);
// The block commands by letter ('R', 'W', 'P', 'A', 'F'; $D2 and $D7 for U1 and U2) with
// their parameter text; a DOS error number.
int vdrive_command_block(vdrive_t *vdrive, uint8_t letter, const uint8_t *text, unsigned int length);
// Fills the memory-read reply with `count` bytes from the address (a count of 0: 256); 4.
int vdrive_command_memory_read(vdrive_t *vdrive, uint16_t address, unsigned int count);
// "VDRIVEIMAGE%i" for the units from first_unit to 11 that have an image; 0, or -1 when a
// module cannot be created. Reading stops at the first unit without a module; 0.
int vdrive_snapshot_module_write(struct snapshot_s *s, unsigned int first_unit);
int vdrive_snapshot_module_read(struct snapshot_s *s, unsigned int first_unit);

// ---- vdrive_rel.cpp: REL files --------------------------------------------------------------------
void vdrive_rel_init(void);
// Opens the existing file of the entry (found by the last directory search, which names
// its place) or, with no entry, a new one of the parsed name and record length; a status.
int vdrive_rel_open(vdrive_t *vdrive, unsigned int secondary, const struct cbmdos_cmd_parse_s *cmd,
                    const uint8_t *entry);
// The P command (record 1-based, low and high byte; byte 1-based); a DOS error number or 0.
int vdrive_rel_position(vdrive_t *vdrive, unsigned int secondary, unsigned int record_low,
                        unsigned int record_high, unsigned int byte);
int vdrive_rel_close(vdrive_t *vdrive, unsigned int secondary);
int vdrive_rel_read(vdrive_t *vdrive, uint8_t *data, unsigned int secondary);
int vdrive_rel_write(vdrive_t *vdrive, uint8_t data, unsigned int secondary);
void vdrive_rel_listen(vdrive_t *vdrive, unsigned int secondary);
// Frees a channel's REL state without writing anything (the drive is set up again).
void vdrive_rel_free(vdrive_channel_t *channel);

// ---- vdrive_internal.cpp: temporary drives on image files -----------------------------------------
void vdrive_internal_init(void);
vdrive_t *vdrive_internal_open_fsimage(const char *name, unsigned int unit, unsigned int read_only);
int vdrive_internal_close_disk_image(vdrive_t *vdrive);
// A new image of the type, formatted with the disk name "NAME,ID" (the N command's text) or
// "\"NAME\",ID", whose name in double quotes may hold commas (the last quote ends it).
int vdrive_internal_create_format_disk_image(const char *filename, const char *diskname, unsigned int type);
