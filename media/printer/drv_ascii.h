// The "ascii" printer driver: the bytes go to the output unchanged, a carriage return
// followed by a line feed.
#pragma once

void drv_ascii_init_resources(void);  // registers the driver
void drv_ascii_init(void);            // opens the log "Drv-Ascii"
