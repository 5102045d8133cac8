// DTV memory map: the segment translation in front of the C64 page tables, the processor
// port, the ROM views read through the mapper registers, and the I/O area with the DTV
// register pages $D100-$D3FF.

#include "machine/c64dtvmem.h"

#include <cstring>

#include "framework/log.h"
#include "framework/ram.h"
#include "framework/resources.h"
#include "machine/c64dtvblitter.h"
#include "machine/c64dtvdma.h"
#include "machine/c64dtvflash.h"

// ---- Memories and state -------------------------------------------------------

c64dtvmem_page_tables_t c64dtvmem_page_tables;

// The page lists in force, indexed by physical address >> 8. They start out null and mem_read and
// mem_store call through them unchecked, so select_current_lists has to run, as
// c64dtvmem_initialize_memory does, before the first CPU access.
mem_read_func_t *mem_read_tab_ptr;
mem_store_func_t *mem_write_tab_ptr;
uint8_t **mem_read_base_tab_ptr;
int *mem_read_limit_tab_ptr;

uint8_t mem_ram[C64DTV_RAM_SIZE];
uint8_t mem_chargen_rom[0x1000];
uint8_t mem_basic_rom[0x2000];
uint8_t mem_kernal_rom[0x2000];
uint8_t mem_kernal_trap_rom[0x2000];

// The colour RAM is RAM: 1 KB at $01D800.
static uint8_t *const color_ram = mem_ram + 0x01d800;

c64dtvmem_state_t c64dtvmem_state;

static c64dtvmem_page_tables_t &tabs = c64dtvmem_page_tables;
static c64dtvmem_state_t &st = c64dtvmem_state;

// The CPU's bank base and limit, refreshed on every reconfiguration.
static uint8_t **bank_base_ptr;
// Both stay null until c64dtvmem_set_bank_pointer is called; c64dtvmem_pla_config_changed skips
// the refresh unless both are set.
static int *bank_limit_ptr;

// LOG_ERR doubles as "not opened yet": c64dtvmem_init opens the log only while this value stands,
// so a repeated init keeps the first handle.
log_t c64dtvmem_log = LOG_ERR;

// Runs `change` with VirtualDevices at 0, so that the KERNAL traps are taken out of the
// ROM view and put back into the view as it is afterwards. Returns the setting's value.
template <typename F>
static int with_traps_removed(F change)
{
    // Starts at 0 so that a failed lookup leaves a defined value; the traps then stay out after
    // the change.
    int virtual_devices = 0;
    resources_get_int("VirtualDevices", &virtual_devices);
    // The order matters. Traps are patched into the bytes that the KERNAL segment currently
    // selects, so they must come out while the old segment is still in force. Changing the segment
    // first would restore the saved bytes in the wrong block and leave the trap bytes behind in
    // the old one.
    resources_set_int("VirtualDevices", 0);
    change();
    resources_set_int("VirtualDevices", virtual_devices);
    return virtual_devices;
}

int c64dtvmem_with_traps_removed(void (*change)(void *data), void *data)
{
    // The callback has finished before this returns, so `data` may live on the caller's stack.
    return with_traps_removed([change, data] { change(data); });
}

static void c64dtvmem_set_kernal_segment(uint8_t value)
{
    // The direct lists are refreshed inside the change, so they already show the new segment when
    // VirtualDevices gets its value back and the traps go in.
    const int virtual_devices = with_traps_removed([value] {
        st.kernal_segment = value;
        c64dtvmem_rom_views_changed();
    });
    if (virtual_devices) {
        log_message(c64dtvmem_log, "Changed KERNAL segment - disable VirtualDevices if you encounter problems");
    }
}

// ---- Default chip handlers ----------------------------------------------------

static uint8_t default_read(uint16_t) { return 0xff; }
static void default_store(uint16_t, uint8_t) {}
// Keeps the RAM in the VIC bank working with no VIC-II attached. A store that did nothing here
// would lose every write to the 16 KB that the page tables route through the VIC-II.
static void default_vbank_store(uint16_t address, uint8_t value) { mem_ram[address] = value; }
static uint8_t default_read_phi1(void) { return 0xff; }
static int default_extended_regs_enabled(void) { return 1; }
static void default_chargen_addr_options(uint16_t, uint16_t) {}
static void default_set_vbank(int) {}
static void default_pending_alarms(int) {}
static int default_int0(void) { return 0; }
static uint16_t default_u16(void) { return 0; }
static void default_void(void) {}
static void default_watch_push(uint16_t) {}
static void default_get_state(uint8_t state[6]) { std::memset(state, 0, 6); }
static void default_set_state(const uint8_t *) {}

// Hands back the flag already held, so that c64dtvmem_pla_config_changed, which asks this hook on
// every port change, doesn't undo c64dtvmem_toggle_watchpoints when no monitor is attached.
static int default_watchpoints_active(void) { return st.watchpoints; }

