// MOS 6522 VIA core, independent of any machine. Timers are not stepped: timer 1 is kept as
// the clock of its next underflow and its latch, timer 2 as the clock at which it reads
// 0xFFFF; counters are computed from the clock when read. Stores act at the CPU clock - 1.
// Not emulated: timer 2 pulse counting (ACR bit 5) and the shift register's modes.

#include "chips/viacore.h"
#include "chips/chipbus.h"
#include "chips/chipsnap.h"

#include <cstring>

#include "framework/lib.h"
#include "framework/snapshot.h"

// Computes ports, timers, handshake lines and interrupt flags from the clock and the register file
// whenever an access, an alarm or an input edge needs them. Alarms only raise the timer flags;
// counter values come from t1_reload, tal and t2_base, and PB7 is caught up by
// viacore_t1_evaluate. Changes to IFR or IER are passed on by viacore_update_irq. An alarm clock
// of 0 means that none is pending, so the clocks and the alarms must be changed together.
// viacore_init creates the alarms and the interrupt source that viacore_reset then uses.
#define VIA_SNAP_MAJOR 1
#define VIA_SNAP_MINOR 0

static inline uint8_t acr(const via_context_t *ctx)
{
    return ctx->regs[VIA_ACR];
}

static inline uint8_t pcr(const via_context_t *ctx)
{
    return ctx->regs[VIA_PCR];
}

// Reports the present level each time, changed or not: irq_kind while an enabled flag is set, else
// 0. Call it after changing ifr or ier.
static inline void viacore_update_irq(via_context_t *ctx)
{
    ctx->hooks.set_int_line(ctx, ctx->int_num, (ctx->ifr & ctx->ier & 0x7f) ? ctx->irq_kind : 0);
}

// The level is remembered so that viacore_signal can tell whether a handshake still holds CA2 low.
static inline void viacore_set_ca2(via_context_t *ctx, int level)
{
    ctx->ca2_state = level;
    ctx->hooks.ca2_output(ctx, level);
}

static inline void viacore_set_cb2(via_context_t *ctx, int level)
{
    ctx->cb2_state = level;
    ctx->hooks.cb2_output(ctx, level);
}

/* ------------------------------------------------------------------------- */
/* Timers */

static uint16_t viacore_t1_counter(const via_context_t *ctx, uint32_t c)
{
    // At t1_reload the counter reads 0xFFFF, then it runs down again from the latch, with a period
    // of latch + 2. With latch 5 and reload 107, clock 106 reads 0, 107 reads 0xFFFF, 108 reads 5,
    // 113 reads 0 and 114 reads 0xFFFF. This function changes nothing, so the reload clock may lie
    // in the past.
    uint32_t r = ctx->t1_reload;
    uint32_t l = (uint32_t)ctx->tal;

    if (c <= r) {
        return (uint16_t)(r - c - 1);
    }
    return (uint16_t)(l - ((c - r - 1) % (l + 2)));
}

// Latch 5 stored at s gives t2_base s + 8: s + 1 reads 5, s + 6 reads 0 and s + 7, the clock of
// the alarm, reads 0xFFFF. From there the cast lets it run on through 16 bits without a reload.
static uint16_t viacore_t2_counter(const via_context_t *ctx, uint32_t c)
{
    return (uint16_t)(ctx->t2_base - c - 2);
}

// Catches timer 1's PB7 state up to clock x and takes the latch again from registers 6/7.
static void viacore_t1_evaluate(via_context_t *ctx, uint32_t x)
{
    uint32_t r = ctx->t1_reload;
    uint32_t l = (uint32_t)ctx->tal;

    if (r < x) {
        // Number of underflows from r up to, but not including, x, which is (x - r) / (l + 2)
        // rounded up. With latch 5, r 100 and x 110 these are the ones at 100 and 107, so n is 2.
        uint32_t n = (l + (x - r) + 1) / (l + 2);
        // In one-shot mode PB7 goes high at the underflow that ends the pulse and stays there,
        // although the timer keeps wrapping and pb7_toggle keeps flipping. The mark takes out an
        // underflow that coincided with the last ACR store.
        if (!(acr(ctx) & 0x40)) {
            if ((int64_t)n - ctx->pb7_acr_mark > 1 || ctx->pb7_toggle == 0) {
                ctx->pb7_one_shot_high = 1;
                ctx->pb7_acr_mark = 0;
            }
        }
        ctx->pb7_toggle ^= (int)(n & 1);
        // Moves to the first underflow at or after x: for latch 5, r 100 and x 110 this is 116 - 2
        // = 114. If the result minus the period is x - 1, the timer underflowed one cycle ago,
        // which pb7_after_reload records.
        r = l + 1 + x - ((x - r - 1) % (l + 2));
        ctx->pb7_after_reload = (r - l - 1 == x) ? 1 : 0;
    } else {
        ctx->pb7_after_reload = 0;
    }
    // An underflow exactly at x is not in n, so it is kept apart and viacore_pb7_level adds it.
    ctx->pb7_at_underflow = (r == x) ? 1 : 0;
    ctx->t1_reload = r;
    // Done last, because the time up to x ran with the old latch. Stores to registers 6 and 7 rely
    // on this: they write the register, then evaluate, and the underflow already under way keeps
    // its clock.
    ctx->tal = ctx->regs[VIA_T1LL] | (ctx->regs[VIA_T1LH] << 8);
}

