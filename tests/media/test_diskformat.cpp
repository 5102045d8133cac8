// The table of disk image formats: its rows agree with each other and with the layer's
// limits, and every row is made, recognised and mapped as it says.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "diskimage_fixture.h"
#include "media/diskimage/diskformat.h"
#include "media/diskimage/fsimage_gcr.h"

using namespace diskimage_test;

namespace {

class DiskFormatTest : public DiskImageFixture {};

std::vector<const char *> extensions_of(const diskformat_t &f)
{
    std::vector<const char *> list;
    for (const char *e : f.extensions) {
        if (e != nullptr) {
            list.push_back(e);
        }
    }
    return list;
}

} // namespace

TEST(DiskFormatTable, RowsAreConsistent)
{
    std::set<unsigned int> codes;
    std::set<std::string> names;
    std::set<std::string> extensions;
    std::set<uint32_t> sizes;  // every length a size probe accepts
    bool header_probe_seen = false;
    unsigned int largest = 0;
    for (const diskformat_t &f : diskformat_all()) {
        SCOPED_TRACE(f.name);
        EXPECT_TRUE(codes.insert(f.type).second) << "type codes are unique";
        EXPECT_TRUE(names.insert(f.name).second) << "names are unique";
        EXPECT_EQ(diskformat_by_type(f.type), &f);
        ASSERT_FALSE(extensions_of(f).empty());
        for (const char *e : extensions_of(f)) {
            EXPECT_TRUE(extensions.insert(e).second) << e << ": extensions are unique";
            EXPECT_EQ(std::string(e).size(), 3u);
            EXPECT_TRUE(std::none_of(e, e + 3, [](char c) { return c >= 'A' && c <= 'Z'; })) << e;
        }

        // The zones of a side: at least one, in order, each with sectors; the sides make up
        // the format's tracks.
        ASSERT_GE(f.zone_count, 1u);
        ASSERT_LE(f.zone_count, 4u);
        for (unsigned int z = 0; z < f.zone_count; z++) {
            EXPECT_GT(f.zones[z].sectors, 0u);
            if (z > 0) {
                EXPECT_GT(f.zones[z].last_track, f.zones[z - 1].last_track);
                EXPECT_LT(f.zones[z].sectors, f.zones[z - 1].sectors) << "the outer zones hold more";
            }
        }
        EXPECT_TRUE(f.sides == 1 || f.sides == 2);
        EXPECT_EQ(f.max_tracks, f.sides * diskformat_side_tracks(&f));
        EXPECT_GE(f.tracks, 1u);
        EXPECT_LE(f.tracks, f.max_tracks);
        if (f.extend_tracks != 0) {
            EXPECT_GT(f.extend_tracks, f.tracks);
            EXPECT_LE(f.extend_tracks, f.max_tracks);
        }
        EXPECT_EQ(f.zoned, f.zone_count > 1) << "a format of one zone asks no zone table";

        // Sizes: the header and the blocks of a new disk, and one error byte per block.
        const unsigned int blocks = diskformat_blocks(&f, f.tracks);
        largest = std::max(largest, diskformat_blocks(&f, f.max_tracks));
        if (f.gcr) {
            EXPECT_EQ(f.size, 0u) << "GCR tracks have no fixed size";
            EXPECT_FALSE(f.error_info);
            EXPECT_EQ(f.probe, DISKFORMAT_PROBE_G64_HEADER);
        } else {
            EXPECT_EQ(f.size, f.header_size + blocks * 256u);
        }
        EXPECT_EQ(f.size_with_errors, f.error_info ? f.size + blocks : 0u);

        // The probe tries the sizes first, and no length fits two formats.
        if (f.probe == DISKFORMAT_PROBE_SIZE) {
            EXPECT_FALSE(header_probe_seen) << "every size probe comes before the header probes";
            EXPECT_EQ(f.header_size, 0u);
            for (unsigned int t = f.tracks; t <= f.max_tracks; t++) {
                const uint32_t b = diskformat_blocks(&f, t);
                EXPECT_TRUE(sizes.insert(b * 256).second) << t << " tracks";
                if (f.error_info) {
                    EXPECT_TRUE(sizes.insert(b * 257).second) << t << " tracks with errors";
                }
            }
        } else {
            header_probe_seen = true;
        }

        // The DOS structures lie on the disk; formats of one layout agree on it.
        const diskformat_dos_t &dos = f.dos;
        EXPECT_LT(dos.bam_sector, diskformat_sectors(&f, dos.bam_track));
        EXPECT_LT(dos.dir_sector, diskformat_sectors(&f, dos.dir_track));
        EXPECT_LE(dos.bam_track, f.tracks);
        EXPECT_LT(dos.name_offset + 16u, 256u);
        EXPECT_LT(dos.id_offset + 2u, 256u);
        const diskformat_t *first = diskformat_by_layout(dos.layout);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->dos.bam_track, dos.bam_track);
        EXPECT_EQ(first->dos.bam_sector, dos.bam_sector);
        EXPECT_EQ(first->dos.name_offset, dos.name_offset);
        EXPECT_EQ(first->dos.id_offset, dos.id_offset);
        EXPECT_EQ(first->dos.dir_track, dos.dir_track);
        EXPECT_EQ(first->dos.dir_sector, dos.dir_sector);
        EXPECT_EQ(diskformat_blocks(first, f.tracks), blocks);

        // The disks a floppy controller serves are sectors of a fixed size (a drive snapshot
        // carries them whole); the GCR drives take the rest.
        if (f.drives != DISKFORMAT_DRIVES_1541) {
            EXPECT_FALSE(f.gcr);
            EXPECT_FALSE(f.true_drive_writes);
            EXPECT_NE(f.size, 0u);
        }
    }
    EXPECT_EQ(codes.size(), 8u);
    for (unsigned int layout = DISKFORMAT_LAYOUT_1541; layout <= DISKFORMAT_LAYOUT_2040; layout++) {
        EXPECT_NE(diskformat_by_layout(layout), nullptr) << layout;
    }
    EXPECT_EQ(diskformat_by_layout(6), nullptr);
    EXPECT_EQ(diskformat_by_type(DISK_IMAGE_TYPE_TAP), nullptr) << "the tape code is no disk format";
    EXPECT_EQ(diskformat_by_type(1542), nullptr);

    // The error information buffer holds one byte per block of the largest disk; the G64
    // header's half-track limits are the G64 row's tracks.
    EXPECT_EQ(largest, static_cast<unsigned int>(FSIMAGE_ERROR_INFO_SIZE));
    const diskformat_t *g64 = diskformat_by_type(DISK_IMAGE_TYPE_G64);
    EXPECT_EQ(g64->tracks, G64_MIN_HALF_TRACKS / 2);
    EXPECT_EQ(g64->max_tracks, G64_MAX_HALF_TRACKS / 2);
}

