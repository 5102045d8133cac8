// Disk image layer: recognition of every format by size and header, the track and sector
// map, error information, the bounds of an image's own tracks, creation of every type,
// writes in place, read-only images, the real-drive device and the sector tables.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include <zlib.h>

#include "diskimage_fixture.h"
#include "media/cbmdos.h"
#include "media/diskimage/cbmimage.h"
#include "media/diskimage/gcr.h"

using namespace diskimage_test;

namespace {

// A 256-byte block stamped with its block number, so that a read shows where it came from.
std::vector<uint8_t> stamped_blocks(unsigned int blocks)
{
    // Widened to size_t before the multiplication, so the byte count is not computed in unsigned
    // int.
    std::vector<uint8_t> data(static_cast<size_t>(blocks) * 256);
    for (unsigned int b = 0; b < blocks; b++) {
        for (unsigned int i = 0; i < 256; i++) {
            // Bytes 0 and 1 hold the block number, low byte first; the rest is a pattern that
            // shifts with the block. Block 357 (0x165) starts 0x65, 0x01, and its byte 2 is (357 *
            // 3 + 2) & 0xff = 0x31. Two bytes are enough, as the largest image here has 4166
            // blocks.
            data[b * 256 + i] = static_cast<uint8_t>(i == 0 ? b & 0xff : i == 1 ? b >> 8 : b * 3 + i);
        }
    }
    return data;
}

// Reverses the stamp of stamped_blocks: 0x65 and 0x01 give 0x65 + 0x100 = 357. It has a meaning
// only for sectors filled by that function.
unsigned int stamp_of(const uint8_t *sector)
{
    return sector[0] | (sector[1] << 8);
}

// Builds the 64 bytes that precede the blocks of an X64. Byte 7 is the track count, which the
// tests vary and later read back from a grown file; the bytes from 8 on stay zero.
std::vector<uint8_t> x64_header(uint8_t tracks)
{
    std::vector<uint8_t> h(64, 0);
    h[0] = 0x43;
    h[1] = 0x15;
    h[2] = 0x41;
    h[3] = 0x64;
    h[4] = 0x01;
    h[5] = 0x02;
    h[6] = 0x01;
    h[7] = tracks;
    return h;
}

// Takes the first vector by value, so the caller's data stays as it was and the copy is extended
// and returned.
std::vector<uint8_t> concat(std::vector<uint8_t> a, const std::vector<uint8_t> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Adds nothing to the fixture; it gives the TEST_F cases below their own suite name.
class DiskImageTest : public DiskImageFixture {};

} // namespace

// Writes each row's bytes to one file name and opens it, so that content and length decide the
// result and not the extension. Refused rows must give no image; accepted ones must give the
// listed type, track count and error information.
TEST_F(DiskImageTest, ProbeBySizeAndHeader)
{
    // A G64 made by the layer itself, and copies of it with one header byte changed.
    ASSERT_EQ(disk_image_create(path("made.g64").c_str(), DISK_IMAGE_TYPE_G64), 0);
    const std::vector<uint8_t> g64 = file_bytes(path("made.g64"));
    // Changes a copy, so every G64 row starts from the same intact image and differs from it in a
    // single byte.
    auto g64_with = [&](size_t offset, uint8_t value) {
        std::vector<uint8_t> g = g64;
        g[offset] = value;
        return g;
    };

    // The type is signed to leave room for -1; the comparison below casts it back once refusal is
    // ruled out.
    struct row {
        const char *what;
        std::vector<uint8_t> data;
        int type;  // -1: refused
        unsigned int tracks;
        bool error_info;
        const char *log;  // a line the probe writes, or nullptr
    };
    // A plain length is blocks * 256, and error information adds one byte per block: 683 * 256 =
    // 174848 and 683 * 257 = 175531. The truncated X64 has 100 whole blocks, 0 to 99, and 17 bytes
    // more, so the read fails at block 100. In the G64 rows byte 9 counts half-tracks, and 83 of
    // them give 83 / 2 = 41 tracks. Bytes 10 and 11 are the track field size, low byte first: 0xf9
    // with 0x1e is 7929, one more than the 7928 the layer writes.
    const row rows[] = {
        { "D64 35 tracks", std::vector<uint8_t>(174848), DISK_IMAGE_TYPE_D64, 35, false, "D64 disk image recognised" },
        { "D64 35 tracks with errors", std::vector<uint8_t>(175531), DISK_IMAGE_TYPE_D64, 35, true, nullptr },
        { "D64 40 tracks", std::vector<uint8_t>(196608), DISK_IMAGE_TYPE_D64, 40, false, ", 40 tracks." },
        { "D64 40 tracks with errors", std::vector<uint8_t>(768 * 257), DISK_IMAGE_TYPE_D64, 40, true, nullptr },
        { "D64 42 tracks", std::vector<uint8_t>(802 * 256), DISK_IMAGE_TYPE_D64, 42, false, nullptr },
        { "D64 42 tracks with errors", std::vector<uint8_t>(802 * 257), DISK_IMAGE_TYPE_D64, 42, true, nullptr },
        { "D64 one byte too long", std::vector<uint8_t>(174849), -1, 0, false, "Unknown disk image" },
        { "D64 one byte short", std::vector<uint8_t>(174847), -1, 0, false, "Unknown disk image" },
        { "D67", std::vector<uint8_t>(176640), DISK_IMAGE_TYPE_D67, 35, false, "D67 disk image recognised" },
        { "D71", std::vector<uint8_t>(349696), DISK_IMAGE_TYPE_D71, 70, false, "D71 disk image recognised" },
        { "D71 with errors", std::vector<uint8_t>(351062), DISK_IMAGE_TYPE_D71, 70, true, nullptr },
        { "D71 one byte too long", std::vector<uint8_t>(349697), -1, 0, false, nullptr },
        { "D81", std::vector<uint8_t>(819200), DISK_IMAGE_TYPE_D81, 80, false, "D81 disk image recognised" },
        { "D81 one byte too long", std::vector<uint8_t>(819201), -1, 0, false, nullptr },
        { "D80", std::vector<uint8_t>(533248), DISK_IMAGE_TYPE_D80, 77, false, "D80 disk image recognised" },
        { "D82", std::vector<uint8_t>(1066496), DISK_IMAGE_TYPE_D82, 154, false, "D82 disk image recognised" },
        { "D82 one byte too long", std::vector<uint8_t>(1066497), -1, 0, false, nullptr },
        { "X64 35 tracks", concat(x64_header(35), std::vector<uint8_t>(174848)), DISK_IMAGE_TYPE_X64, 35, false,
          "X64 disk image recognised" },
        { "X64 42 tracks", concat(x64_header(42), std::vector<uint8_t>(802 * 256)), DISK_IMAGE_TYPE_X64, 42, false,
          nullptr },
        { "X64 of 43 tracks", concat(x64_header(43), std::vector<uint8_t>(819 * 256)), -1, 0, false, nullptr },
        { "X64 truncated", concat(x64_header(35), std::vector<uint8_t>(100 * 256 + 17)), -1, 0, false,
          "Cannot read block 100." },
        { "X64 wrong magic", concat(std::vector<uint8_t>(64, 0), std::vector<uint8_t>(174848)), -1, 0, false,
          nullptr },
        { "G64", g64, DISK_IMAGE_TYPE_G64, 42, false, "GCR disk image recognised" },
        { "G64 version 1", g64_with(8, 1), -1, 0, false, "Import GCR: Unknown GCR image version 1." },
        { "G64 69 half-tracks", g64_with(9, 69), -1, 0, false, "Import GCR: Invalid number of tracks (69)." },
        { "G64 85 half-tracks", g64_with(9, 85), -1, 0, false, "Import GCR: Invalid number of tracks (85)." },
        { "G64 83 half-tracks", g64_with(9, 83), DISK_IMAGE_TYPE_G64, 41, false, nullptr },
        { "G64 track field 7929", g64_with(10, 0xf9), -1, 0, false, "Import GCR: Invalid track field number 7929." },
        { "G64 truncated", std::vector<uint8_t>(g64.begin(), g64.begin() + 100000), -1, 0, false,
          "Could not read GCR disk image." },
        { "header only", std::vector<uint8_t>(g64.begin(), g64.begin() + 20), -1, 0, false,
          "Cannot read image header." },
        { "empty file", {}, -1, 0, false, "Unknown disk image" },
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // Without this a line logged for an earlier row could satisfy this row's check, since
        // several rows expect the same text.
        log_lines.clear();
        write_bytes(path("probe.img"), r.data);
        disk_image_t *image = open_image(path("probe.img"));
        if (r.type < 0) {
            EXPECT_EQ(image, nullptr);
            // Releases the image if one was opened against expectation; normally this passes a
            // null pointer.
            close_image(image);
        } else {
            // An assertion and not an expectation, because the lines below dereference the image.
            ASSERT_NE(image, nullptr);
            EXPECT_EQ(image->type, static_cast<unsigned int>(r.type));
            EXPECT_EQ(image->tracks, r.tracks);
            EXPECT_EQ(has_error_info(image), r.error_info);
            close_image(image);
        }
        if (r.log != nullptr) {
            EXPECT_TRUE(logged(r.log));
        }
    }
}

// Checks the track and sector map in two ways: the block number that the layer computes, and the
// stamp and bytes that a read really delivers from the file.
TEST_F(DiskImageTest, BlockPositionsOfSampleSectors)
{
    struct row {
        const char *file;
        unsigned int type;
        unsigned int blocks;
        unsigned int header;  // bytes before the first block
        unsigned int track;
        unsigned int sector;
        int block;            // -1: no such sector
    };
    // The block is the sum of the sectors on the tracks before, plus the sector. Track 18 of a D64
    // follows 17 tracks of 21 sectors, so 18/0 is 17 * 21 = 357, and on a D67 18/19 is 357 + 19 =
    // 376. Track 53 of a D71 is the second side's track 18, hence 683 + 357. On a D81 40/0 is 39 *
    // 40 = 1560. The -1 rows lie just past a track's last sector or outside the image's tracks.
    const row rows[] = {
        { "d64", DISK_IMAGE_TYPE_D64, 683, 0, 1, 0, 0 },
        { "d64", DISK_IMAGE_TYPE_D64, 683, 0, 18, 0, 357 },
        { "d64", DISK_IMAGE_TYPE_D64, 683, 0, 35, 16, 682 },
        { "d64", DISK_IMAGE_TYPE_D64, 683, 0, 1, 21, -1 },
        { "d64", DISK_IMAGE_TYPE_D64, 683, 0, 0, 0, -1 },
        { "d64", DISK_IMAGE_TYPE_D64, 683, 0, 36, 0, -1 },
        { "d64-40", DISK_IMAGE_TYPE_D64, 768, 0, 36, 0, 683 },
        { "d64-40", DISK_IMAGE_TYPE_D64, 768, 0, 40, 16, 767 },
        { "d64-40", DISK_IMAGE_TYPE_D64, 768, 0, 41, 0, -1 },
        { "x64", DISK_IMAGE_TYPE_X64, 683, 64, 18, 0, 357 },
        { "x64", DISK_IMAGE_TYPE_X64, 683, 64, 36, 0, -1 },
        { "d67", DISK_IMAGE_TYPE_D67, 690, 0, 18, 19, 376 },
        { "d67", DISK_IMAGE_TYPE_D67, 690, 0, 35, 16, 689 },
        { "d71", DISK_IMAGE_TYPE_D71, 1366, 0, 36, 0, 683 },
        { "d71", DISK_IMAGE_TYPE_D71, 1366, 0, 53, 0, 683 + 357 },
        { "d71", DISK_IMAGE_TYPE_D71, 1366, 0, 70, 16, 1365 },
        { "d71", DISK_IMAGE_TYPE_D71, 1366, 0, 36, 21, -1 },
        { "d71", DISK_IMAGE_TYPE_D71, 1366, 0, 71, 0, -1 },
        { "d81", DISK_IMAGE_TYPE_D81, 3200, 0, 40, 0, 1560 },
        { "d81", DISK_IMAGE_TYPE_D81, 3200, 0, 80, 39, 3199 },
        { "d81", DISK_IMAGE_TYPE_D81, 3200, 0, 1, 40, -1 },
        { "d80", DISK_IMAGE_TYPE_D80, 2083, 0, 40, 0, 39 * 29 },
        { "d80", DISK_IMAGE_TYPE_D80, 2083, 0, 77, 22, 2082 },
        { "d82", DISK_IMAGE_TYPE_D82, 4166, 0, 78, 0, 2083 },
        { "d82", DISK_IMAGE_TYPE_D82, 4166, 0, 154, 22, 4165 },
        { "d82", DISK_IMAGE_TYPE_D82, 4166, 0, 155, 0, -1 },
    };
    for (const row &r : rows) {
        SCOPED_TRACE(std::string(r.file) + " " + std::to_string(r.track) + "/" + std::to_string(r.sector));
        std::vector<uint8_t> data = stamped_blocks(r.blocks);
        // Just the X64 rows have a header; its 35 tracks match their 683 blocks.
        if (r.header > 0) {
            data = concat(x64_header(35), data);
        }
        write_bytes(path(r.file), data);
        disk_image_t *image = open_image(path(r.file));
        ASSERT_NE(image, nullptr);
        ASSERT_EQ(image->type, r.type);
        // The block number leaves the header out: 18/0 is 357 in a D64 and in an X64 alike.
        EXPECT_EQ(disk_image_check_sector(image, r.track, r.sector), r.block);
        uint8_t buf[256] = {};
        const int result = disk_image_read_sector(image, buf, r.track, r.sector);
        if (r.block >= 0) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(stamp_of(buf), static_cast<unsigned int>(r.block));
            // The header is added here, so an X64 read that forgot to skip its 64 bytes would fail
            // the comparison.
            const size_t position = r.header + static_cast<size_t>(r.block) * 256;
            EXPECT_EQ(std::memcmp(buf, data.data() + position, 256), 0);
        } else {
            // For a sector that does not exist the read returns a DOS error code, while
            // disk_image_check_sector returns -1.
            EXPECT_EQ(result, CBMDOS_IPE_ILLEGAL_TRACK_OR_SECTOR);
        }
        close_image(image);
    }
    // The sample positions in bytes: track 18 sector 0 of a D64 and of an X64.
    EXPECT_EQ(357 * 256, 91392);
    EXPECT_EQ(64 + 357 * 256, 91456);
}