// Valid for the clock of the last viacore_t1_evaluate, so evaluate first.
static inline int viacore_pb7_level(const via_context_t *ctx)
{
    return (ctx->pb7_toggle ^ ctx->pb7_at_underflow) | ctx->pb7_one_shot_high;
}

void viacore_t1_alarm(uint32_t offset, void *data)
{
    via_context_t *ctx = (via_context_t *)data;
    (void)offset;

    // ACR bit 6 selects free running. The next alarm is counted from the previous alarm clock, not
    // from the present, so a late call does not shift the phase. In one-shot mode the counter goes
    // on but raises no further flag until T1CH is written.
    if (acr(ctx) & 0x40) {
        ctx->t1_alarm_clk += (uint32_t)ctx->tal + 2;
        alarm_set(ctx->t1_alarm, ctx->t1_alarm_clk);
    } else {
        alarm_unset(ctx->t1_alarm);
        ctx->t1_alarm_clk = 0;
    }
    ctx->ifr |= VIA_IM_T1;
    viacore_update_irq(ctx);
}

void viacore_t2_alarm(uint32_t offset, void *data)
{
    via_context_t *ctx = (via_context_t *)data;
    (void)offset;

    // Timer 2 raises its flag once per T2CH store; the counter itself runs on.
    alarm_unset(ctx->t2_alarm);
    ctx->t2_alarm_clk = 0;
    ctx->ifr |= VIA_IM_T2;
    viacore_update_irq(ctx);
}

// Alarms that are due within the current instruction run before the chip is looked at.
static void viacore_run_due_alarms(via_context_t *ctx)
{
    const uint32_t clk = *ctx->clk_ptr;

    // The zero test comes first, since 0 would otherwise count as a clock long past.
    if (ctx->t1_alarm_clk != 0 && ctx->t1_alarm_clk <= clk) {
        viacore_t1_alarm(clk - ctx->t1_alarm_clk, ctx);
    }
    if (ctx->t2_alarm_clk != 0 && ctx->t2_alarm_clk <= clk) {
        viacore_t2_alarm(clk - ctx->t2_alarm_clk, ctx);
    }
}

/* ------------------------------------------------------------------------- */
/* Life cycle */

void viacore_setup_context(via_context_t *ctx)
{
    ctx->read_clk = 0;
    ctx->read_offset = 0;
    ctx->last_read = 0;
    ctx->log = LOG_ERR;
    // Null means no alternative name, and viacore_snapshot_read_module skips it.
    ctx->my_module_name_alt1 = NULL;
    ctx->my_module_name_alt2 = NULL;
}

void viacore_init(via_context_t *ctx, alarm_context_t *alarm_context,
                  interrupt_status_t *int_status, clk_guard_t *clk_guard)
{
    char *name;

    // A log opened earlier is kept if the chip is initialised again.
    if (ctx->log == LOG_ERR) {
        ctx->log = log_open(ctx->my_module_name);
    }

    name = string_format("%sT1", ctx->myname);
    ctx->t1_alarm = alarm_new(alarm_context, name, viacore_t1_alarm, ctx);
    lib_free(name);
    name = string_format("%sT2", ctx->myname);
    ctx->t2_alarm = alarm_new(alarm_context, name, viacore_t2_alarm, ctx);
    lib_free(name);

    // Kept for viacore_hook_cpu_irq and its restore partner. The source number is what the line
    // hooks receive to tell this chip from others.
    ctx->int_status = int_status;
    ctx->int_num = interrupt_status_add_source(int_status, ctx->myname);

    clk_guard_add_callback(clk_guard, viacore_clk_overflow, ctx);
}

