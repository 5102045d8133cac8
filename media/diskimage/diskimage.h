// Disk images of all supported formats.
#pragma once

int disk_image_resources_init(void);
int disk_image_cmdline_options_init(void);
void disk_image_init(void);
void disk_image_shutdown(void);
