// Movies of the real machine: the main program boots our own ROMs, the screenshot front end
// starts a movie of the VIC-II's canvas, the machine runs, and the file decodes back (with
// FFmpeg's libraries). With "+sound" it holds one video stream of every frame the machine
// ended while it recorded; with sound on and a KERNAL of ours that plays a 440 Hz triangle,
// it also holds an audio stream of that tone.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/main.h"
#include "framework/resources.h"
#include "framework/vsync.h"
#include "machine/machine.h"
#include "machine/maincpu.h"
#include "platform/system/sys.h"
#include "support/argv.h"
#include "support/logcapture.h"
#include "support/machine_start.h"
#include "support/tempdir.h"
#include "support/testfiles.h"
#include "video/gfxoutput/screenshot.h"
#include "video/vicii/vicii.h"

#ifdef HAVE_FFMPEG
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}
#endif

namespace fs = std::filesystem;

namespace {

fs::path rom(const char *name)
{
    return fs::path(SORREL_BUILD_DIR) / "roms" / (std::string("firstlight_") + name + ".bin");
}

fs::path tone_kernal(void)
{
    return fs::path(SORREL_BUILD_DIR) / "roms" / "sid_tone.bin";
}

void loop_entry(void)
{
    machine_start_cpu_loop();
}

void run_frames(int frames)
{
    maincpu_test_run(static_cast<uint32_t>(frames) * machine_get_timing()->cycles_per_frame, UINT32_MAX);
}

#ifdef HAVE_FFMPEG
struct movie_contents_t {
    unsigned int streams = 0;
    unsigned int video_streams = 0;
    unsigned int audio_streams = 0;
    int frames = 0;    // decoded from the video stream
    int width = 0, height = 0;
    int audio_rate = 0;
    std::vector<int16_t> audio;  // the first channel, when the audio is 16-bit PCM
};

movie_contents_t read_movie(const fs::path &file)
{
    movie_contents_t m;
    AVFormatContext *ic = nullptr;
    if (avformat_open_input(&ic, file.c_str(), nullptr, nullptr) < 0) {
        ADD_FAILURE() << "cannot open " << file;
        return m;
    }
    avformat_find_stream_info(ic, nullptr);
    m.streams = ic->nb_streams;
    int vindex = -1;
    int aindex = -1;
    for (unsigned int i = 0; i < ic->nb_streams; i++) {
        if (ic->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            m.video_streams++;
            vindex = static_cast<int>(i);
        } else if (ic->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            m.audio_streams++;
            aindex = static_cast<int>(i);
            m.audio_rate = ic->streams[i]->codecpar->sample_rate;
        }
    }
    if (aindex >= 0 && ic->streams[aindex]->codecpar->codec_id == AV_CODEC_ID_PCM_S16LE) {
        const int channels = ic->streams[aindex]->codecpar->ch_layout.nb_channels;
        AVPacket *pkt = av_packet_alloc();
        while (av_read_frame(ic, pkt) >= 0) {
            if (pkt->stream_index == aindex) {
                for (int at = 0; at + 1 < pkt->size; at += 2 * channels) {
                    m.audio.push_back(static_cast<int16_t>(pkt->data[at] | pkt->data[at + 1] << 8));
                }
            }
            av_packet_unref(pkt);
        }
        av_packet_free(&pkt);
        av_seek_frame(ic, -1, 0, AVSEEK_FLAG_BACKWARD);
    }
    if (vindex >= 0) {
        const AVCodecParameters *par = ic->streams[vindex]->codecpar;
        const AVCodec *codec = avcodec_find_decoder(par->codec_id);
        AVCodecContext *dec = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(dec, par);
        if (avcodec_open2(dec, codec, nullptr) == 0) {
            AVPacket *pkt = av_packet_alloc();
            AVFrame *frame = av_frame_alloc();
            auto take = [&]() {
                while (avcodec_receive_frame(dec, frame) == 0) {
                    m.frames++;
                    m.width = frame->width;
                    m.height = frame->height;
                }
            };
            while (av_read_frame(ic, pkt) >= 0) {
                if (pkt->stream_index == vindex) {
                    avcodec_send_packet(dec, pkt);
                    take();
                }
                av_packet_unref(pkt);
            }
            avcodec_send_packet(dec, nullptr);
            take();
            av_frame_free(&frame);
            av_packet_free(&pkt);
        }
        avcodec_free_context(&dec);
    }
    avformat_close_input(&ic);
    return m;
}
#endif

} // namespace

