// The VIC-II DTV's draw modes: the graphics of one raster line in each of the chip's video
// modes (standard, multicolour and extended-colour text, hires and multicolour bitmap, the
// invalid combinations, the DTV chunky, two-plane and pixel-cell modes, and idle state),
// written as palette indexes into the raster's line together with the foreground mask that
// sprite priority and collisions use. Every colour from memory goes through dtv_palette.
#include "video/vicii/vicii_draw.h"

#include <algorithm>
#include <cstring>

#include "video/raster/raster.h"
#include "video/video_canvas.h"
#include "video/vicii/vicii_types.h"

namespace {

// Pair tables T0-T3 (bits 7-6 ... bits 1-0): entry b is the pair code of the hires pair,
// entry 256 + b the multicolour pair value.
uint8_t pair_table[4][512];
// Entry b = b; entry 256 + b = the multicolour foreground mask of b.
uint8_t mask_table[512];

// Pair codes: which of {background, first extended, second extended, foreground} the two
// pixels of a pair take.
constexpr uint8_t kPairFirst[6] = {0, 1, 2, 3, 0, 3};
// Codes 0 to 3 give both pixels the same colour. Codes 4 and 5 are the mixed hires pairs: 4 is
// background then foreground, 5 is foreground then background.
constexpr uint8_t kPairSecond[6] = {0, 1, 2, 3, 3, 0};

constexpr int kCols = VICII_SCREEN_TEXTCOLS;
constexpr int kMsk = VICII_GFX_MSK_LEFTBORDER_SIZE;

inline raster_t *rs() { return &vicii.raster; }
// Maps a colour number to the palette index that goes into the line. The background registers are
// written as they stand, without this lookup.
inline uint8_t pal(int x) { return vicii.dtv_palette[x & 0xff]; }
// Colour memory counts with all eight bits in high-colour mode and with its low nibble otherwise.
// The buffers keep the unmasked byte, so the mask is applied at drawing time.
inline int color_mask() { return vicii.high_color ? 0xff : 0x0f; }

// First pixel of a text column in the line being drawn. The horizontal scroll is already included,
// so callers must not add it again.
inline uint8_t *col_ptr(int col)
{
    const raster_t *r = rs();
    return r->draw_buffer_line + r->geometry->gfx_position_x + r->xscroll + 8 * col;
}

inline int ycounter() { return rs()->ycounter & 7; }

// A byte of the DTV RAM, the address wrapped into the 2 MB.
inline uint8_t ram_at(uint32_t address) { return vicii_machine.ram[address & VICII_DTV_RAM_MASK]; }

// The matrix byte a foreground callback uses for column col (a bad line that began in the
// middle of a line fetched its matrix buf_offset columns late).
inline int fg_index(int col)
{
    // With buf_offset 5, column 12 uses matrix byte 7. Column 3 would give -2, so it falls back to
    // its own index 3, which keeps the result inside the 40-byte buffers.
    const int i = col - vicii.buf_offset;
    return (i >= 0 && i < kCols) ? i : col;
}

inline uint8_t text_pattern(int v) { return vicii.chargen_ptr[8 * v + ycounter()]; }
// The top two bits of the matrix byte select a background in the extended-colour modes, so only 64
// characters remain: 0x41 and 0x01 share one pattern.
inline uint8_t ext_text_pattern(int v) { return vicii.chargen_ptr[8 * (v & 0x3f) + ycounter()]; }

inline unsigned int bitmap_offset(int col)
{
    // The 13-bit mask wraps the address inside the 8 KB bitmap. With memptr 1000, row 2 and column
    // 30 the sum is 8000 + 2 + 240 = 8242, which wraps to 50.
    return (8u * vicii.memptr + static_cast<unsigned int>(ycounter()) + 8u * col) & 0x1fff;
}

// The two 4 KB halves have separate pointers and need not be adjacent in memory, so an offset must
// be split before it is used.
inline uint8_t bitmap_byte(int col)
{
    const unsigned int o = bitmap_offset(col);
    return o < 0x1000 ? vicii.bitmap_low_ptr[o] : vicii.bitmap_high_ptr[o - 0x1000];
}

// Extended-colour addressing: address bits 9 and 10 forced to 0.
inline uint8_t bitmap_byte_ecm(int col)
{
    const unsigned int o = bitmap_offset(col);
    const uint8_t *half = (o & 0x1000) ? vicii.bitmap_high_ptr : vicii.bitmap_low_ptr;
    // Bit 12 is dropped as well, because it has already chosen the half. Offset 0x1e45 reads the
    // high half at 0x845.
    return half[o & 0x9ff];
}

// Mask bytes are stored behind the left border's part of the mask, so column 0 sits at index kMsk.
inline void set_msk(uint8_t *msk, int col, uint8_t value) { msk[kMsk + col] = value; }

inline void draw_hires(uint8_t *p, uint8_t bits, uint8_t fg, uint8_t bg)
{
    for (int i = 0; i < 8; i++) {
        p[i] = (bits & (0x80 >> i)) ? fg : bg;
    }
}

// Unlike draw_hires, clear bits leave the pixel alone, so the background drawn earlier shows
// through.
inline void draw_hires_fg(uint8_t *p, uint8_t bits, uint8_t fg)
{
    for (int i = 0; i < 8; i++) {
        if (bits & (0x80 >> i)) {
            p[i] = fg;
        }
    }
}

// Four pixel pairs through the pair tables; colors = {background, ext 1, ext 2, foreground}.
inline void draw_pairs(uint8_t *p, int index, const uint8_t colors[4])
{
    for (int k = 0; k < 4; k++) {
        const uint8_t code = pair_table[k][index];
        p[2 * k] = colors[kPairFirst[code]];
        p[2 * k + 1] = colors[kPairSecond[code]];
    }
}

// Multicolour pairs of a byte; colors[0] is used for pair 00 unless skip_zero is set.
inline void draw_mc_pairs(uint8_t *p, uint8_t bits, const uint8_t colors[4], bool skip_zero)
{
    for (int k = 0; k < 4; k++) {
        const int v = pair_table[k][256 + bits];
        // Pair 00 is the background. The foreground callbacks skip it to keep the pixels already
        // there, while whole-line drawing paints it.
        if (v == 0 && skip_zero) {
            continue;
        }
        p[2 * k] = colors[v];
        p[2 * k + 1] = colors[v];
    }
}

// Limits an inclusive end column to 39, the last valid index of the 40-byte matrix, colour and
// cache arrays.
inline int last_col(int end) { return std::min(end, kCols - 1); }

// ---- Comparing the cache entry's arrays with the live data ----------------------------

// n arrays of 40 bytes compared column by column together. Returns nonzero when something
// changed (always with force) and widens *xs / *xe to the copied columns.
int update_arrays(int n, uint8_t *const dst[], const uint8_t (*src)[kCols], int *xs, int *xe,
                  int force)
{
    // A forced update skips the comparison but still copies everything, because the cached drawing
    // that follows reads the entry and not the live data.
    if (force) {
        for (int k = 0; k < n; k++) {
            std::memcpy(dst[k], src[k], kCols);
        }
        *xs = 0;
        *xe = kCols - 1;
        return 1;
    }
    // The arrays are judged together: a difference in one of them marks the column as changed. If
    // columns 5 and 9 differ, an incoming range of 7 to 8 is widened to 5 to 9, including the
    // unchanged columns between them.
    int first = -1, last = -1;
    for (int col = 0; col < kCols; col++) {
        bool diff = false;
        for (int k = 0; k < n; k++) {
            diff = diff || dst[k][col] != src[k][col];
        }
        if (diff) {
            if (first < 0) {
                first = col;
            }
            for (int k = 0; k < n; k++) {
                dst[k][col] = src[k][col];
            }
            last = col;
        }
    }
    // With no difference the caller's range stays as it was.
    if (first < 0) {
        return 0;
    }
    *xs = std::min(*xs, first);
    *xe = std::max(*xe, last);
    return 1;
}

// Stores a key byte of the entry; returns whether it differed.
inline bool update_key(uint8_t *slot, int value)
{
    // The value is cut to a byte before the comparison. Otherwise a value outside 0 to 255 would
    // never match its stored copy and would force a redraw on each call.
    const uint8_t v = static_cast<uint8_t>(value);
    if (*slot != v) {
        *slot = v;
        return true;
    }
    return false;
}

// Compares only the address of the character data. Changed bytes behind the same address are found
// by comparing the pattern arrays instead.
inline bool update_chargen_key(raster_cache_t *cache)
{
    if (cache->chargen_ptr != vicii.chargen_ptr) {
        cache->chargen_ptr = vicii.chargen_ptr;
        return true;
    }
    return false;
}

// The four bytes that end the video matrix (Q0-Q3), read from the matrix of the current
// bank; screen_ptr already holds the bank of $D045.
void read_matrix_end(uint8_t q[4])
{
    // Without a matrix the four bytes read as zero, so callers can draw the pattern with no check
    // of their own.
    const uint8_t *s = vicii.screen_ptr;
    if (s == nullptr) {
        std::memset(q, 0, 4);
        return;
    }
    // A matrix inside the DTV RAM is read through ram_at, so that its end wraps at 2 MB instead of
    // running past the array. A pointer to other memory has no such wrap and is copied directly.
    if (s >= vicii_machine.ram && s < vicii_machine.ram + VICII_DTV_RAM_SIZE) {
        const uint32_t base = static_cast<uint32_t>(s - vicii_machine.ram);
        for (int k = 0; k < 4; k++) {
            q[k] = ram_at(base + 0x3fc + static_cast<uint32_t>(k));
        }
    } else {
        std::memcpy(q, s + 0x3fc, 4);
    }
}

inline void draw_matrix_end_pattern(uint8_t *p, const uint8_t q[4], int from)
{
    // The order depends on the pixel position and not on where drawing starts, so a column begun
    // at pixel 4 still shows bytes 3, 0, 1, 2 in its right half.
    static constexpr int kOrder[8] = {3, 0, 1, 2, 3, 0, 1, 2};
    for (int i = from; i < 8; i++) {
        p[i] = pal(q[kOrder[i]]);
    }
}

// ---- DTV modes ------------------------------------------------------------------------

void chunky_columns(int first, int last)
{
    const raster_t *r = rs();
    // Overscan moves the start of the line's data 24 bytes on. The sum may pass the end of RAM,
    // since ram_at wraps each access.
    const uint32_t base = static_cast<uint32_t>(vicii.counter_b_addr) + (vicii.overscan ? 24 : 0);
    const uint32_t step = static_cast<uint32_t>(vicii.counter_b_step);
    uint8_t q[4];
    read_matrix_end(q);
    for (int col = first; col <= last; col++) {
        // Columns past 45 reuse the address of column 45. With a step of 8, columns 45, 46 and 47
        // all read from base + 360.
        const uint32_t a = base + static_cast<uint32_t>(std::min(col, 45)) * step;
        uint8_t *p = col_ptr(col);
        // Row 7 is the exception at the right edge: column 45 shows four bytes of its data and
        // then the matrix-end pattern, and later columns show the pattern alone. The other rows
        // draw the clamped data there.
        if (col <= 44 || r->ycounter != 7) {
            for (int i = 0; i < 8; i++) {
                p[i] = pal(ram_at(a + i));
            }
        } else if (col == 45) {
            for (int i = 0; i < 4; i++) {
                p[i] = pal(ram_at(a + i));
            }
            draw_matrix_end_pattern(p, q, 4);
        } else {
            draw_matrix_end_pattern(p, q, 0);
        }
    }
}

enum class planes_kind { two_plane, planar_group, planar_mixed };

// Draws the modes that combine two bit planes, one byte of each per column, with the colour buffer
// supplying either the palette choice or the remaining colour bits.
void planes_columns(planes_kind kind, int first, int last)
{
    const uint32_t step_a = static_cast<uint32_t>(vicii.counter_a_step);
    const uint32_t step_b = static_cast<uint32_t>(vicii.counter_b_step);
    // Both addresses are advanced to the first column, so a redraw that begins in the middle of a
    // line reads the same bytes as a full-line pass.
    uint32_t a = static_cast<uint32_t>(vicii.counter_a_addr) + static_cast<uint32_t>(first) * step_a;
    uint32_t b = static_cast<uint32_t>(vicii.counter_b_addr) + static_cast<uint32_t>(first) * step_b;
    for (int col = first; col <= last_col(last); col++) {
        const int pa = ram_at(a);
        const int pb = ram_at(b);
        const int c = vicii.cbuf[col];
        uint8_t *p = col_ptr(col);
        if (kind == planes_kind::two_plane) {
            const uint8_t colors[4] = {static_cast<uint8_t>(rs()->background_color),
                                       pal(c & 15), pal(c >> 4),
                                       static_cast<uint8_t>(vicii.ext_background_color[0])};
            for (int k = 0; k < 8; k++) {
                const int bit = 7 - k;
                // Plane B supplies the high bit and plane A the low one. Both clear gives the
                // background, A alone the low nibble of the colour byte, B alone its high nibble,
                // and both set the first extended background.
                p[k] = colors[(((pb >> bit) & 1) << 1) | ((pa >> bit) & 1)];
            }
        } else {
            for (int k = 0; k < 4; k++) {
                const int sh = 6 - 2 * k;
                const int qa = (pa >> sh) & 3;
                const int qb = (pb >> sh) & 3;
                // Each two-pixel cell gets an 8-bit colour from two bits of each plane and four
                // bits of the colour byte. With c = 0x35, qb = 2 and qa = 1, planar_group gives
                // 0x59 and planar_mixed gives 0xb5.
                const int color = kind == planes_kind::planar_group
                                      ? (((c << 4) & 0xf0) | (qb << 2) | qa)
                                      : ((qb << 6) | (c & 0x30) | (qa << 2) | (c & 0x03));
                p[2 * k] = p[2 * k + 1] = pal(color);
            }
        }
        a += step_a;
        b += step_b;
    }
}

void pixel_cell_columns(int first, int last)
{
    // The low 14 bits of counter B are ignored, because 256 cells of 64 bytes fill exactly 16 KB.
    // Each cell holds eight rows of eight one-byte pixels.
    const uint32_t base = (static_cast<uint32_t>(vicii.counter_b_addr) & 0x1fc000u)
                          + 8u * static_cast<uint32_t>(ycounter());
    for (int col = first; col <= last_col(last); col++) {
        // Matrix byte 3 on row 2 reads eight bytes from 192 + 16 = 208 past the 16 KB boundary.
        const uint32_t cell = base + 64u * vicii.vbuf[col];
        uint8_t *p = col_ptr(col);
        for (int i = 0; i < 8; i++) {
            p[i] = pal(ram_at(cell + i));
        }
    }
}

// ---- Idle state -----------------------------------------------------------------------

void idle_columns(uint8_t *msk, int first, int last)
{
    const raster_t *r = rs();
    // Idle chunky lines repeat the last four matrix bytes and count wholly as foreground. In the
    // other modes an idle column is plain overscan background with an empty mask.
    if (r->video_mode == VICII_CHUNKY_MODE) {
        uint8_t q[4];
        read_matrix_end(q);
        for (int col = first; col <= last; col++) {
            draw_matrix_end_pattern(col_ptr(col), q, 0);
            set_msk(msk, col, 0xff);
        }
        return;
    }
    // The end column is not clamped to 39 here, since idle columns read neither the matrix nor the
    // colour buffer and may cover a wider line.
    for (int col = first; col <= last; col++) {
        std::memset(col_ptr(col), static_cast<uint8_t>(r->overscan_background_color), 8);
        set_msk(msk, col, 0);
    }
}

// ---- Columns of the VIC-II modes, from live data or the cache entry -----------------

inline void std_text_column(uint8_t *msk, int col, uint8_t pattern, int c)
{
    set_msk(msk, col, pattern);
    draw_hires(col_ptr(col), pattern, pal(c & color_mask()),
               static_cast<uint8_t>(rs()->background_color));
}

inline void mc_text_column(uint8_t *msk, int col, uint8_t pattern, int c, int bg, int e0, int e1)
{
    // Bit 3 of the colour byte switches this one column to multicolour and is then removed from
    // the colour. Without high colour, 0x0a draws multicolour pairs with foreground 2, and 0x02
    // draws hires pixels in the same colour.
    const int index = pattern + ((c & 0x08) ? 256 : 0);
    const uint8_t colors[4] = {static_cast<uint8_t>(bg), static_cast<uint8_t>(e0),
                               static_cast<uint8_t>(e1), pal(c & color_mask() & 0xf7)};
    set_msk(msk, col, mask_table[index]);
    draw_pairs(col_ptr(col), index, colors);
}

// The matrix byte holds both colours: the high nibble for set pixels and the low nibble for clear
// ones.
inline void hires_bitmap_column(uint8_t *msk, int col, uint8_t bits, int v)
{
    set_msk(msk, col, bits);
    draw_hires(col_ptr(col), bits, pal(v >> 4), pal(v & 15));
}

inline void mc_bitmap_column(uint8_t *msk, int col, uint8_t bits, int c1, int c2, int c3,
                             int bg)
{
    // Pair values index this array directly: 00 takes the background, 01 c1, 10 c2 and 11 c3.
    // Callers pass the matrix high nibble, the matrix low nibble and the colour byte in that
    // order.
    const uint8_t colors[4] = {static_cast<uint8_t>(bg), pal(c1), pal(c2),
                               pal(c3 & color_mask())};
    set_msk(msk, col, mask_table[256 + bits]);
    draw_mc_pairs(col_ptr(col), bits, colors, false);
}

// sel must be 0 to 3, as it indexes the four backgrounds unchecked. Those are register colours and
// bypass pal.
inline void ext_text_column(uint8_t *msk, int col, uint8_t pattern, int c, int sel,
                            const int bgs[4])
{
    set_msk(msk, col, pattern);
    draw_hires(col_ptr(col), pattern, pal(c & color_mask()), static_cast<uint8_t>(bgs[sel]));
}

// The invalid modes show nothing but palette index 0, yet the mask is still written, so sprites
// react to graphics that cannot be seen.
inline void zero_column(uint8_t *msk, int col, uint8_t mask)
{
    set_msk(msk, col, mask);
    std::memset(col_ptr(col), 0, 8);
}

inline void ext_bgs(int bgs[4])
{
    bgs[0] = rs()->background_color;
    bgs[1] = vicii.ext_background_color[0];
    bgs[2] = vicii.ext_background_color[1];
    bgs[3] = vicii.ext_background_color[2];
}

}  // namespace

