// Autostart on the running machine with our own test KERNAL (tests/roms/serial_kernal.a),
// whose serial routines the traps serve.
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::string rom(const std::string &name)
{
    return (std::filesystem::path(SORREL_BUILD_DIR) / "roms" / (name + ".bin")).string();
}

std::vector<std::string> machine_options(void)
{
    return { "-kernal", rom("serial_kernal"), "-basic", rom("firstlight_basic"), "-chargen", rom("firstlight_chargen") };
}

const char *const booted_text = "SORREL SERIAL TEST KERNAL";
constexpr bool needs_testdata = false;

} // namespace

#include "autostart_machine_cases.h"
