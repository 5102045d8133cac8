// The unit attach front end: attaching over an image writes back the files open on the old
// one, a refused image leaves the unit as it was, the true drive and the other drive
// families are offered every image and may take one the virtual drive refuses, the
// read-only and device-mode settings, detaching, and the temporary drives.
#include <cstring>

#include "media/cbmdos.h"
#include "system/sys.h"
#include "support/logcapture.h"
#include "support/tempdir.h"
#include "vdrive_fixture.h"

using namespace vdrive_test;

namespace {

// The drive subsystem's side, as the test plays it: who was offered what, in order.
std::vector<std::string> offers;
int gcr_answer = -1;

int gcr_attach(disk_image_t *, unsigned int unit)
{
    offers.push_back("gcr attach " + std::to_string(unit));
    return gcr_answer;
}
int gcr_detach(disk_image_t *, unsigned int unit)
{
    offers.push_back("gcr detach " + std::to_string(unit));
    return gcr_answer;
}
int family_attach(disk_image_t *, unsigned int unit)
{
    offers.push_back("family attach " + std::to_string(unit));
    return -1;
}
int family_detach(disk_image_t *, unsigned int unit)
{
    offers.push_back("family detach " + std::to_string(unit));
    return -1;
}
void flush(void) { offers.push_back("flush"); }

const file_system_drive_hooks_t test_drive = {
    .driveimage_attach = gcr_attach,
    .driveimage_detach = gcr_detach,
    .machine_drive_image_attach = family_attach,
    .machine_drive_image_detach = family_detach,
    .flush = flush,
    .display_drive_current_image = nullptr,
};

class AttachTest : public VdriveFixture {
protected:
    temp_dir scratch;

    void SetUp() override
    {
        VdriveFixture::SetUp();
        offers.clear();
        gcr_answer = -1;
        log_lines.clear();
        sys_set_debug_hook(log_capture);
    }

    void TearDown() override
    {
        VdriveFixture::TearDown();
        file_system_set_drive_hooks(nullptr);
        sys_set_debug_hook(nullptr);
    }

    fs::path fresh(const std::string &name)
    {
        const fs::path p = scratch / name;
        format_image(p, DISK_IMAGE_TYPE_D64);
        return p;
    }

    // A D64 with error information whose BAM sector (18/0) reads with error 21.
    fs::path unreadable_bam(const std::string &name)
    {
        const fs::path p = fresh(name);
        std::vector<uint8_t> image = file_bytes(p);
        std::vector<uint8_t> errors(683, 1);
        errors[d64_offset(18, 0) / 256] = 3;  // 21, no sync
        image.insert(image.end(), errors.begin(), errors.end());
        write_file(p, image);
        return p;
    }

    static std::string disk_name(unsigned int unit)
    {
        const char *name = file_system_get_disk_name(unit);
        return name != nullptr ? name : "(none)";
    }
};

} // namespace

// A file being written when another image is attached is closed and written back to the
// old image first.
TEST_F(AttachTest, AttachingOverAnImageWritesBackOpenFiles)
{
    const fs::path a = fresh("a.d64");
    const fs::path b = fresh("b.d64");
    ASSERT_EQ(file_system_attach_disk(8, a.c_str()), 0);
    ASSERT_EQ(bus_open(8, 2, "OPENED,S,W"), 0);
    ASSERT_EQ(bus_write(8, 2, bytes_of("kept")), 0);
    ASSERT_EQ(file_system_attach_disk(8, b.c_str()), 0);
    EXPECT_EQ(disk_name(8), b.string());
    EXPECT_EQ(error_channel(8), "73,VIRTUAL DRIVE EMULATION V2.2,00,00\r");

    ASSERT_EQ(file_system_attach_disk(8, a.c_str()), 0);
    ASSERT_EQ(bus_open(8, 2, "OPENED,S,R"), 0);
    EXPECT_EQ(text_of(bus_read(8, 2)), "kept");
    bus_close(8, 2);
}