static constexpr c64dtvmem_chip_hooks_t default_chip_hooks = {
    .vicii_read = default_read,
    .vicii_store = default_store,
    .vicii_peek = default_read,
    .vicii_mem_vbank_store = default_vbank_store,
    .vicii_mem_vbank_39xx_store = default_vbank_store,
    .vicii_mem_vbank_3fxx_store = default_vbank_store,
    .vicii_read_phi1 = default_read_phi1,
    .vicii_extended_regs_enabled = default_extended_regs_enabled,
    .vicii_set_chargen_addr_options = default_chargen_addr_options,
    .vicii_set_vbank = default_set_vbank,
    .vicii_palette_store = default_store,
    .sid_read = default_read,
    .sid_store = default_store,
    .cia1_read = default_read,
    .cia1_store = default_store,
    .cia1_peek = default_read,
    .cia2_read = default_read,
    .cia2_store = default_store,
    .cia2_peek = default_read,
    .machine_handle_pending_alarms = default_pending_alarms,
    .monitor_watchpoints_active = default_watchpoints_active,
    .monitor_watch_push_load_addr = default_watch_push,
    .monitor_watch_push_store_addr = default_watch_push,
    .maincpu_rmw_count = default_int0,
    .maincpu_last_jump_target = default_u16,
    .maincpu_regs_to_dtv_registers = default_void,
    .ps2mouse_reset = default_void,
    .hummeradc_init = default_void,
    .hummeradc_reset = default_void,
    .hummeradc_shutdown = default_void,
    .hummeradc_get_state = default_get_state,
    .hummeradc_set_state = default_set_state,
    .hummeradc_resources_init = default_int0,
    .hummeradc_cmdline_options_init = default_int0,
};

c64dtvmem_chip_hooks_t c64dtvmem_chip_hooks = default_chip_hooks;

// The struct is copied, but the page tables hold handler pointers taken from it when they were
// built. Set the hooks before c64dtvmem_initialize_memory; a later change reaches calls made
// through the hooks struct, not the VIC-II, SID and CIA handlers already in the tables. The
// entries are called without a null check, so each one must be filled in.
void c64dtvmem_set_chip_hooks(const c64dtvmem_chip_hooks_t *hooks) { c64dtvmem_chip_hooks = *hooks; }

void c64dtvmem_chip_hooks_reset(void) { c64dtvmem_chip_hooks = default_chip_hooks; }

// ---- CPU access ---------------------------------------------------------------

uint8_t mem_read(uint16_t address)
{
    // The top two address bits pick one of four 16 KB segments, and registers 12-15 give the 16 KB
    // block each one shows. With register 13 at 7, CPU address $5000 lies in segment 1 and becomes
    // (7 << 14) + $1000 = $1D000.
    const unsigned segment = address >> 14;
    const uint32_t physical =
        (((uint32_t)maincpu_dtv_registers[12 + segment] << 14) + (address & 0x3fff)) & C64DTV_PHYS_MASK;
    // Register 8 holds two bits per segment, segment 0 lowest; the value 0 selects flash and the
    // others RAM. After reset it is $55, which is 1 for each segment.
    if (((maincpu_dtv_registers[8] >> (2 * segment)) & 3) == 0) {
        return flash_read(physical);
    }
    // The page handlers cover the first 64 KB of physical memory only. It is the physical address
    // that decides: a segment mapped to block 3 shows the I/O area and KERNAL view wherever it
    // sits in CPU space, and one mapped higher up sees bare RAM.
    if (physical > 0xffff) {
        return mem_ram[physical];
    }
    return mem_read_tab_ptr[physical >> 8]((uint16_t)physical);
}

void mem_store(uint16_t address, uint8_t value)
{
    // Must translate exactly as mem_read does, or a byte would be written to one place and read
    // from another.
    const unsigned segment = address >> 14;
    const uint32_t physical =
        (((uint32_t)maincpu_dtv_registers[12 + segment] << 14) + (address & 0x3fff)) & C64DTV_PHYS_MASK;
    // Goes through the flash chip's own store, which may take the byte as part of a command;
    // c64dtvflash_direct_store is the way past that.
    if (((maincpu_dtv_registers[8] >> (2 * segment)) & 3) == 0) {
        flash_store(physical, value);
        return;
    }
    if (physical > 0xffff) {
        mem_ram[physical] = value;
        return;
    }
    mem_write_tab_ptr[physical >> 8]((uint16_t)physical, value);
}

// ---- The CPU's direct lists ---------------------------------------------------

static const uint8_t *const no_read_direct[MEM_PAGES] = {};
// Lists of null entries, selected when no page may be accessed directly. A null entry means that
// the access has to go through mem_read or mem_store.
static uint8_t *const no_store_direct[MEM_PAGES] = {};

const uint8_t *const *mem_read_direct_tab_ptr = no_read_direct;
uint8_t *const *mem_store_direct_tab_ptr = no_store_direct;

// Page lists installed by a test memory in place of ours.
static mem_page_lists_t foreign_lists;
// While set, the installed lists take precedence over both the configuration's lists and the
// watchpoint lists.
static bool foreign_lists_installed;

// A ROM view's 64 KB block while it reads as plain memory: RAM always, flash only in the
// chip's read mode (in a command state a read may give other bytes, and it is logged).
static const uint8_t *rom_view_memory(uint8_t segment)
{
    // The low five bits choose the block and the top two choose the memory: segment $01 is flash
    // from $10000, segment $41 is RAM from $10000.
    const uint32_t block = (uint32_t)(segment & 0x1f) << 16;
    if (segment >> 6) {
        return mem_ram + block;
    }
    return c64dtvflash_state == 0 ? c64dtvflash_mem + block : nullptr;
}

// The 256 bytes that the read handler of `page` returns, or nullptr when it does more.
static const uint8_t *read_direct_of(mem_read_func_t handler, int page)
{
    // Works by comparing handler pointers. A handler not known here gets nullptr, which costs
    // speed but stays correct; a handler listed here must have no side effect and return exactly
    // these bytes, since a direct access skips it.
    if (handler == c64dtvmem_ram_read) {
        return mem_ram + 256 * page;
    }
    if (handler == c64dtvmem_chargen_read) {
        return mem_chargen_rom + 256 * (page & 0x0f);
    }
    const uint8_t *view = nullptr;
    if (handler == c64dtvmem_kernal_read) {
        view = rom_view_memory(st.kernal_segment);
    } else if (handler == c64dtvmem_basic_read) {
        view = rom_view_memory(st.basic_segment);
    }
    // The offset is the full page number, not one relative to the ROM's start, to agree with
    // rom_view_read: page $E0 of segment 0 is at flash offset $E000.
    return view ? view + 256 * page : nullptr;
}

