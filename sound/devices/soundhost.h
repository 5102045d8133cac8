// What the two realtime devices share: the host's audio output, which one of them at a time
// holds. Opening logs the format the host gave, or its reason for refusing.
#pragma once

#include "system/host.h"

// Opens the host's audio output for the device in the mode: 0, with the channel count the
// host gave in *channels; -1 when the host refuses or the other device holds it.
int sound_host_open(const char *device, host_audio_mode_t mode, int rate, int fragsize, int fragnr, int *channels);
void sound_host_close(const char *device);  // only when that device holds it
int sound_host_holds(const char *device);   // 1 while that device holds the output