// ---- The shared background ------------------------------------------------------------

void vicii_draw_background(int start_pixel, int end_pixel)
{
    // Both pixel bounds are inclusive. The area left or right of the scrolled graphics window
    // takes the scroll colour, and the window itself takes the background, or index 0 in the three
    // invalid modes.
    raster_t *r = rs();
    const geometry_t *g = r->geometry;
    const int mode = r->video_mode;
    const bool black = mode == VICII_INVALID_TEXT_MODE || mode == VICII_INVALID_BITMAP1_MODE
                       || mode == VICII_INVALID_BITMAP2_MODE;
    const uint8_t bg = black ? 0 : static_cast<uint8_t>(r->background_color);
    const uint8_t xc = static_cast<uint8_t>(r->xscroll_color);
    const int gs = static_cast<int>(g->gfx_position_x) + r->xscroll;
    const int ge = gs + static_cast<int>(g->gfx_width);
    uint8_t *line = r->draw_buffer_line;

    for (int x = start_pixel; x <= end_pixel; x++) {
        line[x] = (x < gs || x >= ge) ? xc : bg;
    }

    // A pending shift asks for a strip of s pixels in the background of the column at start_pixel.
    // It is painted after the general fill because it overwrites part of it.
    const int s = r->bg_xscroll_shift;
    if (s != 0) {
        // A start left of the graphics area gives a negative difference. The unsigned conversion
        // makes it huge, so the single test against kCols rejects both sides.
        const unsigned int k =
            static_cast<unsigned int>(start_pixel - static_cast<int>(g->gfx_position_x)) / 8;
        if (k < static_cast<unsigned int>(kCols)) {
            const int v = vicii.vbuf[k];
            int color = r->background_color;
            // The strip needs the background that this column really has, and in these modes the
            // matrix byte decides it: the low nibble in hires bitmap, the top two bits in
            // extended-colour text.
            if (mode == VICII_HIRES_BITMAP_MODE || mode == VICII_DTV_HIRES_BITMAP_MODE) {
                color = pal(v & 15);
            } else if ((mode == VICII_EXT_TEXT_MODE || mode == VICII_DTV_EXT_TEXT_MODE)
                       && (v >> 6) != 0) {
                color = vicii.ext_background_color[(v >> 6) - 1];
            } else if (black) {
                color = 0;
            }
            // Last pixel of the line that may be written, including the off-screen border on the
            // right. A strip beginning near the edge is cut off here.
            const int limit =
                static_cast<int>(g->screen_width + g->extra_offscreen_border_right) - 1;
            // With start_pixel 100 and a shift of 3, pixels 108 to 110 are painted.
            const int from = start_pixel + 8;
            const int to = std::min(from + s - 1, limit);
            for (int x = from; x <= to; x++) {
                line[x] = static_cast<uint8_t>(color);
            }
        }
        // The shift is used up by this call even if its column was out of range, so the next
        // background segment does not paint it again.
        r->bg_xscroll_shift = 0;
    }
}

