// The real program records what the machine plays: "sorrel -console -sounddev wav -soundarg
// FILE" with a KERNAL of ours that plays a 440 Hz triangle on voice 1, stopped after a few
// seconds as a user stops it; the file is a complete WAV file of that tone. And a KERNAL of
// ours that plays a 1 kHz square wave, first past the filter and then through its low-pass,
// recorded from the cycle-based 8580: the pitch and what the filter does to the harmonics,
// both measured in the samples. And a snapshot saved in the monitor while a note sounds,
// loaded into a fresh run: that run records what the saved one went on to record.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/util.h"
#include "support/process.h"
#include "support/tempdir.h"
#include "support/testfiles.h"

namespace fs = std::filesystem;

namespace {

fs::path rom(const std::string &name)
{
    return fs::path(SORREL_BUILD_DIR) / "roms" / (name + ".bin");
}

std::string text_of(const fs::path &file)
{
    const std::vector<uint8_t> d = read_file(file);
    return std::string(d.begin(), d.end());
}

// The fundamental from the rising crossings of the mean, in Hz.
double fundamental(const std::vector<double> &x, double rate)
{
    double mean = 0;
    for (double v : x) {
        mean += v;
    }
    mean /= static_cast<double>(x.size());
    size_t first = 0, last = 0, crossings = 0;
    for (size_t i = 1; i < x.size(); i++) {
        if (x[i - 1] < mean && x[i] >= mean) {
            first = crossings == 0 ? i : first;
            last = i;
            crossings++;
        }
    }
    return crossings < 2 ? 0 : static_cast<double>(crossings - 1) * rate / static_cast<double>(last - first);
}

// The level of one frequency in the Hann-windowed samples, in dB of full scale.
double level_db(const std::vector<double> &x, double rate, double hz)
{
    const double n = static_cast<double>(x.size());
    double re = 0, im = 0;
    for (size_t i = 0; i < x.size(); i++) {
        const double hann = 0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(i) / (n - 1));
        re += x[i] * hann * std::cos(2 * M_PI * hz * static_cast<double>(i) / rate);
        im -= x[i] * hann * std::sin(2 * M_PI * hz * static_cast<double>(i) / rate);
    }
    return 20 * std::log10(4 * std::sqrt(re * re + im * im) / n / 32768 + 1e-12);
}

} // namespace

