// Fits the combined-waveform model of the cycle-based SID to what is known of the chips'
// tables, by simulated annealing from random starts (several in parallel), and prints the
// parameters in the form sound/engines/cycle/cyclesid_wavetables.cpp keeps them. Built and
// run by scripts/fit-combined-waveforms.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "sound/engines/cycle/cyclesid_wavetables.h"

namespace {

constexpr int parameter_count = 9;
const char *const names[parameter_count] = {
    "threshold", "slope", "source", "pulse_conductance", "pulse_level",
    "couple_up", "couple_down", "top", "pulse_spread",
};
const double lower[parameter_count] = {0, -0.5, 0.005, 0, 0, 0, 0, 0, 0};
const double upper[parameter_count] = {1, 0.5, 2, 4, 1, 0.98, 0.98, 1, 1};

cyclesid_wavemodel_t model_of(const double *p)
{
    return {p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8]};
}

struct table_facts {
    int nonzero = 0;
    int first = -1;       // index of the first nonzero entry
    int first_value = 0;
    int last = 0;         // entry 4095
    int max = 0;
};

table_facts facts_of(const uint8_t *t)
{
    table_facts f;
    for (int i = 0; i < 4096; i++) {
        if (t[i]) {
            f.nonzero++;
            if (f.first < 0) {
                f.first = i;
                f.first_value = t[i];
            }
        }
        f.max = std::max(f.max, static_cast<int>(t[i]));
    }
    f.last = t[4095];
    return f;
}

// What is known, per chip: counts, first entries and last entries of some tables, and that
// every table peaks at 255 or 127. The weights make an exact hit of each worth the same.
double cost(int chip, const double *p)
{
    const cyclesid_wavemodel_t m = model_of(p);
    uint8_t tables[4][4096];
    table_facts f[4];
    double c = 0;
    for (int k = 0; k < 4; k++) {
        cyclesid_wavemodel_fill(m, k, tables[k]);
        f[k] = facts_of(tables[k]);
        c += 4 * std::min(std::abs(f[k].max - 127), std::abs(f[k].max - 255));
    }
    const table_facts &st = f[CYCLESID_SAW_TRIANGLE];
    const table_facts &pst = f[CYCLESID_PULSE_SAW_TRIANGLE];
    if (chip == 6581) {
        c += std::abs(st.nonzero - 216) + 20 * std::abs(st.first - 126)
             + 20 * std::abs(st.first_value - 3) + 4 * std::abs(st.last - 127);
        c += 8 * std::abs(pst.nonzero - 16) + 20 * std::abs(pst.first - 1023)
             + 8 * std::abs(pst.first_value - 63);
    } else {
        c += std::abs(st.nonzero - 543) + 4 * std::abs(st.last - 255);
    }
    return c;
}

// What is known of the 8580 concerns only its saw+triangle table, whose top line it keeps
// (it ends with 255); the pulse stage, which that table does not show, is taken as the
// 6581's.
void fix_unconstrained(int chip, double *p)
{
    if (chip != 8580) {
        return;
    }
    p[3] = cyclesid_wavemodel_6581.pulse_conductance;
    p[4] = cyclesid_wavemodel_6581.pulse_level;
    p[7] = 1;
    p[8] = cyclesid_wavemodel_6581.pulse_spread;
}

// For the 6581 the threshold follows from the first nonzero saw+triangle entry: the
// highest at which entry 126 still has both lines of its known value 3.
void anchor_threshold(int chip, double *p)
{
    if (chip != 6581) {
        return;
    }
    double lo = lower[0];
    double hi = upper[0];
    for (int k = 0; k < 40; k++) {
        p[0] = (lo + hi) / 2;
        if ((cyclesid_wavemodel_entry(model_of(p), CYCLESID_SAW_TRIANGLE, 126) & 3) == 3) {
            lo = p[0];
        } else {
            hi = p[0];
        }
    }
    p[0] = std::floor(lo * 1e5) / 1e5;
}

