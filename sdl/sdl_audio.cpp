// The SDL2 audio output. The ring's two positions are atomics, each moved by one side only:
// the writes on the program thread, SDL's callback on its audio thread. When the ring runs
// dry the callback holds the last frame it played.
#include "sdl/sdl_audio.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "system/sys.h"

namespace {

struct ring_t {
    std::vector<uint8_t> data;
    std::atomic<uint64_t> read{0};   // bytes taken by the callback, ever
    std::atomic<uint64_t> write{0};  // bytes put in by the writes, ever
    uint8_t hold[4] = {0, 0, 0, 0};  // the last frame played (callback side)
};

SDL_AudioDeviceID device;
host_audio_mode_t mode = HOST_AUDIO_QUEUE;
int bits = 16;
size_t frame_bytes = 2;
int capacity = 0;  // frames
ring_t ring;
std::vector<uint8_t> scratch;
std::string error_text;
sdl_audio_format_filter_t format_filter;

// ALSA writes its errors to standard error, and SDL tries ALSA when it looks for the host's
// sound system: without a sound card every start would print a row of "ALSA lib ..." lines.
// They go to the debug output instead. The library is reached at run time, so the program
// does not link against it; SDL loading it later gets the same library, and the handle stays
// open for as long as the handler is set. ALSA may call the handler on SDL's audio thread;
// the debug output writes with stdio, which takes its own lock.
typedef void (*alsa_error_handler_t)(const char *file, int line, const char *function, int err,
                                     const char *format, ...);  // ALSA's snd_lib_error_handler_t

__attribute__((format(printf, 5, 6))) void alsa_error(const char *file, int line, const char *function, int err,
                                                      const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    va_list again;
    va_copy(again, ap);
    const int size = std::vsnprintf(nullptr, 0, format, ap);
    va_end(ap);
    std::string text(size > 0 ? static_cast<size_t>(size) : 0, '\0');
    if (size > 0) {
        std::vsnprintf(text.data(), text.size() + 1, format, again);
    }
    va_end(again);
    std::string line_text = std::string(file != nullptr ? file : "?") + ":" + std::to_string(line) + ":(" +
                            (function != nullptr ? function : "?") + ") " + text;
    if (err != 0) {
        line_text += std::string(": ") + std::strerror(err < 0 ? -err : err);
    }
    sys_log_debug_line("ALSA:", line_text.c_str());
}

void alsa_errors_to_debug_output(void)
{
    static const bool done = [] {
        void *library = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            return false;
        }
        typedef int (*set_handler_t)(alsa_error_handler_t handler);
        const auto set_handler = reinterpret_cast<set_handler_t>(dlsym(library, "snd_lib_error_set_handler"));
        if (set_handler == nullptr || set_handler(alsa_error) != 0) {
            dlclose(library);
            return false;
        }
        return true;
    }();
    (void)done;
}

void fill(void *, uint8_t *stream, int len)
{
    const uint64_t r = ring.read.load(std::memory_order_relaxed);
    const uint64_t w = ring.write.load(std::memory_order_acquire);
    const size_t size = ring.data.size();
    const size_t want = static_cast<size_t>(len);
    const size_t n = static_cast<size_t>(std::min<uint64_t>(want, w - r)) / frame_bytes * frame_bytes;
    const size_t at = size != 0 ? static_cast<size_t>(r % size) : 0;
    const size_t first = std::min(n, size - at);
    std::memcpy(stream, ring.data.data() + at, first);
    std::memcpy(stream + first, ring.data.data(), n - first);
    if (n >= frame_bytes) {
        std::memcpy(ring.hold, stream + n - frame_bytes, frame_bytes);
    }
    for (size_t i = n; i + frame_bytes <= want; i += frame_bytes) {
        std::memcpy(stream + i, ring.hold, frame_bytes);
    }
    ring.read.store(r + n, std::memory_order_release);
}

size_t pending_bytes(void)
{
    if (device == 0) {
        return 0;
    }
    if (mode == HOST_AUDIO_QUEUE) {
        return SDL_GetQueuedAudioSize(device);
    }
    return static_cast<size_t>(ring.write.load(std::memory_order_relaxed) - ring.read.load(std::memory_order_acquire));
}

int audio_space(void)
{
    if (device == 0) {
        return 0;
    }
    const int pending = static_cast<int>(pending_bytes() / frame_bytes);
    return pending < capacity ? capacity - pending : 0;
}