void viacore_reset(via_context_t *ctx)
{
    int i;

    for (i = 0; i < 4; i++) {
        ctx->regs[i] = 0;
    }
    // The timer registers start at 0xFF, in step with the latches set to 0xFFFF below. Register
    // 10, the shift register, falls between the loops and keeps its value.
    for (i = 4; i < 10; i++) {
        ctx->regs[i] = 0xff;
    }
    for (i = 11; i < 16; i++) {
        ctx->regs[i] = 0;
    }
    ctx->tal = 0xffff;
    ctx->t2l = 0xffff;
    ctx->ifr = 0;
    ctx->ier = 0;
    ctx->pb7_toggle = 0;
    ctx->pb7_at_underflow = 0;
    ctx->pb7_one_shot_high = 0;
    ctx->pb7_after_reload = 0;
    ctx->pb7_acr_mark = 0;
    // Both counters run from here, but with the alarm clocks at 0 neither raises a flag until its
    // high byte is written.
    ctx->t1_reload = *ctx->clk_ptr;
    ctx->t2_base = *ctx->clk_ptr;
    ctx->t1_alarm_clk = 0;
    ctx->t2_alarm_clk = 0;
    alarm_unset(ctx->t1_alarm);
    alarm_unset(ctx->t2_alarm);
    ctx->read_clk = 0;
    // Needs ifr and ier cleared above, so that the line is released.
    viacore_update_irq(ctx);
    ctx->old_pa = 0xff;
    ctx->old_pb = 0xff;
    viacore_set_ca2(ctx, 1);
    viacore_set_cb2(ctx, 1);
    if (ctx->hooks.reset_hook) {
        ctx->hooks.reset_hook(ctx);
    }
    ctx->enabled = 1;
}

// viacore_clk_overflow skips a disabled chip; viacore_reset enables it again and gives both timers
// new base clocks.
void viacore_disable(via_context_t *ctx)
{
    alarm_unset(ctx->t1_alarm);
    alarm_unset(ctx->t2_alarm);
    ctx->enabled = 0;
}

// Releases the context and its owned strings; ctx is invalid on return.
void viacore_shutdown(via_context_t *ctx)
{
    lib_free(ctx->prv);
    lib_free(ctx->myname);
    lib_free(ctx->my_module_name);
    lib_free(ctx->my_module_name_alt1);
    lib_free(ctx->my_module_name_alt2);
    lib_free(ctx);
}

void viacore_clk_overflow(uint32_t amount, void *data)
{
    via_context_t *ctx = (via_context_t *)data;
    const uint32_t clk = *ctx->clk_ptr;

    if (!ctx->enabled) {
        return;
    }
    // Bring timer 1 to the present first: a reload clock left in the past would not keep
    // its phase through the modulo-65536 rebase below.
    viacore_t1_evaluate(ctx, clk + amount);
    ctx->t1_reload -= amount;
    // The clock has already been reduced, so clk + amount is the old present. Only the low 16 bits
    // of the distance matter to the counter: a base 200 cycles in the past becomes 65336 cycles in
    // the future and reads the same.
    ctx->t2_base = clk + ((ctx->t2_base - (clk + amount)) & 0xffff);
    // An alarm clock of 0 must stay 0, or it would turn into a pending alarm.
    if (ctx->t1_alarm_clk != 0) {
        ctx->t1_alarm_clk -= amount;
    }
    if (ctx->t2_alarm_clk != 0) {
        ctx->t2_alarm_clk -= amount;
    }
    ctx->read_clk = readclock_rebase(ctx->read_clk, amount);
}

/* ------------------------------------------------------------------------- */
/* Accesses */

// Port A handshake of an ORA store or IRA read: clears the CA flags and drives CA2.
static void viacore_port_a_handshake(via_context_t *ctx)
{
    // In the independent input modes of CA2 (PCR bits 3-1 are 001 or 011) a port access leaves the
    // CA2 flag set; it then has to be cleared through IFR.
    if ((pcr(ctx) & 0x0a) == 0x02) {
        ctx->ifr &= ~VIA_IM_CA1;
    } else {
        ctx->ifr &= ~(VIA_IM_CA1 | VIA_IM_CA2);
    }
    // Modes 100 and 101 pull CA2 low. Pulse mode, 101, raises it again at once, so the hook sees
    // both edges. In mode 100 it stays low until viacore_signal gets the active CA1 edge.
    if ((pcr(ctx) & 0x0c) == 0x08) {
        viacore_set_ca2(ctx, 0);
        if ((pcr(ctx) & 0x0e) == 0x0a) {
            viacore_set_ca2(ctx, 1);
        }
    }
    // With both CA interrupts disabled, clearing their flags cannot change the line, so the hook
    // call is saved.
    if (ctx->ier & (VIA_IM_CA1 | VIA_IM_CA2)) {
        viacore_update_irq(ctx);
    }
}

static void viacore_clear_cb_flags(via_context_t *ctx)
{
    // The same independent-input rule for CB2, in PCR bits 7-5.
    if ((pcr(ctx) & 0xa0) == 0x20) {
        ctx->ifr &= ~VIA_IM_CB1;
    } else {
        ctx->ifr &= ~(VIA_IM_CB1 | VIA_IM_CB2);
    }
}

