// Autostart on the running machine with the free replacement ROMs, whose serial routines are
// their own (no KERNAL trap fits them): unit 8 answers on the lines as a line-level device,
// which tells autostart when the load starts and ends as the traps would.
#include "support/machine_harness.h"
#include "support/testdata.h"

namespace {

harness_options_t machine_setup(void)
{
    return {.roms = free_roms(), .extra = {"-iecdevice8"}};
}

const char *const booted_text = "READY.";
constexpr bool needs_testdata = true;

} // namespace

#include "autostart_machine_cases.h"
