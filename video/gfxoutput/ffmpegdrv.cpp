// The movie recorder ("FFMPEG"): a movie file of video and audio streams written through
// FFmpeg. Video comes one screenshot per frame, audio from the movie audio sound device;
// frames that would run ahead of the audio are dropped. With sound off, or when no sound
// device reports, the movie is the video alone. The stored codec numbers of the settings
// are mapped to the library's codec ids.
#include "video/gfxoutput/ffmpegdrv.h"

#include <cstring>
#include <string>
#include <vector>

#include "framework/cmdline.h"
#include "framework/lib.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "framework/translate.h"
#include "framework/util.h"
#include "framework/vsync.h"
#include "system/ui_contract.h"
#include "video/gfxoutput/ffmpeglib.h"
#include "video/gfxoutput/gfxoutput.h"
#include "video/gfxoutput/screenshot.h"

#ifdef HAVE_FFMPEG
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}
#endif

// ---- Codec numbers and formats ---------------------------------------------------------

namespace {

// Records a movie in a setup phase fed from two sides, then a running phase. ffmpegdrv_save
// chooses container and codecs and prepares the video stream, ffmpegdrv_init_audio adds the audio
// stream, and init_file opens codecs and file once both sides are settled, since the header must
// list the streams. From then on ffmpegdrv_record and ffmpegdrv_encode_audio each feed an encoder
// and pass its packets to write_packets, sharing the state in rec. ffmpegdrv_close flushes, writes
// the trailer and frees. Failures during recording run the same close, so rec is empty afterwards
// and callers must return without using it.
enum {
    FFMPEG_CODEC_MPEG1VIDEO = 1,
    FFMPEG_CODEC_MPEG4 = 13,
    FFMPEG_CODEC_FFV1 = 34,
    FFMPEG_CODEC_PCM_S16LE = 0x10000,
    FFMPEG_CODEC_PCM_S16BE = 0x10001,
    FFMPEG_CODEC_PCM_U16LE = 0x10002,
    FFMPEG_CODEC_PCM_U16BE = 0x10003,
    FFMPEG_CODEC_MP2 = 0x15000,
    FFMPEG_CODEC_MP3 = 0x15001,
};

// The codecs a user may pick for avi. The entry with a null name ends the list; list_has tests the
// name, not the number.
const ffmpegdrv_codec_t avi_audio_codecs[] = {
    {FFMPEG_CODEC_MP2, "MP2"},
    {FFMPEG_CODEC_MP3, "MP3"},
    {FFMPEG_CODEC_PCM_S16LE, "PCM uncompressed"},
    {0, nullptr},
};

const ffmpegdrv_codec_t avi_video_codecs[] = {
    {FFMPEG_CODEC_MPEG4, "MPEG4 (DivX)"},
    {FFMPEG_CODEC_MPEG1VIDEO, "MPEG1"},
    {FFMPEG_CODEC_FFV1, "FFV1 (lossless)"},
    {0, nullptr},
};

} // namespace

// The null lists of wav, mp3 and mp2 mean there is no choice of codec: ffmpegdrv_save then keeps
// the defaults of the container. The row with a null name ends the table for find_format.
const ffmpegdrv_format_t ffmpegdrv_formats[] = {
    {"avi", avi_audio_codecs, avi_video_codecs},
    {"wav", nullptr, nullptr},
    {"mp3", nullptr, nullptr},
    {"mp2", nullptr, nullptr},
    {nullptr, nullptr, nullptr},
};

// ---- Settings and options --------------------------------------------------------------

