// The sound core. The SID engine fills the sample buffer lazily: whenever the CPU touches
// the SID, and once per frame, it is run for the cycles since the last run. Once per frame
// the buffer goes out in whole fragments to the playback device and to a recording device;
// for a realtime device the fast engine's cycles per sample are adapted so that the
// device's buffer stays filled.
#include "sound/sound.h"

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "framework/clkguard.h"
#include "framework/lib.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "framework/startup_flags.h"
#include "framework/translate.h"
#include "framework/translate_ids.h"
#include "framework/vsync.h"
#include "system/ui_contract.h"
#include "sound/devices/sounddevices.h"
#include "sound/sound_machine.h"
#include "sound/sound_settings.h"

namespace {

// Capacity of the sample buffer in frames; one frame holds a sample for each channel, interleaved.
// sound_run switches sound off rather than write past it, so sound_flush has to empty it
// regularly.
constexpr int BUFFER_FRAMES = 32768;
constexpr int MAX_CHANNELS = 2;

// LOG_ERR marks a log that is not open yet; sound_get_log opens it on demand for callers that come
// before sound_init.
log_t sound_log = LOG_ERR;

// The device table, in registration order.
const sound_device_t *devices[SOUND_DEVICES_MAX];
// Names of the registered devices, each preceded by a space, gathered only for the start-up log
// line.
std::string device_list;

// The whole state of the sound core, held in one static object. Samples enter the buffer at bufptr
// in sound_run and leave from its front in sound_flush. The clock fields record how far the engine
// has run.
struct sound_core_t {
    int16_t buffer[BUFFER_FRAMES * MAX_CHANNELS];
    int bufptr;                    // frames in the buffer
    const sound_device_t *playdev;
    const sound_device_t *recdev;
    int fragsize, fragnr, bufsize; // frames, count, frames
    int prevused, prevfill;        // at the previous flush; written by the last drain refill
    int issuspended;
    // The last frame sent to the device. Ramps start from these values, so a hold or a fade joins
    // the preceding sound without a step.
    int16_t lastsample[MAX_CHANNELS];
    // The fast engine makes oversamplenr = 1 << oversampleshift samples for each output sample;
    // both stay at 1 and 0 for a cycle-based engine.
    int oversamplenr, oversampleshift;
    int channels;
    sound_t *psid[MAX_CHANNELS];
    // clkfactor scales origclkstep to give clkstep. A larger step means fewer samples for the same
    // CPU cycles, which lets a device buffer that is too full run down.
    double clkstep, origclkstep, clkfactor;  // CPU cycles per engine sample
    double fclk;                   // the fractional clock up to which samples were made
    CLOCK wclk;                    // of the last dump
    CLOCK lastclk;                 // of the last run
    CLOCK cycles_per_sec, cycles_per_rfsh;
    double rfsh_per_sec;
    int speed_percent;
    int warp;
    int cycle_based;
    int open;
    // Requests acted on in sound_flush: this one closes the device so that sound_run opens it
    // again, while reconfigure_needed only sets up the engines anew on the open device.
    int reopen_needed;
    int reconfigure_needed;
    time_t suspend_start;          // of a timed suspension; 0 when none
    // Second of the last refill, used to notice two drains within the same second.
    time_t lastdrain;
};

sound_core_t snd;
// Counts calls of sound_suspend, including those made while no device is open.
int suspend_calls = 0;

CLOCK clk() { return sound_machine_clk(); }

int sound_error(const char *text);
int sound_run(void);

// Without a user interface, and in SID-player mode, errors only go to the log.
void report_box(const char *text)
{
    if (console_mode || ksid_mode) {
        log_error(sound_log, "%s", text);
    } else {
        ui_error("%s", text);
    }
}

// Closes the devices and engines, reports the text and switches sound off. It returns 1 so that
// callers can pass the failure straight on. After it snd.playdev is null, so a caller must not go
// on using the device.
int sound_error(const char *text)
{
    sound_close();
    if (console_mode || ksid_mode) {
        log_message(sound_log, "%s", text);
    } else {
        ui_error("Sound: %s", text);
    }
    sound_settings.enabled = 0;  // directly: the SID keeps its hooks
    if (!console_mode) {
        ui_update_menus();
    }
    return 1;
}

// Formats a translated text with one string argument, cut at 511 characters, and hands it to
// sound_error.
int sound_error_text(int id, const char *arg = nullptr)
{
    std::vector<char> text(512);
    std::snprintf(text.data(), text.size(), translate_text(id), arg);
    return sound_error(text.data());
}

// A pause instead of a switch-off: sound_run refuses to work while suspend_start is set, and
// reopen_needed makes the next sound_flush close the device. Once suspend_time seconds have
// passed, sound_flush clears suspend_start and sound_run opens the device again.
int sound_suspend_with_reason(const char *reason)
{
    snd.suspend_start = time(nullptr);
    log_warning(sound_log, "suspend, disabling sound for %d secs (%s)", sound_settings.suspend_time, reason);
    snd.reopen_needed = 1;
    return 1;
}

// frames of each channel's last sample, held (direction 0), faded in (> 0) or out (< 0).
int sound_write_ramp(int frames, int direction)
{
    if (frames <= 0 || snd.playdev == nullptr || snd.playdev->write == nullptr) {
        return 0;
    }
    std::vector<int16_t> ramp(static_cast<size_t>(frames) * static_cast<size_t>(snd.channels));
    for (int i = 0; i < frames; i++) {
        // With 4 frames a fade-out uses the factors 1, 0.75, 0.5, 0.25 and a fade-in 0, 0.25, 0.5,
        // 0.75.
        const double factor = direction < 0 ? static_cast<double>(frames - i) / frames
                              : direction > 0 ? static_cast<double>(i) / frames : 1.0;
        for (int c = 0; c < snd.channels; c++) {
            ramp[static_cast<size_t>(i * snd.channels + c)] = static_cast<int16_t>(snd.lastsample[c] * factor);
        }
    }
    // The device's write takes a count of single samples, not frames: 1024 stereo frames are
    // passed as 2048.
    if (snd.playdev->write(ramp.data(), ramp.size()) != 0) {
        return sound_error(translate_text(IDGS_WRITE_TO_SOUND_DEVICE_FAILED));
    }
    return 0;
}

// Sets up the open engines for the current rate and speed and restarts the sample clock at the
// present cycle. Cycles not yet turned into samples are dropped here, which is why sound_flush
// calls sound_run first. The psid entries of all channels in use must exist.
int sound_configure_engines(void)
{
    snd.cycle_based = sound_machine_cycle_based();
    int speed;
    if (snd.cycle_based) {
        snd.oversampleshift = 0;
        snd.oversamplenr = 1;
        // The engine itself is given the emulation speed: at 44100 Hz and 200 percent it is set to
        // 22050 Hz, so twice the emulated time still fills one real second. A speed of zero or
        // less counts as 100.
        speed = sound_settings.sample_rate * 100 / (snd.speed_percent > 0 ? snd.speed_percent : 100);
    } else {
        snd.oversampleshift = sound_settings.oversample;
        snd.oversamplenr = 1 << snd.oversampleshift;
        speed = snd.oversamplenr * sound_settings.sample_rate;
    }
    for (int c = 0; c < snd.channels; c++) {
        // A zero result means failure here, unlike the device calls, where nonzero does.
        if (!sound_machine_init(snd.psid[c], speed, static_cast<int>(snd.cycles_per_sec))) {
            return sound_error(translate_text(IDGS_CANNOT_INITIALIZE_SID_ENGINE));
        }
    }
    // Cycles per engine sample. At 1000000 cycles per second and 50000 Hz this is 20, and with
    // fourfold oversampling 5.
    snd.clkstep = static_cast<double>(snd.cycles_per_sec) / sound_settings.sample_rate;
    if (snd.oversamplenr > 1) {
        snd.clkstep /= snd.oversamplenr;
        log_message(sound_log, "Using %dx oversampling", snd.oversamplenr);
    }
    // The unadapted step is kept apart because sound_flush computes clkstep from it afresh;
    // scaling clkstep itself would pile up the factors.
    snd.origclkstep = snd.clkstep;
    snd.clkfactor = 1.0;
    snd.fclk = clk();
    snd.wclk = snd.lastclk = clk();
    return 0;
}

// Volumes below 100 divide by 100 / volume in integers: a coarse scale, not a proportion.
void apply_volume(int16_t *start, int frames)
{
    const int volume = sound_settings.volume;
    if (volume >= 100) {
        return;
    }
    // Volume 50 gives divisor 2 and volume 25 gives 4, while 51 to 99 give 1 and leave the samples
    // as they are. Volume 0 gives no divisor and writes silence.
    const int divisor = volume > 0 ? 100 / volume : 0;
    for (int i = 0; i < frames; i++) {
        // start points at one channel's first sample, so the stride of snd.channels touches that
        // channel alone.
        int16_t &s = start[static_cast<size_t>(i * snd.channels)];
        s = divisor != 0 ? static_cast<int16_t>(s / divisor) : 0;
    }
}

// Brings the engine up to the current CPU cycle and appends the samples to the buffer, opening the
// device first if none is open. Nonzero means there is no usable sound: it is off, paused or has
// just failed. After 0 the device and the engine states exist, which sound_read, sound_store and
// sound_flush rely on.
int sound_run(void)
{
    if (!sound_settings.enabled || snd.suspend_start != 0) {
        return 1;
    }
    if (snd.playdev == nullptr) {
        const int i = sound_open();
        if (i != 0) {
            return i;
        }
    }
    // Read after a possible sound_open, which has set the sample clock to the same cycle, so a
    // fresh device starts with nothing owed.
    const CLOCK now = clk();
    if (snd.cycle_based) {
        int made = 0;
        for (int c = 0; c < snd.channels; c++) {
            // Computed anew for each channel, because the engine changes it and every channel has
            // to cover the same span of cycles.
            int delta_t = static_cast<int>(now - snd.lastclk);
            int16_t *at = snd.buffer + snd.bufptr * snd.channels + c;
            made = sound_machine_calculate_samples(snd.psid[c], at, BUFFER_FRAMES - snd.bufptr, snd.channels, &delta_t);
            apply_volume(at, made);
            // Cycles left over mean that the engine ran out of buffer space before it reached the
            // present.
            if (delta_t != 0) {
                return sound_error(translate_text(IDGS_SOUND_BUFFER_OVERFLOW_CYCLE_BASED));
            }
        }
        // Moved on once, after the loop, since the channels share the same frames.
        snd.bufptr += made;
        snd.lastclk = now;
        return 0;
    }
    if (snd.clkstep <= 0.0) {
        return 0;
    }
    // Samples owed since fclk. With clkstep 20 and 70 cycles passed this is 3.5: three samples are
    // made, fclk advances by 60, and the remaining 10 cycles count towards the next run.
    const double pending = (static_cast<double>(now) - snd.fclk) / snd.clkstep;
    if (pending < 1.0) {
        return 0;
    }
    if (snd.bufptr + pending > BUFFER_FRAMES) {
        return sound_error(translate_text(IDGS_SOUND_BUFFER_OVERFLOW));
    }
    const int nr = static_cast<int>(pending);
    for (int c = 0; c < snd.channels; c++) {
        int delta_t = 0;
        int16_t *at = snd.buffer + snd.bufptr * snd.channels + c;
        sound_machine_calculate_samples(snd.psid[c], at, nr, snd.channels, &delta_t);
        apply_volume(at, nr);
    }
    // Advances only by the cycles of the samples made, not to now; otherwise each register access
    // would lose a fraction of a sample and the sound would drift behind the CPU.
    snd.fclk += nr * snd.clkstep;
    snd.bufptr += nr;
    snd.lastclk = now;
    return 0;
}

// Called by the clock guard when the CPU clock is set back by sub. The stored clocks move by the
// same amount, so the differences that sound_run and sound_store compute stay the same: clock
// 1000500 and fclk 1000400 become 500 and 400 for a sub of 1000000.
void sound_clk_overflow(CLOCK sub, void *)
{
    snd.lastclk -= sub;
    snd.fclk -= sub;
    snd.wclk -= sub;
    if (snd.open) {
        for (int c = 0; c < snd.channels; c++) {
            sound_machine_prevent_clk_overflow(snd.psid[c], sub);
        }
    }
}

// Device names match regardless of case; null when none does.
const sound_device_t *find_device(const char *name)
{
    for (const sound_device_t *d : devices) {
        if (d != nullptr && strcasecmp(d->name, name) == 0) {
            return d;
        }
    }
    return nullptr;
}

const char *text_or_null(const char *text)
{
    return text != nullptr && text[0] != '\0' ? text : nullptr;
}

// The recording device, after the playback device opened; its problems never switch sound off.
void open_record_device(int speed, int fragsize, int fragnr)
{
    const char *name = text_or_null(sound_settings.record_device_name);
    if (name == nullptr) {
        return;
    }
    const sound_device_t *dev = find_device(name);
    char text[512];
    if (dev == nullptr) {
        std::snprintf(text, sizeof text, translate_text(IDGS_RECORDING_DEVICE_S_DOESNT_EXIST), name);
        report_box(text);
        return;
    }
    // One driver cannot serve both roles, as its init would run a second time on the open playback
    // device.
    if (dev == snd.playdev) {
        report_box(translate_text(IDGS_RECORDING_DEVICE_MUST_BE_DIFFERENT_FROM_PLAYBACK_DEVICE));
        resources_set_string("SoundRecordDeviceName", "");
        return;
    }
    // Only a warning: the device is still tried.
    if (dev->bufferspace != nullptr) {
        std::snprintf(text, sizeof text, translate_text(IDGS_WARNING_RECORDING_DEVICE_S_SEEMS_TO_BE_A_REALTIME_DEVICE),
                      dev->name);
        report_box(text);
    }
    if (dev->init == nullptr) {
        return;
    }
    int rspeed = speed;
    int rfragsize = fragsize;
    int rfragnr = fragnr;
    int rchannels = snd.channels;
    if (dev->init(text_or_null(sound_settings.record_device_arg), &rspeed, &rfragsize, &rfragnr, &rchannels) != 0) {
        std::snprintf(text, sizeof text, translate_text(IDGS_INITIALIZATION_FAILED_FOR_DEVICE_S), dev->name);
        report_box(text);
        resources_set_string("SoundRecordDeviceName", "");
        return;
    }
    // Both devices are written from the same buffer with the same count, so the recording device
    // must take exactly the values the playback device settled on. If its init changed one of
    // them, it is closed again.
    if (rspeed != speed || rfragsize != fragsize || rfragnr != fragnr || rchannels != snd.channels) {
        report_box(translate_text(IDGS_THE_RECORDING_DEVICE_DOESNT_SUPPORT_CURRENT_SOUND_PARAMETERS));
        if (dev->close != nullptr) {
            dev->close();
        }
        resources_set_string("SoundRecordDeviceName", "");
        return;
    }
    snd.recdev = dev;
    log_message(sound_log, "Opened recording device device `%s'", dev->name);
}

} // namespace

