// The envelope generator of one SID voice: the gate, the rate registers and the counting.

#include "sound/engines/cycle/cyclesid_envelope.h"

// Register writes select the state and its rate period, while clock() consumes cycles in batches
// and calls step() each time the rate counter reaches that period. count() moves the level and
// picks the exponential period for the new level. Reset leaves the voice released at level zero.
void cyclesid_envelope_t::reset()
{
    rate_counter = 0;
    exponential_counter = 0;
    envelope_counter = 0;
    attack = 0;
    decay = 0;
    sustain = 0;
    release = 0;
    gate = 0;
    exponential_period = 1;
    hold_zero = true;
    state = RELEASE;
    rate_period = rate_periods[release];
}

void cyclesid_envelope_t::write_control(uint8_t value)
{
    const uint8_t gate_next = value & 0x01;

    // Only a change of the gate bit switches state. The level and the rate counter are kept, so a
    // new attack climbs from the current level.
    if (!gate && gate_next) {
        state = ATTACK;
        rate_period = rate_periods[attack];
        hold_zero = false;
    } else if (gate && !gate_next) {
        state = RELEASE;
        rate_period = rate_periods[release];
    }
    gate = gate_next;
}

void cyclesid_envelope_t::write_attack_decay(uint8_t value)
{
    attack = (value >> 4) & 0x0f;
    decay = value & 0x0f;
    // The new rate applies at once only in the state that uses it; otherwise it waits until that
    // state is entered.
    if (state == ATTACK) {
        rate_period = rate_periods[attack];
    } else if (state == DECAY_SUSTAIN) {
        rate_period = rate_periods[decay];
    }
}

void cyclesid_envelope_t::write_sustain_release(uint8_t value)
{
    sustain = (value >> 4) & 0x0f;
    release = value & 0x0f;
    if (state == RELEASE) {
        rate_period = rate_periods[release];
    }
}

// The envelope counter moves one step in the current state; some values change how many
// rate periods the next steps take, which makes decay and release roughly exponential.
void cyclesid_envelope_t::count()
{
    switch (state) {
    case ATTACK:
        envelope_counter = static_cast<uint8_t>(envelope_counter + 1);
        if (envelope_counter == 0xff) {
            state = DECAY_SUSTAIN;
            rate_period = rate_periods[decay];
            exponential_period = 1;
            return;
        }
        break;
    case DECAY_SUSTAIN:
        // Multiplying by 0x11 repeats the nibble, so sustain 0xa holds at 0xaa. The level never
        // climbs here: raising sustain above it makes it go on falling.
        if (envelope_counter != sustain * 0x11) {
            --envelope_counter;
        }
        break;
    case RELEASE:
        envelope_counter = static_cast<uint8_t>(envelope_counter - 1);
        break;
    default:
        break;
    }

    // Levels not listed keep the period already set, so 0x5c still uses the 2 chosen at 0x5d.
    switch (envelope_counter) {
    case 0xff:
        exponential_period = 1;
        break;
    case 0x5d:
        exponential_period = 2;
        break;
    case 0x36:
        exponential_period = 4;
        break;
    case 0x1a:
        exponential_period = 8;
        break;
    case 0x0e:
        exponential_period = 16;
        break;
    case 0x06:
        exponential_period = 30;
        break;
    case 0x00:
        exponential_period = 1;
        hold_zero = true;
        break;
    default:
        break;
    }
}

void cyclesid_envelope_t::clock(int delta)
{
    int rate_step = rate_period - rate_counter;
    // A counter at or past the period must wrap before it can match. With period 9 and counter 20,
    // -11 + 32767 gives 32756 cycles.
    if (rate_step <= 0) {
        rate_step += 0x7fff;
    }

    while (delta > 0) {
        if (delta < rate_step) {
            rate_counter = static_cast<uint16_t>(rate_counter + delta);
            // The wrap skips zero: 0x8000 becomes 1, which makes the full round 0x7fff cycles, as
            // added above.
            if (rate_counter & 0x8000) {
                rate_counter = (rate_counter + 1) & 0x7fff;
            }
            return;
        }
        rate_counter = 0;
        delta -= rate_step;
        step();
        // Read after step(), because the period may by then belong to another state.
        rate_step = rate_period;
    }
}
