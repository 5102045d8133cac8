// The NL-10's fonts and dot drawing: the ROM image with its draft font, near-letter-quality
// (NLQ) font, italic NLQ font and quote-mode symbols; the character tables of the standard
// and the Commodore sets with the national variants; character widths; and the drawing of
// characters and bit-image bytes into a state's page buffer. A dot of the head is a small
// pixel shape; dots that fall outside the page buffer are dropped.
#include <cstring>

#include "framework/log.h"
#include "framework/sysfile.h"
#include "media/printer/drv_nl10.h"

namespace {

// Draft records fill the start of the ROM: 200 glyphs of 12 bytes are 2400 bytes, which ends at
// 0x0960, where the NLQ halves begin. A glyph number of 200 or more, such as the 255 in the
// character tables, has no record.
constexpr int NUM_GLYPHS = 200;
// The four NLQ blocks lie back to back, 129 records of 24 bytes each: 0x0960 + 3096 = 0x1578, then
// 0x2190 and 0x2DA8. A change to one offset or to the record size moves the others.
constexpr int NLQ_FIRST_HALVES = 0x0960;
constexpr int NLQ_ITALIC_FIRST_HALVES = 0x1578;
constexpr int NLQ_SECOND_HALVES = 0x2190;
constexpr int NLQ_ITALIC_SECOND_HALVES = 0x2DA8;
constexpr int NLQ_ROM_GLYPHS = 129;  // glyphs 0-128 come from the ROM halves
constexpr int NLQ_HALF_SIZE = 24;
constexpr int ID_OFFSET = 0x3C7C;

// One image serves all the slots. nl10_rom_load fills it, and glyph pointers handed out below
// point straight into it, so they show a later load at once.
uint8_t rom[NL10_ROM_SIZE];
// Each record holds the attribute byte, then 23 columns for the even dot rows at offset 1, then 23
// columns for the odd dot rows at offset 24.
uint8_t nlq_upright[NUM_GLYPHS][NL10_NLQ_SIZE];
uint8_t nlq_italic[NUM_GLYPHS][NL10_NLQ_SIZE];

const uint8_t rom_id[20] = { 'S', 'T', 'A', 'R', ' ', 'N', 'L', '-', '1', '0', 'C', ' ',
                             'V', 'E', 'R', ' ', '1', '.', '1', 0xFF };

// The bytes each national set replaces, and the glyphs of the standard table's sets.
const uint8_t national_bytes[14] = { 35, 36, 64, 91, 92, 93, 123, 124, 125, 126, 219, 220, 221, 222 };
// Indexed by national set, then by position in national_bytes. Row 0 repeats what standard_table
// already gives (219 to 222 are 129 to 132 there), so applying it changes nothing. In rows 1 to 7
// the last four entries repeat the four before them, so bytes 219 to 222 print like 123 to 126.
const uint8_t national_standard[8][14] = {
    { 35, 36, 64, 91, 92, 93, 123, 124, 125, 126, 129, 130, 131, 132 },
    { 35, 36, 64, 91, 92, 93, 123, 124, 125, 126, 123, 124, 125, 126 },
    { 35, 36, 16, 23, 24, 25, 26, 27, 28, 17, 26, 27, 28, 17 },
    { 35, 36, 64, 18, 20, 13, 19, 21, 14, 126, 19, 21, 14, 126 },
    { 35, 36, 0, 5, 15, 16, 30, 2, 1, 22, 30, 2, 1, 22 },
    { 35, 11, 29, 23, 24, 13, 26, 27, 14, 28, 26, 27, 14, 28 },
    { 35, 36, 64, 5, 92, 30, 0, 3, 1, 4, 0, 3, 1, 4 },
    { 12, 36, 64, 7, 9, 8, 22, 10, 125, 126, 22, 10, 125, 126 },
};
// Equal to what cbm_lower_table holds for these bytes, including glyph 6 for byte 92, so set 0
// leaves that table as it was.
const uint8_t national_cbm_set0[14] = { 35, 36, 64, 91, 6, 93, 129, 130, 131, 132, 129, 130, 131, 132 };
// Keeps the graphics glyphs of cbm_upper_table at 123 to 126 and 219 to 222 (123 + 38 = 161, 219 -
// 58 = 161). National letters therefore never reach those eight bytes in this table.
const uint8_t national_cbm_upper_tail[8] = { 161, 162, 163, 164, 161, 162, 163, 164 };

// ---- The base character tables -----------------------------------------------------------

void standard_table(uint8_t *t)
{
    // Bytes 0 to 31 and 128 to 159 match no range and stay at 255, no glyph. The upper half reuses
    // glyphs: 193 gives 65, the same as byte 65, and 161 and 225 both give 167.
    for (int c = 0; c < 256; c++) {
        uint8_t g = 255;
        if (c >= 32 && c <= 126) {
            g = static_cast<uint8_t>(c);
        } else if (c == 127 || c == 160 || c == 224) {
            g = 32;
        } else if ((c >= 161 && c <= 168) || (c >= 170 && c <= 191)) {
            g = static_cast<uint8_t>(c + 6);
        } else if (c == 169 || c == 233) {
            g = 199;
        } else if (c == 192) {
            g = 134;
        } else if (c >= 193 && c <= 218) {
            g = static_cast<uint8_t>(c - 128);
        } else if (c >= 219 && c <= 223) {
            g = static_cast<uint8_t>(c - 90);
        } else if ((c >= 225 && c <= 232) || (c >= 234 && c <= 254)) {
            g = static_cast<uint8_t>(c - 58);
        } else if (c == 255) {
            g = 132;
        }
        t[c] = g;
    }
}

// The entries both Commodore tables share: 92-95.
void cbm_common(uint8_t *t)
{
    t[92] = 6;
    t[93] = 93;
    t[94] = 127;
    t[95] = 128;
}

// Graphics glyphs take the place of the lower-case letters: 96 to 127 give 134 to 165, and 192 to
// 223 give the same glyphs again.
void cbm_upper_table(uint8_t *t)
{
    for (int c = 0; c < 256; c++) {
        uint8_t g = 255;
        if (c >= 32 && c <= 91) {
            g = static_cast<uint8_t>(c);
        } else if (c >= 96 && c <= 127) {
            g = static_cast<uint8_t>(c + 38);
        } else if (c == 160 || c == 224) {
            g = 32;
        } else if (c >= 161 && c <= 191) {
            g = static_cast<uint8_t>(c + 6);
        } else if ((c >= 192 && c <= 223) || (c >= 225 && c <= 254)) {
            g = static_cast<uint8_t>(c - 58);
        } else if (c == 255) {
            g = 164;
        }
        t[c] = g;
    }
    // Has to follow the loop, which leaves 255 in entries 92 to 95.
    cbm_common(t);
}

// Swaps the cases against the standard table: byte 65 gives glyph 97 and byte 97 gives glyph 65.
void cbm_lower_table(uint8_t *t)
{
    // Runs first because it writes the whole table; the loop then replaces entries 0 to 159.
    standard_table(t);  // 160-255 as there
    for (int c = 0; c < 160; c++) {
        uint8_t g = 255;
        if (c >= 32 && c <= 64) {
            g = static_cast<uint8_t>(c);
        } else if (c >= 65 && c <= 90) {
            g = static_cast<uint8_t>(c + 32);
        } else if (c == 91) {
            g = 91;
        } else if (c == 96) {
            g = 134;
        } else if (c >= 97 && c <= 122) {
            g = static_cast<uint8_t>(c - 32);
        } else if (c >= 123 && c <= 127) {
            g = static_cast<uint8_t>(c + 6);
        }
        t[c] = g;
    }
    cbm_common(t);
}

// ---- Dot shapes --------------------------------------------------------------------------

void set_pixel(nl10_state_t *s, int x, int y)
{
    // The row test has to come before nl10_page_row, which wraps: row 145 would otherwise ink row
    // 0, the next to go out. Pixels are set and never cleared here, so overprinting adds ink to
    // what is already in the row.
    if (x >= 0 && x < NL10_COLUMNS && y >= 0 && y < NL10_BUFFER_ROWS) {
        nl10_page_row(s, y)[x] = 1;
    }
}

// (x, y) and its four neighbours.
void dot_plus(nl10_state_t *s, int x, int y)
{
    set_pixel(s, x, y);
    set_pixel(s, x - 1, y);
    set_pixel(s, x + 1, y);
    set_pixel(s, x, y - 1);
    set_pixel(s, x, y + 1);
}

// Two columns of three rows, x and x + 1, y - 1 to y + 1.
void dot_block(nl10_state_t *s, int x, int y)
{
    for (int dx = 0; dx < 2; dx++) {
        for (int dy = -1; dy <= 1; dy++) {
            set_pixel(s, x + dx, y + dy);
        }
    }
}

// Dots sit on absolute page columns, 4 apart, so the line keeps its rhythm from one character to
// the next whatever their widths. The end is exclusive: from 16 to 46 it draws blocks at 17, 21
// and so on up to 45.
void underline(nl10_state_t *s, int from, int to, int y)
{
    for (int x = from; x < to; x++) {
        if (x % 4 == 1) {
            dot_block(s, x, y);
        }
    }
}

// Either flag doubles the width; both together still double it once.
bool double_width(const nl10_state_t *s)
{
    return (s->flags & (NL10_DOUBLE_WIDTH | NL10_ONE_LINE_DOUBLE_WIDTH)) != 0;
}

// The glyph record of byte c (NL10_NLQ_SIZE bytes in NLQ, else NL10_DRAFT_SIZE), or NULL.
const uint8_t *glyph_of(const nl10_state_t *s, uint8_t c)
{
    // The table is asked first, so a byte without a glyph yields NULL even if a download character
    // exists for it.
    const unsigned int g = s->char_table[c];
    if (g >= NUM_GLYPHS) {
        return nullptr;
    }
    const bool download = (s->flags & NL10_DOWNLOAD) && c >= 32 && c <= 127;
    if (s->flags & NL10_NLQ) {
        // Download data counts only at its full size. An empty or differently sized vector falls
        // through to the ROM glyph, which keeps the index within the vector.
        if (download && s->download_nlq.size() == NL10_NUM_DOWNLOAD * NL10_NLQ_SIZE) {
            return &s->download_nlq[(c - 32) * NL10_NLQ_SIZE];
        }
        return nl10_nlq_glyph(g, (s->flags & NL10_ITALIC) != 0);
    }
    if (download && s->download_draft.size() == NL10_NUM_DOWNLOAD * NL10_DRAFT_SIZE) {
        return &s->download_draft[(c - 32) * NL10_DRAFT_SIZE];
    }
    return nl10_draft_glyph(g);
}

// ---- Drawing -----------------------------------------------------------------------------

void draw_draft(nl10_state_t *s, const uint8_t *glyph)
{
    const uint32_t f = s->flags;
    const int size = s->print_size;
    // Horizontal repeats of a dot: 1, 2, 4 or 8. Height depends on print_size alone.
    const int b = double_width(s) ? 2 * size : size;
    // Page rows per dot row: 4, or 2 for the half-height superscript and subscript. Subscript also
    // starts 16 rows lower, which is four normal dot rows; it wins if both flags are set.
    const int c = (f & (NL10_SUPERSCRIPT | NL10_SUBSCRIPT)) ? 2 : 4;
    const int y0 = (f & NL10_SUBSCRIPT) ? 17 : 1;
    // Attribute bit 7 clear moves the glyph down one dot row, so its eight bits use rows 1 to 8 of
    // the nine instead of 0 to 7.
    const int shift = (glyph[0] & 0x80) ? 0 : 1;
    const bool ul = (f & NL10_UNDERLINE) != 0;
    const int passes_l = (f & NL10_EMPHASIZED) ? 2 : 1;
    const int passes_m = (f & NL10_DOUBLE_STRIKE) ? 2 : 1;
    // Emphasized or double strike cancels condensed; the character is then drawn at elite or pica
    // pitch. Condensed on its own takes precedence over elite.
    const bool condensed_only = (f & NL10_CONDENSED) && !(f & (NL10_EMPHASIZED | NL10_DOUBLE_STRIKE));
    const bool elite = !condensed_only && (f & NL10_ELITE);

    int k_first = 0;
    int k_last = 7;
    // The halves choose dot rows but do not move them: the lower half is drawn at its usual height
    // in the cell.
    if (s->half == 1) {
        k_last = 3;
    } else if (s->half == 2) {
        k_first = 4;
    }
    int j_first = 0;
    int j_last = 10;
    if (f & NL10_PROPORTIONAL) {
        // Bits 4 to 6 of the attribute are the first column used and the low four bits are one
        // past the last. With 0x9A, columns 1 to 9 are drawn. The clamp keeps the read inside the
        // 11 columns, and a low nibble of 0 draws no column.
        j_first = (glyph[0] >> 4) & 7;
        j_last = (glyph[0] & 0x0f) - 1;
        if (j_last > 10) {
            j_last = 10;
        }
    }

    const int start = s->column;
    int h = start;
    for (int j = j_first; j <= j_last; j++) {
        const uint8_t bits = glyph[1 + j];
        for (int k = k_first; k <= k_last; k++) {
            if (!(bits & (0x80 >> k))) {
                continue;
            }
            // Emphasized prints a second copy to the right, double strike a second copy two rows
            // down.
            for (int l = 0; l < passes_l; l++) {
                for (int m = 0; m < passes_m; m++) {
                    for (int v = 0; v < size; v++) {
                        // The ninth dot row is where the underline goes (y0 + 8 * size * c), so
                        // the glyph's own dots on that line give way to the underline's spacing.
                        if (ul && v == 0 && k + shift == 8) {
                            continue;
                        }
                        // At print size 2, bit row 3 shifted by 1 and repeat v = 1 give 1 + 4 * (1
                        // + 2 * 4) = 37. The extreme, size 4 with double strike, is 1 + 2 + 4 * (3
                        // + 4 * 8) = 143, and a plus there reaches row 144, the last of the
                        // buffer.
                        const int y = y0 + 2 * m + c * (v + size * (k + shift));
                        for (int r = 0; r < b; r++) {
                            if (condensed_only) {
                                if (b == 1 && ((j + l) & 1)) {
                                    dot_block(s, h + l - 1, y);
                                } else {
                                    dot_plus(s, h + 2 * l + 3 * r, y);
                                }
                            } else if (elite) {
                                dot_plus(s, h + 3 * l + 4 * r, y);
                            } else if (b == 1 && ((j + l) & 1)) {
                                // Single-width pica columns are 2.5 pixels apart. Odd columns fall
                                // between two pixels, and the two-pixel-wide block stands for that
                                // half step; even columns use the plus. The emphasized copy moves
                                // by one column, which swaps the shapes, hence j + l.
                                dot_block(s, h + 2 * l, y);
                            } else {
                                dot_plus(s, h + 3 * l + 5 * r, y);
                            }
                        }
                    }
                }
            }
        }
        if (condensed_only) {
            h += b >= 2 ? 3 * (b / 2) : ((j & 1) ? 1 : 2);
        } else if (elite) {
            h += 2 * b;
        } else {
            // Steps of 2 and 3 alternate to average 2.5. Eleven columns give 6 * 2 + 5 * 3 = 27,
            // and the gap of 3 added below makes the full pica width of 30.
            h += b >= 2 ? 5 * (b / 2) : ((j & 1) ? 3 : 2);
        }
    }
    if (condensed_only) {
        // Eleven condensed columns take 17 pixels, and some characters get one more to approach
        // the fractional pitch. n - n / 5 is even for three characters in five: counts 0 to 4 give
        // widths 18, 17, 18, 17, 18, or 88 pixels. The pattern depends on chars_since_cr being
        // raised after each character.
        const int n = s->chars_since_cr;
        h += b / 2 + (((n - n / 5) % 2 == 0) ? b : 0);
    } else if (elite) {
        h += 3 * b;
    } else {
        h += 3 * b - b / 2;
    }
    if (ul) {
        // Drawn once h includes the gap after the glyph, so the underline runs on unbroken into
        // the next character.
        underline(s, start, h, y0 + 8 * size * c);
    }
    s->column = h;
}

// Sixteen dot rows, two page rows apart, are interleaved from the two halves of the record: even
// rows from offset 1, odd rows from offset 24. The pitch flags, emphasized and double strike have
// no effect here.
void draw_nlq(nl10_state_t *s, const uint8_t *glyph)
{
    const int size = s->print_size;
    const int n = double_width(s) ? 2 * size : size;
    const int shift = (glyph[0] & 0x80) ? 0 : 1;
    const bool ul = (s->flags & NL10_UNDERLINE) != 0;
    int q_first = 0;
    int q_last = 15;
    if (s->half == 1) {
        q_last = 7;
    } else if (s->half == 2) {
        q_first = 8;
    }

    const int start = s->column;
    int x_run = start;
    for (int t = 0; t < 23; t++) {
        for (int k = 0; k < n; k++) {
            for (int q = q_first; q <= q_last; q++) {
                const uint8_t bits = (q & 1) ? glyph[24 + t] : glyph[1 + t];
                if (!(bits & (0x80 >> (q / 2)))) {
                    continue;
                }
                const int x = x_run + k - n / 2;
                for (int m = 0; m < size; m++) {
                    // Row 16 lies at 1 + 32 * size, the underline's own row, so glyph dots are
                    // left out there as in draw_draft.
                    if (ul && m == 0 && q + shift == 16) {
                        continue;
                    }
                    const int y = 1 + 2 * (size * (q + shift) + m);
                    if (n > 1 || (t & 2)) {
                        dot_plus(s, x, y);
                    } else {
                        dot_block(s, x, y);
                    }
                }
            }
            // Five pixels for every four steps. At n = 1 the 23 columns take 23 + 6 = 29 pixels,
            // and the closing n makes 30, the pica width.
            x_run += ((t * n + k) % 4 == 1) ? 2 : 1;
        }
    }
    s->column = x_run + n;
    if (ul) {
        underline(s, start, s->column, 1 + 32 * size);
    }
}

// Ink wherever the glyph has no dot, over 12 half-columns of 7 dot rows.
void draw_reverse(nl10_state_t *s, const uint8_t *glyph)
{
    // Expects a draft record. Print size widens the result but does not make it taller, and
    // attribute bit 7 is not consulted.
    const int a = double_width(s) ? 2 * s->print_size : s->print_size;
    int x = s->column;
    for (int i = 0; i < 12; i++) {
        for (int j = 0; j < a; j++) {
            for (int k = 0; k < 7; k++) {
                const uint8_t bit = static_cast<uint8_t>(0x80 >> k);
                // A dot in column i clears half-columns i and i + 1, which is why 11 columns need
                // 12 steps. The two index tests keep the attribute byte and the byte past the
                // record out of the comparison.
                const bool paper = (i <= 10 && (glyph[i + 1] & bit)) || (i >= 1 && (glyph[i] & bit));
                if (paper) {
                    continue;
                }
                const int y = 1 + 4 * k;
                if (i & 1) {
                    dot_block(s, x, y);
                } else {
                    dot_plus(s, x, y);
                }
                if (i == 7) {
                    dot_block(s, x, y);
                }
            }
            // Steps of 2 and 3 over 12 half-columns add up to 30 at single width, the same as a
            // pica character.
            x += ((i * a + j) & 1) ? 3 : 2;
        }
    }
    s->column = x;
}

} // namespace

