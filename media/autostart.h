// Autostart: attaches an image or program file, resets the machine and loads (and runs)
// the program once the KERNAL is ready.
#pragma once

#define AUTOSTART_MODE_RUN 0
#define AUTOSTART_MODE_LOAD 1

int autostart_autodetect(const char *file_name, const char *program_name,
                         unsigned int program_number, unsigned int runmode);
