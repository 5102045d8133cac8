// The C64DTV machine as the framework sees it. The machine layer is not assembled yet:
// whole-machine snapshots fail with a message, and the timing is the PAL machine's.
#include "machine/machine.h"

#include "framework/log.h"

int machine_write_snapshot(const char *name, int, int, int)
{
    log_error(LOG_DEFAULT, "Cannot write snapshot `%s': the machine is not assembled yet.", name ? name : "");
    return -1;
}

int machine_read_snapshot(const char *name, int)
{
    log_error(LOG_DEFAULT, "Cannot read snapshot `%s': the machine is not assembled yet.", name ? name : "");
    return -1;
}

long machine_get_cycles_per_second(void)
{
    return 985248;  // PAL
}
