// The main CPU's view of memory: the DTV segment translation in front of the page
// tables of the classic C64 map. A CPU access goes through mem_read and mem_store, or
// straight to the memory where the map publishes the page as plain memory.
#pragma once

#include <cstdint>

// Page handlers: reads take the 16-bit (physical, below 64 KB) address, stores the
// address and the value.
typedef uint8_t (*mem_read_func_t)(uint16_t address);
typedef void (*mem_store_func_t)(uint16_t address, uint8_t value);

enum {
    C64DTV_RAM_SIZE = 0x200000,     // 2 MB of RAM
    C64DTV_PHYS_MASK = 0x1fffff,    // physical addresses are 21 bits
    MEM_PAGES = 0x100,              // pages of 256 bytes below 64 KB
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
    // Where the read and store handlers of a page are plain memory, the 256 bytes they
    // read and store (else nullptr): the CPU's direct lists while segments are identity.
    const uint8_t *read_direct[MEM_CONFIGS][MEM_PAGES];
    uint8_t *store_direct[MEM_VBANKS][MEM_CONFIGS][MEM_PAGES];
};

extern c64dtvmem_page_tables_t c64dtvmem_page_tables;

// The current selection (pointers into c64dtvmem_page_tables).
extern mem_read_func_t *mem_read_tab_ptr;
extern mem_store_func_t *mem_write_tab_ptr;
extern uint8_t **mem_read_base_tab_ptr;
extern int *mem_read_limit_tab_ptr;

// The 2 MB of RAM (physical address = offset).
extern uint8_t mem_ram[C64DTV_RAM_SIZE];

// The DTV register file R0-R15 of the CPU (defined by the main CPU). The memory map reads
// R8 (segment bank types, two bits per segment) and R12-R15 (16 KB block of segment 0-3).
extern uint8_t maincpu_dtv_registers[16];

// CPU access with the segment translation:
// segment = address >> 14; physical = (R[12+segment] << 14 | address & $3FFF) & $1FFFFF;
// bank type 0: flash chip; RAM above 64 KB: mem_ram directly; else the current page list.
uint8_t mem_read(uint16_t address);
void mem_store(uint16_t address, uint8_t value);

// ---- The CPU's direct access --------------------------------------------------
// By page of the CPU's 16-bit address space: the 256 bytes a read of that page sees, so
// that a read of address a is mem_read_direct_tab_ptr[a >> 8][a & $FF], where the read is
// plain memory; nullptr where it must go through mem_read: a handler with side effects or
// state (the processor port in page 0, I/O, watchpoints), flash in a command state, or a
// segment that is flash or not mapped onto its own block. Stores likewise: where
// mem_store_direct_tab_ptr has an entry, a store is that plain write (RAM outside the VIC
// bank), else it goes through mem_store. Both lists follow the memory configuration, the
// VIC bank, the ROM views and the segment registers.
extern const uint8_t *const *mem_read_direct_tab_ptr;
extern uint8_t *const *mem_store_direct_tab_ptr;
// The segment registers R8 and R12-R15 may have changed (the CPU calls it when an
// instruction or an import of its registers may have written them).
void mem_segments_changed(void);

// Test memories: page lists of the caller's in place of the memory map's own below 64 KB,
// until called with nullptr (back to the current configuration and VIC bank). The lists
// are used as given (no watchpoints); the direct lists still apply only while every
// segment is RAM mapped onto its own block.
struct mem_page_lists_t {
    mem_read_func_t *read;                // MEM_PAGE_ENTRIES handlers
    mem_store_func_t *store;              // MEM_PAGE_ENTRIES handlers
    const uint8_t *const *read_direct;    // MEM_PAGES bases, nullptr where the handler runs
    uint8_t *const *store_direct;         // MEM_PAGES bases, nullptr where the handler runs
};
void mem_set_page_lists(const mem_page_lists_t *lists);