// The 256 bytes that the store handler of `page` in VIC bank `vbank` writes, or nullptr
// when it does more (the VIC bank's RAM is written through the VIC-II, which catches up).
static uint8_t *store_direct_of(mem_store_func_t handler, int page, int vbank)
{
    // Page $FF has one handler for all banks, which checks the bank when called. It is a plain RAM
    // store only outside bank 3, so the answer depends on which bank's list is being built.
    if (handler == c64dtvmem_ram_store || (handler == c64dtvmem_ram_store_ff && vbank != 3)) {
        return mem_ram + 256 * page;
    }
    return nullptr;
}

static void build_direct_lists(void)
{
    // Derives the direct lists from the finished handler tables. It is needed after
    // c64dtvmem_initialize_memory because that writes many store entries straight into the table,
    // without c64dtvmem_set_write_hook and its matching update.
    for (int config = 0; config < MEM_CONFIGS; config++) {
        for (int page = 0; page < MEM_PAGES; page++) {
            tabs.read_direct[config][page] = read_direct_of(tabs.read[config][page], page);
            for (int bank = 0; bank < MEM_VBANKS; bank++) {
                tabs.store_direct[bank][config][page] = store_direct_of(tabs.store[bank][config][page], page, bank);
            }
        }
    }
}

// Every segment RAM and mapped onto its own 16 KB block: a CPU address is its physical
// address below 64 KB, so the page lists apply to it as they stand.
static bool segments_are_identity(void)
{
    const uint8_t *r = maincpu_dtv_registers;
    for (unsigned segment = 0; segment < 4; segment++) {
        // Bit 7 of the block number is ignored. The reset values, $55 in register 8 and 0 to 3 in
        // registers 12-15, pass this test; a single segment on flash or on another block fails it
        // and turns direct access off for the whole address space.
        if (((r[8] >> (2 * segment)) & 3) == 0 || (r[12 + segment] & 0x7f) != segment) {
            return false;
        }
    }
    return true;
}

static void select_direct_lists(void)
{
    // The segment test comes first because direct lists are indexed by CPU page, which is right
    // only under the identity mapping. With watchpoints on, our own lists are withheld so that
    // accesses reach the watch handlers; installed lists are used regardless.
    if (!segments_are_identity() || (st.watchpoints && !foreign_lists_installed)) {
        mem_read_direct_tab_ptr = no_read_direct;
        mem_store_direct_tab_ptr = no_store_direct;
    } else if (foreign_lists_installed) {
        mem_read_direct_tab_ptr = foreign_lists.read_direct;
        mem_store_direct_tab_ptr = foreign_lists.store_direct;
    } else {
        mem_read_direct_tab_ptr = tabs.read_direct[st.mem_config];
        mem_store_direct_tab_ptr = tabs.store_direct[st.mem_vbank][st.mem_config];
    }
}

// Call this after a change to registers 8 or 12-15. mem_read and mem_store read those registers
// afresh on every access, but the choice of direct lists is made only here and would otherwise
// keep showing the old mapping.
void mem_segments_changed(void) { select_direct_lists(); }

void c64dtvmem_rom_views_changed(void)
{
    // Needed whenever a ROM segment or the flash mode changes, since either can move a view's
    // bytes or make them unfit for direct reading. The entries are updated in place, so the
    // selected list pointers stay valid. The scan starts at $A0, the first page with a ROM view.
    for (int config = 0; config < MEM_CONFIGS; config++) {
        for (int page = 0xa0; page < MEM_PAGES; page++) {
            const mem_read_func_t handler = tabs.read[config][page];
            if (handler == c64dtvmem_kernal_read || handler == c64dtvmem_basic_read) {
                tabs.read_direct[config][page] = read_direct_of(handler, page);
            }
        }
    }
}

static void select_current_lists(void)
{
    // Installed lists win over watchpoints, and watchpoints over the configuration's own lists.
    // The base and limit tables below follow the configuration in all three cases.
    if (foreign_lists_installed) {
        mem_read_tab_ptr = foreign_lists.read;
        mem_write_tab_ptr = foreign_lists.store;
    } else if (st.watchpoints) {
        mem_read_tab_ptr = tabs.watch_read;
        mem_write_tab_ptr = tabs.watch_store;
    } else {
        mem_read_tab_ptr = tabs.read[st.mem_config];
        mem_write_tab_ptr = tabs.store[st.mem_vbank][st.mem_config];
    }
    // The CPU's base and limit come from our own tables even while a test memory's lists are
    // installed.
    mem_read_base_tab_ptr = tabs.read_base[st.mem_config];
    mem_read_limit_tab_ptr = tabs.read_limit[st.mem_config];
    select_direct_lists();
}

void mem_set_page_lists(const mem_page_lists_t *lists)
{
    // The struct is copied, but the arrays it points to are used in place and must outlive the
    // installation. Passing null goes back to our own lists.
    foreign_lists_installed = lists != nullptr;
    foreign_lists = lists ? *lists : mem_page_lists_t{};
    select_current_lists();
}

void c64dtvmem_toggle_watchpoints(int flag, void *context)
{
    (void)context;
    // Kept as 0 or 1. c64dtvmem_pla_config_changed asks the monitor hook again at the next port
    // change, so the hook has to agree with this flag for the setting to last.
    st.watchpoints = flag ? 1 : 0;
    select_current_lists();
}

