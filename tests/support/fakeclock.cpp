/*
 * Replaces the host's tick counter with a static one and measures frame timing against it. The
 * constructor zeroes the counter and installs the read and sleep callbacks; the timing function
 * then drives vsync and reports how far the counter moved. It divides by the frequency the
 * constructor stored, so a clock must exist first.
 */
#include "support/fakeclock.h"

#include "framework/vsync.h"
#include "system/sys.h"

uint64_t FakeHostClock::now;
uint64_t FakeHostClock::step;
int FakeHostClock::reads;
uint64_t FakeHostClock::slept;

namespace {

uint64_t frequency_in_use;

uint64_t fake_counter(void)
{
    FakeHostClock::reads++;
    // The value is taken before the step is added: from 0 with step 5, successive reads give 0,
    // then 5.
    const uint64_t v = FakeHostClock::now;
    FakeHostClock::now += FakeHostClock::step;
    return v;
}

void fake_sleep(uint64_t counts)
{
    FakeHostClock::now += counts;
    FakeHostClock::slept += counts;
}

int vblank_sync_on(void)
{
    return 1;
}

} // namespace

FakeHostClock::FakeHostClock(uint64_t frequency)
{
    now = 0;
    step = 0;
    reads = 0;
    slept = 0;
    frequency_in_use = frequency;
    sys_ticks_set_counter(fake_counter, frequency, fake_sleep);
}

FakeHostClock::~FakeHostClock()
{
    sys_ticks_set_counter(nullptr, 0);
}

double frame_timing_seconds(video_canvas_t *canvas, double machine_rate, int frames, double work)
{
    vsync_clock_hooks_t source{};
    source.vblank_sync_enabled = vblank_sync_on;
    vsync_set_clock_hooks(&source);
    vsync_init(nullptr);
    vsync_set_relative_speed(100, nullptr);
    vsync_set_warp_mode(0, nullptr);
    vsync_set_machine_parameter(machine_rate, 1000000);

    const uint64_t work_counts = static_cast<uint64_t>(work * static_cast<double>(frequency_in_use));
    vsync_end_frame(canvas, 0);
    const uint64_t start = FakeHostClock::now;
    for (int i = 0; i < frames; i++) {
        FakeHostClock::now += work_counts;
        vsync_end_frame(canvas, 0);
    }
    // The hook table is a local variable, so it is unhooked before the function returns.
    vsync_set_clock_hooks(nullptr);
    return static_cast<double>(FakeHostClock::now - start) / static_cast<double>(frequency_in_use);
}
