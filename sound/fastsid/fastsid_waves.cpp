// The combined-waveform model. When waveforms are selected together their outputs are wired
// onto the same twelve bit lines, so a line is high only where every selected waveform drives
// it high: the sawtooth's bits are the accumulator's, the triangle's the accumulator shifted
// left by one (in a combination the triangle's top-half inversion does not take place), and a
// pulse that is high drives every line. A high line stays high only when its neighbours hold
// it up: its support is 256 for itself plus, for every other high line at distance d,
// 256 * up^d when that line is above it and 256 * down^d when below (rounded down), and it
// must reach the line's switching level. The 6581's lines switch at levels of their own for
// the sawtooth+triangle combination and at one common level for the pulse combinations; the
// 8580 holds its lines more firmly, with one set of parameters for every combination.
// The parameters were fitted by scripts/fit-combined-waves.py to what is known of the chips'
// tables (their nonzero counts, first entries and last entries).
#include "sound/fastsid/fastsid_waves.h"

#include <cmath>

namespace {

struct wave_model_t {
    double up, down;
    int level[12];  // by line; lines 0-3 never reach the table
};

const wave_model_t model_6581_st = { 0.80, 0.75, { 0, 0, 0, 0, 957, 900, 1499, 1435, 1368, 1266, 1127, 1472 } };
const wave_model_t model_6581_pulse = { 1.00, 1.00, { 0, 0, 0, 0, 2176, 2176, 2176, 2176, 2176, 2176, 2176, 2176 } };
const wave_model_t model_8580 = { 1.00, 0.80, { 0, 0, 0, 0, 1099, 1099, 1099, 1099, 1099, 1099, 1099, 1099 } };

uint8_t tables[2][4][4096];
bool built = false;

// The lines every selected waveform drives high, for a table index.
int high_lines(fastsid_wave_kind_t kind, int x)
{
    switch (kind) {
        case FASTSID_WAVE_ST:
        case FASTSID_WAVE_PST:
            return x & (x << 1) & 0xfff;
        case FASTSID_WAVE_PS:
            return x;
        default:  // FASTSID_WAVE_PT: the index is the triangle value shifted right by one
            return (x << 1) & 0xfff;
    }
}

uint8_t entry(const wave_model_t &m, const int *up, const int *down, int lines)
{
    uint8_t v = 0;
    for (int b = 4; b < 12; b++) {
        if (!((lines >> b) & 1)) {
            continue;
        }
        int support = 256;
        for (int k = b + 1; k < 12; k++) {
            if ((lines >> k) & 1) {
                support += up[k - b];
            }
        }
        for (int k = b - 1; k >= 0; k--) {
            if ((lines >> k) & 1) {
                support += down[b - k];
            }
        }
        if (support >= m.level[b]) {
            v = static_cast<uint8_t>(v | (1 << (b - 4)));
        }
    }
    return v;
}

void build_table(uint8_t *table, fastsid_wave_kind_t kind, const wave_model_t &m)
{
    int up[12], down[12];
    for (int d = 0; d < 12; d++) {
        up[d] = static_cast<int>(256.0 * std::pow(m.up, d));
        down[d] = static_cast<int>(256.0 * std::pow(m.down, d));
    }
    const int used = kind == FASTSID_WAVE_PT ? 2048 : 4096;
    for (int x = 0; x < 4096; x++) {
        table[x] = x < used ? entry(m, up, down, high_lines(kind, x)) : 0;
    }
}

void build_all(void)
{
    const fastsid_wave_kind_t kinds[] = { FASTSID_WAVE_ST, FASTSID_WAVE_PT, FASTSID_WAVE_PS, FASTSID_WAVE_PST };
    for (fastsid_wave_kind_t k : kinds) {
        build_table(tables[FASTSID_WAVES_6581][k], k, k == FASTSID_WAVE_ST ? model_6581_st : model_6581_pulse);
        build_table(tables[FASTSID_WAVES_8580][k], k, model_8580);
    }
    built = true;
}

} // namespace

const uint8_t *fastsid_wave_table(fastsid_wave_chip_t chip, fastsid_wave_kind_t kind)
{
    if (!built) {
        build_all();
    }
    return tables[chip][kind];
}
