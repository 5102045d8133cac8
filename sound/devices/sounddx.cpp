// "dx": realtime output on the host's audio queue. The device's buffer is the queue, limited
// to fragment count x fragment size frames: the free room is that capacity minus what is
// queued, and nothing is ever queued past it (a write longer than the whole buffer is
// dropped, one longer than the room keeps its first frames). Suspending pauses the output,
// which keeps what it has queued for the resume.
#include "sound/devices/sounddevices.h"
#include "sound/devices/soundhost.h"
#include "sound/sound.h"
#include "sound/sound_settings.h"

namespace {

const char *const name = "dx";
int capacity = 0;  // frames
int channels = 1;
int warned_drop = 0;

void dx_close(void)
{
    sound_host_close(name);
    capacity = 0;
}

int dx_init(const char *, int *speed, int *fragsize, int *fragnr, int *chans)
{
    dx_close();
    if (sound_host_open(name, HOST_AUDIO_QUEUE, *speed, *fragsize, *fragnr, chans) < 0) {
        return -1;
    }
    channels = *chans;
    capacity = *fragsize * *fragnr;
    warned_drop = 0;
    return 0;
}

int dx_bufferspace(void)
{
    return sound_host_holds(name) ? host_audio_space() : 0;
}

int dx_write(int16_t *pbuf, size_t nr)
{
    if (!sound_host_holds(name)) {
        return 1;
    }
    const int frames = static_cast<int>(nr / static_cast<size_t>(channels));
    if (frames > capacity) {
        if (!warned_drop) {
            log_warning(sound_get_log(), "dx: a write of %d frames is longer than the buffer of %d; dropped", frames,
                        capacity);
            warned_drop = 1;
        }
        return 0;
    }
    const int taken = host_audio_write(pbuf, frames);
    if (taken < 0) {
        return 1;
    }
    if (taken < frames && !warned_drop) {
        log_warning(sound_get_log(), "dx: %d frames do not fit the room of %d; dropped", frames - taken, taken);
        warned_drop = 1;
    }
    return 0;
}

int dx_suspend(void)
{
    if (sound_host_holds(name)) {
        host_audio_pause(1);
    }
    return 0;
}

int dx_resume(void)
{
    if (sound_host_holds(name)) {
        host_audio_pause(0);
    }
    return 0;
}

const sound_device_t dx_device = {
    .name = name, .init = dx_init, .write = dx_write, .dump = nullptr, .flush = nullptr,
    .bufferspace = dx_bufferspace, .close = dx_close, .suspend = dx_suspend, .resume = dx_resume,
    .need_attenuation = 0,
};

} // namespace

int sound_dx_register(void)
{
    return sound_register_device(&dx_device);
}
