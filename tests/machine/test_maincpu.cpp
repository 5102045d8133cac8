// The main CPU against the public 6502 test programs (functional test in both builds,
// decimal test, interrupt test with a feedback register) on a flat 64 KB RAM.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/interrupt.h"
#include "machine/maincpu.h"
#include "machine/mem.h"
#include "support/flatmem.h"
#include "support/testdata.h"

namespace {

std::string testdata(const char *rel)
{
    return testdata_path(rel).string();
}

void set_pc(uint16_t pc)
{
    maincpu_regs.pc = pc;
}

// Runs until the program counter stays on one instruction (a "JMP *" or a branch to
// itself, the programs' traps); returns it.
uint16_t run_to_trap(uint32_t max_cycles)
{
    uint32_t spent = 0;
    while (spent < max_cycles) {
        uint32_t before = maincpu_clk;
        maincpu_test_run(100000, 0xffffffff);
        uint32_t pc = maincpu_regs.pc;
        maincpu_test_run(0xffffffff, 1);
        spent += maincpu_clk - before;
        if (maincpu_regs.pc == pc) {
            return static_cast<uint16_t>(pc);
        }
    }
    return static_cast<uint16_t>(maincpu_regs.pc);
}

TEST(MainCpuKlaus, FunctionalTestReachesSuccess)
{
    SKIP_WITHOUT_TESTDATA();
    for (auto [file, load] : {std::pair{"klaus2m5-6502/6502_functional_test.bin", 0x0000},
                              std::pair{"klaus2m5-6502/6502_functional_test_src2020.bin", 0x000a}}) {
        SCOPED_TRACE(file);
        flatmem_cpu_setup();
        std::memset(flatmem_ram, 0, sizeof flatmem_ram);
        ASSERT_TRUE(flatmem_load(testdata(file).c_str(), static_cast<uint16_t>(load)));
        set_pc(0x0400);
        EXPECT_EQ(run_to_trap(200000000), 0x3469);
    }
}

TEST(MainCpuKlaus, DecimalTestPasses)
{
    SKIP_WITHOUT_TESTDATA();
    flatmem_cpu_setup();
    std::memset(flatmem_ram, 0, sizeof flatmem_ram);
    ASSERT_TRUE(flatmem_load(testdata("klaus2m5-6502/6502_decimal_test.bin").c_str(), 0x0200));
    // The program ends at DONE ($024B, a 65C02 STP); a JAM there holds the CPU (JAMs
    // go on in place without a machine).
    flatmem_ram[0x024b] = 0x02;
    set_pc(0x0200);
    ASSERT_EQ(run_to_trap(100000000), 0x024b);
    EXPECT_EQ(flatmem_ram[0x000b], 0) << "ERROR flag";
}

int feedback_source = -1;

void feedback_store(uint16_t address, uint8_t value)
{
    if (address == 0xbffc) {
        interrupt_set_irq(maincpu_int_status, feedback_source, value & 1, maincpu_clk);
        interrupt_set_nmi(maincpu_int_status, feedback_source, (value >> 1) & 1, maincpu_clk);
    }
}

TEST(MainCpuKlaus, InterruptTestReachesSuccess)
{
    SKIP_WITHOUT_TESTDATA();
    flatmem_cpu_setup();
    if (feedback_source < 0) {
        feedback_source = interrupt_status_add_source(maincpu_int_status, "Feedback");
    }
    std::memset(flatmem_ram, 0, sizeof flatmem_ram);
    ASSERT_TRUE(flatmem_load(testdata("klaus2m5-6502/6502_interrupt_test.bin").c_str(), 0x000a));
    // The image holds $FF at the feedback register; the register starts with both lines
    // released.
    flatmem_ram[0xbffc] = 0;
    flatmem_set_store_hook(feedback_store);
    set_pc(0x0400);
    EXPECT_EQ(run_to_trap(10000000), 0x06f5);
    flatmem_set_store_hook(nullptr);
}

}  // namespace

namespace {

struct cpu_outcome {
    uint16_t end_pc;
    uint32_t clk;
    maincpu_regs_t regs;
    std::vector<uint8_t> ram;
};

// The functional test in one skip-cycle/burst mode; `direct` publishes the pages as plain
// memory, which the CPU reads and stores itself, instead of leaving every access to the
// page handlers.
cpu_outcome run_functional(uint8_t r9, bool direct)
{
    flatmem_cpu_setup();
    std::memset(flatmem_ram, 0, sizeof flatmem_ram);
    EXPECT_TRUE(flatmem_load(testdata("klaus2m5-6502/6502_functional_test.bin").c_str(), 0));
    flatmem_direct(direct);
    set_pc(0x0400);
    maincpu_regs.r9 = r9;
    cpu_outcome out;
    out.end_pc = run_to_trap(200000000);
    out.clk = maincpu_clk;
    out.regs = maincpu_regs;
    out.ram.assign(flatmem_ram, flatmem_ram + sizeof flatmem_ram);
    return out;
}

} // namespace

// The CPU's direct path for plain memory must do exactly what the handler path does, in
// every fetch mode: same end, same clock, same registers, same memory.
TEST(MainCpuKlaus, PlainMemoryShortcutMatchesTheHandlerPath)
{
    SKIP_WITHOUT_TESTDATA();
    for (uint8_t r9 : {0, 1, 2, 3}) {
        SCOPED_TRACE(static_cast<int>(r9));
        cpu_outcome handlers = run_functional(r9, false);
        cpu_outcome direct = run_functional(r9, true);
        EXPECT_EQ(handlers.end_pc, 0x3469);
        EXPECT_EQ(direct.end_pc, handlers.end_pc);
        EXPECT_EQ(direct.clk, handlers.clk);
        EXPECT_EQ(direct.regs.a, handlers.regs.a);
        EXPECT_EQ(direct.regs.x, handlers.regs.x);
        EXPECT_EQ(direct.regs.y, handlers.regs.y);
        EXPECT_EQ(direct.regs.sp, handlers.regs.sp);
        EXPECT_EQ(direct.regs.p, handlers.regs.p);
        EXPECT_EQ(direct.regs.n, handlers.regs.n);
        EXPECT_EQ(direct.regs.z, handlers.regs.z);
        EXPECT_TRUE(direct.ram == handlers.ram);
    }
    flatmem_uninstall();
}
