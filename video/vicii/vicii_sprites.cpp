// VIC-II sprites and collisions: eight 24 x 21 sprites, hires or multicolour, optionally
// doubled in width and height, in front of or behind the graphics. Holds the per-line
// sprite DMA state (data counters, the Y-expansion flip-flop and its crunch), the mid-line
// effects of the sprite registers, the drawing of each sprite into the raster's line and
// the sprite-sprite and sprite-background collision detection.
#include "video/vicii/vicii_sprites.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "video/raster/raster.h"

// Carries sprite state from line to line and turns it into pixels and collision bits.
// vicii_sprites_check_dma steps the data counters and sets new_dma_msk, and drawing compares that
// mask with dma_msk to choose between old and newly fetched data. The register functions either
// change a sprite field at once, queue the change at a pixel of the line, or leave it for the next
// line. Drawing runs in spans, and the spans of one line share sprite_line_buffer, so it has to be
// cleared between lines. vicii_sprites_init must run before drawing, because it builds the bit
// tables and installs the callbacks.
const int sprite_crunch_inc[64] = {
    1, 4, 3, 4, 1, 0, -1, 0, 1, 4, 3, 4, 1, 8,   7,   8, 1, 4, 3, 4, 1, 0,
    -1, 0, 1, 4, 3, 4, 1, -8, -9, -8, 1, 4, 3, 4, 1, 0, -1, 0, 1, 4, 3, 4,
    1, 8, 7, 8, 1, 4, 3, 4, 1, 0, -1, 0, 1, 4, 3, 4, 1, -40, -41, 0,
};

namespace {

// For a data byte, each 2-bit pair that is not 00 becomes 11.
uint8_t mc_pair_mask[256];
// For a 16-bit value, every bit doubled (bit k sets bits 2k+1 and 2k).
uint32_t double_bits[65536];

// Indexed by beam pixel, not screen position: entry 0 is screen position left border - 136. Its
// size doubles as the clipping width in vicii_draw_sprite, so an empty buffer means that no sprite
// pixel is painted.
std::vector<uint8_t> sprite_line_buffer;

// Pixels of one sprite line, counted from the sprite's left edge: its widest form is 48
// pixels and a 7-pixel tail.
constexpr int kMaxPixels = 64;

inline raster_t *rs() { return &vicii.raster; }
inline raster_sprite_status_t *status_of() { return vicii.raster.sprite_status; }
inline int left_border() { return vicii.screen_leftborderwidth; }

// The 24 data bits doubled to 48 (bit 47 is the leftmost pixel).
inline uint64_t expand_bits(uint32_t data)
{
    // The upper 16 data bits become 32 and the lower 8 become 16. The cast has to come before the
    // shift, or the top 16 result bits would be lost: 0x800000 must give bits 47 and 46.
    return (static_cast<uint64_t>(double_bits[(data >> 8) & 0xffff]) << 16)
           | double_bits[data & 0xff];
}

inline uint32_t mc_mask24(uint32_t data)
{
    // Works a byte at a time, which is enough because no pair crosses a byte boundary. Example:
    // 0x00001b holds the pairs 00 01 10 11 and gives 0x00003f.
    return (static_cast<uint32_t>(mc_pair_mask[(data >> 16) & 0xff]) << 16)
           | (static_cast<uint32_t>(mc_pair_mask[(data >> 8) & 0xff]) << 8)
           | mc_pair_mask[data & 0xff];
}

inline bool gfx_bit(const uint8_t *gfx_msk, int screen_x)
{
    // Display pixel 0 is bit 200 of the mask, the top bit of byte 25. With a left border of 32 and
    // xscroll 3, screen position 35 gives 35 - 32 - 3 + 200 = 200.
    const int bit = screen_x - left_border() - rs()->xscroll + 200;
    // Positions beyond the mask count as background, so they neither hide a sprite nor collide
    // with it.
    if (bit < 0 || bit >= RASTER_GFX_MSK_SIZE * 8) {
        return false;
    }
    return (gfx_msk[bit >> 3] & (0x80 >> (bit & 7))) != 0;
}

// The value of the newest store to $3FFF of the VIC bank that the sprite n's fetch could
// have seen on the line being drawn: not after that line, not after cycle (2n + 57).
uint8_t idle_store_value(int n)
{
    const CLOCK cpl = static_cast<CLOCK>(vicii.cycles_per_line);
    // The remainder keeps the cycle within the line: on a 63-cycle line sprite 0 gives 57, while
    // sprite 3 gives 63, which wraps to 0.
    const CLOCK target = static_cast<CLOCK>((2 * n + 57) % vicii.cycles_per_line);
    const CLOCK line = vicii.line_start_clk / cpl;
    auto search = [&](const vicii_idle_store_event_t *events, int count, uint8_t *out) {
        // Walks from the newest entry back, so the first match is the latest usable store. The cap
        // keeps the index inside the array when count is larger than its capacity.
        for (int i = std::min(count, static_cast<int>(VICII_IDLE_STORE_EVENTS)) - 1; i >= 0; i--) {
            const CLOCK clk = events[i].clk;
            if (clk / cpl <= line && clk % cpl <= target) {
                *out = events[i].value;
                return true;
            }
        }
        return false;
    };
    uint8_t v = 0;
    // The current line's stores are searched first because they are newer; the previous line's
    // serve only when none of those qualifies.
    if (search(vicii.idle_store_events, vicii.idle_store_count, &v)
        || search(vicii.prev_idle_store_events, vicii.prev_idle_store_count, &v)) {
        return v;
    }
    if (vicii.ram_base_phi1 == nullptr) {
        return 0;
    }
    // With no recorded store that fits, the byte now in RAM is used. For the bank at $C000 the
    // address is $FFFF.
    return vicii.ram_base_phi1[(static_cast<uint32_t>(vicii.vbank_phi1) + 0x3fff) & 0xffff];
}

// A change of a sprite field at pixel pos of the sprite list.
inline void sprite_change(int pos, int *target, int value)
{
    raster_changes_sprites_add_int(rs(), pos, target, value);
}

}  // namespace

