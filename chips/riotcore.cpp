// MOS 6532 RIOT core (I/O and timer), independent of any machine. The timer is not stepped:
// it is kept as a base clock, a count and a prescaler; once it has passed zero it counts
// one per cycle from 0xFF. Stores act at the current clock.

#include "chips/riotcore.h"
#include "chips/chipbus.h"
#include "chips/chipsnap.h"

#include "framework/lib.h"
#include "framework/snapshot.h"

// Turns register accesses, PA7 edges and the timer alarm into port values, a computed count and an
// interrupt line. New flags from all three go through riotcore_update_irq, which calls the owner's
// line hook only when the level changes. Code that arms the alarm first has the timer state
// current, because the next zero is worked out from base, count and prescaler. The owner sets the
// name before riotcore_init, and the clock pointer and hooks before riotcore_reset, which gives
// the timer its first base.
#define RIOT_SNAP_MAJOR 0
#define RIOT_SNAP_MINOR 0

static const int riot_prescalers[4] = {1, 8, 64, 1024};

static void riotcore_update_irq(riot_context_t *ctx, uint8_t new_flags)
{
    // The timer flag asserts the line by itself, since it is raised only while the timer interrupt
    // is enabled. PA7 also needs bit 1 of edgectrl: with flags 0x40 and edgectrl 0x01 the flag is
    // readable but the line stays off.
    const int assert_line = (new_flags & RIOT_IM_TIMER)
                            || ((new_flags & RIOT_IM_PA7) && (ctx->edgectrl & 0x02));

    if (assert_line && !ctx->irq_line) {
        ctx->hooks.set_int_line(ctx, 1, *ctx->clk_ptr);
    } else if (!assert_line && ctx->irq_line) {
        ctx->hooks.set_int_line(ctx, 0, *ctx->clk_ptr);
    }
    ctx->irq_line = assert_line ? 1 : 0;
    ctx->irqflags = new_flags;
}

// Catches the timer up to clock c: once past zero it runs from 0xFF at one count per cycle.
// The base then moves by whole multiples of 256 cycles, which keeps the count.
static void riotcore_update_timer_at(riot_context_t *ctx, uint32_t c)
{
    const uint32_t zero_span = (uint32_t)ctx->timer_count * (uint32_t)ctx->timer_prescaler;

    // The count stays at 0 for one cycle whatever the prescaler, hence the + 1. With base 1000,
    // count 2 and prescaler 8, zero is at 1016. Caught up at 1500, the base becomes 1017 and then
    // 1273, and 255 - 227 gives 28, the same as 255 - 483 modulo 256.
    if (c - ctx->timer_base > zero_span) {
        ctx->timer_base += zero_span + 1;
        ctx->timer_count = 0xff;
        ctx->timer_prescaler = 1;
        ctx->timer_base += (c - ctx->timer_base) & ~0xffu;
    }
}

static void riotcore_update_timer(riot_context_t *ctx)
{
    riotcore_update_timer_at(ctx, *ctx->clk_ptr);
}

// Clock at which the count stands at 0. On a timer not yet caught up this can lie in the past.
static inline uint32_t riotcore_zero_clock(const riot_context_t *ctx)
{
    return ctx->timer_base + (uint32_t)ctx->timer_count * (uint32_t)ctx->timer_prescaler;
}

// The division drops a partial step, so with prescaler 8 the count falls at base + 8, base + 16
// and so on; the cast wraps it modulo 256.
static inline uint8_t riotcore_count_at(const riot_context_t *ctx, uint32_t t)
{
    return (uint8_t)(ctx->timer_count - (int)((t - ctx->timer_base) / (uint32_t)ctx->timer_prescaler));
}

// Runs when the count reaches 0. The alarm is dropped, not moved to the next wrap; a later access
// to the timer or its flags arms it again.
void riotcore_timer_alarm(uint32_t offset, void *data)
{
    riot_context_t *ctx = (riot_context_t *)data;
    (void)offset;

    alarm_unset(ctx->alarm);
    riotcore_update_irq(ctx, ctx->irqflags | RIOT_IM_TIMER);
}

/* ------------------------------------------------------------------------- */
/* Life cycle */

void riotcore_setup_context(riot_context_t *ctx)
{
    ctx->log = LOG_ERR;
    ctx->read_clk = 0;
    ctx->read_offset = 0;
    ctx->last_read = 0;
    ctx->edgectrl = 0;
    ctx->irqflags = 0;
    ctx->irq_line = 0;
}

