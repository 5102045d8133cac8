// The movie recorder: movies written through the front end (one picture per frame) and the
// movie audio device (the sound), decoded back with FFmpeg: frame count, picture size and
// centring, the audio stream, frames dropped while ahead of the sound, the format
// fallback, the video alone with sound off or when no sound device reports, recordings
// that cannot start, and the settings' ranges.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/log.h"
#include "framework/resources.h"
#include "framework/vsync.h"
#include "system/headless/headless.h"
#include "system/sys.h"
#include "ui/ui.h"
#include "sound/sound.h"
#include "support/logcapture.h"
#include "support/testcanvas.h"
#include "support/testfiles.h"
#include "video/gfxoutput/ffmpegdrv.h"
#include "video/gfxoutput/gfxoutput.h"
#include "video/gfxoutput/screenshot.h"
#include "video/gfxoutput/soundffmpegaudio.h"
#include "video/palette.h"
#include "video/raster/raster.h"
#include "video/video_canvas.h"

#ifdef HAVE_FFMPEG
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}
#endif

namespace {

// A 20 x 14 picture: the movie's picture is 32 x 16 with it 6 columns and 1 row in.
constexpr unsigned int kScreenW = 20, kScreenH = 14, kExtra = 4;
// Each buffer row has 4 spare bytes on both sides of the picture, 20 + 8 = 28, so stepping by the
// visible width would land in the wrong place.
constexpr unsigned int kLineSize = kScreenW + 2 * kExtra;
constexpr int kRate = 44100;

// Draws blocks 5 wide and 7 high with the values 1 to 8. At (12, 8) it is 2 + 1 * 4 = 6, so the
// value is 7. It never gives 0, the filler of the spare bytes, so a picture read from the wrong
// offset shows up as a wrong colour.
uint8_t value_at(unsigned int x, unsigned int y) { return static_cast<uint8_t>(1 + (x / 5 + y / 7 * 4) % 8); }

std::string out_dir() { return test_output_dir("movie").string(); }

// These live at file level because the screenshot hook is a plain function that gets no fixture
// pointer. A non-null canvas also tells TearDown that SetUp built something to take down.
palette_t *palette = nullptr;
video_canvas_t *canvas = nullptr;
raster_t raster;
std::vector<uint8_t> buffer;

// Stands in for the machine: it fills the screenshot from the test raster, and refuses with -1 any
// canvas other than the one the fixture made.
int fake_machine_screenshot(screenshot_t *s, video_canvas_t *c)
{
    if (c != canvas) {
        return -1;
    }
    raster_screenshot(&raster, s);
    return 0;
}

#ifdef HAVE_FFMPEG
// What a movie file holds, decoded.
struct Decoded {
    std::string format;
    int video_frames = 0;
    int width = 0, height = 0;
    // Both codecs stay at NONE when the file has no stream of that kind, which is how the tests
    // recognise a movie without sound or without video.
    AVCodecID video_codec = AV_CODEC_ID_NONE;
    AVCodecID audio_codec = AV_CODEC_ID_NONE;
    int sample_rate = 0;
    unsigned int streams = 0;
    std::vector<uint8_t> first_rgb;  // the first frame as RGB24
};

// Reads a movie back: stream parameters for both kinds, but only the video is decoded. If the file
// cannot be opened it records a test failure and returns the empty defaults, so the caller's own
// checks still run.
Decoded decode(const std::string &file)
{
    Decoded d;
    AVFormatContext *ic = nullptr;
    if (avformat_open_input(&ic, file.c_str(), nullptr, nullptr) < 0) {
        ADD_FAILURE() << "cannot open " << file;
        return d;
    }
    // Reads ahead into the file, since containers such as MPEG do not describe their streams fully
    // in a header.
    avformat_find_stream_info(ic, nullptr);
    d.format = ic->iformat->name;
    d.streams = ic->nb_streams;
    // Stays -1 without a video stream. No packet then matches it, so the null decoder is not used
    // in the read loop.
    int vindex = -1;
    for (unsigned int i = 0; i < ic->nb_streams; i++) {
        const AVCodecParameters *par = ic->streams[i]->codecpar;
        if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
            vindex = static_cast<int>(i);
            d.video_codec = par->codec_id;
        } else if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
            d.audio_codec = par->codec_id;
            d.sample_rate = par->sample_rate;
        }
    }
    AVCodecContext *dec = nullptr;
    if (vindex >= 0) {
        const AVCodec *codec = avcodec_find_decoder(d.video_codec);
        dec = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(dec, ic->streams[vindex]->codecpar);
        avcodec_open2(dec, codec, nullptr);
    }
    AVPacket *pkt = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    // One packet can yield no frame, one or several, so the decoder is emptied until it reports
    // that it needs more input or has ended.
    auto take = [&]() {
        while (avcodec_receive_frame(dec, frame) == 0) {
            d.video_frames++;
            d.width = frame->width;
            d.height = frame->height;
            // Only the first frame is kept as pixels; later ones are just counted. Width and
            // height are the same on both sides of the conversion, so pixels change format without
            // being scaled.
            if (d.first_rgb.empty()) {
                d.first_rgb.resize(static_cast<size_t>(frame->width) * frame->height * 3);
                SwsContext *sws = sws_getContext(frame->width, frame->height,
                                                 static_cast<AVPixelFormat>(frame->format),
                                                 frame->width, frame->height, AV_PIX_FMT_RGB24,
                                                 SWS_POINT, nullptr, nullptr, nullptr);
                uint8_t *dst[1] = {d.first_rgb.data()};
                // The output rows are packed without padding, 32 * 3 = 96 bytes for the test
                // picture, so a pixel can be indexed as (y * width + x) * 3.
                int dst_stride[1] = {frame->width * 3};
                sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, dst_stride);
                sws_freeContext(sws);
            }
        }
    };
    while (av_read_frame(ic, pkt) >= 0) {
        if (pkt->stream_index == vindex) {
            avcodec_send_packet(dec, pkt);
            take();
        }
        // Each packet read holds a reference to its data, which has to be released before the next
        // read or it leaks.
        av_packet_unref(pkt);
    }
    if (dec != nullptr) {
        // A null packet starts draining: codecs that reorder or delay pictures hand out the last
        // ones only now, and the count could fall short without it.
        avcodec_send_packet(dec, nullptr);
        take();
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    // Does nothing for a null context, which is the sound-only case.
    avcodec_free_context(&dec);
    avformat_close_input(&ic);
    return d;
}
#endif

