// VIA2, the disk controller of the 1541 family and the 2031: its port accesses turn into
// the rotating disk's byte, SYNC and write-protect sensor, the head's stepper motor, the
// motor, the LED and the speed zone.
#include "drive/via2d.h"

#include "drive/drivecpu.h"
#include "drive/rotation.h"
#include "framework/lib.h"
#include "chips/viacore.h"

namespace {

// One is made per unit in via2d_setup_context and hung on the chip as its private data. The hooks
// get nothing but the chip, so drive_of goes through this record to reach the drive.
struct via2d_private_t {
    unsigned int unit;
    drive_t *drive;
};

drive_context_t *owner(via_context_t *ctx)
{
    return static_cast<drive_context_t *>(ctx->context);
}

drive_t *drive_of(via_context_t *ctx)
{
    return static_cast<via2d_private_t *>(ctx->prv)->drive;
}

bool has_via2(unsigned int type)
{
    switch (type) {
    case DRIVE_TYPE_1541:
    case DRIVE_TYPE_1541II:
    case DRIVE_TYPE_1570:
    case DRIVE_TYPE_1571:
    case DRIVE_TYPE_1571CR:
    case DRIVE_TYPE_2031:
        return true;
    default:
        return false;
    }
}

// byte_ready_active is 6 when both enables are on: 0x04 from port B's motor bit and 0x02 from CA2
// in the PCR. With either one off the disk is left where it is.
void bring_disk_up_to_date(drive_t *drive)
{
    if (drive->byte_ready_active == 6) {
        rotation_rotate_disk(drive);
    }
}

// Rebuilds the drive state that follows from a port B value. Unlike store_pb it neither steps the
// head nor adds to the LED's lit time, as no bit has changed.
void undump_pb(via_context_t *ctx, uint8_t value)
{
    drive_t *drive = drive_of(ctx);
    drive->led_status = (value & 0x08) ? 1 : 0;
    rotation_speed_zone_set((value >> 5) & 3, static_cast<unsigned int>(drive->unit));
    drive->byte_ready_active = (drive->byte_ready_active & ~0x04) | (value & 0x04);
}

void undump_pcr(via_context_t *ctx, uint8_t pcr)
{
    drive_t *drive = drive_of(ctx);
    drive->read_mode = pcr & 0x20;
    drive->byte_ready_active = (drive->byte_ready_active & ~0x02) | (pcr & 0x02);
}

void store_pa(via_context_t *ctx, uint8_t value, uint8_t, int)
{
    drive_t *drive = drive_of(ctx);
    // The disk must be turned before gcr_write_value changes, so that bytes already due are
    // written with the old value.
    bring_disk_up_to_date(drive);
    drive->gcr_write_value = value;
    drive->byte_ready_level = 0;
}

void store_pb(via_context_t *ctx, uint8_t value, uint8_t old_value, int)
{
    drive_t *drive = drive_of(ctx);
    const CLOCK now = *drive->clock;
    // The interval now ending counts as lit time if the LED was on during it, so this must run
    // before led_status takes the new bit.
    if (drive->led_status) {
        drive->led_active_ticks += now - drive->led_change_clock;
    }
    drive->led_change_clock = now;
    drive->led_status = (value & 0x08) ? 1 : 0;

    // The phase bits move the head by their change, and only with the motor bit set in the new
    // value. Going from 3 to 0 gives o == (0 - 1) & 3 and steps by +1; from 0 to 3 steps by -1. A
    // jump of two phases, such as 0 to 2, matches neither test and leaves the head alone.
    if (((old_value ^ value) & 0x03) && (value & 0x04)) {
        const unsigned int o = old_value & 3, n = value & 3;
        if (o == ((n + 1) & 3)) {
            drive_move_head(-1, drive);
        } else if (o == ((n - 1) & 3)) {
            drive_move_head(+1, drive);
        }
    }
    if ((old_value ^ value) & 0x60) {
        rotation_speed_zone_set((value >> 5) & 3, static_cast<unsigned int>(drive->unit));
    }
    if ((old_value ^ value) & 0x04) {
        drive->byte_ready_active = (drive->byte_ready_active & ~0x04) | (value & 0x04);
    }
    drive->byte_ready_level = 0;
}

void store_pcr(via_context_t *ctx, uint8_t value, int)
{
    // The comparisons below rely on the register still holding the old value when this hook runs.
    const uint8_t old = ctx->regs[VIA_PCR];
    if (value == old) {
        return;
    }
    via2d_update_modes(owner(ctx), value);
    if ((value ^ old) & 0x20) {
        drive_t *drive = drive_of(ctx);
        // read_mode is new already, but rotation_rotate_disk moves due bytes by its own last_mode,
        // so they still pass in the old mode. rotation_change_mode then lets the next byte
        // boundary finish one byte before the switch.
        bring_disk_up_to_date(drive);
        rotation_change_mode(static_cast<unsigned int>(drive->unit));
    }
}

uint8_t read_pa(via_context_t *ctx, int)
{
    drive_t *drive = drive_of(ctx);
    rotation_byte_read(drive);
    drive->byte_ready_level = 0;
    const uint8_t ddra = ctx->regs[VIA_DDRA];
    // Pins set as outputs read back the port register, the others the disk byte. With a DDRA of 0
    // the result is gcr_read_value alone.
    return static_cast<uint8_t>((ctx->regs[VIA_PRA] & ddra) | (drive->gcr_read_value & ~ddra));
}

uint8_t read_pb(via_context_t *ctx)
{
    drive_t *drive = drive_of(ctx);
    // SYNC depends on the bits under the head, so the position has to be current before
    // rotation_sync_found looks.
    bring_disk_up_to_date(drive);
    const uint8_t inputs = static_cast<uint8_t>(rotation_sync_found(drive) | drive_writeprotect_sense(drive));
    drive->byte_ready_level = 0;
    return inputs;  // the core puts ORB on the output bits
}

void reset_hook(via_context_t *ctx)
{
    drive_of(ctx)->led_status = 1;
    drive_update_ui_status();
}

// The interrupt line is the drive CPU's IRQ (the core's default).
const via_hooks_t via2d_hooks = {
    .port_b_undump = undump_pb,
    .pcr_undump = undump_pcr,
    .port_a_store = store_pa,
    .port_b_store = store_pb,
    .pcr_store = store_pcr,
    .port_a_read = read_pa,
    .port_b_read = read_pb,
    .reset_hook = reset_hook,
};

} // namespace

