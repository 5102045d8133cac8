// The 1570/1571 CIA: a plain CIA on the drive CPU's IRQ whose port B, with a parallel
// cable of type 1, puts its byte on the cable and reads the cable with a handshake; its
// PC pulse is the cable's strobe to the computer. The serial register feeds the fast
// serial bus, which this machine does not have: a byte shifted out goes nowhere.
#include "drive/drivecia1571.h"

#include "drive/drivecpu.h"
#include "drive/driveexp.h"
#include "framework/interrupt.h"
#include "framework/lib.h"
#include "chips/ciacore.h"

namespace {

// Connects the generic CIA core to a drive unit: the drive CPU's accesses go through the core,
// which calls the hooks here for the ports and the interrupt line. Port B bytes then pass to or
// from the parallel cable, and interrupts go to the unit's own CPU. The core's record holds the
// unit as its context and a small private record beside it. cia1571_setup_context must run first,
// then cia1571_init, before any register access.
drive_context_t *owner(cia_context_t *ctx)
{
    return static_cast<drive_context_t *>(ctx->context);
}

bool cable(cia_context_t *ctx)
{
    // Tested on each access, so a changed setting counts from the next one. Other non-zero cable
    // types leave port B unconnected.
    return drivecia_private(ctx)->drive->parallel_cable == 1;
}

void cable_write(cia_context_t *ctx, uint8_t value, int handshake)
{
    if (cable(ctx)) {
        parallel_cable_write(value, handshake, drivecia_private(ctx)->unit);
    }
}

void undump_pb(cia_context_t *ctx, uint32_t clock, uint8_t value)
{
    (void)clock;
    cable_write(ctx, value, 0);
}

void store_pb(cia_context_t *ctx, uint32_t clock, uint8_t value)
{
    (void)clock;
    cable_write(ctx, value, 0);
}

void pulse_pc(cia_context_t *ctx, uint32_t clock)
{
    (void)clock;
    // The pulse brings no byte of its own, so old_pb is sent, with handshake 2 where the port
    // stores pass 0.
    cable_write(ctx, ctx->old_pb, 2);
}

uint8_t read_pa(cia_context_t *ctx)
{
    // Input bits read as 1 and output bits as the latch: PRA 0x50 with DDRA 0xf0 gives 0x5f.
    return static_cast<uint8_t>(ctx->regs[CIA_PRA] | ~ctx->regs[CIA_DDRA]);
}

uint8_t read_pb(cia_context_t *ctx)
{
    // Unconnected inputs read high.
    uint8_t inputs = 0xff;
    if (cable(ctx)) {
        // The cable is read even when DDRB makes every bit an output, because the read itself
        // takes part in the handshake.
        inputs = parallel_cable_read(1);
    }
    const uint8_t ddr = ctx->regs[CIA_DDRB];
    // PRB 0xa5, DDRB 0xf0 and 0x3c on the cable give 0xa0 | 0x0c = 0xac.
    return static_cast<uint8_t>((ctx->regs[CIA_PRB] & ddr) | (inputs & ~ddr));
}

// Designated initializers must keep the order of the members in cia_hooks_t.
const cia_hooks_t cia1571_hooks = {
    .port_a_undump = ciacore_hook_nothing_port,
    .port_b_undump = undump_pb,
    .port_a_store = ciacore_hook_nothing_port,
    .port_b_store = store_pb,
    .sdr_shifted_out = ciacore_hook_nothing_byte,
    .port_a_read = read_pa,
    .port_b_read = read_pb,
    .icr_read_hook = ciacore_hook_nothing,
    .sdr_read_hook = ciacore_hook_nothing,
    .set_int_line = drivecia_set_int,
    .restore_int_line = drivecia_restore_int,
    .reset_hook = ciacore_hook_nothing,
    .pc_pulse = pulse_pc,
    .pre_store_hook = nullptr,
    .pre_read_hook = nullptr,
    .pre_peek_hook = nullptr,
};

} // namespace

// ---- Shared by the two drive CIAs ------------------------------------------------------------

drivecia_private_t *drivecia_private(cia_context_t *ctx)
{
    return static_cast<drivecia_private_t *>(ctx->prv);
}

// Needs drv->cpu to exist already, since the chip keeps a pointer to its rmw_flag. Both records
// start zeroed.
cia_context_t *drivecia_new(drive_context_t *drv, const char *name, const cia_hooks_t *hooks)
{
    cia_context_t *cia = static_cast<cia_context_t *>(lib_calloc(1, sizeof(cia_context_t)));
    drivecia_private_t *prv = static_cast<drivecia_private_t *>(lib_calloc(1, sizeof(drivecia_private_t)));
    prv->unit = drv->unit;
    prv->drive = drv->drive;
    // The 1581's set-up fills this in after the call; the 1571 leaves it null.
    prv->bus = nullptr;
    cia->prv = prv;
    cia->context = drv;
    cia->rmw_flag = &drv->cpu->rmw_flag;
    cia->clk_ptr = drv->clock;
    cia->tod_ticks = 100000;
    // For unit index 0 and "CIA1571D" this gives "CIA1571D0".
    cia->myname = string_format("%s%u", name, drv->unit);
    cia->irq_kind = CIA_INT_IRQ;
    ciacore_setup_context(cia);
    // Copied after the core's set-up, so these hooks replace whatever it left there.
    cia->hooks = *hooks;
    return cia;
}

void drivecia_set_int(cia_context_t *ctx, int value, uint32_t clock)
{
    // int_num tells this chip apart from the other interrupt sources of the same drive CPU.
    interrupt_set_irq(owner(ctx)->cpu->int_status, static_cast<unsigned int>(ctx->int_num), value, clock);
}

void drivecia_restore_int(cia_context_t *ctx, int value)
{
    // Unlike drivecia_set_int, this passes no clock.
    interrupt_restore_irq(owner(ctx)->cpu->int_status, static_cast<unsigned int>(ctx->int_num), value);
}

// ---- The 1570/1571 CIA -------------------------------------------------------------------------

void cia1571_setup_context(drive_context_t *drv)
{
    drv->cia1571 = drivecia_new(drv, "CIA1571D", &cia1571_hooks);
}

void cia1571_init(drive_context_t *drv)
{
    // The alarm context, interrupt status and clock guard are the drive CPU's, so the chip's
    // timing follows the drive's clock, not the computer's.
    ciacore_init(drv->cia1571, drv->cpu->alarm_context, drv->cpu->int_status, drv->cpu->clk_guard);
}

void cia1571_store(drive_context_t *drv, uint16_t address, uint8_t value)
{
    // The address goes to the core unmasked, as it does for reads and peeks.
    ciacore_store(drv->cia1571, address, value);
}

uint8_t cia1571_read(drive_context_t *drv, uint16_t address)
{
    return ciacore_read(drv->cia1571, address);
}

uint8_t cia1571_peek(drive_context_t *drv, uint16_t address)
{
    return ciacore_peek(drv->cia1571, address);
}
