// The main CPU: the C64DTV's 6510 with the DTV extensions (register file R0-R15 that A,
// X and Y are mapped onto, BRA/SAC/SIR, burst fetch, skip-cycle mode), its execution
// loop, the exported register record and the "MAINCPU" snapshot module.
#pragma once

#include <cstdint>

#include "chips/cpu6502.h"

struct alarm_context_s;
struct clk_guard_s;
struct interrupt_cpu_status_s;
struct snapshot_s;
struct monitor_interface_s;

// The CPU registers as other modules see them (traps, netplay, monitor, snapshot).
struct maincpu_regs_t {
    uint32_t pc;
    uint8_t a;   // R0
    uint8_t x;   // R2
    uint8_t y;   // R1
    uint8_t sp;
    uint8_t p;   // flags byte without N and Z (C, I, D, B, bit 5, V)
    uint8_t n;   // N source: N is its bit 7
    uint8_t z;   // Z source: Z is set when it is 0
    uint8_t r3, r4, r5, r6, r7, r8, r9, r10, r11, r12, r13, r14, r15;
    uint8_t acm; // accumulator write index * 16 + accumulator read index
    uint8_t yxm; // Y index * 16 + X index
};

// The status byte bits (P_*) and the last-opcode info bits (OPINFO_*) are the 6502
// family's, chips/cpu6502.h.

// ---- Globals ------------------------------------------------------------------
extern uint32_t maincpu_clk;
extern int maincpu_rmw_flag;
extern uint32_t maincpu_last_opcode_info;
extern uint32_t maincpu_pc;
extern struct interrupt_cpu_status_s *maincpu_int_status;
extern maincpu_regs_t maincpu_regs;
extern struct alarm_context_s *maincpu_alarm_context;
extern struct clk_guard_s *maincpu_clk_guard;
extern struct monitor_interface_s *maincpu_monitor_interface;

// DTV extensions (maincpu_dtv_registers is declared in machine/mem.h too).
extern uint8_t maincpu_dtv_registers[16];
extern uint8_t maincpu_cycle_credit;   // cycles already paid by a burst fetch
extern uint8_t maincpu_rewind_count;   // fetch cycles of opcode and first operand byte
// Per opcode: bits 0-2 operand bytes fetched, 3-5 length credited by burst fetch,
// bit 6 burst buffer broken afterwards, bit 7 dummy operand read dropped in skip mode.
extern const uint8_t maincpu_opcode_info[256];

// Calls into the machine layer and the trap list. maincpu_connect_machine puts in the
// main program's, the trap list's and the memory map's functions, all in one record.
// Every slot has a default for a CPU without a machine (JAMs go on, no traps, no machine
// reset, a reset request goes straight to the interrupt status), which tests replace as
// they need.
// The answers of machine_jam.
enum {
    MAINCPU_JAM_CONTINUE = 0,  // go on: the same JAM again in every pass, one cycle each
    MAINCPU_JAM_RESET = 1,
    MAINCPU_JAM_POWER_UP = 2,  // reset with the memory powered up again
    MAINCPU_JAM_MONITOR = 3,
};

struct maincpu_machine_hooks_t {
    int (*machine_jam)(const char *format, ...);          // a MAINCPU_JAM_* answer
    void (*machine_handle_cpu_reset)(void);               // resets the machine's chips
    void (*machine_trigger_reset)(unsigned int mode);     // the loop's reset request at entry
    int (*traps_handler)(void);                           // -1 none, 0 handled, else replaced bytes
    int (*rom_trap_allowed)(uint16_t address);            // may a BRK here be a trap
};
extern maincpu_machine_hooks_t maincpu_machine_hooks;  // the installed record, read by the loop
// Copied into maincpu_machine_hooks; NULL puts every slot back to its default.
void maincpu_set_machine_hooks(const maincpu_machine_hooks_t *hooks);

// ---- maincpu.cpp: life cycle, the loop's passes and the opcode dispatch ----------
// (maincpu_ops.h holds the instruction helpers the loop is made of; only maincpu.cpp
// includes it.)
void maincpu_early_init(void);
void maincpu_init(void);
void maincpu_shutdown(void);
void maincpu_cpu_reset(void);
void maincpu_reset(void);

// ---- maincpu_mainloop.cpp ---------------------------------------------------------
// The execution loop: connects the CPU to the machine (maincpu_machine_hooks), asks for
// a reset and runs instructions forever.
[[noreturn]] void maincpu_mainloop(void);
// Fills every slot of maincpu_machine_hooks with the machine's, the trap list's and the
// memory map's functions, as the loop does first (the benchmark and whole-machine tests too).
void maincpu_connect_machine(void);
// Fills maincpu_monitor_interface (allocated by maincpu_setup).
void maincpu_monitor_interface_fill(void);

// Loop entry (working state as at entry, bank pointers registered) and the passes.
void maincpu_loop_entry(void);
[[noreturn]] void maincpu_loop_forever(void);

// 32-bit read of four instruction bytes for the burst fetch.
uint32_t maincpu_read_long(uint16_t address);

// The loop's last jump target (the memory map refreshes the bank pointers from it).
uint16_t maincpu_last_jump_target(void);
// Copies R8 and R10-R15 from maincpu_regs into the register file (monitor banks).
void maincpu_regs_to_dtv_registers(void);

// ---- maincpu_snapshot.cpp ----------------------------------------------------
int maincpu_snapshot_write_module(struct snapshot_s *s);
int maincpu_snapshot_read_module(struct snapshot_s *s);

// ---- Test seam -------------------------------------------------------------------
// Runs passes of the loop (without the loop entry's reset) starting from the state in
// maincpu_regs, until at least `cycles` cycles have been counted, `instructions`
// passes have run, or maincpu_test_stop is set (by a memory handler or alarm of the
// test). The state is exported to maincpu_regs at the end. Returns the passes run.
uint32_t maincpu_test_run(uint32_t cycles, uint32_t instructions);
extern volatile int maincpu_test_stop;
// Resets the loop's working state as at loop entry (indexes 0, 0, 2, 1, flags, SP,
// N and Z sources 0) and exports it.
void maincpu_test_reset_state(void);