// ---- Mode 0: standard text ------------------------------------------------------------

int vicii_draw_std_text_fill_cache(raster_cache_t *cache, int *xs, int *xe, int rr)
{
    // A nonzero rr forces a full update. The keys below are joined with |= and not ||, because
    // each must be stored even when an earlier one has already forced the redraw.
    bool force = rr != 0;
    force |= update_key(&cache->background_data[0], rs()->background_color);
    force |= update_chargen_key(cache);
    uint8_t live[2][kCols];
    // The entry keeps the character patterns rather than the matrix codes, so a changed character
    // set in RAM is noticed even if the text stays the same.
    for (int col = 0; col < kCols; col++) {
        live[0][col] = text_pattern(vicii.vbuf[col]);
        live[1][col] = vicii.cbuf[col];
    }
    uint8_t *const dst[2] = {cache->foreground_data, cache->color_data_1};
    return update_arrays(2, dst, live, xs, xe, force);
}

// Draws from the entry, so the matching fill function must have brought it up to date. The mask
// goes into the entry too, whereas the uncached version writes the raster's own mask.
void vicii_draw_std_text_draw_line_cached(raster_cache_t *cache, int xs, int xe)
{
    for (int col = xs; col <= last_col(xe); col++) {
        std_text_column(cache->gfx_msk, col, cache->foreground_data[col], cache->color_data_1[col]);
    }
}

