// The fast SID engine: the SID computed once per output sample. Each voice has a 32-bit phase
// advanced by a per-sample step, reads its waveform from tables, is scaled by a 31-bit
// envelope moving in per-sample steps along an exponential approximation, and may pass a
// simple floating-point filter. It is the engine of SidEngine 0, and runs inside the sound
// core for the hardware engine types. Its record is fastsid_hooks (sound/sid/sid_engine.h).
#pragma once

#include "sound/sound.h"

// The dump text of the engine's state, as the "dump" device writes it once a frame; the
// caller frees it (also fastsid_hooks' dump_state).
char *fastsid_dump_state(sound_t *psid);
