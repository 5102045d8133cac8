// RS232: the TCP devices behind the emulated serial ports (rs232) and the RS232 interface
// on the userport (rsuser); their settings and options.
#pragma once

int rs232_resources_init(void);
int rs232_cmdline_options_init(void);
void rs232_resources_shutdown(void);

int rsuser_resources_init(void);
int rsuser_cmdline_options_init(void);
