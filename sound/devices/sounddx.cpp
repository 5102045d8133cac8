// "dx": realtime output on SDL's audio queue. The device's buffer is the queue, limited to
// fragment count x fragment size frames: the free room is that capacity minus what is
// queued, and nothing is ever queued past it (a write longer than the whole buffer is
// dropped, one longer than the room keeps its first frames). Suspending pauses the device,
// which keeps what it has queued for the resume.
#include <vector>

#include "sound/devices/sounddevices.h"
#include "sound/devices/soundsdl.h"
#include "sound/sound.h"
#include "sound/sound_settings.h"

namespace {

sound_sdl_device_t device;
int capacity = 0;     // frames
int frame_bytes = 1;
int warned_drop = 0;

void dx_close(void)
{
    sound_sdl_close(&device);
    capacity = 0;
}

int dx_init(const char *, int *speed, int *fragsize, int *fragnr, int *channels)
{
    dx_close();
    if (sound_sdl_open("dx", *speed, *channels, *fragsize, nullptr, nullptr, &device) < 0) {
        return -1;
    }
    *channels = device.format.channels;
    capacity = *fragsize * *fragnr;
    frame_bytes = device.format.channels * device.format.bits / 8;
    warned_drop = 0;
    sound_sdl_pause(&device, 0);
    return 0;
}

int dx_bufferspace(void)
{
    const int queued = static_cast<int>(sound_sdl_queued_bytes(&device) / static_cast<size_t>(frame_bytes));
    return queued < capacity ? capacity - queued : 0;
}

int dx_write(int16_t *pbuf, size_t nr)
{
    const int channels = device.format.channels;
    int frames = static_cast<int>(nr / static_cast<size_t>(channels));
    const int room = dx_bufferspace();
    if (frames > room) {
        if (!warned_drop) {
            log_warning(sound_get_log(), "dx: %d frames do not fit the %d free of %d; dropped", frames - room, room,
                        capacity);
            warned_drop = 1;
        }
        frames = frames > capacity ? 0 : room;
    }
    if (frames <= 0) {
        return 0;
    }
    static std::vector<uint8_t> bytes;
    bytes.resize(static_cast<size_t>(frames) * static_cast<size_t>(frame_bytes));
    const size_t size = sound_sdl_convert(&device.format, pbuf, static_cast<size_t>(frames * channels), bytes.data());
    return sound_sdl_queue(&device, bytes.data(), size) == 0 ? 0 : 1;
}

int dx_suspend(void)
{
    sound_sdl_pause(&device, 1);
    return 0;
}

int dx_resume(void)
{
    sound_sdl_pause(&device, 0);
    return 0;
}

const sound_device_t dx_device = {
    .name = "dx", .init = dx_init, .write = dx_write, .dump = nullptr, .flush = nullptr,
    .bufferspace = dx_bufferspace, .close = dx_close, .suspend = dx_suspend, .resume = dx_resume,
    .need_attenuation = 0,
};

} // namespace

int sound_dx_queued_frames(void)
{
    return static_cast<int>(sound_sdl_queued_bytes(&device) / static_cast<size_t>(frame_bytes));
}

int sound_dx_register(void)
{
    return sound_register_device(&dx_device);
}
