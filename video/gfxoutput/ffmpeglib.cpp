// The movie encoder libraries: a check at start-up that the FFmpeg libraries the program
// runs with match the major versions it was built against.
#include "video/gfxoutput/ffmpeglib.h"

#include "framework/log.h"
#include "framework/translate.h"
#include "system/ui_contract.h"

#ifdef HAVE_FFMPEG
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libswscale/swscale.h>
}
#endif

namespace {
// The platform's text "Your ffmpeg dll version doesn't match.".
constexpr int IDS_FFMPEG_DLL_VERSION_MISMATCH = 29;
} // namespace

int ffmpeglib_open(ffmpeglib_t *lib)
{
    if (lib->loaded) {
        return 0;
    }
#ifdef HAVE_FFMPEG
    if (AV_VERSION_MAJOR(avcodec_version()) != LIBAVCODEC_VERSION_MAJOR
        || AV_VERSION_MAJOR(avformat_version()) != LIBAVFORMAT_VERSION_MAJOR
        || AV_VERSION_MAJOR(avutil_version()) != LIBAVUTIL_VERSION_MAJOR
        || AV_VERSION_MAJOR(swscale_version()) != LIBSWSCALE_VERSION_MAJOR) {
        ui_error_string(translate_text(IDS_FFMPEG_DLL_VERSION_MISMATCH));
        return -1;
    }
    lib->loaded = 1;
    return 0;
#else
    log_message(LOG_DEFAULT, "Movie recording is not available: built without FFmpeg.");
    return -1;
#endif
}

void ffmpeglib_free(ffmpeglib_t *lib)
{
    lib->loaded = 0;
}

void ffmpeglib_close(ffmpeglib_t *lib)
{
    ffmpeglib_free(lib);
}