// Spreads the codes over one image, reads each marked block, and checks the DOS error returned as
// well as the data.
TEST_F(DiskImageTest, ErrorInformationToDosErrors)
{
    // Block b of a 35-track image with error information carries the byte codes[b].
    struct row {
        uint8_t code;
        int result;
    };
    // Codes 2 to 11 give the DOS error code + 18, so 5 gives 23, and 15 gives 74. The other codes
    // listed, among them 0, 1 and the values above 15, read as no error.
    const row rows[] = {
        { 0, 0 },   { 1, 0 },   { 2, 20 },  { 3, 21 },  { 4, 22 },  { 5, 23 },  { 6, 24 },  { 7, 25 },
        { 8, 26 },  { 9, 27 },  { 10, 28 }, { 11, 29 }, { 12, 0 },  { 13, 0 },  { 14, 0 },  { 15, 74 },
        { 16, 0 },  { 17, 0 },  { 0x80, 0 }, { 0xff, 0 },
    };
    std::vector<uint8_t> data = stamped_blocks(683);
    // Blocks without a row keep code 1, which reads as no error.
    std::vector<uint8_t> info(683, 1);
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
        // Row i goes to block i * 30, so the rows fall on different tracks and zones. The last of
        // the 20 rows lands on block 570, inside the 683 blocks.
        info[i * 30] = rows[i].code;
    }
    write_bytes(path("errors.d64"), concat(data, info));
    disk_image_t *image = open_image(path("errors.d64"));
    ASSERT_NE(image, nullptr);
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
        const unsigned int block = static_cast<unsigned int>(i * 30);
        unsigned int track = 1;
        unsigned int sector = block;
        // Turns the block number back into track and sector by taking off whole tracks. Block 390
        // loses 17 * 21 = 357, leaving 33, then the 19 sectors of track 18, which gives track 19,
        // sector 14. The loop ends because the block is below 683; past the sector map the table
        // answers 0 and nothing more would be taken off.
        while (sector >= disk_image_sector_per_track(DISK_IMAGE_TYPE_D64, track)) {
            sector -= disk_image_sector_per_track(DISK_IMAGE_TYPE_D64, track++);
        }
        uint8_t buf[256] = {};
        // The code is cast to int so that a failure prints a number and not a character.
        EXPECT_EQ(disk_image_read_sector(image, buf, track, sector), rows[i].result) << int(rows[i].code);
        EXPECT_EQ(stamp_of(buf), block) << "the data comes with the error";
    }
    // Writes neither consult nor change the error information.
    uint8_t zero[256] = {};
    // Sector 1/0 is block 0, whose code was set by the first row, so a write that reset the code
    // to 1 would show below.
    EXPECT_EQ(disk_image_write_sector(image, zero, 1, 0), 0);
    close_image(image);
    const std::vector<uint8_t> after = file_bytes(path("errors.d64"));
    // The error bytes begin straight after the blocks, at 683 * 256 = 174848.
    EXPECT_TRUE(std::equal(info.begin(), info.end(), after.begin() + 174848));
}

