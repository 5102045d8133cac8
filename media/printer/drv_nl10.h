// The "nl10" printer driver: a Star NL-10 nine-pin dot-matrix printer with a Commodore
// serial interface, in its Commodore command set (after a reset) and its standard escape
// code set. Characters and bit-image bytes are drawn into a page buffer at 300 pixels per
// inch across and 288 rows per inch down; the buffer goes out row by row as 2432
// characters ('*' ink, ' ' paper) and a line feed, pages of 3172 rows. Fonts come from the
// printer's ROM "nl10-cbm". Every slot, the userport printer's included, has a state.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/log.h"

constexpr int NL10_ROM_SIZE = 32768;
constexpr int NL10_COLUMNS = 2432;      // pixels per row: 2400 printable between two 16-pixel borders
constexpr int NL10_BUFFER_ROWS = 145;   // the tallest character cell (print size 4)
constexpr int NL10_PAGE_ROWS = 3172;    // 3168 printable rows and blank rows above and below
constexpr int NL10_ESC_SIZE = 60;
constexpr int NL10_DRAFT_SIZE = 12;     // a draft glyph: attribute and 11 columns
constexpr int NL10_NLQ_SIZE = 47;       // an NLQ glyph: attribute and 2 x 23 columns
constexpr int NL10_NUM_DOWNLOAD = 96;   // download characters for the bytes 32-127

// Flags.
constexpr uint32_t NL10_NLQ = 0x1;
constexpr uint32_t NL10_ELITE = 0x2;
constexpr uint32_t NL10_CONDENSED = 0x4;
constexpr uint32_t NL10_DOUBLE_WIDTH = 0x8;
constexpr uint32_t NL10_ONE_LINE_DOUBLE_WIDTH = 0x10;
constexpr uint32_t NL10_UNDERLINE = 0x20;
constexpr uint32_t NL10_SUPERSCRIPT = 0x40;
constexpr uint32_t NL10_SUBSCRIPT = 0x80;
constexpr uint32_t NL10_ITALIC = 0x100;
constexpr uint32_t NL10_DOUBLE_STRIKE = 0x200;
constexpr uint32_t NL10_EMPHASIZED = 0x400;
constexpr uint32_t NL10_PROPORTIONAL = 0x800;
constexpr uint32_t NL10_DOWNLOAD = 0x1000;
constexpr uint32_t NL10_STANDARD = 0x2000;
constexpr uint32_t NL10_CBM_LOWERCASE = 0x4000;
constexpr uint32_t NL10_CBM_REVERSE = 0x8000;
constexpr uint32_t NL10_QUOTE = 0x10000;
constexpr uint32_t NL10_SLASHED_ZERO = 0x20000;

// Graphics modes beyond the counted ones (1-6).
constexpr int NL10_GFX_CBM_7DOT = 129;      // CBM 8
constexpr int NL10_GFX_CBM_7DOT_HALF = 130; // CBM 9
constexpr int NL10_GFX_CBM_REVERSE = 193;   // ESC 18 in CBM mode

// The state of one printer.
struct nl10_state_t {
    uint8_t esc[NL10_ESC_SIZE];         // the command being collected
    int esc_count;                      // bytes held (0: none)
    uint8_t page[NL10_BUFFER_ROWS][NL10_COLUMNS];  // 0 paper, 1 ink, a ring from page_top
    int page_top;                       // the ring row that goes out next (pixel row 0)
    uint8_t char_table[256];            // glyph numbers; 255 none
    uint8_t htabs[41];                  // in characters, ended by 0
    uint8_t vtabs[41];                  // in lines, ended by 0
    uint8_t macro[16];
    std::vector<uint8_t> download_draft;  // 96 x 12
    std::vector<uint8_t> download_nlq;    // 96 x 47
    int print_size;                     // 1, 2 or 4
    int half;                           // 0 whole, 1 upper half, 2 lower half
    int left_margin;                    // pixel columns
    int right_margin;
    int top_margin;                     // lines
    int skip_perforation;               // lines
    int national;                       // 0-7
    int column;                         // pixel column of the print head
    int linefeed_phase;                 // units of 1/216 inch since the page began
    int rows_on_page;
    int chars_since_cr;
    int line_count;                     // lines on this page, from 1
    bool output_open;
    uint32_t flags;
    int gfx_mode;                       // 0 none
    int gfx_count;
    int line_spacing;                   // units of 1/216 inch
    int feeding;                        // a macro or a quote symbol being fed through the interpreter
    unsigned int pages_begun;           // counts page starts, to tell when a feed reached a new page
};

// Pixel row y (0 the next to go out) of the page buffer.
inline uint8_t *nl10_page_row(nl10_state_t *s, int y)
{
    return s->page[(s->page_top + y) % NL10_BUFFER_ROWS];
}

// ---- drv_nl10.cpp: the driver, its command interpreter and the page ----------------------
void drv_nl10_init_resources(void);  // registers the driver
int drv_nl10_init(void);             // log, states, ROM, palette; 0 or -1
void drv_nl10_reset(void);           // the full reset of every state (machine reset)
void drv_nl10_shutdown(void);
// The state of a slot, for the user interface and tests; NULL out of range.
const nl10_state_t *drv_nl10_state(unsigned int prnr);

// ---- drv_nl10_font.cpp: the ROM, the character tables and the dot drawing ----------------
// Loads "nl10-cbm" and builds the NLQ tables; 0, or -1 with an all-zero ROM.
int nl10_rom_load(log_t log);
const uint8_t *nl10_rom(void);       // NL10_ROM_SIZE bytes
// The ROM glyphs of a glyph number below 200.
const uint8_t *nl10_draft_glyph(unsigned int g);
const uint8_t *nl10_nlq_glyph(unsigned int g, bool italic);
void nl10_rebuild_char_table(nl10_state_t *s);
// The width of byte c in pixels (0 without a glyph); no_prop ignores proportional spacing.
double nl10_char_width(const nl10_state_t *s, uint8_t c, bool no_prop);
double nl10_space_width(const nl10_state_t *s);
void nl10_print_char(nl10_state_t *s, uint8_t c);
// Draws one bit-image byte in the state's graphics mode; count is the graphics data count
// at the time.
void nl10_draw_graphics(nl10_state_t *s, uint8_t c, int count);
