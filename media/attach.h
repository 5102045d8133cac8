// Attaching disk images to the units 8-11 of the serial bus.
#pragma once

int file_system_attach_disk(unsigned int unit, const char *filename);