const uint8_t *vicii_sprite_line_buffer(void)
{
    // The pointer holds only until the buffer is next reallocated or freed.
    return sprite_line_buffer.empty() ? nullptr : sprite_line_buffer.data();
}

// ---- Set-up and the line buffer -------------------------------------------------------

void vicii_sprites_init(void)
{
    for (int b = 0; b < 256; b++) {
        uint8_t m = 0;
        for (int k = 0; k < 8; k += 2) {
            // One set bit is enough to fill the pair, so 01, 10 and 11 all become 11.
            if (b & (3 << k)) {
                m |= static_cast<uint8_t>(3 << k);
            }
        }
        mc_pair_mask[b] = m;
    }
    for (uint32_t v = 0; v < 65536; v++) {
        uint32_t d = 0;
        for (int k = 0; k < 16; k++) {
            if (v & (1u << k)) {
                d |= 3u << (2 * k);
            }
        }
        double_bits[v] = d;
    }
    raster_sprite_status_t *s = status_of();
    // The tables are already built at this point; without a sprite status only the callbacks stay
    // uninstalled.
    if (s == nullptr) {
        return;
    }
    raster_sprite_status_set_draw_function(s, vicii_sprites_draw);
    raster_sprite_status_set_cache_function(s, vicii_sprites_take_cached_collisions);
    raster_sprite_status_set_draw_partial_function(s, vicii_sprites_draw_partial);
}

void vicii_sprite_line_buffer_clear(void)
{
    std::fill(sprite_line_buffer.begin(), sprite_line_buffer.end(), 0);
}

void vicii_sprite_line_buffer_realloc(void)
{
    // Both resizes and zeroes, so marks from the old line width cannot survive. sprite_wrap_x must
    // already hold the new width.
    sprite_line_buffer.assign(static_cast<size_t>(std::max(vicii.sprite_wrap_x, 0)), 0);
}

void vicii_sprite_line_buffer_free(void)
{
    sprite_line_buffer.clear();
    sprite_line_buffer.shrink_to_fit();
}

