// Interrupt status of one CPU: sources and their lines, requests, the steal log that
// times interrupts raised while the video chip holds the bus, and the snapshot parts.
// Raising and dropping lines is inline in interrupt.h.

#include "framework/interrupt.h"

#include <cstring>

#include "framework/lib.h"
#include "framework/log.h"
#include "framework/snapshot.h"

// ---- Life cycle ----------------------------------------------------------------------

interrupt_status_t *interrupt_status_new(void)
{
    // The zero fill matters: interrupt_status_init frees the arrays it finds, which must be null
    // with num_ints 0 on a new status.
    return static_cast<interrupt_status_t *>(lib_calloc(1, sizeof(interrupt_status_t)));
}

// Frees the sources of an earlier use before wiping the whole structure, so it can be called
// again. The status must come zeroed or already initialised, since stray pointers would be freed.
// Source numbers handed out before are void afterwards.
void interrupt_status_init(interrupt_status_t *cs, const uint32_t *last_opcode_info_ptr)
{
    for (unsigned int i = 0; i < cs->num_ints; i++) {
        lib_free(cs->int_name[i]);
    }
    lib_free(cs->int_name);
    lib_free(cs->pending_int);
    std::memset(cs, 0, sizeof(*cs));
    cs->last_opcode_info_ptr = last_opcode_info_ptr;
}

void interrupt_status_destroy(interrupt_status_t *cs)
{
    if (cs == nullptr) {
        return;
    }
    for (unsigned int i = 0; i < cs->num_ints; i++) {
        lib_free(cs->int_name[i]);
    }
    lib_free(cs->int_name);
    lib_free(cs->pending_int);
    lib_free(cs);
}

// Clears lines, requests, clocks and hooks but keeps the sources, their numbers and
// last_opcode_info_ptr. Whoever needs a reset or NMI hook must set it again after this call.
void interrupt_status_reset(interrupt_status_t *cs)
{
    for (unsigned int i = 0; i < cs->num_ints; i++) {
        cs->pending_int[i] = 0;
    }
    cs->nirq = 0;
    cs->irq_clk = 0;
    cs->nnmi = 0;
    cs->nmi_clk = 0;
    // Setting the count to 0 is enough, as log entries are looked up only below it.
    cs->steal_log_count = 0;
    cs->steal_run_length = 0;
    cs->steal_end_clk = 0;
    cs->global_pending_int = IK_NONE;
    cs->trap_func = nullptr;
    cs->trap_data = nullptr;
    cs->nmi_hook = nullptr;
    cs->reset_hook = nullptr;
    cs->rebuild = 0;
}

// Returns the index that the line functions take as int_num: the first source gets 0, the next 1.
// Both arrays may move as they grow, so no pointer into them may be kept across a call.
int interrupt_status_add_source(interrupt_status_t *cs, const char *name)
{
    const unsigned int n = cs->num_ints + 1;
    cs->pending_int = static_cast<unsigned int *>(lib_realloc(cs->pending_int, n * sizeof(unsigned int)));
    cs->int_name = static_cast<char **>(lib_realloc(cs->int_name, n * sizeof(char *)));
    cs->pending_int[n - 1] = 0;
    cs->int_name[n - 1] = lib_strdup(name);
    cs->num_ints = n;
    return static_cast<int>(n - 1);
}

// Moves the stored clocks along when the CPU clock itself is shifted, so that their distance to it
// stays the same. Direction 0 changes nothing.
void interrupt_status_time_warp(interrupt_status_t *cs, CLOCK warp_amount, int warp_direction)
{
    CLOCK *clocks[] = {&cs->irq_clk, &cs->nmi_clk, &cs->steal_end_clk};
    for (CLOCK *c : clocks) {
        // Going down stops at 0 instead of wrapping: a clock of 500 warped down by 800 becomes 0,
        // not a huge unsigned value far in the future.
        if (warp_direction > 0) {
            *c += warp_amount;
        } else if (warp_direction < 0) {
            *c = *c > warp_amount ? *c - warp_amount : 0;
        }
    }
}

// ---- Lines -------------------------------------------------------------------------------

void interrupt_log_wrong_nirq(void)
{
    log_error(LOG_DEFAULT, "interrupt_set_irq(): wrong nirq!");
}

