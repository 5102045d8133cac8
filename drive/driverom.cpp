// The drives' DOS ROMs as the core sees them: loading every family's images along the
// system-file path, the message when there is none at all, and the patches of the DOS idle
// loops that the drive CPU's idle traps stand in for.
#include "drive/drive.h"

#include <initializer_list>

#include "framework/log.h"

namespace {

log_t driverom_log = LOG_ERR;

// A byte of the unit's ROM copy by its drive address.
uint8_t &rom_byte(drive_t *drive, uint16_t address)
{
    return drive->rom[address & 0x7fff];
}

} // namespace

void driverom_init(void)
{
    if (driverom_log == LOG_ERR) {
        driverom_log = log_open("DriveROM");
    }
}

// The families load nothing until this enables them, so that a ROM name set before start-up
// is only stored.
int driverom_load_images(void)
{
    const drive_machine_hooks_t *m = drive_machine_hooks();
    drive_rom_load_enabled = 1;
    if (m->drive_rom_load != nullptr) {
        m->drive_rom_load();
    }
    if (m->drive_rom_check_loaded == nullptr || m->drive_rom_check_loaded(DRIVE_TYPE_ANY) < 0) {
        log_error(driverom_log, "No ROM image found at all!  Hardware-level emulation is not available.");
        return -1;
    }
    return 0;
}

// The bytes replaced are kept, so that the idle method setter can put them back when the
// method leaves 2. The 1581's patch does not depend on the method.
void driverom_initialize_traps(drive_t *drive)
{
    switch (drive->type) {
    case DRIVE_TYPE_1541:
    case DRIVE_TYPE_1541II: {
        const uint16_t nops[4] = { 0xeae4, 0xeae5, 0xeae8, 0xeae9 };
        for (int i = 0; i < 4; i++) {
            drive->idle_saved[4 + i] = rom_byte(drive, nops[i]);
        }
        drive->idle_saved[0] = rom_byte(drive, 0xec9b);
        if (drive->idle_method == 2) {
            for (uint16_t a : nops) {
                rom_byte(drive, a) = 0xea;
            }
            rom_byte(drive, 0xec9b) = 0x00;
        }
        break;
    }
    case DRIVE_TYPE_1551: {
        drive->idle_saved[4] = rom_byte(drive, 0xe9f4);
        drive->idle_saved[5] = rom_byte(drive, 0xe9f5);
        const uint16_t saved[4] = { 0xeabf, 0xeac0, 0xead0, 0xead9 };
        for (int i = 0; i < 4; i++) {
            drive->idle_saved[i] = rom_byte(drive, saved[i]);
        }
        if (drive->idle_method == 2) {
            for (uint16_t a : { 0xe9f4, 0xe9f5, 0xeabf, 0xeac0 }) {
                rom_byte(drive, a) = 0xea;
            }
            rom_byte(drive, 0xead0) = 0x08;
            rom_byte(drive, 0xead9) = 0x00;
        }
        break;
    }
    case DRIVE_TYPE_1581:
        rom_byte(drive, 0xaf6f) = 0x4c;  // JMP $AFCA
        rom_byte(drive, 0xaf70) = 0xca;
        rom_byte(drive, 0xaf71) = 0xaf;
        rom_byte(drive, 0xdaee) = 0x00;
        break;
    default:
        break;
    }
}
