// Running the main CPU's alarms for tests.
#include "support/alarmrun.h"

#include "framework/alarm.h"
#include "machine/maincpu.h"

void run_alarms_until(uint32_t target, void (*after_each)(void))
{
    for (;;) {
        CLOCK next = alarm_context_next_pending_clk(maincpu_alarm_context);
        // An alarm due exactly at target still runs.
        if (next > target) {
            break;
        }
        // An overdue alarm leaves the clock alone: with the clock at 100 and an alarm due at 90,
        // it is dispatched at 100.
        if (next > maincpu_clk) {
            maincpu_clk = next;
        }
        alarm_context_dispatch(maincpu_alarm_context, &maincpu_clk);
        if (after_each != nullptr) {
            after_each();
        }
    }
    maincpu_clk = target;
}
