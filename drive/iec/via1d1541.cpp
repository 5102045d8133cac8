// VIA1 of the 1541 family: the drive's IEC lines and, in a 1570 or 1571, the control
// port of the fast serial and the second side.
#include "drive/iec/via1d1541.h"

#include "drive/drivecpu.h"
#include "drive/driveexp.h"
#include "drive/drivesync.h"
#include "drive/iec/iecbus.h"
#include "drive/rotation.h"
#include "framework/lib.h"
#include "chips/viacore.h"

namespace {

struct via1_private_t {
    unsigned int unit;
    drive_t *drive;
    iecbus_t *bus;
};

drive_context_t *owner(via_context_t *ctx)
{
    return static_cast<drive_context_t *>(ctx->context);
}

via1_private_t *private_of(via_context_t *ctx)
{
    return static_cast<via1_private_t *>(ctx->prv);
}

bool is_1571_family(unsigned int type)
{
    return type == DRIVE_TYPE_1570 || type == DRIVE_TYPE_1571 || type == DRIVE_TYPE_1571CR;
}

// A 1541 with the standard cable carries it on port A.
bool cable_on_port_a(const drive_t *drive)
{
    return (drive->type == DRIVE_TYPE_1541 || drive->type == DRIVE_TYPE_1541II) && drive->parallel_cable == 1;
}

// Register 1 (not 15) while CA2 gives a pulse: the access hands shakes with the computer.
int cable_handshake(via_context_t *ctx, int reg)
{
    return reg == VIA_PRA && (ctx->regs[VIA_PCR] & 0x0e) == 0x0a ? 1 : 0;
}

// The drive's port B output onto its lines, with the ATN acknowledge against the
// computer's ATN, and the wired AND of everybody's lines.
void iec_output(via_context_t *ctx, uint8_t value)
{
    via1_private_t *p = private_of(ctx);
    const unsigned int unit = p->unit + 8;
    iecbus_t *bus = p->bus;
    bus->drv_data[unit] = static_cast<uint8_t>(~value);
    bus->drv_bus[unit] = iecbus_drive_bus_byte(bus->drv_data[unit], bus->cpu_bus, false);
    iecbus_update_ports();
}

void control_port(via_context_t *ctx, uint8_t value, uint8_t changed)
{
    drive_context_t *drv = owner(ctx);
    if (changed & 0x20) {
        drivesync_set_1571_2mhz((value & 0x20) ? 1 : 0, drv);
    }
    if (changed & 0x04) {
        drive_set_1571_side((value >> 2) & 1, drv->drive);
    }
}

// A 1570 or 1571 gets its side and its clock back with the drive's state (the head's
// half-track and the clock multiplier), not from the port rebuilt here, whose input bits
// read 1 whatever side and clock the drive has.
void undump_pa(via_context_t *ctx, uint8_t value)
{
    drive_t *drive = private_of(ctx)->drive;
    if (cable_on_port_a(drive)) {
        parallel_cable_write(value, 0, private_of(ctx)->unit);
    }
}

void store_pa(via_context_t *ctx, uint8_t value, uint8_t old_value, int reg)
{
    drive_t *drive = private_of(ctx)->drive;
    if (is_1571_family(drive->type)) {
        control_port(ctx, value, static_cast<uint8_t>(value ^ old_value));
    } else if (cable_on_port_a(drive)) {
        parallel_cable_write(value, cable_handshake(ctx, reg), private_of(ctx)->unit);
    }
}

void store_pb(via_context_t *ctx, uint8_t value, uint8_t old_value, int)
{
    if (value != old_value) {
        iec_output(ctx, value);
    }
}

uint8_t read_pa(via_context_t *ctx, int reg)
{
    drive_t *drive = private_of(ctx)->drive;
    const uint8_t ddra = ctx->regs[VIA_DDRA];
    if (is_1571_family(drive->type)) {
        if (drive->byte_ready_active == 6) {
            rotation_rotate_disk(drive);
        }
        const uint8_t inputs = static_cast<uint8_t>((drive->byte_ready_level ? 0 : 0x80)
                                                    | (drive->half_track != 2 ? 0x01 : 0));
        return static_cast<uint8_t>((ctx->regs[VIA_PRA] & ddra) | (inputs & ~ddra));
    }
    if (cable_on_port_a(drive)) {
        return parallel_cable_read(cable_handshake(ctx, reg));
    }
    return static_cast<uint8_t>(ctx->regs[VIA_PRA] | ~ddra);
}

// Bit 0 DATA in, 2 CLK in, 7 ATN in (1 = line low); 1, 3 and 4 the outputs as written;
// 5-6 the unit number jumpers.
uint8_t read_pb(via_context_t *ctx)
{
    via1_private_t *p = private_of(ctx);
    return static_cast<uint8_t>((((ctx->regs[VIA_PRB] & 0x1a) | p->bus->drv_port) ^ 0x85) | (p->unit << 5));
}

// The interrupt line is the drive CPU's IRQ (the core's default).
const via_hooks_t via1d1541_hooks = {
    .port_a_undump = undump_pa,
    .port_b_undump = iec_output,
    .port_a_store = store_pa,
    .port_b_store = store_pb,
    .port_a_read = read_pa,
    .port_b_read = read_pb,
};

} // namespace

void via1d1541_store(drive_context_t *drv, uint16_t address, uint8_t value)
{
    viacore_store(drv->via1d1541, address, value);
}

uint8_t via1d1541_read(drive_context_t *drv, uint16_t address)
{
    return viacore_read(drv->via1d1541, address);
}

uint8_t via1d1541_peek(drive_context_t *drv, uint16_t address)
{
    return viacore_peek(drv->via1d1541, address);
}

void via1d1541_setup_context(drive_context_t *drv)
{
    auto *prv = static_cast<via1_private_t *>(lib_calloc(1, sizeof(via1_private_t)));
    prv->unit = drv->unit;
    prv->drive = drv->drive;
    prv->bus = iecbus_get();
    via_context_t *ctx = drivecpu_via_new(drv, string_format("1541Drive%uVia1", drv->unit),
                                          string_format("1541VIA1D%u", drv->unit), prv, via1d1541_hooks);
    ctx->my_module_name_alt1 = string_format("VIA1D%u", drv->unit);
    ctx->my_module_name_alt2 = lib_strdup("VIA1D1541");
    drv->via1d1541 = ctx;
}

void via1d1541_init(drive_context_t *drv)
{
    drivecpu_via_init(drv, drv->via1d1541);
}

void via1d1541_atn_changed(drive_context_t *drv, int atn_low)
{
    viacore_signal(drv->via1d1541, VIA_SIG_CA1, atn_low ? VIA_SIG_RISE : VIA_SIG_FALL);
}
