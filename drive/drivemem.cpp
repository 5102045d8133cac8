// A drive unit's memory map: defaults, the families' builders, the watch-reporting pair,
// the plain-memory pages, the ROM start and the monitor's I/O register blocks.
#include "drive/drivemem.h"

#include "drive/drivecpu.h"

namespace {

// Both report helpers look up the hooks on every access and skip a callback that is not set, so
// the watch handlers also work without one.
void report_load(drive_context_t *drv, uint16_t address)
{
    const drivecpu_monitor_hooks_t *mon = drivecpu_monitor_hooks();
    if (mon->watch_push_load_addr != nullptr) {
        mon->watch_push_load_addr(address, drv->cpu->monitor_space);
    }
}

void report_store(drive_context_t *drv, uint16_t address)
{
    const drivecpu_monitor_hooks_t *mon = drivecpu_monitor_hooks();
    if (mon->watch_push_store_addr != nullptr) {
        mon->watch_push_store_addr(address, drv->cpu->monitor_space);
    }
}

} // namespace

uint8_t drivemem_read_rom(drive_context_t *drv, uint16_t address)
{
    // The copy mirrors $8000-$FFFF, so dropping bit 15 gives the index: $C000 reads rom[0x4000],
    // $FFFF reads rom[0x7fff]. A lower address sent here folds onto the same bytes, $4000 also
    // onto rom[0x4000].
    return drv->drive->rom[address & 0x7fff];
}

uint8_t drivemem_read_open_bus(drive_context_t *drv, uint16_t address)
{
    (void)drv;
    return static_cast<uint8_t>(address >> 8);
}

void drivemem_store_ignore(drive_context_t *drv, uint16_t address, uint8_t value)
{
    (void)drv;
    (void)address;
    (void)value;
}

// Reports first, then dispatches through the nowatch table. Going through read_func instead would
// find this same handler while watching is on and recurse without end. The direct pointers are not
// consulted, so a plain-memory page needs a working handler as well.
uint8_t drivemem_read_watch(drive_context_t *drv, uint16_t address)
{
    report_load(drv, address);
    return drv->cpud->read_func_nowatch[address >> 8](drv, address);
}

void drivemem_store_watch(drive_context_t *drv, uint16_t address, uint8_t value)
{
    report_store(drv, address);
    drv->cpud->store_func_nowatch[address >> 8](drv, address, value);
}

// A plain-memory pointer left from an earlier call would let the CPU bypass the new handler, so
// setting a handler clears the pointer of its own direction. The directions are independent: a
// page may keep direct reads while its stores go to a chip. An end beyond the table is cut off at
// DRIVE_PAGE_ENTRIES.
void drivemem_set_func(drivecpu_data_t *cpud, unsigned int first, unsigned int end, drive_read_func_t *read_func,
                       drive_store_func_t *store_func)
{
    for (unsigned int page = first; page < end && page < DRIVE_PAGE_ENTRIES; page++) {
        if (read_func != nullptr) {
            cpud->read_func_nowatch[page] = read_func;
            cpud->read_direct_nowatch[page] = nullptr;
        }
        if (store_func != nullptr) {
            cpud->store_func_nowatch[page] = store_func;
            cpud->store_direct_nowatch[page] = nullptr;
        }
    }
}

void drivemem_set_direct(drivecpu_data_t *cpud, unsigned int first, unsigned int end, uint8_t *base, bool writable)
{
    for (unsigned int page = first; page < end && page < DRIVE_PAGE_ENTRIES; page++) {
        // base belongs to page first, not to page 0: with first at 0x80, page 0x82 points to base
        // + 0x200.
        uint8_t *memory = base + ((page - first) << 8);
        cpud->read_direct_nowatch[page] = memory;
        if (writable) {
            cpud->store_direct_nowatch[page] = memory;
        }
    }
}

uint16_t drivemem_rom_start(unsigned int type)
{
    switch (type) {
    case DRIVE_TYPE_1541:
    case DRIVE_TYPE_1570:
    case DRIVE_TYPE_1571:
    case DRIVE_TYPE_1571CR:
    case DRIVE_TYPE_1581:
        return 0x8000;
    case DRIVE_TYPE_1541II:
    case DRIVE_TYPE_1551:
    case DRIVE_TYPE_2031:
    case DRIVE_TYPE_1001:
    case DRIVE_TYPE_8050:
    case DRIVE_TYPE_8250:
        return 0xc000;
    case DRIVE_TYPE_3040:
    case DRIVE_TYPE_4040:
        return 0xd000;
    case DRIVE_TYPE_2040:
        return 0xe000;
    default:
        return 0;
    }
}