static void viacore_store_internal(via_context_t *ctx, uint16_t addr, uint8_t byte)
{
    const uint32_t s = *ctx->clk_ptr - 1;
    const int r = addr & 0x0f;
    uint8_t value;

    switch (r) {
    case VIA_PRB:
        viacore_clear_cb_flags(ctx);
        // Only a store to port B drives CB2; a read clears the flags but starts no handshake. Mode
        // 100 holds the line low and 101 pulses it.
        if ((pcr(ctx) & 0xc0) == 0x80) {
            viacore_set_cb2(ctx, 0);
            if ((pcr(ctx) & 0xe0) == 0xa0) {
                viacore_set_cb2(ctx, 1);
            }
        }
        if (ctx->ier & (VIA_IM_CB1 | VIA_IM_CB2)) {
            viacore_update_irq(ctx);
        }
        /* fall through */
    case VIA_DDRB:
        // Reached for both registers, with r still naming the one stored. The hook gets the new
        // pin value, inputs as 1, together with the previous one, so old_pb changes only after the
        // call.
        ctx->regs[r] = byte;
        value = (uint8_t)(ctx->regs[VIA_PRB] | ~ctx->regs[VIA_DDRB]);
        ctx->hooks.port_b_store(ctx, value, ctx->old_pb, r);
        ctx->old_pb = value;
        break;

    case VIA_PRA:
        viacore_port_a_handshake(ctx);
        /* fall through */
    case VIA_PRA_NHS:
        // Registers 1 and 15 are one output register, so both copies are kept equal. The hook is
        // told VIA_PRA for either address.
        ctx->regs[VIA_PRA_NHS] = byte;
        ctx->regs[VIA_PRA] = byte;
        value = (uint8_t)(ctx->regs[VIA_PRA] | ~ctx->regs[VIA_DDRA]);
        ctx->hooks.port_a_store(ctx, value, ctx->old_pa, VIA_PRA);
        ctx->old_pa = value;
        break;

    case VIA_DDRA:
        ctx->regs[VIA_DDRA] = byte;
        value = (uint8_t)(ctx->regs[VIA_PRA] | ~ctx->regs[VIA_DDRA]);
        ctx->hooks.port_a_store(ctx, value, ctx->old_pa, VIA_DDRA);
        ctx->old_pa = value;
        break;

    case VIA_T1CL:
    case VIA_T1LL:
        ctx->regs[VIA_T1LL] = byte;
        viacore_t1_evaluate(ctx, s);
        break;

    case VIA_T1LH:
        // Changes only the latch and acknowledges the interrupt. The count under way is not
        // restarted, unlike with T1CH.
        ctx->regs[VIA_T1LH] = byte;
        viacore_t1_evaluate(ctx, s);
        ctx->ifr &= ~VIA_IM_T1;
        viacore_update_irq(ctx);
        break;

    case VIA_T1CH:
        ctx->regs[VIA_T1LH] = byte;
        // Loads tal from the registers, which the restart below needs. With latch 5 stored at s,
        // the reload clock is s + 7: the counter reads 5 at s + 1 and underflows six cycles later.
        viacore_t1_evaluate(ctx, s);
        ctx->t1_reload = (uint32_t)ctx->tal + s + 2;
        ctx->t1_alarm_clk = ctx->t1_reload;
        alarm_set(ctx->t1_alarm, ctx->t1_alarm_clk);
        // PB7 starts low, and the underflow raises it.
        ctx->pb7_toggle = 0;
        ctx->pb7_one_shot_high = 0;
        ctx->ifr &= ~VIA_IM_T1;
        viacore_update_irq(ctx);
        break;

    case VIA_T2CL:
        // Reaches only the latch; the running counter and its alarm keep their clocks until T2CH
        // is written.
        ctx->regs[VIA_T2CL] = byte;
        ctx->t2l = ctx->regs[VIA_T2CL] | (ctx->regs[VIA_T2CH] << 8);
        ctx->hooks.t2_latch_store(ctx, byte);
        break;

    case VIA_T2CH:
        ctx->regs[VIA_T2CH] = byte;
        ctx->t2l = ctx->regs[VIA_T2CL] | (ctx->regs[VIA_T2CH] << 8);
        ctx->t2_base = (uint32_t)ctx->t2l + s + 3;
        ctx->t2_alarm_clk = (uint32_t)ctx->t2l + s + 2;
        alarm_set(ctx->t2_alarm, ctx->t2_alarm_clk);
        ctx->ifr &= ~VIA_IM_T2;
        viacore_update_irq(ctx);
        break;

    case VIA_SR:
        ctx->regs[VIA_SR] = byte;
        ctx->hooks.sr_store(ctx, byte);
        break;

    case VIA_ACR: {
        const uint8_t old = acr(ctx);
        // Must run before the register changes, so that the time up to s is counted in the old
        // mode.
        viacore_t1_evaluate(ctx, s);
        // Makes PB7 start high when timer output is switched on. viacore_pb7_level flips the
        // toggle on an underflow clock, so the toggle is set to the opposite of pb7_at_underflow.
        if (((old ^ byte) & 0x80) && (byte & 0x80)) {
            ctx->pb7_toggle = !ctx->pb7_at_underflow;
        }
        // On a change between one-shot and free running, an underflow that fell on the last ACR
        // store is folded into the toggle. pb7_one_shot_high changes only on entering free running
        // on an underflow clock or the cycle after: a nonzero latch sets it, a zero latch clears
        // it.
        if ((old ^ byte) & 0x40) {
            int v = ctx->pb7_acr_mark ^ ctx->pb7_toggle;
            if (!(byte & 0x40)) {
                ctx->pb7_toggle = v;
            } else if (!ctx->pb7_at_underflow && !ctx->pb7_after_reload) {
                ctx->pb7_toggle = v;
            } else if (ctx->tal != 0) {
                ctx->pb7_toggle = v;
                ctx->pb7_one_shot_high = 1;
            } else {
                ctx->pb7_one_shot_high = 0;
                ctx->pb7_toggle = v;
                if ((old & 0x80) && ctx->pb7_at_underflow && !ctx->pb7_after_reload) {
                    ctx->pb7_toggle = !ctx->pb7_toggle;
                }
            }
        }
        // Remembers whether this store fell on an underflow, for the next evaluation and the next
        // mode change.
        ctx->pb7_acr_mark = ctx->pb7_at_underflow;
        ctx->regs[VIA_ACR] = byte;
        ctx->hooks.acr_store(ctx, byte);
        break;
    }

    case VIA_PCR:
        // Only the manual low mode, 110, puts the line low; every other mode leaves it high. The
        // hook below runs before the register is written, so it can still compare with the old
        // PCR.
        viacore_set_ca2(ctx, (byte & 0x0e) == 0x0c ? 0 : 1);
        viacore_set_cb2(ctx, (byte & 0xe0) == 0xc0 ? 0 : 1);
        ctx->hooks.pcr_store(ctx, byte, r);
        ctx->regs[VIA_PCR] = byte;
        break;

    case VIA_IFR:
        // Writing a 1 clears that flag.
        ctx->ifr &= ~byte;
        viacore_update_irq(ctx);
        break;

    case VIA_IER:
        // Bit 7 chooses between setting and clearing the bits that are 1: 0xC0 enables bit 6, 0x40
        // disables it, and the other bits keep their state.
        if (byte & 0x80) {
            ctx->ier |= byte & 0x7f;
        } else {
            ctx->ier &= ~byte;
        }
        viacore_update_irq(ctx);
        break;
    }
}

