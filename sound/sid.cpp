// Stand-in for the SID front end until it is built: the engine and chip settings are
// registered and stored; no engine exists behind them.
#include "sound/sid.h"

#include "framework/resources.h"

namespace {

int sid_engine = 1;
int sid_model = 4;
int sid_filters = 1;

int set_engine(int value, void *)
{
    if (value < 0 || value > 3) {
        return -1;
    }
    sid_engine = value;
    return 0;
}

int set_int(int value, void *param)
{
    *static_cast<int *>(param) = value;
    return 0;
}

const resource_int_t resources_int[] = {
    { "SidEngine", 1, RESOURCE_EVENT_STRICT, 1, &sid_engine, set_engine, nullptr },
    { "SidFilters", 1, RESOURCE_EVENT_SHARED, 0, &sid_filters, set_int, &sid_filters },
    { "SidModel", 4, RESOURCE_EVENT_SHARED, 0, &sid_model, set_int, &sid_model },
    RESOURCE_INT_LIST_END
};

} // namespace

int sid_resources_init(void)
{
    return resources_register_int(resources_int);
}

int sid_cmdline_options_init(void)
{
    return 0;
}

void sid_reset(void)
{
}

void sid_set_machine_parameter(unsigned int)
{
}
