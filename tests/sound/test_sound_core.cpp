// The sound core with the real SID front end and fast engine and devices of the test's own:
// fragment sizing and the fallbacks of out-of-range settings, the device choice and its
// errors, the volume, oversampling, the flush to file and realtime devices (the room never
// overrun, a drained buffer refilled, impossible room reports, warp), the recording device's
// rules, the device table's limit and the sample buffer's.
#include "sound/sound_fixture.h"

#include <cmath>
#include <cstdlib>

#include "framework/clkguard.h"
#include "framework/startup_flags.h"
#include "ui/statusbar.h"

using namespace sound_test;

TEST_F(SoundTest, FragmentsFollowTheRateAndOutOfRangeSettingsFallBack)
{
    struct {
        int rate, buffer_ms;
        int want_rate, want_fragsize, want_fragnr;
        const char *opened;
    } cases[] = {
        { 22050, 350, 22050, 512, 16, "speed 22050Hz, fragment size 23ms, buffer size 371ms" },
        { 44100, 350, 44100, 1024, 16, "speed 44100Hz, fragment size 23ms, buffer size 371ms" },
        { 4000, 350, 22050, 512, 16, "speed 22050Hz" },    // below 8000 Hz
        { 100000, 350, 22050, 512, 16, "speed 22050Hz" },  // above 96000 Hz
        { 22050, 50, 22050, 512, 16, "speed 22050Hz, fragment size 23ms, buffer size 371ms" },   // below 100 ms
        { 22050, 2000, 22050, 512, 16, "speed 22050Hz, fragment size 23ms, buffer size 371ms" }, // above 1000
        { 8000, 1000, 8000, 256, 32, "speed 8000Hz, fragment size 32ms, buffer size 1024ms" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.buffer_ms << " ms");
        sound_close();
        file_log = device_log_t{};
        log_lines.clear();
        set("SoundDeviceName", "testfile");
        set("SoundSampleRate", c.rate);
        set("SoundBufferSize", c.buffer_ms);
        frames(1);
        EXPECT_EQ(file_log.inits, 1);
        EXPECT_EQ(file_log.rate, c.want_rate);
        EXPECT_EQ(file_log.fragsize, c.want_fragsize);
        EXPECT_EQ(file_log.fragnr, c.want_fragnr);
        EXPECT_EQ(get("SoundSampleRate"), c.want_rate);  // what the device took is stored
        EXPECT_TRUE(logged(std::string("Opened device `testfile', ") + c.opened));
    }

    // Fewer than one frame a second: the fragment is a whole second's power of two, and at
    // least three of them make the buffer.
    sound_close();
    set("SoundSampleRate", 22050);
    set("SoundBufferSize", 350);
    sound_set_machine_parameter(kCyclesPerSecond, kCyclesPerSecond * 2);
    frames(1);
    EXPECT_EQ(file_log.fragsize, 32768);
    EXPECT_EQ(file_log.fragnr, 3);
}

TEST_F(SoundTest, AnUnknownDeviceSwitchesSoundOff)
{
    struct {
        int console;
    } cases[] = { { 0 }, { 1 } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.console ? "console mode" : "with a user interface");
        console_mode = c.console;
        headless_box_reset();
        log_lines.clear();
        set("Sound", 1);
        set("SoundDeviceName", "nosuch");
        EXPECT_EQ(frames(1), 0.0);
        EXPECT_EQ(get("Sound"), 0);
        EXPECT_EQ(status().open, 0);
        if (c.console) {
            EXPECT_TRUE(headless_boxes().empty());
            EXPECT_TRUE(sound_logged("device 'nosuch' not found or not supported."));
        } else {
            EXPECT_EQ(last_box(), "Sound: device 'nosuch' not found or not supported.");
        }
        // Off, the SID front end answers as an idle chip and the engine is not run.
        EXPECT_EQ(sound_read(0x1b, 0), -1);
    }
    console_mode = 0;
}

TEST_F(SoundTest, WithoutANameTheFirstDeviceThatOpensPlays)
{
    set("SoundDeviceName", "");
    headless_audio_set_available(1);  // a host with a sound system
    frames(1);
    EXPECT_STREQ(status().device, "dx");
    EXPECT_EQ(headless_audio_record().spec.mode, HOST_AUDIO_QUEUE);
    sound_close();
    headless_audio_set_available(0);  // no sound system at all
    log_lines.clear();
    frames(1);
    EXPECT_STREQ(status().device, "dummy");
    EXPECT_EQ(get("Sound"), 1);
    EXPECT_TRUE(logged("dx: cannot open headless audio: no sound system"));
    EXPECT_TRUE(logged("Device `dx' did not open, trying the next one."));
    EXPECT_TRUE(logged("Device `wmm' did not open, trying the next one."));
}

