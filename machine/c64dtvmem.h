// DTV memory map: 2 MB RAM and 2 MB flash behind four segment registers, the processor
// port's memory configurations, the ROM views, the I/O area with the DTV register pages,
// the monitor's banks and watchpoint lists, and the "C64MEM"/"C64ROM" snapshot modules.
#pragma once

#include <cstdint>

#include "framework/log.h"
#include "machine/mem.h"

// ---- Memories -------------------------------------------------------------
extern uint8_t mem_chargen_rom[0x1000];
extern uint8_t mem_basic_rom[0x2000];
extern uint8_t mem_kernal_rom[0x2000];
extern uint8_t mem_kernal_trap_rom[0x2000];

// Processor port at $00/$01.
struct pport_t {
    uint8_t dir;           // written to $00
    uint8_t data;          // written to $01
    uint8_t dir_read;      // what $00 reads
    uint8_t data_read;     // what $01 reads
    uint8_t data_falloff;  // remembered level of bits that were outputs
};

// The memory map's state: what the page lists are chosen by.
struct c64dtvmem_state_t {
    pport_t pport;
    // Mapper registers ($D100 KERNAL, $D101 BASIC): 64 KB block value & $1F, RAM when
    // value >= $40, else flash.
    uint8_t kernal_segment;
    uint8_t basic_segment;
    uint8_t mem_config;       // 0-7, (~dir | data) & 7
    uint8_t mem_vbank;        // 0-3, the VIC bank chosen by CIA2
    uint8_t watchpoints;      // 1: the watch lists are current
    uint8_t extended_regs;    // 1: $D100-$D3FF are the DTV's register pages, else the VIC-II's
};
extern c64dtvmem_state_t c64dtvmem_state;

// ---- Chip handlers the machine layer installs ------------------------------
// The VIC-II, SID and CIAs are reached through this record. Every slot has a default
// (reads $FF, stores ignored, bank stores go to RAM), so the map works without them.
// Install it before c64dtvmem_initialize_memory (which puts the page handlers into the
// tables).
struct c64dtvmem_chip_hooks_t {
    mem_read_func_t vicii_read;
    mem_store_func_t vicii_store;
    mem_read_func_t vicii_peek;
    mem_store_func_t vicii_mem_vbank_store;       // RAM store in the VIC bank (catch-up first)
    mem_store_func_t vicii_mem_vbank_39xx_store;
    mem_store_func_t vicii_mem_vbank_3fxx_store;
    uint8_t (*vicii_read_phi1)(void);             // byte the VIC-II fetches this cycle
    int (*vicii_extended_regs_enabled)(void);      // asked when the tables are built
    void (*vicii_set_chargen_addr_options)(uint16_t mask, uint16_t value);
    void (*vicii_set_vbank)(int bank);
    mem_store_func_t vicii_palette_store;         // DTV palette page $D2xx
    mem_read_func_t sid_read;
    mem_store_func_t sid_store;
    mem_read_func_t cia1_read;
    mem_store_func_t cia1_store;
    mem_read_func_t cia1_peek;
    mem_read_func_t cia2_read;
    mem_store_func_t cia2_store;
    mem_read_func_t cia2_peek;
    void (*machine_handle_pending_alarms)(int cycles);
    // monitor watchpoints on the computer's memory space
    int (*monitor_watchpoints_active)(void);
    void (*monitor_watch_push_load_addr)(uint16_t address);
    void (*monitor_watch_push_store_addr)(uint16_t address);
    // the CPU's read-modify-write count (0 when none)
    int (*maincpu_rmw_count)(void);
    // the CPU's last jump target, for the bank pointer refresh
    uint16_t (*maincpu_last_jump_target)(void);
    // before a monitor bank access: copy R8 and R10-R15 from the CPU's exported
    // register record into maincpu_dtv_registers
    void (*maincpu_regs_to_dtv_registers)(void);
    // other chips reset and initialised with the memory
    void (*ps2mouse_reset)(void);
    void (*hummeradc_init)(void);
    void (*hummeradc_reset)(void);
    void (*hummeradc_shutdown)(void);
    // six bytes of Hummer ADC state for "C64MEM"
    void (*hummeradc_get_state)(uint8_t state[6]);
    void (*hummeradc_set_state)(const uint8_t state[6]);
    int (*hummeradc_resources_init)(void);
    int (*hummeradc_cmdline_options_init)(void);
};
// The machine installs its record once at set-up (copied, so that the memory handlers
// reach the slots without a further pointer); tests change single slots.
extern c64dtvmem_chip_hooks_t c64dtvmem_chip_hooks;
void c64dtvmem_set_chip_hooks(const c64dtvmem_chip_hooks_t *hooks);
// Puts every slot back to its default.
void c64dtvmem_chip_hooks_reset(void);

