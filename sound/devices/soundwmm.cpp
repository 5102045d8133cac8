// "wmm": realtime output through the host's audio thread, which reads a ring buffer of
// fragment count x fragment size frames that the writes fill. A write waits for room, at
// most a little longer than the output needs to play what does not fit yet, and never
// writes over unplayed frames: what still does not fit is dropped, as is a write longer than
// the whole ring.
#include <algorithm>
#include <chrono>

#include "sound/devices/sounddevices.h"
#include "sound/devices/soundhost.h"
#include "sound/sound.h"
#include "sound/sound_settings.h"

namespace {

const char *const name = "wmm";
int capacity = 0;  // frames
int channels = 1;
int rate = 1;
int warned_drop = 0;

void wmm_close(void)
{
    sound_host_close(name);
    capacity = 0;
}

int wmm_init(const char *, int *speed, int *fragsize, int *fragnr, int *chans)
{
    wmm_close();
    if (sound_host_open(name, HOST_AUDIO_RING, *speed, *fragsize, *fragnr, chans) < 0) {
        return -1;
    }
    channels = *chans;
    rate = *speed;
    capacity = *fragsize * *fragnr;
    warned_drop = 0;
    return 0;
}

int wmm_bufferspace(void)
{
    return sound_host_holds(name) ? host_audio_space() : 0;
}

int wmm_write(int16_t *pbuf, size_t nr)
{
    if (!sound_host_holds(name)) {
        return 1;
    }
    const int frames = static_cast<int>(nr / static_cast<size_t>(channels));
    if (frames > capacity) {
        if (!warned_drop) {
            log_warning(sound_get_log(), "wmm: a write of %d frames is longer than the buffer of %d; dropped", frames,
                        capacity);
            warned_drop = 1;
        }
        return 0;
    }
    // Room comes at the output's rate: wait that long and 20 ms more, never beyond a second.
    const int missing = frames - host_audio_space();
    if (missing > 0) {
        const auto wait = std::chrono::milliseconds(std::min(1000, 20 + missing * 1000 / rate));
        const auto deadline = std::chrono::steady_clock::now() + wait;
        while (host_audio_space() < frames && std::chrono::steady_clock::now() < deadline) {
            host_sleep_ms(1);
        }
    }
    const int taken = host_audio_write(pbuf, frames);
    if (taken < 0) {
        return 1;
    }
    if (taken < frames && !warned_drop) {
        log_warning(sound_get_log(), "wmm: the output does not play; %d frames dropped", frames - taken);
        warned_drop = 1;
    }
    return 0;
}

int wmm_suspend(void)
{
    if (sound_host_holds(name)) {
        host_audio_pause(1);
    }
    return 0;
}

int wmm_resume(void)
{
    if (sound_host_holds(name)) {
        host_audio_pause(0);
    }
    return 0;
}

const sound_device_t wmm_device = {
    .name = name, .init = wmm_init, .write = wmm_write, .dump = nullptr, .flush = nullptr,
    .bufferspace = wmm_bufferspace, .close = wmm_close, .suspend = wmm_suspend, .resume = wmm_resume,
    .need_attenuation = 0,
};

} // namespace

int sound_wmm_register(void)
{
    return sound_register_device(&wmm_device);
}