TEST_F(SoundTest, AFileDeviceGetsEveryWholeFragmentAndGivesNoDelay)
{
    set("SoundDeviceName", "testfile");
    play_440_triangle();
    EXPECT_EQ(frames(100), 0.0);
    ASSERT_FALSE(file_log.writes.empty());
    for (size_t n : file_log.writes) {
        EXPECT_EQ(n % 512, 0u);
    }
    EXPECT_LT(status().buffered, 512);
    // Two emulated seconds less what is still buffered, at the rate.
    const double seconds = 100.0 * kCyclesPerFrame / kCyclesPerSecond;
    EXPECT_NEAR(static_cast<double>(file_log.samples.size() + static_cast<size_t>(status().buffered)),
                seconds * 22050, 2.0);
    EXPECT_NEAR(tone_frequency(file_log.samples, 22050, 2205), 440.0, 440.0 * 0.01);
}

TEST_F(SoundTest, VolumeDividesBySteps)
{
    auto record = [](int volume) {
        sound_close();
        sid_reset();
        file_log = device_log_t{};
        set("SoundVolume", volume);
        set("SoundDeviceName", "testfile");
        play_440_triangle();
        frames(20);
        return file_log.samples;
    };
    const std::vector<int16_t> full = record(100);
    ASSERT_GT(full.size(), 4096u);
    struct {
        int volume, divisor;  // 0: silence
    } cases[] = { { 100, 1 }, { 99, 1 }, { 60, 1 }, { 51, 1 }, { 50, 2 }, { 34, 2 }, { 33, 3 }, { 26, 3 }, { 0, 0 } };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "volume " << c.volume);
        const std::vector<int16_t> s = record(c.volume);
        ASSERT_EQ(s.size(), full.size());
        size_t wrong = 0;
        for (size_t i = 0; i < s.size(); i++) {
            wrong += s[i] != (c.divisor ? full[i] / c.divisor : 0);
        }
        EXPECT_EQ(wrong, 0u);
    }
    // Clamped to 0..100, and the status bar's slider shows each new value (its top is 100).
    statusbar_reset();
    const host_window_spec_t spec = { "T", -1, -1, 384, 272 };
    host_window_t *window = host_window_create(&spec);
    ASSERT_NE(window, nullptr);
    statusbar_create(window);
    struct {
        int set, stored, slider;
    } steps[] = { { 40, 40, 60 }, { 150, 100, 0 }, { -5, 0, 100 } };
    for (const auto &step : steps) {
        set("SoundVolume", step.set);
        EXPECT_EQ(get("SoundVolume"), step.stored);
        ASSERT_NE(statusbar_of(window), nullptr);
        EXPECT_EQ(statusbar_of(window)->volume_position, step.slider) << step.set;
    }
    statusbar_destroy_window(window);
    host_window_destroy(window);
}

TEST_F(SoundTest, OversamplingMakesEightEngineSamplesPerOutputSample)
{
    for (int bad : { 5, -1 }) {
        log_lines.clear();
        set("SoundOversample", bad);
        EXPECT_EQ(get("SoundOversample"), 3);
        EXPECT_TRUE(logged("Invalid oversampling factor " + std::to_string(bad) + ".  Forcing 3."));
    }
    set("SoundDeviceName", "testfile");
    play_440_triangle();
    frames(100);
    EXPECT_EQ(status().oversample, 8);
    EXPECT_TRUE(logged("Using 8x oversampling"));
    // Still 22050 output samples a second, of the same tone.
    const double seconds = 100.0 * kCyclesPerFrame / kCyclesPerSecond;
    EXPECT_NEAR(static_cast<double>(file_log.samples.size()), seconds * 22050, 8 * 512.0);
    EXPECT_NEAR(tone_frequency(file_log.samples, 22050, 2205), 440.0, 440.0 * 0.01);

    // Averaging: the oversampled tone has the plain one's level, to a few steps.
    std::vector<int16_t> oversampled = file_log.samples;
    sound_close();
    sid_reset();
    file_log = device_log_t{};
    set("SoundOversample", 0);
    play_440_triangle();
    frames(100);
    auto mean = [](const std::vector<int16_t> &v) {
        double m = 0;
        for (int16_t x : v) {
            m += x;
        }
        return m / static_cast<double>(v.size());
    };
    EXPECT_NEAR(mean(oversampled), mean(file_log.samples), 100.0);
}