TEST(MovieMachine, SoundOffGivesAPlayableFileWithOneVideoStream)
{
#ifndef HAVE_FFMPEG
    GTEST_SKIP() << "FFmpeg is not installed: no movie recorder";
#else
    const fs::path dir = test_output_dir("movie_machine");
    const fs::path home = process_temp_dir("home");
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    sys_set_debug_hook(log_capture);
    std::vector<std::string> args = {"sorrel", "-console", "-warp", "+sound", "-kernal", rom("kernal").string(),
                                     "-basic", rom("basic").string(), "-chargen", rom("chargen").string(),
                                     "-c64dtvromimage", ""};
    std::vector<char *> argv = argv_of(args);
    main_set_cpu_loop(loop_entry);
    ASSERT_EQ(main_program(static_cast<int>(args.size()), argv.data()), 0);
    run_frames(20);

    const fs::path file = dir / "machine.avi";
    fs::remove(file);
    ASSERT_EQ(screenshot_save("FFMPEG", file.c_str(), vicii_get_canvas()), 0);
    EXPECT_TRUE(logged("ffmpegdrv: Sound is off, recording video only"));
    const int first = vsync_frame_counter;
    run_frames(60);
    const int frames = vsync_frame_counter - first;
    EXPECT_EQ(screenshot_is_recording(), 1);
    screenshot_stop_recording();
    EXPECT_EQ(screenshot_is_recording(), 0);

    const movie_contents_t m = read_movie(file);
    EXPECT_EQ(m.streams, 1u);
    EXPECT_EQ(m.video_streams, 1u);
    EXPECT_GE(frames, 59);
    EXPECT_EQ(m.frames, frames);
    EXPECT_GT(m.width, 0);
    EXPECT_GT(m.height, 0);
#endif
}

// The fundamental from the rising zero crossings around the mean, in Hz.
static double tone_frequency(const std::vector<int16_t> &s, int rate)
{
    double mean = 0;
    for (int16_t v : s) {
        mean += v;
    }
    mean /= static_cast<double>(s.size());
    std::vector<size_t> up;
    for (size_t i = 1; i < s.size(); i++) {
        if (s[i - 1] < mean && s[i] >= mean) {
            up.push_back(i);
        }
    }
    return up.size() < 2 ? 0.0
                         : static_cast<double>(up.size() - 1) * rate / static_cast<double>(up.back() - up.front());
}

TEST(MovieMachine, WithSoundTheMovieHasTheMachinesToneAsAnAudioStream)
{
#ifndef HAVE_FFMPEG
    GTEST_SKIP() << "FFmpeg is not installed: no movie recorder";
#else
    const fs::path dir = test_output_dir("movie_machine");
    fs::remove_all(dir / "home");
    setenv("XDG_CONFIG_HOME", (dir / "home" / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir / "home" / "data").c_str(), 1);
    sys_set_debug_hook(log_capture);
    std::vector<std::string> args = {"sorrel", "-console", "-warp", "-sound", "-sounddev", "dummy",
                                     "-kernal", tone_kernal().string(), "-basic", rom("basic").string(),
                                     "-chargen", rom("chargen").string(), "-c64dtvromimage", ""};
    std::vector<char *> argv = argv_of(args);
    main_set_cpu_loop(loop_entry);
    ASSERT_EQ(main_program(static_cast<int>(args.size()), argv.data()), 0);
    run_frames(20);

    const fs::path file = dir / "tone.avi";
    fs::remove(file);
    ASSERT_EQ(resources_set_int("FFMPEGAudioCodec", 65536), 0);  // PCM, to read back as it is
    ASSERT_EQ(screenshot_save("FFMPEG", file.c_str(), vicii_get_canvas()), 0);
    run_frames(150);
    EXPECT_EQ(screenshot_is_recording(), 1);
    EXPECT_TRUE(logged("Opened recording device device `ffmpegaudio'"));
    screenshot_stop_recording();

    const movie_contents_t m = read_movie(file);
    EXPECT_EQ(m.streams, 2u);
    EXPECT_EQ(m.video_streams, 1u);
    ASSERT_EQ(m.audio_streams, 1u);
    EXPECT_EQ(m.audio_rate, 22050);
    ASSERT_GT(m.audio.size(), 22050u);  // about three seconds
    EXPECT_NEAR(tone_frequency(m.audio, m.audio_rate), 440.0, 4.4);
    EXPECT_GT(m.frames, 100);
#endif
}
