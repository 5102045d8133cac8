// VIA1 of the 2031: the IEEE-488 data bus on port A, and on port B the handshake outputs
// (DAV and EOI while talking, NRFD and NDAC while listening or when ATN needs an answer),
// their inputs, ATN and the talk/listen switch.
#include "drive/ieee/via1d2031.h"

#include "drive/drivecpu.h"
#include "drive/ieee/ieee488.h"
#include "framework/lib.h"
#include "chips/viacore.h"

namespace {

struct via1_private_t {
    unsigned int number;  // unit index
    drive_t *drive;
    uint8_t parallel_id;  // the unit's bit on the bus: 4 for unit 8, else 8
    int talking;          // port B bit 4: 1 the drive talks (drives DAV, EOI and the data)
};

drive_context_t *owner(via_context_t *ctx)
{
    return static_cast<drive_context_t *>(ctx->context);
}

via1_private_t *priv(via_context_t *ctx)
{
    return static_cast<via1_private_t *>(ctx->prv);
}

drive_parallel_funcs_t *lines(via_context_t *ctx)
{
    return owner(ctx)->parallel;
}

void drive_line(void (*driver)(int), int pulled)
{
    if (driver != nullptr) {
        driver(pulled);
    }
}

void set_bus(via_context_t *ctx, uint8_t value)
{
    if (lines(ctx)->parallel_set_bus != nullptr) {
        lines(ctx)->parallel_set_bus(value);
    }
}

uint8_t port_a_output(via_context_t *ctx)
{
    return static_cast<uint8_t>(ctx->regs[VIA_PRA] | ~ctx->regs[VIA_DDRA]);
}

void set_port_a(via_context_t *ctx, uint8_t value)
{
    set_bus(ctx, priv(ctx)->talking ? value : 0xff);
}

void set_port_b(via_context_t *ctx, uint8_t value)
{
    via1_private_t *p = priv(ctx);
    drive_parallel_funcs_t *l = lines(ctx);
    p->talking = (value & 0x10) != 0;
    set_bus(ctx, p->talking ? port_a_output(ctx) : 0xff);
    drive_line(l->parallel_set_eoi, p->talking && !(value & 0x08));
    drive_line(l->parallel_set_dav, p->talking && !(value & 0x40));
    const int atn = ieee488_lines.atn != 0;
    drive_line(l->parallel_set_nrfd, (!p->talking && !(value & 0x02)) || (value & 1) != atn);
    drive_line(l->parallel_set_ndac, (!p->talking && !(value & 0x04)) || (value & 1) != atn);
}

void store_pa(via_context_t *ctx, uint8_t value, uint8_t old_value, int reg)
{
    (void)old_value;
    (void)reg;
    set_port_a(ctx, value);
}

void store_pb(via_context_t *ctx, uint8_t value, uint8_t old_value, int reg)
{
    (void)reg;
    if (value != old_value) {
        set_port_b(ctx, value);
    }
}

uint8_t read_pa(via_context_t *ctx, int reg)
{
    (void)reg;
    const uint8_t input = priv(ctx)->talking ? 0xff : ieee488_bus;
    return static_cast<uint8_t>((ctx->regs[VIA_PRA] & ctx->regs[VIA_DDRA]) | (input & ~ctx->regs[VIA_DDRA]));
}

uint8_t read_pb(via_context_t *ctx)
{
    uint8_t inputs = 0xff;
    if (priv(ctx)->talking) {
        if (ieee488_lines.nrfd) {
            inputs &= 0xfd;
        }
        if (ieee488_lines.ndac) {
            inputs &= 0xfb;
        }
    } else {
        if (ieee488_lines.eoi) {
            inputs &= 0xf7;
        }
        if (ieee488_lines.dav) {
            inputs &= 0xbf;
        }
    }
    if (!ieee488_lines.atn) {
        inputs &= 0x7f;
    }
    if (!ctx->ca2_state) {
        // The device-address jumpers are read with CA2 low.
        inputs = static_cast<uint8_t>((inputs & 0xfc) | (priv(ctx)->number & 1));
    }
    // The core puts the output bits of ORB over the inputs.
    return inputs;
}

void reset_hook(via_context_t *ctx)
{
    drive_parallel_funcs_t *l = lines(ctx);
    drive_line(l->parallel_set_ndac, 0);
    drive_line(l->parallel_set_nrfd, 0);
    drive_line(l->parallel_set_dav, 0);
    drive_line(l->parallel_set_eoi, 0);
    set_bus(ctx, 0xff);
    priv(ctx)->talking = 1;
}

// The interrupt line is the drive CPU's IRQ (the core's default).
const via_hooks_t hooks = {
    .port_a_undump = set_port_a,
    .port_b_undump = set_port_b,
    .port_a_store = store_pa,
    .port_b_store = store_pb,
    .port_a_read = read_pa,
    .port_b_read = read_pb,
    .reset_hook = reset_hook,
};

} // namespace

void via1d2031_setup_context(drive_context_t *drv)
{
    via1_private_t *p = static_cast<via1_private_t *>(lib_calloc(1, sizeof(via1_private_t)));
    p->number = drv->unit;
    p->drive = drv->drive;
    p->parallel_id = drv->unit == 0 ? IEEE488_DRV0 : IEEE488_DRV1;
    p->talking = 1;
    via_context_t *ctx = drivecpu_via_new(drv, string_format("2031Drive%uVia1", drv->unit),
                                          string_format("2031VIA1D%u", drv->unit), p, hooks);
    ctx->my_module_name_alt1 = string_format("VIA1D%u", drv->unit);
    drv->via1d2031 = ctx;
}

void via1d2031_init(drive_context_t *drv)
{
    drivecpu_via_init(drv, drv->via1d2031);
}

uint8_t via1d2031_read(drive_context_t *drv, uint16_t address)
{
    return viacore_read(drv->via1d2031, address);
}

uint8_t via1d2031_peek(drive_context_t *drv, uint16_t address)
{
    return viacore_peek(drv->via1d2031, address);
}

void via1d2031_store(drive_context_t *drv, uint16_t address, uint8_t value)
{
    viacore_store(drv->via1d2031, address, value);
}