log_t sound_get_log(void)
{
    if (sound_log == LOG_ERR) {
        sound_log = log_open("Sound");
    }
    return sound_log;
}

// ---- Devices ------------------------------------------------------------------------------

int sound_register_device(const sound_device_t *device)
{
    for (const sound_device_t *&slot : devices) {
        if (slot == nullptr) {
            slot = device;
            device_list += " ";
            device_list += device->name;
            return 0;
        }
    }
    log_error(sound_get_log(), "available sound devices exceed KELPs storage");
    return 0;
}

const sound_device_t *sound_device_by_name(const char *name)
{
    return name != nullptr ? find_device(name) : nullptr;
}

// ---- Start-up -----------------------------------------------------------------------------

void sound_init(unsigned int clock_rate, unsigned int ticks_per_frame)
{
    sound_log = log_open("Sound");
    snd.cycles_per_sec = clock_rate;
    snd.cycles_per_rfsh = ticks_per_frame;
    // Frames per second: 1000000 cycles per second and 20000 per frame give 50. It stays 0 when
    // the frame length is zero, and sound_open then avoids dividing by it.
    snd.rfsh_per_sec = ticks_per_frame != 0 ? 1.0 / (static_cast<double>(ticks_per_frame) / clock_rate) : 0.0;
    snd.reopen_needed = 0;
    snd.reconfigure_needed = 0;
    clk_guard_s *guard = *sound_machine_hooks()->clk_guard;
    if (guard != nullptr) {
        clk_guard_add_callback(guard, sound_clk_overflow, nullptr);
    }
    // The table is emptied before registering, so anything registered earlier is dropped and the
    // order below is complete.
    for (const sound_device_t *&slot : devices) {
        slot = nullptr;
    }
    device_list.clear();
    // The order matters: with no device named, sound_open takes the first in this sequence that
    // opens.
    sound_dx_register();
    sound_wmm_register();
    sound_dummy_register();
    sound_fs_register();
    sound_speed_register();
    sound_dump_register();
    sound_wav_register();
    sound_voc_register();
    sound_iff_register();
    sound_aiff_register();
    sound_ffmpegaudio_register();
    log_message(sound_log, "Available sound devices:%s", device_list.c_str());
}

