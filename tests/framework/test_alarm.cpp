// The alarm scheduler's ordering, limits and time warp, and the clock guard's amounts.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/alarm.h"
#include "framework/clkguard.h"
#include "system/sys.h"
#include "support/logcapture.h"

namespace {

// Firing log shared by the targets of one test; the order of the strings is the order in which the
// callbacks ran.
struct Recorder {
    std::vector<std::string> calls;  // "name@offset"
};

// Callback data for one alarm. The alarm keeps the raw address of its Target, so a Target must not
// move once make() has created it.
struct Target {
    const char *name;
    Recorder *rec;
    alarm_t *alarm = nullptr;
    int calls_left = 1;  // calls before the callback unsets its alarm
};

// The offset is how late the call comes: an alarm set for 100 and dispatched at 305 is logged as
// "@205".
void record_and_unset(CLOCK offset, void *data)
{
    auto *t = static_cast<Target *>(data);
    t->rec->calls.push_back(std::string(t->name) + "@" + std::to_string(offset));
    // An alarm that is not unset or moved stays due and is called again at once, so the dispatch
    // ends only because this count runs out.
    if (--t->calls_left <= 0) {
        alarm_unset(t->alarm);
    }
}

class AlarmTest : public testing::Test {
protected:
    void SetUp() override { ctx = alarm_context_new("MainCPU"); }
    void TearDown() override { alarm_context_destroy(ctx); }

    Target *make(const char *name)
    {
        // Held by pointer, so growth of the vector leaves the address that alarm_new() receives
        // valid.
        targets.push_back(std::make_unique<Target>(Target{name, &rec}));
        Target *t = targets.back().get();
        t->alarm = alarm_new(ctx, name, record_and_unset, t);
        return t;
    }
    void run_until(CLOCK c)
    {
        // The dispatcher gets the address of the member clock, not a copy, so a callback can move
        // the time it works with.
        clk = c;
        alarm_context_dispatch(ctx, &clk);
    }

    alarm_context_t *ctx = nullptr;
    Recorder rec;
    std::vector<std::unique_ptr<Target>> targets;
    CLOCK clk = 0;
};

TEST_F(AlarmTest, EarliestFirstAndEqualClocksInSettingOrder)
{
    Target *a = make("a");
    Target *b = make("b");
    Target *c = make("c");
    // The latest alarm is set first, so passing needs sorting by clock; a and b share 100 and must
    // keep their setting order.
    alarm_set(c->alarm, 300);
    alarm_set(a->alarm, 100);
    alarm_set(b->alarm, 100);
    EXPECT_EQ(ctx->next_pending_alarm_clk, 100u);
    // One cycle before the first alarm nothing may run.
    run_until(99);
    EXPECT_TRUE(rec.calls.empty());
    run_until(305);
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"a@205", "b@205", "c@5"}));
    EXPECT_EQ(ctx->num_pending_alarms, 0u);
    // An empty list is marked by CLOCK_MAX and index -1, so a plain compare with the clock never
    // finds anything due.
    EXPECT_EQ(ctx->next_pending_alarm_clk, CLOCK_MAX);
    EXPECT_EQ(ctx->next_pending_alarm_idx, -1);
}

// After a rescan the highest entry wins among equal clocks; setting a pending alarm to
// the next clock does not take the lead from the alarm that holds it.
TEST_F(AlarmTest, RescanPrefersTheHigherEntryAndEqualClockKeepsTheLeader)
{
    Target *a = make("a");
    Target *b = make("b");
    Target *c = make("c");
    alarm_set(a->alarm, 50);   // entry 0, next
    alarm_set(b->alarm, 100);  // entry 1
    alarm_set(c->alarm, 100);  // entry 2
    alarm_set(a->alarm, 100);  // next moved later: rescan, entry 2 wins
    EXPECT_EQ(ctx->next_pending_alarm_idx, 2);
    // Each unset of the leader causes another rescan: c leaves entries 0 and 1, of which b in
    // entry 1 wins, and a comes last.
    run_until(100);
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"c@0", "b@0", "a@0"}));

    rec.calls.clear();
    alarm_set(a->alarm, 200);  // entry 0, next
    alarm_set(b->alarm, 300);  // entry 1
    alarm_set(b->alarm, 200);  // equal to the next clock: a stays next
    EXPECT_EQ(ctx->next_pending_alarm_idx, 0);
    // The order is now the reverse of the first half, because no rescan took place before a was
    // called.
    run_until(200);
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"a@0", "b@0"}));
}

