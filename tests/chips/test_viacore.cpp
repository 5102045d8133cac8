// The VIA 6522 core through a fake owner: timer 1 and 2 cycles, PB7, control lines and
// handshakes, read-modify-write, clock overflow and the snapshot module.

#include <gtest/gtest.h>

#include <vector>

#include "chip_fake_cpu.h"
#include "framework/lib.h"
#include "chips/viacore.h"

namespace {

// One call of port_b_store: the new output byte, the byte before it and the register argument from
// the core.
struct PortStore {
    uint8_t value, old;
    int reg;
    bool operator==(const PortStore &o) const { return value == o.value && old == o.old && reg == o.reg; }
};

// A VIA wired to a fake CPU. Tests drive it through store_at and read_at, which run the CPU to a
// clock first, and then look at the vectors that the hooks fill with what the chip sent out. The
// context points back to this object and into cpu, so an owner must not be copied.
struct ViaOwner {
    FakeCpu cpu;
    via_context_t *via;
    std::vector<int> lines;        // set_int_line values
    std::vector<int> ca2, cb2;     // control line outputs
    std::vector<PortStore> pb_stores;
    std::vector<int> restores;
    uint8_t pa_in = 0xff, pb_in = 0xff;

    static const via_hooks_t hooks;

    static ViaOwner *of(via_context_t *c) { return static_cast<ViaOwner *>(c->context); }

    explicit ViaOwner(const char *module = "VIA1D0", const char *alt = nullptr, CLOCK start = 1000,
                      CLOCK guard_limit = 0xfff00000u)
        : cpu(start, guard_limit)
    {
        via = static_cast<via_context_t *>(lib_calloc(1, sizeof(via_context_t)));
        via->myname = lib_strdup("1541Drive0Via1");
        via->my_module_name = lib_strdup(module);
        via->clk_ptr = &cpu.clk;
        via->rmw_flag = &cpu.rmw;
        // Comes back as the last argument of set_int_line when the line is raised, so the tests
        // expect 2 for asserted and 0 for released.
        via->irq_kind = 2;
        via->context = this;
        via->hooks = hooks;
        viacore_setup_context(via);
        if (alt != nullptr) {
            via->my_module_name_alt1 = lib_strdup(alt);
        }
        viacore_init(via, cpu.ac, cpu.is, cpu.guard);
        viacore_reset(via);
        // Drops what the reset reported on the lines, so that a test sees its own events.
        // pb_stores and restores are not emptied here.
        lines.clear();
        ca2.clear();
        cb2.clear();
    }
    ~ViaOwner() { viacore_shutdown(via); }

