// SDL2 audio as the realtime sound devices open it. Formats are asked for exactly (SDL
// converts to what the hardware plays), so a refusal is a real one and the fallbacks are
// those of a sound card that lacks 16-bit or stereo output.
#include "sound/devices/soundsdl.h"

#include <cstring>
#include <string>

#include "sound/sound_settings.h"

#ifdef HAVE_SDL2
#include <SDL.h>
#endif

namespace {
// Opens SDL's default output in the first format accepted and stores the id and format in the
// caller's record, which pause, queue and close then check. An id of 0 means no device and makes
// those calls do nothing or fail. A successful open keeps one reference to SDL's audio subsystem
// until close. Without HAVE_SDL2 the same functions exist, but opening fails.
sound_sdl_format_filter_t format_filter = nullptr;
} // namespace

void sound_sdl_set_format_filter(sound_sdl_format_filter_t filter)
{
    format_filter = filter;
}

// Counts samples, not frames: out needs nr bytes for an 8-bit format and twice that for 16-bit,
// where the samples are copied in the machine's own byte order.
size_t sound_sdl_convert(const sound_sdl_format_t *format, const int16_t *samples, size_t nr, uint8_t *out)
{
    if (format->bits == 8) {
        for (size_t i = 0; i < nr; i++) {
            // Silence moves from 0 to 128; -32768 becomes 0 and 32767 becomes 255.
            out[i] = sound_sdl_to_u8(samples[i]);
        }
        return nr;
    }
    std::memcpy(out, samples, nr * sizeof(int16_t));
    return nr * sizeof(int16_t);
}

#ifdef HAVE_SDL2

int sound_sdl_built(void)
{
    return 1;
}

int sound_sdl_open(const char *device_name, int rate, int channels, int fragsize, sound_sdl_callback_t callback,
                   void *data, sound_sdl_device_t *device)
{
    // Cleared before anything can fail, so a record from a failed open can still be passed to
    // close.
    device->id = 0;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        log_error(sound_get_log(), "%s: cannot start SDL audio: %s", device_name, SDL_GetError());
        return -1;
    }
    const sound_sdl_format_t tries[] = {
        { rate, channels, 16 }, { rate, channels, 8 }, { rate, 1, 16 }, { rate, 1, 8 },
    };
    // With one channel the last two rows would repeat the first two, so they are left out.
    const int count = channels > 1 ? 4 : 2;
    std::string reason = "no format accepted";
    for (int i = 0; i < count; i++) {
        const sound_sdl_format_t &f = tries[i];
        if (format_filter != nullptr && !format_filter(&f)) {
            continue;
        }
        SDL_AudioSpec want{}, have{};
        want.freq = f.rate;
        want.format = f.bits == 16 ? AUDIO_S16SYS : AUDIO_U8;
        want.channels = static_cast<Uint8>(f.channels);
        // The field has 16 bits; a size outside 1 to 32768 becomes 1024 instead of being cut
        // short.
        want.samples = static_cast<Uint16>(fragsize > 0 && fragsize <= 32768 ? fragsize : 1024);
        want.callback = callback;
        want.userdata = data;
        // The last 0 permits no format changes, which is why f can be stored as the device's
        // format. SDL opens devices paused, so nothing plays until sound_sdl_pause is called with
        // 0.
        const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (id != 0) {
            device->id = id;
            device->format = f;
            log_message(sound_get_log(), "%s: SDL audio (%s), %d Hz, %d-bit, %d channel%s", device_name,
                        SDL_GetCurrentAudioDriver(), f.rate, f.bits, f.channels, f.channels > 1 ? "s" : "");
            return 0;
        }
        // Copied into a string because later SDL calls can overwrite the error text.
        reason = SDL_GetError();
    }
    log_error(sound_get_log(), "%s: cannot open SDL audio: %s", device_name, reason.c_str());
    // Returns the reference taken above, since close skips a record whose id is 0.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return -1;
}

void sound_sdl_close(sound_sdl_device_t *device)
{
    if (device->id != 0) {
        SDL_CloseAudioDevice(device->id);
        // A second close then finds 0 and does not release the subsystem twice.
        device->id = 0;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

void sound_sdl_pause(const sound_sdl_device_t *device, int pause)
{
    if (device->id != 0) {
        SDL_PauseAudioDevice(device->id, pause ? 1 : 0);
    }
}

size_t sound_sdl_queued_bytes(const sound_sdl_device_t *device)
{
    return device->id != 0 ? SDL_GetQueuedAudioSize(device->id) : 0;
}

int sound_sdl_queue(const sound_sdl_device_t *device, const uint8_t *data, size_t size)
{
    return device->id != 0 && SDL_QueueAudio(device->id, data, static_cast<Uint32>(size)) == 0 ? 0 : -1;
}

#else  // built without SDL2: the realtime devices never open

int sound_sdl_built(void)
{
    return 0;
}

int sound_sdl_open(const char *device_name, int, int, int, sound_sdl_callback_t, void *, sound_sdl_device_t *device)
{
    device->id = 0;
    log_error(sound_get_log(), "%s: built without SDL audio", device_name);
    return -1;
}

void sound_sdl_close(sound_sdl_device_t *device)
{
    device->id = 0;
}

void sound_sdl_pause(const sound_sdl_device_t *, int)
{
}

size_t sound_sdl_queued_bytes(const sound_sdl_device_t *)
{
    return 0;
}

int sound_sdl_queue(const sound_sdl_device_t *, const uint8_t *, size_t)
{
    return -1;
}

#endif
