// The RIOT 6532 core through a fake owner: timer prescalers and underflow, PA7 edge detection,
// interrupt flags and line, read-modify-write, clock overflow and the snapshot module.

#include <gtest/gtest.h>

#include <vector>

#include "chip_fake_cpu.h"
#include "framework/lib.h"
#include "chips/riotcore.h"

namespace {

// Timer addresses: bit 4 and 2 select the timer, bits 0-1 the prescaler, bit 3 the interrupt.
enum {
    // The same address bits mean different things on reads and writes: 0x04 reads the timer, but
    // as a write it sets the PA7 edge control, where bit 0 selects the rising edge and bit 1 lets
    // the flag raise the line.
    RIOT_TIMER_WRITE = 0x14,
    RIOT_TIMER_READ = 0x04,
    RIOT_IRQ_ENABLE = 0x08,
    RIOT_FLAGS_READ = 0x05,
    RIOT_EDGE_WRITE = 0x04,
};

struct LineEvent {
    int level;
    // The clock handed to set_int_line, which can be earlier than the CPU clock at the time of the
    // call.
    CLOCK clk;
    bool operator==(const LineEvent &o) const { return level == o.level && clk == o.clk; }
};

struct RiotOwner {
    // The chip points at the clock and rmw flag in here. The destructor shuts the chip down before
    // the members go, so these pointers stay valid to the end. The context also points back to the
    // owner, which therefore must not be copied.
    FakeCpu cpu;
    riot_context_t *riot;
    std::vector<LineEvent> lines;
    std::vector<uint8_t> pa_stores;
    std::vector<int> restores;
    uint8_t pa_in = 0xff;

    static const riot_hooks_t hooks;

    static RiotOwner *of(riot_context_t *c) { return static_cast<RiotOwner *>(c->context); }

    explicit RiotOwner(CLOCK start = 1000, CLOCK guard_limit = 0xfff00000u) : cpu(start, guard_limit)
    {
        riot = static_cast<riot_context_t *>(lib_calloc(1, sizeof(riot_context_t)));
        riot->myname = lib_strdup("RIOT1");
        riot->clk_ptr = &cpu.clk;
        riot->rmw_flag = &cpu.rmw;
        riot->context = this;
        // The record is copied into the context, so a test can exchange the hooks of one owner
        // later without touching the others.
        riot->hooks = hooks;
        riotcore_setup_context(riot);
        riotcore_init(riot, cpu.ac, cpu.guard);
        riotcore_reset(riot);
        lines.clear();
    }
    ~RiotOwner() { riotcore_shutdown(riot); }