void riotcore_init(riot_context_t *ctx, alarm_context_t *alarm_context, clk_guard_t *clk_guard)
{
    char *name;

    ctx->log = log_open(ctx->myname);

    name = string_format("%sT1", ctx->myname);
    ctx->alarm = alarm_new(alarm_context, name, riotcore_timer_alarm, ctx);
    lib_free(name);

    clk_guard_add_callback(clk_guard, riotcore_clk_overflow, ctx);
}

void riotcore_reset(riot_context_t *ctx)
{
    ctx->ora = 0;
    ctx->ddra = 0;
    ctx->orb = 0;
    ctx->ddrb = 0;
    ctx->read_clk = 0;
    alarm_unset(ctx->alarm);
    ctx->old_pa = 0xff;
    ctx->old_pb = 0xff;
    ctx->edgectrl = 0;
    ctx->irqflags = 0;
    ctx->irq_line = 0;
    // Called directly because irq_line is already 0: riotcore_update_irq would see no change and
    // leave a held line asserted.
    ctx->hooks.set_int_line(ctx, 0, *ctx->clk_ptr);
    ctx->timer_count = 0xff;
    ctx->timer_prescaler = 1;
    ctx->timer_irq_enabled = 0;
    ctx->timer_base = *ctx->clk_ptr;
    ctx->hooks.reset_hook(ctx);
    ctx->enabled = 1;
}

void riotcore_disable(riot_context_t *ctx)
{
    alarm_unset(ctx->alarm);
    ctx->enabled = 0;
}

// Frees the context too, so ctx must not be used afterwards.
void riotcore_shutdown(riot_context_t *ctx)
{
    lib_free(ctx->prv);
    lib_free(ctx->myname);
    lib_free(ctx);
}

// The amount is already off the CPU clock, so clock + amount is the present in the old counting.
// Base and clock then differ by as much as before, which keeps the count.
void riotcore_clk_overflow(uint32_t amount, void *data)
{
    riot_context_t *ctx = (riot_context_t *)data;

    if (!ctx->enabled) {
        return;
    }
    // The base is still in the old time base here.
    riotcore_update_timer_at(ctx, *ctx->clk_ptr + amount);
    ctx->timer_base -= amount;
    ctx->read_clk = readclock_rebase(ctx->read_clk, amount);
}

/* ------------------------------------------------------------------------- */
/* Accesses */

static void riotcore_store_internal(riot_context_t *ctx, uint16_t addr, uint8_t byte)
{
    const uint32_t c = *ctx->clk_ptr;
    uint8_t value;

    if (!(addr & 0x04)) {
        // Bit 1 picks the port, bit 0 the data direction register.
        if (!(addr & 0x02)) {
            (addr & 1 ? ctx->ddra : ctx->ora) = byte;
            // Input pins show as 1: ora 0x05 with ddra 0x0F gives 0xF5. A direction store can
            // therefore change the value too, and calls the same hook.
            value = (uint8_t)(ctx->ora | ~ctx->ddra);
            ctx->hooks.port_a_store(ctx, value);  // old_pa is still the value before
            ctx->old_pa = value;
        } else {
            (addr & 1 ? ctx->ddrb : ctx->orb) = byte;
            value = (uint8_t)(ctx->orb | ~ctx->ddrb);
            ctx->hooks.port_b_store(ctx, value);
            ctx->old_pb = value;
        }
        return;
    }

    // Address bit 4 separates timer stores from edge control. Starting the timer clears its flag
    // but keeps a latched PA7 flag.
    if (addr & 0x10) {
        uint8_t flags = ctx->irqflags & (uint8_t)~RIOT_IM_TIMER;
        ctx->timer_base = c;
        ctx->timer_prescaler = riot_prescalers[addr & 3];
        ctx->timer_irq_enabled = addr & 8;
        // The first decrement is immediate, so 0 has already wrapped: it counts from 0xFF at one
        // per cycle, whatever prescaler was addressed, and an enabled interrupt is flagged at
        // once.
        if (byte == 0) {
            ctx->timer_count = 0xff;
            ctx->timer_prescaler = 1;
            if (ctx->timer_irq_enabled) {
                flags |= RIOT_IM_TIMER;
                // The next pass through zero, not an alarm left from an earlier write.
                alarm_set(ctx->alarm, riotcore_zero_clock(ctx));
            }
        } else {
            // Byte 10 with prescaler 8 at clock 1000 starts at 9, which puts the alarm at 1072.
            ctx->timer_count = byte - 1;
            if (ctx->timer_irq_enabled) {
                alarm_set(ctx->alarm, riotcore_zero_clock(ctx));
            }
        }
        riotcore_update_irq(ctx, flags);
        if (!ctx->timer_irq_enabled) {
            alarm_unset(ctx->alarm);
        }
    } else {
        // The address carries the setting and the data byte is ignored. The unchanged flags are
        // evaluated again because bit 1 may connect or cut off a PA7 flag latched earlier.
        ctx->edgectrl = addr & 3;
        riotcore_update_irq(ctx, ctx->irqflags);
    }
}

