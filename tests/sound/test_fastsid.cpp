// The fast SID engine through its record: its combined waveforms, those of the chips' model
// with what is known of the chips' tables, the pitch of a tone, the envelope's course,
// register reads and the decaying bus, the test bit and the noise register, the filter's
// level for silent voices, reconfiguring without losing phases, and the dump text.
#include "sound/sound_fixture.h"

#include <algorithm>
#include <regex>
#include <set>

#include "framework/lib.h"
#include "sound/engines/cycle/cyclesid_wavetables.h"
#include "sound/sid/sid_engine.h"

using namespace sound_test;

namespace {

// An engine of its own at a rate, with the registers given.
struct engine_t {
    sound_t *psid = nullptr;
    explicit engine_t(int rate = 44100)
    {
        uint8_t regs[32] = {};
        psid = fastsid_hooks.open(regs);
        EXPECT_NE(fastsid_hooks.init(psid, rate, kCyclesPerSecond), 0);
    }
    ~engine_t() { fastsid_hooks.close(psid); }
    void store(uint16_t addr, uint8_t v) { fastsid_hooks.store(psid, addr, v); }
    uint8_t read(uint16_t addr) { return fastsid_hooks.read(psid, addr); }
    std::vector<int16_t> samples(int n)
    {
        std::vector<int16_t> s(static_cast<size_t>(n));
        int delta = 0;
        EXPECT_EQ(fastsid_hooks.calculate_samples(psid, s.data(), n, 1, &delta), n);
        return s;
    }
    std::string dump(void)
    {
        char *t = fastsid_hooks.dump_state(psid);
        std::string s = t;
        lib_free(t);
        return s;
    }
};

} // namespace

class FastSidTest : public SoundTest {};

namespace {

// Voice 3's output through OSC3 over one whole period, one table entry per sample: at 61578 Hz
// the phase step factor is 4096, so frequency $0100 steps the phase by one entry (2^20).
std::vector<int> osc3_period(uint8_t waveform)
{
    engine_t e(61578);
    e.store(0x0e + 4, 0x08);  // the test bit holds the phase at 0
    e.samples(1);
    e.store(0x0e + 0, 0x00);
    e.store(0x0e + 1, 0x01);
    e.store(0x0e + 2, 0x00);  // pulse width 0: the pulse is high all through
    e.store(0x0e + 3, 0x00);
    e.store(0x0e + 4, waveform);
    std::vector<int> t(4096);
    for (int k = 1; k <= 4096; k++) {
        e.samples(1);
        t[static_cast<size_t>(k % 4096)] = e.read(0x1b);
    }
    return t;
}

// The first entry where the two differ, -1 when none does.
int first_difference(const std::vector<int> &a, const std::vector<int> &b)
{
    const auto m = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    return m.first == a.end() && m.second == b.end() ? -1 : static_cast<int>(m.first - a.begin());
}

} // namespace

TEST_F(FastSidTest, CombinedWaveformsAreTheChipModelsTables)
{
    const cyclesid_wavetables_t *chip6581 = cyclesid_wavetables(0);
    const cyclesid_wavetables_t *chip8580 = cyclesid_wavetables(1);
    // The 6581's pulse+triangle as this engine keeps it: 512 steps, each the peak of its eight
    // phases, the triangle falling again in the second half of the period.
    std::vector<int> pt6581(4096);
    for (int i = 0; i < 4096; i++) {
        for (int k = i & ~7; k < (i & ~7) + 8; k++) {
            const int v = chip6581->pulse_triangle[(k & 0x800 ? ~k : k) & 0x7ff];
            pt6581[static_cast<size_t>(i)] = std::max(pt6581[static_cast<size_t>(i)], v);
        }
    }
    const auto of = [](const uint8_t *table) { return std::vector<int>(table, table + 4096); };
    struct {
        int model;
        uint8_t waveform;
        std::vector<int> want;
    } cases[] = {
        // sawtooth+triangle is the 6581's for every model
        { 0, 0x30, of(chip6581->saw_triangle) },
        { 4, 0x30, of(chip6581->saw_triangle) },
        // the pulse combinations: the 8580's with its tables (the DTV has them), else only the
        // 6581's pulse+triangle
        { 1, 0x70, of(chip8580->pulse_saw_triangle) },
        { 4, 0x60, of(chip8580->pulse_saw) },
        { 0, 0x50, pt6581 },
        { 0, 0x60, std::vector<int>(4096, 0) },
        { 0, 0x70, std::vector<int>(4096, 0) },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "SidModel " << c.model << ", waveform $" << std::hex << int(c.waveform));
        set("SidModel", c.model);
        EXPECT_EQ(first_difference(osc3_period(c.waveform), c.want), -1);
    }

    // What is known of the chip: the 6581's sawtooth+triangle has 216 nonzero entries, the
    // first at 126 (3), and ends with 127.
    set("SidModel", 4);
    const std::vector<int> st = osc3_period(0x30);
    const auto first = std::find_if(st.begin(), st.end(), [](int v) { return v != 0; });
    EXPECT_EQ(std::count_if(st.begin(), st.end(), [](int v) { return v != 0; }), 216);
    ASSERT_NE(first, st.end());
    EXPECT_EQ(first - st.begin(), 126);
    EXPECT_EQ(*first, 3);
    EXPECT_EQ(st.back(), 127);
}

