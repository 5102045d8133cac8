// A 1581 in the drive core with the IEC family's glue, as the machine starts it: its CIA
// and WD1770 in the unit's map, a D81 attached through the machine's drive families, a
// drive program reading and writing sectors, the disk-change sensor, the drive's end of
// the IEC lines seen by the computer, the ATN edge on the CIA, and the chips of a 1571 in
// their places once the unit's type changes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "drive/drivesync.h"
#include "drive/iecdrive.h"
#include "drive/iec/iecbus.h"
#include "drive/wd1770.h"
#include "framework/lib.h"
#include "framework/resources.h"
#include "framework/snapshot.h"
#include "framework/sysfile.h"
#include "chips/ciacore.h"
#include "machine/iecbus/c64iec.h"
#include "machine/machine.h"
#include "machine/maincpu.h"
#include "media/diskimage/diskimage.h"
#include "system/sys.h"
#include "support/logcapture.h"
#include "support/tempdir.h"

namespace fs = std::filesystem;

namespace {

uint8_t stamp(unsigned int t, unsigned int s, unsigned int i)
{
    return static_cast<uint8_t>(t * 5 + s * 11 + i);
}

void write_file(const fs::path &p, const std::vector<uint8_t> &data)
{
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char *>(data.data()), static_cast<std::streamsize>(data.size()));
}

