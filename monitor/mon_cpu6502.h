// The monitor's CPU type for the 6502 with the DTV extensions (BRA, SAC, SIR and the DTV
// register file): opcode table and addressing modes, the one-line disassembler, the line
// assembler with assembly mode, and register access. The drives' 6502s share it.
#pragma once

#include <cstdint>

#include "monitor/monitor.h"

// Addressing modes; an assembler operand is mode << 16 | value.
enum mon_addr_mode_t {
    ASM_ADDR_MODE_IMPLIED = 0,
    ASM_ADDR_MODE_ACCUMULATOR = 1,
    ASM_ADDR_MODE_IMMEDIATE = 2,
    ASM_ADDR_MODE_ZERO_PAGE = 3,
    ASM_ADDR_MODE_ZERO_PAGE_X = 4,
    ASM_ADDR_MODE_ZERO_PAGE_Y = 5,
    ASM_ADDR_MODE_ABSOLUTE = 6,
    ASM_ADDR_MODE_ABSOLUTE_X = 7,
    ASM_ADDR_MODE_ABSOLUTE_Y = 8,
    ASM_ADDR_MODE_ABS_INDIRECT = 9,
    ASM_ADDR_MODE_INDIRECT_X = 10,
    ASM_ADDR_MODE_INDIRECT_Y = 11,
    ASM_ADDR_MODE_RELATIVE = 12,
    ASM_ADDR_MODE_REGISTER = 13,       // the register forms (13-41): no 6502 instruction has one
    ASM_ADDR_MODE_IMMEDIATE_16 = 18,   // "#" with a value above 255: never valid
};

inline unsigned int mon_operand(int mode, unsigned int value) { return (static_cast<unsigned int>(mode) << 16) | (value & 0xffff); }

// ---- mon_cpu6502.cpp ---------------------------------------------------------------------

// The 256 opcodes and the length of each addressing mode.
const mon_opcode_info_t *mon_6502_opcode_info(unsigned int opcode);
unsigned int mon_6502_addr_mode_size(int mode);
// The "cpu" command.
void mon_cpu_type_set(const char *name);

// ---- mon_disassemble.cpp -----------------------------------------------------------------

// The text of one instruction at an address with its bytes (a buffer that the next call
// overwrites); *length gets its length.
const char *mon_disassemble_instr_text(mon_addr_t address, uint8_t opcode, uint8_t p1, uint8_t p2,
                                       uint8_t p3, unsigned int *length);
// Prints the instruction at the address, after its label line when it has one; its length.
unsigned int mon_disassemble_instr(mon_addr_t address);

// ---- mon_assemble6502.cpp ----------------------------------------------------------------

// Assembly mode on at the address (its default space resolved).
void mon_start_assemble_mode(mon_addr_t address);
// Assembles at the assembly address and advances it; the length, or -1 with a message.
int mon_6502_assemble_instr(const char *mnemonic, unsigned int operand);

// ---- mon_register6502dtv.cpp -------------------------------------------------------------

unsigned int mon_6502dtv_register_get(int mem, int reg_id);
void mon_6502dtv_register_set(int mem, int reg_id, unsigned int value);
void mon_6502dtv_register_print(int mem);
mon_reg_list_t *mon_6502dtv_register_list_get(int mem);
void mon_6502dtv_register_list_set(mon_reg_list_t *list, int mem);
// The register of a REGISTER token's name (A X Y PC SP R3-R15 ACM XYM, any case); -1 otherwise.
int mon_6502dtv_register_by_name(const char *name);
// The name of a register id ("A", "PC", "R3", "ACM", "XYM"); NULL for an unknown id.
const char *mon_6502dtv_register_name(int reg_id);