// An image that cannot be opened, or that no drive takes, leaves the unit with the image it
// had, still serving it.
TEST_F(AttachTest, ARefusedImageLeavesTheUnitAsItWas)
{
    const fs::path a = fresh("a.d64");
    ASSERT_EQ(file_system_attach_disk(8, a.c_str()), 0);
    ASSERT_EQ(save(8, "PROG", bytes_of("\x01\x08xyz")), 0);

    const fs::path garbage = scratch / "garbage.d64";
    write_file(garbage, std::vector<uint8_t>(1000, 0x55));
    const fs::path bad_bam = unreadable_bam("badbam.d64");
    const struct {
        const char *what;
        std::string file;
    } refused[] = { { "no such file", (scratch / "none.d64").string() }, { "no disk image", garbage.string() },
                    { "unreadable BAM", bad_bam.string() } };
    for (const auto &r : refused) {
        log_lines.clear();
        EXPECT_EQ(file_system_attach_disk(8, r.file.c_str()), -1) << r.what;
        EXPECT_EQ(disk_name(8), a.string()) << r.what;
        EXPECT_EQ(load(8, "PROG"), bytes_of("\x01\x08xyz")) << r.what;
    }
    EXPECT_TRUE(logged("Cannot access BAM."));
    EXPECT_EQ(file_system_attach_disk(8, nullptr), -1);
    EXPECT_TRUE(logged("No name, cannot attach floppy image."));

    // A unit without an image goes back to its mode: a refused image leaves unit 9 empty.
    EXPECT_EQ(file_system_attach_disk(9, bad_bam.c_str()), -1);
    EXPECT_EQ(disk_name(9), "(none)");
    EXPECT_EQ(serial_device_get(9)->inuse, 1);
}

// Every image is offered to the true drive, the virtual drive and the other families, and
// taken off in the opposite order; one that only the true drive takes is still attached.
TEST_F(AttachTest, TheTrueDriveIsOfferedEveryImage)
{
    const fs::path a = fresh("a.d64");
    const fs::path bad_bam = unreadable_bam("badbam.d64");
    file_system_set_drive_hooks(&test_drive);
    ASSERT_EQ(file_system_attach_disk(8, a.c_str()), 0);
    file_system_detach_disk(8);
    EXPECT_EQ(offers, (std::vector<std::string>{ "gcr attach 8", "family attach 8", "family detach 8",
                                                 "gcr detach 8" }));

    EXPECT_EQ(file_system_attach_disk(8, bad_bam.c_str()), -1);
    gcr_answer = 0;
    EXPECT_EQ(file_system_attach_disk(8, bad_bam.c_str()), 0);
    EXPECT_EQ(disk_name(8), bad_bam.string());

    // A temporary drive asks the true drives to write their disks back first; it is not
    // handed out when the image is refused.
    offers.clear();
    EXPECT_EQ(vdrive_internal_open_fsimage(bad_bam.c_str(), VDRIVE_TEMPORARY_UNIT, 1), nullptr);
    EXPECT_EQ(offers, std::vector<std::string>{ "flush" });
    vdrive_t *temporary = vdrive_internal_open_fsimage(a.c_str(), VDRIVE_TEMPORARY_UNIT, 1);
    ASSERT_NE(temporary, nullptr);
    EXPECT_EQ(vdrive_internal_close_disk_image(temporary), 0);
    EXPECT_EQ(vdrive_internal_open_fsimage(a.c_str(), 8, 1), file_system_get_vdrive(8));
}