TEST_F(FastSidTest, ATriangleToneHasItsPitchAndTheEnvelopeItsCourse)
{
    engine_t e;
    e.store(0x00, 0x45);  // 440 Hz
    e.store(0x01, 0x1d);
    e.store(0x05, 0x00);  // attack 2 ms, decay 6 ms
    e.store(0x06, 0x80);  // sustain 8, release 6 ms
    e.store(0x18, 0x0f);
    e.store(0x04, 0x11);
    EXPECT_EQ(e.read(0x1c), 0);  // voice 1's envelope is not OSC3's
    std::vector<int16_t> s = e.samples(44100);
    EXPECT_NEAR(tone_frequency(s, 44100, 4410), 440.0, 440.0 * 0.01);

    // Voice 3's envelope through ENV3: up in 2 ms, down to the sustain level 8 * 17.
    e.store(0x0e + 0, 0x45);
    e.store(0x0e + 1, 0x1d);
    e.store(0x0e + 5, 0x00);
    e.store(0x0e + 6, 0x80);
    e.store(0x0e + 4, 0x11);
    struct {
        int samples;
        int env3_min, env3_max;
    } course[] = {
        { 30, 60, 110 },     // attacking
        { 70, 230, 255 },    // near the top after about 2 ms
        { 4410, 136, 136 },  // 100 ms on: the sustain level
    };
    for (const auto &c : course) {
        e.samples(c.samples);
        const int env3 = e.read(0x1c);
        EXPECT_GE(env3, c.env3_min) << c.samples;
        EXPECT_LE(env3, c.env3_max) << c.samples;
    }
    e.store(0x0e + 4, 0x10);  // gate off: released to 0 and it stays there
    e.samples(44100 / 10);
    EXPECT_EQ(e.read(0x1c), 0);
}

TEST_F(FastSidTest, ReadsGiveThePotsOSC3AndTheDecayingBus)
{
    set("SidModel", SID_MODEL_DTV);
    engine_t e;
    EXPECT_EQ(e.read(0x19), 0xff);  // also on the DTV
    EXPECT_EQ(e.read(0x1a), 0xff);
    clk = 10000;
    e.store(0x1e, 0xff);  // only stored
    struct {
        CLOCK after;
        uint8_t value;
    } decay[] = {
        { 13, 0xff }, { 14, 0xfe }, { 27, 0xfc }, { 40, 0xf8 }, { 105, 0x00 }, { 500, 0x00 },
    };
    for (const auto &d : decay) {
        clk = 10000 + d.after;
        EXPECT_EQ(e.read(0x1e), d.value) << d.after << " cycles on";
    }
    clk = 20000;
    e.store(0x1f, 0x5a);
    EXPECT_EQ(e.read(0x00), 0x5a);  // a write-only register reads the bus

    // OSC3 follows voice 3's sawtooth.
    e.store(0x0e, 0x00);
    e.store(0x0f, 0x10);
    e.store(0x12, 0x20);
    uint8_t lowest = 0xff, highest = 0;
    for (int i = 0; i < 200; i++) {
        e.samples(3);
        const uint8_t v = e.read(0x1b);
        lowest = v < lowest ? v : lowest;
        highest = v > highest ? v : highest;
    }
    EXPECT_LT(lowest, 0x20);
    EXPECT_GT(highest, 0xe0);
}

