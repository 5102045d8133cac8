// System files: ROM images, key maps, palettes and ROM sets are looked up by name along the
// search path of the setting "Directory" ("$$" stands for the machine's default folders).
#pragma once

#include <cstdint>
#include <cstdio>


int sysfile_init(const char *emu_id);
void sysfile_shutdown(void);
int sysfile_resources_init(void);
void sysfile_resources_shutdown(void);
int sysfile_cmdline_options_init(void);

int sysfile_set_path(const char *value, void *param);

// Opens the first file of that name along the search path; *complete_path_return (when
// given) gets a new string with its path, or NULL.
FILE *sysfile_open(const char *name, char **complete_path_return, const char *open_mode);
int sysfile_locate(const char *name, char **complete_path_return);
// Loads a ROM image: the byte count read, or -1.
int sysfile_load(const char *name, uint8_t *dest, int minsize, int maxsize);

// The expanded search path (':'-separated), for the user interface and tests.
const char *sysfile_search_path(void);

// The search itself: a name holding a '/' is taken as a path (made absolute, not tested);
// any other name is looked for in each ':'-separated folder of the path. A new string, or
// NULL. The mode is that of hostfs_access.
char *hostfs_find_in_path(const char *name, const char *path, int mode);
