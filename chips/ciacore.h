// MOS 6526 Complex Interface Adapter, independent of any machine: two ports with data
// direction registers, two interval timers with their pipeline delays and PB6/PB7 outputs,
// the time-of-day clock with its alarm, the serial shift register and the interrupt control
// register. The owner fills the identity fields and the hook record; the CNT pin is not
// emulated (timers never count CNT edges).
#pragma once

#include <cstdint>

#include "framework/alarm.h"
#include "framework/clkguard.h"
#include "framework/interrupt.h"
#include "framework/log.h"
#include "chips/ciatimer.h"

struct snapshot_s;

// Register numbers.
enum {
    CIA_PRA = 0,
    CIA_PRB = 1,
    CIA_DDRA = 2,
    CIA_DDRB = 3,
    CIA_TAL = 4,
    CIA_TAH = 5,
    CIA_TBL = 6,
    CIA_TBH = 7,
    CIA_TOD_TEN = 8,
    CIA_TOD_SEC = 9,
    CIA_TOD_MIN = 10,
    CIA_TOD_HR = 11,
    CIA_SDR = 12,
    CIA_ICR = 13,
    CIA_CRA = 14,
    CIA_CRB = 15,
};

// Interrupt flags (ICR data bits).
enum {
    CIA_IM_TA = 0x01,
    CIA_IM_TB = 0x02,
    CIA_IM_TOD = 0x04,
    CIA_IM_SDR = 0x08,
    CIA_IM_FLG = 0x10,
    CIA_IM_SET = 0x80, // IR: an enabled source has raised the interrupt
};

// Control-register bits (CRA and CRB share CIA_CR_*).
enum {
    CIA_CR_START = 0x01,           // the timer runs
    CIA_CR_PBON = 0x02,            // its output appears on PB6 (timer A) or PB7 (timer B)
    CIA_CR_OUTMODE_TOGGLE = 0x04,  // that output toggles at each underflow, else pulses
    CIA_CR_RUNMODE_ONESHOT = 0x08,
    CIA_CR_FORCE_LOAD = 0x10,      // strobe: load the counter from the latch (never stored)
    CIA_CRA_INMODE_CNT = 0x20,     // timer A counts CNT edges: not emulated, it never counts
    CIA_CRA_SPMODE_OUT = 0x40,     // the serial port shifts out on timer A underflows
    CIA_CRA_TODIN_50HZ = 0x80,     // has no effect
    CIA_CRB_INMODE = 0x60,         // timer B's input: 0x00 clock cycles, 0x20 CNT edges
    CIA_CRB_INMODE_CNT = 0x20,     //   (never counts), 0x40 and 0x60 timer A underflows
    CIA_CRB_INMODE_TA = 0x40,
    CIA_CRB_ALARM = 0x80,          // TOD writes set the alarm
};

// Interrupt kinds.
enum { CIA_INT_NONE = 0, CIA_INT_NMI = 1, CIA_INT_IRQ = 2 };

struct cia_context_t;

// The owner's hooks, in slot order, filled once from a static const designated initialiser.
// Every slot up to pc_pulse must be set; the three pre-access hooks may be null.
struct cia_hooks_t {
    // After a snapshot load, with ORx OR NOT DDRx.
    void (*port_a_undump)(cia_context_t *ctx, uint32_t clock, uint8_t value);
    void (*port_b_undump)(cia_context_t *ctx, uint32_t clock, uint8_t value);
    // A store changed the port's output value (port B with the timer outputs merged in).
    void (*port_a_store)(cia_context_t *ctx, uint32_t clock, uint8_t value);
    void (*port_b_store)(cia_context_t *ctx, uint32_t clock, uint8_t value);
    void (*sdr_shifted_out)(cia_context_t *ctx, uint8_t byte);
    // Every read of PRA, every read or peek of PRB: the value the port reads.
    uint8_t (*port_a_read)(cia_context_t *ctx);
    uint8_t (*port_b_read)(cia_context_t *ctx);
    void (*icr_read_hook)(cia_context_t *ctx);  // during an ICR read, timers up to date
    void (*sdr_read_hook)(cia_context_t *ctx);  // before an SDR read
    // value: the interrupt kind to assert the line, 0 to release it, from clock on.
    void (*set_int_line)(cia_context_t *ctx, int value, uint32_t clock);
    void (*restore_int_line)(cia_context_t *ctx, int value);
    void (*reset_hook)(cia_context_t *ctx);
    void (*pc_pulse)(cia_context_t *ctx, uint32_t clock);  // PRB store or read: PC handshake
    void (*pre_store_hook)(void);
    void (*pre_read_hook)(void);
    void (*pre_peek_hook)(void);
};

