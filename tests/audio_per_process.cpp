// Built into every test program: SDL's audio goes to its dummy driver (which plays in real
// time to nowhere), also for the programs a test starts, so no test sounds on the machine's
// speakers and none depends on a sound card being there.
#include <cstdlib>

namespace {

struct audio_nowhere {
    audio_nowhere() { setenv("SDL_AUDIODRIVER", "dummy", 1); }
} audio;

} // namespace
