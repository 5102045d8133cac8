// A flat 64 KB RAM for CPU tests, reached through the memory map's page lists: every page
// reads and stores flatmem_ram, directly or through handlers that can record each access
// with the CPU clock, and a store hook can model a feedback register.
#pragma once

#include <cstdint>
#include <vector>

struct flatmem_access_t {
    uint32_t clk;      // maincpu_clk at the access
    uint16_t address;
    uint8_t value;
    bool write;
    bool rmw;          // maincpu_rmw_flag was set
};

extern uint8_t flatmem_ram[0x10000];

// Installs the flat memory (identity segment map, all segments RAM, page lists of its
// own). The CPU reads and stores the RAM directly except while accesses are recorded (or,
// for stores, a store hook is set).
void flatmem_install(void);
// Goes back to the memory map's normal lists.
void flatmem_uninstall(void);
// Off: every access goes through the page handlers, as for a memory with side effects.
void flatmem_direct(bool on);

// Recording of accesses (off after install).
void flatmem_trace(bool on);
std::vector<flatmem_access_t> &flatmem_log(void);

// Called after every store (address, value), and before every read through the handlers
// (opcode fetches may bypass them); nullptr for none.
void flatmem_set_store_hook(void (*hook)(uint16_t address, uint8_t value));
void flatmem_set_read_hook(void (*hook)(uint16_t address));

// Sets up the main CPU around the flat memory: interrupt status and alarm context made
// when missing (and the interrupt status reset), machine hooks at their defaults,
// working state as at loop entry, the clock at `clk`.
void flatmem_cpu_setup(uint32_t clk = 0);

// Loads a file into flatmem_ram at `address`; false when it cannot be read.
bool flatmem_load(const char *path, uint16_t address);
