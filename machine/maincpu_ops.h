// The main CPU's instruction helpers, used only by the execution loop in maincpu.cpp:
// the loop's working registers, counting cycles, bus access, the addressing modes, the
// arithmetic and logic, read-modify-write, branches, stack and flow, and the DTV
// extensions (register mapping, the fetch with burst mode).
// Every access is made between the cycle counts as the DTV core makes it: a read before
// its cycle is counted, a store after. Where that order or the count departs from the
// NMOS bus, the helper says why.
#pragma once

#include <cstdint>

#include "machine/c64dtvdma.h"
#include "machine/maincpu.h"
#include "machine/mem.h"

#define MAINCPU_INLINE inline __attribute__((always_inline))

namespace maincpu_ops {

// Bits of maincpu_opcode_info used by the fetch.
constexpr uint8_t OPINFO_OPERAND_BYTES = 0x07;
constexpr uint8_t OPINFO_BURST_BROKEN = 0x40;
constexpr uint8_t OPINFO_SKIP_DUMMY = 0x80;
constexpr uint8_t OPINFO_THIRD_BYTE = 0x5a;  // the info value of the 16-bit operand opcodes

inline uint8_t *const R = maincpu_dtv_registers;

// ---- Working state ----------------------------------------------------------------

// The loop's registers; A, X and Y are cells of R reached through the indexes. (The
// byte fields are kept apart: stored side by side the compiler would merge them into
// one word, and then keep them packed through the whole loop.)
struct regs_t {
    uint32_t pc;
    uint8_t p;       // flags byte without N and Z
    unsigned ari;    // accumulator read index
    uint8_t sp;
    unsigned awi;    // accumulator write index
    uint8_t n;       // N source: N is its bit 7
    unsigned xi;     // X index
    uint8_t z;       // Z source: Z is set when it is 0
    unsigned yi;     // Y index
    bool moves_map;  // A (written), X or Y is R8 or R12-R15: an instruction may move the map
};

// The registers and the instruction being run. The loop keeps one in a local and copies
// the registers out only around calls that need them.
struct core_t : regs_t {
    unsigned op;
    unsigned b1, b2;  // operand bytes
    bool skip;        // skip-cycle mode (R9 bit 0) at the fetch

