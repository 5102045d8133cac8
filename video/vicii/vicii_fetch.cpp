// VIC-II DTV memory fetches: the alarm "VicIIRasterFetch" with its three phases (video
// matrix on bad lines, sprite DMA check, sprite pointer and data fetch), the cycles these
// take from the CPU, bad lines made or undone by $D011 stores, and the catch-up that brings
// the chip to the cycle of a CPU access (with the RAM store handlers of the VIC bank).
#include "framework/alarm.h"
#include "framework/interrupt.h"
#include "video/raster/raster.h"
#include "video/vicii/vicii.h"
#include "video/vicii/vicii_types.h"

namespace {

struct sprite_fetch_t {
    int cycle;  // from sprite_fetch_cycle; -1 ends the row
    int num;    // cycles stolen
    int first;
    int last;
};

// Per sprite DMA mask: the runs of sprites fetched together.
sprite_fetch_t sprite_fetch_tab[256][4];

// Write cycles at the end of each instruction, by opcode.
uint8_t write_cycles_tab[256];

void build_sprite_fetch_table(void)
{
    for (int mask = 0; mask < 256; mask++) {
        int entry = 0;
        int n = 0;
        while (n < VICII_NUM_SPRITES) {
            if (!(mask & (1 << n))) {
                n++;
                continue;
            }
            const int first = n;
            int last = n;
            for (int m = n + 1; m < VICII_NUM_SPRITES && m - last <= 2; m++) {
                if (mask & (1 << m)) {
                    last = m;
                }
            }
            sprite_fetch_tab[mask][entry++] = {2 * first, 2 * (last - first) + 5, first, last};
            n = last + 1;
        }
        sprite_fetch_tab[mask][entry] = {-1, -1, 0, 0};
    }
}

void build_write_cycles_table(void)
{
    static const uint8_t one[] = {0x08, 0x48, 0x81, 0x83, 0x84, 0x85, 0x86, 0x87, 0x8c,
                                  0x8d, 0x8e, 0x8f, 0x91, 0x93, 0x94, 0x95, 0x96, 0x97,
                                  0x99, 0x9b, 0x9c, 0x9d, 0x9e, 0x9f};
    static const uint8_t two[] = {
        0x03, 0x06, 0x07, 0x0e, 0x0f, 0x13, 0x16, 0x17, 0x1b, 0x1e, 0x1f, 0x23, 0x26, 0x27,
        0x2e, 0x2f, 0x33, 0x36, 0x37, 0x3b, 0x3e, 0x3f, 0x43, 0x46, 0x47, 0x4e, 0x4f, 0x53,
        0x56, 0x57, 0x5b, 0x5e, 0x5f, 0x63, 0x66, 0x67, 0x6e, 0x6f, 0x73, 0x76, 0x77, 0x7b,
        0x7e, 0x7f, 0xc3, 0xc6, 0xc7, 0xce, 0xcf, 0xd3, 0xd6, 0xd7, 0xdb, 0xde, 0xdf, 0xe3,
        0xe6, 0xe7, 0xee, 0xef, 0xf3, 0xf6, 0xf7, 0xfb, 0xfe, 0xff, 0x20};
    for (uint8_t &w : write_cycles_tab) {
        w = 0;
    }
    for (uint8_t op : one) {
        write_cycles_tab[op] = 1;
    }
    for (uint8_t op : two) {
        write_cycles_tab[op] = 2;
    }
    write_cycles_tab[0x00] = 3;
}

inline raster_sprite_status_t *sprite_status(void)
{
    return vicii.raster.sprite_status;
}

inline int sprites_active(void)
{
    const raster_sprite_status_t *s = sprite_status();
    return s->visible_msk | s->dma_msk | s->new_dma_msk;
}

inline CLOCK line_start_of(CLOCK clk)
{
    return clk - clk % (CLOCK)vicii.cycles_per_line;
}

inline int line_of(CLOCK clk)
{
    return (int)((clk / (CLOCK)vicii.cycles_per_line) % (CLOCK)vicii.screen_height);
}

inline bool near_dma_lines(int line)
{
    return line >= vicii.first_dma_line - 1 && line <= vicii.last_dma_line + 1;
}

// A base pointer plus a DTV bank offset: RAM wraps within the 2 MB, the ROM takes no bank.
inline uint8_t *bank_add(uint8_t *p, uint32_t bank_offset)
{
    if (p >= vicii_machine.ram && p < vicii_machine.ram + VICII_DTV_RAM_SIZE) {
        return vicii_dtv_ram_wrap((uint32_t)(p - vicii_machine.ram) + bank_offset);
    }
    return p;
}

inline uint8_t bank_read(const uint8_t *base, uint32_t offset)
{
    if (base >= vicii_machine.ram && base < vicii_machine.ram + VICII_DTV_RAM_SIZE) {
        return *vicii_dtv_ram_wrap((uint32_t)(base - vicii_machine.ram) + offset);
    }
    return base[offset & 0xfff];
}

// The sprite pointers and data of one run of the DMA table.
void fetch_sprite_data(const sprite_fetch_t *e)
{
    raster_sprite_status_t *s = sprite_status();
    const uint32_t sprite_bank = (uint32_t)vicii.regs[0x4d] * 65536u;
    for (int n = e->first; n <= e->last; n++) {
        if (!(vicii.sprite_fetch_msk & (1 << n))) {
            continue;
        }
        const uint8_t p = bank_read(vicii.screen_base_phi2, 0x3f8u + (unsigned int)n + sprite_bank);

        uint8_t *base_p2;
        const unsigned int a2 = (unsigned int)vicii.vbank_phi2 + 64u * p;
        if ((a2 & vicii.vaddr_chargen_mask_phi2) == vicii.vaddr_chargen_value_phi2) {
            base_p2 = vicii_machine.chargen_rom + 64 * (p & 0x3f);
        } else {
            base_p2 = bank_add(vicii.ram_base_phi2 + a2, sprite_bank);
        }
        uint8_t *base_p1;
        const unsigned int a1 = (unsigned int)vicii.vbank_phi1 + 64u * p;
        if ((a1 & vicii.vaddr_chargen_mask_phi1) == vicii.vaddr_chargen_value_phi1) {
            base_p1 = vicii_machine.chargen_rom + 64 * (p & 0x3f);
        } else {
            base_p1 = bank_add(vicii.ram_base_phi1 + a1, sprite_bank);
        }
        const int m = s->sprites[n].data_ptr & 63;
        const uint32_t b0 = bank_read(base_p1, (unsigned int)m);
        const uint32_t b1 = bank_read(base_p2, (unsigned int)((m + 1) & 63));
        const uint32_t b2 = bank_read(base_p1, (unsigned int)((m + 2) & 63));
        s->new_sprite_data[n] = (b0 << 16) | (b1 << 8) | b2;
    }
}

// The fetch alarm's next phase after the last sprite run (or an empty row).
void schedule_after_sprites(void)
{
    if (near_dma_lines(line_of(vicii.sprite_fetch_clk))) {
        vicii.fetch_idx = VICII_FETCH_MATRIX;
        vicii.fetch_clk = vicii.sprite_fetch_clk - (CLOCK)vicii.sprite_fetch_cycle
                          + (CLOCK)vicii.cycles_per_line + 11;
    } else {
        vicii.fetch_idx = VICII_CHECK_SPRITE_DMA;
        vicii.fetch_clk = vicii.sprite_fetch_clk + (CLOCK)vicii.cycles_per_line;
    }
}

inline void steal(CLOCK start, int num, int extra)
{
    if (num > 0 || extra > 0) {
        vicii_machine.steal_cycles(start, num, extra);
    }
}

}  // namespace

