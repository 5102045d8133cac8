// The C64DTV's main CPU: a cycle-counted NMOS 6510 (documented and undocumented
// opcodes) with the DTV extensions, and the execution loop that drives the whole
// emulation: due alarms, interrupts, traps, resets and monitor hooks before each
// instruction, one DMA step per counted cycle.
// Bus timing follows the DTV core rather than the NMOS bus: a read-modify-write
// instruction stores once (chips emulate the double write from maincpu_rmw_flag),
// pointer bytes are read high byte first, and $9B (TAS) only reads.
#include "machine/maincpu.h"

#include <cstddef>
#include <cstring>

#include "framework/alarm.h"
#include "framework/interrupt.h"
#include "framework/clkguard.h"
#include "machine/c64dtvdma.h"
#include "machine/c64dtvmem.h"
#include "machine/mem.h"
#include "monitor/monitor.h"

// ---- Globals ---------------------------------------------------------------------
uint32_t maincpu_clk = 0;
int maincpu_rmw_flag = 0;
uint32_t maincpu_last_opcode_info = 0;
uint32_t maincpu_pc = 0;
interrupt_status_t *maincpu_int_status = nullptr;
maincpu_regs_t maincpu_regs;
alarm_context_t *maincpu_alarm_context = nullptr;
clk_guard_t *maincpu_clk_guard = nullptr;
monitor_interface_t *maincpu_monitor_interface = nullptr;

uint8_t maincpu_cycle_credit = 0;
uint8_t maincpu_rewind_count = 0;
volatile int maincpu_test_stop = 0;

static_assert(offsetof(maincpu_regs_t, r15) - offsetof(maincpu_regs_t, r3) == 12,
              "r3-r15 are one run of bytes");

namespace {

constexpr uint8_t OPINFO_BURST_BROKEN = 0x40;
constexpr uint8_t OPINFO_SKIP_DUMMY = 0x80;
constexpr uint8_t OPINFO_THIRD_BYTE = 0x5a;  // the info value of the 16-bit operand opcodes

// Working state between runs of the loop. Inside the loop the registers live in locals
// and are copied here only around calls that need them.
struct cpu_state_t {
    uint32_t pc;
    uint8_t p;       // flags byte without N and Z
    uint8_t sp;
    uint8_t n;       // N source
    uint8_t z;       // Z source
    uint8_t ari;     // accumulator read index
    uint8_t awi;     // accumulator write index
    uint8_t xi;      // X index
    uint8_t yi;      // Y index
};
cpu_state_t cpu;

// Bank base and limit for the memory map's refresh, and the last jump target.
uint8_t *bank_base = nullptr;
int bank_limit = -1;
uint16_t last_jump_target = 0;

// Burst fetch: the last 32-bit group read. Not reset by resets, not in snapshots.
uint8_t burst_buffer[4];
uint16_t burst_address = 0;
uint16_t burst_previous_address = 0;
uint8_t burst_broken = 1;

uint8_t *const R = maincpu_dtv_registers;

inline void set_bank_for(uint16_t target)
{
    last_jump_target = target;
    unsigned page = target >> 8;
    uint8_t *base = mem_read_base_tab_ptr != nullptr ? mem_read_base_tab_ptr[page] : nullptr;
    bank_base = base != nullptr ? base - (target & 0xff00) : nullptr;
    bank_limit = mem_read_limit_tab_ptr != nullptr ? mem_read_limit_tab_ptr[page] : -1;
}

// One counted cycle: the DMA step at the clock of the cycle, then the clock moves on.
// perform_dma_cycle does nothing unless the engine's status is exactly 1.
#define INLINE __attribute__((always_inline))

inline INLINE void spend1()
{
    if (dma_active == 1) {
        perform_dma_cycle();
    }
    maincpu_clk++;
}

// Without a DMA transfer in progress nothing can start one during these cycles.
inline INLINE void spend(int n)
{
    if (dma_active != 1) {
        maincpu_clk += n > 0 ? static_cast<uint32_t>(n) : 0;
        return;
    }
    while (n-- > 0) {
        spend1();
    }
}

// The CPU's accesses: straight to the memory where the memory map publishes the page as
// plain memory, else through mem_read and mem_store.
inline INLINE uint8_t cpu_read(uint16_t address)
{
    if (const uint8_t *page = mem_read_direct_tab_ptr[address >> 8]) {
        return page[address & 0xff];
    }
    return mem_read(address);
}

inline INLINE void cpu_store(uint16_t address, uint8_t value)
{
    if (uint8_t *page = mem_store_direct_tab_ptr[address >> 8]) {
        page[address & 0xff] = value;
        return;
    }
    mem_store(address, value);
}

inline void export_regs(const cpu_state_t &s)
{
    maincpu_regs.pc = s.pc;
    maincpu_regs.a = R[0];
    maincpu_regs.x = R[2];
    maincpu_regs.y = R[1];
    maincpu_regs.sp = s.sp;
    maincpu_regs.p = s.p;
    maincpu_regs.n = s.n;
    maincpu_regs.z = s.z;
    uint8_t *r = &maincpu_regs.r3;
    for (int i = 3; i < 16; i++) {
        r[i - 3] = R[i];
    }
    maincpu_regs.acm = static_cast<uint8_t>((s.awi << 4) | s.ari);
    maincpu_regs.yxm = static_cast<uint8_t>((s.yi << 4) | s.xi);
    maincpu_pc = s.pc;
}

inline void import_regs(cpu_state_t &s)
{
    R[0] = maincpu_regs.a;
    R[2] = maincpu_regs.x;
    R[1] = maincpu_regs.y;
    const uint8_t *r = &maincpu_regs.r3;
    for (int i = 3; i < 16; i++) {
        R[i] = r[i - 3];
    }
    s.p = maincpu_regs.p;
    s.n = maincpu_regs.n;
    s.z = maincpu_regs.z;
    s.sp = maincpu_regs.sp;
    s.awi = maincpu_regs.acm >> 4;
    s.ari = maincpu_regs.acm & 15;
    s.yi = maincpu_regs.yxm >> 4;
    s.xi = maincpu_regs.yxm & 15;
    s.pc = maincpu_regs.pc;
    maincpu_pc = s.pc;
    set_bank_for(static_cast<uint16_t>(s.pc));
    mem_segments_changed();
}

// Loop entry: indexes 0, 0, 2, 1; flags, stack pointer, N and Z sources 0.
void reset_working_state()
{
    cpu = cpu_state_t{};
    cpu.xi = 2;
    cpu.yi = 1;
    cpu.pc = maincpu_regs.pc;
    export_regs(cpu);
}

inline void dispatch_alarms()
{
    alarm_context_dispatch(maincpu_alarm_context, &maincpu_clk);
}

}  // namespace

