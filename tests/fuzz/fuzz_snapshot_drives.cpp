// A machine snapshot with the drive modules of a true 1541 (our own DOS ROM) holding a
// disk, restored; then the machine and the drive run two frames from it. The input is a
// whole file or the modules that take the place of the baseline's (see harness.h).
#include "harness.h"

#include "machine/machine.h"
#include "media/attach.h"
#include "media/diskimage/diskimage.h"

namespace {

void init(void)
{
    const std::string disk = fuzz_path("drive.d64");
    fuzz_write_file(disk, fuzz_formatted_image(DISK_IMAGE_TYPE_D64, "d64", 2));
    file_system_attach_disk(8, disk.c_str());
    fuzz_run_frames(5);
}

void seeds(void)
{
    const std::string path = fuzz_input_path("seed.ksf");
    machine_write_snapshot(path.c_str(), 0, 0, 0);
    fuzz_snapshot_seeds("drives", path);
    machine_write_snapshot(path.c_str(), 1, 1, 0);
    fuzz_snapshot_seeds("disks", path);
}

void one(const uint8_t *data, size_t size)
{
    fuzz_snapshot_read(data, size);
}

} // namespace

const fuzz_target_t fuzz_target = { "snapshot_drives", FUZZ_BOOT_TRUE_DRIVE,
                                    FUZZ_RESTORE_MACHINE | FUZZ_RESTORE_SCRATCH, seeds, one, init };