// The log "C64DTVMEM" (opened by c64dtvmem_init).
extern log_t c64dtvmem_log;

// Runs `change` with VirtualDevices at 0 (the KERNAL traps out of the ROM view) and
// restores the setting afterwards; returns its value.
int c64dtvmem_with_traps_removed(void (*change)(void *data), void *data);

// ---- CPU and machine -----------------------------------------------------
int c64dtvmem_rom_trap_allowed(uint16_t address);
void c64dtvmem_set_bank_pointer(uint8_t **base, int *limit);
void c64dtvmem_pla_config_changed(void);
// The mapper registers or the flash chip's mode changed: the CPU's direct reads of the
// ROM views follow.
void c64dtvmem_rom_views_changed(void);
void c64dtvmem_set_vbank(int bank);
// The VIC-II's extended registers were switched on or off: pages $D1-$D3 of the I/O area
// become the DTV's register pages, or the VIC-II's registers again.
void c64dtvmem_extended_regs_changed(int enabled);
void c64dtvmem_powerup(void);
void c64dtvmem_initialize_memory(void);
void c64dtvmem_init(void);
void c64dtvmem_reset(void);
void c64dtvmem_shutdown(void);

// ---- Page handlers --------------------------------------------------------
uint8_t c64dtvmem_zero_read(uint16_t address);
void c64dtvmem_zero_store(uint16_t address, uint8_t value);
uint8_t c64dtvmem_ram_read(uint16_t address);
void c64dtvmem_ram_store(uint16_t address, uint8_t value);
void c64dtvmem_ram_store_ff(uint16_t address, uint8_t value);
uint8_t c64dtvmem_chargen_read(uint16_t address);
void c64dtvmem_chargen_store(uint16_t address, uint8_t value);
uint8_t c64dtvmem_colorram_read(uint16_t address);
void c64dtvmem_colorram_store(uint16_t address, uint8_t value);
uint8_t c64dtvmem_kernal_read(uint16_t address);
uint8_t c64dtvmem_basic_read(uint16_t address);
uint8_t c64dtvmem_mapper_read(uint16_t address);
void c64dtvmem_mapper_store(uint16_t address, uint8_t value);
uint8_t c64dtvmem_palette_read(uint16_t address);
void c64dtvmem_palette_store(uint16_t address, uint8_t value);
uint8_t c64dtv_dmablit_read(uint16_t address);
void c64dtv_dmablit_store(uint16_t address, uint8_t value);
// The handlers of the watch lists: report the access to the monitor, then go through
// the lists of the current configuration and VIC bank.
uint8_t c64dtvmem_read_watch(uint16_t address);
void c64dtvmem_store_watch(uint16_t address, uint8_t value);

void c64dtvmem_set_write_hook(int config, int page, mem_store_func_t handler);
void c64dtvmem_set_read_hook(int config, int page, mem_read_func_t handler);
void c64dtvmem_set_read_base(int config, int page, uint8_t *base);

// ---- ROM views and traps --------------------------------------------------
uint8_t c64dtvmem_trap_read(uint16_t address);
void c64dtvmem_trap_store(uint16_t address, uint8_t value);
uint8_t c64dtvmem_rom_read(uint16_t address);
void c64dtvmem_rom_store(uint16_t address, uint8_t value);

// ---- Monitor --------------------------------------------------------------
const char **c64dtvmem_bank_list(void);
int c64dtvmem_bank_from_name(const char *name);
uint8_t c64dtvmem_bank_read(int bank, uint16_t address, void *context);
uint8_t c64dtvmem_bank_peek(int bank, uint16_t address, void *context);
void c64dtvmem_bank_write(int bank, uint16_t address, uint8_t value, void *context);
uint8_t c64dtvmem_io_read(uint16_t address);
uint8_t c64dtvmem_io_peek(uint16_t address);
void c64dtvmem_io_store(uint16_t address, uint8_t value);
struct mon_ioreg_list_t;
mon_ioreg_list_t *c64dtvmem_ioreg_list_get(void *context);
void c64dtvmem_toggle_watchpoints(int flag, void *context);
void c64dtvmem_get_basic_text(uint16_t *start, uint16_t *end);
void c64dtvmem_set_basic_text(uint16_t start, uint16_t end);
void c64dtvmem_get_screen_parameters(uint16_t *base, uint8_t *rows, uint8_t *columns);

// ---- c64dtvmem_snapshot.cpp: modules "C64MEM" and "C64ROM" -----------------------
struct snapshot_s;
int c64dtvmem_snapshot_write_module(struct snapshot_s *s, int save_roms);
int c64dtvmem_snapshot_read_module(struct snapshot_s *s);

// ---- Settings group of the DTV chips ---------------------------------------
int c64dtvmem_chips_resources_init(void);
int c64dtvmem_chips_cmdline_options_init(void);
void c64dtvmem_chips_resources_shutdown(void);
