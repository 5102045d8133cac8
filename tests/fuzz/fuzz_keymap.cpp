// A key-map file (.kkm) read into the keyboard's map; the map in use is loaded again after.
#include "harness.h"

#include "machine/keyboard.h"

namespace {

void seeds(void)
{
    const std::string path = fuzz_input_path("seed.kkm");
    keyboard_keymap_dump(path.c_str());
    fuzz_seed("dumped.kkm", fuzz_read_file(path));
}

void one(const uint8_t *data, size_t size)
{
    const std::string path = fuzz_input_path("keys.kkm");
    fuzz_write_file(path, data, size);
    keyboard_parse_keymap(path.c_str());
    keyboard_keymap_load(keyboard_keymap_index, nullptr);
}

} // namespace

const fuzz_target_t fuzz_target = { "keymap", 0, FUZZ_RESTORE_SCRATCH, seeds, one, nullptr };
