// An X64 disk image (a D64 behind a header): attached to unit 8, its listing read, its first file loaded.
#include "harness.h"

#include "media/diskimage/diskimage.h"

namespace {

void seeds(void)
{
    fuzz_seed("empty.x64", fuzz_formatted_image(DISK_IMAGE_TYPE_X64, "x64", 0));
    fuzz_seed("files.x64", fuzz_formatted_image(DISK_IMAGE_TYPE_X64, "x64", 3));
}

void one(const uint8_t *data, size_t size)
{
    fuzz_disk_image(data, size, "x64", 2u << 20);
}

} // namespace

const fuzz_target_t fuzz_target = { "disk_x64", 0, FUZZ_RESTORE_SCRATCH, seeds, one, nullptr };
