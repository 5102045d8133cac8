// A paddle input of the SID. Nothing is connected: a read always gives 255.
#pragma once

#include <cstdint>

struct cyclesid_pot_t {
    uint8_t read_pot() const { return 0xff; }
};
