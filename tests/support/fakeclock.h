// An injected host counter for the platform's tick functions: it moves only when a test
// moves it, by a step on every read, or when the platform sleeps on it, so waits cost no
// real time. One at a time; the destructor brings the host's monotonic clock back.
#pragma once

#include <cstdint>

struct video_canvas_t;

class FakeHostClock {
public:
    explicit FakeHostClock(uint64_t frequency);
    ~FakeHostClock();
    FakeHostClock(const FakeHostClock &) = delete;
    FakeHostClock &operator=(const FakeHostClock &) = delete;

    static uint64_t now;       // the counter
    static uint64_t step;      // added after every read
    static int reads;          // reads so far
    static uint64_t slept;     // counter units slept so far
};

// The frame timing with the platform's own functions (ticks, sleep, vertical-blank wait)
// and VBLANKSync on, at 100 % of a machine of the given frame rate, on the canvas: one
// frame that anchors it, then `frames` frames that each take `work` seconds of emulation.
// The seconds of counter time those frames took. Needs a FakeHostClock.
double frame_timing_seconds(video_canvas_t *canvas, double machine_rate, int frames, double work);
