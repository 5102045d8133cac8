// Stand-in until the printers are built: the front end registers the settings and options
// of the text output, the output selection and the driver selection, then the machine's
// interfaces (the serial and userport printer settings and options), which reach it through
// the record the machine registers; there are no drivers or outputs behind them, so nothing
// is ever printed.
#include "media/printer/printer.h"

#include "media/printer/driver_select.h"
#include "media/printer/output_select.h"
#include "media/printer/output_text.h"

namespace {

const printer_machine_hooks_t no_machine = {};
const printer_machine_hooks_t *machine = &no_machine;

} // namespace

void printer_set_machine_hooks(const printer_machine_hooks_t *hooks)
{
    machine = hooks != nullptr ? hooks : &no_machine;
}

int printer_resources_init(void)
{
    if (output_text_resources_init() < 0 || output_select_resources_init() < 0 ||
        driver_select_resources_init() < 0) {
        return -1;
    }
    return machine->resources_init != nullptr ? machine->resources_init() : 0;
}

// The interfaces' options come first here: the option parser finds "-pruser" only when it
// is registered before the longer names that begin with it ("-pruserdrv", "-pruseroutput",
// "-prusertxtdev"); after two of them it is ambiguous.
int printer_cmdline_options_init(void)
{
    if (machine->cmdline_options_init != nullptr && machine->cmdline_options_init() < 0) {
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
    if (machine->resources_shutdown != nullptr) {
        machine->resources_shutdown();
    }
}

void printer_init(void)
{
    if (machine->init != nullptr) {
        machine->init();
    }
}

void printer_reset(void)
{
}

void printer_shutdown(void)
{
    if (machine->shutdown != nullptr) {
        machine->shutdown();
    }
}
