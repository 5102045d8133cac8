// Stand-in until autostart is built: every request is refused.
#include "media/autostart.h"

#include "framework/log.h"

int autostart_autodetect(const char *file_name, const char *program_name,
                         unsigned int program_number, unsigned int runmode)
{
    (void)program_name;
    (void)program_number;
    (void)runmode;
    log_error(LOG_DEFAULT, "Cannot autostart `%s': the media subsystem is not built.",
              file_name != nullptr ? file_name : "");
    return -1;
}
