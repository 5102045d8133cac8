// Snapshot modules of the DTV memory: "C64MEM" (processor port, RAM, DMA and blitter
// registers, mapper registers, flash command state, Hummer ADC) and "C64ROM" (flash array
// and sector locks). The blitter and the DMA engine write and read their own parts of
// "C64MEM"; a module is read completely, and checked, before anything is changed.

#include <cstring>
#include <vector>

#include "framework/log.h"
#include "framework/snapshot.h"
#include "machine/c64dtvblitter.h"
#include "machine/c64dtvdma.h"
#include "machine/c64dtvflash.h"
#include "machine/c64dtvmem.h"
#include "system/ui_contract.h"

// Saves and restores the DTV memory as two snapshot modules, of which the flash module is written
// only on request and may be absent on reading. Writing takes the live state in a fixed field
// order, and reading has to follow the same order. Both modules are read into temporary buffers
// before either is applied, so a bad flash module also keeps the RAM from changing. Flash is
// copied in callbacks that run while the KERNAL traps are removed, with small structs carrying
// their arguments. After the commit, the memory map is refreshed from the restored registers.
static const char snap_mem_module_name[] = "C64MEM";
static const char snap_rom_module_name[] = "C64ROM";
// One version pair serves both modules. The readers demand equality, so raising either number
// makes existing snapshots unreadable.
enum { SNAP_MAJOR = 0, SNAP_MINOR = 0 };

// ---- Writing ------------------------------------------------------------------------