void interrupt_log_wrong_nnmi(void)
{
    log_error(LOG_DEFAULT, "interrupt_set_nmi(): wrong nnmi!");
}

// Cycles before an interrupt is recognised: 1, or 2 after an instruction flagged as delaying it.
// Without an opcode info pointer it is 1.
static CLOCK interrupt_delay(const interrupt_status_t *cs)
{
    return (cs->last_opcode_info_ptr != nullptr
            && (*cs->last_opcode_info_ptr & INTERRUPT_OPINFO_DELAYS_INTERRUPT))
               ? 2
               : 1;
}

// Dates an interrupt raised at int_clk while steal_end_clk is still ahead. It works out from the
// steal log how many cycles the CPU had left at that point; if they cover the delay, the result is
// delay + 1 before the end of the steal, otherwise the end itself.
CLOCK interrupt_fixup_int_clk(interrupt_status_t *cs, CLOCK int_clk, CLOCK *out_clk)
{
    const CLOCK delay = interrupt_delay(cs);
    CLOCK cycles = 0;

    if (cs->steal_log_count > 0) {
        // Stands in as the successor of the newest entry: its far-off stop clock keeps the limit
        // below from applying.
        const interrupt_steal_s newest_next = {0, CLOCK_MAX};
        int k = static_cast<int>(cs->steal_log_count) - 1;
        // Finds the newest steal that had stopped by int_clk + 1. If there is none, the oldest
        // entry serves as both entry and next, which makes their difference 0.
        while (k >= 0 && !(cs->steal_log[k].stop_clk - 1 <= int_clk)) {
            k--;
        }
        interrupt_steal_s entry;
        interrupt_steal_s next;
        if (k < 0) {
            entry = cs->steal_log[0];
            next = cs->steal_log[0];
        } else {
            entry = cs->steal_log[k];
            next = (k == static_cast<int>(cs->steal_log_count) - 1) ? newest_next : cs->steal_log[k + 1];
        }
        cycles = entry.cycles_left;
        // The cycles left can't exceed those at the next steal plus the clocks up to it. With
        // entries {5, 100} and {2, 110} and int_clk 108, 5 - 2 = 3 is more than 110 - 108 - 1 = 1,
        // so cycles becomes 2 + 1 = 3. At int_clk 100 the limit is 9 and cycles stays 5.
        if (entry.cycles_left - next.cycles_left > next.stop_clk - int_clk - 1) {
            cycles = next.cycles_left + next.stop_clk - int_clk - 1;
        }
    }

    CLOCK result = cs->steal_end_clk;
    if (cycles >= delay) {
        result -= delay + 1;
    }
    if (out_clk != nullptr) {
        *out_clk = result;
    }
    return result;
}

// Has two modes, chosen by rebuild. When the snapshot held the counts, only the source's own bit
// is set or cleared; otherwise nirq and the pending flag are recounted from the sources as they
// are restored. irq_clk is left alone, having come from the snapshot.
void interrupt_restore_irq(interrupt_status_t *cs, unsigned int int_num, int value)
{
    if (cs == nullptr || int_num >= cs->num_ints) {
        return;
    }
    if (!cs->rebuild) {
        if (value) {
            cs->pending_int[int_num] |= IK_SOURCE_IRQ;
        } else {
            cs->pending_int[int_num] &= ~IK_SOURCE_IRQ;
        }
        return;
    }
    if (value) {
        if (!(cs->pending_int[int_num] & IK_SOURCE_IRQ)) {
            cs->nirq++;
            cs->global_pending_int |= IK_IRQ;
            cs->pending_int[int_num] |= IK_SOURCE_IRQ;
        }
    } else if ((cs->pending_int[int_num] & IK_SOURCE_IRQ) && cs->nirq > 0) {
        cs->pending_int[int_num] &= ~IK_SOURCE_IRQ;
        if (--cs->nirq == 0) {
            cs->global_pending_int &= ~(unsigned int)IK_IRQ;
        }
    }
}