void vicii_sprites_reset_line(void)
{
    raster_sprite_status_t *s = status_of();
    for (unsigned int n = 0; n < s->num_sprites; n++) {
        // The shifts and the phase describe register writes within one line; carried over, they
        // would displace the sprite on the next one.
        s->sprites[n].x_shift = 0;
        s->sprites[n].x_shift_sum = 0;
        s->sprites[n].mc_phase = 0;
    }
    // Clears the per-line results only. The latches in the vicii record keep what earlier lines
    // reported.
    s->sprite_sprite_collisions = 0;
    s->sprite_background_collisions = 0;
}

void vicii_sprites_take_cached_collisions(raster_cache_t *cache)
{
    // ORed in, so that collisions already latched from other lines are not lost.
    vicii.sprite_sprite_collisions |= cache->sprite_sprite_collisions;
    vicii.sprite_background_collisions |= cache->sprite_background_collisions;
}

// ---- DMA ------------------------------------------------------------------------------

void vicii_sprites_check_dma(unsigned int line)
{
    raster_sprite_status_t *s = status_of();
    // dma_msk itself stays as it was, since drawing needs both: a sprite in dma_msk but not in
    // new_dma_msk ends on this line, and the reverse is one that starts.
    s->new_dma_msk = s->dma_msk;
    const int low = static_cast<int>(line & 0xff);
    for (int n = 0; n < VICII_NUM_SPRITES; n++) {
        raster_sprite_t *sp = &s->sprites[n];
        const uint8_t b = static_cast<uint8_t>(1 << n);
        const bool starts = (s->visible_msk & b) && sp->y == low;
        auto start = [&]() {
            s->new_dma_msk |= b;
            sp->dma_flag = 1;
            sp->data_ptr = 0;
            // An expanded sprite starts with the flip-flop clear and step 0, so the next check
            // repeats row 0 and only the one after moves to 3. An unexpanded sprite steps by 3
            // from the beginning.
            sp->exp_flag = sp->y_expanded ? 0 : 1;
            sp->data_ptr_inc = sp->exp_flag ? 3 : 0;
        };
        // A Y match does not restart a sprite whose DMA is running, unless the DMA ends in this
        // same check.
        if (starts && !sp->dma_flag) {
            start();
        } else if (sp->dma_flag) {
            // The end test needs exactly 63, reached after 21 steps of 3 from 0. A counter knocked
            // off the multiples of 3 misses it and wraps: 7, 10 and so on to 61, then 0, and only
            // then up to 63, which makes the sprite longer.
            sp->data_ptr = (sp->data_ptr + sp->data_ptr_inc) & 63;
            if (sp->y_expanded) {
                sp->exp_flag = !sp->exp_flag;
            }
            sp->data_ptr_inc = sp->exp_flag ? 3 : 0;
            if (sp->data_ptr == 63) {
                sp->dma_flag = 0;
                s->new_dma_msk &= static_cast<uint8_t>(~b);
                // A Y match on the ending line starts the sprite again immediately, setting the
                // mask bit just cleared, so two copies can follow without a gap.
                if (starts) {
                    start();
                }
            }
        }
    }
}

// ---- Register effects -----------------------------------------------------------------

int vicii_sprite_screen_x(int x_value)
{
    const int L = left_border();
    const int W = vicii.sprite_wrap_x;
    int pos = x_value + L - 24;
    // Positions past the end of the line move to its left end. With a left border of 32 and 504
    // pixels, X = 392 gives 400, which becomes -104, the first beam pixel. X values from 504 up
    // return the wrap width, which vicii_sprites_draw_partial skips.
    if (pos >= W + L - VICII_RASTER_X_ORIGIN) {
        pos = pos < L + 480 ? pos - W : W;
    }
    return pos;
}

