// A ROM-set file (.krs) read and applied: its lines set the ROM-name settings, which load
// the ROMs they name. Inputs naming a host path are passed over (a name such as a device
// would be read for ever).
#include "harness.h"

#include <cstring>

#include "framework/resources.h"
#include "framework/romset.h"
#include "machine/machine.h"

namespace {

void seeds(void)
{
    // The ROMs by their names alone, found along the system-file path: an input with a path
    // is passed over.
    resources_set_string("KernalName", "sorrel-kernal.bin");
    resources_set_string("BasicName", "sorrel-basic.bin");
    resources_set_string("ChargenName", "sorrel-chargen.bin");
    static const char *all[] = { "ChargenName", "KernalName", "BasicName", nullptr };
    const std::string path = fuzz_input_path("seed.krs");
    romset_file_save(path.c_str(), all);
    fuzz_seed("all.krs", fuzz_read_file(path));
    static const char *one_rom[] = { "KernalName", nullptr };
    romset_file_save(path.c_str(), one_rom);
    fuzz_seed("kernal.krs", fuzz_read_file(path));
}

void one(const uint8_t *data, size_t size)
{
    if (std::memchr(data, '/', size) != nullptr || std::memchr(data, '\\', size) != nullptr) {
        return;
    }
    const std::string path = fuzz_input_path("set.krs");
    fuzz_write_file(path, data, size);
    romset_file_load(path.c_str());
}

} // namespace

const fuzz_target_t fuzz_target = { "romset", 0, FUZZ_RESTORE_SETTINGS | FUZZ_RESTORE_SCRATCH, seeds, one, nullptr };
