// A 1541 disk image (D64, 35 tracks): attached to unit 8, its listing read, its first file loaded.
#include "harness.h"

#include "media/diskimage/diskimage.h"

namespace {

void seeds(void)
{
    fuzz_seed("empty.d64", fuzz_formatted_image(DISK_IMAGE_TYPE_D64, "d64", 0));
    fuzz_seed("files.d64", fuzz_formatted_image(DISK_IMAGE_TYPE_D64, "d64", 3));
}

void one(const uint8_t *data, size_t size)
{
    fuzz_disk_image(data, size, "d64", 2u << 20);
}

} // namespace

const fuzz_target_t fuzz_target = { "disk_d64", 0, FUZZ_RESTORE_SCRATCH, seeds, one, nullptr };
