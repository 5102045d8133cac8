// Interrupt status of one CPU: named sources holding IRQ (level) and NMI (edge) lines,
// requests for reset, trap, monitor entry and register sync, and the log of cycles
// stolen by the video chip that times interrupts raised during a steal.
#pragma once

#include <cstdint>

#include "framework/types.h"

struct snapshot_module_s;

// Pending flags tested by the CPU loop before each instruction.
enum cpu_int_status_flags {
    IK_NONE = 0,
    IK_NMI = 1 << 0,
    IK_IRQ = 1 << 1,
    IK_RESET = 1 << 2,
    IK_TRAP = 1 << 3,
    IK_MONITOR = 1 << 4,
    IK_REGSYNC = 1 << 5
};

// Line flags of one source.
#define IK_SOURCE_NMI 1u
#define IK_SOURCE_IRQ 2u

#define INTERRUPT_STEAL_LOG_SIZE 10007

// Bit of the last-opcode info: the instruction delays interrupt recognition by one cycle.
#define INTERRUPT_OPINFO_DELAYS_INTERRUPT 0x100u

struct interrupt_steal_s {
    CLOCK cycles_left;  // CPU clock at the steal minus the steal's stop clock
    CLOCK stop_clk;
};

typedef void (*interrupt_trap_func_t)(uint16_t address, void *data);
typedef void (*interrupt_hook_func_t)(void);

struct interrupt_cpu_status_s {
    unsigned int num_ints;
    unsigned int *pending_int;  // per source: IK_SOURCE_NMI | IK_SOURCE_IRQ
    char **int_name;            // per source: owned name

    int nirq;
    CLOCK irq_clk;
    int nnmi;
    CLOCK nmi_clk;

    unsigned int steal_log_count;
    struct interrupt_steal_s steal_log[INTERRUPT_STEAL_LOG_SIZE];
    CLOCK steal_run_length;
    CLOCK steal_end_clk;

    interrupt_trap_func_t trap_func;
    void *trap_data;

    const uint32_t *last_opcode_info_ptr;

    unsigned int global_pending_int;

    interrupt_hook_func_t nmi_hook;
    interrupt_hook_func_t reset_hook;

    int rebuild;  // snapshot restores of the lines recount the IRQ and NMI state
};
typedef struct interrupt_cpu_status_s interrupt_status_t;

// Life cycle.
interrupt_status_t *interrupt_status_new(void);
void interrupt_status_init(interrupt_status_t *cs, const uint32_t *last_opcode_info_ptr);
void interrupt_status_destroy(interrupt_status_t *cs);
void interrupt_status_reset(interrupt_status_t *cs);
int interrupt_status_add_source(interrupt_status_t *cs, const char *name);
void interrupt_status_time_warp(interrupt_status_t *cs, CLOCK warp_amount, int warp_direction);

// Lines.
void interrupt_log_wrong_nirq(void);
void interrupt_log_wrong_nnmi(void);
CLOCK interrupt_fixup_int_clk(interrupt_status_t *cs, CLOCK int_clk, CLOCK *out_clk);

inline void interrupt_set_irq(interrupt_status_t *cs, unsigned int int_num, int value, CLOCK clk)
{
    if (cs == nullptr || int_num >= cs->num_ints) {
        return;
    }
    if (value) {
        if (!(cs->pending_int[int_num] & IK_SOURCE_IRQ)) {
            cs->nirq++;
            cs->global_pending_int |= IK_IRQ;
            cs->pending_int[int_num] |= IK_SOURCE_IRQ;
            if (cs->steal_end_clk > clk) {
                interrupt_fixup_int_clk(cs, clk, &cs->irq_clk);
            } else {
                cs->irq_clk = clk;
            }
        }
    } else if (cs->pending_int[int_num] & IK_SOURCE_IRQ) {
        if (cs->nirq > 0) {
            cs->pending_int[int_num] &= ~IK_SOURCE_IRQ;
            if (--cs->nirq == 0) {
                cs->global_pending_int &= ~(unsigned int)IK_IRQ;
            }
        } else {
            interrupt_log_wrong_nirq();
        }
    }
}

