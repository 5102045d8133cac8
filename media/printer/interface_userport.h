// The userport printer interface: a parallel printer on the userport. The machine's CIA2
// glue hands it the data byte (port B) and the strobe line (PA2); each falling strobe edge
// prints the latched byte and pulses the BUSY line back to the machine.
#pragma once

#include <cstdint>

int printer_interface_userport_resources_init(void);
int printer_interface_userport_cmdline_options_init(void);
void printer_interface_userport_write_data(uint8_t b);
void printer_interface_userport_write_strobe(int level);
// The machine's BUSY input: called with 1, then 0, after each printed byte.
void printer_interface_userport_set_busy_callback(void (*func)(unsigned int level));
// The printers have started: from now on PrinterUserport opens and closes the driver at
// once; when it was set to 1 before, the driver opens now (a failure is logged and switches
// the printer off).
void printer_interface_userport_init(void);
// The settings of a slot's driver, output and text device call these around a change:
// for the userport printer, while it is open, the first closes it through the old driver
// and output (true), and the second opens it again through the new ones.
bool printer_interface_userport_pipeline_changing(unsigned int prnr);
void printer_interface_userport_pipeline_changed(bool reopen);
// Closes the printer's driver when it is open.
void printer_interface_userport_shutdown(void);