void viacore_store(via_context_t *ctx, uint16_t addr, uint8_t byte)
{
    chipbus_store(ctx, addr, byte, true, viacore_store_internal);
}

// Output bits come from the register, input bits from the pins: input 0x3C, PRB 0xA5 and DDRB 0xF0
// give 0xAC. With ACR bit 7 set, timer 1 replaces bit 7 whatever its direction, and the timer is
// caught up to the given clock first.
static uint8_t viacore_port_b_value(via_context_t *ctx, uint8_t input, uint32_t clock)
{
    uint8_t value = (uint8_t)((input & ~ctx->regs[VIA_DDRB])
                              | (ctx->regs[VIA_PRB] & ctx->regs[VIA_DDRB]));
    if (acr(ctx) & 0x80) {
        viacore_t1_evaluate(ctx, clock);
        value = (uint8_t)((value & 0x7f) | (viacore_pb7_level(ctx) ? 0x80 : 0));
    }
    return value;
}

// Registers as both the CPU and the monitor see them, with no side effects: the timer
// counters at clock c, IFR with bit 7 for an enabled flag, IER with bit 7 set.
static uint8_t viacore_read_plain(const via_context_t *ctx, int r, uint32_t c)
{
    switch (r) {
    case VIA_T1CL:
        return (uint8_t)(viacore_t1_counter(ctx, c) & 0xff);
    case VIA_T1CH:
        return (uint8_t)(viacore_t1_counter(ctx, c) >> 8);
    case VIA_T2CL:
        return (uint8_t)(viacore_t2_counter(ctx, c) & 0xff);
    case VIA_T2CH:
        return (uint8_t)(viacore_t2_counter(ctx, c) >> 8);
    case VIA_IFR:
        return (uint8_t)(ctx->ifr | ((ctx->ifr & ctx->ier) ? 0x80 : 0));
    case VIA_IER:
        return (uint8_t)(ctx->ier | 0x80);
    }
    return ctx->regs[r];
}

