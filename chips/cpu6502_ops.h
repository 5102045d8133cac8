// The NMOS 6502 instruction set as one core for the system's two kinds of CPU, the DTV's
// 6510 of the computer and the 6502 of each disk drive: the arithmetic and logic with the
// NMOS decimal mode, the addressing modes with their bus accesses between the cycle counts,
// read-modify-write, branches, stack and flow, and the dispatch of all 256 opcodes.
//
// Everything is a template over the CPU's core type C, the object its loop keeps the
// registers in, which also brings the bus and the clock:
//   fields     pc (uint32_t), sp, p, n, z (uint8_t: p without N and Z; N is bit 7 of n,
//              Z is set when z is 0), op, b1, b2 (the opcode and its operand bytes)
//   a(), set_a(v)      the accumulator as read and as written
//   x(), y()           references to the index registers
//   read(a), store(a, v)   one bus access
//   spend1(), spend(n)     count one cycle, n >= 0 cycles
//   zp(a)              the address of zero-page byte a (a may exceed $FF; it wraps)
//   read_pointer(a)    the 16-bit pointer at zero-page byte a
//   push(v), pull()    the stack
//   jump(t), jump_vector(v)   a new program counter: a target, or the word at a vector
//   opinfo()           a reference to the last-opcode info word
//   rmw_flag(on)       set around the cycles between the read and the single store of a
//                      read-modify-write instruction
//   before_rmw_store() called just before that store
//   set_v(on), v()     the V flag as a result sets it and as BVC, BVS and PHP read it
//   after_taken_branch()
//   brk(), jam()       the CPU's own BRK (true: a declined trap left an instruction in op,
//                      b1 and b2 to run in its place) and JAM handling
//   static constexpr bool dtv: the DTV's core, which departs from the NMOS one where this
//                      file says so; a DTV core also has the field skip (skip-cycle mode),
//                      take_back_cycle(), jsr_keeps_last_cycle(return address), sac() and
//                      sir().
// A read is made before its cycle is counted, a store after, so that a handler sees the
// clock of its bus cycle. The loop fetches the opcode and its operand bytes (with their
// cycles) and calls execute(); each handler adds the instruction's length to pc or loads
// a new one.
#pragma once

#include <cstdint>

#include "chips/cpu6502.h"

#define CPU6502_INLINE inline __attribute__((always_inline))

