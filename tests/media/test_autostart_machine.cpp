// Autostart on the running machine with our own test KERNAL (tests/roms/serial_kernal.a),
// whose serial routines the traps serve.
#include "support/machine_harness.h"

namespace {

harness_options_t machine_setup(void)
{
    return {.roms = own_roms("serial_kernal")};
}

const char *const booted_text = "SORREL SERIAL TEST KERNAL";
constexpr bool needs_testdata = false;

} // namespace

#include "autostart_machine_cases.h"
