// A D64 with its error information (a byte per sector behind the 683 sectors): attached to
// unit 8, its listing read, its first file loaded, where a sector's error byte may refuse
// the read.
#include "harness.h"

#include "media/diskimage/diskimage.h"

namespace {

constexpr size_t SECTORS = 683;

void seeds(void)
{
    for (int files : { 0, 3 }) {
        std::vector<uint8_t> image = fuzz_formatted_image(DISK_IMAGE_TYPE_D64, "d64", files);
        std::vector<uint8_t> errors(SECTORS, 1);  // 1: no error
        // A few sectors with the DOS's read errors: header, sync, data block, checksum.
        errors[1] = 20;
        errors[358] = 21;
        errors[400] = 22;
        errors[500] = 23;
        image.insert(image.end(), errors.begin(), errors.end());
        fuzz_seed("errors-" + std::to_string(files) + ".d64", image);
    }
}

void one(const uint8_t *data, size_t size)
{
    fuzz_disk_image(data, size, "d64", 2u << 20);
}

} // namespace

const fuzz_target_t fuzz_target = { "disk_d64_errors", 0, FUZZ_RESTORE_SCRATCH, seeds, one, nullptr };
