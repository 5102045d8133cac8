// The fast SID engine. Known gaps: the filter is a crude floating-point one per voice, OSC3
// is read from the waveform tables and barely moves between samples, and the combined
// waveforms come from our model of the chips' shared output lines, the one the cycle-based
// engine plays (cyclesid_wavetables.h).
#include "sound/fastsid/fastsid.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/lib.h"
#include "framework/resources.h"
#include "sound/engines/cycle/cyclesid_wavetables.h"
#include "sound/sid/sid.h"
#include "sound/sid/sid_engine.h"
#include "sound/sound_machine.h"

// Turns the 32 register bytes into 16-bit samples. Stores change the register copy and set update
// flags; the next block calculation derives phase steps, table pointers, envelope rates and filter
// coefficients from it, so writes made between two blocks take effect together at the start of the
// second. For each sample the three phases move first, with noise clocking and hard sync, then
// each envelope scales its voice's table value, and the results pass the filter into the mix. Init
// must follow open before samples are calculated, since it builds the tables and sets the voices'
// pointers.
struct fastsid_state_s;

namespace {

// With bits 3 to 22 set, this start value gives the output 0xfe << 7 = 0x7f00. It must not be
// zero: a register of zeros feeds back zeros for good.
constexpr uint32_t NSEED = 0x7ffff8;
// ATTACK is 0, so a zeroed voice starts in it, and the state dump indexes "ADSRI" with these
// values; keep both in step when changing them.
constexpr int ATTACK = 0, DECAY = 1, SUSTAIN = 2, RELEASE = 3, IDLE = 4;

// Envelope times in ms for the 16 rate values (half the chip's attack times: the envelope
// runs over 31 bits).
const int adrtable[16] = { 1, 4, 8, 12, 19, 28, 34, 40, 50, 125, 250, 400, 500, 1500, 2500, 4000 };
// The decay and release curve: the step halves below each of these levels.
const uint32_t exptable[6] = { 0x30000000, 0x1c000000, 0x0e000000, 0x08000000, 0x04000000, 0 };

struct voice_t {
    fastsid_state_s *s;
    // The voices form a ring: voice 0 has voice 2 before it and voice 1 after it. Ring modulation
    // reads the phase of vprev.
    voice_t *vprev, *vnext;
    int nr;                 // 0, 1, 2
    uint32_t f;             // phase
    uint32_t fs;            // phase step
    uint8_t noise;          // noise alone is selected
    uint32_t adsr;          // envelope, 31 bits
    // Positive in attack, negative in decay and release, 0 in sustain and idle.
    int32_t adsrs;          // its step per sample
    uint32_t adsrz;         // the phase ends below this
    // update asks setup_voice to derive the voice again; gateflip records that the gate bit
    // changed since the last set-up, even if it has changed back by then.
    uint8_t sync, filter, update, gateflip;
    uint8_t adsrm;          // envelope phase
    uint8_t attack, decay, sustain, release;
    uint8_t *d;             // this voice's 7 register bytes
    uint32_t rv;            // noise register
    const uint16_t *wt;     // wave table
    uint32_t wtpf;          // wave offset
    int wtl;                // wave shift
    // wtr[0] is never written and stays 0 from the zeroed allocation; wtr[1] is 0x7fff under ring
    // modulation, which inverts the 15-bit wave value.
    uint16_t wtr[2];        // ring values, by the previous voice's phase bit 31
    int8_t filtIO;
    float filtLow, filtRef;
};

} // namespace

struct fastsid_state_s {
    voice_t v[3];
    uint8_t d[32];
    uint8_t has3;           // voice 3 audible
    uint8_t vol;
    uint8_t update;         // filter set-up due
    uint8_t laststore;      // the bus value, decaying
    uint8_t laststorebit;
    CLOCK laststoreclk;
    int newsid;             // 8580 tables
    uint32_t speed1;        // phase step factor
    uint32_t adrs[16];
    // The envelope level held for each sustain value.
    uint32_t sz[16];
    int emulatefilter;
    float filterDy, filterResDy;
    uint8_t filterType, filterCurType;
    uint16_t filterValue;

