// The realtime devices "dx" and "wmm" on the host's audio output, here the headless sink,
// which keeps what it is given and plays only when the test says so: each asks for its own
// form of output, takes what fits and never writes past the buffer, refuses a write longer
// than the buffer, waits a bounded time for room, pauses while suspended, takes the format
// the host gives, and shares the one output with the other device. And the whole road: the
// core playing a programmed tone through "dx" into the host's output.
#include "sound/sound_fixture.h"

#include <chrono>

using namespace sound_test;

class SoundRealtime : public SoundTest, public ::testing::WithParamInterface<const char *> {
protected:
    const sound_device_t *dev = nullptr;
    int rate = 22050, fragsize = 512, fragnr = 16, channels = 1;

    void SetUp() override
    {
        SoundTest::SetUp();
        headless_audio_set_available(1);
        dev = sound_device_by_name(GetParam());
        ASSERT_NE(dev, nullptr);
    }

    void TearDown() override
    {
        if (dev != nullptr) {
            dev->close();
        }
        SoundTest::TearDown();
    }

    int open(void) { return dev->init(nullptr, &rate, &fragsize, &fragnr, &channels); }

    // Frames numbered from `first', so that what arrived shows which of them it was.
    int write_frames(int n, int first = 0)
    {
        std::vector<int16_t> s(static_cast<size_t>(n * channels));
        for (size_t i = 0; i < s.size(); i++) {
            s[i] = static_cast<int16_t>(first + static_cast<int>(i) / channels);
        }
        return dev->write(s.data(), s.size());
    }

    static const std::vector<int16_t> &written(void) { return headless_audio_record().written; }
};

TEST_P(SoundRealtime, TakesWhatFitsAndNeverWritesPastTheBuffer)
{
    ASSERT_EQ(open(), 0);
    const int capacity = fragsize * fragnr;
    EXPECT_EQ(headless_audio_record().spec.mode,
              std::string(GetParam()) == "dx" ? HOST_AUDIO_QUEUE : HOST_AUDIO_RING);
    EXPECT_EQ(headless_audio_record().spec.fragment_frames * headless_audio_record().spec.fragments, capacity);
    EXPECT_EQ(dev->bufferspace(), capacity);

    // Longer than the whole buffer: refused, nothing written.
    EXPECT_EQ(write_frames(capacity + 1), 0);
    EXPECT_TRUE(written().empty());
    EXPECT_EQ(dev->bufferspace(), capacity);

    // Filled up, then more than the room: the first frames that fit, never more.
    EXPECT_EQ(write_frames(capacity - 100), 0);
    EXPECT_EQ(dev->bufferspace(), 100);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(write_frames(fragsize, 10000), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3));  // a bounded wait (at most 1 s, with room for a loaded host)
    ASSERT_EQ(written().size(), static_cast<size_t>(capacity));
    EXPECT_EQ(written()[capacity - 100], 10000);
    EXPECT_EQ(written().back(), 10099);
    EXPECT_EQ(headless_audio_record().pending, capacity);
    EXPECT_EQ(dev->bufferspace(), 0);

    // Played, it has room again.
    headless_audio_play(600);
    EXPECT_EQ(dev->bufferspace(), 600);
    EXPECT_EQ(write_frames(600), 0);
    EXPECT_EQ(written().size(), static_cast<size_t>(capacity + 600));
}

TEST_P(SoundRealtime, SuspendedTheOutputPausesAndKeepsWhatItHolds)
{
    ASSERT_EQ(open(), 0);
    EXPECT_EQ(write_frames(1000), 0);
    ASSERT_EQ(dev->suspend(), 0);
    EXPECT_EQ(headless_audio_record().paused, 1);
    headless_audio_play(1000);
    EXPECT_EQ(headless_audio_record().pending, 1000);
    ASSERT_EQ(dev->resume(), 0);
    EXPECT_EQ(headless_audio_record().paused, 0);
    headless_audio_play(1000);
    EXPECT_EQ(headless_audio_record().pending, 0);
}

