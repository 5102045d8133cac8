// The tick counter, the sleep between frames and the wait for the display's vertical blank.
// Ticks are the host's monotonic counter shifted right until it counts at under 2^29 per
// second, kept in 64 bits so that the difference of two readings never wraps.
#include "system/sys.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include "system/host.h"
#include "system/ui_contract.h"

static const uint64_t monotonic_frequency = 1000000000u;   // nanoseconds

static sys_counter_t counter_override;
static sys_counter_sleep_t sleep_override;
static uint64_t counter_frequency = monotonic_frequency;
static bool ticks_ready;
static int tick_shift;
static uint32_t tick_rate;

static int64_t sync_reference;
static int missed_frames;

static bool read_counter(uint64_t *value)
{
    if (counter_override != nullptr) {
        *value = counter_override();
        return true;
    }
    struct timespec ts;
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) {
        return false;
    }
    *value = static_cast<uint64_t>(ts.tv_sec) * monotonic_frequency + static_cast<uint64_t>(ts.tv_nsec);
    return true;
}

// Sleeps for a number of host counter units.
static void sleep_counts(uint64_t counts)
{
    if (sleep_override != nullptr) {
        sleep_override(counts);
        return;
    }
    if (counter_frequency == 0) {
        return;
    }
    const uint64_t seconds = counts / counter_frequency;
    const uint64_t rest = counts % counter_frequency;
    struct timespec ts;
    ts.tv_sec = static_cast<time_t>(seconds);
    ts.tv_nsec = static_cast<long>(rest * monotonic_frequency / counter_frequency);
    nanosleep(&ts, nullptr);
}

static void sleep_one_ms(void)
{
    sleep_counts(counter_frequency / 1000);
}

int sys_ticks_shift_for_frequency(uint64_t frequency)
{
    int shift = 0;
    while (frequency >= (1u << 29)) {
        frequency >>= 1;
        shift++;
    }
    return shift;
}

void sys_ticks_set_counter(sys_counter_t counter, uint64_t frequency, sys_counter_sleep_t sleep)
{
    counter_override = counter;
    sleep_override = counter != nullptr ? sleep : nullptr;
    counter_frequency = counter != nullptr ? frequency : monotonic_frequency;
    ticks_ready = false;
    tick_shift = 0;
    tick_rate = 0;
    sync_reference = 0;
    missed_frames = 0;
}

void sys_ticks_init(void)
{
    if (ticks_ready) {
        return;
    }
    if (counter_frequency == 0) {
        ui_error("Can't get frequency of performance counter");
        tick_shift = 0;
        return;
    }
    tick_shift = sys_ticks_shift_for_frequency(counter_frequency);
    tick_rate = static_cast<uint32_t>(counter_frequency >> tick_shift);
    ticks_ready = true;
}

int sys_ticks_per_second(void)
{
    if (!ticks_ready) {
        sys_ticks_init();
        if (!ticks_ready) {
            return -1;
        }
    }
    return static_cast<int>(tick_rate);
}

int64_t sys_ticks(void)
{
    if (!ticks_ready) {
        sys_ticks_init();
    }
    uint64_t value;
    if (!read_counter(&value)) {
        ui_error("Can't get performance counter");
        return 0;
    }
    return static_cast<int64_t>(value >> tick_shift);
}

void sys_sleep(int64_t ticks)
{
    int rate = sys_ticks_per_second();
    if (rate <= 0 || ticks <= rate / 1000) {
        return;
    }
    const int64_t start = sys_ticks();
    for (;;) {
        sleep_one_ms();
        if (sys_ticks() - start >= ticks) {
            break;
        }
    }
}

void sys_sleep_until(int64_t tick)
{
    for (;;) {
        const int64_t now = sys_ticks();
        if (now >= tick) {
            return;
        }
        sleep_counts(static_cast<uint64_t>(tick - now) << tick_shift);
    }
}

int sys_vblank_sync_enabled(void)
{
    return ui_get_vblank_sync();
}

void sys_vblank_sync_reset(void)
{
    sync_reference = sys_ticks();
    missed_frames = 0;
}

int sys_vblank_missed_frames(void)
{
    return missed_frames;
}

void sys_vblank_wait(video_canvas_t *canvas, float refresh_rate, int n)
{
    if (!(refresh_rate > 0.0f)) {
        return;
    }
    const int64_t rate = sys_ticks_per_second();
    const int64_t period = static_cast<int64_t>(static_cast<double>(rate * n) / refresh_rate);
    const int64_t limit = (7 * period) >> 3;
    const int64_t missed_ticks = static_cast<int64_t>(missed_frames) * period;

    int64_t now = sys_ticks();
    if (now - sync_reference + missed_ticks > limit) {
        if (missed_frames <= 15) {
            missed_frames++;
        } else {
            sync_reference = now;
            missed_frames = 0;
        }
        return;
    }
    // The display's blank lands at a whole period after the last one; 7/8 of it only
    // keeps a blank that came a little early from being waited for twice.
    const int64_t base = sync_reference - missed_ticks;
    do {
        if (host_vblank_wait(canvas) != 0) {
            // The host has no vertical blank after all: the rest of the period by the
            // timer, so that the frame never ends early.
            sys_sleep_until(base + period);
            now = sys_ticks();
            break;
        }
        now = sys_ticks();
    } while (now - base <= limit);
    sync_reference = now;
    missed_frames = 0;
}

void sys_frame_trace(void)
{
    static int trace_fd = -2;   // -2: not looked at yet
    if (trace_fd == -2) {
        const char *path = std::getenv("SORREL_FRAME_TRACE");
        trace_fd = (path != nullptr && path[0] != '\0')
                       ? open(path, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600)
                       : -1;
    }
    if (trace_fd < 0) {
        return;
    }
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    char line[32];
    const int len = std::snprintf(line, sizeof line, "%lld\n",
                                  static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec);
    if (len > 0 && write(trace_fd, line, static_cast<size_t>(len)) < 0) {
        trace_fd = -1;
    }
}