TEST(SoundProgram, SounddevWavRecordsThePlayedToneAsACompleteFile)
{
    temp_dir dir;
    const fs::path wav = dir / "tone.wav";
    const fs::path log = dir / "sorrel.log";
    const std::vector<std::string> args = {
        std::string(SORREL_BIN_DIR) + "/sorrel", "-console", "-logfile", "-", "-sounddev", "wav", "-soundarg",
        wav.string(), "-kernal", rom("sid_tone").string(), "-basic", rom("firstlight_basic").string(), "-chargen",
        rom("firstlight_chargen").string(), "-c64dtvromimage", ""};
    const pid_t pid = spawn_program(args,
                                    { "XDG_CONFIG_HOME=" + (dir / "home" / "config").string(),
                                      "XDG_DATA_HOME=" + (dir / "home" / "data").string() },
                                    log.string());
    ASSERT_GT(pid, 0);
    child_guard program(pid);
    // Two seconds of sound, within a deadline.
    EXPECT_TRUE(poll_until([&] { return fs::exists(wav) && fs::file_size(wav) >= 44 + 2 * 22050 * 2; }, 20000, 50))
        << text_of(log);
    kill(pid, SIGTERM);
    ASSERT_NE(program.wait(10000), -1) << text_of(log);
    EXPECT_NE(text_of(log).find("Sound: Opened device `wav', speed 22050Hz"), std::string::npos) << text_of(log);
    EXPECT_NE(text_of(log).find("Sound: Closing device `wav'"), std::string::npos) << text_of(log);

    const std::vector<uint8_t> d = read_file(wav);
    ASSERT_GT(d.size(), 44u + 2u * 22050u * 2u);
    const uint8_t header[44] = { 'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
                                 1, 0, 1, 0, 0x22, 0x56, 0, 0, 0x44, 0xac, 0, 0, 2, 0, 16, 0, 'd', 'a', 't', 'a' };
    for (size_t i = 0; i < 40; i++) {
        if (i < 4 || i >= 8) {
            EXPECT_EQ(d[i], header[i]) << "header byte " << i;
        }
    }
    EXPECT_EQ(util_le_buf4_to_uint(&d[4]), d.size() - 8);  // complete: the sizes match the file
    EXPECT_EQ(util_le_buf4_to_uint(&d[40]), d.size() - 44);

    // The samples after the first tenth of a second (the set-up of the first frames).
    std::vector<int16_t> s;
    for (size_t at = 44 + 2 * 2205; at + 1 < d.size(); at += 2) {
        s.push_back(static_cast<int16_t>(util_le_buf_to_u16(&d[at])));
    }
    double mean = 0;
    for (int16_t v : s) {
        mean += v;
    }
    mean /= static_cast<double>(s.size());
    std::vector<size_t> up;
    for (size_t i = 1; i < s.size(); i++) {
        if (s[i - 1] < mean && s[i] >= mean) {
            up.push_back(i);
        }
    }
    ASSERT_GE(up.size(), 100u);
    const double hz = static_cast<double>(up.size() - 1) * 22050 / static_cast<double>(up.back() - up.front());
    EXPECT_NEAR(hz, 440.0, 4.4);
}

TEST(SoundProgram, ALowPassOnAOneKilohertzPulseLowersItsHarmonics)
{
    temp_dir dir;
    const fs::path wav = dir / "pulse.wav";
    const fs::path log = dir / "sorrel.log";
    const std::vector<std::string> args = {
        std::string(SORREL_BIN_DIR) + "/sorrel", "-console", "-warp", "-logfile", "-", "-sidengine", "1",
        "-sidmodel", "1", "-sidfilters", "-cyclesamp", "2", "-soundrate", "44100", "-sounddev", "wav", "-soundarg",
        wav.string(), "-kernal", rom("sid_pulse_filter").string(), "-basic", rom("firstlight_basic").string(),
        "-chargen", rom("firstlight_chargen").string(), "-c64dtvromimage", ""};
    const pid_t pid = spawn_program(args,
                                    { "XDG_CONFIG_HOME=" + (dir / "home" / "config").string(),
                                      "XDG_DATA_HOME=" + (dir / "home" / "data").string() },
                                    log.string());
    ASSERT_GT(pid, 0);
    child_guard program(pid);
    constexpr int rate = 44100;
    EXPECT_TRUE(poll_until([&] { return fs::exists(wav) && fs::file_size(wav) >= 44 + 2 * 3 * rate; }, 30000, 50))
        << text_of(log);
    kill(pid, SIGTERM);
    ASSERT_NE(program.wait(10000), -1) << text_of(log);
    EXPECT_NE(text_of(log).find("Cycle SID: MOS8580, filter on, sampling rate 44100Hz - resampling, pass to 19845Hz"),
              std::string::npos)
        << text_of(log);

    const std::vector<uint8_t> d = read_file(wav);
    ASSERT_GE(d.size(), 44u + 2u * 3u * rate);
    // Past the filter from the start, through it after about 1.4 s.
    auto window = [&](double from, double to) {
        std::vector<double> x;
        for (size_t i = static_cast<size_t>(from * rate); i < static_cast<size_t>(to * rate); i++) {
            x.push_back(static_cast<int16_t>(util_le_buf_to_u16(&d[44 + 2 * i])));
        }
        return x;
    };
    const std::vector<double> plain = window(0.3, 1.1);
    const std::vector<double> filtered = window(2.0, 2.8);
    const double f_plain = fundamental(plain, rate);
    const double f_filtered = fundamental(filtered, rate);
    EXPECT_NEAR(f_plain, 1000.0, 5.0);
    EXPECT_NEAR(f_filtered, 1000.0, 5.0);

    // A square wave's odd harmonics fall as 1/k; a low-pass near 1.6 kHz takes more off
    // each higher one (a 12 dB per octave slope: about 11, 19, 25 and 30 dB at 3 to 9 kHz).
    const double plain_1 = level_db(plain, rate, f_plain);
    const double filtered_1 = level_db(filtered, rate, f_filtered);
    EXPECT_GT(plain_1, -20.0);
    EXPECT_GT(filtered_1, plain_1 - 3.0);  // the fundamental passes
    double lowered_before = 0;
    for (int k : { 3, 5, 7, 9 }) {
        SCOPED_TRACE(k);
        const double plain_k = level_db(plain, rate, k * f_plain) - plain_1;
        const double filtered_k = level_db(filtered, rate, k * f_filtered) - filtered_1;
        EXPECT_NEAR(plain_k, 20 * std::log10(1.0 / k), 1.5);
        const double lowered = plain_k - filtered_k;
        EXPECT_GT(lowered, 8.0);
        EXPECT_GT(lowered, lowered_before + 4.0);
        lowered_before = lowered;
    }
    // No even harmonics at half the pulse width, filtered or not.
    EXPECT_LT(level_db(plain, rate, 2 * f_plain) - plain_1, -50.0);
}

