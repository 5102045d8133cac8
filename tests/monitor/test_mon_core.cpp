// The monitor core without a machine: completing address ranges, the memory dumps (taken
// without side effects), the register print, list and writes of the computer and of a drive,
// and the command loop with its prompts, the repeated last command, queued commands, a
// console closed while a line is awaited, the end of input and output held back meanwhile.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "monitor/mon_breakpoint.h"
#include "monitor/mon_cpu6502.h"
#include "mon_fixture.h"

namespace {

using mon_fixture::run;
using mon_fixture::s;
using mon_fixture::script_line;
using mon_fixture::setup;

mon_addr_t C(unsigned int location) { return mon_addr_new(e_comp_space, location); }
mon_addr_t D8(unsigned int location) { return mon_addr_new(e_disk8_space, location); }
mon_addr_t any(unsigned int location) { return mon_addr_new(e_default_space, location); }

TEST(MonitorRanges, Completion)
{
    const struct {
        mon_addr_t start, end;
        bool must_be_range;
        int default_len;
        long length;
        mon_addr_t start_after, end_after;
    } cases[] = {
        {any(0x1000), MON_NO_ADDRESS, false, 128, 128, C(0x1000), C(0x1080)},
        {any(0xfff8), MON_NO_ADDRESS, false, 16, 16, C(0xfff8), C(0x0008)},
        {MON_NO_ADDRESS, MON_NO_ADDRESS, false, 16, 16, C(0x0400), C(0x0410)},  // from the dot address
        {C(0x1000), any(0x2000), false, 0, 0x1001, C(0x1000), C(0x2000)},
        {any(0x1000), D8(0x2000), false, 0, 0x1001, D8(0x1000), D8(0x2000)},
        {any(0x1000), any(0x1000), true, 0, 1, C(0x1000), C(0x1000)},
        {any(0xfff0), any(0x0010), true, 0, 0x21, C(0xfff0), C(0x0010)},       // wraps
        {any(0x1000), MON_NO_ADDRESS, true, 16, -1, any(0x1000), MON_NO_ADDRESS},
    };
    for (const auto &c : cases) {
        setup(true);
        mon_state.dot[e_comp_space] = C(0x0400);
        mon_addr_t start = c.start, end = c.end;
        EXPECT_EQ(mon_evaluate_address_range(&start, &end, c.must_be_range, c.default_len), c.length)
            << std::hex << c.start << " " << c.end;
        EXPECT_EQ(start, c.start_after) << std::hex << c.start << " " << c.end;
        EXPECT_EQ(end, c.end_after) << std::hex << c.start << " " << c.end;
    }
    EXPECT_TRUE(mon_addr_in_range(C(0xfff0), C(0x0010), 0xffff));
    EXPECT_TRUE(mon_addr_in_range(C(0xfff0), C(0x0010), 0x0010));
    EXPECT_FALSE(mon_addr_in_range(C(0xfff0), C(0x0010), 0x0011));
    EXPECT_TRUE(mon_addr_in_range(C(0x1234), MON_NO_ADDRESS, 0x1234));
}

// Ends in two spaces give no range, and the user is told so.
TEST(MonitorRanges, EndsInTwoSpacesAreRefusedAloud)
{
    setup(true);
    mon_addr_t start = D8(0x1000), end = C(0x2000);
    EXPECT_EQ(mon_evaluate_address_range(&start, &end, true, 0), 0);
    mon_flush_output();
    EXPECT_EQ(s().output, "Invalid memspace!\n");
    EXPECT_EQ(run("m 8:1000 c:2000"), "Invalid memspace!\n");
    EXPECT_EQ(run("d 8:1000 c:1010"), "Invalid memspace!\n");
}

TEST(MonitorDump, RowsInEachRadixAndTheDotAddress)
{
    setup();
    for (int i = 0; i < 16; i++) {
        s().memory[0x1000 + i] = static_cast<uint8_t>('A' + i);
    }
    s().memory[0x100e] = 0x00;
    EXPECT_EQ(run("m 1000 100f"), ">C:1000  41 42 43 44  45 46 47 48  49 4a 4b 4c  4d 4e 00 50   ABCDEFGHIJKLMN.P\n");
    EXPECT_EQ(mon_state.dot[e_comp_space], C(0x1010));
    // Decimal and octal: 12 items to the row, binary 4; places past the end stay blank.
    EXPECT_EQ(run("m d 1000 1003"), ">C:1000  65  66  67  68 " + std::string(8 * 4, ' ') + "  ABCD\n");
    EXPECT_EQ(run("m o 1000 1001"), ">C:1000 101 102 " + std::string(10 * 4, ' ') + "  AB\n");
    EXPECT_EQ(run("m b 1000 1001"), ">C:1000 01000001 01000010 " + std::string(2 * 9, ' ') + "  AB\n");
    // Without an end: 9 rows of 16 on an 80 x 25 console, ending 144 bytes on.
    const std::string out = run("m 2000");
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 9);
    EXPECT_EQ(mon_state.dot[e_comp_space], C(0x2090));
    // Text rows are always 40 characters.
    const std::string text = run("i 1000 1001");
    EXPECT_EQ(text.size(), 8u + 40u + 1u);
    EXPECT_EQ(text.rfind(">C:1000 ", 0), 0u);
    EXPECT_EQ(run("ii 1000 1001").rfind("*C:1000 ", 0), 0u);
}

