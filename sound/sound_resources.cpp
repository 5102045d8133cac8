// The sound settings and their options.
#include "sound/sound.h"

#include "framework/cmdline.h"
#include "framework/lib.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "framework/translate_ids.h"
#include "framework/util.h"
#include "framework/vsync.h"
#include "system/ui_contract.h"
#include "sound/sound_machine.h"
#include "sound/sound_settings.h"

// Holds the sound settings in one struct that the setters below fill and the sound core reads. The
// resource tables tie each setting's name to its default, its field and its setter, and the
// command-line options refer to settings by those names. Setters of values that the devices or
// engines are opened with call sound_state_changed; those for enabling, volume and speed
// adjustment do not. sound_resources_init also connects the sound core to the frame timing.
sound_settings_t sound_settings = {
    .enabled = 1,
    .sample_rate = 22050,
    .buffer_size = 350,
    .suspend_time = 0,
    .speed_adjustment = 0,
    .oversample = 0,
    .volume = 100,
    .device_name = nullptr,
    .device_arg = nullptr,
    .record_device_name = nullptr,
    .record_device_arg = nullptr,
};

namespace {

int set_sound_enabled(int value, void *)
{
    // Only a change from off to on is notified. The test has to come before the store below, which
    // overwrites the old state.
    if (value && !sound_settings.enabled) {
        vsync_notify_sound_enabled();
    }
    // Any nonzero value is kept as 1, and the SID side is told even when nothing changed.
    sound_settings.enabled = value ? 1 : 0;
    sound_machine_enable(sound_settings.enabled);
    return 0;
}

// The settings whose change makes the next flush reopen everything.
int set_reopening_int(int value, void *param)
{
    *static_cast<int *>(param) = value;
    // The value was stored as given, with no range check, in the field whose address the table
    // passes as param.
    sound_state_changed();
    return 0;
}

int set_reopening_string(const char *value, void *param)
{
    // NULL is stored as empty text.
    util_string_set(static_cast<char **>(param), value != nullptr ? value : "");
    sound_state_changed();
    return 0;
}

int set_suspend_time(int value, void *)
{
    // A negative time becomes 0.
    sound_settings.suspend_time = value < 0 ? 0 : value;
    sound_state_changed();
    return 0;
}

int set_speed_adjustment(int value, void *)
{
    // No reopening is asked for: the new mode is just stored, also without a range check.
    sound_settings.speed_adjustment = value;
    return 0;
}

int set_oversample(int value, void *)
{
    // The setting is a power of two, so 3 means 8 engine samples per output sample. Values off
    // either end give 3: both 7 and -1 are logged and stored as 3, not as the nearest bound.
    if (value < 0 || value > 3) {
        log_warning(sound_get_log(), "Invalid oversampling factor %d.  Forcing 3.", value);
        value = 3;
    }
    sound_settings.oversample = value;
    sound_state_changed();
    return 0;
}

// The status bar's volume control shows the new value.
int set_volume(int value, void *)
{
    // Clamped to 0..100, so 130 is kept as 100 and -5 as 0. The devices stay open.
    sound_settings.volume = value < 0 ? 0 : value > 100 ? 100 : value;
    ui_display_volume(sound_settings.volume);
    return 0;
}

// The field's address appears twice in each entry: once as the place of the value and once as the
// param that the shared setter writes through.
const resource_string_t string_resources[] = {
    { "SoundDeviceName", "", RESOURCE_EVENT_NONE, nullptr, &sound_settings.device_name, set_reopening_string,
      &sound_settings.device_name },
    { "SoundDeviceArg", "", RESOURCE_EVENT_NONE, nullptr, &sound_settings.device_arg, set_reopening_string,
      &sound_settings.device_arg },
    { "SoundRecordDeviceName", "", RESOURCE_EVENT_STRICT, "", &sound_settings.record_device_name,
      set_reopening_string, &sound_settings.record_device_name },
    { "SoundRecordDeviceArg", "", RESOURCE_EVENT_NONE, nullptr, &sound_settings.record_device_arg,
      set_reopening_string, &sound_settings.record_device_arg },
    RESOURCE_STRING_LIST_END
};

// The defaults repeat the initial values of sound_settings above, so the two lists must be changed
// together. Setters written for one setting name their field themselves and get nullptr as param.
const resource_int_t int_resources[] = {
    { "Sound", 1, RESOURCE_EVENT_SHARED, 0, &sound_settings.enabled, set_sound_enabled, nullptr },
    { "SoundSampleRate", 22050, RESOURCE_EVENT_NONE, 0, &sound_settings.sample_rate, set_reopening_int,
      &sound_settings.sample_rate },
    { "SoundBufferSize", 350, RESOURCE_EVENT_NONE, 0, &sound_settings.buffer_size, set_reopening_int,
      &sound_settings.buffer_size },
    { "SoundSuspendTime", 0, RESOURCE_EVENT_NONE, 0, &sound_settings.suspend_time, set_suspend_time, nullptr },
    { "SoundSpeedAdjustment", 0, RESOURCE_EVENT_NONE, 0, &sound_settings.speed_adjustment, set_speed_adjustment,
      nullptr },
    { "SoundOversample", 0, RESOURCE_EVENT_NONE, 0, &sound_settings.oversample, set_oversample, nullptr },
    { "SoundVolume", 100, RESOURCE_EVENT_NONE, 0, &sound_settings.volume, set_volume, nullptr },
    RESOURCE_INT_LIST_END
};

// The two switches for Sound take no argument and carry their value, 1 or 0, in the table; the
// others take one argument.
const cmdline_option_t cmdline_options[] = {
    { "-sound", SET_RESOURCE, 0, nullptr, nullptr, "Sound", (resource_value_t)1, 0, IDCLS_ENABLE_SOUND_PLAYBACK },
    { "+sound", SET_RESOURCE, 0, nullptr, nullptr, "Sound", (resource_value_t)0, 0, IDCLS_DISABLE_SOUND_PLAYBACK },
    { "-soundrate", SET_RESOURCE, 1, nullptr, nullptr, "SoundSampleRate", nullptr, IDCLS_P_VALUE,
      IDCLS_SET_SOUND_SAMPLE_RATE_TO_VALUE_HZ },
    { "-soundbufsize", SET_RESOURCE, 1, nullptr, nullptr, "SoundBufferSize", nullptr, IDCLS_P_VALUE,
      IDCLS_SET_SOUND_BUFFER_SIZE_TO_VALUE_MSEC },
    { "-sounddev", SET_RESOURCE, 1, nullptr, nullptr, "SoundDeviceName", nullptr, IDCLS_P_NAME,
      IDCLS_SPECIFY_SOUND_DRIVER },
    { "-soundarg", SET_RESOURCE, 1, nullptr, nullptr, "SoundDeviceArg", nullptr, IDCLS_P_ARGS,
      IDCLS_SPECIFY_INITIALIZATION_PARAMETERS_FOR_SOUND_DRIVER },
    { "-soundrecdev", SET_RESOURCE, 1, nullptr, nullptr, "SoundRecordDeviceName", nullptr, IDCLS_P_NAME,
      IDCLS_SPECIFY_RECORDING_SOUND_DRIVER },
    { "-soundrecarg", SET_RESOURCE, 1, nullptr, nullptr, "SoundRecordDeviceArg", nullptr, IDCLS_P_ARGS,
      IDCLS_SPECIFY_INITIALIZATION_PARAMETERS_FOR_RECORDING_SOUND_DRIVER },
    { "-soundsync", SET_RESOURCE, 1, nullptr, nullptr, "SoundSpeedAdjustment", nullptr, IDCLS_P_SYNC,
      IDCLS_SET_SOUND_SPEED_ADJUSTMENT_0_FLEXIBLE_1_ADJUSTING_2_EXACT },
    CMDLINE_LIST_END
};

} // namespace

int sound_resources_init(void)
{
    // The frame timing hands each frame's sound over and tells of stalls, speed and warp.
    static const vsync_sound_hooks_t sink = {
        .flush = sound_flush,
        .suspend = sound_suspend,
        .set_relative_speed = sound_set_relative_speed,
        .set_warp_mode = sound_set_warp_mode,
    };
    // The table is static so that it outlives this call. If registering the strings then fails,
    // the integers are not registered, but the hooks stay set.
    vsync_set_sound_hooks(&sink);
    if (resources_register_string(string_resources) < 0) {
        return -1;
    }
    return resources_register_int(int_resources);
}

int sound_cmdline_options_init(void)
{
    return cmdline_register_options(cmdline_options);
}

void sound_resources_shutdown(void)
{
    // Only the text settings own memory. Each pointer is cleared after the free, so no field is
    // left pointing at released text.
    char **texts[] = { &sound_settings.device_name, &sound_settings.device_arg, &sound_settings.record_device_name,
                       &sound_settings.record_device_arg };
    for (char **t : texts) {
        lib_free(*t);
        *t = nullptr;
    }
}
