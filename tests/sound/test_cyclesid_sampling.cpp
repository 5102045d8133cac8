// Samples from the cycle-based SID: the sampling set-up and its limits, the FIR's response,
// the four methods' timing and pitch, calls cut short by the room for samples, and the
// settings as the engine applies them with their log lines.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <string>
#include <vector>

#include "system/sys.h"
#include "sound/engines/cycle/cyclesid_settings.h"
#include "sound/engines/cycle/cyclesid_sid.h"
#include "support/logcapture.h"

namespace {

constexpr int pal_clock = 985248;

// Voice 1: a 1 kHz triangle at full envelope; DTV model, so nothing filters it.
void play_tone(cyclesid_sid_t &sid)
{
    sid.set_chip_model(CYCLESID_DTV);
    sid.enable_filter(false);
    sid.enable_external_filter(false);
    sid.write(0x00, 0x84);
    sid.write(0x01, 0x42); // 17028 x 985248 / 2^24 = 999.97 Hz
    sid.write(0x05, 0x00);
    sid.write(0x06, 0xf0);
    sid.write(0x04, 0x11);
    sid.write(0x18, 0x0f);
}

// Runs `cycles` in calls of at most `room` samples, as the sound core does when its buffer
// fills: what a call leaves is run first by the next one.
std::vector<int16_t> run(cyclesid_sid_t &sid, int cycles, int room, int chunk = 20000)
{
    std::vector<int16_t> out;
    std::vector<int16_t> buf(static_cast<size_t>(room));
    int left = 0;
    int guard = 0;
    while (cycles > 0 || left > 0) {
        const int add = cycles < chunk ? cycles : chunk;
        cycles -= add;
        int delta = left + add;
        const int n = sid.clock_samples(delta, buf.data(), room, 1);
        out.insert(out.end(), buf.begin(), buf.begin() + n);
        left = delta;
        if (++guard > 10000000) {
            ADD_FAILURE() << "no progress";
            break;
        }
    }
    return out;
}

TEST(CycleSidSampling, CyclesPerSampleIn16Dot16)
{
    struct rate_case {
        double clock;
        double rate;
        int cycles_per_sample;
    };
    const rate_case cases[] = {
        {985248, 44100, 1464154},  // 22.341... cycles
        {985248, 22050, 2928309},
        {1022727, 48000, 1396363},
    };
    for (const rate_case &c : cases) {
        SCOPED_TRACE(c.rate);
        for (int method = 0; method < 4; method++) {
            cyclesid_sid_t sid;
            ASSERT_TRUE(sid.set_sampling_parameters(c.clock, method, c.rate));
            EXPECT_EQ(sid.cycles_per_sample, c.cycles_per_sample);
            EXPECT_EQ(sid.sampling, method);
        }
    }
    EXPECT_EQ(1464154 >> 16, 22);
}

TEST(CycleSidSampling, LimitsOfTheSetUp)
{
    struct limit_case {
        const char *what;
        int method;
        double rate;
        double pass;
        double gain;
        bool accepted;
    };
    // The FIR needs 125 x 985248 / rate < 16384, that is a rate of at least 7517 Hz.
    const limit_case cases[] = {
        {"resampling at 7517 Hz", 2, 7517, -1, 0.97, true},
        {"resampling at 7516 Hz", 2, 7516, -1, 0.97, false},
        {"fast resampling at 7517 Hz", 3, 7517, -1, 0.97, true},
        {"fast resampling at 7516 Hz", 3, 7516, -1, 0.97, false},
        {"fast at 4000 Hz", 0, 4000, -1, 0.97, true},
        {"interpolating at 4000 Hz", 1, 4000, -1, 0.97, true},
        {"pass band at 90% of half the rate", 2, 44100, 19845, 0.97, true},
        {"pass band beyond 90%", 2, 44100, 19846, 0.97, false},
        {"gain 0.9", 2, 44100, -1, 0.9, true},
        {"gain 1.0", 3, 44100, -1, 1.0, true},
        {"gain below 0.9", 2, 44100, -1, 0.89, false},
        {"gain above 1.0", 3, 44100, -1, 1.01, false},
        {"gain is not checked without resampling", 0, 44100, -1, 2.0, true},
        {"no rate", 0, 0, -1, 0.97, false},
    };
    for (const limit_case &c : cases) {
        SCOPED_TRACE(c.what);
        cyclesid_sid_t sid;
        ASSERT_TRUE(sid.set_sampling_parameters(pal_clock, 1, 22050));
        const int before = sid.cycles_per_sample;
        EXPECT_EQ(sid.set_sampling_parameters(pal_clock, c.method, c.rate, c.pass, c.gain),
                  c.accepted);
        if (!c.accepted) {
            // Nothing changed.
            EXPECT_EQ(sid.sampling, 1);
            EXPECT_EQ(sid.cycles_per_sample, before);
        }
    }
}

// The response of one FIR phase at a frequency, relative to a steady input.
double fir_response(const cyclesid_sid_t &sid, int phase, double hz)
{
    std::complex<double> sum = 0;
    for (int k = 0; k < sid.fir_n; k++) {
        const double t = k / sid.clock_frequency;
        sum += static_cast<double>(sid.fir_tap(phase, k))
               * std::exp(std::complex<double>(0, -2 * M_PI * hz * t));
    }
    return std::abs(sum) / 32768.0;
}

TEST(CycleSidSampling, FirPassesThePassBandAndStopsAliases)
{
    struct fir_case {
        const char *what;
        int method;
        double rate;
        double pass;     // given; -1 lets the set-up choose
        double pass_hz;  // a frequency that must pass
        double stop_hz;  // one that must not (it would alias below the pass band)
    };
    const fir_case cases[] = {
        {"44100 Hz, pass chosen: 19845 Hz", 2, 44100, -1, 19500, 25000},
        {"22050 Hz, pass 9922.5 Hz", 2, 22050, 9922.5, 9800, 13000},
        {"fast resampling at 48000 Hz", 3, 48000, -1, 19900, 28500},
    };
    for (const fir_case &c : cases) {
        SCOPED_TRACE(c.what);
        cyclesid_sid_t sid;
        ASSERT_TRUE(sid.set_sampling_parameters(pal_clock, c.method, c.rate, c.pass, 0.97));
        EXPECT_EQ(sid.fir_n % 2, 1);
        EXPECT_EQ(sid.fir_res & (sid.fir_res - 1), 0);
        EXPECT_LT(sid.fir_n, cyclesid_sid_t::RINGSIZE);
        for (int phase : {0, sid.fir_res / 2, sid.fir_res - 1}) {
            SCOPED_TRACE(phase);
            EXPECT_NEAR(fir_response(sid, phase, 0), 0.97, 0.002);
            EXPECT_NEAR(fir_response(sid, phase, 1000), 0.97, 0.002);
            EXPECT_NEAR(fir_response(sid, phase, c.pass_hz), 0.97, 0.02);
            // From the stop band's start to well beyond the rate, 54 dB down or more: as far
            // as taps of 16 bits allow over some thousand cycles.
            for (double hz = c.stop_hz; hz < 100000; hz += 1700) {
                SCOPED_TRACE(hz);
                EXPECT_LT(fir_response(sid, phase, hz), 0.002);
            }
        }
    }
    // Without a pass frequency the set-up takes 20 kHz, or 90% of half the rate when 20 kHz
    // comes that close to it.
    struct default_case {
        double rate;
        double pass;
    };
    const default_case defaults[] = {{44100, 19845}, {22050, 9922.5}, {48000, 20000}};
    for (const default_case &d : defaults) {
        SCOPED_TRACE(d.rate);
        cyclesid_sid_t chosen;
        cyclesid_sid_t given;
        ASSERT_TRUE(chosen.set_sampling_parameters(pal_clock, 2, d.rate, -1));
        ASSERT_TRUE(given.set_sampling_parameters(pal_clock, 2, d.rate, d.pass));
        EXPECT_TRUE(chosen.fir == given.fir);
        ASSERT_TRUE(given.set_sampling_parameters(pal_clock, 2, d.rate, d.pass - 100));
        EXPECT_FALSE(chosen.fir == given.fir);
    }

    // The number of phases aims at 285 (resampling) or 51473 (fast resampling) per cycle.
    cyclesid_sid_t sid;
    ASSERT_TRUE(sid.set_sampling_parameters(pal_clock, 2, 44100));
    EXPECT_EQ(sid.fir_res, 16);
    ASSERT_TRUE(sid.set_sampling_parameters(pal_clock, 3, 44100));
    EXPECT_EQ(sid.fir_res, 4096);
    ASSERT_TRUE(sid.set_sampling_parameters(pal_clock, 0, 44100));
    EXPECT_TRUE(sid.fir.empty());
    EXPECT_TRUE(sid.sample.empty());
}

TEST(CycleSidSampling, FastWithNoRoomSpendsNothing)
{
    cyclesid_sid_t sid;
    play_tone(sid);
    const cyclesid_state_t before = sid.read_state();
    int16_t buf[4] = {1, 2, 3, 4};
    int delta = 1000;
    EXPECT_EQ(sid.clock_samples(delta, buf, 0, 1), 0);
    EXPECT_EQ(delta, 1000);
    EXPECT_EQ(sid.read_state().accumulator[0], before.accumulator[0]);
    EXPECT_EQ(sid.bus_value_ttl, before.bus_value_ttl);
    EXPECT_EQ(buf[0], 1);
}

TEST(CycleSidSampling, EveryMethodKeepsTimeAndPitch)
{
    for (int method = 0; method < 4; method++) {
        SCOPED_TRACE(method);
        cyclesid_sid_t sid;
        ASSERT_TRUE(sid.set_sampling_parameters(pal_clock, method, 44100));
        play_tone(sid);
        const std::vector<int16_t> s = run(sid, pal_clock, 44100 + 10);
        // One second of cycles gives one second of samples.
        EXPECT_NEAR(static_cast<double>(s.size()), 44100, 1);

        // Pitch from the rising zero crossings, interpolated between samples.
        double first = -1;
        double last = -1;
        int crossings = 0;
        for (size_t i = 1000; i < s.size(); i++) {
            if (s[i - 1] < 0 && s[i] >= 0) {
                const double at = i - 1 + static_cast<double>(-s[i - 1]) / (s[i] - s[i - 1]);
                if (first < 0) {
                    first = at;
                } else {
                    crossings++;
                }
                last = at;
            }
        }
        ASSERT_GT(crossings, 900);
        const double hz = crossings / ((last - first) / 44100);
        EXPECT_NEAR(hz, 999.97, 999.97 * 0.001);
    }
}

// The same cycles in calls of any length give the same samples. The fast method runs the
// filters in steps that follow the calls, so it is compared with the filters off.
TEST(CycleSidSampling, CallsCutShortByTheRoomContinueSeamlessly)
{
    for (int method = 0; method < 4; method++) {
        SCOPED_TRACE(method);
        cyclesid_sid_t whole;
        cyclesid_sid_t pieces;
        for (cyclesid_sid_t *sid : {&whole, &pieces}) {
            ASSERT_TRUE(sid->set_sampling_parameters(pal_clock, method, 44100));
            sid->set_chip_model(CYCLESID_MOS6581);
            sid->enable_filter(method != 0);
            sid->enable_external_filter(method != 0);
            sid->write(0x01, 0x31);
            sid->write(0x03, 0x04);
            sid->write(0x05, 0x22);
            sid->write(0x06, 0xa4);
            sid->write(0x04, 0x41);
            sid->write(0x0f, 0x09);
            sid->write(0x12, 0x81);
            sid->write(0x13, 0x00);
            sid->write(0x14, 0xf0);
            sid->write(0x16, 0x40);
            sid->write(0x17, 0xf1);
            sid->write(0x18, 0x3f);
        }
        const std::vector<int16_t> a = run(whole, 300000, 20000);
        const std::vector<int16_t> b = run(pieces, 300000, 7, 1234);
        ASSERT_EQ(a.size(), b.size());
        size_t first_difference = 0;
        while (first_difference < a.size() && a[first_difference] == b[first_difference]) {
            first_difference++;
        }
        EXPECT_EQ(first_difference, a.size());
    }
}

// The resampling methods' samples are the FIR over the last fir_n cycles' outputs, every tap
// counted, whatever shortcuts the convolution takes (taps left out at the window's ends, two
// phases at once, vector lanes): compared with the sums written out, for both methods, with
// the interpolation's wrap to the first phase, at a rate with a long window and a short one.
TEST(CycleSidSampling, ResampledSamplesAreTheFirOverEveryCycle)
{
    struct resample_case {
        int method;
        double rate;
    };
    const resample_case cases[] = {{2, 44100}, {3, 44100}, {2, 8000}, {3, 96000}};
    for (const resample_case &c : cases) {
        SCOPED_TRACE(c.rate);
        SCOPED_TRACE(c.method);
        cyclesid_sid_t sid;
        cyclesid_sid_t plain;
        for (cyclesid_sid_t *chip : {&sid, &plain}) {
            chip->set_chip_model(CYCLESID_MOS6581);
            chip->write(0x00, 0x31);
            chip->write(0x01, 0x2c);
            chip->write(0x03, 0x05);
            chip->write(0x06, 0xf0);
            chip->write(0x04, 0x41);  // a pulse, and noise on voice 3: sharp edges everywhere
            chip->write(0x0f, 0x40);
            chip->write(0x14, 0xf0);
            chip->write(0x12, 0x81);
            chip->write(0x16, 0x60);
            chip->write(0x17, 0xf1);
            chip->write(0x18, 0x1f);
        }
        ASSERT_TRUE(sid.set_sampling_parameters(pal_clock, c.method, c.rate));
        ASSERT_LT(sid.fir_len, sid.fir_n);  // the ends were left out
        // Only zeros were left out: the sinc and its window are even, so phase 0 is symmetric
        // about the middle tap and phase i the mirror image of phase fir_res - i; a tap cut
        // from one end would lack its twin at the other.
        for (int k = 0; k < sid.fir_n; k++) {
            ASSERT_EQ(sid.fir_tap(0, k), sid.fir_tap(0, sid.fir_n - 1 - k)) << "phase 0, tap " << k;
        }
        for (int i = 1; i < sid.fir_res; i++) {
            ASSERT_EQ(sid.fir_tap(i, 0), 0) << "phase " << i;
            for (int k = 1; k < sid.fir_n; k++) {
                ASSERT_EQ(sid.fir_tap(i, k), sid.fir_tap(sid.fir_res - i, sid.fir_n - k)) << "phase " << i << ", tap " << k;
            }
        }
        const int cycles = 3 * sid.fir_n;
        const std::vector<int16_t> got = run(sid, cycles, 100000);

        std::vector<int64_t> out(static_cast<size_t>(cycles) + 1, 0);  // out[t]: after cycle t
        for (int t = 1; t <= cycles; t++) {
            plain.clock();
            out[static_cast<size_t>(t)] = plain.output();
        }
        // The window ending after cycle t, of one phase.
        auto fir_sum = [&](int t, int phase) {
            int64_t v = 0;
            for (int k = 0; k < sid.fir_n; k++) {
                const int at = t - sid.fir_n + 1 + k;
                v += at >= 1 ? out[static_cast<size_t>(at)] * sid.fir_tap(phase, k) : 0;
            }
            return v;
        };
        int offset = 0;
        int t = 0;
        size_t compared = 0;
        for (size_t i = 0; i < got.size(); i++) {
            const int next = offset + sid.cycles_per_sample;
            t += next >> 16;
            offset = next & 0xffff;
            const int64_t position = static_cast<int64_t>(offset) * sid.fir_res;
            const int phase = static_cast<int>(position >> 16);
            int64_t v = fir_sum(t, phase);
            if (c.method == 2) {
                const int64_t v2 = phase + 1 < sid.fir_res ? fir_sum(t, phase + 1) : fir_sum(t - 1, 0);
                v += ((position & 0xffff) * (v2 - v)) >> 16;
            }
            v >>= 15;
            const int16_t expected = static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
            ASSERT_EQ(got[i], expected) << "sample " << i;
            compared++;
        }
        EXPECT_GT(compared, 2u * static_cast<size_t>(cycles) / static_cast<size_t>(pal_clock / c.rate) / 3);
    }
}

TEST(CycleSidSampling, InterleavedSlots)
{
    cyclesid_sid_t sid;
    play_tone(sid);
    std::vector<int16_t> buf(200, 0x5555);
    int delta = 22 * 50;
    const int n = sid.clock_samples(delta, buf.data(), 100, 2);
    ASSERT_GT(n, 40);
    for (int i = 0; i < 2 * n; i++) {
        if (i % 2) {
            EXPECT_EQ(buf[static_cast<size_t>(i)], 0x5555) << i;
        }
    }
    EXPECT_EQ(buf[static_cast<size_t>(2 * n)], 0x5555);
}

class CycleSidSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        log_lines.clear();
        previous = sys_set_debug_hook(log_capture);
    }
    void TearDown() override { sys_set_debug_hook(previous); }
    sys_debug_hook_t previous = nullptr;
};

