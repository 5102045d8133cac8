// Stand-in for the drive expansions until they are built: each unit's parallel cable type
// and Professional DOS switch, and the Professional DOS ROM's name, are registered and kept.
// No drive memory exists to map them into and the ROM is not read yet.
#include "drive/driveexp.h"

#include <cstdint>

#include "framework/cmdline.h"
#include "framework/lib.h"
#include "framework/resources.h"
#include "framework/translate_ids.h"
#include "framework/util.h"

namespace {

constexpr int NUM_UNITS = 4;

int parallel_cable[NUM_UNITS];  // 0 none, 1 standard, 2 Dolphin DOS 3
int profdos_enabled[NUM_UNITS];
char *profdos_name;

#define PARAM(i) reinterpret_cast<void *>(static_cast<intptr_t>(i))

int set_parallel_cable(int value, void *param)
{
    if (value < 0 || value > 2) {
        return -1;
    }
    parallel_cable[reinterpret_cast<intptr_t>(param)] = value;
    return 0;
}

int set_profdos(int value, void *param)
{
    profdos_enabled[reinterpret_cast<intptr_t>(param)] = value;
    return 0;
}

int set_profdos_name(const char *name, void *)
{
    util_string_set(&profdos_name, name != nullptr ? name : "");
    return 0;
}

#define UNIT_RESOURCES(n, i)                                                                                      \
    { "Drive" #n "ParallelCable", 0, RESOURCE_EVENT_SHARED, 0, &parallel_cable[i], set_parallel_cable, PARAM(i) }, \
    { "Drive" #n "ProfDOS", 0, RESOURCE_EVENT_SHARED, 0, &profdos_enabled[i], set_profdos, PARAM(i) },             \
    RESOURCE_INT_LIST_END

const resource_int_t unit_resources[NUM_UNITS][3] = {
    { UNIT_RESOURCES(8, 0) }, { UNIT_RESOURCES(9, 1) }, { UNIT_RESOURCES(10, 2) }, { UNIT_RESOURCES(11, 3) }
};

const resource_string_t name_resources[] = {
    { "DriveProfDOS1571Name", "", RESOURCE_EVENT_NONE, nullptr, &profdos_name, set_profdos_name, nullptr },
    RESOURCE_STRING_LIST_END
};

#define UNIT_OPTIONS(n)                                                                                       \
    { "-parallel" #n, SET_RESOURCE, 1, nullptr, nullptr, "Drive" #n "ParallelCable", nullptr, IDCLS_P_TYPE,    \
      IDCLS_SET_PARALLEL_CABLE_TYPE_0_NONE_1_STANDARD_2_DOLPHIN_DOS_3 },                                      \
    { "-drive" #n "profdos", SET_RESOURCE, 0, nullptr, nullptr, "Drive" #n "ProfDOS", (resource_value_t)1, 0, \
      IDCLS_ENABLE_PROFESSIONAL_DOS },                                                                         \
    { "+drive" #n "profdos", SET_RESOURCE, 0, nullptr, nullptr, "Drive" #n "ProfDOS", (resource_value_t)0, 0, \
      IDCLS_DISABLE_PROFESSIONAL_DOS },                                                                        \
    CMDLINE_LIST_END

const cmdline_option_t unit_options[NUM_UNITS][4] = {
    { UNIT_OPTIONS(8) }, { UNIT_OPTIONS(9) }, { UNIT_OPTIONS(10) }, { UNIT_OPTIONS(11) }
};

const cmdline_option_t rom_options[] = {
    { "-profdos1571", SET_RESOURCE, 1, nullptr, nullptr, "DriveProfDOS1571Name", nullptr, IDCLS_P_NAME,
      IDCLS_SPECIFY_NAME_OF_PROFESSIONAL_DOS_1571_ROM_IMAGE },
    CMDLINE_LIST_END
};

} // namespace

// For each unit its two settings, then the ROM name.
int driveexp_resources_init(void)
{
    for (const auto &table : unit_resources) {
        if (resources_register_int(table) < 0) {
            return -1;
        }
    }
    return resources_register_string(name_resources);
}

void driveexp_resources_shutdown(void)
{
    lib_free(profdos_name);
    profdos_name = nullptr;
}

int driveexp_cmdline_options_init(void)
{
    for (const auto &options : unit_options) {
        if (cmdline_register_options(options) < 0) {
            return -1;
        }
    }
    return cmdline_register_options(rom_options);
}