int c64dtvmem_rom_trap_allowed(uint16_t address)
{
    // A trap may fire only where the KERNAL is visible: from $E000 up, in the configurations with
    // bit 1 set. These are the same as kernal_configs in c64dtvmem_install_config_handlers, and
    // the two must be kept in step; otherwise a trap could fire on RAM that happens to hold the
    // same byte.
    if (address > 0xdfff) {
        switch (st.mem_config) {
            case 2:
            case 3:
            case 6:
            case 7:
                return 1;
            default:
                break;
        }
    }
    return 0;
}

void c64dtvmem_set_bank_pointer(uint8_t **base, int *limit)
{
    // Only the addresses are stored, so both variables must stay alive. Nothing is written to them
    // until the next c64dtvmem_pla_config_changed.
    bank_base_ptr = base;
    bank_limit_ptr = limit;
}

void c64dtvmem_pla_config_changed(void)
{
    // A pin set as input counts as 1, an output gives its data bit. With dir $2F and data $37 the
    // result is 7; data $35 gives 5, which hides BASIC and KERNAL but keeps the I/O area. With dir
    // 0 it is 7 whatever the data.
    st.mem_config = (~st.pport.dir | st.pport.data) & 7;

    // Port pins with pull-ups on bits 0-2 and 4; bit 3 keeps its last driven level.
    pport_t &p = st.pport;
    p.dir_read = p.dir & 0x3f;
    // Output bits 0-3 are latched here, while input bits keep what they had. If bit 3 is driven
    // low and then made an input, the latch still holds 0 and the port reads 0 there; bits 0-2
    // read 1 as inputs because $17 is ORed in below.
    p.data_falloff = (uint8_t)((p.data_falloff & ~p.dir_read) | (p.data & 0x0f & p.dir_read));
    p.data_read = (uint8_t)((~p.dir_read | (p.data & 0x0f)) & (p.data_falloff | 0x17) & 0x0f);

    // Read before the lists are selected, because select_current_lists chooses by this flag.
    st.watchpoints = c64dtvmem_chip_hooks.monitor_watchpoints_active() ? 1 : 0;
    select_current_lists();

    if (bank_base_ptr && bank_limit_ptr) {
        // The code under the CPU may just have been switched, so its base is looked up again for
        // the page last jumped to. For target $E123 the table gives the start of page $E1 and
        // $E100 is subtracted; adding $E123 then lands at byte $23 of that page. Pages without a
        // base, such as I/O, give nullptr.
        const uint16_t target = c64dtvmem_chip_hooks.maincpu_last_jump_target();
        const unsigned page = target >> 8;
        uint8_t *base = tabs.read_base[st.mem_config][page];
        // The base is biased so that base[target] addresses the page (never dereferenced
        // below the page).
        *bank_base_ptr =
            base ? reinterpret_cast<uint8_t *>(reinterpret_cast<uintptr_t>(base) - (target & 0xff00u)) : nullptr;
        *bank_limit_ptr = tabs.read_limit[st.mem_config][page];
    }
}

void c64dtvmem_set_vbank(int bank)
{
    st.mem_vbank = bank & 3;
    // The watch lists need no switch, as c64dtvmem_store_watch looks up the bank on each call, and
    // installed lists don't depend on it. Only the store list changes, because read handlers are
    // not kept per bank.
    if (!foreign_lists_installed && !st.watchpoints) {
        mem_write_tab_ptr = tabs.store[st.mem_vbank][st.mem_config];
    }
    select_direct_lists();
    c64dtvmem_chip_hooks.vicii_set_vbank(st.mem_vbank);
}

// ---- Page handlers ------------------------------------------------------------

uint8_t c64dtvmem_zero_read(uint16_t address)
{
    // Locations 0 and 1 answer with the port values worked out by c64dtvmem_pla_config_changed.
    // The RAM underneath holds something else, namely the bytes left by c64dtvmem_zero_store.
    address &= 0xff;
    switch (address) {
        case 0:
            return st.pport.dir_read;
        case 1:
            return st.pport.data_read;
        default:
            return mem_ram[address];
    }
}

void c64dtvmem_zero_store(uint16_t address, uint8_t value)
{
    address &= 0xff;
    const c64dtvmem_chip_hooks_t &h = c64dtvmem_chip_hooks;
    if (address <= 1) {
        // The RAM under the port gets the byte the VIC-II fetches in this cycle.
        if (st.mem_vbank == 0) {
            // Page zero belongs to VIC bank 0, so in that bank the write goes through the VIC-II.
            // In the other banks it goes straight to RAM, and the pending alarms are run
            // explicitly.
            h.vicii_mem_vbank_store(address, h.vicii_read_phi1());
        } else {
            mem_ram[address] = h.vicii_read_phi1();
            h.machine_handle_pending_alarms(h.maincpu_rmw_count() + 1);
        }
        if (address == 0) {
            // Reconfigures only on a real change, since that reselects every list. The RAM byte
            // has been written by now, so the VIC-II's fetch is taken before the new memory map
            // applies.
            if (st.pport.dir != value) {
                st.pport.dir = value;
                c64dtvmem_pla_config_changed();
            }
        } else {
            if (st.pport.data != value) {
                st.pport.data = value;
                c64dtvmem_pla_config_changed();
            }
        }
        return;
    }
    if (st.mem_vbank == 0) {
        h.vicii_mem_vbank_store(address, value);
    } else {
        mem_ram[address] = value;
    }
}

uint8_t c64dtvmem_ram_read(uint16_t address) { return mem_ram[address]; }

void c64dtvmem_ram_store(uint16_t address, uint8_t value) { mem_ram[address] = value; }