// Works in the same two modes as interrupt_restore_irq, with nnmi counted per source.
void interrupt_restore_nmi_clk(interrupt_status_t *cs, unsigned int int_num, int value,
                               CLOCK main_clk)
{
    if (cs == nullptr || int_num >= cs->num_ints) {
        return;
    }
    if (!cs->rebuild) {
        if (value) {
            cs->pending_int[int_num] |= IK_SOURCE_NMI;
        } else {
            cs->pending_int[int_num] &= ~IK_SOURCE_NMI;
        }
        return;
    }
    if (value) {
        if (!(cs->pending_int[int_num] & IK_SOURCE_NMI)) {
            if (cs->nnmi == 0 && !(cs->global_pending_int & IK_NMI)) {
                cs->global_pending_int |= IK_NMI;
            }
            cs->nnmi++;
            cs->pending_int[int_num] |= IK_SOURCE_NMI;
        }
    } else if ((cs->pending_int[int_num] & IK_SOURCE_NMI) && cs->nnmi > 0) {
        cs->nnmi--;
        cs->pending_int[int_num] &= ~IK_SOURCE_NMI;
        // Dropping the line doesn't normally withdraw an NMI, which is edge triggered. The pending
        // flag goes only when the edge is dated at this very clock.
        if (cs->nmi_clk == main_clk) {
            cs->global_pending_int &= ~(unsigned int)IK_NMI;
        }
    }
}

// ---- Cycle stealing ---------------------------------------------------------------------

void interrupt_steal_cycles(interrupt_status_t *cs, CLOCK *cpu_clk, CLOCK start_clk, int num,
                            int extra)
{
    if (num == 0) {
        return;
    }
    // Example with the CPU at 1000, start_clk 998, num 40 and extra 0: the log gets {2, 998}, the
    // CPU moves to 1040 and steal_end_clk becomes 1038.
    const CLOCK cycles = static_cast<CLOCK>(num);
    const CLOCK stop_clk = start_clk + static_cast<CLOCK>(extra);

    // A steal starting exactly where the last one ended lengthens the same run; any gap starts a
    // new one.
    if (cs->steal_end_clk == start_clk) {
        cs->steal_run_length += cycles;
    } else {
        cs->steal_run_length = cycles;
    }

    bool first_entry = false;
    // A full log drops the entry, but the clocks below still advance.
    if (cs->steal_log_count < INTERRUPT_STEAL_LOG_SIZE) {
        first_entry = cs->steal_log_count == 0;
        cs->steal_log[cs->steal_log_count].cycles_left = *cpu_clk - stop_clk;
        cs->steal_log[cs->steal_log_count].stop_clk = stop_clk;
        cs->steal_log_count++;
    }

    const CLOCK delay = interrupt_delay(cs);
    // Must be worked out before the CPU clock moves, as must cycles_left above.
    const bool at_stop = *cpu_clk - delay == stop_clk;
    const CLOCK irq_adjust = (cs->irq_clk >= start_clk && at_stop && first_entry) ? 1 : 0;
    const CLOCK nmi_adjust = (cs->nmi_clk >= start_clk && at_stop && first_entry) ? 1 : 0;

    *cpu_clk += cycles;
    cs->steal_end_clk = stop_clk + cycles;

    // Interrupts dated before the stop move with the CPU and keep their age: 990 becomes 1030 in
    // the example above. Later ones are held at the stop clock: 999 counts as 998 and becomes
    // 1038, or 1037 if the last instruction delays interrupts and this is the first log entry.
    cs->irq_clk = (cs->irq_clk < stop_clk ? cs->irq_clk : stop_clk) + cycles - irq_adjust;
    cs->nmi_clk = (cs->nmi_clk < stop_clk ? cs->nmi_clk : stop_clk) + cycles - nmi_adjust;
}

// ---- Requests --------------------------------------------------------------------------------

void interrupt_trigger_reset(interrupt_status_t *cs)
{
    if (cs == nullptr) {
        return;
    }
    cs->global_pending_int |= IK_RESET;
}

void interrupt_ack_reset(interrupt_status_t *cs)
{
    // Cleared before the hook runs, so a reset requested from within the hook stays pending.
    cs->global_pending_int &= ~(unsigned int)IK_RESET;
    if (cs->reset_hook != nullptr) {
        cs->reset_hook();
    }
}

// There is one slot: a second request made before the first has run replaces its function and
// data.
void interrupt_trigger_trap(interrupt_status_t *cs, interrupt_trap_func_t trap_func, void *data)
{
    cs->global_pending_int |= IK_TRAP;
    cs->trap_func = trap_func;
    cs->trap_data = data;
}