// Changing the read-only setting of a unit with an image attaches the same file again with
// the new flag; without an image it is only kept.
TEST_F(AttachTest, ReadOnlySettingReattaches)
{
    const fs::path a = fresh("a.d64");
    ASSERT_EQ(file_system_attach_disk(8, a.c_str()), 0);
    EXPECT_EQ(file_system_get_vdrive(8)->image->read_only, 0u);
    ASSERT_EQ(resources_set_int("AttachDevice8Readonly", 1), 0);
    EXPECT_EQ(disk_name(8), a.string());
    EXPECT_EQ(file_system_get_vdrive(8)->image->read_only, 1u);
    EXPECT_EQ(bus_open(8, 1, "NEW"), SERIAL_ST_ERROR);
    EXPECT_EQ(error_channel(8), "26,WRITE PROTECT ON,00,00\r");
    ASSERT_EQ(resources_set_int("AttachDevice8Readonly", 0), 0);
    EXPECT_EQ(save(8, "NEW", bytes_of("\x01\x08")), 0);

    ASSERT_EQ(resources_set_int("AttachDevice9Readonly", 1), 0);
    EXPECT_EQ(disk_name(9), "(none)");
}

// The device modes: 0 a virtual drive (on the bus without an image), 1 the file-system
// device, 2 a real drive (not reachable here: the unit falls back to 1), others refused. An
// attached image keeps the unit a virtual drive; the detach gives it back its mode.
TEST_F(AttachTest, DeviceModes)
{
    ASSERT_EQ(resources_set_int("FileSystemDevice9", 1), 0);
    EXPECT_EQ(serial_device_get(9)->inuse, 1);
    EXPECT_STREQ(serial_device_get(9)->name, "FS Drive");
    EXPECT_EQ(serial_device_type_get(9), SERIAL_DEVICE_FS);
    ASSERT_EQ(resources_set_int("FileSystemDevice9", 2), 0);
    EXPECT_TRUE(logged("Falling back to fs device."));
    int mode = -1;
    resources_get_int("FileSystemDevice9", &mode);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(resources_set_int("FileSystemDevice9", 3), -1);

    const fs::path a = fresh("a.d64");
    ASSERT_EQ(file_system_attach_disk(9, a.c_str()), 0);
    EXPECT_EQ(serial_device_get(9)->inuse, 1);
    EXPECT_EQ(serial_device_type_get(9), SERIAL_DEVICE_VIRT);
    ASSERT_EQ(resources_set_int("FileSystemDevice9", 0), 0);
    ASSERT_EQ(resources_set_int("FileSystemDevice9", 1), 0);
    EXPECT_EQ(disk_name(9), a.string());  // the image stays
    file_system_detach_disk(9);
    EXPECT_STREQ(serial_device_get(9)->name, "FS Drive");
    EXPECT_EQ(serial_device_type_get(9), SERIAL_DEVICE_FS);

    ASSERT_EQ(resources_set_int("FileSystemDevice9", 0), 0);
    EXPECT_EQ(serial_device_get(9)->inuse, 1);
    EXPECT_STREQ(serial_device_get(9)->name, "CBM Disk Drive");
}

// Detaching: one unit, all units, and a unit that is not a disk unit.
TEST_F(AttachTest, Detaching)
{
    for (unsigned int unit = 8; unit <= 11; unit++) {
        const fs::path p = fresh('u' + std::to_string(unit) + ".d64");
        ASSERT_EQ(file_system_attach_disk(unit, p.c_str()), 0);
    }
    file_system_detach_disk(9);
    EXPECT_EQ(disk_name(9), "(none)");
    EXPECT_NE(disk_name(8), "(none)");
    EXPECT_EQ(bus_open(9, 2, "X"), SERIAL_ST_ERROR);
    EXPECT_EQ(error_channel(9), "74,DRIVE NOT READY,18,00\r");
    file_system_detach_disk(-1);
    for (unsigned int unit = 8; unit <= 11; unit++) {
        EXPECT_EQ(disk_name(unit), "(none)") << unit;
    }
    file_system_detach_disk(12);
    EXPECT_TRUE(logged("Cannot detach unit 12."));
    EXPECT_EQ(file_system_get_vdrive(12), nullptr);
    EXPECT_TRUE(logged("Wrong unit for vdrive"));
}