namespace {

// Owned here: set through util_string_set and freed in ffmpegdrv_shutdown.
char *ffmpeg_format = nullptr;
int format_audio_bitrate = 64000;
int format_video_bitrate = 800000;
int audio_codec = FFMPEG_CODEC_MP3;
int video_codec = FFMPEG_CODEC_MPEG4;

// Needs an exact, case-sensitive match. A null name skips the loop and gives null, as an unknown
// one does.
const ffmpegdrv_format_t *find_format(const char *name)
{
    for (const ffmpegdrv_format_t *f = ffmpegdrv_formats; name != nullptr && f->name != nullptr; f++) {
        if (std::strcmp(f->name, name) == 0) {
            return f;
        }
    }
    return nullptr;
}

// The result tells whether the name has a row in ffmpegdrv_formats. A null value is replaced
// first, so strcmp is not handed a null from here.
int set_format(const char *val, void *)
{
    util_string_set(&ffmpeg_format, val != nullptr ? val : "");
    return find_format(ffmpeg_format) != nullptr ? 0 : -1;
}

int set_audio_bitrate(int val, void *)
{
    // A value out of range falls back to the default instead of the nearest limit: 200000 becomes
    // 64000, not 128000. The setter still reports success.
    format_audio_bitrate = (val >= 16000 && val <= 128000) ? val : 64000;
    return 0;
}

int set_video_bitrate(int val, void *)
{
    // Same rule as for audio: 50000 becomes 800000, not 100000.
    format_video_bitrate = (val >= 100000 && val <= 10000000) ? val : 800000;
    return 0;
}

int set_audio_codec(int val, void *)
{
    // Any number is accepted here. Whether it fits depends on the format, which can change later,
    // so ffmpegdrv_save checks it when a recording starts.
    audio_codec = val;
    return 0;
}

int set_video_codec(int val, void *)
{
    video_codec = val;
    return 0;
}

const resource_string_t resources_string[] = {
    {"FFMPEGFormat", "avi", RESOURCE_EVENT_NONE, nullptr, &ffmpeg_format, set_format, nullptr},
    RESOURCE_STRING_LIST_END,
};

// The defaults repeat the initial values of the variables above; change both together.
const resource_int_t resources_int[] = {
    {"FFMPEGAudioBitrate", 64000, RESOURCE_EVENT_NONE, 0, &format_audio_bitrate,
     set_audio_bitrate, nullptr},
    {"FFMPEGVideoBitrate", 800000, RESOURCE_EVENT_NONE, 0, &format_video_bitrate,
     set_video_bitrate, nullptr},
    {"FFMPEGAudioCodec", FFMPEG_CODEC_MP3, RESOURCE_EVENT_NONE, 0, &audio_codec,
     set_audio_codec, nullptr},
    {"FFMPEGVideoCodec", FFMPEG_CODEC_MPEG4, RESOURCE_EVENT_NONE, 0, &video_codec,
     set_video_codec, nullptr},
    RESOURCE_INT_LIST_END,
};

const cmdline_option_t cmdline_options[] = {
    {"-ffmpegaudiobitrate", SET_RESOURCE, 1, nullptr, nullptr, "FFMPEGAudioBitrate", nullptr,
     IDCLS_P_VALUE, IDCLS_SET_BITRATE_FOR_AUDIO_STREAM_IN_MEDIA_FILE},
    {"-ffmpegvideobitrate", SET_RESOURCE, 1, nullptr, nullptr, "FFMPEGVideoBitrate", nullptr,
     IDCLS_P_VALUE, IDCLS_SET_BITRATE_FOR_VIDEO_STREAM_IN_MEDIA_FILE},
    CMDLINE_LIST_END,
};

ffmpeglib_t ffmpeglib = {0};

// There is no open function and no default extension: a movie starts through ffmpegdrv_save and
// then receives frames through ffmpegdrv_record.
gfxoutput_driver_t ffmpeg_drv = {
    "FFMPEG", "FFMPEG", nullptr, nullptr, ffmpegdrv_close, ffmpegdrv_write, ffmpegdrv_save,
    ffmpegdrv_record, nullptr,
};

} // namespace

int ffmpegdrv_resources_init(void)
{
    if (resources_register_string(resources_string) < 0) {
        return -1;
    }
    return resources_register_int(resources_int);
}

int ffmpegdrv_cmdline_options_init(void)
{
    return cmdline_register_options(cmdline_options);
}

// Does nothing, because frames arrive through ffmpegdrv_record and not line by line.
int ffmpegdrv_write(screenshot_t *)
{
    return 0;
}

void ffmpegdrv_init(void)
{
    // Without the library the driver is not registered, and start-up goes on without an error.
    if (ffmpeglib_open(&ffmpeglib) < 0) {
        return;
    }
    gfxoutput_register(&ffmpeg_drv);
}

void ffmpegdrv_shutdown(void)
{
    ffmpeglib_close(&ffmpeglib);
    lib_free(ffmpeg_format);
    // A null format is harmless to find_format, so a late lookup does not read freed memory.
    ffmpeg_format = nullptr;
}

#ifdef HAVE_FFMPEG

// ---- The recorder ----------------------------------------------------------------------