// ---- Loop ----------------------------------------------------------------------------
namespace {

// One pass per instruction. The bounded form (the test seam) stops after `cycles`
// cycles, `instructions` passes or at maincpu_test_stop; the other never stops.
template <bool bounded>
uint32_t run_loop(uint32_t cycles, uint32_t instructions)
{
    // Flags, SP, N and Z sources and the indexes in locals; A, X and Y are cells of the
    // register file reached through the indexes.
    uint32_t pc = cpu.pc;
    uint8_t p = cpu.p, sp = cpu.sp, n = cpu.n, z = cpu.z;
    unsigned ari = cpu.ari, awi = cpu.awi, xi = cpu.xi, yi = cpu.yi;
    // The accumulator (written), X or Y is one of the memory map's segment registers R8,
    // R12-R15: an instruction may change the map.
    auto writes_map = [](unsigned awi_, unsigned xi_, unsigned yi_) INLINE {
        auto is_map = [](unsigned r) { return r == 8 || r >= 12; };
        return is_map(awi_) || is_map(xi_) || is_map(yi_);
    };
    bool map_regs = writes_map(awi, xi, yi);
    const uint32_t start_clk = maincpu_clk;
    uint32_t passes = 0;

    auto save = [&]() INLINE {
        cpu.pc = pc; cpu.p = p; cpu.sp = sp; cpu.n = n; cpu.z = z;
        cpu.ari = static_cast<uint8_t>(ari); cpu.awi = static_cast<uint8_t>(awi);
        cpu.xi = static_cast<uint8_t>(xi); cpu.yi = static_cast<uint8_t>(yi);
    };
    auto load = [&]() INLINE {
        pc = cpu.pc; p = cpu.p; sp = cpu.sp; n = cpu.n; z = cpu.z;
        ari = cpu.ari; awi = cpu.awi; xi = cpu.xi; yi = cpu.yi;
        map_regs = writes_map(awi, xi, yi);
    };
    auto do_export = [&]() INLINE { save(); export_regs(cpu); };
    auto do_import = [&]() INLINE { import_regs(cpu); load(); };

    auto status = [&]() INLINE -> uint8_t {
        return static_cast<uint8_t>(p | (n & 0x80) | P_UNUSED | (z ? 0 : P_ZERO));
    };
    auto jump = [&](uint16_t target) INLINE {
        pc = target;
        set_bank_for(target);
    };
    auto push = [&](uint8_t v) INLINE {
        cpu_store(static_cast<uint16_t>((R[11] << 8) | sp), v);
        sp--;
    };
    auto pull = [&]() INLINE -> uint8_t {
        sp++;
        return cpu_read(static_cast<uint16_t>((R[11] << 8) | sp));
    };
    auto zp = [&](unsigned a) INLINE -> uint16_t { return static_cast<uint16_t>((R[10] << 8) | (a & 0xff)); };
    // Pointer in the zero page, high byte read first.
    auto read_ptr = [&](unsigned a) INLINE -> uint16_t {
        uint8_t hi = cpu_read(zp(a + 1));
        uint8_t lo = cpu_read(zp(a));
        return static_cast<uint16_t>((hi << 8) | lo);
    };
    auto reset_vector = [&]() INLINE {
        uint8_t hi = cpu_read(0xfffd);
        uint8_t lo = cpu_read(0xfffc);
        jump(static_cast<uint16_t>((hi << 8) | lo));
    };
    auto interrupt_entry = [&](uint16_t vector) INLINE {
        push(static_cast<uint8_t>(pc >> 8));
        push(static_cast<uint8_t>(pc));
        p &= ~P_BREAK;
        push(status());
        p |= P_INTERRUPT;
        uint8_t hi = cpu_read(static_cast<uint16_t>(vector + 1));
        uint8_t lo = cpu_read(vector);
        jump(static_cast<uint16_t>((hi << 8) | lo));
        maincpu_last_opcode_info = 0;
        spend((R[9] & 1) ? 5 : 7);
    };

    for (;;) {
        if constexpr (bounded) {
            if (maincpu_test_stop || passes >= instructions || maincpu_clk - start_clk >= cycles) {
                break;
            }
            passes++;
        }

        // 1. Due alarms.
        dispatch_alarms();

        // 2. Pending requests.
        interrupt_status_t *ist = maincpu_int_status;
        uint32_t f = ist->global_pending_int;
        if (f != 0) {
            bool nmi_taken = false;
            if (f & (IK_NMI | IK_IRQ)) {
                const uint32_t delay = (maincpu_last_opcode_info & OPINFO_DELAYS_INTERRUPT) ? 3 : 2;
                if ((f & IK_NMI) && maincpu_clk >= ist->nmi_clk + delay) {
                    if (monitor_mask[e_comp_space] & MI_STEP) {
                        monitor_check_icount_interrupt();
                    }
                    ist->global_pending_int &= ~static_cast<uint32_t>(IK_NMI);
                    if (ist->nmi_hook != nullptr) {
                        ist->nmi_hook();
                    }
                    interrupt_entry(0xfffa);
                    nmi_taken = true;
                }
                if (!nmi_taken && (f & IK_IRQ)
                    && (!(p & P_INTERRUPT) || (maincpu_last_opcode_info & OPINFO_SETS_I))
                    && maincpu_clk >= ist->irq_clk + delay
                    && !(maincpu_last_opcode_info & OPINFO_CLEARS_I)) {
                    if (monitor_mask[e_comp_space] & MI_STEP) {
                        monitor_check_icount_interrupt();
                    }
                    interrupt_entry(0xfffe);
                }
            }
            if (f & IK_TRAP) {
                do_export();
                interrupt_do_trap(ist, static_cast<uint16_t>(pc));
                do_import();
                if (ist->global_pending_int & IK_RESET) {
                    f |= IK_RESET;
                }
            }
            if (f & IK_RESET) {
                interrupt_ack_reset(ist);
                maincpu_cpu_reset();
                reset_vector();
            }
            if (f & IK_MONITOR) {
                monitor_caller_space = e_comp_space;
                if (monitor_registers_changed(e_comp_space)) {
                    do_import();
                }
                if (monitor_mask[e_comp_space] != 0) {
                    do_export();
                }
                if (monitor_mask[e_comp_space] & MI_BREAK) {
                    if (monitor_check_breakpoints(e_comp_space, static_cast<uint16_t>(pc),
                                                  monitor_breakpoints[e_comp_space])) {
                        monitor_enter();
                        do_import();
                    }
                }
                if (monitor_mask[e_comp_space] & MI_STEP) {
                    monitor_check_icount(static_cast<uint16_t>(pc));
                    do_import();
                }
                if (monitor_mask[e_comp_space] & MI_WATCH) {
                    monitor_check_watchpoints(static_cast<uint16_t>(pc));
                    do_import();
                }
            }
            if (f & IK_REGSYNC) {
                do_export();
                interrupt_ack_register_sync(ist);
                do_import();
            }

            // 3. Alarms again (without requests nothing has run since the first call).
            dispatch_alarms();
        }

        // 4. Fetch.
        const bool skip = R[9] & 1;
        unsigned op, b1 = 0, b2 = 0;
        maincpu_rewind_count = 0;
        if ((R[9] & 2) && ((R[8] >> (2 * ((pc >> 14) & 3))) & 3) == 1) {
            burst_previous_address = burst_address;
            burst_address = static_cast<uint16_t>(pc & 0xfffc);
            if (burst_address != burst_previous_address || burst_broken) {
                uint32_t w = maincpu_read_long(burst_address);
                burst_buffer[0] = static_cast<uint8_t>(w);
                burst_buffer[1] = static_cast<uint8_t>(w >> 8);
                burst_buffer[2] = static_cast<uint8_t>(w >> 16);
                burst_buffer[3] = static_cast<uint8_t>(w >> 24);
            }
            unsigned i = pc & 3;
            op = burst_buffer[i];
            const unsigned info = maincpu_opcode_info[op];
            const unsigned k = info & 7;
            unsigned credit = (info >> 3) & 7;
            unsigned operand[2] = {0, 0};
            for (unsigned j = 0; j < k; j++) {
                if (++i > 3) {
                    burst_address = burst_previous_address = static_cast<uint16_t>((burst_address + 4) & 0xfffc);
                    uint32_t w = maincpu_read_long(burst_address);
                    burst_buffer[0] = static_cast<uint8_t>(w);
                    burst_buffer[1] = static_cast<uint8_t>(w >> 8);
                    burst_buffer[2] = static_cast<uint8_t>(w >> 16);
                    burst_buffer[3] = static_cast<uint8_t>(w >> 24);
                    i = 0;
                    credit--;
                }
                operand[j] = burst_buffer[i];
            }
            b1 = operand[0];
            b2 = operand[1];
            if (burst_address != burst_previous_address || burst_broken) {
                if (credit > 0) {
                    credit--;
                }
                maincpu_rewind_count = 1;
            }
            burst_broken = (info & OPINFO_BURST_BROKEN) ? 1 : 0;
            unsigned spends = 1;
            if (!((info & OPINFO_SKIP_DUMMY) && skip)) {
                spends++;
                maincpu_rewind_count++;
            }
            if (info == OPINFO_THIRD_BYTE) {
                spends++;
            }
            maincpu_cycle_credit = 0;
            spend(static_cast<int>(spends > credit ? spends - credit : 0));
        } else if (const uint8_t *code = (dma_active != 1 && (pc & 0xff) <= 0xfd)
                                             ? mem_read_direct_tab_ptr[(pc >> 8) & 0xff]
                                             : nullptr) {
            // Opcode and operands in one plain-memory page and no DMA transfer between
            // the reads: the same bytes and cycles as the general fetch below.
            const unsigned a = pc & 0xff;
            burst_broken = 1;
            maincpu_cycle_credit = 0;
            op = code[a];
            const unsigned info = maincpu_opcode_info[op];
            b1 = code[a + 1];
            unsigned spends = 1;
            if (!((info & OPINFO_SKIP_DUMMY) && skip)) {
                spends = 2;
            }
            maincpu_rewind_count = static_cast<uint8_t>(spends);
            if (info == OPINFO_THIRD_BYTE) {
                b2 = code[a + 2];
                spends++;
            }
            maincpu_clk += spends;
        } else {
            burst_broken = 1;
            maincpu_cycle_credit = 0;
            op = cpu_read(static_cast<uint16_t>(pc));
            spend1();
            maincpu_rewind_count = 1;
            const unsigned info = maincpu_opcode_info[op];
            b1 = cpu_read(static_cast<uint16_t>(pc + 1));
            if (!((info & OPINFO_SKIP_DUMMY) && skip)) {
                spend1();
                maincpu_rewind_count = 2;
            }
            if (info == OPINFO_THIRD_BYTE) {
                b2 = cpu_read(static_cast<uint16_t>(pc + 2));
                spend1();
            }
        }
        maincpu_last_opcode_info = op;

    dispatch:
        {
            const uint16_t abs = static_cast<uint16_t>(b1 | (b2 << 8));
            // -- Operand access helpers (timing as the classes of the bus table) --
            auto rd_zp = [&]() INLINE -> uint8_t { uint8_t v = cpu_read(zp(b1)); spend1(); return v; };
            auto rd_zpi = [&](unsigned idx) INLINE -> uint8_t {
                uint8_t v = cpu_read(zp(b1 + idx));
                spend(skip ? 1 : 2);
                return v;
            };
            auto rd_abs = [&]() INLINE -> uint8_t { uint8_t v = cpu_read(abs); spend1(); return v; };
            auto rd_absi = [&](unsigned idx) INLINE -> uint8_t {
                uint16_t a = static_cast<uint16_t>(abs + idx);
                if ((a ^ abs) & 0xff00) {
                    cpu_read(static_cast<uint16_t>((abs & 0xff00) | (a & 0xff)));
                    spend(skip ? 0 : 1);
                }
                uint8_t v = cpu_read(a);
                spend1();
                return v;
            };
            auto rd_indx = [&]() INLINE -> uint8_t {
                spend(3);
                uint16_t a = read_ptr(b1 + R[xi]);
                uint8_t v = cpu_read(a);
                spend1();
                return v;
            };
            auto rd_indy = [&]() INLINE -> uint8_t {
                spend(2);
                uint16_t ptr = read_ptr(b1);
                ptr = read_ptr(b1);
                uint16_t a = static_cast<uint16_t>(ptr + R[yi]);
                if ((a ^ ptr) & 0xff00) {
                    ptr = read_ptr(b1);
                    cpu_read(static_cast<uint16_t>((ptr & 0xff00) | (a & 0xff)));
                    spend(skip ? 0 : 1);
                    ptr = read_ptr(b1);
                    a = static_cast<uint16_t>(ptr + R[yi]);
                }
                uint8_t v = cpu_read(a);
                spend1();
                return v;
            };
            auto st_zp = [&](uint8_t v) INLINE { spend1(); cpu_store(zp(b1), v); };
            auto st_zpi = [&](unsigned idx, uint8_t v) INLINE { spend(skip ? 1 : 2); cpu_store(zp(b1 + idx), v); };
            auto st_abs = [&](uint8_t v) INLINE { spend1(); cpu_store(abs, v); };
            // Indexed absolute store; the value may depend on the final address.
            auto st_absi = [&](unsigned idx, auto value_of) INLINE {
                uint16_t a = static_cast<uint16_t>(abs + idx);
                if (skip) {
                    maincpu_clk--;
                }
                cpu_read(static_cast<uint16_t>((abs & 0xff00) | (a & 0xff)));
                spend(2);
                value_of(a);
            };
            auto st_indx = [&](uint8_t v) INLINE {
                spend(3);
                uint16_t a = read_ptr(b1 + R[xi]);
                spend1();
                cpu_store(a, v);
            };
            // (zp),Y store: value_of(ptr, address) stores and may change the address.
            auto st_indy = [&](auto value_of) INLINE {
                spend(2);
                uint16_t ptr = read_ptr(b1);
                uint16_t a = static_cast<uint16_t>(ptr + R[yi]);
                cpu_read(static_cast<uint16_t>((ptr & 0xff00) | (a & 0xff)));
                spend(skip ? 1 : 2);
                value_of(ptr, a);
            };
            // Read-modify-write: one read, one store with maincpu_rmw_flag set.
            auto rmw_at = [&](uint16_t a, int cycles, auto f) INLINE {
                uint8_t v = cpu_read(a);
                maincpu_rmw_flag = 1;
                spend(cycles);
                const uint8_t r = f(v);
                if (map_regs) [[unlikely]] {
                    mem_segments_changed();  // SLO and friends wrote the accumulator first
                }
                cpu_store(a, r);
                maincpu_rmw_flag = 0;
            };
            auto rmw_zp = [&](auto f) INLINE { rmw_at(zp(b1), skip ? 2 : 3, f); pc += 2; };
            auto rmw_zpx = [&](auto f) INLINE { rmw_at(zp(b1 + R[xi]), skip ? 2 : 4, f); pc += 2; };
            auto rmw_abs = [&](auto f) INLINE { rmw_at(abs, skip ? 2 : 3, f); pc += 3; };
            auto rmw_absi = [&](unsigned idx, auto f) INLINE {
                uint16_t a = static_cast<uint16_t>(abs + idx);
                cpu_read(static_cast<uint16_t>((abs & 0xff00) | (a & 0xff)));
                spend(skip ? 0 : 1);
                uint8_t v = cpu_read(a);
                maincpu_rmw_flag = 1;
                spend(skip ? 2 : 3);
                const uint8_t r = f(v);
                if (map_regs) [[unlikely]] {
                    mem_segments_changed();
                }
                cpu_store(a, r);
                maincpu_rmw_flag = 0;
                pc += 3;
            };
            auto rmw_indx = [&](bool early_pointer, auto f) INLINE {
                uint16_t a;
                if (early_pointer) {
                    a = read_ptr(b1 + R[xi]);
                    spend(3);
                } else {
                    spend(3);
                    a = read_ptr(b1 + R[xi]);
                }
                rmw_at(a, skip ? 2 : 3, f);
                pc += 2;
            };
            auto rmw_indy = [&](bool early_pointer, auto f) INLINE {
                uint16_t ptr;
                if (early_pointer) {
                    ptr = read_ptr(b1);
                    spend(2);
                } else {
                    spend(2);
                    ptr = read_ptr(b1);
                }
                uint16_t a = static_cast<uint16_t>(ptr + R[yi]);
                cpu_read(static_cast<uint16_t>((ptr & 0xff00) | (a & 0xff)));
                spend(skip ? 0 : 1);
                rmw_at(a, skip ? 2 : 3, f);
                pc += 2;
            };

            // -- Operations --
            auto set_c = [&](unsigned c) INLINE { p = static_cast<uint8_t>((p & ~P_CARRY) | (c ? P_CARRY : 0)); };
            auto set_v = [&](unsigned v) INLINE { p = static_cast<uint8_t>((p & ~P_OVERFLOW) | (v ? P_OVERFLOW : 0)); };
            auto nz_a = [&]() INLINE { n = z = R[ari]; };
            auto adc = [&](uint8_t v) INLINE {
                unsigned a = R[ari], c = p & P_CARRY;
                unsigned bin = a + v + c;
                if (!(p & P_DECIMAL)) {
                    set_c(bin > 0xff);
                    set_v(~(a ^ v) & (a ^ bin) & 0x80);
                    R[awi] = n = z = static_cast<uint8_t>(bin);
                } else {
                    unsigned lo = (a & 0xf) + (v & 0xf) + c;
                    if (lo > 9) {
                        lo += 6;
                    }
                    unsigned t = (lo & 0xf) + (a & 0xf0) + (v & 0xf0) + (lo > 0xf ? 0x10 : 0);
                    z = static_cast<uint8_t>(bin);
                    n = static_cast<uint8_t>(t);
                    set_v(((a ^ t) & 0x80) && !((a ^ v) & 0x80));
                    if ((t & 0x1f0) > 0x90) {
                        t += 0x60;
                    }
                    set_c((t & 0xff0) > 0xf0);
                    R[awi] = static_cast<uint8_t>(t);
                }
            };
            auto sbc = [&](uint8_t v) INLINE {
                unsigned a = R[ari], borrow = (p & P_CARRY) ? 0 : 1;
                unsigned bin = a - v - borrow;
                set_c(bin < 0x100);
                set_v((a ^ bin) & (a ^ v) & 0x80);
                n = z = static_cast<uint8_t>(bin);
                if (!(p & P_DECIMAL)) {
                    R[awi] = static_cast<uint8_t>(bin);
                } else {
                    unsigned lo = (a & 0xf) - (v & 0xf) - borrow;
                    unsigned t;
                    if (lo & 0x10) {
                        t = ((lo - 6) & 0xf) | ((a & 0xf0) - (v & 0xf0) - 0x10);
                    } else {
                        t = (lo & 0xf) | ((a & 0xf0) - (v & 0xf0));
                    }
                    if (t & 0x100) {
                        t -= 0x60;
                    }
                    R[awi] = static_cast<uint8_t>(t);
                }
            };
            auto cmp = [&](uint8_t r, uint8_t v) INLINE {
                unsigned d = static_cast<unsigned>(r) - v;
                set_c(d < 0x100);
                n = z = static_cast<uint8_t>(d);
            };
            auto asl = [&](uint8_t v) INLINE -> uint8_t { set_c(v & 0x80); return static_cast<uint8_t>(v << 1); };
            auto lsr = [&](uint8_t v) INLINE -> uint8_t { set_c(v & 1); return static_cast<uint8_t>(v >> 1); };
            auto rol = [&](uint8_t v) INLINE -> uint8_t {
                uint8_t r = static_cast<uint8_t>((v << 1) | (p & P_CARRY));
                set_c(v & 0x80);
                return r;
            };
            auto ror = [&](uint8_t v) INLINE -> uint8_t {
                uint8_t r = static_cast<uint8_t>((v >> 1) | ((p & P_CARRY) << 7));
                set_c(v & 1);
                return r;
            };
            // Memory forms set N and Z from the memory result.
            auto m_asl = [&](uint8_t v) INLINE -> uint8_t { return n = z = asl(v); };
            auto m_lsr = [&](uint8_t v) INLINE -> uint8_t { return n = z = lsr(v); };
            auto m_rol = [&](uint8_t v) INLINE -> uint8_t { return n = z = rol(v); };
            auto m_ror = [&](uint8_t v) INLINE -> uint8_t { return n = z = ror(v); };
            auto m_inc = [&](uint8_t v) INLINE -> uint8_t { return n = z = static_cast<uint8_t>(v + 1); };
            auto m_dec = [&](uint8_t v) INLINE -> uint8_t { return n = z = static_cast<uint8_t>(v - 1); };
            auto m_slo = [&](uint8_t v) INLINE -> uint8_t { uint8_t r = asl(v); R[awi] = R[ari] | r; nz_a(); return r; };
            auto m_rla = [&](uint8_t v) INLINE -> uint8_t { uint8_t r = rol(v); R[awi] = R[ari] & r; nz_a(); return r; };
            auto m_sre = [&](uint8_t v) INLINE -> uint8_t { uint8_t r = lsr(v); R[awi] = R[ari] ^ r; nz_a(); return r; };
            auto m_rra = [&](uint8_t v) INLINE -> uint8_t { uint8_t r = ror(v); adc(r); return r; };
            auto m_dcp = [&](uint8_t v) INLINE -> uint8_t { uint8_t r = static_cast<uint8_t>(v - 1); cmp(R[ari], r); return r; };
            auto m_isb = [&](uint8_t v) INLINE -> uint8_t { uint8_t r = static_cast<uint8_t>(v + 1); sbc(r); return r; };
            auto a_asl = [&]() INLINE { R[awi] = asl(R[ari]); nz_a(); pc += 1; };
            auto a_lsr = [&]() INLINE { R[awi] = lsr(R[ari]); nz_a(); pc += 1; };
            auto a_rol = [&]() INLINE { R[awi] = rol(R[ari]); nz_a(); pc += 1; };
            auto a_ror = [&]() INLINE { R[awi] = ror(R[ari]); nz_a(); pc += 1; };
            auto lda = [&](uint8_t v) INLINE { R[awi] = v; nz_a(); };
            auto ora = [&](uint8_t v) INLINE { R[awi] = n = z = R[ari] | v; };
            auto and_ = [&](uint8_t v) INLINE { R[awi] = R[ari] & v; nz_a(); };
            auto eor = [&](uint8_t v) INLINE { R[awi] = R[ari] ^ v; nz_a(); };
            auto cmp_a = [&](uint8_t v) INLINE { cmp(R[ari], v); };
            auto bit = [&](uint8_t v) INLINE { n = v; z = R[ari] & v; set_v(v & 0x40); };
            auto ldx = [&](uint8_t v) INLINE { R[xi] = n = z = v; };
            auto ldy = [&](uint8_t v) INLINE { R[yi] = n = z = v; };
            auto lax = [&](uint8_t v) INLINE { R[awi] = v; R[xi] = v; nz_a(); };
            auto branch = [&](bool cond) INLINE {
                if (!cond) {
                    pc += 2;
                    return;
                }
                uint16_t next = static_cast<uint16_t>(pc + 2);
                uint16_t target = static_cast<uint16_t>(next + static_cast<int8_t>(b1));
                cpu_read(next);
                spend(skip ? 0 : 1);
                if ((next ^ target) & 0xff00) {
                    cpu_read(static_cast<uint16_t>((next & 0xff00) | (target & 0xff)));
                    spend(skip ? 0 : 1);
                } else {
                    maincpu_last_opcode_info |= OPINFO_DELAYS_INTERRUPT;
                }
                burst_broken = 1;
                jump(target);
            };
            // SHA, SHX, SHY: the value ANDed with the high byte of `h` + 1; on a page
            // crossing the stored value also replaces the high byte of the address.
            auto sh_store = [&](uint8_t r, unsigned h, uint16_t base, uint16_t a) INLINE {
                uint8_t v = static_cast<uint8_t>(r & ((h >> 8) + 1));
                if ((base ^ a) & 0xff00) {
                    a = static_cast<uint16_t>((v << 8) | (a & 0xff));
                }
                cpu_store(a, v);
            };

            switch (op) {
            // ---- Loads and logic, by addressing mode ----
#define READ_OPS(base, fn)                                                        \
    case base + 0x01: fn(rd_indx()); pc += 2; break;                              \
    case base + 0x05: fn(rd_zp()); pc += 2; break;                                \
    case base + 0x09: fn(static_cast<uint8_t>(b1)); pc += 2; break;               \
    case base + 0x0d: fn(rd_abs()); pc += 3; break;                               \
    case base + 0x11: fn(rd_indy()); pc += 2; break;                              \
    case base + 0x15: fn(rd_zpi(R[xi])); pc += 2; break;                          \
    case base + 0x19: fn(rd_absi(R[yi])); pc += 3; break;                         \
    case base + 0x1d: fn(rd_absi(R[xi])); pc += 3; break;
            READ_OPS(0x00, ora)
            READ_OPS(0x20, and_)
            READ_OPS(0x40, eor)
            READ_OPS(0x60, adc)
            READ_OPS(0xa0, lda)
            READ_OPS(0xc0, cmp_a)
            READ_OPS(0xe0, sbc)
#undef READ_OPS
            case 0xeb: sbc(static_cast<uint8_t>(b1)); pc += 2; break;

            // ---- Stores ----
            case 0x81: st_indx(R[ari]); pc += 2; break;
            case 0x85: st_zp(R[ari]); pc += 2; break;
            case 0x8d: st_abs(R[ari]); pc += 3; break;
            case 0x91: st_indy([&](uint16_t, uint16_t a) { cpu_store(a, R[ari]); }); pc += 2; break;
            case 0x95: st_zpi(R[xi], R[ari]); pc += 2; break;
            case 0x99: st_absi(R[yi], [&](uint16_t a) { cpu_store(a, R[ari]); }); pc += 3; break;
            case 0x9d: st_absi(R[xi], [&](uint16_t a) { cpu_store(a, R[ari]); }); pc += 3; break;
            case 0x86: st_zp(R[xi]); pc += 2; break;
            case 0x8e: st_abs(R[xi]); pc += 3; break;
            case 0x96: st_zpi(R[yi], R[xi]); pc += 2; break;
            case 0x84: st_zp(R[yi]); pc += 2; break;
            case 0x8c: st_abs(R[yi]); pc += 3; break;
            case 0x94: st_zpi(R[xi], R[yi]); pc += 2; break;
            case 0x83: st_indx(R[ari] & R[xi]); pc += 2; break;
            case 0x87: st_zp(R[ari] & R[xi]); pc += 2; break;
            case 0x8f: st_abs(R[ari] & R[xi]); pc += 3; break;
            case 0x97: st_zpi(R[yi], R[ari] & R[xi]); pc += 2; break;
            case 0x93:  // SHA (zp),Y: high byte of the pointer
                st_indy([&](uint16_t ptr, uint16_t a) { sh_store(R[ari] & R[xi], ptr, ptr, a); });
                pc += 2;
                break;
            case 0x9f:  // SHA abs,Y: high byte of the final address
                st_absi(R[yi], [&](uint16_t a) { sh_store(R[ari] & R[xi], a, abs, a); });
                pc += 3;
                break;
            case 0x9e:  // SHX abs,Y
                st_absi(R[yi], [&](uint16_t a) { sh_store(R[xi], a, abs, a); });
                pc += 3;
                break;
            case 0x9c:  // SHY abs,X
                st_absi(R[xi], [&](uint16_t a) { sh_store(R[yi], a, abs, a); });
                pc += 3;
                break;
            case 0x9b:  // TAS: only the read of an abs,Y load; value dropped
                rd_absi(R[yi]);
                pc += 3;
                break;

            // ---- X and Y loads, compares ----
            case 0xa2: ldx(static_cast<uint8_t>(b1)); pc += 2; break;
            case 0xa6: ldx(rd_zp()); pc += 2; break;
            case 0xae: ldx(rd_abs()); pc += 3; break;
            case 0xb6: ldx(rd_zpi(R[yi])); pc += 2; break;
            case 0xbe: ldx(rd_absi(R[yi])); pc += 3; break;
            case 0xa0: ldy(static_cast<uint8_t>(b1)); pc += 2; break;
            case 0xa4: ldy(rd_zp()); pc += 2; break;
            case 0xac: ldy(rd_abs()); pc += 3; break;
            case 0xb4: ldy(rd_zpi(R[xi])); pc += 2; break;
            case 0xbc: ldy(rd_absi(R[xi])); pc += 3; break;
            case 0xe0: cmp(R[xi], static_cast<uint8_t>(b1)); pc += 2; break;
            case 0xe4: cmp(R[xi], rd_zp()); pc += 2; break;
            case 0xec: cmp(R[xi], rd_abs()); pc += 3; break;
            case 0xc0: cmp(R[yi], static_cast<uint8_t>(b1)); pc += 2; break;
            case 0xc4: cmp(R[yi], rd_zp()); pc += 2; break;
            case 0xcc: cmp(R[yi], rd_abs()); pc += 3; break;
            case 0x24: bit(rd_zp()); pc += 2; break;
            case 0x2c: bit(rd_abs()); pc += 3; break;

            // ---- LAX and friends ----
            case 0xa3: lax(rd_indx()); pc += 2; break;
            case 0xa7: lax(rd_zp()); pc += 2; break;
            case 0xab:  // LXA
            {
                uint8_t v = static_cast<uint8_t>((R[ari] | 0xee) & b1);
                R[awi] = v;
                R[xi] = v;
                nz_a();
                pc += 2;
                break;
            }
            case 0xaf: lax(rd_abs()); pc += 3; break;
            case 0xb3: lax(rd_indy()); pc += 2; break;
            case 0xb7: lax(rd_zpi(R[yi])); pc += 2; break;
            case 0xbf: lax(rd_absi(R[yi])); pc += 3; break;
            case 0xbb:  // LAS
            {
                uint8_t v = rd_absi(R[yi]) & sp;
                R[awi] = v;
                R[xi] = v;
                sp = v;
                nz_a();
                pc += 3;
                break;
            }
            case 0x8b:  // ANE
                R[awi] = static_cast<uint8_t>((R[ari] | 0xee) & R[xi] & b1);
                nz_a();
                pc += 2;
                break;
            case 0x0b: case 0x2b:  // ANC
            {
                uint8_t v = static_cast<uint8_t>(R[ari] & b1);
                R[awi] = v;
                set_c(v & 0x80);
                nz_a();
                pc += 2;
                break;
            }
            case 0x4b:  // ALR
            {
                uint8_t v = static_cast<uint8_t>(R[ari] & b1);
                R[awi] = lsr(v);
                nz_a();
                pc += 2;
                break;
            }
            case 0x6b:  // ARR
            {
                unsigned t = R[ari] & b1;
                unsigned r = (t >> 1) | ((p & P_CARRY) << 7);
                if (!(p & P_DECIMAL)) {
                    n = z = static_cast<uint8_t>(r);
                    set_c(r & 0x40);
                    set_v((r & 0x40) ^ ((r & 0x20) << 1));
                } else {
                    n = static_cast<uint8_t>((p & P_CARRY) << 7);
                    z = static_cast<uint8_t>(r);
                    set_v((r ^ t) & 0x40);
                    if (((t & 0xf) + (t & 0x1)) > 0x5) {
                        r = (r & 0xf0) | ((r + 0x6) & 0xf);
                    }
                    if (((t & 0xf0) + (t & 0x10)) > 0x50) {
                        r = (r & 0x0f) | ((r + 0x60) & 0xf0);
                        set_c(1);
                    } else {
                        set_c(0);
                    }
                }
                R[awi] = static_cast<uint8_t>(r);
                pc += 2;
                break;
            }
            case 0xcb:  // SBX
            {
                unsigned d = static_cast<unsigned>(R[ari] & R[xi]) - b1;
                set_c(d < 0x100);
                R[xi] = n = z = static_cast<uint8_t>(d);
                pc += 2;
                break;
            }

            // ---- Read-modify-write ----
#define RMW_OPS(base, fn, early)                                         \
    case base + 0x06: rmw_zp(fn); break;                                 \
    case base + 0x0e: rmw_abs(fn); break;                                \
    case base + 0x16: rmw_zpx(fn); break;                                \
    case base + 0x1e: rmw_absi(R[xi], fn); break;
#define RMW_UNDOC_OPS(base, fn, early_x, early_y)                        \
    case base + 0x03: rmw_indx(early_x, fn); break;                      \
    case base + 0x07: rmw_zp(fn); break;                                 \
    case base + 0x0f: rmw_abs(fn); break;                                \
    case base + 0x13: rmw_indy(early_y, fn); break;                      \
    case base + 0x17: rmw_zpx(fn); break;                                \
    case base + 0x1b: rmw_absi(R[yi], fn); break;                        \
    case base + 0x1f: rmw_absi(R[xi], fn); break;
            RMW_OPS(0x00, m_asl, false)
            RMW_OPS(0x20, m_rol, false)
            RMW_OPS(0x40, m_lsr, false)
            RMW_OPS(0x60, m_ror, false)
            RMW_OPS(0xc0, m_dec, false)
            RMW_OPS(0xe0, m_inc, false)
            RMW_UNDOC_OPS(0x00, m_slo, false, false)
            RMW_UNDOC_OPS(0x20, m_rla, true, true)
            RMW_UNDOC_OPS(0x40, m_sre, false, true)
            RMW_UNDOC_OPS(0x60, m_rra, false, false)
            RMW_UNDOC_OPS(0xc0, m_dcp, true, true)
            RMW_UNDOC_OPS(0xe0, m_isb, true, true)
#undef RMW_OPS
#undef RMW_UNDOC_OPS
            case 0x0a: a_asl(); break;
            case 0x2a: a_rol(); break;
            case 0x4a: a_lsr(); break;
            case 0x6a: a_ror(); break;

            // ---- Implied ----
            case 0x18: p &= ~P_CARRY; pc += 1; break;
            case 0x38: p |= P_CARRY; pc += 1; break;
            case 0x58:
                if (p & P_INTERRUPT) {
                    maincpu_last_opcode_info |= OPINFO_CLEARS_I;
                }
                p &= ~P_INTERRUPT;
                pc += 1;
                break;
            case 0x78:
                if (!(p & P_INTERRUPT)) {
                    maincpu_last_opcode_info |= OPINFO_SETS_I;
                }
                p |= P_INTERRUPT;
                pc += 1;
                break;
            case 0xb8: p &= ~P_OVERFLOW; pc += 1; break;
            case 0xd8: p &= ~P_DECIMAL; pc += 1; break;
            case 0xf8: p |= P_DECIMAL; pc += 1; break;
            case 0xaa: R[xi] = n = z = R[ari]; pc += 1; break;
            case 0xa8: R[yi] = n = z = R[ari]; pc += 1; break;
            case 0x8a: R[awi] = R[xi]; nz_a(); pc += 1; break;
            case 0x98: R[awi] = R[yi]; nz_a(); pc += 1; break;
            case 0xba: R[xi] = n = z = sp; pc += 1; break;
            case 0x9a: sp = R[xi]; pc += 1; break;
            case 0xe8: n = z = ++R[xi]; pc += 1; break;
            case 0xca: n = z = --R[xi]; pc += 1; break;
            case 0xc8: n = z = ++R[yi]; pc += 1; break;
            case 0x88: n = z = --R[yi]; pc += 1; break;
            case 0xea: case 0x1a: case 0x3a: case 0x5a: case 0x7a: case 0xda: case 0xfa:
                pc += 1;
                break;

            // ---- NOPs with operands ----
            case 0x80: case 0x82: case 0x89: case 0xc2: case 0xe2: pc += 2; break;
            case 0x04: case 0x44: case 0x64: spend1(); pc += 2; break;
            case 0x14: case 0x34: case 0x54: case 0x74: case 0xd4: case 0xf4:
                spend(skip ? 1 : 2);
                pc += 2;
                break;
            case 0x0c: rd_abs(); pc += 3; break;
            case 0x1c: case 0x3c: case 0x5c: case 0x7c: case 0xdc: case 0xfc: rd_absi(R[xi]); pc += 3; break;

            // ---- Stack ----
            case 0x48: spend(skip ? 0 : 1); push(R[ari]); pc += 1; break;
            case 0x08: spend(skip ? 0 : 1); push(status() | P_BREAK); pc += 1; break;
            case 0x68: spend(skip ? 0 : 2); R[awi] = pull(); nz_a(); pc += 1; break;
            case 0x28:
            {
                uint8_t v = pull();
                spend(skip ? 0 : 2);
                uint8_t old_i = p & P_INTERRUPT;
                p = v & 0x7d;
                n = v;
                z = (v & P_ZERO) ? 0 : 1;
                if (old_i && !(p & P_INTERRUPT)) {
                    maincpu_last_opcode_info |= OPINFO_CLEARS_I;
                } else if (!old_i && (p & P_INTERRUPT)) {
                    maincpu_last_opcode_info |= OPINFO_SETS_I;
                }
                pc += 1;
                break;
            }

            // ---- Flow ----
            case 0x4c: jump(abs); break;
            case 0x6c:
            {
                uint8_t lo = cpu_read(abs);
                spend1();
                uint8_t hi = cpu_read(static_cast<uint16_t>((abs & 0xff00) | ((abs + 1) & 0xff)));
                spend1();
                jump(static_cast<uint16_t>((hi << 8) | lo));
                break;
            }
            case 0x20:
            {
                spend1();
                spend(2);
                uint32_t ret = pc + 2;
                push(static_cast<uint8_t>(ret >> 8));
                push(static_cast<uint8_t>(ret));
                uint8_t hi = cpu_read(static_cast<uint16_t>(ret));
                spend((skip && !((R[9] & 2) && ret == 0)) ? 0 : 1);
                jump(static_cast<uint16_t>((hi << 8) | b1));
                break;
            }
            case 0x60:
            {
                spend(skip ? 2 : 3);
                uint8_t lo = pull();
                uint8_t hi = pull();
                uint16_t a = static_cast<uint16_t>((hi << 8) | lo);
                cpu_read(a);
                spend(skip ? 0 : 1);
                jump(static_cast<uint16_t>(a + 1));
                break;
            }
            case 0x40:
            {
                spend(skip ? 2 : 4);
                uint8_t v = pull();
                p = v & 0x7d;
                n = v;
                z = (v & P_ZERO) ? 0 : 1;
                uint8_t lo = pull();
                uint8_t hi = pull();
                jump(static_cast<uint16_t>((hi << 8) | lo));
                break;
            }
            case 0x10: branch(!(n & 0x80)); break;
            case 0x30: branch(n & 0x80); break;
            case 0x50: branch(!(p & P_OVERFLOW)); break;
            case 0x70: branch(p & P_OVERFLOW); break;
            case 0x90: branch(!(p & P_CARRY)); break;
            case 0xb0: branch(p & P_CARRY); break;
            case 0xd0: branch(z != 0); break;
            case 0xf0: branch(z == 0); break;

            // ---- DTV ----
            case 0x12: branch(true); break;  // BRA
            case 0x32: awi = b1 >> 4; ari = b1 & 15; map_regs = writes_map(awi, xi, yi); pc += 2; break;  // SAC
            case 0x42: yi = b1 >> 4; xi = b1 & 15; map_regs = writes_map(awi, xi, yi); pc += 2; break;    // SIR

            // ---- BRK and traps ----
            case 0x00:
            {
                do_export();
                if (maincpu_machine_hooks.rom_trap_allowed(static_cast<uint16_t>(pc))) {
                    int r = maincpu_machine_hooks.traps_handler();
                    if (r == 0) {
                        do_import();
                        break;
                    }
                    // A declined trap whose first byte is BRK again is a real BRK.
                    if (r != -1 && (r & 0xff) != 0) {
                        maincpu_clk -= maincpu_rewind_count;
                        do_import();
                        op = static_cast<unsigned>(r) & 0xff;
                        b1 = (static_cast<unsigned>(r) >> 8) & 0xff;
                        b2 = (static_cast<unsigned>(r) >> 16) & 0xff;
                        maincpu_last_opcode_info = op;
                        goto dispatch;
                    }
                }
                spend(skip ? 4 : 5);
                uint32_t ret = pc + 2;
                push(static_cast<uint8_t>(ret >> 8));
                push(static_cast<uint8_t>(ret));
                p |= P_BREAK;
                push(status());
                p |= P_INTERRUPT;
                uint8_t hi = cpu_read(0xffff);
                uint8_t lo = cpu_read(0xfffe);
                jump(static_cast<uint16_t>((hi << 8) | lo));
                break;
            }

            // ---- JAM ----
            case 0x02: case 0x22: case 0x52: case 0x62: case 0x72:
            case 0x92: case 0xb2: case 0xd2: case 0xf2:
            {
                maincpu_clk -= maincpu_rewind_count;
                do_export();
                int action = maincpu_machine_hooks.machine_jam("   Main CPU: JAM at $%04X   ", static_cast<unsigned>(pc & 0xffff));
                switch (action) {
                case 2:
                    c64dtvmem_powerup();
                    [[fallthrough]];
                case 1:
                    interrupt_ack_reset(maincpu_int_status);
                    maincpu_cpu_reset();
                    reset_vector();
                    break;
                case 3:
                    monitor_caller_space = e_comp_space;
                    monitor_enter();
                    do_import();
                    break;
                default:
                    maincpu_clk += 1;
                    break;
                }
                break;
            }
            }
        }

        // 5. End of the instruction.
        if (map_regs) [[unlikely]] {
            mem_segments_changed();
        }
        interrupt_clear_steal_log(maincpu_int_status);
        maincpu_pc = pc;
    }

    save();
    export_regs(cpu);
    return passes;
}

}  // namespace