namespace cpu6502 {

// Skip-cycle mode drops the cycles a DTV core's handler names with it.
template <class C>
CPU6502_INLINE bool skipping(const C &c)
{
    if constexpr (C::dtv) {
        return c.skip;
    } else {
        return false;
    }
}

template <class C>
CPU6502_INLINE uint16_t abs_address(const C &c)
{
    return static_cast<uint16_t>(c.b1 | (c.b2 << 8));
}

// ---- Flags --------------------------------------------------------------------------------

template <class C>
CPU6502_INLINE uint8_t status(const C &c)
{
    return static_cast<uint8_t>(c.p | (c.n & 0x80) | P_UNUSED | (c.z ? 0 : P_ZERO));
}

// PLP and RTI: the pulled byte without N and Z (bit 5 and B as pulled).
template <class C>
CPU6502_INLINE void set_status(C &c, uint8_t v)
{
    c.p = v & 0x7d;
    c.n = v;
    c.z = (v & P_ZERO) ? 0 : 1;
}

template <class C>
CPU6502_INLINE void set_c(C &c, unsigned carry)
{
    c.p = static_cast<uint8_t>((c.p & ~P_CARRY) | (carry ? P_CARRY : 0));
}

// ---- Arithmetic and logic -----------------------------------------------------------------
// A DTV core may read the accumulator from another register than it writes; which value
// sets N and Z then depends on the instruction family, and each helper takes the family's
// choice.

// N and Z from the accumulator as read.
template <class C>
CPU6502_INLINE void nz_from_a(C &c)
{
    c.n = c.z = c.a();
}

template <class C>
CPU6502_INLINE void adc(C &c, uint8_t v)
{
    const unsigned a = c.a(), carry = c.p & P_CARRY;
    const unsigned bin = a + v + carry;
    if (!(c.p & P_DECIMAL)) {
        set_c(c, bin > 0xff);
        c.set_v(~(a ^ v) & (a ^ bin) & 0x80);
        c.n = c.z = static_cast<uint8_t>(bin);
        c.set_a(static_cast<uint8_t>(bin));
        return;
    }
    // NMOS decimal mode: Z from the binary sum, N and V after the low digit's adjustment.
    unsigned lo = (a & 0xf) + (v & 0xf) + carry;
    if (lo > 9) {
        lo += 6;
    }
    unsigned t = (lo & 0xf) + (a & 0xf0) + (v & 0xf0) + (lo > 0xf ? 0x10 : 0);
    c.z = static_cast<uint8_t>(bin);
    c.n = static_cast<uint8_t>(t);
    c.set_v(((a ^ t) & 0x80) && !((a ^ v) & 0x80));
    if ((t & 0x1f0) > 0x90) {
        t += 0x60;
    }
    set_c(c, (t & 0xff0) > 0xf0);
    c.set_a(static_cast<uint8_t>(t));
}

template <class C>
CPU6502_INLINE void sbc(C &c, uint8_t v)
{
    const unsigned a = c.a(), borrow = (c.p & P_CARRY) ? 0 : 1;
    const unsigned bin = a - v - borrow;
    // Every flag from the binary difference, in decimal mode too.
    set_c(c, bin < 0x100);
    c.set_v((a ^ bin) & (a ^ v) & 0x80);
    c.n = c.z = static_cast<uint8_t>(bin);
    if (!(c.p & P_DECIMAL)) {
        c.set_a(static_cast<uint8_t>(bin));
        return;
    }
    const unsigned lo = (a & 0xf) - (v & 0xf) - borrow;
    unsigned t;
    if (lo & 0x10) {
        t = ((lo - 6) & 0xf) | ((a & 0xf0) - (v & 0xf0) - 0x10);
    } else {
        t = (lo & 0xf) | ((a & 0xf0) - (v & 0xf0));
    }
    if (t & 0x100) {
        t -= 0x60;
    }
    c.set_a(static_cast<uint8_t>(t));
}

// CMP, CPX, CPY and DCP: N and Z from the difference.
template <class C>
CPU6502_INLINE void compare(C &c, uint8_t r, uint8_t v)
{
    const unsigned d = static_cast<unsigned>(r) - v;
    set_c(c, d < 0x100);
    c.n = c.z = static_cast<uint8_t>(d);
}

template <class C>
CPU6502_INLINE uint8_t asl(C &c, uint8_t v)
{
    set_c(c, v & 0x80);
    return static_cast<uint8_t>(v << 1);
}

template <class C>
CPU6502_INLINE uint8_t lsr(C &c, uint8_t v)
{
    set_c(c, v & 1);
    return static_cast<uint8_t>(v >> 1);
}

template <class C>
CPU6502_INLINE uint8_t rol(C &c, uint8_t v)
{
    const uint8_t r = static_cast<uint8_t>((v << 1) | (c.p & P_CARRY));
    set_c(c, v & 0x80);
    return r;
}

template <class C>
CPU6502_INLINE uint8_t ror(C &c, uint8_t v)
{
    const uint8_t r = static_cast<uint8_t>((v >> 1) | ((c.p & P_CARRY) << 7));
    set_c(c, v & 1);
    return r;
}

// Loads, logic and compares of a read operand.
template <class C> CPU6502_INLINE void lda(C &c, uint8_t v) { c.set_a(v); nz_from_a(c); }
template <class C>
CPU6502_INLINE void ora(C &c, uint8_t v)
{
    const uint8_t r = c.a() | v;
    c.set_a(r);
    c.n = c.z = r;
}
template <class C> CPU6502_INLINE void and_(C &c, uint8_t v) { c.set_a(c.a() & v); nz_from_a(c); }
template <class C> CPU6502_INLINE void eor(C &c, uint8_t v) { c.set_a(c.a() ^ v); nz_from_a(c); }
template <class C> CPU6502_INLINE void cmp(C &c, uint8_t v) { compare(c, c.a(), v); }
template <class C>
CPU6502_INLINE void bit(C &c, uint8_t v)
{
    c.n = v;
    c.z = c.a() & v;
    c.set_v(v & 0x40);
}
template <class C> CPU6502_INLINE void ldx(C &c, uint8_t v) { c.x() = c.n = c.z = v; }
template <class C> CPU6502_INLINE void ldy(C &c, uint8_t v) { c.y() = c.n = c.z = v; }
template <class C>
CPU6502_INLINE void lax(C &c, uint8_t v)
{
    c.set_a(v);
    c.x() = v;
    nz_from_a(c);
}

// Shifts of the accumulator: from the read cell into the write cell.
template <class C> CPU6502_INLINE void asl_a(C &c) { c.set_a(asl(c, c.a())); nz_from_a(c); }
template <class C> CPU6502_INLINE void lsr_a(C &c) { c.set_a(lsr(c, c.a())); nz_from_a(c); }
template <class C> CPU6502_INLINE void rol_a(C &c) { c.set_a(rol(c, c.a())); nz_from_a(c); }
template <class C> CPU6502_INLINE void ror_a(C &c) { c.set_a(ror(c, c.a())); nz_from_a(c); }

// The operations of the read-modify-write instructions: the value read in, the value to
// store out. The shifts, INC and DEC on memory set N and Z from the memory result.
template <class C> CPU6502_INLINE uint8_t m_asl(C &c, uint8_t v) { return c.n = c.z = asl(c, v); }
template <class C> CPU6502_INLINE uint8_t m_lsr(C &c, uint8_t v) { return c.n = c.z = lsr(c, v); }
template <class C> CPU6502_INLINE uint8_t m_rol(C &c, uint8_t v) { return c.n = c.z = rol(c, v); }
template <class C> CPU6502_INLINE uint8_t m_ror(C &c, uint8_t v) { return c.n = c.z = ror(c, v); }
template <class C> CPU6502_INLINE uint8_t m_inc(C &c, uint8_t v) { return c.n = c.z = static_cast<uint8_t>(v + 1); }
template <class C> CPU6502_INLINE uint8_t m_dec(C &c, uint8_t v) { return c.n = c.z = static_cast<uint8_t>(v - 1); }
template <class C>
CPU6502_INLINE uint8_t m_slo(C &c, uint8_t v)
{
    const uint8_t r = asl(c, v);
    c.set_a(c.a() | r);
    nz_from_a(c);
    return r;
}
template <class C>
CPU6502_INLINE uint8_t m_rla(C &c, uint8_t v)
{
    const uint8_t r = rol(c, v);
    c.set_a(c.a() & r);
    nz_from_a(c);
    return r;
}
template <class C>
CPU6502_INLINE uint8_t m_sre(C &c, uint8_t v)
{
    const uint8_t r = lsr(c, v);
    c.set_a(c.a() ^ r);
    nz_from_a(c);
    return r;
}
template <class C>
CPU6502_INLINE uint8_t m_rra(C &c, uint8_t v)
{
    const uint8_t r = ror(c, v);
    adc(c, r);
    return r;
}
template <class C>
CPU6502_INLINE uint8_t m_dcp(C &c, uint8_t v)
{
    const uint8_t r = static_cast<uint8_t>(v - 1);
    compare(c, c.a(), r);
    return r;
}
template <class C>
CPU6502_INLINE uint8_t m_isb(C &c, uint8_t v)
{
    const uint8_t r = static_cast<uint8_t>(v + 1);
    sbc(c, r);
    return r;
}

// ARR: in decimal mode N comes from the carry in and Z from the shift.
template <class C>
CPU6502_INLINE void arr(C &c)
{
    const unsigned t = c.a() & c.b1;
    unsigned r = (t >> 1) | ((c.p & P_CARRY) << 7);
    if (!(c.p & P_DECIMAL)) {
        c.n = c.z = static_cast<uint8_t>(r);
        set_c(c, r & 0x40);
        c.set_v((r & 0x40) ^ ((r & 0x20) << 1));
    } else {
        c.n = static_cast<uint8_t>((c.p & P_CARRY) << 7);
        c.z = static_cast<uint8_t>(r);
        c.set_v((r ^ t) & 0x40);
        if (((t & 0xf) + (t & 0x1)) > 0x5) {
            r = (r & 0xf0) | ((r + 0x6) & 0xf);
        }
        if (((t & 0xf0) + (t & 0x10)) > 0x50) {
            r = (r & 0x0f) | ((r + 0x60) & 0xf0);
            set_c(c, 1);
        } else {
            set_c(c, 0);
        }
    }
    c.set_a(static_cast<uint8_t>(r));
}

// ---- Addressing modes: reads --------------------------------------------------------------
// Each returns the operand and counts the cycles after the fetch. An indexed access that
// crosses a page first makes the NMOS dummy read of the wrapped address (the base's high
// byte with the low byte + index modulo 256); skip-cycle mode drops that cycle.

template <class C>
CPU6502_INLINE uint8_t read_zp(C &c)
{
    const uint8_t v = c.read(c.zp(c.b1));
    c.spend1();
    return v;
}

template <class C>
CPU6502_INLINE uint8_t read_zp_indexed(C &c, unsigned index)
{
    const uint8_t v = c.read(c.zp(c.b1 + index));
    c.spend(skipping(c) ? 1 : 2);
    return v;
}

template <class C>
CPU6502_INLINE uint8_t read_abs(C &c)
{
    const uint8_t v = c.read(abs_address(c));
    c.spend1();
    return v;
}

template <class C>
CPU6502_INLINE uint8_t read_abs_indexed(C &c, unsigned index)
{
    const uint16_t base = abs_address(c);
    const uint16_t a = static_cast<uint16_t>(base + index);
    if ((a ^ base) & 0xff00) {
        c.read(static_cast<uint16_t>((base & 0xff00) | (a & 0xff)));
        c.spend(skipping(c) ? 0 : 1);
    }
    const uint8_t v = c.read(a);
    c.spend1();
    return v;
}

// (zp,X): the three cycles of the pointer first, then pointer and data in the same cycle.
template <class C>
CPU6502_INLINE uint8_t read_ind_x(C &c)
{
    c.spend(3);
    const uint16_t a = c.read_pointer(c.b1 + c.x());
    const uint8_t v = c.read(a);
    c.spend1();
    return v;
}

// (zp),Y. The DTV core reads the pointer again each time it forms the address: twice
// before the data, and around the dummy read of a page crossing once more on each side.
// The extra reads show only where reading the pointer has an effect: a zero page moved
// onto I/O, or the monitor's load watchpoints.
template <class C>
CPU6502_INLINE uint8_t read_ind_y(C &c)
{
    c.spend(2);
    uint16_t pointer = c.read_pointer(c.b1);
    if constexpr (C::dtv) {
        pointer = c.read_pointer(c.b1);
    }
    uint16_t a = static_cast<uint16_t>(pointer + c.y());
    if ((a ^ pointer) & 0xff00) {
        if constexpr (C::dtv) {
            pointer = c.read_pointer(c.b1);
        }
        c.read(static_cast<uint16_t>((pointer & 0xff00) | (a & 0xff)));
        c.spend(skipping(c) ? 0 : 1);
        if constexpr (C::dtv) {
            pointer = c.read_pointer(c.b1);
            a = static_cast<uint16_t>(pointer + c.y());
        }
    }
    const uint8_t v = c.read(a);
    c.spend1();
    return v;
}

// ---- Addressing modes: stores -------------------------------------------------------------

template <class C>
CPU6502_INLINE void store_zp(C &c, uint8_t v)
{
    c.spend1();
    c.store(c.zp(c.b1), v);
}

template <class C>
CPU6502_INLINE void store_zp_indexed(C &c, unsigned index, uint8_t v)
{
    c.spend(skipping(c) ? 1 : 2);
    c.store(c.zp(c.b1 + index), v);
}

template <class C>
CPU6502_INLINE void store_abs(C &c, uint8_t v)
{
    c.spend1();
    c.store(abs_address(c), v);
}

// abs,X and abs,Y stores: the dummy read of the wrapped address and the cycles; returns
// the address to store at (SHA, SHX, SHY and SHS make their value from it). Skip-cycle
// mode takes back the cycle the last operand byte's fetch counted, so the dummy read and
// the store come one cycle earlier.
template <class C>
CPU6502_INLINE uint16_t abs_indexed_store_address(C &c, unsigned index)
{
    const uint16_t base = abs_address(c);
    const uint16_t a = static_cast<uint16_t>(base + index);
    if (skipping(c)) {
        if constexpr (C::dtv) {
            c.take_back_cycle();
        }
    }
    c.read(static_cast<uint16_t>((base & 0xff00) | (a & 0xff)));
    c.spend(2);
    return a;
}

template <class C>
CPU6502_INLINE void store_abs_indexed(C &c, unsigned index, uint8_t v)
{
    c.store(abs_indexed_store_address(c, index), v);
}

template <class C>
CPU6502_INLINE void store_ind_x(C &c, uint8_t v)
{
    c.spend(3);
    const uint16_t a = c.read_pointer(c.b1 + c.x());
    c.spend1();
    c.store(a, v);
}

// (zp),Y stores: pointer and dummy read of the wrapped address, the cycles; returns the
// address to store at and the pointer (SHA makes its value from the pointer).
template <class C>
CPU6502_INLINE uint16_t ind_y_store_address(C &c, uint16_t &pointer)
{
    c.spend(2);
    pointer = c.read_pointer(c.b1);
    const uint16_t a = static_cast<uint16_t>(pointer + c.y());
    c.read(static_cast<uint16_t>((pointer & 0xff00) | (a & 0xff)));
    c.spend(skipping(c) ? 1 : 2);
    return a;
}

// SHA, SHX, SHY and SHS: the register ANDed with the high byte of `h` + 1; on a page
// crossing the stored value also replaces the high byte of the address.
template <class C>
CPU6502_INLINE void store_sh(C &c, uint8_t r, uint16_t h, uint16_t base, uint16_t a)
{
    const uint8_t v = static_cast<uint8_t>(r & ((h >> 8) + 1));
    if ((base ^ a) & 0xff00) {
        a = static_cast<uint16_t>((v << 8) | (a & 0xff));
    }
    c.store(a, v);
}

// The absolute-indexed forms take H from the base address; the DTV core takes it from
// the address after the index is added. The register's value is taken after the dummy read.
template <class C, class R>
CPU6502_INLINE void store_sh_abs_indexed(C &c, unsigned index, R reg)
{
    const uint16_t a = abs_indexed_store_address(c, index);
    const uint16_t base = abs_address(c);
    store_sh(c, reg(), C::dtv ? a : base, base, a);
}

// ---- Read-modify-write --------------------------------------------------------------------
// One read and one store, with the read-modify-write flag set in between: the core makes
// no store of the value read, and the chips that must see the NMOS double write make it
// themselves from the flag.

template <class C>
using rmw_op_t = uint8_t (*)(C &, uint8_t);

template <class C, rmw_op_t<C> Op>
CPU6502_INLINE void rmw_at(C &c, uint16_t a, int cycles_to_store)
{
    const uint8_t v = c.read(a);
    c.rmw_flag(true);
    c.spend(cycles_to_store);
    const uint8_t r = Op(c, v);
    c.before_rmw_store();
    c.store(a, r);
    c.rmw_flag(false);
}

template <class C, rmw_op_t<C> Op>
CPU6502_INLINE void rmw_zp(C &c)
{
    rmw_at<C, Op>(c, c.zp(c.b1), skipping(c) ? 2 : 3);
}

template <class C, rmw_op_t<C> Op>
CPU6502_INLINE void rmw_zp_x(C &c)
{
    rmw_at<C, Op>(c, c.zp(c.b1 + c.x()), skipping(c) ? 2 : 4);
}

template <class C, rmw_op_t<C> Op>
CPU6502_INLINE void rmw_abs(C &c)
{
    rmw_at<C, Op>(c, abs_address(c), skipping(c) ? 2 : 3);
}

// Always the dummy read of the wrapped address, crossing or not.
template <class C, rmw_op_t<C> Op>
CPU6502_INLINE void rmw_abs_indexed(C &c, unsigned index)
{
    const uint16_t base = abs_address(c);
    const uint16_t a = static_cast<uint16_t>(base + index);
    c.read(static_cast<uint16_t>((base & 0xff00) | (a & 0xff)));
    c.spend(skipping(c) ? 0 : 1);
    rmw_at<C, Op>(c, a, skipping(c) ? 2 : 3);
}

// EarlyPointer: RLA, DCP and ISB read the pointer before the pointer cycles are counted,
// as the DTV core's forms of these opcodes do; the data accesses keep their clocks (and
// a pointer in zero-page RAM reads the same at either clock).
template <class C, rmw_op_t<C> Op, bool EarlyPointer>
CPU6502_INLINE void rmw_ind_x(C &c)
{
    uint16_t a;
    if (EarlyPointer) {
        a = c.read_pointer(c.b1 + c.x());
        c.spend(3);
    } else {
        c.spend(3);
        a = c.read_pointer(c.b1 + c.x());
    }
    rmw_at<C, Op>(c, a, skipping(c) ? 2 : 3);
}

// EarlyPointer: RLA, SRE, DCP and ISB, as for (zp,X).
template <class C, rmw_op_t<C> Op, bool EarlyPointer>
CPU6502_INLINE void rmw_ind_y(C &c)
{
    uint16_t pointer;
    if (EarlyPointer) {
        pointer = c.read_pointer(c.b1);
        c.spend(2);
    } else {
        c.spend(2);
        pointer = c.read_pointer(c.b1);
    }
    const uint16_t a = static_cast<uint16_t>(pointer + c.y());
    c.read(static_cast<uint16_t>((pointer & 0xff00) | (a & 0xff)));
    c.spend(skipping(c) ? 0 : 1);
    rmw_at<C, Op>(c, a, skipping(c) ? 2 : 3);
}

// ---- Branches -----------------------------------------------------------------------------

// Taken: the dummy read of the next instruction, and across a page the dummy read of the
// target's low byte in the next instruction's page; skip-cycle mode drops both cycles.
// A taken branch that stays in its page delays an interrupt by one cycle.
template <class C>
CPU6502_INLINE void branch(C &c, bool taken)
{
    if (!taken) {
        c.pc += 2;
        return;
    }
    const uint16_t next = static_cast<uint16_t>(c.pc + 2);
    const uint16_t target = static_cast<uint16_t>(next + static_cast<int8_t>(c.b1));
    c.read(next);
    c.spend(skipping(c) ? 0 : 1);
    if ((next ^ target) & 0xff00) {
        c.read(static_cast<uint16_t>((next & 0xff00) | (target & 0xff)));
        c.spend(skipping(c) ? 0 : 1);
    } else {
        c.opinfo() |= OPINFO_DELAYS_INTERRUPT;
    }
    c.after_taken_branch();
    c.jump(target);
}

// ---- Stack and flow -----------------------------------------------------------------------

template <class C>
CPU6502_INLINE void pha(C &c)
{
    c.spend(skipping(c) ? 0 : 1);
    c.push(c.a());
}

// PHP reads V as the branches do.
template <class C>
CPU6502_INLINE void php(C &c)
{
    c.v();
    c.spend(skipping(c) ? 0 : 1);
    c.push(status(c) | P_BREAK);
}

template <class C>
CPU6502_INLINE void pla(C &c)
{
    c.spend(skipping(c) ? 0 : 2);
    c.set_a(c.pull());
    nz_from_a(c);
}

// PLP pulls before it counts its cycles. Like SEI and CLI it notes a change of I for the
// next IRQ test: a pending IRQ is still taken right after I was set, and waits one more
// instruction after I was cleared.
template <class C>
CPU6502_INLINE void plp(C &c)
{
    const uint8_t v = c.pull();
    c.spend(skipping(c) ? 0 : 2);
    const uint8_t old_i = c.p & P_INTERRUPT;
    set_status(c, v);
    if (old_i && !(c.p & P_INTERRUPT)) {
        c.opinfo() |= OPINFO_CLEARS_I;
    } else if (!old_i && (c.p & P_INTERRUPT)) {
        c.opinfo() |= OPINFO_SETS_I;
    }
}

template <class C>
CPU6502_INLINE void cli(C &c)
{
    if (c.p & P_INTERRUPT) {
        c.opinfo() |= OPINFO_CLEARS_I;
    }
    c.p &= ~P_INTERRUPT;
}

template <class C>
CPU6502_INLINE void sei(C &c)
{
    if (!(c.p & P_INTERRUPT)) {
        c.opinfo() |= OPINFO_SETS_I;
    }
    c.p |= P_INTERRUPT;
}

// JMP (indirect): the pointer's high byte from the same page (the NMOS page wrap).
template <class C>
CPU6502_INLINE void jmp_indirect(C &c)
{
    const uint16_t pointer = abs_address(c);
    const uint8_t lo = c.read(pointer);
    c.spend1();
    const uint8_t hi = c.read(static_cast<uint16_t>((pointer & 0xff00) | ((pointer + 1) & 0xff)));
    c.spend1();
    c.jump(static_cast<uint16_t>((hi << 8) | lo));
}

// JSR: the internal cycle and the two push cycles (1, then 2) before both pushes, which
// come together at t + 3; then the read of the target's high byte, whose cycle is counted
// last. Skip-cycle mode drops that last cycle, except where the DTV core keeps it.
template <class C>
CPU6502_INLINE void jsr(C &c)
{
    c.spend1();
    c.spend(2);
    const uint32_t ret = c.pc + 2;
    c.push(static_cast<uint8_t>(ret >> 8));
    c.push(static_cast<uint8_t>(ret));
    const uint8_t hi = c.read(static_cast<uint16_t>(ret));
    if constexpr (C::dtv) {
        c.spend((c.skip && !c.jsr_keeps_last_cycle(ret)) ? 0 : 1);
    } else {
        c.spend1();
    }
    c.jump(static_cast<uint16_t>((hi << 8) | c.b1));
}

template <class C>
CPU6502_INLINE void rts(C &c)
{
    c.spend(skipping(c) ? 2 : 3);
    const uint8_t lo = c.pull();
    const uint8_t hi = c.pull();
    const uint16_t a = static_cast<uint16_t>((hi << 8) | lo);
    c.read(a);  // the NMOS dummy read of the pulled address
    c.spend(skipping(c) ? 0 : 1);
    c.jump(static_cast<uint16_t>(a + 1));
}

template <class C>
CPU6502_INLINE void rti(C &c)
{
    c.spend(skipping(c) ? 2 : 4);
    set_status(c, c.pull());
    const uint8_t lo = c.pull();
    const uint8_t hi = c.pull();
    c.jump(static_cast<uint16_t>((hi << 8) | lo));
}

// A real BRK: 5 cycles (4 in skip-cycle mode), then the pushes (PC + 2, the status with
// B), I set and the IRQ vector. B stays set in p.
template <class C>
CPU6502_INLINE void real_brk(C &c)
{
    c.spend(skipping(c) ? 4 : 5);
    const uint32_t ret = c.pc + 2;
    c.push(static_cast<uint8_t>(ret >> 8));
    c.push(static_cast<uint8_t>(ret));
    c.p |= P_BREAK;
    c.push(status(c));
    c.p |= P_INTERRUPT;
    c.jump_vector(0xfffe);
}

// ---- Dispatch -----------------------------------------------------------------------------

// Runs the instruction in c.op, c.b1 and c.b2. Returns true when a declined trap left an
// instruction to run in its place.
template <class C>
CPU6502_INLINE bool execute(C &c)
{
    switch (c.op) {
    // ---- Loads, logic and arithmetic, by addressing mode ----
#define CPU6502_READ_OPS(base, fn)                                                 \
    case base + 0x01: fn(c, read_ind_x(c)); c.pc += 2; break;                       \
    case base + 0x05: fn(c, read_zp(c)); c.pc += 2; break;                          \
    case base + 0x09: fn(c, static_cast<uint8_t>(c.b1)); c.pc += 2; break;          \
    case base + 0x0d: fn(c, read_abs(c)); c.pc += 3; break;                         \
    case base + 0x11: fn(c, read_ind_y(c)); c.pc += 2; break;                       \
    case base + 0x15: fn(c, read_zp_indexed(c, c.x())); c.pc += 2; break;           \
    case base + 0x19: fn(c, read_abs_indexed(c, c.y())); c.pc += 3; break;          \
    case base + 0x1d: fn(c, read_abs_indexed(c, c.x())); c.pc += 3; break;
    CPU6502_READ_OPS(0x00, ora)
    CPU6502_READ_OPS(0x20, and_)
    CPU6502_READ_OPS(0x40, eor)
    CPU6502_READ_OPS(0x60, adc)
    CPU6502_READ_OPS(0xa0, lda)
    CPU6502_READ_OPS(0xc0, cmp)
    CPU6502_READ_OPS(0xe0, sbc)
#undef CPU6502_READ_OPS
    case 0xeb: sbc(c, static_cast<uint8_t>(c.b1)); c.pc += 2; break;  // USBC

    // ---- Stores ----
    case 0x81: store_ind_x(c, c.a()); c.pc += 2; break;
    case 0x85: store_zp(c, c.a()); c.pc += 2; break;
    case 0x8d: store_abs(c, c.a()); c.pc += 3; break;
    case 0x91: {
        uint16_t pointer;
        const uint16_t a = ind_y_store_address(c, pointer);
        c.store(a, c.a());
        c.pc += 2;
        break;
    }
    case 0x95: store_zp_indexed(c, c.x(), c.a()); c.pc += 2; break;
    case 0x99: store_abs_indexed(c, c.y(), c.a()); c.pc += 3; break;
    case 0x9d: store_abs_indexed(c, c.x(), c.a()); c.pc += 3; break;
    case 0x86: store_zp(c, c.x()); c.pc += 2; break;
    case 0x8e: store_abs(c, c.x()); c.pc += 3; break;
    case 0x96: store_zp_indexed(c, c.y(), c.x()); c.pc += 2; break;
    case 0x84: store_zp(c, c.y()); c.pc += 2; break;
    case 0x8c: store_abs(c, c.y()); c.pc += 3; break;
    case 0x94: store_zp_indexed(c, c.x(), c.y()); c.pc += 2; break;
    // SAX
    case 0x83: store_ind_x(c, c.a() & c.x()); c.pc += 2; break;
    case 0x87: store_zp(c, c.a() & c.x()); c.pc += 2; break;
    case 0x8f: store_abs(c, c.a() & c.x()); c.pc += 3; break;
    case 0x97: store_zp_indexed(c, c.y(), c.a() & c.x()); c.pc += 2; break;
    case 0x93: {  // SHA (zp),Y: H from the pointer
        uint16_t pointer;
        const uint16_t a = ind_y_store_address(c, pointer);
        store_sh(c, c.a() & c.x(), pointer, pointer, a);
        c.pc += 2;
        break;
    }
    case 0x9f: store_sh_abs_indexed(c, c.y(), [&c] { return c.a() & c.x(); }); c.pc += 3; break;  // SHA abs,Y
    case 0x9e: store_sh_abs_indexed(c, c.y(), [&c] { return c.x(); }); c.pc += 3; break;          // SHX abs,Y
    case 0x9c: store_sh_abs_indexed(c, c.x(), [&c] { return c.y(); }); c.pc += 3; break;          // SHY abs,X
    case 0x9b:
        if constexpr (C::dtv) {  // TAS: on the DTV only the read of an abs,Y load, the value dropped
            read_abs_indexed(c, c.y());
        } else {                 // SHS: SP = A AND X, stored as SHA stores
            c.sp = c.a() & c.x();
            store_sh_abs_indexed(c, c.y(), [&c] { return c.sp; });
        }
        c.pc += 3;
        break;

    // ---- X and Y loads, compares, BIT ----
    case 0xa2: ldx(c, static_cast<uint8_t>(c.b1)); c.pc += 2; break;
    case 0xa6: ldx(c, read_zp(c)); c.pc += 2; break;
    case 0xae: ldx(c, read_abs(c)); c.pc += 3; break;
    case 0xb6: ldx(c, read_zp_indexed(c, c.y())); c.pc += 2; break;
    case 0xbe: ldx(c, read_abs_indexed(c, c.y())); c.pc += 3; break;
    case 0xa0: ldy(c, static_cast<uint8_t>(c.b1)); c.pc += 2; break;
    case 0xa4: ldy(c, read_zp(c)); c.pc += 2; break;
    case 0xac: ldy(c, read_abs(c)); c.pc += 3; break;
    case 0xb4: ldy(c, read_zp_indexed(c, c.x())); c.pc += 2; break;
    case 0xbc: ldy(c, read_abs_indexed(c, c.x())); c.pc += 3; break;
    case 0xe0: compare(c, c.x(), static_cast<uint8_t>(c.b1)); c.pc += 2; break;
    case 0xe4: compare(c, c.x(), read_zp(c)); c.pc += 2; break;
    case 0xec: compare(c, c.x(), read_abs(c)); c.pc += 3; break;
    case 0xc0: compare(c, c.y(), static_cast<uint8_t>(c.b1)); c.pc += 2; break;
    case 0xc4: compare(c, c.y(), read_zp(c)); c.pc += 2; break;
    case 0xcc: compare(c, c.y(), read_abs(c)); c.pc += 3; break;
    case 0x24: bit(c, read_zp(c)); c.pc += 2; break;
    case 0x2c: bit(c, read_abs(c)); c.pc += 3; break;

    // ---- LAX and the other undocumented loads and immediates ----
    case 0xa3: lax(c, read_ind_x(c)); c.pc += 2; break;
    case 0xa7: lax(c, read_zp(c)); c.pc += 2; break;
    case 0xaf: lax(c, read_abs(c)); c.pc += 3; break;
    case 0xb3: lax(c, read_ind_y(c)); c.pc += 2; break;
    case 0xb7: lax(c, read_zp_indexed(c, c.y())); c.pc += 2; break;
    case 0xbf: lax(c, read_abs_indexed(c, c.y())); c.pc += 3; break;
    case 0xab:  // LXA, with the constant $EE
        lax(c, static_cast<uint8_t>((c.a() | 0xee) & c.b1));
        c.pc += 2;
        break;
    case 0xbb: {  // LAS
        const uint8_t v = read_abs_indexed(c, c.y()) & c.sp;
        lax(c, v);
        c.sp = v;
        c.pc += 3;
        break;
    }
    case 0x8b:  // ANE, with the constant $EE
        c.set_a(static_cast<uint8_t>((c.a() | 0xee) & c.x() & c.b1));
        nz_from_a(c);
        c.pc += 2;
        break;
    case 0x0b: case 0x2b: {  // ANC
        const uint8_t v = static_cast<uint8_t>(c.a() & c.b1);
        c.set_a(v);
        set_c(c, v & 0x80);
        nz_from_a(c);
        c.pc += 2;
        break;
    }
    case 0x4b:  // ALR (ASR)
        c.set_a(lsr(c, static_cast<uint8_t>(c.a() & c.b1)));
        nz_from_a(c);
        c.pc += 2;
        break;
    case 0x6b: arr(c); c.pc += 2; break;
    case 0xcb: {  // SBX
        const unsigned d = static_cast<unsigned>(c.a() & c.x()) - c.b1;
        set_c(c, d < 0x100);
        c.x() = c.n = c.z = static_cast<uint8_t>(d);
        c.pc += 2;
        break;
    }

    // ---- Read-modify-write ----
#define CPU6502_RMW_OPS(base, op)                                                  \
    case base + 0x06: rmw_zp<C, op<C>>(c); c.pc += 2; break;                        \
    case base + 0x0e: rmw_abs<C, op<C>>(c); c.pc += 3; break;                       \
    case base + 0x16: rmw_zp_x<C, op<C>>(c); c.pc += 2; break;                      \
    case base + 0x1e: rmw_abs_indexed<C, op<C>>(c, c.x()); c.pc += 3; break;
#define CPU6502_RMW_UNDOC_OPS(base, op, early_x, early_y)                          \
    case base + 0x03: rmw_ind_x<C, op<C>, early_x>(c); c.pc += 2; break;            \
    case base + 0x07: rmw_zp<C, op<C>>(c); c.pc += 2; break;                        \
    case base + 0x0f: rmw_abs<C, op<C>>(c); c.pc += 3; break;                       \
    case base + 0x13: rmw_ind_y<C, op<C>, early_y>(c); c.pc += 2; break;            \
    case base + 0x17: rmw_zp_x<C, op<C>>(c); c.pc += 2; break;                      \
    case base + 0x1b: rmw_abs_indexed<C, op<C>>(c, c.y()); c.pc += 3; break;        \
    case base + 0x1f: rmw_abs_indexed<C, op<C>>(c, c.x()); c.pc += 3; break;
    CPU6502_RMW_OPS(0x00, m_asl)
    CPU6502_RMW_OPS(0x20, m_rol)
    CPU6502_RMW_OPS(0x40, m_lsr)
    CPU6502_RMW_OPS(0x60, m_ror)
    CPU6502_RMW_OPS(0xc0, m_dec)
    CPU6502_RMW_OPS(0xe0, m_inc)
    CPU6502_RMW_UNDOC_OPS(0x00, m_slo, false, false)
    CPU6502_RMW_UNDOC_OPS(0x20, m_rla, true, true)
    CPU6502_RMW_UNDOC_OPS(0x40, m_sre, false, true)
    CPU6502_RMW_UNDOC_OPS(0x60, m_rra, false, false)
    CPU6502_RMW_UNDOC_OPS(0xc0, m_dcp, true, true)
    CPU6502_RMW_UNDOC_OPS(0xe0, m_isb, true, true)
#undef CPU6502_RMW_OPS
#undef CPU6502_RMW_UNDOC_OPS
    case 0x0a: asl_a(c); c.pc += 1; break;
    case 0x2a: rol_a(c); c.pc += 1; break;
    case 0x4a: lsr_a(c); c.pc += 1; break;
    case 0x6a: ror_a(c); c.pc += 1; break;

    // ---- Implied ----
    case 0x18: c.p &= ~P_CARRY; c.pc += 1; break;
    case 0x38: c.p |= P_CARRY; c.pc += 1; break;
    case 0x58: cli(c); c.pc += 1; break;
    case 0x78: sei(c); c.pc += 1; break;
    case 0xb8: c.set_v(false); c.pc += 1; break;
    case 0xd8: c.p &= ~P_DECIMAL; c.pc += 1; break;
    case 0xf8: c.p |= P_DECIMAL; c.pc += 1; break;
    case 0xaa: c.x() = c.n = c.z = c.a(); c.pc += 1; break;
    case 0xa8: c.y() = c.n = c.z = c.a(); c.pc += 1; break;
    case 0x8a: c.set_a(c.x()); nz_from_a(c); c.pc += 1; break;
    case 0x98: c.set_a(c.y()); nz_from_a(c); c.pc += 1; break;
    case 0xba: c.x() = c.n = c.z = c.sp; c.pc += 1; break;
    case 0x9a: c.sp = c.x(); c.pc += 1; break;
    case 0xe8: c.n = c.z = ++c.x(); c.pc += 1; break;
    case 0xca: c.n = c.z = --c.x(); c.pc += 1; break;
    case 0xc8: c.n = c.z = ++c.y(); c.pc += 1; break;
    case 0x88: c.n = c.z = --c.y(); c.pc += 1; break;
    case 0xea: case 0x1a: case 0x3a: case 0x5a: case 0x7a: case 0xda: case 0xfa:
        c.pc += 1;
        break;

    // ---- NOPs with operands: zero page forms make no access, absolute ones read ----
    case 0x80: case 0x82: case 0x89: case 0xc2: case 0xe2: c.pc += 2; break;
    case 0x04: case 0x44: case 0x64: c.spend1(); c.pc += 2; break;
    case 0x14: case 0x34: case 0x54: case 0x74: case 0xd4: case 0xf4:
        c.spend(skipping(c) ? 1 : 2);
        c.pc += 2;
        break;
    case 0x0c: read_abs(c); c.pc += 3; break;
    case 0x1c: case 0x3c: case 0x5c: case 0x7c: case 0xdc: case 0xfc:
        read_abs_indexed(c, c.x());
        c.pc += 3;
        break;

    // ---- Stack ----
    case 0x48: pha(c); c.pc += 1; break;
    case 0x08: php(c); c.pc += 1; break;
    case 0x68: pla(c); c.pc += 1; break;
    case 0x28: plp(c); c.pc += 1; break;

    // ---- Flow ----
    case 0x4c: c.jump(abs_address(c)); break;
    case 0x6c: jmp_indirect(c); break;
    case 0x20: jsr(c); break;
    case 0x60: rts(c); break;
    case 0x40: rti(c); break;
    case 0x10: branch(c, !(c.n & 0x80)); break;
    case 0x30: branch(c, c.n & 0x80); break;
    case 0x50: branch(c, !c.v()); break;
    case 0x70: branch(c, c.v()); break;
    case 0x90: branch(c, !(c.p & P_CARRY)); break;
    case 0xb0: branch(c, c.p & P_CARRY); break;
    case 0xd0: branch(c, c.z != 0); break;
    case 0xf0: branch(c, c.z == 0); break;

    // ---- The DTV's opcodes, JAMs on the NMOS core ----
    case 0x12:  // BRA
        if constexpr (C::dtv) {
            branch(c, true);
        } else {
            c.jam();
        }
        break;
    case 0x32:  // SAC
        if constexpr (C::dtv) {
            c.sac();
            c.pc += 2;
        } else {
            c.jam();
        }
        break;
    case 0x42:  // SIR
        if constexpr (C::dtv) {
            c.sir();
            c.pc += 2;
        } else {
            c.jam();
        }
        break;

    // ---- BRK and JAM ----
    case 0x00: return c.brk();
    case 0x02: case 0x22: case 0x52: case 0x62: case 0x72:
    case 0x92: case 0xb2: case 0xd2: case 0xf2:
        c.jam();
        break;
    }
    return false;
}

}  // namespace cpu6502
