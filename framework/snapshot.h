// Snapshot files: a header ("KELP Snapshot File" 0x1A, version, machine name) followed by
// named, versioned modules. Typed little-endian reads and writes never pass the end of a
// module; a read that would fails with -1 and leaves its destination unchanged.
#pragma once

#include <cstdint>
#include <cstdio>

struct snapshot_s {
    FILE *file;               // the stream (from zfile_open when reading)
    long first_module_offset; // 37 for files of this format
    int write_mode;           // 1 while writing, 0 while reading
};
typedef struct snapshot_s snapshot_t;

struct snapshot_module_s {
    FILE *file;            // shared with the snapshot
    int write_mode;
    uint32_t size;         // writing: bytes so far (header included); reading: size from the
                           // header, bounded by the end of the file
    long offset;           // file offset where the module starts
    long size_offset;      // file offset of the size field
};
typedef struct snapshot_module_s snapshot_module_t;

#define SNAPSHOT_MAGIC_STRING "KELP Snapshot File\032"
#define SNAPSHOT_MAGIC_LEN 19
#define SNAPSHOT_MACHINE_NAME_LEN 16
#define SNAPSHOT_MODULE_NAME_LEN 16
#define SNAPSHOT_HEADER_SIZE 37
#define SNAPSHOT_MODULE_HEADER_SIZE 22

// Files.
snapshot_t *snapshot_create(const char *filename, uint8_t major_version, uint8_t minor_version,
                            const char *snapshot_machine_name);
snapshot_t *snapshot_open(const char *filename, uint8_t *major_version_return,
                          uint8_t *minor_version_return, const char *snapshot_machine_name);
int snapshot_close(snapshot_t *s);

// Modules.
snapshot_module_t *snapshot_module_create(snapshot_t *s, const char *name, uint8_t major_version,
                                          uint8_t minor_version);
snapshot_module_t *snapshot_module_open(snapshot_t *s, const char *name, uint8_t *major_version_return,
                                        uint8_t *minor_version_return);
int snapshot_module_close(snapshot_module_t *m);
// Walks the modules of a file being read, to the end of the file: SNAPSHOT_MODULES_WHOLE when
// the file holds each of them whole; otherwise the first that is not (its name, as much of
// it as the file holds, into name_return, which has room for SNAPSHOT_MODULE_NAME_LEN + 1):
// SNAPSHOT_MODULE_CUT when the file ends inside it, SNAPSHOT_MODULE_BAD_SIZE when its size is
// smaller than its header. -1 when the file cannot be walked. The stream is left at the
// first module.
enum {
    SNAPSHOT_MODULES_WHOLE = 0,
    SNAPSHOT_MODULE_CUT = 1,
    SNAPSHOT_MODULE_BAD_SIZE = 2,
};
int snapshot_check_modules(snapshot_t *s, char *name_return);

// Typed writes: 0, or -1 on a write error.
int snapshot_module_write_byte(snapshot_module_t *m, uint8_t data);
int snapshot_module_write_word(snapshot_module_t *m, uint16_t data);
int snapshot_module_write_dword(snapshot_module_t *m, uint32_t data);
int snapshot_module_write_byte_array(snapshot_module_t *m, const uint8_t *data, unsigned int num);
int snapshot_module_write_word_array(snapshot_module_t *m, const uint16_t *data, unsigned int num);
int snapshot_module_write_dword_array(snapshot_module_t *m, const uint32_t *data, unsigned int num);
int snapshot_module_write_padded_string(snapshot_module_t *m, const char *s, uint8_t pad_char,
                                        int len);
int snapshot_module_write_string(snapshot_module_t *m, const char *s);

// Typed reads: 0, or -1 past the module's end or the stream's end (destination unchanged).
int snapshot_module_read_byte(snapshot_module_t *m, uint8_t *b_return);
int snapshot_module_read_word(snapshot_module_t *m, uint16_t *w_return);
int snapshot_module_read_dword(snapshot_module_t *m, uint32_t *dw_return);
int snapshot_module_read_byte_array(snapshot_module_t *m, uint8_t *b_return, unsigned int num);
int snapshot_module_read_word_array(snapshot_module_t *m, uint16_t *w_return, unsigned int num);
int snapshot_module_read_dword_array(snapshot_module_t *m, uint32_t *dw_return, unsigned int num);
int snapshot_module_read_byte_into_int(snapshot_module_t *m, int *value_return);
int snapshot_module_read_word_into_int(snapshot_module_t *m, int *value_return);
int snapshot_module_read_dword_into_int(snapshot_module_t *m, int *value_return);
int snapshot_module_read_dword_into_uint(snapshot_module_t *m, unsigned int *value_return);
int snapshot_module_read_dword_into_ulong(snapshot_module_t *m, unsigned long *value_return);
// A counted string into new memory (lib_free); the old string at *s is freed first.
int snapshot_module_read_string(snapshot_module_t *m, char **s);
