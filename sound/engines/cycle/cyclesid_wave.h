// The waveform generator of one SID voice: the 24-bit phase accumulator, the 23-bit noise
// shift register, hard sync and ring modulation with the neighbouring voice, the test bit,
// and the waveform selector, whose combinations of two or three waveforms come from the
// chip model's tables. Every operation of a clock step is inline: the chip runs it each cycle.
#pragma once

#include <cstdint>

#include "sound/engines/cycle/cyclesid_wavetables.h"

struct cyclesid_wave_t {
    cyclesid_wave_t *sync_source = nullptr; // the voice before this one, which synchronises it
    cyclesid_wave_t *sync_dest = nullptr;   // the voice after this one
    bool msb_rising = false;                // bit 23 of the accumulator rose in the last step
    uint32_t accumulator = 0;               // 24 bits
    uint32_t shift_register = 0x7ffff8;     // 23 bits
    uint16_t freq = 0;
    uint16_t pw = 0;                        // 12 bits
    uint8_t waveform = 0;                   // control bits 4-7
    uint8_t test = 0;                       // control bit 3, kept as 0x08
    uint8_t ring_mod = 0;                   // control bit 2, kept as 0x04
    uint8_t sync = 0;                       // control bit 1, kept as 0x02
    const cyclesid_wavetables_t *tables = nullptr; // the chip model's combined waveforms

    cyclesid_wave_t();

    void set_sync_source(cyclesid_wave_t *source);
    void set_chip_model(int model);
    void reset();

    // Register writes.
    void write_freq_lo(uint8_t value) { freq = static_cast<uint16_t>((freq & 0xff00) | value); }
    void write_freq_hi(uint8_t value) { freq = static_cast<uint16_t>((value << 8) | (freq & 0xff)); }
    void write_pw_lo(uint8_t value) { pw = static_cast<uint16_t>((pw & 0xf00) | value); }
    void write_pw_hi(uint8_t value) { pw = static_cast<uint16_t>(((value & 0x0f) << 8) | (pw & 0xff)); }
    void write_control(uint8_t value);

    // The top 8 bits of the output, as the chip's OSC3 register shows them.
    uint8_t read_osc() const { return static_cast<uint8_t>(output() >> 4); }

    // One cycle.
    void clock()
    {
        if (test) {
            return;
        }
        const uint32_t previous = accumulator;
        accumulator = (previous + freq) & 0xffffff;
        const uint32_t rising = ~previous & accumulator;
        msb_rising = (rising & 0x800000) != 0;
        if (rising & 0x080000) {
            shift_noise();
        }
    }

    // Several cycles at once.
    void clock(int delta);

    // Hard sync of the next voice, after every step of all three oscillators.
    void synchronize() const
    {
        if (msb_rising && sync_dest->sync && !(sync && sync_source->msb_rising)) {
            sync_dest->accumulator = 0;
        }
    }

    // The 12-bit output.
    [[gnu::always_inline]] unsigned int output() const
    {
        switch (waveform) {
        case 0x1:
            return triangle();
        case 0x2:
            return sawtooth();
        case 0x3:
            return tables->saw_triangle[accumulator >> 12] << 4;
        case 0x4:
            return pulse();
        case 0x5:
            return (tables->pulse_triangle[triangle() >> 1] << 4) & pulse();
        case 0x6:
            return (tables->pulse_saw[accumulator >> 12] << 4) & pulse();
        case 0x7:
            return (tables->pulse_saw_triangle[accumulator >> 12] << 4) & pulse();
        case 0x8:
            return noise();
        default:
            return 0; // nothing selected, or noise with anything else
        }
    }

private:
    void shift_noise()
    {
        const uint32_t bit0 = ((shift_register >> 22) ^ (shift_register >> 17)) & 0x1;
        shift_register = ((shift_register << 1) & 0x7fffff) | bit0;
    }

    unsigned int triangle() const
    {
        uint32_t msb = accumulator;
        if (ring_mod) {
            msb ^= sync_source->accumulator;
        }
        return (((msb & 0x800000) ? ~accumulator : accumulator) >> 11) & 0xfff;
    }

    unsigned int sawtooth() const { return accumulator >> 12; }

    unsigned int pulse() const
    {
        return (0u - static_cast<unsigned int>((test != 0) | ((accumulator >> 12) >= pw))) & 0xfff;
    }

    // Shift register bits 22, 20, 16, 13, 11, 7, 4 and 2 are output bits 11 down to 4.
    unsigned int noise() const
    {
        const uint32_t s = shift_register;
        return ((s & 0x400000) >> 11) | ((s & 0x100000) >> 10) | ((s & 0x010000) >> 7)
               | ((s & 0x002000) >> 5) | ((s & 0x000800) >> 4) | ((s & 0x000080) >> 1)
               | ((s & 0x000010) << 1) | ((s & 0x000004) << 2);
    }
};
