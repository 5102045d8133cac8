// GCR codec: the 4-to-5 groups, invalid codes, sectors with their error codes, header and
// data search on tracks without a header, SYNC or anything but SYNC, and sectors lying
// across the end of the track.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "media/diskimage/gcr.h"

namespace {

struct group_row {
    uint8_t bytes[4];
    uint8_t gcr[5];
};

// A 260-byte data block of 256 bytes of the seed pattern.
std::vector<uint8_t> data_block(uint8_t seed, uint8_t id = 0x07)
{
    std::vector<uint8_t> block(GCR_DATA_BLOCK_SIZE, 0);
    block[0] = id;
    uint8_t checksum = 0;
    for (unsigned int i = 0; i < 256; i++) {
        block[1 + i] = static_cast<uint8_t>(seed + i * 7);
        checksum ^= block[1 + i];
    }
    block[257] = checksum;
    return block;
}

std::vector<uint8_t> sector_data(uint8_t seed)
{
    std::vector<uint8_t> b = data_block(seed);
    return std::vector<uint8_t>(b.begin() + 1, b.begin() + 257);
}

// A track of the given length filled with gap bytes, with the encoded sector copied in from
// the offset, wrapping at the end.
std::vector<uint8_t> track_with_sector(unsigned int length, unsigned int offset, unsigned int track,
                                       unsigned int sector, const std::vector<uint8_t> &block,
                                       unsigned int error_code = 0)
{
    uint8_t encoded[GCR_SECTOR_SIZE];
    gcr_convert_sector_to_gcr(block.data(), encoded, track, sector, 0x41, 0x42, error_code);
    std::vector<uint8_t> t(length, 0x55);
    for (unsigned int i = 0; i < GCR_SECTOR_SIZE; i++) {
        t[(offset + i) % length] = encoded[i];
    }
    return t;
}

// The 8 header bytes behind the first SYNC of an encoded sector.
std::vector<uint8_t> decoded_header(const uint8_t *encoded)
{
    std::vector<uint8_t> h(8);
    gcr_convert_gcr_to_4bytes(encoded + 5, h.data());
    gcr_convert_gcr_to_4bytes(encoded + 10, h.data() + 4);
    return h;
}

} // namespace

TEST(GcrTest, GroupsBothWays)
{
    const group_row rows[] = {
        { { 0x08, 0x00, 0x00, 0x00 }, { 0x52, 0x54, 0xa5, 0x29, 0x4a } },
        { { 0x07, 0x00, 0x00, 0x00 }, { 0x55, 0xd4, 0xa5, 0x29, 0x4a } },
        { { 0x00, 0x00, 0x00, 0x00 }, { 0x52, 0x94, 0xa5, 0x29, 0x4a } },
        { { 0xff, 0xff, 0xff, 0xff }, { 0xad, 0x6b, 0x5a, 0xd6, 0xb5 } },
    };
    for (const group_row &r : rows) {
        uint8_t gcr[5];
        gcr_convert_4bytes_to_gcr(r.bytes, gcr);
        EXPECT_EQ(std::vector<uint8_t>(gcr, gcr + 5), std::vector<uint8_t>(r.gcr, r.gcr + 5));
        uint8_t back[4];
        gcr_convert_gcr_to_4bytes(r.gcr, back);
        EXPECT_EQ(std::vector<uint8_t>(back, back + 4), std::vector<uint8_t>(r.bytes, r.bytes + 4));
    }
    // Every nibble value survives the round trip in every position.
    const uint8_t all[2][4] = { { 0x01, 0x23, 0x45, 0x67 }, { 0x89, 0xab, 0xcd, 0xef } };
    for (const auto &bytes : all) {
        uint8_t gcr[5];
        uint8_t back[4];
        gcr_convert_4bytes_to_gcr(bytes, gcr);
        gcr_convert_gcr_to_4bytes(gcr, back);
        EXPECT_EQ(std::memcmp(back, bytes, 4), 0);
    }
}

