// The drive CPU's catch-up with the main CPU: main cycles converted into drive cycles in
// chunks of at most 4096 with the fraction carried on, and in each chunk the instruction
// steps (due alarms, interrupts, traps, resets, the monitor, the fetch, the instruction)
// until the drive clock reaches the chunk's end. The instructions and the order of the
// requests are the 6502 core shared with the main CPU, over the drive's core type below:
// the unit's memory map, its stack page, its clock, the V flag that doubles as the disk
// controller's byte-ready input, and the drive's reset and monitor hooks.
#include "drive/drivecpu.h"

#include <cstdint>

#include "drive/rotation.h"
#include "framework/alarm.h"
#include "framework/interrupt.h"
#include "framework/log.h"
#include "chips/cpu6502_ops.h"
#include "chips/cpu6502_requests.h"

namespace {

// Bits of the monitor's checkpoint mask of a memory space.
constexpr uint32_t MONITOR_BREAK = 0x01;
constexpr uint32_t MONITOR_WATCH = 0x02;
constexpr uint32_t MONITOR_STEP = 0x04;

struct word_operand_table_t {
    bool word[256];
    constexpr word_operand_table_t() : word()
    {
        for (unsigned int op = 0; op < 256; op++) {
            word[op] = cpu6502_has_word_operand(op);
        }
    }
};
constexpr word_operand_table_t word_operand;

// The fetch window of a program counter, from the page's entry of the window table.
inline void set_window(drivecpu_context_t *cpu, const drivecpu_data_t *d, uint16_t pc)
{
    const unsigned int page = pc >> 8;
    const int limit = d->fetch_limit_of_page[page];
    cpu->fetch_limit = limit;
    cpu->fetch_base = limit >= 0 ? d->read_direct[page] - (page << 8) : nullptr;
}

// The drive's core type for the shared instruction core: the registers of one catch-up,
// the unit it runs on, and the unit's bus and clock.
struct drive_core_t {
    static constexpr bool dtv = false;

    uint32_t pc;
    uint8_t sp, p, n, z;
    uint8_t ra, rx, ry;
    unsigned op, b1, b2;

    drive_context_t *drv;
    drivecpu_context_t *cpu;
    drivecpu_data_t *d;
    drive_t *drive;
    CLOCK *clk;

    uint8_t a() const { return ra; }
    void set_a(uint8_t v) { ra = v; }
    uint8_t &x() { return rx; }
    uint8_t &y() { return ry; }

    CPU6502_INLINE uint8_t read(uint16_t address) const
    {
        if (const uint8_t *page = d->read_direct[address >> 8]) {
            return page[address & 0xff];
        }
        return d->read_func[address >> 8](drv, address);
    }

    CPU6502_INLINE void store(uint16_t address, uint8_t value) const
    {
        if (uint8_t *page = d->store_direct[address >> 8]) {
            page[address & 0xff] = value;
            return;
        }
        d->store_func[address >> 8](drv, address, value);
    }

    void spend1() const { ++*clk; }
    void spend(int cycles) const { *clk += static_cast<CLOCK>(cycles); }

    // Zero page wraps within page 0; pointers are read low byte first.
    uint16_t zp(unsigned a) const { return static_cast<uint16_t>(a & 0xff); }
    uint16_t read_pointer(unsigned a) const
    {
        const uint8_t lo = read(zp(a));
        const uint8_t hi = read(zp(a + 1));
        return static_cast<uint16_t>((hi << 8) | lo);
    }

    // The stack is drive RAM page 1, reached directly.
    void push(uint8_t v) { cpu->stack_page[sp--] = v; }
    uint8_t pull() { return cpu->stack_page[++sp]; }

    void jump(uint16_t target)
    {
        pc = target;
        set_window(cpu, d, target);
    }

    // A vector through the read handlers, low byte first; no cycles are counted for it.
    void jump_vector(uint16_t vector)
    {
        const uint8_t lo = read(vector);
        const uint8_t hi = read(static_cast<uint16_t>(vector + 1));
        jump(static_cast<uint16_t>((hi << 8) | lo));
    }

    uint32_t &opinfo() const { return cpu->last_opcode_info; }
    void rmw_flag(bool on) const { cpu->rmw_flag = on ? 1 : 0; }
    void before_rmw_store() const {}
    void after_taken_branch() const {}

