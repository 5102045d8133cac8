// The movie encoder libraries (FFmpeg's libavformat, libavcodec, libavutil, libswscale),
// linked into the build when they were found. Opening checks that the libraries the
// program runs with are the ones it was built against.
#pragma once

struct ffmpeglib_t {
    int loaded;
};

int ffmpeglib_open(ffmpeglib_t *lib);  // 0, or -1 after a message
void ffmpeglib_close(ffmpeglib_t *lib);
void ffmpeglib_free(ffmpeglib_t *lib);
