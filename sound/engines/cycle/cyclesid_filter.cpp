// The SID's filter: the cutoff curves of the two chip generations, drawn once by a spline
// through their control points, the coefficients and the registers.

#include "sound/engines/cycle/cyclesid_filter.h"

#include <algorithm>
#include <iterator>
#include <cmath>
#include <numbers>

namespace {

// Cutoff curves, register value to Hz; the end points are given twice. The 6581's curve
// falls from 6000 Hz at 1023 to 4600 Hz at 1024 and climbs again from there.
const cyclesid_point_t f0_points_6581[] = {
    {0, 220},      {0, 220},      {128, 230},    {256, 250},    {384, 300},    {512, 420},
    {640, 780},    {768, 1600},   {832, 2300},   {896, 3200},   {960, 4300},   {992, 5000},
    {1008, 5400},  {1016, 5700},  {1023, 6000},  {1023, 6000},  {1024, 4600},  {1024, 4600},
    {1032, 4800},  {1056, 5300},  {1088, 6000},  {1120, 6600},  {1152, 7200},  {1280, 9500},
    {1408, 12000}, {1536, 14500}, {1664, 16000}, {1792, 17100}, {1920, 17700}, {2047, 18000},
    {2047, 18000},
};

const cyclesid_point_t f0_points_8580[] = {
    {0, 0},        {0, 0},        {128, 800},    {256, 1600},   {384, 2500},   {512, 3300},
    {640, 4100},   {768, 4800},   {896, 5600},   {1024, 6500},  {1152, 7500},  {1280, 8400},
    {1408, 9200},  {1536, 9800},  {1664, 10500}, {1792, 11000}, {1920, 11700}, {2047, 12500},
    {2047, 12500},
};

constexpr int count_6581 = sizeof f0_points_6581 / sizeof f0_points_6581[0];
constexpr int count_8580 = sizeof f0_points_8580 / sizeof f0_points_8580[0];

double slope(const cyclesid_point_t &a, const cyclesid_point_t &b)
{
    return static_cast<double>(b.y - a.y) / (b.x - a.x);
}

void plot(int *table, int size, double x, double y)
{
    const int i = static_cast<int>(x);
    if (i >= 0 && i < size) {
        table[i] = y < 0 ? 0 : static_cast<int>(y);
    }
}

// The cubic from (x1, y1) with slope k1 to (x2, y2) with slope k2, in coordinates local to
// x1 so that the first value plotted is y1 exactly.
void draw_segment(const cyclesid_point_t &p1, const cyclesid_point_t &p2, double k1, double k2,
                  int *table, int size)
{
    const double dx = p2.x - p1.x;
    const double m = (p2.y - p1.y) / dx;
    const double c = (3 * m - 2 * k1 - k2) / dx;
    const double d = (k1 + k2 - 2 * m) / (dx * dx);

    // f(t) = y1 + k1 t + c t^2 + d t^3, stepped by its differences.
    double y = p1.y;
    double dy = k1 + c + d;
    double d2y = 2 * c + 6 * d;
    const double d3y = 6 * d;
    for (int t = 0; t <= p2.x - p1.x; t++) {
        plot(table, size, p1.x + t, y);
        y += dy;
        dy += d2y;
        d2y += d3y;
    }
}

} // namespace

void cyclesid_interpolate_spline(const cyclesid_point_t *points, int count, int *table, int size)
{
    for (int i = 0; i + 3 < count; i++) {
        const cyclesid_point_t &p0 = points[i];
        const cyclesid_point_t &p1 = points[i + 1];
        const cyclesid_point_t &p2 = points[i + 2];
        const cyclesid_point_t &p3 = points[i + 3];
        if (p1.x == p2.x) {
            continue;
        }
        double k1;
        double k2;
        if (p0.x == p1.x && p2.x == p3.x) {
            k1 = k2 = slope(p1, p2);
        } else if (p0.x == p1.x) {
            k2 = slope(p1, p3);
            k1 = (3 * slope(p1, p2) - k2) / 2;
        } else if (p2.x == p3.x) {
            k1 = slope(p0, p2);
            k2 = (3 * slope(p1, p2) - k1) / 2;
        } else {
            k1 = slope(p0, p2);
            k2 = slope(p1, p3);
        }
        draw_segment(p1, p2, k1, k2, table, size);
    }
}

cyclesid_filter_t::cyclesid_filter_t()
{
    std::fill(std::begin(f0_6581), std::end(f0_6581), 0);
    std::fill(std::begin(f0_8580), std::end(f0_8580), 0);
    cyclesid_interpolate_spline(f0_points_6581, count_6581, f0_6581, 2048);
    cyclesid_interpolate_spline(f0_points_8580, count_8580, f0_8580, 2048);
    set_chip_model(0);
    reset();
}

void cyclesid_filter_t::set_chip_model(int model)
{
    if (model == 0) {
        mixer_dc = -454; // the voices' DC offset as it reaches the mixer
        f0 = f0_6581;
        f0_points = f0_points_6581;
        f0_count = count_6581;
    } else {
        mixer_dc = 0;
        f0 = f0_8580;
        f0_points = f0_points_8580;
        f0_count = count_8580;
    }
    set_w0();
}

void cyclesid_filter_t::reset()
{
    fc = 0;
    res = 0;
    filt = 0;
    voice3off = 0;
    hp_bp_lp = 0;
    vol = 0;
    vhp = 0;
    vbp = 0;
    vlp = 0;
    vnf = 0;
    set_voice3_mask();
    set_w0();
    set_q();
}

void cyclesid_filter_t::write_fc_lo(uint8_t value)
{
    fc = static_cast<uint16_t>((fc & 0x7f8) | (value & 0x007));
    set_w0();
}

void cyclesid_filter_t::write_fc_hi(uint8_t value)
{
    fc = static_cast<uint16_t>(((value << 3) & 0x7f8) | (fc & 0x007));
    set_w0();
}

void cyclesid_filter_t::write_res_filt(uint8_t value)
{
    res = (value >> 4) & 0x0f;
    set_q();
    filt = value & 0x0f;
    set_voice3_mask();
}

void cyclesid_filter_t::write_mode_vol(uint8_t value)
{
    voice3off = value & 0x80;
    hp_bp_lp = (value >> 4) & 0x07;
    vol = value & 0x0f;
    set_voice3_mask();
}

// w0 = 2 pi f0 scaled by 2^20 / 10^6 (1.048576), so that w0 x state >> 20 is one
// microsecond's change. It is capped where the integration would become unstable.
void cyclesid_filter_t::set_w0()
{
    w0 = static_cast<int>(2 * std::numbers::pi * f0[fc] * 1.048576);
    w0_ceil_1 = std::min(w0, 105414);
    w0_ceil_dt = std::min(w0, 26353);
}

void cyclesid_filter_t::set_q()
{
    q_1024_div = static_cast<int>(1024.0 / (0.707 + 1.0 * res / 15));
}
