// Snapshots as the event recorder takes them, for tests without the machine: a file holding
// only the event list's module, with the main CPU's clock kept aside by file name (set back
// when the file is read).
#pragma once

// 0 on success, -1 on error (the module's result when it fails).
int eventsnap_write(const char *name, int event_mode);
int eventsnap_read(const char *name, int event_mode);