namespace {

struct codec_map_t {
    int stored;
    AVCodecID id;
};

// Keeps the numbers in the settings independent of the library's enum. A codec added to the lists
// above needs a row here too, or map_codec turns it into AV_CODEC_ID_NONE and the choice is
// ignored.
const codec_map_t codec_map[] = {
    {FFMPEG_CODEC_MPEG1VIDEO, AV_CODEC_ID_MPEG1VIDEO},
    {FFMPEG_CODEC_MPEG4, AV_CODEC_ID_MPEG4},
    {FFMPEG_CODEC_FFV1, AV_CODEC_ID_FFV1},
    {FFMPEG_CODEC_PCM_S16LE, AV_CODEC_ID_PCM_S16LE},
    {FFMPEG_CODEC_PCM_S16BE, AV_CODEC_ID_PCM_S16BE},
    {FFMPEG_CODEC_PCM_U16LE, AV_CODEC_ID_PCM_U16LE},
    {FFMPEG_CODEC_PCM_U16BE, AV_CODEC_ID_PCM_U16BE},
    {FFMPEG_CODEC_MP2, AV_CODEC_ID_MP2},
    {FFMPEG_CODEC_MP3, AV_CODEC_ID_MP3},
};

AVCodecID map_codec(int stored)
{
    for (const codec_map_t &m : codec_map) {
        if (m.stored == stored) {
            return m.id;
        }
    }
    return AV_CODEC_ID_NONE;
}

// A null list has no entries, so the result is false.
bool list_has(const ffmpegdrv_codec_t *list, int stored)
{
    for (; list != nullptr && list->name != nullptr; list++) {
        if (list->id == stored) {
            return true;
        }
    }
    return false;
}

// One recording at a time. The streams belong to oc and go with it; the codec contexts, frames,
// packet and scaler are separate allocations that release_all frees one by one.
struct recorder_t {
    const AVOutputFormat *fmt;
    AVFormatContext *oc;
    AVCodecID audio_codec_id;
    AVCodecID video_codec_id;
    AVStream *video_st;
    AVStream *audio_st;
    AVCodecContext *video_ctx;
    AVCodecContext *audio_ctx;
    int video_init_done;   // the output context exists
    int audio_init_done;   // the audio device has reported
    // Set once the header is written; packets and the trailer are not valid before that.
    int file_init_done;
    int video_is_open;
    int audio_is_open;
    int file_is_open;      // the output file (AVIOContext) is open
    AVFrame *picture;      // in the codec's pixel format
    AVFrame *tmp_picture;  // RGB24
    SwsContext *sws;
    AVFrame *audio_frame;
    AVPacket *packet;
    int64_t video_pts;     // frames handed to the encoder
    int64_t audio_pts;     // samples per channel handed to the encoder
    // The end of the last encoded frame in seconds, compared with audio_time to keep the two
    // streams together.
    double video_time;
    double audio_time;
    // The screenshot size at the start, rounded up to multiples of 16.
    int picture_width;
    int picture_height;
    int frames_without_audio;  // frames recorded while waiting for the audio side
    std::string filename;
};

recorder_t rec;
// Handed to the sound device by address. It stays in place for the whole run while its buffer
// comes and goes, so an emptied struct is still valid to look at.
ffmpegdrv_audio_in_t ffmpegdrv_audio_in = {nullptr, 0, 0};
// Guards ffmpegdrv_close against being entered again from calls it makes itself.
int in_close = 0;

// Every pointer null, every flag, counter and clock 0, no codec and no name.
void reset_state()
{
    static_assert(AV_CODEC_ID_NONE == 0, "a zeroed recorder has no codec");
    rec = recorder_t{};
}

// Frees everything the recorder holds, without writing anything more.
void release_all()
{
    // The library's free functions used here accept null and, apart from sws_freeContext, clear
    // the pointer they are given. That lets this run at any stage of a half-finished setup.
    avcodec_free_context(&rec.video_ctx);
    avcodec_free_context(&rec.audio_ctx);
    av_frame_free(&rec.picture);
    av_frame_free(&rec.tmp_picture);
    av_frame_free(&rec.audio_frame);
    av_packet_free(&rec.packet);
    sws_freeContext(rec.sws);
    rec.sws = nullptr;
    lib_free(ffmpegdrv_audio_in.buffer);
    ffmpegdrv_audio_in.buffer = nullptr;
    ffmpegdrv_audio_in.buffersamples = 0;
    ffmpegdrv_audio_in.used = 0;
    if (rec.oc != nullptr) {
        if (rec.file_is_open) {
            // The file must be closed first, because pb is reached through oc. Freeing oc also
            // frees its streams, so video_st and audio_st dangle until reset_state clears them.
            avio_closep(&rec.oc->pb);
        }
        avformat_free_context(rec.oc);
    }
    reset_state();
}

// Takes every packet the encoder has ready into the file; -1 when one cannot be written.
int write_packets(AVCodecContext *ctx, AVStream *st, const char *write_error)
{
    int result = 0;
    // One frame sent can yield no packet, one or several, so the encoder is drained until it asks
    // for more input (EAGAIN) or is finished (EOF). A failed write gives -1 and the loop goes on;
    // a failing encoder gives -2 at once, and callers stop the recording on that value.
    for (;;) {
        const int rc = avcodec_receive_packet(ctx, rec.packet);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) {
            break;
        }
        if (rc < 0) {
            return -2;  // an encoder failure
        }
        // The encoder counts in its own time base, but the muxer may have picked another one for
        // the stream when the header was written. At 1/25 and 1/1000, a timestamp of 3 becomes
        // 120.
        av_packet_rescale_ts(rec.packet, ctx->time_base, st->time_base);
        rec.packet->stream_index = st->index;
        if (av_interleaved_write_frame(rec.oc, rec.packet) != 0) {
            log_error(LOG_DEFAULT, "%s", write_error);
            result = -1;
        }
        av_packet_unref(rec.packet);
    }
    return result;
}

// Ends the recording from both ends. If the first call already led to ffmpegdrv_close, the second
// finds no context and just resets the state again.
void stop_after_failure()
{
    screenshot_stop_recording();
    ffmpegdrv_close(nullptr);  // when the front end did not hold the recording
}

// Logs, shows the translated box and tears everything down. The -1 is there so that callers can
// return the call directly; rec no longer holds any stream or context at that point.
int fail_stream(const char *message, int box_id)
{
    log_error(LOG_DEFAULT, "%s", message);
    ui_error_string(translate_text(box_id));
    stop_after_failure();
    return -1;
}

AVFrame *alloc_picture(AVPixelFormat pix_fmt, int width, int height)
{
    AVFrame *frame = av_frame_alloc();
    if (frame == nullptr) {
        return nullptr;
    }
    frame->format = pix_fmt;
    frame->width = width;
    frame->height = height;
    // Format and size must be set before this call, which derives the plane sizes from them.
    if (av_frame_get_buffer(frame, 0) < 0) {
        av_frame_free(&frame);
        return nullptr;
    }
    // Black: the border around a centred screenshot is never written.
    ptrdiff_t linesizes[4];
    // The fill function takes ptrdiff_t strides while the frame stores int. Zeroing the planes
    // would not do: in YUV, black needs its chroma at 128.
    for (int i = 0; i < 4; i++) {
        linesizes[i] = frame->linesize[i];
    }
    av_image_fill_black(frame->data, linesizes, pix_fmt, AVCOL_RANGE_JPEG, width, height);
    return frame;
}

