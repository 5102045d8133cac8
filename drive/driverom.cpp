// The drives' DOS ROMs as the core sees them: loading every family's images along the
// system-file path, the message when there is none at all, and the patches of the DOS idle
// loops that the drive CPU's idle traps stand in for. Also what the families share of their
// images (driverom.h): the loader, the copies into the units, the check and the setters.
#include "drive/driverom.h"

#include <cstring>
#include <initializer_list>
#include <vector>

#include "framework/lib.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "framework/sysfile.h"
#include "framework/util.h"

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

// ---- The families' images ----------------------------------------------------------------------

// A shorter image ends at the buffer's end: it is read into a cleared buffer, so that
// nothing of an earlier, longer image stays in front of it, and a failed load leaves the
// image that was there.
int driverom_load(driverom_image_t *rom)
{
    if (!drive_rom_load_enabled) {
        return 0;
    }
    const driverom_family_t *family = rom->family;
    if (*family->log == LOG_ERR) {
        *family->log = log_open(family->log_name);
    }
    const char *name = nullptr;
    resources_get_string(rom->setting, &name);
    std::vector<uint8_t> fresh(static_cast<size_t>(rom->max_size), 0);
    const int n = sysfile_load(name != nullptr ? name : "", fresh.data(), rom->min_size, rom->max_size);
    if (n < 0) {
        log_error(*family->log, "%s ROM image not found.  Hardware-level %s emulation is not available.", rom->label,
                  rom->types);
        rom->size = 0;
        return -1;
    }
    std::memcpy(rom->image, fresh.data(), fresh.size());
    rom->size = n;
    rom->loaded = 1;
    if (family->after_load != nullptr) {
        family->after_load(rom);
    }
    for (drive_context_t *drv : drive_context) {
        if (family->image_of_type(drv->drive->type) == rom) {
            driverom_setup_image(family, drv->drive);
        }
    }
    return 0;
}

int driverom_load_all(const driverom_family_t *family)
{
    int result = 0;
    for (int i = 0; i < family->count; i++) {
        result = driverom_load(&family->images[i]);
    }
    return result;
}

void driverom_setup_image(const driverom_family_t *family, drive_t *drive)
{
    if (!drive_initialised) {
        return;
    }
    if (const driverom_image_t *rom = family->image_of_type(drive->type)) {
        family->copy(drive, rom);
    }
}

// Until the ROM images have been looked for, every family type counts as loaded, so that a
// type set at start-up is kept.
int driverom_check_loaded(const driverom_family_t *family, unsigned int type)
{
    if (type == DRIVE_TYPE_NONE) {
        return 0;
    }
    int loaded = 0;
    if (type == DRIVE_TYPE_ANY) {
        for (int i = 0; i < family->count; i++) {
            loaded |= family->images[i].loaded;
        }
    } else {
        const driverom_image_t *rom = family->image_of_type(type);
        if (rom == nullptr) {
            return -1;
        }
        loaded = rom->loaded;
    }
    if (loaded) {
        return 0;
    }
    return drive_rom_load_enabled ? -1 : 0;
}

int driverom_set_name(const char *name, void *param)
{
    driverom_image_t *rom = static_cast<driverom_image_t *>(param);
    if (util_string_set(&rom->name, name != nullptr ? name : "") < 0) {
        return 0;
    }
    return driverom_load(rom);
}

int driverom_set_romset(int value, void *param)
{
    static_cast<driverom_image_t *>(param)->romset = value;
    return 0;
}

void driverom_free_names(const driverom_family_t *family)
{
    for (int i = 0; i < family->count; i++) {
        lib_free(family->images[i].name);
        family->images[i].name = nullptr;
    }
}
