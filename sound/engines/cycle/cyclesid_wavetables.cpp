// The SID's combined waveforms from our model of the shared output lines, and the tables of
// both chip generations made from it once.

#include "sound/engines/cycle/cyclesid_wavetables.h"

// Fitted by scripts/fit-combined-waveforms to what is known of the chips' tables: counts,
// first and last entries of some of them and that each peaks at 255 or 127.
const cyclesid_wavemodel_t cyclesid_wavemodel_6581 = {
    .threshold = 0.71762,
    .slope = 0.01694,
    .source = 0.00785,
    .pulse_conductance = 0.00000,
    .pulse_level = 0.71692,
    .couple_up = 0.55313,
    .couple_down = 0.63829,
    .top = 0.26922,
    .pulse_spread = 0.78353,
};

// Only the 8580's saw+triangle table is known in part: its pulse stage is the 6581's.
const cyclesid_wavemodel_t cyclesid_wavemodel_8580 = {
    .threshold = 0.55438,
    .slope = -0.27407,
    .source = 0.40155,
    .pulse_conductance = 0.00000,
    .pulse_level = 0.71692,
    .couple_up = 0.26478,
    .couple_down = 0.74719,
    .top = 1.00000,
    .pulse_spread = 0.78353,
};

uint8_t cyclesid_wavemodel_entry(const cyclesid_wavemodel_t &m, int combination, int index)
{
    const bool has_saw = combination != CYCLESID_PULSE_TRIANGLE;
    const bool has_pulse = combination != CYCLESID_SAW_TRIANGLE;
    const bool has_triangle = combination != CYCLESID_PULSE_SAW;
    // The pulse+triangle table is indexed by half the triangle output.
    if (index < 0 || index >= (combination == CYCLESID_PULSE_TRIANGLE ? 2048 : 4096)) {
        return 0;
    }

    // The triangle's lines carry the accumulator one bit lower than the sawtooth's; its
    // lowest line (accumulator bit 11) is below the index and counts as 0.
    const int saw = index;
    const int triangle = (index << 1) & 0xffe;

    double level[12];
    double sum = 0;
    for (int k = 0; k < 12; k++) {
        double up = 0;
        double down = 0;
        if (has_pulse) {
            up += m.pulse_conductance * m.pulse_level;
            down += m.pulse_conductance * (1 - m.pulse_level);
        }
        if (has_saw) {
            if ((saw >> k) & 1) {
                up += m.source;
            } else {
                down += 1;
            }
        }
        if (has_triangle) {
            if ((triangle >> k) & 1) {
                up += m.source;
            } else {
                down += 1;
            }
        }
        level[k] = up + down > 0 ? up / (up + down) : 0;
        sum += level[k];
    }
    if (has_triangle) {
        sum -= level[11] * (1 - m.top);
        level[11] *= m.top;
    }
    const double mean = sum / 12;

    // Every line shares with an endless row of neighbours; those beyond the twelve are at 0.
    const double weight = 1 + (m.couple_up < 1 ? m.couple_up / (1 - m.couple_up) : 0)
                          + (m.couple_down < 1 ? m.couple_down / (1 - m.couple_down) : 0);
    int out = 0;
    for (int k = 4; k < 12; k++) {
        const bool all_set =
            (!has_saw || ((saw >> k) & 1)) && (!has_triangle || ((triangle >> k) & 1));
        if (!all_set) {
            continue;
        }
        double shared = level[k];
        double w = 1;
        for (int j = k + 1; j < 12; j++) {
            w *= m.couple_up;
            shared += w * level[j];
        }
        w = 1;
        for (int j = k - 1; j >= 0; j--) {
            w *= m.couple_down;
            shared += w * level[j];
        }
        shared /= weight;
        if (has_pulse) {
            shared = (1 - m.pulse_spread) * shared + m.pulse_spread * mean;
        }
        if (shared > m.threshold - m.slope * (k - 4) / 7.0) {
            out |= 1 << k;
        }
    }
    return static_cast<uint8_t>(out >> 4);
}

void cyclesid_wavemodel_fill(const cyclesid_wavemodel_t &m, int combination, uint8_t *table)
{
    for (int i = 0; i < 4096; i++) {
        table[i] = cyclesid_wavemodel_entry(m, combination, i);
    }
}

namespace {

struct tables_of_model {
    cyclesid_wavetables_t tables;

    explicit tables_of_model(const cyclesid_wavemodel_t &m)
    {
        cyclesid_wavemodel_fill(m, CYCLESID_SAW_TRIANGLE, tables.saw_triangle);
        cyclesid_wavemodel_fill(m, CYCLESID_PULSE_TRIANGLE, tables.pulse_triangle);
        cyclesid_wavemodel_fill(m, CYCLESID_PULSE_SAW, tables.pulse_saw);
        cyclesid_wavemodel_fill(m, CYCLESID_PULSE_SAW_TRIANGLE, tables.pulse_saw_triangle);
    }
};

} // namespace

const cyclesid_wavetables_t *cyclesid_wavetables(int model)
{
    static const tables_of_model tables_6581(cyclesid_wavemodel_6581);
    static const tables_of_model tables_8580(cyclesid_wavemodel_8580);
    return model == 0 ? &tables_6581.tables : &tables_8580.tables;
}
