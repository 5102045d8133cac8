// The CIA timer unit: its fast paths (steady counting, whole periods, latch 1, idle) must give
// exactly what stepping every cycle through the transition table gives.

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "framework/alarm.h"
#include "framework/snapshot.h"
#include "chips/ciatimer.h"

namespace {

// One cycle as the chip does it, with no shortcuts.
struct RefTimer {
    // Also an index into ciat_transitions, so ciat_init_table must have run before the first step.
    uint16_t state, counter, latch;
    uint32_t clock;

    // Takes one clock step and returns 1 if the timer underflowed in it, else 0. The count uses
    // the old state, while underflow, reload and one-shot stop use the new one, so the order of
    // these blocks must stay. From STEADY with counter 1 at clock 1000 the counter falls to 0, the
    // clock becomes 1001 and the underflow belongs to 1001.
    unsigned int step()
    {
        unsigned int n = 0;
        if (counter != 0 && (state & TS_DEC_NOW)) {
            counter--;
        }
        state = ciat_transitions[state];
        clock++;
        if (counter == 0 && (state & TS_DEC_NOW)) {
            n = 1;
            state |= TS_LOAD_NOW | TS_UNDERFLOW;
        }
        // Serves a forced load and the reload after an underflow, which has just set TS_LOAD_NOW.
        // Clearing TS_DEC_NOW costs one step without a count and makes the period latch + 1: with
        // latch 1 the first step after an underflow restores TS_DEC_NOW and the second counts to
        // 0.
        if (state & TS_LOAD_NOW) {
            counter = latch;
            state &= (uint16_t)~TS_DEC_NOW;
        }
        // The one-shot bit stops the timer only once it has reached a pipe stage; TS_ONE_SHOT
        // alone has no effect in this step.
        if ((state & TS_UNDERFLOW) && (state & (TS_ONE_SHOT_PIPE1 | TS_ONE_SHOT_PIPE2))) {
            state &= (uint16_t)~(TS_RUN | TS_CNT_PIPE);
        }
        return n;
    }
};

class CiatTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ciat_init_table();
        ac = alarm_context_new("Test");
        // The callback does nothing because the tests move the unit with ciat_advance themselves
        // and look at the alarm's pending index and clock.
        alarm = alarm_new(ac, "T", [](CLOCK, void *) {}, nullptr);
    }
    void TearDown() override { alarm_context_destroy(ac); }

    // Builds a unit in an arbitrary state. The three fields are written after ciat_reset so that
    // the reset values do not remain. next_underflow is not worked out for them, so a test must
    // have it computed before reading it. Units share the fixture's one alarm.
    ciat_t unit(uint16_t state, uint16_t counter, uint16_t latch, uint32_t clock)
    {
        ciat_t t;
        ciat_init(&t, clock, alarm);
        ciat_reset(&t, clock);
        t.state = state;
        t.counter = counter;
        t.latch = latch;
        return t;
    }

    alarm_context_t *ac = nullptr;
    alarm_t *alarm = nullptr;
};

const uint16_t STEADY = TS_RUN | TS_CNT_PIPE | TS_PHI2 | TS_DEC_NOW | TS_DEC_PIPE; // 0x0863

TEST_F(CiatTest, TransitionTableRows)
{
    struct {
        uint16_t from, to;
    } rows[] = {
        {0x0000, 0x0000},
        {STEADY, STEADY},                                  // counting stays counting
        {0x0e23, 0x0063},                                  // after an underflow
        {TS_RUN | TS_PHI2, TS_RUN | TS_PHI2 | TS_CNT_PIPE}, // start
        {TS_FORCE_LOAD, TS_LOAD_PIPE},
        {TS_LOAD_PIPE, TS_LOAD_NOW},
        {TS_LOAD_NOW | TS_UNDERFLOW | TS_EXT_STEP, 0x0000}, // pulses last one step
        {TS_RUN | TS_EXT_STEP, TS_RUN | TS_DEC_NOW},
        {TS_EXT_STEP, 0x0000},                             // a pulse without start counts nothing
        {TS_ONE_SHOT, TS_ONE_SHOT | TS_ONE_SHOT_PIPE1},
        {TS_ONE_SHOT_PIPE1, TS_ONE_SHOT_PIPE2},
        {TS_ONE_SHOT_PIPE2, 0x0000},
    };
    for (auto &r : rows) {
        EXPECT_EQ(ciat_transitions[r.from], r.to) << std::hex << r.from;
    }
    // Building again changes nothing.
    uint16_t before = ciat_transitions[0x0e23];
    ciat_init_table();
    EXPECT_EQ(ciat_transitions[0x0e23], before);
}

