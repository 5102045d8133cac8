// Shared by the virtual drive tests: formatted images made by our own code, image files read
// sector by sector without the drive, and a caller of the serial bus operations that talks
// to a unit as the KERNAL's serial routines do (LISTEN/TALK, secondary, bytes, UNLISTEN).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/resources.h"
#include "media/attach.h"
#include "media/diskimage/diskimage.h"
#include "media/serial/serial.h"
#include "media/vdrive/vdrive.h"

namespace vdrive_test {

namespace fs = std::filesystem;

inline std::vector<uint8_t> bytes_of(const std::string &s)
{
    return std::vector<uint8_t>(s.begin(), s.end());
}

inline std::string text_of(const std::vector<uint8_t> &v)
{
    return std::string(v.begin(), v.end());
}

inline std::vector<uint8_t> file_bytes(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void write_file(const fs::path &p, const std::vector<uint8_t> &data)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(data.data()), static_cast<std::streamsize>(data.size()));
}

// The file offset of a sector of a plain D64 (35-42 tracks), read without the drive.
inline size_t d64_offset(unsigned int track, unsigned int sector)
{
    size_t block = 0;
    for (unsigned int t = 1; t < track; t++) {
        block += t <= 17 ? 21 : t <= 24 ? 19 : t <= 30 ? 18 : 17;
    }
    return (block + sector) * 256;
}

inline std::vector<uint8_t> d64_sector(const std::vector<uint8_t> &image, unsigned int track, unsigned int sector)
{
    const size_t o = d64_offset(track, sector);
    return std::vector<uint8_t>(image.begin() + static_cast<long>(o), image.begin() + static_cast<long>(o + 256));
}

inline void d64_put_sector(std::vector<uint8_t> &image, unsigned int track, unsigned int sector,
                           const std::vector<uint8_t> &data)
{
    std::copy(data.begin(), data.end(), image.begin() + static_cast<long>(d64_offset(track, sector)));
}

// A formatted image of the type made by the drive's own format, "TEST DISK" with id "AB".
inline void format_image(const fs::path &p, unsigned int type, const char *name = "TEST DISK,AB")
{
    ASSERT_EQ(vdrive_internal_create_format_disk_image(p.c_str(), name, type), 0) << p;
}

// ---- The bus as the KERNAL drives it -------------------------------------------------------

inline uint8_t bus_st;

inline void bus_status(uint8_t status)
{
    bus_st = static_cast<uint8_t>(bus_st | status);
}

// OPEN: LISTEN, $Fx, the name bytes, UNLISTEN. The status of the whole exchange.
inline uint8_t bus_open(unsigned int unit, unsigned int channel, const std::string &name)
{
    bus_st = 0;
    const uint8_t secondary = static_cast<uint8_t>(0xf0 | channel);
    serial_bus_open(0x20 | unit, secondary, bus_status);
    for (char c : name) {
        serial_bus_write(0x20 | unit, secondary, static_cast<uint8_t>(c), bus_status);
    }
    serial_bus_unlisten(0x20 | unit, secondary, bus_status);
    return bus_st;
}

// CLOSE: LISTEN, $Ex, UNLISTEN.
inline uint8_t bus_close(unsigned int unit, unsigned int channel)
{
    bus_st = 0;
    const uint8_t secondary = static_cast<uint8_t>(0xe0 | channel);
    serial_bus_close(0x20 | unit, secondary, bus_status);
    serial_bus_unlisten(0x20 | unit, secondary, bus_status);
    return bus_st;
}

// PRINT#: LISTEN, $6x, the bytes, UNLISTEN.
inline uint8_t bus_write(unsigned int unit, unsigned int channel, const std::vector<uint8_t> &data)
{
    bus_st = 0;
    const uint8_t secondary = static_cast<uint8_t>(0x60 | channel);
    serial_bus_listen(0x20 | unit, secondary, bus_status);
    for (uint8_t b : data) {
        serial_bus_write(0x20 | unit, secondary, b, bus_status);
    }
    serial_bus_unlisten(0x20 | unit, secondary, bus_status);
    return bus_st;
}

