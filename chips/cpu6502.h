// What every 6502 of the system has in common outside its instruction core: the bits of
// the status byte, the bits its loop adds to the last-opcode info word, and which opcodes
// fetch a 16-bit operand. The instruction core itself is cpu6502_ops.h.
#pragma once

#include <cstdint>

// Bits of the 6502 status byte.
enum {
    P_CARRY = 0x01, P_ZERO = 0x02, P_INTERRUPT = 0x04, P_DECIMAL = 0x08,
    P_BREAK = 0x10, P_UNUSED = 0x20, P_OVERFLOW = 0x40, P_SIGN = 0x80,
};

// Bits of the last-opcode info word above the opcode byte, read by the interrupt test
// before the next instruction.
enum {
    OPINFO_DELAYS_INTERRUPT = 0x100,  // taken branch that stayed in its page
    OPINFO_SETS_I = 0x200,            // the instruction set I, which was clear
    OPINFO_CLEARS_I = 0x400,          // the instruction cleared I, which was set
};

// The opcodes with a 16-bit operand: the absolute and absolute-indexed modes, JMP
// absolute and JMP indirect. JSR reads its target's high byte itself.
constexpr bool cpu6502_has_word_operand(unsigned int op)
{
    return (op & 0x0c) == 0x0c || (op & 0x1d) == 0x19;
}
