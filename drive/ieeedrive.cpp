// The IEEE-488 drive family: its DOS ROM names and ROM-set flags, the ROM images, the
// chips of a unit and their lines on the IEEE-488 bus, the family's memory map, its
// snapshot modules and the disk images of its floppy controller.
#include "drive/ieeedrive.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "drive/drivecpu.h"
#include "drive/drivemem.h"
#include "drive/driverom.h"
#include "drive/ieee/fdc.h"
#include "drive/ieee/ieee488.h"
#include "drive/ieee/riot1d.h"
#include "drive/ieee/riot2d.h"
#include "drive/ieee/via1d2031.h"
#include "drive/via2d.h"
#include "framework/cmdline.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "framework/translate_ids.h"
#include "chips/riotcore.h"
#include "chips/viacore.h"

namespace {

// Five images serve seven drive types, as the last one is shared by three of them.
constexpr int NUM_ROMS = 5;  // 2031, 2040, 3040, 4040, 1001 (also 8050 and 8250)

// LOG_ERR doubles as the mark for "not opened yet", which ieeedrive_init tests.
log_t ieeedrive_rom_log = LOG_ERR;

// The DOS ROMs, each of exactly its size and ending at the drive's $FFFF.
uint8_t rom_2031[0x4000], rom_2040[0x2000], rom_3040[0x3000], rom_4040[0x3000], rom_1001[0x4000];
// Declared ahead of its definition because the image table and the family refer to each other.
extern const driverom_family_t family;
// The order is fixed: rom_of_type, the resource tables and their setter arguments all pick entries
// by index, so a new image belongs at the end or needs each of them adjusted.
driverom_image_t roms[NUM_ROMS] = {
    { &family, "2031", "2031", "DosName2031", 0x4000, 0x4000, rom_2031, 0, 0, nullptr, 0 },
    { &family, "2040", "2040", "DosName2040", 0x2000, 0x2000, rom_2040, 0, 0, nullptr, 0 },
    { &family, "3040", "3040", "DosName3040", 0x3000, 0x3000, rom_3040, 0, 0, nullptr, 0 },
    { &family, "4040", "4040", "DosName4040", 0x3000, 0x3000, rom_4040, 0, 0, nullptr, 0 },
    { &family, "1001", "1001/8050/8250", "DosName1001", 0x4000, 0x4000, rom_1001, 0, 0, nullptr, 0 },
};

// Types outside this family give nullptr, which callers take as "no ROM here".
driverom_image_t *rom_of_type(unsigned int type)
{
    switch (type) {
    case DRIVE_TYPE_2031: return &roms[0];
    case DRIVE_TYPE_2040: return &roms[1];
    case DRIVE_TYPE_3040: return &roms[2];
    case DRIVE_TYPE_4040: return &roms[3];
    case DRIVE_TYPE_1001:
    case DRIVE_TYPE_8050:
    case DRIVE_TYPE_8250: return &roms[4];
    default: return nullptr;
    }
}

// Where the drive sees an image.
unsigned int rom_start(const driverom_image_t *rom)
{
    // Images end at $FFFF, so the size alone gives the start: $4000 bytes start at $C000, $3000 at
    // $D000 and $2000 at $E000.
    return 0x10000u - static_cast<unsigned int>(rom->max_size);
}

void copy_image(drive_t *drive, const driverom_image_t *rom)
{
    // The drive's ROM buffer stands for $8000-$FFFF, hence the mask. A $3000-byte image starts at
    // $D000, goes to offset $5000 and ends exactly at offset $8000.
    std::memcpy(drive->rom + (rom_start(rom) & 0x7fff), rom->image, static_cast<size_t>(rom->max_size));
}

// The shared driverom functions work on this family through this table alone; it has no step to
// run after loading.
const driverom_family_t family = {
    .log_name = "IEEEDriveROM",
    .log = &ieeedrive_rom_log,
    .images = roms,
    .count = NUM_ROMS,
    .image_of_type = rom_of_type,
    .copy = copy_image,
    .after_load = nullptr,
};

// Each entry ties a name to its image twice, as the place of the value and as the setter's
// argument; both must use the same index.
const resource_string_t name_resources[] = {
    { "DosName2031", "dos2031", RESOURCE_EVENT_NONE, nullptr, &roms[0].name, driverom_set_name, &roms[0] },
    { "DosName2040", "dos2040", RESOURCE_EVENT_NONE, nullptr, &roms[1].name, driverom_set_name, &roms[1] },
    { "DosName3040", "dos3040", RESOURCE_EVENT_NONE, nullptr, &roms[2].name, driverom_set_name, &roms[2] },
    { "DosName4040", "dos4040", RESOURCE_EVENT_NONE, nullptr, &roms[3].name, driverom_set_name, &roms[3] },
    { "DosName1001", "dos1001", RESOURCE_EVENT_NONE, nullptr, &roms[4].name, driverom_set_name, &roms[4] },
    RESOURCE_STRING_LIST_END
};

// These are the integer counterparts of the names above, with the same pairing of value and setter
// argument by index.
const resource_int_t romset_resources[] = {
    { "RomsetDosName2031", 0, RESOURCE_EVENT_NONE, 0, &roms[0].romset, driverom_set_romset, &roms[0] },
    { "RomsetDosName2040", 0, RESOURCE_EVENT_NONE, 0, &roms[1].romset, driverom_set_romset, &roms[1] },
    { "RomsetDosName3040", 0, RESOURCE_EVENT_NONE, 0, &roms[2].romset, driverom_set_romset, &roms[2] },
    { "RomsetDosName4040", 0, RESOURCE_EVENT_NONE, 0, &roms[3].romset, driverom_set_romset, &roms[3] },
    { "RomsetDosName1001", 0, RESOURCE_EVENT_NONE, 0, &roms[4].romset, driverom_set_romset, &roms[4] },
    RESOURCE_INT_LIST_END
};

// Each option takes one argument and just sets the resource named in its row, so that name must
// match an entry of name_resources.
const cmdline_option_t rom_options[] = {
    { "-dos2031", SET_RESOURCE, 1, nullptr, nullptr, "DosName2031", nullptr, IDCLS_P_NAME,
      IDCLS_SPECIFY_NAME_OF_2031_DOS_ROM_IMAGE },
    { "-dos2040", SET_RESOURCE, 1, nullptr, nullptr, "DosName2040", nullptr, IDCLS_P_NAME,
      IDCLS_SPECIFY_NAME_OF_2040_DOS_ROM_IMAGE },
    { "-dos3040", SET_RESOURCE, 1, nullptr, nullptr, "DosName3040", nullptr, IDCLS_P_NAME,
      IDCLS_SPECIFY_NAME_OF_3040_DOS_ROM_IMAGE },
    { "-dos4040", SET_RESOURCE, 1, nullptr, nullptr, "DosName4040", nullptr, IDCLS_P_NAME,
      IDCLS_SPECIFY_NAME_OF_4040_DOS_ROM_IMAGE },
    { "-dos1001", SET_RESOURCE, 1, nullptr, nullptr, "DosName1001", nullptr, IDCLS_P_NAME,
      IDCLS_SPECIFY_NAME_OF_1001_8050_8250_DOS_ROM_IMAGE },
    CMDLINE_LIST_END
};

} // namespace

