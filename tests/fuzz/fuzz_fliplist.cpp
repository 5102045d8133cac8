// A fliplist file (.kfl) read into the rings of every unit, which are emptied again after.
#include "harness.h"

#include "media/fliplist.h"

namespace {

void seeds(void)
{
    for (unsigned int unit : { 8u, 9u }) {
        for (const char *name : { "first.d64", "second disk.d81", "third.g64" }) {
            fliplist_set_last_attached(unit, (fuzz_path("disks/") + name).c_str());
            fliplist_add_last_attached();
        }
    }
    const std::string path = fuzz_input_path("seed.kfl");
    fliplist_save_list(FLIPLIST_ALL_UNITS, path.c_str());
    fuzz_seed("two-units.kfl", fuzz_read_file(path));
    fliplist_save_list(8, path.c_str());
    fuzz_seed("unit8.kfl", fuzz_read_file(path));
}

void one(const uint8_t *data, size_t size)
{
    const std::string path = fuzz_input_path("list.kfl");
    fuzz_write_file(path, data, size);
    fliplist_load_list(FLIPLIST_ALL_UNITS, path.c_str(), 0);
    fliplist_load_list(8, path.c_str(), 0);
    // At most one entry per two bytes of the input.
    for (int unit = 8; unit <= 11; unit++) {
        for (size_t n = 0; n <= size / 2; n++) {
            fliplist_remove(unit, nullptr);
        }
    }
}

} // namespace

const fuzz_target_t fuzz_target = { "fliplist", 0, FUZZ_RESTORE_SCRATCH, seeds, one, nullptr };
