// The NL-10 driver's command interpreter and page handling. Every byte passes the intake
// (graphics data, quote-mode symbols, margins, the page end), then collects into the
// escape buffer until the control code or escape sequence it begins is complete, or is
// printed. The page buffer goes out one pixel row at a time as the paper feeds.
//
// Where the printer's own rules would not end or would leave the buffers, they are bounded:
// every dot is clipped to the page buffer and the left margin to the printable width; a top
// margin, a skip-over-perforation and a vertical tab that reach past the page stop at the
// page's end; skip-over-perforation is off at line spacing 0; a page ejected near its end
// keeps its length; a macro or quote-mode symbol does not run itself again.
#include "media/printer/drv_nl10.h"

#include <algorithm>
#include <cstring>

#include "framework/log.h"
#include "media/printer/driver_select.h"
#include "media/printer/output_select.h"
#include "media/printer/printer.h"
#include "video/palette.h"

namespace {

constexpr int PRINTABLE_ROWS = 3168;
constexpr int PAGE_END_ROW = 3170;    // after this row the two blank rows at the bottom follow
constexpr int LEFT_BORDER = 16;
constexpr int RIGHT_EDGE = 2416;      // the last printable column + 1
constexpr int QUOTE_TABLE = 0x428C;

// What feeds bytes through the interpreter itself.
constexpr int FEEDING_MACRO = 1;
constexpr int FEEDING_QUOTE = 2;

nl10_state_t drv_nl10[PRINTER_NUM_SLOTS];
palette_t *palette = nullptr;  // NULL when it could not be loaded
log_t nl10_log = LOG_ERR;

void intake(unsigned int prnr, nl10_state_t *s, uint8_t c);

bool is_cbm_graphics(int mode)
{
    return mode == NL10_GFX_CBM_7DOT || mode == NL10_GFX_CBM_7DOT_HALF || mode == NL10_GFX_CBM_REVERSE;
}

bool is_standard(const nl10_state_t *s)
{
    return (s->flags & NL10_STANDARD) != 0;
}

// A parameter that switches a function: 1 on, 0 off, -1 neither.
int on_off(uint8_t v)
{
    if (v == 1 || v == '1') {
        return 1;
    }
    if (v == 0 || v == '0') {
        return 0;
    }
    return -1;
}

void set_flag(nl10_state_t *s, uint32_t flag, int on)
{
    if (on == 1) {
        s->flags |= flag;
    } else if (on == 0) {
        s->flags &= ~flag;
    }
}

// ---- The paper ---------------------------------------------------------------------------

void emit_empty_row(unsigned int prnr)
{
    output_select_putc(prnr, 10);
}

void begin_page(nl10_state_t *s, int line_count)
{
    s->rows_on_page = 0;
    s->linefeed_phase = 0;
    s->line_count = line_count;
    s->pages_begun++;
}

// Sends the next buffer row and moves the buffer up; a page ends after its 3170th row with
// two blank rows.
void emit_row(unsigned int prnr, nl10_state_t *s)
{
    while (s->rows_on_page < 2) {
        emit_empty_row(prnr);
        s->rows_on_page++;
    }
    uint8_t *row = s->page[s->page_top];
    for (int x = 0; x < NL10_COLUMNS; x++) {
        output_select_putc(prnr, row[x] ? '*' : ' ');
    }
    output_select_putc(prnr, 10);
    std::memset(row, 0, NL10_COLUMNS);
    s->page_top = (s->page_top + 1) % NL10_BUFFER_ROWS;
    s->rows_on_page++;
    if (s->rows_on_page == PAGE_END_ROW) {
        emit_empty_row(prnr);
        emit_empty_row(prnr);
        begin_page(s, 0);
    }
}

// A line feed of spacing units of 1/216 inch: 4 pixel rows per 3 units.
void line_feed_by(unsigned int prnr, nl10_state_t *s, int spacing)
{
    for (int unit = 0; unit < spacing; unit++) {
        const int rows = (s->linefeed_phase % 3 == 1) ? 2 : 1;
        s->linefeed_phase++;
        for (int i = 0; i < rows; i++) {
            emit_row(prnr, s);
        }
    }
    s->line_count++;
}

void line_feed(unsigned int prnr, nl10_state_t *s)
{
    line_feed_by(prnr, s, s->line_spacing);
}

// Everything held in the buffer goes out and the page is filled up to its length. When the
// buffer runs over the page's end, that page is complete and the rest of the buffer begins
// the next one.
void eject(unsigned int prnr, nl10_state_t *s)
{
    const unsigned int pages = s->pages_begun;
    for (int i = 0; i < NL10_BUFFER_ROWS; i++) {
        emit_row(prnr, s);
    }
    if (s->pages_begun == pages) {
        while (s->rows_on_page < NL10_PAGE_ROWS) {
            emit_empty_row(prnr);
            s->rows_on_page++;
        }
        begin_page(s, 1);
    } else {
        s->line_count = 1;
    }
}

// The lines of a page as the skip-over-perforation test counts them; 0 at spacing 0.
int perforation_page_lines(const nl10_state_t *s)
{
    const int rows = s->line_spacing * 4 / 3;
    return rows > 0 ? PRINTABLE_ROWS / rows : 0;
}

// The skip-over-perforation in force: less than the page holds, 0 when off.
int effective_skip(const nl10_state_t *s)
{
    const int lines = perforation_page_lines(s);
    if (s->skip_perforation <= 0 || lines == 0) {
        return 0;
    }
    return std::min(s->skip_perforation, lines - 1);
}

// The top margin in force: the feed to it stays on the page, and above the
// skip-over-perforation, so that it never feeds into the next page.
int effective_top_margin(const nl10_state_t *s)
{
    int margin = s->top_margin;
    if (s->line_spacing > 0) {
        const int rows_per_line = (s->line_spacing * 4 + 2) / 3;  // at most, whatever the phase
        margin = std::min(margin, std::max(PRINTABLE_ROWS / rows_per_line - 1, 0));
    }
    const int skip = effective_skip(s);
    if (skip > 0) {
        margin = std::min(margin, perforation_page_lines(s) - skip - 1);
    }
    return margin;
}

// ---- Reset -------------------------------------------------------------------------------

void reset_state(nl10_state_t *s)
{
    std::memset(s->page, 0, sizeof s->page);
    s->page_top = 0;
    s->print_size = 1;
    s->line_count = 1;
    s->line_spacing = 36;
    s->flags = 0;
    s->left_margin = LEFT_BORDER;
    s->right_margin = RIGHT_EDGE;
    s->top_margin = 0;
    s->skip_perforation = 0;
    s->chars_since_cr = 0;
    s->gfx_mode = 0;
    s->gfx_count = 0;
    s->column = LEFT_BORDER;
    for (int i = 0; i < 40; i++) {
        s->htabs[i] = static_cast<uint8_t>(8 * (i + 1));
    }
    s->htabs[40] = 0;
    std::memset(s->vtabs, 0, sizeof s->vtabs);
}

void full_reset(nl10_state_t *s)
{
    reset_state(s);
    s->esc_count = 0;
    std::fill(s->download_draft.begin(), s->download_draft.end(), 0);
    std::fill(s->download_nlq.begin(), s->download_nlq.end(), 0);
}

// ---- Tabs --------------------------------------------------------------------------------

void horizontal_tab(nl10_state_t *s)
{
    if (s->htabs[0] == 0) {
        return;
    }
    const double space = nl10_space_width(s);
    for (int i = 0; i < 40 && s->htabs[i] != 0; i++) {
        const int x = s->left_margin + static_cast<int>(space * s->htabs[i]);
        if (x > s->column && x < s->right_margin) {
            s->column = x;
            return;
        }
    }
}

// The first vertical tab stop of the ascending run that lies below the line count; 0: none.
int next_vertical_stop(const nl10_state_t *s)
{
    int previous = 0;
    for (int i = 0; i < 41; i++) {
        const int stop = s->vtabs[i];
        if (stop <= previous) {
            break;
        }
        if (stop > s->line_count) {
            return stop;
        }
        previous = stop;
    }
    return 0;
}

void vertical_tab(unsigned int prnr, nl10_state_t *s)
{
    int stop = next_vertical_stop(s);
    if (stop == 0) {
        eject(prnr, s);
        stop = next_vertical_stop(s);
        if (stop == 0) {
            return;
        }
    }
    // A stop the page does not reach ends the feed at the top of the next page.
    const unsigned int pages = s->pages_begun;
    while (s->line_count < stop && s->pages_begun == pages) {
        line_feed(prnr, s);
    }
}

// ESC B and ESC D: the stops follow ESC and the command; the list ends at the first byte
// not greater than the one before it, or at the 41st. True when the list is complete.
bool collect_tabs(nl10_state_t *s, uint8_t *tabs)
{
    const int last = s->esc_count - 1;
    if (last < 3) {
        return false;
    }
    if (s->esc[last] > s->esc[last - 1] && last < 42) {
        return false;
    }
    const int count = last - 2;
    std::memcpy(tabs, s->esc + 2, static_cast<size_t>(count));
    tabs[count] = 0;
    return true;
}

// ---- Download characters -----------------------------------------------------------------

void store_download_draft(nl10_state_t *s, int index, const uint8_t *data)
{
    uint8_t glyph[NL10_DRAFT_SIZE];
    std::memcpy(glyph, data, sizeof glyph);
    const unsigned int end = glyph[0] & 0x0f;
    const unsigned int start = (glyph[0] >> 4) & 7;
    bool repair = false;
    if (end < 4 || end > 11) {
        log_warning(nl10_log, "Illegal prop-end value: %u\n", end);
        repair = true;
    } else if (end - start < 4) {
        log_warning(nl10_log, "Illegal character width: (s=%u, e=%u)\n", start, end);
        repair = true;
    }
    if (repair) {
        glyph[0] = static_cast<uint8_t>((glyph[0] & 0x80) + 0x0A);
    }
    // The head cannot fire a pin on two neighbouring half-dot columns.
    for (unsigned int i = 1; i <= 10; i++) {
        const uint8_t both = glyph[i] & glyph[i + 1];
        for (unsigned int row = 0; row < 8; row++) {
            if (both & (1u << row)) {
                glyph[i + 1] = static_cast<uint8_t>(glyph[i + 1] & ~(1u << row));
                log_warning(nl10_log, "Illegal dot col=%u, row=%u\n", i + 1, row + 1);
            }
        }
    }
    std::memcpy(&s->download_draft[static_cast<size_t>(index) * NL10_DRAFT_SIZE], glyph, sizeof glyph);
}

void store_download_nlq(nl10_state_t *s, int index, const uint8_t *data)
{
    uint8_t glyph[NL10_NLQ_SIZE];
    std::memcpy(glyph, data, sizeof glyph);
    for (unsigned int i = 1; i <= 45; i++) {
        if (i == 23) {
            continue;  // the last even column and the first odd one are not neighbours
        }
        const uint8_t both = glyph[i] & glyph[i + 1];
        for (unsigned int row = 0; row < 8; row++) {
            if (both & (1u << row)) {
                glyph[i + 1] = static_cast<uint8_t>(glyph[i + 1] & ~(1u << row));
                log_warning(nl10_log, "Illegal dot col=%u, row=%u\n", i + 1, row + 1);
            }
        }
    }
    std::memcpy(&s->download_nlq[static_cast<size_t>(index) * NL10_NLQ_SIZE], glyph, sizeof glyph);
}

// ESC & x first last, then one glyph per character from first to last. True when done.
bool collect_download(nl10_state_t *s)
{
    if (s->esc_count < 5) {
        return false;
    }
    const bool nlq = (s->flags & NL10_NLQ) != 0;
    const int size = nlq ? NL10_NLQ_SIZE : NL10_DRAFT_SIZE;
    if (s->esc_count < 5 + size) {
        return false;
    }
    const int ch = s->esc[3];
    if (ch >= 32 && ch <= 127) {
        if (nlq) {
            store_download_nlq(s, ch - 32, s->esc + 5);
        } else {
            store_download_draft(s, ch - 32, s->esc + 5);
        }
    }
    if (ch + 1 > s->esc[4]) {
        return true;
    }
    s->esc[3] = static_cast<uint8_t>(ch + 1);
    s->esc_count = 5;
    return false;
}

void copy_rom_characters(nl10_state_t *s)
{
    for (int c = 32; c <= 127; c++) {
        const uint8_t *draft = nl10_draft_glyph(s->char_table[c]);
        const uint8_t *nlq = nl10_nlq_glyph(s->char_table[c], false);
        if (draft != nullptr) {
            std::memcpy(&s->download_draft[static_cast<size_t>(c - 32) * NL10_DRAFT_SIZE], draft, NL10_DRAFT_SIZE);
        }
        if (nlq != nullptr) {
            std::memcpy(&s->download_nlq[static_cast<size_t>(c - 32) * NL10_NLQ_SIZE], nlq, NL10_NLQ_SIZE);
        }
    }
}

// ---- Macros and quote-mode symbols -------------------------------------------------------

// ESC + ... : true when the sequence is complete.
bool collect_macro(unsigned int prnr, nl10_state_t *s)
{
    if (s->esc_count < 4) {
        return false;
    }
    if (s->esc[2] == 1) {
        s->esc_count = 0;
        if (s->feeding & FEEDING_MACRO) {
            return true;  // a macro that runs the macro: once is enough
        }
        uint8_t macro[16];
        std::memcpy(macro, s->macro, sizeof macro);
        s->feeding |= FEEDING_MACRO;
        for (int i = 0; i < 16 && macro[i] != 30; i++) {
            intake(prnr, s, macro[i]);
        }
        s->feeding &= ~FEEDING_MACRO;
        return true;
    }
    const uint8_t c = s->esc[s->esc_count - 1];
    if (c == 30 || s->esc_count >= 19) {
        std::memset(s->macro, 0, sizeof s->macro);
        std::memcpy(s->macro, s->esc + 2, static_cast<size_t>(std::min(s->esc_count - 2, 16)));
        return true;
    }
    return false;
}

// In quote mode a control byte prints the ROM's symbol for it. True when it did.
bool quote_symbol(unsigned int prnr, nl10_state_t *s, uint8_t c)
{
    if (!(s->flags & NL10_QUOTE) || (s->feeding & FEEDING_QUOTE)) {
        return false;
    }
    int entry;
    if (c >= 1 && c <= 31 && c != 13) {
        entry = c;
    } else if (c >= 128 && c <= 159) {
        entry = c - 96;
    } else {
        return false;
    }
    const uint8_t *rom = nl10_rom();
    const int offset = ((rom[QUOTE_TABLE + 2 * entry] << 8) | rom[QUOTE_TABLE + 2 * entry + 1]) & 0x7fff;
    if (offset == 0) {
        return false;
    }
    s->feeding |= FEEDING_QUOTE;
    for (int at = offset; at < NL10_ROM_SIZE && rom[at] != 0xff; at++) {
        intake(prnr, s, rom[at]);
    }
    s->feeding &= ~FEEDING_QUOTE;
    return true;
}

// ---- Escape sequences --------------------------------------------------------------------

void warn_not_implemented(const nl10_state_t *s, const char *what)
{
    switch (s->esc_count) {
        case 2:
            log_warning(nl10_log, "Command '%s' (%i %i) not implemented.", what, s->esc[0], s->esc[1]);
            break;
        case 3:
            log_warning(nl10_log, "Command '%s' (%i %i %i) not implemented.", what, s->esc[0], s->esc[1], s->esc[2]);
            break;
        default:
            log_warning(nl10_log, "Command '%s' (%i %i %i %i) not implemented.", what, s->esc[0], s->esc[1],
                        s->esc[2], s->esc[3]);
            break;
    }
}

void set_graphics(nl10_state_t *s, int mode, int count)
{
    // A count of 0 takes no data: the printer does not stay in graphics mode.
    s->gfx_mode = count > 0 ? mode : 0;
    s->gfx_count = count;
}

// Acts on the escape sequence in the buffer; true when it is complete.
bool escape_sequence(unsigned int prnr, nl10_state_t *s)
{
    if (s->esc_count < 2) {
        return false;
    }
    const uint8_t cmd = s->esc[1];
    const uint8_t *p = s->esc + 2;  // the parameters
    const int have = s->esc_count - 2;

    // Commands with one parameter wait for it here.
    switch (cmd) {
        case 25: case '!': case '-': case '3': case 'A': case 'C': case 'J': case 'N': case 'Q':
        case 'R': case 'S': case 'W': case ']': case 'a': case 'h': case 'l': case 'p': case 'r':
        case 'x': case '~':
            if (have < 1) {
                return false;
            }
            break;
        default:
            break;
    }

    switch (cmd) {
        case 10:
            warn_not_implemented(s, "reverse paper one line");
            return true;
        case 12:
            warn_not_implemented(s, "reverse paper to top of page");
            return true;
        case 15:
            s->flags |= NL10_DOUBLE_WIDTH;
            return true;
        case 16:
            if (have < 2) {
                return false;
            }
            s->column = std::min(p[0] * 256 + p[1], 479) * 5 + LEFT_BORDER;
            return true;
        case 18:
            if (!is_standard(s)) {
                s->gfx_mode = NL10_GFX_CBM_REVERSE;
            }
            return true;
        case 25:
            warn_not_implemented(s, "auto-feed mode control");
            return true;
        case '!':
            s->flags &= ~(NL10_ELITE | NL10_CONDENSED | NL10_DOUBLE_WIDTH | NL10_UNDERLINE);
            if (p[0] & 0x01) {
                s->flags |= NL10_ELITE;
            }
            if (p[0] & 0x02) {
                s->flags |= NL10_PROPORTIONAL;
            }
            if (p[0] & 0x04) {
                s->flags |= NL10_CONDENSED;
            }
            if (p[0] & 0x08) {
                s->flags |= NL10_EMPHASIZED;
            }
            if (p[0] & 0x10) {
                s->flags |= NL10_DOUBLE_STRIKE;
            }
            if (p[0] & 0x20) {
                s->flags |= NL10_DOUBLE_WIDTH;
            }
            if (p[0] & 0x80) {
                s->flags |= NL10_UNDERLINE;
            }
            return true;
        case '%':
            if (have < 2) {
                return false;
            }
            if (p[1] == 0) {
                set_flag(s, NL10_DOWNLOAD, on_off(p[0]));
            }
            return true;
        case '&':
            return collect_download(s);
        case '*': {
            if (have < 3) {
                return false;
            }
            const int count = p[1] + 256 * p[2];
            switch (p[0]) {
                case 0:
                    set_graphics(s, 1, count);
                    break;
                case 1:
                case 2:
                    set_graphics(s, 2, count);
                    break;
                case 3:
                case 4:
                case 5:
                case 6:
                    set_graphics(s, p[0], count);
                    break;
                default:
                    break;
            }
            return true;
        }
        case '+':
            return collect_macro(prnr, s);
        case '-':
            set_flag(s, NL10_UNDERLINE, on_off(p[0]));
            return true;
        case '0':
            s->line_spacing = 27;
            return true;
        case '1':
            s->line_spacing = 21;
            return true;
        case '2':
            s->line_spacing = 36;
            return true;
        case '3':
            s->line_spacing = p[0];
            return true;
        case '4':
            s->flags |= NL10_ITALIC;
            return true;
        case '5':
            s->flags &= ~NL10_ITALIC;
            return true;
        case ':':
            if (have < 3) {
                return false;
            }
            if (p[0] == 0 && p[1] == 0 && p[2] == 0) {
                copy_rom_characters(s);
            }
            return true;
        case '@':
            reset_state(s);
            return true;
        case 'A':
            s->line_spacing = 3 * p[0];
            return true;
        case 'B':
            return collect_tabs(s, s->vtabs);
        case 'C':
            if (p[0] != 0) {
                warn_not_implemented(s, "set page length to n lines");
                return true;
            }
            if (have < 2) {
                return false;
            }
            warn_not_implemented(s, "set page length to n inches");
            return true;
        case 'D':
            return collect_tabs(s, s->htabs);
        case 'E':
            s->flags |= NL10_EMPHASIZED;
            return true;
        case 'F':
            s->flags &= ~NL10_EMPHASIZED;
            return true;
        case 'G':
            s->flags |= NL10_DOUBLE_STRIKE;
            return true;
        case 'H':
            s->flags &= ~NL10_DOUBLE_STRIKE;
            return true;
        case 'J':
            line_feed_by(prnr, s, p[0]);
            return true;
        case 'K':
        case 'L':
        case 'Y':
        case 'Z':
            if (have < 2) {
                return false;
            }
            set_graphics(s, cmd == 'K' ? 1 : cmd == 'Z' ? 3 : 2, p[0] + 256 * p[1]);
            return true;
        case 'M':
            s->flags |= NL10_ELITE;
            return true;
        case 'P':
            s->flags &= ~NL10_ELITE;
            return true;
        case 'N':
            s->skip_perforation = p[0];
            return true;
        case 'O':
            s->skip_perforation = 0;
            s->top_margin = 0;
            return true;
        case 'Q':
            s->right_margin = std::min(static_cast<int>(nl10_space_width(s) * p[0]) + LEFT_BORDER, RIGHT_EDGE);
            return true;
        case 'R':
            if (p[0] < 8) {  // the tables hold the sets 0-7
                s->national = p[0];
                nl10_rebuild_char_table(s);
            }
            return true;
        case 'S':
            if (on_off(p[0]) == 0) {
                s->flags = (s->flags | NL10_SUPERSCRIPT) & ~NL10_SUBSCRIPT;
            } else if (on_off(p[0]) == 1) {
                s->flags = (s->flags | NL10_SUBSCRIPT) & ~NL10_SUPERSCRIPT;
            }
            return true;
        case 'T':
            s->flags &= ~(NL10_SUPERSCRIPT | NL10_SUBSCRIPT);
            return true;
        case 'W':
            set_flag(s, NL10_DOUBLE_WIDTH, on_off(p[0]));
            return true;
        case ']':
            set_flag(s, NL10_STANDARD, on_off(p[0]));
            nl10_rebuild_char_table(s);
            return true;
        case 'a':
            warn_not_implemented(s, "set horizontal alignment");
            return true;
        case 'h': {
            static const struct {
                int size;
                int half;
            } sizes[7] = { { 1, 0 }, { 2, 0 }, { 4, 0 }, { 2, 1 }, { 4, 1 }, { 2, 2 }, { 4, 2 } };
            if (p[0] < 7) {
                s->print_size = sizes[p[0]].size;
                s->half = sizes[p[0]].half;
            }
            return true;
        }
        case 'l':
            // The margin stays on the printable width.
            s->left_margin = std::min(static_cast<int>(nl10_space_width(s) * p[0]) + LEFT_BORDER, RIGHT_EDGE);
            return true;
        case 'p':
            set_flag(s, NL10_PROPORTIONAL, on_off(p[0]));
            return true;
        case 'r':
            s->top_margin = p[0];
            return true;
        case 'x':
            set_flag(s, NL10_NLQ, on_off(p[0]));
            return true;
        case '~':
            set_flag(s, NL10_SLASHED_ZERO, on_off(p[0]));
            nl10_rebuild_char_table(s);
            return true;
        default:
            log_warning(nl10_log, "Unsupported escape-sequence: %i %i", s->esc[0], s->esc[1]);
            return true;
    }
}

// ---- Control codes -----------------------------------------------------------------------

// The code in the buffer's first byte; false when it is not a control code (it prints).
// Sets *done when the code is complete.
bool control_code(unsigned int prnr, nl10_state_t *s, bool *done)
{
    const bool standard = is_standard(s);
    *done = true;
    switch (s->esc[0]) {
        case 0:
        case 7:
            return true;
        case 8:
            if (standard) {
                s->column -= static_cast<int>(nl10_space_width(s));
            } else {
                s->gfx_mode = NL10_GFX_CBM_7DOT;
                s->line_spacing = 21;
            }
            return true;
        case 9:
            if (standard) {
                horizontal_tab(s);
            } else {
                s->gfx_mode = NL10_GFX_CBM_7DOT_HALF;
                s->gfx_count = 0;
                s->line_spacing = 21;
            }
            return true;
        case 10:
            line_feed(prnr, s);
            return true;
        case 11:
            vertical_tab(prnr, s);
            return true;
        case 12:
            eject(prnr, s);
            return true;
        case 13:
            line_feed(prnr, s);
            s->column = s->left_margin;
            s->flags &= ~(NL10_ONE_LINE_DOUBLE_WIDTH | NL10_QUOTE);
            s->chars_since_cr = 0;
            return true;
        case 14:
        case 15:
            if (standard) {
                s->flags |= s->esc[0] == 14 ? NL10_ONE_LINE_DOUBLE_WIDTH : NL10_CONDENSED;
            } else {
                if (s->esc[0] == 14) {
                    s->flags |= NL10_DOUBLE_WIDTH;
                } else {
                    s->flags &= ~NL10_DOUBLE_WIDTH;
                }
                if (is_cbm_graphics(s->gfx_mode)) {
                    s->gfx_mode = 0;
                    s->line_spacing = 36;
                }
            }
            return true;
        case 16: {
            if (s->esc_count < 3) {
                *done = false;
                return true;
            }
            const int d1 = (s->esc[1] >= '0' && s->esc[1] <= '9') ? s->esc[1] - '0' : 0;
            const int d2 = (s->esc[2] >= '0' && s->esc[2] <= '9') ? s->esc[2] - '0' : 0;
            s->column = std::min(10 * d1 + d2, 79) * 30 + LEFT_BORDER;
            return true;
        }
        case 17:
        case 145:
            if (s->esc[0] == 17) {
                s->flags |= NL10_CBM_LOWERCASE;
            } else {
                s->flags &= ~NL10_CBM_LOWERCASE;
            }
            nl10_rebuild_char_table(s);
            return true;
        case 18:
            if (standard) {
                s->flags &= ~NL10_ELITE;
            } else {
                s->flags |= NL10_CBM_REVERSE;
            }
            return true;
        case 19:
            if (!standard) {
                s->top_margin = 0;
                s->skip_perforation = 0;
            }
            return true;
        case 20:
            if (standard) {
                s->flags |= NL10_DOUBLE_WIDTH | NL10_ONE_LINE_DOUBLE_WIDTH;
            }
            return true;
        case 26:
            if (s->esc_count < 3) {
                *done = false;
                return true;
            }
            if (is_cbm_graphics(s->gfx_mode) && (s->esc[2] & 0x80)) {
                for (int i = 0; i < s->esc[1]; i++) {
                    nl10_draw_graphics(s, s->esc[2], s->gfx_count);
                    if (s->gfx_mode == NL10_GFX_CBM_7DOT_HALF) {
                        s->gfx_count++;
                    }
                }
            }
            return true;
        case 27:
            *done = escape_sequence(prnr, s);
            return true;
        case 146:
            s->flags &= ~NL10_CBM_REVERSE;
            return true;
        case 147:
            if (!standard) {
                s->skip_perforation = 6;
            }
            return true;
        default:
            return false;
    }
}

// ---- Intake ------------------------------------------------------------------------------

void intake(unsigned int prnr, nl10_state_t *s, uint8_t c)
{
    // Bit-image data.
    if (s->gfx_mode >= 1 && s->gfx_mode <= 6) {
        nl10_draw_graphics(s, c, s->gfx_count);
        if (--s->gfx_count <= 0) {
            s->gfx_mode = 0;
        }
        return;
    }
    if (is_cbm_graphics(s->gfx_mode) && s->esc_count == 0 && (c & 0x80)) {
        nl10_draw_graphics(s, c, s->gfx_count);
        if (s->gfx_mode == NL10_GFX_CBM_7DOT_HALF) {
            s->gfx_count++;
        }
        return;
    }

    if (quote_symbol(prnr, s, c)) {
        return;
    }

    // The top margin, the margins and the page end, for every byte that gets here.
    const int top_margin = effective_top_margin(s);
    while (s->line_count <= top_margin) {
        line_feed(prnr, s);
    }
    if (s->column < s->left_margin) {
        s->column = s->left_margin;
    }
    if (s->column + nl10_char_width(s, c, false) > s->right_margin) {
        line_feed(prnr, s);
        s->chars_since_cr = 0;
        s->column = s->left_margin;
    }
    const int skip = effective_skip(s);
    if (skip > 0 && s->line_count > perforation_page_lines(s) - skip) {
        eject(prnr, s);
    }

    if (s->esc_count > NL10_ESC_SIZE - 1) {
        log_warning(nl10_log, "ESC counter overflow");
        s->esc_count = 0;
    }
    s->esc[s->esc_count++] = c;

    bool done = true;
    if (!control_code(prnr, s, &done)) {
        if (s->esc[0] == '"') {
            s->flags ^= NL10_QUOTE;
        }
        nl10_print_char(s, s->esc[0]);
    }
    if (done) {
        s->esc_count = 0;
    }
}

// ---- The driver --------------------------------------------------------------------------

nl10_state_t *state_of(unsigned int prnr)
{
    return prnr < PRINTER_NUM_SLOTS ? &drv_nl10[prnr] : nullptr;
}

int drv_nl10_open(unsigned int prnr, unsigned int secondary)
{
    nl10_state_t *s = state_of(prnr);
    if (s == nullptr) {
        return -1;
    }
    int result = 0;
    if (!s->output_open) {
        const printer_output_params_t params = {
            .width = NL10_COLUMNS,
            .height = NL10_PAGE_ROWS,
            .dpi_x = 300,
            .dpi_y = 300,
            .palette = palette,
        };
        s->linefeed_phase = 0;
        s->rows_on_page = 0;
        result = output_select_open(prnr, &params);
        s->output_open = result >= 0;
    }
    if (secondary == 7) {
        s->flags |= NL10_CBM_LOWERCASE;
    } else {
        s->flags &= ~NL10_CBM_LOWERCASE;
    }
    nl10_rebuild_char_table(s);
    return result;
}

void drv_nl10_close(unsigned int prnr, unsigned int secondary)
{
    (void)prnr;
    (void)secondary;
}

int drv_nl10_putc(unsigned int prnr, unsigned int secondary, uint8_t b)
{
    (void)secondary;
    nl10_state_t *s = state_of(prnr);
    if (s == nullptr) {
        return -1;
    }
    intake(prnr, s, b);
    return 0;
}

int drv_nl10_getc(unsigned int prnr, unsigned int secondary, uint8_t *b)
{
    (void)prnr;
    (void)secondary;
    (void)b;
    return 128;
}

int drv_nl10_flush(unsigned int prnr, unsigned int secondary)
{
    (void)prnr;
    (void)secondary;
    return 0;
}

int drv_nl10_formfeed(unsigned int prnr)
{
    nl10_state_t *s = state_of(prnr);
    if (s != nullptr && s->output_open) {
        eject(prnr, s);
    }
    return 0;
}

const printer_driver_t nl10_driver = {
    .name = "nl10",
    .open = drv_nl10_open,
    .close = drv_nl10_close,
    .putc = drv_nl10_putc,
    .getc = drv_nl10_getc,
    .flush = drv_nl10_flush,
    .formfeed = drv_nl10_formfeed,
};

} // namespace

