// Shared by the 1541 hardware tests: unit 8 as a 1541 with its two VIAs in a map of flat
// RAM (the drivetest memory) around the chips' pages, a GCR store with the 1541's track
// lengths, and D64 files made by the test with a known pattern in every sector.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "drive/drivecpu.h"
#include "drive/drivemem.h"
#include "drive/driveimage.h"
#include "drive/iec/iecbus.h"
#include "drive/iec/via1d1541.h"
#include "drive/rotation.h"
#include "drive/via2d.h"
#include "framework/lib.h"
#include "chips/viacore.h"
#include "media/diskimage/diskimage.h"
#include "media/diskimage/gcr.h"
#include "support/drivetest.h"
#include "support/tempdir.h"

namespace drive1541_test {

namespace fs = std::filesystem;

inline uint8_t ram_read(drive_context_t *, uint16_t address) { return drivetest_ram[address]; }
inline void ram_store(drive_context_t *, uint16_t address, uint8_t value) { drivetest_ram[address] = value; }

inline void map_1541(drive_context_t *drv)
{
    drivemem_set_func(drv->cpud, 0, 0x100, ram_read, ram_store);
    drivemem_set_direct(drv->cpud, 0, 0x18, drivetest_ram, true);
    drivemem_set_direct(drv->cpud, 0x20, 0x100, drivetest_ram + 0x2000, true);
    drivemem_set_func(drv->cpud, 0x18, 0x1c, via1d1541_read, via1d1541_store);
    drivemem_set_func(drv->cpud, 0x1c, 0x20, via2d_read, via2d_store);
    drv->cpu->stack_page = drivetest_ram + 0x100;
}

// The byte of sector (t, s) at i in the test's images; the directory header carries the
// disk id "AB".
inline uint8_t pattern(unsigned int t, unsigned int s, unsigned int i)
{
    if (t == 18 && s == 0 && (i == 162 || i == 163)) {
        return i == 162 ? 'A' : 'B';
    }
    return static_cast<uint8_t>(t * 7 + s * 13 + i);
}

inline std::vector<uint8_t> d64_bytes(unsigned int tracks, const std::vector<uint8_t> &error_info = {})
{
    std::vector<uint8_t> bytes;
    for (unsigned int t = 1; t <= tracks; t++) {
        for (unsigned int s = 0; s < disk_image_sector_per_track(DISK_IMAGE_TYPE_D64, t); s++) {
            for (unsigned int i = 0; i < 256; i++) {
                bytes.push_back(pattern(t, s, i));
            }
        }
    }
    bytes.insert(bytes.end(), error_info.begin(), error_info.end());
    return bytes;
}

inline std::vector<uint8_t> file_bytes(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void write_bytes(const fs::path &p, const std::vector<uint8_t> &data)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(data.data()), static_cast<std::streamsize>(data.size()));
}

inline disk_image_t *open_image(const fs::path &p, unsigned int read_only = 0)
{
    disk_image_t *image = disk_image_new();
    image->device = DISK_IMAGE_DEVICE_FS;
    image->read_only = read_only;
    disk_image_media_create(image);
    disk_image_name_set(image, lib_strdup(p.c_str()));
    if (disk_image_open(image) < 0) {
        disk_image_media_destroy(image);
        disk_image_destroy(image);
        return nullptr;
    }
    return image;
}

inline void close_image(disk_image_t *image)
{
    if (image != nullptr) {
        disk_image_close(image);
        disk_image_media_destroy(image);
        disk_image_destroy(image);
    }
}

// Offset of the byte behind the header's first group of sector (t, s) in the current
// track row, or -1.
inline long header_offset(drive_t *drive, unsigned int t, unsigned int s)
{
    uint8_t *p = gcr_find_sector_header(t, s, drive->gcr_track, drive->gcr_track_size);
    return p == nullptr ? -1 : static_cast<long>(p - drive->gcr_track);
}

class Drive1541 : public ::testing::Test {
protected:
    temp_dir scratch;
    drive_context_t *drv = nullptr;
    drive_t *drive = nullptr;
    disk_image_t *image = nullptr;

    void SetUp() override
    {
        disk_image_init();
        driveimage_init();
        drv = drivetest_setup();
        drive = drv->drive;
        if (drv->via2 == nullptr) {
            iecbus_init();
            via1d1541_setup_context(drv);
            via2d_setup_context(drv);
            via1d1541_init(drv);
            via2d_init(drv);
        }
        if (drive->gcr == nullptr) {
            drive->gcr = gcr_create_image();
        }
        std::memset(drive->gcr->data, 0, sizeof drive->gcr->data);
        drive->image = nullptr;
        drive->gcr_image_loaded = 0;
        drive->gcr_dirty = 0;
        drive->gcr_track_size = 0;
        drive->attach_clock = drive->detach_clock = drive->attach_detach_clock = 0;
        drive->read_only = 0;
        drive->extend_policy = 0;
        drive->read_mode = 0x20;
        driveimage_init_track_sizes(drive);
        drive_set_half_track(36, drive);
        drive->gcr_head_offset = 0;
        drivetest_set_map(map_1541);
        viacore_reset(drv->via1d1541);
        viacore_reset(drv->via2);
        rotation_init(0, 0);
        rotation_reset(drive);
    }

    void TearDown() override
    {
        if (image != nullptr) {
            driveimage_detach(image, 8);
            close_image(image);
        }
    }

    // Attaches a test-made D64 to unit 8 and lets the disk settle (no attach delay).
    void attach(const std::vector<uint8_t> &bytes, const char *name = "disk.d64", unsigned int read_only = 0)
    {
        write_bytes(scratch / name, bytes);
        image = open_image(scratch / name, read_only);
        ASSERT_NE(image, nullptr);
        ASSERT_EQ(driveimage_attach(image, 8), 0);
        drive->attach_clock = 0;
    }

    // The disk brought up to `cycles` drive cycles later, turning (motor and byte-ready on).
    void turn(CLOCK cycles)
    {
        *drive->clock += cycles;
        rotation_rotate_disk(drive);
    }

    // A track row of one byte value under the head in the zone, read mode, turning, the
    // rotation just reset.
    void plain_track(uint8_t value, unsigned int zone = 0)
    {
        std::memset(drive->gcr_track, value, GCR_MAX_TRACK_SIZE);
        drive->gcr_track_size = 7692;
        drive->gcr_head_offset = 0;
        drive->byte_ready_active = 6;
        drive->byte_ready_edge = 0;
        drive->byte_ready_level = 0;
        rotation_reset(drive);
        rotation_speed_zone_set(zone, 0);
    }
};

} // namespace drive1541_test
