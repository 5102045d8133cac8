// The VIC-II DTV's internal state record and the functions its modules share: lifecycle and
// memory pointers (vicii.cpp), registers (vicii_mem.cpp), timing and colours
// (vicii_timing.cpp, vicii_color.cpp), fetches and catch-up (vicii_fetch.cpp), line end
// (vicii_line.cpp), interrupts (vicii_irq.cpp), sprites (vicii_sprites.cpp) and draw modes
// (vicii_draw.cpp).
#pragma once

#include <cstdint>

#include "framework/log.h"
#include "framework/types.h"
#include "video/raster/raster.h"
#include "video/vicii/vicii.h"

struct alarm_s;
struct video_chip_cap_t;
struct video_canvas_t;

// ---- Constants ------------------------------------------------------------------------

enum {
    VICII_NUM_REGS = 0x50,        // $D000-$D04F
    VICII_NUM_SPRITES = 8,
    VICII_NUM_VMODES = 19,        // modes 0-17 and the idle mode
    VICII_SCREEN_TEXTCOLS = 40,
    VICII_SCREEN_TEXTLINES = 25,
    VICII_SCREEN_CHARHEIGHT = 8,
    VICII_IDLE_STORE_EVENTS = 64, // idle-byte stores kept per line
    VICII_RASTER_X_ORIGIN = 136,  // beam pixel of cycle 0 is left border - 136
};

// Video modes (mode number = ECM * 4 + BMM * 2 + MCM, + 8 for the DTV variants).
enum {
    VICII_STD_TEXT_MODE = 0,
    VICII_MC_TEXT_MODE = 1,
    VICII_HIRES_BITMAP_MODE = 2,
    VICII_MC_BITMAP_MODE = 3,
    VICII_EXT_TEXT_MODE = 4,
    VICII_INVALID_TEXT_MODE = 5,
    VICII_INVALID_BITMAP1_MODE = 6,
    VICII_INVALID_BITMAP2_MODE = 7,
    VICII_DTV_STD_TEXT_MODE = 8,        // 8-12: modes 0-4 with $3C bit 0 or 2
    VICII_DTV_MC_TEXT_MODE = 9,
    VICII_DTV_HIRES_BITMAP_MODE = 10,
    VICII_DTV_MC_BITMAP_MODE = 11,
    VICII_DTV_EXT_TEXT_MODE = 12,
    VICII_CHUNKY_MODE = 13,
    VICII_TWO_PLANE_MODE = 14,
    VICII_PLANAR_GROUP_MODE = 15,
    VICII_PLANAR_MIXED_MODE = 16,
    VICII_PIXEL_CELL_MODE = 17,
    VICII_IDLE_MODE = 18,
};

// $D019 / irq_status bits.
enum {
    VICII_IRQ_RASTER = 0x01,
    VICII_IRQ_SBCOLL = 0x02,
    VICII_IRQ_SSCOLL = 0x04,
    VICII_IRQ_LIGHTPEN = 0x08,
    VICII_IRQ_LINE = 0x80,
};

// fetch_idx values.
enum {
    VICII_FETCH_MATRIX = 0,
    VICII_CHECK_SPRITE_DMA = 1,
    VICII_FETCH_SPRITE = 2,
};

// Border modes (VICIIBorderMode).
enum {
    VICII_NORMAL_BORDERS = 0,
    VICII_FULL_BORDERS = 1,
    VICII_DEBUG_BORDERS = 2,
};

// The DTV's RAM as the chip addresses it: 21-bit physical addresses into 2 MB.
enum { VICII_DTV_RAM_SIZE = 0x200000, VICII_DTV_RAM_MASK = 0x1fffff };

// The machine around the chip (vicii_set_machine).
extern vicii_machine_t vicii_machine;

// Sets extended_enable ($3F bit 0) and tells the machine's memory map.
void vicii_set_extended_enable(int value);

// The main CPU's clock as the chip reads it.
inline CLOCK vicii_cpu_clk(void)
{
    return *vicii_machine.clk;
}

struct vicii_idle_store_event_t {
    CLOCK clk;
    uint8_t value;
};

// ---- The state record -----------------------------------------------------------------

struct vicii_state_t {
    int initialized;
    int restoring;  // a machine snapshot is being read: no catch-up (no drawing, no stolen cycles)

    raster_t raster;

    int regs[VICII_NUM_REGS];

    // DTV linear counters.
    int counter_a_addr;
    int counter_a_modulo;
    int counter_a_step;
    int counter_b_addr;
    int counter_b_modulo;
    int counter_b_step;

    // Colour map: 0-15 the palette registers $D200-$D20F, 16-255 their own index.
    uint8_t dtv_palette[256];

