// The tape unit's player of recorded and received attach events (the machine registers it
// with the event layer for its tape port). Until the tape unit is built there is nothing
// to attach to.
#include "media/tape.h"

#include "framework/log.h"

void tape_image_event_playback(unsigned int unit, const char *name)
{
    if (name != nullptr && name[0] != 0) {
        log_error(LOG_DEFAULT, "Cannot attach `%s' to unit %u: the media subsystem is not built.", name, unit);
    }
}
