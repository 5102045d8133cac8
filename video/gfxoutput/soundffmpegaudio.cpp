// The movie audio sound device: the recorder's sample buffer is filled from the sound
// stream and encoded each time it is full. Without a buffer (the movie has no audio
// stream, or its file is not set up yet) the samples are dropped.
#include "video/gfxoutput/soundffmpegaudio.h"

#include <cstring>

#include "video/gfxoutput/ffmpegdrv.h"
#include "video/gfxoutput/screenshot.h"

namespace {
ffmpegdrv_audio_in_t *ffmpeg_audio_in = nullptr;
} // namespace

int sound_ffmpegaudio_init(const char *, int *speed, int *, int *, int *channels)
{
    ffmpeg_audio_in = nullptr;
    return ffmpegdrv_init_audio(*speed, *channels, &ffmpeg_audio_in) == 0 ? 0 : 1;
}

int sound_ffmpegaudio_write(int16_t *pbuf, size_t nr)
{
    while (ffmpeg_audio_in != nullptr && ffmpeg_audio_in->buffer != nullptr
           && ffmpeg_audio_in->buffersamples > 0 && nr > 0) {
        ffmpegdrv_audio_in_t *in = ffmpeg_audio_in;
        size_t room = static_cast<size_t>(in->buffersamples - in->used);
        const size_t n = nr < room ? nr : room;
        std::memcpy(in->buffer + in->used, pbuf, n * sizeof(int16_t));
        in->used += static_cast<int>(n);
        pbuf += n;
        nr -= n;
        if (in->used >= in->buffersamples) {
            ffmpegdrv_encode_audio(in);  // empties it (or stops the recording)
            in->used = 0;
        }
    }
    return 0;
}

void sound_ffmpegaudio_close(void)
{
    // Closed while its movie takes sound, the movie ends with it. The device of a movie that
    // has ended closes only when the sound is next set up, which may be after the next movie
    // has started (that one has no sound buffer yet): it leaves that one alone.
    const bool feeding = ffmpeg_audio_in != nullptr && ffmpeg_audio_in->buffersamples > 0;
    ffmpeg_audio_in = nullptr;
    if (feeding) {
        screenshot_stop_recording();
    }
}
