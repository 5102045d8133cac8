// Shared by the disk image tests: a folder per test, image files written and read back
// whole, images opened and closed through the layer, and the layer's log lines.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/lib.h"
#include "media/diskimage/diskimage.h"
#include "media/diskimage/fsimage.h"
#include "system/sys.h"
#include "support/logcapture.h"
#include "support/tempdir.h"

namespace diskimage_test {

namespace fs = std::filesystem;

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

// An image record of device kind 0 for the file, opened; nullptr when the open fails (the
// record is freed then).
inline disk_image_t *open_image(const fs::path &p, unsigned int read_only = 0, struct gcr_s *gcr = nullptr)
{
    disk_image_t *image = disk_image_new();
    image->device = DISK_IMAGE_DEVICE_FS;
    image->read_only = read_only;
    image->gcr = gcr;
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
        EXPECT_EQ(disk_image_close(image), 0);
        disk_image_media_destroy(image);
        disk_image_destroy(image);
    }
}

inline bool has_error_info(const disk_image_t *image)
{
    return static_cast<const fsimage_t *>(image->media)->error_info != nullptr;
}

class DiskImageFixture : public ::testing::Test {
protected:
    temp_dir scratch;
    fs::path dir = scratch.path();

    void SetUp() override
    {
        disk_image_init();
        log_lines.clear();
        sys_set_debug_hook(log_capture);
    }

    void TearDown() override { sys_set_debug_hook(nullptr); }

    fs::path path(const std::string &name) const { return dir / name; }

    // The number of entries in the test folder.
    size_t entries() const
    {
        return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
    }
};

} // namespace diskimage_test
