// MOS 6522 Versatile Interface Adapter, independent of any machine: two ports with data
// direction registers, the CA1/CA2/CB1/CB2 control lines with their handshake modes, timer 1
// (one-shot or free-running, PB7 output), timer 2 (one-shot interval), the shift register as
// a plain register, and IFR/IER with the interrupt line. The owner fills the identity fields
// and the hook record. Not emulated: timer 2 pulse counting and the shift register's modes.
#pragma once

#include <cstdint>

#include "framework/alarm.h"
#include "framework/clkguard.h"
#include "framework/interrupt.h"
#include "framework/log.h"

struct snapshot_s;

// Register numbers.
enum {
    VIA_PRB = 0,
    VIA_PRA = 1,
    VIA_DDRB = 2,
    VIA_DDRA = 3,
    VIA_T1CL = 4,
    VIA_T1CH = 5,
    VIA_T1LL = 6,
    VIA_T1LH = 7,
    VIA_T2CL = 8,
    VIA_T2CH = 9,
    VIA_SR = 10,
    VIA_ACR = 11,
    VIA_PCR = 12,
    VIA_IFR = 13,
    VIA_IER = 14,
    VIA_PRA_NHS = 15,
};

// Interrupt flags.
enum {
    VIA_IM_CA2 = 0x01,
    VIA_IM_CA1 = 0x02,
    VIA_IM_SR = 0x04,
    VIA_IM_CB2 = 0x08,
    VIA_IM_CB1 = 0x10,
    VIA_IM_T2 = 0x20,
    VIA_IM_T1 = 0x40,
};

// Control lines for viacore_signal.
enum { VIA_SIG_CA1 = 0, VIA_SIG_CA2 = 1, VIA_SIG_CB1 = 2, VIA_SIG_CB2 = 3 };
enum { VIA_SIG_FALL = 0, VIA_SIG_RISE = 1 };

struct via_context_t;

// What the slots an owner leaves out do: nothing, and for the interrupt line, the IRQ of the
// CPU whose interrupt status viacore_init was given, at the chip's clock.
void viacore_hook_ignore(via_context_t *ctx, uint8_t value);
void viacore_hook_ignore_port(via_context_t *ctx, uint8_t value, uint8_t old_value, int reg);
void viacore_hook_ignore_pcr(via_context_t *ctx, uint8_t value, int reg);
void viacore_hook_ignore_line(via_context_t *ctx, int level);
void viacore_hook_cpu_irq(via_context_t *ctx, int source, int value);
void viacore_hook_cpu_irq_restore(via_context_t *ctx, int source, int value);

// The owner's hooks, in slot order, filled once from a static const designated initialiser
// that names the slots the owner uses. The two port reads must be set.
struct via_hooks_t {
    // After a snapshot load: ORx OR NOT DDRx, the PCR and the ACR.
    void (*port_a_undump)(via_context_t *ctx, uint8_t value) = viacore_hook_ignore;
    void (*port_b_undump)(via_context_t *ctx, uint8_t value) = viacore_hook_ignore;
    void (*pcr_undump)(via_context_t *ctx, uint8_t pcr) = viacore_hook_ignore;
    void (*acr_undump)(via_context_t *ctx, uint8_t acr) = viacore_hook_ignore;
    // Every port store: ORx OR NOT DDRx, the value before, and the register (1 or 3 for
    // port A: ORA through either address, or DDRA; 0 or 2 for port B).
    void (*port_a_store)(via_context_t *ctx, uint8_t value, uint8_t old_value, int reg) = viacore_hook_ignore_port;
    void (*port_b_store)(via_context_t *ctx, uint8_t value, uint8_t old_value, int reg) = viacore_hook_ignore_port;
    // The PCR store before the register takes the value, the ACR store after; the SR
    // store also after a snapshot load.
    void (*pcr_store)(via_context_t *ctx, uint8_t value, int reg) = viacore_hook_ignore_pcr;
    void (*acr_store)(via_context_t *ctx, uint8_t value) = viacore_hook_ignore;
    void (*sr_store)(via_context_t *ctx, uint8_t value) = viacore_hook_ignore;
    void (*t2_latch_store)(via_context_t *ctx, uint8_t value) = viacore_hook_ignore;
    // Register 1 or 15: the value read; register 0, reads and peeks.
    uint8_t (*port_a_read)(via_context_t *ctx, int reg) = nullptr;
    uint8_t (*port_b_read)(via_context_t *ctx) = nullptr;
    // After every IFR or IER change: the interrupt kind while IFR AND IER has a bit, else 0.
    void (*set_int_line)(via_context_t *ctx, int source, int value) = viacore_hook_cpu_irq;
    void (*restore_int_line)(via_context_t *ctx, int source, int value) = viacore_hook_cpu_irq_restore;
    void (*ca2_output)(via_context_t *ctx, int level) = viacore_hook_ignore_line;
    void (*cb2_output)(via_context_t *ctx, int level) = viacore_hook_ignore_line;
    void (*reset_hook)(via_context_t *ctx) = nullptr;  // may be null
};