class Movie : public ::testing::Test {
protected:
    std::string dir = out_dir();
    sys_debug_hook_t old_hook = nullptr;

    void SetUp() override
    {
#ifndef HAVE_FFMPEG
        // The skip returns from SetUp at once, before the hook or any module is set up.
        GTEST_SKIP() << "FFmpeg is not installed: no movie recorder to test";
#endif
        ui_install_contract();
        log_lines.clear();
        old_hook = sys_set_debug_hook(log_capture);
        headless_box_reset();
        headless_box_set_quiet(1);
        // The three modules come after the resource system they register with, and the defaults
        // are applied once all have registered. Tests that do not set Sound rely on it being on by
        // default.
        resources_init("C64DTV");
        ASSERT_EQ(gfxoutput_resources_init(), 0);
        ASSERT_EQ(screenshot_resources_init(), 0);
        ASSERT_EQ(sound_resources_init(), 0);
        resources_set_defaults();
        // At 50.125 pictures a second a frame lasts about 0.02 s, the spacing the dropped-frames
        // test counts with.
        vsync_set_machine_parameter(50.125, 985248);
        gfxoutput_init();
        gfxoutput_early_init();
        screenshot_init();
        static const screenshot_machine_hooks_t fake_machine = {.machine_screenshot = fake_machine_screenshot};
        screenshot_set_machine_hooks(&fake_machine);

        palette = palette_create(16, nullptr);
        for (unsigned int i = 0; i < 16; i++) {
            // Each channel has its own slope, so a mixed-up channel or entry is noticed. Entry 7
            // is 210, 110, 77. Higher entries wrap in the cast, red from 9 on (270 becomes 14),
            // but the picture uses only 1 to 8.
            palette_set_entry(palette, i, static_cast<uint8_t>(i * 30), static_cast<uint8_t>(250 - i * 20),
                              static_cast<uint8_t>(i * 11), 0);
        }
        buffer.assign(kLineSize * kScreenH, 0);
        for (unsigned int y = 0; y < kScreenH; y++) {
            for (unsigned int x = 0; x < kScreenW; x++) {
                // Skips the left spare bytes: pixel (0, 1) is at 28 + 4 = 32.
                buffer[y * kLineSize + kExtra + x] = value_at(x, y);
            }
        }
        canvas = test_canvas_new(palette, buffer.data(), kLineSize, kScreenW, kScreenH, 0, kScreenH - 1,
                                kExtra, &raster);
    }