void vicii_sprite_set_x(int num, int new_x, int raster_x)
{
    raster_t *r = rs();
    raster_sprite_t *sp = &r->sprite_status->sprites[num];
    const int L = left_border();
    const int nx = vicii_sprite_screen_x(new_x);
    const int old = sp->x;
    const int b = raster_x + L - 24;
    // The same position as fetch_end in vicii_draw_sprite: beyond it the sprite shows the data
    // fetched on this line, so a move across it cannot be treated as a plain shift.
    const int limit = L + 16 * num + 342;

    if (nx < old) {
        // For a move left, the new position applies at once if the beam has not passed it. If the
        // beam lies between the new and the old position, neither start can be met and the sprite
        // is parked at the wrap width for this line. Once the old start is passed, the sprite
        // finishes where it is.
        if (b <= nx && old < limit) {
            sp->x = nx;
        } else if (b < old) {
            sp->x = vicii.sprite_wrap_x;
        }
    } else {
        // A move right across the limit is queued at the beam, so the part of the line before it
        // is still drawn with the old position.
        if (nx >= limit && limit > old) {
            sprite_change(raster_x, &sp->x, nx);
        }
        if (b < sp->x && sp->x < limit) {
            sp->x = nx;
        }
    }
    // Whatever happened on this line, the next one begins with the new position.
    raster_changes_next_line_add_int(r, &sp->x, nx);
}

void vicii_sprites_set_y_expand(uint8_t value, int cycle)
{
    raster_sprite_status_t *s = status_of();
    for (int n = 0; n < VICII_NUM_SPRITES; n++) {
        raster_sprite_t *sp = &s->sprites[n];
        const int bit = (value >> n) & 1;
        sp->y_expanded = bit;
        // Clearing the expansion bit forces the flip-flop on. Before cycle 15 the counter then
        // takes a full step of 3; after it the step stays 0 and the row shows once more. In cycle
        // 15 the table gives an irregular step: from counter 3 it is 4, leading to 7.
        if (!bit && !sp->exp_flag) {
            if (cycle == 15) {
                sp->data_ptr_inc = sprite_crunch_inc[sp->data_ptr & 63];
            } else if (cycle < 15) {
                sp->data_ptr_inc = 3;
            }
            sp->exp_flag = 1;
        }
    }
    vicii.regs[0x17] = value;
}

void vicii_sprites_set_priority(uint8_t value, int raster_x)
{
    raster_t *r = rs();
    for (int n = 0; n < VICII_NUM_SPRITES; n++) {
        raster_sprite_t *sp = &r->sprite_status->sprites[n];
        const int bit = (value >> n) & 1;
        // Priority holds for the whole sprite on a line: one that began left of the beam keeps the
        // old value until the next line.
        if (sp->x < raster_x) {
            raster_changes_next_line_add_int(r, &sp->in_background, bit);
        } else {
            sp->in_background = bit;
        }
    }
    vicii.regs[0x1b] = value;
}

void vicii_sprites_set_multicolor(uint8_t value, int raster_x)
{
    raster_sprite_status_t *s = status_of();
    const int P = raster_x;
    const int changed = vicii.regs[0x1c] ^ value;
    for (int n = 0; n < VICII_NUM_SPRITES; n++) {
        if (!(changed & (1 << n))) {
            continue;
        }
        raster_sprite_t *sp = &s->sprites[n];
        const int xr = vicii.regs[2 * n] + ((vicii.regs[0x10] & (1 << n)) ? 256 : 0);
        const bool expanded = (vicii.regs[0x1d] >> n) & 1;
        const int to_mc = (value >> n) & 1;
        int q = P + 6;
        // True when the beam is inside the sprite. The switch point and pair phase then depend on
        // the low bits of X; outside it, the change needs no phase.
        if (xr < P && xr + (expanded ? 48 : 24) >= P) {
            int phase;
            if (!to_mc) {
                phase = 0;
                if (!expanded) {
                    q = P + 6 + (xr & 1);
                } else {
                    q = (xr & 1) ? P + 7 : P + 8 - (xr & 2);
                }
            } else {
                int low, high;
                if (!expanded) {
                    low = 0;
                    high = xr & 1;
                } else {
                    low = xr & 1;
                    high = ((xr & 1) == ((xr >> 1) & 1)) ? 1 : 0;
                }
                // Bit 1 tells the drawing to pair the data bits one bit later, bit 0 moves the
                // switch a pixel earlier. Unexpanded with X = 101 gives phase 2 at P + 6; expanded
                // with X = 103 gives phase 3 at P + 5.
                phase = high * 2 + low;
                q = P + 6 - low;
            }
            sprite_change(q, &sp->mc_phase, phase);
        }
        sprite_change(q, &sp->multicolor, to_mc);
    }
    vicii.regs[0x1c] = value;
}

