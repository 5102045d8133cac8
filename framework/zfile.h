// Compressed-file layer: opens gzip, bzip2, archive (zip, lha, tar, zoo), zipcode, lynx and
// TZX files through an unpacked temporary copy and hands out an ordinary stream; a copy
// opened for writing is packed back on close (gzip and bzip2 only).
#pragma once

#include <cstdint>
#include <cstdio>

// Packing types of an open entry.
enum zfile_compression_t {
    COMPR_NONE = 0,
    COMPR_GZIP = 1,
    COMPR_BZIP = 2,
    COMPR_ARCHIVE = 3,
    COMPR_ZIPCODE = 4,
    COMPR_LYNX = 5,
    COMPR_TZX = 6
};

// Close actions.
enum zfile_action_t {
    ZFILE_KEEP = 0,
    ZFILE_REQUEST = 1,
    ZFILE_DEL = 2
};

FILE *zfile_open(const char *name, const char *mode);
// zfile_fopen is the same open under its other name.
FILE *zfile_fopen(const char *name, const char *mode);
int zfile_close(FILE *stream);
int zfile_fclose(FILE *stream);
int zfile_set_close_action(const char *filename, int action, const char *request_string);
void zfile_shutdown(void);

// Zipcode helpers.
int zfile_zipcode_read_sector(FILE *zip_fd, int track, int *sector, uint8_t *buf);
int zfile_is_zipcode_name(const char *name);
