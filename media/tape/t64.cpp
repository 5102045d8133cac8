// T64 images: the header and directory are read whole on open; a file's data is read in
// pieces from its offset. A directory entry comes from outside and is not trusted: data
// that runs past the end of the file gives a short read, never more than the file holds.
#include "media/tape/t64.h"

#include <algorithm>
#include <cstring>

#include "framework/log.h"
#include "framework/util.h"
#include "framework/zfile.h"

namespace {

// The header texts a T64 may begin with, tried in this order.
const char *const magic_headers[] = {
    "C64 tape image file",
    "C64S tape file",
    "C64S tape image file",
};

// Compares only as many bytes as each text has, so whatever follows it is ignored. The buffer must
// hold at least 20 bytes, the length of the longest text.
bool has_magic(const uint8_t *magic)
{
    for (const char *text : magic_headers) {
        if (std::memcmp(magic, text, std::strlen(text)) == 0) {
            return true;
        }
    }
    return false;
}

// Numbers are little-endian: bytes 1E 00 at offset 34 give 30 entries.
void header_from_bytes(t64_header_t *header, const uint8_t *buf)
{
    std::memcpy(header->magic, buf, sizeof header->magic);
    header->version = util_le_buf_to_u16(buf + 32);
    header->num_entries = util_le_buf_to_u16(buf + 34);
    // A count of 0 is read as one entry, so a header with 0 entries and 1 used still passes the
    // check in read_directory.
    if (header->num_entries == 0) {
        header->num_entries = 1;
    }
    header->num_used = util_le_buf_to_u16(buf + 36);
    std::memcpy(header->description, buf + 40, sizeof header->description);
}

// Bytes 6-7 and 12-15 of the record are skipped. The addresses are little-endian: 01 08 gives
// $0801.
t64_file_record_t record_from_bytes(const uint8_t *buf)
{
    t64_file_record_t rec{};
    rec.entry_type = buf[0];
    rec.cbm_type = buf[1];
    rec.start_addr = util_le_buf_to_u16(buf + 2);
    rec.end_addr = util_le_buf_to_u16(buf + 4);
    rec.contents = util_le_buf_to_u32(buf + 8);
    std::memcpy(rec.cbm_name, buf + 16, sizeof rec.cbm_name);
    return rec;
}

// Reads the directory; false when the file is not a T64.
bool read_directory(t64_t *t64)
{
    uint8_t hdr[T64_HDR_SIZE];
    if (std::fread(hdr, sizeof hdr, 1, t64->fd) != 1 || !has_magic(hdr)) {
        return false;
    }
    header_from_bytes(&t64->header, hdr);
    // The used count serves only this check. All num_entries slots are loaded, free ones included,
    // so an index in file_records is the slot number in the directory.
    if (t64->header.num_used > t64->header.num_entries) {
        return false;
    }
    // A directory longer than the file is a short read: refused before it is allocated.
    const size_t dir_size = static_cast<size_t>(t64->header.num_entries) * T64_REC_SIZE;
    if (util_file_length(t64->fd) < T64_HDR_SIZE + dir_size) {
        return false;
    }
    std::vector<uint8_t> dir(dir_size);
    if (std::fread(dir.data(), dir_size, 1, t64->fd) != 1) {
        return false;
    }
    t64->file_records.reserve(t64->header.num_entries);
    for (size_t i = 0; i < t64->header.num_entries; i++) {
        t64->file_records.push_back(record_from_bytes(&dir[i * T64_REC_SIZE]));
    }
    return true;
}

} // namespace

t64_t *t64_open(const char *name, unsigned int *read_only)
{
    if (name == nullptr) {
        return nullptr;
    }
    FILE *fd = zfile_open(name, "r");
    if (fd == nullptr) {
        return nullptr;
    }
    *read_only = 1;
    t64_t *t64 = new t64_t;
    // The handle is stored before the directory is read, so that t64_close can release both it and
    // the record on failure.
    t64->fd = fd;
    if (!read_directory(t64)) {
        t64_close(t64);
        return nullptr;
    }
    t64->file_name = name;
    return t64;
}

