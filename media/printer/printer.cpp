// Stand-in until the printers are built: there are no drivers or outputs, so the front end
// only hands on to the machine's interfaces (the serial and userport printer settings and
// options); nothing is ever printed.
#include "media/printer/printer.h"

#include "machine/machine.h"

int printer_resources_init(void)
{
    return machine_printer_resources_init();
}

int printer_cmdline_options_init(void)
{
    return machine_printer_cmdline_options_init();
}

void printer_resources_shutdown(void)
{
    machine_printer_resources_shutdown();
}

void printer_init(void)
{
    machine_printer_init();
}

void printer_reset(void)
{
}

void printer_shutdown(void)
{
    machine_printer_shutdown();
}