    void TearDown() override
    {
        // GoogleTest calls TearDown even after a skipped SetUp. The canvas is still null then, and
        // there is nothing to undo.
        if (canvas == nullptr) {
            return;
        }
        // A test that stopped at a failed ASSERT may leave a movie running. It is ended first,
        // while the canvas, palette and drivers it uses still exist.
        screenshot_stop_recording();
        screenshot_shutdown();
        test_canvas_free(canvas);
        // Cleared so that a later SetUp that ends early is not taken for a complete one.
        canvas = nullptr;
        palette_free(palette);
        screenshot_set_machine_hooks(nullptr);
        gfxoutput_shutdown();
        sound_resources_shutdown();
        resources_shutdown();
        headless_box_reset();
        headless_box_set_quiet(0);
        log_close_all();
        sys_set_debug_hook(old_hook);
    }

    std::string path(const std::string &name) { return dir + "/" + name; }

    // What the sound core does when the recording device is switched to "ffmpegaudio":
    // the device's init reports whether the recorder took the sound (0) or not (1).
    void start_sound(int channels = 1, int result = 0)
    {
        // The init takes these by pointer, so they have to be variables. Anything it writes back
        // is ignored here.
        int rate = kRate, fragsize = 512, fragnr = 4, ch = channels;
        EXPECT_EQ(sound_ffmpegaudio_init(nullptr, &rate, &fragsize, &fragnr, &ch), result);
    }

    // Feeds a sine tone to the audio device. The length counts single 16-bit values, not sample
    // pairs, so one second of stereo is 88200 of them.
    void feed_sound(double seconds, int channels = 1)
    {
        const size_t n = static_cast<size_t>(seconds * kRate) * static_cast<size_t>(channels);
        std::vector<int16_t> samples(n);
        for (size_t i = 0; i < n; i++) {
            samples[i] = static_cast<int16_t>(8000 * std::sin(static_cast<double>(i) * 0.05));
        }
        // In fragments, as the sound flush hands them over.
        for (size_t at = 0; at < n; at += 882) {
            // The last fragment takes what is left: 0.25 s in mono is 11025 values, sent as twelve
            // fragments of 882 and one of 441.
            const size_t len = n - at < 882 ? n - at : 882;
            EXPECT_EQ(sound_ffmpegaudio_write(samples.data() + at, len), 0);
        }
    }

    // A result of 0 does not prove that a picture was stored: dropped frames and calls with no
    // recording running return it too. The tests therefore count the frames in the decoded file.
    void record_frames(int n)
    {
        for (int i = 0; i < n; i++) {
            EXPECT_EQ(screenshot_record(), 0) << "frame " << i;
        }
    }
};

} // namespace

#ifdef HAVE_FFMPEG