TEST_F(CiatTest, AdvanceMatchesCycleSteppingForAnyState)
{
    std::mt19937 rng(6526);
    const uint16_t latches[] = {0, 1, 2, 3, 7, 100, 0xffff};

    for (int i = 0; i < 20000; i++) {
        uint16_t state = (uint16_t)(rng() & 0x1fff);
        // A third of the cases start in steady counting, about half of those with the one-shot
        // pipeline full; a third start just after an underflow; the rest keep the random 13-bit
        // state.
        if (i % 3 == 0) {
            state = (uint16_t)(STEADY | (rng() & (TS_EXT_STEP | TS_UNDERFLOW)));
            if (rng() & 1) {
                state |= TS_ONE_SHOT | TS_ONE_SHOT_PIPE1 | TS_ONE_SHOT_PIPE2;
            }
        } else if (i % 3 == 1) {
            state = 0x0e23;
        }
        uint16_t latch = (rng() & 1) ? latches[rng() % 7] : (uint16_t)rng();
        uint16_t counter = (rng() & 1) ? (uint16_t)(rng() % 4) : (uint16_t)rng();
        // Counter and latch 1 right after an underflow lead to a fast path that random values
        // would seldom hit.
        if (state == 0x0e23 && (rng() & 1)) {
            counter = latch = 1;
        }
        // The reference needs a loop pass per cycle, so one case in eight runs up to 99999 cycles
        // and the others at most 39.
        uint32_t span = rng() % ((i % 8) ? 40 : 100000);

        ciat_t t = unit(state, counter, latch, 1000);
        RefTimer ref{state, counter, latch, 1000};

        // Advance in one or two calls; the result must not depend on the split.
        unsigned int n = 0;
        if (rng() & 1) {
            uint32_t part = span ? rng() % span : 0;
            n += ciat_advance(&t, 1000 + part);
        }
        n += ciat_advance(&t, 1000 + span);
        unsigned int ref_n = 0;
        while (ref.clock < 1000 + span) {
            ref_n += ref.step();
        }

        ASSERT_EQ(n, ref_n) << "state " << std::hex << state << " counter " << counter
                            << " latch " << latch << std::dec << " span " << span;
        ASSERT_EQ(t.counter, ref.counter) << std::hex << state;
        ASSERT_EQ(t.state, ref.state) << std::hex << state << " latch " << latch;
        ASSERT_EQ(t.clock, 1000 + span);
    }
}

TEST_F(CiatTest, ForesightMatchesFirstSteppedUnderflow)
{
    std::mt19937 rng(6522);
    for (int i = 0; i < 5000; i++) {
        uint16_t state = (uint16_t)(rng() & 0x1fff);
        uint16_t latch = (uint16_t)(rng() % 50);
        uint16_t counter = (uint16_t)(rng() % 50);
        ciat_t t = unit(state, counter, latch, 500);
        RefTimer ref{state, counter, latch, 500};
        uint32_t expect = CIAT_NEVER;
        // Counter and latch are at most 49, so a first underflow comes well within 200 steps even
        // if a pending load restarts the count. Without one by then, expect stays CIAT_NEVER.
        while (ref.clock < 500 + 200) {
            if (ref.step()) {
                expect = ref.clock;
                break;
            }
        }
        ASSERT_EQ(ciat_foresee(&t), expect) << std::hex << state << std::dec << " counter "
                                            << counter << " latch " << latch;
    }
}