// The five ROM names, then their ROM-set flags.
int ieeedrive_resources_init(void)
{
    // A failure here returns before the ROM-set flags are registered.
    if (resources_register_string(name_resources) < 0) {
        return -1;
    }
    return resources_register_int(romset_resources);
}

void ieeedrive_resources_shutdown(void)
{
    driverom_free_names(&family);
}

int ieeedrive_cmdline_options_init(void)
{
    return cmdline_register_options(rom_options);
}

// ---- Line drivers on the IEEE-488 bus ------------------------------------------------------------

namespace {

// Pulling adds the unit's bit to the line's set; releasing keeps all other bits. For unit 8 the
// bit is 4 and the mask $FB, so a line that another participant still pulls stays low. The cast is
// needed because the complement is computed as an int.
void ieeedrive_drv0_eoi(int pulled) { pulled ? set_eoi(IEEE488_DRV0) : clr_eoi(static_cast<uint8_t>(~IEEE488_DRV0)); }
void ieeedrive_drv0_dav(int pulled) { pulled ? set_dav(IEEE488_DRV0) : clr_dav(static_cast<uint8_t>(~IEEE488_DRV0)); }
void ieeedrive_drv0_ndac(int pulled)
{
    pulled ? set_ndac(IEEE488_DRV0) : clr_ndac(static_cast<uint8_t>(~IEEE488_DRV0));
}
void ieeedrive_drv0_nrfd(int pulled)
{
    pulled ? set_nrfd(IEEE488_DRV0) : clr_nrfd(static_cast<uint8_t>(~IEEE488_DRV0));
}
// The same for the second participant, with bit 8 and mask $F7. Units 9 to 11 share this one bit
// and one data byte.
void ieeedrive_drv1_eoi(int pulled) { pulled ? set_eoi(IEEE488_DRV1) : clr_eoi(static_cast<uint8_t>(~IEEE488_DRV1)); }
void ieeedrive_drv1_dav(int pulled) { pulled ? set_dav(IEEE488_DRV1) : clr_dav(static_cast<uint8_t>(~IEEE488_DRV1)); }
void ieeedrive_drv1_ndac(int pulled)
{
    pulled ? set_ndac(IEEE488_DRV1) : clr_ndac(static_cast<uint8_t>(~IEEE488_DRV1));
}
void ieeedrive_drv1_nrfd(int pulled)
{
    pulled ? set_nrfd(IEEE488_DRV1) : clr_nrfd(static_cast<uint8_t>(~IEEE488_DRV1));
}

// There is no entry for ATN, which the drives only read.
const drive_parallel_funcs_t drv0_lines = {
    .parallel_set_bus = drv0_set_bus,
    .parallel_set_eoi = ieeedrive_drv0_eoi,
    .parallel_set_dav = ieeedrive_drv0_dav,
    .parallel_set_ndac = ieeedrive_drv0_ndac,
    .parallel_set_nrfd = ieeedrive_drv0_nrfd,
};

const drive_parallel_funcs_t drv1_lines = {
    .parallel_set_bus = drv1_set_bus,
    .parallel_set_eoi = ieeedrive_drv1_eoi,
    .parallel_set_dav = ieeedrive_drv1_dav,
    .parallel_set_ndac = ieeedrive_drv1_ndac,
    .parallel_set_nrfd = ieeedrive_drv1_nrfd,
};

// True for the types with the emulated floppy controller; they use the two RIOTs where the 2031
// uses VIA1.
bool is_job_code(unsigned int type)
{
    return drive_check_fdc(type) != 0;
}

// ---- Memory handlers ------------------------------------------------------------------------------

uint8_t read_ram_2k(drive_context_t *drv, uint16_t address) { return drv->cpud->ram[address & 0x7ff]; }
// The mask folds the address into 2 KB, so the copies at $2000, $4000 and $6000 reach the same
// bytes: $2005 is RAM offset 5.
void store_ram_2k(drive_context_t *drv, uint16_t address, uint8_t value) { drv->cpud->ram[address & 0x7ff] = value; }
// Only the low address byte counts, so $0180 and $0080 are the same cell.
uint8_t read_zero(drive_context_t *drv, uint16_t address) { return drv->cpud->ram[address & 0xff]; }
void store_zero(drive_context_t *drv, uint16_t address, uint8_t value) { drv->cpud->ram[address & 0xff] = value; }

// The shared RAM: four 1 KB blocks at $1000, $2000, $3000 and $4000, each repeated through
// its 4 KB, at RAM offsets 256, 256 + $400, ...
unsigned int shared_offset(unsigned int address)
{
    // Address bits 12 to 14 move down to bits 10 to 12 and pick the block, while bits 10 and 11
    // are dropped, which makes the repeats. For $2345 this gives $800 | $345 = $B45, less $400 is
    // $745, plus $100 is offset $845. The last address, $4FFF, gives $10FF. Addresses below $1000
    // must not come here, as the subtraction would wrap.
    return 0x100 + ((((address >> 2) & 0x1c00) | (address & 0x3ff)) - 0x400);
}

uint8_t read_shared(drive_context_t *drv, uint16_t address) { return drv->cpud->ram[shared_offset(address)]; }
void store_shared(drive_context_t *drv, uint16_t address, uint8_t value)
{
    drv->cpud->ram[shared_offset(address)] = value;
}

// A type without a ROM gives $100, one past the last page, so a range from here up to $100 is
// empty.
uint16_t rom_first_page(unsigned int type)
{
    const driverom_image_t *r = rom_of_type(type);
    return r != nullptr ? static_cast<uint16_t>(rom_start(r) >> 8) : 0x100;
}

} // namespace

