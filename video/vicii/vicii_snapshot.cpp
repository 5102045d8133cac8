// The VIC-II DTV snapshot module "VIC-II" (version 1.1): the display state, registers, DTV
// counters and flags, colour map, sprite DMA state and the fetch clock. A module is read
// whole and checked before anything of it is applied, so a damaged one changes nothing.
#include <cstring>

#include "framework/alarm.h"
#include "framework/interrupt.h"
#include "framework/log.h"
#include "framework/snapshot.h"
#include "video/raster/raster.h"
#include "video/vicii/vicii.h"
#include "video/vicii/vicii_types.h"

namespace {

constexpr const char *module_name = "VIC-II";
constexpr uint8_t SNAP_MAJOR = 1;
// Minor version 1 has the phase 1 RAM base and bank at the end of the module; read_fields fills
// them in for minor version 0.
constexpr uint8_t SNAP_MINOR = 1;

// Whether a fetch base at this RAM offset keeps a whole 64 KB view inside the 2 MB.
inline bool ram_offset_ok(uint32_t offset)
{
    // The last accepted offset is 0x1F0000, where the 64 KB view ends exactly at the end of the
    // RAM.
    return offset <= VICII_DTV_RAM_SIZE - 0x10000u;
}

inline bool vbank_ok(uint16_t vbank)
{
    // Only multiples of 16 KB pass, which for a 16-bit value means 0x0000, 0x4000, 0x8000 and
    // 0xC000.
    return (vbank & 0x3fff) == 0;
}

struct snap_sprite_t {
    uint8_t data_ptr;
    // A signed step held as a raw byte, so -1 is stored as 0xFF. check_fields and apply cast it
    // back through int8_t before use.
    uint8_t data_ptr_inc;
    uint8_t exp_flag;
};

// Everything the module holds, as read from the file.
struct snap_t {
    uint8_t allow_bad_lines;
    uint8_t bad_line;
    uint8_t blank_this_line;
    uint8_t cbuf[40];
    uint8_t idle_state;
    uint8_t light_pen_triggered;
    uint8_t light_pen_x;
    uint8_t light_pen_y;
    uint8_t vbuf[40];
    uint8_t new_dma_msk;
    // RAM bases are saved as offsets from the start of RAM, since a host pointer would mean
    // nothing in another run.
    uint32_t ram_base_phi2;
    // The cycle and line are not applied to the chip. They are kept aside and compared with its
    // position at the end of the restore.
    uint8_t cycle;
    uint16_t line;
    uint8_t regs[VICII_NUM_REGS];
    uint32_t counters[6];
    uint32_t flags[7];
    uint8_t dtv_palette[256];
    uint8_t sb_collisions;
    uint8_t dma_msk;
    uint8_t ss_collisions;
    uint16_t vbank_phi2;
    uint16_t mem_counter;
    uint8_t mem_counter_inc;
    uint16_t memptr;
    uint8_t irq_status;
    snap_sprite_t sprites[VICII_NUM_SPRITES];
    // Clocks from the moment of saving to the next fetch, so that the fetch can be placed relative
    // to whatever the CPU clock is after the restore.
    uint32_t fetch_delta;
    uint8_t fetch_idx;
    uint32_t ram_base_phi1;
    uint16_t vbank_phi1;
};

// The order and width of these writes are the file format, and read_fields must mirror them
// exactly. The chained conditions stop at the first failed write, and the caller then closes the
// module.
int write_module(snapshot_module_t *m)
{
    const raster_t *raster = &vicii.raster;
    const raster_sprite_status_t *s = raster->sprite_status;
    // The register values are narrowed into a byte array first, because the module writer takes
    // bytes.
    uint8_t regs[VICII_NUM_REGS];
    for (int i = 0; i < VICII_NUM_REGS; i++) {
        regs[i] = (uint8_t)vicii.regs[i];
    }
    // The order is address, modulo and step for counter A, then the same for counter B.
    // check_fields and apply address these entries by number, so a change of order has to be made
    // in all three places.
    const uint32_t counters[6] = {(uint32_t)vicii.counter_a_addr, (uint32_t)vicii.counter_a_modulo,
                                  (uint32_t)vicii.counter_a_step, (uint32_t)vicii.counter_b_addr,
                                  (uint32_t)vicii.counter_b_modulo, (uint32_t)vicii.counter_b_step};
    // These positions are fixed too: apply takes flag 0 as extended_enable and flag 6 as
    // dtv_border_off.
    const uint32_t flags[7] = {(uint32_t)vicii.extended_enable, (uint32_t)vicii.extended_lockout,
                               (uint32_t)vicii.steal_disable, (uint32_t)vicii.colorfetch_disable,
                               (uint32_t)vicii.overscan, (uint32_t)vicii.high_color,
                               (uint32_t)vicii.dtv_border_off};

    if (snapshot_module_write_byte(m, (uint8_t)vicii.allow_bad_lines) < 0
        || snapshot_module_write_byte(m, (uint8_t)vicii.bad_line) < 0
        || snapshot_module_write_byte(m, (uint8_t)raster->blank_this_line) < 0
        || snapshot_module_write_byte_array(m, vicii.cbuf, 40) < 0
        || snapshot_module_write_byte(m, (uint8_t)vicii.idle_state) < 0
        || snapshot_module_write_byte(m, (uint8_t)vicii.light_pen_triggered) < 0
        || snapshot_module_write_byte(m, (uint8_t)vicii.light_pen_x) < 0
        || snapshot_module_write_byte(m, (uint8_t)vicii.light_pen_y) < 0
        || snapshot_module_write_byte_array(m, vicii.vbuf, 40) < 0
        || snapshot_module_write_byte(m, s->new_dma_msk) < 0
        || snapshot_module_write_dword(m, (uint32_t)(vicii.ram_base_phi2 - vicii_machine.ram)) < 0
        || snapshot_module_write_byte(m, (uint8_t)vicii_raster_cycle()) < 0
        || snapshot_module_write_word(m, (uint16_t)vicii_raster_line()) < 0
        || snapshot_module_write_byte_array(m, regs, 0x40) < 0
        || snapshot_module_write_byte_array(m, regs + 0x40, 0x10) < 0
        || snapshot_module_write_dword_array(m, counters, 6) < 0
        || snapshot_module_write_dword_array(m, flags, 7) < 0
        || snapshot_module_write_byte_array(m, vicii.dtv_palette, 256) < 0
        || snapshot_module_write_byte(m, vicii.sprite_background_collisions) < 0
        || snapshot_module_write_byte(m, s->dma_msk) < 0
        || snapshot_module_write_byte(m, vicii.sprite_sprite_collisions) < 0
        || snapshot_module_write_word(m, (uint16_t)vicii.vbank_phi2) < 0
        || snapshot_module_write_word(m, vicii.mem_counter) < 0
        || snapshot_module_write_byte(m, vicii.mem_counter_inc) < 0
        || snapshot_module_write_word(m, vicii.memptr) < 0
        || snapshot_module_write_byte(m, (uint8_t)vicii.irq_status) < 0) {
        return -1;
    }
    for (int n = 0; n < VICII_NUM_SPRITES; n++) {
        const raster_sprite_t *sp = &s->sprites[n];
        if (snapshot_module_write_byte(m, (uint8_t)sp->data_ptr) < 0
            || snapshot_module_write_byte(m, (uint8_t)sp->data_ptr_inc) < 0
            || snapshot_module_write_byte(m, (uint8_t)sp->exp_flag) < 0) {
            return -1;
        }
    }
    // A fetch due at clock 1010 while the CPU is at 1000 is stored as 10. apply adds that distance
    // to the restored CPU clock.
    if (snapshot_module_write_dword(m, vicii.fetch_clk - vicii_cpu_clk()) < 0
        || snapshot_module_write_byte(m, (uint8_t)vicii.fetch_idx) < 0
        || snapshot_module_write_dword(m, (uint32_t)(vicii.ram_base_phi1 - vicii_machine.ram)) < 0
        || snapshot_module_write_word(m, (uint16_t)vicii.vbank_phi1) < 0) {
        return -1;
    }
    return 0;
}

// Fills only the caller's structure and leaves the chip untouched, so a module that ends early can
// be dropped without any clean-up. Values are taken as they come; their ranges are checked
// afterwards.
int read_fields(snapshot_module_t *m, snap_t *d, uint8_t minor)
{
    if (snapshot_module_read_byte(m, &d->allow_bad_lines) < 0
        || snapshot_module_read_byte(m, &d->bad_line) < 0
        || snapshot_module_read_byte(m, &d->blank_this_line) < 0
        || snapshot_module_read_byte_array(m, d->cbuf, 40) < 0
        || snapshot_module_read_byte(m, &d->idle_state) < 0
        || snapshot_module_read_byte(m, &d->light_pen_triggered) < 0
        || snapshot_module_read_byte(m, &d->light_pen_x) < 0
        || snapshot_module_read_byte(m, &d->light_pen_y) < 0
        || snapshot_module_read_byte_array(m, d->vbuf, 40) < 0
        || snapshot_module_read_byte(m, &d->new_dma_msk) < 0
        || snapshot_module_read_dword(m, &d->ram_base_phi2) < 0
        || snapshot_module_read_byte(m, &d->cycle) < 0
        || snapshot_module_read_word(m, &d->line) < 0) {
        return -1;
    }
    // The registers come in two blocks that join up in one array: 0x40 bytes, then 0x10 bytes
    // starting at index 0x40.
    if (snapshot_module_read_byte_array(m, d->regs, 0x40) < 0
        || snapshot_module_read_byte_array(m, d->regs + 0x40, 0x10) < 0
        || snapshot_module_read_dword_array(m, d->counters, 6) < 0
        || snapshot_module_read_dword_array(m, d->flags, 7) < 0
        || snapshot_module_read_byte_array(m, d->dtv_palette, 256) < 0
        || snapshot_module_read_byte(m, &d->sb_collisions) < 0
        || snapshot_module_read_byte(m, &d->dma_msk) < 0
        || snapshot_module_read_byte(m, &d->ss_collisions) < 0
        || snapshot_module_read_word(m, &d->vbank_phi2) < 0
        || snapshot_module_read_word(m, &d->mem_counter) < 0
        || snapshot_module_read_byte(m, &d->mem_counter_inc) < 0
        || snapshot_module_read_word(m, &d->memptr) < 0
        || snapshot_module_read_byte(m, &d->irq_status) < 0) {
        return -1;
    }
    for (auto &sp : d->sprites) {
        if (snapshot_module_read_byte(m, &sp.data_ptr) < 0
            || snapshot_module_read_byte(m, &sp.data_ptr_inc) < 0
            || snapshot_module_read_byte(m, &sp.exp_flag) < 0) {
            return -1;
        }
    }
    if (snapshot_module_read_dword(m, &d->fetch_delta) < 0
        || snapshot_module_read_byte(m, &d->fetch_idx) < 0) {
        return -1;
    }
    // Minor version 0 has no separate phase 1 values, so the phase 2 ones stand in. For later
    // minors the reads below overwrite them.
    d->ram_base_phi1 = d->ram_base_phi2;
    d->vbank_phi1 = d->vbank_phi2;
    if (minor > 0) {
        if (snapshot_module_read_dword(m, &d->ram_base_phi1) < 0
            || snapshot_module_read_word(m, &d->vbank_phi1) < 0) {
            return -1;
        }
    }
    return 0;
}

// The ranges every restored value must keep; the name of the first bad field, or NULL.
const char *check_fields(const snap_t *d)
{
    // apply copies the values without testing them again, so a field with a limited range needs
    // its bound here. The first failing group ends the check, and its name goes into the log
    // message.
    if (d->allow_bad_lines > 1 || d->bad_line > 1 || d->blank_this_line > 1 || d->idle_state > 1
        || d->light_pen_triggered > 1) {
        return "display state";
    }
    // Both offsets are added to the RAM pointer in apply, and an unchecked one would let fetches
    // read outside the RAM.
    if (!ram_offset_ok(d->ram_base_phi2) || !ram_offset_ok(d->ram_base_phi1)) {
        return "RAM base";
    }
    if (d->regs[0x1a] > 0x0f || d->regs[0x39] > 0x0f || d->regs[0x48] > 0x0f) {
        return "registers";
    }
    for (int r = 0x25; r <= 0x2e; r++) {
        if (d->regs[r] > 0x0f) {
            return "sprite colours";
        }
    }
    if (d->regs[0x3d] > 31 || d->regs[0x45] > 31 || d->regs[0x4b] > 31 || d->regs[0x4d] > 31) {
        return "bank registers";
    }
    // Addresses must lie inside the RAM, each modulo fits 12 bits and each step fits 8 bits.
    if (d->counters[0] > VICII_DTV_RAM_MASK || d->counters[3] > VICII_DTV_RAM_MASK
        || d->counters[1] > 0xfff || d->counters[4] > 0xfff || d->counters[2] > 0xff
        || d->counters[5] > 0xff) {
        return "counters";
    }
    for (uint32_t f : d->flags) {
        if (f > 1) {
            return "DTV flags";
        }
    }
    // Only the first 16 colours can be remapped; from 16 up each entry must map to itself.
    for (int i = 16; i < 256; i++) {
        if (d->dtv_palette[i] != i) {
            return "colour map";
        }
    }
    if (!vbank_ok(d->vbank_phi2) || !vbank_ok(d->vbank_phi1)) {
        return "VIC bank";
    }
    // Both counters are 10 bits wide. The increment counts columns of a 40-column line, so 40 is
    // still valid.
    if (d->mem_counter > 0x3ff || d->memptr > 0x3ff || d->mem_counter_inc > 40) {
        return "video counter";
    }
    for (const auto &sp : d->sprites) {
        // The cast restores the sign before the comparison: 0xD7 becomes -41, the lowest step
        // accepted, while 0xD6 becomes -42 and is refused.
        const int inc = (int8_t)sp.data_ptr_inc;
        if (sp.data_ptr > 63 || inc < -41 || inc > 8 || sp.exp_flag > 1) {
            return "sprite counters";
        }
    }
    // The next fetch can be at most one frame away: with 63 cycles and 312 lines the limit is
    // 19656. A fetch clock that lay behind the CPU clock would have wrapped to a huge unsigned
    // distance, so this bound rejects it as well.
    if (d->fetch_idx > VICII_FETCH_SPRITE
        || d->fetch_delta > (uint32_t)(vicii.cycles_per_line * vicii.screen_height)) {
        return "fetch state";
    }
    return nullptr;
}

// The clock of the next occurrence of a compare line, as a compare change computes it.
void restore_raster_irq(void)
{
    vicii.raster_irq_line = vicii.regs[0x12] | ((vicii.regs[0x11] & 0x80) << 1);
    if (vicii.raster_irq_line < vicii.screen_height) {
        const unsigned int line = (unsigned int)vicii.raster_irq_line;
        vicii.raster_irq_clk = CLOCK_MAX;  // forces the computation
        vicii_set_raster_irq(line);
        // The compare change always puts line 0 into the next frame; in cycle 0 of line 0 the
        // compare of this frame (at cycle 1) is still ahead and is the next occurrence.
        const CLOCK frame = (CLOCK)vicii.cycles_per_line * (CLOCK)vicii.screen_height;
        // Suppose a frame lasts 19656 clocks, the CPU is at 19656 and the compare was put at
        // 39313. One frame earlier is 19657, still ahead of the CPU, so the alarm moves there. The
        // first condition keeps the subtraction from going below zero.
        if (vicii.raster_irq_clk >= frame && vicii.raster_irq_clk - frame > vicii_cpu_clk()) {
            vicii.raster_irq_clk -= frame;
            alarm_set(vicii.raster_irq_alarm, vicii.raster_irq_clk);
        }
    } else {
        // A compare line beyond the last screen line is never reached, so no alarm is left set for
        // it.
        vicii.raster_irq_clk = CLOCK_MAX;
        alarm_unset(vicii.raster_irq_alarm);
    }
}

// Expects a structure that check_fields has accepted and a main clock that is already restored,
// because the alarm times below are computed from vicii_cpu_clk. The order matters: plain state
// first, then clocks and alarms, then the values derived from the registers.
void apply(const snap_t *d, uint8_t minor)
{
    raster_t *raster = &vicii.raster;
    raster_sprite_status_t *s = raster->sprite_status;
    const int cycle = vicii_raster_cycle();
    // The clock at cycle 0 of the current line: CPU clock 1000 in cycle 20 gives 980. The draw and
    // sprite fetch clocks are both built on it.
    const CLOCK line_start = vicii_cpu_clk() - (CLOCK)cycle;

    vicii.allow_bad_lines = d->allow_bad_lines;
    vicii.bad_line = d->bad_line;
    raster->blank_this_line = d->blank_this_line;
    std::memcpy(vicii.cbuf, d->cbuf, 40);
    vicii.idle_state = d->idle_state;
    vicii.light_pen_triggered = d->light_pen_triggered;
    vicii.light_pen_x = d->light_pen_x;
    vicii.light_pen_y = d->light_pen_y;
    std::memcpy(vicii.vbuf, d->vbuf, 40);
    s->new_dma_msk = d->new_dma_msk;
    vicii.ram_base_phi2 = vicii_machine.ram + d->ram_base_phi2;

    // The registers are stored directly, without the side effects of a write. What depends on them
    // is rebuilt further down, from the raster compare to the sprites and the display mode.
    for (int i = 0; i < VICII_NUM_REGS; i++) {
        vicii.regs[i] = d->regs[i];
    }
    vicii.counter_a_addr = (int)d->counters[0];
    vicii.counter_a_modulo = (int)d->counters[1];
    vicii.counter_a_step = (int)d->counters[2];
    vicii.counter_b_addr = (int)d->counters[3];
    vicii.counter_b_modulo = (int)d->counters[4];
    vicii.counter_b_step = (int)d->counters[5];
    vicii_set_extended_enable((int)d->flags[0]);
    vicii.extended_lockout = (int)d->flags[1];
    vicii.steal_disable = (int)d->flags[2];
    vicii.colorfetch_disable = (int)d->flags[3];
    vicii.overscan = (int)d->flags[4];
    vicii.high_color = (int)d->flags[5];
    vicii.dtv_border_off = (int)d->flags[6];
    std::memcpy(vicii.dtv_palette, d->dtv_palette, 256);
    vicii.sprite_background_collisions = d->sb_collisions;
    s->dma_msk = d->dma_msk;
    vicii.sprite_sprite_collisions = d->ss_collisions;
    vicii.vbank_phi2 = d->vbank_phi2;
    vicii.mem_counter = d->mem_counter;
    vicii.mem_counter_inc = d->mem_counter_inc;
    vicii.memptr = d->memptr;
    vicii.irq_status = d->irq_status;
    for (int n = 0; n < VICII_NUM_SPRITES; n++) {
        s->sprites[n].data_ptr = d->sprites[n].data_ptr;
        s->sprites[n].data_ptr_inc = (int8_t)d->sprites[n].data_ptr_inc;
        s->sprites[n].exp_flag = d->sprites[n].exp_flag;
    }

    // Clocks first: the register re-application below catches the chip up against them.
    restore_raster_irq();
    // With a line start of 980, a draw cycle of 63 and 63 cycles per line, the draw alarm falls at
    // 1043 and line_start_clk becomes 980.
    vicii.draw_clk = line_start + (CLOCK)vicii.draw_cycle;
    vicii.line_start_clk = vicii.draw_clk - (CLOCK)vicii.cycles_per_line;
    alarm_set(vicii.draw_alarm, vicii.draw_clk);
    // The saved distance is turned back into an absolute clock; the index tells the alarm which
    // kind of fetch comes next.
    vicii.fetch_clk = vicii_cpu_clk() + d->fetch_delta;
    vicii.fetch_idx = d->fetch_idx;
    alarm_set(vicii.fetch_alarm, vicii.fetch_clk);
    // No register store is left waiting from before the restore.
    vicii.pending_store_clk = CLOCK_MAX;

    vicii.ram_base_phi1 = vicii_machine.ram + d->ram_base_phi1;
    // Both branches agree for minor version 0, where read_fields has already copied the phase 2
    // bank.
    vicii.vbank_phi1 = minor > 0 ? d->vbank_phi1 : d->vbank_phi2;
    // The fetch pointers are derived from the bases, banks and registers and are not saved, so
    // they are rebuilt once those are in place.
    vicii_update_memory_ptrs((unsigned int)cycle);

    // Sprites.
    for (int n = 0; n < VICII_NUM_SPRITES; n++) {
        raster_sprite_t *sp = &s->sprites[n];
        const int bit = 1 << n;
        // The even register holds the low eight bits of X and register 0x10 holds the ninth: 0x20
        // with the sprite's bit set gives 288.
        vicii_sprite_set_x(n, vicii.regs[2 * n] + ((vicii.regs[0x10] & bit) ? 256 : 0), -10000);
        sp->y = vicii.regs[2 * n + 1];
        sp->x_expanded = (vicii.regs[0x1d] & bit) ? 1 : 0;
        sp->y_expanded = (vicii.regs[0x17] & bit) ? 1 : 0;
        sp->multicolor = (vicii.regs[0x1c] & bit) ? 1 : 0;
        sp->in_background = (vicii.regs[0x1b] & bit) ? 1 : 0;
        // The per-sprite flag and the fetch mask below both come from new_dma_msk, which keeps
        // them in agreement.
        sp->dma_flag = (s->new_dma_msk & bit) ? 1 : 0;
    }
    vicii.sprite_fetch_msk = s->new_dma_msk;
    // This places the sprite fetch in the line before the current one: a line start of 980, fetch
    // cycle 54 and 63 cycles per line give 971. The index is then derived from the mask set just
    // above, so the mask must come first.
    vicii.sprite_fetch_clk =
        line_start + (CLOCK)vicii.sprite_fetch_cycle - (CLOCK)vicii.cycles_per_line;
    vicii.sprite_fetch_idx = vicii_sprite_fetch_entries_before_line_end(vicii.sprite_fetch_msk);

    // Raster.
    raster->current_line = (unsigned int)vicii_raster_line();
    // Needs the registers and current_line already restored, as it sets up the raster from them
    // for this cycle.
    vicii_raster_from_registers((unsigned int)cycle);
    vicii.memory_fetch_done = 0;

    // $3C through the store, also when the extended registers are locked away now.
    const int ext = vicii.extended_enable;
    vicii.extended_enable = 1;
    vicii_store(0x3c, (uint8_t)vicii.regs[0x3c]);
    vicii.extended_enable = ext;

    // The interrupt request is raised again only if the restored status has its line bit set;
    // otherwise the CPU side is left alone.
    if (vicii.irq_status & VICII_IRQ_LINE) {
        interrupt_restore_irq(vicii_machine.int_status, vicii.irq_source, 1);
    }
    // Repeated because the raster set-up and the 0x3C store ran after the first update.
    vicii_update_memory_ptrs((unsigned int)cycle);
    // The picture drawn before the restore no longer matches the state, so all of it has to be
    // drawn again.
    raster_force_repaint(raster);
}

// The beam position of the module read in this restore, checked once all modules are read.
bool position_read;
// Both values mean something only while position_read is true. They are copied from the module
// because its structure is gone by the time they are checked.
uint8_t position_cycle;
uint16_t position_line;

// The chip must stand at the same beam position as when the snapshot was taken.
int check_position(void)
{
    // The chip's side is derived from the current clock, so a mismatch means that the clock and
    // this module do not belong to the same moment. Cycle and line must both match; either
    // difference fails the restore.
    if (position_cycle != vicii_raster_cycle()) {
        log_error(vicii.log, "Not matching raster cycle (%d) in snapshot; should be %d.", position_cycle,
                  vicii_raster_cycle());
        return -1;
    }
    if (position_line != vicii_raster_line()) {
        log_error(vicii.log, "VIC-II: Not matching raster line (%d) in snapshot; should be %d.", position_line,
                  vicii_raster_line());
        return -1;
    }
    return 0;
}

}  // namespace

