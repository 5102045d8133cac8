// What the two SDL2 audio devices share: opening SDL's default output in 16-bit samples,
// falling back to 8-bit unsigned samples and then to one channel when the host refuses, the
// 8-bit conversion, and a test seam that makes formats look refused.
#pragma once

#include <cstddef>
#include <cstdint>

struct sound_sdl_format_t {
    int rate;
    int channels;
    int bits;  // 16 (signed) or 8 (unsigned)
};

// The open device: 0 when none. `callback', when given, makes SDL pull the samples.
struct sound_sdl_device_t {
    uint32_t id;
    sound_sdl_format_t format;
};
typedef void (*sound_sdl_callback_t)(void *data, uint8_t *stream, int len);

int sound_sdl_built(void);  // 1 when the program has SDL2 audio

// Tries 16 then 8 bits with the channels asked for, then both with one channel. 0, or -1
// with the reason logged (SDL's own text).
int sound_sdl_open(const char *device_name, int rate, int channels, int fragsize, sound_sdl_callback_t callback,
                   void *data, sound_sdl_device_t *device);
void sound_sdl_close(sound_sdl_device_t *device);
void sound_sdl_pause(const sound_sdl_device_t *device, int pause);
// SDL's own queue (devices opened without a callback): bytes waiting, and appending.
size_t sound_sdl_queued_bytes(const sound_sdl_device_t *device);
int sound_sdl_queue(const sound_sdl_device_t *device, const uint8_t *data, size_t size);  // 0 on success

// A 16-bit sample's high byte as an unsigned 8-bit sample.
inline uint8_t sound_sdl_to_u8(int16_t sample)
{
    return static_cast<uint8_t>((static_cast<uint16_t>(sample) >> 8) ^ 0x80);
}
// nr samples into bytes in the device's format; the bytes written.
size_t sound_sdl_convert(const sound_sdl_format_t *format, const int16_t *samples, size_t nr, uint8_t *out);

// For tests: formats for which this returns 0 are treated as refused by the host; NULL
// accepts every format the host takes.
typedef int (*sound_sdl_format_filter_t)(const sound_sdl_format_t *format);
void sound_sdl_set_format_filter(sound_sdl_format_filter_t filter);
