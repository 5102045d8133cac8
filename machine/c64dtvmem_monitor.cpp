// The monitor's view of the DTV memory: banks "cpu", "ram", "rom", "io", the 64 KB RAM
// and flash blocks "ram00"-"ram1f" and "rom00"-"rom1f", watchpoint lists, and the BASIC
// and screen pointers.

#include <cstring>

#include "framework/util.h"
#include "machine/c64dtvflash.h"
#include "machine/c64dtvmem.h"
#include "monitor/monitor.h"

// Lets the monitor reach the DTV's memory through bank numbers and translates each access into an
// array index, a chip hook call or a CPU access. Names are looked up once, and the resulting
// number selects the path in the read, peek and write functions. The 64 KB block banks index RAM
// or flash and return at once; other banks first bring the DTV segment registers up to date
// through a hook. Reads and peeks share one routine and part only where a chip is involved. BASIC
// pointers are taken from RAM, the screen address from chip registers.
enum {
    BANK_CPU = 0,
    BANK_RAM = 1,
    BANK_ROM = 2,
    BANK_IO = 3,
    // No switch below has a case for this number, so it ends in the default branch and reaches the
    // first 64 KB of RAM.
    BANK_CART = 4,
    BANK_RAM00 = 5,   // .. 36
    BANK_ROM00 = 37,  // .. 68
    BANK_LAST = 68,
};

// Runs parallel to bank_numbers, so a new name needs its number at the same index there. "default"
// shifts the names by one: "ram00" is at index 6 but is bank 5. The null entry ends the search.
static const char *bank_names[] = {
    "default", "cpu",   "ram",   "rom",   "io",    "cart",  "ram00", "ram01", "ram02", "ram03", "ram04", "ram05",
    "ram06",   "ram07", "ram08", "ram09", "ram0a", "ram0b", "ram0c", "ram0d", "ram0e", "ram0f", "ram10", "ram11",
    "ram12",   "ram13", "ram14", "ram15", "ram16", "ram17", "ram18", "ram19", "ram1a", "ram1b", "ram1c", "ram1d",
    "ram1e",   "ram1f", "rom00", "rom01", "rom02", "rom03", "rom04", "rom05", "rom06", "rom07", "rom08", "rom09",
    "rom0a",   "rom0b", "rom0c", "rom0d", "rom0e", "rom0f", "rom10", "rom11", "rom12", "rom13", "rom14", "rom15",
    "rom16",   "rom17", "rom18", "rom19", "rom1a", "rom1b", "rom1c", "rom1d", "rom1e", "rom1f", nullptr,
};

// Bank numbers in the order of bank_names ("default" is "ram").
static const int bank_numbers[] = {
    BANK_RAM, BANK_CPU, BANK_RAM, BANK_ROM, BANK_IO, BANK_CART,
    5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32,
    33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60,
    61, 62, 63, 64, 65, 66, 67, 68,
};

const char **c64dtvmem_bank_list(void) { return bank_names; }

// Matches exactly, including case; null and unknown names give -1. For example "rom0a" is found at
// index 48 and gives bank 47, which is BANK_ROM00 + 10.
int c64dtvmem_bank_from_name(const char *name)
{
    if (!name) {
        return -1;
    }
    for (int i = 0; bank_names[i]; i++) {
        if (std::strcmp(name, bank_names[i]) == 0) {
            return bank_numbers[i];
        }
    }
    return -1;
}

// The tests check only upper limits, in rising order, so the address must already be at or above
// $D000; the bank functions make sure of that with in_io. $DC0D passes the first three tests and
// reaches CIA1, while $DE00-$DFFF reads 0.
uint8_t c64dtvmem_io_read(uint16_t address)
{
    const c64dtvmem_chip_hooks_t &h = c64dtvmem_chip_hooks;
    if (address < 0xd400) {
        return h.vicii_read(address);
    }
    if (address < 0xd800) {
        return h.sid_read(address);
    }
    if (address < 0xdc00) {
        return c64dtvmem_colorram_read(address);
    }
    if (address < 0xdd00) {
        return h.cia1_read(address);
    }
    if (address < 0xde00) {
        return h.cia2_read(address);
    }
    return 0;
}

