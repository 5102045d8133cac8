// Fliplists: a ring of disk image names for each disk unit 8-11, so that a program on several
// disks gets the next or the previous one with one command. The attach front end reports
// every image it attaches; the user adds it to its unit's ring, removes the current entry,
// steps through the ring (attaching the new current entry) and loads and saves the rings as
// fliplist files:
//
//   # Kelp fliplist file
//
//   UNIT 8
//   /games/disk2.d64
//   /games/disk1.d64
//
// A ring lists its entries from the current one onwards; a new entry goes in before the
// current one and becomes current. Reading takes "UNIT n" lines (n 8-11) when all rings are
// read, skips empty lines and lines starting with '#', and takes every other line, without
// its trailing blanks, as an entry of the current unit. Units outside 8-11 are refused with
// a log line everywhere.
#pragma once

#define FLIPLIST_ALL_UNITS (-1)

int fliplist_resources_init(void);
int fliplist_cmdline_options_init(void);
void fliplist_shutdown(void);

// The image attached last (unit and file name), the one a new list entry would take.
void fliplist_set_last_attached(unsigned int unit, const char *filename);
void fliplist_free_last_attached(void);
// Adds the image attached last to the ring of its unit.
void fliplist_add_last_attached(void);
// Removes the current entry of the unit's ring; image is always NULL.
void fliplist_remove(int unit, const char *image);
// Makes the next (direction non-zero) or the previous entry current and attaches it to its
// unit. The ring stays stepped when the attach fails.
void fliplist_attach_head(int unit, int direction);

// One unit's ring or FLIPLIST_ALL_UNITS. Saving writes nothing (and gives 0) when every ring
// asked for is empty; -1 when the file cannot be written. Loading gives -1 for a file that
// cannot be read or is not a fliplist file, and leaves the rings as they were then; with
// attach the next entry of the unit read last is attached.
int fliplist_save_list(int unit, const char *filename);
int fliplist_load_list(int unit, const char *filename, int attach);

// Logs the unit's ring on the default log.
void fliplist_log_contents(int unit);
