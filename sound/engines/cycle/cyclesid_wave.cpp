// The waveform generator of one SID voice: set-up, the control register and the
// multi-cycle step.

#include "sound/engines/cycle/cyclesid_wave.h"

cyclesid_wave_t::cyclesid_wave_t()
{
    set_chip_model(0);
    reset();
}

void cyclesid_wave_t::set_sync_source(cyclesid_wave_t *source)
{
    sync_source = source;
    source->sync_dest = this;
}

void cyclesid_wave_t::set_chip_model(int model)
{
    tables = cyclesid_wavetables(model == 0 ? 0 : 1);
}

// The waveform bits stay as they were.
void cyclesid_wave_t::reset()
{
    accumulator = 0;
    shift_register = 0x7ffff8;
    freq = 0;
    pw = 0;
    test = 0;
    ring_mod = 0;
    sync = 0;
    msb_rising = false;
}

// The test bit holds the accumulator and the noise register at 0; releasing it starts the
// noise register again from its initial value.
void cyclesid_wave_t::write_control(uint8_t value)
{
    waveform = (value >> 4) & 0x0f;
    ring_mod = value & 0x04;
    sync = value & 0x02;

    const uint8_t test_next = value & 0x08;
    if (test_next) {
        accumulator = 0;
        shift_register = 0;
    } else if (test) {
        shift_register = 0x7ffff8;
    }
    test = test_next;
}

// The noise register shifts once for every 0x100000 added to the accumulator; the last,
// partial step shifts only when bit 19 rose within it.
void cyclesid_wave_t::clock(int delta)
{
    if (test || delta <= 0) {
        return;
    }
    const uint32_t previous = accumulator;
    uint64_t delta_accumulator = static_cast<uint64_t>(delta) * freq;
    accumulator = static_cast<uint32_t>((accumulator + delta_accumulator) & 0xffffff);
    msb_rising = !(previous & 0x800000) && (accumulator & 0x800000);

    uint64_t shift_period = 0x100000;
    while (delta_accumulator) {
        if (delta_accumulator < shift_period) {
            shift_period = delta_accumulator;
            const uint32_t before = (accumulator - static_cast<uint32_t>(shift_period)) & 0xffffff;
            if (shift_period <= 0x080000) {
                if ((before & 0x080000) || !(accumulator & 0x080000)) {
                    break;
                }
            } else if ((before & 0x080000) && !(accumulator & 0x080000)) {
                break;
            }
        }
        shift_noise();
        delta_accumulator -= shift_period;
    }
}