// ---- Chips ----------------------------------------------------------------------------------------

void ieeedrive_setup_context(drive_context_t *drv)
{
    // The table is copied into the unit's own structure. The chips look the drivers up there at
    // each port write, so this decides which participant they act as.
    if (drv->parallel != nullptr) {
        *drv->parallel = drv->unit == 0 ? drv0_lines : drv1_lines;
    }
    // Every unit gets all three chips whatever its type; ieeedrive_reset later chooses which of
    // them run.
    via1d2031_setup_context(drv);
    riot1d_setup_context(drv);
    riot2d_setup_context(drv);
}

void ieeedrive_init(drive_context_t *drv)
{
    // The log is shared by all units, so the first one to get here opens it and the others find it
    // open.
    if (ieeedrive_rom_log == LOG_ERR) {
        ieeedrive_rom_log = log_open("IEEEDriveROM");
    }
    // The chip contexts must already exist from ieeedrive_setup_context, as these calls use them
    // without creating them.
    via1d2031_init(drv);
    fdc_init(drv);
    riot1d_init(drv);
    riot2d_init(drv);
}

void ieeedrive_reset(drive_context_t *drv)
{
    // The type is read afresh at each reset. A changed drive type therefore takes effect here,
    // with the old type's chips disabled and the new type's reset.
    const unsigned int type = drv->drive->type;
    if (drv->via1d2031 != nullptr) {
        if (type == DRIVE_TYPE_2031) {
            viacore_reset(drv->via1d2031);
        } else {
            viacore_disable(drv->via1d2031);
        }
    }
    // The controller gets the type as an argument and is called for every type, unlike the chips,
    // which are sorted here.
    fdc_reset(drv->unit, type);
    for (riot_context_t *riot : { drv->riot1, drv->riot2 }) {
        // A chip may be absent, for instance after ieeedrive_shutdown has cleared its pointer.
        if (riot == nullptr) {
            continue;
        }
        if (is_job_code(type)) {
            riotcore_reset(riot);
        } else {
            riotcore_disable(riot);
        }
    }
}

