// The GCR codec of the 1541 family: 4 data bits as 5 disk bits, sectors as SYNC, header
// block, gap, SYNC, data block, gap; the search for headers and data blocks on a track; and
// the GCR track store a true drive rotates under its head.
#pragma once

#include <cstdint>

#define GCR_MAX_TRACKS 70             // rows of the store; rows 35-69 are a 1571's second side
#define GCR_MAX_TRACK_SIZE 7928       // the longest track in bytes; every row has this size
#define GCR_SECTOR_SIZE 360           // one encoded sector with its SYNCs and gaps
#define GCR_DATA_BLOCK_SIZE 260       // block id, 256 data bytes, checksum, two zero bytes

// The track store: row n holds track n + 1.
struct gcr_s {
    uint8_t data[GCR_MAX_TRACKS * GCR_MAX_TRACK_SIZE];
    uint8_t speed_zone[GCR_MAX_TRACKS * GCR_MAX_TRACK_SIZE];  // zone 0-3 of each byte
    uint32_t track_size[GCR_MAX_TRACKS];                      // GCR bytes of each track
};
typedef struct gcr_s gcr_t;

// One group each way: 4 data bytes as 5 GCR bytes, first byte's high nibble first.
void gcr_convert_4bytes_to_gcr(const uint8_t *source, uint8_t *dest);
void gcr_convert_gcr_to_4bytes(const uint8_t *source, uint8_t *dest);

// Writes the 360-byte GCR sector of the 260-byte data block the caller filled. The error
// codes 20 (header block id), 27 (header checksum) and 29 (disk id) change the header.
void gcr_convert_sector_to_gcr(const uint8_t *buffer, uint8_t *ptr, unsigned int track, unsigned int sector,
                               uint8_t diskID1, uint8_t diskID2, unsigned int error_code);
// Decodes 65 groups (260 bytes) from ptr, wrapping from the track's end to its start.
void gcr_convert_gcr_to_sector(uint8_t *buffer, const uint8_t *ptr, const uint8_t *GCR_track_start_ptr,
                               unsigned int GCR_current_track_size);

// The position just behind the first group of the sector's header, or NULL.
uint8_t *gcr_find_sector_header(unsigned int track, unsigned int sector, uint8_t *gcr_track_start_ptr,
                                unsigned int gcr_current_track_size);
// The position of the first byte behind the next SYNC within 500 bytes of gcr_ptr, or NULL.
uint8_t *gcr_find_sector_data(uint8_t *gcr_ptr, uint8_t *gcr_track_start_ptr, unsigned int gcr_current_track_size);

// A sector's 256 data bytes out of a track and into it; 0 or -1.
int gcr_read_sector(uint8_t *gcr_track_start_ptr, unsigned int gcr_current_track_size, uint8_t *readdata,
                    unsigned int track, unsigned int sector);
int gcr_write_sector(uint8_t *gcr_track_start_ptr, unsigned int gcr_current_track_size, const uint8_t *writedata,
                     unsigned int track, unsigned int sector);

// The store's life: a zeroed store, and its release (NULL allowed).
gcr_t *gcr_create_image(void);
void gcr_destroy_image(gcr_t *gcr);
