// RIOT1 of the job-code drives: port B puts the drive's byte on the IEEE-488 data bus
// (released while ATN is pulled), port A reads the bus; the timer is the core's.
#include "drive/ieee/riot1d.h"

#include "drive/drivecpu.h"
#include "drive/ieee/ieee488.h"
#include "drive/ieee/riot2d.h"
#include "framework/lib.h"
#include "chips/riotcore.h"

namespace {

drive_context_t *owner(riot_context_t *ctx)
{
    return static_cast<drive_context_t *>(ctx->context);
}

void set_bus(riot_context_t *ctx, uint8_t value)
{
    drive_parallel_funcs_t *p = owner(ctx)->parallel;
    if (p != nullptr && p->parallel_set_bus != nullptr) {
        p->parallel_set_bus(value);
    }
}

void store_pb(riot_context_t *ctx, uint8_t value) { set_bus(ctx, ieee488_lines.atn ? 0xff : value); }

uint8_t read_pa(riot_context_t *ctx)
{
    return static_cast<uint8_t>((ctx->ora & ctx->ddra) | (ieee488_bus & ~ctx->ddra));
}

uint8_t read_pb(riot_context_t *ctx)
{
    return static_cast<uint8_t>(ctx->orb | ~ctx->ddrb);
}

void reset_hook(riot_context_t *ctx) { set_bus(ctx, 0xff); }

// Port A only reads the bus, and the chip has no interrupt line.
const riot_hooks_t hooks = {
    .port_b_undump = set_bus,
    .port_b_store = store_pb,
    .port_a_read = read_pa,
    .port_b_read = read_pb,
    .reset_hook = reset_hook,
};

} // namespace

void riot1d_setup_context(drive_context_t *drv)
{
    drv->riot1 = drivecpu_riot_new(drv, string_format("RIOT1D%u", drv->unit), nullptr, hooks);
}

void riot1d_init(drive_context_t *drv)
{
    drivecpu_riot_init(drv, drv->riot1);
}

uint8_t riot_drive_read(drive_context_t *drv, uint16_t address)
{
    return riotcore_read(address & 0x80 ? drv->riot2 : drv->riot1, address);
}

void riot_drive_store(drive_context_t *drv, uint16_t address, uint8_t value)
{
    riotcore_store(address & 0x80 ? drv->riot2 : drv->riot1, address, value);
}
