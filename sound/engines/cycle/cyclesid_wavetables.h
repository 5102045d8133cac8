// The SID's combined waveforms. When two or three of triangle, sawtooth and pulse are
// selected, their output stages drive the same twelve output lines at once; what comes out
// is less than the bitwise AND of the waveforms, because lines that should read 1 are pulled
// down by their neighbours. Our model of that gives the tables of both chip generations,
// made at first use from the parameters below (fitted by scripts/fit-combined-waveforms).
// Both SID engines play them: the fast engine builds its own tables from these.
#pragma once

#include <cstdint>

// Table entries are the top 8 of the 12 output bits.
struct cyclesid_wavetables_t {
    uint8_t saw_triangle[4096];       // by the accumulator's top 12 bits
    uint8_t pulse_triangle[4096];     // by the triangle output >> 1 (0..2047 used)
    uint8_t pulse_saw[4096];          // by the accumulator's top 12 bits
    uint8_t pulse_saw_triangle[4096]; // by the accumulator's top 12 bits
};

// The tables of the 6581 (0) or of the 8580 (1, also the DTV's).
const cyclesid_wavetables_t *cyclesid_wavetables(int model);

// The model. Each selected stage connects each line to its bit: a stage showing 0 with
// conductance 1, one showing 1 with `source`; the pulse stage, which shows 1 wherever its
// tables are used, connects with `pulse_conductance` to `pulse_level`. A line's own level
// is the resulting voltage divider. Lines then share their levels with their neighbours,
// each line further away counting `couple_up` (lines above) or `couple_down` (lines below)
// times less; with the pulse on, `pulse_spread` of each level comes from the mean of all
// twelve lines, which the pulse stage ties together. Beyond the twelve lines the row of
// neighbours goes on at level 0. A line reads 1 when all selected
// waveforms have its bit set and its shared level exceeds `threshold`, which falls by
// `slope` from line 4 to line 11. Where the triangle takes part, the top line keeps only
// `top` of its own level.
struct cyclesid_wavemodel_t {
    double threshold;
    double slope;
    double source;
    double pulse_conductance;
    double pulse_level;
    double couple_up;
    double couple_down;
    double top;
    double pulse_spread;
};

enum {
    CYCLESID_SAW_TRIANGLE = 0,
    CYCLESID_PULSE_TRIANGLE = 1,
    CYCLESID_PULSE_SAW = 2,
    CYCLESID_PULSE_SAW_TRIANGLE = 3,
};

extern const cyclesid_wavemodel_t cyclesid_wavemodel_6581;
extern const cyclesid_wavemodel_t cyclesid_wavemodel_8580;

// One entry of a combination's table, and the whole 4096-entry table.
uint8_t cyclesid_wavemodel_entry(const cyclesid_wavemodel_t &model, int combination, int index);
void cyclesid_wavemodel_fill(const cyclesid_wavemodel_t &model, int combination, uint8_t *table);
