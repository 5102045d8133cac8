// Frame timing: once per emulated frame the machine's per-frame work, the speed display,
// the sound flush, pacing against real time (sleeping or waiting for the vertical blank),
// the decision whether the next frame is skipped and the drift correction from the sound
// device's buffer. Times are platform ticks in 64 bits, so that the lateness after a stall
// of any length (a suspended laptop, a stopped process) is its true length: the too-slow
// rule then re-anchors the timing instead of sleeping off a wrapped difference.
#include "framework/vsync.h"

#include <cstdint>

#include "framework/clkguard.h"
#include "framework/cmdline.h"
#include "framework/log.h"
#include "framework/network.h"
#include "framework/resources.h"
#include "framework/translate.h"
#include "system/sys.h"

// Paces the emulation: vsync_end_frame, called once per frame, compares the clock with a moving
// target, waits or asks for a skipped frame, and advances the target by the frame's length.
// Setters do not touch the running measurements; they raise sync_reset or speed_eval_suspended,
// and the next vsync_end_frame restarts from the current time. The clock, the machine and the
// sound device are reached through replaceable hook records with defaults for empty slots. Clock
// and machine hooks belong before vsync_init, which reads the tick rate and registers with the
// clock guard.
int vsync_frame_counter = 0;

namespace {

// Bounds the run of skipped frames, so that the picture still moves in warp mode: ten are skipped,
// then one is drawn.
constexpr int MAX_SKIPPED_IN_A_ROW = 10;
// Marks that no margin was measured in this period; being the largest value, it loses to the first
// real one.
constexpr int64_t NO_MARGIN = INT64_MAX;

// Settings.
int relative_speed = 100;
int refresh_rate = 0;
int warp_mode_enabled = 0;

// The machine and the sound core.
CLOCK no_clock = 0;
vsync_machine_hooks_t machine_record = { &no_clock, nullptr, nullptr };
const vsync_machine_hooks_t *const machine = &machine_record;
const vsync_sound_hooks_t no_sound = {};
const vsync_sound_hooks_t *sound = &no_sound;

inline CLOCK machine_clk(void)
{
    return *machine->clk;
}

// The fallback of 0 makes the ratio in vsync_end_frame round to 0, which rules out vertical-blank
// pacing.
float canvas_refresh_rate(video_canvas_t *canvas)
{
    return machine->canvas_refresh_rate != nullptr ? machine->canvas_refresh_rate(canvas) : 0.0f;
}

// Returns the device's delay in seconds; 0.0 doubles as "no measurement" and is ignored by the
// drift correction.
double sink_flush(int speed)
{
    return sound->flush != nullptr ? sound->flush(speed) : 0.0;
}

void sink_suspend(void)
{
    if (sound->suspend != nullptr) {
        sound->suspend();
    }
}

void sink_set_relative_speed(int value)
{
    if (sound->set_relative_speed != nullptr) {
        sound->set_relative_speed(value);
    }
}

void sink_set_warp_mode(int value)
{
    if (sound->set_warp_mode != nullptr) {
        sound->set_warp_mode(value);
    }
}

// Time source: the platform's clock and waits, the sound sink's flush.
const vsync_clock_hooks_t platform_source = {
    sys_ticks, sys_ticks_per_second, sys_sleep, sys_vblank_sync_enabled, sys_vblank_wait,
    sys_vblank_sync_reset, sys_display_speed, sink_flush,
};
vsync_clock_hooks_t source = platform_source;

vsync_hook_t frame_hook = nullptr;
int ticks_per_second = 0;
double refresh_frequency = 0.0;
long cycles_per_sec = 0;

int timer_speed = 0;           // speed in effect; 0: no limit
// Length of a frame in ticks at the speed in effect.
int64_t frame_ticks = 0;       // corrected by the drift measure
int64_t frame_ticks_orig = 0;  // nominal

int64_t next_frame_start = 0;  // target
int64_t now = 0;

int64_t display_start = 0;
CLOCK display_start_clk = 0;
int frames_since_display = 0;
int skipped_since_display = 0;
int skipped_redraw = 0;

int64_t adjust_start = 0;
int frames_adjust = 0;
// Smallest margin seen in the current period: the sound delay in ticks less the frame's lateness.
int64_t min_sdelay = NO_MARGIN;
int64_t prev_sdelay = 0;

int speed_eval_suspended = 1;
int sync_reset = 1;

// Reports the figures since the last call and starts a new interval. With 1000000 cycles per
// second, 2000000 cycles in 2 seconds give a speed of 100. Skipped frames do not count towards the
// frame rate.
void display_speed(int64_t last_now)
{
    double diff_sec = static_cast<double>(last_now - display_start) / ticks_per_second;
    // Undoes the drift correction, so that time is measured by the sound device's pace: 2.02
    // seconds with frames stretched from 20000 to 20200 ticks count as 2.00.
    double factor = (timer_speed == 0 || frame_ticks_orig == 0)
                        ? 1.0
                        : static_cast<double>(frame_ticks) / frame_ticks_orig;
    diff_sec /= factor;
    // The unsigned difference holds even when the start value has wrapped below zero.
    double diff_clk = static_cast<double>(static_cast<CLOCK>(machine_clk() - display_start_clk));
    double speed_index = 0.0;
    double frame_rate = 0.0;
    if (diff_sec > 0.0 && cycles_per_sec > 0) {
        speed_index = diff_clk * 100.0 / (static_cast<double>(cycles_per_sec) * diff_sec);
        frame_rate = (frames_since_display - skipped_since_display) / diff_sec;
    }
    source.display_speed(speed_index, frame_rate, warp_mode_enabled);
    frames_since_display = 0;
    skipped_since_display = 0;
    display_start_clk = machine_clk();
    display_start = last_now;
}

int set_relative_speed(int value, void *param)
{
    return vsync_set_relative_speed(value, param);
}

int set_warp_mode(int value, void *param)
{
    return vsync_set_warp_mode(value, param);
}

int set_refresh_rate(int value, void *param)
{
    return vsync_set_refresh_rate(value, param);
}

const resource_int_t resources_int[] = {
    { "Speed", 100, RESOURCE_EVENT_SHARED, 0, &relative_speed, set_relative_speed, nullptr },
    { "RefreshRate", 0, RESOURCE_EVENT_STRICT, 1, &refresh_rate, set_refresh_rate, nullptr },
    { "WarpMode", 0, RESOURCE_EVENT_STRICT, 0, &warp_mode_enabled, set_warp_mode, nullptr },
    RESOURCE_INT_LIST_END
};

const cmdline_option_t cmdline_options[] = {
    { "-speed", SET_RESOURCE, 1, nullptr, nullptr, "Speed", nullptr, IDCLS_P_PERCENT,
      IDCLS_LIMIT_EMULATION_SPEED_TO_SPECIFIED_VALUE },
    { "-refresh", SET_RESOURCE, 1, nullptr, nullptr, "RefreshRate", nullptr, IDCLS_P_VALUE,
      IDCLS_UPDATE_EVERY_VALUE_FRAMES_0_FOR_AUTOMATIC },
    { "-warp", SET_RESOURCE, 0, nullptr, nullptr, "WarpMode", reinterpret_cast<resource_value_t>(1), 0,
      IDCLS_ENABLE_WARP_MODE },
    { "+warp", SET_RESOURCE, 0, nullptr, nullptr, "WarpMode", reinterpret_cast<resource_value_t>(0), 0,
      IDCLS_DISABLE_WARP_MODE },
    CMDLINE_LIST_END
};

} // namespace

