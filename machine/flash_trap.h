// Flash traps: two KERNAL traps that let the DTV's flash file-system routines find and
// load files from a host directory (setting FSFlashDir) instead of the flash.
#pragma once

#include "framework/traps.h"

// The machine's flash trap table ("FlashSeekNext", "FlashLoadBody"), ended by a record
// without handler; the machine installs it with flash_trap_init at initialisation.
extern const trap_t flash_traps[];

int flash_trap_init(const trap_t *trap_list);
void flash_trap_reset(void);
void flash_trap_close_file(void);

int flash_trap_seek_next(void);
int flash_trap_load_body(void);

// Whether the DTV KERNAL may open a host file of this (ASCII) name inside the directory:
// no separators, not "." or "..", not empty.
int flash_trap_name_is_safe(const char *name);

int flash_trap_resources_init(void);
void flash_trap_resources_shutdown(void);
int flash_trap_cmdline_options_init(void);
