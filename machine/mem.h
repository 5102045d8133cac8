// The main CPU's view of memory: the DTV segment translation in front of the page
// tables of the classic C64 map. Every CPU access goes through mem_read and mem_store.
#pragma once

#include <cstdint>

// Page handlers: reads take the 16-bit (physical, below 64 KB) address, stores the
// address and the value.
typedef uint8_t (*mem_read_func_t)(uint16_t address);
typedef void (*mem_store_func_t)(uint16_t address, uint8_t value);

enum {
    C64DTV_RAM_SIZE = 0x200000,     // 2 MB of RAM
    C64DTV_PHYS_MASK = 0x1fffff,    // physical addresses are 21 bits
    MEM_PAGE_ENTRIES = 0x101,       // 256 pages plus a copy of page 0
    MEM_CONFIGS = 8,
    MEM_VBANKS = 4,
};

// The CPU memory map below 64 KB, one list per memory configuration (and, for stores,
// per VIC bank). Entry 256 of every list is a copy of entry 0.
struct c64dtvmem_page_tables_t {
    mem_store_func_t store[MEM_VBANKS][MEM_CONFIGS][MEM_PAGE_ENTRIES];
    mem_read_func_t read[MEM_CONFIGS][MEM_PAGE_ENTRIES];
    uint8_t *read_base[MEM_CONFIGS][MEM_PAGE_ENTRIES];
    int read_limit[MEM_CONFIGS][MEM_PAGE_ENTRIES];
    mem_read_func_t watch_read[MEM_PAGE_ENTRIES];
    mem_store_func_t watch_store[MEM_PAGE_ENTRIES];
};

extern c64dtvmem_page_tables_t c64dtvmem_page_tables;

// The current selection (pointers into c64dtvmem_page_tables).
extern mem_read_func_t *mem_read_tab_ptr;
extern mem_store_func_t *mem_write_tab_ptr;
extern uint8_t **mem_read_base_tab_ptr;
extern int *mem_read_limit_tab_ptr;

// The 2 MB of RAM (physical address = offset).
extern uint8_t mem_ram[C64DTV_RAM_SIZE];

extern int mem_config;  // 0-7, from the processor port
extern int mem_vbank;   // 0-3, the VIC bank chosen by CIA2

// The DTV register file R0-R15 of the CPU (defined by the main CPU). The memory map reads
// R8 (segment bank types, two bits per segment) and R12-R15 (16 KB block of segment 0-3).
extern uint8_t maincpu_dtv_registers[16];

// CPU access with the segment translation:
// segment = address >> 14; physical = (R[12+segment] << 14 | address & $3FFF) & $1FFFFF;
// bank type 0: flash chip; RAM above 64 KB: mem_ram directly; else the current page list.
uint8_t mem_read(uint16_t address);
void mem_store(uint16_t address, uint8_t value);

// Tests: make the CPU see a flat 64 KB array through the same page handler interface
// (sets the identity segment map, all segments RAM, and installs page lists that read
// and store `memory`). Passing nullptr goes back to the normal tables (current
// configuration and VIC bank).
void mem_install_flat_memory(uint8_t *memory);
// The installed flat memory (nullptr when none) and the page handlers that read and store
// it. Page handlers that are plain memory (these and the RAM handlers of the memory map)
// let the CPU access the array directly instead of calling them.
extern uint8_t *mem_flat_memory;
uint8_t mem_flat_read(uint16_t address);
void mem_flat_store(uint16_t address, uint8_t value);
