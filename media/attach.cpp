// Stand-in until the disk units are built: every attach is refused.
#include "media/attach.h"

#include "framework/log.h"

int file_system_attach_disk(unsigned int unit, const char *filename)
{
    log_error(LOG_DEFAULT, "Cannot attach `%s' to unit %u: the media subsystem is not built.",
              filename != nullptr ? filename : "", unit);
    return -1;
}
