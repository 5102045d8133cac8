// MOS 6526 CIA core: ports, timers (through ciatimer), time-of-day clock, serial register and
// interrupt control, independent of any machine. Stores act at the CPU clock - 1; timers are
// brought up to date on demand and their alarms are set only while an underflow has an
// immediate effect. The CNT pin is not emulated and CRA bit 7 (50/60 Hz) has no effect.

#include "chips/ciacore.h"
#include "chips/chipbus.h"
#include "chips/chipsnap.h"

#include <cstring>

#include "framework/lib.h"
#include "framework/snapshot.h"

#define CIA_SNAP_MAJOR 1
// The reader takes the shift byte and the pending flag from minor version 2 on; a module with a
// lower minor version is still accepted without them.
#define CIA_SNAP_MINOR 2

// The two timers differ in their interrupt flag, toggle and control register, and in that
// timer B may count timer A's underflows (the cascade); the rest is shared.
enum { CIA_TIMER_A = 0, CIA_TIMER_B = 1 };

static void ciacore_timer_a_handler(cia_context_t *ctx, uint32_t t);
static void ciacore_timer_b_handler(cia_context_t *ctx, uint32_t t);
static void ciacore_update_timer(cia_context_t *ctx, int id, uint32_t c);

static inline uint8_t cra(const cia_context_t *ctx)
{
    return ctx->regs[CIA_CRA];
}

static inline uint8_t crb(const cia_context_t *ctx)
{
    return ctx->regs[CIA_CRB];
}

// The ICR slot of regs holds the enable mask that the CPU wrote. The flags that a read of the same
// address returns live in irqflags.
static inline uint8_t icr_mask(const cia_context_t *ctx)
{
    return ctx->regs[CIA_ICR];
}

static inline ciat_t *ciacore_timer(const cia_context_t *ctx, int id)
{
    return id == CIA_TIMER_A ? ctx->ta : ctx->tb;
}

// This relies on CRB directly following CRA: id 0 gives CRA and id 1 gives CRB.
static inline uint8_t ciacore_cr(const cia_context_t *ctx, int id)
{
    return ctx->regs[CIA_CRA + id];
}

static inline int *ciacore_toggle(cia_context_t *ctx, int id)
{
    return id == CIA_TIMER_A ? &ctx->ta_toggle : &ctx->tb_toggle;
}

static inline int ciacore_timer_flag(int id)
{
    return id == CIA_TIMER_A ? CIA_IM_TA : CIA_IM_TB;
}

// Timer B counts timer A underflows.
static inline bool ciacore_cascaded(const cia_context_t *ctx)
{
    return (crb(ctx) & (CIA_CR_START | CIA_CRB_INMODE_TA)) == (CIA_CR_START | CIA_CRB_INMODE_TA);
}

static inline void ciacore_update_ta(cia_context_t *ctx, uint32_t c)
{
    ciacore_update_timer(ctx, CIA_TIMER_A, c);
}

static inline void ciacore_update_tb(cia_context_t *ctx, uint32_t c)
{
    ciacore_update_timer(ctx, CIA_TIMER_B, c);
}

// Raises the interrupt line and keeps a copy of its level in irq_line, which the snapshot saves. A
// chip whose irq_kind is CIA_INT_NONE keeps the copy at 0.
static inline void ciacore_raise_line(cia_context_t *ctx, uint32_t clock)
{
    ctx->hooks.set_int_line(ctx, ctx->irq_kind, clock);
    ctx->irq_line = ctx->irq_kind != CIA_INT_NONE ? 1 : 0;
}

/* ------------------------------------------------------------------------- */
/* Interrupts and timers */

static void ciacore_check_irq(cia_context_t *ctx, uint32_t t)
{
    // An ICR read in the clock just before t swallows the interrupt, unless the chip drives the
    // NMI. The flags themselves stay set for the next read.
    if (ctx->icr_read_clk == t - 1 && ctx->irq_kind != CIA_INT_NMI) {
        return;
    }
    if ((ctx->irqflags & icr_mask(ctx) & 0x7f) == 0) {
        return;
    }
    // The line rises one clock after the event. When the ICR is read at t itself the line still
    // rises, but the flags get no CIA_IM_SET, so that read does not show the summary bit.
    ciacore_raise_line(ctx, t + 1);
    if (ctx->icr_read_clk != t) {
        ctx->irqflags |= CIA_IM_SET;
    }
}

// Advances a timer to clock c; its underflows set its flag and move its toggle.
static void ciacore_run_timer(cia_context_t *ctx, int id, uint32_t c)
{
    const unsigned int n = ciat_advance(ciacore_timer(ctx, id), c);

    // The toggle flips once per underflow, so just the parity of n counts: a toggle of 1 with
    // three underflows becomes (1 + 3) & 1 = 0.
    if (n > 0) {
        int *toggle = ciacore_toggle(ctx, id);
        ctx->irqflags |= ciacore_timer_flag(id);
        *toggle = (int)((*toggle + n) & 1);
    }
}

// Brings a timer up to clock c: the underflows its alarm would have handled are handled
// at their own clocks (for a cascaded timer B, timer A's first), then it is advanced to c.
static void ciacore_update_timer(cia_context_t *ctx, int id, uint32_t c)
{
    ciat_t *t = ciacore_timer(ctx, id);
    bool handled_at_c = false;

    // Timer A comes first because its handler hands timer B the steps it counts. Advancing timer B
    // alone would pass over underflows of timer A that happened before c.
    if (id == CIA_TIMER_B && ciacore_cascaded(ctx)) {
        ciacore_update_ta(ctx, c);
    }
    // Several underflows may be due before c. They go through the handler one by one, so that
    // interrupts, serial bits and cascade steps get their own clocks; the handler moves
    // next_underflow on, which ends the loop.
    while (t->next_underflow <= c) {
        const uint32_t u = t->next_underflow;
        if (id == CIA_TIMER_A) {
            ciacore_timer_a_handler(ctx, u);
        } else {
            ciacore_timer_b_handler(ctx, u);
        }
        handled_at_c = (u == c);
    }
    // A handler that ran at c has already advanced the timer to c, so a second advance is left
    // out.
    if (!handled_at_c) {
        ciacore_run_timer(ctx, id, c);
    }
}

