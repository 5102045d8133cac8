// The output filter's initial state.

#include "sound/engines/cycle/cyclesid_extfilter.h"

cyclesid_extfilter_t::cyclesid_extfilter_t()
{
    set_chip_model(0);
    reset();
}