TEST_F(AlarmTest, UnsetMovesTheLastEntryAndKeepsTheNextOne)
{
    Target *a = make("a");
    Target *b = make("b");
    Target *c = make("c");
    alarm_set(a->alarm, 30);
    alarm_set(b->alarm, 20);
    alarm_set(c->alarm, 10);  // entry 2, next
    // Entries stay packed: c moves from slot 2 to slot 0, so both its own pending_idx and the
    // context's next index have to follow.
    alarm_unset(a->alarm);    // entry 0 gets c, which stays next
    EXPECT_EQ(c->alarm->pending_idx, 0);
    EXPECT_EQ(ctx->next_pending_alarm_idx, 0);
    EXPECT_EQ(a->alarm->pending_idx, -1);
    alarm_unset(a->alarm);  // not pending: nothing
    EXPECT_EQ(ctx->num_pending_alarms, 2u);
    // Removing the leader forces a search of what is left, which finds b at 20.
    alarm_unset(c->alarm);  // the next one: rescan
    EXPECT_EQ(ctx->next_pending_alarm_clk, 20u);
    alarm_unset(b->alarm);
    EXPECT_EQ(ctx->next_pending_alarm_clk, CLOCK_MAX);
    EXPECT_EQ(ctx->next_pending_alarm_idx, -1);
}

// The table is filled with clocks 1000 to 1255. Refused alarms must leave it untouched, even
// though 5 and 6 would have come first.
TEST_F(AlarmTest, At256PendingAlarmsFurtherOnesAreRefusedWithAMessage)
{
    for (int i = 0; i < 256; i++) {
        alarm_set(make("x")->alarm, 1000 + i);
    }
    Target *extra = make("extra");
    log_lines.clear();
    // The hook is swapped in only around the two refused calls, so exactly two messages are
    // expected.
    sys_debug_hook_t old = sys_set_debug_hook(log_capture);
    alarm_set(extra->alarm, 5);
    alarm_set(extra->alarm, 6);
    sys_set_debug_hook(old);
    EXPECT_EQ(extra->alarm->pending_idx, -1);
    EXPECT_EQ(ctx->num_pending_alarms, 256u);
    EXPECT_EQ(ctx->next_pending_alarm_clk, 1000u);
    EXPECT_EQ(log_lines, std::vector<std::string>(2, "***  alarm_set(): Too many alarms set!\n"));
}

TEST_F(AlarmTest, CallbacksRepeatUntilTheyMoveTheirAlarmAndMaySeeTheClockAdvance)
{
    Target *a = make("a");
    a->calls_left = 3;  // left due: called again at once
    alarm_set(a->alarm, 10);
    // The clock stands still at 12 during the three calls, so every one of them reports the same
    // offset, 12 - 10 = 2.
    run_until(12);
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"a@2", "a@2", "a@2"}));

    // A callback that advances the clock (as cycle stealing does) makes the later alarm due.
    struct Stealer {
        alarm_t *alarm;
        CLOCK *clk;
    };
    // Static, so the data pointer kept by the alarm outlives the test body until TearDown destroys
    // the context.
    static Stealer st;
    // Assigned separately from the definition, because a static is initialised once while the
    // fixture's clock is new in each run.
    st = {nullptr, &clk};
    st.alarm = alarm_new(ctx, "steal", [](CLOCK, void *d) {
        auto *s = static_cast<Stealer *>(d);
        *s->clk += 10;
        alarm_unset(s->alarm);
    }, &st);
    Target *b = make("b");
    alarm_set(st.alarm, 20);
    alarm_set(b->alarm, 25);
    // Only the alarm at 20 is due at first. Its callback moves the clock to 30, so the same
    // dispatch must also run b, 30 - 25 = 5 cycles late.
    run_until(20);
    EXPECT_EQ(clk, 30u);
    EXPECT_EQ(rec.calls.back(), "b@5");
}