TEST_F(CiatTest, ContinuousTimerUnderflowsEveryLatchPlusOneCycles)
{
    // From a steady state with counter k at clock 0 the underflows are at k, k + L + 1, ...
    const uint32_t span = 1000000;
    for (uint16_t latch : {0, 1, 2, 9, 1000, 0xffff}) {
        ciat_t t = unit(STEADY, 5, latch, 0);
        // One underflow at clock 5, then one per latch + 1 cycles in the remaining span. For latch
        // 9 that is 1 + 999995 / 10 = 100000, for latch 0xffff 1 + 999995 / 65536 = 16.
        unsigned int expect = 1 + (span - 5) / (latch + 1u);
        EXPECT_EQ(ciat_advance(&t, span), expect) << "latch " << latch;

        // The foresight agrees with the period.
        ciat_t u = unit(STEADY, 5, latch, 0);
        // Stops exactly on the first underflow, where the counter has just been reloaded, so the
        // next one is a full period away.
        ciat_advance(&u, 5);
        ciat_next_underflow(&u);
        EXPECT_EQ(u.next_underflow, 5u + latch + 1) << "latch " << latch;
    }
}

TEST_F(CiatTest, OneShotUnderflowsOnceAndStops)
{
    // Both pipe stages are filled beforehand so that the first underflow, at clock 10, already
    // stops the timer.
    const uint16_t one_shot = STEADY | TS_ONE_SHOT | TS_ONE_SHOT_PIPE1 | TS_ONE_SHOT_PIPE2;
    ciat_t t = unit(one_shot, 10, 3, 0);
    EXPECT_EQ(ciat_advance(&t, 1000), 1u);
    EXPECT_FALSE(t.state & TS_RUN);
    EXPECT_EQ(t.counter, 3);     // reloaded from the latch
    EXPECT_EQ(ciat_advance(&t, 100000), 0u);
    ciat_next_underflow(&t);
    EXPECT_EQ(t.next_underflow, CIAT_NEVER);
}

TEST_F(CiatTest, ForceLoadOfStoppedTimerLoadsTwoStepsLater)
{
    ciat_t t = unit(TS_FORCE_LOAD | TS_PHI2, 5, 0x1234, 0);
    // The first step turns TS_FORCE_LOAD into TS_LOAD_PIPE and the second turns that into
    // TS_LOAD_NOW, which copies the latch. At clock 1 the counter therefore still holds 5.
    ciat_advance(&t, 1);
    EXPECT_EQ(t.counter, 5);
    ciat_advance(&t, 2);
    EXPECT_EQ(t.counter, 0x1234);
    EXPECT_EQ(ciat_advance(&t, 50000), 0u);
    EXPECT_EQ(t.counter, 0x1234);
    EXPECT_EQ(t.state, TS_PHI2);
}

TEST_F(CiatTest, ForesightSetsOrUnsetsTheAlarm)
{
    ciat_t t = unit(STEADY, 5, 100, 1000);
    ciat_next_underflow(&t);
    EXPECT_EQ(t.next_underflow, 1005u);
    EXPECT_GE(alarm->pending_idx, 0);
    EXPECT_EQ(alarm_context_next_pending_clk(ac), 1005u);

    t.state = TS_PHI2; // stopped
    // Writing the state directly leaves the alarm at 1005 pending; this call finds that no
    // underflow will come and unsets it.
    ciat_next_underflow(&t);
    EXPECT_EQ(t.next_underflow, CIAT_NEVER);
    EXPECT_EQ(alarm->pending_idx, -1);
}

TEST_F(CiatTest, ClockOverflowKeepsTheDistanceToTheUnderflow)
{
    ciat_t t = unit(STEADY, 500, 100, 0x10000000);
    ciat_next_underflow(&t);
    ciat_prevent_clock_overflow(&t, 0x0f000000);
    EXPECT_EQ(t.clock, 0x01000000u);
    EXPECT_EQ(t.next_underflow, 0x01000000u + 500);

    t.state = 0;
    ciat_next_underflow(&t);
    // CIAT_NEVER is a marker and not a time. If the amount were subtracted from it too, the
    // stopped timer would seem to have an underflow at a real clock.
    ciat_prevent_clock_overflow(&t, 0x100);
    EXPECT_EQ(t.next_underflow, CIAT_NEVER);
}

// Snapshot: write a module with the given bytes and open it for reading.
class CiatSnapshotTest : public CiatTest {
protected:
    std::string path = std::string(::testing::TempDir()) + "ciat_test.ksf";