void c64dtvmem_ram_store_ff(uint16_t address, uint8_t value)
{
    // The bank is tested here because c64dtvmem_initialize_memory puts this one handler into the
    // lists of all four banks. store_direct_of relies on the same test.
    if (st.mem_vbank == 3) {
        c64dtvmem_chip_hooks.vicii_mem_vbank_3fxx_store(address, value);
    } else {
        mem_ram[address] = value;
    }
}

uint8_t c64dtvmem_chargen_read(uint16_t address) { return mem_chargen_rom[address & 0xfff]; }

void c64dtvmem_chargen_store(uint16_t address, uint8_t value) { mem_chargen_rom[address & 0xfff] = value; }

// The mask folds $D800-$DBFF onto the 1 KB at $01D800, so $D801 reads $01D801. All eight bits are
// kept, and a segment mapped to that RAM sees the same bytes.
uint8_t c64dtvmem_colorram_read(uint16_t address) { return color_ram[address & 0x3ff]; }

void c64dtvmem_colorram_store(uint16_t address, uint8_t value) { color_ram[address & 0x3ff] = value; }

// A ROM view: 64 KB block segment & $1F, RAM when segment >= $40, else flash.
static inline uint8_t rom_view_read(uint8_t segment, uint16_t address)
{
    // Segment $41 with address $E000 gives $1E000 in RAM, segment $01 the same offset in flash.
    // rom_view_memory and c64dtvmem_trap_store split the segment in the same way; change them
    // together.
    const uint32_t physical = ((uint32_t)(segment & 0x1f) << 16) | address;
    if (segment >> 6) {
        return mem_ram[physical];
    }
    return flash_read(physical);
}

uint8_t c64dtvmem_kernal_read(uint16_t address) { return rom_view_read(st.kernal_segment, address); }

uint8_t c64dtvmem_basic_read(uint16_t address) { return rom_view_read(st.basic_segment, address); }

// ---- DTV register pages -------------------------------------------------------
// These handlers stand in pages $D1-$D3 only while the VIC-II's extended registers are on;
// otherwise the VIC-II's own handlers do (install_dtv_register_pages).

uint8_t c64dtvmem_mapper_read(uint16_t address) { return mem_ram[address]; }

void c64dtvmem_mapper_store(uint16_t address, uint8_t value)
{
    // The value also goes into RAM, which is where c64dtvmem_mapper_read finds it again.
    mem_ram[address] = value;
    // Only the low four bits are decoded, so $D110 acts like $D100.
    switch (address & 0xf) {
        case 0x0:
            c64dtvmem_set_kernal_segment(value);
            break;
        case 0x1:
            // Set without removing the traps, unlike the KERNAL segment: c64dtvmem_trap_store
            // writes nothing below $E000, so the BASIC pages hold no trap to move.
            st.basic_segment = value;
            c64dtvmem_rom_views_changed();
            break;
        default:
            break;
    }
}

uint8_t c64dtvmem_palette_read(uint16_t address)
{
    (void)address;
    return 0;  // the palette registers are write-only
}

void c64dtvmem_palette_store(uint16_t address, uint8_t value)
{
    c64dtvmem_chip_hooks.vicii_palette_store(address, value);
}

uint8_t c64dtv_dmablit_read(uint16_t address)
{
    switch (address & 0xff) {
        case 0x1f:
            return c64dtvdma_state.status;
        case 0x3f:
            return c64dtvblitter_state.status;
        default:
            return 0;
    }
}

void c64dtv_dmablit_store(uint16_t address, uint8_t value)
{
    // Bit 5 separates the two devices and each gets a register number from 0 to 31: a store to
    // $D305 goes to DMA register 5, one to $D325 to blitter register 5.
    const int reg = address & 0x3f;
    if (reg < 0x20) {
        c64dtvdma_store((uint16_t)(reg & 0x1f), value);
    } else {
        c64dtvblitter_store((uint16_t)(reg & 0x1f), value);
    }
}

// The DTV register pages, and in their place while the extended registers are off the
// VIC-II's registers (which mirror through $D000-$D3FF).
struct dtv_register_page_t {
    int page;
    mem_read_func_t read;
    mem_store_func_t store;
};
static const dtv_register_page_t dtv_register_pages[] = {
    {0xd1, c64dtvmem_mapper_read, c64dtvmem_mapper_store},
    {0xd2, c64dtvmem_palette_read, c64dtvmem_palette_store},
    {0xd3, c64dtv_dmablit_read, c64dtv_dmablit_store},
};

// Puts the DTV register pages, or the VIC-II's, into every list that shows the I/O area.
static void install_dtv_register_pages(int enabled)
{
    const c64dtvmem_chip_hooks_t &h = c64dtvmem_chip_hooks;
    // Entries are recognised by their handler, so the pages of configurations that show RAM or
    // character ROM there are left alone. This works only while the VIC-II hooks are the ones the
    // tables were built with; otherwise the old entries would no longer match and would stay as
    // they are.
    st.extended_regs = enabled ? 1 : 0;
    for (int config = 0; config < MEM_CONFIGS; config++) {
        for (const dtv_register_page_t &p : dtv_register_pages) {
            mem_read_func_t &rd = tabs.read[config][p.page];
            if (rd == p.read || rd == h.vicii_read) {
                rd = enabled ? p.read : h.vicii_read;
            }
            for (int bank = 0; bank < MEM_VBANKS; bank++) {
                mem_store_func_t &wr = tabs.store[bank][config][p.page];
                if (wr == p.store || wr == h.vicii_store) {
                    wr = enabled ? p.store : h.vicii_store;
                }
            }
        }
    }
}

void c64dtvmem_extended_regs_changed(int enabled) { install_dtv_register_pages(enabled); }

