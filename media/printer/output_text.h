// The text output of the printers: three text devices (files or device names) and the one
// each printer slot writes to.
#pragma once

int output_text_resources_init(void);
int output_text_cmdline_options_init(void);
void output_text_resources_shutdown(void);
