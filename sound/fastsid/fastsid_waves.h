// The SID's combined waveforms (two or three of sawtooth, triangle and pulse selected
// together), from a model of their outputs sharing the chip's twelve bit lines, for the
// 6581 and the 8580: four tables of 4096 entries per chip, each entry the top eight bits of
// the twelve-bit output. Built once, on first use.
#pragma once

#include <cstdint>

enum fastsid_wave_chip_t { FASTSID_WAVES_6581 = 0, FASTSID_WAVES_8580 = 1 };
enum fastsid_wave_kind_t {
    FASTSID_WAVE_ST = 0,   // sawtooth + triangle, by the accumulator's top 12 bits
    FASTSID_WAVE_PT = 1,   // pulse + triangle, by the 12-bit triangle value >> 1 (0-2047 used)
    FASTSID_WAVE_PS = 2,   // pulse + sawtooth, by the accumulator's top 12 bits
    FASTSID_WAVE_PST = 3,  // pulse + sawtooth + triangle, by the accumulator's top 12 bits
};

// The 4096 entries; the pulse tables as with the pulse high (the caller ANDs the pulse).
const uint8_t *fastsid_wave_table(fastsid_wave_chip_t chip, fastsid_wave_kind_t kind);