    // Tables built by init.
    uint16_t zero[8192];
    uint16_t triangle[4096], saw[4096], st[4096];
    // Twice 4096 entries, so that a window of 4096 can start anywhere from entry 1 to entry 4096,
    // as the pulse width moves it.
    uint16_t pulse[8192], pt[8192], ps[8192], pst[8192];
    float lowPassParam[2048], bandPassParam[2048], resonanceParam[16];
    int8_t ampMod1x8[256];
};

typedef fastsid_state_s fastsid_state_t;

struct sound_s {
    fastsid_state_t sid;
};

namespace {

uint8_t noiseLSB[256], noiseMID[256], noiseMSB[256];
bool noise_tables_built = false;

// Spreads the noise register's bits 22, 20, 16, 13, 11, 7, 4 and 2 over output bits 7 to 0, with
// one table for each byte of the register. The tables depend on no setting, so all engine
// instances share them.
void build_noise_tables(void)
{
    for (int i = 0; i < 256; i++) {
        noiseLSB[i] = static_cast<uint8_t>(((i >> (7 - 2)) & 0x04) | ((i >> (4 - 1)) & 0x02) | ((i >> (2 - 0)) & 0x01));
        noiseMID[i] = static_cast<uint8_t>(((i >> (13 - 8 - 4)) & 0x10) | ((i << (3 - (11 - 8))) & 0x08));
        noiseMSB[i] = static_cast<uint8_t>(((i << (7 - (22 - 16))) & 0x80) | ((i << (6 - (20 - 16))) & 0x40)
                                           | ((i << (5 - (16 - 16))) & 0x20));
    }
    noise_tables_built = true;
}

// Clocks the 23-bit noise register n times at once. Each single clock would shift in bit 22 xor
// bit 17; here the n feedback bits are taken together, which works for n up to 18 because none of
// them depends on a bit shifted in during the same call. Bits above 22 pile up but are never read.
inline uint32_t nshift(uint32_t v, uint32_t n)
{
    if (n == 0) {
        return v;
    }
    return (v << n) | (((v >> (23 - n)) ^ (v >> (18 - n))) & ((1u << n) - 1));
}

inline uint16_t nvalue(uint32_t v)
{
    return static_cast<uint16_t>((noiseLSB[v & 0xff] | noiseMID[(v >> 8) & 0xff] | noiseMSB[(v >> 16) & 0xff]) << 7);
}

// Limits the value first because converting a float outside int's range is undefined. The
// narrowing then keeps the low eight bits, so 130 becomes -126.
inline int8_t to_byte(float f)
{
    const int i = f > 1e6f ? 1000000 : f < -1e6f ? -1000000 : static_cast<int>(f);
    return static_cast<int8_t>(i);
}

// Enters an envelope phase, setting the step and the limit at which trigger_adsr is called next.
// The phase stored may differ from the one asked for: decay at or below the sustain level becomes
// sustain, sustain above it becomes decay, and release at 0 becomes idle. The decay and sustain
// tests exclude each other, so the recursion ends.
void set_adsr(voice_t *pv, uint8_t fm)
{
    fastsid_state_t *s = pv->s;
    int i;
    switch (fm) {
        case ATTACK:
            pv->adsrs = static_cast<int32_t>(s->adrs[pv->attack]);
            pv->adsrz = 0;
            break;
        case DECAY:
            if (pv->adsr <= s->sz[pv->sustain]) {
                set_adsr(pv, SUSTAIN);
                return;
            }
            // Finds the curve segment. The last entry is 0, which no unsigned level is below, so i
            // stops at 5 at the latest. A level of 0x20000000 gives i = 1: half the step, down to
            // 0x1c000000.
            for (i = 0; pv->adsr < exptable[i]; i++) {
            }
            // The negation comes before the shift, and shifting a negative number rounds away from
            // zero, so a nonzero rate never shrinks to a step of 0 and stalls.
            pv->adsrs = -static_cast<int32_t>(s->adrs[pv->decay]) >> i;
            // Stops at whichever comes first on the way down, the sustain level or the end of this
            // curve segment.
            pv->adsrz = s->sz[pv->sustain] > exptable[i] ? s->sz[pv->sustain] : exptable[i];
            break;
        case SUSTAIN:
            if (pv->adsr > s->sz[pv->sustain]) {
                set_adsr(pv, DECAY);
                return;
            }
            pv->adsrs = 0;
            pv->adsrz = 0;
            break;
        case RELEASE:
            if (pv->adsr == 0) {
                set_adsr(pv, IDLE);
                return;
            }
            for (i = 0; pv->adsr < exptable[i]; i++) {
            }
            pv->adsrs = -static_cast<int32_t>(s->adrs[pv->release]) >> i;
            pv->adsrz = exptable[i];
            break;
        default:  // IDLE
            pv->adsrs = 0;
            pv->adsrz = 0;
            break;
    }
    pv->adsrm = fm;
}

// The envelope dropped below its phase's limit.
void trigger_adsr(voice_t *pv)
{
    switch (pv->adsrm) {
        case ATTACK:
            // The attack step went past 31 bits, which the caller's signed comparison sees as a
            // negative level; pin it to the peak before decaying.
            pv->adsr = 0x7fffffff;
            set_adsr(pv, DECAY);
            break;
        case DECAY:
        case RELEASE:
            // A step below zero wrapped round to a huge unsigned value. Set to 0, the level lets
            // set_adsr move on to sustain or idle.
            if (pv->adsr >= 0x80000000u) {
                pv->adsr = 0;
            }
            // Entering the same phase again picks the next curve segment, or leaves the phase when
            // its end is reached.
            set_adsr(pv, pv->adsrm);
            break;
        default:
            break;
    }
}

void setup_filter(fastsid_state_t *s)
{
    // Bit 7 of 0x18 silences voice 3 only while the voice is not routed through the filter.
    s->has3 = ((s->d[0x18] & 0x80) && !(s->d[0x17] & 0x04)) ? 0 : 1;
    s->vol = s->d[0x18] & 0x0f;
    if (s->emulatefilter) {
        s->v[0].filter = s->d[0x17] & 0x01 ? 1 : 0;
        s->v[1].filter = s->d[0x17] & 0x02 ? 1 : 0;
        s->v[2].filter = s->d[0x17] & 0x04 ? 1 : 0;
        s->filterType = s->d[0x18] & 0x70;
        // The filter memories mean something else under another type, so a change starts them from
        // zero; rewriting the same type leaves them running.
        if (s->filterType != s->filterCurType) {
            s->filterCurType = s->filterType;
            for (voice_t &v : s->v) {
                v.filtLow = 0;
                v.filtRef = 0;
            }
        }
        // Eleven bits, 0 to 2047, matching the size of the coefficient tables: 0x05 in the low
        // register and 0x40 in the high one give 0x205 = 517.
        s->filterValue = static_cast<uint16_t>((s->d[0x15] & 0x07) | (s->d[0x16] << 3));
        s->filterDy = s->filterType == 0x20 ? s->bandPassParam[s->filterValue] : s->lowPassParam[s->filterValue];
        s->filterResDy = s->resonanceParam[s->d[0x17] >> 4] - s->filterDy;
        if (s->filterResDy < 1.0f) {
            s->filterResDy = 1.0f;
        }
    } else {
        for (voice_t &v : s->v) {
            v.filter = 0;
        }
    }
    s->update = 0;
}

// Derives a voice from its seven registers if one was stored since the last call. The phase,
// envelope level and noise register carry on, except where the test bit or a noise combination
// overrides them.
void setup_voice(voice_t *pv)
{
    fastsid_state_t *s = pv->s;
    const uint8_t *d = pv->d;
    if (!pv->update) {
        return;
    }
    pv->attack = d[5] >> 4;
    pv->decay = d[5] & 0x0f;
    pv->sustain = d[6] >> 4;
    pv->release = d[6] & 0x0f;
    pv->sync = d[4] & 0x02 ? 1 : 0;
    pv->fs = s->speed1 * static_cast<uint32_t>(d[0] | (d[1] << 8));
    // The test bit holds the phase at 0 and reloads the noise register. The step returns with the
    // first set-up after the bit is cleared, as the line above computes it anew each time.
    if (d[4] & 0x08) {
        pv->fs = 0;
        pv->f = 0;
        pv->rv = NSEED;
    }
    pv->noise = 0;
    // A shift of 20 leaves the phase's top 12 bits as the index, 0 to 4095.
    pv->wtl = 20;
    pv->wtpf = 0;
    pv->wtr[1] = 0;
    const uint32_t pw = static_cast<uint32_t>((d[2] | (d[3] << 8)) & 0x0fff);
    // Moves the window over the pulse table so that entry 4096, the first high one, falls on the
    // pulse width. With pw = 0x800, index 0x7ff reads entry 4095 (low) and index 0x800 reads entry
    // 4096 (high). With pw = 0 the output is high throughout.
    const uint32_t pulse_from = 4096 - pw;
    // Noise selected with another waveform empties the noise register, even if the test bit has
    // just reloaded it. Noise alone then stays silent until a set-up with the test bit and without
    // such a combination.
    if (d[4] >= 0x90) {
        pv->rv = 0;
        pv->wt = s->zero;
        pv->wtl = 31;
    } else {
        switch (d[4] >> 4) {
            case 0:
                pv->wt = s->zero;
                pv->wtl = 31;
                break;
            case 1:
                pv->wt = s->triangle;
                if (d[4] & 0x04) {
                    pv->wtr[1] = 0x7fff;
                }
                break;
            case 2:
                pv->wt = s->saw;
                break;
            case 3:
                pv->wt = s->st;
                if (d[4] & 0x04) {
                    pv->wtr[1] = 0x7fff;
                }
                break;
            case 4:
                // Under the test bit the phase rests at 0, and the fixed window makes the output
                // high whatever the pulse width.
                pv->wt = (d[4] & 0x08) ? &s->pulse[4096] : &s->pulse[pulse_from];
                break;
            case 5:
                pv->wt = &s->pt[pulse_from];
                pv->wtpf = pulse_from << 20;
                if (d[4] & 0x04) {
                    pv->wtr[1] = 0x7fff;
                }
                break;
            case 6:
                pv->wt = &s->ps[pulse_from];
                pv->wtpf = pulse_from << 20;
                break;
            case 7:
                pv->wt = &s->pst[pulse_from];
                pv->wtpf = pulse_from << 20;
                if ((d[4] & 0x04) && s->newsid) {
                    pv->wtr[1] = 0x7fff;
                }
                break;
            default:  // 8: noise
                pv->noise = 1;
                // There is no table for noise, so wave_value has to test the noise flag before it
                // touches wt.
                pv->wt = nullptr;
                pv->wtl = 0;
                break;
        }
    }
    // With the gate on, a running envelope keeps its phase but takes up new rates, unless gateflip
    // shows the gate went off and on between two set-ups, which restarts the attack. The attack
    // climbs from the present level, not from 0.
    switch (pv->adsrm) {
        case ATTACK:
        case DECAY:
        case SUSTAIN:
            if (d[4] & 0x01) {
                set_adsr(pv, pv->gateflip ? ATTACK : pv->adsrm);
            } else {
                set_adsr(pv, RELEASE);
            }
            break;
        default:  // RELEASE, IDLE
            set_adsr(pv, (d[4] & 0x01) ? ATTACK : pv->adsrm);
            break;
    }
    pv->update = 0;
    pv->gateflip = 0;
}

// Fills the tables that depend on the sample rate, the filter setting and the chip model;
// emulatefilter and newsid must be set before the call.
void build_tables(fastsid_state_t *s, int speed)
{
    const double rate_scale = 44100.0 / speed;
    for (int i = 0; i < 2048; i++) {
        // Grows exponentially with the cutoff value and is limited to 0.01 to 1. At 44100 Hz it
        // starts near 0.067 and reaches 1 at about i = 1382.
        double h = (std::exp(std::log(400.0) * i / 2048.0) / 60.0 + 0.05) * rate_scale;
        h = h < 0.01 ? 0.01 : h > 1.0 ? 1.0 : h;
        s->lowPassParam[i] = static_cast<float>(h);
        s->bandPassParam[i] = static_cast<float>((0.002 + i * (0.22 - 0.002) / 2048.0) * rate_scale);
    }
    for (int i = 0; i < 16; i++) {
        s->resonanceParam[i] = static_cast<float>(2.0 - i / 15.0);
    }
    for (int i = 0; i < 256; i++) {
        // Turns the top eight bits of a voice into a signed sample. With filters on the range
        // shrinks to -89 to 88, which leaves room in a signed byte for the filter's peaks.
        s->ampMod1x8[i] = static_cast<int8_t>(s->emulatefilter ? static_cast<int>((i - 128) * 0.7) : i - 128);
    }

    // The sawtooth+triangle of the 6581 for every model; the pulse combinations of the 8580
    // with its tables, else the 6581's pulse+triangle alone.
    const cyclesid_wavetables_t *chip6581 = cyclesid_wavetables(0);
    const cyclesid_wavetables_t *chip8580 = cyclesid_wavetables(1);
    const uint8_t *st = chip6581->saw_triangle;
    const uint8_t *pt8580 = chip8580->pulse_triangle;
    const uint8_t *ps8580 = chip8580->pulse_saw;
    const uint8_t *pst8580 = chip8580->pulse_saw_triangle;
    const uint8_t *pt6581 = chip6581->pulse_triangle;
    // The pulse+triangle tables go by the triangle value; here they go by the phase.
    auto pt_by_phase = [](const uint8_t *table, int i) {
        // Folds the falling half back onto the rising one: phase 0x800 reads entry 0x7ff and phase
        // 0xfff reads entry 0.
        return table[(i & 0x800 ? ~i : i) & 0x7ff];
    };
    std::memset(s->zero, 0, sizeof s->zero);
    for (int i = 0; i < 4096; i++) {
        // Climbs from 0 to 0x7ff0 at index 2047, then falls from 0x7fff at 2048 to 0x000f; like
        // the other waves it stays within 15 bits.
        s->triangle[i] = static_cast<uint16_t>(i < 2048 ? i << 4 : 0xffff - (i << 4));
        s->saw[i] = static_cast<uint16_t>(i << 3);
        s->st[i] = static_cast<uint16_t>(st[i] << 7);
        s->pulse[i] = 0;
        s->pulse[i + 4096] = 0x7fff;
        s->pt[i] = s->ps[i] = s->pst[i] = 0;
        if (s->newsid) {
            s->pt[i + 4096] = static_cast<uint16_t>(pt_by_phase(pt8580, i) << 7);
            s->ps[i + 4096] = static_cast<uint16_t>(ps8580[i] << 7);
            s->pst[i + 4096] = static_cast<uint16_t>(pst8580[i] << 7);
        } else {
            // A table of 512 samples, each the peak of its eight phases.
            uint8_t peak = 0;
            for (int k = i & ~7; k < (i & ~7) + 8; k++) {
                const uint8_t v = pt_by_phase(pt6581, k);
                peak = v > peak ? v : peak;
            }
            s->pt[i + 4096] = static_cast<uint16_t>(peak << 7);
            s->ps[i + 4096] = 0;
            s->pst[i + 4096] = 0;
        }
    }
}

// The waveform value of a voice at phase f (with its noise register).
inline uint16_t wave_value(const voice_t *pv, uint32_t f, uint32_t rv)
{
    // The register is stored as it was at the start of the phase cycle, and the phase's top four
    // bits tell how many of the cycle's 16 clocks have passed since.
    if (pv->noise) {
        return nvalue(nshift(rv, f >> 28));
    }
    return static_cast<uint16_t>(pv->wt[(f + pv->wtpf) >> pv->wtl] ^ pv->wtr[pv->vprev->f >> 31]);
}

// ---- The record's slots -------------------------------------------------------------------

sound_t *fastsid_open(uint8_t *sidstate)
{
    // The zeroed record matters: envelope levels, wtr[0] and the current filter type are never
    // given a first value elsewhere.
    auto *psid = static_cast<sound_t *>(lib_calloc(1, sizeof(sound_t)));
    std::memcpy(psid->sid.d, sidstate, 32);
    return psid;
}

int fastsid_init(sound_t *psid, int speed, int cycles_per_sec)
{
    fastsid_state_t *s = &psid->sid;
    int filters = 0;
    int model = 0;
    if (speed <= 0 || resources_get_int("SidFilters", &filters) < 0 || resources_get_int("SidModel", &model) < 0) {
        return 0;
    }
    if (!noise_tables_built) {
        build_noise_tables();
    }
    // The chip's 24-bit accumulator sits in the upper bits of the 32-bit phase, hence the shift by
    // 8. At 985248 cycles and 44100 samples per second this is 5719, so a frequency register of
    // 0x1000 steps the phase by 23425024, about 240 Hz.
    s->speed1 = static_cast<uint32_t>((static_cast<uint64_t>(cycles_per_sec & 0xffffff) << 8) / static_cast<uint32_t>(speed));
    for (int i = 0; i < 16; i++) {
        // With speed1 = 5719, rate 0 steps by 22876000 and climbs the 31 bits in about 94 samples,
        // some 2.1 ms at 44100 Hz.
        s->adrs[i] = 500 * 8 * s->speed1 / static_cast<uint32_t>(adrtable[i]);
        // Value 15 gives 0x7ffffff8, just under the attack's peak, so no sustain level lies above
        // what the envelope can reach.
        s->sz[i] = 0x8888888u * static_cast<uint32_t>(i);
    }
    s->update = 1;
    s->emulatefilter = filters;
    s->newsid = model == SID_MODEL_8580 || model == SID_MODEL_8580D || model == SID_MODEL_DTV;
    build_tables(s, speed);
    // Needs the coefficient tables, so it comes after build_tables.
    setup_filter(s);
    for (int i = 0; i < 3; i++) {
        voice_t *pv = &s->v[i];
        pv->nr = i;
        pv->d = s->d + i * 7;
        pv->s = s;
        pv->rv = NSEED;
        pv->filtLow = 0;
        pv->filtRef = 0;
        pv->filtIO = 0;
        pv->update = 1;
        pv->vprev = &s->v[(i + 2) % 3];
        pv->vnext = &s->v[(i + 1) % 3];
        setup_voice(pv);
    }
    return 1;
}

void fastsid_close(sound_t *psid)
{
    lib_free(psid);
}

void fastsid_store(sound_t *psid, uint16_t addr, uint8_t byte)
{
    fastsid_state_t *s = &psid->sid;
    addr &= 0x1f;
    if (addr <= 0x14) {
        voice_t *pv = &s->v[addr / 7];
        // Compares with the old register value, so this must run before the byte is stored below.
        if (addr % 7 == 4 && ((s->d[addr] ^ byte) & 0x01)) {
            pv->gateflip = 1;
        }
        pv->update = 1;
    } else {
        s->update = 1;
    }
    s->d[addr] = byte;
    s->laststore = byte;
    s->laststorebit = 8;
    s->laststoreclk = sound_machine_clk();
}

uint8_t fastsid_read(sound_t *psid, uint16_t addr)
{
    fastsid_state_t *s = &psid->sid;
    addr &= 0x1f;
    switch (addr) {
        case 0x19:
        case 0x1a:
            return 0xff;
        case 0x1b: {
            const voice_t *pv = &s->v[2];
            const uint32_t offset = static_cast<uint32_t>(sound_sample_position()) * pv->fs & 0xffff;
            const uint32_t f = pv->f + offset;
            uint32_t rv = pv->rv;
            // The phase wrapped within the sample, so the noise is a full 16 clocks further on.
            // This works on copies; reading leaves the voice as it is.
            if (pv->noise && f < pv->f) {
                rv = nshift(rv, 16);
            }
            return static_cast<uint8_t>(wave_value(pv, f, rv) >> 7);
        }
        case 0x1c:
            return static_cast<uint8_t>(s->v[2].adsr >> 23);
        default: {
            const CLOCK now = sound_machine_clk();
            // The value last stored loses one bit every 13 cycles, from bit 0 upwards: 0xff reads
            // as 0xfe after 14 cycles and 0xfc after 27. The progress is kept, so later reads
            // carry on from here.
            while (s->laststorebit && s->laststoreclk + 13 < now) {
                s->laststoreclk += 13;
                s->laststore = static_cast<uint8_t>(s->laststore & (0xfeff >> s->laststorebit));
                s->laststorebit--;
            }
            return s->laststore;
        }
    }
}

void fastsid_reset(sound_t *psid, CLOCK cpu_clk)
{
    for (uint16_t addr = 0; addr < 32; addr++) {
        fastsid_store(psid, addr, 0);
    }
    // The stores above stamped the sound clock; the caller's clock replaces it.
    psid->sid.laststoreclk = cpu_clk;
}

int fastsid_calculate_samples(sound_t *psid, int16_t *pbuf, int nr, int interleave, int *)
{
    fastsid_state_t *s = &psid->sid;
    if (s->update) {
        setup_filter(s);
    }
    for (voice_t &v : s->v) {
        setup_voice(&v);
    }
    voice_t *v0 = &s->v[0], *v1 = &s->v[1], *v2 = &s->v[2];
    for (int i = 0; i < nr; i++) {
        // 1. Phases; a wrap clocks the noise and marks the next voice for hard sync.
        uint32_t old = v0->f;
        v0->f += v0->fs;
        // All three sync flags are taken from the advanced phases before any phase is reset, so a
        // voice that is itself synced in this sample still syncs the next one.
        const bool sync1 = v0->f < old && v1->sync;
        if (v0->f < old) {
            v0->rv = nshift(v0->rv, 16);
        }
        old = v1->f;
        v1->f += v1->fs;
        const bool sync2 = v1->f < old && v2->sync;
        if (v1->f < old) {
            v1->rv = nshift(v1->rv, 16);
        }
        old = v2->f;
        v2->f += v2->fs;
        const bool sync0 = v2->f < old && v0->sync;
        if (v2->f < old) {
            v2->rv = nshift(v2->rv, 16);
        }
        if (sync0) {
            // The noise clocks already passed in the cut-short cycle must go into the register
            // before the phase that counts them is cleared.
            v0->rv = nshift(v0->rv, v0->f >> 28);
            v0->f = 0;
        }
        if (sync2) {
            v2->rv = nshift(v2->rv, v2->f >> 28);
            v2->f = 0;
        }
        if (sync1) {
            v1->rv = nshift(v1->rv, v1->f >> 28);
            v1->f = 0;
        }

        // 2.-4. Envelopes, waveforms, voice outputs.
        uint32_t o[3];
        for (int k = 0; k < 3; k++) {
            voice_t *pv = &s->v[k];
            pv->adsr += static_cast<uint32_t>(pv->adsrs);
            // Compared as signed numbers, so one test catches an attack that ran past 0x7fffffff,
            // a fall below zero and a level under the segment's limit.
            if (static_cast<int32_t>(pv->adsr) < static_cast<int32_t>(pv->adsrz)) {
                trigger_adsr(pv);
            }
            const uint32_t env = pv->adsr >> 16;
            o[k] = env > 0 ? env * wave_value(pv, pv->f, pv->rv) : 0;
        }
        // Only the output is dropped; voice 3's phase and envelope have already moved on, so its
        // readable registers keep changing.
        if (!s->has3) {
            o[2] = 0;
        }

        // 5. The filter, per voice.
        if (s->emulatefilter) {
            for (int k = 0; k < 3; k++) {
                voice_t *pv = &s->v[k];
                // Voices that bypass the filter are scaled too, which keeps them level with the
                // filtered ones.
                pv->filtIO = s->ampMod1x8[o[k] >> 22];
                if (pv->filter) {
                    switch (s->filterType) {
                        // Routed to the filter with no type selected, a voice is silent.
                        case 0:
                            pv->filtIO = 0;
                            break;
                        case 0x20:
                            pv->filtLow += pv->filtRef * s->filterDy;
                            pv->filtRef += pv->filtIO - pv->filtLow - pv->filtRef * s->filterResDy * s->filterDy;
                            pv->filtIO = to_byte(pv->filtRef - pv->filtLow / 4);
                            break;
                        case 0x40: {
                            pv->filtLow += static_cast<float>(pv->filtRef * s->filterDy * 0.1);
                            pv->filtRef += pv->filtIO - pv->filtLow - pv->filtRef * s->filterResDy * s->filterDy;
                            const float t = pv->filtRef - static_cast<float>(pv->filtIO / 8);
                            pv->filtIO = static_cast<int8_t>(t < -128 ? -128 : t > 127 ? 127 : static_cast<int>(t));
                            break;
                        }
                        default: {
                            // The low output moves by the previous sample's filtRef, and filtRef
                            // then uses the new low output; swapping the two lines changes the
                            // filter's response.
                            pv->filtLow += pv->filtRef * s->filterDy;
                            pv->filtRef += s->filterDy * (pv->filtIO - pv->filtLow - pv->filtRef * s->filterResDy);
                            const uint8_t type = s->filterType;
                            if (type == 0x10 || type == 0x30) {
                                pv->filtIO = to_byte(pv->filtLow);
                            } else if (type == 0x50 || type == 0x70) {
                                pv->filtIO = to_byte(pv->filtIO - (static_cast<int>(pv->filtIO - pv->filtLow) >> 1));
                            } else if (type == 0x60) {
                                pv->filtIO = to_byte(pv->filtIO - pv->filtLow);
                            } else {
                                pv->filtIO = 0;
                            }
                            break;
                        }
                    }
                }
                // Returns the signed sample to the 30-bit scale of the unfiltered path, with 0 at
                // the middle, 0x80 << 22.
                o[k] = static_cast<uint32_t>(pv->filtIO + 0x80) << 22;
            }
        }

        // 6. The mix, clipped to 16 bits.
        const int64_t mix = static_cast<int64_t>(s->vol)
                            * ((static_cast<int64_t>(o[0]) + o[1] + o[2]) >> 20) - static_cast<int64_t>(s->vol) * 0x600;
        // Subtracting 0x600 centres the sum of three voices, 0 to 3071, so full volume spans
        // -23040 to 23025. Silent voices sit off centre, so with them a change of volume alone
        // moves the output.
        pbuf[static_cast<size_t>(i) * static_cast<size_t>(interleave)]
            = static_cast<int16_t>(mix > 32767 ? 32767 : mix < -32768 ? -32768 : mix);
    }
    return nr;
}

void fastsid_prevent_clk_overflow(sound_t *psid, CLOCK sub)
{
    // Moves the store time back along with the machine clock, so the age of the bus value stays
    // right.
    psid->sid.laststoreclk -= sub;
}

void fastsid_state_read(sound_t *, sid_snapshot_state_t *)
{
}

void fastsid_state_write(sound_t *, sid_snapshot_state_t *)
{
}

} // namespace

