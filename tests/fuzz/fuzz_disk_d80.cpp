// An 8050 disk image (D80): attached to unit 8, its listing read, its first file loaded.
#include "harness.h"

#include "media/diskimage/diskimage.h"

namespace {

void seeds(void)
{
    fuzz_seed("empty.d80", fuzz_formatted_image(DISK_IMAGE_TYPE_D80, "d80", 0));
    fuzz_seed("files.d80", fuzz_formatted_image(DISK_IMAGE_TYPE_D80, "d80", 3));
}

void one(const uint8_t *data, size_t size)
{
    fuzz_disk_image(data, size, "d80", 2u << 20);
}

} // namespace

const fuzz_target_t fuzz_target = { "disk_d80", 0, FUZZ_RESTORE_SCRATCH, seeds, one, nullptr };
