// Real drives on the host's serial cable without one: the library absent (a unit set to a
// real drive falls back to the file-system device), a fake library built by the tests that
// records every call (the bus operations of a real-drive unit reach it, with their
// statuses), one that lacks an entry point (refused), and the bus library that reads
// listings and sectors through the bus operations of real and emulated units.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/lib.h"
#include "media/serial/opencbm.h"
#include "media/serial/realdevice.h"
#include "media/serial/serial_iec_lib.h"
#include "system/sys.h"
#include "support/logcapture.h"
#include "support/tempdir.h"
#include "vdrive_fixture.h"

using namespace vdrive_test;

namespace {

// The fake's own functions, reached through its handle.
struct fake_t {
    void *handle = nullptr;
    const char *(*calls)(void) = nullptr;
    void (*clear)(void) = nullptr;
    void (*queue)(unsigned int channel, const uint8_t *data, size_t length) = nullptr;
    void (*set_results)(int driver_open, int raw_write) = nullptr;
    int (*driver_opens)(void) = nullptr;
};

template <typename T>
void look_up(void *handle, const char *name, T &slot)
{
    void *symbol = dlsym(handle, name);
    ASSERT_NE(symbol, nullptr) << name;
    std::memcpy(&slot, &symbol, sizeof symbol);
}

class RealDevice : public VdriveFixture {
protected:
    fake_t fake;

    void SetUp() override
    {
        VdriveFixture::SetUp();
        log_lines.clear();
        sys_set_debug_hook(log_capture);
        // Holding the fake open keeps its record across the emulator's unload.
        fake.handle = dlopen(FAKE_OPENCBM, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(fake.handle, nullptr) << dlerror();
        look_up(fake.handle, "fake_cbm_calls", fake.calls);
        look_up(fake.handle, "fake_cbm_clear", fake.clear);
        look_up(fake.handle, "fake_cbm_queue", fake.queue);
        look_up(fake.handle, "fake_cbm_set_results", fake.set_results);
        look_up(fake.handle, "fake_cbm_driver_opens", fake.driver_opens);
        fake.clear();
    }

    void TearDown() override
    {
        resources_set_int("FileSystemDevice8", 1);
        realdevice_disable();
        opencbm_set_library_file(nullptr);
        sys_set_debug_hook(nullptr);
        if (fake.handle != nullptr) {
            dlclose(fake.handle);
        }
        VdriveFixture::TearDown();
    }

    // Unit 8 a real drive through the fake.
    void real_unit_8(void)
    {
        opencbm_set_library_file(FAKE_OPENCBM);
        ASSERT_EQ(resources_set_int("FileSystemDevice8", 2), 0);
        ASSERT_EQ(serial_device_type_get(8), SERIAL_DEVICE_REAL);
        fake.clear();
    }

    std::string calls(void) { return fake.calls(); }

    void queue(unsigned int channel, const std::string &text)
    {
        fake.queue(channel, reinterpret_cast<const uint8_t *>(text.data()), text.size());
    }
};

} // namespace

TEST_F(RealDevice, AbsentLibraryFallsBackToTheFileSystemDevice)
{
    opencbm_set_library_file("/nonexistent/libopencbm.so.0");
    EXPECT_EQ(realdevice_enable(), -1);
    EXPECT_TRUE(logged("LoadLibrary /nonexistent/libopencbm.so.0 failed!"));
    EXPECT_TRUE(logged("Real device emulation is not available!"));

    log_lines.clear();
    EXPECT_EQ(resources_set_int("FileSystemDevice8", 2), 0);
    int mode = -1;
    ASSERT_EQ(resources_get_int("FileSystemDevice8", &mode), 0);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(serial_device_type_get(8), SERIAL_DEVICE_FS);
    EXPECT_TRUE(logged("Falling back to fs device."));
    EXPECT_EQ(opencbm_is_available(), 0);
}

TEST_F(RealDevice, FakeLibraryIsLoadedAndCalled)
{
    opencbm_set_library_file(FAKE_OPENCBM);
    EXPECT_EQ(realdevice_enable(), 0);
    EXPECT_EQ(realdevice_enable(), 0);
    EXPECT_EQ(fake.driver_opens(), 1) << "the driver opens once";
    EXPECT_EQ(opencbm_is_available(), 1);
    EXPECT_TRUE(logged("GetProcAddress cbm_driver_open success!"));
    EXPECT_TRUE(logged("GetProcAddress cbm_reset success!"));
    EXPECT_TRUE(logged("fake cable opened."));
    realdevice_disable();
    EXPECT_TRUE(logged("fake cable closed."));
    EXPECT_EQ(opencbm_is_available(), 0) << "disable unloads the library";

    real_unit_8();
    // OPEN 2,8,2,"AB": the name reaches the drive as bytes written before the unlisten.
    EXPECT_EQ(bus_open(8, 2, "AB"), 0);
    EXPECT_EQ(calls(), "open 8 2 0\nwrite A\nwrite B\nunlisten\n");

    fake.clear();
    queue(2, "XY");
    const std::vector<uint8_t> got = bus_read(8, 2);
    EXPECT_EQ(text_of(got), "XY");
    EXPECT_EQ(bus_st, SERIAL_ST_EOF) << "the last byte comes with end of file";
    EXPECT_EQ(calls(), "talk 8 2\nuntalk\n");

    // A read with nothing to give fails with 2; a write the drive does not take, 0x83.
    bus_read(8, 2, 1);
    EXPECT_EQ(bus_st, SERIAL_ST_ERROR);
    fake.set_results(0, 0);
    EXPECT_EQ(bus_write(8, 2, {'Z'}), SERIAL_ST_WRITE_NO_DEVICE);

    fake.clear();
    serial_reset();
    EXPECT_NE(calls().find("reset\n"), std::string::npos);

    fake.clear();
    ASSERT_EQ(resources_set_int("FileSystemDevice8", 1), 0);
    EXPECT_EQ(calls(), "driver_close 42\n");
    EXPECT_EQ(opencbm_is_available(), 0);
    // With the driver closed every call counts as failed.
    serial_device_type_set(SERIAL_DEVICE_REAL, 8);
    bus_read(8, 2, 1);
    EXPECT_EQ(bus_st, SERIAL_ST_ERROR);
    EXPECT_EQ(bus_write(8, 2, {'Z'}), SERIAL_ST_WRITE_NO_DEVICE);
    serial_device_type_set(SERIAL_DEVICE_FS, 8);
}

TEST_F(RealDevice, DriverThatDoesNotOpenIsNotUsed)
{
    opencbm_set_library_file(FAKE_OPENCBM);
    fake.set_results(-1, 1);
    EXPECT_EQ(realdevice_enable(), -1);
    EXPECT_TRUE(logged("Cannot open fake cable, realdevice not available!"));
}

TEST_F(RealDevice, LibraryWithoutAnEntryPointIsRefused)
{
    opencbm_set_library_file(FAKE_OPENCBM_NORESET);
    opencbm_t table = {};
    EXPECT_EQ(opencbm_load_library(&table), -1);
    EXPECT_TRUE(logged("GetProcAddress cbm_open success!"));
    EXPECT_TRUE(logged("GetProcAddress cbm_reset failed!"));
    EXPECT_EQ(opencbm_is_available(), 0);
    EXPECT_EQ(table.cbm_open, nullptr) << "nothing of a refused library is handed out";
    EXPECT_EQ(realdevice_enable(), -1);
}

// The block-read goes through a buffer channel and the command channel; whatever fails on
// the way (the drive's error channel, a short buffer) is reported.
TEST_F(RealDevice, BusLibraryReadsASectorOfARealDrive)
{
    real_unit_8();
    std::string block(256, '\0');
    for (size_t i = 0; i < block.size(); i++) {
        block[i] = static_cast<char>(i ^ 0x5a);
    }
    const struct { const char *error; std::string data; int result; } cases[] = {
        {"00, OK,00,00\r", block, 0},
        {"20,READ ERROR,18,00\r", block, -1},
        {"00, OK,00,00\r", block.substr(0, 100), -1},
    };
    for (const auto &c : cases) {
        fake.clear();
        queue(15, c.error);
        queue(2, c.data);
        uint8_t buffer[256] = {};
        EXPECT_EQ(serial_iec_lib_read_sector(8, 18, 0, buffer), c.result) << c.error << " " << c.data.size();
        if (c.result == 0) {
            EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer), 256), block);
        }
        const std::string log = calls();
        EXPECT_NE(log.find("open 8 2 0\nwrite #\nunlisten\n"), std::string::npos) << log;
        EXPECT_NE(log.find("open 8 15 0\nwrite U\nwrite 1\nwrite  \nwrite 2\nwrite  \nwrite 0\nwrite  \nwrite 1\nwrite 8\nwrite  \nwrite 0\nunlisten\n"),
                  std::string::npos) << log;
        EXPECT_NE(log.find("close 8 15\n"), std::string::npos) << log;
        EXPECT_NE(log.find("close 8 2\n"), std::string::npos) << log;
    }
}

