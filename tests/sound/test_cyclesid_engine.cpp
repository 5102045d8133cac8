// The cycle-based SID as the sound core's engine: SidEngine 1 opens it with the registers
// the CPU wrote before, it plays them, it gets the sample rate scaled by the emulation speed
// (and refuses resampling below the FIR's limit), and cycles it cannot spend for want of room
// are the core's overflow.
#include "sound/sound_fixture.h"

using namespace sound_test;

namespace {

class CycleSidEngine : public SoundTest {
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        set("SidEngine", SID_ENGINE_CYCLE);
        set("SoundDeviceName", "testfile");
    }
};

TEST_F(CycleSidEngine, OpensWithTheMirroredRegistersAndPlaysThem)
{
    // Written while sound is off, the registers reach only the mirror.
    set("Sound", 0);
    play_440_triangle();
    EXPECT_EQ(status().open, 0);
    set("Sound", 1);
    frames(40);
    EXPECT_EQ(status().open, 1);
    EXPECT_EQ(sound_machine_cycle_based(), 1);
    EXPECT_TRUE(logged("Cycle SID: DTVSID, filter off, sampling rate 22050Hz - fast"));
    EXPECT_NEAR(tone_frequency(file_log.samples, 22050, 2205), 440.0, 2.2);

    // Reads reach the chip: voice 3's envelope, the decaying bus.
    sid_store(0xd413, 0x00);
    sid_store(0xd414, 0xf0);
    sid_store(0xd412, 0x11);
    clk += 3000;  // the attack of 255 steps of 9 cycles is over
    EXPECT_EQ(sid_read(0xd41c), 0xff);
    EXPECT_EQ(sid_read(0xd400), 0x11);  // the last value written
    clk += 0x4000;
    EXPECT_EQ(sid_read(0xd400), 0x00);
}

TEST_F(CycleSidEngine, TheSampleRateIsScaledByTheSpeed)
{
    struct speed_case {
        int speed;
        int method;
        const char *line;  // nullptr: refused
        int rate;          // the engine's samples per emulated second
    };
    const speed_case cases[] = {
        { 100, 0, "Cycle SID: DTVSID, filter off, sampling rate 22050Hz - fast", 22050 },
        { 200, 2, "Cycle SID: DTVSID, filter off, sampling rate 11025Hz - resampling, pass to 4961Hz", 11025 },
        { 50, 1, "Cycle SID: DTVSID, filter off, sampling rate 44100Hz - interpolating", 44100 },
        { 0, 3, "Cycle SID: DTVSID, filter off, sampling rate 22050Hz - resampling, pass to 9922Hz", 22050 },
        { 300, 2, nullptr, 0 },  // 7350 Hz: the FIR does not fit
    };
    for (const speed_case &c : cases) {
        SCOPED_TRACE(c.speed);
        log_lines.clear();
        headless_box_reset();
        set("Sound", 1);
        set("SidCycleSampling", c.method);
        sound_set_relative_speed(c.speed);
        frames(2, c.speed);
        if (c.line == nullptr) {
            EXPECT_TRUE(logged("Cycle SID: Out of spec, increase sampling rate or decrease maximum speed"));
            EXPECT_EQ(last_box(), "Sound: Cannot initialize SID engine");
            EXPECT_EQ(get("Sound"), 0);
            continue;
        }
        EXPECT_TRUE(logged(c.line));
        const size_t before = file_log.samples.size() + static_cast<size_t>(status().buffered);
        frames(50, c.speed);
        const size_t made = file_log.samples.size() + static_cast<size_t>(status().buffered) - before;
        EXPECT_NEAR(static_cast<double>(made), 50.0 * kCyclesPerFrame * c.rate / kCyclesPerSecond, 1.0);
    }
}

TEST_F(CycleSidEngine, CyclesLeftForWantOfRoomAreAnOverflow)
{
    frames(1);
    clk += static_cast<CLOCK>(33000 * (static_cast<double>(kCyclesPerSecond) / 22050));
    sound_flush(100);
    EXPECT_EQ(last_box(), "Sound: Sound buffer overflow (cycle based)");
    EXPECT_EQ(get("Sound"), 0);
}

} // namespace
