// Samples from the cycle-based SID at a sample rate: taken directly every so many cycles,
// interpolated between two cycles, or band-limited through a Kaiser-windowed sinc FIR over
// every cycle's output (with or without interpolation between two FIR phases).

#include "sound/engines/cycle/cyclesid_sid.h"

#include <cmath>
#include <cstdlib>
#include <numbers>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

constexpr double pi = std::numbers::pi;

// Convolutions. The taps are taken in blocks of 16, each pair of neighbours summed into
// one of eight 32-bit lanes (as the vector unit's multiply-add does); the lanes and the
// last taps past the blocks are summed in 64 bits. The set-up makes sure that no lane can
// overflow (fir_wide otherwise), so every way of summing a lane's terms gives the exact sum:
// the vector code spreads them over more accumulators.
constexpr int LANES = 8;

int lane_of(int k)
{
    return (k % 16) / 2;
}

int64_t dot_lanes_generic(const int16_t *a, const int16_t *b, int n)
{
    int32_t lane[LANES] = {};
    const int blocks = n - n % 16;
    for (int k = 0; k < blocks; k += 16) {
        for (int j = 0; j < 16; j++) {
            lane[j / 2] += a[k + j] * b[k + j];
        }
    }
    int64_t sum = 0;
    for (int32_t v : lane) {
        sum += v;
    }
    for (int k = blocks; k < n; k++) {
        sum += a[k] * b[k];
    }
    return sum;
}

// Two phases' taps over the same samples.
void dot2_lanes_generic(const int16_t *a, const int16_t *b, const int16_t *c, int n, int64_t *ab, int64_t *ac)
{
    *ab = dot_lanes_generic(a, b, n);
    *ac = dot_lanes_generic(a, c, n);
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) int64_t sum_lanes_avx2(__m256i acc)
{
    alignas(32) int32_t lane[LANES];
    _mm256_store_si256(reinterpret_cast<__m256i *>(lane), acc);
    int64_t sum = 0;
    for (int32_t v : lane) {
        sum += v;
    }
    return sum;
}

__attribute__((target("avx2"))) int64_t dot_lanes_avx2(const int16_t *a, const int16_t *b, int n)
{
    __m256i acc0 = _mm256_setzero_si256();
    __m256i acc1 = _mm256_setzero_si256();
    const int blocks = n - n % 16;
    int k = 0;
    for (; k + 32 <= blocks; k += 32) {
        const __m256i x0 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(a + k));
        const __m256i y0 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(b + k));
        const __m256i x1 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(a + k + 16));
        const __m256i y1 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(b + k + 16));
        acc0 = _mm256_add_epi32(acc0, _mm256_madd_epi16(x0, y0));
        acc1 = _mm256_add_epi32(acc1, _mm256_madd_epi16(x1, y1));
    }
    for (; k < blocks; k += 16) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(a + k));
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(b + k));
        acc0 = _mm256_add_epi32(acc0, _mm256_madd_epi16(x, y));
    }
    int64_t sum = sum_lanes_avx2(acc0) + sum_lanes_avx2(acc1);
    for (k = blocks; k < n; k++) {
        sum += a[k] * b[k];
    }
    return sum;
}

__attribute__((target("avx2"))) void dot2_lanes_avx2(const int16_t *a, const int16_t *b, const int16_t *c, int n,
                                                    int64_t *ab, int64_t *ac)
{
    __m256i acc_b = _mm256_setzero_si256();
    __m256i acc_c = _mm256_setzero_si256();
    const int blocks = n - n % 16;
    for (int k = 0; k < blocks; k += 16) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(a + k));
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(b + k));
        const __m256i z = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(c + k));
        acc_b = _mm256_add_epi32(acc_b, _mm256_madd_epi16(x, y));
        acc_c = _mm256_add_epi32(acc_c, _mm256_madd_epi16(x, z));
    }
    int64_t sum_b = sum_lanes_avx2(acc_b);
    int64_t sum_c = sum_lanes_avx2(acc_c);
    for (int k = blocks; k < n; k++) {
        sum_b += a[k] * b[k];
        sum_c += a[k] * c[k];
    }
    *ab = sum_b;
    *ac = sum_c;
}
#endif

using dot_t = int64_t (*)(const int16_t *, const int16_t *, int);
using dot2_t = void (*)(const int16_t *, const int16_t *, const int16_t *, int, int64_t *, int64_t *);

