// CRC-32 (ISO 3309 / ITU-T V.42), reflected polynomial 0xEDB88320.

#include "framework/crc32.h"

#include <cstdio>

// Computes CRC-32 checksums of a memory buffer or a whole file, one byte at a time through a
// 256-entry table. Both public functions build the shared table on first use, start from all ones,
// run crc32_update over the data and return the inverted result. Empty input, a bad name or a read
// error gives 0.
static uint32_t crc32_table[256];
static bool crc32_table_built = false;

static void crc32_build_table(void)
{
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t c = i;
        for (int k = 0; k < 8; k++) {
            c = (c & 1) ? (0xedb88320u ^ (c >> 1)) : (c >> 1);
        }
        crc32_table[i] = c;
    }
    crc32_table_built = true;
}

// Takes and returns the register before the final inversion, so crc32_file can pass the result of
// one 4096-byte chunk into the next. The table must be built first.
static uint32_t crc32_update(uint32_t crc, const uint8_t *buffer, size_t len)
{
    for (size_t i = 0; i < len; i++) {
        crc = crc32_table[(crc ^ buffer[i]) & 0xff] ^ (crc >> 8);
    }
    return crc;
}

uint32_t crc32_buffer(const uint8_t *buffer, size_t len)
{
    if (len == 0) {
        return 0;
    }
    if (!crc32_table_built) {
        crc32_build_table();
    }
    return ~crc32_update(0xffffffffu, buffer, len);
}

uint32_t crc32_file(const char *filename)
{
    if (filename == nullptr || *filename == '\0') {
        return 0;
    }
    FILE *f = std::fopen(filename, "r");
    if (f == nullptr) {
        return 0;
    }
    if (!crc32_table_built) {
        crc32_build_table();
    }
    uint32_t crc = 0xffffffffu;
    uint8_t chunk[4096];
    size_t total = 0;
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
        crc = crc32_update(crc, chunk, n);
        total += n;
    }
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed || total == 0) {
        return 0;
    }
    return ~crc;
}
