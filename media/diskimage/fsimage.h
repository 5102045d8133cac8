// File disk images: the media record of device kind 0 and its operations. G64 images are
// handed on to fsimage_gcr.
#pragma once

#include <cstdint>
#include <cstdio>

#include "media/diskimage/diskimage.h"

#define FSIMAGE_ERROR_INFO_SIZE 4166  // one byte per block of the largest image (D82)

struct fsimage_s {
    FILE *fd;                  // open through the compressed-file layer, NULL while closed
    char *name;                // owned
    uint8_t *error_info;       // FSIMAGE_ERROR_INFO_SIZE bytes, or NULL without error information
    unsigned int data_blocks;  // 256-byte blocks the file holds (not a G64)
};
typedef struct fsimage_s fsimage_t;

// ---- fsimage.cpp: open, close, sectors -----------------------------------------------------
void fsimage_init(void);
int fsimage_open(disk_image_t *image);
int fsimage_close(disk_image_t *image);
int fsimage_read_sector(disk_image_t *image, uint8_t *buf, unsigned int track, unsigned int sector);
int fsimage_write_sector(disk_image_t *image, const uint8_t *buf, unsigned int track, unsigned int sector);
int fsimage_check_sector(const disk_image_t *image, unsigned int track, unsigned int sector);
void fsimage_error_info_destroy(fsimage_t *fsimage);

// ---- fsimage_probe.cpp: recognising the format ----------------------------------------------
void fsimage_probe_init(void);
int fsimage_probe(disk_image_t *image);

// ---- fsimage_create.cpp: empty images --------------------------------------------------------
void fsimage_create_init(void);
int fsimage_create(const char *name, unsigned int type);