    int irq_status;      // $D019
    int raster_irq_line; // compare line

    uint8_t *ram_base_phi2;
    uint8_t *ram_base_phi1;

    // Fetch address options: (a & mask) | offset; chargen when (a & cmask) == cvalue.
    uint16_t vaddr_mask_phi2;
    uint16_t vaddr_mask_phi1;
    uint16_t vaddr_offset_phi2;
    uint16_t vaddr_offset_phi1;
    uint16_t vaddr_chargen_mask_phi2;
    uint16_t vaddr_chargen_mask_phi1;
    uint16_t vaddr_chargen_value_phi2;
    uint16_t vaddr_chargen_value_phi1;

    // Pointers used by the draw modes for the line being drawn.
    uint8_t *screen_ptr;
    uint8_t *chargen_ptr;
    uint8_t *bitmap_low_ptr;
    uint8_t *bitmap_high_ptr;
    // Where the video matrix is fetched from.
    uint8_t *screen_base_phi2;
    uint8_t *screen_base_phi1;

    int buf_offset;  // first column of a bad line that began mid-line from idle state

    uint8_t vbuf[VICII_SCREEN_TEXTCOLS];  // video matrix bytes of the row
    uint8_t cbuf[VICII_SCREEN_TEXTCOLS];  // colour bytes of the row

    int allow_bad_lines;

    uint8_t sprite_sprite_collisions;      // $D01E latch
    uint8_t sprite_background_collisions;  // $D01F latch

    int ext_background_color[3];  // mapped $D022-$D024

    int video_mode;  // 0-17, -1 before the first selection

    // Display state machine.
    int idle_state;
    int force_display_state;
    int memory_fetch_done;
    uint16_t memptr;       // video counter base
    uint16_t mem_counter;  // video counter
    uint8_t mem_counter_inc;
    int bad_line;
    int ycounter_reset_checked;

    int keep_overscan_colors;  // modes 2, 5, 6, 7: $D021 leaves overscan/xscroll colours
    int last_read_phi1;        // last matrix byte fetched in the row

    int light_pen_triggered;
    int light_pen_x;
    int light_pen_y;

    int vbank_phi2;  // 0, $4000, $8000, $C000
    int vbank_phi1;

    int idle_data;           // byte drawn in idle state
    int idle_data_location;  // 0 none, 1 $3FFF, 2 $39FF

    log_t log;

    alarm_s *fetch_alarm;
    alarm_s *draw_alarm;
    alarm_s *raster_irq_alarm;

    int fetch_idx;
    int sprite_fetch_idx;
    int sprite_fetch_msk;

    CLOCK fetch_clk;
    CLOCK draw_clk;
    CLOCK raster_irq_clk;  // CLOCK_MAX when none scheduled
    CLOCK line_start_clk;  // clock of cycle 0 of the current line
    CLOCK sprite_fetch_clk;

    // Timing.
    int screen_height;  // lines per frame
    int first_displayed_line;
    int last_displayed_line;
    int row25_start_line;
    int row25_stop_line;
    int row24_start_line;
    int row24_stop_line;
    int screen_leftborderwidth;
    int screen_rightborderwidth;
    int cycles_per_line;
    int draw_cycle;
    int sprite_fetch_cycle;
    int sprite_wrap_x;  // pixels of a whole line
    int first_dma_line;
    int last_dma_line;

    int xscroll_color_source;  // 0, 2 (last_read_phi1 & 15) or 4 ($21 + (last_read_phi1 >> 6))

    // RAM store seen during a sprite check.
    CLOCK pending_store_clk;  // CLOCK_MAX for none
    uint16_t pending_store_addr;
    uint8_t pending_store_value;

    // Stores to $3FFF of the bank, for sprites starting DMA (this line and the previous).
    int idle_store_count;
    vicii_idle_store_event_t idle_store_events[VICII_IDLE_STORE_EVENTS];
    int prev_idle_store_count;
    vicii_idle_store_event_t prev_idle_store_events[VICII_IDLE_STORE_EVENTS];

    uint8_t last_read;  // last value read from $D011, $D012 or $D019

    video_chip_cap_t *video_chip_cap;

    unsigned int irq_source;  // index in maincpu_int_status

    // DTV flags.
    int extended_enable;     // $3F bit 0
    int extended_lockout;    // $3F bit 1
    int steal_disable;       // $3C bit 5
    int colorfetch_disable;  // $3C bit 4
    int overscan;            // $3C bit 3
    int high_color;          // $3C bit 2
    int dtv_border_off;      // $3C bit 1

    uint8_t *color_ram_ptr;

