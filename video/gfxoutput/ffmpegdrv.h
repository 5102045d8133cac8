// The movie recorder: the graphics output driver "FFMPEG". Saving with it starts a movie
// file, the screenshot front end hands it one picture per frame, and the movie audio sound
// device hands it the emulated sound. Video frames that would run ahead of the audio are
// dropped. Encodes through FFmpeg's libraries; without them in the build the driver is
// not registered.
#pragma once

#include <cstdint>

struct screenshot_s;
typedef struct screenshot_s screenshot_t;

// The sample buffer shared with the movie audio device: 16-bit interleaved samples.
struct ffmpegdrv_audio_in_t {
    int16_t *buffer;
    int buffersamples;  // size in samples; 0 while the file is not set up
    int used;           // samples filled
};

// The format table the user interface offers: rows of (name, audio codecs, video codecs),
// each codec list ended by a zero row; the table ends with a row without a name.
struct ffmpegdrv_codec_t {
    int id;  // the stored codec number (FFMPEGAudioCodec, FFMPEGVideoCodec)
    const char *name;
};

struct ffmpegdrv_format_t {
    const char *name;
    const ffmpegdrv_codec_t *audio_codecs;  // NULL: the container's own
    const ffmpegdrv_codec_t *video_codecs;
};

extern const ffmpegdrv_format_t ffmpegdrv_formats[];

void ffmpegdrv_init(void);  // registers the driver when the libraries are usable
void ffmpegdrv_shutdown(void);
int ffmpegdrv_resources_init(void);
int ffmpegdrv_cmdline_options_init(void);

// Driver slots.
int ffmpegdrv_save(screenshot_t *screenshot, const char *filename);
int ffmpegdrv_record(screenshot_t *screenshot);
int ffmpegdrv_close(screenshot_t *screenshot);
int ffmpegdrv_write(screenshot_t *screenshot);

// The movie audio device's side: 0 on success.
int ffmpegdrv_init_audio(int speed, int channels, ffmpegdrv_audio_in_t **audio_in);
void ffmpegdrv_encode_audio(ffmpegdrv_audio_in_t *audio_in);