TEST_F(FastSidTest, TheTestBitHoldsAVoiceAndNoiseWithAnotherWaveformEmptiesTheNoise)
{
    engine_t e;
    e.store(0x18, 0x0f);
    e.store(0x0e, 0x00);
    e.store(0x0f, 0x40);
    e.store(0x13, 0x00);
    e.store(0x14, 0xf0);

    e.store(0x12, 0x19);  // triangle, test bit, gate
    std::vector<int16_t> held = e.samples(1000);
    for (int16_t v : held) {
        ASSERT_EQ(v, held[0]);
    }
    EXPECT_NE(e.dump().find("#SID: V2: e= 98.9%(S) w=   0.0Hz(1) f=  0.0%"), std::string::npos) << e.dump();

    auto osc3_moves = [&e]() {
        std::set<uint8_t> seen;
        for (int i = 0; i < 100; i++) {
            e.samples(7);
            seen.insert(e.read(0x1b));
        }
        return seen.size() > 10;
    };
    e.store(0x12, 0x81);  // noise alone
    EXPECT_TRUE(osc3_moves());
    e.store(0x12, 0xc1);  // noise and pulse: the noise register empties
    EXPECT_FALSE(osc3_moves());
    e.store(0x12, 0x81);  // alone again, still empty
    EXPECT_FALSE(osc3_moves());
    e.store(0x12, 0x89);  // the test bit refills it (the engine sees it at its next sample)
    e.samples(1);
    e.store(0x12, 0x81);
    EXPECT_TRUE(osc3_moves());
}

TEST_F(FastSidTest, SilentVoicesGiveTheFiltersLevel)
{
    struct {
        int filters;
        int16_t level;  // volume 15, every voice silent, voice 3 off too
    } cases[] = {
        { 1, static_cast<int16_t>(15 * (((3 * ((static_cast<int>(-128 * 0.7) + 128) << 22)) >> 20) - 0x600)) },
        { 0, static_cast<int16_t>(15 * -0x600) },
    };
    for (const auto &c : cases) {
        set("SidFilters", c.filters);
        engine_t e;
        e.store(0x18, 0x8f);  // voice 3 off, volume 15
        for (int16_t v : e.samples(100)) {
            ASSERT_EQ(v, c.level) << "filters " << c.filters;
        }
    }
}

TEST_F(FastSidTest, ReconfiguringKeepsPhasesAndEnvelopes)
{
    engine_t e(22050);
    e.store(0x00, 0x34);
    e.store(0x01, 0x12);
    e.store(0x06, 0xf0);
    e.store(0x04, 0x21);
    e.samples(1234);
    auto voice1 = [&e]() {
        const std::string d = e.dump();
        const size_t at = d.find("V0:");
        return d.substr(at, d.find('\n', at) - at);
    };
    const std::string before = voice1();
    EXPECT_NE(fastsid_hooks.init(e.psid, 44100, kCyclesPerSecond), 0);
    const std::string after = voice1();
    // The same phase and envelope; the frequency in the dump is the same register value.
    EXPECT_EQ(before, after);
}

TEST_F(FastSidTest, TheDumpTextTellsTheVoices)
{
    clk = 123456;
    engine_t e;
    e.store(0x02, 0x00);
    e.store(0x03, 0x08);  // pulse width $800: 50%
    e.store(0x04, 0x41);
    e.store(0x18, 0x0c);
    e.samples(1);  // the engine takes the registers in at its samples
    const std::string d = e.dump();
    const std::regex form("#SID: clk=123456 v=12 s3=1\n"
                          "(#SID: V[0-2]: e=[ 0-9]{3}\\.[0-9]%\\([ADSRI]\\) w=[ 0-9]{4}\\.[0-9]Hz\\([0-9a-f]\\) "
                          "f=[ 0-9]{3}\\.[0-9]% p=[ 0-9]{3}\\.[0-9]%\n){3}");
    EXPECT_TRUE(std::regex_match(d, form)) << d;
    EXPECT_NE(d.find("V0: e=  1.1%(A) w=   0.0Hz(4) f=  0.0% p= 50.0%"), std::string::npos) << d;
}