// Follows images through a refused access past their last track and then through growth to 40
// tracks, first with error information, then without it, then with an X64 header. Later steps use
// the files that earlier ones left, so their order matters.
TEST_F(DiskImageTest, ImagesKeepToTheirOwnTracks)
{
    // A 35-track D64 with error information: track 36 would be the error bytes.
    std::vector<uint8_t> info(683, 5);
    write_bytes(path("e.d64"), concat(std::vector<uint8_t>(174848, 0x11), info));
    const std::vector<uint8_t> before = file_bytes(path("e.d64"));
    disk_image_t *image = open_image(path("e.d64"));
    ASSERT_NE(image, nullptr);
    uint8_t buf[256];
    // A fill that is found nowhere in the file shows whether the refused read touched the buffer.
    std::memset(buf, 0xee, sizeof buf);
    EXPECT_EQ(disk_image_read_sector(image, buf, 36, 0), CBMDOS_IPE_ILLEGAL_TRACK_OR_SECTOR);
    EXPECT_EQ(buf[0], 0xee);
    EXPECT_TRUE(logged("Track 36, Sector 0 out of bounds."));
    EXPECT_EQ(disk_image_check_sector(image, 36, 0), -1);
    uint8_t data[256];
    std::memset(data, 0x77, sizeof data);
    // The refused write returns -1, not the DOS code that the read gives, and logs a differently
    // worded line.
    EXPECT_EQ(disk_image_write_sector(image, data, 36, 0), -1);
    EXPECT_TRUE(logged("Track: 36, Sector: 0 out of bounds."));
    close_image(image);
    // Compares the whole file: a write at the place of track 36 would have landed on the error
    // bytes.
    EXPECT_EQ(file_bytes(path("e.d64")), before);

    // A drive extending the disk raises the track count: the error information moves
    // behind the new tracks, which have no errors, in the file and in memory.
    image = open_image(path("e.d64"));
    ASSERT_NE(image, nullptr);
    // Set directly on the open image; the file does not change until the next write. The five new
    // tracks have 17 sectors each, so the blocks go from 683 to 683 + 85 = 768.
    image->tracks = 40;
    EXPECT_EQ(disk_image_write_sector(image, data, 36, 0), 0);
    EXPECT_EQ(disk_image_read_sector(image, buf, 36, 0), 0);
    // Sector 35/16 is the last old block, 682. It must still find its code 5, DOS error 23, in the
    // enlarged error information.
    EXPECT_EQ(disk_image_read_sector(image, buf, 35, 16), 23);
    close_image(image);
    const std::vector<uint8_t> grown = file_bytes(path("e.d64"));
    ASSERT_EQ(grown.size(), 768u * 257u);
    // The old 683 codes now start at 768 * 256 = 196608 instead of 174848.
    EXPECT_TRUE(std::equal(info.begin(), info.end(), grown.begin() + 768 * 256));
    // The 85 codes of the added blocks are 1, so the new tracks read without error.
    EXPECT_TRUE(std::all_of(grown.begin() + 768 * 256 + 683, grown.end(), [](uint8_t b) { return b == 1; }));
    // Block 683 is sector 36/0. It now lies where the error bytes used to begin.
    EXPECT_EQ(grown[683 * 256], 0x77);
    image = open_image(path("e.d64"));
    ASSERT_NE(image, nullptr);
    // The probe takes the grown length, 768 * 257, as 40 tracks with error information, so the new
    // track count survives without a header.
    EXPECT_EQ(image->tracks, 40u);
    EXPECT_EQ(disk_image_read_sector(image, buf, 1, 0), 23);
    EXPECT_EQ(disk_image_read_sector(image, buf, 40, 16), 0);
    close_image(image);

    // Without error information a refused write leaves the file's size alone.
    write_bytes(path("p.d64"), std::vector<uint8_t>(174848));
    image = open_image(path("p.d64"));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(disk_image_write_sector(image, data, 36, 0), -1);
    EXPECT_EQ(fs::file_size(path("p.d64")), 174848u);

    // A drive extending the disk raises the track count first: the file then grows to the
    // full 40-track size with the first write, and reopens as a 40-track image.
    image->tracks = 40;
    // Sector 38/3 is block 683 + 2 * 17 + 3 = 720, in the middle of the new area. Growing just as
    // far as this block would leave a length that no size probe accepts.
    EXPECT_EQ(disk_image_write_sector(image, data, 38, 3), 0);
    // Measured before the close, so the growth belongs to the write itself.
    EXPECT_EQ(fs::file_size(path("p.d64")), 196608u);
    close_image(image);
    image = open_image(path("p.d64"));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->tracks, 40u);
    EXPECT_EQ(disk_image_read_sector(image, buf, 38, 3), 0);
    EXPECT_EQ(std::memcmp(buf, data, 256), 0);
    // Track 36 was never written; the space filled in by the growth must read as zeros.
    EXPECT_EQ(disk_image_read_sector(image, buf, 36, 0), 0);
    EXPECT_EQ(buf[0], 0);
    close_image(image);

    // An X64 grows the same way and its header says so.
    write_bytes(path("p.x64"), concat(x64_header(35), std::vector<uint8_t>(174848)));
    image = open_image(path("p.x64"));
    ASSERT_NE(image, nullptr);
    image->tracks = 40;
    // Sector 40/16 is the last one, block 767, so this write ends exactly at the new end of the
    // file.
    EXPECT_EQ(disk_image_write_sector(image, data, 40, 16), 0);
    close_image(image);
    const std::vector<uint8_t> x64 = file_bytes(path("p.x64"));
    ASSERT_EQ(x64.size(), 64u + 196608u);
    // Byte 7 was 35 when the file was written. An X64 gets its track count from here, so it has to
    // follow the growth.
    EXPECT_EQ(x64[7], 40);
    EXPECT_EQ(x64[64 + 767 * 256], 0x77);
}