uint8_t viacore_read(via_context_t *ctx, uint16_t addr)
{
    const int r = addr & 0x0f;
    const uint32_t t = chipbus_read_clock(ctx);
    uint8_t value;

    // A flag that is due must be set before the access: otherwise reading T1CL would clear nothing
    // and the late alarm would interrupt afterwards. The port registers need no timer flags.
    if (r >= VIA_T1CL && r <= VIA_IER) {
        viacore_run_due_alarms(ctx);
    }

    switch (r) {
    case VIA_PRB:
        viacore_clear_cb_flags(ctx);
        if (ctx->ier & (VIA_IM_CB1 | VIA_IM_CB2)) {
            viacore_update_irq(ctx);
        }
        // The raw input is kept for the snapshot. PB7 is evaluated at the read clock t, whereas
        // the counters below use the CPU clock.
        ctx->ilb = ctx->hooks.port_b_read(ctx);
        value = viacore_port_b_value(ctx, ctx->ilb, t);
        break;
    case VIA_PRA:
        viacore_port_a_handshake(ctx);
        /* fall through */
    case VIA_PRA_NHS:
        // The value is the hook's alone; the output register is not mixed in here. The register
        // number lets the hook tell a read with handshake from one without.
        ctx->ila = ctx->hooks.port_a_read(ctx, r);
        value = ctx->ila;
        break;
    case VIA_T1CL:
    case VIA_T2CL:
        // Reading a counter's low byte acknowledges its timer's interrupt.
        ctx->ifr &= r == VIA_T1CL ? ~VIA_IM_T1 : ~VIA_IM_T2;
        viacore_update_irq(ctx);
        value = viacore_read_plain(ctx, r, *ctx->clk_ptr);
        break;
    default:
        value = viacore_read_plain(ctx, r, *ctx->clk_ptr);
        break;
    }
    ctx->last_read = value;
    return value;
}

// Acknowledges no flag and starts no handshake, and port A is asked for under its no-handshake
// number. Due alarms still run, so IFR is current.
uint8_t viacore_peek(via_context_t *ctx, uint16_t addr)
{
    const int r = addr & 0x0f;
    const uint32_t c = *ctx->clk_ptr;

    viacore_run_due_alarms(ctx);

    switch (r) {
    case VIA_PRB:
        return viacore_port_b_value(ctx, ctx->hooks.port_b_read(ctx), c);
    case VIA_PRA:
    case VIA_PRA_NHS:
        return ctx->hooks.port_a_read(ctx, VIA_PRA_NHS);
    }
    return viacore_read_plain(ctx, r, c);
}

void viacore_signal(via_context_t *ctx, int line, int edge)
{
    const int rising = edge ? 1 : 0;

    switch (line) {
    case VIA_SIG_CA1:
        // PCR bit 0 names the active edge, 1 for rising; the other edge is ignored.
        if (rising != (pcr(ctx) & 0x01)) {
            return;
        }
        // The active CA1 edge answers a handshake in mode 100, which lets CA2 go high again.
        if ((pcr(ctx) & 0x0e) == 0x08 && !ctx->ca2_state) {
            viacore_set_ca2(ctx, 1);
        }
        ctx->ifr |= VIA_IM_CA1;
        viacore_update_irq(ctx);
        break;
    case VIA_SIG_CA2:
        // With PCR bit 3 set CA2 is an output, so edges from outside do not count. As an input,
        // bit 2 selects the edge.
        if (pcr(ctx) & 0x08) {
            return;
        }
        if (rising == ((pcr(ctx) >> 2) & 1)) {
            ctx->ifr |= VIA_IM_CA2;
        }
        viacore_update_irq(ctx);
        break;
    case VIA_SIG_CB1:
        if (rising != ((pcr(ctx) >> 4) & 1)) {
            return;
        }
        // Ends a port B handshake begun by a PRB store, as CA1 does for port A.
        if ((pcr(ctx) & 0xe0) == 0x80 && !ctx->cb2_state) {
            viacore_set_cb2(ctx, 1);
        }
        ctx->ifr |= VIA_IM_CB1;
        viacore_update_irq(ctx);
        break;
    case VIA_SIG_CB2:
        if (pcr(ctx) & 0x80) {
            return;
        }
        if (rising == ((pcr(ctx) >> 6) & 1)) {
            ctx->ifr |= VIA_IM_CB2;
        }
        viacore_update_irq(ctx);
        break;
    }
}

/* ------------------------------------------------------------------------- */
/* Snapshot */

