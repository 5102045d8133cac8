// The printers: drivers and outputs, and the machine's interfaces to them.
#pragma once

int printer_resources_init(void);
int printer_cmdline_options_init(void);
void printer_resources_shutdown(void);
void printer_init(void);
void printer_reset(void);
void printer_shutdown(void);
