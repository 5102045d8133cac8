// Time for tests without a CPU: the main CPU's clock moved forward through its alarm
// context, every alarm called at the clock it is due (at once when it is overdue).
#pragma once

#include <cstdint>

// Moves maincpu_clk to target; after_each (if given) runs after every alarm call.
void run_alarms_until(uint32_t target, void (*after_each)(void) = nullptr);
