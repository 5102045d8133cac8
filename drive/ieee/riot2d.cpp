// RIOT2 of the job-code drives: the IEEE-488 handshake lines on port A, the activity LEDs
// (both drives' of a dual unit) and the device-number input on port B.
#include "drive/ieee/riot2d.h"

#include "drive/drivecpu.h"
#include "drive/ieee/ieee488.h"
#include "framework/interrupt.h"
#include "framework/lib.h"
#include "chips/riotcore.h"

namespace {

// The block is allocated zeroed; number and drive are filled at set-up, int_num only in
// riot2d_init.
struct riot2_private_t {
    unsigned int number;  // unit index
    drive_t *drive;
    int atn_state;        // 1 while ATN is pulled, as this chip last saw it
    int int_num;          // its interrupt source on the drive CPU
};

drive_context_t *owner(riot_context_t *ctx)
{
    return static_cast<drive_context_t *>(ctx->context);
}

riot2_private_t *priv(riot_context_t *ctx)
{
    return static_cast<riot2_private_t *>(ctx->prv);
}

// An empty slot in the unit's line table is skipped.
void drive_line(void (*driver)(int), int pulled)
{
    if (driver != nullptr) {
        driver(pulled);
    }
}

// Bit 0 is compared with the ATN state, and while they differ NRFD is held low whatever bit 2
// says. With atn_state 0 the value $04 releases both lines; with atn_state 1 the same value pulls
// both, NRFD by the mismatch and NDAC because bit 0 is clear.
void set_nrfd_ndac(riot_context_t *ctx, uint8_t value)
{
    drive_parallel_funcs_t *p = owner(ctx)->parallel;
    const int atn = priv(ctx)->atn_state;
    drive_line(p->parallel_set_nrfd, (value & 1) != atn || !(value & 4));
    drive_line(p->parallel_set_ndac, (value & 2) || (!(value & 1) && atn));
}

void set_handshake(riot_context_t *ctx, uint8_t value)
{
    drive_parallel_funcs_t *p = owner(ctx)->parallel;
    set_nrfd_ndac(ctx, value);
    // EOI and DAV are active low in the port byte: a 0 bit pulls the line.
    drive_line(p->parallel_set_eoi, !(value & 8));
    drive_line(p->parallel_set_dav, !(value & 0x10));
}

// LED lines: the unit's from bits 4-5; unit 9's of a dual drive from bits 3 and 5.
void set_leds(riot_context_t *ctx, uint8_t value)
{
    riot2_private_t *p = priv(ctx);
    p->drive->led_status = (value >> 4) & 3;
    // Bit 5 counts for both units of a dual drive. Writing $28 gives this unit status 2 (bit 5)
    // and unit 9 status 3 (bits 3 and 5).
    if (p->number == 0 && drive_check_dual(p->drive->type)) {
        drive_context[1]->drive->led_status = ((value >> 3) & 1) | ((value >> 4) & 2);
    }
}

void store_pb(riot_context_t *ctx, uint8_t value)
{
    drive_t *drive = priv(ctx)->drive;
    const CLOCK now = *ctx->clk_ptr;
    // The span since the last store belongs to the old LED state, so it is added before set_leds
    // overwrites that state. LEDs lit at clock 1000 and a store at 1500 add 500 ticks.
    if (drive->led_status) {
        drive->led_active_ticks += now - drive->led_change_clock;
    }
    drive->led_change_clock = now;
    set_leds(ctx, value);
}

uint8_t read_pa(riot_context_t *ctx)
{
    // Bit 7 starts low and goes high while ATN is pulled; bits 6 and 5 work the other way, going
    // low while DAV or EOI is pulled.
    uint8_t inputs = 0x7f;
    if (priv(ctx)->atn_state) {
        inputs |= 0x80;
    }
    if (ieee488_lines.dav) {
        inputs &= 0xbf;
    }
    if (ieee488_lines.eoi) {
        inputs &= 0xdf;
    }
    return static_cast<uint8_t>((ctx->ora & ctx->ddra) | (inputs & ~ctx->ddra));
}

uint8_t read_pb(riot_context_t *ctx)
{
    // Bits 7 and 6 go low while NRFD or NDAC is pulled. Bit 0 is the device number: 0 for unit
    // index 0, 1 for the others.
    uint8_t inputs = 0xf8;
    if (ieee488_lines.nrfd) {
        inputs &= 0x7f;
    }
    if (ieee488_lines.ndac) {
        inputs &= 0xbf;
    }
    if (priv(ctx)->number != 0) {
        inputs |= 1;
    }
    return static_cast<uint8_t>((ctx->orb & ctx->ddrb) | (inputs & ~ctx->ddrb));
}

void reset_hook(riot_context_t *ctx)
{
    drive_parallel_funcs_t *p = owner(ctx)->parallel;
    // Cleared first, because set_nrfd_ndac compares bit 0 with it. If both port registers are 0
    // the byte is $FF, which then pulls NRFD and NDAC.
    priv(ctx)->atn_state = 0;
    drive_line(p->parallel_set_dav, 0);
    drive_line(p->parallel_set_eoi, 0);
    set_nrfd_ndac(ctx, static_cast<uint8_t>(ctx->ora | ~ctx->ddra));
    priv(ctx)->drive->led_status = 3;
}

void set_int(riot_context_t *ctx, int level, uint32_t clock)
{
    interrupt_set_irq(owner(ctx)->cpu->int_status, static_cast<unsigned int>(priv(ctx)->int_num), level ? IK_IRQ : 0,
                      clock);
}

void restore_int(riot_context_t *ctx, int level)
{
    interrupt_restore_irq(owner(ctx)->cpu->int_status, static_cast<unsigned int>(priv(ctx)->int_num),
                          level ? IK_IRQ : 0);
}

const riot_hooks_t hooks = {
    .port_a_undump = set_handshake,
    .port_b_undump = set_leds,
    .port_a_store = set_handshake,
    .port_b_store = store_pb,
    .port_a_read = read_pa,
    .port_b_read = read_pb,
    .reset_hook = reset_hook,
    .set_int_line = set_int,
    .restore_int_line = restore_int,
};

} // namespace

void riot2d_setup_context(drive_context_t *drv)
{
    riot2_private_t *p = static_cast<riot2_private_t *>(lib_calloc(1, sizeof(riot2_private_t)));
    p->number = drv->unit;
    p->drive = drv->drive;
    drv->riot2 = drivecpu_riot_new(drv, string_format("RIOT2D%u", drv->unit), p, hooks);
}

void riot2d_init(drive_context_t *drv)
{
    riot_context_t *ctx = drv->riot2;
    // The source is registered before the core is initialised, since set_int and restore_int pass
    // its number on.
    priv(ctx)->int_num = interrupt_status_add_source(drv->cpu->int_status, ctx->myname);
    drivecpu_riot_init(drv, ctx);
}
