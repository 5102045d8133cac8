// The CIA 6526 core through a fake owner: timer cycles, interrupt acknowledge timing, TOD,
// serial port, read-modify-write double writes, clock overflow and the snapshot module.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "chip_fake_cpu.h"
#include "framework/lib.h"
#include "chips/ciacore.h"

namespace {

struct Event {
    CLOCK clk;
    int value;
    bool operator==(const Event &o) const { return clk == o.clk && value == o.value; }
};

// The owner: fills the hook record and records what the chip does.
struct CiaOwner {
    FakeCpu cpu;
    cia_context_t *cia;
    std::vector<Event> lines;      // set_int_line calls
    std::vector<Event> pa_stores;  // port_a_store (clock, value)
    std::vector<Event> pb_stores;
    std::vector<Event> sdr_out;    // sdr_shifted_out (clock, byte)
    std::vector<Event> undumps;    // port undumps (port 0/1 in clk, value)
    std::vector<int> restores;     // restore_int_line values
    uint8_t pa_in = 0xff, pb_in = 0xff;
    int icr_hooks = 0, pc_pulses = 0;

    static CiaOwner *of(cia_context_t *c) { return static_cast<CiaOwner *>(c->context); }

    static const cia_hooks_t hooks;

    explicit CiaOwner(int kind = CIA_INT_IRQ, CLOCK start = 1000, CLOCK guard_limit = 0xfff00000u)
        : cpu(start, guard_limit)
    {
        cia = static_cast<cia_context_t *>(lib_calloc(1, sizeof(cia_context_t)));
        cia->myname = lib_strdup("CIA1");
        cia->clk_ptr = &cpu.clk;
        cia->rmw_flag = &cpu.rmw;
        cia->irq_kind = kind;
        cia->tod_ticks = 100000;
        cia->context = this;
        cia->hooks = hooks;
        ciacore_setup_context(cia);
        ciacore_init(cia, cpu.ac, cpu.is, cpu.guard);
        ciacore_reset(cia);
        lines.clear();
    }
    ~CiaOwner() { ciacore_shutdown(cia); }

