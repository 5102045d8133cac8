// One SID voice: a waveform generator and an envelope generator, whose product, shifted by
// the chip model's zero level and DC offset, is what the voice gives the filter.
#pragma once

#include "sound/engines/cycle/cyclesid_envelope.h"
#include "sound/engines/cycle/cyclesid_wave.h"

struct cyclesid_voice_t {
    cyclesid_wave_t wave;
    cyclesid_envelope_t envelope;
    int wave_zero = 0x380;       // the waveform output that gives no signal
    int voice_dc = 0x800 * 0xff; // DC offset of the voice's output stage

    cyclesid_voice_t();

    void set_chip_model(int model);
    void set_sync_source(cyclesid_voice_t *source) { wave.set_sync_source(&source->wave); }
    void reset();

    // The control register reaches both generators.
    void write_control(uint8_t value)
    {
        wave.write_control(value);
        envelope.write_control(value);
    }

    // 20 bits of signal around the DC offset.
    [[gnu::always_inline]] int output() const
    {
        return (static_cast<int>(wave.output()) - wave_zero) * envelope.output() + voice_dc;
    }
};