    // s is the cycle of the store itself, and the CPU stands at s + 1 when the chip gets the byte.
    // The timer tests count from s: after a T1CH store the counter is latch + 1 at s and latch at
    // s + 1.
    void store_at(CLOCK s, int reg, uint8_t v)
    {
        cpu.run_to(s + 1);
        viacore_store(via, (uint16_t)reg, v);
    }
    uint8_t read_at(CLOCK t, int reg)
    {
        cpu.run_to(t);
        return viacore_read(via, (uint16_t)reg);
    }
    // Peeks instead of reading, since a read of T1CL would clear the timer 1 flag. Both halves are
    // taken at the same clock and so belong to one 16-bit value.
    uint16_t t1_at(CLOCK t)
    {
        cpu.run_to(t);
        return (uint16_t)(viacore_peek(via, VIA_T1CL) | (viacore_peek(via, VIA_T1CH) << 8));
    }
    uint16_t t2_at(CLOCK t)
    {
        cpu.run_to(t);
        return (uint16_t)(viacore_peek(via, VIA_T2CL) | (viacore_peek(via, VIA_T2CH) << 8));
    }
    // Bit 7 is set while an enabled flag is pending, so the timer 1 flag 0x40 shows as 0xc0 once
    // its interrupt is enabled.
    int ifr() { return viacore_peek(via, VIA_IFR); }
};

const via_hooks_t ViaOwner::hooks = {
    .port_a_undump = [](via_context_t *, uint8_t) {},
    .port_b_undump = [](via_context_t *, uint8_t) {},
    .pcr_undump = [](via_context_t *, uint8_t) {},
    .acr_undump = [](via_context_t *, uint8_t) {},
    .port_a_store = [](via_context_t *, uint8_t, uint8_t, int) {},
    .port_b_store = [](via_context_t *c, uint8_t v, uint8_t o, int r) {
        of(c)->pb_stores.push_back({v, o, r});
    },
    .pcr_store = [](via_context_t *, uint8_t, int) {},
    .acr_store = [](via_context_t *, uint8_t) {},
    .sr_store = [](via_context_t *, uint8_t) {},
    .t2_latch_store = [](via_context_t *, uint8_t) {},
    .port_a_read = [](via_context_t *c, int) { return of(c)->pa_in; },
    .port_b_read = [](via_context_t *c) { return of(c)->pb_in; },
    .set_int_line = [](via_context_t *c, int, int v) { of(c)->lines.push_back(v); },
    .restore_int_line = [](via_context_t *c, int, int v) { of(c)->restores.push_back(v); },
    .ca2_output = [](via_context_t *c, int l) { of(c)->ca2.push_back(l); },
    .cb2_output = [](via_context_t *c, int l) { of(c)->cb2.push_back(l); },
    .reset_hook = nullptr,
};

TEST(ViaTimer1, CountsFromLatchPlusOneAndUnderflowsEveryLatchPlusTwo)
{
    for (bool free_running : {false, true}) {
        ViaOwner o;
        const CLOCK s = 2000;
        // Bit 7 of an IER store means set the named bits, so 0xc0 enables bit 6, the timer 1
        // interrupt.
        o.store_at(s - 3, VIA_IER, 0xc0);
        o.store_at(s - 2, VIA_ACR, free_running ? 0x40 : 0x00);
        o.store_at(s - 1, VIA_T1CL, 0x10);
        o.store_at(s, VIA_T1CH, 0x00);
        // With latch 0x10 the counter is 0x11 at s, 0 at s + 17 and 0xffff at s + 18, where the
        // flag comes up. The reload takes the next cycle, which gives a period of 18. The rows
        // hold for one-shot mode too, since it reloads as well, and they are in time order because
        // the CPU is run from one to the next.
        struct {
            CLOCK at;
            uint16_t counter;
            bool flag;
        } rows[] = {
            {s, 0x0011, false}, {s + 1, 0x0010, false}, {s + 17, 0x0000, false},
            {s + 18, 0xffff, true}, {s + 19, 0x0010, true}, {s + 35, 0x0000, true},
        };
        for (auto &r : rows) {
            EXPECT_EQ(o.t1_at(r.at), r.counter) << "at s+" << r.at - s;
            EXPECT_EQ((o.ifr() & 0x40) != 0, r.flag) << "at s+" << r.at - s;
        }
        EXPECT_EQ(o.ifr(), 0xc0);
        EXPECT_EQ(o.lines.back(), 2);

        // Reading the high byte leaves the flag, the low byte clears it and the line.
        o.read_at(s + 36, VIA_T1CH);
        EXPECT_EQ(o.ifr() & 0x40, 0x40);
        o.read_at(s + 36, VIA_T1CL);
        EXPECT_EQ(o.ifr(), 0x00);
        EXPECT_EQ(o.lines.back(), 0);
        // Only the free-running timer underflows again.
        o.cpu.run_to(s + 100);
        // The one-shot timer keeps counting, but its flag stays clear until T1CH is written again.
        EXPECT_EQ(o.ifr() != 0, free_running);
    }
}

TEST(ViaTimer1, Pb7FollowsTheUnderflows)
{
    struct {
        uint8_t acr;
        int pb7[6];  // at R - 1, R, R + 1, R + L + 1, R + L + 2, R + L + 3
    } rows[] = {
        {0xc0, {0, 1, 1, 1, 0, 0}},  // free-running: inverts at each underflow
        {0x80, {0, 1, 1, 1, 1, 1}},  // one-shot: goes high once
    };
    for (auto &r : rows) {
        ViaOwner o;
        const CLOCK s = 2000;
        // R is the first underflow, 2000 + 16 + 2 = 2018. The second is R + L + 2 = 2036, where
        // free-running mode turns PB7 back to 0 and one-shot mode leaves it at 1. pb_in is 0xff
        // throughout, so a 0 in bit 7 can come only from the timer.
        const CLOCK L = 0x10, R = s + L + 2;
        o.store_at(s - 2, VIA_ACR, r.acr);
        o.store_at(s - 1, VIA_T1CL, (uint8_t)L);
        o.store_at(s, VIA_T1CH, 0x00);
        const CLOCK at[6] = {R - 1, R, R + 1, R + L + 1, R + L + 2, R + L + 3};
        for (int i = 0; i < 6; i++) {
            EXPECT_EQ(o.read_at(at[i], VIA_PRB) >> 7, r.pb7[i]) << std::hex << (int)r.acr << " " << i;
        }
    }
}

TEST(ViaTimer2, InterruptsOnceAndKeepsCounting)
{
    ViaOwner o;
    const CLOCK s = 2000;
    o.store_at(s - 1, VIA_T2CL, 0x00);
    // Starts the count from 0x0100, seen as 0x0101 at s. Unlike timer 1 there is no reload: 0xffff
    // is followed by 0xfffe.
    o.store_at(s, VIA_T2CH, 0x01);
    EXPECT_EQ(o.t2_at(s), 0x0101);
    EXPECT_EQ(o.t2_at(s + 0x101), 0x0000);
    EXPECT_EQ(o.ifr() & 0x20, 0);
    EXPECT_EQ(o.t2_at(s + 0x102), 0xffff);
    EXPECT_EQ(o.ifr() & 0x20, 0x20);
    EXPECT_EQ(o.t2_at(s + 0x103), 0xfffe);
    o.read_at(s + 0x104, VIA_T2CL);          // clears the flag
    EXPECT_EQ(o.ifr(), 0);
    // Long enough for the 16-bit counter to pass zero about three times. The flag must stay clear,
    // since only a new T2CH store arms it again.
    o.cpu.run(0x30000);
    EXPECT_EQ(o.ifr(), 0);
}

TEST(ViaLines, ControlLineEdgesSetTheirFlags)
{
    // PCR bits 0 and 4 select the rising edge for CA1 and CB1, and 0x04 and 0x40 do so for CA2 and
    // CB2. With 0x08 or 0x80 the CA2 or CB2 line is an output, so an edge on it sets no flag.
    struct {
        uint8_t pcr;
        int line, edge;
        int flag;
    } rows[] = {
        {0x00, VIA_SIG_CA1, VIA_SIG_FALL, 0x02}, {0x00, VIA_SIG_CA1, VIA_SIG_RISE, 0x00},
        {0x01, VIA_SIG_CA1, VIA_SIG_RISE, 0x02}, {0x01, VIA_SIG_CA1, VIA_SIG_FALL, 0x00},
        {0x00, VIA_SIG_CA2, VIA_SIG_FALL, 0x01}, {0x04, VIA_SIG_CA2, VIA_SIG_RISE, 0x01},
        {0x04, VIA_SIG_CA2, VIA_SIG_FALL, 0x00}, {0x08, VIA_SIG_CA2, VIA_SIG_FALL, 0x00},
        {0x10, VIA_SIG_CB1, VIA_SIG_RISE, 0x10}, {0x00, VIA_SIG_CB1, VIA_SIG_RISE, 0x00},
        {0x40, VIA_SIG_CB2, VIA_SIG_RISE, 0x08}, {0x80, VIA_SIG_CB2, VIA_SIG_FALL, 0x00},
    };
    for (auto &r : rows) {
        ViaOwner o;
        o.store_at(2000, VIA_PCR, r.pcr);
        viacore_signal(o.via, r.line, r.edge);
        EXPECT_EQ(o.ifr(), r.flag) << std::hex << (int)r.pcr << " line " << r.line << " edge " << r.edge;
    }
}

TEST(ViaLines, HandshakeAndPulseOutputs)
{
    // IRA read in CA2 handshake mode: low until the next active CA1 edge.
    ViaOwner o;
    o.store_at(2000, VIA_PCR, 0x08);
    // The PCR store can itself report a CA2 level, which must not be taken for the handshake.
    o.ca2.clear();
    o.read_at(2002, VIA_PRA);
    EXPECT_EQ(o.ca2, std::vector<int>{0});
    viacore_signal(o.via, VIA_SIG_CA1, VIA_SIG_RISE);   // not the active edge
    EXPECT_EQ(o.ca2, std::vector<int>{0});
    viacore_signal(o.via, VIA_SIG_CA1, VIA_SIG_FALL);
    EXPECT_EQ(o.ca2, (std::vector<int>{0, 1}));
    EXPECT_EQ(o.ifr(), 0x02);
    o.read_at(2004, VIA_PRA_NHS);                        // no handshake, flag stays
    EXPECT_EQ(o.ifr(), 0x02);
    o.store_at(2005, VIA_PRA, 0x00);                     // handshake clears the flag
    EXPECT_EQ(o.ifr(), 0x00);

    // Pulse mode: low and high at once. CB2 the same through ORB stores.
    ViaOwner p;
    p.store_at(2000, VIA_PCR, 0xaa);
    p.ca2.clear();
    p.cb2.clear();
    p.read_at(2002, VIA_PRA);
    p.store_at(2003, VIA_PRB, 0x00);
    EXPECT_EQ(p.ca2, (std::vector<int>{0, 1}));
    EXPECT_EQ(p.cb2, (std::vector<int>{0, 1}));

    // Manual outputs follow the PCR.
    ViaOwner m;
    m.store_at(2000, VIA_PCR, 0xcc);
    EXPECT_EQ(m.ca2, std::vector<int>{0});
    EXPECT_EQ(m.cb2, std::vector<int>{0});
}

TEST(ViaAccess, ReadModifyWriteWritesTheReadValueFirstAndClearsTheFlag)
{
    ViaOwner o;
    o.store_at(2000, VIA_DDRB, 0xff);
    o.store_at(2001, VIA_PRB, 0x11);
    o.store_at(2002, VIA_SR, 0x33);
    o.pb_stores.clear();
    // The byte written first in a read-modify-write is the last one read from the chip, whatever
    // its register. Reading 0x33 from SR makes it differ from the 0x11 in port B, so the stores
    // are 0x33 over 0x11 and then 0x44 over 0x33.
    EXPECT_EQ(o.read_at(2004, VIA_SR), 0x33);
    o.cpu.rmw = 1;
    o.store_at(2004, VIA_PRB, 0x44);
    EXPECT_EQ(o.cpu.rmw, 0);
    EXPECT_EQ(o.pb_stores, (std::vector<PortStore>{{0x33, 0x11, 0}, {0x44, 0x33, 0}}));
}

TEST(ViaAccess, PortBReadMergesOutputsAndInputs)
{
    ViaOwner o;
    o.store_at(2000, VIA_DDRB, 0xf0);
    o.store_at(2001, VIA_PRB, 0xa5);
    o.pb_in = 0x3c;
    // DDRB 0xf0 takes the high half from the output byte, 0xa0, and the low half from the pins,
    // 0x0c. ilb keeps the pins as they came in.
    EXPECT_EQ(o.read_at(2003, VIA_PRB), 0xac);
    EXPECT_EQ(o.via->ilb, 0x3c);
    EXPECT_EQ(o.read_at(2004, VIA_IER), 0x80);
}

// After the guard pulls the clock back, the timers go on as in a twin that never overflows.
TEST(ViaClock, OverflowKeepsBothTimersInStep)
{
    const CLOCK limit = 0x300000;
    const CLOCK start = limit - 200000;
    ViaOwner plain("VIA1D0", nullptr, start);
    ViaOwner moved("VIA1D0", nullptr, start, limit);
    for (ViaOwner *o : {&plain, &moved}) {
        o->store_at(start + 10, VIA_ACR, 0x40);
        o->store_at(start + 11, VIA_T1CL, 0x64);
        o->store_at(start + 12, VIA_T1CH, 0x00);    // free-running, period 102
        o->store_at(start + 13, VIA_T2CL, 0x34);
        o->store_at(start + 14, VIA_T2CH, 0x12);
    }
    // No access for a long time, then the overflow.
    moved.cpu.run_to(limit + 5);
    // The guard is run by hand here. amount is how far it moved the clock back, so the same moment
    // in the second owner is amount lower.
    const CLOCK amount = clk_guard_prevent_overflow(moved.cpu.guard);
    ASSERT_GT(amount, 0u);
    // Timer 1 has passed about 1960 periods without an access by now, so an error in the remainder
    // would show. The step 37 has no common factor with the period 102, so the 82 samples fall on
    // different phases.
    for (CLOCK d = 0; d < 3000; d += 37) {
        EXPECT_EQ(plain.t1_at(limit + 5 + d), moved.t1_at(limit + 5 + d - amount)) << d;
        EXPECT_EQ(plain.t2_at(limit + 5 + d), moved.t2_at(limit + 5 + d - amount)) << d;
        EXPECT_EQ(plain.ifr(), moved.ifr()) << d;
    }
}

// Leaves a VIA with both timers in use for the snapshot tests. Timer 1 underflows at 2008 + 0x122
// = 2298, so its enabled flag is pending at clock 2500, while timer 2 is still on its way to 2010
// + 0x242 = 2588. The owner must still be at an earlier clock than 2000.
void busy_via(ViaOwner &o)
{
    o.store_at(2000, VIA_DDRA, 0x0f);
    o.store_at(2001, VIA_PRA, 0x5a);
    o.store_at(2002, VIA_DDRB, 0xf0);
    o.store_at(2003, VIA_PRB, 0x3c);
    o.store_at(2004, VIA_PCR, 0x0c);
    o.store_at(2005, VIA_IER, 0xe2);
    o.store_at(2006, VIA_ACR, 0x40);
    o.store_at(2007, VIA_T1CL, 0x20);
    o.store_at(2008, VIA_T1CH, 0x01);
    o.store_at(2009, VIA_T2CL, 0x40);
    o.store_at(2010, VIA_T2CH, 0x02);
    o.store_at(2011, VIA_SR, 0x77);
    o.pa_in = 0x12;
    o.read_at(2012, VIA_PRA);
    o.cpu.run_to(2500);
}

TEST(ViaSnapshot, RoundTripThroughAnAlternativeName)
{
    SnapFile first("via_a.ksf"), second("via_b.ksf");
    ViaOwner a;
    busy_via(a);
    ASSERT_EQ(first.write([&](snapshot_t *s) { return viacore_snapshot_write_module(a.via, s); }), 0);
    EXPECT_EQ(first.module_data().size(), 22u);

    // The file holds a module VIA1D0 and not this chip's own name VIA1D1, so the load has to fall
    // back to the alternative one.
    ViaOwner b("VIA1D1", "VIA1D0");
    b.cpu.run_to(a.cpu.clk);
    ASSERT_EQ(first.read([&](snapshot_t *s) { return viacore_snapshot_read_module(b.via, s); }), 0);
    // The restore hook gets the enabled pending flags without bit 7, which is 0x40 here, from
    // timer 1.
    EXPECT_EQ(b.restores, std::vector<int>{a.via->ifr & a.via->ier & 0x7f});
    ASSERT_EQ(second.write([&](snapshot_t *s) { return viacore_snapshot_write_module(b.via, s); }), 0);
    EXPECT_EQ(first.module_data(), second.module_data());

    // Starts after clock 2588, where both timers underflow, so events that were still to come when
    // the state was saved are compared too.
    for (CLOCK t = 2600; t < 9000; t += 97) {
        EXPECT_EQ(a.t1_at(t), b.t1_at(t)) << t;
        EXPECT_EQ(a.t2_at(t), b.t2_at(t)) << t;
        EXPECT_EQ(a.ifr(), b.ifr()) << t;
    }
}

TEST(ViaSnapshot, RefusedModulesLeaveTheChipAsItWas)
{
    ViaOwner a;
    busy_via(a);
    SnapFile good("via_good.ksf");
    ASSERT_EQ(good.write([&](snapshot_t *s) { return viacore_snapshot_write_module(a.via, s); }), 0);
    const std::vector<uint8_t> data = good.module_data();

    ViaOwner b;
    // Gives b a running timer that differs from the one in data, so a partly applied load would
    // change its saved bytes.
    b.store_at(3000, VIA_T1CL, 0x99);
    b.store_at(3001, VIA_T1CH, 0x09);
    SnapFile before("via_before.ksf");
    ASSERT_EQ(before.write([&](snapshot_t *s) { return viacore_snapshot_write_module(b.via, s); }), 0);
    const std::vector<uint8_t> state = before.module_data();

    struct {
        uint8_t major;
        size_t length;
        const char *message;
    } rows[] = {
        {2, data.size(), "Snapshot module version (2.0) newer than 1.0."},
        {1, 21, "too short"},
        {1, 5, "too short"},
    };
    for (auto &r : rows) {
        SnapFile bad("via_bad.ksf");
        ASSERT_EQ(bad.write_raw("VIA1D0", r.major, 0,
                                std::vector<uint8_t>(data.begin(), data.begin() + (long)r.length)), 0);
        LogCapture log;
        EXPECT_EQ(bad.read([&](snapshot_t *s) { return viacore_snapshot_read_module(b.via, s); }), -1);
        EXPECT_NE(log.text().find(r.message), std::string::npos) << log.text();
        EXPECT_TRUE(b.restores.empty());
        SnapFile now("via_now.ksf");
        ASSERT_EQ(now.write([&](snapshot_t *s) { return viacore_snapshot_write_module(b.via, s); }), 0);
        EXPECT_EQ(now.module_data(), state) << r.length;
    }
    SnapFile other("via_other.ksf");
    ASSERT_EQ(other.write_raw("VIA2D0", 1, 0, data), 0);
    // b has no alternative name, so a module called VIA2D0 is not found although its data is
    // complete.
    EXPECT_EQ(other.read([&](snapshot_t *s) { return viacore_snapshot_read_module(b.via, s); }), -1);
}

} // namespace

