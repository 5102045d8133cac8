// The drive expansions: the parallel cable's type per unit and the Dolphin DOS 3 PIA, the
// Professional DOS ROM with its bank latch, their settings and options and their pages of
// a unit's memory map.
#include "drive/driveexp.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "drive/drivecpu.h"
#include "drive/drivemem.h"
#include "framework/cmdline.h"
#include "framework/lib.h"
#include "framework/resources.h"
#include "framework/translate_ids.h"
#include "framework/util.h"

namespace {

// Units count from 0 here, standing for drives 8 to 11. The per-unit arrays are indexed by
// drv->unit without a check, while the setters test the index they get against this limit.
constexpr int NUM_UNITS = 4;
constexpr size_t PROFDOS_SIZE = 0x2000;

// Each port's data and direction registers share one address. Bit 2 of the port's control register
// (cra or crb) picks the data register when set and the direction register when clear. A direction
// bit of 1 makes its line an output.
struct drivepia_t {
    uint8_t ora, ddra, cra;
    uint8_t orb, ddrb, crb;
    drive_t *drive;
};

drivepia_t pia[NUM_UNITS];
uint8_t profdos_rom[PROFDOS_SIZE];
// Four bits kept from the last read in $7000-$7FFF. They become address bits 4-7 of the next read
// there, so the result of a read depends on the one before it.
uint8_t profdos_bank[NUM_UNITS];
char *profdos_name;

const driveexp_cable_hooks_t no_cable = {};
// Never null, so callers need to test only the slot they are about to use.
const driveexp_cable_hooks_t *cable = &no_cable;

#define PARAM(i) reinterpret_cast<void *>(static_cast<intptr_t>(i))

// Undoes PARAM. A negative number would come out as a huge unsigned one, which the setters' range
// test also turns away.
unsigned int unit_of(void *param)
{
    return static_cast<unsigned int>(reinterpret_cast<intptr_t>(param));
}

bool is_1571_family(unsigned int type)
{
    return type == DRIVE_TYPE_1570 || type == DRIVE_TYPE_1571 || type == DRIVE_TYPE_1571CR;
}

bool has_cable_port(unsigned int type)
{
    return type == DRIVE_TYPE_1541 || type == DRIVE_TYPE_1541II || is_1571_family(type);
}

// ---- The PIA ----------------------------------------------------------------------------------

void drivepia_store(drive_context_t *drv, uint16_t address, uint8_t value)
{
    drivepia_t &p = pia[drv->unit];
    // Only the two low address bits count, so the four registers repeat through the whole of
    // $5000-$5FFF.
    switch (address & 3) {
    case 0:
        if (p.cra & 0x04) {
            // Tested on each access, because a 1541 keeps these handlers mapped after the setting
            // changes, until its map is rebuilt.
            if (drv->drive->parallel_cable == 2) {
                parallel_cable_write(value, 0, drv->unit);
            }
            p.ora = value;
        } else {
            if (drv->drive->parallel_cable == 2) {
                // A change of direction changes what the cable carries: lines turned to input go
                // out as 1, outputs show the data register. With value $0F and ora $A5 the byte is
                // $F0 | $A5 = $F5.
                parallel_cable_write(static_cast<uint8_t>(~value | p.ora), 0, drv->unit);
            }
            p.ddra = value;
        }
        break;
    case 1:
        p.cra = value;
        break;
    case 2:
        if (p.crb & 0x04) {
            p.orb = value;
        } else {
            p.ddrb = value;
        }
        break;
    default:
        p.crb = value;
        break;
    }
}

uint8_t drivepia_read(drive_context_t *drv, uint16_t address)
{
    drivepia_t &p = pia[drv->unit];
    switch (address & 3) {
    case 0: {
        if (!(p.cra & 0x04)) {
            return p.ddra;
        }
        // Input lines read high when no Dolphin DOS 3 cable is selected.
        uint8_t input = 0xff;
        if (drv->drive->parallel_cable == 2) {
            // The handshake flag is 1 only when bits 5 and 3 of cra are both set: $2C gives 1, $24
            // gives 0.
            input = parallel_cable_read((p.cra & 0x28) == 0x28 ? 1 : 0);
        }
        // Reading the data register acknowledges the CA1 flag that drivepia_signal sets. Reads of
        // the direction or control register leave it standing.
        p.cra &= 0x7f;
        // Output bits come from ora and input bits from the cable: ddra $0F, ora $05 and input $A0
        // give $A5.
        return static_cast<uint8_t>((p.ora & p.ddra) | (input & ~p.ddra));
    }
    case 1:
        return p.cra;
    case 2:
        if (!(p.crb & 0x04)) {
            return p.ddrb;
        }
        p.crb &= 0x7f;
        // Nothing drives port B from outside, so its input bits read 1: ddrb $0F and orb $05 give
        // $F5.
        return static_cast<uint8_t>(~p.ddrb | p.orb);
    default:
        return p.crb;
    }
}

// ---- Professional DOS -----------------------------------------------------------------------

uint8_t profdos_read(drive_context_t *drv, uint16_t address)
{
    uint8_t &bank = profdos_bank[drv->unit];
    // $6000-$6FFF is the first 4K of the ROM, read directly without touching the latch.
    if (address < 0x7000) {
        return profdos_rom[address & 0x1fff];
    }
    unsigned int effective;
    if (address < 0x7800) {
        // The old latch replaces address bits 4-7 and is used before the low four address bits
        // overwrite it. With bank 3, a read of $7125 fetches ROM offset $1135 and leaves bank 5.
        effective = (address & 0xff0fu) | (static_cast<unsigned int>(bank) << 4);
        bank = address & 0x0f;
    } else {
        // Here address bits 4-7 move down to bits 0-3 and also become the new latch; the low four
        // address bits are ignored. With bank 5, a read of $7925 fetches offset $1952 and leaves
        // bank 2.
        effective = (address & 0xff00u) | (static_cast<unsigned int>(bank) << 4) | ((address >> 4) & 0x0f);
        bank = (address >> 4) & 0x0f;
    }
    return profdos_rom[effective & 0x1fff];
}

// Into a buffer of its own first: a failed load leaves the ROM as it was.
int profdos_load(const char *name)
{
    // No name is not an error: the ROM contents stay as they are.
    if (name == nullptr || *name == '\0') {
        return 0;
    }
    std::vector<uint8_t> fresh(PROFDOS_SIZE, 0);
    if (load_file(name, fresh.data(), PROFDOS_SIZE, UTIL_FILE_LOAD_SKIP_ADDRESS) < 0) {
        return -1;
    }
    std::memcpy(profdos_rom, fresh.data(), PROFDOS_SIZE);
    return 0;
}

// ---- Settings -----------------------------------------------------------------------------------

// A 1541 takes a new cable at its map's next rebuild; the 1571 family at once.
void mem_reinit(unsigned int unit)
{
    drive_context_t *drv = drive_context[unit];
    // Settings can arrive before the drives have started. The value is then only stored, and the
    // map picks it up when it is built.
    if (drive_initialised && drv->cpu != nullptr && is_1571_family(drv->drive->type)) {
        drivemem_init(drv, drv->drive->type);
    }
}

int set_parallel_cable(int value, void *param)
{
    const unsigned int unit = unit_of(param);
    if (value < 0 || value > 2 || unit >= NUM_UNITS) {
        return -1;
    }
    // Stored before the rebuild, since driveexp_mem_init decides from this field whether to map
    // the PIA. A rejected value changes nothing.
    drive_context[unit]->drive->parallel_cable = value;
    mem_reinit(unit);
    return 0;
}

int set_profdos(int value, void *param)
{
    const unsigned int unit = unit_of(param);
    if (unit >= NUM_UNITS) {
        return -1;
    }
    drive_context[unit]->drive->profdos_enabled = value;
    mem_reinit(unit);
    return 0;
}

int set_profdos_name(const char *name, void *)
{
    // A negative result here skips the load and still counts as success. A null name is stored as
    // an empty string, which profdos_load accepts without loading.
    if (util_string_set(&profdos_name, name != nullptr ? name : "") < 0) {
        return 0;
    }
    return profdos_load(profdos_name);
}

// n is the drive number used in the setting's name and i the unit index. The entries hold
// addresses inside the drive records, so drive_context must already point to them when the table
// is initialised.
#define UNIT_RESOURCES(n, i)                                                                                    \
    { "Drive" #n "ParallelCable", 0, RESOURCE_EVENT_SHARED, 0, &drive_context[i]->drive->parallel_cable,        \
      set_parallel_cable, PARAM(i) },                                                                           \
    { "Drive" #n "ProfDOS", 0, RESOURCE_EVENT_SHARED, 0, &drive_context[i]->drive->profdos_enabled, set_profdos, \
      PARAM(i) },                                                                                               \
    RESOURCE_INT_LIST_END

const resource_int_t unit_resources[NUM_UNITS][3] = {
    { UNIT_RESOURCES(8, 0) }, { UNIT_RESOURCES(9, 1) }, { UNIT_RESOURCES(10, 2) }, { UNIT_RESOURCES(11, 3) }
};

const resource_string_t name_resources[] = {
    { "DriveProfDOS1571Name", "", RESOURCE_EVENT_NONE, nullptr, &profdos_name, set_profdos_name, nullptr },
    RESOURCE_STRING_LIST_END
};

// The setting names must match those built by UNIT_RESOURCES. The parallel option takes its value
// from the command line; the profdos pair carries a fixed 1 or 0.
#define UNIT_OPTIONS(n)                                                                                       \
    { "-parallel" #n, SET_RESOURCE, 1, nullptr, nullptr, "Drive" #n "ParallelCable", nullptr, IDCLS_P_TYPE,    \
      IDCLS_SET_PARALLEL_CABLE_TYPE_0_NONE_1_STANDARD_2_DOLPHIN_DOS_3 },                                      \
    { "-drive" #n "profdos", SET_RESOURCE, 0, nullptr, nullptr, "Drive" #n "ProfDOS", (resource_value_t)1, 0, \
      IDCLS_ENABLE_PROFESSIONAL_DOS },                                                                         \
    { "+drive" #n "profdos", SET_RESOURCE, 0, nullptr, nullptr, "Drive" #n "ProfDOS", (resource_value_t)0, 0, \
      IDCLS_DISABLE_PROFESSIONAL_DOS },                                                                        \
    CMDLINE_LIST_END

const cmdline_option_t unit_options[NUM_UNITS][4] = {
    { UNIT_OPTIONS(8) }, { UNIT_OPTIONS(9) }, { UNIT_OPTIONS(10) }, { UNIT_OPTIONS(11) }
};

const cmdline_option_t rom_options[] = {
    { "-profdos1571", SET_RESOURCE, 1, nullptr, nullptr, "DriveProfDOS1571Name", nullptr, IDCLS_P_NAME,
      IDCLS_SPECIFY_NAME_OF_PROFESSIONAL_DOS_1571_ROM_IMAGE },
    CMDLINE_LIST_END
};

} // namespace

