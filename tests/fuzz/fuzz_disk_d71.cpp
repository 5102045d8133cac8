// A 1571 disk image (D71): attached to unit 8, its listing read, its first file loaded.
#include "harness.h"

#include "media/diskimage/diskimage.h"

namespace {

void seeds(void)
{
    fuzz_seed("empty.d71", fuzz_formatted_image(DISK_IMAGE_TYPE_D71, "d71", 0));
    fuzz_seed("files.d71", fuzz_formatted_image(DISK_IMAGE_TYPE_D71, "d71", 3));
}

void one(const uint8_t *data, size_t size)
{
    fuzz_disk_image(data, size, "d71", 2u << 20);
}

} // namespace

const fuzz_target_t fuzz_target = { "disk_d71", 0, FUZZ_RESTORE_SCRATCH, seeds, one, nullptr };