// Both NLQ tables are cleared before the load, so a failure leaves every ROM font blank instead of
// showing glyphs from an earlier image. A wrong identification string only logs a warning; the
// image is still used and 0 is returned.
int nl10_rom_load(log_t log)
{
    std::memset(nlq_upright, 0, sizeof nlq_upright);
    std::memset(nlq_italic, 0, sizeof nlq_italic);
    if (sysfile_load("nl10-cbm", rom, NL10_ROM_SIZE, NL10_ROM_SIZE) != NL10_ROM_SIZE) {
        std::memset(rom, 0, sizeof rom);
        log_error(log, "Could not load NL-10 ROM file '%s'.", "nl10-cbm");
        return -1;
    }
    if (std::memcmp(rom + ID_OFFSET, rom_id, sizeof rom_id) != 0) {
        log_warning(log, "Invalid NL-10 ROM file.");
    }

    for (int g = 0; g < NLQ_ROM_GLYPHS; g++) {
        std::memcpy(nlq_upright[g], rom + NLQ_FIRST_HALVES + g * NLQ_HALF_SIZE, NLQ_HALF_SIZE);
        // The second half also has 24-byte records, but its first byte is skipped: the attribute
        // comes from the first half. 1 + 23 + 23 fills the 47 bytes.
        std::memcpy(nlq_upright[g] + 24, rom + NLQ_SECOND_HALVES + g * NLQ_HALF_SIZE + 1, 23);
        std::memcpy(nlq_italic[g], rom + NLQ_ITALIC_FIRST_HALVES + g * NLQ_HALF_SIZE, NLQ_HALF_SIZE);
        std::memcpy(nlq_italic[g] + 24, rom + NLQ_ITALIC_SECOND_HALVES + g * NLQ_HALF_SIZE + 1, 23);
    }
    // The rest are the draft glyphs, each column doubled across and down.
    for (int g = NLQ_ROM_GLYPHS; g < NUM_GLYPHS; g++) {
        const uint8_t *draft = rom + g * NL10_DRAFT_SIZE;
        for (uint8_t *nlq : { nlq_upright[g], nlq_italic[g] }) {
            // Only bit 7, the vertical position, carries over. The column limits in the other bits
            // serve proportional draft printing, which NLQ does not do.
            nlq[0] = (draft[0] & 0x80) ? 0xFF : 0x00;
            // Takes draft columns 0, 2, up to 10, and puts column 2 * d at NLQ columns 4 * d and 4
            // * d + 2, in both the even and the odd rows. For d = 5 the last write is at 46, the
            // end of the record.
            for (int d = 0; d < 6; d++) {
                const uint8_t column = draft[2 * d + 1];
                nlq[4 * d + 1] = column;
                nlq[4 * d + 3] = column;
                nlq[4 * d + 24] = column;
                nlq[4 * d + 26] = column;
            }
        }
    }
    return 0;
}

