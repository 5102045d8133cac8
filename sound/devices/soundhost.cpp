// The host's audio output as the realtime devices open it.
#include "sound/devices/soundhost.h"

#include <cstring>

#include "sound/sound_settings.h"

namespace {

// Devices share one audio output by name: open claims it, close gives it up only for its holder,
// and the other calls compare names. The pointer itself is kept, so the name must outlive the
// hold.
const char *holder = nullptr;  // the device that holds the output, NULL when none

} // namespace

int sound_host_holds(const char *device)
{
    return holder != nullptr && std::strcmp(holder, device) == 0;
}

int sound_host_open(const char *device, host_audio_mode_t mode, int rate, int fragsize, int fragnr, int *channels)
{
    // The current holder may open again without closing first; a different name is turned away and
    // the holder's output is left alone.
    if (holder != nullptr && !sound_host_holds(device)) {
        log_error(sound_get_log(), "%s: the audio output plays for `%s'", device, holder);
        return -1;
    }
    host_audio_spec_t spec{};
    spec.mode = mode;
    spec.rate = rate;
    spec.channels = *channels;
    spec.bits = 16;
    spec.fragment_frames = fragsize;
    spec.fragments = fragnr;
    const char *host = host_audio()->name;
    if (host_audio_open(&spec) < 0) {
        // A failed reopen also ends the hold, so a later close by that device does not reach
        // host_audio_close.
        holder = nullptr;
        log_error(sound_get_log(), "%s: cannot open %s audio: %s", device, host,
                  spec.error != nullptr ? spec.error : "");
        return -1;
    }
    holder = device;
    *channels = spec.channels;
    log_message(sound_get_log(), "%s: %s audio (%s), %d Hz, %d-bit, %d channel%s", device, host,
                spec.driver != nullptr ? spec.driver : "", rate, spec.bits, spec.channels,
                spec.channels > 1 ? "s" : "");
    return 0;
}

void sound_host_close(const char *device)
{
    if (sound_host_holds(device)) {
        host_audio_close();
        holder = nullptr;
    }
}
