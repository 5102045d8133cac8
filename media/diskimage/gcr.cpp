// The GCR codec of the 1541 family and the GCR track store. Checksums and disk ids are
// written, but a search or a read compares only the block ids, the track and the sector.
#include "media/diskimage/gcr.h"

#include <cstring>

#include "framework/lib.h"

namespace {

// Nibble to 5-bit code.
constexpr uint8_t gcr_conv_data[16] = { 0x0a, 0x0b, 0x12, 0x13, 0x0e, 0x0f, 0x16, 0x17,
                                    0x09, 0x19, 0x1a, 0x1b, 0x0d, 0x1d, 0x1e, 0x15 };

// 5-bit code to nibble; the 16 codes that are not in the table give 0.
struct gcr_inverse_table {
    uint8_t nibble[32] = {};
    constexpr gcr_inverse_table()
    {
        for (uint8_t n = 0; n < 16; n++) {
            // The codec table is inverted here instead of being typed twice, so the two directions
            // cannot drift apart. Nibble 8 has code $09, for instance, so entry 9 becomes 8.
            nibble[gcr_conv_data[n]] = n;
        }
    }
};
constexpr gcr_inverse_table gcr_inverse;

// Counts the bytes examined before a SYNC turns up; the bytes of the SYNC itself are not counted.
constexpr unsigned int gcr_data_search_limit = 500;

uint8_t at(const uint8_t *track_start, unsigned int track_size, unsigned int offset)
{
    // The offset may run past the end, which lets a block lie across the seam of the track. The
    // size must not be 0, as it is the divisor.
    return track_start[offset % track_size];
}

} // namespace

// Eight 5-bit codes make 40 bits, exactly five bytes, so four bytes is the smallest group that can
// be encoded on its own. A group starting with $08 gives the codes 01010 and 01001, so its first
// GCR byte is $52.
void gcr_convert_4bytes_to_gcr(const uint8_t *source, uint8_t *dest)
{
    uint64_t bits = 0;
    for (int i = 0; i < 4; i++) {
        bits = (bits << 5) | gcr_conv_data[source[i] >> 4];
        bits = (bits << 5) | gcr_conv_data[source[i] & 0x0f];
    }
    for (int i = 0; i < 5; i++) {
        // The first code sits at the top of the 40 bits, so the bytes leave from bit 32 downwards.
        dest[i] = static_cast<uint8_t>(bits >> (32 - 8 * i));
    }
}

// Reports no error: a group holding invalid codes still yields four bytes, so callers have to
// judge the result by the block id and the other fields.
void gcr_convert_gcr_to_4bytes(const uint8_t *source, uint8_t *dest)
{
    uint64_t bits = 0;
    for (int i = 0; i < 5; i++) {
        bits = (bits << 8) | source[i];
    }
    for (int i = 0; i < 4; i++) {
        // Each byte takes ten bits: the first has its high code at bit 35 and its low code at bit
        // 30, the last has them at bits 5 and 0.
        const uint8_t high = gcr_inverse.nibble[(bits >> (35 - 10 * i)) & 0x1f];
        const uint8_t low = gcr_inverse.nibble[(bits >> (30 - 10 * i)) & 0x1f];
        dest[i] = static_cast<uint8_t>((high << 4) | low);
    }
}

