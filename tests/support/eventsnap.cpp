// Event-list-only snapshots for tests.
#include "support/eventsnap.h"

#include <cstdint>
#include <map>
#include <string>

#include "framework/event.h"
#include "framework/snapshot.h"
#include "machine/maincpu.h"

namespace {

std::map<std::string, uint32_t> snapshot_clocks;

} // namespace

int eventsnap_write(const char *name, int event_mode)
{
    snapshot_t *s = snapshot_create(name, 1, 0, "C64DTV");
    if (s == nullptr) {
        return -1;
    }
    int r = event_snapshot_write_module(s, event_mode);
    // The clock is recorded even when the module write failed.
    snapshot_clocks[name] = maincpu_clk;
    // A failed close overrides the module's result.
    return snapshot_close(s) < 0 ? -1 : r;
}

int eventsnap_read(const char *name, int event_mode)
{
    uint8_t major, minor;
    snapshot_t *s = snapshot_open(name, &major, &minor, "C64DTV");
    if (s == nullptr) {
        return -1;
    }
    int r = event_snapshot_read_module(s, event_mode);
    snapshot_close(s);
    // The clocks live only in this process: a name not written in it yields clock 0. The clock is
    // set even if the module read failed.
    maincpu_clk = snapshot_clocks[name];
    return r;
}