int open_video_stream()
{
    const AVCodec *codec = avcodec_find_encoder(rec.video_ctx->codec_id);
    if (codec == nullptr) {
        return fail_stream("ffmpegdrv: video codec not found", IDGS_FFMPEGDRV_CANNOT_OPEN_VIDEO_STREAM);
    }
    if (avcodec_open2(rec.video_ctx, codec, nullptr) < 0) {
        return fail_stream("ffmpegdrv: could not open video codec",
                           IDGS_FFMPEGDRV_CANNOT_OPEN_VIDEO_STREAM);
    }
    rec.video_is_open = 1;
    // Copied after the codec is open, because opening may add data, such as global headers, that
    // the muxer needs.
    if (avcodec_parameters_from_context(rec.video_st->codecpar, rec.video_ctx) < 0) {
        return fail_stream("ffmpegdrv: could not open video codec",
                           IDGS_FFMPEGDRV_CANNOT_OPEN_VIDEO_STREAM);
    }
    rec.video_st->time_base = rec.video_ctx->time_base;
    rec.picture = alloc_picture(rec.video_ctx->pix_fmt, rec.video_ctx->width, rec.video_ctx->height);
    if (rec.picture == nullptr) {
        return fail_stream("ffmpegdrv: could not allocate picture",
                           IDGS_FFMPEGDRV_CANNOT_OPEN_VIDEO_STREAM);
    }
    // Screenshots arrive as RGB24, so an encoder with another format needs a second picture and a
    // converter. Source and target have the same size, so SWS_POINT has no scaling to do.
    if (rec.video_ctx->pix_fmt != AV_PIX_FMT_RGB24) {
        rec.tmp_picture = alloc_picture(AV_PIX_FMT_RGB24, rec.video_ctx->width, rec.video_ctx->height);
        rec.sws = sws_getContext(rec.video_ctx->width, rec.video_ctx->height, AV_PIX_FMT_RGB24,
                                 rec.video_ctx->width, rec.video_ctx->height,
                                 rec.video_ctx->pix_fmt, SWS_POINT, nullptr, nullptr, nullptr);
        if (rec.tmp_picture == nullptr || rec.sws == nullptr) {
            return fail_stream("ffmpegdrv: could not allocate temporary picture",
                               IDGS_FFMPEGDRV_CANNOT_OPEN_VIDEO_STREAM);
        }
    }
    return 0;
}

bool is_pcm16(AVCodecID id)
{
    return id == AV_CODEC_ID_PCM_S16LE || id == AV_CODEC_ID_PCM_S16BE
           || id == AV_CODEC_ID_PCM_U16LE || id == AV_CODEC_ID_PCM_U16BE;
}

// The sample format the encoder takes, preferring the ones nearest to our 16-bit samples.
AVSampleFormat choose_sample_format(const AVCodec *codec)
{
    static const AVSampleFormat preferred[] = {AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_S16P,
                                               AV_SAMPLE_FMT_FLTP, AV_SAMPLE_FMT_FLT,
                                               AV_SAMPLE_FMT_S32, AV_SAMPLE_FMT_S32P};
    // A codec that lists no formats is tried with 16-bit samples; if it refuses them,
    // avcodec_open2 reports it.
    if (codec->sample_fmts == nullptr) {
        return AV_SAMPLE_FMT_S16;
    }
    // The outer loop runs over our preferences, so our order decides and not the codec's. A codec
    // listing FLTP before S16P still gets S16P.
    for (AVSampleFormat want : preferred) {
        for (const AVSampleFormat *f = codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE; f++) {
            if (*f == want) {
                return want;
            }
        }
    }
    return AV_SAMPLE_FMT_NONE;
}

