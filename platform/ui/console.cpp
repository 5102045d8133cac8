// Console windows. This host opens none yet (the monitor has no window of its own), so
// there is nothing to prepare and nothing to close.
#include "platform/ui/console.h"

int console_init(void)
{
    return 0;
}

void console_close_all(void) {}