static void ciacore_timer_a_handler(cia_context_t *ctx, uint32_t t)
{
    ciacore_run_timer(ctx, CIA_TIMER_A, t);

    // The old underflow clock must go before the cascade below. There ciacore_update_tb comes back
    // into ciacore_update_ta for the same t, and with the old clock still in place this handler
    // would be entered again without end.
    alarm_unset(ctx->ta_alarm);
    ctx->ta->next_underflow = CIAT_NEVER;

    // The alarm stays only while an underflow has an immediate effect.
    const uint8_t mode = cra(ctx) & (CIA_CR_START | CIA_CR_RUNMODE_ONESHOT | CIA_CRA_INMODE_CNT);
    // Comparing with CIA_CR_START alone shuts out a stopped timer, a one-shot and CNT counting.
    // With CIA_IM_SET up, another underflow cannot raise a new interrupt until the ICR is read,
    // and that read computes the next underflow again.
    if (mode == CIA_CR_START
        && (((icr_mask(ctx) & CIA_IM_TA) && !(ctx->irqflags & CIA_IM_SET))
            || (cra(ctx) & (CIA_CR_PBON | CIA_CRA_SPMODE_OUT)) || (crb(ctx) & CIA_CRB_INMODE_TA))) {
        ciat_next_underflow(ctx->ta);
    }

    // In serial output mode each handled underflow of timer A takes one from shift_count. A byte
    // loaded with count 14 is handed out at the 14th underflow after it, which also sets the
    // serial flag.
    if (cra(ctx) & CIA_CRA_SPMODE_OUT) {
        if (ctx->shift_count != 0) {
            ctx->shift_count--;
            if (ctx->shift_count == 0) {
                ctx->irqflags |= CIA_IM_SDR;
                ctx->hooks.sdr_shifted_out(ctx, ctx->shift_byte);
            }
        }
        // The next byte is loaded in the same underflow that finished the last one, so waiting
        // bytes follow each other without a gap. ciacore_store_internal only marks the byte as
        // pending; it is copied here, from the register as it then stands.
        if (ctx->shift_count == 0 && ctx->sdr_pending) {
            ctx->shift_byte = ctx->regs[CIA_SDR];
            ctx->sdr_pending = 0;
            ctx->shift_count = 14;
        }
    }

    if (ciacore_cascaded(ctx)) {
        // Timer B is brought to t before it is given the step, so that the step is not spent on
        // cycles that lie before this underflow. A stopped timer B gets none.
        ciacore_update_tb(ctx, t);
        if (ctx->tb->state & TS_RUN) {
            ctx->tb->state |= TS_EXT_STEP;
            ciat_next_underflow(ctx->tb);
        }
    }

    // The check comes last so that it sees both the timer A flag and a serial flag set above.
    // Timer B makes its own check in its handler.
    ciacore_check_irq(ctx, t);
}

static void ciacore_timer_b_handler(cia_context_t *ctx, uint32_t t)
{
    // ciacore_run_timer is not used here because it sets the flag and moves the toggle without
    // looking at the last ICR read.
    unsigned int n = ciat_advance(ctx->tb, t);

    // An ICR read in the cycle before loses the flag and the toggle.
    if (n > 0 && ctx->icr_read_clk != t - 1) {
        ctx->irqflags |= CIA_IM_TB;
        ctx->tb_toggle = (int)((ctx->tb_toggle + n) & 1);
    }

    alarm_unset(ctx->tb_alarm);
    ctx->tb->next_underflow = CIAT_NEVER;

    // CIA_CRB_INMODE takes in both input bits, so a timer B that counts timer A sets no alarm of
    // its own here. Its next underflow is worked out in timer A's handler, when a step is given.
    const uint8_t mode = crb(ctx) & (CIA_CR_START | CIA_CR_RUNMODE_ONESHOT | CIA_CRB_INMODE);
    if (mode == CIA_CR_START && (icr_mask(ctx) & CIA_IM_TB)) {
        ciat_next_underflow(ctx->tb);
    }

    ciacore_check_irq(ctx, t);
}

// An alarm may be served some cycles after it was due. Taking offset off gives the due clock: at
// CPU clock 1005 with offset 2 the underflow is handled as of 1003.
void ciacore_timer_a_alarm(uint32_t offset, void *data)
{
    cia_context_t *ctx = (cia_context_t *)data;
    ciacore_timer_a_handler(ctx, *ctx->clk_ptr - offset);
}

void ciacore_timer_b_alarm(uint32_t offset, void *data)
{
    cia_context_t *ctx = (cia_context_t *)data;
    ciacore_timer_b_handler(ctx, *ctx->clk_ptr - offset);
}

// With PBON in its control register a timer's output replaces PB6 (timer A) or PB7 (B):
// its toggle, or in pulse mode its underflow bit.
static uint8_t ciacore_merge_timer_output(cia_context_t *ctx, int id, uint8_t value, uint32_t c)
{
    const uint8_t cr = ciacore_cr(ctx, id);

    if (!(cr & CIA_CR_PBON)) {
        return value;
    }
    // The timer must stand at c before its toggle or underflow bit is looked at, since it may have
    // run without an alarm until now. A timer without PBON is left alone and does not change the
    // port value.
    ciacore_update_timer(ctx, id, c);
    const bool high = (cr & CIA_CR_OUTMODE_TOGGLE) ? *ciacore_toggle(ctx, id) != 0
                                                   : (ciacore_timer(ctx, id)->state & TS_UNDERFLOW) != 0;
    const uint8_t bit = id == CIA_TIMER_A ? 0x40 : 0x80;
    return (uint8_t)(high ? (value | bit) : (value & ~bit));
}