int open_audio_stream()
{
    const AVCodec *codec = avcodec_find_encoder(rec.audio_ctx->codec_id);
    if (codec == nullptr) {
        return fail_stream("ffmpegdrv: audio codec not found", IDGS_FFMPEGDRV_CANNOT_OPEN_AUDIO_STREAM);
    }
    // The sample format has to be settled before the codec is opened.
    rec.audio_ctx->sample_fmt = choose_sample_format(codec);
    if (rec.audio_ctx->sample_fmt == AV_SAMPLE_FMT_NONE
        || avcodec_open2(rec.audio_ctx, codec, nullptr) < 0) {
        return fail_stream("ffmpegdrv: could not open audio codec",
                           IDGS_FFMPEGDRV_CANNOT_OPEN_AUDIO_STREAM);
    }
    rec.audio_is_open = 1;
    if (avcodec_parameters_from_context(rec.audio_st->codecpar, rec.audio_ctx) < 0) {
        return fail_stream("ffmpegdrv: could not open audio codec",
                           IDGS_FFMPEGDRV_CANNOT_OPEN_AUDIO_STREAM);
    }
    rec.audio_st->time_base = rec.audio_ctx->time_base;

    const int channels = rec.audio_ctx->ch_layout.nb_channels;
    int samples;  // in the buffer, all channels together
    // Encoders with a fixed frame size must get exactly that many samples per channel: 1152 with
    // two channels makes a buffer of 2304. For the others the size is free, and 16-bit PCM gets
    // 5000 samples.
    if (rec.audio_ctx->frame_size < 2
        || (codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) != 0) {
        samples = is_pcm16(rec.audio_ctx->codec_id) ? 10000 / 2 : 10000;
        // Keeps whole sample groups: 5000 samples with three channels become 4998, or 1666 per
        // channel.
        samples -= samples % channels;
    } else {
        samples = rec.audio_ctx->frame_size * channels;
    }
    rec.audio_frame = av_frame_alloc();
    if (rec.audio_frame == nullptr) {
        return fail_stream("ffmpegdrv: could not open audio codec",
                           IDGS_FFMPEGDRV_CANNOT_OPEN_AUDIO_STREAM);
    }
    rec.audio_frame->format = rec.audio_ctx->sample_fmt;
    // The frame counts samples per channel, the shared buffer counts them over all channels.
    // fill_audio_frame relies on the two describing the same amount.
    rec.audio_frame->nb_samples = samples / channels;
    rec.audio_frame->sample_rate = rec.audio_ctx->sample_rate;
    if (av_channel_layout_copy(&rec.audio_frame->ch_layout, &rec.audio_ctx->ch_layout) < 0
        || av_frame_get_buffer(rec.audio_frame, 0) < 0) {
        return fail_stream("ffmpegdrv: could not open audio codec",
                           IDGS_FFMPEGDRV_CANNOT_OPEN_AUDIO_STREAM);
    }
    // Allocated last, once the codec has fixed the size. From here on the device's struct has a
    // buffer to fill.
    ffmpegdrv_audio_in.buffer = static_cast<int16_t *>(lib_calloc(static_cast<size_t>(samples), sizeof(int16_t)));
    ffmpegdrv_audio_in.buffersamples = samples;
    ffmpegdrv_audio_in.used = 0;
    return 0;
}

// Both sides are ready: open the codecs and the file and write the header.
int init_file()
{
    // Called from several places, in whatever order the two sides get ready. Until both are, or
    // once the file is set up, it returns 0 and changes nothing.
    if (!rec.video_init_done || !rec.audio_init_done || rec.file_init_done) {
        return 0;
    }
    rec.packet = av_packet_alloc();
    if (rec.packet == nullptr) {
        log_error(LOG_DEFAULT, "ffmpegdrv: Cannot allocate packet");
        stop_after_failure();
        return -1;
    }
    // A failing stream function has already stopped the recording and emptied rec, so nothing is
    // left to undo here.
    if (rec.video_st != nullptr && open_video_stream() < 0) {
        return -1;
    }
    if (rec.audio_st != nullptr && open_audio_stream() < 0) {
        return -1;
    }
    av_dump_format(rec.oc, 0, rec.filename.c_str(), 1);
    // Formats flagged AVFMT_NOFILE do their own input and output and get no file from us.
    if (!(rec.fmt->flags & AVFMT_NOFILE)) {
        if (avio_open(&rec.oc->pb, rec.filename.c_str(), AVIO_FLAG_WRITE) < 0) {
            // The name is put in by hand, so the text is not used as a format string. It has to be
            // built before stop_after_failure, which clears rec.filename.
            std::string text = translate_text(IDGS_FFMPEGDRV_CANNOT_OPEN_S);
            const size_t at = text.find("%s");
            if (at != std::string::npos) {
                text.replace(at, 2, rec.filename);
            }
            ui_error_string(text.c_str());
            stop_after_failure();
            return -1;
        }
        rec.file_is_open = 1;
    }
    // The streams and their parameters must be complete here; the muxer may also change their time
    // bases in this call.
    if (avformat_write_header(rec.oc, nullptr) < 0) {
        log_error(LOG_DEFAULT, "ffmpegdrv: Cannot write the file header");
        stop_after_failure();
        return -1;
    }
    log_message(LOG_DEFAULT, "ffmpegdrv: Initialized file successfully");
    rec.file_init_done = 1;
    return 0;
}

// No sound will come: the file is set up with the video stream alone.
int start_video_only(const char *why)
{
    if (rec.video_st == nullptr) {
        log_error(LOG_DEFAULT, "ffmpegdrv: No video stream and no sound: nothing to record");
        stop_after_failure();
        return -1;
    }
    log_message(LOG_DEFAULT, "%s", why);
    // Counts the audio side as settled though there is no audio stream. That lets init_file go
    // ahead, and ffmpegdrv_init_audio turns away a device that reports later.
    rec.audio_init_done = 1;
    return init_file();
}