void riotcore_store(riot_context_t *ctx, uint16_t addr, uint8_t byte)
{
    chipbus_store(ctx, addr, byte, true, riotcore_store_internal);
}

uint8_t riotcore_read(riot_context_t *ctx, uint16_t addr)
{
    const uint32_t t = chipbus_read_clock(ctx);
    uint8_t value;

    if (!(addr & 0x04)) {
        switch (addr & 3) {
        case 0:
            value = ctx->hooks.port_a_read(ctx);
            break;
        case 1:
            value = ctx->ddra;
            break;
        case 2:
            value = ctx->hooks.port_b_read(ctx);
            break;
        default:
            value = ctx->ddrb;
            break;
        }
    } else if (!(addr & 0x01)) {
        // Reading the count acknowledges the timer, and address bit 3 switches its interrupt. The
        // timer is updated before the alarm is set, so one past zero is armed for its next wrap.
        riotcore_update_irq(ctx, ctx->irqflags & (uint8_t)~RIOT_IM_TIMER);
        riotcore_update_timer(ctx);
        ctx->timer_irq_enabled = addr & 8;
        if (ctx->timer_irq_enabled) {
            alarm_set(ctx->alarm, riotcore_zero_clock(ctx));
        } else {
            alarm_unset(ctx->alarm);
        }
        value = riotcore_count_at(ctx, t);
    } else {
        // Taken before PA7 is cleared, so the CPU sees the flag that its read acknowledges. The
        // timer flag survives this read.
        value = ctx->irqflags;
        if (ctx->timer_irq_enabled) {
            riotcore_update_timer(ctx);
            alarm_set(ctx->alarm, riotcore_zero_clock(ctx));
        }
        riotcore_update_irq(ctx, ctx->irqflags & (uint8_t)~RIOT_IM_PA7);
    }
    ctx->last_read = value;
    return value;
}

void riotcore_signal(riot_context_t *ctx, int line, int edge)
{
    uint8_t flags = ctx->irqflags & (uint8_t)~RIOT_IM_PA7;
    (void)line;

    // Bit 0 of edgectrl picks the edge: 0 falling, 1 rising. The flag is latched even with the PA7
    // interrupt off.
    if ((edge == 0 && !(ctx->edgectrl & 0x01)) || (edge != 0 && (ctx->edgectrl & 0x01))) {
        flags |= RIOT_IM_PA7;
    }
    riotcore_update_irq(ctx, flags);
}

/* ------------------------------------------------------------------------- */
/* Snapshot */

int riotcore_snapshot_write_module(riot_context_t *ctx, snapshot_t *s)
{
    const uint32_t clk = *ctx->clk_ptr;
    snapshot_module_t *m;
    int rc = 0;

    m = snapshot_module_create(s, ctx->myname, RIOT_SNAP_MAJOR, RIOT_SNAP_MINOR);
    if (m == NULL) {
        return -1;
    }
    // Folds a passed zero first, so that the prescaler, count and remainder written below describe
    // one state.
    riotcore_update_timer(ctx);

    rc |= snapshot_module_write_byte(m, ctx->ora);
    rc |= snapshot_module_write_byte(m, ctx->ddra);
    rc |= snapshot_module_write_byte(m, ctx->orb);
    rc |= snapshot_module_write_byte(m, ctx->ddrb);
    rc |= snapshot_module_write_byte(m, ctx->edgectrl);
    rc |= snapshot_module_write_byte(m, (uint8_t)(ctx->irqflags | (ctx->irq_line ? 0x01 : 0)));
    // With base 1000, count 5 and prescaler 1024, clock 3500 gives count 3 and remainder 452. The
    // reader puts its base 452 cycles before its own clock, so the next step is still 572 cycles
    // away.
    rc |= snapshot_module_write_byte(m, riotcore_count_at(ctx, clk));
    rc |= snapshot_module_write_word(m, (uint16_t)ctx->timer_prescaler);
    // The whole remainder: with prescaler 1024 it does not fit a byte.
    rc |= snapshot_module_write_word(m, (uint16_t)((clk - ctx->timer_base)
                                                   % (uint32_t)ctx->timer_prescaler));
    rc |= snapshot_module_write_byte(m, ctx->timer_irq_enabled ? 1 : 0);

    return chipsnap_close_written(m, rc);
}