TEST_P(SoundRealtime, TheFormatTheHostGivesAndAHostWithoutSound)
{
    struct {
        int stereo, sixteen_bit, ask_channels;
        int want_channels;
        const char *log;
    } cases[] = {
        { 1, 1, 2, 2, "headless audio (headless), 22050 Hz, 16-bit, 2 channels" },
        { 0, 1, 2, 1, "headless audio (headless), 22050 Hz, 16-bit, 1 channel" },
        { 1, 0, 1, 1, "headless audio (headless), 22050 Hz, 8-bit, 1 channel" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.log);
        dev->close();
        log_lines.clear();
        headless_audio_set_available(1, c.stereo, c.sixteen_bit);
        channels = c.ask_channels;
        ASSERT_EQ(open(), 0);
        EXPECT_EQ(channels, c.want_channels);
        EXPECT_TRUE(sound_logged(std::string(GetParam()) + ": " + c.log));
        EXPECT_EQ(write_frames(10), 0);
        EXPECT_EQ(written().size(), static_cast<size_t>(10 * c.want_channels));
    }
    dev->close();
    headless_audio_set_available(0);
    EXPECT_NE(open(), 0);
    EXPECT_TRUE(sound_logged(std::string(GetParam()) + ": cannot open headless audio: no sound system", "Error - "));
    EXPECT_EQ(dev->bufferspace(), 0);
    EXPECT_NE(write_frames(10), 0);  // closed, a write is a failure, not a crash
}

INSTANTIATE_TEST_SUITE_P(Devices, SoundRealtime, ::testing::Values("dx", "wmm"));

TEST_F(SoundTest, TheTwoRealtimeDevicesShareTheOneOutput)
{
    headless_audio_set_available(1);
    const sound_device_t *dx = sound_device_by_name("dx");
    const sound_device_t *wmm = sound_device_by_name("wmm");
    int rate = 22050, fragsize = 512, fragnr = 16, channels = 1;
    ASSERT_EQ(dx->init(nullptr, &rate, &fragsize, &fragnr, &channels), 0);
    EXPECT_NE(wmm->init(nullptr, &rate, &fragsize, &fragnr, &channels), 0);
    EXPECT_TRUE(sound_logged("wmm: the audio output plays for `dx'", "Error - "));
    wmm->close();  // closing the device that did not open leaves the other playing
    EXPECT_EQ(headless_audio_record().open, 1);
    EXPECT_EQ(dx->bufferspace(), fragsize * fragnr);
    dx->close();
    EXPECT_EQ(headless_audio_record().open, 0);
    ASSERT_EQ(wmm->init(nullptr, &rate, &fragsize, &fragnr, &channels), 0);
    EXPECT_EQ(headless_audio_record().spec.mode, HOST_AUDIO_RING);
    wmm->close();
}

TEST_F(SoundTest, TheCorePlaysAToneThroughDxIntoTheHostsOutput)
{
    headless_audio_set_available(1);
    set("SoundDeviceName", "dx");
    set("SoundSpeedAdjustment", 2);  // exact: the pitch in samples is the pitch played
    play_440_triangle();
    for (int i = 0; i < 150; i++) {  // three seconds, the host playing a frame's worth each frame
        frames(1);
        headless_audio_play(22050 * kCyclesPerFrame / kCyclesPerSecond);
        ASSERT_GE(headless_audio_record().pending, 0);
        ASSERT_LE(headless_audio_record().pending, status().fragment_size * status().fragment_count);
    }
    EXPECT_STREQ(status().device, "dx");
    EXPECT_EQ(get("Sound"), 1);
    const std::vector<int16_t> &s = headless_audio_record().written;
    ASSERT_GT(s.size(), 2u * 22050u);
    EXPECT_NEAR(tone_frequency(s, 22050, 22050 / 2), 440.0, 440.0 * 0.01);
}