// A record that names only the port reads: every other slot does nothing, and the interrupt
// line is the IRQ of the CPU the chip was started on, raised at the chip's clock, cleared,
// and its source restored from a snapshot.
TEST(ViaDefaults, SlotsLeftOutDoNothingAndTheLineIsTheCpusIrq)
{
    static const via_hooks_t reads_only = {
        .port_a_read = [](via_context_t *, int) { return (uint8_t)0x5a; },
        .port_b_read = [](via_context_t *) { return (uint8_t)0xa5; },
    };
    auto irq_pending = [](const ViaOwner &o) { return (o.cpu.is->global_pending_int & IK_IRQ) != 0; };

    ViaOwner a;
    a.via->hooks = reads_only;
    // Every register, the control lines in their output modes, and the edges.
    CLOCK t = 1500;
    for (int reg = 0; reg < 16; reg++) {
        // IER gets 0x7f, which clears the enables. With 0xff the flags set in these loops could
        // assert the IRQ, which must be absent below.
        a.store_at(t++, reg, reg == VIA_IER ? 0x7f : 0xff);
        a.read_at(t++, reg);
    }
    // The values cover manual output low and high, handshake (0x88) and pulse (0xaa). Bits 0 and 4
    // are clear in all of them, so the falling CB1 edge is an active one and the rising CA1 edge
    // is not.
    for (uint8_t pcr : {0x0c, 0x0e, 0xcc, 0xee, 0x88, 0xaa}) {
        a.store_at(t++, VIA_PCR, pcr);
        a.store_at(t++, VIA_PRA, 0x00);
        a.store_at(t++, VIA_PRB, 0x00);
        viacore_signal(a.via, VIA_SIG_CA1, VIA_SIG_RISE);
        viacore_signal(a.via, VIA_SIG_CB1, VIA_SIG_FALL);
    }
    viacore_reset(a.via);
    EXPECT_EQ(a.read_at(t++, VIA_PRA_NHS), 0x5a);
    EXPECT_FALSE(irq_pending(a));

    const CLOCK s = 2000;
    a.store_at(s - 2, VIA_IER, 0xc0);
    a.store_at(s - 1, VIA_T1CL, 0x10);
    a.store_at(s, VIA_T1CH, 0x00);
    a.cpu.run_to(s + 18);
    EXPECT_FALSE(irq_pending(a));
    // The alarm is handled once the CPU passes s + 18, so the IRQ appears a cycle later but is
    // dated at the underflow, 2018.
    a.cpu.run_to(s + 19);
    ASSERT_TRUE(irq_pending(a)) << "timer 1 underflow";
    EXPECT_EQ(a.cpu.is->irq_clk, s + 18);
    a.read_at(s + 20, VIA_T1CL);
    EXPECT_FALSE(irq_pending(a));

    a.cpu.run_to(s + 40);  // one-shot: the flag again only by a new start
    // The latch still holds 0x10, so the new count underflows at s + 58 and the flag is pending
    // when the snapshot is written at s + 70.
    a.store_at(s + 40, VIA_T1CH, 0x00);
    a.cpu.run_to(s + 70);
    ASSERT_TRUE(irq_pending(a));
    SnapFile file("via_defaults.ksf");
    ASSERT_EQ(file.write([&](snapshot_t *f) { return viacore_snapshot_write_module(a.via, f); }), 0);
    ViaOwner b;
    b.via->hooks = reads_only;
    b.cpu.run_to(a.cpu.clk);
    ASSERT_EQ(file.read([&](snapshot_t *f) { return viacore_snapshot_read_module(b.via, f); }), 0);
    // Looks at this chip's own source entry, found through int_num, and not at the state of the
    // CPU as a whole.
    EXPECT_TRUE(b.cpu.is->pending_int[b.via->int_num] & IK_SOURCE_IRQ) << "restored with the line asserted";
}