    // V and byte-ready: a result that clears V also clears the byte-ready edge (with the
    // disk brought up to date first while it turns with byte-ready on); reading V while it
    // does sets V when a byte has arrived. A result that sets V sets only V.
    void set_v(unsigned on)
    {
        if (on) {
            p |= P_OVERFLOW;
            return;
        }
        if (drive->byte_ready_active == 6) {
            rotation_rotate_disk(drive);
        }
        drive->byte_ready_edge = 0;
        p &= static_cast<uint8_t>(~P_OVERFLOW);
    }

    bool v()
    {
        if (drive->byte_ready_active == 6) {
            rotation_rotate_disk(drive);
            if (drive->byte_ready_edge) {
                p |= P_OVERFLOW;
            }
        }
        return (p & P_OVERFLOW) != 0;
    }

    bool brk();
    void jam();

    // For the requests served before an instruction (cpu6502_requests.h).
    CLOCK clock() const { return *clk; }
    void export_regs() const;
    void import_regs();
    int interrupt_cycles() const { return 7; }
    void monitor_interrupt() const;
    void serve_reset();
    void serve_monitor();
};

const drive_machine_hooks_t *machine(void)
{
    return drive_machine_hooks();
}

const drivecpu_monitor_hooks_t *monitor(void)
{
    return drivecpu_monitor_hooks();
}

uint32_t monitor_mask(const drivecpu_context_t *cpu)
{
    const drivecpu_monitor_hooks_t *mon = monitor();
    return mon->mask != nullptr ? mon->mask(cpu->monitor_space) : 0;
}

void monitor_enter(const drivecpu_context_t *cpu)
{
    const drivecpu_monitor_hooks_t *mon = monitor();
    if (mon->set_caller_space != nullptr) {
        mon->set_caller_space(cpu->monitor_space);
    }
    if (mon->enter != nullptr) {
        mon->enter();
    }
}

// ---- Registers between the loop and the context --------------------------------------------

void drive_core_t::import_regs()
{
    const drivecpu_regs_t &r = cpu->regs;
    pc = r.pc & 0xffff;
    ra = r.a;
    rx = r.x;
    ry = r.y;
    sp = r.sp;
    p = r.p;
    n = r.n;
    z = r.z;
    set_window(cpu, d, static_cast<uint16_t>(pc));
}

void drive_core_t::export_regs() const
{
    drivecpu_regs_t &r = cpu->regs;
    r.pc = pc & 0xffff;
    r.a = ra;
    r.x = rx;
    r.y = ry;
    r.sp = sp;
    r.p = p;
    r.n = n;
    r.z = z;
}

drive_core_t make_core(drive_context_t *drv)
{
    drive_core_t c{};
    c.drv = drv;
    c.cpu = drv->cpu;
    c.d = drv->cpud;
    c.drive = drv->drive;
    c.clk = drv->clock;
    c.import_regs();
    return c;
}

// ---- Requests served before an instruction ---------------------------------------------------

CPU6502_INLINE void dispatch_alarms(const drive_core_t &c)
{
    alarm_context_dispatch(c.cpu->alarm_context, c.clk);
}

void drive_core_t::monitor_interrupt() const
{
    if (monitor_mask(cpu) & MONITOR_STEP) {
        const drivecpu_monitor_hooks_t *mon = monitor();
        if (mon->check_icount_interrupt != nullptr) {
            mon->check_icount_interrupt();
        }
    }
}

// The reset sequence: clock 6, the unit's chips reset, the reset vector. A reset in the
// middle of a catch-up keeps what is left of the chunk to run, less the reset's 6 cycles.
void drive_core_t::serve_reset()
{
    interrupt_status_t *ist = cpu->int_status;
    interrupt_ack_reset(ist);
    const bool monitor_request = (ist->global_pending_int & IK_MONITOR) != 0;
    log_message(drive->log, "RESET.");
    interrupt_status_reset(ist);
    cpu->stop_clk -= *clk;
    *clk = 6;
    rotation_reset(drive);
    if (machine()->drive_reset != nullptr) {
        machine()->drive_reset(drv);
    }
    if (monitor_request) {
        interrupt_monitor_trap_on(ist);
    }
    jump_vector(0xfffc);
}

// The monitor's hooks in their order, each with the registers as the monitor may have left
// them.
void drive_core_t::serve_monitor()
{
    const drivecpu_monitor_hooks_t *mon = monitor();
    const int space = cpu->monitor_space;
    export_regs();
    if (mon->set_caller_space != nullptr) {
        mon->set_caller_space(space);
    }
    if (mon->registers_changed != nullptr) {
        mon->registers_changed(space);
    }
    import_regs();
    if ((monitor_mask(cpu) & MONITOR_BREAK) && mon->check_breakpoints != nullptr &&
        mon->check_breakpoints(space, static_cast<uint16_t>(pc)) && mon->enter != nullptr) {
        mon->enter();
        import_regs();
    }
    if ((monitor_mask(cpu) & MONITOR_STEP) && mon->check_icount != nullptr) {
        mon->check_icount(static_cast<uint16_t>(pc));
        import_regs();
    }
    if ((monitor_mask(cpu) & MONITOR_WATCH) && mon->check_watchpoints != nullptr) {
        mon->check_watchpoints(static_cast<uint16_t>(pc));
        import_regs();
    }
}

void serve_requests(drive_core_t &c, uint32_t pending)
{
    cpu6502::serve_requests(c, c.cpu->int_status, pending);
}

// ---- Fetch, step, catch-up ----------------------------------------------------------------------

// The opcode and its operand bytes: from the window, or each through the map at its cycle.
CPU6502_INLINE void fetch(drive_core_t &c)
{
    drivecpu_context_t *cpu = c.cpu;
    if (static_cast<int>(c.pc) < cpu->fetch_limit) {
        const uint8_t *m = cpu->fetch_base + c.pc;
        c.op = m[0];
        c.b1 = m[1];
        c.b2 = m[2];
        *c.clk += word_operand.word[c.op] ? 3 : 2;
    } else {
        c.op = c.read(static_cast<uint16_t>(c.pc));
        c.spend1();
        c.b1 = c.read(static_cast<uint16_t>(c.pc + 1));
        c.spend1();
        c.b2 = 0;
        if (word_operand.word[c.op]) {
            c.b2 = c.read(static_cast<uint16_t>(c.pc + 2));
            c.spend1();
        }
    }
    cpu->last_opcode_info = c.op;
}

CPU6502_INLINE void step(drive_core_t &c)
{
    dispatch_alarms(c);
    if (const uint32_t pending = c.cpu->int_status->global_pending_int) {
        serve_requests(c, pending);
        dispatch_alarms(c);
    }
    fetch(c);
    cpu6502::execute(c);
}

// ---- BRK: the idle traps, else the real one ------------------------------------------------------

// With idle method 2 the idle loops of the DOS skip ahead to the next alarm or the end of
// the chunk, whichever comes first (never backwards). Only the fetch cycles count.
bool drive_core_t::brk()
{
    drive_core_t &c = *this;
    uint16_t resume;
    bool skip_ahead;
    switch (c.pc & 0xffff) {
    case 0xec9b: resume = 0xebff; skip_ahead = true; break;
    case 0xead9: resume = 0xeabd; skip_ahead = true; break;
    case 0xdaee: resume = 0xdaf6; skip_ahead = false; break;
    default:
        cpu6502::real_brk(c);
        c.cpu->last_opcode_info = 0;
        return false;
    }
    c.jump(resume);
    if (skip_ahead && c.drive->idle_method == 2) {
        const CLOCK next_alarm = alarm_context_next_pending_clk(c.cpu->alarm_context);
        const CLOCK target = next_alarm < c.cpu->stop_clk ? next_alarm : c.cpu->stop_clk;
        if (target > *c.clk) {
            *c.clk = target;
        }
    }
    return false;
}

// JAM: the fetch cycles are taken back and the machine asked. Go on: the same JAM again in
// the next step, a cycle later.
void drive_core_t::jam()
{
    drive_core_t &c = *this;
    *c.clk -= 2;
    c.export_regs();
    const drive_machine_hooks_t *m = machine();
    const int answer = m->jam != nullptr ? m->jam("%s CPU: JAM at $%04X  ", drivecpu_jam_type_text(c.drive->type),
                                                  static_cast<unsigned int>(c.pc & 0xffff))
                                         : 0;
    switch (answer) {
    case 1:
    case 2:
        c.jump(0xeaa0);
        if (m->trigger_reset != nullptr) {
            m->trigger_reset(answer == 2 ? 1 : 0);
        }
        break;
    case 3:
        monitor_enter(c.cpu);
        c.import_regs();
        break;
    default:
        *c.clk += 1;
        break;
    }
}

} // namespace

