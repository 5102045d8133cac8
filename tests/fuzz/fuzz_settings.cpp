// The configuration file kelp.ini read into the settings. Inputs that name a host path
// (with '/' or '\') are passed over: a setting may name a file the program writes later.
#include "harness.h"

#include <cstring>

#include "framework/resources_file.h"

namespace {

void seeds(void)
{
    const std::string path = fuzz_input_path("seed.ini");
    resources_save(path.c_str());
    // Without the lines that name the harness's folders: an input with a path is passed over.
    std::vector<uint8_t> all;
    std::string line;
    for (uint8_t c : fuzz_read_file(path)) {
        line += static_cast<char>(c);
        if (c == '\n') {
            if (line.find('/') == std::string::npos) {
                all.insert(all.end(), line.begin(), line.end());
            }
            line.clear();
        }
    }
    fuzz_seed("kelp.ini", all);
    // The same section behind another machine's.
    std::string other = "[C128]\nVDCRevision=2\n\n";
    all.insert(all.begin(), other.begin(), other.end());
    fuzz_seed("two-sections.ini", all);
}

void one(const uint8_t *data, size_t size)
{
    if (std::memchr(data, '/', size) != nullptr || std::memchr(data, '\\', size) != nullptr) {
        return;
    }
    const std::string path = fuzz_input_path("kelp.ini");
    fuzz_write_file(path, data, size);
    resources_load(path.c_str());
}

} // namespace

const fuzz_target_t fuzz_target = { "settings", 0, FUZZ_RESTORE_SETTINGS | FUZZ_RESTORE_SCRATCH, seeds, one,
                                    nullptr };