    // Settings.
    int border_mode;          // VICIIBorderMode
    int check_ss_collisions;  // VICIICheckSsColl
    int check_sb_collisions;  // VICIICheckSbColl
    int new_luminances;       // VICIINewLuminances
};

extern vicii_state_t vicii;

// ---- Beam positions -------------------------------------------------------------------

// Current cycle within the line and current raster line, from the main CPU clock.
int vicii_raster_cycle(void);
int vicii_raster_line(void);

// Beam pixel of cycle c: left border - 136 + 8 * c.
inline int vicii_raster_x(int cycle)
{
    return vicii.screen_leftborderwidth - VICII_RASTER_X_ORIGIN + 8 * cycle;
}

// ---- vicii.cpp, vicii_color.cpp: memory pointers, video mode, colours, geometry --------

void vicii_update_memory_ptrs(unsigned int cycle);
void vicii_update_color_ram_ptr(void);  // DTV RAM + $36 * 1 KB + ($37 & 7) * 256 KB
void vicii_update_video_mode(unsigned int cycle);
// Scrolling, row and column windows, display enable, colours and video mode from the
// registers (reset and snapshot restore).
void vicii_raster_from_registers(unsigned int cycle);
int vicii_color_update_palette(video_canvas_t *canvas);
void vicii_set_geometry(void);

// ---- vicii_irq.cpp: interrupt flags, raster compare, light pen ------------------------

void vicii_irq_init(void);
void vicii_irq_set_line(void);
void vicii_irq_raster_set(CLOCK clk);
void vicii_irq_raster_clear(CLOCK clk);
void vicii_irq_lightpen_set(CLOCK clk);
void vicii_irq_lightpen_clear(CLOCK clk);
void vicii_irq_sbcoll_set(void);
void vicii_irq_sbcoll_clear(void);
void vicii_irq_sscoll_set(void);
void vicii_irq_sscoll_clear(void);
void vicii_set_raster_irq(unsigned int line);
void vicii_raster_compare_store(uint8_t value, int from_d011);
void vicii_raster_irq_next_frame(void);
void vicii_irq_store_d019(uint8_t value);
void vicii_irq_store_d01a(uint8_t value);
void vicii_raster_irq_alarm_handler(CLOCK offset, void *data);

// ---- vicii_fetch.cpp, vicii_line.cpp: fetch alarm, bad lines, catch-up, line end -------

void vicii_fetch_init(void);
void vicii_fetch_alarm_handler(CLOCK offset, void *data);
void vicii_raster_draw_alarm_handler(CLOCK offset, void *data);
void vicii_fetch_matrix(int offs, int num, int num_0xff);
void vicii_check_bad_line_change(uint8_t value, int cycle, int line, int old_allow_bad_lines);
// The entries of a sprite DMA table row that start within the line of their check.
int vicii_sprite_fetch_entries_before_line_end(int mask);
// Runs due alarms with w write cycles (w = 0: a read).
void vicii_catch_up(int write_cycles);

// ---- vicii_sprites.cpp (sprites and collisions) ---------------------------------------

void vicii_sprites_init(void);
void vicii_sprites_draw(uint8_t *line_ptr, uint8_t *gfx_msk);
void vicii_sprites_draw_partial(uint8_t *line_ptr, uint8_t *gfx_msk, int start_pixel,
                                int end_pixel);
void vicii_sprites_take_cached_collisions(raster_cache_t *cache);
void vicii_sprites_reset_line(void);
void vicii_sprite_line_buffer_clear(void);
void vicii_sprite_line_buffer_realloc(void);
void vicii_sprite_line_buffer_free(void);
// Register effects. Each is called only when the value differs from regs and stores regs
// itself. beam = vicii_raster_x(cycle).
void vicii_sprite_set_x(int num, int new_x, int raster_x);
void vicii_sprites_set_y_expand(uint8_t value, int cycle);      // $D017
void vicii_sprites_set_priority(uint8_t value, int raster_x);   // $D01B
void vicii_sprites_set_multicolor(uint8_t value, int raster_x); // $D01C
void vicii_sprites_set_x_expand(uint8_t value, int cycle);      // $D01D
// Sprite check of a line: new_dma_msk = dma_msk, then each sprite's DMA start, counter
// step and end (line = the current raster line).
void vicii_sprites_check_dma(unsigned int line);

// ---- vicii_draw.cpp (draw modes) ------------------------------------------------------

void vicii_draw_init(void);

// ---- inline helpers -------------------------------------------------------------------

// A DTV RAM address wrapped into the 2 MB RAM.
inline uint8_t *vicii_dtv_ram_wrap(uint32_t address)
{
    return vicii_machine.ram + (address & VICII_DTV_RAM_MASK);
}
