// The disk units' player of recorded and received attach events. Apart from the attach
// module so that the event layer, which every program links, does not bring the units in.
// Until the disk units are built there is nothing to attach to.
#include "media/attach.h"

#include "framework/log.h"

void file_system_event_playback(unsigned int unit, const char *filename)
{
    if (filename != nullptr && filename[0] != 0) {
        log_error(LOG_DEFAULT, "Cannot attach `%s' to unit %u: the media subsystem is not built.", filename, unit);
    }
}
