// Stand-in until autostart is built: the machine's hooks. The parameters are kept and the
// log is opened; there is never a program to start (the requests are in
// autostart_request.cpp).
#include "media/autostart.h"

#include "framework/log.h"

log_t autostart_log = LOG_ERR;

int autostart_init(uint32_t, int, uint16_t, uint16_t, uint16_t, uint16_t)
{
    autostart_log = log_open("AUTOSTART");
    return 0;
}

void autostart_shutdown(void)
{
}

void autostart_reset(void)
{
}

void autostart_advance(void)
{
}
