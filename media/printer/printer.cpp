// Stand-in until the printers are built: the front end registers the settings and options
// of the text output, the output selection and the driver selection, then the machine's
// interfaces (the serial and userport printer settings and options); there are no drivers
// or outputs behind them, so nothing is ever printed.
#include "media/printer/printer.h"

#include "machine/machine.h"
#include "media/printer/driver_select.h"
#include "media/printer/output_select.h"
#include "media/printer/output_text.h"

int printer_resources_init(void)
{
    if (output_text_resources_init() < 0 || output_select_resources_init() < 0 ||
        driver_select_resources_init() < 0) {
        return -1;
    }
    return machine_printer_resources_init();
}

// The interfaces' options come first here: the option parser finds "-pruser" only when it
// is registered before the longer names that begin with it ("-pruserdrv", "-pruseroutput",
// "-prusertxtdev"); after two of them it is ambiguous.
int printer_cmdline_options_init(void)
{
    if (machine_printer_cmdline_options_init() < 0) {
        return -1;
    }
    if (output_text_cmdline_options_init() < 0 || output_select_cmdline_options_init() < 0 ||
        driver_select_cmdline_options_init() < 0) {
        return -1;
    }
    return 0;
}

void printer_resources_shutdown(void)
{
    output_text_resources_shutdown();
    output_select_resources_shutdown();
    driver_select_resources_shutdown();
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