int viacore_snapshot_write_module(via_context_t *ctx, snapshot_t *s)
{
    const uint32_t clk = *ctx->clk_ptr;
    snapshot_module_t *m;
    int rc = 0;

    // Moves due alarms into IFR first; otherwise a timer could be saved as pending with its clock
    // already passed.
    viacore_run_due_alarms(ctx);

    m = snapshot_module_create(s, ctx->my_module_name, VIA_SNAP_MAJOR, VIA_SNAP_MINOR);
    if (m == NULL) {
        return -1;
    }

    const int pb7_high = ctx->pb7_one_shot_high || (ctx->pb7_toggle != ctx->pb7_at_underflow);

    rc |= snapshot_module_write_byte(m, ctx->regs[VIA_PRA]);
    rc |= snapshot_module_write_byte(m, ctx->regs[VIA_DDRA]);
    rc |= snapshot_module_write_byte(m, ctx->regs[VIA_PRB]);
    rc |= snapshot_module_write_byte(m, ctx->regs[VIA_DDRB]);
    rc |= snapshot_module_write_word(m, (uint16_t)ctx->tal);
    // Counters are saved instead of clocks, so the module can be loaded at any CPU clock. Field
    // order and widths must match viacore_snapshot_parse.
    rc |= snapshot_module_write_word(m, viacore_t1_counter(ctx, clk));
    rc |= snapshot_module_write_byte(m, ctx->regs[VIA_T2CL]);
    rc |= snapshot_module_write_word(m, viacore_t2_counter(ctx, clk));
    // Whether each timer still has a flag to raise cannot be seen from its counter, so it is saved
    // separately.
    rc |= snapshot_module_write_byte(m, (uint8_t)((ctx->t1_alarm_clk ? 0x80 : 0)
                                                  | (ctx->t2_alarm_clk ? 0x40 : 0)));
    rc |= snapshot_module_write_byte(m, ctx->regs[VIA_SR]);
    rc |= snapshot_module_write_byte(m, ctx->regs[VIA_ACR]);
    rc |= snapshot_module_write_byte(m, ctx->regs[VIA_PCR]);
    rc |= snapshot_module_write_byte(m, (uint8_t)ctx->ifr);
    rc |= snapshot_module_write_byte(m, (uint8_t)ctx->ier);
    rc |= snapshot_module_write_byte(m, pb7_high ? 0x80 : 0);
    rc |= snapshot_module_write_byte(m, 0);
    rc |= snapshot_module_write_byte(m, (uint8_t)((ctx->ca2_state ? 0x80 : 0)
                                                  | (ctx->cb2_state ? 0x40 : 0)));
    rc |= snapshot_module_write_byte(m, ctx->ila);
    rc |= snapshot_module_write_byte(m, ctx->ilb);

    return chipsnap_close_written(m, rc);
}

namespace {

// Staging copy of the module's fields. They are read one at a time, so padding in this struct does
// not matter.
struct via_snapshot_data {
    uint8_t ora, ddra, orb, ddrb;
    uint16_t t1_latch, t1_counter;
    uint8_t t2_low_latch;
    uint16_t t2_counter;
    uint8_t timer_flags;
    uint8_t sr, acr, pcr, ifr, ier;
    uint8_t pb7, unused, lines;
    uint8_t ila, ilb;
};

} // namespace

static int viacore_snapshot_parse(snapshot_module_t *m, via_snapshot_data *d)
{
    if (snapshot_module_read_byte(m, &d->ora) < 0
        || snapshot_module_read_byte(m, &d->ddra) < 0
        || snapshot_module_read_byte(m, &d->orb) < 0
        || snapshot_module_read_byte(m, &d->ddrb) < 0
        || snapshot_module_read_word(m, &d->t1_latch) < 0
        || snapshot_module_read_word(m, &d->t1_counter) < 0
        || snapshot_module_read_byte(m, &d->t2_low_latch) < 0
        || snapshot_module_read_word(m, &d->t2_counter) < 0
        || snapshot_module_read_byte(m, &d->timer_flags) < 0
        || snapshot_module_read_byte(m, &d->sr) < 0
        || snapshot_module_read_byte(m, &d->acr) < 0
        || snapshot_module_read_byte(m, &d->pcr) < 0
        || snapshot_module_read_byte(m, &d->ifr) < 0
        || snapshot_module_read_byte(m, &d->ier) < 0
        || snapshot_module_read_byte(m, &d->pb7) < 0
        || snapshot_module_read_byte(m, &d->unused) < 0
        || snapshot_module_read_byte(m, &d->lines) < 0
        || snapshot_module_read_byte(m, &d->ila) < 0
        || snapshot_module_read_byte(m, &d->ilb) < 0) {
        return -1;
    }
    return 0;
}

