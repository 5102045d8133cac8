// A TAP tape image: attached as unit 1, listed for the file selector's preview, and its
// first file read as the file-system device reads a tape among the host's files.
#include "harness.h"

#include "support/tapeimage.h"

namespace {

void seeds(void)
{
    std::vector<uint8_t> program = { 0x01, 0x08 };
    for (int i = 0; i < 300; i++) {
        program.push_back(static_cast<uint8_t>(i * 13));
    }
    tap_writer cbm;
    cbm.cbm_program("FUZZ", 0x0801, program);
    cbm.cbm_seq("DATA", std::vector<uint8_t>(100, 0x41));
    fuzz_seed("kernal.tap", cbm.image());
    tap_writer turbo(2);
    turbo.turbo_file("TURBO", 0x1000, 0x10ff, std::vector<uint8_t>(256, 0x5a));
    fuzz_seed("turbo-v2.tap", turbo.image());
}

void one(const uint8_t *data, size_t size)
{
    fuzz_tape(data, size, "tape.tap");
}

} // namespace

const fuzz_target_t fuzz_target = { "tape_tap", 0, FUZZ_RESTORE_SCRATCH, seeds, one, nullptr };
