// The output (text or graphics pages) each printer slot's driver writes through.
#pragma once

int output_select_resources_init(void);
int output_select_cmdline_options_init(void);
void output_select_resources_shutdown(void);