void vicii_draw_std_text_draw_line(void)
{
    for (int col = 0; col < kCols; col++) {
        std_text_column(rs()->gfx_msk, col, text_pattern(vicii.vbuf[col]), vicii.cbuf[col]);
    }
}

// Draws only set pixels, on top of a background that must already be in the line. Matrix and
// colour bytes both go through fg_index, so they stay in step with each other.
void vicii_draw_std_text_draw_foreground(int start_char, int end_char)
{
    raster_t *r = rs();
    const int s = r->fg_xscroll_shift;
    for (int col = start_char; col <= last_col(end_char); col++) {
        const int i = fg_index(col);
        uint8_t pattern = text_pattern(vicii.vbuf[i]);
        if (s > 0) {
            // Removes the rightmost s pixels of the column: a shift of 3 gives the mask 0xf8,
            // which keeps the left five. The same cut pattern becomes the collision mask, so
            // hidden pixels do not collide.
            pattern &= static_cast<uint8_t>(0xff << s);
        }
        set_msk(r->gfx_msk, col, pattern);
        draw_hires_fg(col_ptr(col), pattern, pal(vicii.cbuf[i] & color_mask()));
    }
}

// ---- Mode 1: multicolour text ---------------------------------------------------------

int vicii_draw_mc_text_fill_cache(raster_cache_t *cache, int *xs, int *xe, int rr)
{
    bool force = rr != 0;
    // All three register colours are keys because pairs 00, 01 and 10 take them directly. A change
    // in one of them affects the whole line, not single columns.
    force |= update_key(&cache->background_data[0], rs()->background_color);
    force |= update_key(&cache->background_data[1], vicii.ext_background_color[0]);
    force |= update_key(&cache->background_data[2], vicii.ext_background_color[1]);
    force |= update_chargen_key(cache);
    uint8_t live[2][kCols];
    for (int col = 0; col < kCols; col++) {
        live[0][col] = text_pattern(vicii.vbuf[col]);
        live[1][col] = vicii.cbuf[col];
    }
    uint8_t *const dst[2] = {cache->foreground_data, cache->color_data_3};
    return update_arrays(2, dst, live, xs, xe, force);
}