const uint8_t *nl10_rom(void)
{
    return rom;
}

// Points into the ROM image, so after a failed load the glyph is blank but not NULL.
const uint8_t *nl10_draft_glyph(unsigned int g)
{
    return g < NUM_GLYPHS ? rom + g * NL10_DRAFT_SIZE : nullptr;
}

const uint8_t *nl10_nlq_glyph(unsigned int g, bool italic)
{
    if (g >= NUM_GLYPHS) {
        return nullptr;
    }
    return italic ? nlq_italic[g] : nlq_upright[g];
}

// char_table is a cache of the set flags, the slashed zero flag and the national number; after a
// change to one of them, printing uses the old glyphs until this runs. The standard flag takes
// precedence over Commodore lower case.
void nl10_rebuild_char_table(nl10_state_t *s)
{
    // A national number outside 0 to 7 is treated as set 0, which keeps the row index in range.
    const int set = s->national >= 0 && s->national < 8 ? s->national : 0;
    uint8_t *t = s->char_table;
    const uint8_t *row = national_standard[set];
    uint8_t cbm_upper_row[14];
    if (s->flags & NL10_STANDARD) {
        standard_table(t);
    } else if (s->flags & NL10_CBM_LOWERCASE) {
        cbm_lower_table(t);
        if (set == 0) {
            row = national_cbm_set0;
        }
    } else {
        cbm_upper_table(t);
        // Copies the first six replacements only, bytes 35 to 93; the tail then restores the
        // graphics glyphs.
        std::memcpy(cbm_upper_row, set == 0 ? national_cbm_set0 : national_standard[set], 6);
        std::memcpy(cbm_upper_row + 6, national_cbm_upper_tail, 8);
        row = cbm_upper_row;
    }
    for (int i = 0; i < 14; i++) {
        t[national_bytes[i]] = row[i];
    }
    if (s->flags & NL10_SLASHED_ZERO) {
        // Must follow the base table, which writes every entry. Glyph 31 replaces the plain zero.
        t[static_cast<unsigned char>('0')] = 31;
    }
}

