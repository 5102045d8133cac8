// The serial printers at units 4 and 5: while attached, a unit's handlers on the serial bus
// open the slot's driver with the secondary address, pass it the bytes (opening it first when
// a program prints without OPEN), and flush and close it.
#include "media/printer/interface_serial.h"

#include <cstdint>

#include "framework/cmdline.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "framework/translate_ids.h"
#include "media/printer/driver_select.h"
#include "media/printer/printer.h"
#include "media/serial/serial.h"

namespace {

constexpr unsigned int NUM_SERIAL_PRINTERS = 2;  // units 4 and 5, slots 0 and 1

int printer_enabled[NUM_SERIAL_PRINTERS];  // Printer4, Printer5: 0 none, 1 attached, 2 real
bool attached[NUM_SERIAL_PRINTERS];
bool printer_open[NUM_SERIAL_PRINTERS];
unsigned int open_secondary[NUM_SERIAL_PRINTERS];  // the channel the printer was opened on
bool bus_ready = false;  // the serial bus is set up: settings attach and detach from now on
log_t interface_serial_log = LOG_ERR;

unsigned int unit_of(unsigned int slot)
{
    return slot + 4;
}

int open_printer(unsigned int slot, unsigned int secondary)
{
    if (printer_open[slot]) {
        log_error(interface_serial_log, "Open printer #%i while still open - ignoring.", unit_of(slot));
        return 0;
    }
    if (driver_select_open(slot, secondary) < 0) {
        log_error(interface_serial_log, "Couldn't open device #%i.", unit_of(slot));
        return -1;
    }
    printer_open[slot] = true;
    open_secondary[slot] = secondary;
    return 0;
}

// The handlers of a unit; the bus passes the channel, the secondary address's low nibble.
template <unsigned int SLOT>
int open_handler(struct vdrive_s *, const uint8_t *, unsigned int, unsigned int channel, void *)
{
    return open_printer(SLOT, channel);
}

template <unsigned int SLOT>
int put_handler(struct vdrive_s *, uint8_t data, unsigned int channel)
{
    if (!printer_open[SLOT]) {
        log_message(interface_serial_log, "Auto-opening printer #%i.", unit_of(SLOT));
        const int result = open_printer(SLOT, channel);
        if (result < 0) {
            return result;
        }
    }
    return driver_select_putc(SLOT, channel, data);
}

template <unsigned int SLOT>
int get_handler(struct vdrive_s *, uint8_t *, unsigned int)
{
    return SERIAL_ST_NOT_PRESENT;  // nothing to read
}

template <unsigned int SLOT>
int close_handler(struct vdrive_s *, unsigned int channel)
{
    if (!printer_open[SLOT]) {
        log_error(interface_serial_log, "Close printer #%i while being closed - ignoring.", unit_of(SLOT));
        return 0;
    }
    driver_select_close(SLOT, channel);
    printer_open[SLOT] = false;
    return 0;
}

template <unsigned int SLOT>
void flush_handler(struct vdrive_s *, unsigned int channel)
{
    if (!printer_open[SLOT]) {
        log_error(interface_serial_log, "Flush printer #%i while being closed - ignoring.", unit_of(SLOT));
        return;
    }
    driver_select_flush(SLOT, channel);
}

template <unsigned int SLOT>
int attach_unit(void)
{
    static const char *const names[] = { "Printer #4 device", "Printer #5 device" };
    return serial_device_attach(unit_of(SLOT), names[SLOT], get_handler<SLOT>, put_handler<SLOT>, open_handler<SLOT>,
                                close_handler<SLOT>, flush_handler<SLOT>, nullptr);
}

int attach(unsigned int slot)
{
    const int result = slot == 0 ? attach_unit<0>() : attach_unit<1>();
    if (result != 0) {
        log_error(interface_serial_log, "Cannot attach serial printer #%i.", unit_of(slot));
        return -1;
    }
    printer_open[slot] = false;
    attached[slot] = true;
    return 0;
}

// Flushes and closes an open printer and takes the unit off the bus.
void detach(unsigned int slot)
{
    if (printer_open[slot]) {
        driver_select_flush(slot, open_secondary[slot]);
        driver_select_close(slot, open_secondary[slot]);
        printer_open[slot] = false;
    }
    if (attached[slot]) {
        serial_device_detach(unit_of(slot));
        attached[slot] = false;
    }
}

// 1 attaches the printer; any other value detaches it. Before the serial bus is set up the
// value is only kept (the bus's set-up attaches every non-zero one).
int set_printer_enabled(int value, void *param)
{
    const auto slot = static_cast<unsigned int>(reinterpret_cast<intptr_t>(param));
    if (value < 0 || value > 2) {
        return -1;
    }
    if (bus_ready) {
        if (value == 1 && !attached[slot]) {
            if (attach(slot) < 0) {
                return -1;
            }
        } else if (value != 1 && attached[slot]) {
            detach(slot);
        }
    }
    printer_enabled[slot] = value;
    return 0;
}

const resource_int_t resources_int[] = {
    { "Printer4", 0, RESOURCE_EVENT_STRICT, 0, &printer_enabled[0], set_printer_enabled,
      reinterpret_cast<void *>(static_cast<intptr_t>(0)) },
    { "Printer5", 0, RESOURCE_EVENT_STRICT, 0, &printer_enabled[1], set_printer_enabled,
      reinterpret_cast<void *>(static_cast<intptr_t>(1)) },
    RESOURCE_INT_LIST_END
};

const cmdline_option_t cmdline_options[] = {
    { "-device4", SET_RESOURCE, 1, nullptr, nullptr, "Printer4", nullptr, IDCLS_P_TYPE,
      IDCLS_SET_DEVICE_TYPE_FOR_DEVICE_4_0_NONE_1_FS_2_REAL },
    { "-device5", SET_RESOURCE, 1, nullptr, nullptr, "Printer5", nullptr, IDCLS_P_TYPE,
      IDCLS_SET_DEVICE_TYPE_FOR_DEVICE_5_0_NONE_1_FS_2_REAL },
    CMDLINE_LIST_END
};

} // namespace

int printer_interface_serial_resources_init(void)
{
    return resources_register_int(resources_int);
}

int printer_interface_serial_cmdline_options_init(void)
{
    return cmdline_register_options(cmdline_options);
}

void printer_interface_serial_init(void)
{
    if (interface_serial_log == LOG_ERR) {
        interface_serial_log = log_open("Serial Interface");
    }
}

// The machine sets up the serial bus before it starts the printers: the log is opened here
// when it is not yet.
int printer_interface_serial_late_init(void)
{
    printer_interface_serial_init();
    bus_ready = true;
    int result = 0;
    for (unsigned int slot = 0; slot < NUM_SERIAL_PRINTERS; slot++) {
        if (printer_enabled[slot] != 0 && !attached[slot] && attach(slot) < 0) {
            result = -1;
        }
    }
    return result;
}

void printer_interface_serial_detach(unsigned int prnr)
{
    if (prnr < NUM_SERIAL_PRINTERS) {
        detach(prnr);
    }
}

void printer_interface_serial_shutdown(void)
{
    for (unsigned int slot = 0; slot < NUM_SERIAL_PRINTERS; slot++) {
        detach(slot);
    }
    bus_ready = false;
}