void print(int chip, const double *p, double c)
{
    std::printf("// cost %g\nconst cyclesid_wavemodel_t cyclesid_wavemodel_%d = {\n", c, chip);
    for (int i = 0; i < parameter_count; i++) {
        std::printf("    .%s = %.5f,\n", names[i], p[i]);
    }
    std::printf("};\n");
    const cyclesid_wavemodel_t m = model_of(p);
    const char *const combination[4] = {"saw+triangle", "pulse+triangle", "pulse+saw",
                                        "pulse+saw+triangle"};
    for (int k = 0; k < 4; k++) {
        uint8_t t[4096];
        cyclesid_wavemodel_fill(m, k, t);
        const table_facts f = facts_of(t);
        std::printf("// %-18s %4d nonzero, first at %d (%d), last %d, max %d\n", combination[k],
                    f.nonzero, f.first, f.first_value, f.last, f.max);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "check") == 0) {
        // The parameters the engine runs with.
        const cyclesid_wavemodel_t *models[2] = {&cyclesid_wavemodel_6581, &cyclesid_wavemodel_8580};
        int status = 0;
        for (int k = 0; k < 2; k++) {
            const cyclesid_wavemodel_t &m = *models[k];
            const double p[parameter_count] = {m.threshold, m.slope, m.source, m.pulse_conductance,
                                               m.pulse_level, m.couple_up, m.couple_down, m.top,
                                               m.pulse_spread};
            const int chip = k == 0 ? 6581 : 8580;
            const double c = cost(chip, p);
            print(chip, p, c);
            status |= c == 0 ? 0 : 2;
        }
        return status;
    }
    if (argc < 2 || (std::strcmp(argv[1], "6581") != 0 && std::strcmp(argv[1], "8580") != 0)) {
        std::fprintf(stderr, "usage: fit-combined-waveforms 6581|8580 [seed [starts]] | check\n");
        return 1;
    }
    const int chip = std::atoi(argv[1]);
    const unsigned int seed = argc > 2 ? static_cast<unsigned int>(std::atoi(argv[2])) : 1;
    const int starts = argc > 3 ? std::atoi(argv[3]) : 64;

    std::mutex lock;
    double best_cost = 1e300;
    double best[parameter_count] = {};
    int next_start = 0;

    auto worker = [&]() {
        for (;;) {
            int start;
            {
                std::lock_guard<std::mutex> guard(lock);
                if (next_start >= starts || best_cost == 0) {
                    return;
                }
                start = next_start++;
            }
            std::mt19937 rng(seed * 7919u + static_cast<unsigned int>(start));
            std::uniform_real_distribution<double> uniform(0, 1);
            std::normal_distribution<double> normal(0, 1);
            double p[parameter_count];
            for (int i = 0; i < parameter_count; i++) {
                p[i] = std::round((lower[i] + uniform(rng) * (upper[i] - lower[i])) * 1e5) / 1e5;
            }
            fix_unconstrained(chip, p);
            anchor_threshold(chip, p);
            double c = cost(chip, p);
            double temperature = 20;
            for (int step = 0; step < 4000 && c > 0; step++) {
                double q[parameter_count];
                for (int i = 0; i < parameter_count; i++) {
                    q[i] = std::clamp(p[i] + normal(rng) * 0.02 * (upper[i] - lower[i]), lower[i], upper[i]);
                    q[i] = std::round(q[i] * 1e5) / 1e5; // exactly what print() writes
                }
                fix_unconstrained(chip, q);
                anchor_threshold(chip, q);
                const double cq = cost(chip, q);
                if (cq <= c || uniform(rng) < std::exp((c - cq) / temperature)) {
                    c = cq;
                    std::copy(q, q + parameter_count, p);
                }
                temperature *= 0.998;
            }
            std::lock_guard<std::mutex> guard(lock);
            if (c < best_cost) {
                best_cost = c;
                std::copy(p, p + parameter_count, best);
                std::fprintf(stderr, "start %d: cost %g\n", start, c);
            }
        }
    };

    const unsigned int threads = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
    std::vector<std::thread> pool;
    for (unsigned int i = 0; i < threads; i++) {
        pool.emplace_back(worker);
    }
    for (std::thread &t : pool) {
        t.join();
    }
    print(chip, best, best_cost);
    return best_cost == 0 ? 0 : 2;
}