namespace {

// Up to `count' samples of a WAV file's data, read while the program may still write it.
std::vector<int16_t> wav_samples(const fs::path &file, size_t count)
{
    std::ifstream f(file, std::ios::binary);
    f.seekg(44);
    std::vector<uint8_t> d(2 * count);
    f.read(reinterpret_cast<char *>(d.data()), static_cast<std::streamsize>(d.size()));
    std::vector<int16_t> s(static_cast<size_t>(f.gcount()) / 2);
    for (size_t i = 0; i < s.size(); i++) {
        s[i] = static_cast<int16_t>(util_le_buf_to_u16(&d[2 * i]));
    }
    return s;
}

struct recording {
    std::vector<int16_t> samples;
    std::string log;
};

// The program on our KERNAL that lets a note fade, stopped first in the monitor at the
// address given, where the script runs; recorded into NAME.wav until it holds `count'
// samples, then stopped as a user stops it.
recording record_session(const temp_dir &dir, const std::string &name, const std::vector<std::string> &options,
                         const char *initbreak, const std::string &script, size_t count)
{
    const fs::path input = dir / (name + ".txt");
    std::ofstream(input) << script;
    const fs::path wav = dir / (name + ".wav");
    const fs::path log = dir / (name + ".log");
    std::vector<std::string> args = {
        std::string(SORREL_BIN_DIR) + "/sorrel", "-console", "-warp", "-logfile", "-", "-sounddev", "wav",
        "-soundarg", wav.string(), "-kernal", rom("sid_release").string(), "-basic", rom("firstlight_basic").string(),
        "-chargen", rom("firstlight_chargen").string(), "-c64dtvromimage", "", "-initbreak", initbreak};
    args.insert(args.end(), options.begin(), options.end());
    const pid_t pid = spawn_program(args,
                                    { "HOME=" + dir.str(), "XDG_CONFIG_HOME=" + (dir / "config").string(),
                                      "XDG_DATA_HOME=" + (dir / "data").string() },
                                    log.string(), input.string());
    recording r;
    if (pid <= 0) {
        return r;
    }
    child_guard program(pid);
    poll_until([&] { return fs::exists(wav) && fs::file_size(wav) >= 44 + 2 * count; }, 30000, 20);
    kill(pid, SIGTERM);
    program.wait(10000);
    r.samples = wav_samples(wav, count);
    r.log = text_of(log);
    return r;
}

struct restore_case {
    const char *what;
    std::vector<std::string> options;
    size_t settle;  // samples at the start of the restored run that may differ
};

void PrintTo(const restore_case &c, std::ostream *os)
{
    *os << c.what;
}

class SoundSnapshotProgram : public ::testing::TestWithParam<restore_case> {};

} // namespace