void vicii_draw_mc_text_draw_line_cached(raster_cache_t *cache, int xs, int xe)
{
    for (int col = xs; col <= last_col(xe); col++) {
        // The register colours come from the entry as well, so the cached line is drawn with
        // exactly the values that were compared.
        mc_text_column(cache->gfx_msk, col, cache->foreground_data[col], cache->color_data_3[col],
                       cache->background_data[0], cache->background_data[1],
                       cache->background_data[2]);
    }
}

void vicii_draw_mc_text_draw_line(void)
{
    for (int col = 0; col < kCols; col++) {
        mc_text_column(rs()->gfx_msk, col, text_pattern(vicii.vbuf[col]), vicii.cbuf[col],
                       rs()->background_color, vicii.ext_background_color[0],
                       vicii.ext_background_color[1]);
    }
}

void vicii_draw_mc_text_draw_foreground(int start_char, int end_char)
{
    raster_t *r = rs();
    const int s = r->fg_xscroll_shift;
    for (int col = start_char; col <= last_col(end_char); col++) {
        const int i = fg_index(col);
        const int c = vicii.cbuf[i];
        uint8_t pattern = text_pattern(vicii.vbuf[i]);
        uint8_t *p = col_ptr(col);
        if (c & 0x08) {
            // Taken before drawing, while the pixel still shows what lay beneath this column. It
            // is needed below to repaint the part that the shift cuts off.
            const uint8_t saved = p[0];
            const uint8_t colors[4] = {0, static_cast<uint8_t>(vicii.ext_background_color[0]),
                                       static_cast<uint8_t>(vicii.ext_background_color[1]),
                                       pal(c & color_mask() & 0xf7)};
            draw_mc_pairs(p, pattern, colors, true);
            uint8_t mask = mask_table[256 + pattern];
            if (s > 0) {
                // Pairs are two pixels wide, so an odd shift cannot be applied by masking the
                // pattern first. All eight pixels are drawn and the last s are then overwritten: a
                // shift of 3 restores pixels 5 to 7.
                std::memset(p + 8 - s, saved, static_cast<size_t>(s));
                mask &= static_cast<uint8_t>(0xff << s);
            }
            set_msk(r->gfx_msk, col, mask);
        } else {
            // Hires columns can be cut exactly by clearing pattern bits, so they need no saved
            // pixel.
            if (s > 0) {
                pattern &= static_cast<uint8_t>(0xff << s);
            }
            draw_hires_fg(p, pattern, pal(c & color_mask()));
            set_msk(r->gfx_msk, col, pattern);
        }
    }
}

// ---- Mode 2: hires bitmap -------------------------------------------------------------

int vicii_draw_hires_bitmap_fill_cache(raster_cache_t *cache, int *xs, int *xe, int rr)
{
    // No register colour takes part in this mode, so there are no keys. The 40 bytes of
    // background_data hold the matrix instead, and rr alone forces the update.
    uint8_t live[2][kCols];
    for (int col = 0; col < kCols; col++) {
        live[0][col] = vicii.vbuf[col];
        live[1][col] = bitmap_byte(col);
    }
    uint8_t *const dst[2] = {cache->background_data, cache->foreground_data};
    return update_arrays(2, dst, live, xs, xe, rr);
}

void vicii_draw_hires_bitmap_draw_line_cached(raster_cache_t *cache, int xs, int xe)
{
    for (int col = xs; col <= last_col(xe); col++) {
        hires_bitmap_column(cache->gfx_msk, col, cache->foreground_data[col],
                            cache->background_data[col]);
    }
}

void vicii_draw_hires_bitmap_draw_line(void)
{
    for (int col = 0; col < kCols; col++) {
        hires_bitmap_column(rs()->gfx_msk, col, bitmap_byte(col), vicii.vbuf[col]);
    }
}

void vicii_draw_hires_bitmap_draw_foreground(int start_char, int end_char)
{
    // Both colours of a pixel come from the matrix byte, so whole columns are painted, clear
    // pixels included, and the background drawn before is replaced.
    for (int col = start_char; col <= last_col(end_char); col++) {
        hires_bitmap_column(rs()->gfx_msk, col, bitmap_byte(col), vicii.vbuf[col]);
    }
}

// ---- Mode 3: multicolour bitmap -------------------------------------------------------

int vicii_draw_mc_bitmap_fill_cache(raster_cache_t *cache, int *xs, int *xe, int rr)
{
    bool force = rr != 0;
    // The background register is the only colour here that is shared by the line. The other three
    // come from per-column bytes and are compared as arrays.
    force |= update_key(&cache->background_data[0], rs()->background_color);
    uint8_t live[4][kCols];
    for (int col = 0; col < kCols; col++) {
        live[0][col] = bitmap_byte(col);
        // The nibbles are split before they are stored, in the order in which the cached drawing
        // passes them for pairs 01 and 10.
        live[1][col] = vicii.vbuf[col] >> 4;
        live[2][col] = vicii.vbuf[col] & 15;
        live[3][col] = vicii.cbuf[col];
    }
    uint8_t *const dst[4] = {cache->foreground_data, cache->color_data_1, cache->color_data_2,
                             cache->color_data_3};
    return update_arrays(4, dst, live, xs, xe, force);
}

void vicii_draw_mc_bitmap_draw_line_cached(raster_cache_t *cache, int xs, int xe)
{
    for (int col = xs; col <= last_col(xe); col++) {
        mc_bitmap_column(cache->gfx_msk, col, cache->foreground_data[col], cache->color_data_1[col],
                         cache->color_data_2[col], cache->color_data_3[col],
                         cache->background_data[0]);
    }
}

void vicii_draw_mc_bitmap_draw_line(void)
{
    for (int col = 0; col < kCols; col++) {
        const int v = vicii.vbuf[col];
        mc_bitmap_column(rs()->gfx_msk, col, bitmap_byte(col), v >> 4, v & 15, vicii.cbuf[col],
                         rs()->background_color);
    }
}

