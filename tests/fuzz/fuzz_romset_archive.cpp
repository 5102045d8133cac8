// A ROM-set archive (.kra) read, its first set chosen and applied, and the archive cleared.
// Inputs naming a host path are passed over.
#include "harness.h"

#include <cstring>

#include "framework/lib.h"
#include "framework/resources.h"
#include "framework/romset.h"

namespace {

void seeds(void)
{
    // The ROMs by their names alone, found along the system-file path: an input with a path
    // is passed over.
    resources_set_string("KernalName", "sorrel-kernal.bin");
    resources_set_string("BasicName", "sorrel-basic.bin");
    resources_set_string("ChargenName", "sorrel-chargen.bin");
    static const char *all[] = { "ChargenName", "KernalName", "BasicName", nullptr };
    static const char *kernal[] = { "KernalName", nullptr };
    romset_archive_clear();
    romset_archive_item_create("Ours", all);
    romset_archive_item_create("Kernal only", kernal);
    const std::string path = fuzz_input_path("seed.kra");
    romset_archive_save(path.c_str());
    fuzz_seed("two-sets.kra", fuzz_read_file(path));
    romset_archive_clear();
}

void one(const uint8_t *data, size_t size)
{
    if (std::memchr(data, '/', size) != nullptr || std::memchr(data, '\\', size) != nullptr) {
        return;
    }
    const std::string path = fuzz_input_path("sets.kra");
    fuzz_write_file(path, data, size);
    if (romset_archive_load(path.c_str(), 0) == 0 && romset_archive_get_number() > 0) {
        char *name = romset_archive_get_item(0);
        if (name != nullptr) {
            romset_archive_item_select(name);
        }
        char *list = romset_archive_list();
        lib_free(list);
    }
    romset_archive_clear();
}

} // namespace

const fuzz_target_t fuzz_target = { "romset_archive", 0, FUZZ_RESTORE_SETTINGS | FUZZ_RESTORE_SCRATCH, seeds, one,
                                    nullptr };
