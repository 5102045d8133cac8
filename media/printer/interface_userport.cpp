// The userport printer: while PrinterUserport is on, its driver is open (secondary address
// 4) and every falling edge of the strobe prints the byte last latched from the data lines.
// Until the printers start, the setting only records the wish, so that the driver, output
// and text device given after it (on the command line, in the configuration file) are the
// ones it opens with; afterwards a change of any of them while it is open closes it and
// opens it again through the new ones.
#include "media/printer/interface_userport.h"

#include "framework/cmdline.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "framework/translate_ids.h"
#include "media/printer/driver_select.h"
#include "media/printer/printer.h"

namespace {

constexpr unsigned int USERPORT_SECONDARY = 4;

int userport_printer_enabled = 0;
bool started = false;  // the printers have started: the setting opens the driver at once
bool printer_open = false;
uint8_t latched_data = 0;
int strobe_level = 0;  // 0 high (released), non-zero low: as PA2 drives it
void (*busy_callback)(unsigned int level) = nullptr;

int open_printer(void)
{
    if (driver_select_open(PRINTER_SLOT_USERPORT, USERPORT_SECONDARY) < 0) {
        return -1;
    }
    printer_open = true;
    return 0;
}

void close_printer(void)
{
    driver_select_close(PRINTER_SLOT_USERPORT, USERPORT_SECONDARY);
    printer_open = false;
}

// A printer that was to be on and cannot open is switched off, and says so.
void open_or_switch_off(void)
{
    if (open_printer() < 0) {
        log_error(LOG_DEFAULT, "Cannot open the userport printer; it is switched off.");
        userport_printer_enabled = 0;
    }
}

// Once the printers have started, the setting becomes 1 only when the driver opens.
int set_userport_printer_enabled(int value, void *)
{
    if (value != 0) {
        if (started && !printer_open && open_printer() < 0) {
            return -1;
        }
        userport_printer_enabled = 1;
    } else {
        if (printer_open) {
            close_printer();
        }
        userport_printer_enabled = 0;
    }
    return 0;
}

const resource_int_t resources_int[] = {
    { "PrinterUserport", 0, RESOURCE_EVENT_STRICT, 0, &userport_printer_enabled, set_userport_printer_enabled,
      nullptr },
    RESOURCE_INT_LIST_END
};

const cmdline_option_t cmdline_options[] = {
    { "-pruser", SET_RESOURCE, 0, nullptr, nullptr, "PrinterUserport", (resource_value_t)1, 0,
      IDCLS_ENABLE_THE_USERPORT_PRINTER_EMULATION },
    { "+pruser", SET_RESOURCE, 0, nullptr, nullptr, "PrinterUserport", (resource_value_t)0, 0,
      IDCLS_DISABLE_THE_USERPORT_PRINTER_EMULATION },
    CMDLINE_LIST_END
};

} // namespace

int printer_interface_userport_resources_init(void)
{
    return resources_register_int(resources_int);
}

int printer_interface_userport_cmdline_options_init(void)
{
    return cmdline_register_options(cmdline_options);
}

void printer_interface_userport_write_data(uint8_t b)
{
    latched_data = b;
}

void printer_interface_userport_write_strobe(int level)
{
    if (printer_open && strobe_level != 0 && level == 0) {
        driver_select_putc(PRINTER_SLOT_USERPORT, USERPORT_SECONDARY, latched_data);
        if (busy_callback != nullptr) {
            busy_callback(1);
            busy_callback(0);
        }
    }
    strobe_level = level;
}

void printer_interface_userport_set_busy_callback(void (*func)(unsigned int level))
{
    busy_callback = func;
}

void printer_interface_userport_init(void)
{
    started = true;
    if (userport_printer_enabled && !printer_open) {
        open_or_switch_off();
    }
}

bool printer_interface_userport_pipeline_changing(unsigned int prnr)
{
    if (prnr != PRINTER_SLOT_USERPORT || !printer_open) {
        return false;
    }
    close_printer();
    return true;
}

void printer_interface_userport_pipeline_changed(bool reopen)
{
    if (reopen && userport_printer_enabled && !printer_open) {
        open_or_switch_off();
    }
}

void printer_interface_userport_shutdown(void)
{
    if (printer_open) {
        close_printer();
    }
    started = false;
}
