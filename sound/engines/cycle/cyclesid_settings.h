// The SID settings as the cycle-based engine applies them when the sound system sets it up:
// the chip model with its filters and external input, and the sampling method with its
// pass band and gain. The engine's init reads the settings and hands them over here.
#pragma once

struct cyclesid_sid_t;

struct cyclesid_settings_t {
    int filters;  // SidFilters
    int model;    // SidModel: 0 6581, 1 8580, 2 8580 + digi boost, 3 6581R4 (as 6581), 4 DTV
    int sampling; // SidCycleSampling
    int passband; // SidCyclePassband, percent of half the sample rate
    int gain;     // SidCycleGain, percent
};

// 1 when the chip is set up (logged), 0 with a warning in the log when the sampling set-up
// was refused.
int cyclesid_apply_settings(cyclesid_sid_t *sid, const cyclesid_settings_t &settings,
                            int sample_rate, int cycles_per_second);
