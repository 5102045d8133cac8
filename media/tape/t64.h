// T64 images: an archive of tape files with a directory. A header, a fixed number of
// 32-byte directory entries and the data of each stored file; always opened read-only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#define T64_HDR_SIZE 64
#define T64_REC_SIZE 32
#define T64_ENTRY_FILE 1  // the entry type of a stored file; others are skipped

struct t64_header_t {
    uint8_t magic[32];        // begins with one of the accepted header texts
    uint16_t version;
    uint16_t num_entries;     // 0 in the file is read as 1
    uint16_t num_used;
    uint8_t description[24];  // the tape name
};

struct t64_file_record_t {
    uint8_t entry_type;       // T64_ENTRY_FILE for a file
    uint8_t cbm_type;         // the file type byte
    uint16_t start_addr;
    uint16_t end_addr;
    uint32_t contents;        // offset of the file's data in the T64 file
    uint8_t cbm_name[16];
};

struct t64_t {
    std::string file_name;
    FILE *fd = nullptr;                      // through the compressed-file layer
    t64_header_t header{};
    std::vector<t64_file_record_t> file_records;  // all entries, as read
    int current_file_number = -1;            // -1: none
    uint32_t current_file_seek_position = 0; // within the current file's data
};

// NULL when the file is not a T64. *read_only becomes 1.
t64_t *t64_open(const char *name, unsigned int *read_only);
int t64_close(t64_t *t64);
// The first 16 bytes of the tape name.
void t64_get_header(const t64_t *t64, uint8_t *name);
// Entry n (from 0) becomes current with the read position 0; -1 when n is out of range.
int t64_seek_to_file(t64_t *t64, int file_number);
// The index of the next file entry, or -1; with allow_rewind the search passes the end of
// the directory once.
int t64_seek_next(t64_t *t64, unsigned int allow_rewind);
// NULL when n is not an entry.
const t64_file_record_t *t64_get_entry(const t64_t *t64, unsigned int num);
// The current entry; NULL when none is current.
const t64_file_record_t *t64_current_entry(const t64_t *t64);
// The size of an entry's data: (end - start) modulo 65536.
uint16_t t64_file_record_size(const t64_file_record_t *rec);
// The number of bytes read, 0 for size 0; -1 with no current entry, at the end of the
// file's data, or when the data lies past the end of the T64 file. Data that runs past
// the end of the T64 file gives a short count.
int t64_read(t64_t *t64, uint8_t *buf, size_t size);