// Saved with "dump" about 0.67 s into the note, loaded with "undump" into a fresh run: from
// the snapshot on, the fresh run's recording is the saved run's, the release that the
// program starts 0.33 s later included. The resampling methods' window of past cycles is
// not in the file and starts silent, so their first 125 samples (the window's length at
// the default passband) are the only ones allowed to differ.
TEST_P(SoundSnapshotProgram, ALoadedSnapshotPlaysOnSampleForSample)
{
    const restore_case &c = GetParam();
    constexpr size_t rate = 22050;
    constexpr size_t compared = rate * 3 / 2;
    temp_dir dir;
    const std::string snapshot = (dir / "note.ksf").string();
    const recording saved = record_session(dir, "saved", c.options, "0xe080",
                                           "dump \"" + snapshot + "\"\ndel 1\nx\n", rate * 5 / 2);
    ASSERT_TRUE(fs::exists(snapshot)) << saved.log;
    ASSERT_EQ(saved.samples.size(), rate * 5 / 2) << saved.log;
    const recording restored = record_session(dir, "restored", c.options, "0xe000",
                                              "undump \"" + snapshot + "\"\ndel 1\nx\n", compared);
    ASSERT_EQ(restored.samples.size(), compared) << restored.log;

    // Where the restored recording begins in the saved one: the offset at which the fewest
    // of 512 samples differ.
    size_t at = 0, fewest = SIZE_MAX;
    for (size_t d = 0; d + compared <= saved.samples.size() && fewest > 0; d++) {
        size_t differ = 0;
        for (size_t i = c.settle; i < c.settle + 512 && differ < fewest; i++) {
            differ += saved.samples[d + i] != restored.samples[i];
        }
        if (differ < fewest) {
            fewest = differ;
            at = d;
        }
    }
    EXPECT_NEAR(static_cast<double>(at) / rate, 0.67, 0.05);  // where the note was saved
    size_t differ = 0, late = 0;
    int widest = 0;
    for (size_t i = 0; i < compared; i++) {
        const int by = std::abs(saved.samples[at + i] - restored.samples[i]);
        if (by != 0) {
            differ++;
            late += i >= c.settle;
            widest = std::max(widest, by);
        }
    }
    EXPECT_EQ(late, 0u) << differ << " of " << compared << " samples differ, by up to " << widest;

    // The comparison spans the note and its fade (a swing, since the 6581's output has an
    // offset).
    auto swing = [&](double from, double to) {
        const auto first = restored.samples.begin() + static_cast<long>(from * rate);
        const auto last = restored.samples.begin() + static_cast<long>(to * rate);
        return *std::max_element(first, last) - *std::min_element(first, last);
    };
    EXPECT_GT(swing(0.0, 0.3), 10000);
    EXPECT_LT(swing(1.3, 1.5), swing(0.0, 0.3) / 4);
}

INSTANTIATE_TEST_SUITE_P(
    Machine, SoundSnapshotProgram,
    ::testing::Values(restore_case{ "DtvNearestCycle", {}, 0 },
                      restore_case{ "DtvInterpolating", { "-cyclesamp", "1" }, 0 },
                      restore_case{ "DtvResampling", { "-cyclesamp", "2" }, 125 },
                      restore_case{ "DtvFastResampling", { "-cyclesamp", "3" }, 125 },
                      restore_case{ "Mos6581WithoutFilters", { "-sidmodel", "0", "+sidfilters" }, 0 }),
    [](const ::testing::TestParamInfo<restore_case> &i) { return std::string(i.param.what); });
