// The tick counter, the sleep between frames and the wait for the display's vertical blank.
#include "platform/system/sys.h"

#include <ctime>
#include <time.h>

#include "platform/host.h"
#include "platform/ui/ui.h"

static const uint64_t monotonic_frequency = 1000000000u;   // nanoseconds

static sys_counter_t counter_override;
static uint64_t counter_frequency = monotonic_frequency;
static bool ticks_ready;
static int tick_shift;
static uint32_t tick_rate;

static uint32_t sync_reference;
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

static void sleep_one_ms(void)
{
    struct timespec ts = {0, 1000000};
    nanosleep(&ts, nullptr);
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

void sys_ticks_set_counter(sys_counter_t counter, uint64_t frequency)
{
    counter_override = counter;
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

int sys_ticks(void)
{
    if (!ticks_ready) {
        sys_ticks_init();
    }
    uint64_t value;
    if (!read_counter(&value)) {
        ui_error("Can't get performance counter");
        return 0;
    }
    return static_cast<int>(static_cast<uint32_t>(value >> tick_shift));
}

void sys_sleep(int ticks)
{
    int rate = sys_ticks_per_second();
    if (rate <= 0 || ticks <= rate / 1000) {
        return;
    }
    uint32_t start = static_cast<uint32_t>(sys_ticks());
    for (;;) {
        sleep_one_ms();
        uint32_t now = static_cast<uint32_t>(sys_ticks());
        if (static_cast<int32_t>(now - start) >= ticks) {
            break;
        }
    }
}

int sys_vblank_sync_enabled(void)
{
    return ui_get_vblank_sync();
}

void sys_vblank_sync_reset(void)
{
    sync_reference = static_cast<uint32_t>(sys_ticks());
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
    uint32_t rate = static_cast<uint32_t>(sys_ticks_per_second());
    uint32_t period = static_cast<uint32_t>(static_cast<double>(rate * static_cast<uint32_t>(n)) / refresh_rate);
    uint32_t limit = static_cast<uint32_t>((7u * static_cast<uint64_t>(period)) >> 3);
    uint32_t missed_ticks = static_cast<uint32_t>(missed_frames) * period;

    uint32_t now = static_cast<uint32_t>(sys_ticks());
    if (now - sync_reference + missed_ticks > limit) {
        if (missed_frames <= 15) {
            missed_frames++;
        } else {
            sync_reference = now;
            missed_frames = 0;
        }
        return;
    }
    uint32_t base = sync_reference - missed_ticks;
    do {
        if (host_vblank_wait(canvas) != 0) {
            sleep_one_ms();
        }
        now = static_cast<uint32_t>(sys_ticks());
    } while (now - base <= limit);
    sync_reference = now;
    missed_frames = 0;
}