// Block numbers run from 0 without a gap over every sector of the disk, the second side's
// after the first's, and the sector tables answer as the rows do.
TEST_F(DiskFormatTest, BlocksCoverEverySectorOnce)
{
    for (const diskformat_t &f : diskformat_all()) {
        SCOPED_TRACE(f.name);
        int next = 0;
        for (unsigned int t = 1; t <= f.max_tracks; t++) {
            const unsigned int sectors = diskformat_sectors(&f, t);
            ASSERT_GT(sectors, 0u) << t;
            for (unsigned int s = 0; s < sectors; s++) {
                ASSERT_EQ(diskformat_block(&f, t, s), next++) << t << "/" << s;
            }
            EXPECT_EQ(diskformat_block(&f, t, sectors), -1) << t;
            if (f.zoned) {
                EXPECT_EQ(disk_image_sector_per_track(f.type, t), sectors) << t;
            }
        }
        EXPECT_EQ(static_cast<unsigned int>(next), diskformat_blocks(&f, f.max_tracks));
        EXPECT_EQ(diskformat_sectors(&f, 0), 0u);
        EXPECT_EQ(diskformat_sectors(&f, f.max_tracks + 1u), 0u);
        EXPECT_EQ(diskformat_block(&f, 0, 0), -1);
        EXPECT_EQ(diskformat_block(&f, f.max_tracks + 1u, 0), -1);
    }
}

// Each row's new image has the row's size and opens as the row's type; each length a size
// probe takes opens with its track count, with error information when it has the bytes.
TEST_F(DiskFormatTest, EveryRowIsMadeAndRecognisedAsItSays)
{
    for (const diskformat_t &f : diskformat_all()) {
        SCOPED_TRACE(f.name);
        const fs::path made = path(std::string("new.") + f.extensions[0]);
        ASSERT_EQ(disk_image_create(made.c_str(), f.type), 0);
        if (!f.gcr) {
            EXPECT_EQ(fs::file_size(made), f.size);
        }
        disk_image_t *image = open_image(made);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->type, f.type);
        EXPECT_EQ(image->tracks, f.gcr ? f.max_tracks : f.tracks);
        close_image(image);
        EXPECT_TRUE(logged(std::string(f.probe_name) + " disk image recognised"));

        if (f.probe != DISKFORMAT_PROBE_SIZE) {
            continue;
        }
        for (unsigned int t = f.tracks; t <= f.max_tracks; t++) {
            for (unsigned int per_block : { 256u, 257u }) {
                if (per_block == 257 && !f.error_info) {
                    continue;
                }
                SCOPED_TRACE(std::to_string(t) + " tracks, " + std::to_string(per_block));
                write_bytes(path("sized.img"), std::vector<uint8_t>(diskformat_blocks(&f, t) * per_block));
                image = open_image(path("sized.img"));
                ASSERT_NE(image, nullptr);
                EXPECT_EQ(image->type, f.type);
                EXPECT_EQ(image->tracks, t);
                EXPECT_EQ(has_error_info(image), per_block == 257);
                close_image(image);
            }
        }
    }
}