void vicii_fetch_init(void)
{
    build_sprite_fetch_table();
    build_write_cycles_table();
    vicii.fetch_alarm = alarm_new(vicii_machine.alarm_context, "VicIIRasterFetch",
                                  vicii_fetch_alarm_handler, nullptr);
}

int vicii_sprite_fetch_entries_before_line_end(int mask)
{
    int n = 0;
    for (const sprite_fetch_t *e = sprite_fetch_tab[mask & 0xff]; e->cycle != -1; e++) {
        if (e->cycle + vicii.sprite_fetch_cycle <= vicii.cycles_per_line) {
            n++;
        }
    }
    return n;
}

// ---- Matrix fetch ----------------------------------------------------------------------------

void vicii_fetch_matrix(int offs, int num, int num_0xff)
{
    if (num_0xff > 0) {
        const int lost = num_0xff < num ? num_0xff : num;
        const uint8_t pc_byte =
            (uint8_t)(vicii.ram_base_phi1[(*vicii_machine.pc) & 0xffff] & 0x0f);
        for (int i = 0; i < lost && offs + i < VICII_SCREEN_TEXTCOLS; i++) {
            vicii.vbuf[offs + i] = 0xff;
            if (!vicii.colorfetch_disable) {
                vicii.cbuf[offs + i] = pc_byte;
            }
        }
        if (num_0xff >= num) {
            vicii.last_read_phi1 = 0xff;
        }
    }
    if (num > num_0xff) {
        offs += num_0xff;
        num -= num_0xff;
        for (int i = 0; i < num && offs + i < VICII_SCREEN_TEXTCOLS; i++) {
            const unsigned int o = ((unsigned int)(offs + i) + vicii.mem_counter) & 0x3ff;
            vicii.vbuf[offs + i] = bank_read(vicii.screen_base_phi1, o);
            if (!vicii.colorfetch_disable) {
                vicii.cbuf[offs + i] = bank_read(vicii.color_ram_ptr, o);
            }
        }
        vicii.last_read_phi1 = vicii.vbuf[VICII_SCREEN_TEXTCOLS - 1];

        if (offs + num > 39) {
            raster_t *raster = &vicii.raster;
            if (vicii.xscroll_color_source == 2) {
                raster_changes_next_line_add_int(raster, &raster->xscroll_color,
                                                 vicii.last_read_phi1 & 15);
            } else if (vicii.xscroll_color_source == 4) {
                raster_changes_next_line_add_int(raster, &raster->xscroll_color,
                                                 vicii.regs[0x21 + (vicii.last_read_phi1 >> 6)]);
            }
        }
    }
}

