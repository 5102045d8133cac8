// Raw host files for the file-system device. A name is always taken inside its directory:
// names with a path separator, "..", or an absolute name are refused.
// Modes: read, write (create or truncate), update (read and write, keeping the contents; the
// file must exist), append. A rename never replaces an existing file.
#pragma once

#include <cstddef>
#include <cstdio>

struct rawfile_s {
    FILE *fd;
    char *name;   // file-name part of the path
    char *path;   // directory part, NULL when none
};
typedef struct rawfile_s rawfile_t;

// Open modes.
#define FILEIO_MODE_READ 0
#define FILEIO_MODE_WRITE 1
#define FILEIO_MODE_UPDATE 2
#define FILEIO_MODE_APPEND 3

// File-operation status codes.
#define FILEIO_FILE_OK 0
#define FILEIO_FILE_FAILED 1
#define FILEIO_FILE_PERMISSION 3
#define FILEIO_FILE_SCRATCHED 4

rawfile_t *rawfile_open(const char *file_name, const char *path, unsigned int command);
void rawfile_close(rawfile_t *fd);
size_t rawfile_read(rawfile_t *fd, void *buf, size_t len);
size_t rawfile_write(rawfile_t *fd, const void *buf, size_t len);
int rawfile_seek_set(rawfile_t *fd, long offset);
int rawfile_ferror(rawfile_t *fd);
unsigned int rawfile_rename(const char *src_name, const char *dst_name, const char *path);
unsigned int rawfile_remove(const char *src_name, const char *path);
