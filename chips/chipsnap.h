// What the I/O chip cores' snapshot modules have in common: a module of another major
// version or one too short to read whole is refused with an error on the chip's log (the
// chip is not touched), and a written module counts only when every field and the close
// succeeded.
#pragma once

#include <cstdint>

#include "framework/log.h"
#include "framework/snapshot.h"

// 0 when the module has the core's major version; otherwise the error, the module closed, -1.
static inline int chipsnap_check_version(snapshot_module_t *m, log_t log, uint8_t vmajor,
                                         uint8_t vminor, uint8_t major, uint8_t minor)
{
    if (vmajor == major) {
        return 0;
    }
    log_error(log, "Snapshot module version (%d.%d) newer than %d.%d.", vmajor, vminor, major,
              minor);
    snapshot_module_close(m);
    return -1;
}

// A module that could not be read whole: the error, the module closed, -1.
static inline int chipsnap_refuse(snapshot_module_t *m, log_t log, const char *name)
{
    log_error(log, "Snapshot module %s is too short or damaged.", name);
    snapshot_module_close(m);
    return -1;
}

// The end of a module write: 0, or -1 when a field (rc not 0) or the close failed.
static inline int chipsnap_close_written(snapshot_module_t *m, int rc)
{
    return snapshot_module_close(m) < 0 || rc != 0 ? -1 : 0;
}
