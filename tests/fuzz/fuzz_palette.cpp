// A palette file (.kpl) read into palettes of 16 and of 256 colours.
#include "harness.h"

#include <string>

#include "video/palette.h"

namespace {

// Makes palettes with numbered colour names, fills them with computed colours to write the seeds,
// and loads each input into a new palette of either size. The name arrays in make are static and
// are overwritten by the next call, so the callers finish with one palette and free it before they
// make another.
palette_t *make(unsigned int n)
{
    static std::vector<std::string> names;
    static std::vector<const char *> pointers;
    names.clear();
    pointers.clear();
    for (unsigned int i = 0; i < n; i++) {
        names.push_back("Colour" + std::to_string(i));
    }
    // Pointers are taken only once names has stopped growing: a push_back that reallocates moves
    // the strings, and earlier c_str() results would dangle.
    for (const std::string &s : names) {
        pointers.push_back(s.c_str());
    }
    pointers.push_back(nullptr);
    return palette_create(n, pointers.data());
}

void seeds(void)
{
    for (unsigned int n : { 16u, 256u }) {
        palette_t *p = make(n);
        for (unsigned int i = 0; i < n; i++) {
            // The casts wrap modulo 256: entry 100 gets 44, 244 and 188 from 300, 500 and 700.
            palette_set_entry(p, i, static_cast<uint8_t>(i * 3), static_cast<uint8_t>(i * 5), static_cast<uint8_t>(i * 7),
                              static_cast<uint8_t>(i & 15));
        }
        const std::string path = fuzz_input_path("seed.kpl");
        palette_save(path.c_str(), p);
        fuzz_seed("colours-" + std::to_string(n) + ".kpl", fuzz_read_file(path));
        palette_free(p);
    }
}

void one(const uint8_t *data, size_t size)
{
    const std::string path = fuzz_input_path("colours.kpl");
    fuzz_write_file(path, data, size);
    for (unsigned int n : { 16u, 256u }) {
        palette_t *p = make(n);
        palette_load(path.c_str(), p);
        palette_free(p);
    }
}

} // namespace

const fuzz_target_t fuzz_target = { "palette", 0, FUZZ_RESTORE_SCRATCH, seeds, one, nullptr };
