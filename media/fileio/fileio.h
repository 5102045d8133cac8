// Host files by their CBM names: plain files, whose host name is the CBM name in ASCII, and
// P00 files, which carry the CBM name in a 26-byte header under a short host name whose
// extension tells the file type. Every operation takes the formats to try, P00 first.
// Names are taken inside the directory given: a name that would leave it never opens.
#pragma once

#include <cstdint>

#include "framework/rawfile.h"

// Formats, a bit set.
#define FILEIO_FORMAT_RAW 1
#define FILEIO_FORMAT_P00 2

// Commands: the low four bits are the access mode; FILEIO_COMMAND_FSNAME says the name is a
// host file name in ASCII (no conversion, no search by header).
#define FILEIO_COMMAND_READ 0
#define FILEIO_COMMAND_WRITE 1   // create or truncate
#define FILEIO_COMMAND_APPEND 3  // read the file, write at its end
#define FILEIO_COMMAND_MASK 0x0f
#define FILEIO_COMMAND_FSNAME 0x10

// Results of rename and scratch, beside rawfile.h's OK, FAILED, PERMISSION and SCRATCHED.
#define FILEIO_FILE_EXISTS 2

// The size of a P00 file's header; the data follows it.
#define P00_HDR_LEN 26

// An open host file.
struct fileio_info_s {
    uint8_t *name;        // the CBM name in PETSCII, zero-terminated (lib_malloc)
    unsigned int length;  // of the name
    unsigned int type;    // the DOS file type (CBMDOS_FT_*); a plain file's as the caller gave it
    unsigned int format;  // FILEIO_FORMAT_RAW or FILEIO_FORMAT_P00
    rawfile_t *rawfile;
};
typedef struct fileio_info_s fileio_info_t;

// ---- fileio.cpp: the formats in turn ---------------------------------------------------------
// name: a CBM name in PETSCII ('*' and '?' allowed for reading), or with FILEIO_COMMAND_FSNAME
// a host name; path: a host directory or NULL. A new record, or NULL.
fileio_info_t *fileio_open(const char *file_name, const char *path, unsigned int format, unsigned int command,
                           unsigned int type);
int fileio_close(fileio_info_t *info);  // also for NULL; 0
unsigned int fileio_read(fileio_info_t *info, uint8_t *buf, unsigned int len);
unsigned int fileio_write(fileio_info_t *info, const uint8_t *buf, unsigned int len);
int fileio_ferror(fileio_info_t *info);
// FILEIO_FILE_OK, FILEIO_FILE_FAILED (not found or failed), FILEIO_FILE_EXISTS (the new name
// is taken), FILEIO_FILE_PERMISSION.
unsigned int fileio_rename(const char *src_name, const char *dest_name, const char *path, unsigned int format);
// FILEIO_FILE_SCRATCHED, or FILEIO_FILE_FAILED (not found or failed).
unsigned int fileio_scratch(const char *file_name, const char *path, unsigned int format);

// ---- cbmfile.cpp: plain files ----------------------------------------------------------------
fileio_info_t *cbmfile_open(const char *file_name, const char *path, unsigned int command, unsigned int type);
unsigned int cbmfile_rename(const char *src_name, const char *dest_name, const char *path);
unsigned int cbmfile_scratch(const char *file_name, const char *path);

// ---- p00.cpp: P00 files ------------------------------------------------------------------------
fileio_info_t *p00_open(const char *file_name, const char *path, unsigned int command, unsigned int type);
unsigned int p00_rename(const char *src_name, const char *dest_name, const char *path);
unsigned int p00_scratch(const char *file_name, const char *path);
// The type a host name's extension tells (".P00" .. ".R99", either case), or -1.
int p00_type_from_name(const char *name);
// The host name of the first P00 file in the directory whose header name matches the CBM
// name (which may hold wildcards), or NULL; lib_free it.
char *p00_find_file(const char *file_name, const char *path);
// The host name of a new P00 file of the CBM name and type: at most eight characters, the
// type's letter and the lowest two-digit number that is free in the directory; NULL when
// all 100 are taken. lib_free it.
char *p00_make_host_name(const char *file_name, unsigned int type, const char *path);
// Reads the header: 0 with the name (16 bytes and a terminating zero), or -1.
int p00_read_header(rawfile_t *fd, uint8_t *cbmname_return, unsigned int *recsize_return);
// Writes the header at the start of the file: 0 or -1.
int p00_write_header(rawfile_t *fd, const uint8_t *cbmname, uint8_t recsize);
