// The fliplist: the list of disk images that the user flips through.
#pragma once

int fliplist_resources_init(void);
int fliplist_cmdline_options_init(void);
// The image attached last (unit and file name), the one a new list entry would take.
void fliplist_set_last_attached(unsigned int unit, const char *filename);
void fliplist_free_last_attached(void);
void fliplist_shutdown(void);
