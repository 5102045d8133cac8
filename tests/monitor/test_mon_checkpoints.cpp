// Checkpoints on the running main CPU over a flat 64 KB memory whose handlers report loads
// and stores as the machine's watch handlers do: breakpoints at an address, over a range and
// over a range that wraps, watchpoints that stop after the instruction, "until", ignore
// counts, conditions and commands, overlapping ranges out of order, a tracepoint beside a
// breakpoint; and the list operations and conditions without a CPU.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/interrupt.h"
#include "machine/maincpu.h"
#include "monitor/mon_breakpoint.h"
#include "mon_fixture.h"
#include "support/flatmem.h"

namespace {

using mon_fixture::run;
using mon_fixture::s;
using mon_fixture::script_line;

uint8_t cpu_read(int, uint16_t a, void *) { return flatmem_ram[a]; }
void cpu_write(int, uint16_t a, uint8_t v, void *) { flatmem_ram[a] = v; }
void report_load(uint16_t address) { monitor_watch_push_load_addr(address, e_comp_space); }
void report_store(uint16_t address, uint8_t) { monitor_watch_push_store_addr(address, e_comp_space); }
int toggles_on, toggles_off;
void toggle(int on, void *)
{
    (on ? toggles_on : toggles_off)++;
    flatmem_set_read_hook(on ? report_load : nullptr);
    flatmem_set_store_hook(on ? report_store : nullptr);
}

monitor_interface_t cpu_interface;

// $1000 LDA #$10, STA $D020, LDA $3000, INC $0200, JMP $1000; $FFF8 eight NOPs running on
// into $0000 with a JMP $1000 there.
void setup_program(void)
{
    flatmem_cpu_setup(1000);
    std::memset(flatmem_ram, 0, sizeof flatmem_ram);
    const uint8_t loop[] = {0xa9, 0x10, 0x8d, 0x20, 0xd0, 0xad, 0x00, 0x30, 0xee, 0x00, 0x02, 0x4c, 0x00, 0x10};
    std::memcpy(flatmem_ram + 0x1000, loop, sizeof loop);
    std::memset(flatmem_ram + 0xfff8, 0xea, 8);
    const uint8_t back[] = {0x4c, 0x00, 0x10};
    std::memcpy(flatmem_ram, back, sizeof back);
    maincpu_regs.pc = 0x1000;
    maincpu_regs.sp = 0xff;
    maincpu_regs.p = 0x24;
    toggles_on = toggles_off = 0;

    mon_fixture::setup();
    cpu_interface = monitor_interface_t{};
    cpu_interface.cpu_regs = &maincpu_regs;
    cpu_interface.int_status = maincpu_int_status;
    cpu_interface.clk = &maincpu_clk;
    cpu_interface.read = cpu_read;
    cpu_interface.peek = cpu_read;
    cpu_interface.write = cpu_write;
    cpu_interface.toggle_watchpoints = toggle;
    monitor_init(&cpu_interface, nullptr, &s().cpu);
}

std::function<void(void)> stop_cpu(void)
{
    return [] { maincpu_test_stop = 1; };
}

void run_cpu(void) { maincpu_test_run(200000, 20000); }

// The hit lines ("#n (kind) .C:addr ...") of the output, in order.
std::string hits(void)
{
    std::string lines;
    const std::string &out = s().output;
    for (size_t at = out.find('#'); at != std::string::npos; at = out.find('#', at + 1)) {
        if (at == 0 || out[at - 1] == '\n') {
            lines += out.substr(at, out.find('\n', at) - at + 1);
        }
    }
    return lines;
}

// Runs the script from the machine's start at $1000, each line typed at one stop.
void run_script(std::deque<script_line> script)
{
    s().script = std::move(script);
    s().script.push_back(script_line{"x", stop_cpu()});
    run_cpu();
}

TEST(MonitorCheckpoints, BreakpointsAtAnAddressAndOverRanges)
{
    setup_program();
    EXPECT_EQ(run("break 1005"), "BREAK: 1 C:$1005   enabled\n");
    EXPECT_EQ(run("break fffc 0001"), "BREAK: 2 C:$fffc-$0001   enabled\n");
    // "x" once, then empty lines repeat it.
    run_script({{"r pc = fff8", {}}, {"x", {}}, {"", {}}, {"", {}}, {"", {}}, {"", {}}, {"", {}}});
    EXPECT_EQ(hits(),
              "#1 (Break) .C:1005   AD 00 30   LDA $3000\n"
              "#2 (Break) .C:fffc   EA         NOP\n"
              "#2 (Break) .C:fffd   EA         NOP\n"
              "#2 (Break) .C:fffe   EA         NOP\n"
              "#2 (Break) .C:ffff   EA         NOP\n"
              "#2 (Break) .C:0000   4C 00 10   JMP $1000\n"
              "#1 (Break) .C:1005   AD 00 30   LDA $3000\n")
        << s().output;
    EXPECT_EQ(mon_checkpoint_find(2)->hit_count, 5);

    setup_program();
    run("break 1002 1008");
    run_script({{"x", {}}, {"", {}}});
    EXPECT_EQ(hits(),
              "#1 (Break) .C:1002   8D 20 D0   STA $D020\n"
              "#1 (Break) .C:1005   AD 00 30   LDA $3000\n"
              "#1 (Break) .C:1008   EE 00 02   INC $0200\n")
        << s().output;
}

// A store watchpoint stops after the storing instruction and shows the next one; a load
// watchpoint likewise; both kinds switch the memory's reporting on and, once the last one is
// gone, off again.
TEST(MonitorCheckpoints, WatchpointsStopAfterTheAccess)
{
    setup_program();
    EXPECT_EQ(run("watch store d020"), "WATCH: 1 C:$d020 store   enabled\n");
    EXPECT_EQ(toggles_on, 1);
    EXPECT_EQ(run("w load 3000 30ff"), "WATCH: 2 C:$3000-$30ff load   enabled\n");
    EXPECT_EQ(toggles_on, 1);
    EXPECT_EQ(monitor_mask[e_comp_space], static_cast<uint32_t>(MI_WATCH));
    EXPECT_EQ(monitor_watchpoint_flags[e_comp_space][0], 1);
    EXPECT_EQ(monitor_watchpoint_flags[e_comp_space][1], 1);
    run_script({{"x", {}}});
    EXPECT_EQ(hits(),
              "#1 (Watch-store) .C:1005   AD 00 30   LDA $3000\n"
              "#2 (Watch-load) .C:1008   EE 00 02   INC $0200\n")
        << s().output;
    run("del 1");
    EXPECT_EQ(monitor_watchpoint_flags[e_comp_space][1], 0);
    EXPECT_EQ(toggles_off, 0);
    run("del 2");
    EXPECT_EQ(toggles_off, 1);
    EXPECT_EQ(monitor_mask[e_comp_space], 0u);
    EXPECT_EQ(maincpu_int_status->global_pending_int & IK_MONITOR, 0u);

    // A watchpoint on both kinds names the access that hit it.
    setup_program();
    EXPECT_EQ(run("watch 0200"), "WATCH: 1 C:$0200 load store   enabled\n");
    run_script({});
    EXPECT_EQ(hits(), "#1 (Watch-load) .C:100b   4C 00 10   JMP $1000\n#1 (Watch-store) .C:100b   4C 00 10   JMP $1000\n")
        << s().output;
}

// "until" leaves the monitor at once, stops at its address and is gone afterwards.
TEST(MonitorCheckpoints, UntilStopsOnceAndGoes)
{
    setup_program();
    run("break 1002");
    run_script({{"until 1008", {}}, {"break", {}}});
    EXPECT_NE(s().output.find("UNTIL: 2 C:$1008   enabled\n"), std::string::npos);
    EXPECT_EQ(hits(), "#1 (Break) .C:1002   8D 20 D0   STA $D020\n#2 (Break) .C:1008   EE 00 02   INC $0200\n")
        << s().output;
    EXPECT_EQ(mon_checkpoint_find(2), nullptr);
    EXPECT_NE(s().output.find("(C:$1008) break\nBREAK: 1 C:$1002   enabled\n"), std::string::npos) << s().output;
}

// "ignore 1 2" lets two crossings pass; a condition is tested at every crossing.
TEST(MonitorCheckpoints, IgnoreCountsAndConditions)
{
    setup_program();
    run("break 1008");
    EXPECT_EQ(run("ignore 1 2"), "Ignoring the next 2 crossings of breakpoint #1\n");
    run_script({{"m 0200 0200", {}}});
    EXPECT_NE(s().output.find(">C:0200  02 "), std::string::npos) << s().output;  // two rounds done

    // Operators have one precedence and group to the left: parentheses make the meaning.
    setup_program();
    run("break 1005");
    EXPECT_EQ(run("cond 1 if ( .A == $10 ) && ( .X != 1 )"),
              "Setting breakpoint 1 condition to: ( .A == 16 ) && ( .X != 1 )\n");
    EXPECT_EQ(run("break"), "BREAK: 1 C:$1005   enabled\n\tCondition: ( .A == 16 ) && ( .X != 1 )\n");
    s().script = {script_line{"r x = 1", {}}, script_line{"x", {}}};
    run_cpu();  // after the X register became 1 the machine runs on to the end of the budget
    EXPECT_EQ(hits(), "#1 (Break) .C:1005   AD 00 30   LDA $3000\n") << s().output;
    EXPECT_GT(flatmem_ram[0x0200], 2);
    s().closed = false;  // typed as if the windows were open
    EXPECT_EQ(run("cond 1 if .X == 1 || .A == 2"), "Setting breakpoint 1 condition to: .X == 1 || .A == 2\n");
    s().output.clear();
    s().script = {script_line{"x", stop_cpu()}};
    run_cpu();  // ((.X == 1) || .A) == 2 is never true
    EXPECT_EQ(hits(), "");
    run("cond 1 if .X == 1");
    s().script = {script_line{"x", stop_cpu()}};
    run_cpu();
    EXPECT_EQ(hits(), "#1 (Break) .C:1005   AD 00 30   LDA $3000\n") << s().output;
}

// Ranges that overlap out of order: every checkpoint containing the address is tested, and
// a tracepoint added after a breakpoint at the same place leaves its stop.
TEST(MonitorCheckpoints, EveryCheckpointContainingTheAddressIsTested)
{
    setup_program();
    run("break 1000 1001");
    run("break 1100 1110");
    run("trace 0f00 2000");   // sorted behind both: it starts before them and ends after
    run("break 1008");
    run("trace 1008");
    run_script({{"x", {}}});
    EXPECT_EQ(hits(),
              "#1 (Break) .C:1000   A9 10      LDA #$10\n"
              "#3 (Trace) .C:1000   A9 10      LDA #$10\n"
              "#3 (Trace) .C:1002   8D 20 D0   STA $D020\n"
              "#3 (Trace) .C:1005   AD 00 30   LDA $3000\n"
              "#4 (Break) .C:1008   EE 00 02   INC $0200\n"
              "#5 (Trace) .C:1008   EE 00 02   INC $0200\n"
              "#3 (Trace) .C:1008   EE 00 02   INC $0200\n")
        << s().output;
    EXPECT_EQ(s().prompts.size(), 2u);  // stopped at $1000 and at $1008
}

// A checkpoint's command runs when it fires; one that deletes every checkpoint, the firing
// "until" point among them, leaves the walk intact.
TEST(MonitorCheckpoints, CommandsRunWhenTheCheckpointFires)
{
    setup_program();
    run("trace 1005");
    EXPECT_EQ(run("command 1 \"m 0200 0200\""), "Setting breakpoint 1 command to: m 0200 0200\n");
    run("break 1008");
    run_script({});
    EXPECT_NE(s().output.find("#1 (Trace) .C:1005   AD 00 30   LDA $3000\nExecuting: m 0200 0200\n>C:0200  00 "),
              std::string::npos)
        << s().output;

    setup_program();
    run("break 1002");
    run("until 1002");
    mon_state.exit_counter = 0;  // typed outside the command loop: it would leave at once
    run("command 2 \"del\"");
    run("break 1008");
    run_script({});
    EXPECT_NE(s().output.find("Executing: del\nDeleting all breakpoints\n"), std::string::npos) << s().output;
    EXPECT_EQ(s().prompts.size(), 1u);  // nothing is left to stop at $1008
    EXPECT_EQ(monitor_mask[e_comp_space], 0u);
}

TEST(MonitorCheckpointList, NumbersSwitchesAndDeletion)
{
    mon_fixture::setup(true);
    EXPECT_EQ(run("break"), "No breakpoints are set\n");
    run("break 1000");
    EXPECT_EQ(run("break 9:c000"), "BREAK: 2 9:$c000   enabled\n");  // drive 9 has no CPU here
    EXPECT_EQ(run("trace 8:0300 03ff"), "TRACE: 3 8:$0300-$03ff   enabled\n");
    EXPECT_EQ(run("disable 1"), "Set breakpoint #1 to state: disabled\n");
    EXPECT_EQ(run("until"),
              "BREAK: 1 C:$1000   disabled\nBREAK: 2 9:$c000   enabled\nTRACE: 3 8:$0300-$03ff   enabled\n");
    EXPECT_EQ(run("enable 1"), "Set breakpoint #1 to state: enabled\n");
    EXPECT_EQ(run("del 2"), "");
    EXPECT_EQ(run("del 2"), "#2 not a valid breakpoint\n");
    for (const char *line : {"enable 7", "disable 7", "ignore 7", "cond 7 if .A == 1", "command 7 \"r\""}) {
        EXPECT_EQ(run(line), "#7 not a valid breakpoint\n") << line;
    }
    EXPECT_EQ(monitor_mask[e_disk8_space], static_cast<uint32_t>(MI_BREAK));
    EXPECT_EQ(run("delete"), "Deleting all breakpoints\n");
    EXPECT_EQ(monitor_mask[e_comp_space] | monitor_mask[e_disk8_space] | monitor_mask[e_disk9_space], 0u);
    EXPECT_EQ(run("break 1000"), "BREAK: 4 C:$1000   enabled\n");  // numbers are not given twice
}

// Many checkpoints over one address are all tested, in list order.
TEST(MonitorCheckpointList, ManyCheckpointsAtOneAddress)
{
    mon_fixture::setup();
    for (int i = 0; i < 40; i++) {
        mon_checkpoint_add(mon_addr_new(e_comp_space, 0x2000), MON_NO_ADDRESS, true, false, false, false, false);
    }
    mon_checkpoint_add(mon_addr_new(e_comp_space, 0x1ff0), mon_addr_new(e_comp_space, 0x2010), false, false, false,
                       false, false);
    EXPECT_EQ(monitor_check_breakpoints(e_comp_space, 0x2000, monitor_breakpoints[e_comp_space]), 1);
    for (int n = 1; n <= 41; n++) {
        EXPECT_EQ(mon_checkpoint_find(n)->hit_count, 1) << n;
    }
    mon_flush_output();
    const size_t last = s().output.find("#41 (Break) .C:0000");
    ASSERT_NE(last, std::string::npos) << s().output;
    EXPECT_GT(last, s().output.find("#40 (Trace) .C:0000"));  // tested last, as it is listed
}

// The disassembly windows' breakpoint operations by address.
TEST(MonitorCheckpointList, BreakpointsByAddress)
{
    mon_fixture::setup();
    run("break 2000 20ff");
    run("watch 3000");
    const mon_addr_t at = mon_addr_new(e_comp_space, 0x2080);
    EXPECT_EQ(mon_breakpoint_check_at(at), 2);
    EXPECT_EQ(mon_breakpoint_check_at(mon_addr_new(e_comp_space, 0x3000)), 0);  // a watchpoint is no breakpoint
    mon_breakpoint_disable_at(at);
    EXPECT_EQ(mon_breakpoint_check_at(at), 1);
    mon_breakpoint_set_at(at);  // enables the one there
    EXPECT_EQ(mon_breakpoint_check_at(at), 2);
    EXPECT_EQ(run("break"), "BREAK: 1 C:$2000-$20ff   enabled\nWATCH: 2 C:$3000 load store   enabled\n");
    mon_breakpoint_unset_at(at);
    EXPECT_EQ(mon_breakpoint_check_at(at), 0);
    mon_breakpoint_set_at(mon_addr_new(e_default_space, 0x4000));
    EXPECT_EQ(run("break"), "WATCH: 2 C:$3000 load store   enabled\nBREAK: 3 C:$4000   enabled\n");
}

// Conditions: each operator, and malformed trees, which are reported and count as false.
TEST(MonitorConditions, EvaluationAndMalformedNodes)
{
    mon_fixture::setup();
    s().regs.a = 5;
    auto leaf = [](int value) {
        auto *n = static_cast<mon_cond_node_t *>(lib_calloc(1, sizeof(mon_cond_node_t)));
        n->value = value;
        return n;
    };
    auto node = [](int op, mon_cond_node_t *a, mon_cond_node_t *b) {
        auto *n = static_cast<mon_cond_node_t *>(lib_calloc(1, sizeof(mon_cond_node_t)));
        n->operation = op;
        n->child1 = a;
        n->child2 = b;
        return n;
    };
    const struct {
        int op, a, b, result;
    } cases[] = {
        {e_EQU, 5, 5, 1}, {e_EQU, 5, 4, 0}, {e_NEQ, 5, 4, 1}, {e_GT, 5, 4, 1}, {e_GT, 4, 4, 0}, {e_LT, 3, 4, 1},
        {e_GTE, 4, 4, 1}, {e_LTE, 5, 4, 0}, {e_AND, 1, 0, 0}, {e_AND, 2, 3, 1}, {e_OR, 0, 0, 0}, {e_OR, 0, 7, 1},
    };
    for (const auto &c : cases) {
        mon_cond_node_t *tree = node(c.op, leaf(c.a), leaf(c.b));
        EXPECT_EQ(mon_evaluate_conditional(tree), c.result) << c.op << " " << c.a << " " << c.b;
        EXPECT_EQ(tree->value, c.result);
        mon_delete_conditional(tree);
    }
    auto *reg = leaf(0);
    reg->is_reg = true;
    reg->reg = (e_comp_space << 16) | e_A;
    mon_cond_node_t *tree = node(e_EQU, reg, leaf(5));
    EXPECT_EQ(mon_evaluate_conditional(tree), 1);
    mon_delete_conditional(tree);

    for (mon_cond_node_t *bad : {node(e_EQU, leaf(1), nullptr), node(42, leaf(1), leaf(1))}) {
        s().output.clear();
        EXPECT_EQ(mon_evaluate_conditional(bad), 0);
        mon_print_conditional(bad);
        mon_flush_output();
        EXPECT_EQ(s().output, bad->operation == 42 ? "Unexpected conditional operator: 42\n1  1"
                                                    : "No conditional!\nNo conditional!\n");
        mon_delete_conditional(bad);
    }
}

}  // namespace
