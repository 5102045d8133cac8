// One interval timer of the CIA 6526, advanced on demand through a shared state-transition
// table; see ciatimer.h.

#include "chips/ciatimer.h"

#include "framework/snapshot.h"

// Turns a packed state word, counter and latch into underflow counts and a predicted next
// underflow. Each step looks up the next state in the table, then applies what the table cannot
// express because it depends on the counter: underflow, reload and one-shot stop. ciat_init_table
// must run before the first step, and ciat_reset or ciat_restore must supply the state, which
// ciat_init leaves alone. ciat_advance does not move the alarm, so ciat_next_underflow has to
// follow when the prediction is out of date.
uint16_t ciat_transitions[CIAT_TABLE_SIZE];

static bool ciat_table_built = false;

static const uint16_t TS_ONE_SHOT_ALL = TS_ONE_SHOT | TS_ONE_SHOT_PIPE1 | TS_ONE_SHOT_PIPE2;

static uint16_t ciat_transition_of(unsigned int s)
{
    // Only these three levels persist; every other bit must be produced again in each step, so
    // pulses such as TS_EXT_STEP vanish after one.
    unsigned int n = s & (TS_RUN | TS_ONE_SHOT | TS_PHI2);

    // Starting from 0x0021, the state goes to 0x0023, then 0x0063, so the first decrement falls in
    // the third step. An external pulse skips the first stage.
    if ((s & TS_RUN) && (s & TS_PHI2)) {
        n |= TS_CNT_PIPE;
    }
    if ((s & TS_CNT_PIPE) || ((s & TS_EXT_STEP) && (s & TS_RUN))) {
        n |= TS_DEC_NOW;
    }
    if (s & TS_DEC_NOW) {
        n |= TS_DEC_PIPE;
    }
    if (s & TS_FORCE_LOAD) {
        n |= TS_LOAD_PIPE;
    }
    if (s & TS_LOAD_PIPE) {
        n |= TS_LOAD_NOW;
    }
    if (s & TS_ONE_SHOT) {
        n |= TS_ONE_SHOT_PIPE1;
    }
    if (s & TS_ONE_SHOT_PIPE1) {
        n |= TS_ONE_SHOT_PIPE2;
    }
    return (uint16_t)n;
}

void ciat_init_table(void)
{
    if (ciat_table_built) {
        return;
    }
    for (unsigned int s = 0; s < CIAT_TABLE_SIZE; s++) {
        ciat_transitions[s] = ciat_transition_of(s);
    }
    ciat_table_built = true;
}

static inline bool ciat_settled(uint16_t s)
{
    // A mix of set and clear bits means a one-shot change is still travelling, and jumping ahead
    // would lose the cycle at which it takes effect.
    uint16_t os = s & TS_ONE_SHOT_ALL;
    return os == 0 || os == TS_ONE_SHOT_ALL;
}

// Counting clock cycles with nothing else in the pipelines. A counter of 0 is left to the
// single steps, which underflow one cycle later, as the chip does.
static inline bool ciat_steady(uint16_t s, uint16_t counter)
{
    // The mask demands run, clock input and a full count pipeline, with all three load bits clear;
    // the underflow pulse and external step are ignored.
    return counter != 0 && (s & 0x0af3) == 0x0863 && ciat_settled(s);
}

// Cannot count without further input (load bits not considered).
static inline bool ciat_cannot_count(uint16_t s)
{
    if (s & (TS_CNT_PIPE | TS_DEC_NOW | TS_DEC_PIPE)) {
        return false;
    }
    if ((s & TS_RUN) && (s & (TS_EXT_STEP | TS_PHI2))) {
        return false;
    }
    return ciat_settled(s);
}

static inline bool ciat_idle(uint16_t s)
{
    return !(s & (TS_FORCE_LOAD | TS_LOAD_PIPE | TS_LOAD_NOW)) && ciat_cannot_count(s);
}

// The load and stop rules that follow every step.
static inline void ciat_load_and_stop(uint16_t &s, uint16_t &counter, uint16_t latch)
{
    if (s & TS_LOAD_NOW) {
        counter = latch;
        // The reload cycle takes no decrement, which makes the period latch + 1.
        s &= (uint16_t)~TS_DEC_NOW;
    }
    // Testing both delayed bits means an underflow one step after the one-shot bit is cleared
    // still stops the timer.
    if ((s & TS_UNDERFLOW) && (s & (TS_ONE_SHOT_PIPE1 | TS_ONE_SHOT_PIPE2))) {
        s &= (uint16_t)~(TS_RUN | TS_CNT_PIPE);
    }
}

void ciat_init(ciat_t *t, uint32_t clock, alarm_t *alarm)
{
    t->clock = clock;
    t->latch = 0xffff;
    t->counter = 0xffff;
    t->next_underflow = CIAT_NEVER;
    t->alarm = alarm;
}

void ciat_reset(ciat_t *t, uint32_t clock)
{
    t->state = 0;
    t->latch = 0xffff;
    t->counter = 0xffff;
    t->next_underflow = CIAT_NEVER;
    t->clock = clock;
    if (t->alarm) {
        alarm_unset(t->alarm);
    }
}