    // RIOT stores act at the current clock.
    void store_at(CLOCK c, int addr, uint8_t v)
    {
        cpu.run_to(c);
        riotcore_store(riot, (uint16_t)addr, v);
    }
    uint8_t read_at(CLOCK t, int addr)
    {
        cpu.run_to(t);
        return riotcore_read(riot, (uint16_t)addr);
    }
    // Reads with the interrupt bit set, because a timer read also rewrites the interrupt enable; a
    // plain RIOT_TIMER_READ would switch it off. The read also clears a pending timer flag.
    uint8_t count_at(CLOCK t) { return read_at(t, RIOT_TIMER_READ | RIOT_IRQ_ENABLE); }
};

const riot_hooks_t RiotOwner::hooks = {
    .port_a_undump = [](riot_context_t *, uint8_t) {},
    .port_b_undump = [](riot_context_t *, uint8_t) {},
    .port_a_store = [](riot_context_t *c, uint8_t v) { of(c)->pa_stores.push_back(v); },
    .port_b_store = [](riot_context_t *, uint8_t) {},
    .port_a_read = [](riot_context_t *c) { return of(c)->pa_in; },
    .port_b_read = [](riot_context_t *) { return (uint8_t)0xff; },
    .reset_hook = [](riot_context_t *) {},
    .set_int_line = [](riot_context_t *c, int l, CLOCK t) { of(c)->lines.push_back({l, t}); },
    .restore_int_line = [](riot_context_t *c, int l) { of(c)->restores.push_back(l); },
};

TEST(RiotTimer, PrescaledCountAndInterrupt)
{
    RiotOwner o;
    const CLOCK c = 2000;
    // The counter starts one below the written value and takes its first step a full prescaler
    // period later, so 10 with prescaler 8 reaches 0 after 9 * 8 = 72 cycles.
    o.store_at(c, RIOT_TIMER_WRITE | RIOT_IRQ_ENABLE | 1, 10);  // prescaler 8
    EXPECT_EQ(o.count_at(c), 9);
    EXPECT_EQ(o.count_at(c + 7), 9);
    EXPECT_EQ(o.count_at(c + 8), 8);
    EXPECT_EQ(o.count_at(c + 71), 1);
    EXPECT_EQ(o.count_at(c + 72), 0);
    EXPECT_TRUE(o.lines.empty());
    // The alarm for c + 72 is handled when the CPU passes that clock, so one more cycle is needed
    // before the line event appears. The event still carries c + 72.
    o.cpu.run_to(c + 73);
    EXPECT_EQ(o.lines, (std::vector<LineEvent>{{1, c + 72}}));
    EXPECT_EQ(o.riot->irqflags, RIOT_IM_TIMER);
    // Past zero it counts one per cycle from 0xFF.
    EXPECT_EQ(o.count_at(c + 73), 0xff);
    EXPECT_EQ(o.lines.back(), (LineEvent{0, c + 73}));   // the read drops the flag
    EXPECT_EQ(o.count_at(c + 74), 0xfe);
    EXPECT_EQ(o.count_at(c + 73 + 255), 0x00);
    EXPECT_EQ(o.count_at(c + 73 + 256), 0xff);
}

TEST(RiotTimer, EveryPrescalerReachesZeroOnTime)
{
    const int prescalers[4] = {1, 8, 64, 1024};
    for (int p = 0; p < 4; p++) {
        RiotOwner o;
        const CLOCK c = 2000;
        o.store_at(c, RIOT_TIMER_WRITE | RIOT_IRQ_ENABLE | p, 200);
        // The count starts at 199 and so reaches 0 after 199 prescaler periods: at clock 2199 for
        // prescaler 1 and 205776 for 1024.
        const CLOCK zero = c + 199u * prescalers[p];
        o.cpu.run_to(zero);
        EXPECT_TRUE(o.lines.empty()) << p;
        o.cpu.run_to(zero + 1);
        EXPECT_EQ(o.lines, (std::vector<LineEvent>{{1, zero}})) << p;
        EXPECT_EQ(o.read_at(zero + 1, RIOT_TIMER_READ), 0xff) << p;
    }
}

TEST(RiotTimer, WritingZero)
{
    for (bool enabled : {true, false}) {
        RiotOwner o;
        // One below 0 is 0xff, so the timer is past zero at once. If enabled, the flag is set
        // during the store itself, and one cycle later the count reads 0xfe.
        o.store_at(2000, RIOT_TIMER_WRITE | (enabled ? RIOT_IRQ_ENABLE : 0), 0);
        EXPECT_EQ(o.riot->irqflags, enabled ? RIOT_IM_TIMER : 0);
        EXPECT_EQ(o.lines.size(), enabled ? 1u : 0u);
        EXPECT_EQ(o.read_at(2001, RIOT_TIMER_READ), 0xfe);
    }
}

TEST(RiotInterrupt, FlagsReadClearsOnlyThePa7Flag)
{
    RiotOwner o;
    // Together with the PA7 signal below, this sets both flags, 0x80 for the timer and 0x40 for
    // PA7. The first flags read returns 0xc0 and drops only the 0x40.
    o.store_at(2000, RIOT_TIMER_WRITE | RIOT_IRQ_ENABLE, 0);
    riotcore_signal(o.riot, 0, 0);
    EXPECT_EQ(o.read_at(2001, RIOT_FLAGS_READ), 0xc0);
    EXPECT_EQ(o.read_at(2002, RIOT_FLAGS_READ), 0x80);
}

TEST(RiotInterrupt, Pa7EdgeDetection)
{
    struct {
        uint8_t edgectrl;
        int first_edge;
        bool line;  // the flag raises the line
    } rows[] = {
        {0, 0, false}, {1, 1, false}, {2, 0, true}, {3, 1, true},
    };
    for (auto &r : rows) {
        RiotOwner o;
        o.store_at(2000, RIOT_EDGE_WRITE | r.edgectrl, 0);
        riotcore_signal(o.riot, 0, !r.first_edge);      // the other direction: nothing
        EXPECT_EQ(o.riot->irqflags, 0) << (int)r.edgectrl;
        riotcore_signal(o.riot, 0, r.first_edge);
        EXPECT_EQ(o.riot->irqflags, RIOT_IM_PA7) << (int)r.edgectrl;
        EXPECT_EQ(o.riot->irq_line, r.line ? 1 : 0) << (int)r.edgectrl;
        riotcore_signal(o.riot, 0, !r.first_edge);      // clears the pending flag again
        EXPECT_EQ(o.riot->irqflags, 0) << (int)r.edgectrl;
        EXPECT_EQ(o.riot->irq_line, 0) << (int)r.edgectrl;
        // One event for raising the line and one for dropping it; rows without the enable bit do
        // not call the hook.
        EXPECT_EQ(o.lines.size(), r.line ? 2u : 0u) << (int)r.edgectrl;
    }
}

TEST(RiotAccess, ReadModifyWriteWritesTheReadValueFirstAndClearsTheFlag)
{
    RiotOwner o;
    o.store_at(2000, 1, 0xff);           // DDRA
    o.pa_stores.clear();
    o.pa_in = 0x5a;
    EXPECT_EQ(o.read_at(2001, 0), 0x5a);
    o.cpu.rmw = 1;
    o.store_at(2002, 0, 0x5b);
    EXPECT_EQ(o.cpu.rmw, 0);
    EXPECT_EQ(o.pa_stores, (std::vector<uint8_t>{0x5a, 0x5b}));
}

TEST(RiotClock, OverflowKeepsAPrescaledTimerInStep)
{
    const CLOCK limit = 0x300000;
    const CLOCK start = limit - 100000;
    // Both owners run the same stores, but the guard limit of the second is low enough to be
    // passed during the test.
    RiotOwner plain(start), moved(start, limit);
    for (RiotOwner *o : {&plain, &moved}) {
        o->store_at(start + 10, RIOT_TIMER_WRITE | RIOT_IRQ_ENABLE | 3, 250);  // 1024
    }
    moved.cpu.run_to(limit + 3);
    const CLOCK amount = clk_guard_prevent_overflow(moved.cpu.guard);
    ASSERT_GT(amount, 0u);
    // The timer needs 249 * 1024 = 254976 cycles from start + 10, so it reaches 0 at limit +
    // 154986, inside this loop. The comparison thus covers the prescaled part and the single-cycle
    // count after it.
    for (CLOCK d = 0; d < 200000; d += 997) {
        EXPECT_EQ(plain.count_at(limit + 3 + d), moved.count_at(limit + 3 + d - amount)) << d;
    }
    // Only the number of events can be compared, as their clocks may differ by amount.
    EXPECT_EQ(plain.lines.size(), moved.lines.size());
}

TEST(RiotSnapshot, RoundTripKeepsThePrescalerPhase)
{
    SnapFile f("riot_a.ksf"), g("riot_b.ksf");
    RiotOwner a;
    a.store_at(2000, 1, 0x0f);
    a.store_at(2001, 0, 0x33);
    a.store_at(2002, RIOT_EDGE_WRITE | 2, 0);
    riotcore_signal(a.riot, 0, 0);                // PA7 flag and line
    a.store_at(2003, RIOT_TIMER_WRITE | RIOT_IRQ_ENABLE | 3, 100);
    // After five full periods the count is 99 - 5 = 94, and the next step is due in 1024 - 700 =
    // 324 cycles. A load that lost the phase would step at another clock.
    a.cpu.run_to(2003 + 5 * 1024 + 700);          // 700 cycles into a prescaler period
    ASSERT_EQ(f.write([&](snapshot_t *s) { return riotcore_snapshot_write_module(a.riot, s); }), 0);
    ASSERT_EQ(f.module_data().size(), 12u);

    RiotOwner b;
    // The clocks must agree before the load so that both chips can then be read at the same times.
    b.cpu.run_to(a.cpu.clk);
    ASSERT_EQ(f.read([&](snapshot_t *s) { return riotcore_snapshot_read_module(b.riot, s); }), 0);
    EXPECT_EQ(b.restores, std::vector<int>{1});
    ASSERT_EQ(g.write([&](snapshot_t *s) { return riotcore_snapshot_write_module(b.riot, s); }), 0);
    EXPECT_EQ(f.module_data(), g.module_data());

    a.lines.clear();
    b.lines.clear();
    // The timer reaches 0 at 2003 + 99 * 1024, so the loop runs about two periods beyond it. The
    // first flags read takes away the PA7 flag, and the underflow later raises the line; both
    // owners must record the same events at the same clocks.
    for (CLOCK t = a.cpu.clk + 1; t < 2003 + 101 * 1024; t += 61) {
        EXPECT_EQ(a.read_at(t, RIOT_FLAGS_READ), b.read_at(t, RIOT_FLAGS_READ)) << t;
    }
    EXPECT_EQ(a.lines, b.lines);
    EXPECT_EQ(a.count_at(a.cpu.clk + 1), b.count_at(b.cpu.clk + 1));
}

TEST(RiotSnapshot, RefusedModulesLeaveTheChipAsItWas)
{
    RiotOwner b;
    b.store_at(2000, RIOT_TIMER_WRITE | 2, 77);
    SnapFile before("riot_before.ksf");
    ASSERT_EQ(before.write([&](snapshot_t *s) { return riotcore_snapshot_write_module(b.riot, s); }), 0);
    const std::vector<uint8_t> state = before.module_data();
    std::vector<uint8_t> zero_prescaler = state;
    // Bytes 7 and 8 hold the prescaler. Zero is no usable divider, so the load must call the
    // module damaged.
    zero_prescaler[7] = 0;
    zero_prescaler[8] = 0;

    struct {
        uint8_t major, minor;
        std::vector<uint8_t> data;
        const char *message;
    } rows[] = {
        {1, 0, state, "Snapshot module version (1.0) newer than 0.0."},
        {0, 0, std::vector<uint8_t>(state.begin(), state.begin() + 11), "too short"},
        {0, 0, zero_prescaler, "damaged"},
    };
    for (auto &r : rows) {
        SnapFile bad("riot_bad.ksf");
        ASSERT_EQ(bad.write_raw("RIOT1", r.major, r.minor, r.data), 0);
        LogCapture log;
        EXPECT_EQ(bad.read([&](snapshot_t *s) { return riotcore_snapshot_read_module(b.riot, s); }), -1);
        EXPECT_NE(log.text().find(r.message), std::string::npos) << log.text();
        // An empty list shows that the refusal came before the interrupt line was touched. The
        // clock stands still in this loop, so the bytes saved next can be compared with the first
        // ones directly.
        EXPECT_TRUE(b.restores.empty());
        SnapFile now("riot_now.ksf");
        ASSERT_EQ(now.write([&](snapshot_t *s) { return riotcore_snapshot_write_module(b.riot, s); }), 0);
        EXPECT_EQ(now.module_data(), state);
    }

    SnapFile other("riot_other.ksf");
    ASSERT_EQ(other.write_raw("RIOT2", 0, 0, state), 0);
    LogCapture log;
    EXPECT_EQ(other.read([&](snapshot_t *s) { return riotcore_snapshot_read_module(b.riot, s); }), -1);
    EXPECT_NE(log.text().find("Could not find snapshot module RIOT1"), std::string::npos) << log.text();
}

} // namespace