int viacore_snapshot_read_module(via_context_t *ctx, snapshot_t *s)
{
    uint8_t vmajor, vminor;
    snapshot_module_t *m;
    via_snapshot_data d;

    m = snapshot_module_open(s, ctx->my_module_name, &vmajor, &vminor);
    // The alternative names are tried only when the module is not found under the main one, and a
    // null name is skipped.
    if (m == NULL && ctx->my_module_name_alt1 != NULL) {
        m = snapshot_module_open(s, ctx->my_module_name_alt1, &vmajor, &vminor);
    }
    if (m == NULL && ctx->my_module_name_alt2 != NULL) {
        m = snapshot_module_open(s, ctx->my_module_name_alt2, &vmajor, &vminor);
    }
    if (m == NULL) {
        return -1;
    }
    if (chipsnap_check_version(m, ctx->log, vmajor, vminor, VIA_SNAP_MAJOR, VIA_SNAP_MINOR) < 0) {
        return -1;
    }

    // Read into a copy first: a short module leaves the chip as it was.
    memset(&d, 0, sizeof(d));
    if (viacore_snapshot_parse(m, &d) < 0) {
        return chipsnap_refuse(m, ctx->log, ctx->my_module_name);
    }
    if (snapshot_module_close(m) < 0) {
        return -1;
    }

    const uint32_t clk = *ctx->clk_ptr;
    uint8_t value;

    alarm_unset(ctx->t1_alarm);
    alarm_unset(ctx->t2_alarm);
    ctx->t1_alarm_clk = 0;
    ctx->t2_alarm_clk = 0;

    ctx->regs[VIA_PRA] = d.ora;
    ctx->regs[VIA_PRA_NHS] = d.ora;
    ctx->regs[VIA_DDRA] = d.ddra;
    ctx->regs[VIA_PRB] = d.orb;
    ctx->regs[VIA_DDRB] = d.ddrb;
    value = (uint8_t)(d.ora | ~d.ddra);
    ctx->old_pa = value;
    ctx->hooks.port_a_undump(ctx, value);
    value = (uint8_t)(d.orb | ~d.ddrb);
    ctx->old_pb = value;
    ctx->hooks.port_b_undump(ctx, value);

    // The latch goes into tal and into the registers: the next viacore_t1_evaluate reloads tal
    // from them and would bring back the old latch.
    ctx->tal = d.t1_latch;
    ctx->regs[VIA_T1LL] = (uint8_t)(d.t1_latch & 0xff);
    ctx->regs[VIA_T1LH] = (uint8_t)(d.t1_latch >> 8);
    // Inverts viacore_t1_counter: counter 99 at clock 1000 gives reload 1100, and 1100 - 1000 - 1
    // is 99 again.
    ctx->t1_reload = d.t1_counter + clk + 1;
    ctx->regs[VIA_T2CL] = d.t2_low_latch;
    ctx->t2l = ctx->regs[VIA_T2CL] | (ctx->regs[VIA_T2CH] << 8);
    // Inverts viacore_t2_counter. Counter 5 at clock 1000 gives base 1007, and the alarm belongs
    // one cycle earlier, at 1006, as after a T2CH store.
    ctx->t2_base = d.t2_counter + clk + 2;
    if (d.timer_flags & 0x80) {
        ctx->t1_alarm_clk = ctx->t1_reload;
        alarm_set(ctx->t1_alarm, ctx->t1_alarm_clk);
    }
    if (d.timer_flags & 0x40) {
        ctx->t2_alarm_clk = d.t2_counter + clk + 1;
        alarm_set(ctx->t2_alarm, ctx->t2_alarm_clk);
    }

    ctx->regs[VIA_SR] = d.sr;
    ctx->regs[VIA_ACR] = d.acr;
    ctx->regs[VIA_PCR] = d.pcr;
    ctx->ifr = d.ifr;
    ctx->ier = d.ier & 0x7f;
    ctx->hooks.restore_int_line(ctx, ctx->int_num, ctx->ifr & ctx->ier & 0x7f);

    // The saved byte is the finished PB7 level. With the other two states cleared,
    // viacore_pb7_level returns just this toggle.
    ctx->pb7_toggle = d.pb7 ? 1 : 0;
    ctx->pb7_at_underflow = 0;
    ctx->pb7_one_shot_high = 0;
    // Set directly, so the CA2 and CB2 output hooks are not called; the owner learns of the loaded
    // control registers through the hooks that follow.
    ctx->ca2_state = (d.lines & 0x80) ? 1 : 0;
    ctx->cb2_state = (d.lines & 0x40) ? 1 : 0;
    ctx->hooks.pcr_undump(ctx, d.pcr);
    ctx->hooks.sr_store(ctx, d.sr);
    ctx->hooks.acr_undump(ctx, d.acr);

    ctx->ila = d.ila;
    ctx->ilb = d.ilb;
    return 0;
}

/* ------------------------------------------------------------------------- */
/* The hooks of the slots an owner leaves out */

void viacore_hook_ignore(via_context_t *, uint8_t) {}
void viacore_hook_ignore_port(via_context_t *, uint8_t, uint8_t, int) {}
void viacore_hook_ignore_pcr(via_context_t *, uint8_t, int) {}
void viacore_hook_ignore_line(via_context_t *, int) {}

// Forwards the line to the CPU's interrupt status with the present clock; without an interrupt
// status it does nothing.
void viacore_hook_cpu_irq(via_context_t *ctx, int source, int value)
{
    if (ctx->int_status != nullptr) {
        interrupt_set_irq(ctx->int_status, static_cast<unsigned int>(source), value, *ctx->clk_ptr);
    }
}

void viacore_hook_cpu_irq_restore(via_context_t *ctx, int source, int value)
{
    if (ctx->int_status != nullptr) {
        interrupt_restore_irq(ctx->int_status, static_cast<unsigned int>(source), value);
    }
}
