// The serial-bus printer interface: the printers at units 4 and 5.
#pragma once

int printer_interface_serial_resources_init(void);
int printer_interface_serial_cmdline_options_init(void);
void printer_interface_serial_init(void);      // opens the log "Serial Interface"
void printer_interface_serial_shutdown(void);  // detaches both printers