TEST_F(Movie, FramesWithSoundDecodeBackAtTheRoundedSize)
{
    // The pixels are compared for exact equality at the end, which a lossy codec would not pass.
    ASSERT_EQ(resources_set_int("FFMPEGVideoCodec", 34), 0);  // FFV1, lossless
    ASSERT_EQ(resources_set_int("FFMPEGAudioCodec", 0x10000), 0);  // PCM
    const std::string file = path("ffv1.avi");
    // Removes the file of an earlier run, so that a recording that writes nothing cannot pass on
    // old contents. The result is ignored because the file may not exist.
    std::remove(file.c_str());
    ASSERT_EQ(screenshot_save("FFMPEG", file.c_str(), canvas), 0);
    EXPECT_EQ(screenshot_is_recording(), 1);
    start_sound();
    // With sound on, the save alone does not set up the file. That waits for the audio device's
    // init, so the message is looked for only after start_sound.
    EXPECT_TRUE(logged("ffmpegdrv: Initialized file successfully"));
    // A full second of sound comes first, so the ten frames, about 0.2 s, stay behind it and none
    // is dropped.
    feed_sound(1.0);
    record_frames(10);
    screenshot_stop_recording();
    EXPECT_TRUE(logged("ffmpegdrv: Closed successfully"));
    EXPECT_EQ(screenshot_is_recording(), 0);

    const Decoded d = decode(file);
    EXPECT_EQ(d.format, "avi");
    EXPECT_EQ(d.video_codec, AV_CODEC_ID_FFV1);
    EXPECT_EQ(d.audio_codec, AV_CODEC_ID_PCM_S16LE);
    EXPECT_EQ(d.sample_rate, kRate);
    EXPECT_EQ(d.video_frames, 10);
    EXPECT_EQ(d.width, 32);
    EXPECT_EQ(d.height, 16);
    // Guards the loop below, which indexes up to the last of these 1536 bytes.
    ASSERT_EQ(d.first_rgb.size(), 32u * 16 * 3);
    // Centred: 6 columns and 1 row of black around the picture.
    for (unsigned int y = 0; y < 16; y++) {
        for (unsigned int x = 0; x < 32; x++) {
            const uint8_t *p = &d.first_rgb[(y * 32 + x) * 3];
            // The picture covers columns 6 to 25 and rows 1 to 14. Pixel (6, 1) is the source's
            // (0, 0), value 1, so red 30 and green 230 are expected there.
            const bool inside = x >= 6 && x < 26 && y >= 1 && y < 15;
            const uint8_t want_r = inside ? palette->entries[value_at(x - 6, y - 1)].red : 0;
            const uint8_t want_g = inside ? palette->entries[value_at(x - 6, y - 1)].green : 0;
            ASSERT_EQ(p[0], want_r) << x << "," << y;
            ASSERT_EQ(p[1], want_g) << x << "," << y;
        }
    }
}

// Leaves both codec settings at their defaults. These codecs are lossy, so only the codecs, the
// frame count and the size are compared, not the pixels.
TEST_F(Movie, DefaultCodecsRecordTooWithStereoSound)
{
    const std::string file = path("default.avi");
    std::remove(file.c_str());
    ASSERT_EQ(screenshot_save("FFMPEG", file.c_str(), canvas), 0);
    start_sound(2);
    feed_sound(1.0, 2);
    record_frames(8);
    screenshot_stop_recording();
    const Decoded d = decode(file);
    EXPECT_EQ(d.video_codec, AV_CODEC_ID_MPEG4);
    EXPECT_EQ(d.audio_codec, AV_CODEC_ID_MP3);
    EXPECT_EQ(d.video_frames, 8);
    EXPECT_EQ(d.width, 32);
    EXPECT_EQ(d.height, 16);
}

TEST_F(Movie, FramesAheadOfTheSoundAreDropped)
{
    ASSERT_EQ(resources_set_int("FFMPEGVideoCodec", 34), 0);
    ASSERT_EQ(resources_set_int("FFMPEGAudioCodec", 0x10000), 0);
    const std::string file = path("drop.avi");
    ASSERT_EQ(screenshot_save("FFMPEG", file.c_str(), canvas), 0);
    start_sound();
    record_frames(5);  // no sound yet: only the first frame (at time 0) goes in
    // 8820 samples fill one buffer of 5000 (0.113 s); frames at 0.02 ... 0.10 s go in,
    // the one at 0.12 s is ahead again.
    feed_sound(0.2);
    // The 3820 samples left over do not fill a second buffer, so the sound time stays at 0.113 s
    // and the last five of these ten frames are dropped as well.
    record_frames(10);
    screenshot_stop_recording();
    // The frame at time 0 plus the five from 0.02 to 0.10 s.
    EXPECT_EQ(decode(file).video_frames, 6);
}

TEST_F(Movie, UnknownFormatFallsBackToTheLibrarysGuessOrMpeg)
{
    // The setter reports -1 for a name it does not know but keeps the string, so the recorder
    // still meets the unknown name when it starts and has to choose a format itself.
    EXPECT_EQ(resources_set_string("FFMPEGFormat", "nosuchformat"), -1);
    const char *stored = nullptr;
    ASSERT_EQ(resources_get_string("FFMPEGFormat", &stored), 0);
    EXPECT_STREQ(stored, "nosuchformat") << "stored although refused";
    ASSERT_EQ(resources_set_int("FFMPEGVideoCodec", 34), 0);  // does not apply

    const std::string file = path("fallback.mpg");
    ASSERT_EQ(screenshot_save("FFMPEG", file.c_str(), canvas), 0);
    start_sound();
    feed_sound(0.5);
    record_frames(4);
    screenshot_stop_recording();
    const Decoded d = decode(file);
    // The container comes with its own codecs, MPEG-1 video and MP2 sound, in place of the FFV1
    // asked for above.
    EXPECT_EQ(d.format, "mpeg");
    EXPECT_EQ(d.video_codec, AV_CODEC_ID_MPEG1VIDEO);
    EXPECT_EQ(d.audio_codec, AV_CODEC_ID_MP2);
    EXPECT_EQ(d.video_frames, 4);
}