bool have_avx2()
{
#if defined(__x86_64__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

#if defined(__x86_64__)
const dot_t dot_lanes = have_avx2() ? dot_lanes_avx2 : dot_lanes_generic;
const dot2_t dot2_lanes = have_avx2() ? dot2_lanes_avx2 : dot2_lanes_generic;
#else
const dot_t dot_lanes = dot_lanes_generic;
const dot2_t dot2_lanes = dot2_lanes_generic;
#endif

int64_t dot_wide(const int16_t *a, const int16_t *b, int n)
{
    int64_t sum = 0;
    for (int k = 0; k < n; k++) {
        sum += a[k] * b[k];
    }
    return sum;
}

int16_t clamp16(int64_t v)
{
    return static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

// Tables larger than this are read from memory rather than the caches: the next sample's
// taps are fetched ahead while the chip runs to it.
constexpr size_t FIR_PREFETCH_BYTES = 512 * 1024;

} // namespace

double cyclesid_bessel_i0(double x)
{
    // Sum of ((x/2)^k / k!)^2 until a term is below 1e-6 of the sum.
    const double epsilon = 1e-6;
    double sum = 1;
    double u = 1;
    const double halfx = x / 2.0;
    int n = 1;
    double temp;
    do {
        temp = halfx / n++;
        u *= temp * temp;
        sum += u;
    } while (u >= epsilon * sum);
    return sum;
}

bool cyclesid_sid_t::set_sampling_parameters(double clock_freq, int method, double sample_freq,
                                             double pass_freq, double filter_scale)
{
    if (!(clock_freq > 0) || !(sample_freq > 0)
        || clock_freq / sample_freq * (1 << FIXP_SHIFT) + 0.5 >= 2147483647.0) {
        return false;
    }
    const bool resampling =
        method == CYCLESID_SAMPLE_RESAMPLE_INTERPOLATE || method == CYCLESID_SAMPLE_RESAMPLE_FAST;
    if (resampling) {
        // The FIR's window must fit the sample ring.
        if (FIR_N * clock_freq / sample_freq >= RINGSIZE) {
            return false;
        }
        if (pass_freq < 0) {
            pass_freq = 20000;
            if (2 * pass_freq / sample_freq >= 0.9) {
                pass_freq = 0.9 * sample_freq / 2;
            }
        } else if (pass_freq > 0.9 * sample_freq / 2) {
            return false;
        }
        if (filter_scale < 0.9 || filter_scale > 1.0) {
            return false;
        }
    }

    clock_frequency = clock_freq;
    sampling = method;
    cycles_per_sample = static_cast<int>(clock_freq / sample_freq * (1 << FIXP_SHIFT) + 0.5);
    sample_offset = 0;
    sample_prev = 0;

    if (!resampling) {
        std::vector<int16_t>().swap(sample);
        std::vector<int16_t>().swap(fir);
        fir_n = 0;
        fir_res = 0;
        fir_lo = 0;
        fir_len = 0;
        fir_wide = 0;
        return true;
    }

    // Kaiser window for a stop-band attenuation of 16 bits.
    const double A = -20 * std::log10(1.0 / (1 << 16));
    const double beta = 0.1102 * (A - 8.7);
    const double i0_beta = cyclesid_bessel_i0(beta);
    const double cutoff = 2 * pass_freq / sample_freq; // normalised
    const double f_cycles_per_sample = clock_freq / sample_freq;

    // Filter order from the transition band, made even.
    int order = static_cast<int>((A - 7.95) / (2.285 * pi * (1 - cutoff)) + 0.5);
    order += order & 1;
    fir_n = (static_cast<int>(order * f_cycles_per_sample) + 1) | 1;

    const double res_target =
        method == CYCLESID_SAMPLE_RESAMPLE_INTERPOLATE ? FIR_RES_INTERPOLATE : FIR_RES_FAST;
    const int res_log2 = static_cast<int>(std::ceil(std::log(res_target / f_cycles_per_sample)
                                                    / std::log(2.0)));
    fir_res = 1 << (res_log2 < 0 ? 0 : res_log2);

    const double wc = (cutoff + 1) * pi / 2;
    const int half = fir_n / 2;
    std::vector<int16_t> taps(static_cast<size_t>(fir_res) * fir_n, 0);
    int lo = fir_n, hi = -1;  // the taps that are not 0 in some phase
    for (int i = 0; i < fir_res; i++) {
        const int fir_offset = i * fir_n + half;
        const double j_offset = static_cast<double>(i) / fir_res;
        for (int j = -half; j <= half; j++) {
            const double jx = j - j_offset;
            const double wt = wc * jx / f_cycles_per_sample;
            const double t = jx / half;
            const double kaiser =
                std::fabs(t) <= 1 ? cyclesid_bessel_i0(beta * std::sqrt(1 - t * t)) / i0_beta : 0;
            const double sincwt = std::fabs(wt) >= 1e-6 ? std::sin(wt) / wt : 1;
            const double val =
                (1 << FIR_SHIFT) * filter_scale * (1 / f_cycles_per_sample) * wc / pi * sincwt * kaiser;
            // Rounded to the nearest (cutting toward zero after adding 0.5 would lift every
            // negative tap and with it the whole stop band).
            const int16_t tap = clamp16(static_cast<int64_t>(std::floor(val + 0.5)));
            taps[static_cast<size_t>(fir_offset + j)] = tap;
            if (tap != 0) {
                lo = half + j < lo ? half + j : lo;
                hi = half + j > hi ? half + j : hi;
            }
        }
    }
    if (hi < lo) {
        lo = hi = half;
    }
    // Only the taps from lo to hi (both included) are kept and convolved: the others add 0.
    fir_lo = lo;
    fir_len = hi - lo + 1;
    fir.assign(static_cast<size_t>(fir_res) * fir_len, 0);
    const int blocks = fir_len - fir_len % 16;
    int64_t widest_lane = 0;
    for (int i = 0; i < fir_res; i++) {
        int64_t lane_abs[LANES] = {};
        for (int k = 0; k < fir_len; k++) {
            const int16_t tap = taps[static_cast<size_t>(i) * fir_n + lo + k];
            fir[static_cast<size_t>(i) * fir_len + k] = tap;
            if (k < blocks) {
                lane_abs[lane_of(k)] += std::abs(tap);
            }
        }
        for (int64_t v : lane_abs) {
            widest_lane = v > widest_lane ? v : widest_lane;
        }
    }
    // A lane can reach 32768 times the absolute sum of its taps.
    fir_wide = widest_lane * 32768 > 2147483647 ? 1 : 0;

    sample.assign(2 * RINGSIZE, 0);
    sample_index = 0;
    return true;
}

int cyclesid_sid_t::clock_samples(int &delta_t, int16_t *buf, int n, int interleave)
{
    const int cycles = delta_t;
    int made;
    switch (sampling) {
    case CYCLESID_SAMPLE_INTERPOLATE:
        made = clock_interpolate(delta_t, buf, n, interleave);
        break;
    case CYCLESID_SAMPLE_RESAMPLE_INTERPOLATE:
        made = clock_resample(delta_t, buf, n, interleave, true);
        break;
    case CYCLESID_SAMPLE_RESAMPLE_FAST:
        made = clock_resample(delta_t, buf, n, interleave, false);
        break;
    default:
        made = clock_fast(delta_t, buf, n, interleave);
        break;
    }
    sample_clock += static_cast<uint32_t>(cycles - delta_t);
    return made;
}

// Between two calls the next sample always lies ahead: by at least half a cycle with the
// nearest cycle taken (its cycle is a later one), by at least a whole cycle with the methods
// that look at the cycle before it. So the next sample is the first of the grid past that
// point, and the offset is kept as the loops keep it, one sample back from it.
void cyclesid_sid_t::align_samples(uint32_t clock)
{
    sample_clock = clock;
    if (cycles_per_sample <= 0) {
        return;
    }
    const bool nearest = sampling != CYCLESID_SAMPLE_INTERPOLATE && sampling != CYCLESID_SAMPLE_RESAMPLE_INTERPOLATE
                         && sampling != CYCLESID_SAMPLE_RESAMPLE_FAST;
    const int64_t step = cycles_per_sample;
    const int64_t now = static_cast<int64_t>(clock) << FIXP_SHIFT;
    const int64_t ahead = nearest ? 1 << (FIXP_SHIFT - 1) : 1 << FIXP_SHIFT;
    const int64_t next = (now + ahead + step - 1) / step * step;
    sample_offset = static_cast<int>(next - now - step);
}

// A sample every cycles-per-sample, taken at the nearest cycle.
int cyclesid_sid_t::clock_fast(int &delta_t, int16_t *buf, int n, int interleave)
{
    int s = 0;
    for (;;) {
        const int next_sample_offset = sample_offset + cycles_per_sample + (1 << (FIXP_SHIFT - 1));
        const int delta_t_sample = next_sample_offset >> FIXP_SHIFT;
        if (delta_t_sample > delta_t) {
            break;
        }
        if (s >= n) {
            return s;
        }
        clock_delta(delta_t_sample);
        delta_t -= delta_t_sample;
        sample_offset = (next_sample_offset & FIXP_MASK) - (1 << (FIXP_SHIFT - 1));
        buf[s++ * interleave] = output();
    }
    clock_delta(delta_t);
    sample_offset -= delta_t << FIXP_SHIFT;
    delta_t = 0;
    return s;
}

// Cycle after cycle, with the chip's clock made part of the loop.
[[gnu::flatten]] void cyclesid_sid_t::clock_cycles(int cycles)
{
    for (int i = 0; i < cycles; i++) {
        clock();
    }
}

// Linear interpolation between the outputs of the two cycles around each sample.
int cyclesid_sid_t::clock_interpolate(int &delta_t, int16_t *buf, int n, int interleave)
{
    int s = 0;
    for (;;) {
        const int next_sample_offset = sample_offset + cycles_per_sample;
        const int delta_t_sample = next_sample_offset >> FIXP_SHIFT;
        if (delta_t_sample > delta_t) {
            break;
        }
        if (s >= n) {
            return s;
        }
        clock_cycles(delta_t_sample - 1);
        if (delta_t_sample >= 1) {
            sample_prev = output();
            clock();
        }
        delta_t -= delta_t_sample;
        sample_offset = next_sample_offset & FIXP_MASK;

        const int16_t sample_now = output();
        buf[s++ * interleave] = static_cast<int16_t>(
            sample_prev + ((static_cast<int64_t>(sample_offset) * (sample_now - sample_prev)) >> FIXP_SHIFT));
        sample_prev = sample_now;
    }
    clock_cycles(delta_t - 1);
    if (delta_t >= 1) {
        sample_prev = output();
        clock();
    }
    sample_offset -= delta_t << FIXP_SHIFT;
    delta_t = 0;
    return s;
}

// Every cycle's output goes into the ring, at the index and at the index + RINGSIZE.
[[gnu::flatten]] void cyclesid_sid_t::clock_into_ring(int cycles)
{
    int16_t *ring = sample.data();
    int index = sample_index;
    for (int i = 0; i < cycles; i++) {
        clock();
        ring[index] = ring[index + RINGSIZE] = output();
        index = (index + 1) & (RINGSIZE - 1);
    }
    sample_index = index;
}

// Each sample is the FIR over the last fir_n cycles' outputs at the phase of the sample's
// position between two cycles (of which only the kept taps count).
int cyclesid_sid_t::clock_resample(int &delta_t, int16_t *buf, int n, int interleave,
                                   bool interpolate)
{
    const bool prefetch = fir.size() * sizeof(int16_t) > FIR_PREFETCH_BYTES;
    int s = 0;
    for (;;) {
        const int next_sample_offset = sample_offset + cycles_per_sample;
        const int delta_t_sample = next_sample_offset >> FIXP_SHIFT;
        if (delta_t_sample > delta_t) {
            break;
        }
        if (s >= n) {
            return s;
        }
        clock_into_ring(delta_t_sample);
        delta_t -= delta_t_sample;
        sample_offset = next_sample_offset & FIXP_MASK;

        const int64_t phase = static_cast<int64_t>(sample_offset) * fir_res;
        int fir_offset = static_cast<int>(phase >> FIXP_SHIFT);
        const int64_t fir_offset_rmd = phase & FIXP_MASK;
        const int16_t *sample_start = sample.data() + sample_index - fir_n + RINGSIZE + fir_lo;
        const int16_t *taps = fir.data() + static_cast<size_t>(fir_offset) * fir_len;
        int64_t v;
        if (!interpolate) {
            v = fir_wide ? dot_wide(sample_start, taps, fir_len) : dot_lanes(sample_start, taps, fir_len);
        } else {
            // And the next phase, one sample earlier at the wrap.
            int64_t v2;
            if (fir_offset + 1 < fir_res) {
                const int16_t *next_taps = taps + fir_len;
                if (fir_wide) {
                    v = dot_wide(sample_start, taps, fir_len);
                    v2 = dot_wide(sample_start, next_taps, fir_len);
                } else {
                    dot2_lanes(sample_start, taps, next_taps, fir_len, &v, &v2);
                }
            } else {
                const dot_t dot = fir_wide ? dot_wide : dot_lanes;
                v = dot(sample_start, taps, fir_len);
                v2 = dot(sample_start - 1, fir.data(), fir_len);
            }
            v += (fir_offset_rmd * (v2 - v)) >> FIXP_SHIFT;
        }
        buf[s++ * interleave] = clamp16(v >> FIR_SHIFT);

        if (prefetch) {
            // The next sample's taps, while the chip runs to it.
            const int next_phase = static_cast<int>(
                (static_cast<int64_t>((sample_offset + cycles_per_sample) & FIXP_MASK) * fir_res) >> FIXP_SHIFT);
            const int16_t *next = fir.data() + static_cast<size_t>(next_phase) * fir_len;
            for (int k = 0; k < fir_len; k += 32) {
                __builtin_prefetch(next + k);
            }
        }
    }
    clock_into_ring(delta_t);
    sample_offset -= delta_t << FIXP_SHIFT;
    delta_t = 0;
    return s;
}
