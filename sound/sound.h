// The sound core: the sample buffer that the SID engine fills as the CPU runs, the playback
// and recording devices it is flushed to once per frame, oversampling, the volume, speed
// adjustment against a realtime device's buffer, suspension and the error policy; the
// sound settings and options and the table of sound devices.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/types.h"

struct sound_s;
typedef struct sound_s sound_t;  // one SID engine's state, opaque to the core

// ---- Devices ------------------------------------------------------------------------------
// A sound device. Empty slots are skipped. A device with bufferspace is a realtime device.
struct sound_device_t {
    const char *name;  // what SoundDeviceName and SoundRecordDeviceName select (any case)
    // Parameter text (NULL when none) and the rate in Hz, fragment size in frames, fragment
    // count and channels, each of which the device may change; 0 on success.
    int (*init)(const char *param, int *speed, int *fragsize, int *fragnr, int *channels);
    int (*write)(int16_t *pbuf, size_t nr);          // nr samples, channels interleaved; 0 on success
    int (*dump)(uint16_t addr, uint8_t byte, CLOCK clks); // every SID store while playing; 0 on success
    int (*flush)(char *state);                       // once a frame, SID chip 0's state text
    int (*bufferspace)(void);                        // free frames in the device's own buffer
    void (*close)(void);
    int (*suspend)(void);                            // 0 on success
    int (*resume)(void);                             // 0 on success, else it stays suspended
    int need_attenuation;                            // fade out before a suspend, in after a resume
};

#define SOUND_DEVICES_MAX 32

int sound_register_device(const sound_device_t *device);  // 0; logged and dropped when full
const sound_device_t *sound_device_by_name(const char *name);  // NULL when none (any case)

// ---- Start-up, settings, shutdown (sound.cpp, sound_resources.cpp) -----------------------
void sound_init(unsigned int clock_rate, unsigned int ticks_per_frame);
int sound_resources_init(void);
void sound_resources_shutdown(void);
int sound_cmdline_options_init(void);
void sound_set_machine_parameter(unsigned int clock_rate, unsigned int ticks_per_frame);
void sound_set_relative_speed(int value);  // percent; 0: no limit
void sound_set_warp_mode(int value);

// What the SID settings ask of the core: the next flush closes and reopens everything, or
// reconfigures the engines without reopening the devices.
void sound_state_changed(void);
void sound_reconfigure(void);

// ---- Per frame and lifecycle (sound.cpp) --------------------------------------------------
// Once a frame, with the speed in percent (0 when unlimited or warping): writes the whole
// fragments to the devices; the seconds of sound left in a realtime device, or 0.
double sound_flush(int relative_speed);
void sound_suspend(void);
void sound_resume(void);
int sound_open(void);    // 0, or 1 on failure or while a timed suspension runs
void sound_close(void);
int sound_snapshot_prepare(void);  // runs the engines up to the clock
void sound_snapshot_finish(void);  // after a snapshot was read

// ---- For the SID front end and the engines (sound.cpp) ------------------------------------
int sound_read(uint16_t addr, int chipno);               // -1 when sound cannot run
void sound_store(uint16_t addr, uint8_t val, int chipno);
void sound_reset(void);
sound_t *sound_get_engine_state(int chipno);             // NULL when closed
int sound_sample_position(void);                         // whole samples since the sample clock

// ---- For tests ----------------------------------------------------------------------------
struct sound_status_t {
    int open;               // devices and engines are open
    const char *device;     // the playback device's name, NULL when none
    const char *record_device;
    int rate, fragment_size, fragment_count, channels;
    int oversample;         // engine samples per output sample
    int buffered;           // frames in the sample buffer
    int suspended;
    double speed_factor;
};
void sound_get_status(sound_status_t *status);
int sound_suspend_count(void);  // calls of sound_suspend so far