// The engines take over the new clock at the next sound_flush. The fragment size is worked out in
// sound_open alone, so it changes only when the device is reopened.
void sound_set_machine_parameter(unsigned int clock_rate, unsigned int ticks_per_frame)
{
    snd.cycles_per_sec = clock_rate;
    snd.cycles_per_rfsh = ticks_per_frame;
    snd.rfsh_per_sec = ticks_per_frame != 0 ? 1.0 / (static_cast<double>(ticks_per_frame) / clock_rate) : 0.0;
    snd.reconfigure_needed = 1;
}

void sound_set_relative_speed(int value)
{
    if (value != snd.speed_percent) {
        snd.reconfigure_needed = 1;
    }
    snd.speed_percent = value;
}

// Suspends the device on entering warp mode. For a realtime device without recording, sound_flush
// then throws the samples away and leaves before it would resume the device.
void sound_set_warp_mode(int value)
{
    snd.warp = value;
    if (value) {
        sound_suspend();
    } else {
        sound_resume();
    }
}

// Only sets a flag, so a settings change never closes the device in the middle of a register
// access; sound_flush does it at the frame's end.
void sound_state_changed(void)
{
    snd.reopen_needed = 1;
}

void sound_reconfigure(void)
{
    snd.reconfigure_needed = 1;
}