double nl10_char_width(const nl10_state_t *s, uint8_t c, bool no_prop)
{
    if (s->char_table[c] == 255) {
        return 0.0;
    }
    const uint32_t f = s->flags;
    double pitch;
    if (f & NL10_NLQ) {
        // NLQ has one pitch, so elite and condensed are ignored, and proportional spacing is
        // skipped below.
        pitch = 30.0;
    } else if (f & NL10_ELITE) {
        pitch = (f & NL10_CONDENSED) ? 15.0 : 25.0;
    } else if (f & NL10_CONDENSED) {
        pitch = 17.5;
    } else {
        pitch = 30.0;
    }
    if (!no_prop && (f & NL10_PROPORTIONAL) && !(f & NL10_NLQ)) {
        const uint8_t *glyph = glyph_of(s, c);
        if (glyph != nullptr) {
            const int start = (glyph[0] >> 4) & 7;
            const int end = glyph[0] & 0x0f;
            // The used columns' share of the pitch plus one pixel. For a pica glyph with attribute
            // 0x9A: 30 / 11 * (10 - 1) + 1, about 25.5. Print size and double width scale the sum,
            // the extra pixel included.
            pitch = pitch / 11.0 * (end - start) + 1.0;
        }
    }
    double width = pitch * s->print_size;
    if (double_width(s)) {
        width *= 2.0;
    }
    return width;
}