void vicii_draw_mc_bitmap_draw_foreground(int start_char, int end_char)
{
    raster_t *r = rs();
    const int s = r->fg_xscroll_shift;
    for (int col = start_char; col <= last_col(end_char); col++) {
        const int i = fg_index(col);
        const int v = vicii.vbuf[i];
        // The bitmap byte follows the screen column, while the matrix and colour bytes use the
        // late index i. Using i for the bitmap too would move the picture along with its colours.
        const uint8_t bits = bitmap_byte(col);
        uint8_t *p = col_ptr(col);
        const uint8_t saved = p[0];
        const uint8_t colors[4] = {0, pal(v >> 4), pal(v & 15), pal(vicii.cbuf[i] & color_mask())};
        draw_mc_pairs(p, bits, colors, true);
        uint8_t mask = mask_table[256 + bits];
        if (s > 0) {
            // As in multicolour text, the pairs are drawn in full and the last s pixels then take
            // the colour saved from before, with the mask cut to match.
            std::memset(p + 8 - s, saved, static_cast<size_t>(s));
            mask &= static_cast<uint8_t>(0xff << s);
        }
        set_msk(r->gfx_msk, col, mask);
    }
}

// ---- Mode 4: extended-colour text -----------------------------------------------------

int vicii_draw_ext_text_fill_cache(raster_cache_t *cache, int *xs, int *xe, int rr)
{
    bool force = rr != 0;
    int bgs[4];
    ext_bgs(bgs);
    for (int k = 0; k < 4; k++) {
        force |= update_key(&cache->background_data[k], bgs[k]);
    }
    force |= update_chargen_key(cache);
    uint8_t live[3][kCols];
    for (int col = 0; col < kCols; col++) {
        live[0][col] = ext_text_pattern(vicii.vbuf[col]);
        live[1][col] = vicii.cbuf[col];
        // The background selector needs its own array. Matrix bytes 0x01 and 0x41 have the same
        // pattern, so a change between them would otherwise be missed.
        live[2][col] = vicii.vbuf[col] >> 6;
    }
    uint8_t *const dst[3] = {cache->foreground_data, cache->color_data_1, cache->color_data_3};
    return update_arrays(3, dst, live, xs, xe, force);
}

void vicii_draw_ext_text_draw_line_cached(raster_cache_t *cache, int xs, int xe)
{
    // The four keys stored by the fill function serve as the background colours, in the same order
    // that ext_bgs uses.
    const int bgs[4] = {cache->background_data[0], cache->background_data[1],
                        cache->background_data[2], cache->background_data[3]};
    for (int col = xs; col <= last_col(xe); col++) {
        ext_text_column(cache->gfx_msk, col, cache->foreground_data[col], cache->color_data_1[col],
                        cache->color_data_3[col] & 3, bgs);
    }
}

void vicii_draw_ext_text_draw_line(void)
{
    int bgs[4];
    ext_bgs(bgs);
    for (int col = 0; col < kCols; col++) {
        const int v = vicii.vbuf[col];
        ext_text_column(rs()->gfx_msk, col, ext_text_pattern(v), vicii.cbuf[col], v >> 6, bgs);
    }
}

void vicii_draw_ext_text_draw_foreground(int start_char, int end_char)
{
    raster_t *r = rs();
    const int s = r->fg_xscroll_shift;
    for (int col = start_char; col <= last_col(end_char); col++) {
        const int i = fg_index(col);
        const int v = vicii.vbuf[i];
        uint8_t pattern = ext_text_pattern(v);
        if (s > 0) {
            pattern &= static_cast<uint8_t>(0xff << s);
        }
        uint8_t *p = col_ptr(col);
        // Selector 0 means the normal background, which is already in the line. The other three
        // must fill the column before the set pixels are drawn over it.
        if ((v >> 6) != 0) {
            std::memset(p, static_cast<uint8_t>(vicii.ext_background_color[(v >> 6) - 1]), 8);
        }
        draw_hires_fg(p, pattern, pal(vicii.cbuf[i] & color_mask()));
        set_msk(r->gfx_msk, col, pattern);
    }
}

// ---- Mode 5: invalid text (extended colour + multicolour) -----------------------------

namespace {
// Bit 3 of the colour byte still decides how the pattern is read. If it is set, a pair counts as
// foreground by its high bit; if it is clear, each pixel counts by itself.
inline uint8_t invalid_text_mask(uint8_t pattern, int c)
{
    return mask_table[pattern + ((c & 0x08) ? 256 : 0)];
}
}  // namespace

int vicii_draw_invalid_text_fill_cache(raster_cache_t *cache, int *xs, int *xe, int rr)
{
    bool force = rr != 0;
    // No background colour is a key, because each pixel of this mode has index 0. The character
    // data still matters through the mask.
    force |= update_chargen_key(cache);
    uint8_t live[3][kCols];
    for (int col = 0; col < kCols; col++) {
        live[0][col] = ext_text_pattern(vicii.vbuf[col]);
        live[1][col] = vicii.cbuf[col];
        live[2][col] = vicii.vbuf[col] >> 6;
    }
    uint8_t *const dst[3] = {cache->foreground_data, cache->color_data_1, cache->color_data_3};
    return update_arrays(3, dst, live, xs, xe, force);
}

void vicii_draw_invalid_text_draw_line_cached(raster_cache_t *cache, int xs, int xe)
{
    for (int col = xs; col <= last_col(xe); col++) {
        zero_column(cache->gfx_msk, col,
                    invalid_text_mask(cache->foreground_data[col], cache->color_data_1[col]));
    }
}

void vicii_draw_invalid_text_draw_line(void)
{
    for (int col = 0; col < kCols; col++) {
        zero_column(rs()->gfx_msk, col,
                    invalid_text_mask(ext_text_pattern(vicii.vbuf[col]), vicii.cbuf[col]));
    }
}

void vicii_draw_invalid_text_draw_foreground(int start_char, int end_char)
{
    for (int col = start_char; col <= last_col(end_char); col++) {
        // Only the mask depends on this index, since the pixels are zero whatever the matrix
        // holds.
        const int i = fg_index(col);
        zero_column(rs()->gfx_msk, col,
                    invalid_text_mask(ext_text_pattern(vicii.vbuf[i]), vicii.cbuf[i]));
    }
}

// ---- Mode 6: invalid bitmap 1 (extended colour + bitmap) ------------------------------

int vicii_draw_invalid_bitmap1_fill_cache(raster_cache_t *cache, int *xs, int *xe, int rr)
{
    uint8_t live[2][kCols];
    for (int col = 0; col < kCols; col++) {
        live[0][col] = vicii.vbuf[col];
        // The entry keeps the byte read with the extended-colour addressing, which the cached
        // drawing uses directly as the hires mask.
        live[1][col] = bitmap_byte_ecm(col);
    }
    uint8_t *const dst[2] = {cache->background_data, cache->foreground_data};
    return update_arrays(2, dst, live, xs, xe, rr);
}

