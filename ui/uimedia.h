// The commands that put media into the machine and take its state out: attaching, detaching
// and autostarting disk and tape images (a double click in an image's preview starts that
// file), the fliplists, the event history's recording and playback, snapshots saved with
// their options and loaded, and the ten quick snapshots, the newest loaded first.
//
// Snapshots are written and read between two instructions: the commands queue them as traps
// of the main CPU (a load while paused runs at once, from inside the pause loop).
#pragma once

#include <string>

struct host_window_t;

// ---- uimedia.cpp ----------------------------------------------------------------------------
// A command by the menu's id or 65536 + id from its accelerator.
void uimedia_command(int command, host_window_t *window);
// Writes the fliplists of every unit to the default fliplist file (after the settings were
// saved).
void uimedia_save_fliplists(void);

// ---- uimedia_snapshot.cpp ---------------------------------------------------------------------
void uimedia_snapshot_save(host_window_t *window);
void uimedia_snapshot_load(host_window_t *window);
void uimedia_quicksnap_save(void);
void uimedia_quicksnap_load(void);
// The quick snapshots' folder: "C64DTV" in the user's data folder, made when a quick
// snapshot is saved.
std::string uimedia_quicksnap_folder(void);

// The snapshot save request's hook and its boxes, for tests.
#define UIMEDIA_SNAPSHOT_HOOK 112
#define UIMEDIA_SNAPSHOT_DISKS 143
#define UIMEDIA_SNAPSHOT_ROMS 144
