// Stand-in until autostart is built: the requests to start a file. No image can be probed,
// so every request is refused with the "not set up" message. Apart from the machine's hooks
// of autostart.cpp so that a program that only starts the machine does not bring them in.
#include "media/autostart.h"

#include "framework/log.h"
#include "framework/network.h"

extern log_t autostart_log;

int autostart_autodetect(const char *file_name, const char *, unsigned int, unsigned int)
{
    if (network_connected() || file_name == nullptr) {
        return -1;
    }
    log_error(autostart_log, "Autostart is not available on this setup.");
    return -1;
}