// ---- Machine hooks ----------------------------------------------------------------------
namespace {

int default_jam(const char *format, ...)
{
    (void)format;
    return 0;
}

void default_void(void)
{
}

void default_trigger_reset(unsigned int mode)
{
    (void)mode;
    interrupt_trigger_reset(maincpu_int_status);
}

void default_line_cycle(unsigned int *line, unsigned int *cycle, int *half_cycle)
{
    *line = 0;
    *cycle = 0;
    *half_cycle = -1;
}

int default_traps_handler(void)
{
    return -1;
}

}  // namespace

maincpu_machine_hooks_t maincpu_machine_hooks = {
    default_jam, default_void, default_trigger_reset, default_line_cycle, default_traps_handler,
    c64dtvmem_rom_trap_allowed,
};

void maincpu_machine_hooks_reset(void)
{
    maincpu_machine_hooks = maincpu_machine_hooks_t{
        default_jam, default_void, default_trigger_reset, default_line_cycle, default_traps_handler,
        c64dtvmem_rom_trap_allowed,
    };
}

// ---- Life cycle ------------------------------------------------------------------------
void maincpu_early_init(void)
{
    maincpu_int_status = interrupt_status_new();
}

void maincpu_init(void)
{
    interrupt_status_init(maincpu_int_status, &maincpu_last_opcode_info);
}