// ---- Table building -----------------------------------------------------------

void c64dtvmem_set_write_hook(int config, int page, mem_store_func_t handler)
{
    // The direct entry is replaced together with the handler. Left stale, it would let the CPU
    // write straight to memory past the new handler. The table has entries beyond the direct
    // lists, hence the check on the page.
    for (int bank = 0; bank < MEM_VBANKS; bank++) {
        tabs.store[bank][config][page] = handler;
        if (page < MEM_PAGES) {
            tabs.store_direct[bank][config][page] = store_direct_of(handler, page, bank);
        }
    }
}

void c64dtvmem_set_read_hook(int config, int page, mem_read_func_t handler)
{
    // Takes effect at once if the configuration is current, because the selected pointers lead
    // into these tables. The direct entry must follow for the same reason as in
    // c64dtvmem_set_write_hook.
    tabs.read[config][page] = handler;
    if (page < MEM_PAGES) {
        tabs.read_direct[config][page] = read_direct_of(handler, page);
    }
}

void c64dtvmem_set_read_base(int config, int page, uint8_t *base) { tabs.read_base[config][page] = base; }

static uint8_t io_zero_read(uint16_t) { return 0; }
static void io_ignore_store(uint16_t, uint8_t) {}

uint8_t c64dtvmem_read_watch(uint16_t address)
{
    // Reports the address and then calls the configuration's real handler. It has to go through
    // tabs.read: mem_read_tab_ptr points to the watch list at this time, and using it would call
    // this function again without end.
    c64dtvmem_chip_hooks.monitor_watch_push_load_addr(address);
    return tabs.read[st.mem_config][address >> 8](address);
}

void c64dtvmem_store_watch(uint16_t address, uint8_t value)
{
    c64dtvmem_chip_hooks.monitor_watch_push_store_addr(address);
    tabs.store[st.mem_vbank][st.mem_config][address >> 8](address, value);
}

static void install_io_area(int config)
{
    const c64dtvmem_chip_hooks_t &h = c64dtvmem_chip_hooks;
    for (int page = 0xd0; page <= 0xdf; page++) {
        mem_read_func_t rd;
        mem_store_func_t wr;
        // The DTV pages are put in here whether or not the extended registers are on;
        // install_dtv_register_pages settles that at the end of c64dtvmem_initialize_memory.
        if (page == 0xd0) {
            rd = h.vicii_read;
            wr = h.vicii_store;
        } else if (page == 0xd1) {
            rd = c64dtvmem_mapper_read;
            wr = c64dtvmem_mapper_store;
        } else if (page == 0xd2) {
            rd = c64dtvmem_palette_read;
            wr = c64dtvmem_palette_store;
        } else if (page == 0xd3) {
            rd = c64dtv_dmablit_read;
            wr = c64dtv_dmablit_store;
        } else if (page <= 0xd7) {
            rd = h.sid_read;
            wr = h.sid_store;
        } else if (page <= 0xdb) {
            rd = c64dtvmem_colorram_read;
            wr = c64dtvmem_colorram_store;
        } else if (page == 0xdc) {
            rd = h.cia1_read;
            wr = h.cia1_store;
        } else if (page == 0xdd) {
            rd = h.cia2_read;
            wr = h.cia2_store;
        } else {
            rd = io_zero_read;
            wr = io_ignore_store;
        }
        c64dtvmem_set_read_hook(config, page, rd);
        c64dtvmem_set_write_hook(config, page, wr);
        // I/O pages have no bytes behind them that could stand for a read, so the base is cleared.
        // Otherwise the RAM or character ROM base set earlier would remain.
        c64dtvmem_set_read_base(config, page, nullptr);
    }
}

static void c64dtvmem_install_config_handlers(void)
{
    // The configuration number is the port's low three bits. BASIC needs bits 0 and 1, the KERNAL
    // bit 1, and the I/O area bit 2 with at least one of the others. Configurations 0 and 4 are in
    // none of the lists and keep RAM in all these places.
    static const int basic_configs[] = {3, 7};
    static const int io_configs[] = {5, 6, 7};
    static const int kernal_configs[] = {2, 3, 6, 7};
    for (int config : basic_configs) {
        for (int page = 0xa0; page <= 0xbf; page++) {
            // Only reads are redirected. The store handlers set up for RAM stay, so a write to a
            // ROM area lands in the RAM beneath it.
            c64dtvmem_set_read_hook(config, page, c64dtvmem_basic_read);
            c64dtvmem_set_read_base(config, page, mem_basic_rom + 256 * (page & 0x1f));
        }
    }
    for (int config : io_configs) {
        install_io_area(config);
    }
    for (int config : kernal_configs) {
        for (int page = 0xe0; page <= 0xff; page++) {
            c64dtvmem_set_read_hook(config, page, c64dtvmem_kernal_read);
            c64dtvmem_set_read_base(config, page, mem_kernal_trap_rom + 256 * (page & 0x1f));
        }
    }
}