// Open bus everywhere, then the families' RAM, ROM and chips (which also set the stack
// page; RAM page 1 until they do). The map starts without watch reporting.
void drivemem_init(drive_context_t *drv, unsigned int type)
{
    drivecpu_data_t *cpud = drv->cpud;
    for (int i = 0; i < DRIVE_PAGE_ENTRIES; i++) {
        cpud->read_func_watch[i] = drivemem_read_watch;
        cpud->store_func_watch[i] = drivemem_store_watch;
        cpud->read_func_nowatch[i] = drivemem_read_open_bus;
        cpud->store_func_nowatch[i] = drivemem_store_ignore;
        cpud->read_direct_nowatch[i] = nullptr;
        cpud->store_direct_nowatch[i] = nullptr;
    }
    drv->cpu->stack_page = cpud->ram + 0x100;
    const drive_machine_hooks_t *m = drive_machine_hooks();
    if (m->drive_mem_init != nullptr) {
        m->drive_mem_init(drv, type);
    }
    // Entry 256 repeats page 0, so that an index one past $FF (0x10000 >> 8) wraps round to the
    // bottom of the address space. It is copied after the builders have run, since before that
    // page 0 is still open bus.
    cpud->read_func_nowatch[256] = cpud->read_func_nowatch[0];
    cpud->store_func_nowatch[256] = cpud->store_func_nowatch[0];
    cpud->read_direct_nowatch[256] = cpud->read_direct_nowatch[0];
    cpud->store_direct_nowatch[256] = cpud->store_direct_nowatch[0];
    for (int i = 0; i < DRIVE_PAGE_ENTRIES; i++) {
        // The live tables are copies of the finished nowatch set, entry 256 included. A later
        // change to the nowatch set does not reach them by itself.
        cpud->read_func[i] = cpud->read_func_nowatch[i];
        cpud->store_func[i] = cpud->store_func_nowatch[i];
        cpud->read_direct[i] = cpud->read_direct_nowatch[i];
        cpud->store_direct[i] = cpud->store_direct_nowatch[i];
    }
    const uint16_t rom_start = drivemem_rom_start(type);
    // A type without a ROM start leaves the unit's rom_start as it was.
    if (rom_start != 0) {
        drv->drive->rom_start = rom_start;
    }
    drivecpu_map_changed(drv);
}

// The 2031's blocks are its two VIAs, where its map has them.
const drivemem_ioreg_t *drivemem_ioreg_blocks(const drive_context_t *drv, int *count)
{
    // Both ends belong to a block: 0x1800 to 0x180f is 16 registers. The tables are static, so the
    // pointer returned stays valid after the call.
    static const drivemem_ioreg_t blocks_1541[] = { { "VIA1", 0x1800, 0x180f }, { "VIA2", 0x1c00, 0x1c0f } };
    static const drivemem_ioreg_t blocks_1571[] = { { "VIA1", 0x1800, 0x180f }, { "VIA2", 0x1c00, 0x1c0f },
                                                    { "WD1770", 0x2000, 0x2003 }, { "CIA", 0x4000, 0x400f } };
    static const drivemem_ioreg_t blocks_1581[] = { { "CIA", 0x4000, 0x400f }, { "WD1770", 0x6000, 0x6003 } };
    static const drivemem_ioreg_t blocks_1551[] = { { "TPI", 0x4000, 0x4007 } };
    static const drivemem_ioreg_t blocks_ieee[] = { { "RIOT1", 0x0200, 0x021f }, { "RIOT2", 0x0280, 0x029f } };

    const drivemem_ioreg_t *blocks = nullptr;
    int n = 0;
    // n is written by hand beside each table and must follow it when an entry is added. A type
    // without a case gives a null table and a count of 0.
    switch (drv->drive->type) {
    case DRIVE_TYPE_1541:
    case DRIVE_TYPE_1541II:
    case DRIVE_TYPE_2031:
        blocks = blocks_1541;
        n = 2;
        break;
    case DRIVE_TYPE_1570:
    case DRIVE_TYPE_1571:
    case DRIVE_TYPE_1571CR:
        blocks = blocks_1571;
        n = 4;
        break;
    case DRIVE_TYPE_1581:
        blocks = blocks_1581;
        n = 2;
        break;
    case DRIVE_TYPE_1551:
        blocks = blocks_1551;
        n = 1;
        break;
    case DRIVE_TYPE_1001:
    case DRIVE_TYPE_2040:
    case DRIVE_TYPE_3040:
    case DRIVE_TYPE_4040:
    case DRIVE_TYPE_8050:
    case DRIVE_TYPE_8250:
        blocks = blocks_ieee;
        n = 2;
        break;
    default:
        break;
    }
    *count = n;
    return blocks;
}