void vicii_draw_invalid_bitmap1_draw_line_cached(raster_cache_t *cache, int xs, int xe)
{
    for (int col = xs; col <= last_col(xe); col++) {
        zero_column(cache->gfx_msk, col, cache->foreground_data[col]);
    }
}

void vicii_draw_invalid_bitmap1_draw_line(void)
{
    for (int col = 0; col < kCols; col++) {
        zero_column(rs()->gfx_msk, col, bitmap_byte_ecm(col));
    }
}

void vicii_draw_invalid_bitmap1_draw_foreground(int start_char, int end_char)
{
    // The colours cannot differ between columns, so this pass blanks the pixels and refreshes the
    // mask with the bitmap bytes now in memory.
    for (int col = start_char; col <= last_col(end_char); col++) {
        zero_column(rs()->gfx_msk, col, bitmap_byte_ecm(col));
    }
}

// ---- Mode 7: invalid bitmap 2 (extended colour + bitmap + multicolour) ----------------

int vicii_draw_invalid_bitmap2_fill_cache(raster_cache_t *cache, int *xs, int *xe, int rr)
{
    uint8_t live[4][kCols];
    for (int col = 0; col < kCols; col++) {
        live[0][col] = bitmap_byte_ecm(col);
        live[1][col] = vicii.vbuf[col] >> 4;
        live[2][col] = vicii.vbuf[col] & 15;
        live[3][col] = vicii.cbuf[col];
    }
    uint8_t *const dst[4] = {cache->foreground_data, cache->color_data_1, cache->color_data_2,
                             cache->color_data_3};
    return update_arrays(4, dst, live, xs, xe, rr);
}

void vicii_draw_invalid_bitmap2_draw_line_cached(raster_cache_t *cache, int xs, int xe)
{
    for (int col = xs; col <= last_col(xe); col++) {
        // The multicolour half of the table gives the mask: pairs 10 and 11 are foreground, 00 and
        // 01 are not. A byte of 0x40 therefore leaves the mask empty although a bit is set.
        zero_column(cache->gfx_msk, col, mask_table[256 + cache->foreground_data[col]]);
    }
}

void vicii_draw_invalid_bitmap2_draw_line(void)
{
    for (int col = 0; col < kCols; col++) {
        zero_column(rs()->gfx_msk, col, mask_table[256 + bitmap_byte_ecm(col)]);
    }
}

void vicii_draw_invalid_bitmap2_draw_foreground(int start_char, int end_char)
{
    for (int col = start_char; col <= last_col(end_char); col++) {
        // The mask is worked out exactly as in the full-line versions, so replacing part of a line
        // does not change how its pairs are judged.
        zero_column(rs()->gfx_msk, col, mask_table[256 + bitmap_byte_ecm(col)]);
    }
}

// ---- Modes 13-17: the DTV modes (nothing is kept in the line cache) -------------------

int vicii_draw_chunky_fill_cache(raster_cache_t *, int *, int *, int) { return 0; }
// Ignores the entry and the range and draws the complete line from RAM, so the result is the same
// with or without the cache.
void vicii_draw_chunky_draw_line_cached(raster_cache_t *, int, int)
{
    vicii_draw_chunky_draw_line();
}
void vicii_draw_chunky_draw_line(void)
{
    // Covers text_columns columns and not a fixed 40, since chunky lines read straight from RAM
    // and have rules of their own for columns from 45 on.
    chunky_columns(0, static_cast<int>(rs()->geometry->text_columns) - 1);
}
void vicii_draw_chunky_draw_foreground(int start_char, int end_char)
{
    chunky_columns(start_char, end_char);
}

int vicii_draw_two_plane_fill_cache(raster_cache_t *, int *, int *, int) { return 0; }
// The counters supply the plane addresses at the time of the call, so the line is drawn from their
// current values and not from a stored copy.
void vicii_draw_two_plane_draw_line_cached(raster_cache_t *, int, int)
{
    vicii_draw_two_plane_draw_line();
}
void vicii_draw_two_plane_draw_line(void) { planes_columns(planes_kind::two_plane, 0, kCols - 1); }
void vicii_draw_two_plane_draw_foreground(int start_char, int end_char)
{
    // The end column may exceed 39 here; planes_columns clamps it, because it reads one colour
    // byte per column.
    planes_columns(planes_kind::two_plane, start_char, end_char);
}

int vicii_draw_planar_group_fill_cache(raster_cache_t *, int *, int *, int) { return 0; }
void vicii_draw_planar_group_draw_line_cached(raster_cache_t *, int, int)
{
    vicii_draw_planar_group_draw_line();
}
// Shares its loop with the other plane modes, and the kind passed along decides only how the bits
// become a colour.
void vicii_draw_planar_group_draw_line(void)
{
    planes_columns(planes_kind::planar_group, 0, kCols - 1);
}
void vicii_draw_planar_group_draw_foreground(int start_char, int end_char)
{
    planes_columns(planes_kind::planar_group, start_char, end_char);
}

int vicii_draw_planar_mixed_fill_cache(raster_cache_t *, int *, int *, int) { return 0; }
void vicii_draw_planar_mixed_draw_line_cached(raster_cache_t *, int, int)
{
    vicii_draw_planar_mixed_draw_line();
}
void vicii_draw_planar_mixed_draw_line(void)
{
    planes_columns(planes_kind::planar_mixed, 0, kCols - 1);
}
// Starting at start_char is enough, because planes_columns works out both plane addresses for that
// column itself.
void vicii_draw_planar_mixed_draw_foreground(int start_char, int end_char)
{
    planes_columns(planes_kind::planar_mixed, start_char, end_char);
}

int vicii_draw_pixel_cell_fill_cache(raster_cache_t *, int *, int *, int) { return 0; }
void vicii_draw_pixel_cell_draw_line_cached(raster_cache_t *, int, int)
{
    vicii_draw_pixel_cell_draw_line();
}
// Limited to 40 columns, as each cell number comes from the matrix buffer.
void vicii_draw_pixel_cell_draw_line(void) { pixel_cell_columns(0, kCols - 1); }
void vicii_draw_pixel_cell_draw_foreground(int start_char, int end_char)
{
    pixel_cell_columns(start_char, end_char);
}