// ---- Bad-line changes by $D011 -----------------------------------------------------------------

void vicii_check_bad_line_change(uint8_t value, int cycle, int line, int old_allow_bad_lines)
{
    raster_t *raster = &vicii.raster;
    const int was_bad_line = old_allow_bad_lines && raster->yscroll == (line & 7);
    const int now_bad_line = vicii.allow_bad_lines && (value & 7) == (line & 7);
    const int left = vicii.screen_leftborderwidth;

    if (was_bad_line && !now_bad_line) {
        if (cycle <= 10) {
            vicii.bad_line = 0;
        }
        if (cycle > 0) {
            raster_changes_foreground_add_int(raster, cycle - 15, &raster->draw_idle_state, 0);
            raster_changes_background_add_int(raster, left - VICII_RASTER_X_ORIGIN + 8 * cycle,
                                              &raster->draw_idle_state, 0);
            vicii.idle_state = 0;
            vicii.idle_data_location = 0;
            if (cycle > 13 && !vicii.ycounter_reset_checked) {
                raster->ycounter = 0;
                vicii.ycounter_reset_checked = 1;
            }
        }
        return;
    }
    if (was_bad_line || !now_bad_line) {
        return;
    }

    if (cycle >= 11 && cycle <= 53) {
        vicii.bad_line = 1;
        if (cycle <= 13) {
            raster->ycounter = 0;
        }
        vicii.ycounter_reset_checked = 1;

        const int pos = cycle - 15;
        int num = 40 - pos;
        int first;
        int inc;
        int lost;
        if (!vicii.steal_disable && !vicii.colorfetch_disable) {
            vicii_machine.steal_cycles(vicii_cpu_clk(), num, 0);
        }
        if (num <= 40) {
            lost = 3;
            if (!vicii.idle_state) {
                first = pos < 39 ? pos : 39;
                inc = 40;
            } else {
                first = 0;
                inc = num > 0 ? num : 0;
            }
        } else {
            first = 0;
            inc = 40;
            num = 40;
            lost = cycle - 11;
        }
        vicii.mem_counter = vicii.memptr;
        if (vicii.idle_state && pos > 0) {
            vicii.buf_offset = pos;
        }
        raster_changes_foreground_add_int(raster, cycle - 14, &raster->draw_idle_state, 0);
        raster_changes_background_add_int(raster, left - VICII_RASTER_X_ORIGIN + 8 * (cycle + 1),
                                          &raster->draw_idle_state, 0);
        vicii.idle_state = 0;
        vicii.idle_data_location = 0;
        if (num > 0) {
            vicii_fetch_matrix(first, num, lost);
        }
        vicii.memory_fetch_done = 2;
        vicii.mem_counter_inc = (uint8_t)inc;
        raster->blank_off = 1;
    } else if (cycle < 11 || (cycle >= 54 && cycle <= 57)) {
        vicii.bad_line = 1;
        if (vicii.idle_state) {
            vicii.mem_counter_inc = 0;
        }
        raster_changes_foreground_add_int(raster, cycle - 14, &raster->draw_idle_state, 0);
        raster_changes_background_add_int(raster, left - VICII_RASTER_X_ORIGIN + 8 * (cycle + 1),
                                          &raster->draw_idle_state, 0);
        vicii.idle_state = 0;
        vicii.idle_data_location = 0;
    } else {
        vicii.force_display_state = 1;
    }
}