struct via_context_t {
    uint8_t regs[16];            // 0-3, 6-12 as written; 15 the last ORA written
    int ifr;
    int ier;                     // bit 7 never set
    int tal;                     // timer 1 latch
    int t2l;                     // timer 2 latch
    uint32_t t1_reload;          // clock of timer 1's current or next underflow (reads 0xFFFF)
    uint32_t t2_base;            // timer 2 reads (base - clock - 2) & 0xFFFF
    uint32_t t1_alarm_clk;       // 0 when the alarm is not set
    uint32_t t2_alarm_clk;
    // PB7 output of timer 1.
    int pb7_toggle;              // free-running output level
    int pb7_at_underflow;        // last evaluation happened in the underflow cycle
    int pb7_one_shot_high;       // the one-shot output has gone high
    int pb7_after_reload;        // last evaluation happened in the cycle after a reload
    int pb7_acr_mark;            // at-underflow at the last ACR write
    uint8_t old_pa;              // last output values handed to the store hooks
    uint8_t old_pb;
    uint8_t ila;                 // input latches: last values of the port read hooks
    uint8_t ilb;
    int ca2_state;               // output levels of CA2 and CB2
    int cb2_state;
    alarm_t *t1_alarm;
    alarm_t *t2_alarm;
    log_t log;
    uint32_t read_clk;
    uint32_t read_offset;
    uint8_t last_read;
    int irq_kind;                // owner: handed to set_int_line when the line is asserted
    int int_num;                 // interrupt source index
    interrupt_status_t *int_status;  // the CPU's, from viacore_init
    char *myname;                // owner, owned: names the alarms and the interrupt source
    char *my_module_name;        // owner, owned: names the log and the snapshot module
    char *my_module_name_alt1;   // owner, owned, may be NULL: tried when reading a snapshot
    char *my_module_name_alt2;
    uint32_t *clk_ptr;           // owner
    int *rmw_flag;               // owner; the core clears it on the first write cycle
    int enabled;
    void *prv;                   // owner: freed by viacore_shutdown
    void *context;               // owner: not touched by the core

    via_hooks_t hooks;           // owner: copied from its static const record
};

// Life cycle.
void viacore_setup_context(via_context_t *ctx);
void viacore_init(via_context_t *ctx, alarm_context_t *alarm_context,
                  interrupt_status_t *int_status, clk_guard_t *clk_guard);
void viacore_reset(via_context_t *ctx);
void viacore_disable(via_context_t *ctx);
void viacore_shutdown(via_context_t *ctx);

// CPU accesses; only address bits 0-3 are used.
void viacore_store(via_context_t *ctx, uint16_t addr, uint8_t byte);
uint8_t viacore_read(via_context_t *ctx, uint16_t addr);
uint8_t viacore_peek(via_context_t *ctx, uint16_t addr);

// An edge on a control line (VIA_SIG_CA1 ... VIA_SIG_CB2); edge 0 falling, else rising.
void viacore_signal(via_context_t *ctx, int line, int edge);

// Snapshot module under the module name, version 1.0.
int viacore_snapshot_write_module(via_context_t *ctx, struct snapshot_s *s);
int viacore_snapshot_read_module(via_context_t *ctx, struct snapshot_s *s);

// Alarm and clock-guard callbacks (data is the context).
void viacore_t1_alarm(uint32_t offset, void *data);
void viacore_t2_alarm(uint32_t offset, void *data);
void viacore_clk_overflow(uint32_t amount, void *data);