// ---- Opening and closing ------------------------------------------------------------------

int sound_open(void)
{
    if (sound_settings.suspend_time > 0 && snd.suspend_start != 0) {
        return 1;
    }
    vsync_suspend_speed_eval();
    snd.channels = sound_machine_channels();
    if (snd.channels < 1 || snd.channels > MAX_CHANNELS) {
        snd.channels = 1;
    }

    const char *playname = text_or_null(sound_settings.device_name);
    const char *playparam = text_or_null(sound_settings.device_arg);
    const double duration = sound_settings.buffer_size >= 100 && sound_settings.buffer_size <= 1000
                                ? sound_settings.buffer_size / 1000.0 : 0.35;
    int speed = sound_settings.sample_rate >= 8000 && sound_settings.sample_rate <= 96000
                    ? sound_settings.sample_rate : 22050;
    // A fragment is about one video frame of sound, rounded up to a power of two: 44100 Hz at 50
    // frames per second gives 882, then 1024. Below one frame per second a whole second is used,
    // which also keeps the divisor from being 0.
    int fragsize = snd.rfsh_per_sec < 1.0 ? speed : speed / static_cast<int>(snd.rfsh_per_sec);
    int shift = 1;
    while ((1 << shift) < fragsize) {
        shift++;
    }
    fragsize = 1 << shift;
    // Enough fragments for the wanted duration, rounded up: 44100 Hz for 0.35 seconds is 15435
    // frames, or 16 fragments of 1024. At least three are asked for.
    int fragnr = static_cast<int>((speed * duration + fragsize - 1) / fragsize);
    if (fragnr < 3) {
        fragnr = 3;
    }

    // The device: the one named, or else the first in the table that opens.
    const sound_device_t *dev = nullptr;
    int channels = snd.channels;
    const int wanted_speed = speed, wanted_fragsize = fragsize, wanted_fragnr = fragnr;
    if (playname != nullptr) {
        dev = find_device(playname);
        if (dev == nullptr) {
            return sound_error_text(IDGS_DEVICE_S_NOT_FOUND_OR_NOT_SUPPORTED, playname);
        }
        if (dev->init != nullptr && dev->init(playparam, &speed, &fragsize, &fragnr, &channels) != 0) {
            return sound_error_text(IDGS_INITIALIZATION_FAILED_FOR_DEVICE_S, dev->name);
        }
    } else {
        for (const sound_device_t *d : devices) {
            if (d == nullptr) {
                continue;
            }
            // A device that failed may have changed these values, so each attempt starts again
            // from the wanted ones.
            speed = wanted_speed;
            fragsize = wanted_fragsize;
            fragnr = wanted_fragnr;
            channels = snd.channels;
            if (d->init == nullptr || d->init(playparam, &speed, &fragsize, &fragnr, &channels) == 0) {
                dev = d;
                break;
            }
            log_message(sound_log, "Device `%s' did not open, trying the next one.", d->name);
        }
        if (dev == nullptr) {
            return sound_error_text(IDGS_DEVICE_S_NOT_FOUND_OR_NOT_SUPPORTED, "");
        }
    }
    if (channels != snd.channels) {
        log_warning(sound_log, "sound device lacks stereo capability");
        snd.channels = 1;
    }
    if (speed < 1 || fragsize < 1 || fragnr < 1) {
        // Closed here by hand: snd.playdev is not set yet, so the sound_close inside sound_error
        // would not reach this device.
        if (dev->close != nullptr) {
            dev->close();
        }
        return sound_error_text(IDGS_INITIALIZATION_FAILED_FOR_DEVICE_S, dev->name);
    }

    snd.issuspended = 0;
    // Zeroed before the device is filled below, so that the filling is silence and not the end of
    // an earlier sound.
    for (int16_t &s : snd.lastsample) {
        s = 0;
    }
    snd.playdev = dev;
    snd.fragsize = fragsize;
    snd.fragnr = fragnr;
    snd.bufsize = fragsize * fragnr;
    snd.bufptr = 0;
    log_message(sound_log, "Opened device `%s', speed %dHz, fragment size %dms, buffer size %dms%s", dev->name,
                speed, static_cast<int>(1000.0 * fragsize / speed),
                static_cast<int>(1000.0 * fragsize * fragnr / speed), snd.channels > 1 ? ", stereo" : "");
    // The rate the device accepted replaces the setting, since sound_configure_engines reads it
    // from there.
    sound_settings.sample_rate = speed;

    for (int c = 0; c < snd.channels; c++) {
        snd.psid[c] = sound_machine_open(c);
        if (snd.psid[c] == nullptr) {
            return sound_error(translate_text(IDGS_CANNOT_OPEN_SID_ENGINE));
        }
    }
    snd.open = 1;  // the engine states exist: closing must release them
    if (sound_configure_engines() != 0) {
        return 1;
    }
    snd.reconfigure_needed = 0;

    if (ksid_mode && dev->bufferspace == nullptr) {
        resources_set_int("WarpMode", 1);
    }
    if (dev->bufferspace != nullptr) {
        // Fills the device with silence in whole fragments, leaving at least one free: with 5000
        // frames free and fragments of 1024, 3976 remain and 3072 are written. Without this start
        // sound_flush would find the device nearly dry at once.
        const int free_frames = dev->bufferspace() - fragsize;
        if (free_frames > 0 && sound_write_ramp(free_frames - free_frames % fragsize, 0) != 0) {
            return 1;
        }
    }
    snd.reopen_needed = 0;

    open_record_device(speed, fragsize, fragnr);
    return 0;
}

