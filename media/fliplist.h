// The fliplist: the list of disk images that the user flips through.
#pragma once

int fliplist_resources_init(void);
int fliplist_cmdline_options_init(void);
void fliplist_free_last_attached(void);
void fliplist_shutdown(void);
