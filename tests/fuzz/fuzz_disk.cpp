// A disk image of one format (FUZZ_DISK_TYPE, with the file extension FUZZ_DISK_EXT), built
// once per format as the target disk_EXT: attached to unit 8 through the virtual drive, its
// listing read, its first file loaded. The seeds are an empty disk and one with three files,
// made by the program's own image creation.
#include "harness.h"

#include "media/diskimage/diskimage.h"

namespace {

void seeds(void)
{
    fuzz_seed("empty." FUZZ_DISK_EXT, fuzz_formatted_image(FUZZ_DISK_TYPE, FUZZ_DISK_EXT, 0));
    fuzz_seed("files." FUZZ_DISK_EXT, fuzz_formatted_image(FUZZ_DISK_TYPE, FUZZ_DISK_EXT, 3));
}

void one(const uint8_t *data, size_t size)
{
    fuzz_disk_image(data, size, FUZZ_DISK_EXT, 2u << 20);
}

} // namespace

const fuzz_target_t fuzz_target = { "disk_" FUZZ_DISK_EXT, 0, FUZZ_RESTORE_SCRATCH, seeds, one, nullptr };
