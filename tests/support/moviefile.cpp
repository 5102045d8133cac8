// Reading movie files back for tests.
#include "support/moviefile.h"

#ifdef HAVE_FFMPEG

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

movie_contents_t read_movie(const std::filesystem::path &file)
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
            // With several video streams the last one is decoded; audio is chosen the same way.
            vindex = static_cast<int>(i);
        } else if (ic->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            m.audio_streams++;
            aindex = static_cast<int>(i);
            m.audio_rate = ic->streams[i]->codecpar->sample_rate;
        }
    }
    // Other audio formats are counted above, but their samples are left out.
    if (aindex >= 0 && ic->streams[aindex]->codecpar->codec_id == AV_CODEC_ID_PCM_S16LE) {
        const int channels = ic->streams[aindex]->codecpar->ch_layout.nb_channels;
        AVPacket *pkt = av_packet_alloc();
        while (av_read_frame(ic, pkt) >= 0) {
            if (pkt->stream_index == aindex) {
                // One step is one sample of every channel, low byte first: in stereo the step is 4
                // bytes, bytes 0 and 1 are taken and 2 and 3 skipped. Bytes 0x34 0x12 give 0x1234.
                for (int at = 0; at + 1 < pkt->size; at += 2 * channels) {
                    m.audio.push_back(static_cast<int16_t>(pkt->data[at] | pkt->data[at + 1] << 8));
                }
            }
            av_packet_unref(pkt);
        }
        av_packet_free(&pkt);
        // The audio pass has read the file to its end; without going back the video pass would get
        // no packets.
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
            // A packet may yield no frame or several, so all that are ready are taken. The size
            // kept is that of the last frame.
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
            // A null packet tells the decoder that the input has ended, and it hands out the
            // frames it was still holding back.
            avcodec_send_packet(dec, nullptr);
            take();
            av_frame_free(&frame);
            av_packet_free(&pkt);
        }
        // Needed also when the decoder did not open.
        avcodec_free_context(&dec);
    }
    avformat_close_input(&ic);
    return m;
}

#endif