void ieeedrive_shutdown(drive_context_t *drv)
{
    if (drv->via1d2031 != nullptr) {
        viacore_shutdown(drv->via1d2031);
        // Clearing the pointer makes a second shutdown harmless and lets ieeedrive_reset skip the
        // chip. The same holds for both RIOTs below.
        drv->via1d2031 = nullptr;
    }
    if (drv->riot1 != nullptr) {
        riotcore_shutdown(drv->riot1);
        drv->riot1 = nullptr;
    }
    if (drv->riot2 != nullptr) {
        riotcore_shutdown(drv->riot2);
        drv->riot2 = nullptr;
    }
}

// ---- Memory map -----------------------------------------------------------------------------------

// 2031: 2 KB of RAM with three copies, VIA1 at $1800, VIA2 (the disk controller the IEC
// family's drives have too) at $1C00, the ROM at $C000. Job-code drives: page 0 twice in each group of four
// pages below $1000 beside the two RIOTs, the shared RAM at $1000-$4FFF, the ROM at the
// type's start.
void ieeedrive_mem_init(drive_context_t *drv, unsigned int type)
{
    drivecpu_data_t *cpud = drv->cpud;
    uint8_t *ram = cpud->ram;
    if (type == DRIVE_TYPE_2031) {
        // The 2031 has a real page 1, so its stack lies in the second 256 bytes of RAM.
        drv->cpu->stack_page = ram + 0x100;
        // Page ranges exclude their end: base $20 covers pages $20 to $27, that is $2000-$27FF.
        // All four ranges point at the same RAM.
        for (unsigned int base : { 0x00u, 0x20u, 0x40u, 0x60u }) {
            drivemem_set_func(cpud, base, base + 0x08, read_ram_2k, store_ram_2k);
            drivemem_set_direct(cpud, base, base + 0x08, ram, true);
        }
        // The chip pages get handlers but no direct pointer, since an access has to go through the
        // chip.
        drivemem_set_func(cpud, 0x18, 0x1c, via1d2031_read, via1d2031_store);
        drivemem_set_func(cpud, 0x1c, 0x20, via2d_read, via2d_store);
    } else if (is_job_code(type)) {
        // Page 1 is page 0 again on these drives, so the stack shares its 256 bytes with zero
        // page.
        drv->cpu->stack_page = ram;
        for (unsigned int group = 0x00; group < 0x10; group += 4) {
            drivemem_set_func(cpud, group, group + 2, read_zero, store_zero);
            // Two calls, because one range over both pages would run on into the next 256 bytes of
            // RAM, where the shared blocks begin, instead of repeating page 0.
            drivemem_set_direct(cpud, group, group + 1, ram, true);
            drivemem_set_direct(cpud, group + 1, group + 2, ram, true);
            // Both RIOTs share these two pages, and the handler picks the chip by address bit 7.
            drivemem_set_func(cpud, group + 2, group + 4, riot_drive_read, riot_drive_store);
        }
        drivemem_set_func(cpud, 0x10, 0x50, read_shared, store_shared);
        for (unsigned int page = 0x10; page < 0x50; page++) {
            // Mapped page by page because the offset jumps back after every fourth page: $1000 is
            // at $100, $1300 at $400 and $1400 at $100 again.
            drivemem_set_direct(cpud, page, page + 1, ram + shared_offset(page << 8), true);
        }
    } else {
        // Types of other families leave the map as it is, including the ROM pages.
        return;
    }
    const unsigned int first = rom_first_page(type);
    drivemem_set_func(cpud, first, 0x100, drivemem_read_rom, nullptr);
    // The same folding as in copy_image, so the map points at the bytes placed there: first page
    // $D0 becomes offset $5000. There is no store handler for these pages.
    drivemem_set_direct(cpud, first, 0x100, drv->drive->rom + ((first << 8) & 0x7fff), false);
}