// Display reads use peek; only "sidefx on" makes them accesses.
TEST(MonitorDump, DisplayCommandsPeek)
{
    setup();
    for (const char *line : {"m dc0d dc0d", "i dc00", "d dc0d dc0e", "r"}) {
        run(line);
    }
    EXPECT_EQ(s().reads, 0u);
    EXPECT_GT(s().peeks, 0u);
    run("sidefx on");
    const unsigned int peeks = s().peeks;
    run("m dc0d dc0d");
    EXPECT_EQ(s().reads, 1u);
    EXPECT_EQ(s().peeks, peeks);
}

void set_computer_registers(void)
{
    mon_dtv_regs_t &r = s().regs;
    r.pc = 0xc000;
    r.a = 1;
    r.x = 2;
    r.y = 3;
    r.sp = 0xf0;
    r.p = 0x20 | 0x01;  // bit 5 and C
    r.n = 0x80;
    r.z = 0;  // Z set
    for (int i = 0; i < 13; i++) {
        r.r[i] = static_cast<uint8_t>(i + 3);
    }
    r.acm = 0x00;
    r.yxm = 0x10;
    s().memory[0] = 0x2f;
    s().memory[1] = 0x37;
}

TEST(MonitorRegisters, PrintOfTheComputerAndOfADrive)
{
    setup(true);
    set_computer_registers();
    EXPECT_EQ(run("r"),
              "  ADDR AC XR YR SP 00 01 NV-BDIZC LIN CYC\n"
              ".;c000 01 02 03 f0 2f 37 10100011 012 034\n"
              "R3 R4 R5 R6 R7 R8 R9 R10 R11 R12 R13 R14 R15 ACM XYM\n"
              "03 04 05 06 07 08 09 0a  0b  0c  0d  0e  0f  00  10\n");
    s().drive.regs = mon_cpu_regs_t{0x0500, 0x11, 0x22, 0x33, 0x44, 0x04, 0x00, 0x01};
    run("device 8:");
    EXPECT_EQ(run("r"),
              "  ADDR AC XR YR SP 00 01 NV-BDIZC\n"
              ".;0500 11 22 33 44 00 00 00100100\n");  // the flags column always shows bit 5 set
    run("device 9:");
    EXPECT_EQ(run("r"), "True drive emulation not supported for this machine.\n");
}

