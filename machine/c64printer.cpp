// The printers as the machine wires them: the serial printers (units 4 and 5) and the
// userport printer, whose BUSY line reaches CIA2's FLAG input.
#include "machine/c64cia.h"
#include "machine/machine.h"
#include "media/printer/interface_serial.h"
#include "media/printer/interface_userport.h"
#include "media/printer/printer.h"

// Hands the printer module a table of this machine's functions, through which it can set up
// settings, options and the printers themselves. The init function starts the serial interface and
// registers the busy callback, which turns a nonzero BUSY level into a pulse on CIA2's FLAG. The
// table is static, so its address stays valid after the call returns.
void machine_printer_setup_context(void)
{
    static const printer_machine_hooks_t hooks = {
        .resources_init = machine_printer_resources_init,
        .cmdline_options_init = machine_printer_cmdline_options_init,
        .resources_shutdown = machine_printer_resources_shutdown,
        .init = machine_printer_init,
        .shutdown = machine_printer_shutdown,
    };
    printer_set_machine_hooks(&hooks);
}

int machine_printer_resources_init(void)
{
    // The userport settings are registered only if the serial ones succeeded; either failure gives
    // -1.
    if (printer_interface_serial_resources_init() < 0 || printer_interface_userport_resources_init() < 0) {
        return -1;
    }
    return 0;
}

void machine_printer_resources_shutdown(void) {}

int machine_printer_cmdline_options_init(void)
{
    if (printer_interface_serial_cmdline_options_init() < 0 ||
        printer_interface_userport_cmdline_options_init() < 0) {
        return -1;
    }
    return 0;
}

void machine_printer_init(void)
{
    printer_interface_serial_init();
    printer_interface_userport_set_busy_callback(machine_printer_userport_busy);
}

void machine_printer_shutdown(void) { printer_interface_serial_shutdown(); }

void machine_printer_userport_busy(unsigned int level)
{
    // Only a nonzero level pulses FLAG; a call with level 0 has no effect.
    if (level) {
        cia2_set_flag();
    }
}