// Call this before any module is read. With the alarms off, none of them can fire against clocks
// that are about to change, and clearing position_read keeps the position of an earlier restore
// from being checked again. apply sets the alarms once more from the restored values.
void vicii_snapshot_prepare(void)
{
    alarm_unset(vicii.fetch_alarm);
    alarm_unset(vicii.draw_alarm);
    alarm_unset(vicii.raster_irq_alarm);
    vicii.restoring = 1;
    position_read = false;
}

// Call this after the last module. The restoring mark is cleared here too, for a restore that
// never got as far as applying this module; in that case there is no position to compare and the
// result is 0. The flag is cleared before the check, so a second call does not repeat it.
int vicii_snapshot_finish(void)
{
    vicii.restoring = 0;
    const bool check = position_read;
    position_read = false;
    return check ? check_position() : 0;
}

// The module is closed on both paths. After a failed write the result is -1 whatever the close
// returns; otherwise the result of the close is passed on, since it can still fail.
int vicii_snapshot_write_module(snapshot_t *s)
{
    snapshot_module_t *m = snapshot_module_create(s, module_name, SNAP_MAJOR, SNAP_MINOR);
    if (m == nullptr) {
        return -1;
    }
    if (write_module(m) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    return snapshot_module_close(m);
}

// Reading, range checks and applying are separate steps, and the early returns before apply leave
// the display state as it was.
int vicii_snapshot_read_module(snapshot_t *s)
{
    uint8_t major = 0;
    uint8_t minor = 0;
    snapshot_module_t *m = snapshot_module_open(s, module_name, &major, &minor);
    if (m == nullptr) {
        return -1;
    }
    // Versions 1.0 and 1.1 pass, while 1.2 and 2.0 are refused, because their layout is unknown to
    // read_fields.
    if (major > SNAP_MAJOR || minor > SNAP_MINOR) {
        log_error(vicii.log, "Snapshot module version (%d.%d) newer than %d.%d.", major, minor,
                  SNAP_MAJOR, SNAP_MINOR);
        snapshot_module_close(m);
        return -1;
    }

    snap_t d{};
    if (read_fields(m, &d, minor) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    const char *bad = check_fields(&d);
    if (bad != nullptr) {
        log_error(vicii.log, "Snapshot module out of range (%s).", bad);
        snapshot_module_close(m);
        return -1;
    }
    // The chip's clocks follow the restored main clock from here on.
    vicii.restoring = 0;
    apply(&d, minor);
    // The position is recorded only after the module has been applied, so vicii_snapshot_finish
    // compares nothing for a module that was rejected.
    position_cycle = d.cycle;
    position_line = d.line;
    position_read = true;
    return snapshot_module_close(m) < 0 ? -1 : 0;
}