void vicii_sprites_set_x_expand(uint8_t value, int cycle)
{
    raster_sprite_status_t *s = status_of();
    const int pos = left_border() - 130 + 8 * cycle;
    const int changed = vicii.regs[0x1d] ^ value;
    for (int n = 0; n < VICII_NUM_SPRITES; n++) {
        if (!(changed & (1 << n))) {
            continue;
        }
        raster_sprite_t *sp = &s->sprites[n];
        const int on = (value >> n) & 1;
        sprite_change(pos, &sp->x_expanded, on);
        if (sp->x < pos) {
            if (on) {
                // The left edge is moved so the data goes on from the bit reached at pos. With x =
                // 100 and pos = 110, switching on shifts by -10: pos is then pixel 20, which shows
                // bit 10. Switching off shifts by +5, so pos is pixel 5 and shows bit 5, as
                // expanded pixel 10 did.
                sp->x_shift_sum += sp->x - pos;
            } else {
                sp->x_shift_sum += (pos - sp->x) / 2;
            }
            // The sum changes now but x_shift only when drawing reaches pos, so a second write on
            // the same line builds on the full total.
            sprite_change(pos, &sp->x_shift, sp->x_shift_sum);
        }
    }
    vicii.regs[0x1d] = value;
}

// ---- Drawing --------------------------------------------------------------------------