// The fields of "C64MEM" in their order; the blitter and the DMA engine write their own.
static int write_mem_module(snapshot_t *s)
{
    snapshot_module_t *m = snapshot_module_create(s, snap_mem_module_name, SNAP_MAJOR, SNAP_MINOR);
    if (!m) {
        return -1;
    }
    const c64dtvmem_state_t &st = c64dtvmem_state;
    uint8_t hummer[6];
    c64dtvmem_chip_hooks.hummeradc_get_state(hummer);
    // The order is the file format and must match read_mem_module. Blitter and DMA each write
    // registers and addresses at separate places, so their parts can't be merged. The last three
    // port bytes must stay at the end, because the reader accepts a module without them. The chain
    // stops at the first failure.
    if (snapshot_module_write_byte(m, st.pport.data) < 0 || snapshot_module_write_byte(m, st.pport.dir) < 0 ||
        snapshot_module_write_byte_array(m, mem_ram, C64DTV_RAM_SIZE) < 0 ||
        c64dtvblitter_snapshot_write_registers(m) < 0 || c64dtvdma_snapshot_write_registers(m) < 0 ||
        snapshot_module_write_byte(m, st.kernal_segment) < 0 || snapshot_module_write_byte(m, st.basic_segment) < 0 ||
        snapshot_module_write_byte(m, (uint8_t)c64dtvflash_state) < 0 || c64dtvdma_snapshot_write_addresses(m) < 0 ||
        c64dtvblitter_snapshot_write_addresses(m) < 0 || snapshot_module_write_byte_array(m, hummer, 6) < 0 ||
        snapshot_module_write_byte(m, st.pport.data_falloff) < 0 ||
        snapshot_module_write_byte(m, st.pport.data_read) < 0 || snapshot_module_write_byte(m, st.pport.dir_read) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    // A failure to close the module counts as a failed write too.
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
    // Passes the snapshot in and the result out, since the callback itself returns nothing.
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
    // If this module fails, the flash module is not attempted.
    if (write_mem_module(s) < 0) {
        return -1;
    }
    if (save_roms) {
        // The flash is saved without the KERNAL traps in it.
        rom_write_t w = {s, -1};
        // The return value is the VirtualDevices setting, not success, so the outcome is taken
        // from w.result. That starts at -1 and becomes 0 only when the module was written and
        // closed.
        c64dtvmem_with_traps_removed(write_rom_module_untrapped, &w);
        ui_update_menus();
        if (w.result < 0) {
            return -1;
        }
    }
    return 0;
}

// ---- Reading ------------------------------------------------------------------------

// Everything "C64MEM" holds, read completely before the machine is touched.
struct mem_snapshot_t {
    pport_t pport;
    uint8_t kernal_segment, basic_segment;
    // Kept on the heap, as a 2 MB image could overflow the stack.
    std::vector<uint8_t> ram;
    // This record and the DMA one are each filled in two steps, registers first and addresses
    // later, so they are complete only once the whole module has been read.
    c64dtvblitter_snapshot_t blitter;
    c64dtvdma_snapshot_t dma;
    uint8_t flash_state;
    uint8_t hummer[6];
};

enum { FLASH_STATE_LAST = 10 };  // the flash chip's command states are 0-10

// 0 read, -1 no module or another version, -2 too short, -3 a value out of range.
static int read_mem_module(snapshot_t *s, mem_snapshot_t *d)
{
    uint8_t major = 0, minor = 0;
    snapshot_module_t *m = snapshot_module_open(s, snap_mem_module_name, &major, &minor);
    if (!m) {
        return -1;
    }
    // Another version gives the same result as a missing module, and the caller logs neither.
    if (major != SNAP_MAJOR || minor != SNAP_MINOR) {
        snapshot_module_close(m);
        return -1;
    }
    // The buffer needs its full size first, because the read below writes through data().
    d->ram.resize(C64DTV_RAM_SIZE);
    if (snapshot_module_read_byte(m, &d->pport.data) < 0 || snapshot_module_read_byte(m, &d->pport.dir) < 0 ||
        snapshot_module_read_byte_array(m, d->ram.data(), C64DTV_RAM_SIZE) < 0 ||
        c64dtvblitter_snapshot_read_registers(m, &d->blitter) < 0 ||
        c64dtvdma_snapshot_read_registers(m, &d->dma) < 0 || snapshot_module_read_byte(m, &d->kernal_segment) < 0 ||
        snapshot_module_read_byte(m, &d->basic_segment) < 0 || snapshot_module_read_byte(m, &d->flash_state) < 0 ||
        c64dtvdma_snapshot_read_addresses(m, &d->dma) < 0 ||
        c64dtvblitter_snapshot_read_addresses(m, &d->blitter) < 0 ||
        snapshot_module_read_byte_array(m, d->hummer, 6) < 0) {
        snapshot_module_close(m);
        return -2;
    }
    // The port's read-back bytes are optional: without them the current ones stay.
    const pport_t &now = c64dtvmem_state.pport;
    d->pport.data_falloff = now.data_falloff;
    d->pport.data_read = now.data_read;
    d->pport.dir_read = now.dir_read;
    // The results are ignored on purpose: a module that ends after the Hummer bytes is still
    // accepted. The fields were filled with the current port values just before.
    snapshot_module_read_byte(m, &d->pport.data_falloff);
    snapshot_module_read_byte(m, &d->pport.data_read);
    snapshot_module_read_byte(m, &d->pport.dir_read);
    snapshot_module_close(m);
    // 10 is accepted, 11 gives -3. The check comes after the module is closed, so this path needs
    // no cleanup of its own.
    return d->flash_state <= FLASH_STATE_LAST ? 0 : -3;
}

// 0 read, 1 no such module, -1 refused.
static int read_rom_module(snapshot_t *s, std::vector<uint8_t> *flash, uint8_t *locks)
{
    uint8_t major = 0, minor = 0;
    snapshot_module_t *m = snapshot_module_open(s, snap_rom_module_name, &major, &minor);
    if (!m) {
        // Absence is not an error here; the caller then leaves flash and locks as they are.
        return 1;
    }
    if (major != SNAP_MAJOR || minor != SNAP_MINOR) {
        snapshot_module_close(m);
        return -1;
    }
    flash->resize(C64DTV_FLASH_SIZE);
    // A short module gives -2 rather than -1, which is how the caller knows to log it. The locks
    // buffer must hold C64DTV_FLASH_SECTORS bytes.
    const int result = (snapshot_module_read_byte_array(m, flash->data(), C64DTV_FLASH_SIZE) < 0 ||
                        snapshot_module_read_byte_array(m, locks, C64DTV_FLASH_SECTORS) < 0)
                           ? -2
                           : 0;
    snapshot_module_close(m);
    return result;
}

struct rom_commit_t {
    // Both pointers borrow the caller's buffers, which have to outlive the callback.
    const std::vector<uint8_t> *flash;
    const uint8_t *locks;
};

static void commit_rom_untrapped(void *data)
{
    const rom_commit_t *c = static_cast<const rom_commit_t *>(data);
    // Runs with the traps out, so they are put back on the new contents when the setting is
    // restored.
    std::memcpy(c64dtvflash_mem, c->flash->data(), C64DTV_FLASH_SIZE);
    std::memcpy(c64dtvflash_mem_lock, c->locks, C64DTV_FLASH_SECTORS);
}

int c64dtvmem_snapshot_read_module(snapshot_t *s)
{
    mem_snapshot_t d;
    const int result = read_mem_module(s, &d);
    if (result == -2) {
        log_error(c64dtvmem_log, "Snapshot module %s is too short.", snap_mem_module_name);
    } else if (result == -3) {
        log_error(c64dtvmem_log, "Snapshot module %s holds the flash command state %d (0-%d).", snap_mem_module_name,
                  d.flash_state, FLASH_STATE_LAST);
    }
    if (result < 0) {
        return -1;
    }
    std::vector<uint8_t> flash;
    uint8_t locks[C64DTV_FLASH_SECTORS];
    // Read before anything is committed: a refused flash module must not leave the machine with
    // new RAM and old flash.
    const int rom = read_rom_module(s, &flash, locks);
    if (rom < 0) {
        if (rom == -2) {
            log_error(c64dtvmem_log, "Snapshot module %s is too short.", snap_rom_module_name);
        }
        return -1;
    }

    // Everything is there: take it over.
    c64dtvmem_state_t &st = c64dtvmem_state;
    // The state is set before the refresh calls below, which work from it.
    st.pport = d.pport;
    st.kernal_segment = d.kernal_segment;
    st.basic_segment = d.basic_segment;
    std::memcpy(mem_ram, d.ram.data(), C64DTV_RAM_SIZE);
    c64dtvblitter_snapshot_apply(&d.blitter);
    c64dtvdma_snapshot_apply(&d.dma);
    c64dtvflash_state = d.flash_state;
    c64dtvmem_chip_hooks.hummeradc_set_state(d.hummer);
    // Has to follow the mapper registers and the flash command state, since the CPU's direct ROM
    // reads depend on both.
    c64dtvmem_rom_views_changed();
    // The memory configuration isn't stored as a field of its own; it follows from the port as
    // (~dir | data) & 7. With dir $2F and data $37 that is 7.
    c64dtvmem_pla_config_changed();

    // With 1, no flash module was present, and the restored RAM and registers run with the current
    // flash.
    if (rom == 0) {
        rom_commit_t c = {&flash, locks};
        c64dtvmem_with_traps_removed(commit_rom_untrapped, &c);
    }
    ui_update_menus();
    return 0;
}
