// Stand-in until the tape unit is built: every attach and every creation is refused.
#include "media/tape.h"

#include "framework/event.h"
#include "framework/log.h"

int tape_image_attach(unsigned int unit, const char *name)
{
    if (event_playback_active()) {
        return -1;
    }
    log_error(LOG_DEFAULT, "Cannot attach `%s' to unit %u: the media subsystem is not built.",
              name != nullptr ? name : "", unit);
    return -1;
}

int tape_image_create(const char *name)
{
    log_error(LOG_DEFAULT, "Cannot create tape image `%s': the tape layer is not built.", name != nullptr ? name : "");
    return -1;
}

void tape_shutdown(void)
{
}