void maincpu_shutdown(void)
{
    interrupt_status_destroy(maincpu_int_status);
    maincpu_int_status = nullptr;
}

void maincpu_cpu_reset(void)
{
    bool monitor_request = (maincpu_int_status->global_pending_int & IK_MONITOR) != 0;
    interrupt_status_reset(maincpu_int_status);
    if (monitor_request) {
        interrupt_monitor_trap_on(maincpu_int_status);
    }
    maincpu_clk = 6;
    maincpu_machine_hooks.machine_handle_cpu_reset();
}

void maincpu_reset(void)
{
    maincpu_cpu_reset();
}

void maincpu_loop_entry(void)
{
    reset_working_state();
    c64dtvmem_set_bank_pointer(&bank_base, &bank_limit);
}

void maincpu_loop_forever(void)
{
    for (;;) {
        run_loop<false>(0, 0);
    }
}

uint32_t maincpu_read_long(uint16_t address)
{
    const uint8_t *page = mem_read_direct_tab_ptr[address >> 8];
    if (page != nullptr && (address & 0xff) <= 0xfc) {
        const uint8_t *m = page + (address & 0xff);
        return m[0] | (m[1] << 8) | (m[2] << 16) | (static_cast<uint32_t>(m[3]) << 24);
    }
    unsigned segment = address >> 14;
    uint32_t physical = ((static_cast<uint32_t>(R[12 + segment]) << 14) + (address & 0x3fff)) & C64DTV_PHYS_MASK;
    if (physical <= 0xffff) {
        // Through the handler of the first byte's page, from the highest byte down.
        const mem_read_func_t handler = mem_read_tab_ptr[physical >> 8];
        uint16_t a = static_cast<uint16_t>(physical);
        uint32_t b3 = handler(static_cast<uint16_t>(a + 3));
        uint32_t b2 = handler(static_cast<uint16_t>(a + 2));
        uint32_t b1 = handler(static_cast<uint16_t>(a + 1));
        uint32_t b0 = handler(a);
        return (b3 << 24) | (b2 << 16) | (b1 << 8) | b0;
    }
    const uint8_t *m = mem_ram + physical;
    if (physical + 3 < C64DTV_RAM_SIZE) {
        return m[0] | (m[1] << 8) | (m[2] << 16) | (static_cast<uint32_t>(m[3]) << 24);
    }
    uint32_t w = 0;
    for (unsigned i = 0; i < 4; i++) {
        w |= static_cast<uint32_t>(mem_ram[(physical + i) & C64DTV_PHYS_MASK]) << (8 * i);
    }
    return w;
}

uint16_t maincpu_last_jump_target(void)
{
    return last_jump_target;
}

void maincpu_regs_to_dtv_registers(void)
{
    R[8] = maincpu_regs.r8;
    R[10] = maincpu_regs.r10;
    R[11] = maincpu_regs.r11;
    R[12] = maincpu_regs.r12;
    R[13] = maincpu_regs.r13;
    R[14] = maincpu_regs.r14;
    R[15] = maincpu_regs.r15;
}

// ---- Test seam ----------------------------------------------------------------------------
uint32_t maincpu_test_run(uint32_t cycles, uint32_t instructions)
{
    import_regs(cpu);
    return run_loop<true>(cycles, instructions);
}

void maincpu_test_reset_state(void)
{
    reset_working_state();
    burst_broken = 1;  // each test starts with a fresh burst buffer
}
