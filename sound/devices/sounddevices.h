// The sound devices: each registers its record with the sound core (sound_init calls them
// in the device table's order).
#pragma once

// Realtime output through the host's audio (sounddx.cpp: the host's audio queue;
// soundwmm.cpp: the host's audio thread reading a ring buffer).
int sound_dx_register(void);
int sound_wmm_register(void);

// Devices that discard the samples (sounddummy.cpp).
int sound_dummy_register(void);
int sound_speed_register(void);

// Recorders (one file each).
int sound_fs_register(void);      // soundfs.cpp: raw 16-bit samples
int sound_dump_register(void);    // sounddump.cpp: a text line per SID register store
int sound_wav_register(void);     // soundwav.cpp
int sound_voc_register(void);     // soundvoc.cpp
int sound_iff_register(void);     // soundiff.cpp: IFF 8SVX
int sound_aiff_register(void);    // soundaiff.cpp
int sound_ffmpegaudio_register(void); // soundmovie.cpp: the movie recorder's audio track