// Settings and options.

// Any speed is stored; one of 0 or below means no limit.
int vsync_set_relative_speed(int value, void *)
{
    relative_speed = value;
    sink_set_relative_speed(value > 0 ? value : 0);  // the sound side knows 0 as no limit
    vsync_set_timer_speed(relative_speed);
    return 0;
}

// The timer speed does not change here; setting it again restarts the measurements, so that frames
// from before the switch do not distort them.
int vsync_set_warp_mode(int value, void *)
{
    warp_mode_enabled = value;
    sink_set_warp_mode(value);
    vsync_set_timer_speed(relative_speed);
    return 0;
}

int vsync_set_refresh_rate(int value, void *)
{
    // 0 selects automatic skipping and n draws one frame in n, so a negative value has no meaning
    // and is refused.
    if (value < 0) {
        return -1;
    }
    refresh_rate = value;
    return 0;
}

int vsync_resources_init(void)
{
    return resources_register_int(resources_int);
}

int vsync_cmdline_options_init(void)
{
    return cmdline_register_options(cmdline_options);
}

// Timing.

void vsync_set_clock_hooks(const vsync_clock_hooks_t *s)
{
    if (s == nullptr) {
        source = platform_source;
        return;
    }
    // The slots the record leaves empty keep the platform's.
    const vsync_clock_hooks_t &p = platform_source;
    source = vsync_clock_hooks_t{
        .ticks = s->ticks ? s->ticks : p.ticks,
        .ticks_per_second = s->ticks_per_second ? s->ticks_per_second : p.ticks_per_second,
        .sleep = s->sleep ? s->sleep : p.sleep,
        .vblank_sync_enabled = s->vblank_sync_enabled ? s->vblank_sync_enabled : p.vblank_sync_enabled,
        .vblank_wait = s->vblank_wait ? s->vblank_wait : p.vblank_wait,
        .vblank_sync_reset = s->vblank_sync_reset ? s->vblank_sync_reset : p.vblank_sync_reset,
        .display_speed = s->display_speed ? s->display_speed : p.display_speed,
        .sound_flush = s->sound_flush ? s->sound_flush : p.sound_flush,
    };
}