static void c64dtvmem_init_config(void)
{
    const c64dtvmem_chip_hooks_t &h = c64dtvmem_chip_hooks;
    log_message(c64dtvmem_log, "install mem_read/mem_write handlers");
    for (int config = 0; config < MEM_CONFIGS; config++) {
        for (int page = 0x01; page <= 0xff; page++) {
            for (int bank = 0; bank < MEM_VBANKS; bank++) {
                if (tabs.store[bank][config][page] == h.vicii_store) {
                    if (page == 0xd3) {
                        tabs.store[bank][config][page] = c64dtv_dmablit_store;
                    } else if (page == 0xd1) {
                        tabs.store[bank][config][page] = c64dtvmem_mapper_store;
                    } else if (page == 0xd2) {
                        tabs.store[bank][config][page] = c64dtvmem_palette_store;
                    }
                }
            }
            if (tabs.read[config][page] == h.vicii_read) {
                if (page == 0xd3) {
                    tabs.read[config][page] = c64dtv_dmablit_read;
                } else if (page == 0xd1) {
                    tabs.read[config][page] = c64dtvmem_mapper_read;
                } else if (page == 0xd2) {
                    tabs.read[config][page] = c64dtvmem_palette_read;
                }
            }
        }
        for (int page = 0; page < MEM_PAGE_ENTRIES; page++) {
            tabs.read_limit[config][page] = -1;
        }
    }
    log_message(c64dtvmem_log, "END init_config");
}

static void c64dtvmem_pport_reset(void)
{
    // With dir at 0 all pins are inputs, which c64dtvmem_pla_config_changed turns into
    // configuration 7. It also recomputes dir_read and data_read, so it has to run after this.
    st.pport.data = 0x3f;
    st.pport.data_falloff = 0x3f;
    st.pport.data_read = 0x3f;
    st.pport.dir = 0;
    st.pport.dir_read = 0;
}

void c64dtvmem_initialize_memory(void)
{
    // The tables are built in layers and later steps overwrite earlier ones: RAM everywhere, then
    // character ROM, then BASIC, I/O and KERNAL. Page copies and direct lists come after that
    // because they are derived from the result. The chip hooks must be in place before the first
    // step.
    const c64dtvmem_chip_hooks_t &h = c64dtvmem_chip_hooks;

        for (int page = 0; page < MEM_PAGE_ENTRIES; page++) {
        tabs.watch_read[page] = c64dtvmem_read_watch;
        tabs.watch_store[page] = c64dtvmem_store_watch;
    }

    for (int config = 0; config < MEM_CONFIGS; config++) {
        c64dtvmem_set_write_hook(config, 0, c64dtvmem_zero_store);
        c64dtvmem_set_read_hook(config, 0, c64dtvmem_zero_read);
        c64dtvmem_set_read_base(config, 0, mem_ram);
        for (int page = 0x01; page <= 0xfe; page++) {
            c64dtvmem_set_read_hook(config, page, c64dtvmem_ram_read);
            c64dtvmem_set_read_base(config, page, mem_ram + 256 * page);
            for (int bank = 0; bank < MEM_VBANKS; bank++) {
                mem_store_func_t wr = c64dtvmem_ram_store;
                // The top two page bits name the 16 KB bank. Page $7F belongs to bank 1 and is its
                // page $3F, so it gets the 3fxx handler in bank 1's list and the plain RAM store
                // in the other three.
                if ((page & 0xc0) == (bank << 6)) {
                    switch (page & 0x3f) {
                        case 0x39:
                            wr = h.vicii_mem_vbank_39xx_store;
                            break;
                        case 0x3f:
                            wr = h.vicii_mem_vbank_3fxx_store;
                            break;
                        default:
                            wr = h.vicii_mem_vbank_store;
                            break;
                    }
                }
                // Written directly because the handler differs per bank, while
                // c64dtvmem_set_write_hook sets all banks alike. The direct entries are made up
                // for by build_direct_lists below.
                tabs.store[bank][config][page] = wr;
            }
        }
        c64dtvmem_set_read_hook(config, 0xff, c64dtvmem_ram_read);
        c64dtvmem_set_read_base(config, 0xff, mem_ram + 0xff00);
        c64dtvmem_set_write_hook(config, 0xff, c64dtvmem_ram_store_ff);
    }

    // The configurations with bit 2 clear and bit 0 or 1 set. Only reads see the character ROM;
    // writes to $D000-$DFFF go to the RAM under it.
    static const int chargen_configs[] = {1, 2, 3};
    for (int config : chargen_configs) {
        for (int page = 0xd0; page <= 0xdf; page++) {
            c64dtvmem_set_read_hook(config, page, c64dtvmem_chargen_read);
            c64dtvmem_set_read_base(config, page, mem_chargen_rom + 256 * (page & 0x0f));
        }
    }

    c64dtvmem_install_config_handlers();

    for (int config = 0; config < MEM_CONFIGS; config++) {
        // The entry after the last page repeats page zero, so an index of $100 wraps instead of
        // running off the table. Copied once the layers are complete; a later hook on page 0
        // doesn't carry over to it.
        tabs.read[config][0x100] = tabs.read[config][0];
        tabs.read_base[config][0x100] = tabs.read_base[config][0];
        for (int bank = 0; bank < MEM_VBANKS; bank++) {
            tabs.store[bank][config][0x100] = tabs.store[bank][config][0];
        }
    }

    // When the flash enters or leaves a command state, its direct views have to be withdrawn or
    // restored; this callback has rom_view_memory decide again.
    static const c64dtvflash_mem_hooks_t flash_hooks = {
        .mode_changed = c64dtvmem_rom_views_changed,
    };
    c64dtvflash_set_mem_hooks(&flash_hooks);
    build_direct_lists();
    // A valid configuration is needed before lists can be selected. 7 is also what the port reset
    // below leads to.
    st.mem_config = 7;
    select_current_lists();

    h.vicii_set_chargen_addr_options(0x7000, 0x1000);

    c64dtvmem_pport_reset();
    c64dtvmem_pla_config_changed();

    c64dtvmem_init_config();
    install_dtv_register_pages(h.vicii_extended_regs_enabled());
}

// ---- ROM views for traps and the kernal patch ---------------------------------