// The parts add up to 5 + 10 + 9 + 5 + 325 + 6 = 360 bytes, and ptr must have room for all of
// them. The data block is encoded as it stands, so its block id and checksum must already be in
// the buffer.
void gcr_convert_sector_to_gcr(const uint8_t *buffer, uint8_t *ptr, unsigned int track, unsigned int sector,
                               uint8_t diskID1, uint8_t diskID2, unsigned int error_code)
{
    const uint8_t id1 = (error_code == 29) ? static_cast<uint8_t>(diskID1 ^ 0xff) : diskID1;
    // Computed from the altered id, so for error 29 the header checksum still fits its header and
    // only the id is off. Error 27 then inverts the finished checksum.
    uint8_t checksum = static_cast<uint8_t>(track ^ sector ^ id1 ^ diskID2);
    if (error_code == 27) {
        checksum ^= 0xff;
    }
    // Sector comes before track and the second id before the first; gcr_find_sector_header relies
    // on bytes 2 and 3 of this order. With $FF as block id, for error 20, that search never
    // accepts the header.
    const uint8_t header[8] = { static_cast<uint8_t>(error_code == 20 ? 0xff : 0x08), checksum,
                                static_cast<uint8_t>(sector), static_cast<uint8_t>(track), diskID2, id1,
                                0x0f, 0x0f };

    std::memset(ptr, 0xff, 5);
    ptr += 5;
    gcr_convert_4bytes_to_gcr(header, ptr);
    gcr_convert_4bytes_to_gcr(header + 4, ptr + 5);
    ptr += 10;
    std::memset(ptr, 0x55, 9);
    ptr += 9;
    std::memset(ptr, 0xff, 5);
    ptr += 5;
    for (unsigned int i = 0; i < GCR_DATA_BLOCK_SIZE; i += 4) {
        gcr_convert_4bytes_to_gcr(buffer + i, ptr);
        ptr += 5;
    }
    std::memset(ptr, 0x55, 6);
}

void gcr_convert_gcr_to_sector(uint8_t *buffer, const uint8_t *ptr, const uint8_t *GCR_track_start_ptr,
                               unsigned int GCR_current_track_size)
{
    // Working with an offset instead of the pointer lets each byte be fetched modulo the track
    // size. A block starting 100 bytes before the end takes its other 225 bytes from the start.
    unsigned int offset = static_cast<unsigned int>(ptr - GCR_track_start_ptr);
    for (unsigned int i = 0; i < GCR_DATA_BLOCK_SIZE; i += 4) {
        uint8_t group[5];
        for (unsigned int j = 0; j < 5; j++) {
            group[j] = at(GCR_track_start_ptr, GCR_current_track_size, offset++);
        }
        gcr_convert_gcr_to_4bytes(group, buffer + i);
    }
}

// Goes from SYNC to SYNC and decodes only the first group behind each, since that already holds
// block id, checksum, sector and track.
uint8_t *gcr_find_sector_header(unsigned int track, unsigned int sector, uint8_t *gcr_track_start_ptr,
                                unsigned int gcr_current_track_size)
{
    const unsigned int size = gcr_current_track_size;
    if (gcr_track_start_ptr == nullptr || size == 0) {
        return nullptr;
    }
    unsigned int pos = 0;
    bool wrapped = false;
    for (;;) {
        while (pos < size && gcr_track_start_ptr[pos] != 0xff) {
            pos++;
        }
        if (pos >= size) {
            return nullptr;
        }
        // Skip the SYNC, wrapping once; a track that is one long SYNC has no header.
        unsigned int count = 0;
        while (gcr_track_start_ptr[pos] == 0xff) {
            if (++count >= size) {
                return nullptr;
            }
            if (++pos == size) {
                pos = 0;
                wrapped = true;
            }
        }
        uint8_t group[5];
        for (unsigned int j = 0; j < 5; j++) {
            group[j] = at(gcr_track_start_ptr, size, pos + j);
        }
        uint8_t header[4];
        gcr_convert_gcr_to_4bytes(group, header);
        if (header[0] == 0x08 && header[2] == sector && header[3] == track) {
            // Only the first of the header's two groups has been passed. The position wraps too:
            // on a 6250-byte track, a header at 6247 gives offset 2.
            return gcr_track_start_ptr + (pos + 5) % size;
        }
        // A SYNC that ran over the end has led back to the start of the track, so the header just
        // checked was the last candidate; going on would repeat the scan.
        if (wrapped) {
            return nullptr;
        }
    }
}