    // Returns an open snapshot that the caller must close. fill is a plain function pointer, so a
    // lambda passed here cannot capture anything. The checks are EXPECT_NE because ASSERT_NE needs
    // a function that returns void.
    snapshot_t *write_and_open(void (*fill)(snapshot_module_t *), uint8_t major, uint8_t minor)
    {
        snapshot_t *s = snapshot_create(path.c_str(), 1, 0, "C64DTV");
        EXPECT_NE(s, nullptr);
        snapshot_module_t *m = snapshot_module_create(s, "T", major, minor);
        fill(m);
        snapshot_module_close(m);
        snapshot_close(s);
        uint8_t fmaj, fmin;
        s = snapshot_open(path.c_str(), &fmaj, &fmin, "C64DTV");
        EXPECT_NE(s, nullptr);
        return s;
    }
    void TearDown() override
    {
        std::remove(path.c_str());
        CiatTest::TearDown();
    }
};

TEST_F(CiatSnapshotTest, StateFromControlByteOfVersion10)
{
    struct {
        uint8_t control;
        uint16_t state;
    } rows[] = {{0x01, 0x0843}, {0x09, 0x194b}, {0x00, 0x0000}};
    for (auto &r : rows) {
        // 0xdead exposes a state that was not written, which matters for the row that expects 0.
        // The null module shows that at version 1.0 the control byte alone decides.
        uint16_t state = 0xdead;
        ASSERT_EQ(ciat_read_state(nullptr, 0x0100, r.control, &state), 0);
        EXPECT_EQ(state, r.state) << std::hex << (int)r.control;
    }
}

TEST_F(CiatSnapshotTest, StateWordRoundTripAndShortModule)
{
    ciat_t t = unit(0x194b, 7, 9, 100);
    snapshot_t *s = snapshot_create(path.c_str(), 1, 0, "C64DTV");
    ASSERT_NE(s, nullptr);
    snapshot_module_t *m = snapshot_module_create(s, "T", 1, 2);
    ASSERT_EQ(ciat_save(&t, m, 0x0102), 0);
    snapshot_module_close(m);
    m = snapshot_module_create(s, "OLD", 1, 0);
    ASSERT_EQ(ciat_save(&t, m, 0x00ff), 0); // below 1.0: no state word
    snapshot_module_close(m);
    snapshot_close(s);

    uint8_t maj, min;
    s = snapshot_open(path.c_str(), &maj, &min, "C64DTV");
    ASSERT_NE(s, nullptr);
    m = snapshot_module_open(s, "T", &maj, &min);
    ASSERT_NE(m, nullptr);
    ciat_t u = unit(0, 0, 0, 0);
    // The module supplies just the state; clock 200, counter 3 and latch 4 come from the caller.
    // Control byte 0x00 would give state 0, so 0x194b proves that the stored word was used.
    ASSERT_EQ(ciat_load(&u, 200, 3, 4, 0x00, m, 0x0102), 0);
    EXPECT_EQ(u.state, 0x194b);
    EXPECT_EQ(u.counter, 3);
    EXPECT_EQ(u.latch, 4);
    EXPECT_EQ(u.clock, 200u);
    EXPECT_EQ(u.next_underflow, ciat_foresee(&u));

    // Nothing left in the module: the load fails and the unit stays as it was.
    ciat_t before = u;
    EXPECT_EQ(ciat_load(&u, 300, 1, 1, 0x01, m, 0x0102), -1);
    EXPECT_EQ(u.state, before.state);
    EXPECT_EQ(u.counter, before.counter);
    EXPECT_EQ(u.clock, before.clock);
    snapshot_module_close(m);

    m = snapshot_module_open(s, "OLD", &maj, &min);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->size, (uint32_t)SNAPSHOT_MODULE_HEADER_SIZE);
    snapshot_module_close(m);
    snapshot_close(s);
}

TEST_F(CiatSnapshotTest, StateWordOutsideTheTableIsRefused)
{
    snapshot_t *s = write_and_open([](snapshot_module_t *m) { snapshot_module_write_word(m, 0x4000); },
                                   1, 2);
    uint8_t maj, min;
    snapshot_module_t *m = snapshot_module_open(s, "T", &maj, &min);
    ASSERT_NE(m, nullptr);
    ciat_t u = unit(STEADY, 5, 5, 0);
    // The state serves as an index into the transition table, so a word beyond it must be rejected
    // before it is stored.
    EXPECT_EQ(ciat_load(&u, 10, 1, 1, 0, m, 0x0102), -1);
    EXPECT_EQ(u.state, STEADY);
    snapshot_module_close(m);
    snapshot_close(s);
}

} // namespace
