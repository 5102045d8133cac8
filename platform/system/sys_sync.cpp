// The hook before each frame's timing: the host mouse, the emulated keyboard queue and the
// host joysticks.
#include "platform/system/sys.h"

#include "machine/kbdbuf.h"
#include "platform/input/dimouse.h"
#include "platform/input/pcjoy.h"

void sys_presync(void)
{
    dimouse_poll();
    kbdbuf_flush();
    pcjoy_poll();
}