// A record that names only the port reads: stores, the timer's interrupt, edges, reset and
// a snapshot restore reach slots that do nothing.
TEST(RiotDefaults, SlotsLeftOutDoNothing)
{
    static const riot_hooks_t reads_only = {
        .port_a_read = [](riot_context_t *) { return (uint8_t)0x5a; },
        .port_b_read = [](riot_context_t *) { return (uint8_t)0xa5; },
    };
    RiotOwner a;
    // Exchanged after construction, so the constructor's reset still used the recording hooks and
    // then emptied the list. An entry in a.lines at the end would mean that the old set_int_line
    // was called.
    a.riot->hooks = reads_only;
    for (int addr = 0; addr < 4; addr++) {
        a.store_at(1100 + addr, addr, 0x0f);
    }
    EXPECT_EQ(a.read_at(1110, 0), 0x5a);
    EXPECT_EQ(a.read_at(1110, 2), 0xa5);
    a.store_at(1200, RIOT_EDGE_WRITE | 0x02, 0);
    riotcore_signal(a.riot, 0, 0);
    // Ten with prescaler 1 reaches 0 at clock 1309, so at 1400 the timer flag is set beside the
    // PA7 flag.
    a.store_at(1300, RIOT_TIMER_WRITE | RIOT_IRQ_ENABLE, 10);
    a.cpu.run_to(1400);
    EXPECT_EQ(a.read_at(1400, RIOT_FLAGS_READ) & 0xc0, 0xc0);
    SnapFile file("riot_defaults.ksf");
    ASSERT_EQ(file.write([&](snapshot_t *f) { return riotcore_snapshot_write_module(a.riot, f); }), 0);
    ASSERT_EQ(file.read([&](snapshot_t *f) { return riotcore_snapshot_read_module(a.riot, f); }), 0);
    riotcore_reset(a.riot);
    EXPECT_TRUE(a.lines.empty());
}