TEST(GcrTest, InvalidCodesDecodeToNibbleZero)
{
    // 0x00 holds eight codes 00000, none of them valid.
    const uint8_t zeros[5] = {};
    uint8_t out[4] = { 1, 1, 1, 1 };
    gcr_convert_gcr_to_4bytes(zeros, out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), std::vector<uint8_t>(4, 0));

    // $FF $FF $FF $FF with its first code (a valid 10101) replaced by 11111: only the first
    // nibble becomes 0.
    uint8_t gcr[5];
    const uint8_t ones[4] = { 0xff, 0xff, 0xff, 0xff };
    gcr_convert_4bytes_to_gcr(ones, gcr);
    gcr[0] |= 0xf8;
    gcr_convert_gcr_to_4bytes(gcr, out);
    EXPECT_EQ(out[0], 0x0f);
    EXPECT_EQ(out[1], 0xff);
    EXPECT_EQ(out[3], 0xff);
}

TEST(GcrTest, SectorLayoutAndErrorCodes)
{
    const std::vector<uint8_t> block = data_block(3);
    uint8_t encoded[GCR_SECTOR_SIZE + 1];
    encoded[GCR_SECTOR_SIZE] = 0xee;  // the sector stays inside its 360 bytes
    gcr_convert_sector_to_gcr(block.data(), encoded, 18, 4, 0x41, 0x42, 0);
    EXPECT_EQ(encoded[GCR_SECTOR_SIZE], 0xee);
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(encoded[i], 0xff);
        EXPECT_EQ(encoded[24 + i], 0xff);
    }
    for (int i = 15; i < 24; i++) {
        EXPECT_EQ(encoded[i], 0x55);
    }
    for (int i = 354; i < 360; i++) {
        EXPECT_EQ(encoded[i], 0x55);
    }
    EXPECT_EQ(decoded_header(encoded), (std::vector<uint8_t>{ 0x08, 18 ^ 4 ^ 0x41 ^ 0x42, 4, 18, 0x42, 0x41, 0x0f, 0x0f }));
    std::vector<uint8_t> back(GCR_DATA_BLOCK_SIZE);
    gcr_convert_gcr_to_sector(back.data(), encoded + 29, encoded, GCR_SECTOR_SIZE);
    EXPECT_EQ(back, block);

    struct row {
        unsigned int code;
        std::vector<uint8_t> header;
    };
    const row rows[] = {
        { 20, { 0xff, 18 ^ 4 ^ 0x41 ^ 0x42, 4, 18, 0x42, 0x41, 0x0f, 0x0f } },
        { 27, { 0x08, (18 ^ 4 ^ 0x41 ^ 0x42) ^ 0xff, 4, 18, 0x42, 0x41, 0x0f, 0x0f } },
        { 29, { 0x08, 18 ^ 4 ^ (0x41 ^ 0xff) ^ 0x42, 4, 18, 0x42, 0x41 ^ 0xff, 0x0f, 0x0f } },
        { 21, { 0x08, 18 ^ 4 ^ 0x41 ^ 0x42, 4, 18, 0x42, 0x41, 0x0f, 0x0f } },
        { 23, { 0x08, 18 ^ 4 ^ 0x41 ^ 0x42, 4, 18, 0x42, 0x41, 0x0f, 0x0f } },
    };
    for (const row &r : rows) {
        gcr_convert_sector_to_gcr(block.data(), encoded, 18, 4, 0x41, 0x42, r.code);
        EXPECT_EQ(decoded_header(encoded), r.header) << r.code;
    }
}