unsigned int ciat_advance(ciat_t *t, uint32_t c)
{
    unsigned int n = 0;
    uint16_t s = t->state;
    uint16_t counter = t->counter;
    const uint16_t latch = t->latch;
    uint32_t clock = t->clock;

    while (clock < c) {
        if (ciat_steady(s, counter)) {
            // At least one cycle passes, which drops the one-step pulses.
            s = ciat_transitions[s];
            uint32_t left = c - clock;
            if (counter > left) {
                counter = (uint16_t)(counter - left);
                clock = c;
                break;
            }
            clock += counter;
            counter = 0;
            // Only a continuous timer can skip whole periods. With counter 3, latch 9 and 25
            // cycles to go, the first underflow leaves 22, two periods of 10 are skipped, and n
            // grows by 3 with 2 cycles left to step.
            if (!(s & (TS_ONE_SHOT | TS_ONE_SHOT_PIPE1))) {
                uint32_t period = (uint32_t)latch + 1;
                uint32_t m = (c - clock) / period;
                n += m;
                clock += m * period;
                if (latch == 0 && m > 0) {
                    // Underflowing every cycle, the decrement pipeline never fills.
                    s &= (uint16_t)~TS_DEC_PIPE;
                }
            }
            n++;
            s |= TS_LOAD_NOW | TS_UNDERFLOW;
            ciat_load_and_stop(s, counter, latch);
            continue;
        }
        if (ciat_idle(s)) {
            // Stepping an idle state only drops the one-step pulses.
            s = ciat_transitions[s];
            clock = c;
            break;
        }
        // With latch 1 the timer underflows every second cycle and never reaches the steady state.
        // This is its state just after an underflow, so an even number of cycles returns to it; 7
        // cycles give 3 underflows and one single step.
        if (s == 0x0e23 && counter == 1 && latch == 1) {
            uint32_t d = (c - clock) & ~1u;
            if (d != 0) {
                clock += d;
                n += d / 2;
            } else {
                s = ciat_transitions[s];
                clock++;
            }
            ciat_load_and_stop(s, counter, latch);
            continue;
        }
        if (counter != 0 && (s & TS_DEC_NOW)) {
            counter--;
        }
        s = ciat_transitions[s];
        clock++;
        // Reaching 0 is not enough: if counting was halted meanwhile, the counter rests at 0
        // without an underflow.
        if (counter == 0 && (s & TS_DEC_NOW)) {
            n++;
            s |= TS_LOAD_NOW | TS_UNDERFLOW;
        }
        ciat_load_and_stop(s, counter, latch);
    }

    // A clock at or before the unit's own changes nothing and returns 0.
    if (clock > t->clock) {
        t->state = s;
        t->counter = counter;
        t->clock = clock;
    }
    return n;
}

uint32_t ciat_foresee(const ciat_t *t)
{
    uint16_t s = t->state;
    uint16_t counter = t->counter;
    uint32_t clock = t->clock;

    for (;;) {
        if (ciat_steady(s, counter)) {
            return clock + counter;
        }
        // A load still in the pipeline cannot cause an underflow by itself, so it does not keep
        // the search going.
        if (ciat_cannot_count(s)) {
            return CIAT_NEVER;
        }
        if (counter != 0 && (s & TS_DEC_NOW)) {
            counter--;
        }
        s = ciat_transitions[s];
        clock++;
        if (counter == 0 && (s & TS_DEC_NOW)) {
            return clock;
        }
        ciat_load_and_stop(s, counter, t->latch);
    }
}

void ciat_next_underflow(ciat_t *t)
{
    t->next_underflow = ciat_foresee(t);
    if (t->next_underflow == CIAT_NEVER) {
        alarm_unset(t->alarm);
    } else {
        alarm_set(t->alarm, t->next_underflow);
    }
}

void ciat_prevent_clock_overflow(ciat_t *t, uint32_t amount)
{
    t->clock -= amount;
    // CIAT_NEVER is a marker, not a clock, and must survive the shift unchanged.
    if (t->next_underflow != CIAT_NEVER) {
        t->next_underflow -= amount;
    }
}

int ciat_save(const ciat_t *t, snapshot_module_t *m, int version_code)
{
    if (version_code > 0xff) {
        return snapshot_module_write_word(m, t->state);
    }
    return 0;
}

int ciat_read_state(snapshot_module_t *m, int version_code, uint8_t control, uint16_t *state)
{
    uint16_t s;

    if (version_code > 0x100) {
        // The word indexes the transition table, so a value beyond its end is refused as well as a
        // failed read.
        if (snapshot_module_read_word(m, &s) < 0 || s >= CIAT_TABLE_SIZE) {
            return -1;
        }
    } else {
        s = control;
        if (control & 0x01) {
            // Fills the count pipeline as if the timer had long been running; 0x1100 does the same
            // for one-shot. Control 0x09 thus gives 0x194b.
            s |= 0x0842;
        }
        if (control & 0x08) {
            s |= 0x1100;
        }
    }
    *state = s;
    return 0;
}

void ciat_restore(ciat_t *t, uint32_t clock, uint16_t counter, uint16_t latch, uint16_t state)
{
    t->clock = clock;
    t->counter = counter;
    t->latch = latch;
    t->state = state;
    ciat_next_underflow(t);
}

int ciat_load(ciat_t *t, uint32_t clock, uint16_t counter, uint16_t latch, uint8_t control,
              snapshot_module_t *m, int version_code)
{
    uint16_t state;

    if (ciat_read_state(m, version_code, control, &state) < 0) {
        return -1;
    }
    ciat_restore(t, clock, counter, latch, state);
    return 0;
}