// From the position gcr_find_sector_header returns, a sector laid out by gcr_convert_sector_to_gcr
// has five header bytes and nine gap bytes left before the SYNC, so 14 steps reach it.
uint8_t *gcr_find_sector_data(uint8_t *gcr_ptr, uint8_t *gcr_track_start_ptr, unsigned int gcr_current_track_size)
{
    const unsigned int size = gcr_current_track_size;
    if (gcr_ptr == nullptr || gcr_track_start_ptr == nullptr || size == 0 || gcr_ptr < gcr_track_start_ptr
        || gcr_ptr >= gcr_track_start_ptr + size) {
        return nullptr;
    }
    unsigned int pos = static_cast<unsigned int>(gcr_ptr - gcr_track_start_ptr);
    for (unsigned int n = 0; n < gcr_data_search_limit; n++) {
        if (gcr_track_start_ptr[pos] == 0xff) {
            unsigned int count = 0;
            while (gcr_track_start_ptr[pos] == 0xff) {
                // Without this bound, a track filled with $FF would keep the loop turning forever.
                if (++count >= size) {
                    return nullptr;
                }
                pos = (pos + 1) % size;
            }
            return gcr_track_start_ptr + pos;
        }
        pos = (pos + 1) % size;
    }
    return nullptr;
}

namespace {

// The start of the sector's data block (behind its SYNC), or NULL.
uint8_t *gcr_find_data_block(uint8_t *track_start, unsigned int track_size, unsigned int track, unsigned int sector)
{
    uint8_t *header = gcr_find_sector_header(track, sector, track_start, track_size);
    if (header == nullptr) {
        return nullptr;
    }
    return gcr_find_sector_data(header, track_start, track_size);
}

} // namespace

int gcr_read_sector(uint8_t *gcr_track_start_ptr, unsigned int gcr_current_track_size, uint8_t *readdata,
                    unsigned int track, unsigned int sector)
{
    uint8_t *data = gcr_find_data_block(gcr_track_start_ptr, gcr_current_track_size, track, sector);
    if (data == nullptr) {
        return -1;
    }
    uint8_t block[GCR_DATA_BLOCK_SIZE];
    gcr_convert_gcr_to_sector(block, data, gcr_track_start_ptr, gcr_current_track_size);
    // The SYNC that was found may belong to a following header, whose block id is $08; such a
    // block is refused. Decoding into a local block leaves readdata untouched on failure.
    if (block[0] != 0x07) {
        return -1;
    }
    std::memcpy(readdata, block + 1, 256);
    return 0;
}

// Overwrites the 325 GCR bytes of the data block in place. Header, SYNCs, gaps and track length
// stay as they are, so the sector must already exist on the track.
int gcr_write_sector(uint8_t *gcr_track_start_ptr, unsigned int gcr_current_track_size, const uint8_t *writedata,
                     unsigned int track, unsigned int sector)
{
    uint8_t *data = gcr_find_data_block(gcr_track_start_ptr, gcr_current_track_size, track, sector);
    if (data == nullptr) {
        return -1;
    }
    uint8_t block[GCR_DATA_BLOCK_SIZE];
    block[0] = 0x07;
    std::memcpy(block + 1, writedata, 256);
    // The checksum is the XOR of the 256 data bytes alone, without the block id: a sector of zeros
    // with a single $41 gives $41.
    uint8_t checksum = 0;
    for (unsigned int i = 0; i < 256; i++) {
        checksum ^= writedata[i];
    }
    block[257] = checksum;
    block[258] = 0;
    block[259] = 0;

    unsigned int offset = static_cast<unsigned int>(data - gcr_track_start_ptr);
    for (unsigned int i = 0; i < GCR_DATA_BLOCK_SIZE; i += 4) {
        uint8_t group[5];
        gcr_convert_4bytes_to_gcr(block + i, group);
        for (unsigned int j = 0; j < 5; j++) {
            gcr_track_start_ptr[offset++ % gcr_current_track_size] = group[j];
        }
    }
    return 0;
}

gcr_t *gcr_create_image(void)
{
    // The two byte arrays make the store larger than a megabyte, so it belongs on the heap. Zeroed
    // track sizes make gcr_find_sector_header return NULL for every row not yet filled.
    return static_cast<gcr_t *>(lib_calloc(1, sizeof(gcr_t)));
}

void gcr_destroy_image(gcr_t *gcr)
{
    lib_free(gcr);
}