// The buffer's interleaved 16-bit samples into the encoder's frame.
void fill_audio_frame(const int16_t *src)
{
    AVFrame *f = rec.audio_frame;
    const int channels = f->ch_layout.nb_channels;
    const int n = f->nb_samples;
    // The source is interleaved: left, right, left, right for stereo. Packed formats keep that
    // order in data[0], while planar ones, ending in P, have one plane per channel. Sample 3 of
    // channel 1 comes from src[7] and goes to data[0][7] or data[1][3].
    for (int i = 0; i < n; i++) {
        for (int c = 0; c < channels; c++) {
            const int16_t s = src[i * channels + c];
            switch (f->format) {
                case AV_SAMPLE_FMT_S16:
                    reinterpret_cast<int16_t *>(f->data[0])[i * channels + c] = s;
                    break;
                case AV_SAMPLE_FMT_S16P:
                    reinterpret_cast<int16_t *>(f->data[c])[i] = s;
                    break;
                case AV_SAMPLE_FMT_FLT:
                    // Scales to -1.0 up to just under 1.0: 16384 becomes 0.5 and -32768 becomes
                    // -1.0.
                    reinterpret_cast<float *>(f->data[0])[i * channels + c] = s / 32768.0f;
                    break;
                case AV_SAMPLE_FMT_FLTP:
                    reinterpret_cast<float *>(f->data[c])[i] = s / 32768.0f;
                    break;
                case AV_SAMPLE_FMT_S32:
                    // Moves the sample into the upper 16 bits. The extreme -32768 * 65536 is
                    // exactly the lowest 32-bit value, so nothing overflows.
                    reinterpret_cast<int32_t *>(f->data[0])[i * channels + c] = s * 65536;
                    break;
                default:  // S32P
                    reinterpret_cast<int32_t *>(f->data[c])[i] = s * 65536;
                    break;
            }
        }
    }
}

// Sends the rest of both encoders' output, before the trailer.
void flush_encoders()
{
    // A null frame tells the encoder that the input has ended; write_packets then collects what it
    // held back until EOF. No frame can be sent to it afterwards.
    if (rec.video_is_open && avcodec_send_frame(rec.video_ctx, nullptr) == 0) {
        write_packets(rec.video_ctx, rec.video_st, "Error while writing video frame");
    }
    if (rec.audio_is_open && avcodec_send_frame(rec.audio_ctx, nullptr) == 0) {
        write_packets(rec.audio_ctx, rec.audio_st,
                      "ffmpegdrv_encode_audio: Error while writing audio frame");
    }
}

} // namespace

int ffmpegdrv_save(screenshot_t *screenshot, const char *filename)
{
    // Clears what an earlier recording may have left, so the null tests and flags below start from
    // a known state.
    release_all();

    rec.fmt = av_guess_format(ffmpeg_format, nullptr, nullptr);
    if (rec.fmt == nullptr) {
        rec.fmt = av_guess_format("mpeg", nullptr, nullptr);
    }
    if (rec.fmt == nullptr) {
        log_error(LOG_DEFAULT, "ffmpegdrv: Cannot find suitable output format");
        return -1;
    }
    rec.audio_codec_id = rec.fmt->audio_codec;
    rec.video_codec_id = rec.fmt->video_codec;
    const ffmpegdrv_format_t *row = find_format(ffmpeg_format);
    // The user's codec replaces the container's default only if the format offers it and the
    // library has an encoder for it. Otherwise the default stays, without an error.
    if (row != nullptr && row->audio_codecs != nullptr && list_has(row->audio_codecs, audio_codec)
        && avcodec_find_encoder(map_codec(audio_codec)) != nullptr) {
        rec.audio_codec_id = map_codec(audio_codec);
    }
    if (row != nullptr && row->video_codecs != nullptr && list_has(row->video_codecs, video_codec)
        && avcodec_find_encoder(map_codec(video_codec)) != nullptr) {
        rec.video_codec_id = map_codec(video_codec);
    }

    rec.filename = std::string(filename != nullptr ? filename : "").substr(0, 1023);
    if (avformat_alloc_output_context2(&rec.oc, rec.fmt, nullptr, rec.filename.c_str()) < 0
        || rec.oc == nullptr) {
        rec.oc = nullptr;
        log_error(LOG_DEFAULT, "ffmpegdrv: Cannot allocate format context");
        return -1;
    }
    rec.video_init_done = 1;

    // A container without a default video codec gets no video stream, and the recording depends on
    // sound alone.
    if (rec.video_codec_id != AV_CODEC_ID_NONE) {
        rec.video_st = avformat_new_stream(rec.oc, nullptr);
        rec.video_ctx = rec.video_st != nullptr ? avcodec_alloc_context3(nullptr) : nullptr;
        if (rec.video_ctx == nullptr) {
            rec.video_st = nullptr;
            log_error(LOG_DEFAULT, "ffmpegdrv: Could not alloc video stream\n");
        } else {
            AVCodecContext *c = rec.video_ctx;
            c->codec_id = rec.video_codec_id;
            c->codec_type = AVMEDIA_TYPE_VIDEO;
            c->bit_rate = format_video_bitrate;
            // Rounds up to a multiple of 16: a width of 390 gives 405 & ~15 = 400, and 384 stays
            // 384. ffmpegdrv_record centres the screenshot in the larger picture.
            rec.picture_width = static_cast<int>((screenshot->width + 15) & ~15u);
            rec.picture_height = static_cast<int>((screenshot->height + 15) & ~15u);
            c->width = rec.picture_width;
            c->height = rec.picture_height;
            // Rounded to whole frames per second: 50.12 becomes 50 and 59.83 becomes 60. One tick
            // of the time base is then one frame.
            int fps = static_cast<int>(vsync_get_refresh_frequency() + 0.5);
            if (fps < 1) {
                fps = 50;  // no timing set up yet
            }
            c->time_base = AVRational{1, fps};
            c->framerate = AVRational{fps, 1};
            c->gop_size = 12;
            if (rec.video_codec_id == AV_CODEC_ID_FFV1) {
                c->pix_fmt = AV_PIX_FMT_RGB32;
                c->strict_std_compliance = FF_COMPLIANCE_UNOFFICIAL;
            } else {
                c->pix_fmt = AV_PIX_FMT_YUV420P;
            }
            // Such containers keep codec headers once in the file header instead of in the stream.
            // The flag must be set before the codec is opened.
            if (rec.fmt->flags & AVFMT_GLOBALHEADER) {
                c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
            }
            rec.video_st->id = 0;
            if (rec.audio_init_done && init_file() < 0) {
                return -1;
            }
        }
    }

    // With sound off the movie is the picture alone: sound is not switched on behind the
    // user's back, and no audio device will report.
    int sound_on = 0;
    if (resources_get_int("Sound", &sound_on) < 0 || sound_on == 0) {
        return start_video_only("ffmpegdrv: Sound is off, recording video only");
    }
    // The device name is set before the sound setting, so sound started by the second call finds
    // the recording device already chosen.
    resources_set_string("SoundRecordDeviceName", "ffmpegaudio");
    resources_set_int("Sound", 1);
    return 0;
}