// Creates each type, checks the raw bytes of the file, then opens it to see that the probe and the
// sector reader accept what was made.
TEST_F(DiskImageTest, CreateThenReopenEveryType)
{
    struct row {
        unsigned int type;
        const char *name;
        size_t size;
        unsigned int tracks;
    };
    // The X64 is a D64 plus 64 bytes of header: 174912. The G64 has 12 header bytes, two tables of
    // 84 four-byte entries and 42 tracks of 7928 bytes with a two-byte length: 12 + 672 + 42 *
    // 7930 = 333744.
    const row rows[] = {
        { DISK_IMAGE_TYPE_D64, "new.d64", 174848, 35 },   { DISK_IMAGE_TYPE_X64, "new.x64", 174912, 35 },
        { DISK_IMAGE_TYPE_D67, "new.d67", 176640, 35 },   { DISK_IMAGE_TYPE_D71, "new.d71", 349696, 70 },
        { DISK_IMAGE_TYPE_D81, "new.d81", 819200, 80 },   { DISK_IMAGE_TYPE_D80, "new.d80", 533248, 77 },
        { DISK_IMAGE_TYPE_D82, "new.d82", 1066496, 154 }, { DISK_IMAGE_TYPE_G64, "new.g64", 333744, 42 },
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_EQ(cbmimage_create_image(path(r.name).c_str(), r.type), 0);
        // Read before the image is opened, so the checks below see what creation alone wrote.
        const std::vector<uint8_t> bytes = file_bytes(path(r.name));
        ASSERT_EQ(bytes.size(), r.size);
        disk_image_t *image = open_image(path(r.name));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->type, r.type);
        EXPECT_EQ(image->tracks, r.tracks);
        uint8_t buf[256];
        std::memset(buf, 0xee, sizeof buf);
        // Uses the last track, so that the whole image has to be there; for the G64 this also
        // means that the sector can be decoded from its GCR data.
        EXPECT_EQ(disk_image_read_sector(image, buf, r.tracks, 0), 0);
        EXPECT_EQ(buf[0], 0);
        close_image(image);
        if (r.type == DISK_IMAGE_TYPE_X64) {
            // Byte 7 is 0x23, the 35 tracks of a new image. Byte 8 is 1, unlike in x64_header,
            // which leaves it zero.
            const std::vector<uint8_t> header = { 0x43, 0x15, 0x41, 0x64, 0x01, 0x02, 0x01, 0x23, 0x01 };
            EXPECT_TRUE(std::equal(header.begin(), header.end(), bytes.begin()));
            EXPECT_TRUE(std::all_of(bytes.begin() + 9, bytes.end(), [](uint8_t b) { return b == 0; }));
        } else if (r.type == DISK_IMAGE_TYPE_G64) {
            // After the signature come version 0, 0x54 = 84 half-tracks and the track size 0x1ef8
            // = 7928, low byte first.
            const std::vector<uint8_t> header = { 'G', 'C', 'R', '-', '1', '5', '4', '1', 0x00, 0x54, 0xf8, 0x1e };
            EXPECT_TRUE(std::equal(header.begin(), header.end(), bytes.begin()));
        } else {
            // The remaining types have no header and are created blank: no directory or block map
            // is written.
            EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; }));
        }
    }
    // Relies on the test folder holding nothing but the images made in the loop, so it must come
    // before the tape image is created.
    EXPECT_EQ(entries(), sizeof rows / sizeof rows[0]) << "no temporary file is left behind";

    // The tape code makes an empty tape image, an unknown type nothing.
    EXPECT_EQ(cbmimage_create_image(path("tape.tap").c_str(), DISK_IMAGE_TYPE_TAP), 0);
    const std::vector<uint8_t> tap = file_bytes(path("tape.tap"));
    ASSERT_EQ(tap.size(), 24u);
    EXPECT_EQ(std::string(tap.begin(), tap.begin() + 12), "C64-TAPE-RAW");
    EXPECT_EQ(cbmimage_create_image(path("x.img").c_str(), 1542), -1);
    EXPECT_TRUE(logged("Wrong image type.  Cannot create disk image."));
    EXPECT_FALSE(fs::exists(path("x.img")));
}