// Releases the devices and engines and discards the buffered samples. It may be called with
// nothing open. A running timed suspension is left alone, so it outlasts the close.
void sound_close(void)
{
    if (snd.playdev != nullptr) {
        log_message(sound_log, "Closing device `%s'", snd.playdev->name);
        const sound_device_t *dev = snd.playdev;
        // Cleared before the device's own close, so that code reached from there finds no open
        // device.
        snd.playdev = nullptr;
        if (dev->close != nullptr) {
            dev->close();
        }
    }
    if (snd.recdev != nullptr) {
        log_message(sound_log, "Closing recording device `%s'", snd.recdev->name);
        const sound_device_t *dev = snd.recdev;
        snd.recdev = nullptr;
        if (dev->close != nullptr) {
            dev->close();
        }
    }
    for (sound_t *&s : snd.psid) {
        if (s != nullptr) {
            sound_machine_close(s);
            s = nullptr;
        }
    }
    snd.open = 0;
    // The fill levels belong to the closed device and must not steer the speed of the next one.
    snd.prevused = 0;
    snd.prevfill = 0;
    snd.reopen_needed = 0;
    snd.bufptr = 0;
    vsync_suspend_speed_eval();
}

// ---- Suspension ---------------------------------------------------------------------------

void sound_suspend(void)
{
    suspend_calls++;
    if (snd.playdev == nullptr) {
        return;
    }
    if (snd.playdev->write != nullptr && !snd.issuspended && snd.playdev->need_attenuation) {
        // A failed write has closed the device through sound_error, so the suspend hook below must
        // not be reached.
        if (sound_write_ramp(snd.fragsize, -1) != 0 || snd.playdev == nullptr) {
            return;
        }
    }
    if (snd.playdev->suspend != nullptr && !snd.issuspended) {
        if (snd.playdev->suspend() != 0) {
            return;
        }
    }
    snd.issuspended = 1;
}

