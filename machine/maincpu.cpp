// The C64DTV's main CPU: a cycle-counted NMOS 6510 (documented and undocumented
// opcodes) with the DTV extensions, and the execution loop that drives the whole
// emulation: due alarms, interrupts, traps, resets and monitor hooks before each
// instruction, one DMA step per counted cycle. The instruction helpers are in
// maincpu_ops.h; this file holds the passes of the loop and the opcode dispatch.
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
#include "machine/maincpu_ops.h"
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

using namespace maincpu_ops;

namespace {

// The registers between runs of the loop, and the copy that export and import go through
// (the loop's own are in a local).
regs_t cpu;

void export_regs(void)
{
    maincpu_regs.pc = cpu.pc;
    maincpu_regs.a = R[0];
    maincpu_regs.x = R[2];
    maincpu_regs.y = R[1];
    maincpu_regs.sp = cpu.sp;
    maincpu_regs.p = cpu.p;
    maincpu_regs.n = cpu.n;
    maincpu_regs.z = cpu.z;
    uint8_t *r = &maincpu_regs.r3;
    for (int i = 3; i < 16; i++) {
        r[i - 3] = R[i];
    }
    maincpu_regs.acm = static_cast<uint8_t>((cpu.awi << 4) | cpu.ari);
    maincpu_regs.yxm = static_cast<uint8_t>((cpu.yi << 4) | cpu.xi);
    maincpu_pc = cpu.pc;
}

// Also tells the memory map that the segment registers may have changed.
void import_regs(void)
{
    R[0] = maincpu_regs.a;
    R[2] = maincpu_regs.x;
    R[1] = maincpu_regs.y;
    const uint8_t *r = &maincpu_regs.r3;
    for (int i = 3; i < 16; i++) {
        R[i] = r[i - 3];
    }
    cpu.p = maincpu_regs.p;
    cpu.n = maincpu_regs.n;
    cpu.z = maincpu_regs.z;
    cpu.sp = maincpu_regs.sp;
    cpu.awi = maincpu_regs.acm >> 4;
    cpu.ari = maincpu_regs.acm & 15;
    cpu.yi = maincpu_regs.yxm >> 4;
    cpu.xi = maincpu_regs.yxm & 15;
    cpu.moves_map = indexes_move_map(cpu.awi, cpu.xi, cpu.yi);
    cpu.pc = maincpu_regs.pc;
    maincpu_pc = cpu.pc;
    set_bank_for(static_cast<uint16_t>(cpu.pc));
    mem_segments_changed();
}

// Around calls that read or change the registers: the loop's local registers out to
// `cpu` and the exported record, and back.
MAINCPU_INLINE void export_state(const core_t &c)
{
    cpu = c;
    export_regs();
}

MAINCPU_INLINE void import_state(core_t &c)
{
    import_regs();
    static_cast<regs_t &>(c) = cpu;
}

// Loop entry: indexes 0, 0, 2, 1; flags, stack pointer, N and Z sources 0.
void reset_working_state()
{
    cpu = regs_t{};
    cpu.xi = 2;
    cpu.yi = 1;
    cpu.pc = maincpu_regs.pc;
    export_regs();
}

MAINCPU_INLINE void dispatch_alarms()
{
    alarm_context_dispatch(maincpu_alarm_context, &maincpu_clk);
}

// ---- Requests served before an instruction ---------------------------------------------

MAINCPU_INLINE void check_icount_interrupt()
{
    if (monitor_mask[e_comp_space] & MI_STEP) {
        monitor_check_icount_interrupt();
    }
}

// NMI, then (when no NMI is taken) IRQ. Both are due two cycles after they were raised,
// three after a taken branch that stayed in its page. An IRQ is still taken after an
// instruction that set I and waits one instruction after one that cleared it.
MAINCPU_INLINE void take_interrupts(core_t &c, interrupt_status_t *ist, uint32_t pending)
{
    const uint32_t delay = (maincpu_last_opcode_info & OPINFO_DELAYS_INTERRUPT) ? 3 : 2;
    if ((pending & IK_NMI) && maincpu_clk >= ist->nmi_clk + delay) {
        check_icount_interrupt();
        ist->global_pending_int &= ~static_cast<uint32_t>(IK_NMI);
        if (ist->nmi_hook != nullptr) {
            ist->nmi_hook();
        }
        interrupt_entry(c, 0xfffa);
        return;
    }
    if ((pending & IK_IRQ) && (!(c.p & P_INTERRUPT) || (maincpu_last_opcode_info & OPINFO_SETS_I))
        && maincpu_clk >= ist->irq_clk + delay && !(maincpu_last_opcode_info & OPINFO_CLEARS_I)) {
        check_icount_interrupt();
        interrupt_entry(c, 0xfffe);
    }
}

// A reset: the interrupt status and the machine, then the reset vector. Registers, flags
// and the register mapping stay; the machine's reset sets the DTV registers.
MAINCPU_INLINE void reset(core_t &c)
{
    interrupt_ack_reset(maincpu_int_status);
    maincpu_cpu_reset();
    jump_vector(c, 0xfffc);
}

// The monitor's breakpoints, stepping and watchpoints; the monitor may change the
// registers at each, and the mask is read again after each.
MAINCPU_INLINE void serve_monitor(core_t &c)
{
    monitor_caller_space = e_comp_space;
    if (monitor_registers_changed(e_comp_space)) {
        import_state(c);
    }
    if (monitor_mask[e_comp_space] != 0) {
        export_state(c);
    }
    if (monitor_mask[e_comp_space] & MI_BREAK) {
        if (monitor_check_breakpoints(e_comp_space, static_cast<uint16_t>(c.pc), monitor_breakpoints[e_comp_space])) {
            monitor_enter();
            import_state(c);
        }
    }
    if (monitor_mask[e_comp_space] & MI_STEP) {
        monitor_check_icount(static_cast<uint16_t>(c.pc));
        import_state(c);
    }
    if (monitor_mask[e_comp_space] & MI_WATCH) {
        monitor_check_watchpoints(static_cast<uint16_t>(c.pc));
        import_state(c);
    }
}

// The pending requests, in their order. A trap may ask for a reset, served in the same
// pass.
MAINCPU_INLINE void serve_requests(core_t &c, uint32_t pending)
{
    interrupt_status_t *ist = maincpu_int_status;
    if (pending & (IK_NMI | IK_IRQ)) {
        take_interrupts(c, ist, pending);
    }
    if (pending & IK_TRAP) {
        export_state(c);
        interrupt_do_trap(ist, static_cast<uint16_t>(c.pc));
        import_state(c);
        if (ist->global_pending_int & IK_RESET) {
            pending |= IK_RESET;
        }
    }
    if (pending & IK_RESET) {
        reset(c);
    }
    if (pending & IK_MONITOR) {
        serve_monitor(c);
    }
    if (pending & IK_REGSYNC) {
        export_state(c);
        interrupt_ack_register_sync(ist);
        import_state(c);
    }
}

// ---- BRK and JAM --------------------------------------------------------------------------

// BRK: a KERNAL trap where the memory map allows one and a trap is registered there,
// else a real BRK. Returns true when the trap declined: the instruction it replaced is
// then in c.op, c.b1 and c.b2, to run without a new fetch.
MAINCPU_INLINE bool brk_or_trap(core_t &c)
{
    export_state(c);
    if (maincpu_machine_hooks.rom_trap_allowed(static_cast<uint16_t>(c.pc))) {
        const int r = maincpu_machine_hooks.traps_handler();
        if (r == 0) {  // handled: the trap set the program counter; the fetch cycles stay
            import_state(c);
            return false;
        }
        // A declined trap whose first byte is BRK again is a real BRK.
        if (r != -1 && (r & 0xff) != 0) {
            maincpu_clk -= maincpu_rewind_count;
            import_state(c);
            c.op = static_cast<unsigned>(r) & 0xff;
            c.b1 = (static_cast<unsigned>(r) >> 8) & 0xff;
            c.b2 = (static_cast<unsigned>(r) >> 16) & 0xff;
            maincpu_last_opcode_info = c.op;
            return true;
        }
    }
    real_brk(c);
    return false;
}

// JAM: the fetch cycles of the opcode and its first operand byte are taken back (their
// DMA steps stay) and the machine is asked. The program counter stays on the JAM unless
// the answer moves it.
MAINCPU_INLINE void jam(core_t &c)
{
    maincpu_clk -= maincpu_rewind_count;
    export_state(c);
    switch (maincpu_machine_hooks.machine_jam("   Main CPU: JAM at $%04X   ", static_cast<unsigned>(c.pc & 0xffff))) {
    case MAINCPU_JAM_POWER_UP:
        c64dtvmem_powerup();
        [[fallthrough]];
    case MAINCPU_JAM_RESET:
        reset(c);
        break;
    case MAINCPU_JAM_MONITOR:
        monitor_caller_space = e_comp_space;
        monitor_enter();
        import_state(c);
        break;
    default:  // MAINCPU_JAM_CONTINUE: the same JAM again in the next pass, a cycle later
        maincpu_clk += 1;
        break;
    }
}

// ---- Dispatch ---------------------------------------------------------------------------

// Runs the instruction in c.op, c.b1 and c.b2. Returns true when a declined trap left an
// instruction to run in its place.
MAINCPU_INLINE bool execute(core_t &c)
{
    switch (c.op) {
    // ---- Loads, logic and arithmetic, by addressing mode ----
#define READ_OPS(base, fn)                                                         \
    case base + 0x01: fn(c, read_ind_x(c)); c.pc += 2; break;                       \
    case base + 0x05: fn(c, read_zp(c)); c.pc += 2; break;                          \
    case base + 0x09: fn(c, static_cast<uint8_t>(c.b1)); c.pc += 2; break;          \
    case base + 0x0d: fn(c, read_abs(c)); c.pc += 3; break;                         \
    case base + 0x11: fn(c, read_ind_y(c)); c.pc += 2; break;                       \
    case base + 0x15: fn(c, read_zp_indexed(c, c.x())); c.pc += 2; break;           \
    case base + 0x19: fn(c, read_abs_indexed(c, c.y())); c.pc += 3; break;          \
    case base + 0x1d: fn(c, read_abs_indexed(c, c.x())); c.pc += 3; break;
    READ_OPS(0x00, ora)
    READ_OPS(0x20, and_)
    READ_OPS(0x40, eor)
    READ_OPS(0x60, adc)
    READ_OPS(0xa0, lda)
    READ_OPS(0xc0, cmp)
    READ_OPS(0xe0, sbc)
#undef READ_OPS
    case 0xeb: sbc(c, static_cast<uint8_t>(c.b1)); c.pc += 2; break;

    // ---- Stores ----
    case 0x81: store_ind_x(c, c.a()); c.pc += 2; break;
    case 0x85: store_zp(c, c.a()); c.pc += 2; break;
    case 0x8d: store_abs(c, c.a()); c.pc += 3; break;
    case 0x91: {
        uint16_t pointer;
        const uint16_t a = ind_y_store_address(c, pointer);
        cpu_store(a, c.a());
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
    case 0x93: {  // SHA (zp),Y: the high byte of the pointer
        uint16_t pointer;
        const uint16_t a = ind_y_store_address(c, pointer);
        store_sh(c.a() & c.x(), pointer, pointer, a);
        c.pc += 2;
        break;
    }
    case 0x9f: {  // SHA abs,Y: the high byte of the final address
        const uint16_t a = abs_indexed_store_address(c, c.y());
        store_sh(c.a() & c.x(), a, c.abs(), a);
        c.pc += 3;
        break;
    }
    case 0x9e: {  // SHX abs,Y
        const uint16_t a = abs_indexed_store_address(c, c.y());
        store_sh(c.x(), a, c.abs(), a);
        c.pc += 3;
        break;
    }
    case 0x9c: {  // SHY abs,X
        const uint16_t a = abs_indexed_store_address(c, c.x());
        store_sh(c.y(), a, c.abs(), a);
        c.pc += 3;
        break;
    }
    case 0x9b:  // TAS: on the DTV only the read of an abs,Y load, the value dropped
        read_abs_indexed(c, c.y());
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
    case 0xab:  // LXA, with the DTV's constant $EE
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
    case 0x8b:  // ANE, with the DTV's constant $EE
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
    case 0x4b:  // ALR
        c.set_a(lsr(c, static_cast<uint8_t>(c.a() & c.b1)));
        nz_from_a(c);
        c.pc += 2;
        break;
    case 0x6b: {  // ARR: N from the carry in and Z from the shift in decimal mode
        const unsigned t = c.a() & c.b1;
        unsigned r = (t >> 1) | ((c.p & P_CARRY) << 7);
        if (!(c.p & P_DECIMAL)) {
            c.n = c.z = static_cast<uint8_t>(r);
            set_c(c, r & 0x40);
            set_v(c, (r & 0x40) ^ ((r & 0x20) << 1));
        } else {
            c.n = static_cast<uint8_t>((c.p & P_CARRY) << 7);
            c.z = static_cast<uint8_t>(r);
            set_v(c, (r ^ t) & 0x40);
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
        c.pc += 2;
        break;
    }
    case 0xcb: {  // SBX
        const unsigned d = static_cast<unsigned>(c.a() & c.x()) - c.b1;
        set_c(c, d < 0x100);
        c.x() = c.n = c.z = static_cast<uint8_t>(d);
        c.pc += 2;
        break;
    }

    // ---- Read-modify-write ----
#define RMW_OPS(base, op)                                                          \
    case base + 0x06: rmw_zp<op>(c); c.pc += 2; break;                              \
    case base + 0x0e: rmw_abs<op>(c); c.pc += 3; break;                             \
    case base + 0x16: rmw_zp_x<op>(c); c.pc += 2; break;                            \
    case base + 0x1e: rmw_abs_indexed<op>(c, c.x()); c.pc += 3; break;
#define RMW_UNDOC_OPS(base, op, early_x, early_y)                                  \
    case base + 0x03: rmw_ind_x<op, early_x>(c); c.pc += 2; break;                  \
    case base + 0x07: rmw_zp<op>(c); c.pc += 2; break;                              \
    case base + 0x0f: rmw_abs<op>(c); c.pc += 3; break;                             \
    case base + 0x13: rmw_ind_y<op, early_y>(c); c.pc += 2; break;                  \
    case base + 0x17: rmw_zp_x<op>(c); c.pc += 2; break;                            \
    case base + 0x1b: rmw_abs_indexed<op>(c, c.y()); c.pc += 3; break;              \
    case base + 0x1f: rmw_abs_indexed<op>(c, c.x()); c.pc += 3; break;
    RMW_OPS(0x00, m_asl)
    RMW_OPS(0x20, m_rol)
    RMW_OPS(0x40, m_lsr)
    RMW_OPS(0x60, m_ror)
    RMW_OPS(0xc0, m_dec)
    RMW_OPS(0xe0, m_inc)
    RMW_UNDOC_OPS(0x00, m_slo, false, false)
    RMW_UNDOC_OPS(0x20, m_rla, true, true)
    RMW_UNDOC_OPS(0x40, m_sre, false, true)
    RMW_UNDOC_OPS(0x60, m_rra, false, false)
    RMW_UNDOC_OPS(0xc0, m_dcp, true, true)
    RMW_UNDOC_OPS(0xe0, m_isb, true, true)
#undef RMW_OPS
#undef RMW_UNDOC_OPS
    case 0x0a: asl_a(c); c.pc += 1; break;
    case 0x2a: rol_a(c); c.pc += 1; break;
    case 0x4a: lsr_a(c); c.pc += 1; break;
    case 0x6a: ror_a(c); c.pc += 1; break;

    // ---- Implied ----
    case 0x18: c.p &= ~P_CARRY; c.pc += 1; break;
    case 0x38: c.p |= P_CARRY; c.pc += 1; break;
    case 0x58: cli(c); c.pc += 1; break;
    case 0x78: sei(c); c.pc += 1; break;
    case 0xb8: c.p &= ~P_OVERFLOW; c.pc += 1; break;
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
    case 0x04: case 0x44: case 0x64: spend1(); c.pc += 2; break;
    case 0x14: case 0x34: case 0x54: case 0x74: case 0xd4: case 0xf4:
        spend(c.skip ? 1 : 2);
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
    case 0x4c: jump(c, c.abs()); break;
    case 0x6c: jmp_indirect(c); break;
    case 0x20: jsr(c); break;
    case 0x60: rts(c); break;
    case 0x40: rti(c); break;
    case 0x10: branch(c, !(c.n & 0x80)); break;
    case 0x30: branch(c, c.n & 0x80); break;
    case 0x50: branch(c, !(c.p & P_OVERFLOW)); break;
    case 0x70: branch(c, c.p & P_OVERFLOW); break;
    case 0x90: branch(c, !(c.p & P_CARRY)); break;
    case 0xb0: branch(c, c.p & P_CARRY); break;
    case 0xd0: branch(c, c.z != 0); break;
    case 0xf0: branch(c, c.z == 0); break;

    // ---- DTV ----
    case 0x12: branch(c, true); break;  // BRA
    case 0x32: sac(c); c.pc += 2; break;
    case 0x42: sir(c); c.pc += 2; break;

    // ---- BRK, traps and JAM ----
    case 0x00: return brk_or_trap(c);
    case 0x02: case 0x22: case 0x52: case 0x62: case 0x72:
    case 0x92: case 0xb2: case 0xd2: case 0xf2:
        jam(c);
        break;
    }
    return false;
}

// ---- Loop ----------------------------------------------------------------------------

// One pass per instruction. The bounded form (the test seam) stops after `max_cycles`
// cycles, `max_passes` passes or at maincpu_test_stop; the other never stops.
template <bool bounded>
uint32_t run_loop(uint32_t max_cycles, uint32_t max_passes)
{
    core_t c{};
    static_cast<regs_t &>(c) = cpu;
    const uint32_t start_clk = maincpu_clk;
    uint32_t passes = 0;

    for (;;) {
        if constexpr (bounded) {
            if (maincpu_test_stop || passes >= max_passes || maincpu_clk - start_clk >= max_cycles) {
                break;
            }
            passes++;
        }

        // 1. Due alarms.
        dispatch_alarms();

        // 2. Pending requests; then the alarms again, as they may have moved the clock or
        // set alarms (without requests nothing has run since the first call).
        if (const uint32_t pending = maincpu_int_status->global_pending_int) {
            serve_requests(c, pending);
            dispatch_alarms();
        }

        // 3. Fetch and run.
        fetch(c);
        while (execute(c)) {
        }

        // 4. End of the instruction.
        if (c.moves_map) [[unlikely]] {
            mem_segments_changed();
        }
        interrupt_clear_steal_log(maincpu_int_status);
        maincpu_pc = c.pc;
    }

    export_state(c);
    return passes;
}

// ---- Machine hooks --------------------------------------------------------------------

int default_jam(const char *format, ...)
{
    (void)format;
    return MAINCPU_JAM_CONTINUE;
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

const maincpu_machine_hooks_t default_machine_hooks = {
    .machine_jam = default_jam,
    .machine_handle_cpu_reset = default_void,
    .machine_trigger_reset = default_trigger_reset,
    .machine_get_line_cycle = default_line_cycle,
    .traps_handler = default_traps_handler,
    .rom_trap_allowed = c64dtvmem_rom_trap_allowed,
};

}  // namespace

maincpu_machine_hooks_t maincpu_machine_hooks = default_machine_hooks;

void maincpu_machine_hooks_reset(void)
{
    maincpu_machine_hooks = default_machine_hooks;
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
    import_regs();
    return run_loop<true>(cycles, instructions);
}

void maincpu_test_reset_state(void)
{
    reset_working_state();
    burst_broken = 1;  // each test starts with a fresh burst buffer
}