TEST_F(DiskImageTest, CreatingOverAnExistingFileReplacesItOnlyWhenComplete)
{
    // Shorter than a D64 and not zero, so old content that survived the replacement would show.
    write_bytes(path("old.d64"), std::vector<uint8_t>(1000, 0x42));
    ASSERT_EQ(disk_image_create(path("old.d64").c_str(), DISK_IMAGE_TYPE_D64), 0);
    EXPECT_EQ(file_bytes(path("old.d64")), std::vector<uint8_t>(174848, 0));

    // A refused type and a failing rename (the name is a folder) leave what was there.
    write_bytes(path("keep.d81"), std::vector<uint8_t>(1000, 0x42));
    // The type is refused before the existing file is touched.
    EXPECT_EQ(disk_image_create(path("keep.d81").c_str(), 1234), -1);
    EXPECT_EQ(file_bytes(path("keep.d81")), std::vector<uint8_t>(1000, 0x42));
    fs::create_directory(path("folder.d64"));
    // The file inside lets the test see that the folder's content survived too.
    write_bytes(path("folder.d64") / "inside", { 1, 2, 3 });
    EXPECT_EQ(disk_image_create(path("folder.d64").c_str(), DISK_IMAGE_TYPE_D64), -1);
    EXPECT_TRUE(logged("Cannot create disk image `"));
    EXPECT_TRUE(fs::is_directory(path("folder.d64")));
    EXPECT_EQ(file_bytes(path("folder.d64") / "inside"), (std::vector<uint8_t>{ 1, 2, 3 }));
    // The three entries are old.d64, keep.d81 and folder.d64.
    EXPECT_EQ(entries(), 3u) << "no temporary file is left behind";

    // Neither a missing parent folder nor an empty name can take a file, and both report -1.
    EXPECT_EQ(disk_image_create(path("no/such/folder.d64").c_str(), DISK_IMAGE_TYPE_D64), -1);
    EXPECT_EQ(disk_image_create("", DISK_IMAGE_TYPE_D64), -1);
}