// ---- ROMs -----------------------------------------------------------------------------------------

int ieeedrive_rom_load(void)
{
    return driverom_load_all(&family);
}

void ieeedrive_rom_setup_image(unsigned int unit)
{
    // A unit number out of range is ignored, which also guards the array access.
    if (unit < DRIVE_NUM) {
        driverom_setup_image(&family, drive_context[unit]->drive);
    }
}

int ieeedrive_rom_read(unsigned int type, uint16_t address, uint8_t *data)
{
    const driverom_image_t *r = rom_of_type(type);
    if (r == nullptr) {
        return -1;
    }
    // A size of $3000 is no power of two, so it cannot be used as an address mask; such an image
    // is indexed from $D000, and lower addresses are refused. The other sizes are masked, so $C123
    // in a $4000-byte image reads offset $123, and addresses below the start repeat the image.
    if (address < rom_start(r) && r->max_size == 0x3000) {
        return -1;  // the 3040 and 4040 start at $D000
    }
    *data = r->max_size == 0x3000 ? r->image[address - 0xd000] : r->image[address & (r->max_size - 1)];
    return 0;
}

int ieeedrive_rom_check_loaded(unsigned int type)
{
    return driverom_check_loaded(&family, type);
}

// ---- Snapshot -------------------------------------------------------------------------------------

int ieeedrive_snapshot_write(drive_context_t *drv, struct snapshot_s *s)
{
    const unsigned int type = drv->drive->type;
    // Only VIA1 is written here for the 2031.
    if (type == DRIVE_TYPE_2031) {
        return viacore_snapshot_write_module(drv->via1d2031, s) < 0 ? -1 : 0;
    }
    if (is_job_code(type)) {
        // The modules go out as RIOT1, RIOT2, then the controller, and the first failure stops the
        // rest. Types of other families write nothing and still succeed.
        if (riotcore_snapshot_write_module(drv->riot1, s) < 0 || riotcore_snapshot_write_module(drv->riot2, s) < 0 ||
            fdc_snapshot_write_module(s, static_cast<int>(drv->unit)) < 0) {
            return -1;
        }
    }
    return 0;
}

int ieeedrive_snapshot_read(drive_context_t *drv, struct snapshot_s *s)
{
    const unsigned int type = drv->drive->type;
    if (type == DRIVE_TYPE_2031) {
        return viacore_snapshot_read_module(drv->via1d2031, s) < 0 ? -1 : 0;
    }
    if (is_job_code(type)) {
        // Read in the same order as written. After a failure, the modules already read stay
        // restored, so -1 can leave the unit partly changed.
        if (riotcore_snapshot_read_module(drv->riot1, s) < 0 || riotcore_snapshot_read_module(drv->riot2, s) < 0 ||
            fdc_snapshot_read_module(s, static_cast<int>(drv->unit)) < 0) {
            return -1;
        }
    }
    return 0;
}

// ---- Images ---------------------------------------------------------------------------------------

int ieeedrive_image_attach(struct disk_image_s *image, unsigned int unit)
{
    // The controller's own result is passed back unchanged, here and on detaching.
    return fdc_attach_image(image, unit);
}

int ieeedrive_image_detach(struct disk_image_s *image, unsigned int unit)
{
    return fdc_detach_image(image, unit);
}