TEST_F(AlarmTest, TimeWarpMovesEveryPendingClock)
{
    Target *a = make("a");
    Target *b = make("b");
    alarm_set(a->alarm, 5000);
    alarm_set(b->alarm, 7000);
    // Direction 0 leaves the clocks alone whatever the amount; -1 subtracts it and 1 adds it.
    alarm_context_time_warp(ctx, 1000, 0);
    EXPECT_EQ(ctx->next_pending_alarm_clk, 5000u);
    alarm_context_time_warp(ctx, 4000, -1);
    EXPECT_EQ(ctx->next_pending_alarm_clk, 1000u);
    EXPECT_EQ(ctx->pending_alarms[b->alarm->pending_idx].clk, 3000u);
    alarm_context_time_warp(ctx, 10, 1);
    EXPECT_EQ(ctx->next_pending_alarm_clk, 1010u);
    // The pending clocks went 5000, 1000, 1010 for a and 7000, 3000, 3010 for b, so at 3010 a is
    // 2000 late and b exactly on time.
    run_until(3010);
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"a@2000", "b@0"}));
}

TEST_F(AlarmTest, DestroyUnlinksAndUnsets)
{
    Target *a = make("a");
    Target *b = make("b");
    alarm_set(a->alarm, 10);
    // Destroying a pending alarm must take it out of both the pending table and the context's
    // linked list, where b is then alone.
    alarm_destroy(a->alarm);
    alarm_destroy(nullptr);
    EXPECT_EQ(ctx->num_pending_alarms, 0u);
    EXPECT_EQ(ctx->alarms, b->alarm);
    EXPECT_EQ(b->alarm->next, nullptr);
}

// ---- Clock guard ----

struct GuardLog {
    std::vector<std::string> calls;
};

// Two separate callbacks with different labels make the calling order visible in one log.
void guard_first(CLOCK amount, void *data)
{
    static_cast<GuardLog *>(data)->calls.push_back("first " + std::to_string(amount));
}

void guard_second(CLOCK amount, void *data)
{
    static_cast<GuardLog *>(data)->calls.push_back("second " + std::to_string(amount));
}

// The smallest limit accepted is 0x2ffffd. With base 0 the amount is the limit less 0xfffff; with
// another base it is the largest multiple of the base not above that. For 19656 this is 218399 *
// 19656 = 4292850744.
TEST(ClkGuard, LimitsAndOverflowAmounts)
{
    CLOCK clk = 0;
    EXPECT_EQ(clk_guard_new(&clk, 0x2ffffc), nullptr);
    clk_guard_t *small = clk_guard_new(&clk, 0x2ffffd);
    ASSERT_NE(small, nullptr);
    clk_guard_destroy(small);

    clk_guard_t *g = clk_guard_new(&clk, 0xfff00000);
    struct Case {
        CLOCK base;
        CLOCK amount;
    } cases[] = {{0, 0xffe00001u}, {19656, 4292850744u}, {17095, 4292862210u}};
    for (const Case &c : cases) {
        clk_guard_set_clk_base(g, c.base);
        EXPECT_EQ(clk_guard_get_clk_base(g), c.base);
        EXPECT_EQ(clk_guard_overflow_amount(g), c.amount) << c.base;
    }
    clk_guard_destroy(g);
}

TEST(ClkGuard, ActsAtTheLimitAndCallsNewestFirst)
{
    // Starts one below the limit, where the guard must return 0 and leave the clock and callbacks
    // alone.
    CLOCK clk = 0xfff00000u - 1;
    clk_guard_t *g = clk_guard_new(&clk, 0xfff00000u);
    GuardLog log;
    clk_guard_add_callback(g, guard_first, &log);
    clk_guard_add_callback(g, guard_second, &log);
    EXPECT_EQ(clk_guard_prevent_overflow(g), 0u);
    EXPECT_EQ(clk, 0xfff00000u - 1);
    EXPECT_TRUE(log.calls.empty());

    // Past the limit, 0xfff00005 less 0xffe00001 leaves 0x100004, and both callbacks are told the
    // same amount.
    clk = 0xfff00000u + 5;
    EXPECT_EQ(clk_guard_prevent_overflow(g), 0xffe00001u);
    EXPECT_EQ(clk, 0xfffffu + 5);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"second 4292870145", "first 4292870145"}));

    clk_guard_set_clk_base(g, 19656);
    // Exactly at the limit the guard already acts. As the amount is a multiple of the base, the
    // clock's remainder by 19656 cannot change.
    clk = 0xfff00000u;
    EXPECT_EQ(clk_guard_prevent_overflow(g), 4292850744u);
    EXPECT_EQ(clk, 0xfff00000u - 4292850744u);
    EXPECT_EQ(clk % 19656, 0xfff00000u % 19656);  // frame phase kept
    clk_guard_destroy(g);
}

}  // namespace