// A control line is driven by hand when its upper two mode bits are both 1, and then the third bit
// is its level. A PCR of 0xEE reads with byte-ready enabled, 0xCE writes, and 0xEC reads with
// byte-ready off.
void via2d_update_modes(drive_context_t *drv, uint8_t pcr)
{
    uint8_t m = pcr;
    if ((pcr & 0x0c) != 0x0c) {
        m |= 0x02;  // CA2 not driven by hand: byte-ready stays enabled
    }
    if ((pcr & 0xc0) != 0xc0) {
        m |= 0x20;  // CB2 not driven by hand: the head reads
    }
    drive_t *drive = drv->drive;
    drive->read_mode = m & 0x20;
    drive->byte_ready_active = (drive->byte_ready_active & ~0x02) | (m & 0x02);
}

void via2d_store(drive_context_t *drv, uint16_t address, uint8_t value)
{
    viacore_store(drv->via2, address, value);
}

uint8_t via2d_read(drive_context_t *drv, uint16_t address)
{
    return viacore_read(drv->via2, address);
}

// The ports as they stand, without turning the disk or ending a sensor's delay.
uint8_t via2d_peek(drive_context_t *drv, uint16_t address)
{
    via_context_t *ctx = drv->via2;
    const drive_t *drive = drv->drive;
    switch (address & 15) {
    case VIA_PRB: {
        const uint8_t ddrb = ctx->regs[VIA_DDRB];
        // The peek variants leave the delay clocks and the head position unchanged, which the
        // calls in read_pb may not.
        const uint8_t inputs = static_cast<uint8_t>(rotation_sync_peek(drive) | drive_writeprotect_peek(drive));
        return static_cast<uint8_t>((ctx->regs[VIA_PRB] & ddrb) | (inputs & ~ddrb));
    }
    case VIA_PRA:
    case VIA_PRA_NHS: {
        const uint8_t ddra = ctx->regs[VIA_DDRA];
        return static_cast<uint8_t>((ctx->regs[VIA_PRA] & ddra) | (drive->gcr_read_value & ~ddra));
    }
    default:
        return viacore_peek(ctx, address);
    }
}

void via2d_setup_context(drive_context_t *drv)
{
    auto *prv = static_cast<via2d_private_t *>(lib_calloc(1, sizeof(via2d_private_t)));
    prv->unit = drv->unit;
    prv->drive = drv->drive;
    drv->via2 = drivecpu_via_new(drv, string_format("Drive%uVia2", drv->unit), string_format("VIA2D%u", drv->unit),
                                 prv, via2d_hooks);
}

void via2d_init(drive_context_t *drv)
{
    drivecpu_via_init(drv, drv->via2);
}

// The type is looked up at each reset, so after a type change the next reset switches the chip on
// or off to suit.
void via2d_reset(drive_context_t *drv)
{
    if (has_via2(drv->drive->type)) {
        viacore_reset(drv->via2);
    } else {
        viacore_disable(drv->via2);
    }
}

void via2d_shutdown(drive_context_t *drv)
{
    // Clearing the pointer makes a second shutdown harmless.
    if (drv->via2 != nullptr) {
        viacore_shutdown(drv->via2);
        drv->via2 = nullptr;
    }
}

int via2d_snapshot_write(drive_context_t *drv, struct snapshot_s *s)
{
    if (!has_via2(drv->drive->type)) {
        return 0;
    }
    return viacore_snapshot_write_module(drv->via2, s) < 0 ? -1 : 0;
}

int via2d_snapshot_read(drive_context_t *drv, struct snapshot_s *s)
{
    // The same type test as in the writer decides whether a module is expected, so the unit's type
    // must be in place before this is called.
    if (!has_via2(drv->drive->type)) {
        return 0;
    }
    return viacore_snapshot_read_module(drv->via2, s) < 0 ? -1 : 0;
}
