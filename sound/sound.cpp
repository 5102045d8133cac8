// Stand-in for the sound core until it is built: it registers the sound settings with
// their factory values and keeps what it is told, but opens no device and produces no
// samples, so the frame timing always gets "no device" from the flush.
#include "sound/sound.h"

#include "framework/cmdline.h"
#include "framework/lib.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "framework/translate_ids.h"
#include "framework/util.h"
#include "framework/vsync.h"
#include "platform/ui_contract.h"

namespace {

int sound_enabled = 1;
int sample_rate = 22050;
int buffer_size = 350;
int suspend_time = 0;
int speed_adjustment = 0;
int oversample = 0;
int volume = 100;
char *device_name = nullptr;
char *device_arg = nullptr;
char *record_device_name = nullptr;
char *record_device_arg = nullptr;

int suspend_calls = 0;
int warp_mode = 0;
int relative_speed = 100;

int set_sound_enabled(int value, void *)
{
    if (value && !sound_enabled) {
        vsync_notify_sound_enabled();
    }
    sound_enabled = value ? 1 : 0;
    return 0;
}

int set_int(int value, void *param)
{
    *static_cast<int *>(param) = value;
    return 0;
}

int set_suspend_time(int value, void *)
{
    suspend_time = value < 0 ? 0 : value;
    return 0;
}

int set_oversample(int value, void *)
{
    if (value < 0 || value > 3) {
        log_warning(LOG_DEFAULT, "Invalid oversampling factor %d.  Forcing 3.", value);
        value = 3;
    }
    oversample = value;
    return 0;
}

// The status bar's volume control shows the new value.
int set_volume(int value, void *)
{
    volume = value < 0 ? 0 : (value > 100 ? 100 : value);
    ui_display_volume(volume);
    return 0;
}

int set_string(const char *value, void *param)
{
    util_string_set(static_cast<char **>(param), value != nullptr ? value : "");
    return 0;
}

const resource_string_t string_resources[] = {
    { "SoundDeviceName", "", RESOURCE_EVENT_NONE, nullptr, &device_name, set_string, &device_name },
    { "SoundDeviceArg", "", RESOURCE_EVENT_NONE, nullptr, &device_arg, set_string, &device_arg },
    { "SoundRecordDeviceName", "", RESOURCE_EVENT_STRICT, "", &record_device_name, set_string,
      &record_device_name },
    { "SoundRecordDeviceArg", "", RESOURCE_EVENT_NONE, nullptr, &record_device_arg, set_string,
      &record_device_arg },
    RESOURCE_STRING_LIST_END
};

const resource_int_t int_resources[] = {
    { "Sound", 1, RESOURCE_EVENT_SHARED, 0, &sound_enabled, set_sound_enabled, nullptr },
    { "SoundSampleRate", 22050, RESOURCE_EVENT_NONE, 0, &sample_rate, set_int, &sample_rate },
    { "SoundBufferSize", 350, RESOURCE_EVENT_NONE, 0, &buffer_size, set_int, &buffer_size },
    { "SoundSuspendTime", 0, RESOURCE_EVENT_NONE, 0, &suspend_time, set_suspend_time, nullptr },
    { "SoundSpeedAdjustment", 0, RESOURCE_EVENT_NONE, 0, &speed_adjustment, set_int, &speed_adjustment },
    { "SoundOversample", 0, RESOURCE_EVENT_NONE, 0, &oversample, set_oversample, nullptr },
    { "SoundVolume", 100, RESOURCE_EVENT_NONE, 0, &volume, set_volume, nullptr },
    RESOURCE_INT_LIST_END
};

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
    static const vsync_sound_sink_t sink = {
        .flush = sound_flush,
        .suspend = sound_suspend,
        .set_relative_speed = sound_set_relative_speed,
        .set_warp_mode = sound_set_warp_mode,
    };
    vsync_set_sound_sink(&sink);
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
    lib_free(device_name);
    device_name = nullptr;
    lib_free(device_arg);
    device_arg = nullptr;
    lib_free(record_device_name);
    record_device_name = nullptr;
    lib_free(record_device_arg);
    record_device_arg = nullptr;
}

void sound_init(unsigned int, unsigned int)
{
}

void sound_close(void)
{
}

double sound_flush(int)
{
    return 0.0;
}

void sound_suspend(void)
{
    suspend_calls++;
}

void sound_set_warp_mode(int value)
{
    warp_mode = value;
}

void sound_set_relative_speed(int value)
{
    relative_speed = value;
}

void sound_set_machine_parameter(unsigned int, unsigned int)
{
}

void sound_snapshot_prepare(void)
{
}

void sound_snapshot_finish(void)
{
}

int sound_suspend_count(void)
{
    return suspend_calls;
}
