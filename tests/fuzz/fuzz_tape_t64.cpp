// A T64 tape archive: attached as unit 1, listed for the file selector's preview, and its
// first file read as the file-system device reads a tape among the host's files.
#include "harness.h"

#include "support/tapeimage.h"

namespace {

void seeds(void)
{
    t64_entry first;
    first.name = "FIRST";
    first.data = counting_bytes(300);
    first.end = static_cast<uint16_t>(first.start + first.data.size());
    t64_entry second;
    second.name = "SECOND";
    second.start = 0xc000;
    second.data = counting_bytes(40, 7);
    second.end = static_cast<uint16_t>(second.start + second.data.size());
    fuzz_seed("two.t64", t64_image({ first, second }));
    fuzz_seed("roomy.t64", t64_image({ first }, "ROOMY", "C64S tape file", 30));
}

void one(const uint8_t *data, size_t size)
{
    fuzz_tape(data, size, "tape.t64");
}

} // namespace

const fuzz_target_t fuzz_target = { "tape_t64", 0, FUZZ_RESTORE_SCRATCH, seeds, one, nullptr };
