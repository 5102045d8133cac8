// "wmm": realtime output through an SDL callback that reads a ring buffer of fragment count x
// fragment size frames, which the writes fill. The callback runs on SDL's audio thread: the
// ring's two positions are atomics, each moved by one side only. When the ring runs dry the
// callback holds the last frame it played. A write waits, at most a little longer than the
// device needs to play what does not fit yet, for room, and never writes over unplayed
// frames: what still does not fit is dropped, as is a write longer than the whole ring.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "sound/devices/sounddevices.h"
#include "sound/devices/soundsdl.h"
#include "sound/sound.h"
#include "sound/sound_settings.h"

namespace {

struct ring_t {
    std::vector<uint8_t> data;
    size_t capacity = 0;                  // bytes
    size_t frame_bytes = 1;
    std::atomic<uint64_t> read{ 0 };      // bytes taken by the callback, ever
    std::atomic<uint64_t> write{ 0 };     // bytes put in by the writes, ever
    uint8_t hold[4] = { 0, 0, 0, 0 };     // the last frame played (callback side)
};

sound_sdl_device_t device;
ring_t ring;
int warned_drop = 0;

void fill_callback(void *, uint8_t *stream, int len)
{
    const uint64_t r = ring.read.load(std::memory_order_relaxed);
    const uint64_t w = ring.write.load(std::memory_order_acquire);
    const size_t want = static_cast<size_t>(len);
    const size_t n = std::min<uint64_t>(want, w - r) / ring.frame_bytes * ring.frame_bytes;
    const size_t at = static_cast<size_t>(r % ring.capacity);
    const size_t first = std::min(n, ring.capacity - at);
    std::memcpy(stream, ring.data.data() + at, first);
    std::memcpy(stream + first, ring.data.data(), n - first);
    if (n >= ring.frame_bytes) {
        std::memcpy(ring.hold, stream + n - ring.frame_bytes, ring.frame_bytes);
    }
    for (size_t i = n; i + ring.frame_bytes <= want; i += ring.frame_bytes) {
        std::memcpy(stream + i, ring.hold, ring.frame_bytes);
    }
    ring.read.store(r + n, std::memory_order_release);
}

size_t free_bytes(void)
{
    const uint64_t used = ring.write.load(std::memory_order_relaxed) - ring.read.load(std::memory_order_acquire);
    return used < ring.capacity ? ring.capacity - static_cast<size_t>(used) : 0;
}

void wmm_close(void)
{
    sound_sdl_close(&device);
    ring.data.clear();
    ring.capacity = 0;
}

int wmm_init(const char *, int *speed, int *fragsize, int *fragnr, int *channels)
{
    wmm_close();
    ring.read.store(0);
    ring.write.store(0);
    // The ring exists before the device can call for samples. Its size is settled once the
    // format is: the callback reads nothing before the first write.
    ring.frame_bytes = 2;
    ring.capacity = 2;
    ring.data.assign(2, 0);
    if (sound_sdl_open("wmm", *speed, *channels, *fragsize, fill_callback, nullptr, &device) < 0) {
        return -1;
    }
    sound_sdl_pause(&device, 1);
    *channels = device.format.channels;
    ring.frame_bytes = static_cast<size_t>(device.format.channels * device.format.bits / 8);
    ring.capacity = static_cast<size_t>(*fragsize) * static_cast<size_t>(*fragnr) * ring.frame_bytes;
    ring.data.assign(ring.capacity, device.format.bits == 8 ? 0x80 : 0);
    std::memset(ring.hold, device.format.bits == 8 ? 0x80 : 0, sizeof ring.hold);
    warned_drop = 0;
    sound_sdl_pause(&device, 0);
    return 0;
}

int wmm_bufferspace(void)
{
    return ring.capacity != 0 ? static_cast<int>(free_bytes() / ring.frame_bytes) : 0;
}

int wmm_write(int16_t *pbuf, size_t nr)
{
    if (ring.capacity == 0) {
        return 1;
    }
    const size_t bytes = nr * static_cast<size_t>(device.format.bits / 8) / ring.frame_bytes * ring.frame_bytes;
    if (bytes > ring.capacity) {
        if (!warned_drop) {
            log_warning(sound_get_log(), "wmm: a write of %zu bytes is longer than the %zu of the buffer; dropped",
                        bytes, ring.capacity);
            warned_drop = 1;
        }
        return 0;
    }
    // Room comes at the device's rate: wait that long and 20 ms more, never beyond a second.
    const size_t missing = bytes > free_bytes() ? bytes - free_bytes() : 0;
    if (missing > 0) {
        const size_t rate_bytes = static_cast<size_t>(device.format.rate) * ring.frame_bytes;
        const auto wait = std::chrono::milliseconds(std::min<size_t>(1000, 20 + missing * 1000 / rate_bytes));
        const auto deadline = std::chrono::steady_clock::now() + wait;
        while (free_bytes() < bytes && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    const size_t room = free_bytes() / ring.frame_bytes * ring.frame_bytes;
    const size_t n = std::min(bytes, room);
    if (n < bytes && !warned_drop) {
        log_warning(sound_get_log(), "wmm: the device does not play; %zu bytes dropped", bytes - n);
        warned_drop = 1;
    }
    static std::vector<uint8_t> converted;
    converted.resize(nr * sizeof(int16_t));
    sound_sdl_convert(&device.format, pbuf, nr, converted.data());
    const uint64_t w = ring.write.load(std::memory_order_relaxed);
    const size_t at = static_cast<size_t>(w % ring.capacity);
    const size_t first = std::min(n, ring.capacity - at);
    std::memcpy(ring.data.data() + at, converted.data(), first);
    std::memcpy(ring.data.data(), converted.data() + first, n - first);
    ring.write.store(w + n, std::memory_order_release);
    return 0;
}

int wmm_suspend(void)
{
    sound_sdl_pause(&device, 1);
    return 0;
}

int wmm_resume(void)
{
    sound_sdl_pause(&device, 0);
    return 0;
}

const sound_device_t wmm_device = {
    .name = "wmm", .init = wmm_init, .write = wmm_write, .dump = nullptr, .flush = nullptr,
    .bufferspace = wmm_bufferspace, .close = wmm_close, .suspend = wmm_suspend, .resume = wmm_resume,
    .need_attenuation = 0,
};

} // namespace

int sound_wmm_filled_frames(void)
{
    return ring.capacity != 0 ? static_cast<int>((ring.capacity - free_bytes()) / ring.frame_bytes) : 0;
}

int sound_wmm_register(void)
{
    return sound_register_device(&wmm_device);
}
