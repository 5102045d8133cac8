// The sound subsystem alone for tests: the settings registry with the sound and SID
// settings, a clock of the test's own handed over as the machine's, the sound core started
// at PAL timing, and two devices of the test's that keep what they are given: a file-like
// one and a realtime one whose free room the test sets.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/log.h"
#include "framework/resources.h"
#include "framework/types.h"
#include "system/headless/headless.h"
#include "system/sys.h"
#include "ui/ui.h"
#include "sound/sid/sid.h"
#include "sound/sound.h"
#include "sound/sound_machine.h"
#include "support/logcapture.h"

namespace sound_test {

constexpr CLOCK kCyclesPerSecond = 985248;
constexpr CLOCK kCyclesPerFrame = 19656;

inline CLOCK clk = 0;
inline int rmw = 0;
inline struct clk_guard_s *guard = nullptr;
inline int mouse_on = 0;
inline std::vector<int> alarm_calls;  // the cycles each catch-up was asked for
inline void pending_alarms(int cycles) { alarm_calls.push_back(cycles); }
inline uint8_t mouse_x(void) { return 0x42; }
inline uint8_t mouse_y(void) { return 0x24; }

inline const sound_machine_hooks_t hooks = {
    .clk = &clk,
    .rmw_flag = &rmw,
    .clk_guard = &guard,
    .handle_pending_alarms = pending_alarms,
    .mouse_enabled = &mouse_on,
    .mouse_get_x = mouse_x,
    .mouse_get_y = mouse_y,
};

// What a test device was given.
struct device_log_t {
    int inits = 0, closes = 0, suspends = 0, resumes = 0;
    int rate = 0, fragsize = 0, fragnr = 0, channels = 0;
    std::string param;
    std::vector<int16_t> samples;
    std::vector<size_t> writes;  // samples per write
    int space = 0;               // the realtime device's free frames
    int fail_init = 0;
    int force_channels = 0;      // init answers with this many channels
};

inline device_log_t file_log, realtime_log;

inline int record(device_log_t &d, const char *param, int *speed, int *fragsize, int *fragnr, int *channels)
{
    d.inits++;
    d.param = param != nullptr ? param : "";
    d.rate = *speed;
    d.fragsize = *fragsize;
    d.fragnr = *fragnr;
    d.channels = *channels;
    if (d.force_channels) {
        *channels = d.force_channels;
    }
    return d.fail_init;
}

inline int file_init(const char *p, int *s, int *f, int *n, int *c) { return record(file_log, p, s, f, n, c); }
inline int file_write(int16_t *buf, size_t nr)
{
    file_log.samples.insert(file_log.samples.end(), buf, buf + nr);
    file_log.writes.push_back(nr);
    return 0;
}
inline void file_close(void) { file_log.closes++; }

inline int rt_init(const char *p, int *s, int *f, int *n, int *c) { return record(realtime_log, p, s, f, n, c); }
inline int rt_write(int16_t *buf, size_t nr)
{
    realtime_log.samples.insert(realtime_log.samples.end(), buf, buf + nr);
    realtime_log.writes.push_back(nr);
    return 0;
}
inline int rt_space(void) { return realtime_log.space; }
inline void rt_close(void) { realtime_log.closes++; }
inline int rt_suspend(void) { realtime_log.suspends++; return 0; }
inline int rt_resume(void) { realtime_log.resumes++; return 0; }

inline const sound_device_t file_device = {
    .name = "testfile", .init = file_init, .write = file_write, .dump = nullptr, .flush = nullptr,
    .bufferspace = nullptr, .close = file_close, .suspend = nullptr, .resume = nullptr, .need_attenuation = 0,
};
inline const sound_device_t realtime_device = {
    .name = "testrt", .init = rt_init, .write = rt_write, .dump = nullptr, .flush = nullptr,
    .bufferspace = rt_space, .close = rt_close, .suspend = rt_suspend, .resume = rt_resume, .need_attenuation = 0,
};

} // namespace sound_test