    // A store whose write cycle is clock s (the CPU clock is s + 1 when it arrives).
    void store_at(CLOCK s, int reg, uint8_t v)
    {
        cpu.run_to(s + 1);
        ciacore_store(cia, (uint16_t)reg, v);
    }
    uint8_t read_at(CLOCK t, int reg)
    {
        cpu.run_to(t);
        return ciacore_read(cia, (uint16_t)reg);
    }
    uint16_t timer_a_at(CLOCK t)
    {
        cpu.run_to(t);
        return (uint16_t)(ciacore_peek(cia, CIA_TAL) | (ciacore_peek(cia, CIA_TAH) << 8));
    }
    // Clocks from which the line was asserted.
    std::vector<CLOCK> asserts() const
    {
        std::vector<CLOCK> v;
        for (auto &e : lines) {
            if (e.value != 0) {
                v.push_back(e.clk);
            }
        }
        return v;
    }
    // Timer A with latch and counter L, stopped; then CRA at store clock s.
    void start_timer_a(uint16_t latch, CLOCK s, uint8_t cra)
    {
        store_at(s - 3, CIA_TAL, (uint8_t)(latch & 0xff));
        store_at(s - 2, CIA_TAH, (uint8_t)(latch >> 8));
        store_at(s, CIA_CRA, cra);
    }
};

const cia_hooks_t CiaOwner::hooks = {
    .port_a_undump = [](cia_context_t *c, CLOCK, uint8_t v) { of(c)->undumps.push_back({0, v}); },
    .port_b_undump = [](cia_context_t *c, CLOCK, uint8_t v) { of(c)->undumps.push_back({1, v}); },
    .port_a_store = [](cia_context_t *c, CLOCK t, uint8_t v) { of(c)->pa_stores.push_back({t, v}); },
    .port_b_store = [](cia_context_t *c, CLOCK t, uint8_t v) { of(c)->pb_stores.push_back({t, v}); },
    .sdr_shifted_out = [](cia_context_t *c, uint8_t b) { of(c)->sdr_out.push_back({*c->clk_ptr, b}); },
    .port_a_read = [](cia_context_t *c) { return of(c)->pa_in; },
    .port_b_read = [](cia_context_t *c) { return of(c)->pb_in; },
    .icr_read_hook = [](cia_context_t *c) { of(c)->icr_hooks++; },
    .sdr_read_hook = ciacore_hook_nothing,
    .set_int_line = [](cia_context_t *c, int v, CLOCK t) { of(c)->lines.push_back({t, v}); },
    .restore_int_line = [](cia_context_t *c, int v) { of(c)->restores.push_back(v); },
    .reset_hook = ciacore_hook_nothing,
    .pc_pulse = [](cia_context_t *c, CLOCK) { of(c)->pc_pulses++; },
    .pre_store_hook = nullptr,
    .pre_read_hook = nullptr,
    .pre_peek_hook = nullptr,
};

TEST(CiaTimer, StartedTimerCountsDownAndUnderflowsEveryLatchPlusOne)
{
    CiaOwner o;
    const CLOCK s = 2000;
    const uint16_t L = 9;
    o.store_at(s - 5, CIA_ICR, 0x81);
    o.start_timer_a(L, s, 0x01);

    // Two cycles of start-up delay, then one count per cycle; underflow at s + L + 2.
    EXPECT_EQ(o.timer_a_at(s + 1), L);
    EXPECT_EQ(o.timer_a_at(s + 2), L);
    EXPECT_EQ(o.timer_a_at(s + 3), L - 1);
    EXPECT_EQ(o.timer_a_at(s + L + 1), 1);

    // The line follows each underflow by one cycle; an ICR read in between acknowledges.
    std::vector<CLOCK> expect;
    for (int k = 0; k < 5; k++) {
        CLOCK u = s + L + 2 + (CLOCK)k * (L + 1);
        expect.push_back(u + 1);
        EXPECT_EQ(o.read_at(u + 4, CIA_ICR), 0x81) << "period " << k;
    }
    EXPECT_EQ(o.asserts(), expect);
}

TEST(CiaTimer, ForceLoadAddsOneCycleAndReloadsAtOnce)
{
    CiaOwner o;
    const CLOCK s = 2000;
    o.store_at(s - 5, CIA_ICR, 0x81);
    o.start_timer_a(20, s, 0x11);  // start with force load
    o.cpu.run_to(s + 30);
    ASSERT_EQ(o.asserts(), std::vector<CLOCK>{s + 20 + 3 + 1});

    // Running: a force load reloads the latch in the middle of a count.
    o.read_at(s + 30, CIA_ICR);
    o.store_at(s + 30, CIA_TAL, 5);
    o.store_at(s + 31, CIA_TAH, 0);         // running: only the latch changes
    EXPECT_GT(o.timer_a_at(s + 32), 5);
    o.store_at(s + 33, CIA_CRA, 0x11);
    EXPECT_EQ(o.timer_a_at(s + 35), 5);
}

TEST(CiaTimer, HighByteWriteLoadsCounterOnlyWhileStopped)
{
    CiaOwner o;
    o.store_at(2000, CIA_TAL, 0x34);
    o.store_at(2001, CIA_TAH, 0x12);
    EXPECT_EQ(o.timer_a_at(2002), 0x1234);   // stopped: counter loaded
    o.store_at(2003, CIA_CRA, 0x01);
    o.store_at(2010, CIA_TAH, 0x05);
    EXPECT_EQ(o.timer_a_at(2011), 0x1234 - 6); // running: only the latch
}

TEST(CiaTimer, OneShotStopsAfterOneUnderflowAndClearsRunBitAsRead)
{
    CiaOwner o;
    const CLOCK s = 2000;
    o.start_timer_a(10, s, 0x09);
    EXPECT_EQ(o.read_at(s + 5, CIA_CRA) & 0x01, 0x01);
    EXPECT_EQ(o.read_at(s + 100, CIA_ICR), 0x01);
    EXPECT_EQ(o.read_at(s + 101, CIA_CRA) & 0x01, 0x00);
    EXPECT_EQ(o.cia->regs[CIA_CRA] & 0x01, 0x01);
    EXPECT_EQ(o.read_at(s + 5000, CIA_ICR), 0x00);
    EXPECT_EQ(o.timer_a_at(s + 5001), 10);
}

TEST(CiaTimer, TimerBCountsTimerAUnderflows)
{
    CiaOwner o;
    const CLOCK s = 3000;
    o.store_at(s - 10, CIA_TBL, 2);
    o.store_at(s - 9, CIA_TBH, 0);
    o.store_at(s - 8, CIA_ICR, 0x82);       // only timer B interrupts
    o.store_at(s - 7, CIA_CRB, 0x41);       // start, count timer A underflows
    o.start_timer_a(9, s, 0x01);
    const CLOCK u0 = s + 11;                // timer A underflows at u0 + 10k

    auto tb = [&](CLOCK t) {
        o.cpu.run_to(t);
        return ciacore_peek(o.cia, CIA_TBL) | (ciacore_peek(o.cia, CIA_TBH) << 8);
    };
    EXPECT_EQ(tb(u0 + 1), 2);
    EXPECT_EQ(tb(u0 + 2), 1);
    EXPECT_EQ(tb(u0 + 12), 0);
    // The third pulse underflows timer B one cycle after timer A, and B reloads.
    o.cpu.run_to(u0 + 30);
    EXPECT_EQ(o.asserts(), std::vector<CLOCK>{u0 + 20 + 1 + 1});
    EXPECT_EQ(tb(u0 + 30), 2);
    EXPECT_EQ(o.read_at(u0 + 31, CIA_ICR), 0x83);
}

// Results must not depend on how often the chip is looked at: one chip is peeked every
// cycle, its twin only through its alarms.
TEST(CiaTimer, LazyUpdatesGiveTheSameResultAsWatchingEveryCycle)
{
    CiaOwner watched, lazy;
    for (CiaOwner *o : {&watched, &lazy}) {
        o->store_at(1990, CIA_TBL, 3);
        o->store_at(1991, CIA_TBH, 0);
        o->store_at(1992, CIA_ICR, 0x83);
        o->store_at(1993, CIA_CRB, 0x47);   // count A, PB7 toggle output
        o->store_at(1994, CIA_DDRB, 0xff);
        o->start_timer_a(6, 2000, 0x03);    // PB6 pulse output
    }
    std::vector<uint8_t> watched_pb;
    for (CLOCK t = 2001; t < 2600; t++) {
        watched.cpu.run_to(t);
        watched_pb.push_back(ciacore_peek(watched.cia, CIA_PRB));
        ciacore_peek(watched.cia, CIA_TAL);
        ciacore_peek(watched.cia, CIA_TBL);
        ciacore_peek(watched.cia, CIA_ICR);
        if (t % 97 == 0) {
            EXPECT_EQ(watched.read_at(t, CIA_ICR), lazy.read_at(t, CIA_ICR)) << t;
        }
    }
    lazy.cpu.run_to(2600);
    watched.cpu.run_to(2600);
    EXPECT_EQ(watched.asserts(), lazy.asserts());
    EXPECT_EQ(ciacore_peek(watched.cia, CIA_ICR), ciacore_peek(lazy.cia, CIA_ICR));
    EXPECT_EQ(ciacore_peek(watched.cia, CIA_TBL), ciacore_peek(lazy.cia, CIA_TBL));
    EXPECT_EQ(ciacore_peek(watched.cia, CIA_PRB), ciacore_peek(lazy.cia, CIA_PRB));
    // PB6 pulsed once per timer A period, PB7 toggled once per timer B period.
    int pulses = 0, toggles = 0;
    for (size_t i = 1; i < watched_pb.size(); i++) {
        pulses += (watched_pb[i] & 0x40) && !(watched_pb[i - 1] & 0x40);
        toggles += (watched_pb[i] ^ watched_pb[i - 1]) >> 7 & 1;
    }
    EXPECT_EQ(pulses, (2600 - 2008) / 7 + 1);
    EXPECT_GT(toggles, 10);
}

TEST(CiaInterrupt, IcrReadAcknowledgesAndReleasesTheLineOneCycleLater)
{
    CiaOwner o;
    const CLOCK s = 2000;
    o.store_at(s - 5, CIA_ICR, 0x81);
    o.start_timer_a(10, s, 0x01);
    const CLOCK u = s + 12;
    EXPECT_EQ(o.read_at(u + 3, CIA_ICR), 0x81);
    EXPECT_EQ(o.lines.back(), (Event{u + 4, 0}));
    EXPECT_EQ(o.cia->irq_line, 0);
    EXPECT_EQ(o.icr_hooks, 1);
    EXPECT_EQ(o.read_at(u + 4, CIA_ICR), 0x00);

    // Not enabled: the flag without IR, and no line.
    o.store_at(u + 5, CIA_ICR, 0x01);
    o.lines.clear();
    EXPECT_EQ(o.read_at(u + 20, CIA_ICR), 0x01);
    EXPECT_TRUE(o.asserts().empty());
}

TEST(CiaInterrupt, ReadInTheCycleBeforeAnUnderflow)
{
    struct {
        int kind;
        bool timer_b;
        CLOCK read_before;  // the ICR read this many cycles before the underflow
        uint8_t flags;      // what the ICR then holds
        bool line;
    } rows[] = {
        {CIA_INT_IRQ, false, 1, 0x01, false},  // IRQ not raised, flag kept without IR
        {CIA_INT_NMI, false, 1, 0x81, true},   // an NMI is
        {CIA_INT_IRQ, true, 1, 0x00, false},   // timer B loses its flag
        {CIA_INT_IRQ, false, 2, 0x81, true},
    };
    for (auto &r : rows) {
        CiaOwner o(r.kind);
        const CLOCK s = 2000;
        CLOCK u;
        if (r.timer_b) {
            o.store_at(s - 6, CIA_ICR, 0x82);
            o.store_at(s - 5, CIA_TBL, 10);
            o.store_at(s - 4, CIA_TBH, 0);
            o.store_at(s, CIA_CRB, 0x01);
        } else {
            o.store_at(s - 5, CIA_ICR, 0x81);
            o.start_timer_a(10, s, 0x01);
        }
        u = s + 12;
        o.read_at(u - r.read_before, CIA_ICR);
        o.lines.clear();
        o.cpu.run_to(u + 3);
        EXPECT_EQ(ciacore_peek(o.cia, CIA_ICR), r.flags) << "row kind " << r.kind << " b " << r.timer_b;
        EXPECT_EQ(!o.asserts().empty(), r.line) << "row kind " << r.kind << " b " << r.timer_b;
        if (r.line) {
            EXPECT_EQ(o.asserts().front(), u + 1);
        }
    }
}

TEST(CiaInterrupt, FlagAndSerialInput)
{
    CiaOwner o(CIA_INT_NMI);
    ciacore_set_flag(o.cia);
    EXPECT_EQ(ciacore_peek(o.cia, CIA_ICR), 0x10);
    EXPECT_TRUE(o.asserts().empty());
    o.store_at(2000, CIA_ICR, 0x98);        // enable FLAG and SDR
    EXPECT_EQ(o.asserts(), std::vector<CLOCK>{2002});  // pending flag raises at once
    o.read_at(2010, CIA_ICR);

    o.cpu.run_to(2020);
    ciacore_set_sdr(o.cia, 0x5a);
    EXPECT_EQ(ciacore_peek(o.cia, CIA_SDR), 0x5a);
    EXPECT_EQ(ciacore_peek(o.cia, CIA_ICR), 0x88);
    EXPECT_EQ(o.asserts().back(), 2020u);

    o.read_at(2030, CIA_ICR);
    o.store_at(2031, CIA_CRA, 0x40);        // output mode: input ignored
    ciacore_set_sdr(o.cia, 0x11);
    EXPECT_EQ(ciacore_peek(o.cia, CIA_SDR), 0x5a);
    EXPECT_EQ(ciacore_peek(o.cia, CIA_ICR), 0x00);
}

TEST(CiaSerial, ByteShiftsOutFourteenUnderflowsAfterItIsTaken)
{
    CiaOwner o;
    const CLOCK s = 2000;
    o.store_at(s - 6, CIA_ICR, 0x88);
    o.start_timer_a(3, s, 0x41);            // start, serial output
    o.store_at(s + 1, CIA_SDR, 0xa5);
    // Underflows at s + 5 + 4k; the first takes 0xa5, 14 more shift it out.
    o.store_at(s + 6, CIA_SDR, 0x3c);       // waits for the first
    o.cpu.run_to(s + 200);
    ASSERT_EQ(o.sdr_out.size(), 2u);
    EXPECT_EQ(o.sdr_out[0], (Event{s + 5 + 4 * 14, 0xa5}));
    EXPECT_EQ(o.sdr_out[1], (Event{s + 5 + 4 * 28, 0x3c}));
    EXPECT_EQ(o.asserts().front(), s + 5 + 4 * 14 + 1);
    EXPECT_EQ(o.read_at(s + 201, CIA_ICR), 0x89);
}

struct TodTime {
    uint8_t ten, sec, min, hr;
};

void set_tod(CiaOwner &o, CLOCK &t, TodTime v)
{
    o.store_at(t++, CIA_TOD_HR, v.hr);      // stops the clock
    o.store_at(t++, CIA_TOD_MIN, v.min);
    o.store_at(t++, CIA_TOD_SEC, v.sec);
    o.store_at(t++, CIA_TOD_TEN, v.ten);    // starts it
}

TodTime peek_tod(CiaOwner &o)
{
    return {ciacore_peek(o.cia, CIA_TOD_TEN), ciacore_peek(o.cia, CIA_TOD_SEC),
            ciacore_peek(o.cia, CIA_TOD_MIN), ciacore_peek(o.cia, CIA_TOD_HR)};
}

TEST(CiaTod, ResetTimeIsOneAmStoppedUntilTenthsAreWritten)
{
    CiaOwner o;
    o.cpu.run_to(1000 + 5 * 100000 + 1);
    TodTime t = peek_tod(o);
    EXPECT_EQ(t.hr, 0x01);
    EXPECT_EQ(t.min | t.sec | t.ten, 0);
    o.store_at(o.cpu.clk, CIA_TOD_TEN, 0x00);
    o.cpu.run(3 * 100000);
    EXPECT_EQ(peek_tod(o).ten, 0x03);
}

TEST(CiaTod, CountsInBcdAcrossHoursAndNoon)
{
    struct {
        TodTime write, after_tick;
    } rows[] = {
        {{0x09, 0x59, 0x59, 0x11}, {0x00, 0x00, 0x00, 0x92}},  // 11:59:59.9 AM -> 12 PM
        {{0x09, 0x59, 0x59, 0x12}, {0x00, 0x00, 0x00, 0x81}},  // 0x12 written is 12 PM -> 1 PM
        {{0x09, 0x59, 0x59, 0x89}, {0x00, 0x00, 0x00, 0x90}},  // 9 PM -> 10 PM
        {{0x09, 0x59, 0x09, 0x01}, {0x00, 0x00, 0x10, 0x01}},
        {{0x05, 0x00, 0x00, 0x01}, {0x06, 0x00, 0x00, 0x01}},
    };
    for (auto &r : rows) {
        CiaOwner o;
        CLOCK t = 2000;
        set_tod(o, t, r.write);
        o.cpu.run_to(1000 + 100000 + 1);    // the first tick after reset
        TodTime got = peek_tod(o);
        EXPECT_EQ(got.ten, r.after_tick.ten);
        EXPECT_EQ(got.sec, r.after_tick.sec);
        EXPECT_EQ(got.min, r.after_tick.min);
        EXPECT_EQ(got.hr, r.after_tick.hr) << std::hex << (int)r.write.hr;
    }
}

TEST(CiaTod, AlarmRaisesInterruptAndHoursWriteToAlarmIsNotInverted)
{
    CiaOwner o;
    CLOCK t = 2000;
    o.store_at(t++, CIA_CRB, 0x80);         // writes go to the alarm
    set_tod(o, t, {0x00, 0x00, 0x00, 0x12});
    EXPECT_EQ(o.cia->tod_alarm_time[3], 0x12);
    o.store_at(t++, CIA_CRB, 0x00);
    o.store_at(t++, CIA_ICR, 0x84);
    set_tod(o, t, {0x09, 0x59, 0x59, 0x11});
    EXPECT_TRUE(o.asserts().empty());
    // 11:59:59.9 AM ticks to 12:00:00.0 PM (0x92): no match with 0x12.
    o.cpu.run_to(1000 + 100000 + 1);
    EXPECT_TRUE(o.asserts().empty());
    // Matching the time itself raises at once.
    t = o.cpu.clk;
    set_tod(o, t, {0x09, 0x59, 0x59, 0x91}); // 11:59:59.9 PM ticks to 12 AM = 0x12
    o.cpu.run_to(1000 + 2 * 100000 + 1);
    EXPECT_EQ(o.asserts(), std::vector<CLOCK>{1000 + 2 * 100000});
    EXPECT_EQ(o.read_at(o.cpu.clk, CIA_ICR), 0x84);
}

TEST(CiaTod, ReadingHoursLatchesUntilTenthsAreRead)
{
    CiaOwner o;
    CLOCK t = 2000;
    set_tod(o, t, {0x05, 0x30, 0x15, 0x03});
    EXPECT_EQ(o.read_at(3000, CIA_TOD_HR), 0x03);
    o.cpu.run_to(1000 + 2 * 100000 + 1);    // two ticks pass
    EXPECT_EQ(o.read_at(o.cpu.clk, CIA_TOD_SEC), 0x30);
    EXPECT_EQ(o.read_at(o.cpu.clk, CIA_TOD_TEN), 0x05);  // still latched, now released
    EXPECT_EQ(o.read_at(o.cpu.clk + 1, CIA_TOD_TEN), 0x07);
}

TEST(CiaAccess, ReadModifyWriteStoresTheReadValueOneCycleEarlier)
{
    CiaOwner o;
    o.store_at(2000, CIA_DDRA, 0xff);
    o.store_at(2001, CIA_PRA, 0x11);
    o.pa_stores.clear();
    o.pa_in = 0x42;
    EXPECT_EQ(o.read_at(2005, CIA_PRA), 0x42);
    o.cpu.rmw = 1;
    o.store_at(2006, CIA_PRA, 0x43);
    o.cpu.rmw = 0;
    EXPECT_EQ(o.pa_stores, (std::vector<Event>{{2006, 0x42}, {2007, 0x43}}));

    // On the ICR: the value read enables timer A, the new value then only clears timer B.
    o.store_at(2010, CIA_ICR, 0x82);
    o.cia->last_read = 0x81;
    o.cpu.rmw = 1;
    o.store_at(2011, CIA_ICR, 0x02);
    o.cpu.rmw = 0;
    EXPECT_EQ(o.cia->regs[CIA_ICR], 0x01);
}

TEST(CiaAccess, PortsMergeDdrAndPulsePc)
{
    CiaOwner o;
    o.store_at(2000, CIA_PRB, 0x0f);        // DDR 0: output stays 0xff, no hook call
    EXPECT_TRUE(o.pb_stores.empty());
    EXPECT_EQ(o.pc_pulses, 1);
    o.store_at(2001, CIA_DDRB, 0xf0);
    EXPECT_EQ(o.pb_stores, (std::vector<Event>{{2002, 0x0f}}));
    EXPECT_EQ(o.pc_pulses, 1);              // DDRB store: no pulse
    o.pb_in = 0x5a;
    EXPECT_EQ(o.read_at(2005, CIA_PRB), 0x5a);
    EXPECT_EQ(o.pc_pulses, 2);
    EXPECT_EQ(ciacore_peek(o.cia, CIA_PRB), 0x5a);
    EXPECT_EQ(o.pc_pulses, 2);              // peek: no pulse
}

// A twin whose clock is pulled back by the guard must keep every event at the same distance.
TEST(CiaClock, OverflowKeepsTimersTodAndInterruptsInStep)
{
    const CLOCK limit = 0x300000;
    const CLOCK start = limit - 400000;
    CiaOwner plain(CIA_INT_IRQ, start);
    CiaOwner moved(CIA_INT_IRQ, start, limit);
    CLOCK amount = 0;
    size_t asserts_before = 0;
    for (CiaOwner *o : {&plain, &moved}) {
        CLOCK t = start + 10;
        o->store_at(t++, CIA_ICR, 0x87);
        o->store_at(t++, CIA_TBL, 0x10);
        o->store_at(t++, CIA_TBH, 0x27);
        o->store_at(t++, CIA_CRB, 0x01);
        set_tod(*o, t, {0x00, 0x00, 0x00, 0x01});
        o->store_at(t++, CIA_CRB, 0x81);
        set_tod(*o, t, {0x03, 0x00, 0x00, 0x01});  // alarm at 1:00:00.3
        o->store_at(t++, CIA_CRB, 0x01);
        o->start_timer_a(0x3001, t + 5, 0x01);
    }
    for (CLOCK step = 0; step < 800000; step += 7919) {
        CLOCK now = start + 100 + step;
        plain.read_at(now, CIA_ICR);
        moved.read_at(now - amount, CIA_ICR);
        if (amount == 0 && moved.cpu.clk >= limit) {
            amount = clk_guard_prevent_overflow(moved.cpu.guard);
            ASSERT_GT(amount, 0u);
            asserts_before = moved.asserts().size();
        }
    }
    ASSERT_GT(amount, 0u);
    std::vector<CLOCK> expect;
    for (CLOCK e : plain.asserts()) {
        expect.push_back(expect.size() < asserts_before ? e : e - amount);
    }
    EXPECT_EQ(moved.asserts(), expect);
    EXPECT_GT(expect.size(), 10u);
    EXPECT_EQ(ciacore_peek(plain.cia, CIA_TAL), ciacore_peek(moved.cia, CIA_TAL));
    EXPECT_EQ(ciacore_peek(plain.cia, CIA_TBH), ciacore_peek(moved.cia, CIA_TBH));
    EXPECT_EQ(ciacore_peek(plain.cia, CIA_TOD_TEN), ciacore_peek(moved.cia, CIA_TOD_TEN));
}

// A chip with timers mid-count, TOD, serial and interrupt state.
void busy_chip(CiaOwner &o)
{
    CLOCK t = 2000;
    o.store_at(t++, CIA_DDRA, 0x3f);
    o.store_at(t++, CIA_PRA, 0x15);
    o.store_at(t++, CIA_ICR, 0x8b);
    o.store_at(t++, CIA_TBL, 0x00);
    o.store_at(t++, CIA_TBH, 0x01);
    o.store_at(t++, CIA_CRB, 0x41);
    set_tod(o, t, {0x04, 0x59, 0x22, 0x87});
    o.start_timer_a(0x0123, t + 5, 0x47);   // PB6 toggle, serial output
    o.store_at(t + 10, CIA_SDR, 0x99);
    o.read_at(1000 + 100000 + 7, CIA_TOD_HR); // TOD latched
    o.cpu.run_to(1000 + 100000 + 500);
}

TEST(CiaSnapshot, RoundTripRestoresTheSameChipAndFuture)
{
    SnapFile first("cia_a.ksf"), second("cia_b.ksf");
    CiaOwner a;
    busy_chip(a);
    ASSERT_EQ(first.write([&](snapshot_t *s) { return ciacore_snapshot_write_module(a.cia, s); }), 0);

    CiaOwner b;
    b.cpu.run_to(a.cpu.clk);
    ASSERT_EQ(first.read([&](snapshot_t *s) { return ciacore_snapshot_read_module(b.cia, s); }), 0);
    EXPECT_EQ(b.undumps, (std::vector<Event>{{0, 0xd5}, {1, 0xff}}));
    ASSERT_EQ(second.write([&](snapshot_t *s) { return ciacore_snapshot_write_module(b.cia, s); }), 0);
    EXPECT_EQ(first.module_data(), second.module_data());
    EXPECT_EQ(first.module_data().size(), 44u);

    a.lines.clear();
    b.lines.clear();
    a.sdr_out.clear();
    const CLOCK from = a.cpu.clk;
    for (CLOCK t = from + 3; t < from + 300000; t += 3331) {
        EXPECT_EQ(a.read_at(t, CIA_ICR), b.read_at(t, CIA_ICR));
        EXPECT_EQ(a.read_at(t + 1, CIA_TBL), b.read_at(t + 1, CIA_TBL));
    }
    EXPECT_EQ(a.asserts(), b.asserts());
    EXPECT_EQ(a.sdr_out, b.sdr_out);
    EXPECT_EQ(peek_tod(a).ten, peek_tod(b).ten);
}

TEST(CiaSnapshot, RefusedModulesLeaveTheChipAsItWas)
{
    CiaOwner a;
    busy_chip(a);
    SnapFile good("cia_good.ksf");
    ASSERT_EQ(good.write([&](snapshot_t *s) { return ciacore_snapshot_write_module(a.cia, s); }), 0);
    std::vector<uint8_t> data = good.module_data();

    CiaOwner b;
    busy_chip(b);
    SnapFile before("cia_before.ksf");
    b.store_at(b.cpu.clk, CIA_TAL, 0x77);   // differs from a
    ASSERT_EQ(before.write([&](snapshot_t *s) { return ciacore_snapshot_write_module(b.cia, s); }), 0);
    const std::vector<uint8_t> state = before.module_data();

    struct {
        const char *what;
        uint8_t major, minor;
        size_t length;
        const char *message;
    } rows[] = {
        {"newer major", 2, 0, data.size(), "Snapshot module version (2.0) newer than 1.2."},
        {"cut in the TOD latch", 1, 2, 30, "too short"},
        {"cut before the shift byte", 1, 2, 41, "too short"},
        {"1.1 without its state words", 1, 1, 37, "too short"},
    };
    for (auto &r : rows) {
        SnapFile bad("cia_bad.ksf");
        std::vector<uint8_t> cut(data.begin(), data.begin() + (long)r.length);
        ASSERT_EQ(bad.write_raw("CIA1", r.major, r.minor, cut), 0);
        LogCapture log;
        b.restores.clear();
        b.undumps.clear();
        EXPECT_EQ(bad.read([&](snapshot_t *s) { return ciacore_snapshot_read_module(b.cia, s); }), -1)
            << r.what;
        EXPECT_NE(log.text().find(r.message), std::string::npos) << r.what << ": " << log.text();
        EXPECT_TRUE(b.restores.empty() && b.undumps.empty()) << r.what;
        SnapFile now("cia_now.ksf");
        ASSERT_EQ(now.write([&](snapshot_t *s) { return ciacore_snapshot_write_module(b.cia, s); }), 0);
        EXPECT_EQ(now.module_data(), state) << r.what;
    }

    // A missing module: -1 and nothing logged.
    SnapFile other("cia_other.ksf");
    ASSERT_EQ(other.write_raw("CIA2", 1, 2, data), 0);
    LogCapture log;
    EXPECT_EQ(other.read([&](snapshot_t *s) { return ciacore_snapshot_read_module(b.cia, s); }), -1);
    EXPECT_TRUE(log.text().empty());
}

TEST(CiaSnapshot, Version10MakesTimerStatesFromControlRegisters)
{
    // 37 bytes of the 1.0 layout: timer A started in one-shot mode, timer B stopped.
    std::vector<uint8_t> data(37, 0);
    data[4] = 0x40;          // timer A counter 0x0040
    data[8 + 3] = 0x01;      // hours
    data[8 + 5] = 0x01;      // mask: timer A
    data[8 + 6] = 0x09;      // CRA: start, one-shot
    data[16] = 0x50;         // timer A latch
    data[28] = 0x02;         // TOD stopped
    SnapFile f("cia_v10.ksf");
    ASSERT_EQ(f.write_raw("CIA1", 1, 0, data), 0);
    CiaOwner o;
    o.cpu.run_to(5000);
    ASSERT_EQ(f.read([&](snapshot_t *s) { return ciacore_snapshot_read_module(o.cia, s); }), 0);
    EXPECT_EQ(o.cia->ta->state, 0x194b);
    EXPECT_EQ(o.cia->tb->state, 0x0000);
    EXPECT_EQ(o.cia->ta->counter, 0x40);
    EXPECT_EQ(o.cia->irq_line, 0);          // no line byte: bit 7 of the mask
    EXPECT_EQ(o.restores, std::vector<int>{0});
}

} // namespace