TEST_F(Movie, SoundOnlyFormatHasNoVideoStream)
{
    ASSERT_EQ(resources_set_string("FFMPEGFormat", "wav"), 0);
    const std::string file = path("sound.wav");
    ASSERT_EQ(screenshot_save("FFMPEG", file.c_str(), canvas), 0);
    start_sound();
    feed_sound(0.5);
    // The calls still have to return 0, though the file has no stream for the pictures.
    record_frames(3);
    screenshot_stop_recording();
    const Decoded d = decode(file);
    EXPECT_EQ(d.format, "wav");
    EXPECT_EQ(d.video_codec, AV_CODEC_ID_NONE);
    EXPECT_EQ(d.video_frames, 0);
    EXPECT_NE(d.audio_codec, AV_CODEC_ID_NONE);
}

TEST_F(Movie, AFileThatCannotBeCreatedStopsTheRecording)
{
    const std::string file = path("no/such/dir/movie.avi");
    // Succeeds even with a missing directory, because with sound on the file is not opened before
    // the audio device reports.
    ASSERT_EQ(screenshot_save("FFMPEG", file.c_str(), canvas), 0);
    start_sound(1, 1);  // both sides ready: the file is set up now, and cannot be, which the
                        // device's init reports to the sound core
    EXPECT_EQ(screenshot_is_recording(), 0);
    // back() on an empty list is undefined, so the test stops here if no message box was shown.
    ASSERT_FALSE(headless_boxes().empty());
    EXPECT_EQ(headless_boxes().back().text, "ffmpegdrv: Cannot open " + file);
    // Sound arriving afterwards is dropped; frames are not recorded.
    feed_sound(0.1);
    EXPECT_EQ(screenshot_record(), 0);
}

TEST_F(Movie, SoundOffRecordsTheVideoAloneAndSaysSo)
{
    // Has to be set before the save, which decides there whether to wait for a sound device.
    ASSERT_EQ(resources_set_int("Sound", 0), 0);
    const std::string file = path("silent.avi");
    std::remove(file.c_str());
    ASSERT_EQ(screenshot_save("FFMPEG", file.c_str(), canvas), 0);
    EXPECT_TRUE(logged("ffmpegdrv: Sound is off, recording video only"));
    // No start_sound is needed here: without sound to wait for, the save itself sets up the file.
    EXPECT_TRUE(logged("ffmpegdrv: Initialized file successfully"));
    EXPECT_EQ(screenshot_is_recording(), 1);
    // With no sound time to be ahead of, no frame is dropped, and all seven are expected in the
    // file.
    record_frames(7);  // every one of them, from the first
    screenshot_stop_recording();

    // Sound stays off: the movie did not switch it on, nor its audio device.
    int sound = -1;
    const char *device = nullptr;
    ASSERT_EQ(resources_get_int("Sound", &sound), 0);
    ASSERT_EQ(resources_get_string("SoundRecordDeviceName", &device), 0);
    EXPECT_EQ(sound, 0);
    EXPECT_STREQ(device, "");
    const Decoded d = decode(file);
    EXPECT_EQ(d.streams, 1u);
    EXPECT_EQ(d.video_codec, AV_CODEC_ID_MPEG4);
    EXPECT_EQ(d.audio_codec, AV_CODEC_ID_NONE);
    EXPECT_EQ(d.video_frames, 7);
}