void audio_close(void)
{
    if (device != 0) {
        SDL_CloseAudioDevice(device);  // the callback has stopped when this returns
        device = 0;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    ring.data.clear();
    capacity = 0;
}

int audio_open(host_audio_spec_t *spec)
{
    audio_close();
    if (spec->rate <= 0 || spec->channels <= 0 || spec->fragment_frames <= 0 || spec->fragments <= 0) {
        spec->error = "format not supported";
        return -1;
    }
    // SDL's audio starts its event subsystem; the program's own signal handlers stay. The
    // output closes before the program's statics go, whichever way it ends.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    static const bool close_at_exit = std::atexit(audio_close) == 0;
    (void)close_at_exit;
    alsa_errors_to_debug_output();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error_text = SDL_GetError();
        spec->error = error_text.c_str();
        return -1;
    }
    struct format_t {
        int channels, bits;
    };
    const format_t tries[] = {{spec->channels, 16}, {spec->channels, 8}, {1, 16}, {1, 8}};
    const int count = spec->channels > 1 ? 4 : 2;
    error_text = "no format accepted";
    for (int i = 0; i < count; i++) {
        const format_t &f = tries[i];
        if (format_filter != nullptr && !format_filter(f.bits, f.channels)) {
            continue;
        }
        // The ring is ready before the device can call for samples.
        mode = spec->mode;
        bits = f.bits;
        frame_bytes = static_cast<size_t>(f.channels * f.bits / 8);
        capacity = spec->fragment_frames * spec->fragments;
        ring.read.store(0);
        ring.write.store(0);
        ring.data.assign(mode == HOST_AUDIO_RING ? static_cast<size_t>(capacity) * frame_bytes : 0,
                         f.bits == 8 ? 0x80 : 0);
        std::memset(ring.hold, f.bits == 8 ? 0x80 : 0, sizeof ring.hold);

        SDL_AudioSpec want{}, have{};
        want.freq = spec->rate;
        want.format = f.bits == 16 ? AUDIO_S16SYS : AUDIO_U8;
        want.channels = static_cast<Uint8>(f.channels);
        want.samples = static_cast<Uint16>(spec->fragment_frames <= 32768 ? spec->fragment_frames : 32768);
        want.callback = mode == HOST_AUDIO_RING ? fill : nullptr;
        device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (device != 0) {
            spec->channels = f.channels;
            spec->bits = f.bits;
            const char *driver = SDL_GetCurrentAudioDriver();
            spec->driver = driver != nullptr ? driver : "";
            spec->error = nullptr;
            SDL_PauseAudioDevice(device, 0);
            return 0;
        }
        error_text = SDL_GetError();
    }
    ring.data.clear();
    capacity = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    spec->error = error_text.c_str();
    return -1;
}

int audio_write(const int16_t *frames, int count)
{
    if (device == 0 || count < 0) {
        return -1;
    }
    const int taken = std::min(count, audio_space());
    const size_t samples = static_cast<size_t>(taken) * frame_bytes / static_cast<size_t>(bits / 8);
    const size_t size = static_cast<size_t>(taken) * frame_bytes;
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(frames);
    if (bits == 8) {
        scratch.resize(size);
        for (size_t i = 0; i < samples; i++) {
            scratch[i] = sdl_audio_to_u8(frames[i]);
        }
        bytes = scratch.data();
    }
    if (mode == HOST_AUDIO_QUEUE) {
        if (size != 0 && SDL_QueueAudio(device, bytes, static_cast<Uint32>(size)) != 0) {
            return -1;
        }
        return taken;
    }
    const uint64_t w = ring.write.load(std::memory_order_relaxed);
    const size_t at = static_cast<size_t>(w % ring.data.size());
    const size_t first = std::min(size, ring.data.size() - at);
    std::memcpy(ring.data.data() + at, bytes, first);
    std::memcpy(ring.data.data(), bytes + first, size - first);
    ring.write.store(w + size, std::memory_order_release);
    return taken;
}

void audio_pause(int pause)
{
    if (device != 0) {
        SDL_PauseAudioDevice(device, pause ? 1 : 0);
    }
}

const host_audio_hooks_t record = {
    .name = "SDL",
    .open = audio_open,
    .write = audio_write,
    .space = audio_space,
    .pause = audio_pause,
    .close = audio_close,
};

} // namespace

const host_audio_hooks_t *sdl_audio(void)
{
    return &record;
}

int sdl_audio_pending_frames(void)
{
    return static_cast<int>(pending_bytes() / frame_bytes);
}

void sdl_audio_set_format_filter(sdl_audio_format_filter_t filter)
{
    format_filter = filter;
}