char *fastsid_dump_state(sound_t *psid)
{
    // Phase steps and envelopes are those of the last calculation, while the waveform digit and
    // pulse width come straight from the registers and may be newer.
    const fastsid_state_t *s = &psid->sid;
    std::string text;
    char line[160];
    std::snprintf(line, sizeof line, "#SID: clk=%ld v=%d s3=%d\n", static_cast<long>(sound_machine_clk()), s->vol,
                  s->has3);
    text += line;
    for (int i = 0; i < 3; i++) {
        const voice_t &v = s->v[i];
        const uint8_t *d = s->d + i * 7;
        std::snprintf(line, sizeof line, "#SID: V%d: e=%5.1f%%(%c) w=%6.1fHz(%c) f=%5.1f%% p=%5.1f%%\n", i,
                      v.adsr * 100.0 / 2147483647.0, "ADSRI"[v.adsrm],
                      s->speed1 != 0 ? v.fs / (s->speed1 * 16.0) : 0.0, "0123456789abcdef"[d[4] >> 4],
                      v.f * 100.0 / 4294967295.0, ((d[2] | (d[3] << 8)) & 0x0fff) / 40.95);
        text += line;
    }
    return lib_strdup(text.c_str());
}

// A const object has internal linkage in C++ by default; extern makes this record visible to other
// files, through which the functions in the unnamed namespace are reached.
extern const sid_engine_t fastsid_hooks = {
    .open = fastsid_open,
    .init = fastsid_init,
    .close = fastsid_close,
    .read = fastsid_read,
    .store = fastsid_store,
    .reset = fastsid_reset,
    .calculate_samples = fastsid_calculate_samples,
    .prevent_clk_overflow = fastsid_prevent_clk_overflow,
    .dump_state = fastsid_dump_state,
    .state_read = fastsid_state_read,
    .state_write = fastsid_state_write,
};
