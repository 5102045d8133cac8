// A machine snapshot restored, then the machine runs two frames from it. The input is a
// whole file or the modules that take the place of the baseline's (see harness.h).
#include "harness.h"

#include "machine/machine.h"

namespace {

void seeds(void)
{
    const std::string path = fuzz_input_path("seed.ksf");
    machine_write_snapshot(path.c_str(), 0, 0, 0);
    fuzz_snapshot_seeds("machine", path);
    fuzz_run_frames(3);
    machine_write_snapshot(path.c_str(), 1, 0, 0);
    fuzz_snapshot_seeds("roms", path);
}

void one(const uint8_t *data, size_t size)
{
    fuzz_snapshot_read(data, size);
}

} // namespace

const fuzz_target_t fuzz_target = { "snapshot", 0, FUZZ_RESTORE_MACHINE | FUZZ_RESTORE_SCRATCH, seeds, one, nullptr };
