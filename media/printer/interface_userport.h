// The userport printer interface.
#pragma once

int printer_interface_userport_resources_init(void);
int printer_interface_userport_cmdline_options_init(void);
