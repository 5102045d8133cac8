// Disk images of every supported format: D64 (35-42 tracks, with or without error
// information), D67, D71, D80, D81, D82, X64 and G64. Recognises a file's format on open,
// maps tracks and sectors to file positions, reads and writes 256-byte sectors, turns the
// error information of D64 and D71 images into DOS error numbers and creates empty images.
// Sector numbers start at 0 and track numbers at 1 everywhere in this layer.
#pragma once

#include <cstdint>
#include <cstdio>

#include "framework/log.h"

struct gcr_s;

// Device kinds.
#define DISK_IMAGE_DEVICE_FS 0    // a file image, media is a fsimage_t
#define DISK_IMAGE_DEVICE_REAL 1  // a real drive on the host's serial cable, no media

// Type codes.
#define DISK_IMAGE_TYPE_X64 0
#define DISK_IMAGE_TYPE_G64 100
#define DISK_IMAGE_TYPE_TAP 1531  // not a disk: the create dispatcher's code for tape images
#define DISK_IMAGE_TYPE_D64 1541
#define DISK_IMAGE_TYPE_D71 1571
#define DISK_IMAGE_TYPE_D81 1581
#define DISK_IMAGE_TYPE_D67 2040
#define DISK_IMAGE_TYPE_D80 8050
#define DISK_IMAGE_TYPE_D82 8250

// One attached or opened image, owned by its user; the probe fills type and tracks.
struct disk_image_s {
    void *media;              // the device kind's media record (fsimage_t for kind 0)
    unsigned int read_only;   // set before opening; the open sets it when writing is refused
    unsigned int device;      // DISK_IMAGE_DEVICE_*
    unsigned int type;        // DISK_IMAGE_TYPE_*
    unsigned int tracks;
    struct gcr_s *gcr;        // a true drive's track store that G64 tracks load into, or NULL
};
typedef struct disk_image_s disk_image_t;

// What the layer needs of the machine: a sector of the real drive on the host's serial
// cable (unit, track, sector, 256-byte buffer; 0 or -1). The machine registers it at init;
// until then, and after NULL, real-drive reads fail.
struct disk_image_machine_hooks_t {
    int (*bus_lib_read_sector)(unsigned int unit, unsigned int track, unsigned int sector, uint8_t *buf);
};
void disk_image_set_machine_hooks(const disk_image_machine_hooks_t *hooks);
const disk_image_machine_hooks_t *disk_image_machine_hooks(void);

// ---- diskimage.cpp: records and dispatch on the device kind ------------------------------
disk_image_t *disk_image_new(void);
void disk_image_destroy(disk_image_t *image);
void disk_image_media_create(disk_image_t *image);
void disk_image_media_destroy(disk_image_t *image);
// The file name of a file image; the string (lib_malloc) becomes owned by the media.
void disk_image_name_set(disk_image_t *image, char *name);
void disk_image_fsimage_name_set(disk_image_t *image, char *name);
const char *disk_image_fsimage_name_get(const disk_image_t *image);
FILE *disk_image_fsimage_fd_get(const disk_image_t *image);

int disk_image_open(disk_image_t *image);
int disk_image_close(disk_image_t *image);
// 0; a DOS error number (20-29 and 74 from the error information, 66 out of bounds, 74 no
// image); or -1 when the file fails.
int disk_image_read_sector(disk_image_t *image, uint8_t *buf, unsigned int track, unsigned int sector);
int disk_image_write_sector(disk_image_t *image, const uint8_t *buf, unsigned int track, unsigned int sector);
// The block number of the sector in a file image, -1 when the image has no such sector;
// 0 for other device kinds.
int disk_image_check_sector(const disk_image_t *image, unsigned int track, unsigned int sector);
// G64 only: one whole track (speed_zone is a track store's whole speed-zone array, or
// NULL), and all tracks into the image's track store.
int disk_image_write_track(disk_image_t *image, unsigned int track, unsigned int size, const uint8_t *speed_zone,
                           const uint8_t *data);
int disk_image_read_image(disk_image_t *image);

void disk_image_attach_log(const disk_image_t *image, log_t log, unsigned int unit, const char *type);
void disk_image_detach_log(const disk_image_t *image, log_t log, unsigned int unit, const char *type);

// Writes an empty image file of the type; 0 or -1. An existing file of that name is
// replaced only when the new one is complete.
int disk_image_create(const char *name, unsigned int type);

// ---- diskimage.cpp: sector and speed tables ----------------------------------------------
unsigned int disk_image_sector_per_track(unsigned int format, unsigned int track);
unsigned int disk_image_speed_map_1541(unsigned int track);  // track index 0-41
unsigned int disk_image_speed_map_1571(unsigned int track);  // track index 0-69

// ---- diskimage.cpp: life cycle -----------------------------------------------------------
void disk_image_init(void);
int disk_image_resources_init(void);
int disk_image_cmdline_options_init(void);
void disk_image_shutdown(void);