    uint8_t a() const { return R[ari]; }
    void set_a(uint8_t v) const { R[awi] = v; }
    uint8_t &x() const { return R[xi]; }
    uint8_t &y() const { return R[yi]; }
    uint16_t abs() const { return static_cast<uint16_t>(b1 | (b2 << 8)); }
};

// The bank base and limit the memory map refreshes (registered at loop entry), and the
// last jump target it refreshes them for.
inline uint8_t *bank_base = nullptr;
inline int bank_limit = -1;
inline uint16_t last_jump_target = 0;

// Burst fetch: the last 32-bit group read. Not reset by resets, not in snapshots.
inline uint8_t burst_buffer[4];
inline uint16_t burst_address = 0;
inline uint16_t burst_previous_address = 0;
inline uint8_t burst_broken = 1;

// R8 and R12-R15 are the memory map's segment registers.
MAINCPU_INLINE bool indexes_move_map(unsigned awi, unsigned xi, unsigned yi)
{
    auto segment_register = [](unsigned r) { return r == 8 || r >= 12; };
    return segment_register(awi) || segment_register(xi) || segment_register(yi);
}

// ---- Counting cycles ----------------------------------------------------------------

// One counted cycle: the DMA step at the clock of the cycle, then the clock moves on.
// perform_dma_cycle does nothing unless the engine's status is exactly 1.
MAINCPU_INLINE void spend1()
{
    if (dma_active == 1) {
        perform_dma_cycle();
    }
    maincpu_clk++;
}

// n >= 0 counted cycles. Without a DMA transfer in progress nothing can start one during
// these cycles.
MAINCPU_INLINE void spend(int n)
{
    if (dma_active != 1) {
        maincpu_clk += n > 0 ? static_cast<uint32_t>(n) : 0;
        return;
    }
    while (n-- > 0) {
        spend1();
    }
}

// ---- Bus access -------------------------------------------------------------------------

// Straight to the memory where the memory map publishes the page as plain memory, else
// through mem_read and mem_store.
MAINCPU_INLINE uint8_t cpu_read(uint16_t address)
{
    if (const uint8_t *page = mem_read_direct_tab_ptr[address >> 8]) {
        return page[address & 0xff];
    }
    return mem_read(address);
}

MAINCPU_INLINE void cpu_store(uint16_t address, uint8_t value)
{
    if (uint8_t *page = mem_store_direct_tab_ptr[address >> 8]) {
        page[address & 0xff] = value;
        return;
    }
    mem_store(address, value);
}

// Zero-page addresses lie in page R10, stack addresses in page R11.
MAINCPU_INLINE uint16_t zp_address(unsigned a)
{
    return static_cast<uint16_t>((R[10] << 8) | (a & 0xff));
}

MAINCPU_INLINE void push(core_t &c, uint8_t v)
{
    cpu_store(static_cast<uint16_t>((R[11] << 8) | c.sp), v);
    c.sp--;
}

MAINCPU_INLINE uint8_t pull(core_t &c)
{
    c.sp++;
    return cpu_read(static_cast<uint16_t>((R[11] << 8) | c.sp));
}

// A pointer in the zero page. The DTV core reads its high byte first.
MAINCPU_INLINE uint16_t read_pointer(unsigned a)
{
    const uint8_t hi = cpu_read(zp_address(a + 1));
    const uint8_t lo = cpu_read(zp_address(a));
    return static_cast<uint16_t>((hi << 8) | lo);
}

// ---- Flags and flow -------------------------------------------------------------------

MAINCPU_INLINE uint8_t status(const core_t &c)
{
    return static_cast<uint8_t>(c.p | (c.n & 0x80) | P_UNUSED | (c.z ? 0 : P_ZERO));
}

// PLP and RTI: the pulled byte without N and Z (bit 5 and B as pulled).
MAINCPU_INLINE void set_status(core_t &c, uint8_t v)
{
    c.p = v & 0x7d;
    c.n = v;
    c.z = (v & P_ZERO) ? 0 : 1;
}

MAINCPU_INLINE void set_c(core_t &c, unsigned carry)
{
    c.p = static_cast<uint8_t>((c.p & ~P_CARRY) | (carry ? P_CARRY : 0));
}

MAINCPU_INLINE void set_v(core_t &c, unsigned overflow)
{
    c.p = static_cast<uint8_t>((c.p & ~P_OVERFLOW) | (overflow ? P_OVERFLOW : 0));
}

// Every change of flow records its target for the memory map's bank pointer refresh.
MAINCPU_INLINE void set_bank_for(uint16_t target)
{
    last_jump_target = target;
    const unsigned page = target >> 8;
    uint8_t *base = mem_read_base_tab_ptr != nullptr ? mem_read_base_tab_ptr[page] : nullptr;
    bank_base = base != nullptr ? base - (target & 0xff00) : nullptr;
    bank_limit = mem_read_limit_tab_ptr != nullptr ? mem_read_limit_tab_ptr[page] : -1;
}

MAINCPU_INLINE void jump(core_t &c, uint16_t target)
{
    c.pc = target;
    set_bank_for(target);
}

// A vector: high byte first, as the DTV core reads it.
MAINCPU_INLINE void jump_vector(core_t &c, uint16_t vector)
{
    const uint8_t hi = cpu_read(static_cast<uint16_t>(vector + 1));
    const uint8_t lo = cpu_read(vector);
    jump(c, static_cast<uint16_t>((hi << 8) | lo));
}

// NMI and IRQ entry: the pushes and the vector read at the clock of the recognition,
// then 7 cycles (5 in skip-cycle mode).
MAINCPU_INLINE void interrupt_entry(core_t &c, uint16_t vector)
{
    push(c, static_cast<uint8_t>(c.pc >> 8));
    push(c, static_cast<uint8_t>(c.pc));
    c.p &= ~P_BREAK;
    push(c, status(c));
    c.p |= P_INTERRUPT;
    jump_vector(c, vector);
    maincpu_last_opcode_info = 0;
    spend((R[9] & 1) ? 5 : 7);
}

// ---- Arithmetic and logic ---------------------------------------------------------------
// With the accumulator's read and write index apart, which value sets N and Z depends on
// the instruction family; each helper takes the family's choice.

// N and Z from the accumulator as read.
MAINCPU_INLINE void nz_from_a(core_t &c)
{
    c.n = c.z = c.a();
}

MAINCPU_INLINE void adc(core_t &c, uint8_t v)
{
    const unsigned a = c.a(), carry = c.p & P_CARRY;
    const unsigned bin = a + v + carry;
    if (!(c.p & P_DECIMAL)) {
        set_c(c, bin > 0xff);
        set_v(c, ~(a ^ v) & (a ^ bin) & 0x80);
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
    set_v(c, ((a ^ t) & 0x80) && !((a ^ v) & 0x80));
    if ((t & 0x1f0) > 0x90) {
        t += 0x60;
    }
    set_c(c, (t & 0xff0) > 0xf0);
    c.set_a(static_cast<uint8_t>(t));
}

MAINCPU_INLINE void sbc(core_t &c, uint8_t v)
{
    const unsigned a = c.a(), borrow = (c.p & P_CARRY) ? 0 : 1;
    const unsigned bin = a - v - borrow;
    // Every flag from the binary difference, in decimal mode too.
    set_c(c, bin < 0x100);
    set_v(c, (a ^ bin) & (a ^ v) & 0x80);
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
MAINCPU_INLINE void compare(core_t &c, uint8_t r, uint8_t v)
{
    const unsigned d = static_cast<unsigned>(r) - v;
    set_c(c, d < 0x100);
    c.n = c.z = static_cast<uint8_t>(d);
}

MAINCPU_INLINE uint8_t asl(core_t &c, uint8_t v)
{
    set_c(c, v & 0x80);
    return static_cast<uint8_t>(v << 1);
}

MAINCPU_INLINE uint8_t lsr(core_t &c, uint8_t v)
{
    set_c(c, v & 1);
    return static_cast<uint8_t>(v >> 1);
}

MAINCPU_INLINE uint8_t rol(core_t &c, uint8_t v)
{
    const uint8_t r = static_cast<uint8_t>((v << 1) | (c.p & P_CARRY));
    set_c(c, v & 0x80);
    return r;
}

MAINCPU_INLINE uint8_t ror(core_t &c, uint8_t v)
{
    const uint8_t r = static_cast<uint8_t>((v >> 1) | ((c.p & P_CARRY) << 7));
    set_c(c, v & 1);
    return r;
}

// Loads, logic and compares of a read operand.
MAINCPU_INLINE void lda(core_t &c, uint8_t v) { c.set_a(v); nz_from_a(c); }
MAINCPU_INLINE void ora(core_t &c, uint8_t v)
{
    const uint8_t r = c.a() | v;
    c.set_a(r);
    c.n = c.z = r;
}
MAINCPU_INLINE void and_(core_t &c, uint8_t v) { c.set_a(c.a() & v); nz_from_a(c); }
MAINCPU_INLINE void eor(core_t &c, uint8_t v) { c.set_a(c.a() ^ v); nz_from_a(c); }
MAINCPU_INLINE void cmp(core_t &c, uint8_t v) { compare(c, c.a(), v); }
MAINCPU_INLINE void bit(core_t &c, uint8_t v)
{
    c.n = v;
    c.z = c.a() & v;
    set_v(c, v & 0x40);
}
MAINCPU_INLINE void ldx(core_t &c, uint8_t v) { c.x() = c.n = c.z = v; }
MAINCPU_INLINE void ldy(core_t &c, uint8_t v) { c.y() = c.n = c.z = v; }
MAINCPU_INLINE void lax(core_t &c, uint8_t v)
{
    c.set_a(v);
    c.x() = v;
    nz_from_a(c);
}

// Shifts of the accumulator: from the read cell into the write cell.
MAINCPU_INLINE void asl_a(core_t &c) { c.set_a(asl(c, c.a())); nz_from_a(c); }
MAINCPU_INLINE void lsr_a(core_t &c) { c.set_a(lsr(c, c.a())); nz_from_a(c); }
MAINCPU_INLINE void rol_a(core_t &c) { c.set_a(rol(c, c.a())); nz_from_a(c); }
MAINCPU_INLINE void ror_a(core_t &c) { c.set_a(ror(c, c.a())); nz_from_a(c); }

// The operations of the read-modify-write instructions: the value read in, the value to
// store out. The shifts, INC and DEC on memory set N and Z from the memory result.
MAINCPU_INLINE uint8_t m_asl(core_t &c, uint8_t v) { return c.n = c.z = asl(c, v); }
MAINCPU_INLINE uint8_t m_lsr(core_t &c, uint8_t v) { return c.n = c.z = lsr(c, v); }
MAINCPU_INLINE uint8_t m_rol(core_t &c, uint8_t v) { return c.n = c.z = rol(c, v); }
MAINCPU_INLINE uint8_t m_ror(core_t &c, uint8_t v) { return c.n = c.z = ror(c, v); }
MAINCPU_INLINE uint8_t m_inc(core_t &c, uint8_t v) { return c.n = c.z = static_cast<uint8_t>(v + 1); }
MAINCPU_INLINE uint8_t m_dec(core_t &c, uint8_t v) { return c.n = c.z = static_cast<uint8_t>(v - 1); }
MAINCPU_INLINE uint8_t m_slo(core_t &c, uint8_t v)
{
    const uint8_t r = asl(c, v);
    c.set_a(c.a() | r);
    nz_from_a(c);
    return r;
}
MAINCPU_INLINE uint8_t m_rla(core_t &c, uint8_t v)
{
    const uint8_t r = rol(c, v);
    c.set_a(c.a() & r);
    nz_from_a(c);
    return r;
}
MAINCPU_INLINE uint8_t m_sre(core_t &c, uint8_t v)
{
    const uint8_t r = lsr(c, v);
    c.set_a(c.a() ^ r);
    nz_from_a(c);
    return r;
}
MAINCPU_INLINE uint8_t m_rra(core_t &c, uint8_t v)
{
    const uint8_t r = ror(c, v);
    adc(c, r);
    return r;
}
MAINCPU_INLINE uint8_t m_dcp(core_t &c, uint8_t v)
{
    const uint8_t r = static_cast<uint8_t>(v - 1);
    compare(c, c.a(), r);
    return r;
}
MAINCPU_INLINE uint8_t m_isb(core_t &c, uint8_t v)
{
    const uint8_t r = static_cast<uint8_t>(v + 1);
    sbc(c, r);
    return r;
}

// ---- Addressing modes: reads ------------------------------------------------------------
// Each returns the operand and counts the cycles after the fetch. An indexed access that
// crosses a page first makes the NMOS dummy read of the wrapped address (the base's high
// byte with the low byte + index modulo 256); skip-cycle mode drops that cycle.

MAINCPU_INLINE uint8_t read_zp(core_t &c)
{
    const uint8_t v = cpu_read(zp_address(c.b1));
    spend1();
    return v;
}

MAINCPU_INLINE uint8_t read_zp_indexed(core_t &c, unsigned index)
{
    const uint8_t v = cpu_read(zp_address(c.b1 + index));
    spend(c.skip ? 1 : 2);
    return v;
}

MAINCPU_INLINE uint8_t read_abs(core_t &c)
{
    const uint8_t v = cpu_read(c.abs());
    spend1();
    return v;
}

MAINCPU_INLINE uint8_t read_abs_indexed(core_t &c, unsigned index)
{
    const uint16_t base = c.abs();
    const uint16_t a = static_cast<uint16_t>(base + index);
    if ((a ^ base) & 0xff00) {
        cpu_read(static_cast<uint16_t>((base & 0xff00) | (a & 0xff)));
        spend(c.skip ? 0 : 1);
    }
    const uint8_t v = cpu_read(a);
    spend1();
    return v;
}

// (zp,X): the three cycles of the pointer first, then pointer and data in the same cycle.
MAINCPU_INLINE uint8_t read_ind_x(core_t &c)
{
    spend(3);
    const uint16_t a = read_pointer(c.b1 + c.x());
    const uint8_t v = cpu_read(a);
    spend1();
    return v;
}

// (zp),Y: the DTV core reads the pointer again each time it forms the address: twice
// before the data, and around the dummy read of a page crossing once more on each side.
// The extra reads show only where reading the pointer has an effect: a zero page moved
// onto I/O (R10), or the monitor's load watchpoints.
MAINCPU_INLINE uint8_t read_ind_y(core_t &c)
{
    spend(2);
    uint16_t pointer = read_pointer(c.b1);
    pointer = read_pointer(c.b1);
    uint16_t a = static_cast<uint16_t>(pointer + c.y());
    if ((a ^ pointer) & 0xff00) {
        pointer = read_pointer(c.b1);
        cpu_read(static_cast<uint16_t>((pointer & 0xff00) | (a & 0xff)));
        spend(c.skip ? 0 : 1);
        pointer = read_pointer(c.b1);
        a = static_cast<uint16_t>(pointer + c.y());
    }
    const uint8_t v = cpu_read(a);
    spend1();
    return v;
}

// ---- Addressing modes: stores -----------------------------------------------------------

MAINCPU_INLINE void store_zp(core_t &c, uint8_t v)
{
    spend1();
    cpu_store(zp_address(c.b1), v);
}

MAINCPU_INLINE void store_zp_indexed(core_t &c, unsigned index, uint8_t v)
{
    spend(c.skip ? 1 : 2);
    cpu_store(zp_address(c.b1 + index), v);
}

MAINCPU_INLINE void store_abs(core_t &c, uint8_t v)
{
    spend1();
    cpu_store(c.abs(), v);
}

// abs,X and abs,Y stores: the dummy read of the wrapped address and the cycles; returns
// the address to store at (SHA, SHX and SHY make their value from it). Skip-cycle mode
// takes back the cycle the last operand byte's fetch counted (its DMA step stays), so
// the dummy read and the store come one cycle earlier.
MAINCPU_INLINE uint16_t abs_indexed_store_address(core_t &c, unsigned index)
{
    const uint16_t base = c.abs();
    const uint16_t a = static_cast<uint16_t>(base + index);
    if (c.skip) {
        maincpu_clk--;
    }
    cpu_read(static_cast<uint16_t>((base & 0xff00) | (a & 0xff)));
    spend(2);
    return a;
}

MAINCPU_INLINE void store_abs_indexed(core_t &c, unsigned index, uint8_t v)
{
    cpu_store(abs_indexed_store_address(c, index), v);
}

MAINCPU_INLINE void store_ind_x(core_t &c, uint8_t v)
{
    spend(3);
    const uint16_t a = read_pointer(c.b1 + c.x());
    spend1();
    cpu_store(a, v);
}

// (zp),Y stores: pointer and dummy read of the wrapped address, the cycles; returns the
// address to store at and the pointer (SHA makes its value from the pointer).
MAINCPU_INLINE uint16_t ind_y_store_address(core_t &c, uint16_t &pointer)
{
    spend(2);
    pointer = read_pointer(c.b1);
    const uint16_t a = static_cast<uint16_t>(pointer + c.y());
    cpu_read(static_cast<uint16_t>((pointer & 0xff00) | (a & 0xff)));
    spend(c.skip ? 1 : 2);
    return a;
}

// SHA, SHX and SHY: the register ANDed with the high byte of `h` + 1; on a page crossing
// the stored value also replaces the high byte of the address.
MAINCPU_INLINE void store_sh(uint8_t r, uint16_t h, uint16_t base, uint16_t a)
{
    const uint8_t v = static_cast<uint8_t>(r & ((h >> 8) + 1));
    if ((base ^ a) & 0xff00) {
        a = static_cast<uint16_t>((v << 8) | (a & 0xff));
    }
    cpu_store(a, v);
}

// ---- Read-modify-write ------------------------------------------------------------------
// One read and one store, with maincpu_rmw_flag set in between: the DTV core makes no
// store of the value read, and the chips that must see the NMOS double write make it
// themselves from the flag.

using rmw_op_t = uint8_t (*)(core_t &, uint8_t);

template <rmw_op_t Op>
MAINCPU_INLINE void rmw_at(core_t &c, uint16_t a, int cycles_to_store)
{
    const uint8_t v = cpu_read(a);
    maincpu_rmw_flag = 1;
    spend(cycles_to_store);
    const uint8_t r = Op(c, v);
    if (c.moves_map) [[unlikely]] {
        mem_segments_changed();  // SLO and friends wrote the accumulator before the store
    }
    cpu_store(a, r);
    maincpu_rmw_flag = 0;
}

template <rmw_op_t Op>
MAINCPU_INLINE void rmw_zp(core_t &c)
{
    rmw_at<Op>(c, zp_address(c.b1), c.skip ? 2 : 3);
}

template <rmw_op_t Op>
MAINCPU_INLINE void rmw_zp_x(core_t &c)
{
    rmw_at<Op>(c, zp_address(c.b1 + c.x()), c.skip ? 2 : 4);
}

template <rmw_op_t Op>
MAINCPU_INLINE void rmw_abs(core_t &c)
{
    rmw_at<Op>(c, c.abs(), c.skip ? 2 : 3);
}

// Always the dummy read of the wrapped address, crossing or not.
template <rmw_op_t Op>
MAINCPU_INLINE void rmw_abs_indexed(core_t &c, unsigned index)
{
    const uint16_t base = c.abs();
    const uint16_t a = static_cast<uint16_t>(base + index);
    cpu_read(static_cast<uint16_t>((base & 0xff00) | (a & 0xff)));
    spend(c.skip ? 0 : 1);
    rmw_at<Op>(c, a, c.skip ? 2 : 3);
}

// EarlyPointer: RLA, DCP and ISB read the pointer before the pointer cycles are counted,
// as the DTV core's forms of these opcodes do; the data accesses keep their clocks.
template <rmw_op_t Op, bool EarlyPointer>
MAINCPU_INLINE void rmw_ind_x(core_t &c)
{
    uint16_t a;
    if (EarlyPointer) {
        a = read_pointer(c.b1 + c.x());
        spend(3);
    } else {
        spend(3);
        a = read_pointer(c.b1 + c.x());
    }
    rmw_at<Op>(c, a, c.skip ? 2 : 3);
}

// EarlyPointer: RLA, SRE, DCP and ISB, as for (zp,X).
template <rmw_op_t Op, bool EarlyPointer>
MAINCPU_INLINE void rmw_ind_y(core_t &c)
{
    uint16_t pointer;
    if (EarlyPointer) {
        pointer = read_pointer(c.b1);
        spend(2);
    } else {
        spend(2);
        pointer = read_pointer(c.b1);
    }
    const uint16_t a = static_cast<uint16_t>(pointer + c.y());
    cpu_read(static_cast<uint16_t>((pointer & 0xff00) | (a & 0xff)));
    spend(c.skip ? 0 : 1);
    rmw_at<Op>(c, a, c.skip ? 2 : 3);
}

// ---- Branches ---------------------------------------------------------------------------

// Taken: the dummy read of the next instruction, and across a page the dummy read of the
// target's low byte in the next instruction's page; skip-cycle mode drops both cycles.
// A taken branch that stays in its page delays an interrupt by one cycle, and any taken
// branch breaks the burst buffer.
MAINCPU_INLINE void branch(core_t &c, bool taken)
{
    if (!taken) {
        c.pc += 2;
        return;
    }
    const uint16_t next = static_cast<uint16_t>(c.pc + 2);
    const uint16_t target = static_cast<uint16_t>(next + static_cast<int8_t>(c.b1));
    cpu_read(next);
    spend(c.skip ? 0 : 1);
    if ((next ^ target) & 0xff00) {
        cpu_read(static_cast<uint16_t>((next & 0xff00) | (target & 0xff)));
        spend(c.skip ? 0 : 1);
    } else {
        maincpu_last_opcode_info |= OPINFO_DELAYS_INTERRUPT;
    }
    burst_broken = 1;
    jump(c, target);
}

// ---- Stack and flow ---------------------------------------------------------------------

MAINCPU_INLINE void pha(core_t &c)
{
    spend(c.skip ? 0 : 1);
    push(c, c.a());
}

MAINCPU_INLINE void php(core_t &c)
{
    spend(c.skip ? 0 : 1);
    push(c, status(c) | P_BREAK);
}

MAINCPU_INLINE void pla(core_t &c)
{
    spend(c.skip ? 0 : 2);
    c.set_a(pull(c));
    nz_from_a(c);
}

// PLP pulls before it counts its cycles. Like SEI and CLI it notes a change of I for the
// next IRQ test: a pending IRQ is still taken right after I was set, and waits one more
// instruction after I was cleared.
MAINCPU_INLINE void plp(core_t &c)
{
    const uint8_t v = pull(c);
    spend(c.skip ? 0 : 2);
    const uint8_t old_i = c.p & P_INTERRUPT;
    set_status(c, v);
    if (old_i && !(c.p & P_INTERRUPT)) {
        maincpu_last_opcode_info |= OPINFO_CLEARS_I;
    } else if (!old_i && (c.p & P_INTERRUPT)) {
        maincpu_last_opcode_info |= OPINFO_SETS_I;
    }
}

MAINCPU_INLINE void cli(core_t &c)
{
    if (c.p & P_INTERRUPT) {
        maincpu_last_opcode_info |= OPINFO_CLEARS_I;
    }
    c.p &= ~P_INTERRUPT;
}

MAINCPU_INLINE void sei(core_t &c)
{
    if (!(c.p & P_INTERRUPT)) {
        maincpu_last_opcode_info |= OPINFO_SETS_I;
    }
    c.p |= P_INTERRUPT;
}

// JMP (indirect): the pointer's high byte from the same page (the NMOS page wrap).
MAINCPU_INLINE void jmp_indirect(core_t &c)
{
    const uint16_t pointer = c.abs();
    const uint8_t lo = cpu_read(pointer);
    spend1();
    const uint8_t hi = cpu_read(static_cast<uint16_t>((pointer & 0xff00) | ((pointer + 1) & 0xff)));
    spend1();
    jump(c, static_cast<uint16_t>((hi << 8) | lo));
}

// JSR: the DTV core counts the internal cycle and the two push cycles (1, then 2) before
// both pushes, which it makes together at t + 3; then it reads the target's high byte
// and counts its cycle last. Skip-cycle mode drops that last cycle, except with burst
// mode on and the 32-bit program counter at 0 (the core's condition, which straight-line
// execution never meets).
MAINCPU_INLINE void jsr(core_t &c)
{
    spend1();
    spend(2);
    const uint32_t ret = c.pc + 2;
    push(c, static_cast<uint8_t>(ret >> 8));
    push(c, static_cast<uint8_t>(ret));
    const uint8_t hi = cpu_read(static_cast<uint16_t>(ret));
    spend((c.skip && !((R[9] & 2) && ret == 0)) ? 0 : 1);
    jump(c, static_cast<uint16_t>((hi << 8) | c.b1));
}

MAINCPU_INLINE void rts(core_t &c)
{
    spend(c.skip ? 2 : 3);
    const uint8_t lo = pull(c);
    const uint8_t hi = pull(c);
    const uint16_t a = static_cast<uint16_t>((hi << 8) | lo);
    cpu_read(a);  // the NMOS dummy read of the pulled address
    spend(c.skip ? 0 : 1);
    jump(c, static_cast<uint16_t>(a + 1));
}

MAINCPU_INLINE void rti(core_t &c)
{
    spend(c.skip ? 2 : 4);
    set_status(c, pull(c));
    const uint8_t lo = pull(c);
    const uint8_t hi = pull(c);
    jump(c, static_cast<uint16_t>((hi << 8) | lo));
}

// A real BRK: 5 cycles (4 in skip-cycle mode), then the pushes (PC + 2, the status with
// B), I set and the IRQ vector. B stays set in the flags byte.
MAINCPU_INLINE void real_brk(core_t &c)
{
    spend(c.skip ? 4 : 5);
    const uint32_t ret = c.pc + 2;
    push(c, static_cast<uint8_t>(ret >> 8));
    push(c, static_cast<uint8_t>(ret));
    c.p |= P_BREAK;
    push(c, status(c));
    c.p |= P_INTERRUPT;
    jump_vector(c, 0xfffe);
}

// ---- DTV extensions ---------------------------------------------------------------------

// SAC: accumulator write index and read index; SIR: Y index and X index.
MAINCPU_INLINE void sac(core_t &c)
{
    c.awi = c.b1 >> 4;
    c.ari = c.b1 & 15;
    c.moves_map = indexes_move_map(c.awi, c.xi, c.yi);
}

MAINCPU_INLINE void sir(core_t &c)
{
    c.yi = c.b1 >> 4;
    c.xi = c.b1 & 15;
    c.moves_map = indexes_move_map(c.awi, c.xi, c.yi);
}

MAINCPU_INLINE void read_burst_group(void)
{
    const uint32_t w = maincpu_read_long(burst_address);
    burst_buffer[0] = static_cast<uint8_t>(w);
    burst_buffer[1] = static_cast<uint8_t>(w >> 8);
    burst_buffer[2] = static_cast<uint8_t>(w >> 16);
    burst_buffer[3] = static_cast<uint8_t>(w >> 24);
}

// Burst fetch: the instruction bytes from 32-bit groups, no byte reads of their own. The
// instruction's length is credited and each group read it causes costs one real cycle.
MAINCPU_INLINE void fetch_burst(core_t &c)
{
    burst_previous_address = burst_address;
    burst_address = static_cast<uint16_t>(c.pc & 0xfffc);
    if (burst_address != burst_previous_address || burst_broken) {
        read_burst_group();
    }
    unsigned i = c.pc & 3;
    c.op = burst_buffer[i];
    const unsigned info = maincpu_opcode_info[c.op];
    unsigned credit = (info >> 3) & 7;
    unsigned operand[2] = {0, 0};
    for (unsigned j = 0; j < (info & OPINFO_OPERAND_BYTES); j++) {
        if (++i > 3) {  // into the next group
            burst_address = burst_previous_address = static_cast<uint16_t>((burst_address + 4) & 0xfffc);
            read_burst_group();
            i = 0;
            credit--;
        }
        operand[j] = burst_buffer[i];
    }
    c.b1 = operand[0];
    c.b2 = operand[1];
    if (burst_address != burst_previous_address || burst_broken) {  // a new group was read
        if (credit > 0) {
            credit--;
        }
        maincpu_rewind_count = 1;
    }
    burst_broken = (info & OPINFO_BURST_BROKEN) ? 1 : 0;
    unsigned spends = 1;
    if (!((info & OPINFO_SKIP_DUMMY) && c.skip)) {
        spends++;
        maincpu_rewind_count++;
    }
    if (info == OPINFO_THIRD_BYTE) {
        spends++;
    }
    maincpu_cycle_credit = 0;
    spend(static_cast<int>(spends > credit ? spends - credit : 0));
}

// Opcode and operands in one plain-memory page and no DMA transfer between the reads:
// the same bytes and cycles as fetch_bytes, counted at once.
MAINCPU_INLINE void fetch_from_page(core_t &c, const uint8_t *page)
{
    const unsigned a = c.pc & 0xff;
    burst_broken = 1;
    maincpu_cycle_credit = 0;
    c.op = page[a];
    const unsigned info = maincpu_opcode_info[c.op];
    c.b1 = page[a + 1];
    unsigned spends = (info & OPINFO_SKIP_DUMMY) && c.skip ? 1 : 2;
    maincpu_rewind_count = static_cast<uint8_t>(spends);
    if (info == OPINFO_THIRD_BYTE) {
        c.b2 = page[a + 2];
        spends++;
    }
    maincpu_clk += spends;
}

// The normal fetch: each byte read, then its cycle counted. The byte after the opcode is
// read also for one-byte instructions (the NMOS dummy read); skip-cycle mode only drops
// its cycle.
MAINCPU_INLINE void fetch_bytes(core_t &c)
{
    burst_broken = 1;
    maincpu_cycle_credit = 0;
    c.op = cpu_read(static_cast<uint16_t>(c.pc));
    spend1();
    maincpu_rewind_count = 1;
    const unsigned info = maincpu_opcode_info[c.op];
    c.b1 = cpu_read(static_cast<uint16_t>(c.pc + 1));
    if (!((info & OPINFO_SKIP_DUMMY) && c.skip)) {
        spend1();
        maincpu_rewind_count = 2;
    }
    if (info == OPINFO_THIRD_BYTE) {
        c.b2 = cpu_read(static_cast<uint16_t>(c.pc + 2));
        spend1();
    }
}

// The opcode fetch: burst mode in a segment of bank type 1, else the normal fetch.
MAINCPU_INLINE void fetch(core_t &c)
{
    c.skip = R[9] & 1;
    c.b1 = c.b2 = 0;
    maincpu_rewind_count = 0;
    if ((R[9] & 2) && ((R[8] >> (2 * ((c.pc >> 14) & 3))) & 3) == 1) {
        fetch_burst(c);
    } else if (const uint8_t *page = (dma_active != 1 && (c.pc & 0xff) <= 0xfd)
                                         ? mem_read_direct_tab_ptr[(c.pc >> 8) & 0xff]
                                         : nullptr) {
        fetch_from_page(c, page);
    } else {
        fetch_bytes(c);
    }
    maincpu_last_opcode_info = c.op;
}

}  // namespace maincpu_ops
