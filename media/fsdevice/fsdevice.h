// The file-system device: host directories as drives 8-11.
#pragma once

int fsdevice_resources_init(void);
void fsdevice_resources_shutdown(void);
int fsdevice_cmdline_options_init(void);
void fsdevice_init(void);
void fsdevice_shutdown(void);

// Makes the unit (8-11) the file-system device on the serial bus; 0 or -1.
int fsdevice_attach(unsigned int unit, const char *name);

// Sets "FSDevice%iDir" of the unit (8-11) to the directory.
void fsdevice_set_directory(const char *filename, unsigned int unit);
