// Labels, command recording and playback, file, disk and help commands of the monitor.
#pragma once

#include <cstdint>

#include "monitor/monitor.h"

// ---- mon_label.cpp -----------------------------------------------------------------------

// Space 0 stands for the default space. The label of a location, or NULL; the location of a
// label (".PC": the space's program counter), or -1 when it is not defined.
const char *mon_symbol_table_lookup_name(int space, uint16_t location);
int mon_symbol_table_lookup_addr(int space, const char *name);
void mon_add_name_to_symbol_table(mon_addr_t address, char *name);        // takes the name over
void mon_remove_name_from_symbol_table(int space, char *name);            // NULL: all; takes it over
void mon_print_symbol_table(int space);                                   // newest first
void mon_save_symbols(int space, const char *filename);                   // "al" lines, newest first
void mon_labels_clear(void);                                              // every space

// ---- mon_record.cpp ----------------------------------------------------------------------

// The command loop writes every line to a running recording before it runs the line, and
// runs a requested playback after the line.
void mon_record_line(const char *line);
void mon_playback_run_pending(void);
void mon_record_commands(const char *filename);
void mon_end_recording(void);
void mon_playback_request(const char *filename);  // "playback" and "load_labels"
// Runs the commands of a file (found as named, else along the system-file path) up to its
// end or a line "stop".
void mon_playback_commands(const char *filename);
void mon_record_reset(void);                      // ends a recording, forgets a request

// ---- mon_file.cpp ------------------------------------------------------------------------

// Device 0 the host's files, 8-11 the units' virtual drives. raw ("bload", "bsave"): no load
// address is read or written.
void mon_file_load(const char *filename, int device, mon_addr_t address, bool raw);
void mon_file_save(const char *filename, int device, mon_addr_t start, mon_addr_t end, bool raw);
void mon_change_dir(const char *path);

// ---- mon_drive.cpp -----------------------------------------------------------------------

// A block of the disk in the unit of the address's space (unit 8 for the computer's): read
// into memory at the address, shown without one, or written from memory.
void mon_drive_block_cmd(bool write, int track, int sector, mon_addr_t address);
void mon_drive_execute_disk_cmd(const char *text);  // unit 8's command channel
void mon_attach(const char *filename, int device);
void mon_detach(int device);

// ---- mon_help.cpp ------------------------------------------------------------------------

struct mon_help_row_t {
    int command;         // the command's token: its name and abbreviation are the command table's
    const char *syntax;  // NULL when none
    const char *text;
};
// The rows in the order the list shows them.
const mon_help_row_t *mon_help_table(unsigned int *count);
void mon_print_help(const char *command);
