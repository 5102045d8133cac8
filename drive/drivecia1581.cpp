// The 1581 CIA: port A bit 0 the WD1770's side, bit 6 the LED, inputs bits 3-4 the unit
// number and bit 7 a disk in the drive; port B the IEC lines (bit 1 DATA out, bit 3 CLK
// out, bit 4 ATN acknowledge, bit 5 fast-serial direction) read back inverted with the
// lines (bit 0 DATA in, bit 2 CLK in, bit 7 ATN in) and bit 6 low while write-protected.
#include "drive/drivecia1581.h"

#include "drive/drivecia1571.h"
#include "drive/drivecpu.h"
#include "drive/iec/iecbus.h"
#include "drive/wd1770.h"
#include "chips/ciacore.h"

namespace {

drive_context_t *owner(cia_context_t *ctx)
{
    return static_cast<drive_context_t *>(ctx->context);
}

void set_led(drive_t *drive, uint8_t value)
{
    const CLOCK now = *drive->clock;
    if (drive->led_status) {
        drive->led_active_ticks += now - drive->led_change_clock;
    }
    drive->led_change_clock = now;
    drive->led_status = (value >> 6) & 1;
}

// A restored port also gives the controller its side back, which no other module keeps.
void undump_pa(cia_context_t *ctx, uint32_t clock, uint8_t value)
{
    (void)clock;
    drivecia_private(ctx)->drive->led_status = (value >> 6) & 1;
    wd1770_set_side(owner(ctx), value & 1);
}

void store_pa(cia_context_t *ctx, uint32_t clock, uint8_t value)
{
    (void)clock;
    wd1770_set_side(owner(ctx), value & 1);
    set_led(drivecia_private(ctx)->drive, value);
}

// The drive's lines from port B (a set bit pulls the line), with the 1581's acknowledge.
void iec_output(cia_context_t *ctx, uint8_t value)
{
    drivecia_private_t *prv = drivecia_private(ctx);
    iecbus_t *bus = prv->bus;
    const unsigned int unit = prv->unit + 8;
    bus->drv_data[unit] = static_cast<uint8_t>(~value);
    bus->drv_bus[unit] = iecbus_drive_bus_byte(bus->drv_data[unit], bus->cpu_bus, true);
    iecbus_update_ports();
    // Bit 5, the fast serial bus's direction, has no bus to turn on this machine.
}

// A restored port puts the drive's lines back as they were when the snapshot was taken.
void undump_pb(cia_context_t *ctx, uint32_t clock, uint8_t value)
{
    (void)clock;
    iec_output(ctx, value);
}

void store_pb(cia_context_t *ctx, uint32_t clock, uint8_t value)
{
    (void)clock;
    iec_output(ctx, value);
}

uint8_t read_pa(cia_context_t *ctx)
{
    drivecia_private_t *prv = drivecia_private(ctx);
    uint8_t inputs = static_cast<uint8_t>((prv->unit & 3) << 3);
    if (wd1770_disk_change(owner(ctx)) == 0) {
        inputs |= 0x80;
    }
    const uint8_t ddr = ctx->regs[CIA_DDRA];
    return static_cast<uint8_t>((ctx->regs[CIA_PRA] & ddr) | (inputs & ~ddr));
}

uint8_t read_pb(cia_context_t *ctx)
{
    drivecia_private_t *prv = drivecia_private(ctx);
    uint8_t value = static_cast<uint8_t>(((ctx->regs[CIA_PRB] & 0x1a) | prv->bus->drv_port) ^ 0x85);
    if (!prv->drive->read_only) {
        value |= 0x40;
    }
    return value;
}

void reset(cia_context_t *ctx)
{
    drivecia_private(ctx)->drive->led_status = 1;
}

const cia_hooks_t cia1581_hooks = {
    .port_a_undump = undump_pa,
    .port_b_undump = undump_pb,
    .port_a_store = store_pa,
    .port_b_store = store_pb,
    .sdr_shifted_out = ciacore_hook_nothing_byte,
    .port_a_read = read_pa,
    .port_b_read = read_pb,
    .icr_read_hook = ciacore_hook_nothing,
    .sdr_read_hook = ciacore_hook_nothing,
    .set_int_line = drivecia_set_int,
    .restore_int_line = drivecia_restore_int,
    .reset_hook = reset,
    .pc_pulse = ciacore_hook_nothing_clock,
    .pre_store_hook = nullptr,
    .pre_read_hook = nullptr,
    .pre_peek_hook = nullptr,
};

} // namespace

void cia1581_setup_context(drive_context_t *drv)
{
    drv->cia1581 = drivecia_new(drv, "CIA1581D", &cia1581_hooks);
    drivecia_private(drv->cia1581)->bus = iecbus_get();
}

void cia1581_init(drive_context_t *drv)
{
    ciacore_init(drv->cia1581, drv->cpu->alarm_context, drv->cpu->int_status, drv->cpu->clk_guard);
}

void cia1581_store(drive_context_t *drv, uint16_t address, uint8_t value)
{
    ciacore_store(drv->cia1581, address, value);
}

uint8_t cia1581_read(drive_context_t *drv, uint16_t address)
{
    return ciacore_read(drv->cia1581, address);
}

uint8_t cia1581_peek(drive_context_t *drv, uint16_t address)
{
    return ciacore_peek(drv->cia1581, address);
}

void cia1581_atn_falling(drive_context_t *drv)
{
    ciacore_set_flag(drv->cia1581);
}
