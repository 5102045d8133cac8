// SDL2's audio as the host's audio output. It needs no window: the program installs it also
// in console mode. SDL's default output opens in the format asked for exactly (SDL converts to
// what the hardware plays), so a refusal is a real one; the fallbacks are then 8-bit unsigned
// samples and one channel, as on a sound card that lacks 16-bit or stereo output. The queue
// mode writes to SDL's own audio queue; the ring mode fills a ring buffer that SDL's audio
// callback reads on its own thread.
#pragma once

#include <cstdint>

#include "system/host.h"

const host_audio_hooks_t *sdl_audio(void);

// A 16-bit sample's high byte as an unsigned 8-bit sample.
inline uint8_t sdl_audio_to_u8(int16_t sample)
{
    return static_cast<uint8_t>((static_cast<uint16_t>(sample) >> 8) ^ 0x80);
}

// For tests: the frames SDL's queue or the ring holds that were not played yet, counted
// where SDL keeps them; and formats for which the filter returns 0 are treated as refused by
// the host (NULL: every format the host takes).
int sdl_audio_pending_frames(void);
typedef int (*sdl_audio_format_filter_t)(int bits, int channels);
void sdl_audio_set_format_filter(sdl_audio_format_filter_t filter);
