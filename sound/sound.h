// The sound core as the rest of the emulator reaches it: its settings and options, start-up
// and close, the per-frame flush, suspension and the speed and timing it is told about.
// Until the sound core is built, no device is ever opened: the flush measures nothing.
#pragma once

#include <cstdint>

int sound_resources_init(void);
int sound_cmdline_options_init(void);
void sound_resources_shutdown(void);

void sound_init(unsigned int clock_rate, unsigned int ticks_per_frame);
void sound_close(void);

// Once per frame: seconds of sound left in the device's buffer, 0 when there is no device.
double sound_flush(int relative_speed);
void sound_suspend(void);
void sound_set_warp_mode(int value);
void sound_set_relative_speed(int value);
void sound_set_machine_parameter(unsigned int clock_rate, unsigned int ticks_per_frame);
void sound_snapshot_prepare(void);
void sound_snapshot_finish(void);

// Calls seen so far, for tests.
int sound_suspend_count(void);
