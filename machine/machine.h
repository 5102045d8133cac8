// The machine's interface as the framework sees it: snapshots of the whole machine and the
// timing query. (Reset requests are the main program's, framework/main.h.)
#pragma once

// Snapshots: 0, or -1 on failure.
int machine_write_snapshot(const char *name, int save_roms, int save_disks, int event_mode);
int machine_read_snapshot(const char *name, int event_mode);

// The current timing's cycles per second.
long machine_get_cycles_per_second(void);