static uint8_t ciacore_merge_timer_outputs(cia_context_t *ctx, uint8_t value, uint32_t c)
{
    value = ciacore_merge_timer_output(ctx, CIA_TIMER_A, value, c);
    return ciacore_merge_timer_output(ctx, CIA_TIMER_B, value, c);
}

/* ------------------------------------------------------------------------- */
/* Time of day */

static int bcd_to_int(uint8_t b)
{
    return (b >> 4) * 10 + (b & 0x0f);
}

static uint8_t int_to_bcd(int v)
{
    return (uint8_t)(((v / 10) << 4) | (v % 10));
}

// The alarm comparison that follows every TOD change.
static void ciacore_check_tod_alarm(cia_context_t *ctx)
{
    // The comparison needs the tenths, seconds, minutes and hours to lie next to each other in
    // regs, in the order of tod_alarm_time. A stopped clock gives no match, even when the times
    // are equal.
    if (!ctx->tod_stopped && memcmp(ctx->tod_alarm_time, ctx->regs + CIA_TOD_TEN, 4) == 0) {
        ctx->irqflags |= CIA_IM_TOD;
        // This raises the line at the current clock without ciacore_check_irq, so an ICR read one
        // clock earlier does not hold the interrupt back.
        if (icr_mask(ctx) & CIA_IM_TOD) {
            ctx->irqflags |= CIA_IM_SET;
            ciacore_raise_line(ctx, *ctx->clk_ptr);
        }
    }
}

void ciacore_tod_alarm(uint32_t offset, void *data)
{
    cia_context_t *ctx = (cia_context_t *)data;
    (void)offset;

    // The tick goes on while the clock is stopped. A restarted clock therefore advances at the
    // next tick already under way, not a full period after the store that started it.
    ctx->tod_next_tick = *ctx->clk_ptr + ctx->tod_ticks;
    alarm_set(ctx->tod_alarm, ctx->tod_next_tick);

    if (ctx->tod_stopped) {
        return;
    }

    // The carry runs from tenths to seconds, minutes and hours, and a field moves only when the
    // one below it wraps to 0. The registers are BCD, so they are counted as integers and turned
    // back: 0x59 seconds become 59, then 0.
    int v = (bcd_to_int(ctx->regs[CIA_TOD_TEN]) + 1) % 10;
    ctx->regs[CIA_TOD_TEN] = int_to_bcd(v);
    if (v == 0) {
        v = (bcd_to_int(ctx->regs[CIA_TOD_SEC]) + 1) % 60;
        ctx->regs[CIA_TOD_SEC] = int_to_bcd(v);
        if (v == 0) {
            v = (bcd_to_int(ctx->regs[CIA_TOD_MIN]) + 1) % 60;
            ctx->regs[CIA_TOD_MIN] = int_to_bcd(v);
            if (v == 0) {
                // Bit 7 is the PM flag and the low five bits are the hour in BCD, from 1 to 12.
                // The half of the day changes on the way from 11 to 12: 0x11 becomes 0x92, and an
                // hour later 0x81.
                uint8_t pm = ctx->regs[CIA_TOD_HR] & 0x80;
                uint8_t hr = ctx->regs[CIA_TOD_HR] & 0x1f;
                if (hr == 0x11) {
                    hr = 0x12;
                    pm ^= 0x80;
                } else if (hr == 0x12) {
                    hr = 0x01;
                } else if (hr == 0x09) {
                    hr = 0x10;
                } else {
                    hr = (uint8_t)((hr + 1) & 0x1f);
                }
                ctx->regs[CIA_TOD_HR] = (uint8_t)(hr | pm);
            }
        }
    }
    ciacore_check_tod_alarm(ctx);
}

/* ------------------------------------------------------------------------- */
/* Life cycle */

void ciacore_hook_nothing(cia_context_t *) {}
// These stand in for hooks a machine has no use for. Apart from the three pre_ hooks, the core
// calls its hooks without a null test, so the entries must point to a function.
void ciacore_hook_nothing_clock(cia_context_t *, uint32_t) {}
void ciacore_hook_nothing_port(cia_context_t *, uint32_t, uint8_t) {}
void ciacore_hook_nothing_byte(cia_context_t *, uint8_t) {}

void ciacore_setup_context(cia_context_t *ctx)
{
    // The log is opened in ciacore_init; until then messages go to LOG_ERR.
    ctx->log = LOG_ERR;
    ctx->read_clk = 0;
    ctx->read_offset = 0;
    ctx->last_read = 0;
}

void ciacore_init(cia_context_t *ctx, alarm_context_t *alarm_context,
                  interrupt_status_t *int_status, clk_guard_t *clk_guard)
{
    char *name;

    // The caller must have set myname and clk_ptr before this. The alarms are made before
    // ciat_init, which takes each timer's alarm, and ciacore_reset must follow to bring the
    // registers to their start values and enable the chip.
    ctx->ta = (ciat_t *)lib_calloc(1, sizeof(ciat_t));
    ctx->tb = (ciat_t *)lib_calloc(1, sizeof(ciat_t));
    ciat_init_table();

    ctx->log = log_open(ctx->myname);

    name = string_format("%s_TA", ctx->myname);
    ctx->ta_alarm = alarm_new(alarm_context, name, ciacore_timer_a_alarm, ctx);
    lib_free(name);
    name = string_format("%s_TB", ctx->myname);
    ctx->tb_alarm = alarm_new(alarm_context, name, ciacore_timer_b_alarm, ctx);
    lib_free(name);
    name = string_format("%s_TOD", ctx->myname);
    ctx->tod_alarm = alarm_new(alarm_context, name, ciacore_tod_alarm, ctx);
    lib_free(name);

    ctx->int_num = interrupt_status_add_source(int_status, ctx->myname);

    clk_guard_add_callback(clk_guard, ciacore_clk_overflow, ctx);

    ciat_init(ctx->ta, *ctx->clk_ptr, ctx->ta_alarm);
    ciat_init(ctx->tb, *ctx->clk_ptr, ctx->tb_alarm);
}

