// What the loops of the system's 6502s do before an instruction when their interrupt status
// has requests pending: NMI, else IRQ, with the interrupt entry; a trap, which may ask for a
// reset served in the same pass; the reset; the monitor; the register sync. The main CPU's
// loop and each drive's catch-up call serve_requests with their own core type (the one of
// the instruction core, cpu6502_ops.h), which brings, beyond the instruction core's:
//   clock()              the CPU clock
//   export_regs(), import_regs()   the working registers out to the record that traps and
//                        the monitor see, and back from it
//   interrupt_cycles()   the cycles an NMI or IRQ entry counts
//   monitor_interrupt()  the monitor's stepping hook for an interrupt about to be taken
//   serve_reset(), serve_monitor()   the CPU's reset sequence and monitor hooks
#pragma once

#include <cstdint>

#include "framework/interrupt.h"
#include "chips/cpu6502_ops.h"

namespace cpu6502 {

// NMI and IRQ entry: the pushes and the vector at the clock of the recognition, then the
// entry's cycles.
template <class C>
CPU6502_INLINE void interrupt_entry(C &c, uint16_t vector)
{
    c.p &= static_cast<uint8_t>(~P_BREAK);
    c.push(static_cast<uint8_t>(c.pc >> 8));
    c.push(static_cast<uint8_t>(c.pc));
    c.push(status(c));
    c.p |= P_INTERRUPT;
    c.jump_vector(vector);
    c.opinfo() = 0;
    c.spend(c.interrupt_cycles());
}

// NMI, else IRQ: each due two cycles after it was raised (three after a taken branch that
// stayed in its page). An IRQ is still taken after an instruction that set I and waits one
// instruction after one that cleared it. The IRQ flag itself follows the IRQ lines.
template <class C>
CPU6502_INLINE void take_interrupts(C &c, interrupt_status_t *ist, uint32_t pending)
{
    const uint32_t info = c.opinfo();
    const uint32_t delay = (info & OPINFO_DELAYS_INTERRUPT) ? 3 : 2;
    if ((pending & IK_NMI) && c.clock() >= ist->nmi_clk + delay) {
        c.monitor_interrupt();
        ist->global_pending_int &= ~static_cast<unsigned int>(IK_NMI);
        if (ist->nmi_hook != nullptr) {
            ist->nmi_hook();
        }
        interrupt_entry(c, 0xfffa);
        return;
    }
    if ((pending & IK_IRQ) && (!(c.p & P_INTERRUPT) || (info & OPINFO_SETS_I)) && c.clock() >= ist->irq_clk + delay &&
        !(info & OPINFO_CLEARS_I)) {
        c.monitor_interrupt();
        interrupt_entry(c, 0xfffe);
    }
}

// The pending requests, in their order.
template <class C>
CPU6502_INLINE void serve_requests(C &c, interrupt_status_t *ist, uint32_t pending)
{
    if (pending & (IK_NMI | IK_IRQ)) {
        take_interrupts(c, ist, pending);
    }
    if (pending & IK_TRAP) {
        c.export_regs();
        interrupt_do_trap(ist, static_cast<uint16_t>(c.pc));
        c.import_regs();
        if (ist->global_pending_int & IK_RESET) {
            pending |= IK_RESET;
        }
    }
    if (pending & IK_RESET) {
        c.serve_reset();
    }
    if (pending & IK_MONITOR) {
        c.serve_monitor();
    }
    if (pending & IK_REGSYNC) {
        c.export_regs();
        interrupt_ack_register_sync(ist);
        c.import_regs();
    }
}

}  // namespace cpu6502