int ffmpegdrv_init_audio(int speed, int channels, ffmpegdrv_audio_in_t **audio_in)
{
    // No recording has been started, so there is nothing to attach a stream to.
    if (rec.oc == nullptr || rec.fmt == nullptr) {
        return -1;
    }
    if (rec.audio_st != nullptr) {
        // The device started again for the same movie: it keeps the stream it has.
        if (audio_in != nullptr) {
            *audio_in = &ffmpegdrv_audio_in;
        }
        return 0;
    }
    if (rec.file_init_done) {
        return 0;  // the movie went on without sound: the device gets no buffer
    }
    // Set before anything below can fail or return early. Without an audio codec or stream, the
    // next ffmpegdrv_record then sets the file up with the video alone.
    rec.audio_init_done = 1;
    if (rec.audio_codec_id == AV_CODEC_ID_NONE) {
        return 0;
    }
    ffmpegdrv_audio_in.buffersamples = 0;
    ffmpegdrv_audio_in.used = 0;
    // The device gets the struct before its buffer exists; open_audio_stream fills it in through
    // init_file at the end of this call.
    if (audio_in != nullptr) {
        *audio_in = &ffmpegdrv_audio_in;
    }
    if (channels < 1) {
        channels = 1;
    }
    rec.audio_st = avformat_new_stream(rec.oc, nullptr);
    rec.audio_ctx = rec.audio_st != nullptr ? avcodec_alloc_context3(nullptr) : nullptr;
    if (rec.audio_ctx == nullptr) {
        rec.audio_st = nullptr;
        log_error(LOG_DEFAULT, "ffmpegdrv: Could not alloc audio stream\n");
        return -1;
    }
    AVCodecContext *c = rec.audio_ctx;
    c->codec_id = rec.audio_codec_id;
    c->codec_type = AVMEDIA_TYPE_AUDIO;
    c->sample_rate = speed;
    // One tick is one sample, so pts values are plain sample counts.
    c->time_base = AVRational{1, speed};
    av_channel_layout_default(&c->ch_layout, channels);
    c->bit_rate = format_audio_bitrate;
    if (rec.fmt->flags & AVFMT_GLOBALHEADER) {
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    rec.audio_st->id = 1;
    rec.audio_time = 0.0;
    if (rec.video_init_done) {
        // This is the usual point where the file is opened: ffmpegdrv_save has run and the audio
        // stream is now complete.
        return init_file();
    }
    return 0;
}

void ffmpegdrv_encode_audio(ffmpegdrv_audio_in_t *audio_in)
{
    // Expects a full buffer. Samples are dropped when the file is not ready or the buffer is not
    // full; used goes back to 0 in any case, so the device can start filling again.
    if (rec.audio_st == nullptr || !rec.audio_is_open || !rec.file_init_done
        || audio_in->used < audio_in->buffersamples) {
        audio_in->used = 0;
        return;
    }
    // The encoder may still hold a reference to the last frame's data, so the frame gets its own
    // copy before it is overwritten.
    if (av_frame_make_writable(rec.audio_frame) < 0) {
        audio_in->used = 0;
        return;
    }
    fill_audio_frame(audio_in->buffer);
    // The timestamp is the number of samples sent before this frame: with 1152 per frame, 0, 1152,
    // 2304.
    rec.audio_frame->pts = rec.audio_pts;
    rec.audio_pts += rec.audio_frame->nb_samples;
    audio_in->used = 0;
    const int rc = avcodec_send_frame(rec.audio_ctx, rec.audio_frame);
    if (rc < 0 || write_packets(rec.audio_ctx, rec.audio_st,
                                "ffmpegdrv_encode_audio: Error while writing audio frame")
                      == -2) {
        log_error(LOG_DEFAULT, "ffmpegdrv_encode_audio: Error while encoding audio frame");
        stop_after_failure();
        // Must leave here: the teardown has freed audio_ctx, which the next statement reads. A
        // packet that merely failed to be written does not come this way and recording continues.
        return;
    }
    rec.audio_time = static_cast<double>(rec.audio_pts) / rec.audio_ctx->sample_rate;
}

int ffmpegdrv_record(screenshot_t *screenshot)
{
    // The sound core opens the movie's audio device at its first flush after the start,
    // which follows the first frame: a second frame without it means no sound will come.
    if (rec.video_init_done && !rec.audio_init_done && ++rec.frames_without_audio >= 2
        && start_video_only("ffmpegdrv: No sound device reported, recording video only") < 0) {
        return -1;
    }
    // Catches the case where the audio side settled without calling init_file, as it does when the
    // container has no audio codec.
    if (rec.audio_init_done && rec.video_init_done && !rec.file_init_done) {
        if (init_file() < 0) {
            return -1;
        }
    }
    if (rec.video_st == nullptr || !rec.file_init_done || !rec.video_is_open) {
        return 0;
    }
    // At 50 frames per second and 44100 Hz, one audio frame of 1152 samples ends at 0.026 s. The
    // frame after video time 0.02 is taken, the one after 0.04 waits for more sound. Dropped
    // frames do not advance video_pts, so the timestamps stay without gaps.
    if (rec.audio_st != nullptr && rec.video_time > rec.audio_time) {
        return 0;  // ahead of the sound: dropped
    }

    // Draws into the RGB picture if there is a converter, otherwise straight into the encoder's.
    // Both must be writable, since the encoder may still refer to the last frame.
    AVFrame *rgb = rec.tmp_picture != nullptr ? rec.tmp_picture : rec.picture;
    if (av_frame_make_writable(rgb) < 0
        || (rgb != rec.picture && av_frame_make_writable(rec.picture) < 0)) {
        return -1;
    }
    // The screenshot centred in the picture (clipped, should the screen have grown since
    // the start).
    const int pw = rec.picture_width;
    const int ph = rec.picture_height;
    const int sw = static_cast<int>(screenshot->width);
    const int sh = static_cast<int>(screenshot->height);
    // Half the surplus goes to each side: 390 pixels in a picture of 400 start at column 5. A
    // larger screenshot starts at 0 and loses its right and bottom edge.
    const int x0 = pw > sw ? (pw - sw) / 2 : 0;
    const int y0 = ph > sh ? (ph - sh) / 2 : 0;
    const int cw = sw < pw ? sw : pw;
    const int ch = sh < ph ? sh : ph;
    // Sized for the full screenshot width, because convert_line is not told about the clipping;
    // the copy below takes only the part that fits.
    std::vector<uint8_t> line(static_cast<size_t>(sw) * 3 + 3);
    for (int y = 0; y < ch; y++) {
        screenshot->convert_line(screenshot, line.data(), y, SCREENSHOT_MODE_RGB24);
        std::memcpy(rgb->data[0] + static_cast<size_t>(y0 + y) * rgb->linesize[0] + x0 * 3,
                    line.data(), static_cast<size_t>(cw) * 3);
    }
    if (rgb != rec.picture) {
        sws_scale(rec.sws, rgb->data, rgb->linesize, 0, ph, rec.picture->data,
                  rec.picture->linesize);
    }

    // The frame gets the count before the increment, so the first has pts 0. video_time then uses
    // the raised count and marks the frame's end, 0.02 s at 50 frames per second.
    rec.picture->pts = rec.video_pts++;
    rec.video_time = static_cast<double>(rec.video_pts) * rec.video_ctx->time_base.num
                     / rec.video_ctx->time_base.den;
    const int rc = avcodec_send_frame(rec.video_ctx, rec.picture);
    // A refused frame is treated like an encoder failure and ends the recording. A write error
    // gives -1 to the caller but leaves the recording open.
    const int written = rc < 0 ? -2 : write_packets(rec.video_ctx, rec.video_st,
                                                    "Error while writing video frame");
    if (written == -2) {
        log_error(LOG_DEFAULT, "ffmpegdrv: Error while encoding video frame");
        stop_after_failure();
        return -1;
    }
    return written;
}

int ffmpegdrv_close(screenshot_t *)
{
    if (in_close) {
        return 0;
    }
    in_close = 1;
    if (rec.oc != nullptr) {
        // Without a written header there is nothing to finish, so a recording that stopped during
        // setup is just freed. The held-back packets must go out before the trailer, which
        // completes the file.
        if (rec.file_init_done) {
            flush_encoders();
            av_write_trailer(rec.oc);
        }
        release_all();
        log_message(LOG_DEFAULT, "ffmpegdrv: Closed successfully");
        // Comes after release_all, so a call into ffmpegdrv_encode_audio that this change may
        // cause finds no audio stream and just empties the buffer.
        resources_set_string("SoundRecordDeviceName", "");
    }
    reset_state();
    in_close = 0;
    return 0;
}

#else  // no FFmpeg: the driver is never registered

int ffmpegdrv_save(screenshot_t *, const char *) { return -1; }
int ffmpegdrv_record(screenshot_t *) { return 0; }
int ffmpegdrv_close(screenshot_t *) { return 0; }
int ffmpegdrv_init_audio(int, int, ffmpegdrv_audio_in_t **) { return -1; }
// Still resets the count, so a caller that fills the buffer can start again from its beginning.
void ffmpegdrv_encode_audio(ffmpegdrv_audio_in_t *audio_in) { audio_in->used = 0; }

#endif
