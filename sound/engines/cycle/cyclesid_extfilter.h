// The filter between the SID's output pin and the audio output: a low-pass at about 16 kHz
// and a high-pass at about 16 Hz, which also removes the chip model's DC level.
#pragma once

#include <cstdint>

struct cyclesid_extfilter_t {
    bool enabled = true;
    int mixer_dc = 280065;  // the DC level of the chip's output
    int vlp = 0;            // low-pass and high-pass states
    int vhp = 0;
    int vo = 0;             // the output
    int w0lp = 104858;      // low-pass coefficient, about 15.9 kHz
    int w0hp = 105;         // high-pass coefficient, about 16 Hz

    cyclesid_extfilter_t();

    void enable(bool enable) { enabled = enable; }
    void set_chip_model(int model) { mixer_dc = model == 0 ? 280065 : 0; }
    void reset()
    {
        vlp = 0;
        vhp = 0;
        vo = 0;
    }

    // One cycle.
    void clock(int vi)
    {
        if (!enabled) {
            vlp = vhp = 0;
            vo = vi - mixer_dc;
            return;
        }
        const int dvlp = static_cast<int>(((w0lp >> 8) * static_cast<int64_t>(vi - vlp)) >> 12);
        const int dvhp = static_cast<int>((w0hp * static_cast<int64_t>(vlp - vhp)) >> 20);
        vo = vlp - vhp;
        vlp += dvlp;
        vhp += dvhp;
    }

    // Several cycles, in steps of at most 8.
    void clock(int delta, int vi)
    {
        if (!enabled) {
            vlp = vhp = 0;
            vo = vi - mixer_dc;
            return;
        }
        int step = 8;
        while (delta > 0) {
            if (delta < step) {
                step = delta;
            }
            const int64_t w0lp_step = (static_cast<int64_t>(w0lp) * step) >> 8;
            const int64_t w0hp_step = static_cast<int64_t>(w0hp) * step;
            const int dvlp = static_cast<int>((w0lp_step * (vi - vlp)) >> 12);
            const int dvhp = static_cast<int>((w0hp_step * (vlp - vhp)) >> 20);
            vo = vlp - vhp;
            vlp += dvlp;
            vhp += dvhp;
            delta -= step;
        }
    }

    int output() const { return vo; }
};