// Has the same ranges as c64dtvmem_io_read. The hook record holds peek slots for the VIC-II and
// the CIAs only, so SID and colour RAM use their read functions.
uint8_t c64dtvmem_io_peek(uint16_t address)
{
    const c64dtvmem_chip_hooks_t &h = c64dtvmem_chip_hooks;
    if (address < 0xd400) {
        return h.vicii_peek(address);
    }
    if (address < 0xd800) {
        return h.sid_read(address);
    }
    if (address < 0xdc00) {
        return c64dtvmem_colorram_read(address);
    }
    if (address < 0xdd00) {
        return h.cia1_peek(address);
    }
    if (address < 0xde00) {
        return h.cia2_peek(address);
    }
    return 0;
}

// Stores to $DE00-$DFFF match no branch and are dropped.
void c64dtvmem_io_store(uint16_t address, uint8_t value)
{
    const c64dtvmem_chip_hooks_t &h = c64dtvmem_chip_hooks;
    if (address < 0xd400) {
        h.vicii_store(address, value);
    } else if (address < 0xd800) {
        h.sid_store(address, value);
    } else if (address < 0xdc00) {
        c64dtvmem_colorram_store(address, value);
    } else if (address < 0xdd00) {
        h.cia1_store(address, value);
    } else if (address < 0xde00) {
        h.cia2_store(address, value);
    }
}

static inline bool in_io(uint16_t address) { return address >= 0xd000 && address <= 0xdfff; }

// What the CPU would read at the address, without the side effects of a read: where the
// CPU's page handler is a chip that changes on a read (VIC-II, CIAs), its peek.
static uint8_t cpu_peek(uint16_t address)
{
    // The top two address bits pick one of registers 12-15, which supplies the 16 KB block. With 3
    // in register 15, $D011 is segment 3 and becomes $C000 + $1011 = $D011.
    const unsigned segment = address >> 14;
    const uint32_t physical =
        (((uint32_t)maincpu_dtv_registers[12 + segment] << 14) + (address & 0x3fff)) & C64DTV_PHYS_MASK;
    const bool ram_or_rom_segment = ((maincpu_dtv_registers[8] >> (2 * segment)) & 3) != 0;
    // The page list is indexed by physical >> 8, so the lookup is limited to the first 64 KB;
    // higher addresses go to mem_read.
    if (ram_or_rom_segment && physical <= 0xffff) {
        const c64dtvmem_chip_hooks_t &h = c64dtvmem_chip_hooks;
        mem_read_func_t handler = mem_read_tab_ptr[physical >> 8];
        // With watchpoints on, the list holds the watch handler instead of the chip's. Taking the
        // real handler from the current configuration's table lets the comparisons below still
        // recognise a chip; otherwise the peek would turn into a real chip read.
        if (handler == c64dtvmem_read_watch) {
            handler = c64dtvmem_page_tables.read[c64dtvmem_state.mem_config][physical >> 8];
        }
        if (handler == h.vicii_read) {
            return h.vicii_peek((uint16_t)physical);
        }
        if (handler == h.cia1_read) {
            return h.cia1_peek((uint16_t)physical);
        }
        if (handler == h.cia2_read) {
            return h.cia2_peek((uint16_t)physical);
        }
    }
    return mem_read(address);
}

static uint8_t bank_access_read(int bank, uint16_t address, bool peek)
{
    if (bank >= BANK_RAM00 && bank < BANK_ROM00) {
        // The bank number gives the upper address bits: "ram05" is bank 10, so $1234 becomes index
        // $51234.
        return mem_ram[(uint32_t)(bank - BANK_RAM00) * 0x10000 + address];
    }
    if (bank >= BANK_ROM00 && bank <= BANK_LAST) {
        return c64dtvflash_mem[(uint32_t)(bank - BANK_ROM00) * 0x10000 + address];
    }
    // The registers are copied before mem_segments_changed, because the CPU bank's mapping depends
    // on them. The block banks above need neither step.
    c64dtvmem_chip_hooks.maincpu_regs_to_dtv_registers();
    mem_segments_changed();
    switch (bank) {
        case BANK_CPU:
            return peek ? cpu_peek(address) : mem_read(address);
        case BANK_ROM:
            // The masks reduce an address to an offset in its ROM array, for example $E123 to
            // $0123. Here $D000-$DFFF is the character ROM, not I/O.
            if (address >= 0xa000 && address <= 0xbfff) {
                return mem_basic_rom[address & 0x1fff];
            }
            if (in_io(address)) {
                return mem_chargen_rom[address & 0x0fff];
            }
            if (address >= 0xe000) {
                return mem_kernal_rom[address & 0x1fff];
            }
            break;
        case BANK_IO:
            if (in_io(address)) {
                return peek ? c64dtvmem_io_peek(address) : c64dtvmem_io_read(address);
            }
            break;
        default:
            break;
    }
    // Reached by the RAM bank, by unlisted numbers, and by the ROM and I/O banks outside their own
    // ranges.
    return mem_ram[address];
}