TEST(GcrTest, ReadAndWriteSectors)
{
    const unsigned int length = 7142;
    std::vector<uint8_t> t = track_with_sector(length, 1000, 20, 7, data_block(9));
    std::vector<uint8_t> out(256);
    ASSERT_EQ(gcr_read_sector(t.data(), length, out.data(), 20, 7), 0);
    EXPECT_EQ(out, sector_data(9));
    EXPECT_EQ(gcr_read_sector(t.data(), length, out.data(), 20, 8), -1);   // another sector
    EXPECT_EQ(gcr_read_sector(t.data(), length, out.data(), 21, 7), -1);   // another track

    // A write changes the 325 bytes of the data block and nothing else.
    const std::vector<uint8_t> before = t;
    const std::vector<uint8_t> data = sector_data(77);
    ASSERT_EQ(gcr_write_sector(t.data(), length, data.data(), 20, 7), 0);
    ASSERT_EQ(gcr_read_sector(t.data(), length, out.data(), 20, 7), 0);
    EXPECT_EQ(out, data);
    for (unsigned int i = 0; i < length; i++) {
        if (i < 1000 + 29 || i >= 1000 + 29 + 325) {
            ASSERT_EQ(t[i], before[i]) << i;
        }
    }

    // The header is found, but a data block id other than 7 cannot be read.
    std::vector<uint8_t> wrong_id = track_with_sector(length, 0, 20, 7, data_block(9, 0x08));
    EXPECT_NE(gcr_find_sector_header(20, 7, wrong_id.data(), length), nullptr);
    EXPECT_EQ(gcr_read_sector(wrong_id.data(), length, out.data(), 20, 7), -1);

    // Error 20 hides the header; 27 and 29 leave it where a search finds it.
    for (unsigned int code : { 20u, 27u, 29u }) {
        std::vector<uint8_t> e = track_with_sector(length, 0, 20, 7, data_block(9), code);
        EXPECT_EQ(gcr_read_sector(e.data(), length, out.data(), 20, 7), code == 20 ? -1 : 0) << code;
    }
}

TEST(GcrTest, SearchOnTracksWithoutHeaders)
{
    const unsigned int length = 6250;
    std::vector<uint8_t> sync(length, 0xff);
    std::vector<uint8_t> gap(length, 0x55);
    EXPECT_EQ(gcr_find_sector_header(18, 0, sync.data(), length), nullptr);
    EXPECT_EQ(gcr_find_sector_header(18, 0, gap.data(), length), nullptr);
    EXPECT_EQ(gcr_find_sector_data(sync.data() + 10, sync.data(), length), nullptr);
    EXPECT_EQ(gcr_find_sector_data(gap.data(), gap.data(), length), nullptr);
    std::vector<uint8_t> out(256);
    EXPECT_EQ(gcr_read_sector(sync.data(), length, out.data(), 18, 0), -1);
    EXPECT_EQ(gcr_write_sector(gap.data(), length, out.data(), 18, 0), -1);
    EXPECT_EQ(gcr_find_sector_header(18, 0, nullptr, 0), nullptr);

    // A SYNC more than 500 bytes behind the position is not the data block's.
    gap[700] = 0xff;
    EXPECT_EQ(gcr_find_sector_data(gap.data() + 100, gap.data(), length), nullptr);
    EXPECT_EQ(gcr_find_sector_data(gap.data() + 300, gap.data(), length), gap.data() + 701);
}

TEST(GcrTest, SectorsAcrossTheTrackEnd)
{
    const unsigned int length = 6250;
    struct row {
        unsigned int offset;  // where the encoded sector starts
        const char *what;
    };
    const row rows[] = {
        { length - 200, "data block across the end" },
        { length - 8, "header group across the end" },
        { length - 3, "first SYNC across the end" },
        { length - 27, "second SYNC across the end" },
    };
    for (const row &r : rows) {
        std::vector<uint8_t> t = track_with_sector(length, r.offset, 30, 16, data_block(5));
        std::vector<uint8_t> out(256);
        ASSERT_EQ(gcr_read_sector(t.data(), length, out.data(), 30, 16), 0) << r.what;
        EXPECT_EQ(out, sector_data(5)) << r.what;

        const std::vector<uint8_t> data = sector_data(200);
        ASSERT_EQ(gcr_write_sector(t.data(), length, data.data(), 30, 16), 0) << r.what;
        // The written block wraps exactly like the encoded one does.
        std::vector<uint8_t> expected = track_with_sector(length, r.offset, 30, 16, data_block(200));
        EXPECT_EQ(t, expected) << r.what;
    }
}

TEST(GcrTest, StoreIsOneZeroedBlock)
{
    EXPECT_EQ(sizeof(gcr_t), 1110200u);
    gcr_t *gcr = gcr_create_image();
    ASSERT_NE(gcr, nullptr);
    EXPECT_EQ(gcr->data[0], 0);
    EXPECT_EQ(gcr->speed_zone[GCR_MAX_TRACKS * GCR_MAX_TRACK_SIZE - 1], 0);
    EXPECT_EQ(gcr->track_size[GCR_MAX_TRACKS - 1], 0u);
    gcr_destroy_image(gcr);
    gcr_destroy_image(nullptr);
}
