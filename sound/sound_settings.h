// The sound settings as the sound core's files share them (sound_resources.cpp owns them).
#pragma once

struct sound_settings_t {
    int enabled;              // Sound
    int sample_rate;          // SoundSampleRate, Hz
    int buffer_size;          // SoundBufferSize, ms
    int suspend_time;         // SoundSuspendTime, s
    int speed_adjustment;     // SoundSpeedAdjustment: 0 flexible, 1 adjusting, 2 exact
    int oversample;           // SoundOversample: log2 of engine samples per output sample
    int volume;               // SoundVolume, percent
    char *device_name;        // SoundDeviceName
    char *device_arg;         // SoundDeviceArg
    char *record_device_name; // SoundRecordDeviceName
    char *record_device_arg;  // SoundRecordDeviceArg
};

extern sound_settings_t sound_settings;

#include "framework/log.h"

log_t sound_get_log(void);  // the "Sound" log, opened on first use