inline void interrupt_set_nmi(interrupt_status_t *cs, unsigned int int_num, int value, CLOCK clk)
{
    if (cs == nullptr || int_num >= cs->num_ints) {
        return;
    }
    if (value) {
        if (!(cs->pending_int[int_num] & IK_SOURCE_NMI)) {
            if (cs->nnmi == 0 && !(cs->global_pending_int & IK_NMI)) {
                cs->global_pending_int |= IK_NMI;
                if (cs->steal_end_clk > clk) {
                    interrupt_fixup_int_clk(cs, clk, &cs->nmi_clk);
                } else {
                    cs->nmi_clk = clk;
                }
            }
            cs->nnmi++;
            cs->pending_int[int_num] |= IK_SOURCE_NMI;
        }
    } else if (cs->pending_int[int_num] & IK_SOURCE_NMI) {
        if (cs->nnmi > 0) {
            cs->nnmi--;
            cs->pending_int[int_num] &= ~IK_SOURCE_NMI;
        } else {
            interrupt_log_wrong_nnmi();
        }
    }
}

inline unsigned int interrupt_get_irq(const interrupt_status_t *cs, unsigned int int_num)
{
    return cs->pending_int[int_num] & IK_SOURCE_IRQ;
}

inline unsigned int interrupt_get_nmi(const interrupt_status_t *cs, unsigned int int_num)
{
    return cs->pending_int[int_num] & IK_SOURCE_NMI;
}

// Snapshot restores of the chips' lines. interrupt_restore_nmi_clk compares with the CPU
// clock it is given (interrupt_restore_nmi, machine/interrupt_maincpu.h, with the main CPU's).
void interrupt_restore_irq(interrupt_status_t *cs, unsigned int int_num, int value);
void interrupt_restore_nmi_clk(interrupt_status_t *cs, unsigned int int_num, int value,
                               CLOCK main_clk);

// Cycle stealing by the video chip, on any status and clock (maincpu_steal_cycles,
// machine/interrupt_maincpu.h, on the main CPU's).
void interrupt_steal_cycles(interrupt_status_t *cs, CLOCK *cpu_clk, CLOCK start_clk, int num,
                            int extra);
inline void interrupt_clear_steal_log(interrupt_status_t *cs) { cs->steal_log_count = 0; }

// Requests.
void interrupt_trigger_reset(interrupt_status_t *cs);
void interrupt_ack_reset(interrupt_status_t *cs);
void interrupt_trigger_trap(interrupt_status_t *cs, interrupt_trap_func_t trap_func, void *data);
void interrupt_do_trap(interrupt_status_t *cs, uint16_t address);
void interrupt_monitor_trap_on(interrupt_status_t *cs);
void interrupt_monitor_trap_off(interrupt_status_t *cs);
void interrupt_trigger_register_sync(interrupt_status_t *cs);
void interrupt_ack_register_sync(interrupt_status_t *cs);
void interrupt_set_nmi_hook(interrupt_status_t *cs, interrupt_hook_func_t hook);
void interrupt_set_reset_hook(interrupt_status_t *cs, interrupt_hook_func_t hook);

// Snapshot parts of the CPU module: 0, or -1 at the first failed write or read.
int interrupt_snapshot_write_clocks(struct snapshot_module_s *m, const interrupt_status_t *cs);
int interrupt_snapshot_write_counts(struct snapshot_module_s *m, const interrupt_status_t *cs);
int interrupt_snapshot_read_clocks(struct snapshot_module_s *m, interrupt_status_t *cs);
int interrupt_snapshot_read_counts(struct snapshot_module_s *m, interrupt_status_t *cs);
