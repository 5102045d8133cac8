// Stand-in for the sound core until it is built: it registers the sound settings with
// their factory values and keeps what it is told, but opens no device and produces no
// samples, so the frame timing always gets "no device" from the flush.
#include "sound/sound.h"

#include "framework/lib.h"
#include "framework/resources.h"
#include "framework/util.h"
#include "framework/vsync.h"

namespace {

int sound_enabled = 1;
int sample_rate = 22050;
int buffer_size = 350;
int suspend_time = 0;
int speed_adjustment = 0;
char *device_name = nullptr;
char *record_device_name = nullptr;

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

int set_string(const char *value, void *param)
{
    util_string_set(static_cast<char **>(param), value != nullptr ? value : "");
    return 0;
}

const resource_string_t string_resources[] = {
    { "SoundDeviceName", "", RESOURCE_EVENT_NONE, nullptr, &device_name, set_string, &device_name },
    { "SoundRecordDeviceName", "", RESOURCE_EVENT_STRICT, "", &record_device_name, set_string,
      &record_device_name },
    RESOURCE_STRING_LIST_END
};

const resource_int_t int_resources[] = {
    { "Sound", 1, RESOURCE_EVENT_SHARED, 0, &sound_enabled, set_sound_enabled, nullptr },
    { "SoundSampleRate", 22050, RESOURCE_EVENT_NONE, 0, &sample_rate, set_int, &sample_rate },
    { "SoundBufferSize", 350, RESOURCE_EVENT_NONE, 0, &buffer_size, set_int, &buffer_size },
    { "SoundSuspendTime", 0, RESOURCE_EVENT_NONE, 0, &suspend_time, set_suspend_time, nullptr },
    { "SoundSpeedAdjustment", 0, RESOURCE_EVENT_NONE, 0, &speed_adjustment, set_int, &speed_adjustment },
    RESOURCE_INT_LIST_END
};

} // namespace

int sound_resources_init(void)
{
    if (resources_register_string(string_resources) < 0) {
        return -1;
    }
    return resources_register_int(int_resources);
}

int sound_cmdline_options_init(void)
{
    return 0;
}

void sound_resources_shutdown(void)
{
    lib_free(device_name);
    device_name = nullptr;
    lib_free(record_device_name);
    record_device_name = nullptr;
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