// ---- Mode 18: idle state --------------------------------------------------------------

int vicii_draw_idle_fill_cache(raster_cache_t *cache, int *xs, int *xe, int rr)
{
    const raster_t *r = rs();
    uint8_t *keys = cache->background_data;
    // These values decide whether an idle line has to be redrawn. The video mode is among them
    // because chunky idle lines look different from all others.
    const int live[4] = {vicii.idle_data, r->background_color, r->overscan_background_color,
                         r->video_mode};
    bool same = true;
    for (int k = 0; k < 4; k++) {
        same = same && keys[k] == static_cast<uint8_t>(live[k]);
    }
    // A match leaves the range untouched and reports no change. Otherwise the keys are stored and
    // the range is set to columns 0 to 39 as a whole, since an idle line has no per-column data.
    if (!rr && same) {
        return 0;
    }
    for (int k = 0; k < 4; k++) {
        keys[k] = static_cast<uint8_t>(live[k]);
    }
    *xs = 0;
    *xe = kCols - 1;
    return 1;
}

void vicii_draw_idle_draw_line_cached(raster_cache_t *cache, int xs, int xe)
{
    idle_columns(cache->gfx_msk, xs, xe);
}

void vicii_draw_idle_draw_line(void)
{
    // Covers the full text_columns width, so wider lines are filled to their end.
    idle_columns(rs()->gfx_msk, 0, static_cast<int>(rs()->geometry->text_columns) - 1);
}

// Nothing to draw: an idle line changed part-way is covered by the background callback alone.
void vicii_draw_idle_draw_foreground(int, int) {}

void vicii_draw_idle_background(int start_pixel, int end_pixel)
{
    raster_t *r = rs();
    // Both bounds are inclusive, so an empty range has its end before its start. Without this test
    // such a range could turn into a huge length in the unsigned conversion below.
    if (end_pixel < start_pixel) {
        return;
    }
    std::memset(r->draw_buffer_line + start_pixel,
                static_cast<uint8_t>(r->overscan_background_color),
                static_cast<size_t>(end_pixel - start_pixel + 1));
}

// ---- Set-up ---------------------------------------------------------------------------

void vicii_draw_init(void)
{
    // Turns a hires bit pair into its pair code: 00 is all background, 01 background then
    // foreground, 10 foreground then background, 11 all foreground.
    static constexpr uint8_t kHiresCode[4] = {0, 4, 5, 3};
    for (int b = 0; b < 256; b++) {
        for (int k = 0; k < 4; k++) {
            // Table 0 covers the leftmost pair. For b = 0x1b the pairs are 00, 01, 10 and 11,
            // giving hires codes 0, 4, 5, 3 and multicolour values 0, 1, 2, 3.
            const int p = (b >> (6 - 2 * k)) & 3;
            pair_table[k][b] = kHiresCode[p];
            pair_table[k][256 + b] = static_cast<uint8_t>(p);
        }
        mask_table[b] = static_cast<uint8_t>(b);
        // The high bit of each pair decides for both of its pixels. 0x1b has it set in the last
        // two pairs only, so its mask is 0x0f.
        mask_table[256 + b] = static_cast<uint8_t>(((b & 0x80) ? 0xc0 : 0) | ((b & 0x20) ? 0x30 : 0)
                                                   | ((b & 0x08) ? 0x0c : 0)
                                                   | ((b & 0x02) ? 0x03 : 0));
    }

    // The raster's mode table must exist by now, as the registrations below write into it.
    raster_modes_t *m = vicii.raster.modes;
// Builds the callback names from the mode's name, so a new mode needs all four functions with
// matching names. It also ties each of them to the shared background function.
#define VICII_DRAW_REGISTER(num, name)                                                     \
    raster_modes_set(m, num, vicii_draw_##name##_fill_cache,                               \
                     vicii_draw_##name##_draw_line_cached, vicii_draw_##name##_draw_line, \
                     vicii_draw_background, vicii_draw_##name##_draw_foreground)
    VICII_DRAW_REGISTER(VICII_STD_TEXT_MODE, std_text);
    VICII_DRAW_REGISTER(VICII_MC_TEXT_MODE, mc_text);
    VICII_DRAW_REGISTER(VICII_HIRES_BITMAP_MODE, hires_bitmap);
    VICII_DRAW_REGISTER(VICII_MC_BITMAP_MODE, mc_bitmap);
    VICII_DRAW_REGISTER(VICII_EXT_TEXT_MODE, ext_text);
    // Registered without the macro because idle lines have a background function of their own,
    // which fills with the overscan colour.
    raster_modes_set(m, VICII_IDLE_MODE, vicii_draw_idle_fill_cache,
                     vicii_draw_idle_draw_line_cached, vicii_draw_idle_draw_line,
                     vicii_draw_idle_background, vicii_draw_idle_draw_foreground);
    VICII_DRAW_REGISTER(VICII_INVALID_TEXT_MODE, invalid_text);
    VICII_DRAW_REGISTER(VICII_INVALID_BITMAP1_MODE, invalid_bitmap1);
    VICII_DRAW_REGISTER(VICII_INVALID_BITMAP2_MODE, invalid_bitmap2);
    // These DTV modes reuse the drawing functions of the plain ones. The difference that high
    // colour makes is read from vicii.high_color at drawing time.
    VICII_DRAW_REGISTER(VICII_DTV_STD_TEXT_MODE, std_text);
    VICII_DRAW_REGISTER(VICII_DTV_MC_TEXT_MODE, mc_text);
    VICII_DRAW_REGISTER(VICII_DTV_HIRES_BITMAP_MODE, hires_bitmap);
    VICII_DRAW_REGISTER(VICII_DTV_MC_BITMAP_MODE, mc_bitmap);
    VICII_DRAW_REGISTER(VICII_DTV_EXT_TEXT_MODE, ext_text);
    VICII_DRAW_REGISTER(VICII_CHUNKY_MODE, chunky);
    VICII_DRAW_REGISTER(VICII_TWO_PLANE_MODE, two_plane);
    VICII_DRAW_REGISTER(VICII_PLANAR_GROUP_MODE, planar_group);
    VICII_DRAW_REGISTER(VICII_PLANAR_MIXED_MODE, planar_mixed);
    VICII_DRAW_REGISTER(VICII_PIXEL_CELL_MODE, pixel_cell);
#undef VICII_DRAW_REGISTER
}
