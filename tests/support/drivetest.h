// A drive unit for CPU tests without the machine: unit 8 with a 64 KB memory of its own,
// every page read and stored through handlers that can record each access with the drive
// clock (or, unless recorded, reached as plain memory), the stack in the same memory, the
// clock ratio 1:1, and a main clock that the test moves.
#pragma once

#include <cstdint>
#include <vector>

#include "drive/drive.h"

struct drivetest_access_t {
    CLOCK clk;  // the drive clock at the access
    uint16_t address;
    uint8_t value;
    bool write;
    bool rmw;   // the CPU's read-modify-write flag was set
};

extern uint8_t drivetest_ram[0x10000];
extern CLOCK drivetest_main_clk;

// Sets the unit up (machine hooks of the test, contexts, clock guard and alarm context,
// the flat memory, 1 MHz) and puts it at drive clock and main clock 0 with no pending
// request and its registers zero (SP $FF); the type is 1541, the idle method `idle`.
// Returns unit 8.
drive_context_t *drivetest_setup(int idle = 0);

// Recording of accesses (off after setup). While recording, or with a store hook, the
// accesses go through the handlers.
void drivetest_trace(bool on);
std::vector<drivetest_access_t> &drivetest_log(void);
// Called after every store through the handlers (address, value); nullptr for none.
void drivetest_set_store_hook(void (*hook)(uint16_t address, uint8_t value));
// Off: no page is plain memory (every access and fetch through the handlers).
void drivetest_direct(bool on);

// A map of the test's own in place of the flat memory (nullptr: the flat memory again):
// the builder installs its pages with drivemem_set_func and drivemem_set_direct.
void drivetest_set_map(void (*builder)(drive_context_t *drv));

// One instruction step: due requests, then one instruction.
void drivetest_step(drive_context_t *drv);
// Runs `cycles` main cycles (as drive cycles at 1:1).
void drivetest_run(drive_context_t *drv, CLOCK cycles);

// The JAM answer the test's machine gives, and how often it was asked.
extern int drivetest_jam_answer;
extern int drivetest_jam_count;
extern unsigned int drivetest_reset_requests;  // the machine resets asked for (mode + 1)

bool drivetest_load(const char *path, uint16_t address);