TEST_F(CycleSidSettings, ModelsMethodsAndTheirLogLines)
{
    struct settings_case {
        cyclesid_settings_t settings;
        int rate;
        const char *line;
        bool dtv;
        bool filters;
        int ext_in;
        int method;
    };
    const settings_case cases[] = {
        {{1, 4, 2, 90, 97}, 22050,
         "Cycle SID: DTVSID, filter off, sampling rate 22050Hz - resampling, pass to 9922Hz",
         true, false, 0, 2},
        {{1, 0, 0, 90, 97}, 44100, "Cycle SID: MOS6581, filter on, sampling rate 44100Hz - fast",
         false, true, 0, 0},
        {{0, 1, 1, 90, 97}, 44100,
         "Cycle SID: MOS8580, filter off, sampling rate 44100Hz - interpolating", false, false, 0,
         1},
        {{1, 2, 3, 90, 100}, 48000,
         "Cycle SID: MOS8580 + digi boost, filter on, sampling rate 48000Hz - resampling, pass to 21600Hz",
         false, true, -32768 * 48, 3},
        {{1, 3, 7, 50, 97}, 44100, "Cycle SID: MOS6581, filter on, sampling rate 44100Hz - fast",
         false, true, 0, 0},
    };
    for (const settings_case &c : cases) {
        SCOPED_TRACE(c.line);
        log_lines.clear();
        cyclesid_sid_t sid;
        EXPECT_EQ(cyclesid_apply_settings(&sid, c.settings, c.rate, pal_clock), 1);
        EXPECT_TRUE(logged(c.line));
        EXPECT_EQ(sid.is_dtv, c.dtv);
        EXPECT_EQ(sid.filter.enabled, c.filters);
        EXPECT_EQ(sid.extfilt.enabled, c.filters);
        EXPECT_EQ(sid.ext_in, c.ext_in);
        EXPECT_EQ(sid.sampling, c.method);
        EXPECT_EQ(sid.voice[0].wave_zero, c.settings.model == 0 || c.settings.model == 3 ? 0x380 : 0x800);
    }
}

TEST_F(CycleSidSettings, ResamplingBelowTheFirLimitIsOutOfSpec)
{
    for (int method : {2, 3}) {
        SCOPED_TRACE(method);
        log_lines.clear();
        cyclesid_sid_t sid;
        const cyclesid_settings_t s = {1, 4, method, 90, 97};
        EXPECT_EQ(cyclesid_apply_settings(&sid, s, 7000, pal_clock), 0);
        EXPECT_TRUE(logged("Cycle SID: Out of spec, increase sampling rate or decrease maximum speed"));
        EXPECT_FALSE(logged("sampling rate 7000Hz"));
        EXPECT_EQ(sid.sampling, 0); // still what it was
    }
    // The same rate is fine without resampling.
    cyclesid_sid_t sid;
    EXPECT_EQ(cyclesid_apply_settings(&sid, {1, 4, 1, 90, 97}, 7000, pal_clock), 1);
}

} // namespace