// GET# until the status is not 0 (at most `limit` bytes): TALK, $6x, the bytes, UNTALK.
// The status ends in bus_st.
inline std::vector<uint8_t> bus_read(unsigned int unit, unsigned int channel, size_t limit = 1 << 20)
{
    bus_st = 0;
    const uint8_t secondary = static_cast<uint8_t>(0x60 | channel);
    serial_bus_talk(0x40 | unit, secondary, bus_status);
    std::vector<uint8_t> out;
    while (bus_st == 0 && out.size() < limit) {
        out.push_back(serial_bus_read(0x40 | unit, secondary, bus_status));
    }
    const uint8_t st = bus_st;
    serial_bus_untalk(0x40 | unit, secondary, bus_status);
    bus_st = st;
    return out;
}

// The error channel's text.
inline std::string error_channel(unsigned int unit)
{
    return text_of(bus_read(unit, 15, 256));
}

// A whole file read on channel 0, or the listing for "$".
inline std::vector<uint8_t> load(unsigned int unit, const std::string &name, uint8_t *open_status = nullptr)
{
    const uint8_t st = bus_open(unit, 0, name);
    if (open_status != nullptr) {
        *open_status = st;
    }
    std::vector<uint8_t> data = bus_read(unit, 0);
    const uint8_t read_status = bus_st;
    bus_close(unit, 0);
    bus_st = read_status;
    return data;
}

// A file written on channel 1 (a SAVE); the status of the close.
inline uint8_t save(unsigned int unit, const std::string &name, const std::vector<uint8_t> &data)
{
    if (bus_open(unit, 1, name) != 0) {
        return bus_st;
    }
    bus_write(unit, 1, data);
    return bus_close(unit, 1);
}

// The free blocks the listing ends with.
inline int free_blocks(const std::vector<uint8_t> &listing)
{
    const std::string text = text_of(listing);
    const size_t at = text.rfind("BLOCKS FREE.");
    if (at == std::string::npos || at < 2) {
        return -1;
    }
    return listing[at - 2] | (listing[at - 1] << 8);
}

// The file names of a listing, in order.
inline std::vector<std::string> listed_names(const std::vector<uint8_t> &listing)
{
    std::vector<std::string> names;
    const std::string text = text_of(listing);
    size_t line = 2 + 30;  // after the load address and the header line of a 1541 listing
    while (line + 5 < text.size() && text.compare(line + 4, 1, "B") != 0) {
        const size_t open_quote = text.find('"', line + 4);
        const size_t close_quote = text.find('"', open_quote + 1);
        if (open_quote == std::string::npos || close_quote == std::string::npos) {
            break;
        }
        names.push_back(text.substr(open_quote + 1, close_quote - open_quote - 1));
        line = text.find('\0', close_quote) + 1;
    }
    return names;
}

// Units 8-11 bound to the virtual drive, the bus and the drive's modules started.
class VdriveFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static bool registered = false;
        if (!registered) {
            registered = true;
            resources_init("C64DTV");
            ASSERT_EQ(file_system_resources_init(), 0);
            ASSERT_EQ(resources_set_defaults(), 0);
        }
        disk_image_init();
        vdrive_init();
        serial_device_table_init();
        serial_realdevice_init();
    }

    void SetUp() override
    {
        file_system_init();
        for (unsigned int unit = 8; unit <= 11; unit++) {
            ASSERT_EQ(resources_set_int_sprintf("FileSystemDevice%u", 0, unit), 0);
            ASSERT_EQ(resources_set_int_sprintf("AttachDevice%uReadonly", 0, unit), 0);
        }
    }

    void TearDown() override
    {
        file_system_detach_all();
        file_system_shutdown();
    }
};

} // namespace vdrive_test