uint8_t c64dtvmem_trap_read(uint16_t address)
{
    // Covers only the KERNAL part of the ROM view, which is where traps are placed; below it reads
    // give 0 and c64dtvmem_trap_store does nothing.
    if (address >= 0xe000) {
        return c64dtvmem_kernal_read(address);
    }
    return 0;
}

void c64dtvmem_trap_store(uint16_t address, uint8_t value)
{
    if (address >= 0xe000) {
        // The same address as rom_view_read forms, so the trap lands in the byte the CPU will
        // fetch. It depends on the current segment, which is why traps must be out while the
        // segment changes.
        const uint32_t physical = ((uint32_t)(st.kernal_segment & 0x1f) << 16) | address;
        if (st.kernal_segment >> 6) {
            mem_ram[physical] = value;
        } else {
            // A normal flash store could be taken as a command and leave the trap byte unwritten.
            c64dtvflash_direct_store(physical, value);
        }
    }
}

uint8_t c64dtvmem_rom_read(uint16_t address)
{
    // Unlike c64dtvmem_trap_read this ignores the mapper: BASIC and KERNAL come from the first 64
    // KB of flash whatever segments are selected. Addresses outside the ROM areas give 0.
    if (address >= 0xd000 && address <= 0xdfff) {
        return mem_chargen_rom[address & 0x0fff];
    }
    if ((address >= 0xa000 && address <= 0xbfff) || address >= 0xe000) {
        return flash_read(address);
    }
    return 0;
}

// Stores where c64dtvmem_rom_read reads, so that a KERNAL patch through this view changes
// the bytes the machine runs (the flash's first 64 KB, past the command state machine).
void c64dtvmem_rom_store(uint16_t address, uint8_t value)
{
    if (address >= 0xd000 && address <= 0xdfff) {
        mem_chargen_rom[address & 0x0fff] = value;
    } else if ((address >= 0xa000 && address <= 0xbfff) || address >= 0xe000) {
        c64dtvflash_direct_store(address, value);
    }
}

// ---- Lifecycle ------------------------------------------------------------------

void c64dtvmem_powerup(void) { ram_init_fill(mem_ram, C64DTV_RAM_SIZE); }

void c64dtvmem_init(void)
{
    if (c64dtvmem_log == LOG_ERR) {
        c64dtvmem_log = log_open("C64DTVMEM");
    }
    c64dtvmem_chip_hooks.hummeradc_init();
    c64dtvblitter_init();
    c64dtvdma_init();
    c64dtvflash_init();
    log_message(c64dtvmem_log, "installing floppy traps");
    // The change is empty on purpose. Switching VirtualDevices to 0 and back makes the traps go in
    // afresh, and it has to follow c64dtvflash_init because they are written into the flash
    // contents.
    with_traps_removed([] {});
    log_message(c64dtvmem_log, "END init");
}

void c64dtvmem_reset(void)
{
    log_message(c64dtvmem_log, "reset");
    // The traps are taken out of the old KERNAL segment and put into segment 0. The direct lists
    // are not refreshed here but further down, once the flash has been reset as well.
    with_traps_removed([] {
        st.kernal_segment = 0;
        st.basic_segment = 0;
    });
    // $55 is 1 in each two-bit field, so all four segments show RAM, and the loop below maps each
    // onto its own block. CPU addresses then equal physical ones in the first 64 KB.
    maincpu_dtv_registers[8] = 0x55;
    maincpu_dtv_registers[9] = 0;
    maincpu_dtv_registers[10] = 0;
    maincpu_dtv_registers[11] = 1;
    for (int i = 0; i < 4; i++) {
        maincpu_dtv_registers[12 + i] = (uint8_t)i;
    }
    c64dtvmem_chip_hooks.ps2mouse_reset();
    c64dtvmem_chip_hooks.hummeradc_reset();
    c64dtvblitter_reset();
    c64dtvdma_reset();
    c64dtvflash_reset();
    // Has to follow the flash reset, as rom_view_memory gives out flash bytes only in read mode.
    c64dtvmem_rom_views_changed();
    // Reset wrote the segment registers directly, so the direct lists must be chosen again; with
    // the identity mapping back in place they can be used.
    select_direct_lists();
}

void c64dtvmem_shutdown(void)
{
    c64dtvmem_chip_hooks.hummeradc_shutdown();
    c64dtvblitter_shutdown();
    c64dtvdma_shutdown();
    // The traps are out while the flash shuts down, so the contents it handles then are the
    // KERNAL's own bytes and not the trap bytes.
    with_traps_removed([] { c64dtvflash_shutdown(); });
    log_message(c64dtvmem_log, "END shutdown");
}

// ---- Settings group of the DTV chips ---------------------------------------------

int c64dtvmem_chips_resources_init(void)
{
    // Stops at the first failure and returns -1 without undoing the groups that were already set
    // up.
    if (c64dtvblitter_resources_init() < 0 || c64dtvdma_resources_init() < 0 || c64dtvflash_resources_init() < 0 ||
        c64dtvmem_chip_hooks.hummeradc_resources_init() < 0) {
        return -1;
    }
    return 0;
}

int c64dtvmem_chips_cmdline_options_init(void)
{
    // The same rule as for the resources: the first failure ends the chain and later groups are
    // not registered.
    if (c64dtvblitter_cmdline_options_init() < 0 || c64dtvdma_cmdline_options_init() < 0 ||
        c64dtvflash_cmdline_options_init() < 0 || c64dtvmem_chip_hooks.hummeradc_cmdline_options_init() < 0) {
        return -1;
    }
    return 0;
}

void c64dtvmem_chips_resources_shutdown(void)
{
    c64dtvblitter_resources_shutdown();
    c64dtvdma_resources_shutdown();
    c64dtvflash_resources_shutdown();
}