// Byte 32 has glyph 32 in all three tables and no national set replaces it, so the width is
// nonzero once a table has been built.
double nl10_space_width(const nl10_state_t *s)
{
    return nl10_char_width(s, 32, true);
}

// The order of the tests sets the precedence: NLQ goes before Commodore reverse, so reverse
// printing appears only in draft. A byte without a glyph leaves the print head where it is.
// Margins are not checked here.
void nl10_print_char(nl10_state_t *s, uint8_t c)
{
    const uint8_t *glyph = glyph_of(s, c);
    if (glyph != nullptr) {
        const uint32_t f = s->flags;
        if ((f & NL10_NLQ) && (f & (NL10_SUPERSCRIPT | NL10_SUBSCRIPT))) {
            // Superscript and subscript have no NLQ form: the draft font at pica pitch.
            s->flags &= NL10_DOUBLE_WIDTH | NL10_ONE_LINE_DOUBLE_WIDTH | NL10_UNDERLINE | NL10_SUPERSCRIPT
                        | NL10_SUBSCRIPT;
            // Fetches the glyph again because the one above is a 47-byte NLQ record, which
            // draw_draft cannot read. It comes from the ROM even when download characters are on.
            draw_draft(s, nl10_draft_glyph(s->char_table[c]));
            // The mask above was for this one character; without the restore the printer would
            // drop out of NLQ.
            s->flags = f;
        } else if (f & NL10_NLQ) {
            draw_nlq(s, glyph);
        } else if (f & NL10_CBM_REVERSE) {
            draw_reverse(s, glyph);
        } else {
            draw_draft(s, glyph);
        }
    }
    // Counts bytes without a glyph too, and comes after the drawing, since draw_draft uses the old
    // value to spread condensed widths.
    s->chars_since_cr++;
}

