// Snapshot modules of the DTV memory: "C64MEM" (processor port, RAM, DMA and blitter
// registers, mapper registers, flash command state, Hummer ADC) and "C64ROM" (flash array
// and sector locks). A module is read completely before anything is changed.

#include <cstring>
#include <vector>

#include "framework/log.h"
#include "framework/snapshot.h"
#include "machine/c64dtvblitter.h"
#include "machine/c64dtvdma.h"
#include "machine/c64dtvflash.h"
#include "machine/c64dtvmem.h"
#include "platform/ui_contract.h"

static const char snap_mem_module_name[] = "C64MEM";
static const char snap_rom_module_name[] = "C64ROM";
enum { SNAP_MAJOR = 0, SNAP_MINOR = 0 };

// ---- Writing ------------------------------------------------------------------------

static int write_mem_module(snapshot_t *s)
{
    snapshot_module_t *m = snapshot_module_create(s, snap_mem_module_name, SNAP_MAJOR, SNAP_MINOR);
    if (!m) {
        return -1;
    }
    uint8_t hummer[6];
    c64dtvmem_chip_hooks.hummeradc_get_state(hummer);
    if (snapshot_module_write_byte(m, pport.data) < 0 || snapshot_module_write_byte(m, pport.dir) < 0 ||
        snapshot_module_write_byte_array(m, mem_ram, C64DTV_RAM_SIZE) < 0 ||
        snapshot_module_write_byte_array(m, c64dtvblitter_regs, 32) < 0 ||
        snapshot_module_write_byte_array(m, c64dtvdma_regs, 32) < 0 ||
        snapshot_module_write_byte(m, c64dtvmem_kernal_segment) < 0 ||
        snapshot_module_write_byte(m, c64dtvmem_basic_segment) < 0 ||
        snapshot_module_write_byte(m, (uint8_t)c64dtvflash_state) < 0 ||
        snapshot_module_write_dword(m, (uint32_t)dma_source_address) < 0 ||
        snapshot_module_write_dword(m, (uint32_t)dma_dest_address) < 0 ||
        snapshot_module_write_dword(m, (uint32_t)blit_sourceA_addr) < 0 ||
        snapshot_module_write_dword(m, (uint32_t)blit_sourceB_addr) < 0 ||
        snapshot_module_write_dword(m, (uint32_t)blit_dest_addr) < 0 ||
        snapshot_module_write_byte_array(m, hummer, 6) < 0 ||
        snapshot_module_write_byte(m, pport.data_falloff) < 0 || snapshot_module_write_byte(m, pport.data_read) < 0 ||
        snapshot_module_write_byte(m, pport.dir_read) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    return snapshot_module_close(m);
}

static int write_rom_module(snapshot_t *s)
{
    snapshot_module_t *m = snapshot_module_create(s, snap_rom_module_name, SNAP_MAJOR, SNAP_MINOR);
    if (!m) {
        return -1;
    }
    if (snapshot_module_write_byte_array(m, c64dtvflash_mem, C64DTV_FLASH_SIZE) < 0 ||
        snapshot_module_write_byte_array(m, c64dtvflash_mem_lock, C64DTV_FLASH_SECTORS) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    return snapshot_module_close(m);
}

struct rom_write_t {
    snapshot_t *s;
    int result;
};

static void write_rom_module_untrapped(void *data)
{
    rom_write_t *w = static_cast<rom_write_t *>(data);
    w->result = write_rom_module(w->s);
}

int c64dtvmem_snapshot_write_module(snapshot_t *s, int save_roms)
{
    if (write_mem_module(s) < 0) {
        return -1;
    }
    if (save_roms) {
        // The flash is saved without the KERNAL traps in it.
        rom_write_t w = {s, -1};
        c64dtvmem_with_traps_removed(write_rom_module_untrapped, &w);
        ui_update_menus();
        if (w.result < 0) {
            return -1;
        }
    }
    return 0;
}

// ---- Reading ------------------------------------------------------------------------

struct mem_snapshot_t {
    uint8_t data, dir;
    std::vector<uint8_t> ram;
    uint8_t blitter_regs[32], dma_regs[32];
    uint8_t kernal_segment, basic_segment;
    uint8_t flash_state;
    uint32_t dma_source, dma_dest, blit_a, blit_b, blit_dest;
    uint8_t hummer[6];
    uint8_t data_falloff, data_read, dir_read;
};

static int read_mem_module(snapshot_t *s, mem_snapshot_t *d)
{
    uint8_t major = 0, minor = 0;
    snapshot_module_t *m = snapshot_module_open(s, snap_mem_module_name, &major, &minor);
    if (!m) {
        return -1;
    }
    if (major != SNAP_MAJOR || minor != SNAP_MINOR) {
        snapshot_module_close(m);
        return -1;
    }
    d->ram.resize(C64DTV_RAM_SIZE);
    if (snapshot_module_read_byte(m, &d->data) < 0 || snapshot_module_read_byte(m, &d->dir) < 0 ||
        snapshot_module_read_byte_array(m, d->ram.data(), C64DTV_RAM_SIZE) < 0 ||
        snapshot_module_read_byte_array(m, d->blitter_regs, 32) < 0 ||
        snapshot_module_read_byte_array(m, d->dma_regs, 32) < 0 ||
        snapshot_module_read_byte(m, &d->kernal_segment) < 0 || snapshot_module_read_byte(m, &d->basic_segment) < 0 ||
        snapshot_module_read_byte(m, &d->flash_state) < 0 || snapshot_module_read_dword(m, &d->dma_source) < 0 ||
        snapshot_module_read_dword(m, &d->dma_dest) < 0 || snapshot_module_read_dword(m, &d->blit_a) < 0 ||
        snapshot_module_read_dword(m, &d->blit_b) < 0 || snapshot_module_read_dword(m, &d->blit_dest) < 0 ||
        snapshot_module_read_byte_array(m, d->hummer, 6) < 0) {
        snapshot_module_close(m);
        return -2;
    }
    // The port's read-back bytes are optional: without them the current ones stay.
    d->data_falloff = pport.data_falloff;
    d->data_read = pport.data_read;
    d->dir_read = pport.dir_read;
    snapshot_module_read_byte(m, &d->data_falloff);
    snapshot_module_read_byte(m, &d->data_read);
    snapshot_module_read_byte(m, &d->dir_read);
    snapshot_module_close(m);
    return 0;
}

// 0 read, 1 no such module, -1 refused.
static int read_rom_module(snapshot_t *s, std::vector<uint8_t> *flash, uint8_t *locks)
{
    uint8_t major = 0, minor = 0;
    snapshot_module_t *m = snapshot_module_open(s, snap_rom_module_name, &major, &minor);
    if (!m) {
        return 1;
    }
    if (major != SNAP_MAJOR || minor != SNAP_MINOR) {
        snapshot_module_close(m);
        return -1;
    }
    flash->resize(C64DTV_FLASH_SIZE);
    const int result = (snapshot_module_read_byte_array(m, flash->data(), C64DTV_FLASH_SIZE) < 0 ||
                        snapshot_module_read_byte_array(m, locks, C64DTV_FLASH_SECTORS) < 0)
                           ? -2
                           : 0;
    snapshot_module_close(m);
    return result;
}

struct rom_commit_t {
    const std::vector<uint8_t> *flash;
    const uint8_t *locks;
};

static void commit_rom_untrapped(void *data)
{
    const rom_commit_t *c = static_cast<const rom_commit_t *>(data);
    std::memcpy(c64dtvflash_mem, c->flash->data(), C64DTV_FLASH_SIZE);
    std::memcpy(c64dtvflash_mem_lock, c->locks, C64DTV_FLASH_SECTORS);
}

int c64dtvmem_snapshot_read_module(snapshot_t *s)
{
    mem_snapshot_t d;
    int result = read_mem_module(s, &d);
    if (result < 0) {
        if (result == -2) {
            log_error(c64dtvmem_log, "Snapshot module %s is too short.", snap_mem_module_name);
        }
        return -1;
    }
    std::vector<uint8_t> flash;
    uint8_t locks[C64DTV_FLASH_SECTORS];
    const int rom = read_rom_module(s, &flash, locks);
    if (rom < 0) {
        if (rom == -2) {
            log_error(c64dtvmem_log, "Snapshot module %s is too short.", snap_rom_module_name);
        }
        return -1;
    }

    // Everything is there: take it over.
    pport.data = d.data;
    pport.dir = d.dir;
    std::memcpy(mem_ram, d.ram.data(), C64DTV_RAM_SIZE);
    std::memcpy(c64dtvblitter_regs, d.blitter_regs, 32);
    std::memcpy(c64dtvdma_regs, d.dma_regs, 32);
    c64dtvmem_kernal_segment = d.kernal_segment;
    c64dtvmem_basic_segment = d.basic_segment;
    c64dtvflash_state = d.flash_state <= 10 ? d.flash_state : 0;
    dma_source_address = (int)d.dma_source;
    dma_dest_address = (int)d.dma_dest;
    blit_sourceA_addr = (int)d.blit_a;
    blit_sourceB_addr = (int)d.blit_b;
    blit_dest_addr = (int)d.blit_dest;
    c64dtvmem_chip_hooks.hummeradc_set_state(d.hummer);
    pport.data_falloff = d.data_falloff;
    pport.data_read = d.data_read;
    pport.dir_read = d.dir_read;
    c64dtvmem_rom_views_changed();
    c64dtvmem_pla_config_changed();

    if (rom == 0) {
        rom_commit_t c = {&flash, locks};
        c64dtvmem_with_traps_removed(commit_rom_untrapped, &c);
    }
    ui_update_menus();
    return 0;
}
