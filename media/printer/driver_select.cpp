// The printer drivers and each slot's choice among them: the setting names a registered
// driver, whose record is copied into the slot; every call of the slot goes to it.
#include "media/printer/driver_select.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "framework/cmdline.h"
#include "framework/lib.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "framework/translate_ids.h"
#include "framework/util.h"
#include "media/printer/interface_userport.h"
#include "media/printer/printer.h"

namespace {

// Keeps the registered printer drivers and routes each slot's calls to the one its setting names.
// Registration fills the list; the setter then looks a name up there, copies the record into the
// slot and stores the name. The forwarding calls look only at the slot's copy, so they never
// search the list. A driver must be registered before its name can be selected.
std::vector<printer_driver_t> drivers;  // in registration order

// Copies rather than pointers into the list, since the list may move its records as it grows.
printer_driver_t slot_driver[PRINTER_NUM_SLOTS];  // a copy of the chosen one; no name: none
// Owned strings behind the settings: the setter replaces them and the resources shutdown frees
// them.
char *driver_name[PRINTER_NUM_SLOTS];

log_t driver_select_log = LOG_ERR;

// Serves all three settings, with the slot number carried in param. An unregistered name returns
// -1 and leaves the slot's driver and name as they were; if two drivers share a name, the first
// one registered wins.
int set_driver(const char *name, void *param)
{
    const auto slot = reinterpret_cast<intptr_t>(param);
    if (name == nullptr) {
        return -1;
    }
    for (const printer_driver_t &driver : drivers) {
        if (std::strcmp(driver.name, name) == 0) {
            // Choosing the current driver again succeeds at once, without the userport calls
            // below.
            if (driver_name[slot] != nullptr && std::strcmp(driver_name[slot], name) == 0) {
                return 0;
            }
            // The two userport calls must bracket the swap: the first runs while the old driver is
            // still in the slot, the second once the new one is in place, and the flag passes from
            // one to the other. This happens whichever slot changes.
            const bool reopen = printer_interface_userport_pipeline_changing(static_cast<unsigned int>(slot));
            slot_driver[slot] = driver;
            util_string_set(&driver_name[slot], name);
            printer_interface_userport_pipeline_changed(reopen);
            return 0;
        }
    }
    return -1;
}

// Packs a slot number into the pointer-sized parameter; the setter casts it back and never
// dereferences it.
#define SLOT(n) reinterpret_cast<void *>(static_cast<intptr_t>(n))

const resource_string_t resources_string[] = {
    { "Printer4Driver", "ascii", RESOURCE_EVENT_NONE, nullptr, &driver_name[PRINTER_SLOT_UNIT4], set_driver,
      SLOT(PRINTER_SLOT_UNIT4) },
    { "Printer5Driver", "ascii", RESOURCE_EVENT_NONE, nullptr, &driver_name[PRINTER_SLOT_UNIT5], set_driver,
      SLOT(PRINTER_SLOT_UNIT5) },
    { "PrinterUserportDriver", "ascii", RESOURCE_EVENT_NONE, nullptr, &driver_name[PRINTER_SLOT_USERPORT],
      set_driver, SLOT(PRINTER_SLOT_USERPORT) },
    RESOURCE_STRING_LIST_END
};

const cmdline_option_t cmdline_options[] = {
    { "-pr4drv", SET_RESOURCE, 1, nullptr, nullptr, "Printer4Driver", nullptr, IDCLS_P_NAME,
      IDCLS_SPECIFY_NAME_OF_PRINTER_DRIVER_FOR_DEVICE_4 },
    { "-pr5drv", SET_RESOURCE, 1, nullptr, nullptr, "Printer5Driver", nullptr, IDCLS_P_NAME,
      IDCLS_SPECIFY_NAME_OF_PRINTER_DRIVER_FOR_DEVICE_5 },
    { "-pruserdrv", SET_RESOURCE, 1, nullptr, nullptr, "PrinterUserportDriver", nullptr, IDCLS_P_NAME,
      IDCLS_SPECIFY_NAME_OF_PRINTER_DRIVER_FOR_THE_USERPORT_PRINTER },
    CMDLINE_LIST_END
};

// The slot's driver, or NULL for a slot out of range or without one.
const printer_driver_t *driver_of(unsigned int prnr)
{
    // The range test comes first so that a bad number never indexes the array. A zeroed record has
    // no name, which is how an empty slot is recognised.
    if (prnr >= PRINTER_NUM_SLOTS || slot_driver[prnr].name == nullptr) {
        return nullptr;
    }
    return &slot_driver[prnr];
}

} // namespace

void driver_select_register(const printer_driver_t *driver)
{
    // The record is copied but its name is still a pointer, so the text must outlive the list and
    // the slots.
    drivers.push_back(*driver);
}

int driver_select_open(unsigned int prnr, unsigned int secondary)
{
    const printer_driver_t *d = driver_of(prnr);
    // A driver may leave a function out: a null pointer gives -1, just like an empty slot.
    return d != nullptr && d->open != nullptr ? d->open(prnr, secondary) : -1;
}

void driver_select_close(unsigned int prnr, unsigned int secondary)
{
    const printer_driver_t *d = driver_of(prnr);
    // There is no result to report, so closing an empty slot does nothing.
    if (d != nullptr && d->close != nullptr) {
        d->close(prnr, secondary);
    }
}

int driver_select_putc(unsigned int prnr, unsigned int secondary, uint8_t b)
{
    const printer_driver_t *d = driver_of(prnr);
    return d != nullptr && d->putc != nullptr ? d->putc(prnr, secondary, b) : -1;
}

int driver_select_getc(unsigned int prnr, unsigned int secondary, uint8_t *b)
{
    const printer_driver_t *d = driver_of(prnr);
    return d != nullptr && d->getc != nullptr ? d->getc(prnr, secondary, b) : -1;
}

int driver_select_flush(unsigned int prnr, unsigned int secondary)
{
    const printer_driver_t *d = driver_of(prnr);
    return d != nullptr && d->flush != nullptr ? d->flush(prnr, secondary) : -1;
}

int driver_select_formfeed(unsigned int prnr)
{
    const printer_driver_t *d = driver_of(prnr);
    return d != nullptr && d->formfeed != nullptr ? d->formfeed(prnr) : -1;
}

int driver_select_resources_init(void)
{
    return resources_register_string(resources_string);
}

int driver_select_cmdline_options_init(void)
{
    return cmdline_register_options(cmdline_options);
}

void driver_select_resources_shutdown(void)
{
    // The loop takes each pointer by reference, so clearing it changes the array itself and leaves
    // no freed pointer behind.
    for (char *&name : driver_name) {
        lib_free(name);
        name = nullptr;
    }
}

void driver_select_init(void)
{
    driver_select_log = log_open("Driver Select");
}

void driver_select_shutdown(void)
{
    drivers.clear();
    // Clearing the list alone would leave the slots' copies working. After this, forwarded calls
    // fail with -1 until a driver is selected again; the setting names stay until the resources
    // shutdown.
    for (printer_driver_t &d : slot_driver) {
        d = printer_driver_t{};
    }
}
