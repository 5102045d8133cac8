// Autostart: attaches an image or program file, resets the machine and loads (and runs)
// the program once the KERNAL is ready.
#pragma once

#include <cstdint>

#define AUTOSTART_MODE_RUN 0
#define AUTOSTART_MODE_LOAD 1

int autostart_init(uint32_t min_cycles, int handle_drive_true_emulation, uint16_t blnsw,
                   uint16_t pnt, uint16_t pntr, uint16_t lnmx);
void autostart_shutdown(void);
void autostart_reset(void);
void autostart_advance(void);

int autostart_autodetect(const char *file_name, const char *program_name,
                         unsigned int program_number, unsigned int runmode);
