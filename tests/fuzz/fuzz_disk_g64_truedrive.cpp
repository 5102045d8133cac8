// A G64 disk image attached to a true 1541 (our own DOS ROM): the GCR attach of the drive
// reads its tracks and speed zones, and the drive runs a few frames over the turning disk.
#include "harness.h"

#include "media/attach.h"
#include "media/diskimage/diskimage.h"

namespace {

void seeds(void)
{
    fuzz_seed("empty.g64", fuzz_formatted_image(DISK_IMAGE_TYPE_G64, "g64", 0));
    fuzz_seed("files.g64", fuzz_formatted_image(DISK_IMAGE_TYPE_G64, "g64", 3));
}

void one(const uint8_t *data, size_t size)
{
    const std::string path = fuzz_input_path("disk.g64");
    fuzz_write_file(path, data, size);
    if (file_system_attach_disk(8, path.c_str()) == 0) {
        fuzz_run_frames(2);
        file_system_detach_disk(8);
    }
}

} // namespace

const fuzz_target_t fuzz_target = { "disk_g64_truedrive", FUZZ_BOOT_TRUE_DRIVE,
                                    FUZZ_RESTORE_MACHINE | FUZZ_RESTORE_SCRATCH, seeds, one, nullptr };