// Advances are whole pixels, so the finer densities vary the step with count to hit the right
// average. This relies on count changing by one per byte. Dots beyond the right edge are dropped,
// but the column still moves on.
void nl10_draw_graphics(nl10_state_t *s, uint8_t c, int count)
{
    const int x = s->column;
    switch (s->gfx_mode) {
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
        case 6: {
            bool block = false;
            int advance = 5;
            switch (s->gfx_mode) {
                case 2:
                    block = !(count & 1);
                    // Averages 2.5 pixels, 120 dots per inch.
                    advance = (count & 1) ? 2 : 3;
                    break;
                case 3:
                    block = count % 4 == 0;
                    // Steps of 2, 1, 1, 1: five pixels for four bytes, 240 dots per inch.
                    advance = count % 4 == 0 ? 2 : 1;
                    break;
                case 4:
                    block = count % 4 == 3;
                    // Steps of 3, 4, 4, 4: 15 pixels for four bytes, 80 dots per inch.
                    advance = count % 4 == 0 ? 3 : 4;
                    break;
                case 5:
                    // One step of 5 and five of 4: 25 pixels for six bytes, 72 dots per inch. The
                    // byte with the longer step gets a second plus one pixel to the right.
                    advance = count % 6 == 0 ? 5 : 4;
                    break;
                case 6:
                    block = count % 3 != 2;
                    // Steps of 4, 3, 3: ten pixels for three bytes, 90 dots per inch.
                    advance = count % 3 == 0 ? 4 : 3;
                    break;
                default:
                    break;
            }
            // The highest bit is the top dot, the opposite of the Commodore modes below.
            for (int i = 0; i < 8; i++) {
                if (!(c & (0x80 >> i))) {
                    continue;
                }
                const int y = 1 + 4 * i;
                if (block) {
                    dot_block(s, x, y);
                } else {
                    dot_plus(s, x, y);
                    if (s->gfx_mode == 5 && count % 6 == 0) {
                        dot_plus(s, x + 1, y);
                    }
                }
            }
            s->column += advance;
            break;
        }
        case NL10_GFX_CBM_7DOT:
        case NL10_GFX_CBM_REVERSE:
        case NL10_GFX_CBM_7DOT_HALF: {
            const bool reverse = s->gfx_mode == NL10_GFX_CBM_REVERSE;
            const bool half = s->gfx_mode == NL10_GFX_CBM_7DOT_HALF;
            const bool block = half && !(count & 1);
            for (int i = 0; i < 7; i++) {
                // Bit 0 is the top dot and bit 7 is ignored. In reverse the clear bits are inked,
                // so a byte of 0 prints a full column of seven dots.
                const bool bit = (c >> i) & 1;
                if (bit == reverse) {
                    continue;
                }
                const int y = 1 + 4 * i;
                if (block) {
                    dot_block(s, x, y);
                } else {
                    dot_plus(s, x, y);
                }
            }
            // Half mode steps 2 and 3 in turn, so two bytes take the 5 pixels of one byte in the
            // other two modes.
            s->column += half ? ((count & 1) ? 2 : 3) : 5;
            break;
        }
        // With no graphics mode set, the byte draws nothing and the head stays put.
        default:
            break;
    }
}
