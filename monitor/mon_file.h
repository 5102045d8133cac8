// Labels, command recording and playback, file, disk and help commands of the monitor. They
// are the monitor's next step: until they are built no label exists (".PC" names the
// program counter), nothing is recorded or played back, and their commands say that they
// are not available yet.
#pragma once

#include <cstdint>

#include "monitor/monitor.h"

// ---- mon_file.cpp ------------------------------------------------------------------------

// The label of a location, or NULL; the location of a label (".PC": the space's program
// counter), or -1 when it is not defined.
const char *mon_symbol_table_lookup_name(int space, uint16_t location);
int mon_symbol_table_lookup_addr(int space, const char *name);
void mon_add_name_to_symbol_table(mon_addr_t address, char *name);        // takes the name over
void mon_remove_name_from_symbol_table(int space, char *name);            // NULL: all; takes it over
void mon_print_symbol_table(int space);
void mon_save_symbols(int space, const char *filename);

// The command loop writes every line to a running recording before it runs the line, and
// runs a requested playback after the line.
void mon_record_line(const char *line);
void mon_playback_run_pending(void);
void mon_record_commands(const char *filename);
void mon_end_recording(void);
void mon_playback_request(const char *filename);  // "playback" and "load_labels"

void mon_file_load(const char *filename, int device, mon_addr_t address, bool raw);
void mon_file_save(const char *filename, int device, mon_addr_t start, mon_addr_t end, bool raw);
void mon_drive_block_cmd(bool write, int track, int sector, mon_addr_t address);
void mon_drive_execute_disk_cmd(const char *text);
void mon_attach(const char *filename, int device);
void mon_detach(int device);
void mon_change_dir(const char *path);
void mon_print_help(const char *command);