int riotcore_snapshot_read_module(riot_context_t *ctx, snapshot_t *s)
{
    uint8_t vmajor, vminor;
    snapshot_module_t *m;
    uint8_t ora, ddra, orb, ddrb, edgectrl, flags, count, irq_enabled;
    uint16_t prescaler, remainder;

    m = snapshot_module_open(s, ctx->myname, &vmajor, &vminor);
    if (m == NULL) {
        log_message(ctx->log, "Could not find snapshot module %s", ctx->myname);
        return -1;
    }
    if (chipsnap_check_version(m, ctx->log, vmajor, vminor, RIOT_SNAP_MAJOR, RIOT_SNAP_MINOR) < 0) {
        return -1;
    }

    // Read and check everything first: a short or damaged module leaves the chip as it was.
    if (snapshot_module_read_byte(m, &ora) < 0
        || snapshot_module_read_byte(m, &ddra) < 0
        || snapshot_module_read_byte(m, &orb) < 0
        || snapshot_module_read_byte(m, &ddrb) < 0
        || snapshot_module_read_byte(m, &edgectrl) < 0
        || snapshot_module_read_byte(m, &flags) < 0
        || snapshot_module_read_byte(m, &count) < 0
        || snapshot_module_read_word(m, &prescaler) < 0
        || snapshot_module_read_word(m, &remainder) < 0
        || snapshot_module_read_byte(m, &irq_enabled) < 0
        || (prescaler != 1 && prescaler != 8 && prescaler != 64 && prescaler != 1024)
        || remainder >= prescaler) {
        return chipsnap_refuse(m, ctx->log, ctx->myname);
    }
    // Closed before the chip is changed, so a failure here also leaves the old state.
    if (snapshot_module_close(m) < 0) {
        return -1;
    }

    const uint32_t clk = *ctx->clk_ptr;

    alarm_unset(ctx->alarm);
    ctx->ora = ora;
    ctx->ddra = ddra;
    ctx->old_pa = (uint8_t)(ora | ~ddra);
    ctx->hooks.port_a_undump(ctx, ctx->old_pa);
    ctx->orb = orb;
    ctx->ddrb = ddrb;
    ctx->old_pb = (uint8_t)(orb | ~ddrb);
    ctx->hooks.port_b_undump(ctx, ctx->old_pb);

    ctx->edgectrl = edgectrl;
    ctx->irq_line = (flags & 0x01) ? 1 : 0;
    // The saved level goes through the restore hook, without a clock, because the line does not
    // change at this moment.
    ctx->hooks.restore_int_line(ctx, ctx->irq_line);
    ctx->irqflags = flags & (RIOT_IM_TIMER | RIOT_IM_PA7);

    ctx->timer_count = count;
    ctx->timer_prescaler = prescaler;
    ctx->timer_base = clk - remainder;
    ctx->timer_irq_enabled = irq_enabled ? 8 : 0;
    if (ctx->timer_irq_enabled) {
        alarm_set(ctx->alarm, riotcore_zero_clock(ctx));
    }

    ctx->read_clk = 0;
    return 0;
}

/* ------------------------------------------------------------------------- */
/* The hooks of the slots an owner leaves out */

void riotcore_hook_ignore(riot_context_t *, uint8_t) {}
void riotcore_hook_ignore_reset(riot_context_t *) {}
void riotcore_hook_ignore_line(riot_context_t *, int, uint32_t) {}
void riotcore_hook_ignore_restore(riot_context_t *, int) {}
