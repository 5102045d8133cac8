// The IEEE-488 family behind the machine's drive forwarders: at start-up its missing DOS
// ROMs are reported while an IEC drive runs as before, an IEC type's disk is none of its
// controller's business, the virtual drive's ROM reads reach its images, and a unit made an
// 8050 (as a drive snapshot makes it) runs our own DOS ROM through the family's map and
// controller. The drive core starts once per process, so each start runs in a child.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <string>

#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "drive/drivesync.h"
#include "drive/ieee/fdc.h"
#include "drive/ieeedrive.h"
#include "framework/lib.h"
#include "framework/resources.h"
#include "framework/sysfile.h"
#include "machine/machine.h"
#include "machine/maincpu.h"
#include "media/diskimage/diskimage.h"
#include "system/sys.h"
#include "support/childcheck.h"
#include "support/logcapture.h"
#include "support/tempdir.h"

namespace fs = std::filesystem;

namespace {

fs::path work_dir() { return process_temp_dir("ieeedrive_machine"); }
fs::path own_rom(const char *name) { return fs::path(SORREL_BUILD_DIR) / "roms" / name; }

int lines_with(const std::string &a, const std::string &b = "")
{
    int n = 0;
    for (const std::string &line : log_lines) {
        n += line.find(a) != std::string::npos && line.find(b) != std::string::npos;
    }
    return n;
}

int get_int(const char *name)
{
    int v = -1;
    resources_get_int(name, &v);
    return v;
}

// The drive settings, the machine's parts as its set-up hands them over, the ROM names
// given (the IEEE-488 family's others keep their factory names, which are not there), then
// the drive core's start.
int start_drives(const std::map<std::string, fs::path> &roms)
{
    setenv("XDG_DATA_HOME", (work_dir() / "data").c_str(), 1);
    sys_set_debug_hook(log_capture);
    resources_init("C64DTV");
    sysfile_init("C64DTV");
    disk_image_init();
    machine_drive_register_hooks();
    drive_setup_context();
    CHECK(drive_resources_init() == 0, "drive settings");
    CHECK(resources_set_defaults() == 0, "factory values");
    for (const char *name : { "DosName1541", "DosName1541ii", "DosName1570", "DosName1571", "DosName1581" }) {
        auto it = roms.find(name);
        const fs::path file = it != roms.end() ? it->second : work_dir() / "missing.bin";
        CHECK(resources_set_string(name, file.c_str()) == 0, "%s", name);
    }
    for (const auto &[name, file] : roms) {
        if (std::string(name).find("DosName1") == 0 && name != "DosName1001") {
            continue;
        }
        CHECK(resources_set_string(name.c_str(), file.c_str()) == 0, "%s", name.c_str());
    }
    drivecpu_early_init_all();
    drivesync_set_machine_clock(985248);
    return drive_init();
}

void run_unit(drive_context_t *drv, CLOCK cycles)
{
    maincpu_clk += cycles;
    drivecpu_execute(drv, maincpu_clk);
}

void missing_roms_and_an_iec_drive(void)
{
    CHECK(start_drives({ { "DosName1541", own_rom("drive_count.bin") } }) == 0, "drive_init failed");
    for (const char *label : { "2031", "2040", "3040", "4040" }) {
        const std::string text =
            std::string(label) + " ROM image not found.  Hardware-level " + label + " emulation is not available.";
        CHECK(lines_with("IEEEDriveROM: Error", text) == 1, "no '%s'", text.c_str());
    }
    CHECK(lines_with("IEEEDriveROM: Error",
                     "1001 ROM image not found.  Hardware-level 1001/8050/8250 emulation is not available.") == 1,
          "no 1001 message");
    CHECK(lines_with("No ROM image found at all") == 0, "no ROM at all, with a 1541 ROM");

    // The 1541 runs its ROM, and a disk for it is none of the controller's business.
    drive_context_t *drv = drive_context[0];
    CHECK(get_int("Drive8Type") == 1541 && drv->drive->enabled, "unit 8 is not an enabled 1541");
    run_unit(drv, 20000);
    CHECK(drv->cpud->ram[0x10] != 0, "the 1541 does not count");
    const fs::path d64 = work_dir() / "disk.d64";
    CHECK(disk_image_create(d64.c_str(), DISK_IMAGE_TYPE_D64) == 0, "no D64");
    disk_image_t *image = disk_image_new();
    image->device = DISK_IMAGE_DEVICE_FS;
    disk_image_media_create(image);
    disk_image_name_set(image, lib_strdup(d64.c_str()));
    CHECK(disk_image_open(image) == 0, "the D64 does not open");
    log_lines.clear();
    CHECK(ieeedrive_image_attach(image, 8) == -1 && ieeedrive_image_detach(image, 8) == -1, "the FDC took a D64");
    CHECK(lines_with("fdc:") == 0, "the FDC logged");
    // No IEEE-488 type is offered on this machine, with or without its ROM.
    CHECK(drive_check_type(DRIVE_TYPE_8050, 0) == 0 && drive_check_type(DRIVE_TYPE_2031, 1) == 0, "offered");
    CHECK(resources_set_int("Drive8Type", 8050) == 0 && get_int("Drive8Type") == 1541, "8050 not a 1541");
    _exit(0);
}

TEST(IeeeDriveMachine, MissingRomsAreReportedAndIecDrivesRun)
{
    EXPECT_EXIT(missing_roms_and_an_iec_drive(), ::testing::ExitedWithCode(0), "");
}

void an_8050_behind_the_forwarders(void)
{
    const fs::path rom = own_rom("ieee_jobs.bin");
    CHECK(start_drives({ { "DosName1541", own_rom("drive_count.bin") }, { "DosName1001", rom } }) == 0,
          "drive_init failed");
    CHECK(machine_drive_rom_check_loaded(DRIVE_TYPE_8050) == 0 && machine_drive_rom_check_loaded(DRIVE_TYPE_2031) < 0,
          "ROM checks");
    uint8_t byte = 0;
    CHECK(machine_drive_rom_read(DRIVE_TYPE_8050, 0xc000, &byte) == 0 && byte == 0x78, "$C000 of an 8050: %02x",
          byte);
    CHECK(machine_drive_rom_read(DRIVE_TYPE_8250, 0xfffc, &byte) == 0 && byte == 0x00, "$FFFC of an 8250");

    // Unit 8 an enabled 8050, as a drive snapshot leaves it; the ROM's jobs find no disk.
    drive_context_t *drv = drive_context[0];
    drv->drive->type = DRIVE_TYPE_8050;
    machine_drive_rom_setup_image(0);
    drivesync_clock_frequency(DRIVE_TYPE_8050, drv->drive);
    drivesync_build_table(drv);
    drivecpu_init(drv, DRIVE_TYPE_8050);
    uint8_t *ram = drv->cpud->ram;
    for (int i = 0; i < 40 && ram[0x14] != 4; i++) {
        run_unit(drv, 10000);
    }
    CHECK(ram[0x14] == 4, "the DOS's steps: %d", ram[0x14]);
    CHECK(ram[0x10] == FDC_ERR_DRIVE && ram[0x12] == FDC_ERR_DRIVE, "jobs without a disk: %02x %02x", ram[0x10],
          ram[0x12]);
    CHECK(fdc_status(0).state == FDC_RUN && fdc_status(0).drive_type == DRIVE_TYPE_8050, "the controller");
    // Back to a 1541: the controller stops.
    drv->drive->type = DRIVE_TYPE_1541;
    machine_drive_rom_setup_image(0);
    drivecpu_init(drv, DRIVE_TYPE_1541);
    run_unit(drv, 1000);
    CHECK(fdc_status(0).state == FDC_UNUSED, "the controller still runs");
    _exit(0);
}

TEST(IeeeDriveMachine, An8050RunsBehindTheForwarders)
{
    EXPECT_EXIT(an_8050_behind_the_forwarders(), ::testing::ExitedWithCode(0), "");
}

} // namespace
