// Speed of the cycle-based SID chip alone: three busy voices (pulse, sawtooth, noise) through
// the filter, run for some emulated seconds in frame-sized calls as the sound core makes
// them, once per sampling method; prints samples per host second and the ratio to real time.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/bench.h"
#include "sound/engines/cycle/cyclesid_sid.h"

namespace {

const char *const method_names[4] = {"fast", "interpolating", "resampling", "fast resampling"};

struct sid_core_result_t {
    double seconds;
    long samples;
};

sid_core_result_t run_method(int method, int model, int rate, double emulated_seconds)
{
    constexpr int clock = 985248;
    constexpr int cycles_per_frame = 312 * 63;
    cyclesid_sid_t sid;
    sid.set_chip_model(model);
    if (!sid.set_sampling_parameters(clock, method, rate)) {
        return {-1, 0};
    }
    const uint8_t program[][2] = {
        {0x00, 0x84}, {0x01, 0x22}, {0x02, 0x00}, {0x03, 0x06}, {0x05, 0x09}, {0x06, 0xa9},
        {0x04, 0x41}, {0x07, 0x10}, {0x08, 0x11}, {0x0c, 0x22}, {0x0d, 0xf4}, {0x0b, 0x21},
        {0x0e, 0x00}, {0x0f, 0x30}, {0x13, 0x00}, {0x14, 0xc0}, {0x12, 0x81}, {0x15, 0x03},
        {0x16, 0x50}, {0x17, 0xf3}, {0x18, 0x1f},
    };
    for (const auto &w : program) {
        sid.write(w[0], w[1]);
    }

    std::vector<int16_t> buf(static_cast<size_t>(rate));
    const long frames = static_cast<long>(emulated_seconds * clock / cycles_per_frame);
    sid_core_result_t r{0, 0};
    const auto t0 = std::chrono::steady_clock::now();
    for (long f = 0; f < frames; f++) {
        // A little register traffic every frame: the pulse width moves.
        sid.write(0x02, static_cast<uint8_t>(f * 7));
        int delta = cycles_per_frame;
        r.samples += sid.clock_samples(delta, buf.data(), static_cast<int>(buf.size()), 1);
    }
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return r;
}

// sorrel-bench sid-core [--method N] [--model M] [--rate HZ] [--seconds S]
int bench_sid_core(int argc, char **argv)
{
    int only = -1;
    int model = CYCLESID_MOS6581;
    int rate = 44100;
    double seconds = 10;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--method") == 0) {
            only = std::atoi(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--model") == 0) {
            model = std::atoi(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--rate") == 0) {
            rate = std::atoi(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--seconds") == 0) {
            seconds = std::atof(argv[i + 1]);
        } else {
            std::fprintf(stderr, "sid-core: unknown option `%s'\n", argv[i]);
            return 1;
        }
    }
    if (only > 3 || rate <= 0 || seconds <= 0) {
        std::fprintf(stderr, "sid-core: method 0-3, a positive rate and time\n");
        return 1;
    }

    for (int method = 0; method < 4; method++) {
        if (only >= 0 && method != only) {
            continue;
        }
        const sid_core_result_t r = run_method(method, model, rate, seconds);
        if (r.seconds < 0) {
            std::printf("method %d (%s): refused at %d Hz\n", method, method_names[method], rate);
            continue;
        }
        const double per_second = r.samples / r.seconds;
        std::printf("method %d (%-15s): %10.0f samples per host second, %7.1f x real time\n",
                    method, method_names[method], per_second, per_second / rate);
    }
    return 0;
}

} // namespace

BENCH_COMMAND("sid-core", "[--method N] [--model M] [--rate HZ] [--seconds S]  cycle-based SID chip alone", bench_sid_core);
