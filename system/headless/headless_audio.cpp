// The headless audio sink: a buffer of the size asked for that plays only when a test says
// so, keeping a record of everything written to it.
#include "system/headless/headless.h"

#include <algorithm>

namespace {

// Samples written are kept in one shared record, whose pending count stands for how full the
// buffer is: writing raises it, playing lowers it. Opening fails until
// headless_audio_set_available has been given a non-zero first argument. Closing leaves the
// written samples in place for a test to inspect.
int available;
int allow_stereo = 1;
int allow_16bit = 1;
headless_audio_record_t record;

int capacity(void)
{
    return record.spec.fragment_frames * record.spec.fragments;
}

void sink_close(void)
{
    record.open = 0;
    record.paused = 0;
    record.pending = 0;
}

// Closes first, so a failed open also ends the earlier one. The caller's spec is rewritten to what
// was granted: with stereo refused, 2 channels come back as 1.
int sink_open(host_audio_spec_t *spec)
{
    sink_close();
    if (!available) {
        spec->error = "no sound system";
        return -1;
    }
    if (spec->rate <= 0 || spec->channels <= 0 || spec->fragment_frames <= 0 || spec->fragments <= 0) {
        spec->error = "format not supported";
        return -1;
    }
    if (!allow_stereo) {
        spec->channels = 1;
    }
    spec->bits = allow_16bit ? 16 : 8;
    spec->driver = "headless";
    spec->error = nullptr;
    record.open = 1;
    record.opens++;
    record.spec = *spec;
    record.written.clear();
    return 0;
}

int sink_write(const int16_t *frames, int count)
{
    if (!record.open || count < 0) {
        return -1;
    }
    // Takes only the frames that fit: with 4 fragments of 256 frames and 1000 pending, a write of
    // 100 takes 24. A full buffer gives 0, not an error.
    const int taken = std::min(count, capacity() - record.pending);
    record.written.insert(record.written.end(), frames, frames + taken * record.spec.channels);
    record.pending += taken;
    return taken;
}

int sink_space(void)
{
    return record.open ? capacity() - record.pending : 0;
}

void sink_pause(int pause)
{
    if (record.open) {
        record.paused = pause ? 1 : 0;
    }
}

const host_audio_hooks_t sink = {
    .name = "headless",
    .open = sink_open,
    .write = sink_write,
    .space = sink_space,
    .pause = sink_pause,
    .close = sink_close,
};

} // namespace

const host_audio_hooks_t *headless_audio(void)
{
    return &sink;
}

void headless_audio_set_available(int avail, int stereo, int sixteen_bit)
{
    available = avail;
    allow_stereo = stereo;
    allow_16bit = sixteen_bit;
}

void headless_audio_play(int frames)
{
    if (record.open && !record.paused && frames > 0) {
        // Capped at what is pending, so the count cannot fall below 0.
        record.pending -= std::min(frames, record.pending);
    }
}

const headless_audio_record_t &headless_audio_record(void)
{
    return record;
}

void headless_audio_reset(void)
{
    sink_close();
    record = headless_audio_record_t{};
    available = 0;
    allow_stereo = 1;
    allow_16bit = 1;
}