TEST_F(Movie, NoSoundDeviceReportingRecordsTheVideoFromTheSecondFrame)
{
    // Sound on, but no device ever reports (no sound core): the first frame waits for the
    // sound as the sound core's first flush would deliver it; from the second the movie
    // goes on without. A device reporting after that gets no buffer and adds nothing.
    const std::string file = path("nosound.avi");
    std::remove(file.c_str());
    ASSERT_EQ(screenshot_save("FFMPEG", file.c_str(), canvas), 0);
    const char *device = nullptr;
    ASSERT_EQ(resources_get_string("SoundRecordDeviceName", &device), 0);
    // With sound on, the save has switched the recording device to the movie's own. The silent
    // recording above leaves that setting alone.
    EXPECT_STREQ(device, "ffmpegaudio");
    EXPECT_EQ(screenshot_record(), 0);
    EXPECT_FALSE(logged("ffmpegdrv: Initialized file successfully"));
    // The first of these four calls gives up waiting, sets up the file and stores its picture.
    record_frames(4);
    EXPECT_TRUE(logged("ffmpegdrv: No sound device reported, recording video only"));
    start_sound();
    feed_sound(0.5);
    record_frames(2);
    screenshot_stop_recording();
    const Decoded d = decode(file);
    EXPECT_EQ(d.streams, 1u);
    EXPECT_EQ(d.audio_codec, AV_CODEC_ID_NONE);
    // Seven calls were made in all. The first was spent waiting, so 4 + 2 = 6 pictures are stored.
    EXPECT_EQ(d.video_frames, 6);
}

TEST_F(Movie, ARecordingThatCannotStartIsReportedAsFailed)
{
    // Declared before the table and kept to the end of the test, because the rows hold pointers
    // into this string.
    const std::string unwritable = path("no/such/dir/movie.avi");
    struct Case {
        const char *name;
        int sound;
        const char *format;
        const char *file;
        int frames;            // recorded after the save
        int save_result;
        int last_frame_result;
    };
    // When the failure shows depends on when the file is set up. With sound off that is inside the
    // save, which returns -1 with no frame recorded. With sound on the save returns 0, and the
    // second frame, where the waiting ends, returns -1. The wav row fails because that format
    // takes no video and there is no sound either.
    const Case cases[] = {
        {"sound off, file cannot be made", 0, "avi", unwritable.c_str(), 0, -1, 0},
        {"sound off, nothing to record", 0, "wav", "x.wav", 0, -1, 0},
        {"no sound device, file cannot be made", 1, "avi", unwritable.c_str(), 2, 0, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        headless_box_reset();
        // Cleared for each row, so a message from the row before cannot affect the check that no
        // file was initialized.
        log_lines.clear();
        ASSERT_EQ(resources_set_int("Sound", c.sound), 0);
        ASSERT_EQ(resources_set_string("FFMPEGFormat", c.format), 0);
        // A name starting with a slash is used as it is; a bare name such as x.wav goes into the
        // output directory.
        const std::string file = c.file[0] == '/' ? c.file : path(c.file);
        EXPECT_EQ(screenshot_save("FFMPEG", file.c_str(), canvas), c.save_result);
        // Starts at 0, the value expected in the rows that record no frame. In the loop only the
        // last result survives, so the third row checks its second call.
        int result = 0;
        for (int i = 0; i < c.frames; i++) {
            result = screenshot_record();
        }
        EXPECT_EQ(result, c.last_frame_result);
        EXPECT_EQ(screenshot_is_recording(), 0);
        EXPECT_FALSE(logged("ffmpegdrv: Initialized file successfully"));
        EXPECT_EQ(screenshot_record(), 0) << "nothing left running";
    }
}

// Both limits belong to the range. For video 100000 and 10000000 are kept while 10000001 becomes
// 800000; for audio 16000 is kept while 15999 becomes 64000.
TEST_F(Movie, BitratesOutOfRangeTakeTheirFactoryValues)
{
    struct Case { const char *name; int set; int stored; };
    const Case cases[] = {
        {"FFMPEGAudioBitrate", 200000, 64000}, {"FFMPEGAudioBitrate", 16000, 16000},
        {"FFMPEGAudioBitrate", 128000, 128000}, {"FFMPEGAudioBitrate", 15999, 64000},
        {"FFMPEGVideoBitrate", 50000, 800000}, {"FFMPEGVideoBitrate", 100000, 100000},
        {"FFMPEGVideoBitrate", 10000000, 10000000}, {"FFMPEGVideoBitrate", 10000001, 800000},
    };
    for (const Case &c : cases) {
        // Setting returns 0 even when the value is replaced, so a caller learns of the replacement
        // only by reading the setting back.
        ASSERT_EQ(resources_set_int(c.name, c.set), 0) << c.name << " " << c.set;
        int v = 0;
        ASSERT_EQ(resources_get_int(c.name, &v), 0);
        EXPECT_EQ(v, c.stored) << c.name << " " << c.set;
    }
}

#endif
