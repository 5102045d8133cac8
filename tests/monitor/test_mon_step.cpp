// Stepping with the real main CPU on a flat 64 KB memory: "z" from a breakpoint steps one
// instruction, "n" over a JSR stops after it and "ret" inside the subroutine stops after its
// RTS, also when an interrupt arrives inside the subroutine; a one-instruction step keeps
// the monitor windows open across it, a longer one closes them.
#include <gtest/gtest.h>

#include <string>

#include "framework/interrupt.h"
#include "machine/maincpu.h"
#include "mon_fixture.h"
#include "support/flatmem.h"

namespace {

using mon_fixture::run;
using mon_fixture::s;
using mon_fixture::script_line;

int irq_source = -1;
int irqs_taken;

void irq_ack_store(uint16_t address, uint8_t)
{
    if (address == 0xbffc) {
        interrupt_set_irq(maincpu_int_status, static_cast<unsigned int>(irq_source), 0, maincpu_clk);
        irqs_taken++;
    }
}

uint8_t cpu_read(int, uint16_t a, void *) { return flatmem_ram[a]; }
void cpu_write(int, uint16_t a, uint8_t v, void *) { flatmem_ram[a] = v; }

monitor_interface_t cpu_interface;

// $1000 JSR $2000, then three NOPs and a loop on itself; the subroutine is sixteen NOPs
// and an RTS; the interrupt handler acknowledges through $BFFC.
void setup_program(void)
{
    flatmem_cpu_setup(1000);
    std::memset(flatmem_ram, 0, sizeof flatmem_ram);
    const uint8_t main_part[] = {0x20, 0x00, 0x20, 0xea, 0xea, 0xea, 0x4c, 0x06, 0x10};
    std::memcpy(flatmem_ram + 0x1000, main_part, sizeof main_part);
    std::memset(flatmem_ram + 0x2000, 0xea, 16);
    flatmem_ram[0x2010] = 0x60;
    const uint8_t handler[] = {0x8d, 0xfc, 0xbf, 0x40};
    std::memcpy(flatmem_ram + 0x3000, handler, sizeof handler);
    flatmem_ram[0xfffe] = 0x00;
    flatmem_ram[0xffff] = 0x30;
    flatmem_set_store_hook(irq_ack_store);
    if (irq_source < 0) {
        irq_source = static_cast<int>(interrupt_status_add_source(maincpu_int_status, "test"));
    }
    irqs_taken = 0;
    maincpu_regs.pc = 0x1000;
    maincpu_regs.sp = 0xff;
    maincpu_regs.p = 0x20;  // interrupts allowed

    mon_fixture::setup();  // the scripted windows
    cpu_interface = monitor_interface_t{};
    cpu_interface.cpu_regs = &maincpu_regs;
    cpu_interface.int_status = maincpu_int_status;
    cpu_interface.clk = &maincpu_clk;
    cpu_interface.read = cpu_read;
    cpu_interface.peek = cpu_read;
    cpu_interface.write = cpu_write;
    monitor_init(&cpu_interface, nullptr, &s().cpu);
    ASSERT_EQ(run("break 1000"), "BREAK: 1 C:$1000   enabled\n");
}

// An interrupt request a few cycles on: it arrives inside the subroutine.
std::function<void(void)> irq_in(uint32_t cycles)
{
    return [cycles] { interrupt_set_irq(maincpu_int_status, static_cast<unsigned int>(irq_source), 1, maincpu_clk + cycles); };
}

std::function<void(void)> stop_cpu(void)
{
    return [] { maincpu_test_stop = 1; };
}

void run_cpu(void)
{
    maincpu_test_run(200000, 2000);
}

// The instruction lines printed on entries after a step, in order.
std::string entry_lines(void)
{
    std::string lines;
    const std::string &out = s().output;
    for (size_t at = out.find("** Monitor\n"); at != std::string::npos; at = out.find("** Monitor\n", at + 1)) {
        const size_t line = at + 11;
        if (out.compare(line, 3, ".C:") == 0) {
            lines += out.substr(line, out.find('\n', line) - line + 1);
        }
    }
    return lines;
}

TEST(MonitorStep, NextStepsOverASubroutineAnInterruptArrivesIn)
{
    setup_program();
    s().script = {script_line{"n", irq_in(12)}, script_line{"x", stop_cpu()}};
    run_cpu();
    EXPECT_EQ(entry_lines(), ".C:1003   EA         NOP\n") << s().output;
    EXPECT_EQ(irqs_taken, 1);
    EXPECT_EQ(s().script.size(), 0u);
}

TEST(MonitorStep, StepFromABreakpointThenReturnAcrossAnInterrupt)
{
    setup_program();
    s().script = {script_line{"z", {}},             // at the breakpoint: into the subroutine
                  script_line{"ret", irq_in(8)},    // inside it, with an interrupt on the way
                  script_line{"z", {}},
                  script_line{"", {}},              // repeats "z"
                  script_line{"x", stop_cpu()}};
    run_cpu();
    EXPECT_EQ(entry_lines(),
              ".C:2000   EA         NOP\n"
              ".C:1003   EA         NOP\n"
              ".C:1004   EA         NOP\n"
              ".C:1005   EA         NOP\n")
        << s().output;
    EXPECT_EQ(irqs_taken, 1);
}

// "step" follows the CPU into an interrupt: it stops at the handler's first instruction.
TEST(MonitorStep, StepEntersAnInterruptHandler)
{
    setup_program();
    s().script = {script_line{"z", {}}, script_line{"z", irq_in(0)}, script_line{"x", stop_cpu()}};
    run_cpu();
    EXPECT_EQ(entry_lines(), ".C:2000   EA         NOP\n.C:3000   8D FC BF   STA $BFFC\n") << s().output;
}

TEST(MonitorStep, OnlyAOneInstructionStepKeepsTheWindowsOpen)
{
    setup_program();
    s().script = {script_line{"z", {}}, script_line{"z 2", {}}, script_line{"x", stop_cpu()}};
    run_cpu();
    EXPECT_NE(s().output.find("Stepping through the next 2 instruction(s).\n"), std::string::npos);
    EXPECT_EQ(entry_lines(), ".C:2000   EA         NOP\n.C:2002   EA         NOP\n") << s().output;
    EXPECT_EQ(s().suspends, 1);  // after "z"
    EXPECT_EQ(s().resumes, 1);
    EXPECT_EQ(s().opens, 2);     // at the breakpoint and after "z 2"
    EXPECT_EQ(s().closes, 2);    // after "z 2" and "x"
    EXPECT_EQ(monitor_mask[e_comp_space], static_cast<uint32_t>(MI_BREAK));
}

// "z 0" counts nothing: the machine runs on, and the CPU stops calling the stepping hook.
TEST(MonitorStep, StepZeroRunsOn)
{
    setup_program();
    run("delete");
    s().script = {script_line{"z 0", {}}};
    monitor_enter();
    run_cpu();
    EXPECT_EQ(monitor_mask[e_comp_space], 0u);
    EXPECT_EQ(maincpu_int_status->global_pending_int & IK_MONITOR, 0u);
    EXPECT_EQ(maincpu_regs.pc, 0x1006u);  // in the loop at the end
}

}  // namespace