// Checks a write against the file on disk while the image is still open, then repeats write and
// read through a gzip file, where the result is checked after closing and reopening.
TEST_F(DiskImageTest, WritesGoInPlace)
{
    const std::vector<uint8_t> data = stamped_blocks(683);
    write_bytes(path("w.d64"), data);
    disk_image_t *image = open_image(path("w.d64"));
    ASSERT_NE(image, nullptr);
    uint8_t sector[256];
    std::memset(sector, 0x5a, sizeof sector);
    ASSERT_EQ(disk_image_write_sector(image, sector, 18, 1), 0);
    // The file holds the change at once, before the image is closed.
    std::vector<uint8_t> expected = data;
    // Sector 18/1 is block 357 + 1 = 358; the other blocks must keep their stamps.
    std::memset(expected.data() + 358 * 256, 0x5a, 256);
    EXPECT_EQ(file_bytes(path("w.d64")), expected);
    // A refused write changes nothing.
    EXPECT_EQ(disk_image_write_sector(image, sector, 18, 19), -1);
    EXPECT_EQ(file_bytes(path("w.d64")), expected);
    close_image(image);

    // An image packed with gzip is read through the compressed-file layer and packed back.
    const std::string gz = path("w.d64.gz").string();
    gzFile g = gzopen(gz.c_str(), "wb");
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(gzwrite(g, data.data(), static_cast<unsigned int>(data.size())), static_cast<int>(data.size()));
    // Closing writes out what zlib still buffers; the layer could not read a complete file before
    // this.
    gzclose(g);
    image = open_image(gz);
    ASSERT_NE(image, nullptr);
    // The probe works on the unpacked length, as the packed file has a different size.
    EXPECT_EQ(image->type, static_cast<unsigned int>(DISK_IMAGE_TYPE_D64));
    uint8_t buf[256];
    ASSERT_EQ(disk_image_read_sector(image, buf, 35, 16), 0);
    EXPECT_EQ(stamp_of(buf), 682u);
    ASSERT_EQ(disk_image_write_sector(image, sector, 1, 0), 0);
    // The image is closed before the file is read again, so the check does not depend on when the
    // data is packed back.
    close_image(image);
    image = open_image(gz);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(disk_image_read_sector(image, buf, 1, 0), 0);
    EXPECT_EQ(std::memcmp(buf, sector, 256), 0);
    close_image(image);
}

