// "ffmpegaudio": the movie recorder's audio track, a device of the movie recorder's own
// (video/gfxoutput/soundffmpegaudio.h) entered in the device table here.
#include "sound/devices/sounddevices.h"
#include "sound/sound.h"
#include "video/gfxoutput/soundffmpegaudio.h"

namespace {

const sound_device_t ffmpegaudio_device = {
    .name = SOUND_FFMPEGAUDIO_NAME, .init = sound_ffmpegaudio_init, .write = sound_ffmpegaudio_write,
    .dump = nullptr, .flush = nullptr, .bufferspace = nullptr, .close = sound_ffmpegaudio_close,
    .suspend = nullptr, .resume = nullptr, .need_attenuation = 0,
};

} // namespace

int sound_ffmpegaudio_register(void)
{
    return sound_register_device(&ffmpegaudio_device);
}
