// Stand-in for the IEEE-488 drive family until it is built: the names of its five DOS ROM
// images and their ROM-set flags are registered and kept; no ROM is loaded.
#include "drive/ieeedrive.h"

#include <cstdint>

#include "framework/cmdline.h"
#include "framework/lib.h"
#include "framework/resources.h"
#include "framework/translate_ids.h"
#include "framework/util.h"

namespace {

constexpr int NUM_ROMS = 5;  // 2031, 2040, 3040, 4040, 1001 (also 8050 and 8250)

char *dos_name[NUM_ROMS];
int romset_dos_name[NUM_ROMS];

#define PARAM(i) reinterpret_cast<void *>(static_cast<intptr_t>(i))

int set_dos_name(const char *name, void *param)
{
    util_string_set(&dos_name[reinterpret_cast<intptr_t>(param)], name != nullptr ? name : "");
    return 0;
}

int set_romset_dos_name(int value, void *param)
{
    romset_dos_name[reinterpret_cast<intptr_t>(param)] = value;
    return 0;
}

const resource_string_t name_resources[] = {
    { "DosName2031", "dos2031", RESOURCE_EVENT_NONE, nullptr, &dos_name[0], set_dos_name, PARAM(0) },
    { "DosName2040", "dos2040", RESOURCE_EVENT_NONE, nullptr, &dos_name[1], set_dos_name, PARAM(1) },
    { "DosName3040", "dos3040", RESOURCE_EVENT_NONE, nullptr, &dos_name[2], set_dos_name, PARAM(2) },
    { "DosName4040", "dos4040", RESOURCE_EVENT_NONE, nullptr, &dos_name[3], set_dos_name, PARAM(3) },
    { "DosName1001", "dos1001", RESOURCE_EVENT_NONE, nullptr, &dos_name[4], set_dos_name, PARAM(4) },
    RESOURCE_STRING_LIST_END
};

const resource_int_t romset_resources[] = {
    { "RomsetDosName2031", 0, RESOURCE_EVENT_NONE, 0, &romset_dos_name[0], set_romset_dos_name, PARAM(0) },
    { "RomsetDosName2040", 0, RESOURCE_EVENT_NONE, 0, &romset_dos_name[1], set_romset_dos_name, PARAM(1) },
    { "RomsetDosName3040", 0, RESOURCE_EVENT_NONE, 0, &romset_dos_name[2], set_romset_dos_name, PARAM(2) },
    { "RomsetDosName4040", 0, RESOURCE_EVENT_NONE, 0, &romset_dos_name[3], set_romset_dos_name, PARAM(3) },
    { "RomsetDosName1001", 0, RESOURCE_EVENT_NONE, 0, &romset_dos_name[4], set_romset_dos_name, PARAM(4) },
    RESOURCE_INT_LIST_END
};

const cmdline_option_t rom_options[] = {
    { "-dos2031", SET_RESOURCE, 1, nullptr, nullptr, "DosName2031", nullptr, IDCLS_P_NAME,
      IDCLS_SPECIFY_NAME_OF_2031_DOS_ROM_IMAGE },
    { "-dos2040", SET_RESOURCE, 1, nullptr, nullptr, "DosName2040", nullptr, IDCLS_P_NAME,
      IDCLS_SPECIFY_NAME_OF_2040_DOS_ROM_IMAGE },
    { "-dos3040", SET_RESOURCE, 1, nullptr, nullptr, "DosName3040", nullptr, IDCLS_P_NAME,
      IDCLS_SPECIFY_NAME_OF_3040_DOS_ROM_IMAGE },
    { "-dos4040", SET_RESOURCE, 1, nullptr, nullptr, "DosName4040", nullptr, IDCLS_P_NAME,
      IDCLS_SPECIFY_NAME_OF_4040_DOS_ROM_IMAGE },
    { "-dos1001", SET_RESOURCE, 1, nullptr, nullptr, "DosName1001", nullptr, IDCLS_P_NAME,
      IDCLS_SPECIFY_NAME_OF_1001_8050_8250_DOS_ROM_IMAGE },
    CMDLINE_LIST_END
};

} // namespace

// The five ROM names, then their ROM-set flags.
int ieeedrive_resources_init(void)
{
    if (resources_register_string(name_resources) < 0) {
        return -1;
    }
    return resources_register_int(romset_resources);
}

void ieeedrive_resources_shutdown(void)
{
    for (char *&name : dos_name) {
        lib_free(name);
        name = nullptr;
    }
}

int ieeedrive_cmdline_options_init(void)
{
    return cmdline_register_options(rom_options);
}
