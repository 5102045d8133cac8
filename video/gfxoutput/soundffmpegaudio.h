// The movie audio sound device ("ffmpegaudio"): hands the emulated sound to the movie
// recorder. The three operations fill the init, write and close slots of the device's
// record in the sound core's device table.
#pragma once

#include <cstddef>
#include <cstdint>

#define SOUND_FFMPEGAUDIO_NAME "ffmpegaudio"

// Hands the rate, the channel count and the buffer link to the recorder: 0 when it took
// them, 1 when it refused (no movie is being made, or its audio stream could not be added).
int sound_ffmpegaudio_init(const char *param, int *speed, int *fragsize, int *fragnr,
                           int *channels);
// Copies the samples into the recorder's buffer, encoding each full buffer; 0.
int sound_ffmpegaudio_write(int16_t *pbuf, size_t nr);
// Forgets the buffer and stops the movie recording.
void sound_ffmpegaudio_close(void);