// For each unit its two settings, then the ROM name.
int driveexp_resources_init(void)
{
    for (const auto &table : unit_resources) {
        // The first failure ends the registration, and the tables already registered stay so.
        if (resources_register_int(table) < 0) {
            return -1;
        }
    }
    return resources_register_string(name_resources);
}

void driveexp_resources_shutdown(void)
{
    lib_free(profdos_name);
    // Cleared so that no later use of the name reaches freed memory.
    profdos_name = nullptr;
}

int driveexp_cmdline_options_init(void)
{
    for (const auto &options : unit_options) {
        if (cmdline_register_options(options) < 0) {
            return -1;
        }
    }
    return cmdline_register_options(rom_options);
}

void driveexp_init(drive_context_t *drv)
{
    pia[drv->unit].drive = drv->drive;
}

void driveexp_reset(drive_context_t *drv)
{
    drivepia_t &p = pia[drv->unit];
    // With bit 2 of both control registers clear, offsets 0 and 2 reach the direction registers
    // first, and every line is an input until the drive's program sets them up.
    p.ora = p.ddra = p.cra = p.orb = p.ddrb = p.crb = 0;
    profdos_bank[drv->unit] = 0;
}

void driveexp_mem_init(drive_context_t *drv, unsigned int type)
{
    drive_t *drive = drv->drive;
    // Only cable type 2 brings a PIA; type 1 maps nothing here. The page ranges exclude their end,
    // so this covers $5000-$5FFF and the ROM below $6000-$7FFF.
    if (has_cable_port(type) && drive->parallel_cable == 2) {
        drivemem_set_func(drv->cpud, 0x50, 0x60, drivepia_read, drivepia_store);
    }
    if (is_1571_family(type) && drive->profdos_enabled) {
        drivemem_set_func(drv->cpud, 0x60, 0x80, profdos_read, drivemem_store_ignore);
    }
}

void drivepia_signal(drive_context_t *drv, int line)
{
    drivepia_t &p = pia[drv->unit];
    switch (line) {
    // Signals only raise flag bits in the control registers; no interrupt is triggered here.
    case 0: p.cra |= 0x80; break;
    case 1: p.cra |= 0x40; break;
    case 2: p.crb |= 0x80; break;
    case 3: p.crb |= 0x40; break;
    default: break;
    }
}

void driveexp_set_cable_hooks(const driveexp_cable_hooks_t *hooks)
{
    // Only the pointer is kept, so the caller's record must outlive its use as the cable.
    cable = hooks != nullptr ? hooks : &no_cable;
}

void parallel_cable_write(uint8_t data, int handshake, unsigned int unit)
{
    if (cable->drive_write != nullptr) {
        cable->drive_write(data, handshake, unit);
    }
}

uint8_t parallel_cable_read(int handshake)
{
    return cable->drive_read != nullptr ? cable->drive_read(handshake) : 0xff;
}
