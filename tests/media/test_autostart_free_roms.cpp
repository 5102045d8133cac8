// Autostart on the running machine with the free replacement ROMs, whose serial routines are
// their own (no KERNAL trap fits them): unit 8 answers on the lines as a line-level device,
// which tells autostart when the load starts and ends as the traps would.
#include <string>
#include <vector>

#include "support/testdata.h"

namespace {

std::vector<std::string> machine_options(void)
{
    const std::filesystem::path roms = testdata_path("open-roms");
    return { "-kernal", (roms / "kernal_generic.rom").string(), "-basic", (roms / "basic_generic.rom").string(),
             "-chargen", (roms / "chargen_openroms.rom").string(), "-iecdevice8" };
}

const char *const booted_text = "READY.";
constexpr bool needs_testdata = true;

} // namespace

#include "autostart_machine_cases.h"