class SoundTest : public ::testing::Test {
protected:
    sys_debug_hook_t old_hook = nullptr;

    void SetUp() override
    {
        using namespace sound_test;
        ui_install_contract();  // the core's error boxes reach the headless host
        clk = 1000;
        rmw = 0;
        mouse_on = 0;
        alarm_calls.clear();
        file_log = device_log_t{};
        realtime_log = device_log_t{};
        log_lines.clear();
        old_hook = sys_set_debug_hook(log_capture);
        headless_box_reset();
        headless_box_set_quiet(1);
        headless_audio_reset();
        sound_set_machine_hooks(&hooks);
        resources_init("C64DTV");
        ASSERT_EQ(sound_resources_init(), 0);
        ASSERT_EQ(sid_resources_init(), 0);
        resources_set_defaults();
        sound_init(kCyclesPerSecond, kCyclesPerFrame);
        sound_register_device(&file_device);
        sound_register_device(&realtime_device);
        sound_set_relative_speed(100);  // what an earlier case of the program left
        set("SidEngine", SID_ENGINE_FAST);
    }

    void TearDown() override
    {
        sound_close();
        sound_resources_shutdown();
        resources_shutdown();
        sound_set_machine_hooks(nullptr);
        headless_box_reset();
        headless_box_set_quiet(0);
        headless_audio_reset();
        log_close_all();
        sys_set_debug_hook(old_hook);
    }

    static void set(const char *name, int value) { ASSERT_EQ(resources_set_int(name, value), 0) << name; }
    static void set(const char *name, const char *value) { ASSERT_EQ(resources_set_string(name, value), 0) << name; }
    static int get(const char *name)
    {
        int v = -1;
        resources_get_int(name, &v);
        return v;
    }

    // Frames of emulated time, each ended by the flush as the frame timing calls it.
    static double frames(int n, int relative_speed = 100)
    {
        double delay = 0;
        for (int i = 0; i < n; i++) {
            sound_test::clk += sound_test::kCyclesPerFrame;
            delay = sound_flush(relative_speed);
        }
        return delay;
    }

    static sound_status_t status(void)
    {
        sound_status_t s{};
        sound_get_status(&s);
        return s;
    }

    // A line of the "Sound" log: level "", "Warning - " or "Error - ".
    static bool sound_logged(const std::string &text, const std::string &level = "")
    {
        return logged("Sound: " + level + " " + text);
    }

    static std::string last_box(void)
    {
        return headless_boxes().empty() ? std::string() : headless_boxes().back().text;
    }
};

// The fundamental of a tone from its rising zero crossings (around the mean), in Hz.
inline double tone_frequency(const std::vector<int16_t> &s, int rate, size_t skip = 0)
{
    if (s.size() <= skip + 2) {
        return 0;
    }
    double mean = 0;
    for (size_t i = skip; i < s.size(); i++) {
        mean += s[i];
    }
    mean /= static_cast<double>(s.size() - skip);
    std::vector<size_t> up;
    for (size_t i = skip + 1; i < s.size(); i++) {
        if (s[i - 1] < mean && s[i] >= mean) {
            up.push_back(i);
        }
    }
    if (up.size() < 2) {
        return 0;
    }
    return static_cast<double>(up.size() - 1) * rate / static_cast<double>(up.back() - up.front());
}

// Voice 1 as a 440 Hz triangle at full volume, through the SID front end.
inline void play_440_triangle(void)
{
    const uint8_t regs[][2] = { { 0x00, 0x45 }, { 0x01, 0x1d }, { 0x05, 0x00 }, { 0x06, 0xf0 },
                                { 0x18, 0x0f }, { 0x04, 0x11 } };
    for (const auto &r : regs) {
        sid_store(0xd400 + r[0], r[1]);
    }
}
