// Stand-in for the SID front end until it is built: the engine and chip settings and their
// options are registered and stored; no engine exists behind them.
#include "sound/sid.h"

#include "framework/cmdline.h"
#include "framework/resources.h"
#include "framework/translate_ids.h"

namespace {

// Keeps the SID settings in variables of this file and describes them in two tables, one for the
// resource system and one for the command line. The options name resources rather than variables,
// so a value from either side passes the same setter, which refuses, limits or simply stores it.
int sid_engine = 1;
int sid_cycle_sampling = 0;
int sid_cycle_passband = 90;
int sid_cycle_gain = 97;
int sid_model = 4;
int sid_filters = 1;
int sid_hardsid_main = 0;
int sid_hardsid_right = 1;

// Refuses a value outside 0 to 3 with -1 and keeps the old engine, where the passband and gain
// setters limit the value instead.
int set_engine(int value, void *)
{
    if (value < 0 || value > 3) {
        return -1;
    }
    sid_engine = value;
    return 0;
}

// Serves five resources: param is the address of the variable to write, so a table row must give
// the same variable as its value and as its last field.
int set_int(int value, void *param)
{
    *static_cast<int *>(param) = value;
    return 0;
}

int set_passband(int value, void *)
{
    // Out-of-range values still succeed: 95 is stored as 90, and -5 as 0.
    sid_cycle_passband = value < 0 ? 0 : value > 90 ? 90 : value;
    return 0;
}

int set_gain(int value, void *)
{
    // Held within 90 to 100, so 85 is stored as 90.
    sid_cycle_gain = value < 90 ? 90 : value > 100 ? 100 : value;
    return 0;
}

// The defaults here repeat the variables' initial values above; change them together.
const resource_int_t resources_int[] = {
    { "SidEngine", 1, RESOURCE_EVENT_STRICT, 1, &sid_engine, set_engine, nullptr },
    { "SidCycleSampling", 0, RESOURCE_EVENT_NONE, 0, &sid_cycle_sampling, set_int, &sid_cycle_sampling },
    { "SidCyclePassband", 90, RESOURCE_EVENT_NONE, 0, &sid_cycle_passband, set_passband, nullptr },
    { "SidCycleGain", 97, RESOURCE_EVENT_NONE, 0, &sid_cycle_gain, set_gain, nullptr },
    { "SidFilters", 1, RESOURCE_EVENT_SHARED, 0, &sid_filters, set_int, &sid_filters },
    { "SidModel", 4, RESOURCE_EVENT_SHARED, 0, &sid_model, set_int, &sid_model },
    // The hardware SID devices of the left and right chip; there are no drivers to tell.
    { "SidHardSIDMain", 0, RESOURCE_EVENT_STRICT, 0, &sid_hardsid_main, set_int, &sid_hardsid_main },
    { "SidHardSIDRight", 1, RESOURCE_EVENT_NONE, 0, &sid_hardsid_right, set_int, &sid_hardsid_right },
    RESOURCE_INT_LIST_END
};

// The two filter switches carry their value in the row, 1 for the minus form and 0 for the plus
// form; the other options take it from an argument.
const cmdline_option_t cmdline_options[] = {
    { "-sidengine", SET_RESOURCE, 1, nullptr, nullptr, "SidEngine", nullptr, IDCLS_P_ENGINE,
      IDCLS_SPECIFY_SID_ENGINE_0_FAST_SID_1_CYCLE_SID_2_CATWEASEL_3_HARDSID },
    { "-cyclesamp", SET_RESOURCE, 1, nullptr, nullptr, "SidCycleSampling", nullptr, IDCLS_P_METHOD,
      IDCLS_CYCLE_SID_SAMPLING_METHOD_0_FAST_1_INTERPOLATING_2_RESAMPLING_3_FA },
    { "-cyclepass", SET_RESOURCE, 1, nullptr, nullptr, "SidCyclePassband", nullptr, IDCLS_P_PERCENT,
      IDCLS_CYCLE_SID_RESAMPLING_PASSBAND_IN_PERCENTAGE_OF_TOTAL_BANDWIDTH_0_9 },
    { "-cyclegain", SET_RESOURCE, 1, nullptr, nullptr, "SidCycleGain", nullptr, IDCLS_P_PERCENT,
      IDCLS_CYCLE_SID_GAIN_IN_PERCENT_90_100 },
    { "-sidmodel", SET_RESOURCE, 1, nullptr, nullptr, "SidModel", nullptr, IDCLS_P_MODEL,
      IDCLS_SPECIFY_SID_MODEL_0_6581_1_8580_2_8580_DIGI_BOOST_3_6581R4_UNIMPLE },
    { "-sidfilters", SET_RESOURCE, 0, nullptr, nullptr, "SidFilters", (resource_value_t)1, 0,
      IDCLS_EMULATE_SID_FILTERS },
    { "+sidfilters", SET_RESOURCE, 0, nullptr, nullptr, "SidFilters", (resource_value_t)0, 0,
      IDCLS_DO_NOT_EMULATE_SID_FILTERS },
    CMDLINE_LIST_END
};

} // namespace

int sid_resources_init(void)
{
    return resources_register_int(resources_int);
}

int sid_cmdline_options_init(void)
{
    return cmdline_register_options(cmdline_options);
}

void sid_reset(void)
{
}

void sid_set_machine_parameter(unsigned int)
{
}