void vicii_draw_sprite(uint8_t *line_ptr, uint8_t *gfx_msk, int first, int last,
                       raster_sprite_status_t *status, int n, int pos)
{
    const int L = left_border();
    const uint8_t b = static_cast<uint8_t>(1 << n);
    raster_sprite_t *sp = &status->sprites[n];
    const int fetch_end = L + 16 * n + 342;

    // Which data the sprite shows at this position.
    uint32_t data;
    // Left of L + 332 the sprite shows the data from before this line's fetch, even if its DMA has
    // just ended. From there to fetch_end that data is still used, except that a sprite just
    // starting shows $FF, the idle byte and $FF. Past fetch_end the newly fetched data appears.
    if ((status->dma_msk & b) && pos < L + 332) {
        data = status->sprite_data[n];
    } else if (!(status->new_dma_msk & b)) {
        return;  // its DMA ended on this line
    } else if (pos < L + 332) {
        return;  // its DMA only starts
    } else if (pos <= fetch_end) {
        data = status->sprite_data[n];
        if (!(status->dma_msk & b)) {
            data = vicii_sprite_data_pack(0xff, idle_store_value(n), 0xff);
        }
    } else {
        data = status->new_sprite_data[n];
    }
    data &= 0xffffff;

    // The pixels of the line: colour (-1 transparent), whether the pixel counts for the
    // sprite-background test, and whether it is painted without the foreground test.
    int color[kMaxPixels];
    bool sb_cover[kMaxPixels];
    bool no_mask[kMaxPixels];
    int pair_value[kMaxPixels];
    std::fill(color, color + kMaxPixels, -1);
    std::fill(sb_cover, sb_cover + kMaxPixels, false);
    std::fill(no_mask, no_mask + kMaxPixels, false);
    std::fill(pair_value, pair_value + kMaxPixels, 0);

    const bool expanded = sp->x_expanded != 0;
    const bool mc = sp->multicolor != 0;
    // Indexed by the pair value: 00 is transparent, 01 and 11 take the shared colours and 10 the
    // sprite's own.
    const int colors[4] = {-1, status->mc_sprite_color_1, sp->color, status->mc_sprite_color_2};

    if (!mc) {
        if (!expanded) {
            for (int p = 0; p < 24; p++) {
                if ((data >> (23 - p)) & 1) {
                    color[p] = sp->color;
                    sb_cover[p] = true;
                }
            }
        } else {
            const uint64_t bits = expand_bits(data);
            for (int p = 0; p < 48; p++) {
                if ((bits >> (47 - p)) & 1) {
                    color[p] = sp->color;
                    sb_cover[p] = true;
                }
            }
        }
    } else {
        uint32_t d = data;
        if (expanded && (sp->mc_phase & 1)) {
            // Clears one data bit at the point where the mode switched. With first = 10 and phase
            // 1 it is bit 0 - 5 + 22 = 17. The range test keeps the shift count valid.
            const int bit = (sp->mc_phase >> 1) - (first >> 1) + 22;
            if (bit >= 0 && bit < 24) {
                d &= ~(1u << bit);
            }
        }
        int offset = 0;
        if (sp->mc_phase & 2) {
            // Pairs now start at bit 22. The offset of one data bit's width cancels the shift on
            // screen, so bit 22 stays at pixel 1, or pixel 2 when expanded, and bit 23 is dropped.
            d = (d << 1) & 0xffffff;
            offset = expanded ? 2 : 1;
        }
        const uint32_t cover = mc_mask24(d);
        const int width = expanded ? 4 : 2;
        for (int j = 0; j < 12; j++) {
            const int v = static_cast<int>((d >> (22 - 2 * j)) & 3);
            const bool covered = ((cover >> (22 - 2 * j)) & 3) != 0;
            for (int q = 0; q < width; q++) {
                const int p = offset + j * width + q;
                pair_value[p] = v;
                color[p] = colors[v];
                sb_cover[p] = covered;
            }
        }
    }

    // A sprite cut by its own fetch: k pixels, then a one-colour tail.
    bool cut = false;
    {
        const int x = sp->x;
        const int low = expanded ? L + 16 * n + 282 : L + 16 * n + 306;
        if (x > low && x < L + 16 * n + 343) {
            cut = true;
            // k counts the pixels shown before the cut at L + 16n + 331. Sprite 0, unexpanded at L
            // + 310, keeps 21 of its 24. The lower bounds limit k to 24, or 48 when expanded, so
            // the tail ends at pixel 54 at the latest and fits the arrays.
            const int k = L + 16 * n + 331 - x;
            if (k <= 0) {
                std::fill(color, color + kMaxPixels, -1);
                // Multicolour keeps its cover here, so it can still hit the background although
                // nothing is painted.
                if (!mc) {
                    std::fill(sb_cover, sb_cover + kMaxPixels, false);
                }
            } else if (!mc) {
                const int tail = color[k - 1];
                for (int p = k; p < kMaxPixels; p++) {
                    // The last pixel shown is repeated seven times: for k = 21, pixels 21 to 27
                    // copy pixel 20.
                    color[p] = p <= k + 6 ? tail : -1;
                    sb_cover[p] = color[p] >= 0;
                }
            } else {
                int kept_end;  // first pixel after the kept pairs
                int tail_value;
                int t;
                if (!expanded) {
                    t = k & 1;
                    // An odd k splits a pair, and only its high bit counts: 11 turns into 10 and
                    // 01 into 00. For k = 21 pixels 20 and 21 get the reduced value and the tail
                    // covers 22 to 27.
                    tail_value = t ? (pair_value[k - 1] & 2) : pair_value[k - 1];
                    if (t) {
                        for (int p = k - 1; p <= k; p++) {
                            pair_value[p] = tail_value;
                            color[p] = colors[tail_value];
                        }
                    }
                    kept_end = k + t;
                } else {
                    static constexpr int kTail[4] = {0, 1, 2, 1};
                    const int pairs = (k + 3) / 4;
                    kept_end = 4 * pairs;
                    t = kTail[k & 3];
                    tail_value = pair_value[kept_end - 1];
                    // Only a remainder of 1 cuts the pair before its second bit, so its value
                    // loses the low bit. For k = 21 the kept pairs end at 24 and the tail runs
                    // from 22 to 27, overlapping the last pair with the same colour.
                    if ((k & 3) == 1) {
                        tail_value &= 2;
                        for (int p = kept_end - 4; p < kept_end; p++) {
                            pair_value[p] = tail_value;
                            color[p] = colors[tail_value];
                        }
                    }
                }
                for (int p = kept_end; p < kMaxPixels; p++) {
                    color[p] = -1;
                }
                if (tail_value != 0) {
                    for (int p = k + t; p <= k + 6; p++) {
                        color[p] = colors[tail_value];
                        no_mask[p] = true;
                    }
                }
            }
        }
    }

    // Priority and collisions, pixel by pixel over the range.
    const int W = static_cast<int>(sprite_line_buffer.size());
    const int from = std::max(first, 0);
    const int to = std::min(last, kMaxPixels - 1);
    int collected = 0;
    bool sb = false;
    for (int p = from; p <= to; p++) {
        const int screen_x = pos + p;
        const bool fg = gfx_bit(gfx_msk, screen_x);
        // Tested before the transparency check, because a pixel can have cover without a colour
        // after a cut.
        if (sb_cover[p] && fg) {
            sb = true;
        }
        if (color[p] < 0) {
            continue;
        }
        const int i = screen_x - L + VICII_RASTER_X_ORIGIN;
        if (i < 0 || i >= W) {
            continue;
        }
        const int here = sprite_line_buffer[static_cast<size_t>(i)];
        collected |= here;
        // The first sprite to mark a pixel owns it, so lower numbers win. The mark is set even
        // where the graphics hide that sprite, and a higher-numbered one in front of the graphics
        // therefore stays hidden there too.
        if (here == 0 && (!sp->in_background || no_mask[p] || !fg)) {
            line_ptr[screen_x] = static_cast<uint8_t>(color[p]);
        }
        sprite_line_buffer[static_cast<size_t>(i)] = static_cast<uint8_t>(here | b);
    }
    if (sb) {
        status->sprite_background_collisions |= b;
    }
    // Overlap with nothing but its own earlier marks is ignored for a cut, expanded multicolour
    // sprite.
    if (collected != 0 && !(cut && mc && expanded && collected == b)) {
        status->sprite_sprite_collisions |= static_cast<uint8_t>(collected | b);
    }
}