void interrupt_do_trap(interrupt_status_t *cs, uint16_t address)
{
    // Cleared before the call, so the trap function can itself request the next trap.
    cs->global_pending_int &= ~(unsigned int)IK_TRAP;
    if (cs->trap_func != nullptr) {
        cs->trap_func(address, cs->trap_data);
    }
}

// Unlike a trap, this flag isn't cleared by being served; it stays up until
// interrupt_monitor_trap_off or a status reset or restore.
void interrupt_monitor_trap_on(interrupt_status_t *cs)
{
    cs->global_pending_int |= IK_MONITOR;
}

void interrupt_monitor_trap_off(interrupt_status_t *cs)
{
    cs->global_pending_int &= ~(unsigned int)IK_MONITOR;
}

void interrupt_trigger_register_sync(interrupt_status_t *cs)
{
    cs->global_pending_int |= IK_REGSYNC;
}

void interrupt_ack_register_sync(interrupt_status_t *cs)
{
    cs->global_pending_int &= ~(unsigned int)IK_REGSYNC;
}

void interrupt_set_nmi_hook(interrupt_status_t *cs, interrupt_hook_func_t hook)
{
    cs->nmi_hook = hook;
}

// A null hook means none. interrupt_status_reset removes the hook as well.
void interrupt_set_reset_hook(interrupt_status_t *cs, interrupt_hook_func_t hook)
{
    cs->reset_hook = hook;
}

// ---- Snapshot ---------------------------------------------------------------------------------

int interrupt_snapshot_write_clocks(snapshot_module_t *m, const interrupt_status_t *cs)
{
    // The order is the format: interrupt_snapshot_read_clocks takes the four values back by
    // position.
    if (snapshot_module_write_dword(m, cs->irq_clk) < 0
        || snapshot_module_write_dword(m, cs->nmi_clk) < 0
        || snapshot_module_write_dword(m, cs->steal_run_length) < 0
        || snapshot_module_write_dword(m, cs->steal_end_clk) < 0) {
        return -1;
    }
    return 0;
}

int interrupt_snapshot_write_counts(snapshot_module_t *m, const interrupt_status_t *cs)
{
    if (snapshot_module_write_dword(m, static_cast<uint32_t>(cs->nirq)) < 0
        || snapshot_module_write_dword(m, static_cast<uint32_t>(cs->nnmi)) < 0
        || snapshot_module_write_dword(m, cs->global_pending_int) < 0) {
        return -1;
    }
    return 0;
}

// Has to run before interrupt_snapshot_read_counts and before the sources restore their lines,
// because it clears all of them and switches to recounting.
int interrupt_snapshot_read_clocks(snapshot_module_t *m, interrupt_status_t *cs)
{
    for (unsigned int i = 0; i < cs->num_ints; i++) {
        cs->pending_int[i] = 0;
    }
    cs->nirq = 0;
    cs->nnmi = 0;
    cs->global_pending_int = IK_NONE;

    // Read into a local array first, so a failed read leaves the stored clocks and rebuild
    // unchanged, though the lines are already cleared.
    uint32_t clocks[4];
    for (uint32_t &c : clocks) {
        if (snapshot_module_read_dword(m, &c) < 0) {
            return -1;
        }
    }
    cs->irq_clk = clocks[0];
    cs->nmi_clk = clocks[1];
    cs->steal_run_length = clocks[2];
    cs->steal_end_clk = clocks[3];
    cs->rebuild = 1;
    return 0;
}

int interrupt_snapshot_read_counts(snapshot_module_t *m, interrupt_status_t *cs)
{
    uint32_t nirq;
    uint32_t nnmi;
    uint32_t pending;
    // All three are read before any is stored, so a partial set never mixes with the recount, and
    // rebuild keeps the 1 set by interrupt_snapshot_read_clocks.
    if (snapshot_module_read_dword(m, &nirq) < 0 || snapshot_module_read_dword(m, &nnmi) < 0
        || snapshot_module_read_dword(m, &pending) < 0) {
        return 0;  // an older snapshot: the chips' restores rebuild the counts
    }
    cs->nirq = static_cast<int>(nirq);
    cs->nnmi = static_cast<int>(nnmi);
    cs->global_pending_int = pending;
    // With the counts known, restored lines must not add to them: a stored nirq of 2 would become
    // 4 once the two sources set their lines again.
    cs->rebuild = 0;
    return 0;
}