void sound_resume(void)
{
    if (snd.playdev == nullptr || !snd.issuspended) {
        return;
    }
    // The hook's result is the new state: nonzero keeps the device suspended, and the next
    // sound_flush tries again.
    snd.issuspended = snd.playdev->resume != nullptr ? snd.playdev->resume() : 0;
    if (snd.playdev->write != nullptr && !snd.issuspended && snd.playdev->need_attenuation) {
        sound_write_ramp(snd.fragsize, 1);
    }
}

// ---- Per frame ----------------------------------------------------------------------------

double sound_flush(int relative_speed)
{
    if (!sound_settings.enabled) {
        if (snd.playdev != nullptr) {
            sound_close();
        }
        return 0;
    }
    if (snd.reopen_needed) {
        if (snd.playdev != nullptr) {
            sound_close();
        }
        snd.reopen_needed = 0;
    }
    if (snd.suspend_start != 0) {
        const time_t now = time(nullptr);
        // A time before the start, after the system clock was set back, also ends the pause;
        // otherwise it could last far longer than intended.
        if (now < snd.suspend_start || now - snd.suspend_start >= sound_settings.suspend_time) {
            snd.suspend_start = 0;
        }
    }
    if (sound_run() != 0) {
        return 0;
    }
    if (snd.reconfigure_needed) {
        if (sound_configure_engines() != 0) {
            return 0;
        }
        snd.reconfigure_needed = 0;
    }
    // Tested before sound_resume, so the device stays suspended throughout warp mode. A device
    // without bufferspace, or a recording, still receives its samples.
    if (snd.warp && snd.playdev->bufferspace != nullptr && snd.recdev == nullptr) {
        snd.bufptr = 0;
        return 0;
    }
    sound_resume();
    // The fade-in inside sound_resume can fail and close the device.
    if (snd.playdev == nullptr) {
        return 0;
    }

    if (snd.playdev->flush != nullptr) {
        char *state = sound_machine_dump_state(snd.psid[0]);
        const int failed = snd.playdev->flush(state);
        // The dumped state belongs to the caller and is freed before the result is looked at, so a
        // failure does not leak it.
        lib_free(state);
        if (failed) {
            sound_error(translate_text(IDGS_CANNOT_FLUSH));
            return 0;
        }
    }

    // Only whole output fragments leave. With fragments of 1024, fourfold oversampling and 9000
    // engine frames, 8192 are taken and 808 remain.
    int nr = snd.bufptr - snd.bufptr % (snd.fragsize * snd.oversamplenr);
    if (nr == 0) {
        return 0;
    }

    // Oversampled: each output frame is the mean of oversamplenr engine frames.
    if (snd.oversamplenr > 1) {
        // 8192 engine frames become 2048 output frames. Averaging in place works because the frame
        // written at k never lies ahead of the frames still to be read, which start at k *
        // oversamplenr.
        const int out = nr >> snd.oversampleshift;
        for (int c = 0; c < snd.channels; c++) {
            for (int k = 0; k < out; k++) {
                int sum = 0;
                for (int j = 0; j < snd.oversamplenr; j++) {
                    sum += snd.buffer[(k * snd.oversamplenr + j) * snd.channels + c];
                }
                snd.buffer[k * snd.channels + c] = static_cast<int16_t>(sum >> snd.oversampleshift);
            }
        }
        // Closes the gap between the averaged frames and the rest: 9000 frames become 2048 + 808 =
        // 2856. The ranges can overlap, hence memmove.
        std::memmove(snd.buffer + out * snd.channels, snd.buffer + nr * snd.channels,
                     sizeof(int16_t) * static_cast<size_t>((snd.bufptr - nr) * snd.channels));
        snd.bufptr -= nr - out;
        nr = out;
    }

    if (snd.playdev->bufferspace != nullptr) {
        const int space = snd.playdev->bufferspace();
        // A device reporting more space than its whole buffer, or less than none, cannot be
        // steered by, so sound is switched off.
        if (space < 0 || space > snd.bufsize) {
            log_warning(sound_log, "fragment problems %d %d", space, snd.bufsize);
            sound_error("fragment problems.");
            return 0;
        }
        const int used = snd.bufsize - space;
        if (used <= snd.fragsize) {
            // Nearly dry: refill it with the held sample; the buffered frames wait.
            const time_t now = time(nullptr);
            // A second drain within the same second shows that refilling does not help, so sound
            // pauses if a suspend time is set.
            if (sound_settings.suspend_time > 0 && now == snd.lastdrain) {
                sound_suspend_with_reason("buffer overruns");
                return 0;
            }
            snd.lastdrain = now;
            const int refill = snd.bufsize - snd.fragsize;
            if (refill > 0 && sound_write_ramp(refill, 0) != 0) {
                return 0;
            }
            snd.prevfill = refill > 0 ? refill : 0;
            log_warning(sound_log, "Buffer drained");
            vsync_sync_reset();
            return 0;
        }
        if (!snd.cycle_based && sound_settings.speed_adjustment == 1) {
            // After a refill the level has jumped by the held samples, so used is compared with
            // itself and the factor stays. Otherwise a rise from 8192 to 9216 in a buffer of 16384
            // multiplies clkfactor by 1.05625, and fewer samples are made.
            const int reference = snd.prevfill ? used : snd.prevused;
            snd.clkfactor *= 1.0 + 0.9 * (used - reference) / snd.bufsize;
        } else if (relative_speed > 0) {
            snd.clkfactor = relative_speed / 100.0;
        }
        snd.prevused = used;
        snd.prevfill = 0;
        if (!snd.cycle_based && sound_settings.speed_adjustment != 2 && snd.recdev == nullptr) {
            // Pulls the fill level towards five sixths of the buffer, where the factor is exactly
            // 1. A half-full buffer gives 0.96, so more samples follow; a full one gives 1.02, so
            // fewer do.
            snd.clkfactor *= 0.9 + 0.12 * (used + nr) / snd.bufsize;
        }
        snd.clkstep = snd.origclkstep * snd.clkfactor;
        // One video frame would need at least as many samples as the whole device buffer holds, so
        // the device could not be kept supplied.
        if (snd.cycles_per_rfsh / snd.clkstep >= snd.bufsize) {
            if (sound_settings.suspend_time > 0) {
                sound_suspend_with_reason("running too slow");
            } else {
                sound_error(translate_text(IDGS_RUNNING_TOO_SLOW));
            }
            return 0;
        }
        // Never more than the device has room for; the rest waits for the next frame.
        if (nr > space) {
            nr = space;
        }
    }

    if (nr > 0) {
        const size_t samples = static_cast<size_t>(nr * snd.channels);
        if (snd.playdev->write(snd.buffer, samples) != 0
            || (snd.recdev != nullptr && snd.recdev->write(snd.buffer, samples) != 0)) {
            sound_error(translate_text(IDGS_WRITE_TO_SOUND_DEVICE_FAILED));
            return 0;
        }
        snd.bufptr -= nr;
        // Taken before the memmove below, which may overwrite the frame just written.
        for (int c = 0; c < snd.channels; c++) {
            snd.lastsample[c] = snd.buffer[(nr - 1) * snd.channels + c];
        }
        std::memmove(snd.buffer, snd.buffer + nr * snd.channels,
                     sizeof(int16_t) * static_cast<size_t>(snd.bufptr * snd.channels));
    }

    if (snd.playdev->bufferspace != nullptr && (snd.cycle_based || sound_settings.speed_adjustment == 2)) {
        // Free time in the device after keeping one fragment back and counting the frames still
        // waiting: 4096 free, 1024 kept and 512 waiting at 44100 Hz give about 0.058 seconds. It
        // turns negative when more is waiting than fits.
        return static_cast<double>(snd.playdev->bufferspace() - snd.fragsize - snd.bufptr) / sound_settings.sample_rate;
    }
    return 0;
}

