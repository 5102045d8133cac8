// Stand-in for the IEC drive family until it is built: the settings and options of units
// 8-11 (idle method, the five 8 KB RAM expansions) and the family's DOS ROM names with their
// ROM-set flags are registered and kept. No ROM is loaded and no drive memory exists, so the
// setters only store (the family loads its ROMs once the drive core runs).
#include "drive/iecdrive.h"

#include <cstdint>

#include "framework/cmdline.h"
#include "framework/lib.h"
#include "framework/resources.h"
#include "framework/translate_ids.h"
#include "framework/util.h"

namespace {

constexpr int NUM_UNITS = 4;
constexpr int NUM_RAM_BLOCKS = 5;  // $2000, $4000, $6000, $8000, $A000
constexpr int NUM_ROMS = 5;        // 1541, 1541-II, 1570, 1571, 1581

int idle_method[NUM_UNITS];
int ram_expansion[NUM_UNITS][NUM_RAM_BLOCKS];
char *dos_name[NUM_ROMS];
int romset_dos_name[NUM_ROMS];

#define PARAM(i) reinterpret_cast<void *>(static_cast<intptr_t>(i))

// 0 no traps, 1 skip cycles, 2 trap idle.
int set_idling_method(int value, void *param)
{
    if (value < 0 || value > 2) {
        return -1;
    }
    idle_method[reinterpret_cast<intptr_t>(param)] = value;
    return 0;
}

// One setter per block; the parameter is the unit index.
template <int Block>
int set_ram(int value, void *param)
{
    ram_expansion[reinterpret_cast<intptr_t>(param)][Block] = value;
    return 0;
}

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

#define UNIT_RESOURCES(n, i)                                                                                   \
    { "Drive" #n "IdleMethod", 2, RESOURCE_EVENT_SHARED, 0, &idle_method[i], set_idling_method, PARAM(i) },    \
    { "Drive" #n "RAM2000", 0, RESOURCE_EVENT_SHARED, 0, &ram_expansion[i][0], set_ram<0>, PARAM(i) },         \
    { "Drive" #n "RAM4000", 0, RESOURCE_EVENT_SHARED, 0, &ram_expansion[i][1], set_ram<1>, PARAM(i) },         \
    { "Drive" #n "RAM6000", 0, RESOURCE_EVENT_SHARED, 0, &ram_expansion[i][2], set_ram<2>, PARAM(i) },         \
    { "Drive" #n "RAM8000", 0, RESOURCE_EVENT_SHARED, 0, &ram_expansion[i][3], set_ram<3>, PARAM(i) },         \
    { "Drive" #n "RAMA000", 0, RESOURCE_EVENT_SHARED, 0, &ram_expansion[i][4], set_ram<4>, PARAM(i) },         \
    RESOURCE_INT_LIST_END

const resource_int_t unit_resources[NUM_UNITS][7] = {
    { UNIT_RESOURCES(8, 0) }, { UNIT_RESOURCES(9, 1) }, { UNIT_RESOURCES(10, 2) }, { UNIT_RESOURCES(11, 3) }
};

const resource_string_t name_resources[] = {
    { "DosName1541", "dos1541", RESOURCE_EVENT_NONE, nullptr, &dos_name[0], set_dos_name, PARAM(0) },
    { "DosName1541ii", "d1541II", RESOURCE_EVENT_NONE, nullptr, &dos_name[1], set_dos_name, PARAM(1) },
    { "DosName1570", "dos1570", RESOURCE_EVENT_NONE, nullptr, &dos_name[2], set_dos_name, PARAM(2) },
    { "DosName1571", "dos1571", RESOURCE_EVENT_NONE, nullptr, &dos_name[3], set_dos_name, PARAM(3) },
    { "DosName1581", "dos1581", RESOURCE_EVENT_NONE, nullptr, &dos_name[4], set_dos_name, PARAM(4) },
    RESOURCE_STRING_LIST_END
};

const resource_int_t romset_resources[] = {
    { "RomsetDosName1541", 0, RESOURCE_EVENT_NONE, 0, &romset_dos_name[0], set_romset_dos_name, PARAM(0) },
    { "RomsetDosName1541ii", 0, RESOURCE_EVENT_NONE, 0, &romset_dos_name[1], set_romset_dos_name, PARAM(1) },
    { "RomsetDosName1570", 0, RESOURCE_EVENT_NONE, 0, &romset_dos_name[2], set_romset_dos_name, PARAM(2) },
    { "RomsetDosName1571", 0, RESOURCE_EVENT_NONE, 0, &romset_dos_name[3], set_romset_dos_name, PARAM(3) },
    { "RomsetDosName1581", 0, RESOURCE_EVENT_NONE, 0, &romset_dos_name[4], set_romset_dos_name, PARAM(4) },
    RESOURCE_INT_LIST_END
};

#define RAM_OPTIONS(n, block, upper, range)                                                                   \
    { "-drive" #n "ram" #block, SET_RESOURCE, 0, nullptr, nullptr, "Drive" #n "RAM" #upper, (resource_value_t)1, \
      0, IDCLS_ENABLE_8KB_RAM_EXPANSION_AT_##range },                                                          \
    { "+drive" #n "ram" #block, SET_RESOURCE, 0, nullptr, nullptr, "Drive" #n "RAM" #upper, (resource_value_t)0, \
      0, IDCLS_DISABLE_8KB_RAM_EXPANSION_AT_##range }

#define UNIT_OPTIONS(n)                                                                                        \
    { "-drive" #n "idle", SET_RESOURCE, 1, nullptr, nullptr, "Drive" #n "IdleMethod", nullptr, IDCLS_P_METHOD, \
      IDCLS_SET_DRIVE_IDLING_METHOD_0_NO_TRAPS_1_SKIP_CYCLES_2_TRAP_IDLE },                                    \
    RAM_OPTIONS(n, 2000, 2000, 2000_3FFF), RAM_OPTIONS(n, 4000, 4000, 4000_5FFF),                              \
    RAM_OPTIONS(n, 6000, 6000, 6000_7FFF), RAM_OPTIONS(n, 8000, 8000, 8000_9FFF),                              \
    RAM_OPTIONS(n, a000, A000, A000_BFFF), CMDLINE_LIST_END

const cmdline_option_t unit_options[NUM_UNITS][12] = {
    { UNIT_OPTIONS(8) }, { UNIT_OPTIONS(9) }, { UNIT_OPTIONS(10) }, { UNIT_OPTIONS(11) }
};

const cmdline_option_t rom_options[] = {
    { "-dos1541", SET_RESOURCE, 1, nullptr, nullptr, "DosName1541", nullptr, IDCLS_P_NAME,
      IDCLS_SPECIFY_NAME_OF_1541_DOS_ROM_IMAGE },
    { "-dos1541II", SET_RESOURCE, 1, nullptr, nullptr, "DosName1541II", nullptr, IDCLS_P_NAME,
      IDCLS_SPECIFY_NAME_OF_1541_II_DOS_ROM_IMAGE },
    { "-dos1570", SET_RESOURCE, 1, nullptr, nullptr, "DosName1570", nullptr, IDCLS_P_NAME,
      IDCLS_SPECIFY_NAME_OF_1570_DOS_ROM_IMAGE },
    { "-dos1571", SET_RESOURCE, 1, nullptr, nullptr, "DosName1571", nullptr, IDCLS_P_NAME,
      IDCLS_SPECIFY_NAME_OF_1571_DOS_ROM_IMAGE },
    { "-dos1581", SET_RESOURCE, 1, nullptr, nullptr, "DosName1581", nullptr, IDCLS_P_NAME,
      IDCLS_SPECIFY_NAME_OF_1581_DOS_ROM_IMAGE },
    CMDLINE_LIST_END
};

} // namespace

// For each unit its six settings, then the five ROM names, then their ROM-set flags.
int iecdrive_resources_init(void)
{
    for (const auto &table : unit_resources) {
        if (resources_register_int(table) < 0) {
            return -1;
        }
    }
    if (resources_register_string(name_resources) < 0) {
        return -1;
    }
    return resources_register_int(romset_resources);
}

void iecdrive_resources_shutdown(void)
{
    for (char *&name : dos_name) {
        lib_free(name);
        name = nullptr;
    }
}

int iecdrive_cmdline_options_init(void)
{
    for (const auto &options : unit_options) {
        if (cmdline_register_options(options) < 0) {
            return -1;
        }
    }
    return cmdline_register_options(rom_options);
}
