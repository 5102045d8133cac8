// The envelope generator of one SID voice: attack, decay-sustain and release driven by the
// chip's 15-bit rate counter, with the exponential slow-down of decay and release through a
// second counter, and the hold at zero that lasts until the next attack.
#pragma once

#include <cstdint>

struct cyclesid_envelope_t {
    enum { ATTACK = 0, DECAY_SUSTAIN = 1, RELEASE = 2 };

    // Cycles per step by the 4-bit attack, decay or release value.
    static constexpr int rate_periods[16] = {
        9, 32, 63, 95, 149, 220, 267, 313, 392, 977, 1954, 3126, 3907, 11720, 19532, 31251,
    };

    uint16_t rate_counter = 0;      // 15 bits, counts cycles towards the rate period
    int rate_period = 9;
    int exponential_counter = 0;    // counts rate periods towards the exponential period
    int exponential_period = 1;     // 1, 2, 4, 8, 16 or 30
    uint8_t envelope_counter = 0;   // the output
    bool hold_zero = true;          // reached 0 and stays there until the next attack
    uint8_t attack = 0;
    uint8_t decay = 0;
    uint8_t sustain = 0;
    uint8_t release = 0;
    uint8_t gate = 0;               // control bit 0
    int state = RELEASE;

    void reset();

    // Register writes.
    void write_control(uint8_t value);
    void write_attack_decay(uint8_t value);
    void write_sustain_release(uint8_t value);

    uint8_t read_env() const { return envelope_counter; }
    uint8_t output() const { return envelope_counter; }

    // One cycle.
    void clock()
    {
        // The counter is 15 bits wide and skips 0 when it wraps.
        if (++rate_counter & 0x8000) {
            rate_counter = (rate_counter + 1) & 0x7fff;
        }
        if (rate_counter != rate_period) {
            return;
        }
        rate_counter = 0;
        step();
    }

    // Several cycles at once.
    void clock(int delta);

private:
    // One step of the rate counter: the exponential counter, then the envelope counter.
    void step()
    {
        if (state != ATTACK && ++exponential_counter < exponential_period) {
            return;
        }
        exponential_counter = 0;
        if (hold_zero) {
            return;
        }
        count();
    }

    void count();
};