void ciacore_reset(cia_context_t *ctx)
{
    uint32_t clk = *ctx->clk_ptr;

    // The period is set before the first tick is scheduled from it below. A reset_hook that
    // changes tod_ticks comes later, so its value counts from the second tick on.
    ctx->tod_ticks = 100000;
    memset(ctx->regs, 0, sizeof(ctx->regs));
    // Clock 0 stands for no ICR read; the snapshot writer tests for it.
    ctx->icr_read_clk = 0;
    ctx->read_clk = 0;
    ctx->shift_count = 0;
    ciat_reset(ctx->ta, clk);
    ciat_reset(ctx->tb, clk);
    memset(ctx->tod_alarm_time, 0, sizeof(ctx->tod_alarm_time));
    memset(ctx->tod_latch, 0, sizeof(ctx->tod_latch));
    ctx->tod_latched = 0;
    // The clock stands still at hour 1 until the CPU writes the tenths.
    ctx->tod_stopped = 1;
    ctx->regs[CIA_TOD_HR] = 1;
    ctx->sdr_pending = 0;
    ctx->tod_next_tick = clk + ctx->tod_ticks;
    alarm_set(ctx->tod_alarm, ctx->tod_next_tick);
    ctx->irqflags = 0;
    ctx->hooks.set_int_line(ctx, 0, clk);
    ctx->irq_line = 0;
    // With both direction registers at 0 the ports put out 0 | ~0 = 0xff. Starting from that
    // value, a store that leaves the output at 0xff does not call the port hook.
    ctx->old_pa = 0xff;
    ctx->old_pb = 0xff;
    ctx->hooks.reset_hook(ctx);
    ctx->enabled = 1;
}

// Takes the chip out of use until the next ciacore_reset: no alarm of its own stays set, and
// ciacore_clk_overflow leaves it alone.
void ciacore_disable(cia_context_t *ctx)
{
    alarm_unset(ctx->ta_alarm);
    alarm_unset(ctx->tb_alarm);
    alarm_unset(ctx->tod_alarm);
    ctx->enabled = 0;
}

void ciacore_shutdown(cia_context_t *ctx)
{
    // The context owns its private data, both timers and its name. It is freed last, because the
    // other pointers are read from it, and the caller must not use ctx afterwards.
    lib_free(ctx->prv);
    lib_free(ctx->ta);
    lib_free(ctx->tb);
    lib_free(ctx->myname);
    lib_free(ctx);
}

void ciacore_clk_overflow(uint32_t amount, void *data)
{
    cia_context_t *ctx = (cia_context_t *)data;

    // The clock has already been brought back when this runs, so adding amount gives the old time.
    // With the clock moved from 1500 to 500, the timers are first run to 1500 and then shifted by
    // 1000.
    if (!ctx->enabled) {
        return;
    }
    // Alarms and interrupt clocks are still in the old time base here; the alarm context
    // is moved after every module's callback.
    ciacore_update_ta(ctx, *ctx->clk_ptr + amount);
    ciacore_update_tb(ctx, *ctx->clk_ptr + amount);
    ciat_prevent_clock_overflow(ctx->ta, amount);
    ciat_prevent_clock_overflow(ctx->tb, amount);
    ctx->icr_read_clk = readclock_rebase(ctx->icr_read_clk, amount);
    ctx->read_clk = readclock_rebase(ctx->read_clk, amount);
    // Clock 0 means that no tick is scheduled, and subtracting from it would wrap round.
    if (ctx->tod_next_tick != 0) {
        ctx->tod_next_tick -= amount;
    }
}

/* ------------------------------------------------------------------------- */
/* Accesses */

// A store to a timer's latch low byte: a counter being loaded in this step takes it too.
static inline void ciacore_store_latch_lo(ciat_t *t, uint8_t byte)
{
    t->latch = (uint16_t)((t->latch & 0xff00) | byte);
    if (t->state & TS_LOAD_NOW) {
        t->counter = (uint16_t)((t->counter & 0xff00) | byte);
    }
    // The new latch may change when the timer runs out, so the next underflow is worked out again.
    // A running counter is not touched: a latch of 0x1234 with byte 0x56 becomes 0x1256 and counts
    // from the next load.
    ciat_next_underflow(t);
}

// A store to a timer's latch high byte: a stopped timer (or one being loaded) loads it.
static inline void ciacore_store_latch_hi(ciat_t *t, uint8_t byte)
{
    t->latch = (uint16_t)((t->latch & 0x00ff) | (byte << 8));
    if ((t->state & TS_LOAD_NOW) || !(t->state & TS_RUN)) {
        t->counter = t->latch;
    }
    ciat_next_underflow(t);
}

// A control-register store at clock s. The start, one-shot and force-load bits go into
// the timer's state, which counts clock cycles unless the input bits say otherwise: CNT
// edges are not emulated, and timer B counting timer A gets its steps from timer A's alarm.
static void ciacore_store_cr(cia_context_t *ctx, int id, uint8_t byte, uint32_t s)
{
    ciat_t *t = ciacore_timer(ctx, id);
    const bool counts_ta = id == CIA_TIMER_B && (byte & CIA_CRB_INMODE_TA);

    // The toggle output goes high when the start bit changes from 0 to 1. Writing the bit again
    // while it is already set leaves the toggle as it is.
    if ((byte & CIA_CR_START) && !(ciacore_cr(ctx, id) & CIA_CR_START)) {
        *ciacore_toggle(ctx, id) = 1;
    }
    // The timers are run to s under the old control bits before these change; otherwise the cycles
    // already past would be counted by the new rules.
    ciacore_update_ta(ctx, s);
    if (id == CIA_TIMER_B) {
        ciacore_update_tb(ctx, s);
    }
    // Timer A may have been running without an alarm, since its underflows had no immediate
    // effect. Now timer B needs them, so the alarm is set again.
    if (counts_ta) {
        ciat_next_underflow(ctx->ta);
    }
    // Just the bits that the control register governs are cleared and rebuilt. The others describe
    // loads and underflows still in progress and must outlive the store.
    uint16_t st = t->state & (uint16_t)~(TS_RUN | TS_ONE_SHOT | TS_FORCE_LOAD | TS_PHI2);
    if (byte & CIA_CR_START) {
        st |= TS_RUN;
    }
    if (byte & CIA_CR_RUNMODE_ONESHOT) {
        st |= TS_ONE_SHOT;
    }
    if (byte & CIA_CR_FORCE_LOAD) {
        st |= TS_FORCE_LOAD;
    }
    if (!counts_ta && !(byte & CIA_CRA_INMODE_CNT)) {  // the same bit as CIA_CRB_INMODE_CNT
        st |= TS_PHI2;
    }
    t->state = st;
    ciat_next_underflow(t);
    // Force load acts once and is not kept, so it reads back as 0. A store of 0x11 starts and
    // loads the timer, and leaves 0x01 in the register.
    ctx->regs[CIA_CRA + id] = byte & (uint8_t)~CIA_CR_FORCE_LOAD;
}

