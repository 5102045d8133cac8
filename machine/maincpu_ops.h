// The main CPU's side of the instruction core it shares with the drive CPUs
// (chips/cpu6502_ops.h), used only by the execution loop in maincpu.cpp: the
// loop's working registers and its core type (the register mapping, counting cycles with
// the DMA steps, bus access through the memory map, the zero page and stack pages, the
// changes of flow, the cycles of an interrupt entry), and the DTV extensions (SAC, SIR,
// the fetch with burst mode).
// Every access is made between the cycle counts as the DTV core makes it: a read before
// its cycle is counted, a store after. Where that order or the count departs from the
// NMOS bus, the helper says why.
#pragma once

#include <cstdint>

#include "machine/c64dtvdma.h"
#include "chips/cpu6502_ops.h"
#include "machine/maincpu.h"
#include "machine/mem.h"

#define MAINCPU_INLINE inline __attribute__((always_inline))

namespace maincpu_ops {

using namespace cpu6502;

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

// The registers and the instruction being run: the core type of the shared instruction
// core. The loop keeps one in a local and copies the registers out only around calls
// that need them. The operations are defined below; brk(), jam() and those of the requests
// in maincpu.cpp.
struct core_t : regs_t {
    static constexpr bool dtv = true;

    unsigned op;
    unsigned b1, b2;  // operand bytes
    bool skip;        // skip-cycle mode (R9 bit 0) at the fetch

    uint8_t a() const { return R[ari]; }
    void set_a(uint8_t v) const { R[awi] = v; }
    uint8_t &x() const { return R[xi]; }
    uint8_t &y() const { return R[yi]; }
    uint16_t abs() const { return static_cast<uint16_t>(b1 | (b2 << 8)); }

    uint8_t read(uint16_t address) const;
    void store(uint16_t address, uint8_t value) const;
    void spend1() const;
    void spend(int cycles) const;
    void take_back_cycle() const;
    uint16_t zp(unsigned a) const;
    uint16_t read_pointer(unsigned a) const;
    void push(uint8_t v);
    uint8_t pull();
    void jump(uint16_t target);
    void jump_vector(uint16_t vector);
    uint32_t &opinfo() const { return maincpu_last_opcode_info; }
    void rmw_flag(bool on) const { maincpu_rmw_flag = on ? 1 : 0; }
    void before_rmw_store() const;
    void set_v(unsigned overflow);
    bool v() const { return (p & P_OVERFLOW) != 0; }
    void after_taken_branch() const;
    bool jsr_keeps_last_cycle(uint32_t ret) const;
    void sac();
    void sir();
    bool brk();
    void jam();

    // For the requests served before an instruction (cpu6502_requests.h).
    uint32_t clock() const { return maincpu_clk; }
    void export_regs() const;
    void import_regs();
    int interrupt_cycles() const { return (R[9] & 1) ? 5 : 7; }  // 5 in skip-cycle mode
    void monitor_interrupt() const;
    void serve_reset();
    void serve_monitor();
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
    if (c64dtvdma_state.status == 1) {
        perform_dma_cycle();
    }
    maincpu_clk++;
}

// n >= 0 counted cycles. Without a DMA transfer in progress nothing can start one during
// these cycles.
MAINCPU_INLINE void spend(int n)
{
    if (c64dtvdma_state.status != 1) {
        maincpu_clk += n > 0 ? static_cast<uint32_t>(n) : 0;
        return;
    }
    while (n-- > 0) {
        spend1();
    }
}

MAINCPU_INLINE void core_t::spend1() const { maincpu_ops::spend1(); }
MAINCPU_INLINE void core_t::spend(int cycles) const { maincpu_ops::spend(cycles); }

// Skip-cycle mode's indexed stores take back the cycle the last operand byte's fetch
// counted; its DMA step stays.
MAINCPU_INLINE void core_t::take_back_cycle() const { maincpu_clk--; }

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

MAINCPU_INLINE uint8_t core_t::read(uint16_t address) const { return cpu_read(address); }
MAINCPU_INLINE void core_t::store(uint16_t address, uint8_t value) const { cpu_store(address, value); }

// Zero-page addresses lie in page R10, stack addresses in page R11.
MAINCPU_INLINE uint16_t zp_address(unsigned a)
{
    return static_cast<uint16_t>((R[10] << 8) | (a & 0xff));
}

MAINCPU_INLINE uint16_t core_t::zp(unsigned a) const { return zp_address(a); }

MAINCPU_INLINE void core_t::push(uint8_t v)
{
    cpu_store(static_cast<uint16_t>((R[11] << 8) | sp), v);
    sp--;
}

MAINCPU_INLINE uint8_t core_t::pull()
{
    sp++;
    return cpu_read(static_cast<uint16_t>((R[11] << 8) | sp));
}

// A pointer in the zero page. The DTV core reads its high byte first.
MAINCPU_INLINE uint16_t core_t::read_pointer(unsigned a) const
{
    const uint8_t hi = cpu_read(zp_address(a + 1));
    const uint8_t lo = cpu_read(zp_address(a));
    return static_cast<uint16_t>((hi << 8) | lo);
}

// ---- Flags and flow -------------------------------------------------------------------

MAINCPU_INLINE void core_t::set_v(unsigned overflow)
{
    p = static_cast<uint8_t>((p & ~P_OVERFLOW) | (overflow ? P_OVERFLOW : 0));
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

MAINCPU_INLINE void core_t::jump(uint16_t target)
{
    pc = target;
    set_bank_for(target);
}

// A vector: high byte first, as the DTV core reads it.
MAINCPU_INLINE void core_t::jump_vector(uint16_t vector)
{
    const uint8_t hi = cpu_read(static_cast<uint16_t>(vector + 1));
    const uint8_t lo = cpu_read(vector);
    jump(static_cast<uint16_t>((hi << 8) | lo));
}

// SLO and friends may have written a segment register through the accumulator before
// their store.
MAINCPU_INLINE void core_t::before_rmw_store() const
{
    if (moves_map) [[unlikely]] {
        mem_segments_changed();
    }
}

// Any taken branch breaks the burst buffer.
MAINCPU_INLINE void core_t::after_taken_branch() const { burst_broken = 1; }

// JSR in skip-cycle mode keeps its last cycle with burst mode on and the 32-bit program
// counter at 0 (the core's condition, which straight-line execution never meets).
MAINCPU_INLINE bool core_t::jsr_keeps_last_cycle(uint32_t ret) const { return (R[9] & 2) && ret == 0; }

// ---- DTV extensions ---------------------------------------------------------------------

// SAC: accumulator write index and read index; SIR: Y index and X index.
MAINCPU_INLINE void core_t::sac()
{
    awi = b1 >> 4;
    ari = b1 & 15;
    moves_map = indexes_move_map(awi, xi, yi);
}

MAINCPU_INLINE void core_t::sir()
{
    yi = b1 >> 4;
    xi = b1 & 15;
    moves_map = indexes_move_map(awi, xi, yi);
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
    } else if (const uint8_t *page = (c64dtvdma_state.status != 1 && (c.pc & 0xff) <= 0xfd)
                                         ? mem_read_direct_tab_ptr[(c.pc >> 8) & 0xff]
                                         : nullptr) {
        fetch_from_page(c, page);
    } else {
        fetch_bytes(c);
    }
    maincpu_last_opcode_info = c.op;
}

}  // namespace maincpu_ops