// The record is freed even when closing the file fails; the result only reports that failure.
int t64_close(t64_t *t64)
{
    if (t64 == nullptr) {
        return -1;
    }
    int result = 0;
    if (t64->fd != nullptr) {
        result = zfile_close(t64->fd);
    }
    delete t64;
    return result;
}

// Copies exactly 16 bytes and adds no terminator.
void t64_get_header(const t64_t *t64, uint8_t *name)
{
    std::memcpy(name, t64->header.description, 16);
}

// Accepts a slot of any type, whereas t64_seek_next stops only at file entries. A refused number
// leaves the current position alone.
int t64_seek_to_file(t64_t *t64, int file_number)
{
    if (t64 == nullptr || file_number < 0 || file_number >= static_cast<int>(t64->file_records.size())) {
        return -1;
    }
    t64->current_file_number = file_number;
    t64->current_file_seek_position = 0;
    return 0;
}

// Searches from the slot after the current one and returns the slot found. With 3 entries and slot
// 2 current, n starts at 3, so the search either fails or restarts at 0. After a rewind it can
// come back to the current entry itself. Failure leaves the position unchanged.
int t64_seek_next(t64_t *t64, unsigned int allow_rewind)
{
    if (t64 == nullptr) {
        return -1;
    }
    const int entries = static_cast<int>(t64->file_records.size());
    int n = t64->current_file_number + 1;
    bool rewound = false;
    for (;;) {
        if (n >= entries) {
            // One rewind at most: a directory without file entries would otherwise loop forever.
            if (!allow_rewind || rewound) {
                return -1;
            }
            rewound = true;
            n = 0;
            // Goes back to the bounds check, which also ends the search for an empty directory.
            continue;
        }
        if (t64->file_records[static_cast<size_t>(n)].entry_type == T64_ENTRY_FILE) {
            t64->current_file_number = n;
            t64->current_file_seek_position = 0;
            return n;
        }
        n++;
    }
}

const t64_file_record_t *t64_get_entry(const t64_t *t64, unsigned int num)
{
    if (t64 == nullptr || num >= t64->file_records.size()) {
        return nullptr;
    }
    return &t64->file_records[num];
}

// A null image takes the same logged path as a negative number, which means no file is selected.
const t64_file_record_t *t64_current_entry(const t64_t *t64)
{
    if (t64 == nullptr || t64->current_file_number < 0) {
        log_error(LOG_ERR, "T64: Negative file number.");
        return nullptr;
    }
    return t64_get_entry(t64, static_cast<unsigned int>(t64->current_file_number));
}

// The end address is exclusive and the result wraps at 16 bits: $0801 to $1000 is 2047 bytes, and
// $C000 to $0000 is 16384.
uint16_t t64_file_record_size(const t64_file_record_t *rec)
{
    return static_cast<uint16_t>(rec->end_addr - rec->start_addr);
}

// Returns the number of bytes read, which may be less than size. The end of the file gives -1, as
// an error does; 0 comes only from a request for 0 bytes.
int t64_read(t64_t *t64, uint8_t *buf, size_t size)
{
    if (t64 == nullptr || t64->fd == nullptr || t64->current_file_number < 0) {
        return -1;
    }
    if (size == 0) {
        return 0;
    }
    // No upper check is needed because both seek functions store only numbers inside the
    // directory.
    const t64_file_record_t *rec = &t64->file_records[static_cast<size_t>(t64->current_file_number)];
    const uint32_t file_size = t64_file_record_size(rec);
    if (t64->current_file_seek_position >= file_size) {
        return -1;
    }
    // With 2047 bytes in the file and 2000 already read, a request for 256 is cut to 47.
    const size_t wanted = std::min<size_t>(size, file_size - t64->current_file_seek_position);
    const long offset = static_cast<long>(rec->contents) + static_cast<long>(t64->current_file_seek_position);
    if (std::fseek(t64->fd, offset, SEEK_SET) != 0) {
        return -1;
    }
    const size_t got = std::fread(buf, 1, wanted, t64->fd);
    if (got == 0) {
        return -1;  // the entry's data lies past the end of the file
    }
    // Advances by what arrived, not by what was wanted, so after a short read the next call
    // continues at the right byte.
    t64->current_file_seek_position += static_cast<uint32_t>(got);
    return static_cast<int>(got);
}