// The same calls drive an emulated unit: its listing comes whole (the last byte with the
// end), a block comes as the image holds it, and a block the unit cannot read, or a unit
// with no disk, is reported instead of handing out a buffer.
TEST_F(RealDevice, BusLibraryDrivesEmulatedUnits)
{
    temp_dir dir;
    const fs::path image = dir / "disk.d64";
    format_image(image, DISK_IMAGE_TYPE_D64);
    ASSERT_EQ(file_system_attach_disk(9, image.c_str()), 0);
    ASSERT_EQ(save(9, "PROG", {0x01, 0x08, 0xaa}), 0);

    uint8_t *text = nullptr;
    const int length = serial_iec_lib_directory(9, "$", &text);
    ASSERT_GT(length, 0);
    const std::vector<uint8_t> listing(text, text + length);
    lib_free(text);
    EXPECT_EQ(listing, load(9, "$")) << "the same bytes as a LOAD of the listing";
    EXPECT_EQ(listed_names(listing), std::vector<std::string>({"PROG"}));

    EXPECT_EQ(serial_iec_lib_directory(11, "$", &text), -1) << "nothing on unit 11";
    EXPECT_EQ(text, nullptr);

    uint8_t buffer[256];
    EXPECT_EQ(serial_iec_lib_read_sector(11, 18, 0, buffer), -1);
    ASSERT_EQ(serial_iec_lib_read_sector(9, 18, 0, buffer), 0);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 256), d64_sector(file_bytes(image), 18, 0));
    EXPECT_EQ(serial_iec_lib_read_sector(9, 36, 0, buffer), -1) << "no track 36 on a 35-track disk";
    file_system_detach_disk(9);
}