void vicii_sprites_draw_partial(uint8_t *line_ptr, uint8_t *gfx_msk, int start_pixel,
                                int end_pixel)
{
    raster_sprite_status_t *s = status_of();
    if (s->dma_msk == 0 && s->new_dma_msk == 0) {
        return;
    }
    const int W = vicii.sprite_wrap_x;
    for (int n = 0; n < VICII_NUM_SPRITES; n++) {
        raster_sprite_t *sp = &s->sprites[n];
        if (sp->x >= W) {
            continue;
        }
        const int c = sp->x + sp->x_shift;
        // 48 or 24 pixels plus the 7-pixel tail.
        const int reach = sp->x_expanded ? 55 : 31;
        const int f = start_pixel - c;
        const int l = end_pixel - c;
        if (l >= 0 && f < reach) {
            vicii_draw_sprite(line_ptr, gfx_msk, f, l, s, n, c);
        }
        // Draws the part that ran past the line's end at its start. With a left border of 32 and
        // 504 pixels, a sprite at 390 has pixel 10 at 400, and this second call puts it at -104.
        if (l + W >= 0 && f + W < reach) {
            vicii_draw_sprite(line_ptr, gfx_msk, f + W, l + W, s, n, c - W);
        }
        // The phase serves one drawn span; a later span must not clear a bit or shift its pairs
        // again.
        sp->mc_phase = 0;
    }
    // Latched after each span rather than at the end of the line.
    vicii.sprite_sprite_collisions |= s->sprite_sprite_collisions;
    vicii.sprite_background_collisions |= s->sprite_background_collisions;
}

void vicii_sprites_draw(uint8_t *line_ptr, uint8_t *gfx_msk)
{
    const int L = left_border();
    // Covers the whole line, borders included: -104 to 399 with a left border of 32 and 63 cycles.
    vicii_sprites_draw_partial(line_ptr, gfx_msk, L - VICII_RASTER_X_ORIGIN,
                               L + 8 * vicii.cycles_per_line - VICII_RASTER_X_ORIGIN - 1);
}