std::vector<std::string> list_names(mon_reg_list_t *list)
{
    std::vector<std::string> names;
    for (mon_reg_list_t *r = list; r != nullptr; r = r->next) {
        names.push_back(r->name);
    }
    return names;
}

// A drive's CPU shows and takes only the registers it has: nothing behind its record changes.
TEST(MonitorRegisters, ListsAndWritesStayWithinTheSpacesRecord)
{
    setup(true);
    set_computer_registers();
    mon_reg_list_t *computer = monitor_register_list_get(e_comp_space);
    EXPECT_EQ(list_names(computer),
              (std::vector<std::string>{"PC", "AC", "XR", "YR", "SP", "00", "01", "FL", "NV-BDIZC", "R3", "R4", "R5",
                                        "R6", "R7", "R8", "R9", "R10", "R11", "R12", "R13", "R14", "R15", "ACM",
                                        "XYM"}));
    EXPECT_EQ(computer[0].val, 0xc000);
    EXPECT_EQ(computer[0].size, 16);
    EXPECT_EQ(computer[7].val, 0xa3);
    EXPECT_EQ(computer[8].flags, 1);
    // Writing the list back: "FL" is ignored, the others are written.
    computer[1].val = 0x99;
    computer[5].val = 0x35;
    computer[7].val = 0x00;
    computer[22].val = 0x21;
    monitor_cpu_type_t &cpu = mon_state.current_cpu;
    cpu.register_list_set(computer, e_comp_space);
    EXPECT_EQ(s().regs.a, 0x99);
    EXPECT_EQ(s().memory[0], 0x35);
    EXPECT_EQ(cpu.register_get(e_comp_space, e_FLAGS), 0xa3u);
    EXPECT_EQ(s().regs.acm, 0x21);
    lib_free(computer);

    mon_reg_list_t *drive = monitor_register_list_get(e_disk8_space);
    EXPECT_EQ(list_names(drive), (std::vector<std::string>{"PC", "AC", "XR", "YR", "SP", "FL", "NV-BDIZC"}));
    lib_free(drive);
    EXPECT_EQ(monitor_register_list_get(e_disk9_space), nullptr);

    monitor_registers_changed(e_disk8_space);
    run("device 8:");
    run("r r3=5, acm=6, xym=7");
    mon_reg_list_t item = {"R15", 9, 8, 0, nullptr};
    cpu.register_list_set(&item, e_disk8_space);
    for (uint8_t b : s().drive.guard) {
        ASSERT_EQ(b, 0xa5);
    }
    EXPECT_EQ(monitor_registers_changed(e_disk8_space), 0);
    EXPECT_EQ(cpu.register_get(e_disk8_space, e_R3), 0u);
    run("r a=7");
    EXPECT_EQ(s().drive.regs.a, 7);
    EXPECT_EQ(monitor_registers_changed(e_disk8_space), 1);
}

TEST(MonitorRegisters, StatusRegisterSplitsIntoItsSources)
{
    setup();
    monitor_cpu_type_t &cpu = mon_state.current_cpu;
    cpu.register_set(e_comp_space, e_FLAGS, 0x82);  // N and Z
    EXPECT_EQ(s().regs.p, 0x00);
    EXPECT_EQ(s().regs.n & 0x80, 0x80);
    EXPECT_EQ(s().regs.z, 0);
    EXPECT_EQ(cpu.register_get(e_comp_space, e_FLAGS), 0x82u);
    cpu.register_set(e_comp_space, e_FLAGS, 0x41);  // V and C
    EXPECT_EQ(s().regs.p, 0x41);
    EXPECT_EQ(s().regs.n & 0x80, 0);
    EXPECT_NE(s().regs.z, 0);
    EXPECT_EQ(cpu.register_get(e_comp_space, e_FLAGS), 0x41u);
}

void script(std::initializer_list<script_line> lines)
{
    for (const script_line &l : lines) {
        s().script.push_back(l);
    }
}

std::vector<std::string> prompts(void)
{
    return std::vector<std::string>(s().prompts.begin(), s().prompts.end());
}