TEST_F(DiskImageTest, ReadOnlyAndClosedImages)
{
    write_bytes(path("ro.d64"), std::vector<uint8_t>(174848, 0x33));
    // The second argument asks for a read-only image.
    disk_image_t *image = open_image(path("ro.d64"), 1);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(logged("35 tracks (read only)."));
    uint8_t sector[256] = {};
    // The buffer is zero and the file is filled with 0x33, so a write that slipped through would
    // show in the comparison below.
    EXPECT_EQ(disk_image_write_sector(image, sector, 1, 0), -1);
    EXPECT_TRUE(logged("Attempt to write to read-only disk image."));
    EXPECT_EQ(file_bytes(path("ro.d64")), std::vector<uint8_t>(174848, 0x33));
    close_image(image);

    // An image that is not open refuses reads (drive not ready) and writes, and a second
    // close.
    disk_image_t *closed = disk_image_new();
    // The device is set before the media is created, because the media depends on it: for the real
    // drive none is made.
    closed->device = DISK_IMAGE_DEVICE_FS;
    disk_image_media_create(closed);
    // The name is a heap copy, since the string behind path() is a temporary that ends with this
    // statement.
    disk_image_name_set(closed, lib_strdup(path("missing.d64").c_str()));
    EXPECT_EQ(disk_image_open(closed), -1);
    EXPECT_TRUE(logged("Cannot open file `"));
    EXPECT_EQ(disk_image_read_sector(closed, sector, 1, 0), CBMDOS_IPE_NOT_READY);
    EXPECT_TRUE(logged("Attempt to read without disk image."));
    EXPECT_EQ(disk_image_write_sector(closed, sector, 1, 0), -1);
    EXPECT_TRUE(logged("Attempt to write without disk image."));
    // The failed open left nothing to close, so closing is an error here, while closing a null
    // image below counts as success.
    EXPECT_EQ(disk_image_close(closed), -1);
    EXPECT_TRUE(logged("Cannot close file `"));
    disk_image_media_destroy(closed);
    disk_image_destroy(closed);
    EXPECT_EQ(disk_image_close(nullptr), 0);
    disk_image_media_destroy(nullptr);
}

namespace {

// Holds the arguments of the latest call to fake_real_read, so the test can see what the layer
// passed on.
struct real_read {
    unsigned int unit, track, sector;
} last_real_read;

// Stands in for the machine's real drive. It records the request and fills the buffer with track +
// sector, so the data shows which sector was asked for; track 99 reports failure.
int fake_real_read(unsigned int unit, unsigned int track, unsigned int sector, uint8_t *buf)
{
    last_real_read = { unit, track, sector };
    std::memset(buf, static_cast<int>(track + sector), 256);
    return track == 99 ? -1 : 0;
}

} // namespace

// Takes an image through the real-drive device, without and with the machine's forwarder, and then
// through a device number the layer does not know.
TEST_F(DiskImageTest, RealDriveAndUnknownDevices)
{
    disk_image_t *real = disk_image_new();
    real->device = DISK_IMAGE_DEVICE_REAL;
    disk_image_media_create(real);
    // A real drive has no file behind it, so no media is made, and yet the open succeeds.
    EXPECT_EQ(real->media, nullptr);
    EXPECT_EQ(disk_image_open(real), 0);
    uint8_t buf[256] = {};
    // Without the machine's forwarder there is no real drive.
    disk_image_set_machine_hooks(nullptr);
    EXPECT_EQ(disk_image_read_sector(real, buf, 18, 0), -1);

    // Static, so the table stays valid for as long as the layer may use the pointer it is given.
    static const disk_image_machine_hooks_t hooks = { .bus_lib_read_sector = fake_real_read };
    disk_image_set_machine_hooks(&hooks);
    EXPECT_EQ(disk_image_read_sector(real, buf, 18, 1), 0);
    // The test sets no unit on the image; a new one reads from unit 8.
    EXPECT_EQ(last_real_read.unit, 8u);
    EXPECT_EQ(last_real_read.track, 18u);
    EXPECT_EQ(last_real_read.sector, 1u);
    // 18 + 1 = 19, checked in the last byte to show that the whole sector came through.
    EXPECT_EQ(buf[255], 19);
    // The forwarder's own failure reaches the caller as -1.
    EXPECT_EQ(disk_image_read_sector(real, buf, 99, 0), -1);
    // Writes cannot reach the drive, so they are refused rather than dropped.
    EXPECT_EQ(disk_image_write_sector(real, buf, 18, 1), -1);
    // The geometry of a real disk is not checked: even 99/99 passes, with 0 and not a block
    // number.
    EXPECT_EQ(disk_image_check_sector(real, 99, 99), 0);
    EXPECT_EQ(disk_image_close(real), 0);
    // The hooks are set for the whole layer and not for this image, so they are taken back before
    // other tests run.
    disk_image_set_machine_hooks(nullptr);
    disk_image_media_destroy(real);
    disk_image_destroy(real);

    disk_image_t *odd = disk_image_new();
    // Neither the file system nor the real drive; every operation has to refuse it.
    odd->device = 2;
    // Drops the lines of the real-drive part, so the message checked below comes from the calls
    // that follow.
    log_lines.clear();
    EXPECT_EQ(disk_image_open(odd), -1);
    EXPECT_EQ(disk_image_read_sector(odd, buf, 1, 0), -1);
    EXPECT_EQ(disk_image_write_sector(odd, buf, 1, 0), -1);
    EXPECT_EQ(disk_image_close(odd), -1);
    EXPECT_TRUE(logged("Unknow image device 2."));
    disk_image_destroy(odd);
}

