// The IEC drive family: the settings and options of units 8-11 (idle method, the five 8 KB
// RAM expansions), the DOS ROM names with their ROM-set flags, the DOS ROM images and the
// family's RAM, ROM and expansion pages of a unit's memory map.
#include "drive/iecdrive.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "drive/drivecpu.h"
#include "drive/drivemem.h"
#include "drive/driverom.h"
#include "drive/drivesync.h"
#include "drive/iec/iecbus.h"
#include "drive/iec/via1d1541.h"
#include "drive/via2d.h"
#include "framework/cmdline.h"
#include "framework/lib.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "framework/translate_ids.h"
#include "chips/viacore.h"

namespace {

// Every slot is null here. Because chips points at this table when no module has registered,
// callers test single slots for null but never the chips pointer itself.
const iecdrive_chip_hooks_t no_chips = {};
const iecdrive_chip_hooks_t *chips = &no_chips;

// Sets the length of expansion_handlers and the bound of the loop in iecdrive_mem_init. A change
// also needs a case in expansion_pages, a resource and a pair of options per unit.
constexpr int NUM_RAM_BLOCKS = 5;  // $2000, $4000, $6000, $8000, $A000
constexpr int NUM_ROMS = 5;        // 1541, 1541-II, 1570, 1571, 1581
constexpr int ROM_SIZE = 0x8000;

// LOG_ERR means not opened yet; iecdrive_init opens the log once for all units. The family table
// holds the variable's address and not its value, so the log opened later is the one found through
// it.
log_t iecdrive_rom_log = LOG_ERR;

// The DOS ROMs: a 1541 image may be 16 KB.
uint8_t rom_buffer[NUM_ROMS][ROM_SIZE];
// Declared ahead of its definition because the two tables point at each other: each image names
// its family, and the family names the image array.
extern const driverom_family_t family;
// The order is fixed. rom_of_type, the resource tables, do_checksum_1541 and after_load all pick
// entries by index, with the 1541 at index 0, so a new ROM belongs at the end.
driverom_image_t roms[NUM_ROMS] = {
    { &family, "1541", "1541", "DosName1541", 0x4000, ROM_SIZE, rom_buffer[0], 0, 0, nullptr, 0 },
    { &family, "1541-II", "1541-II", "DosName1541ii", 0x4000, ROM_SIZE, rom_buffer[1], 0, 0, nullptr, 0 },
    { &family, "1570", "1570", "DosName1570", ROM_SIZE, ROM_SIZE, rom_buffer[2], 0, 0, nullptr, 0 },
    { &family, "1571", "1571", "DosName1571", ROM_SIZE, ROM_SIZE, rom_buffer[3], 0, 0, nullptr, 0 },
    { &family, "1581", "1581", "DosName1581", ROM_SIZE, ROM_SIZE, rom_buffer[4], 0, 0, nullptr, 0 },
};

// The byte sum of the one 1541 image that passes without a warning.
constexpr uint32_t ROM_1541_SUM = 1988651;

// Null for every type outside the five, which includes the 1571CR and the 1551, so callers have to
// test the result before using it.
driverom_image_t *rom_of_type(unsigned int type)
{
    switch (type) {
    case DRIVE_TYPE_1541: return &roms[0];
    case DRIVE_TYPE_1541II: return &roms[1];
    case DRIVE_TYPE_1570: return &roms[2];
    case DRIVE_TYPE_1571: return &roms[3];
    case DRIVE_TYPE_1581: return &roms[4];
    default: return nullptr;
    }
}

// Packs a small unit index into the setter's pointer parameter. The pointer is never followed;
// index_of turns it back into the number, so PARAM(3) comes out as 3.
#define PARAM(i) reinterpret_cast<void *>(static_cast<intptr_t>(i))

unsigned int index_of(void *param)
{
    return static_cast<unsigned int>(reinterpret_cast<intptr_t>(param));
}

bool is_1541_family(unsigned int type)
{
    return type == DRIVE_TYPE_1541 || type == DRIVE_TYPE_1541II;
}

// The 1571CR counts here for the memory map, VIA1 and the RAM expansions, although rom_of_type has
// no image for it.
bool is_1571_family(unsigned int type)
{
    return type == DRIVE_TYPE_1570 || type == DRIVE_TYPE_1571 || type == DRIVE_TYPE_1571CR;
}

// ---- Memory handlers ----------------------------------------------------------------------

uint8_t read_ram_2k(drive_context_t *drv, uint16_t address) { return drv->cpud->ram[address & 0x7ff]; }
// The masks make the mirrors: with 0x7ff, a store to $2123 lands in ram[0x123], the same byte that
// $0123 reaches.
void store_ram_2k(drive_context_t *drv, uint16_t address, uint8_t value) { drv->cpud->ram[address & 0x7ff] = value; }
uint8_t read_ram_8k(drive_context_t *drv, uint16_t address) { return drv->cpud->ram[address & 0x1fff]; }
void store_ram_8k(drive_context_t *drv, uint16_t address, uint8_t value) { drv->cpud->ram[address & 0x1fff] = value; }
uint8_t read_zero(drive_context_t *drv, uint16_t address) { return drv->cpud->ram[address & 0xff]; }
void store_zero(drive_context_t *drv, uint16_t address, uint8_t value) { drv->cpud->ram[address & 0xff] = value; }

// A handler receives just the drive and the address, so the block number has to be part of the
// function itself. The buffer must exist before the handler is installed; iecdrive_mem_init
// allocates it first.
template <int Block>
uint8_t read_expansion(drive_context_t *drv, uint16_t address)
{
    return drv->drive->ram_expansion[Block][address & 0x1fff];
}

template <int Block>
void store_expansion(drive_context_t *drv, uint16_t address, uint8_t value)
{
    drv->drive->ram_expansion[Block][address & 0x1fff] = value;
}

// Pairs the two accessors of one block, so that the map builder can choose them with a run-time
// index although the block is a template argument.
struct expansion_t {
    drive_read_func_t *read;
    drive_store_func_t *store;
};
const expansion_t expansion_handlers[NUM_RAM_BLOCKS] = {
    { read_expansion<0>, store_expansion<0> }, { read_expansion<1>, store_expansion<1> },
    { read_expansion<2>, store_expansion<2> }, { read_expansion<3>, store_expansion<3> },
    { read_expansion<4>, store_expansion<4> },
};

// The pages an enabled block takes for a type: [first, end), or first == end for none.
void expansion_pages(unsigned int type, int block, unsigned int *first, unsigned int *end)
{
    *first = *end = 0;
    // Results are page numbers, the high byte of the address, so 0x20 to 0x40 means $2000-$3FFF. A
    // 1581 matches no case and keeps the empty range, so its enabled flags have no effect on the
    // map.
    const bool b1541 = is_1541_family(type);
    const bool b1571 = is_1571_family(type);
    switch (block) {
    case 0:
        if (b1541) { *first = 0x20; *end = 0x40; }
        break;
    case 1:
        if (b1541) { *first = 0x40; *end = 0x60; }
        if (b1571) { *first = 0x48; *end = 0x60; }  // the CIA keeps $4000-$47FF
        break;
    case 2:
        if (b1541 || b1571) { *first = 0x60; *end = 0x80; }
        break;
    case 3:
        // This block and the next lie over the ROM area at $8000-$BFFF. With a 16 KB image they
        // hide just the mirror, and the DOS at $C000 stays visible; with a 32 KB image they hide
        // its lower half.
        if (b1541) { *first = 0x80; *end = 0xa0; }
        break;
    case 4:
        if (b1541) { *first = 0xa0; *end = 0xc0; }
        break;
    }
}

// ---- ROM images -----------------------------------------------------------------------------

void do_checksum_1541(void)
{
    const driverom_image_t &r = roms[0];
    unsigned long sum = 0;
    // A short image sits at the end of its buffer: for 16 KB the sum starts at 0x8000 - 0x4000 =
    // 0x4000 and runs to the last byte. copy_image and iecdrive_rom_read rely on the same
    // placement.
    for (int i = ROM_SIZE - r.size; i < ROM_SIZE; i++) {
        sum += r.image[i];
    }
    // An unknown sum is just logged; the image stays in use, so a modified DOS still runs.
    if (sum != ROM_1541_SUM) {
        log_warning(iecdrive_rom_log, "Unknown 1541 ROM image.  Sum: %lu.", sum);
    }
}

// Only the 1541 image has a known sum to compare with, so the other four pass without a check.
void after_load(const driverom_image_t *rom)
{
    if (rom == &roms[0]) {
        do_checksum_1541();
    }
}

// A 1541 image of 16 KB shows at $8000 and again at $C000.
bool mirrored(unsigned int type, const driverom_image_t *rom)
{
    return is_1541_family(type) && rom->size <= 0x4000;
}

// Fills the drive's own copy of the ROM, whose offset 0 is $8000 and offset 0x4000 is $C000. A
// short image is taken twice from the upper half of its buffer, once for each window.
void copy_image(drive_t *drive, const driverom_image_t *rom)
{
    if (mirrored(drive->type, rom)) {
        std::memcpy(drive->rom, rom->image + 0x4000, 0x4000);
        std::memcpy(drive->rom + 0x4000, rom->image + 0x4000, 0x4000);
    } else {
        std::memcpy(drive->rom, rom->image, ROM_SIZE);
    }
}

const driverom_family_t family = {
    .log_name = "IECDriveROM",
    .log = &iecdrive_rom_log,
    .images = roms,
    .count = NUM_ROMS,
    .image_of_type = rom_of_type,
    .copy = copy_image,
    .after_load = after_load,
};

// ---- Settings ---------------------------------------------------------------------------------

// 0 no traps, 1 skip cycles, 2 trap idle: the DOS idle loop's patch goes in for 2 and the
// saved bytes go back for the others.
int set_idling_method(int value, void *param)
{
    const unsigned int unit = index_of(param);
    // The value is checked before anything is stored, so a refused call leaves both the setting
    // and the ROM as they were.
    if (value < 0 || value > 2 || unit >= DRIVE_NUM) {
        return -1;
    }
    drive_t *drive = drive_context[unit]->drive;
    drive->idle_method = value;
    // Until the drives are initialised the value is just remembered and the ROM is left alone. The
    // setting has to be applied again later for the patch to go in, which iecdrive_idling_method
    // does by name.
    if (!drive_initialised) {
        return 0;
    }
    // The patch goes into this drive's copy and not into the shared image in roms, so two units of
    // one type can use different methods and iecdrive_rom_read still gives the unpatched bytes.
    uint8_t *rom = drive->rom;
    // Turns a drive CPU address into an offset in the 32 KB copy by dropping bit 15: $EAE4 becomes
    // 0x6AE4.
    auto at = [rom](uint16_t address) -> uint8_t & { return rom[address & 0x7fff]; };
    if (is_1541_family(drive->type)) {
        const uint16_t nops[4] = { 0xeae4, 0xeae5, 0xeae8, 0xeae9 };
        // The slots of idle_saved are a fixed layout shared with whatever fills it: the four NOP
        // positions use 4 to 7, so $EAE8 (i = 2) gets back idle_saved[6], and $EC9B uses slot 0.
        for (int i = 0; i < 4; i++) {
            at(nops[i]) = value == 2 ? 0xea : drive->idle_saved[4 + i];
        }
        at(0xec9b) = value == 2 ? 0x00 : drive->idle_saved[0];
    } else if (drive->type == DRIVE_TYPE_1551) {
        at(0xe9f4) = value == 2 ? 0xea : drive->idle_saved[4];
        at(0xe9f5) = value == 2 ? 0xea : drive->idle_saved[5];
        at(0xeabf) = value == 2 ? 0xea : drive->idle_saved[0];
        at(0xeac0) = value == 2 ? 0xea : drive->idle_saved[1];
        at(0xead0) = value == 2 ? 0x08 : drive->idle_saved[2];
        at(0xead9) = value == 2 ? 0x00 : drive->idle_saved[3];
    }
    return 0;
}

// One setter per block; the parameter is the unit index. The map is built again, which
// clears every enabled block.
template <int Block>
int set_ram(int value, void *param)
{
    const unsigned int unit = index_of(param);
    if (unit >= DRIVE_NUM) {
        return -1;
    }
    drive_context_t *drv = drive_context[unit];
    drv->drive->ram_expansion_enabled[Block] = value;
    // Without a drive type or before initialisation there is no map to rebuild, and the flag waits
    // for the next iecdrive_mem_init.
    if (drive_initialised && drv->drive->type != DRIVE_TYPE_NONE) {
        drivemem_init(drv, drv->drive->type);
    }
    return 0;
}

// The entries take addresses inside the drive records through drive_context, which are known only
// at run time. The table built from them therefore cannot be filled before those records exist.
#define UNIT_RESOURCES(n, i)                                                                                   \
    { "Drive" #n "IdleMethod", 2, RESOURCE_EVENT_SHARED, 0, &drive_context[i]->drive->idle_method,             \
      set_idling_method, PARAM(i) },                                                                           \
    { "Drive" #n "RAM2000", 0, RESOURCE_EVENT_SHARED, 0, &drive_context[i]->drive->ram_expansion_enabled[0],   \
      set_ram<0>, PARAM(i) },                                                                                  \
    { "Drive" #n "RAM4000", 0, RESOURCE_EVENT_SHARED, 0, &drive_context[i]->drive->ram_expansion_enabled[1],   \
      set_ram<1>, PARAM(i) },                                                                                  \
    { "Drive" #n "RAM6000", 0, RESOURCE_EVENT_SHARED, 0, &drive_context[i]->drive->ram_expansion_enabled[2],   \
      set_ram<2>, PARAM(i) },                                                                                  \
    { "Drive" #n "RAM8000", 0, RESOURCE_EVENT_SHARED, 0, &drive_context[i]->drive->ram_expansion_enabled[3],   \
      set_ram<3>, PARAM(i) },                                                                                  \
    { "Drive" #n "RAMA000", 0, RESOURCE_EVENT_SHARED, 0, &drive_context[i]->drive->ram_expansion_enabled[4],   \
      set_ram<4>, PARAM(i) },                                                                                  \
    RESOURCE_INT_LIST_END

// The parameter is the image record itself, so one setter serves all five names and each name is
// kept in its own record.
const resource_string_t name_resources[] = {
    { "DosName1541", "dos1541", RESOURCE_EVENT_NONE, nullptr, &roms[0].name, driverom_set_name, &roms[0] },
    { "DosName1541ii", "d1541II", RESOURCE_EVENT_NONE, nullptr, &roms[1].name, driverom_set_name, &roms[1] },
    { "DosName1570", "dos1570", RESOURCE_EVENT_NONE, nullptr, &roms[2].name, driverom_set_name, &roms[2] },
    { "DosName1571", "dos1571", RESOURCE_EVENT_NONE, nullptr, &roms[3].name, driverom_set_name, &roms[3] },
    { "DosName1581", "dos1581", RESOURCE_EVENT_NONE, nullptr, &roms[4].name, driverom_set_name, &roms[4] },
    RESOURCE_STRING_LIST_END
};

const resource_int_t romset_resources[] = {
    { "RomsetDosName1541", 0, RESOURCE_EVENT_NONE, 0, &roms[0].romset, driverom_set_romset, &roms[0] },
    { "RomsetDosName1541ii", 0, RESOURCE_EVENT_NONE, 0, &roms[1].romset, driverom_set_romset, &roms[1] },
    { "RomsetDosName1570", 0, RESOURCE_EVENT_NONE, 0, &roms[2].romset, driverom_set_romset, &roms[2] },
    { "RomsetDosName1571", 0, RESOURCE_EVENT_NONE, 0, &roms[3].romset, driverom_set_romset, &roms[3] },
    { "RomsetDosName1581", 0, RESOURCE_EVENT_NONE, 0, &roms[4].romset, driverom_set_romset, &roms[4] },
    RESOURCE_INT_LIST_END
};

// The block is given twice because the option is in lower case and the resource in upper case:
// a000 makes -drive8rama000, A000 makes Drive8RAMA000. The minus form stores 1 and the plus form
// 0.
#define RAM_OPTIONS(n, block, upper, range)                                                                   \
    { "-drive" #n "ram" #block, SET_RESOURCE, 0, nullptr, nullptr, "Drive" #n "RAM" #upper, (resource_value_t)1, \
      0, IDCLS_ENABLE_8KB_RAM_EXPANSION_AT_##range },                                                          \
    { "+drive" #n "ram" #block, SET_RESOURCE, 0, nullptr, nullptr, "Drive" #n "RAM" #upper, (resource_value_t)0, \
      0, IDCLS_DISABLE_8KB_RAM_EXPANSION_AT_##range }

#define UNIT_OPTIONS(n)                                                                                        \
    { "-drive" #n "idle", SET_RESOURCE, 1, nullptr, nullptr, "Drive" #n "IdleMethod", nullptr, IDCLS_P_METHOD, \
      IDCLS_SET_DRIVE_IDLING_METHOD_0_NO_TRAPS_1_SKIP_CYCLES_2_TRAP_IDLE },                                    \
    RAM_OPTIONS(n, 2000, 2000, 2000_3FFF), RAM_OPTIONS(n, 4000, 4000, 4000_5FFF),                              \
    RAM_OPTIONS(n, 6000, 6000, 6000_7FFF), RAM_OPTIONS(n, 8000, 8000, 8000_9FFF),                              \
    RAM_OPTIONS(n, a000, A000, A000_BFFF), CMDLINE_LIST_END

// Twelve entries per unit: the idle option, five blocks with an on and an off form each, and the
// list end.
const cmdline_option_t unit_options[DRIVE_NUM][12] = {
    { UNIT_OPTIONS(8) }, { UNIT_OPTIONS(9) }, { UNIT_OPTIONS(10) }, { UNIT_OPTIONS(11) }
};

const cmdline_option_t rom_options[] = {
    { "-dos1541", SET_RESOURCE, 1, nullptr, nullptr, "DosName1541", nullptr, IDCLS_P_NAME,
      IDCLS_SPECIFY_NAME_OF_1541_DOS_ROM_IMAGE },
    { "-dos1541II", SET_RESOURCE, 1, nullptr, nullptr, "DosName1541II", nullptr, IDCLS_P_NAME,
      IDCLS_SPECIFY_NAME_OF_1541_II_DOS_ROM_IMAGE },
    { "-dos1570", SET_RESOURCE, 1, nullptr, nullptr, "DosName1570", nullptr, IDCLS_P_NAME,
      IDCLS_SPECIFY_NAME_OF_1570_DOS_ROM_IMAGE },
    { "-dos1571", SET_RESOURCE, 1, nullptr, nullptr, "DosName1571", nullptr, IDCLS_P_NAME,
      IDCLS_SPECIFY_NAME_OF_1571_DOS_ROM_IMAGE },
    { "-dos1581", SET_RESOURCE, 1, nullptr, nullptr, "DosName1581", nullptr, IDCLS_P_NAME,
      IDCLS_SPECIFY_NAME_OF_1581_DOS_ROM_IMAGE },
    CMDLINE_LIST_END
};

} // namespace

// ---- Settings and options --------------------------------------------------------------------

// For each unit its six settings, then the five ROM names, then their ROM-set flags.
int iecdrive_resources_init(void)
{
    // A static inside the function is filled at the first call and not at program start, so
    // drive_context and its drives must be allocated before that call. Seven entries are the six
    // settings and the list end.
    static const resource_int_t unit_resources[DRIVE_NUM][7] = {
        { UNIT_RESOURCES(8, 0) }, { UNIT_RESOURCES(9, 1) }, { UNIT_RESOURCES(10, 2) }, { UNIT_RESOURCES(11, 3) }
    };
    for (const auto &table : unit_resources) {
        // A failure stops at once and leaves the tables registered so far in place.
        if (resources_register_int(table) < 0) {
            return -1;
        }
    }
    if (resources_register_string(name_resources) < 0) {
        return -1;
    }
    return resources_register_int(romset_resources);
}

void iecdrive_resources_shutdown(void)
{
    driverom_free_names(&family);
}

int iecdrive_cmdline_options_init(void)
{
    for (const auto &options : unit_options) {
        if (cmdline_register_options(options) < 0) {
            return -1;
        }
    }
    return cmdline_register_options(rom_options);
}

// Takes the index 0-3, not the bus number: index 0 gives Drive8IdleMethod. The formatted name
// belongs to this function, which frees it after use.
void iecdrive_idling_method(unsigned int unit)
{
    char *name = string_format("Drive%uIdleMethod", unit + 8);
    resources_reapply(name);
    lib_free(name);
}

// ---- Memory map ----------------------------------------------------------------------------------

// RAM (2 KB with its mirrors, or the 1581's 8 KB), page 0 and the stack page, the ROM at
// $8000-$FFFF, and (once the core is initialised) each enabled RAM expansion, freshly
// cleared. The chips' pages are their modules'.
void iecdrive_mem_init(drive_context_t *drv, unsigned int type)
{
    drivecpu_data_t *cpud = drv->cpud;
    drive_t *drive = drv->drive;
    // The order of the steps matters from here on: pages set later replace earlier ones, so the
    // general RAM and ROM come first, then page 0, the chips, and last the expansions.
    if (is_1541_family(type)) {
        for (unsigned int base : { 0x00u, 0x20u, 0x40u, 0x60u }) {
            drivemem_set_func(cpud, base, base + 0x08, read_ram_2k, store_ram_2k);
            drivemem_set_direct(cpud, base, base + 0x08, cpud->ram, true);
        }
    } else if (is_1571_family(type)) {
        // The handlers mask the address and can cover all 4 KB in one call, but the direct
        // pointers run on linearly. The second 2 KB therefore need their own call that starts at
        // the beginning of the RAM again.
        drivemem_set_func(cpud, 0x00, 0x10, read_ram_2k, store_ram_2k);
        drivemem_set_direct(cpud, 0x00, 0x08, cpud->ram, true);
        drivemem_set_direct(cpud, 0x08, 0x10, cpud->ram, true);
    } else if (type == DRIVE_TYPE_1581) {
        drivemem_set_func(cpud, 0x00, 0x20, read_ram_8k, store_ram_8k);
        drivemem_set_direct(cpud, 0x00, 0x20, cpud->ram, true);
    } else {
        // An unknown type, or none, leaves the map untouched, and the chip modules are not asked
        // either.
        return;
    }
    drivemem_set_func(cpud, 0x00, 0x01, read_zero, store_zero);
    drivemem_set_direct(cpud, 0x00, 0x01, cpud->ram, true);
    drv->cpu->stack_page = cpud->ram + 0x100;
    drivemem_set_func(cpud, 0x80, 0x100, drivemem_read_rom, nullptr);
    drivemem_set_direct(cpud, 0x80, 0x100, drive->rom, false);

    // The VIAs: in a 1541 mirrored every $2000 below the ROM.
    if (is_1541_family(type)) {
        for (unsigned int base : { 0x00u, 0x20u, 0x40u, 0x60u }) {
            drivemem_set_func(cpud, base + 0x18, base + 0x1c, via1d1541_read, via1d1541_store);
            drivemem_set_func(cpud, base + 0x1c, base + 0x20, via2d_read, via2d_store);
        }
    } else if (is_1571_family(type)) {
        drivemem_set_func(cpud, 0x18, 0x1c, via1d1541_read, via1d1541_store);
        drivemem_set_func(cpud, 0x1c, 0x20, via2d_read, via2d_store);
    }
    // The modules come after the family's pages, so they can lay chips over them, and before the
    // expansions, which win where they overlap.
    if (chips->mem_init != nullptr) {
        chips->mem_init(drv, type);
    }

    if (!drive_initialised) {
        return;
    }
    for (int block = 0; block < NUM_RAM_BLOCKS; block++) {
        unsigned int first, end;
        expansion_pages(type, block, &first, &end);
        // A block that is switched off, or that this type has no room for, is passed over before
        // the allocation, so its old buffer is neither freed nor cleared.
        if (!drive->ram_expansion_enabled[block] || first == end) {
            continue;
        }
        lib_free(drive->ram_expansion[block]);
        drive->ram_expansion[block] = static_cast<uint8_t *>(lib_calloc(1, 0x2000));
        // On a 1541 this replaces the RAM and VIA mirrors in the range: with block 0 on, $3800 is
        // expansion RAM and no longer VIA1.
        drivemem_set_func(cpud, first, end, expansion_handlers[block].read, expansion_handlers[block].store);
        // The direct pointer must name the same byte as the handler's mask. Block 1 of a 1571
        // starts at page 0x48: 0x4800 & 0x1fff = 0x800, so $4800 is byte 0x800 of the buffer both
        // ways, and the first 2 KB stay unused.
        drivemem_set_direct(cpud, first, end, drive->ram_expansion[block] + ((first << 8) & 0x1fff), true);
    }
}

// ---- ROMs ----------------------------------------------------------------------------------------

int iecdrive_rom_load(void)
{
    return driverom_load_all(&family);
}

void iecdrive_rom_setup_image(unsigned int unit)
{
    if (unit < DRIVE_NUM) {
        driverom_setup_image(&family, drive_context[unit]->drive);
    }
}

// Reads the loaded image of a type, whether or not a unit uses it. Returns -1 and leaves data
// untouched when the type has no image here.
int iecdrive_rom_read(unsigned int type, uint16_t address, uint8_t *data)
{
    const driverom_image_t *r = rom_of_type(type);
    if (r == nullptr) {
        return -1;
    }
    // Bit 15 is dropped, so the caller may pass $8000-$FFFF. With a 16 KB image $8123 and $C123
    // both come to image[0x4123].
    const unsigned int offset = address & 0x7fff;
    *data = mirrored(type, r) ? r->image[0x4000 + (offset & 0x3fff)] : r->image[offset];
    return 0;
}

// The 1571CR has no ROM here and never counts as loaded.
int iecdrive_rom_check_loaded(unsigned int type)
{
    return driverom_check_loaded(&family, type);
}

// Checks just a unit set to the plain 1541; the 1541-II has a separate image with no known sum.
void iecdrive_rom_do_checksum(unsigned int unit)
{
    if (unit < DRIVE_NUM && drive_context[unit]->drive->type == DRIVE_TYPE_1541) {
        do_checksum_1541();
    }
}

// ---- The family's chips -------------------------------------------------------------------------

namespace {

bool has_via1(unsigned int type)
{
    return is_1541_family(type) || is_1571_family(type);
}

// The bus counts units from 8 and drive_context from 0, so the three bus functions here subtract 8
// and depend on a unit of 8-11. This one leaves a disabled drive alone, whose CPU must not run on.
void bus_execute(unsigned int unit, CLOCK main_clk)
{
    drive_context_t *drv = drive_context[unit - 8];
    if (drive_initialised && drv->drive->enabled) {
        drivecpu_execute(drv, main_clk);
    }
}

// Hands the edge to the chip that has the ATN line in this type: VIA1 for the 1541 and 1571
// families, the registered module for a 1581. Any other type ignores it.
void bus_atn_changed(unsigned int unit, int atn_low)
{
    drive_context_t *drv = drive_context[unit - 8];
    const unsigned int type = drv->drive->type;
    if (has_via1(type)) {
        via1d1541_atn_changed(drv, atn_low);
    } else if (type == DRIVE_TYPE_1581 && chips->atn_changed_1581 != nullptr) {
        chips->atn_changed_1581(drv, atn_low);
    }
}

int bus_is_1581(unsigned int unit)
{
    return drive_context[unit - 8]->drive->type == DRIVE_TYPE_1581 ? 1 : 0;
}

// The bus keeps the pointer and does not copy the table, so it has to live as long as the program.
const iecbus_drive_hooks_t bus_hooks = {
    .execute = bus_execute,
    .execute_all = drivecpu_execute_all,
    .atn_changed = bus_atn_changed,
    .is_1581 = bus_is_1581,
};

} // namespace

// The table is kept by pointer and must outlive its use. It has to be set before
// iecdrive_setup_context, or the module's own setup_context is passed over for the drives already
// set up.
void iecdrive_set_chip_hooks(const iecdrive_chip_hooks_t *hooks)
{
    chips = hooks != nullptr ? hooks : &no_chips;
}

// VIA1 is created whatever the drive type, so a later change of type finds it ready. It has to run
// before iecdrive_init, which uses that record. Each unit registers the same bus table again,
// which changes nothing.
void iecdrive_setup_context(drive_context_t *drv)
{
    via1d1541_setup_context(drv);
    if (chips->setup_context != nullptr) {
        chips->setup_context(drv);
    }
    iecbus_set_drive_hooks(&bus_hooks);
}

void iecdrive_init(drive_context_t *drv)
{
    if (iecdrive_rom_log == LOG_ERR) {
        iecdrive_rom_log = log_open("IECDriveROM");
    }
    via1d1541_init(drv);
    if (chips->init != nullptr) {
        chips->init(drv);
    }
}

// Follows the current type: a drive without a VIA1, such as a 1581, gets the chip disabled instead
// of reset, since the record exists for every unit.
void iecdrive_reset(drive_context_t *drv)
{
    if (has_via1(drv->drive->type)) {
        viacore_reset(drv->via1d1541);
    } else {
        viacore_disable(drv->via1d1541);
    }
    if (chips->reset != nullptr) {
        chips->reset(drv);
    }
}

void iecdrive_shutdown(drive_context_t *drv)
{
    if (drv->via1d1541 != nullptr) {
        viacore_shutdown(drv->via1d1541);
        // Cleared so that a second shutdown does not release the VIA twice.
        drv->via1d1541 = nullptr;
    }
    if (chips->shutdown != nullptr) {
        chips->shutdown(drv);
    }
}

// VIA1 comes first and the modules' chips after it; iecdrive_snapshot_read takes them in the same
// order. Both ask the current drive type, so the type must be restored before the read.
int iecdrive_snapshot_write(drive_context_t *drv, struct snapshot_s *s)
{
    if (has_via1(drv->drive->type) && viacore_snapshot_write_module(drv->via1d1541, s) < 0) {
        return -1;
    }
    return chips->snapshot_write != nullptr ? chips->snapshot_write(drv, s) : 0;
}

int iecdrive_snapshot_read(drive_context_t *drv, struct snapshot_s *s)
{
    if (has_via1(drv->drive->type) && viacore_snapshot_read_module(drv->via1d1541, s) < 0) {
        return -1;
    }
    return chips->snapshot_read != nullptr ? chips->snapshot_read(drv, s) : 0;
}

// Without a module that handles disks the attach fails with -1, and so does the detach, unlike the
// snapshot functions, where a missing slot counts as success.
int iecdrive_image_attach(struct disk_image_s *image, unsigned int unit)
{
    return chips->image_attach != nullptr ? chips->image_attach(image, unit) : -1;
}

int iecdrive_image_detach(struct disk_image_s *image, unsigned int unit)
{
    return chips->image_detach != nullptr ? chips->image_detach(image, unit) : -1;
}

void iecdrive_vsync_hook(void)
{
    if (chips->vsync_hook != nullptr) {
        chips->vsync_hook();
    }
}
