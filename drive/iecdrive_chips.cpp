// The 1570/1571 and 1581 chips in the IEC family's glue.
#include "drive/iecdrive_chips.h"

#include <initializer_list>

#include "drive/drivecia1571.h"
#include "drive/drivecia1581.h"
#include "drive/drivecpu.h"
#include "drive/drivemem.h"
#include "drive/iecdrive.h"
#include "drive/wd1770.h"
#include "chips/ciacore.h"

namespace {

// The 1570, 1571 and 1571CR take the same path here. Reset, both snapshot functions and the memory
// map all ask this one test, so that the chips reset, saved and mapped for a unit stay the same
// set.
bool is_1571_family(unsigned int type)
{
    return type == DRIVE_TYPE_1570 || type == DRIVE_TYPE_1571 || type == DRIVE_TYPE_1571CR;
}

void setup_context(drive_context_t *drv)
{
    // Both CIAs are made for every unit whatever its type, because reset hands both on each time:
    // one to be reset, the other to be disabled.
    cia1571_setup_context(drv);
    cia1581_setup_context(drv);
}

void init(drive_context_t *drv)
{
    cia1571_init(drv);
    cia1581_init(drv);
    wd1770_init(drv);
}

void reset(drive_context_t *drv)
{
    // The type is read afresh at each reset, so after a change of type the CIA of the former type
    // is disabled here. A type outside both branches has both disabled.
    const unsigned int type = drv->drive->type;
    if (is_1571_family(type)) {
        ciacore_reset(drv->cia1571);
    } else {
        ciacore_disable(drv->cia1571);
    }
    if (type == DRIVE_TYPE_1581) {
        ciacore_reset(drv->cia1581);
    } else {
        ciacore_disable(drv->cia1581);
    }
    wd1770_reset(drv);
}

void shutdown(drive_context_t *drv)
{
    for (cia_context_t **cia : { &drv->cia1571, &drv->cia1581 }) {
        // The loop runs over the addresses of the two pointers, so that clearing one reaches the
        // context itself. A second shutdown then finds null and skips it.
        if (*cia != nullptr) {
            ciacore_shutdown(*cia);
            *cia = nullptr;
        }
    }
}

int snapshot_write(drive_context_t *drv, struct snapshot_s *s)
{
    const unsigned int type = drv->drive->type;
    if (is_1571_family(type)) {
        // CIA first, WD1770 second: snapshot_read takes the modules in this same order. If the CIA
        // fails, the WD1770 is not tried.
        return ciacore_snapshot_write_module(drv->cia1571, s) < 0 ? -1 : wd1770_snapshot_write_module(drv, s);
    }
    if (type == DRIVE_TYPE_1581) {
        return ciacore_snapshot_write_module(drv->cia1581, s) < 0 ? -1 : wd1770_snapshot_write_module(drv, s);
    }
    return 0;
}

int snapshot_read(drive_context_t *drv, struct snapshot_s *s)
{
    const unsigned int type = drv->drive->type;
    if (is_1571_family(type)) {
        return ciacore_snapshot_read_module(drv->cia1571, s) < 0 ? -1 : wd1770_snapshot_read_module(drv, s);
    }
    if (type == DRIVE_TYPE_1581) {
        return ciacore_snapshot_read_module(drv->cia1581, s) < 0 ? -1 : wd1770_snapshot_read_module(drv, s);
    }
    return 0;
}

void mem_init(drive_context_t *drv, unsigned int type)
{
    drivecpu_data_t *cpud = drv->cpud;
    if (is_1571_family(type)) {
        // The 1571 group has the WD1770 from $2000 and its CIA from $4000, while the 1581 has its
        // CIA from $4000 and the WD1770 from $6000. Page $40 therefore needs the type to pick the
        // handler.
        drivemem_set_func(cpud, 0x20, 0x30, wd1770_read, wd1770_store);
        drivemem_set_func(cpud, 0x40, 0x80, cia1571_read, cia1571_store);
    } else if (type == DRIVE_TYPE_1581) {
        drivemem_set_func(cpud, 0x40, 0x60, cia1581_read, cia1581_store);
        drivemem_set_func(cpud, 0x60, 0x80, wd1770_read, wd1770_store);
    }
}

void atn_changed_1581(drive_context_t *drv, int atn_low)
{
    // Only ATN going low is passed on; its release does nothing here.
    if (atn_low) {
        cia1581_atn_falling(drv);
    }
}

const iecdrive_chip_hooks_t chips = {
    .setup_context = setup_context,
    .init = init,
    .reset = reset,
    .shutdown = shutdown,
    .snapshot_write = snapshot_write,
    .snapshot_read = snapshot_read,
    .mem_init = mem_init,
    .atn_changed_1581 = atn_changed_1581,
    .image_attach = wd1770_attach_image,
    .image_detach = wd1770_detach_image,
    .vsync_hook = wd1770_vsync_hook,
};

} // namespace

void iecdrive_chips_register(void)
{
    iecdrive_set_chip_hooks(&chips);
}