TEST_F(DiskImageTest, SectorAndSpeedTables)
{
    struct row {
        unsigned int type, track, sectors;
    };
    // Samples the zone borders and both ends. Tracks of a second side repeat the first: 53 on a
    // D71 is 35 + 18 and has 19 sectors, and 78 on a D82 is 77 + 1 and has 29. Track 0 and tracks
    // past the end give 0. The D81 gives 0 as well, since this table does not serve it.
    const row rows[] = {
        { DISK_IMAGE_TYPE_D64, 0, 0 },   { DISK_IMAGE_TYPE_D64, 1, 21 },  { DISK_IMAGE_TYPE_D64, 17, 21 },
        { DISK_IMAGE_TYPE_D64, 18, 19 }, { DISK_IMAGE_TYPE_D64, 25, 18 }, { DISK_IMAGE_TYPE_D64, 31, 17 },
        { DISK_IMAGE_TYPE_X64, 42, 17 }, { DISK_IMAGE_TYPE_G64, 24, 19 }, { DISK_IMAGE_TYPE_D64, 43, 0 },
        { DISK_IMAGE_TYPE_D71, 36, 21 }, { DISK_IMAGE_TYPE_D71, 53, 19 }, { DISK_IMAGE_TYPE_D71, 70, 17 },
        { DISK_IMAGE_TYPE_D71, 71, 0 },  { DISK_IMAGE_TYPE_D67, 18, 20 }, { DISK_IMAGE_TYPE_D67, 36, 0 },
        { DISK_IMAGE_TYPE_D80, 39, 29 }, { DISK_IMAGE_TYPE_D80, 40, 27 }, { DISK_IMAGE_TYPE_D80, 64, 25 },
        { DISK_IMAGE_TYPE_D80, 77, 23 }, { DISK_IMAGE_TYPE_D80, 78, 0 },  { DISK_IMAGE_TYPE_D82, 78, 29 },
        { DISK_IMAGE_TYPE_D82, 154, 23 }, { DISK_IMAGE_TYPE_D81, 1, 0 },
    };
    for (const row &r : rows) {
        EXPECT_EQ(disk_image_sector_per_track(r.type, r.track), r.sectors) << r.type << " " << r.track;
    }
    EXPECT_TRUE(logged("Track 43 exceeds sector map."));
    EXPECT_TRUE(logged("Unknown disk type 1581.  Cannot calculate sectors per track"));

    // These are track indexes from 0, unlike the track numbers above: 0 to 16 stand for tracks 1
    // to 17. The speed falls by one per zone, from 3 in the first to 0 in the last.
    const unsigned int zones[4][2] = { { 0, 16 }, { 17, 23 }, { 24, 29 }, { 30, 41 } };
    for (unsigned int z = 0; z < 4; z++) {
        for (unsigned int i = zones[z][0]; i <= zones[z][1]; i++) {
            EXPECT_EQ(disk_image_speed_map_1541(i), 3 - z) << i;
            // A 1571 side ends at index 34, and the second side starts again at 35. Index 17 and
            // index 52 both give speed 2, while the 1541 map runs on to 41.
            if (i < 35) {
                EXPECT_EQ(disk_image_speed_map_1571(i), 3 - z) << i;
                EXPECT_EQ(disk_image_speed_map_1571(i + 35), 3 - z) << i + 35;
            }
        }
    }
}

// Checks the text of the two log lines. The unit and the drive name are taken from the arguments,
// so the detach line can name unit 9 although the attach line named unit 8.
TEST_F(DiskImageTest, AttachAndDetachLogLines)
{
    write_bytes(path("a.d64"), std::vector<uint8_t>(174848));
    disk_image_t *image = open_image(path("a.d64"));
    ASSERT_NE(image, nullptr);
    const log_t log = log_open("Attach test");
    disk_image_attach_log(image, log, 8, "1541");
    disk_image_detach_log(image, log, 9, "1571");
    EXPECT_TRUE(logged("Unit 8: 1541 disk image attached: " + path("a.d64").string() + "."));
    EXPECT_TRUE(logged("Unit 9: 1571 disk image detached: " + path("a.d64").string() + "."));
    log_close(log);
    close_image(image);
}
