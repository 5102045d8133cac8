// The SID's analogue filter as a two-integrator state-variable loop in integer arithmetic:
// low-, band- and high-pass outputs, the cutoff register read through the chip model's
// measured cutoff curve, resonance, the routing of the voices and the external input, and
// the mixer with its DC level and the master volume.
#pragma once

#include <cstdint>

// A control point of a cutoff curve: register value and cutoff frequency in Hz.
struct cyclesid_point_t {
    int x;
    int y;
};

// Draws a cubic spline through the points (the first and the last given twice) by forward
// differences with step 1, storing trunc(y), negative values as 0, at table[trunc(x)];
// x must stay below size.
void cyclesid_interpolate_spline(const cyclesid_point_t *points, int count, int *table, int size);

struct cyclesid_filter_t {
    bool enabled = true;
    uint16_t fc = 0;          // 11 bits: FC LO bits 0-2, FC HI bits 3-10
    uint8_t res = 0;          // resonance, 4 bits
    uint8_t filt = 0;         // routing: voice 1, 2, 3, external input
    uint8_t voice3off = 0;    // MODE/VOL bit 7, kept as 0x80
    uint8_t hp_bp_lp = 0;     // mode: bit 0 low-pass, 1 band-pass, 2 high-pass
    uint8_t vol = 0;
    int mixer_dc = -454;      // added before the volume

    int vhp = 0;              // high-pass, band-pass and low-pass states
    int vbp = 0;
    int vlp = 0;
    int vnf = 0;              // the sum that bypasses the filter

    int w0 = 0;               // 2 pi f0 in units of 2^-20 per cycle
    int w0_ceil_1 = 0;        // w0 capped for single cycles
    int w0_ceil_dt = 0;       // w0 capped for steps of several cycles
    int q_1024_div = 0;       // 1024 / Q
    int voice3_mask = ~0;     // 0 while voice 3 off mutes voice 3

    int f0_6581[2048];        // cutoff in Hz by register value
    int f0_8580[2048];
    const int *f0 = f0_6581;  // of the current model
    const cyclesid_point_t *f0_points = nullptr;
    int f0_count = 0;

    cyclesid_filter_t();

    void enable(bool enable) { enabled = enable; }
    void set_chip_model(int model);
    void reset();

    // Register writes.
    void write_fc_lo(uint8_t value);
    void write_fc_hi(uint8_t value);
    void write_res_filt(uint8_t value);
    void write_mode_vol(uint8_t value);

    // One cycle.
    void clock(int voice1, int voice2, int voice3, int ext_in)
    {
        int vi = input(voice1, voice2, voice3, ext_in);
        if (!enabled) {
            return;
        }
        const int dvbp = static_cast<int>((static_cast<int64_t>(w0_ceil_1) * vhp) >> 20);
        const int dvlp = static_cast<int>((static_cast<int64_t>(w0_ceil_1) * vbp) >> 20);
        vbp -= dvbp;
        vlp -= dvlp;
        vhp = static_cast<int>((static_cast<int64_t>(vbp) * q_1024_div) >> 10) - vlp - vi;
    }

    // Several cycles, in steps of at most 8.
    void clock(int delta, int voice1, int voice2, int voice3, int ext_in)
    {
        int vi = input(voice1, voice2, voice3, ext_in);
        if (!enabled) {
            return;
        }
        int step = 8;
        while (delta > 0) {
            if (delta < step) {
                step = delta;
            }
            const int64_t w0_step = (static_cast<int64_t>(w0_ceil_dt) * step) >> 6;
            const int dvbp = static_cast<int>((w0_step * vhp) >> 14);
            const int dvlp = static_cast<int>((w0_step * vbp) >> 14);
            vbp -= dvbp;
            vlp -= dvlp;
            vhp = static_cast<int>((static_cast<int64_t>(vbp) * q_1024_div) >> 10) - vlp - vi;
            delta -= step;
        }
    }

    // The mixer: the unfiltered sum and the selected filter outputs, times the volume.
    int output() const
    {
        if (!enabled) {
            return (vnf + mixer_dc) * vol;
        }
        int vf = 0;
        if (hp_bp_lp & 0x1) {
            vf += vlp;
        }
        if (hp_bp_lp & 0x2) {
            vf += vbp;
        }
        if (hp_bp_lp & 0x4) {
            vf += vhp;
        }
        return (vnf + vf + mixer_dc) * vol;
    }

private:
    // Scales the sources and splits them into the filter's input (the result) and the
    // unfiltered sum. Voice 3 off mutes voice 3 only where it does not go through the filter.
    int input(int voice1, int voice2, int voice3, int ext_in)
    {
        voice1 >>= 7;
        voice2 >>= 7;
        voice3 = (voice3 >> 7) & voice3_mask;
        ext_in >>= 7;

        if (!enabled) {
            vnf = voice1 + voice2 + voice3 + ext_in;
            vhp = vbp = vlp = 0;
            return 0;
        }
        int vi = 0;
        vnf = 0;
        (filt & 0x1 ? vi : vnf) += voice1;
        (filt & 0x2 ? vi : vnf) += voice2;
        (filt & 0x4 ? vi : vnf) += voice3;
        (filt & 0x8 ? vi : vnf) += ext_in;
        return vi;
    }

    void set_voice3_mask() { voice3_mask = (voice3off && !(filt & 0x04)) ? 0 : ~0; }

    void set_w0();
    void set_q();
};
