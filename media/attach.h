// Attaching disk images to the units 8-11 of the serial bus, and the units' settings.
#pragma once

int file_system_resources_init(void);
int file_system_cmdline_options_init(void);
void file_system_init(void);
void file_system_shutdown(void);

int file_system_attach_disk(unsigned int unit, const char *filename);
void file_system_detach_all(void);
// A recorded or received attach (or, with an empty or NULL name, detach).
void file_system_event_playback(unsigned int unit, const char *filename);
