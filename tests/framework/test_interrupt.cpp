// Interrupt lines (IRQ by level, NMI by edge), requests, cycle stealing and the timing of
// interrupts raised during stolen cycles, and the snapshot parts.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "framework/interrupt.h"
#include "framework/snapshot.h"
#include "system/sys.h"
#include "support/logcapture.h"

namespace {

class InterruptTest : public testing::Test {
protected:
    void SetUp() override
    {
        cs = interrupt_status_new();
        interrupt_status_init(cs, &opinfo);
        a = interrupt_status_add_source(cs, "CIA1");
        b = interrupt_status_add_source(cs, "CIA2");
    }
    void TearDown() override { interrupt_status_destroy(cs); }

    interrupt_status_t *cs = nullptr;
    uint32_t opinfo = 0;
    unsigned int a = 0;
    unsigned int b = 0;
};

TEST_F(InterruptTest, IrqIsLevelTriggered)
{
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(b, 1u);
    EXPECT_STREQ(cs->int_name[b], "CIA2");
    interrupt_set_irq(cs, a, 1, 100);
    interrupt_set_irq(cs, a, 1, 150);  // already held: first clock kept
    EXPECT_EQ(cs->nirq, 1);
    EXPECT_EQ(cs->irq_clk, 100u);
    interrupt_set_irq(cs, b, 1, 200);
    EXPECT_EQ(cs->nirq, 2);
    EXPECT_EQ(cs->irq_clk, 200u);
    interrupt_set_irq(cs, a, 0, 210);
    EXPECT_EQ(cs->nirq, 1);
    EXPECT_EQ(cs->global_pending_int & IK_IRQ, (unsigned)IK_IRQ);
    EXPECT_EQ(interrupt_get_irq(cs, a), 0u);
    EXPECT_EQ(interrupt_get_irq(cs, b), IK_SOURCE_IRQ);
    interrupt_set_irq(cs, b, 0, 220);
    EXPECT_EQ(cs->nirq, 0);
    EXPECT_EQ(cs->global_pending_int, 0u);
    interrupt_set_irq(cs, b, 0, 230);  // not held: nothing
    EXPECT_EQ(cs->nirq, 0);

    // Bad indexes and a missing status are ignored.
    interrupt_set_irq(cs, 2, 1, 1);
    interrupt_set_nmi(cs, 2, 1, 1);
    interrupt_set_irq(nullptr, 0, 1, 1);
    EXPECT_EQ(cs->global_pending_int, 0u);
}

TEST_F(InterruptTest, NmiIsEdgeTriggered)
{
    interrupt_set_nmi(cs, a, 1, 100);
    EXPECT_EQ(cs->global_pending_int, (unsigned)IK_NMI);
    EXPECT_EQ(cs->nmi_clk, 100u);
    interrupt_set_nmi(cs, a, 0, 101);  // dropped before taken: the request stays
    EXPECT_EQ(cs->nnmi, 0);
    EXPECT_EQ(cs->global_pending_int, (unsigned)IK_NMI);

    cs->global_pending_int &= ~(unsigned)IK_NMI;  // the CPU takes it
    interrupt_set_nmi(cs, a, 1, 200);
    interrupt_set_nmi(cs, b, 1, 210);  // A still holds: no new edge
    EXPECT_EQ(cs->nnmi, 2);
    EXPECT_EQ(cs->nmi_clk, 200u);
    cs->global_pending_int &= ~(unsigned)IK_NMI;
    interrupt_set_nmi(cs, a, 0, 220);
    interrupt_set_nmi(cs, a, 1, 230);  // B still holds: no new edge
    EXPECT_EQ(cs->global_pending_int, 0u);
    interrupt_set_nmi(cs, a, 0, 240);
    interrupt_set_nmi(cs, b, 0, 250);
    interrupt_set_nmi(cs, b, 1, 260);  // all low before: a new edge
    EXPECT_EQ(cs->global_pending_int, (unsigned)IK_NMI);
    EXPECT_EQ(cs->nmi_clk, 260u);
}

TEST_F(InterruptTest, InconsistentCountsAreLoggedAndLeftAlone)
{
    cs->pending_int[a] = IK_SOURCE_IRQ | IK_SOURCE_NMI;  // held with counts of 0
    log_lines.clear();
    sys_debug_hook_t old = sys_set_debug_hook(log_capture);
    interrupt_set_irq(cs, a, 0, 5);
    interrupt_set_nmi(cs, a, 0, 5);
    sys_set_debug_hook(old);
    EXPECT_EQ(cs->pending_int[a], IK_SOURCE_IRQ | IK_SOURCE_NMI);
    EXPECT_EQ(log_lines, (std::vector<std::string>{"***  interrupt_set_irq(): wrong nirq!\n",
                                                     "***  interrupt_set_nmi(): wrong nnmi!\n"}));
}

struct TrapLog {
    std::vector<std::string> calls;
};
TrapLog trap_log;
void trap_one(uint16_t addr, void *data)
{
    trap_log.calls.push_back("one " + std::to_string(addr) + " " + static_cast<const char *>(data));
}
void trap_two(uint16_t addr, void *data)
{
    trap_log.calls.push_back("two " + std::to_string(addr) + " " + static_cast<const char *>(data));
}
int reset_hook_calls = 0;

TEST_F(InterruptTest, RequestsAndTheSingleTrapSlot)
{
    trap_log.calls.clear();
    interrupt_trigger_trap(cs, trap_one, (void *)"first");
    interrupt_trigger_trap(cs, trap_two, (void *)"second");
    EXPECT_EQ(cs->global_pending_int, (unsigned)IK_TRAP);
    interrupt_do_trap(cs, 0xe000);
    EXPECT_EQ(trap_log.calls, std::vector<std::string>{"two 57344 second"});
    EXPECT_EQ(cs->global_pending_int, 0u);

    interrupt_set_reset_hook(cs, [] { reset_hook_calls++; });
    interrupt_trigger_reset(cs);
    interrupt_trigger_reset(nullptr);
    interrupt_monitor_trap_on(cs);
    interrupt_trigger_register_sync(cs);
    EXPECT_EQ(cs->global_pending_int, (unsigned)(IK_RESET | IK_MONITOR | IK_REGSYNC));
    interrupt_ack_reset(cs);
    EXPECT_EQ(reset_hook_calls, 1);
    interrupt_monitor_trap_off(cs);
    interrupt_ack_register_sync(cs);
    EXPECT_EQ(cs->global_pending_int, 0u);

    // A status reset drops lines, queued requests and hooks but keeps the sources.
    interrupt_set_irq(cs, a, 1, 10);
    interrupt_trigger_trap(cs, trap_one, (void *)"x");
    interrupt_status_reset(cs);
    EXPECT_EQ(cs->num_ints, 2u);
    EXPECT_EQ(cs->nirq, 0);
    EXPECT_EQ(cs->pending_int[a], 0u);
    EXPECT_EQ(cs->global_pending_int, 0u);
    EXPECT_EQ(cs->trap_func, nullptr);
    EXPECT_EQ(cs->reset_hook, nullptr);
    EXPECT_EQ(cs->last_opcode_info_ptr, &opinfo);
}

TEST_F(InterruptTest, TimeWarpStopsAtZero)
{
    cs->irq_clk = 400;
    cs->nmi_clk = 5000;
    cs->steal_end_clk = 1000;
    interrupt_status_time_warp(cs, 1000, 0);
    EXPECT_EQ(cs->irq_clk, 400u);
    interrupt_status_time_warp(cs, 1000, -1);
    EXPECT_EQ(cs->irq_clk, 0u);
    EXPECT_EQ(cs->nmi_clk, 4000u);
    EXPECT_EQ(cs->steal_end_clk, 0u);
    interrupt_status_time_warp(cs, 7, 1);
    EXPECT_EQ(cs->nmi_clk, 4007u);
}

TEST_F(InterruptTest, StealsAdvanceTheClockAndCountRuns)
{
    CLOCK clk = 100;
    interrupt_steal_cycles(cs, &clk, 100, 0, 0);  // nothing
    EXPECT_EQ(cs->steal_log_count, 0u);
    interrupt_steal_cycles(cs, &clk, 100, 3, 0);
    EXPECT_EQ(clk, 103u);
    EXPECT_EQ(cs->steal_end_clk, 103u);
    EXPECT_EQ(cs->steal_run_length, 3u);
    interrupt_steal_cycles(cs, &clk, 103, 2, 0);  // starts where the last ended
    EXPECT_EQ(cs->steal_run_length, 5u);
    interrupt_steal_cycles(cs, &clk, 110, 4, 0);  // a new run
    EXPECT_EQ(cs->steal_run_length, 4u);
    EXPECT_EQ(cs->steal_log_count, 3u);
    EXPECT_EQ(cs->steal_log[1].cycles_left, 0u);
    EXPECT_EQ(cs->steal_log[1].stop_clk, 103u);
    interrupt_clear_steal_log(cs);
    EXPECT_EQ(cs->steal_log_count, 0u);
}

// A steal moves the interrupt clocks behind it; an interrupt raised at the cycle before
// the steal's first cycle, by the first steal of the instruction, counts one cycle less.
TEST_F(InterruptTest, StealsShiftPendingInterruptClocks)
{
    CLOCK clk = 99;
    interrupt_set_irq(cs, a, 1, 98);
    interrupt_steal_cycles(cs, &clk, 98, 3, 0);  // stop 98 == clock - 1
    EXPECT_EQ(clk, 102u);
    EXPECT_EQ(cs->irq_clk, 100u);  // min(98, 98) + 3 - 1
    EXPECT_EQ(cs->nmi_clk, 3u);    // 0 is before the start: no adjustment

    // The same with an instruction that delays interrupts: clock - 2 must be the stop.
    interrupt_status_reset(cs);
    opinfo = INTERRUPT_OPINFO_DELAYS_INTERRUPT;
    clk = 100;
    interrupt_set_irq(cs, a, 1, 98);
    interrupt_steal_cycles(cs, &clk, 98, 3, 0);
    EXPECT_EQ(cs->irq_clk, 100u);
    clk = 99;
    interrupt_clear_steal_log(cs);
    cs->irq_clk = 98;
    interrupt_steal_cycles(cs, &clk, 98, 3, 0);  // 99 - 2 != 98: no adjustment
    EXPECT_EQ(cs->irq_clk, 101u);
}

TEST_F(InterruptTest, InterruptsRaisedDuringStolenCyclesAreFixedUp)
{
    struct Case {
        CLOCK clk_at_steal;
        uint32_t opinfo;
        CLOCK raise_at;
        CLOCK expected_irq_clk;
    } cases[] = {
        {100, 0, 100, 99},   // cycles left 2 >= delay 1: end 101 - 2
        {100, 0, 101, 101},  // at the end of the steal: no fixup
        {98, 0, 99, 101},    // cycles left 0: the end clock as it is
        {100, INTERRUPT_OPINFO_DELAYS_INTERRUPT, 100, 98},  // delay 2: 101 - 3
        {99, INTERRUPT_OPINFO_DELAYS_INTERRUPT, 100, 101},  // cycles left 1 < delay 2
    };
    for (const Case &c : cases) {
        interrupt_status_reset(cs);
        opinfo = c.opinfo;
        CLOCK clk = c.clk_at_steal;
        interrupt_steal_cycles(cs, &clk, 98, 3, 0);  // stop 98, steal end 101
        interrupt_set_irq(cs, a, 1, c.raise_at);
        EXPECT_EQ(cs->irq_clk, c.expected_irq_clk) << c.clk_at_steal << " " << c.raise_at;
        interrupt_set_nmi(cs, b, 1, c.raise_at);
        EXPECT_EQ(cs->nmi_clk, c.expected_irq_clk);
    }
    interrupt_status_reset(cs);
    CLOCK out = 0;
    cs->steal_end_clk = 50;
    EXPECT_EQ(interrupt_fixup_int_clk(cs, 10, &out), 50u);  // empty log
    EXPECT_EQ(out, 50u);
}

// Writes the interrupt parts of a CPU module; with_counts false leaves the count part out.
std::string write_snapshot(const interrupt_status_t *cs, bool with_counts)
{
    const std::string path = testing::TempDir() + "sorrel_interrupt.ksf";
    snapshot_t *s = snapshot_create(path.c_str(), 1, 0, "C64DTV");
    EXPECT_NE(s, nullptr);
    snapshot_module_t *m = snapshot_module_create(s, "MAINCPU", 1, 0);
    EXPECT_EQ(interrupt_snapshot_write_clocks(m, cs), 0);
    if (with_counts) {
        EXPECT_EQ(interrupt_snapshot_write_counts(m, cs), 0);
    }
    snapshot_module_close(m);
    snapshot_close(s);
    return path;
}

void read_snapshot(const std::string &path, interrupt_status_t *cs)
{
    uint8_t major = 0;
    uint8_t minor = 0;
    snapshot_t *s = snapshot_open(path.c_str(), &major, &minor, "C64DTV");
    ASSERT_NE(s, nullptr);
    snapshot_module_t *m = snapshot_module_open(s, "MAINCPU", &major, &minor);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(interrupt_snapshot_read_clocks(m, cs), 0);
    EXPECT_EQ(interrupt_snapshot_read_counts(m, cs), 0);
    snapshot_module_close(m);
    snapshot_close(s);
}

TEST_F(InterruptTest, SnapshotCountsWinOverTheChipsRestores)
{
    interrupt_set_irq(cs, a, 1, 1234);
    interrupt_set_nmi(cs, b, 1, 1300);
    interrupt_monitor_trap_on(cs);
    const std::string path = write_snapshot(cs, true);

    interrupt_status_reset(cs);
    read_snapshot(path, cs);
    EXPECT_EQ(cs->rebuild, 0);
    interrupt_restore_irq(cs, a, 1);
    interrupt_restore_irq(cs, b, 1);  // a chip that disagrees changes only its bit
    interrupt_restore_nmi_clk(cs, b, 1, 5000);
    EXPECT_EQ(cs->nirq, 1);
    EXPECT_EQ(cs->nnmi, 1);
    EXPECT_EQ(cs->irq_clk, 1234u);
    EXPECT_EQ(cs->nmi_clk, 1300u);
    EXPECT_EQ(cs->global_pending_int, (unsigned)(IK_IRQ | IK_NMI | IK_MONITOR));
    EXPECT_EQ(cs->pending_int[b], IK_SOURCE_IRQ | IK_SOURCE_NMI);
    std::remove(path.c_str());
}

TEST_F(InterruptTest, SnapshotWithoutCountsIsRebuiltFromTheChips)
{
    interrupt_set_irq(cs, a, 1, 1234);
    interrupt_set_nmi(cs, b, 1, 1300);
    const std::string path = write_snapshot(cs, false);

    interrupt_status_reset(cs);
    read_snapshot(path, cs);
    EXPECT_EQ(cs->rebuild, 1);
    EXPECT_EQ(cs->global_pending_int, 0u);
    interrupt_restore_irq(cs, a, 1);
    interrupt_restore_nmi_clk(cs, b, 1, 1300);
    EXPECT_EQ(cs->nirq, 1);
    EXPECT_EQ(cs->nnmi, 1);
    EXPECT_EQ(cs->global_pending_int, (unsigned)(IK_IRQ | IK_NMI));
    EXPECT_EQ(cs->irq_clk, 1234u);
    // Dropping the NMI at its own clock takes the request back.
    interrupt_restore_nmi_clk(cs, b, 0, 1300);
    interrupt_restore_irq(cs, a, 0);
    EXPECT_EQ(cs->global_pending_int, 0u);
    EXPECT_EQ(cs->nnmi, 0);
    std::remove(path.c_str());
}

}  // namespace
