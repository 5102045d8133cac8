// The IEEE-488 drive family (2031, 2040, 3040, 4040, 1001, 8050, 8250) as the machine's
// drive glue reaches it: for now the DOS ROM names and their ROM-set flags.
#pragma once

int ieeedrive_resources_init(void);
void ieeedrive_resources_shutdown(void);
int ieeedrive_cmdline_options_init(void);
