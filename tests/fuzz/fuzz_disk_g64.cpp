// A G64 disk image (GCR tracks) through the virtual drive: attached to unit 8, its listing read, its first file loaded.
#include "harness.h"

#include "media/diskimage/diskimage.h"

namespace {

void seeds(void)
{
    fuzz_seed("empty.g64", fuzz_formatted_image(DISK_IMAGE_TYPE_G64, "g64", 0));
    fuzz_seed("files.g64", fuzz_formatted_image(DISK_IMAGE_TYPE_G64, "g64", 3));
}

void one(const uint8_t *data, size_t size)
{
    fuzz_disk_image(data, size, "g64", 2u << 20);
}

} // namespace

const fuzz_target_t fuzz_target = { "disk_g64", 0, FUZZ_RESTORE_SCRATCH, seeds, one, nullptr };