const char *drivecpu_jam_type_text(unsigned int type)
{
    switch (type) {
    case DRIVE_TYPE_1541: return "  1541";
    case DRIVE_TYPE_1541II: return "1541-II";
    case DRIVE_TYPE_1551: return "  1551";
    case DRIVE_TYPE_1570: return "  1570";
    case DRIVE_TYPE_1571: return "  1571";
    case DRIVE_TYPE_1571CR: return "  1571CR";
    case DRIVE_TYPE_1581: return "  1581";
    case DRIVE_TYPE_2031: return "  2031";
    case DRIVE_TYPE_2040: return "  2040";
    case DRIVE_TYPE_3040: return "  3040";
    case DRIVE_TYPE_4040: return "  4040";
    case DRIVE_TYPE_1001: return "  1001";
    case DRIVE_TYPE_8050: return "  8050";
    case DRIVE_TYPE_8250: return "  8250";
    default: return "  Drive";
    }
}

// ---- Fetch windows ------------------------------------------------------------------------------

// A window runs over consecutive pages of plain memory that follow each other in memory
// too, and ends three bytes before the run does, so that an instruction's three bytes lie
// inside it. The 1001 has none.
void drivecpu_map_changed(drive_context_t *drv)
{
    drivecpu_data_t *d = drv->cpud;
    int run_end = -1;  // the address after the run that holds the page above
    for (int page = 255; page >= 0; page--) {
        const uint8_t *m = d->read_direct[page];
        if (m == nullptr || drv->drive->type == DRIVE_TYPE_1001) {
            run_end = -1;
            d->fetch_limit_of_page[page] = -1;
            continue;
        }
        if (page == 255 || d->read_direct[page + 1] != m + 0x100) {
            run_end = (page + 1) << 8;
        }
        d->fetch_limit_of_page[page] = run_end - 3;
    }
    drv->cpu->fetch_limit = -1;
    drv->cpu->fetch_base = nullptr;
}

