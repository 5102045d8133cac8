// The realtime devices on SDL2's audio output under SDL's dummy driver (which plays in real
// time to nowhere): the room they report never exceeds their buffer, a write longer than the
// buffer is refused and nothing is ever queued past it, "wmm"'s wait for room is bounded,
// and the 8-bit and mono fallbacks when the host refuses 16-bit or stereo output.
#include "sound/sound_fixture.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#ifdef HAVE_SDL2
#include "sdl/sdl_audio.h"

using namespace sound_test;

namespace {

int refused_bits = 0;      // 16: no 16-bit output
int refused_channels = 0;  // 2: no stereo output
int filter(int bits, int channels)
{
    return bits != refused_bits && channels != refused_channels;
}

} // namespace

class SoundSdl : public SoundTest, public ::testing::WithParamInterface<const char *> {
protected:
    const sound_device_t *dev = nullptr;
    int rate = 22050, fragsize = 512, fragnr = 16, channels = 1;

    void SetUp() override
    {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        SoundTest::SetUp();
        host_set_audio_hooks(sdl_audio());
        refused_bits = refused_channels = 0;
        sdl_audio_set_format_filter(filter);
        dev = sound_device_by_name(GetParam());
        ASSERT_NE(dev, nullptr);
    }

    void TearDown() override
    {
        if (dev != nullptr) {
            dev->close();
        }
        sdl_audio_set_format_filter(nullptr);
        host_set_audio_hooks(nullptr);
        SoundTest::TearDown();
    }

    int open(void) { return dev->init(nullptr, &rate, &fragsize, &fragnr, &channels); }

    int write_frames(int n, int16_t value = 1000)
    {
        std::vector<int16_t> s(static_cast<size_t>(n * channels), value);
        return dev->write(s.data(), s.size());
    }
};

TEST_P(SoundSdl, TheRoomNeverExceedsTheBuffer)
{
    ASSERT_EQ(open(), 0);
    const int capacity = fragsize * fragnr;
    EXPECT_EQ(dev->bufferspace(), capacity);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
    int writes = 0;
    while (std::chrono::steady_clock::now() < end) {
        const int space = dev->bufferspace();
        ASSERT_GE(space, 0);
        ASSERT_LE(space, capacity);
        ASSERT_LE(sdl_audio_pending_frames(), capacity);
        if (space >= fragsize) {
            ASSERT_EQ(write_frames(fragsize), 0);
            writes++;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GT(writes, 16);  // it played while it was fed
}

TEST_P(SoundSdl, NothingIsQueuedPastTheBuffer)
{
    ASSERT_EQ(open(), 0);
    const int capacity = fragsize * fragnr;
    ASSERT_EQ(dev->suspend(), 0);  // nothing drains while it is paused

    // Longer than the whole buffer: refused, nothing queued.
    EXPECT_EQ(write_frames(capacity + 1), 0);
    EXPECT_EQ(sdl_audio_pending_frames(), 0);
    EXPECT_EQ(dev->bufferspace(), capacity);

    // Filled up, then more than the room: the buffer holds what fits, never more.
    EXPECT_EQ(write_frames(capacity - 100), 0);
    EXPECT_EQ(sdl_audio_pending_frames(), capacity - 100);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(write_frames(fragsize), 0);
    const auto waited = std::chrono::steady_clock::now() - t0;
    EXPECT_EQ(sdl_audio_pending_frames(), capacity);
    EXPECT_EQ(dev->bufferspace(), 0);
    EXPECT_LT(waited, std::chrono::seconds(3));  // a bounded wait (at most 1 s, with room for a loaded host)

    ASSERT_EQ(dev->resume(), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (dev->bufferspace() < fragsize && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GE(dev->bufferspace(), fragsize);  // resumed, it plays again
}

TEST_P(SoundSdl, EightBitAndMonoFallbacks)
{
    struct {
        int refuse_bits, refuse_channels, ask_channels;
        int want_channels;
        const char *log;
    } cases[] = {
        { 0, 0, 1, 1, "22050 Hz, 16-bit, 1 channel" },
        { 16, 0, 1, 1, "22050 Hz, 8-bit, 1 channel" },
        { 0, 2, 2, 1, "22050 Hz, 16-bit, 1 channel" },
        { 16, 2, 2, 1, "22050 Hz, 8-bit, 1 channel" },
        { 0, 0, 2, 2, "22050 Hz, 16-bit, 2 channels" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "refusing " << c.refuse_bits << " bits, " << c.refuse_channels
                                        << " channels");
        dev->close();
        log_lines.clear();
        refused_bits = c.refuse_bits;
        refused_channels = c.refuse_channels;
        channels = c.ask_channels;
        ASSERT_EQ(open(), 0);
        EXPECT_EQ(channels, c.want_channels);
        EXPECT_TRUE(logged(std::string(GetParam()) + ": SDL audio (dummy), " + c.log));
        ASSERT_EQ(dev->suspend(), 0);
        EXPECT_EQ(write_frames(1000), 0);
        EXPECT_EQ(sdl_audio_pending_frames(), 1000);  // frames, whatever their size
    }
    dev->close();
    // Every format refused: the device does not open.
    sdl_audio_set_format_filter([](int, int) { return 0; });
    EXPECT_NE(open(), 0);
    EXPECT_TRUE(logged(std::string(GetParam()) + ": cannot open SDL audio"));
}

INSTANTIATE_TEST_SUITE_P(Devices, SoundSdl, ::testing::Values("dx", "wmm"));

TEST(SoundSdlConvert, EightBitSamplesAreTheHighByteMadeUnsigned)
{
    struct {
        int16_t in;
        uint8_t out;
    } cases[] = { { 0, 0x80 }, { 0x7fff, 0xff }, { -32768, 0x00 }, { 0x1234, 0x92 }, { -1, 0x7f }, { 0x00ff, 0x80 } };
    for (const auto &c : cases) {
        EXPECT_EQ(sdl_audio_to_u8(c.in), c.out) << c.in;
    }
}

#else

TEST(SoundSdl, Skipped)
{
    GTEST_SKIP() << "built without SDL2";
}

#endif