// ---- The fetch alarm -------------------------------------------------------------------------

void vicii_fetch_alarm_handler(CLOCK offset, void *data)
{
    (void)data;

    // The CPU's write cycles at the end of the current instruction: stolen cycles that overlap
    // them begin only after the writes.
    bool window_empty = true;
    CLOCK window_start = 0;
    CLOCK window_end = 0;
    if (offset > 0) {
        const uint8_t opcode = (uint8_t)((*vicii_machine.last_opcode_info) & 0xff);
        const CLOCK clk = vicii_cpu_clk();
        if (opcode == 0x00) {
            window_start = clk - 5;
            window_end = clk - 3;
            window_empty = false;
        } else if (opcode == 0x20) {
            window_start = clk - 3;
            window_end = clk - 2;
            window_empty = false;
        } else if (write_cycles_tab[opcode] > 0) {
            window_start = clk - write_cycles_tab[opcode];
            window_end = clk - 1;
            window_empty = false;
        }
    }

    for (;;) {
        int w = 0;
        if (!window_empty && vicii.fetch_clk >= window_start && vicii.fetch_clk <= window_end) {
            w = (int)(window_end - vicii.fetch_clk + 1);
        }

        if (vicii.fetch_idx == VICII_FETCH_MATRIX) {
            const int line = line_of(vicii.fetch_clk);
            const CLOCK line_start = line_start_of(vicii.fetch_clk);
            bool fetched = false;

            if (vicii.memory_fetch_done == 0) {
                vicii.memory_fetch_done = 1;
                vicii.mem_counter = vicii.memptr;
                if ((line & 7) == vicii.raster.yscroll && vicii.allow_bad_lines
                    && line >= vicii.first_dma_line && line <= vicii.last_dma_line) {
                    vicii_fetch_matrix(0, 40, 0);
                    vicii.ycounter_reset_checked = 1;
                    vicii.raster.draw_idle_state = 0;
                    vicii.raster.ycounter = 0;
                    vicii.idle_state = 0;
                    vicii.idle_data_location = 0;
                    vicii.memory_fetch_done = 2;
                    if (!vicii.steal_disable && !vicii.colorfetch_disable) {
                        vicii_machine.steal_cycles(vicii.fetch_clk, 43 - w, w);
                    }
                    vicii.bad_line = 1;
                    fetched = true;
                }
            }

            if (!sprites_active()) {
                if (line < vicii.first_dma_line) {
                    vicii.fetch_clk += (CLOCK)((vicii.first_dma_line - line) * vicii.cycles_per_line);
                } else if (line < vicii.last_dma_line) {
                    vicii.fetch_clk += (CLOCK)vicii.cycles_per_line;
                } else {
                    vicii.fetch_clk += (CLOCK)((vicii.screen_height - line + vicii.first_dma_line)
                                               * vicii.cycles_per_line);
                }
                alarm_set(vicii.fetch_alarm, vicii.fetch_clk);
                return;
            }

            vicii.fetch_idx = VICII_CHECK_SPRITE_DMA;
            vicii.fetch_clk = line_start + (CLOCK)vicii.sprite_fetch_cycle;
            if (offset == 0 || vicii.fetch_clk > vicii_cpu_clk()) {
                alarm_set(vicii.fetch_alarm, vicii.fetch_clk);
                return;
            }
            if (fetched && w == 0 && !window_empty) {
                window_start += 43;
                window_end += 43;
            }
            continue;
        }

        if (vicii.fetch_idx == VICII_CHECK_SPRITE_DMA) {
            raster_sprite_status_t *s = sprite_status();
            const int line = line_of(vicii.fetch_clk);
            const CLOCK line_start = line_start_of(vicii.fetch_clk);

            uint32_t *tmp = s->sprite_data;
            s->sprite_data = s->new_sprite_data;
            s->new_sprite_data = tmp;

            if (sprites_active()) {
                vicii_sprites_check_dma((unsigned int)line);
            }
            if (s->dma_msk || s->new_dma_msk) {
                vicii_sprite_line_buffer_clear();
            }

            vicii.sprite_fetch_clk = line_start + (CLOCK)vicii.sprite_fetch_cycle;
            vicii.sprite_fetch_msk = s->new_dma_msk;
            const sprite_fetch_t *row = sprite_fetch_tab[vicii.sprite_fetch_msk];
            if (row[0].cycle == -1) {
                schedule_after_sprites();
            } else {
                vicii.fetch_idx = VICII_FETCH_SPRITE;
                vicii.sprite_fetch_idx = 0;
                vicii.fetch_clk = vicii.sprite_fetch_clk + (CLOCK)row[0].cycle;
            }

            if (vicii.pending_store_clk != CLOCK_MAX) {
                if (vicii.pending_store_clk + offset - 3 < vicii.fetch_clk) {
                    vicii.ram_base_phi1[vicii.pending_store_addr] = vicii.pending_store_value;
                }
                vicii.pending_store_clk = CLOCK_MAX;
            }

            vicii.prev_idle_store_count = vicii.idle_store_count;
            for (int i = 0; i < vicii.idle_store_count; i++) {
                vicii.prev_idle_store_events[i] = vicii.idle_store_events[i];
            }
            vicii.idle_store_count = 0;

            if (offset == 0 || vicii.fetch_clk > vicii_cpu_clk()) {
                alarm_set(vicii.fetch_alarm, vicii.fetch_clk);
                return;
            }
            continue;
        }

        // Sprite fetch: one run of the DMA table row.
        const sprite_fetch_t *row = sprite_fetch_tab[vicii.sprite_fetch_msk];
        const sprite_fetch_t *e = &row[vicii.sprite_fetch_idx];
        fetch_sprite_data(e);
        if (!vicii.steal_disable) {
            steal(vicii.fetch_clk, e->num - w, w);
        }
        vicii.sprite_fetch_idx++;
        if (row[vicii.sprite_fetch_idx].cycle == -1) {
            schedule_after_sprites();
        } else {
            vicii.fetch_clk = vicii.sprite_fetch_clk + (CLOCK)row[vicii.sprite_fetch_idx].cycle;
        }

        if (vicii.draw_clk <= vicii_cpu_clk()) {
            vicii_raster_draw_alarm_handler(vicii_cpu_clk() - vicii.draw_clk, nullptr);
        }
        if (offset == 0 || vicii.fetch_clk > vicii_cpu_clk()) {
            alarm_set(vicii.fetch_alarm, vicii.fetch_clk);
            return;
        }
        if (vicii.raster_irq_clk <= vicii_cpu_clk()) {
            vicii_raster_irq_alarm_handler(vicii_cpu_clk() - vicii.raster_irq_clk, nullptr);
        }
        if (w == 0 && !window_empty) {
            window_start += (CLOCK)e->num;
            window_end += (CLOCK)e->num;
        }
    }
}

