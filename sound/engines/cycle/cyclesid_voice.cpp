// One SID voice: the chip model's levels and reset.

#include "sound/engines/cycle/cyclesid_voice.h"

cyclesid_voice_t::cyclesid_voice_t()
{
    set_chip_model(0);
}

void cyclesid_voice_t::set_chip_model(int model)
{
    wave.set_chip_model(model);
    if (model == 0) {
        wave_zero = 0x380;
        voice_dc = 0x800 * 0xff;
    } else {
        wave_zero = 0x800;
        voice_dc = 0;
    }
}

void cyclesid_voice_t::reset()
{
    wave.reset();
    envelope.reset();
}
