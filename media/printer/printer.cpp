// The printer front end: registers the outputs, the drivers and their settings, then (through
// the machine's hooks) the interfaces' settings; starts, resets and shuts them down together.
#include "media/printer/printer.h"

#include "media/printer/driver_select.h"
#include "media/printer/drv_ascii.h"
#include "media/printer/drv_mps803.h"
#include "media/printer/drv_nl10.h"
#include "media/printer/interface_userport.h"
#include "media/printer/output_graphics.h"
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
    output_graphics_init();
    output_text_init();
    if (output_text_resources_init() < 0 || output_select_resources_init() < 0) {
        return -1;
    }
    drv_ascii_init_resources();
    drv_mps803_init_resources();
    drv_nl10_init_resources();
    if (driver_select_resources_init() < 0) {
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
    driver_select_init();
    drv_ascii_init();
    drv_mps803_init();
    drv_nl10_init();
    if (machine->init != nullptr) {
        machine->init();
    }
    printer_interface_userport_init();
}

void printer_reset(void)
{
    drv_nl10_reset();
}

// The printers close first, so that their pages and files are complete, then the drivers,
// the outputs and the lists go.
void printer_shutdown(void)
{
    if (machine->shutdown != nullptr) {
        machine->shutdown();
    }
    printer_interface_userport_shutdown();
    drv_nl10_shutdown();
    drv_mps803_shutdown();
    output_graphics_shutdown();
    output_text_shutdown();
    driver_select_shutdown();
    output_select_shutdown();
}

int printer_formfeed(unsigned int prnr)
{
    return driver_select_formfeed(prnr);
}