// Shared do-nothing hooks for the slots an owner does not use.
void ciacore_hook_nothing(cia_context_t *ctx);
void ciacore_hook_nothing_clock(cia_context_t *ctx, uint32_t clock);
void ciacore_hook_nothing_port(cia_context_t *ctx, uint32_t clock, uint8_t value);
void ciacore_hook_nothing_byte(cia_context_t *ctx, uint8_t byte);

struct cia_context_t {
    uint8_t regs[16];            // what was written; 13 holds the mask; 4-7 unused
    alarm_t *ta_alarm;
    alarm_t *tb_alarm;
    alarm_t *tod_alarm;
    int irqflags;                // ICR data bits and IR (0x80)
    uint8_t irq_line;            // 1 while the core holds the interrupt line
    uint32_t icr_read_clk;       // read clock of the last ICR read (0 after reset)
    int ta_toggle;               // PB6/PB7 toggle flip-flops
    int tb_toggle;
    uint32_t tod_next_tick;      // clock of the next tenth-of-a-second tick
    int shift_count;             // timer A underflows until the byte shifted out is done
    int sdr_pending;             // a written byte waits to be shifted out
    uint8_t shift_byte;          // the byte being shifted out
    uint8_t old_pa;              // last port values handed to the store hooks
    uint8_t old_pb;
    uint8_t tod_stopped;
    uint8_t tod_latched;
    uint8_t tod_alarm_time[4];   // tenths, seconds, minutes, hours
    uint8_t tod_latch[4];
    uint32_t tod_ticks;          // owner: cycles per tick (reset sets 100000)
    log_t log;
    ciat_t *ta;
    ciat_t *tb;
    uint32_t read_clk;           // successive reads within one CPU clock get distinct clocks
    uint32_t read_offset;
    uint8_t last_read;           // what the first write of a read-modify-write stores
    int irq_kind;                // owner: CIA_INT_NONE, CIA_INT_NMI or CIA_INT_IRQ
    int int_num;                 // interrupt source index
    char *myname;                // owner, owned: names log, alarms, source and snapshot module
    uint32_t *clk_ptr;           // owner: the clock of the CPU the chip follows
    int *rmw_flag;               // owner: non-zero during the write cycles of an RMW instruction
    int enabled;
    void *prv;                   // owner: freed by ciacore_shutdown
    void *context;               // owner: not touched by the core

    cia_hooks_t hooks;           // owner: copied from its static const record
};

// Life cycle.
void ciacore_setup_context(cia_context_t *ctx);
void ciacore_init(cia_context_t *ctx, alarm_context_t *alarm_context,
                  interrupt_status_t *int_status, clk_guard_t *clk_guard);
void ciacore_reset(cia_context_t *ctx);
void ciacore_disable(cia_context_t *ctx);
void ciacore_shutdown(cia_context_t *ctx);

// CPU accesses; only address bits 0-3 are used.
void ciacore_store(cia_context_t *ctx, uint16_t addr, uint8_t byte);
uint8_t ciacore_read(cia_context_t *ctx, uint16_t addr);
uint8_t ciacore_peek(cia_context_t *ctx, uint16_t addr);

// Inputs.
void ciacore_set_flag(cia_context_t *ctx);
void ciacore_set_sdr(cia_context_t *ctx, uint8_t byte);

// Snapshot module named like the chip, version 1.2 (1.0 and 1.1 are read too).
int ciacore_snapshot_write_module(cia_context_t *ctx, struct snapshot_s *s);
int ciacore_snapshot_read_module(cia_context_t *ctx, struct snapshot_s *s);

// Alarm and clock-guard callbacks (data is the context).
void ciacore_timer_a_alarm(uint32_t offset, void *data);
void ciacore_timer_b_alarm(uint32_t offset, void *data);
void ciacore_tod_alarm(uint32_t offset, void *data);
void ciacore_clk_overflow(uint32_t amount, void *data);