// ---- For the SID front end ----------------------------------------------------------------

int sound_read(uint16_t addr, int chipno)
{
    if (sound_run() != 0 || chipno >= snd.channels) {
        return -1;
    }
    return sound_machine_read(snd.psid[chipno], addr);
}

void sound_store(uint16_t addr, uint8_t val, int chipno)
{
    if (sound_run() != 0 || chipno >= snd.channels) {
        return;
    }
    // Comes after sound_run, so the samples up to this cycle are made with the old register value
    // and later ones with the new.
    sound_machine_store(snd.psid[chipno], addr, val);
    if (snd.playdev->dump != nullptr) {
        const CLOCK now = clk();
        // The device gets the cycles since the previous store, and wclk moves on so that the next
        // distance starts here.
        const int failed = snd.playdev->dump(addr, val, now - snd.wclk);
        snd.wclk = now;
        if (failed) {
            sound_error(translate_text(IDGS_STORE_TO_SOUNDDEVICE_FAILED));
        }
    }
}

// Restarts the sample clocks at the present cycle and drops the buffered samples; the devices stay
// open and keep what they were already given.
void sound_reset(void)
{
    snd.fclk = clk();
    snd.wclk = snd.lastclk = clk();
    snd.bufptr = 0;
    if (snd.open) {
        for (int c = 0; c < snd.channels; c++) {
            sound_machine_reset(snd.psid[c], clk());
        }
    }
}

