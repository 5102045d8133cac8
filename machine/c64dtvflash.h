// DTV flash chip: 2 MB with 39 sector locks and the command sequences that program,
// erase, lock and identify it; the image file it is loaded from and written back to.
#pragma once

#include <cstdint>

enum {
    C64DTV_FLASH_SIZE = 0x200000,
    C64DTV_FLASH_SECTORS = 39,
    C64DTV_PHYS_MASK_FLASH = 0x1fffff,
};

extern uint8_t c64dtvflash_mem[C64DTV_FLASH_SIZE];
extern uint8_t c64dtvflash_mem_lock[C64DTV_FLASH_SECTORS];
extern int c64dtvflash_state;  // command state 0-10

// Physical flash addresses 0-$1FFFFF.
uint8_t flash_read(uint32_t address);
void flash_store(uint32_t address, uint8_t value);
uint8_t c64dtvflash_direct_read(uint32_t address);
void c64dtvflash_direct_store(uint32_t address, uint8_t value);
int c64dtvflash_sector_of(uint32_t address);
// What the flash tells the memory map: mode_changed is called after every change between read
// mode (state 0) and a command state. The memory map reads the array directly only in read mode.
struct c64dtvflash_mem_hooks_t {
    void (*mode_changed)(void);
};
void c64dtvflash_set_mem_hooks(const c64dtvflash_mem_hooks_t *hooks);  // kept, not copied; NULL: none

void c64dtvflash_init(void);
void c64dtvflash_reset(void);
void c64dtvflash_shutdown(void);
int c64dtvflash_load_image(void);
void create_blank_image(const char *filename, int copyroms);

int c64dtvflash_resources_init(void);
void c64dtvflash_resources_shutdown(void);
int c64dtvflash_cmdline_options_init(void);