void drv_nl10_init_resources(void)
{
    driver_select_register(&nl10_driver);
}

int drv_nl10_init(void)
{
    static const char *const color_names[] = { "Black", "White" };

    nl10_log = log_open("NL10");
    for (nl10_state_t &s : drv_nl10) {
        s.download_draft.assign(NL10_NUM_DOWNLOAD * NL10_DRAFT_SIZE, 0);
        s.download_nlq.assign(NL10_NUM_DOWNLOAD * NL10_NLQ_SIZE, 0);
        full_reset(&s);
        s.output_open = false;
        s.national = 0;
        s.half = 0;
        s.feeding = 0;
        std::memset(s.char_table, 255, sizeof s.char_table);
        std::memset(s.macro, 0, sizeof s.macro);
    }
    if (nl10_rom_load(nl10_log) < 0) {
        return -1;
    }
    palette_free(palette);
    palette = palette_create(2, color_names);
    if (palette_load("mps803.kpl", palette) < 0) {
        log_error(nl10_log, "Cannot load palette file `%s'.", "mps803.kpl");
        // The pages are black on white then, as with a driver that brings no palette.
        palette_free(palette);
        palette = nullptr;
        return -1;
    }
    log_message(nl10_log, "Printer driver initialized.");
    return 0;
}

void drv_nl10_reset(void)
{
    for (nl10_state_t &s : drv_nl10) {
        full_reset(&s);
    }
}

void drv_nl10_shutdown(void)
{
    palette_free(palette);
    palette = nullptr;
    for (unsigned int prnr = 0; prnr < PRINTER_NUM_SLOTS; prnr++) {
        nl10_state_t &s = drv_nl10[prnr];
        if (s.output_open) {
            output_select_close(prnr);
            s.output_open = false;
        }
        s.download_draft.clear();
        s.download_nlq.clear();
    }
}

const nl10_state_t *drv_nl10_state(unsigned int prnr)
{
    return prnr < PRINTER_NUM_SLOTS ? &drv_nl10[prnr] : nullptr;
}