// ---- Catch-up ---------------------------------------------------------------------------------

void vicii_catch_up(int write_cycles)
{
    if (vicii.restoring) {
        return;
    }
    if ((CLOCK)write_cycles > vicii_cpu_clk()) {
        write_cycles = (int)vicii_cpu_clk();  // no cycles before clock 0
    }
    if (write_cycles == 0) {
        bool ran;
        do {
            ran = false;
            if (vicii.fetch_clk <= vicii_cpu_clk()) {
                vicii_fetch_alarm_handler(0, nullptr);
                ran = true;
            }
            if (vicii.draw_clk <= vicii_cpu_clk()) {
                vicii_raster_draw_alarm_handler(0, nullptr);
                ran = true;
            }
        } while (ran);
        return;
    }

    *vicii_machine.clk -= (CLOCK)write_cycles;
    bool ran;
    do {
        ran = false;
        if (vicii.fetch_clk < vicii_cpu_clk()) {
            vicii_fetch_alarm_handler(0, nullptr);
            ran = true;
        }
        if (vicii.draw_clk <= vicii_cpu_clk()) {
            vicii_raster_draw_alarm_handler(vicii_cpu_clk() - vicii.draw_clk, nullptr);
            ran = true;
        }
    } while (ran);
    *vicii_machine.clk += (CLOCK)write_cycles;

    // The line that ends at the real clock is drawn before the access takes effect.
    if (vicii.draw_clk <= vicii_cpu_clk()) {
        vicii_raster_draw_alarm_handler(vicii_cpu_clk() - vicii.draw_clk, nullptr);
    }
}