static void ciacore_store_internal(cia_context_t *ctx, uint16_t addr, uint8_t byte)
{
    // For the first of the two stores of a read-modify-write instruction, chipbus_store has
    // already taken one off the clock, so s is one cycle earlier again.
    const uint32_t s = *ctx->clk_ptr - 1;
    const int r = addr & 0x0f;
    uint8_t value;

    switch (r) {
    case CIA_PRA:
    case CIA_DDRA:
        ctx->regs[r] = byte;
        // A line whose direction bit is 0 is an input and counts as high. With PRA 0x0f and DDRA
        // 0x3c the output is 0x0f | 0xc3 = 0xcf. The hook is called when this result changes, not
        // at every store.
        value = (uint8_t)(ctx->regs[CIA_PRA] | ~ctx->regs[CIA_DDRA]);
        if (value != ctx->old_pa) {
            ctx->hooks.port_a_store(ctx, *ctx->clk_ptr, value);
            ctx->old_pa = value;
        }
        break;

    case CIA_PRB:
    case CIA_DDRB:
        ctx->regs[r] = byte;
        value = (uint8_t)(ctx->regs[CIA_PRB] | ~ctx->regs[CIA_DDRB]);
        value = ciacore_merge_timer_outputs(ctx, value, s);
        if (value != ctx->old_pb) {
            ctx->hooks.port_b_store(ctx, *ctx->clk_ptr, value);
            ctx->old_pb = value;
        }
        // The pulse on PC belongs to the data register; a store to the direction register gives
        // none.
        if (r == CIA_PRB) {
            ctx->hooks.pc_pulse(ctx, s);
        }
        break;

    case CIA_TAL:
    case CIA_TAH:
    case CIA_TBL:
    case CIA_TBH: {
        // The four registers lie in the order low A, high A, low B, high B from an even address.
        // Halving the distance gives the timer, and bit 0 picks the high byte.
        const int id = (r - CIA_TAL) >> 1;
        // The timer is run to s first, so that reloads before this store still use the old latch.
        ciacore_update_timer(ctx, id, s);
        if (r & 1) {
            ciacore_store_latch_hi(ciacore_timer(ctx, id), byte);
        } else {
            ciacore_store_latch_lo(ciacore_timer(ctx, id), byte);
        }
        break;
    }

    case CIA_TOD_TEN:
    case CIA_TOD_SEC:
    case CIA_TOD_MIN:
    case CIA_TOD_HR:
        if (r == CIA_TOD_HR) {
            // The PM flag and the five hour bits are kept. Setting the clock to hour 12 flips the
            // flag, so 0x12 is held as 0x92; an alarm time is taken as written.
            byte &= 0x9f;
            if ((byte & 0x1f) == 0x12 && !(crb(ctx) & CIA_CRB_ALARM)) {
                byte ^= 0x80;
            }
        }
        if (crb(ctx) & CIA_CRB_ALARM) {
            ctx->tod_alarm_time[r - CIA_TOD_TEN] = byte;
        } else {
            // Writing the hours stops the clock and writing the tenths starts it. A program that
            // sets hours, minutes, seconds and tenths in this order thus has no carry between its
            // stores.
            if (r == CIA_TOD_TEN) {
                ctx->tod_stopped = 0;
            }
            if (r == CIA_TOD_HR) {
                ctx->tod_stopped = 1;
            }
            ctx->regs[r] = byte;
        }
        ciacore_check_tod_alarm(ctx);
        break;

    case CIA_SDR:
        ctx->regs[CIA_SDR] = byte;
        if (cra(ctx) & CIA_CRA_SPMODE_OUT) {
            ctx->sdr_pending = 1;
            // The byte starts to shift at the next underflow of timer A, so timer A needs its
            // alarm from here on. A second store before that underflow replaces the waiting byte.
            ciacore_update_ta(ctx, s);
            ciat_next_underflow(ctx->ta);
        }
        break;

    case CIA_ICR:
        // Underflows up to s are judged by the old mask, so the timers are brought up to date
        // before the mask changes.
        ciacore_update_ta(ctx, s);
        ciacore_update_tb(ctx, s);
        // Bit 7 chooses between setting and clearing the mask bits that are 1 in the rest of the
        // byte. From mask 0x01, a store of 0x82 gives 0x03, and then 0x01 gives 0x02.
        if (byte & 0x80) {
            ctx->regs[CIA_ICR] |= byte & 0x7f;
        } else {
            ctx->regs[CIA_ICR] &= (uint8_t)~(byte & 0x7f);
        }
        // A flag that was already up raises the interrupt as soon as its mask bit is set. Since s
        // is the clock less one, the check is made for the current clock.
        if (ctx->irqflags & icr_mask(ctx) & 0x7f) {
            ciacore_check_irq(ctx, s + 1);
        }
        // An enabled timer must have an alarm again. When a mask bit is cleared the alarm stays,
        // and the handler drops it at the next underflow if nothing else needs it.
        if (icr_mask(ctx) & CIA_IM_TA) {
            ciat_next_underflow(ctx->ta);
        }
        if (icr_mask(ctx) & CIA_IM_TB) {
            ciat_next_underflow(ctx->tb);
        }
        break;

    case CIA_CRA:
    case CIA_CRB:
        ciacore_store_cr(ctx, r - CIA_CRA, byte, s);
        break;
    }
}