// The prompt shows the default space and its dot address, or the assembly address; an
// empty line runs the last command again, except in assembly mode, where it ends the mode.
TEST(MonitorLoop, PromptsAndTheRepeatedCommand)
{
    setup();
    s().regs.pc = 0xc000;
    s().memory[0x1000] = 0x42;
    script({{"m 1000 1000", {}}, {"", {}}, {"a 2000", {}}, {"nop", {}}, {"", {}}, {"", {}}, {"x", {}}});
    monitor_enter();
    EXPECT_EQ(prompts(), (std::vector<std::string>{"(C:$c000) ", "(C:$1001) ", "(C:$1001) ", ".2000  ", ".2001  ",
                                                   "(C:$2001) ", "(C:$2001) "}));
    const std::string &out = s().output;
    EXPECT_EQ(out.rfind("\n** Monitor 012 034\n(C:$c000) ", 0), 0u) << out;
    const std::string row = ">C:1000  42 ";
    size_t rows = 0;
    for (size_t at = out.find(row); at != std::string::npos; at = out.find(row, at + 1)) {
        rows++;
    }
    EXPECT_EQ(rows, 2u) << out;
    EXPECT_EQ(s().memory[0x2000], 0xea);
    EXPECT_EQ(s().memory[0x2001], 0x00);  // the empty line did not assemble "nop" again
    EXPECT_EQ(mon_state.exit_counter, 0);
    EXPECT_EQ(s().opens, 1);
    EXPECT_EQ(s().closes, 1);
}

TEST(MonitorLoop, AQueuedCommandWinsOverTheTypedLine)
{
    setup();
    script({{"p 1", [] { mon_set_command(nullptr, "p 2", nullptr); }}, {"x", {}}});
    monitor_enter();
    EXPECT_EQ(s().output.find("\t1\n"), std::string::npos) << s().output;
    EXPECT_NE(s().output.find("\t2\n"), std::string::npos) << s().output;
}

// A console closed while a line is awaited gives no line: the last command does not run
// again, and the next line is asked for.
TEST(MonitorLoop, AClosedConsoleRunsNothing)
{
    setup();
    // "p 7" runs; the console closes while the next line is awaited; then "x".
    script({{"p 7", [] { s().console_closed_once = true; }}, {"x", {}}});
    monitor_enter();
    const std::string &out = s().output;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\t'), 1) << out;
    EXPECT_EQ(s().prompts.size(), 3u);
    EXPECT_EQ(mon_state.exit_counter, 0);
}

// Without any further input the monitor is left, as "x" would leave it.
TEST(MonitorLoop, TheEndOfInputLeavesTheMonitor)
{
    setup();
    script({{"p 7", {}}});
    monitor_enter();
    EXPECT_EQ(s().prompts.size(), 2u);
    EXPECT_EQ(s().closes, 1);
    EXPECT_EQ(mon_state.inside, 0);
    EXPECT_EQ(mon_state.exit_counter, 0);
}

// Output made while no console shows it waits in the buffer for the next entry; what does
// not fit behind it pushes the older text out (to no console: it is lost); a text too long
// for the buffer is dropped.
TEST(MonitorLoop, OutputWaitsForTheNextEntry)
{
    setup();
    mon_fixture::ui_close();  // left earlier: no console
    mon_out("%s", std::string(10001, 'x').c_str());
    mon_out("lost\n");
    mon_out("%s", std::string(9996, 'y').c_str());
    EXPECT_EQ(s().output, "");
    script({{"x", {}}});
    monitor_enter();
    EXPECT_EQ(s().output.rfind(std::string(9996, 'y') + "\n** Monitor", 0), 0u) << s().output.substr(0, 80);
    EXPECT_EQ(s().output.find("lost"), std::string::npos);
    EXPECT_EQ(s().output.find("xxx"), std::string::npos);
}

}  // namespace