void vicii_handle_pending_alarms(int write_cycles)
{
    if (vicii.initialized) {
        vicii_catch_up(write_cycles);
    }
}

void vicii_handle_pending_alarms_rmw(void)
{
    if (vicii.initialized) {
        vicii_catch_up((*vicii_machine.rmw_flag) + 1);
    }
}

void vicii_catch_up_read(int write_cycles)
{
    vicii_catch_up(write_cycles);
}

// ---- RAM stores into the VIC bank ----------------------------------------------------------

static void vbank_store_catch_up(uint16_t address, uint8_t value)
{
    bool ran;
    do {
        ran = false;
        CLOCK s = vicii_cpu_clk() - (CLOCK)(*vicii_machine.rmw_flag) - 1;
        if (vicii.fetch_clk <= s) {
            if (vicii.fetch_clk == s) {
                vicii.ram_base_phi1[address] = value;
            }
            if (vicii.fetch_idx == VICII_CHECK_SPRITE_DMA) {
                vicii.pending_store_clk = s;
                vicii.pending_store_addr = address;
                vicii.pending_store_value = value;
            }
            vicii_fetch_alarm_handler(vicii_cpu_clk() - vicii.fetch_clk, nullptr);
            vicii.pending_store_clk = CLOCK_MAX;
            ran = true;
        }
        s = vicii_cpu_clk() - (CLOCK)(*vicii_machine.rmw_flag) - 1;
        if (vicii.draw_clk <= s) {
            vicii_raster_draw_alarm_handler(s - vicii.draw_clk, nullptr);
            ran = true;
        }
    } while (ran);
}

void vicii_mem_vbank_store(uint16_t address, uint8_t value)
{
    if (vicii.initialized) {
        vbank_store_catch_up(address, value);
    }
    vicii.ram_base_phi1[address] = value;
}

void vicii_mem_vbank_39xx_store(uint16_t address, uint8_t value)
{
    vicii_mem_vbank_store(address, value);
    if (vicii.initialized && vicii.idle_data_location == 2 && (address & 0x3fff) == 0x39ff) {
        raster_changes_foreground_add_int(&vicii.raster, vicii_raster_cycle() - 15,
                                          &vicii.idle_data, value);
    }
}

void vicii_mem_vbank_3fxx_store(uint16_t address, uint8_t value)
{
    vicii_mem_vbank_store(address, value);
    if (!vicii.initialized || (address & 0x3fff) != 0x3fff) {
        return;
    }
    if (vicii.idle_data_location == 1) {
        raster_changes_foreground_add_int(&vicii.raster, vicii_raster_cycle() - 15,
                                          &vicii.idle_data, value);
    }
    if (sprites_active() && vicii.idle_store_count < VICII_IDLE_STORE_EVENTS) {
        vicii.idle_store_events[vicii.idle_store_count].clk = vicii_cpu_clk();
        vicii.idle_store_events[vicii.idle_store_count].value = value;
        vicii.idle_store_count++;
    }
}