void ciacore_store(cia_context_t *ctx, uint16_t addr, uint8_t byte)
{
    // The hook runs once per CPU store, even when a read-modify-write makes two stores to the chip
    // below.
    if (ctx->hooks.pre_store_hook) {
        ctx->hooks.pre_store_hook();
    }
    // The CPU takes its read-modify-write flag down itself.
    chipbus_store(ctx, addr, byte, false, ciacore_store_internal);
}

static uint8_t ciacore_read_tod(cia_context_t *ctx, int r, bool peek)
{
    // The monitor sees the running time and leaves the latch as it is.
    if (peek) {
        return ctx->regs[r];
    }
    // While nothing is latched the copy follows the clock. Reading the hours freezes it until the
    // tenths are read, so a time read in that order is consistent. The tenths still come from the
    // frozen copy, since the release affects the next read.
    if (!ctx->tod_latched) {
        memcpy(ctx->tod_latch, ctx->regs + CIA_TOD_TEN, 4);
    }
    if (r == CIA_TOD_TEN) {
        ctx->tod_latched = 0;
    }
    if (r == CIA_TOD_HR) {
        ctx->tod_latched = 1;
    }
    return ctx->tod_latch[r - CIA_TOD_TEN];
}

// Registers that read the same way for the CPU and the monitor, at clock t.
static uint8_t ciacore_read_common(cia_context_t *ctx, int r, uint32_t t)
{
    switch (r) {
    case CIA_PRA:
        return ctx->hooks.port_a_read(ctx);
    case CIA_DDRA:
    case CIA_DDRB:
        return ctx->regs[r];
    case CIA_TAL:
    case CIA_TAH:
    case CIA_TBL:
    case CIA_TBH: {
        const int id = (r - CIA_TAL) >> 1;
        ciacore_update_timer(ctx, id, t);
        const uint16_t counter = ciacore_timer(ctx, id)->counter;
        return (uint8_t)((r & 1) ? counter >> 8 : counter & 0xff);
    }
    case CIA_SDR:
        // The hook runs before the register is fetched, so it can still put a new byte there.
        ctx->hooks.sdr_read_hook(ctx);
        return ctx->regs[CIA_SDR];
    case CIA_CRA:
    case CIA_CRB: {
        const int id = r - CIA_CRA;
        ciacore_update_timer(ctx, id, t);
        // The start bit comes from the timer's state and not from the stored register, because a
        // one-shot timer stops by itself. This needs TS_RUN to be the same bit as CIA_CR_START.
        return (uint8_t)((ciacore_cr(ctx, id) & ~CIA_CR_START) | (ciacore_timer(ctx, id)->state & TS_RUN));
    }
    }
    return 0xff;
}

uint8_t ciacore_read(cia_context_t *ctx, uint16_t addr)
{
    const int r = addr & 0x0f;
    uint8_t value;

    if (ctx->hooks.pre_read_hook) {
        ctx->hooks.pre_read_hook();
    }
    const uint32_t t = chipbus_read_clock(ctx);

    switch (r) {
    case CIA_PRB:
        value = ctx->hooks.port_b_read(ctx);
        ctx->hooks.pc_pulse(ctx, t);
        value = ciacore_merge_timer_outputs(ctx, value, t);
        break;
    case CIA_TOD_TEN:
    case CIA_TOD_SEC:
    case CIA_TOD_MIN:
    case CIA_TOD_HR:
        value = ciacore_read_tod(ctx, r, false);
        break;
    case CIA_ICR:
        // The read clock is recorded before the timers are updated, because their handlers compare
        // it with the clock of the underflow to decide whether the flag or the interrupt is lost.
        ctx->icr_read_clk = t;
        ciacore_update_ta(ctx, t);
        ciacore_update_tb(ctx, t);
        ctx->hooks.icr_read_hook(ctx);
        // Reading clears the flags, so an underflow can interrupt again. Timer A may have given up
        // its alarm while CIA_IM_SET was up.
        ciat_next_underflow(ctx->ta);
        ciat_next_underflow(ctx->tb);
        value = (uint8_t)ctx->irqflags;
        ctx->irqflags = 0;
        // The line falls at t + 1, the clock at which an underflow at t would have raised it.
        ctx->hooks.set_int_line(ctx, 0, t + 1);
        ctx->irq_line = 0;
        break;
    default:
        value = ciacore_read_common(ctx, r, t);
        break;
    }
    // Kept for chipbus_store, which writes this value first in a read-modify-write.
    ctx->last_read = value;
    return value;
}

uint8_t ciacore_peek(cia_context_t *ctx, uint16_t addr)
{
    // A peek does bring timers up to date, but it clears no flags, gives no PC pulse, and leaves
    // the read clock and last_read alone, so the program does not notice it.
    const int r = addr & 0x0f;
    const uint32_t c = *ctx->clk_ptr;

    if (ctx->hooks.pre_peek_hook) {
        ctx->hooks.pre_peek_hook();
    }

    switch (r) {
    case CIA_PRB:
        return ciacore_merge_timer_outputs(ctx, ctx->hooks.port_b_read(ctx), c);
    case CIA_TOD_TEN:
    case CIA_TOD_SEC:
    case CIA_TOD_MIN:
    case CIA_TOD_HR:
        return ciacore_read_tod(ctx, r, true);
    case CIA_ICR:
        ciacore_update_ta(ctx, c);
        ciacore_update_tb(ctx, c);
        ciat_next_underflow(ctx->ta);
        ciat_next_underflow(ctx->tb);
        return (uint8_t)ctx->irqflags;
    }
    return ciacore_read_common(ctx, r, c);
}

void ciacore_set_flag(cia_context_t *ctx)
{
    // The flag is set even when its interrupt is masked, so a program can poll for it or enable it
    // later.
    ctx->irqflags |= CIA_IM_FLG;
    if (icr_mask(ctx) & CIA_IM_FLG) {
        ctx->irqflags |= CIA_IM_SET;
        ciacore_raise_line(ctx, *ctx->clk_ptr);
    }
}

