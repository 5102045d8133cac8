// KERNAL traps: the first byte of a ROM routine is replaced by the opcode 0x00, and the
// CPU, reaching it, calls a host function instead. The setting VirtualDevices switches all
// traps on and off.
#pragma once

#include <cstdint>

// A trap descriptor; owners keep them in static tables ended by a record whose handler is NULL.
struct trap_s {
    const char *name;
    uint16_t address;
    uint16_t resume_address;
    uint8_t check[3];                          // the unpatched ROM bytes at the address
    int (*func)(void);                         // nonzero when it handled the call
    uint8_t (*readfunc)(uint16_t address);     // the ROM as the CPU sees it
    void (*storefunc)(uint16_t address, uint8_t value);
};
typedef struct trap_s trap_t;

#define TRAP_OPCODE 0x00

void traps_init(void);
void traps_shutdown(void);
int traps_resources_init(void);
int traps_cmdline_options_init(void);

int traps_add(const trap_t *trap);
int traps_remove(const trap_t *trap);
int traps_set_virtual_devices(int value, void *param);
// The ROM side of the switch: installs or removes every registered trap when the value
// crosses zero, then stores it (the setter above also tells the listener).
void traps_switch_virtual_devices(int value);
// What the traps tell the machine: who else follows VirtualDevices (the machine's serial bus),
// called by the setter with every value, after the switch.
struct traps_machine_hooks_t {
    void (*virtual_devices_changed)(unsigned int enable);
};
void traps_set_machine_hooks(const traps_machine_hooks_t *hooks); // kept, not copied; NULL: none

// Called by a CPU at the trap opcode with its program counter (the main CPU's binding is
// traps_handler, machine/traps_maincpu.h): -1 no trap here; 0 handled (the program counter,
// replaced, is now the resume address); otherwise the handler declined and the result
// holds the three check bytes, the first in bits 0-7.
int traps_handle_at(uint32_t *pc);
