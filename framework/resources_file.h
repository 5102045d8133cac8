// The configuration file kelp.ini: this machine's section of "name=value" lines is read
// into the settings registry and rewritten from it; every other line of the file is kept.
#pragma once

#include <cstdio>

// 0 all lines applied; -1 cannot open; -2 invalid or refused lines; -3 no section.
int resources_load(const char *fname);
// 0 written; -3 backup unreadable; -4 cannot create; -5 old backup not deletable;
// -6 file or backup not writable; -7 cannot rename to the backup.
int resources_save(const char *fname);
// 1 applied or empty line; 0 section or file ended; -1 invalid line or refused; -2 unknown.
int resources_read_item_from_file(FILE *f);
int resources_is_machine_section(const char *line);