uint8_t c64dtvmem_bank_read(int bank, uint16_t address, void *context)
{
    (void)context;
    return bank_access_read(bank, address, false);
}

uint8_t c64dtvmem_bank_peek(int bank, uint16_t address, void *context)
{
    (void)context;
    return bank_access_read(bank, address, true);
}

void c64dtvmem_bank_write(int bank, uint16_t address, uint8_t value, void *context)
{
    (void)context;
    if (bank >= BANK_RAM00 && bank < BANK_ROM00) {
        mem_ram[(uint32_t)(bank - BANK_RAM00) * 0x10000 + address] = value;
        return;
    }
    if (bank >= BANK_ROM00 && bank <= BANK_LAST) {
        // Sets the array byte directly, without consulting the flash command state or the sector
        // locks.
        c64dtvflash_mem[(uint32_t)(bank - BANK_ROM00) * 0x10000 + address] = value;
        return;
    }
    c64dtvmem_chip_hooks.maincpu_regs_to_dtv_registers();
    mem_segments_changed();
    switch (bank) {
        case BANK_CPU:
            mem_store(address, value);
            return;
        case BANK_IO:
            if (in_io(address)) {
                c64dtvmem_io_store(address, value);
                return;
            }
            // Outside $D000-$DFFF the I/O bank follows the ROM bank's rule: $A000-$BFFF and
            // $E000-$FFFF ignore the store, and $C000, for example, goes to RAM.
            [[fallthrough]];
        case BANK_ROM:
            if ((address >= 0xa000 && address <= 0xbfff) || in_io(address) || address >= 0xe000) {
                return;
            }
            break;
        default:
            break;
    }
    mem_ram[address] = value;
}

void c64dtvmem_get_basic_text(uint16_t *start, uint16_t *end)
{
    // Either pointer may be null when only the other value is wanted. The bytes are stored low
    // first, so $01 $08 at $2B gives $0801.
    if (start) {
        *start = util_le_buf_to_u16(mem_ram + 0x2b);
    }
    if (end) {
        *end = util_le_buf_to_u16(mem_ram + 0x2d);
    }
}

void c64dtvmem_set_basic_text(uint16_t start, uint16_t end)
{
    const uint8_t sl = start & 0xff, sh = start >> 8;
    const uint8_t el = end & 0xff, eh = end >> 8;
    // The end address goes into $2D, $2F and $31 alike, which leaves BASIC with no variables or
    // arrays after the program text.
    mem_ram[0x2b] = mem_ram[0xac] = sl;
    mem_ram[0x2c] = mem_ram[0xad] = sh;
    mem_ram[0x2d] = mem_ram[0x2f] = mem_ram[0x31] = mem_ram[0xae] = el;
    mem_ram[0x2e] = mem_ram[0x30] = mem_ram[0x32] = mem_ram[0xaf] = eh;
}

void c64dtvmem_get_screen_parameters(uint16_t *base, uint8_t *rows, uint8_t *columns)
{
    // Bits 4-7 of $D018 count 1 KB steps, and the low bits of $DD00 select the 16 KB bank
    // inverted. $15 with bank bits 3 gives $0400; with bank bits 0 it gives $C400. Peeks leave the
    // chips undisturbed.
    const c64dtvmem_chip_hooks_t &h = c64dtvmem_chip_hooks;
    *base = (uint16_t)(((h.vicii_peek(0xd018) & 0xf0) << 6) | ((~h.cia2_peek(0xdd00) & 3) << 14));
    *rows = 25;
    *columns = 40;
}

mon_ioreg_list_t *c64dtvmem_ioreg_list_get(void *context)
{
    (void)context;
    mon_ioreg_list_t *list = nullptr;
    mon_ioreg_add_list(&list, "VIC-II", 0xd000, 0xd04f);
    mon_ioreg_add_list(&list, "SID", 0xd400, 0xd41f);
    mon_ioreg_add_list(&list, "CIA1", 0xdc00, 0xdc0f);
    mon_ioreg_add_list(&list, "CIA2", 0xdd00, 0xdd0f);
    return list;
}