TEST_F(SoundTest, ARealtimeDeviceNeverGetsMoreThanItsRoom)
{
    set("SoundDeviceName", "testrt");
    realtime_log.space = 4000;  // of 8192
    frames(1);
    ASSERT_EQ(status().open, 1);
    realtime_log.writes.clear();
    // Twelve frames' samples wait: 5278, of them 5120 in whole fragments, more than the 4192
    // used and the 4000 free.
    clk += 12 * kCyclesPerFrame;
    sound_flush(100);
    ASSERT_EQ(realtime_log.writes.size(), 1u);
    EXPECT_EQ(realtime_log.writes[0], 4000u);
    EXPECT_EQ(status().buffered, 5278 - 4000);
    // Flexible speed: the factor follows how full the device would be.
    EXPECT_NEAR(status().speed_factor, 0.9 + 0.12 * (4192 + 5120) / 8192.0, 1e-9);
}

TEST_F(SoundTest, ADrainedRealtimeBufferIsRefilledWithTheLastSample)
{
    set("SoundDeviceName", "testrt");
    realtime_log.space = 8192 - 512;
    play_440_triangle();
    frames(10);
    ASSERT_FALSE(realtime_log.writes.empty());
    const int16_t last = realtime_log.samples.back();
    realtime_log.writes.clear();
    realtime_log.samples.clear();
    realtime_log.space = 8192;  // played dry
    log_lines.clear();
    const int before = status().buffered;
    frames(1);
    EXPECT_TRUE(sound_logged("Buffer drained", "Warning - "));
    ASSERT_EQ(realtime_log.writes.size(), 1u);
    EXPECT_EQ(realtime_log.writes[0], 8192u - 512u);
    for (int16_t s : realtime_log.samples) {
        ASSERT_EQ(s, last);
    }
    EXPECT_GE(status().buffered, before);  // the frame's own samples wait
}

TEST_F(SoundTest, RoomBeyondTheBufferIsAFragmentProblem)
{
    set("SoundDeviceName", "testrt");
    realtime_log.space = 8193;
    frames(3);  // opens, then a fragment's worth
    EXPECT_TRUE(sound_logged("fragment problems 8193 8192", "Warning - "));
    EXPECT_EQ(last_box(), "Sound: fragment problems.");
    EXPECT_EQ(get("Sound"), 0);
    EXPECT_EQ(realtime_log.closes, 1);
}

TEST_F(SoundTest, WarpDropsTheSamplesOfARealtimeDeviceUnlessOneRecords)
{
    set("SoundDeviceName", "testrt");
    realtime_log.space = 4000;
    frames(1);
    realtime_log.writes.clear();
    sound_set_warp_mode(1);
    EXPECT_EQ(realtime_log.suspends, 1);
    EXPECT_EQ(status().suspended, 1);
    frames(5, 0);
    EXPECT_TRUE(realtime_log.writes.empty());
    EXPECT_EQ(status().buffered, 0);
    sound_set_warp_mode(0);
    EXPECT_EQ(realtime_log.resumes, 1);

    // With a recorder every fragment is kept, in warp too.
    set("SoundRecordDeviceName", "testfile");
    frames(1);
    ASSERT_STREQ(status().record_device, "testfile");
    sound_set_warp_mode(1);
    frames(5, 0);
    EXPECT_FALSE(file_log.writes.empty());
    sound_set_warp_mode(0);
}

TEST_F(SoundTest, RecordingDeviceProblemsNeverStopThePlayback)
{
    struct {
        const char *play, *record;
        int fail_init, force_channels;
        const char *box;
        const char *setting_after;
        const char *recording;  // the recording device afterwards
    } cases[] = {
        { "testfile", "testfile", 0, 0, "Recording device must be different from playback device", "", nullptr },
        { "testfile", "nothere", 0, 0, "Recording device nothere doesn't exist!", "nothere", nullptr },
        { "testfile", "testrt", 0, 0, "Warning! Recording device testrt seems to be a realtime device!", "testrt",
          "testrt" },
        { "testrt", "testfile", 0, 2, "The recording device doesn't support current sound parameters", "", nullptr },
        { "testrt", "testfile", 1, 0, "initialization failed for device `testfile'.", "", nullptr },
        { "testrt", "testfile", 0, 0, nullptr, "testfile", "testfile" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.play << " recording to " << c.record);
        sound_close();
        headless_box_reset();
        file_log = device_log_t{};
        file_log.fail_init = c.fail_init;
        file_log.force_channels = c.force_channels;
        realtime_log.space = 4000;
        set("SoundDeviceName", c.play);
        set("SoundRecordDeviceName", c.record);
        frames(1);
        EXPECT_EQ(get("Sound"), 1);
        EXPECT_STREQ(status().device, c.play);
        if (c.box != nullptr) {
            EXPECT_EQ(last_box(), c.box);
        } else {
            EXPECT_TRUE(headless_boxes().empty());
        }
        const char *now = nullptr;
        resources_get_string("SoundRecordDeviceName", &now);
        EXPECT_STREQ(now, c.setting_after);
        EXPECT_STREQ(status().record_device, c.recording);
    }
}

