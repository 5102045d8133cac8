// The printer driver chosen for each printer slot (units 4 and 5, the userport printer).
#pragma once

int driver_select_resources_init(void);
int driver_select_cmdline_options_init(void);
void driver_select_resources_shutdown(void);