sound_t *sound_get_engine_state(int chipno)
{
    return chipno >= 0 && chipno < MAX_CHANNELS ? snd.psid[chipno] : nullptr;
}

// Number of engine samples due since the last run but not yet made; 0 before the engines were
// first set up, when clkstep is still zero.
int sound_sample_position(void)
{
    return snd.clkstep != 0.0 ? static_cast<int>((static_cast<double>(clk()) - snd.fclk) / snd.clkstep) : 0;
}

// Runs the engine up to the present cycle, so that its state and the CPU clock in the snapshot
// belong together. Nonzero when sound is off or paused.
int sound_snapshot_prepare(void)
{
    return sound_run();
}

// The snapshot's clock may lie anywhere (ahead of the sound's after a reset): the sound
// goes on from it, rather than owing the samples of the distance.
void sound_snapshot_finish(void)
{
    const CLOCK now = clk();
    const bool moved = snd.lastclk != now;
    snd.fclk = now;
    snd.wclk = snd.lastclk = now;
    // A cycle-based chip that stayed open (a file that did not reopen sound) is set up again
    // at the new clock, which places its samples.
    if (moved && snd.open && snd.cycle_based) {
        sound_configure_engines();
    }
}

int sound_suspend_count(void)
{
    return suspend_calls;
}

// The names point into the device structures and are null when nothing is open. Rate, fragment and
// speed values are not cleared by sound_close, so with open at 0 they describe the last device.
void sound_get_status(sound_status_t *status)
{
    status->open = snd.open;
    status->device = snd.playdev != nullptr ? snd.playdev->name : nullptr;
    status->record_device = snd.recdev != nullptr ? snd.recdev->name : nullptr;
    status->rate = sound_settings.sample_rate;
    status->fragment_size = snd.fragsize;
    status->fragment_count = snd.fragnr;
    status->channels = snd.channels;
    status->oversample = snd.oversamplenr;
    status->buffered = snd.bufptr;
    status->suspended = snd.issuspended;
    status->speed_factor = snd.clkfactor;
}