void drivecpu_set_bank_base(void *context)
{
    drive_context_t *drv = static_cast<drive_context_t *>(context);
    set_window(drv->cpu, drv->cpud, static_cast<uint16_t>(drv->cpu->regs.pc));
}

// ---- The catch-up --------------------------------------------------------------------------------

// The skip rule compares with the clock to catch up with, so that the catch-up before a
// main clock reduction (which passes the clock as it was) does not drop a backlog.
void drivecpu_execute(drive_context_t *drv, CLOCK clk_value)
{
    drivecpu_context_t *cpu = drv->cpu;
    if (clk_value - cpu->last_clk > 0xffffff && *drv->clock > 934639) {
        log_message(drv->drive->log, "Skipping cycles.");
        cpu->last_clk = clk_value;
    }
    if (cpu->last_clk < clk_value) {
        const drivecpu_data_t *d = drv->cpud;
        CLOCK cycles = clk_value - cpu->last_clk;
        drive_core_t c = make_core(drv);
        while (cycles != 0) {
            CLOCK n;
            if (cycles > 4096) {
                n = 4096;
                cycles -= 4096;
            } else {
                n = cycles;
                cycles = 0;
            }
            cpu->stop_clk = *drv->clock + d->clk_conv_int[n] - cpu->overrun;
            CLOCK acc = cpu->cycle_accum + d->clk_conv_frac[n];
            if (acc > 0xffff) {
                acc -= 0x10000;
                cpu->stop_clk++;
            }
            cpu->cycle_accum = acc;
            while (*drv->clock < cpu->stop_clk) {
                step(c);
            }
            cpu->overrun = *drv->clock - cpu->stop_clk;
        }
        c.export_regs();
    }
    cpu->last_clk = clk_value;
}
