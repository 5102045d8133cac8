// Speed of a SID engine alone: the engine that SidEngine names, opened through the engine
// dispatch as the sound core opens it, plays three voices (a pulse lead, a sawtooth bass
// with the filter, noise drums, all gated on and off) and makes samples for a while;
// prints samples per host second and their ratio to real time.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench.h"
#include "framework/resources.h"
#include "sound/sid/sid.h"
#include "sound/sid/sid_engine.h"
#include "sound/sound.h"
#include "sound/sound_machine.h"

namespace {

void sid_usage(void)
{
    std::fprintf(stderr,
                 "usage: sorrel-bench sid [--engine fast|cycle] [--method 0-3] [--model 0-4] [--rate HZ]\n"
                 "                        [--seconds S] [--filters 0|1]\n"
                 "  defaults: the fast engine, the cycle-based engine's sampling method 0 (fast), the\n"
                 "  factory SidModel (4, the DTV's SID, which has no filter), 44100 Hz, 2 host seconds,\n"
                 "  filters on\n");
}

// The registers of a small tune's voices.
const uint8_t setup_regs[][2] = {
    { 0x00, 0x45 }, { 0x01, 0x1d }, { 0x02, 0x00 }, { 0x03, 0x08 }, { 0x05, 0x09 }, { 0x06, 0xa8 },
    { 0x07, 0x23 }, { 0x08, 0x07 }, { 0x0c, 0x00 }, { 0x0d, 0xf0 },
    { 0x0e, 0x00 }, { 0x0f, 0x30 }, { 0x13, 0x05 }, { 0x14, 0x00 },
    { 0x15, 0x03 }, { 0x16, 0x40 }, { 0x17, 0xf2 }, { 0x18, 0x1f },
};

int bench_sid(int argc, char **argv)
{
    // These values stand when no option names them. The model starts at -1, outside the 0 to 4
    // that --model takes, so that a model the user did not choose can be told from model 0.
    int engine = SID_ENGINE_FAST;
    int rate = 44100;
    double seconds = 2.0;
    int filters = 1;
    int method = 0;
    int model = -1;  // the factory value
    for (int i = 1; i < argc; i++) {
        // Arguments are taken in pairs, so a last word without a partner ends the run with the
        // usage text and 1. A lone --help ends here too.
        if (i + 1 >= argc) {
            std::fprintf(stderr, "sorrel-bench sid: `%s' wants a value\n", argv[i]);
            sid_usage();
            return 1;
        }
        const char *opt = argv[i];
        const char *value = argv[++i];
        // The comparison has let through just two words, so the first letter is enough to tell
        // them apart.
        if (std::strcmp(opt, "--engine") == 0 && (std::strcmp(value, "fast") == 0 || std::strcmp(value, "cycle") == 0)) {
            engine = value[0] == 'f' ? SID_ENGINE_FAST : SID_ENGINE_CYCLE;
        } else if (std::strcmp(opt, "--rate") == 0 && std::atoi(value) >= 8000 && std::atoi(value) <= 192000) {
            rate = std::atoi(value);
        } else if (std::strcmp(opt, "--seconds") == 0 && std::atof(value) > 0) {
            seconds = std::atof(value);
        } else if (std::strcmp(opt, "--method") == 0 && value[0] >= '0' && value[0] <= '3' && value[1] == '\0') {
            method = value[0] - '0';
        } else if (std::strcmp(opt, "--model") == 0 && value[0] >= '0' && value[0] <= '4' && value[1] == '\0') {
            model = value[0] - '0';
        } else if (std::strcmp(opt, "--filters") == 0) {
            filters = std::atoi(value) != 0;
        } else {
            std::fprintf(stderr, "sorrel-bench sid: bad option `%s %s'\n", opt, value);
            sid_usage();
            return 1;
        }
    }

    resources_init("C64DTV");
    if (sound_resources_init() < 0 || sid_resources_init() < 0 || resources_set_defaults() < 0) {
        std::fprintf(stderr, "sorrel-bench sid: the settings did not register\n");
        return 1;
    }
    // The chosen values go in after resources_set_defaults, which would otherwise put the defaults
    // back over them, and before the engine opens.
    resources_set_int("SidEngine", engine);
    resources_set_int("SidFilters", filters);
    resources_set_int("SidCycleSampling", method);
    if (model >= 0) {
        resources_set_int("SidModel", model);
    }
    const int cycles_per_sec = 985248;
    // No engine handle exists yet for sound_machine_store, so the setup values go straight into
    // the register mirror, as pairs of register number and value.
    uint8_t *mirror = sid_get_register_mirror(0);
    for (const auto &r : setup_regs) {
        mirror[r[0]] = r[1];
    }
    sound_t *psid = sound_machine_open(0);
    if (psid == nullptr || !sound_machine_init(psid, rate, cycles_per_sec)) {
        std::fprintf(stderr, "sorrel-bench sid: the engine did not open\n");
        return 1;
    }
    static const char *const method_names[4] = {"fast", "interpolating", "resampling", "fast resampling"};
    std::string name = "fast";
    // The opened engine is asked what it is, so the label does not rest on the option alone. The
    // method was held to 0 to 3 above and fits the four names.
    if (sound_machine_cycle_based()) {
        name = std::string("cycle-based (method ") + std::to_string(method) + ", " + method_names[method] + ")";
    }

    // A twentieth of a second at a time, the gates and the bass note changing between.
    const int chunk = rate / 20;
    std::vector<int16_t> buffer(static_cast<size_t>(chunk) + 16);  // the cycle-based engine may make one more
    long long samples = 0;
    int step = 0;
    const auto start = std::chrono::steady_clock::now();
    double elapsed = 0;
    // The test stands at the end, so at least one chunk is made and timed before the division by
    // elapsed below.
    do {
        // Bit 0 of a SID control register is the gate. The pulse lead is gated on at even steps,
        // the bass is off at one step in four, and the noise is on for two steps and off for two.
        sound_machine_store(psid, 0x04, (step & 1) ? 0x40 : 0x41);
        sound_machine_store(psid, 0x0b, (step & 3) ? 0x21 : 0x20);
        sound_machine_store(psid, 0x12, (step & 2) ? 0x80 : 0x81);
        // The high frequency byte of the bass climbs from 0x07 to 0x0e over eight steps, then
        // starts again.
        sound_machine_store(psid, 0x08, static_cast<uint8_t>(0x07 + (step & 7)));
        step++;
        // The product needs 64 bits: at 44100 Hz it is 2205 * 985248, already above the largest
        // 32-bit int. The division then gives 49262 cycles, a twentieth of an emulated second.
        int delta = static_cast<int>(static_cast<long long>(chunk) * cycles_per_sec / rate);
        samples += sound_machine_calculate_samples(psid, buffer.data(), static_cast<int>(buffer.size()), 1, &delta);
        // The time is read after the chunk, so samples and elapsed cover the same work even when
        // the last chunk runs past the requested seconds.
        elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    } while (elapsed < seconds);
    sound_machine_close(psid);

    const double per_second = static_cast<double>(samples) / elapsed;
    int model_now = 0;
    // The model is read back from the settings because the local variable is still -1 when no
    // --model was given.
    resources_get_int("SidModel", &model_now);
    std::printf("sid: %s engine, model %d, %d Hz, filters %s: %.0f samples per host second, %.1fx real time\n",
                name.c_str(), model_now, rate, filters ? "on" : "off", per_second, per_second / rate);
    std::fflush(stdout);
    resources_shutdown();
    return 0;
}

}  // namespace

BENCH_COMMAND("sid", "times a SID engine alone: samples per host second and the ratio to real time", bench_sid);
