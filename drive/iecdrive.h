// The IEC drive family (1541, 1541-II, 1570, 1571, 1581) as the machine's drive glue
// reaches it: for now its settings and options (idle method, RAM expansions, DOS ROM names
// and their ROM-set flags).
#pragma once

int iecdrive_resources_init(void);
void iecdrive_resources_shutdown(void);
int iecdrive_cmdline_options_init(void);