void ciacore_set_sdr(cia_context_t *ctx, uint8_t byte)
{
    // While the chip shifts out, an incoming byte is dropped. Otherwise it arrives whole, with no
    // timer involved, and sets the serial flag at once.
    if (cra(ctx) & CIA_CRA_SPMODE_OUT) {
        return;
    }
    ctx->regs[CIA_SDR] = byte;
    ctx->irqflags |= CIA_IM_SDR;
    if (icr_mask(ctx) & CIA_IM_SDR) {
        ctx->irqflags |= CIA_IM_SET;
        ciacore_raise_line(ctx, *ctx->clk_ptr);
    }
}

/* ------------------------------------------------------------------------- */
/* Snapshot */

int ciacore_snapshot_write_module(cia_context_t *ctx, snapshot_t *s)
{
    const uint32_t clk = *ctx->clk_ptr;
    snapshot_module_t *m;
    uint8_t timer_bits, icr_age;
    int rc = 0;

    // The timers must stand at clk before their counters, flags and toggles are saved.
    ciacore_update_ta(ctx, clk);
    ciacore_update_tb(ctx, clk);

    m = snapshot_module_create(s, ctx->myname, CIA_SNAP_MAJOR, CIA_SNAP_MINOR);
    if (m == NULL) {
        return -1;
    }

    timer_bits = (uint8_t)((ctx->ta_toggle ? 0x40 : 0) | (ctx->tb_toggle ? 0x80 : 0)
                           | ((ctx->ta->state & TS_UNDERFLOW) ? 0x04 : 0)
                           | ((ctx->tb->state & TS_UNDERFLOW) ? 0x08 : 0));
    icr_age = 0;
    // The last ICR read is saved as an age, where 0 means none or one too long ago. Three cycles
    // back gives 0x83, and the limit of 120 gives 0xf8, so the sum stays within a byte.
    if (ctx->icr_read_clk != 0 && clk - ctx->icr_read_clk <= 120) {
        icr_age = (uint8_t)(0x80 + (clk - ctx->icr_read_clk));
    }

    uint8_t flags = ciacore_peek(ctx, CIA_ICR);

    rc |= snapshot_module_write_byte(m, ctx->regs[CIA_PRA]);
    rc |= snapshot_module_write_byte(m, ctx->regs[CIA_PRB]);
    rc |= snapshot_module_write_byte(m, ctx->regs[CIA_DDRA]);
    rc |= snapshot_module_write_byte(m, ctx->regs[CIA_DDRB]);
    rc |= snapshot_module_write_word(m, ctx->ta->counter);
    rc |= snapshot_module_write_word(m, ctx->tb->counter);
    // One block holds the four time registers, the serial register, the interrupt mask and both
    // control registers.
    rc |= snapshot_module_write_byte_array(m, ctx->regs + CIA_TOD_TEN, 8);
    rc |= snapshot_module_write_word(m, ctx->ta->latch);
    rc |= snapshot_module_write_word(m, ctx->tb->latch);
    rc |= snapshot_module_write_byte(m, flags);
    rc |= snapshot_module_write_byte(m, timer_bits);
    rc |= snapshot_module_write_byte(m, (uint8_t)ctx->shift_count);
    rc |= snapshot_module_write_byte_array(m, ctx->tod_alarm_time, 4);
    rc |= snapshot_module_write_byte(m, icr_age);
    rc |= snapshot_module_write_byte(m, (uint8_t)((ctx->tod_latched ? 0x01 : 0)
                                                  | (ctx->tod_stopped ? 0x02 : 0)));
    rc |= snapshot_module_write_byte_array(m, ctx->tod_latch, 4);
    // The tick is stored as a distance from the current clock, so it can be restored at a
    // different clock.
    rc |= snapshot_module_write_dword(m, ctx->tod_next_tick - clk);
    rc |= ciat_save(ctx->ta, m, 0x0102);
    rc |= ciat_save(ctx->tb, m, 0x0102);
    rc |= snapshot_module_write_byte(m, ctx->shift_byte);
    rc |= snapshot_module_write_byte(m, (uint8_t)ctx->sdr_pending);
    rc |= snapshot_module_write_byte(m, ctx->irq_line);

    return chipsnap_close_written(m, rc);
}

namespace {

// Everything the module holds, read completely before the chip is touched.
struct cia_snapshot_data {
    uint8_t ora, orb, ddra, ddrb;
    uint16_t ta_counter, tb_counter;
    // Registers 8 to 15 in chip order; CIA_CRA - 8 and CIA_CRB - 8 index the control registers in
    // it.
    uint8_t regs8_15[8];
    uint16_t ta_latch, tb_latch;
    uint8_t irqflags;
    uint8_t timer_bits;
    uint8_t shift_count;
    uint8_t tod_alarm_time[4];
    uint8_t icr_age;
    uint8_t tod_bits;
    uint8_t tod_latch[4];
    // Cycles from the moment of saving, not a clock value.
    uint32_t tod_next_tick;
    uint16_t ta_state, tb_state;
    uint8_t shift_byte, sdr_pending;
    bool have_shift;
    uint8_t irq_line;
    bool have_line;
};

} // namespace