// A 32 KB DOS ROM that only waits: its reset vector points at a jump to itself.
std::vector<uint8_t> file_bytes(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The unit's chip modules in a snapshot file of their own; 0, or -1.
int write_chips(const fs::path &p)
{
    snapshot_t *s = snapshot_create(p.c_str(), 1, 0, "C64DTV");
    if (s == nullptr) {
        return -1;
    }
    const int rc = iecdrive_snapshot_write(drive_context[0], s);
    snapshot_close(s);
    return rc;
}

int read_chips(const fs::path &p)
{
    uint8_t major, minor;
    snapshot_t *s = snapshot_open(p.c_str(), &major, &minor, "C64DTV");
    if (s == nullptr) {
        return -1;
    }
    const int rc = iecdrive_snapshot_read(drive_context[0], s);
    snapshot_close(s);
    return rc;
}

std::vector<uint8_t> waiting_rom()
{
    std::vector<uint8_t> rom(0x8000, 0xea);
    rom[0] = 0x4c;  // $8000: JMP $8000
    rom[1] = 0x00;
    rom[2] = 0x80;
    rom[0x7ffc] = 0x00;
    rom[0x7ffd] = 0x80;
    return rom;
}

bool logged_on(const std::string &log, const std::string &text)
{
    for (const std::string &line : log_lines) {
        if (line.find(log) != std::string::npos && line.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

class Drive1581 : public ::testing::Test {
protected:
    temp_dir scratch;
    drive_context_t *drv = drive_context[0];
    disk_image_t *image = nullptr;

    // The drive core started (once per process) as the machine's set-up does, with the
    // waiting ROM as the 1571's and the 1581's; unit 8 a 1581 fresh from its reset.
    void SetUp() override
    {
        static bool started = false;
        if (!started) {
            start();
            started = true;
        }
        ASSERT_EQ(resources_set_int("Drive8Type", 0), 0);
        ASSERT_EQ(resources_set_int("Drive8Type", 1581), 0);
        ASSERT_TRUE(drv->drive->enabled);
        run(100);  // the reset the type change asked for
    }

    static void start()
    {
        static temp_dir files;
        setenv("XDG_DATA_HOME", (files / "data").c_str(), 1);
        sys_set_debug_hook(log_capture);
        resources_init("C64DTV");
        sysfile_init("C64DTV");
        machine_drive_register_hooks();
        c64iec_init();
        iecbus_init();
        drive_setup_context();
        ASSERT_EQ(drive_resources_init(), 0);
        ASSERT_EQ(resources_set_defaults(), 0);
        write_file(files / "dos.bin", waiting_rom());
        for (const char *name : { "DosName1541", "DosName1541ii", "DosName1570" }) {
            ASSERT_EQ(resources_set_string(name, (files / "missing.bin").c_str()), 0);
        }
        for (const char *name : { "DosName1571", "DosName1581" }) {
            ASSERT_EQ(resources_set_string(name, (files / "dos.bin").c_str()), 0);
        }
        drivecpu_early_init_all();
        drivesync_set_machine_clock(985248);
        ASSERT_EQ(drive_init(), 0);
    }

    void TearDown() override
    {
        if (image != nullptr) {
            machine_drive_image_detach(image, 8);
            disk_image_close(image);
            disk_image_media_destroy(image);
            disk_image_destroy(image);
        }
    }

    void attach_d81()
    {
        const std::string name = (scratch / "disk.d81").string();
        ASSERT_EQ(disk_image_create(name.c_str(), DISK_IMAGE_TYPE_D81), 0);
        image = disk_image_new();
        image->device = DISK_IMAGE_DEVICE_FS;
        disk_image_media_create(image);
        disk_image_name_set(image, lib_strdup(name.c_str()));
        ASSERT_EQ(disk_image_open(image), 0);
        uint8_t sector[256];
        for (unsigned int t = 1; t <= 80; t++) {
            for (unsigned int s = 0; s < 40; s++) {
                for (unsigned int i = 0; i < 256; i++) {
                    sector[i] = stamp(t, s, i);
                }
                ASSERT_EQ(disk_image_write_sector(image, sector, t, s), 0);
            }
        }
        ASSERT_EQ(machine_drive_image_attach(image, 8), 0);
    }

    static void run(CLOCK cycles)
    {
        maincpu_clk += cycles;
        drivecpu_execute(drive_context[0], maincpu_clk);
    }

    uint8_t peek(uint16_t address) { return drivecpu_bank_read(0, address, drv); }
    void poke(uint16_t address, uint8_t value) { drivecpu_bank_write(0, address, value, drv); }

    // The drive program of tests/roms/drive1581_sectors.a in the unit's RAM, run until it
    // ends; true when it did.
    bool run_program(int side, uint8_t track, uint8_t sector, uint8_t cmd)
    {
        std::ifstream in(fs::path(SORREL_BUILD_DIR) / "roms" / "drive1581_sectors.bin", std::ios::binary);
        const std::vector<uint8_t> program((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_FALSE(program.empty());
        for (size_t i = 0; i < program.size(); i++) {
            poke(static_cast<uint16_t>(0x0500 + i), program[i]);
        }
        poke(0x07f0, static_cast<uint8_t>(side));
        poke(0x07f1, track);
        poke(0x07f2, sector);
        poke(0x07f3, cmd);
        drv->cpu->regs.pc = 0x0500;
        for (int i = 0; i < 100; i++) {
            run(2000);
            const uint16_t pc = static_cast<uint16_t>(drv->cpu->regs.pc);
            if (peek(pc) == 0x4c && peek(pc + 1) == (pc & 0xff) && peek(pc + 2) == pc >> 8 && pc >= 0x0500) {
                return true;
            }
        }
        return false;
    }
};

TEST_F(Drive1581, TheUnitsChipsReadAndWriteTheAttachedDisk)
{
    log_lines.clear();
    attach_d81();
    EXPECT_TRUE(logged_on("WD1770:", "Unit 8: D81 disk image attached:"));

    // The disk-change sensor on the CIA's port A bit 7 (inputs) until the disk has settled.
    poke(0x4002, 0x41);
    EXPECT_EQ(peek(0x4000) & 0x80, 0);
    run(1900000);  // main cycles: a little more drive time than the window
    EXPECT_EQ(peek(0x4000) & 0x98, 0x80);  // a disk, unit index 0

    ASSERT_TRUE(run_program(1, 9, 10, 0x88));
    for (unsigned int i = 0; i < 512; i++) {
        ASSERT_EQ(peek(static_cast<uint16_t>(0x0800 + i)), stamp(10, 38 + i / 256, i % 256)) << i;
    }
    for (unsigned int i = 0; i < 512; i++) {
        poke(static_cast<uint16_t>(0x0800 + i), static_cast<uint8_t>(i));
    }
    ASSERT_TRUE(run_program(0, 0, 4, 0xa8));
    EXPECT_EQ(peek(0x07f4) & (WD1770_ST_RECORD_NOT_FOUND | WD1770_ST_WRITE_PROTECT), 0);
    uint8_t back[256];
    ASSERT_EQ(disk_image_read_sector(image, back, 1, 7), 0);
    EXPECT_EQ(back[0], 0);
    EXPECT_EQ(back[255], 255);
}

TEST_F(Drive1581, ItsEndOfTheIecLinesAndTheAtnEdge)
{
    iecbus_t *bus = iecbus_get();
    poke(0x4003, 0x3a);
    poke(0x4001, 0x02);  // DATA out
    EXPECT_EQ(bus->cpu_port & 0xc0, 0x40);
    poke(0x4001, 0x08);  // CLK out
    EXPECT_EQ(bus->cpu_port & 0xc0, 0x80);
    poke(0x4001, 0x00);
    EXPECT_EQ(bus->cpu_port & 0xc0, 0xc0);

    // ATN pulled by the computer: FLAG on the CIA, and with the acknowledge set DATA goes low.
    peek(0x400d);
    poke(0x4001, 0x10);
    EXPECT_EQ(bus->cpu_port & 0x80, 0x80);
    iecbus_status_set(IECBUS_STATUS_TRUEDRIVE, 0, 1);
    iecbus_cpu_write(0x30, maincpu_clk);  // ATN low, CLK and DATA released
    EXPECT_EQ(peek(0x400d) & CIA_IM_FLG, CIA_IM_FLG);
    EXPECT_EQ(bus->cpu_port & 0x80, 0x00);
    EXPECT_EQ(peek(0x4001) & 0x80, 0x80);  // ATN in
    iecbus_cpu_write(0x38, maincpu_clk);
    EXPECT_EQ(peek(0x400d) & CIA_IM_FLG, 0);  // only the falling edge
    EXPECT_EQ(bus->cpu_port & 0x80, 0x80);
}

TEST_F(Drive1581, ASnapshotOfTheChipsRestoresThePortsEffects)
{
    iecbus_t *bus = iecbus_get();
    poke(0x4002, 0x41);
    poke(0x4000, 0x41);  // LED on, side 1
    poke(0x4003, 0x3a);
    poke(0x4001, 0x02);  // DATA out
    poke(0x4004, 0x34);
    poke(0x4005, 0x12);
    const fs::path first = scratch / "first.ksf", second = scratch / "second.ksf";
    ASSERT_EQ(write_chips(first), 0);

    poke(0x4000, 0x00);
    poke(0x4001, 0x00);
    poke(0x4004, 0x00);
    poke(0x4005, 0x00);
    ASSERT_EQ(drv->drive->led_status, 0);
    ASSERT_EQ(wd1770_get(0)->side, 0);
    ASSERT_EQ(bus->cpu_port & 0x80, 0x80);

    ASSERT_EQ(read_chips(first), 0);
    EXPECT_EQ(drv->drive->led_status, 1);
    EXPECT_EQ(wd1770_get(0)->side, 1);
    EXPECT_EQ(bus->cpu_port & 0x80, 0x00);  // the drive holds DATA again
    ASSERT_EQ(write_chips(second), 0);
    EXPECT_EQ(file_bytes(first), file_bytes(second));

    // A 1571 looks for its own CIA's module.
    ASSERT_EQ(resources_set_int("Drive8Type", 1571), 0);
    run(100);
    EXPECT_EQ(read_chips(first), -1);
}

TEST_F(Drive1581, A1571HasTheChipsElsewhere)
{
    // The 1581's CIA at $4000 with the WD1770 at $6000.
    poke(0x6001, 0x21);
    EXPECT_EQ(peek(0x6001), 0x21);
    EXPECT_TRUE(drv->cia1581->enabled);

    ASSERT_EQ(resources_set_int("Drive8Type", 1571), 0);
    run(100);
    EXPECT_FALSE(drv->cia1581->enabled);
    EXPECT_TRUE(drv->cia1571->enabled);
    EXPECT_EQ(peek(0x2001), 0);  // the reset cleared the registers
    poke(0x2001, 0x17);
    EXPECT_EQ(peek(0x2001), 0x17);
    EXPECT_EQ(peek(0x3001), 0x30);  // open bus
    poke(0x7c02, 0xf0);             // the CIA's DDRA, at its last mirror
    poke(0x4000, 0x05);
    EXPECT_EQ(peek(0x4000), 0x0f);  // ORA in the outputs, inputs released
}

} // namespace