// Copies the record, but its clk pointer must stay valid. A record without a clock is dropped
// whole, its other hooks included.
void vsync_set_machine_hooks(const vsync_machine_hooks_t *m)
{
    if (m != nullptr && m->clk != nullptr) {
        machine_record = *m;
    } else {
        machine_record = vsync_machine_hooks_t{ &no_clock, nullptr, nullptr };
    }
}

// Keeps the pointer, so the record must outlive its use. The new sink is told the current speed
// and warp mode at once, since it missed the earlier changes.
void vsync_set_sound_hooks(const vsync_sound_hooks_t *sink)
{
    sound = sink != nullptr ? sink : &no_sound;
    sink_set_relative_speed(relative_speed > 0 ? relative_speed : 0);
    sink_set_warp_mode(warp_mode_enabled);
}

// Derives the frame length: 1000000 ticks per second at 50 Hz and speed 200 give 10000 ticks.
// Without a positive speed or a known refresh frequency there is no limit.
void vsync_set_timer_speed(int speed)
{
    sync_reset = 1;
    speed_eval_suspended = 1;
    if (speed > 0 && refresh_frequency > 0.0) {
        timer_speed = speed;
        frame_ticks = static_cast<int64_t>(static_cast<double>(ticks_per_second) / refresh_frequency * 100.0
                                           / static_cast<double>(speed));
        frame_ticks_orig = frame_ticks;
    } else {
        timer_speed = 0;
        frame_ticks = 0;
    }
}

void vsync_init(vsync_hook_t hook)
{
    frame_hook = hook;
    speed_eval_suspended = 1;
    sync_reset = 1;
    if (machine->clk_guard != nullptr && *machine->clk_guard != nullptr) {
        clk_guard_add_callback(*machine->clk_guard, vsync_clk_overflow_callback, nullptr);
    }
    // The platform's clock is started before its rate is asked for, and the rate must be known
    // before the frame length is computed from it.
    sys_ticks_init();
    ticks_per_second = source.ticks_per_second();
    // A rate of 0 turns off the speed display, the too-slow rule and the drift correction, which
    // all test for a positive value.
    if (ticks_per_second < 0) {
        ticks_per_second = 0;
    }
    vsync_set_timer_speed(relative_speed);
}