static int ciacore_snapshot_parse(snapshot_module_t *m, int vcode, cia_snapshot_data *d)
{
    // The order must be that of ciacore_snapshot_write_module. The chain stops at the first field
    // that cannot be read, and the caller then throws the whole copy away.
    if (snapshot_module_read_byte(m, &d->ora) < 0
        || snapshot_module_read_byte(m, &d->orb) < 0
        || snapshot_module_read_byte(m, &d->ddra) < 0
        || snapshot_module_read_byte(m, &d->ddrb) < 0
        || snapshot_module_read_word(m, &d->ta_counter) < 0
        || snapshot_module_read_word(m, &d->tb_counter) < 0
        || snapshot_module_read_byte_array(m, d->regs8_15, 8) < 0
        || snapshot_module_read_word(m, &d->ta_latch) < 0
        || snapshot_module_read_word(m, &d->tb_latch) < 0
        || snapshot_module_read_byte(m, &d->irqflags) < 0
        || snapshot_module_read_byte(m, &d->timer_bits) < 0
        || snapshot_module_read_byte(m, &d->shift_count) < 0
        || snapshot_module_read_byte_array(m, d->tod_alarm_time, 4) < 0
        || snapshot_module_read_byte(m, &d->icr_age) < 0
        || snapshot_module_read_byte(m, &d->tod_bits) < 0
        || snapshot_module_read_byte_array(m, d->tod_latch, 4) < 0
        || snapshot_module_read_dword(m, &d->tod_next_tick) < 0
        || ciat_read_state(m, vcode, d->regs8_15[CIA_CRA - 8], &d->ta_state) < 0
        || ciat_read_state(m, vcode, d->regs8_15[CIA_CRB - 8], &d->tb_state) < 0) {
        return -1;
    }
    d->have_shift = false;
    if (vcode >= 0x0102) {
        if (snapshot_module_read_byte(m, &d->shift_byte) < 0
            || snapshot_module_read_byte(m, &d->sdr_pending) < 0) {
            return -1;
        }
        d->have_shift = true;
    }
    // The line level is the last field and may be absent: a failed read is not an error here, and
    // the caller then derives the level from the stored ICR byte.
    d->have_line = snapshot_module_read_byte(m, &d->irq_line) == 0;
    return 0;
}

int ciacore_snapshot_read_module(cia_context_t *ctx, snapshot_t *s)
{
    uint8_t vmajor, vminor;
    snapshot_module_t *m;
    cia_snapshot_data d;

    m = snapshot_module_open(s, ctx->myname, &vmajor, &vminor);
    if (m == NULL) {
        return -1;
    }
    if (chipsnap_check_version(m, ctx->log, vmajor, vminor, CIA_SNAP_MAJOR, CIA_SNAP_MINOR) < 0) {
        return -1;
    }
    // Major and minor are packed into one number that can be compared: version 1.2 gives 0x0102.
    const int vcode = vmajor * 256 + vminor;

    // Read into a copy first: a short module leaves the chip as it was.
    memset(&d, 0, sizeof(d));
    if (ciacore_snapshot_parse(m, vcode, &d) < 0) {
        return chipsnap_refuse(m, ctx->log, ctx->myname);
    }
    if (snapshot_module_close(m) < 0) {
        return -1;
    }

    const uint32_t clk = *ctx->clk_ptr;

    // The reset gives the fields that the module lacks a known value. It also sets the time-of-day
    // alarm, so the alarms are taken down again below until the saved clocks are in place.
    ciacore_reset(ctx);
    ctx->ta->state = (uint16_t)((ctx->ta->state & ~(TS_RUN | TS_ONE_SHOT | TS_FORCE_LOAD)) | TS_PHI2);
    ctx->tb->state = (uint16_t)((ctx->tb->state & ~(TS_RUN | TS_ONE_SHOT | TS_FORCE_LOAD)) | TS_PHI2);
    alarm_unset(ctx->ta_alarm);
    alarm_unset(ctx->tb_alarm);
    alarm_unset(ctx->tod_alarm);

    ctx->regs[CIA_PRA] = d.ora;
    ctx->regs[CIA_PRB] = d.orb;
    ctx->regs[CIA_DDRA] = d.ddra;
    ctx->regs[CIA_DDRB] = d.ddrb;

    uint8_t value = (uint8_t)(d.ora | ~d.ddra);
    // The old value is made the complement of the new one, so that the undump hook finds a change
    // in all eight lines and passes on the full port state.
    ctx->old_pa = (uint8_t)~value;
    ctx->hooks.port_a_undump(ctx, clk, value);
    ctx->old_pa = value;

    value = (uint8_t)(d.orb | ~d.ddrb);
    ctx->old_pb = (uint8_t)~value;
    ctx->hooks.port_b_undump(ctx, clk, value);
    ctx->old_pb = value;

    memcpy(ctx->regs + CIA_TOD_TEN, d.regs8_15, 8);
    ctx->irqflags = d.irqflags;
    ctx->ta_toggle = (d.timer_bits & 0x40) ? 1 : 0;
    ctx->tb_toggle = (d.timer_bits & 0x80) ? 1 : 0;
    ctx->shift_count = d.shift_count;
    memcpy(ctx->tod_alarm_time, d.tod_alarm_time, 4);
    // The reverse of the age in the writer: 0x83 gives clk - 3, and 0 stays the mark for no read.
    ctx->icr_read_clk = d.icr_age == 0 ? 0 : clk - (uint32_t)(d.icr_age - 0x80);
    ctx->tod_stopped = (d.tod_bits & 0x02) ? 1 : 0;
    ctx->tod_latched = (d.tod_bits & 0x01) ? 1 : 0;
    memcpy(ctx->tod_latch, d.tod_latch, 4);
    ctx->tod_next_tick = d.tod_next_tick + clk;
    alarm_set(ctx->tod_alarm, ctx->tod_next_tick);

    // The timers are restored last of the counting parts, at clock clk, with the counter, latch
    // and state from the module.
    ciat_restore(ctx->ta, clk, d.ta_counter, d.ta_latch, d.ta_state);
    ciat_restore(ctx->tb, clk, d.tb_counter, d.tb_latch, d.tb_state);

    if (d.have_shift) {
        ctx->shift_byte = d.shift_byte;
        ctx->sdr_pending = d.sdr_pending;
    }
    if (d.have_line) {
        ctx->irq_line = d.irq_line ? 1 : 0;
    } else {
        ctx->irq_line = (ctx->regs[CIA_ICR] & 0x80) ? 1 : 0;
    }

    // The hook is told the interrupt kind when the line was up, and 0 when it was down.
    ctx->hooks.restore_int_line(ctx, ctx->irq_line ? ctx->irq_kind : 0);
    return 0;
}
