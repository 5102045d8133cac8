// The C64DTV's main CPU: a cycle-counted NMOS 6510 (documented and undocumented
// opcodes) with the DTV extensions, and the execution loop that drives the whole
// emulation: due alarms, interrupts, traps, resets and monitor hooks before each
// instruction, one DMA step per counted cycle. The instructions are the 6502 core shared
// with the drive CPUs (chips/cpu6502_ops.h) over the core type of maincpu_ops.h,
// and so is the order in which the requests are served (cpu6502_requests.h); this file
// holds the passes of the loop, the main CPU's reset and monitor hooks, BRK and JAM.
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
#include "chips/cpu6502_requests.h"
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

}  // namespace

// ---- Requests served before an instruction ---------------------------------------------

MAINCPU_INLINE void maincpu_ops::core_t::export_regs() const { export_state(*this); }
MAINCPU_INLINE void maincpu_ops::core_t::import_regs() { import_state(*this); }

MAINCPU_INLINE void maincpu_ops::core_t::monitor_interrupt() const
{
    if (monitor_mask[e_comp_space] & MI_STEP) {
        monitor_check_icount_interrupt();
    }
}

// A reset: the interrupt status and the machine, then the reset vector. Registers, flags
// and the register mapping stay; the machine's reset sets the DTV registers.
MAINCPU_INLINE void maincpu_ops::core_t::serve_reset()
{
    interrupt_ack_reset(maincpu_int_status);
    maincpu_cpu_reset();
    jump_vector(0xfffc);
}

// The monitor's breakpoints, stepping and watchpoints; the monitor may change the
// registers at each, and the mask is read again after each.
MAINCPU_INLINE void maincpu_ops::core_t::serve_monitor()
{
    monitor_caller_space = e_comp_space;
    if (monitor_registers_changed(e_comp_space)) {
        import_regs();
    }
    if (monitor_mask[e_comp_space] != 0) {
        export_regs();
    }
    if (monitor_mask[e_comp_space] & MI_BREAK) {
        if (monitor_check_breakpoints(e_comp_space, static_cast<uint16_t>(pc), monitor_breakpoints[e_comp_space])) {
            monitor_enter();
            import_regs();
        }
    }
    if (monitor_mask[e_comp_space] & MI_STEP) {
        monitor_check_icount(static_cast<uint16_t>(pc));
        import_regs();
    }
    if (monitor_mask[e_comp_space] & MI_WATCH) {
        monitor_check_watchpoints(static_cast<uint16_t>(pc));
        import_regs();
    }
}

// ---- BRK and JAM --------------------------------------------------------------------------

// BRK: a KERNAL trap where the memory map allows one and a trap is registered there,
// else a real BRK. Returns true when the trap declined: the instruction it replaced is
// then in op, b1 and b2, to run without a new fetch.
MAINCPU_INLINE bool maincpu_ops::core_t::brk()
{
    core_t &c = *this;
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
MAINCPU_INLINE void maincpu_ops::core_t::jam()
{
    core_t &c = *this;
    maincpu_clk -= maincpu_rewind_count;
    export_state(c);
    switch (maincpu_machine_hooks.machine_jam("   Main CPU: JAM at $%04X   ", static_cast<unsigned>(c.pc & 0xffff))) {
    case MAINCPU_JAM_POWER_UP:
        c64dtvmem_powerup();
        [[fallthrough]];
    case MAINCPU_JAM_RESET:
        c.serve_reset();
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

namespace {

// ---- Dispatch ---------------------------------------------------------------------------

// The shared instruction core with the DTV's forms of its opcodes. Returns true when a
// declined trap left an instruction to run in its place.
MAINCPU_INLINE bool execute(core_t &c)
{
    return cpu6502::execute(c);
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
            cpu6502::serve_requests(c, maincpu_int_status, pending);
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

int default_traps_handler(void)
{
    return -1;
}

const maincpu_machine_hooks_t default_machine_hooks = {
    .machine_jam = default_jam,
    .machine_handle_cpu_reset = default_void,
    .machine_trigger_reset = default_trigger_reset,
    .traps_handler = default_traps_handler,
    .rom_trap_allowed = c64dtvmem_rom_trap_allowed,
};

}  // namespace

maincpu_machine_hooks_t maincpu_machine_hooks = default_machine_hooks;

void maincpu_set_machine_hooks(const maincpu_machine_hooks_t *hooks)
{
    maincpu_machine_hooks = hooks != nullptr ? *hooks : default_machine_hooks;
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