TEST_F(SoundTest, ADeviceThatAnswersStereoPlaysMono)
{
    file_log.force_channels = 2;
    set("SoundDeviceName", "testfile");
    frames(1);
    EXPECT_TRUE(sound_logged("sound device lacks stereo capability", "Warning - "));
    EXPECT_EQ(status().channels, 1);
}

TEST_F(SoundTest, TheDeviceTableHoldsThirtyTwo)
{
    static sound_device_t extra[SOUND_DEVICES_MAX];
    static std::string names[SOUND_DEVICES_MAX];
    for (int i = 0; i < SOUND_DEVICES_MAX - 13; i++) {  // 11 of the system's, 2 of the test's
        names[i] = "extra" + std::to_string(i);
        extra[i] = sound_device_t{};
        extra[i].name = names[i].c_str();
        EXPECT_EQ(sound_register_device(&extra[i]), 0);
    }
    EXPECT_FALSE(logged("exceed"));
    sound_device_t one_more{};
    one_more.name = "onemore";
    EXPECT_EQ(sound_register_device(&one_more), 0);
    EXPECT_TRUE(sound_logged("available sound devices exceed KELPs storage", "Error - "));
    set("SoundDeviceName", "onemore");
    frames(1);
    EXPECT_EQ(last_box(), "Sound: device 'onemore' not found or not supported.");
}

TEST_F(SoundTest, MoreSamplesThanTheBufferHoldsAreAnOverflow)
{
    set("SoundDeviceName", "testfile");
    frames(1);
    clk += static_cast<CLOCK>(33000 * (static_cast<double>(kCyclesPerSecond) / 22050));
    sound_flush(100);
    EXPECT_EQ(last_box(), "Sound: Sound buffer overflow.");
    EXPECT_EQ(get("Sound"), 0);
    // Switched on again through its setting, it opens anew.
    set("Sound", 1);
    frames(1);
    EXPECT_EQ(status().open, 1);
}

// A snapshot read puts the clock far ahead (one saved before a reset): the sound goes on
// from there, no overflow, and keeps playing.
TEST_F(SoundTest, ASnapshotsClockAheadIsNoOverflow)
{
    set("SoundDeviceName", "testfile");
    frames(1);
    clk += static_cast<CLOCK>(33000 * (static_cast<double>(kCyclesPerSecond) / 22050));
    sound_snapshot_finish();
    frames(2);
    EXPECT_EQ(last_box(), "");
    EXPECT_EQ(get("Sound"), 1);
    EXPECT_EQ(status().open, 1);
}

TEST_F(SoundTest, TheClockGuardMovesTheSoundClocksBack)
{
    clk_guard_s *g = clk_guard_new(&clk, CLK_GUARD_MIN_LIMIT);
    guard = g;
    sound_init(kCyclesPerSecond, kCyclesPerFrame);  // registers with the guard
    sound_register_device(&file_device);
    set("SoundDeviceName", "testfile");
    play_440_triangle();
    while (clk < CLK_GUARD_MIN_LIMIT) {
        frames(1);
    }
    ASSERT_NE(clk_guard_prevent_overflow(g), 0u);
    const size_t before = file_log.samples.size() + static_cast<size_t>(status().buffered);
    frames(50);
    const size_t made = file_log.samples.size() + static_cast<size_t>(status().buffered) - before;
    EXPECT_NEAR(static_cast<double>(made), 50.0 * kCyclesPerFrame * 22050 / kCyclesPerSecond, 2.0);
    EXPECT_EQ(get("Sound"), 1);
    guard = nullptr;
    clk_guard_destroy(g);
}