// Until this is called the refresh frequency is 0 and the emulation runs without a limit; the
// frame length is therefore computed again here.
void vsync_set_machine_parameter(double refresh, long cycles)
{
    refresh_frequency = refresh;
    cycles_per_sec = cycles;
    vsync_set_timer_speed(relative_speed);
}

double vsync_get_refresh_frequency(void)
{
    return refresh_frequency;
}

// For planned pauses: the netplay peer and the sound device are told, and the next frame starts
// both the pacing and the speed figures afresh.
void vsync_suspend_speed_eval(void)
{
    network_send_suspend();
    sink_suspend();
    sync_reset = 1;
    speed_eval_suspended = 1;
}

// Restarts only the drift measurement; the target time and the speed figures carry on.
int vsync_sync_reset(void)
{
    sync_reset = 1;
    return 1;
}

int vsync_notify_sound_enabled(void)
{
    return 0;
}

// The guard lowers the machine's clock by amount, so the stored start must follow for the cycle
// difference to stay the same.
void vsync_clk_overflow_callback(CLOCK amount, void *)
{
    display_start_clk -= amount;
}

// Returns nonzero when the next frame should not be drawn; skipped tells whether the one just
// finished was. The order matters: lateness is taken after the machine's work and the sound flush,
// and the target moves only after the wait and the corrections.
int vsync_end_frame(video_canvas_t *canvas, int skipped)
{
    int skip_next_frame = 0;

    // 1. Frame count and the platform's input poll.
    vsync_frame_counter++;
    sys_presync();

    // 2. The machine's per-frame work; time spent waiting for a netplay peer is not lateness.
    if (frame_hook != nullptr) {
        if (network_connected()) {
            const int64_t before = source.ticks();
            frame_hook();
            const int64_t spent = source.ticks() - before;
            // Target and current time move together by the whole wait: with frames of 20000 ticks,
            // a hook that took 50000 shifts both by 50000. Shorter calls count as ordinary work.
            if (spent > frame_ticks) {
                next_frame_start += spent;
                now += spent;
            }
        } else {
            frame_hook();
        }
    }

    // 3. Speed display, at most every two seconds.
    frames_since_display++;
    // Uses the time read in the previous call. After a suspension the start values are stale until
    // the block below renews them, hence the first test.
    if (!speed_eval_suspended && ticks_per_second > 0
        && now - display_start >= 2 * static_cast<int64_t>(ticks_per_second)) {
        display_speed(now);
    }

    // 4.
    if (skipped) {
        skipped_since_display++;
    }

    // 5. The frame's sound goes to the device.
    double sound_delay = source.sound_flush(warp_mode_enabled || relative_speed < 0 ? 0 : relative_speed);

    // 6.-8.
    now = source.ticks();
    // The target becomes the present moment, so time lost before the restart is not caught up.
    if (speed_eval_suspended) {
        display_start = now;
        next_frame_start = now;
        display_start_clk = machine_clk();
        frames_since_display = 0;
        skipped_since_display = 0;
        skipped_redraw = 0;
        speed_eval_suspended = 0;
    }
    if (sync_reset) {
        adjust_start = now;
        frames_adjust = 0;
        min_sdelay = NO_MARGIN;
        prev_sdelay = 0;
        // Drops the accumulated correction, since the measurements behind it are discarded as
        // well.
        frame_ticks = frame_ticks_orig;
        sync_reset = 0;
    }

    // 9.
    const int64_t delay = now - next_frame_start;

    // 10. Vertical-blank sync when the host's refresh matches the emulated one.
    float r = 0.0f;
    if (canvas != nullptr && refresh_frequency > 0.0) {
        r = static_cast<float>(canvas_refresh_rate(canvas) / refresh_frequency);
    }
    int n = static_cast<int>(r + 0.5f);
    // The host must be within about two percent: 50.0 Hz against 50.12 gives 0.998 and qualifies,
    // 60 against 50 gives 1.2 and does not. Testing n == 1 first also keeps the divisions from
    // running with n at 0.
    bool vblank = timer_speed == 100 && !warp_mode_enabled && source.vblank_sync_enabled() && n == 1
                  && r / n > 0.98f && r / n <= 1.02f;
    if (vblank) {
        source.vblank_wait(canvas, canvas_refresh_rate(canvas), n);
        skip_next_frame = 0;
        skipped_redraw = 0;
    } else {
        // 11. Sleep until the frame's time.
        if (!warp_mode_enabled && timer_speed && delay < 0) {
            source.sleep(-delay);
        }
        source.vblank_sync_reset();

        // 12. Skip decision.
        const int64_t threshold
            = 3 * timer_speed * (frame_ticks / 100) + (3 * timer_speed * (frame_ticks % 100)) / 100;
        // Tested first, so this limit also overrides warp mode and a large refresh rate.
        if (skipped_redraw >= MAX_SKIPPED_IN_A_ROW) {
            skip_next_frame = 0;
        } else if (warp_mode_enabled) {
            skip_next_frame = 1;
        } else if (skipped_redraw < refresh_rate - 1) {
            skip_next_frame = 1;
        } else if (refresh_rate == 0 && (timer_speed == 0 || delay > threshold)) {
            skip_next_frame = 1;
        } else {
            skip_next_frame = 0;
        }
        if (skip_next_frame) {
            skipped_redraw++;
        } else {
            skipped_redraw = 0;
        }
    }

    // 13. Too slow, or stalled: re-anchor instead of catching up. Without a limit the
    // target does not move, so that is no news.
    if (ticks_per_second > 0 && now - next_frame_start >= ticks_per_second) {
        if (!warp_mode_enabled && timer_speed != 0) {
            log_warning(LOG_DEFAULT, "Your machine is too slow for current settings!");
        }
        sync_reset = 1;
        next_frame_start = now;
    }

    // 14.-15. Drift correction from the sound device's buffer, once a second.
    if (frames_adjust < 0x7fffffff) {
        frames_adjust++;
    }
    // With a netplay peer connected the frame length is left uncorrected.
    if (!network_connected()) {
        if (ticks_per_second > 0 && now - adjust_start >= ticks_per_second) {
            if (min_sdelay != NO_MARGIN) {
                // Weighs the smallest margin against the previous one: 6000 after 4000 over 50
                // frames gives (9000 - 4000) / 50 = 100, so each frame gets 100 ticks shorter. The
                // count was raised just above, so it is not zero.
                int64_t adjust = (min_sdelay + min_sdelay / 2 - prev_sdelay) / frames_adjust;
                // One percent per period, 200 ticks for a frame of 20000, keeps the pace from
                // jumping.
                const int64_t limit = frame_ticks / 100;
                if (adjust > limit) {
                    adjust = limit;
                } else if (adjust < -limit) {
                    adjust = -limit;
                }
                frame_ticks -= adjust;
                prev_sdelay = min_sdelay;
                min_sdelay = NO_MARGIN;
                frames_adjust = 0;
            }
            adjust_start = now;
        } else if (sound_delay != 0.0) {
            // Lateness is subtracted because the device's buffer kept draining during it.
            const int64_t margin = static_cast<int64_t>(sound_delay * ticks_per_second) - delay;
            if (margin < min_sdelay) {
                min_sdelay = margin;
            }
        }
    }

    // 16. The next frame's target, then the window system's pending messages.
    next_frame_start += frame_ticks;
    sys_postsync();
    return skip_next_frame;
}
