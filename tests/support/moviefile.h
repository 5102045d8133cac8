// A movie file as FFmpeg's own libraries read it back: its streams, the frames of its video
// stream with their size, and the samples of a 16-bit PCM audio stream. Only with FFmpeg.
#pragma once

#ifdef HAVE_FFMPEG

#include <cstdint>
#include <filesystem>
#include <vector>

struct movie_contents_t {
    unsigned int streams = 0;
    unsigned int video_streams = 0;
    unsigned int audio_streams = 0;
    int frames = 0;    // decoded from the video stream
    int width = 0, height = 0;
    int audio_rate = 0;
    std::vector<int16_t> audio;  // the first channel, when the audio is 16-bit PCM
};

// A failed open is a test failure (and empty contents).
movie_contents_t read_movie(const std::filesystem::path &file);

#endif
