// The serial-bus printer interface: the printers at units 4 and 5, attached to the serial
// bus while their setting (Printer4, Printer5) says so.
#pragma once

int printer_interface_serial_resources_init(void);
int printer_interface_serial_cmdline_options_init(void);
void printer_interface_serial_init(void);  // opens the log "Serial Interface"
// At the serial bus's set-up: attaches the printers whose setting is not 0; 0, or -1 when
// one cannot be attached.
int printer_interface_serial_late_init(void);
// Flushes and closes an open printer (slot 0 or 1) and takes its unit off the bus.
void printer_interface_serial_detach(unsigned int prnr);
void printer_interface_serial_shutdown(void);  // detaches both printers
