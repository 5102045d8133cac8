// The drive CPU on a 64 KB memory of its own: the public 6502 test programs, the single-step
// traces (registers, memory, cycles and the bus cycles where the drive's timing is the
// NMOS one), a table of bus traces of the addressing modes, interrupt timing, resets, JAMs,
// the idle traps, the V flag as byte-ready input, the stack page, the fetch window against
// the memory map, watchpoints and the map's defaults.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "drive/drivecpu.h"
#include "drive/drivemem.h"
#include "framework/alarm.h"
#include "framework/interrupt.h"
#include "chips/cpu6502.h"
#include "support/drivetest.h"
#include "support/json.h"
#include "support/testdata.h"

namespace {

std::string testdata(const char *rel)
{
    return testdata_path(rel).string();
}

drivecpu_regs_t &regs(drive_context_t *drv)
{
    return drv->cpu->regs;
}

void set_pc(drive_context_t *drv, uint16_t pc)
{
    regs(drv).pc = pc;
}

// Runs until the program counter stays on one instruction (a "JMP *" or a branch to
// itself, the programs' traps); returns it.
uint16_t run_to_trap(drive_context_t *drv, uint64_t max_cycles)
{
    for (uint64_t spent = 0; spent < max_cycles; spent += 100000) {
        drivetest_run(drv, 100000);
        const uint32_t pc = regs(drv).pc;
        drivetest_step(drv);
        if (regs(drv).pc == pc) {
            return static_cast<uint16_t>(pc);
        }
    }
    return static_cast<uint16_t>(regs(drv).pc);
}

// ---- The public test programs -------------------------------------------------------------

TEST(DriveCpuKlaus, FunctionalTestReachesSuccess)
{
    SKIP_WITHOUT_TESTDATA();
    for (auto [file, load] : {std::pair{"klaus2m5-6502/6502_functional_test.bin", 0x0000},
                              std::pair{"klaus2m5-6502/6502_functional_test_src2020.bin", 0x000a}}) {
        for (bool direct : {true, false}) {
            SCOPED_TRACE(std::string(file) + (direct ? " (plain memory)" : " (handlers)"));
            drive_context_t *drv = drivetest_setup();
            drivetest_direct(direct);
            std::memset(drivetest_ram, 0, sizeof drivetest_ram);
            ASSERT_TRUE(drivetest_load(testdata(file).c_str(), static_cast<uint16_t>(load)));
            set_pc(drv, 0x0400);
            EXPECT_EQ(run_to_trap(drv, 200000000), 0x3469);
        }
    }
}

TEST(DriveCpuKlaus, DecimalTestPasses)
{
    SKIP_WITHOUT_TESTDATA();
    drive_context_t *drv = drivetest_setup();
    std::memset(drivetest_ram, 0, sizeof drivetest_ram);
    ASSERT_TRUE(drivetest_load(testdata("klaus2m5-6502/6502_decimal_test.bin").c_str(), 0x0200));
    // DONE ($024B) is a 65C02 STP; a JAM there holds the drive (the machine says go on).
    drivetest_ram[0x024b] = 0x02;
    set_pc(drv, 0x0200);
    ASSERT_EQ(run_to_trap(drv, 100000000), 0x024b);
    EXPECT_EQ(drivetest_ram[0x000b], 0) << "ERROR flag";
}

int feedback_source = -1;

void feedback_store(uint16_t address, uint8_t value)
{
    if (address == 0xbffc) {
        drive_context_t *drv = drive_context[0];
        interrupt_set_irq(drv->cpu->int_status, feedback_source, value & 1, *drv->clock);
        interrupt_set_nmi(drv->cpu->int_status, feedback_source, (value >> 1) & 1, *drv->clock);
    }
}

TEST(DriveCpuKlaus, InterruptTestReachesSuccess)
{
    SKIP_WITHOUT_TESTDATA();
    drive_context_t *drv = drivetest_setup();
    if (feedback_source < 0) {
        feedback_source = interrupt_status_add_source(drv->cpu->int_status, "Feedback");
    }
    std::memset(drivetest_ram, 0, sizeof drivetest_ram);
    ASSERT_TRUE(drivetest_load(testdata("klaus2m5-6502/6502_interrupt_test.bin").c_str(), 0x000a));
    drivetest_ram[0xbffc] = 0;  // both lines released
    drivetest_set_store_hook(feedback_store);
    set_pc(drv, 0x0400);
    EXPECT_EQ(run_to_trap(drv, 10000000), 0x06f5);
    drivetest_set_store_hook(nullptr);
}

// ---- The single-step traces ------------------------------------------------------------------

bool is_jam(unsigned op)
{
    return (op & 0x1f) == 0x12 || (op & 0x9f) == 0x02;
}

// The data's NOP abs and abs,X make no read and have no page-crossing cycle; the drive
// reads as the NMOS CPU does. Only registers and memory are compared there, and for the
// JAMs, which keep the program counter on themselves.
bool registers_only(unsigned op)
{
    return is_jam(op) || op == 0x0c || ((op & 0x1f) == 0x1c && op != 0x9c && op != 0xbc);
}

// Accesses the drive makes at other cycles than the NMOS bus: the zero-page pointer of the
// indirect modes and the zero-page indexed reads (read at once, without the NMOS dummy read
// of the base), and BRK's vector (read after its seven cycles).
bool address_only(unsigned op, const drivetest_access_t &acc)
{
    const unsigned col = op & 0x0f, odd_row = (op >> 4) & 1;
    if (!acc.write && acc.address < 0x100 &&
        (col == 0x01 || col == 0x03 || (odd_row && col >= 0x04 && col <= 0x07))) {
        return true;
    }
    return op == 0x00 && (acc.address == 0xfffe || acc.address == 0xffff);
}

// Pushes reach the stack page directly, not the handlers.
bool pushes(unsigned op)
{
    return op == 0x00 || op == 0x08 || op == 0x20 || op == 0x48;
}

struct result_t {
    int cases = 0;
    std::vector<std::string> failures;
};

result_t run_file(unsigned op, const std::string &path)
{
    result_t res;
    json_t all;
    if (!json_read_file(path, &all)) {
        res.cases = -1;
        return res;
    }
    for (const json_t &tc : all.items) {
        res.cases++;
        auto fail = [&](const std::string &what) {
            if (res.failures.size() < 5) {
                res.failures.push_back(tc["name"].text + ": " + what);
            }
        };
        const json_t &ini = tc["initial"];
        const json_t &fin = tc["final"];
        drive_context_t *drv = drivetest_setup();
        std::memset(drivetest_ram, 0, sizeof drivetest_ram);
        for (const json_t &cell : ini["ram"].items) {
            drivetest_ram[cell.items[0].number] = static_cast<uint8_t>(cell.items[1].number);
        }
        drivecpu_regs_t &r = regs(drv);
        const unsigned p0 = static_cast<unsigned>(ini["p"].number);
        r.pc = static_cast<uint32_t>(ini["pc"].number);
        r.sp = static_cast<uint8_t>(ini["s"].number);
        r.a = static_cast<uint8_t>(ini["a"].number);
        r.x = static_cast<uint8_t>(ini["x"].number);
        r.y = static_cast<uint8_t>(ini["y"].number);
        r.p = static_cast<uint8_t>(p0 & 0x7d);
        r.n = static_cast<uint8_t>(p0);
        r.z = (p0 & 0x02) ? 0 : 1;
        drivetest_trace(true);
        drivetest_step(drv);
        const std::vector<drivetest_access_t> log = drivetest_log();
        drivetest_trace(false);
        const CLOCK cycles_made = *drv->clock;

        char buf[200];
        const unsigned p = r.p | (r.n & 0x80) | (r.z ? 0 : 2);
        if ((r.pc & 0xffff) != fin["pc"].number || r.sp != fin["s"].number || r.a != fin["a"].number ||
            r.x != fin["x"].number || r.y != fin["y"].number || (p & 0xcf) != (fin["p"].number & 0xcf)) {
            std::snprintf(buf, sizeof buf, "regs pc %04x s %02x a %02x x %02x y %02x p %02x, expected %04lx %02lx %02lx %02lx %02lx %02lx",
                          r.pc & 0xffff, r.sp, r.a, r.x, r.y, p, fin["pc"].number, fin["s"].number, fin["a"].number,
                          fin["x"].number, fin["y"].number, fin["p"].number);
            fail(buf);
            continue;
        }
        bool ram_ok = true;
        for (const json_t &cell : fin["ram"].items) {
            if (drivetest_ram[cell.items[0].number] != cell.items[1].number) {
                std::snprintf(buf, sizeof buf, "ram %04lx = %02x, expected %02lx", cell.items[0].number,
                              drivetest_ram[cell.items[0].number], cell.items[1].number);
                fail(buf);
                ram_ok = false;
                break;
            }
        }
        if (!ram_ok || registers_only(op)) {
            continue;
        }
        const auto &cycles = tc["cycles"].items;
        // The stores in their order: the trace's read-modify-write stores the old value and
        // then the new one; the drive stores once, with the read-modify-write flag set.
        std::string made, expected;
        for (const drivetest_access_t &acc : log) {
            if (acc.write) {
                std::snprintf(buf, sizeof buf, " %04x=%02x%s", acc.address, acc.value, acc.rmw ? " rmw" : "");
                made += buf;
            }
        }
        for (size_t i = 0; i < cycles.size(); i++) {
            const json_t &c = cycles[i];
            if (c.items[2].text != "write" || (pushes(op) && (c.items[0].number >> 8) == 1)) {
                continue;
            }
            const bool first_of_rmw = i + 1 < cycles.size() && cycles[i + 1].items[2].text == "write" &&
                                      cycles[i + 1].items[0].number == c.items[0].number;
            const bool second_of_rmw = i > 0 && cycles[i - 1].items[2].text == "write" &&
                                       cycles[i - 1].items[0].number == c.items[0].number;
            if (!first_of_rmw) {
                std::snprintf(buf, sizeof buf, " %04lx=%02lx%s", c.items[0].number, c.items[1].number,
                              second_of_rmw ? " rmw" : "");
                expected += buf;
            }
        }
        if (made != expected) {
            fail("stores" + (made.empty() ? std::string(" none") : made) + ", expected" +
                 (expected.empty() ? std::string(" none") : expected));
            continue;
        }
        if (cycles_made != cycles.size()) {
            std::snprintf(buf, sizeof buf, "%u cycles, expected %zu", cycles_made, cycles.size());
            fail(buf);
            continue;
        }
        // A read is made at the clock of its cycle, a store after its cycle was counted.
        for (const drivetest_access_t &acc : log) {
            const size_t index = acc.clk - (acc.write ? 1 : 0);
            bool ok = false;
            if (address_only(op, acc)) {
                for (const json_t &c : cycles) {
                    ok = ok || (c.items[0].number == acc.address && c.items[2].text == (acc.write ? "write" : "read"));
                }
            } else {
                ok = index < cycles.size() && cycles[index].items[0].number == acc.address &&
                     (cycles[index].items[2].text == "write") == acc.write && cycles[index].items[1].number == acc.value;
            }
            if (!ok) {
                std::snprintf(buf, sizeof buf, "%s %04x=%02x at cycle %zu not in the trace", acc.write ? "store" : "read",
                              acc.address, acc.value, index);
                fail(buf);
                break;
            }
        }
    }
    return res;
}

TEST(DriveCpuSingleStep, AllOpcodes)
{
    SKIP_WITHOUT_TESTDATA();
    for (unsigned op = 0; op < 256; op++) {
        char name[32];
        std::snprintf(name, sizeof name, "singlestep-6502/v1/%02x.json", op);
        const std::string path = testdata(name);
        // The data has no files for SHA, SHS, SHY and SHX (the bus-trace table has them).
        if (op == 0x93 || op == 0x9b || op == 0x9c || op == 0x9e || op == 0x9f) {
            EXPECT_FALSE(std::filesystem::exists(path)) << path << " is there now: run it";
            continue;
        }
        const result_t r = run_file(op, path);
        if (r.cases < 0) {
            ADD_FAILURE() << path << " is missing";
            continue;
        }
        EXPECT_GT(r.cases, 0) << path;
        for (const std::string &f : r.failures) {
            ADD_FAILURE() << std::hex << op << ": " << f;
        }
    }
}

// ---- Bus traces of the addressing modes -----------------------------------------------------

struct access_t {
    int at;  // cycle of the instruction the handler sees; -1: any (zero-page pointer bytes)
    uint16_t address;
    int value;  // -1: any
    bool write;
    bool rmw;
};

struct trace_case_t {
    const char *what;
    uint16_t pc;
    std::vector<uint8_t> code;
    uint8_t a, x, y;
    std::vector<std::pair<uint16_t, uint8_t>> memory;
    std::vector<access_t> accesses;  // after the fetch, in their order
    CLOCK cycles;
    int a_after;  // -1: not looked at
    int pc_after;
};

TEST(DriveCpuBus, AccessesOfTheAddressingModes)
{
    const trace_case_t cases[] = {
        { "LDA abs,X across a page: uncarried read, then the real one", 0x0200, { 0xbd, 0x34, 0x12 }, 0, 0xf0, 0,
          { { 0x1324, 0x77 } }, { { 3, 0x1224, -1, false, false }, { 4, 0x1324, 0x77, false, false } }, 5, 0x77, 0x0203 },
        { "LDA abs,X within a page: one read", 0x0200, { 0xbd, 0x34, 0x12 }, 0, 0x10, 0, { { 0x1244, 0x55 } },
          { { 3, 0x1244, 0x55, false, false } }, 4, 0x55, 0x0203 },
        { "STA abs,X: the uncarried address read before the store, without a crossing", 0x0200,
          { 0x9d, 0x34, 0x12 }, 0x42, 0x10, 0, {},
          { { 3, 0x1244, -1, false, false }, { 5, 0x1244, 0x42, true, false } }, 5, -1, 0x0203 },
        { "STA (zp),Y: the uncarried read at T+4, the store at T+6", 0x0200, { 0x91, 0x80 }, 0x42, 0, 0x20,
          { { 0x80, 0xf0 }, { 0x81, 0x12 } },
          { { -1, 0x0080, 0xf0, false, false }, { -1, 0x0081, 0x12, false, false }, { 4, 0x1210, -1, false, false },
            { 6, 0x1310, 0x42, true, false } }, 6, -1, 0x0202 },
        { "INC abs: one read, one store with the read-modify-write flag", 0x0200, { 0xee, 0x00, 0x18 }, 0, 0, 0,
          { { 0x1800, 0x41 } }, { { 3, 0x1800, 0x41, false, false }, { 6, 0x1800, 0x42, true, true } }, 6, -1, 0x0203 },
        { "ASL abs,X: uncarried read, read, one flagged store", 0x0200, { 0x1e, 0xf0, 0x12 }, 0, 0x20, 0,
          { { 0x1310, 0x81 } },
          { { 3, 0x1210, -1, false, false }, { 4, 0x1310, 0x81, false, false }, { 7, 0x1310, 0x02, true, true } }, 7,
          -1, 0x0203 },
        { "branch taken across a page: 4 cycles, reads of PC + 2 and the uncarried target", 0x03f0, { 0xd0, 0x20 },
          0, 0, 0, {}, { { 2, 0x03f2, -1, false, false }, { 3, 0x0312, -1, false, false } }, 4, -1, 0x0412 },
        { "branch taken into the page of PC + 2: 3 cycles", 0x03fe, { 0xd0, 0x00 }, 0, 0, 0, {},
          { { 2, 0x0400, -1, false, false } }, 3, -1, 0x0400 },
        { "branch not taken: 2 cycles, no access", 0x0200, { 0xf0, 0x10 }, 0, 0, 0, {}, {}, 2, -1, 0x0202 },
        { "JMP ($12FF): the high byte from $1200", 0x0200, { 0x6c, 0xff, 0x12 }, 0, 0, 0,
          { { 0x12ff, 0x34 }, { 0x1200, 0x56 }, { 0x1300, 0x99 } },
          { { 3, 0x12ff, 0x34, false, false }, { 4, 0x1200, 0x56, false, false } }, 5, -1, 0x5634 },
        { "LDA ($FF),Y: the pointer from $FF and $00", 0x0200, { 0xb1, 0xff }, 0, 0, 0x01,
          { { 0xff, 0x00 }, { 0x00, 0x30 }, { 0x3001, 0x66 } },
          { { -1, 0x00ff, 0x00, false, false }, { -1, 0x0000, 0x30, false, false }, { 4, 0x3001, 0x66, false, false } },
          5, 0x66, 0x0202 },
        { "LDA ($F0,X): the pointer from $FF and $00", 0x0200, { 0xa1, 0xf0 }, 0, 0x0f, 0,
          { { 0xff, 0x10 }, { 0x00, 0x30 }, { 0x3010, 0x67 } },
          { { -1, 0x00ff, 0x10, false, false }, { -1, 0x0000, 0x30, false, false }, { 5, 0x3010, 0x67, false, false } },
          6, 0x67, 0x0202 },
        { "LDA zp,X wraps in page 0", 0x0200, { 0xb5, 0xf0 }, 0, 0x20, 0, { { 0x10, 0x68 } },
          { { 2, 0x0010, 0x68, false, false } }, 4, 0x68, 0x0202 },
        { "ANE: (A OR $EE) AND X AND operand", 0x0200, { 0x8b, 0xff }, 0, 0xff, 0, {}, {}, 2, 0xee, 0x0202 },
        { "LXA: (A OR $EE) AND operand", 0x0200, { 0xab, 0x5f }, 0x01, 0, 0, {}, {}, 2, 0x4f, 0x0202 },
        { "SHA abs,Y across a page: H from the base, the value replaces the high byte", 0x0200, { 0x9f, 0xf0, 0x12 },
          0x55, 0xf0, 0x20, {}, { { 3, 0x1210, -1, false, false }, { 5, 0x1010, 0x10, true, false } }, 5, -1, 0x0203 },
        { "SHA abs,Y within a page", 0x0200, { 0x9f, 0x00, 0x12 }, 0xff, 0xff, 0x20, {},
          { { 3, 0x1220, -1, false, false }, { 5, 0x1220, 0x13, true, false } }, 5, -1, 0x0203 },
        { "SHA (zp),Y across a page: H from the pointer", 0x0200, { 0x93, 0x80 }, 0x55, 0xf0, 0x20,
          { { 0x80, 0xf0 }, { 0x81, 0x12 } },
          { { -1, 0x0080, 0xf0, false, false }, { -1, 0x0081, 0x12, false, false }, { 4, 0x1210, -1, false, false },
            { 6, 0x1010, 0x10, true, false } }, 6, -1, 0x0202 },
        { "SHX abs,Y", 0x0200, { 0x9e, 0x00, 0x12 }, 0, 0xff, 0x20, {},
          { { 3, 0x1220, -1, false, false }, { 5, 0x1220, 0x13, true, false } }, 5, -1, 0x0203 },
        { "SHY abs,X across a page", 0x0200, { 0x9c, 0xf0, 0x12 }, 0, 0x20, 0xff, {},
          { { 3, 0x1210, -1, false, false }, { 5, 0x1310, 0x13, true, false } }, 5, -1, 0x0203 },
    };
    for (const trace_case_t &c : cases) {
        SCOPED_TRACE(c.what);
        drive_context_t *drv = drivetest_setup();
        std::memset(drivetest_ram, 0, sizeof drivetest_ram);
        for (size_t i = 0; i < c.code.size(); i++) {
            drivetest_ram[static_cast<uint16_t>(c.pc + i)] = c.code[i];
        }
        for (auto [address, value] : c.memory) {
            drivetest_ram[address] = value;
        }
        drivecpu_regs_t &r = regs(drv);
        r.pc = c.pc;
        r.a = c.a;
        r.x = c.x;
        r.y = c.y;
        drivetest_trace(true);
        drivetest_step(drv);
        std::vector<drivetest_access_t> log = drivetest_log();
        drivetest_trace(false);

        // The fetch: the opcode at T, the next byte at T+1, a 16-bit operand's high byte at T+2.
        ASSERT_GE(log.size(), 2u);
        const size_t fetched = c.code.size() == 3 ? 3 : 2;
        for (size_t i = 0; i < fetched; i++) {
            EXPECT_EQ(log[i].clk, i);
            EXPECT_EQ(log[i].address, static_cast<uint16_t>(c.pc + i));
            EXPECT_FALSE(log[i].write);
        }
        log.erase(log.begin(), log.begin() + static_cast<long>(fetched));
        ASSERT_EQ(log.size(), c.accesses.size());
        for (size_t i = 0; i < log.size(); i++) {
            const access_t &want = c.accesses[i];
            SCOPED_TRACE(i);
            if (want.at >= 0) {
                EXPECT_EQ(log[i].clk, static_cast<CLOCK>(want.at));
            }
            EXPECT_EQ(log[i].address, want.address);
            if (want.value >= 0) {
                EXPECT_EQ(log[i].value, want.value);
            }
            EXPECT_EQ(log[i].write, want.write);
            EXPECT_EQ(log[i].rmw, want.rmw);
        }
        EXPECT_EQ(*drv->clock, c.cycles);
        if (c.a_after >= 0) {
            EXPECT_EQ(r.a, c.a_after);
        }
        EXPECT_EQ(r.pc, static_cast<uint32_t>(c.pc_after));
        EXPECT_EQ(drv->cpu->rmw_flag, 0);
    }
}

// ---- Interrupts, resets, JAMs, idle traps ------------------------------------------------------

int test_source(drive_context_t *drv)
{
    static int source = -1;
    if (source < 0) {
        source = interrupt_status_add_source(drv->cpu->int_status, "Test");
    }
    return source;
}

// NOPs at $0200 onwards, the IRQ routine at $0300 (NOPs), its vector.
drive_context_t *irq_setup(void)
{
    drive_context_t *drv = drivetest_setup();
    std::memset(drivetest_ram, 0xea, sizeof drivetest_ram);
    drivetest_ram[0xfffe] = 0x00;
    drivetest_ram[0xffff] = 0x03;
    set_pc(drv, 0x0200);
    return drv;
}

bool in_irq_routine(drive_context_t *drv)
{
    return (regs(drv).pc & 0xff00) == 0x0300;
}

TEST(DriveCpuInterrupts, LatencyAfterBranchesCliAndSei)
{
    // An IRQ raised at clock 0 is due at 2, at 3 after a taken branch in its page: the
    // branch ends at 3, so it is taken next; raised at 1 it waits one instruction more.
    for (CLOCK raised : {0u, 1u}) {
        SCOPED_TRACE(raised);
        drive_context_t *drv = irq_setup();
        drivetest_ram[0x0200] = 0xd0;  // BNE +0, taken (Z clear)
        drivetest_ram[0x0201] = 0x00;
        interrupt_set_irq(drv->cpu->int_status, test_source(drv), 1, raised);
        drivetest_step(drv);
        EXPECT_EQ(regs(drv).pc, 0x0202u);
        drivetest_step(drv);
        EXPECT_EQ(in_irq_routine(drv), raised == 0);
        if (raised == 1) {
            drivetest_step(drv);
            EXPECT_TRUE(in_irq_routine(drv));
        }
    }
    {
        // After CLI the IRQ waits one more instruction.
        drive_context_t *drv = irq_setup();
        regs(drv).p = P_INTERRUPT;
        drivetest_ram[0x0200] = 0x58;  // CLI
        interrupt_set_irq(drv->cpu->int_status, test_source(drv), 1, 0);
        drivetest_step(drv);
        drivetest_step(drv);
        EXPECT_EQ(regs(drv).pc, 0x0202u);
        drivetest_step(drv);
        EXPECT_TRUE(in_irq_routine(drv));
    }
    {
        // After SEI a pending IRQ is still taken once, with the return address after SEI.
        drive_context_t *drv = irq_setup();
        drivetest_ram[0x0200] = 0x78;  // SEI
        interrupt_set_irq(drv->cpu->int_status, test_source(drv), 1, 0);
        drivetest_step(drv);
        drivetest_step(drv);
        EXPECT_TRUE(in_irq_routine(drv));
        EXPECT_EQ(drivetest_ram[0x01ff], 0x02);
        EXPECT_EQ(drivetest_ram[0x01fe], 0x01);
        EXPECT_EQ(drivetest_ram[0x01fd] & (P_BREAK | P_UNUSED | P_INTERRUPT), P_UNUSED | P_INTERRUPT);
        // Entry (7 cycles) after SEI (2), then one NOP of the routine (2).
        EXPECT_EQ(*drv->clock, 11u);
        EXPECT_EQ(drv->cpu->last_opcode_info, 0xeau);
    }
}

TEST(DriveCpuReset, ClockSixResetVectorAndAPendingMonitorEntry)
{
    drive_context_t *drv = drivetest_setup();
    std::memset(drivetest_ram, 0xea, sizeof drivetest_ram);
    drivetest_ram[0xfffc] = 0x00;
    drivetest_ram[0xfffd] = 0x05;
    *drv->clock = 50000;
    interrupt_monitor_trap_on(drv->cpu->int_status);
    interrupt_trigger_reset(drv->cpu->int_status);
    drivetest_step(drv);
    // The reset, then the first NOP at $0500.
    EXPECT_EQ(regs(drv).pc, 0x0501u);
    EXPECT_EQ(*drv->clock, 8u);
    EXPECT_TRUE(drv->cpu->int_status->global_pending_int & IK_MONITOR);
    EXPECT_FALSE(drv->cpu->int_status->global_pending_int & IK_RESET);
    interrupt_monitor_trap_off(drv->cpu->int_status);

    // A reset in the middle of a catch-up runs what was left of it, not the old clock's
    // distance again.
    *drv->clock = 50000;
    drv->cpu->overrun = 0;
    interrupt_trigger_reset(drv->cpu->int_status);
    drivetest_run(drv, 1000);
    EXPECT_GE(*drv->clock, 1000u);
    EXPECT_LT(*drv->clock, 1010u);
}

TEST(DriveCpuJam, EachAnswerOfTheMachine)
{
    const struct {
        int answer;
        uint32_t pc_after;
        unsigned int reset_request;  // mode + 1, 0 none
    } cases[] = {
        { 0, 0x0200, 0 },
        // The JAM took no cycle: the INX at $EAA0 runs in the same step.
        { 1, 0xeaa1, 1 },
        { 2, 0xeaa1, 2 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.answer);
        drive_context_t *drv = drivetest_setup();
        std::memset(drivetest_ram, 0xea, sizeof drivetest_ram);
        drivetest_ram[0x0200] = 0x12;  // a JAM on the NMOS core, BRA on the DTV
        drivetest_ram[0xeaa0] = 0xe8;  // INX
        set_pc(drv, 0x0200);
        drivetest_jam_answer = c.answer;
        drivetest_step(drv);
        EXPECT_EQ(drivetest_jam_count, 1);
        EXPECT_EQ(regs(drv).pc, c.pc_after);
        EXPECT_EQ(drivetest_reset_requests, c.reset_request);
        EXPECT_EQ(regs(drv).x, c.answer == 0 ? 0 : 1);
        if (c.answer == 0) {
            // Go on: the JAM again in every step, one cycle each.
            EXPECT_EQ(*drv->clock, 1u);
            drivetest_step(drv);
            drivetest_step(drv);
            EXPECT_EQ(*drv->clock, 3u);
            EXPECT_EQ(drivetest_jam_count, 3);
            EXPECT_EQ(regs(drv).pc, 0x0200u);
        }
    }
}

int monitor_entries = 0;
std::vector<std::pair<uint16_t, int>> watch_stores, watch_loads;
uint8_t memory_at_store_report = 0;

const drivecpu_monitor_hooks_t test_monitor = {
    .mask = nullptr,
    .set_caller_space = nullptr,
    .check_breakpoints = nullptr,
    .check_icount = nullptr,
    .check_icount_interrupt = nullptr,
    .check_watchpoints = nullptr,
    // The user leaves the monitor and then lets the drive go on.
    .enter =
        [] {
            monitor_entries++;
            drivetest_jam_answer = 0;
        },
    .registers_changed = nullptr,
    .watch_push_load_addr = [](uint16_t address, int space) { watch_loads.emplace_back(address, space); },
    .watch_push_store_addr =
        [](uint16_t address, int space) {
            watch_stores.emplace_back(address, space);
            memory_at_store_report = drivetest_ram[address];
        },
    .memspace_of_drive = nullptr,
    .interface_new = nullptr,
    .interface_destroy = nullptr,
};

TEST(DriveCpuJam, MonitorAnswerEntersTheMonitor)
{
    drive_context_t *drv = drivetest_setup();
    drivecpu_set_monitor_hooks(&test_monitor);
    monitor_entries = 0;
    std::memset(drivetest_ram, 0xea, sizeof drivetest_ram);
    drivetest_ram[0x0200] = 0x02;
    set_pc(drv, 0x0200);
    drivetest_jam_answer = 3;
    drivetest_step(drv);
    EXPECT_EQ(monitor_entries, 1);
    EXPECT_EQ(drivetest_jam_count, 2);  // the JAM again after the monitor, and then go on
    EXPECT_EQ(regs(drv).pc, 0x0200u);
    drivecpu_set_monitor_hooks(nullptr);
}

// The idle traps, each at the start of a 1000-cycle catch-up with an alarm at 500 and JAMs
// (one cycle each) behind the trap: the steps after the trap show where its clock jump
// ended.
TEST(DriveCpuIdle, BrkTrapsAtTheDosIdleLoops)
{
    const struct {
        uint16_t at;
        int idle;
        uint16_t resume;
        CLOCK clock_after_trap;
    } cases[] = {
        { 0xec9b, 2, 0xebff, 500 },  // up to the alarm, not past it
        { 0xead9, 2, 0xeabd, 500 },
        { 0xec9b, 0, 0xebff, 2 },    // the trap, but only its fetch cycles
        { 0xdaee, 2, 0xdaf6, 2 },    // never a clock jump
    };
    static std::vector<CLOCK> late;  // how late the alarm ran
    static alarm_t *alarm = nullptr;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.at);
        drive_context_t *drv = drivetest_setup(c.idle);
        if (alarm == nullptr) {
            alarm = alarm_new(drv->cpu->alarm_context, "Test", [](CLOCK offset, void *) {
                late.push_back(offset);
                alarm_unset(alarm);
            }, nullptr);
        }
        late.clear();
        alarm_set(alarm, 500);
        std::memset(drivetest_ram, 0x02, sizeof drivetest_ram);
        drivetest_ram[c.at] = 0x00;
        set_pc(drv, c.at);
        drivetest_run(drv, 1000);
        EXPECT_EQ(regs(drv).pc, c.resume);
        EXPECT_EQ(*drv->clock, 1000u);
        EXPECT_EQ(static_cast<CLOCK>(drivetest_jam_count), 1000 - c.clock_after_trap);
        ASSERT_EQ(late.size(), 1u);
        EXPECT_EQ(late[0], 0u);
        alarm_unset(alarm);
    }
    // With the end of the chunk first, the clock stops there.
    drive_context_t *drv = drivetest_setup(2);
    alarm_set(alarm, 5000);
    std::memset(drivetest_ram, 0x02, sizeof drivetest_ram);
    drivetest_ram[0xec9b] = 0x00;
    set_pc(drv, 0xec9b);
    drivetest_run(drv, 300);
    EXPECT_EQ(*drv->clock, 300u);
    EXPECT_EQ(drivetest_jam_count, 0);
    alarm_unset(alarm);

    // Anywhere else BRK is the real one: 7 cycles, the IRQ vector, PC + 2 and B pushed.
    drv = drivetest_setup(2);
    std::memset(drivetest_ram, 0xea, sizeof drivetest_ram);
    drivetest_ram[0x0200] = 0x00;
    drivetest_ram[0xfffe] = 0x00;
    drivetest_ram[0xffff] = 0x06;
    set_pc(drv, 0x0200);
    drivetest_step(drv);
    EXPECT_EQ(regs(drv).pc, 0x0600u);
    EXPECT_EQ(*drv->clock, 7u);
    EXPECT_EQ(drivetest_ram[0x01fd] & P_BREAK, P_BREAK);
    EXPECT_EQ(drivetest_ram[0x01fe], 0x02);
    EXPECT_EQ(drivetest_ram[0x01ff], 0x02);
}

// ---- V and byte-ready, the stack -----------------------------------------------------------

TEST(DriveCpuByteReady, OverflowFlagFollowsTheByteReadyEdge)
{
    const struct {
        const char *what;
        std::vector<uint8_t> code;
        int active;  // byte_ready_active
        int edge;
        uint8_t p;
        uint32_t pc_after;
        int edge_after;
        bool v_after;
    } cases[] = {
        { "BVC with the motor on and byte-ready enabled: a byte arrived, no branch", { 0x50, 0x10 }, 6, 1, 0, 0x0202, 1,
          true },
        { "BVS then branches", { 0x70, 0x10 }, 6, 1, 0, 0x0212, 1, true },
        { "BVC without the motor: the edge is not looked at", { 0x50, 0x10 }, 2, 1, 0, 0x0212, 1, false },
        { "CLV clears V and the edge", { 0xb8 }, 6, 1, P_OVERFLOW, 0x0201, 0, false },
        { "CLV clears the edge also without the motor", { 0xb8 }, 0, 1, P_OVERFLOW, 0x0201, 0, false },
        { "ADC whose result clears V clears the edge", { 0x69, 0x00 }, 0, 1, P_OVERFLOW, 0x0202, 0, false },
        { "ADC whose result sets V leaves the edge", { 0x69, 0x7f }, 0, 0, 0, 0x0202, 0, true },
        { "PHP reads V through the edge", { 0x08 }, 6, 1, 0, 0x0201, 1, true },
        { "PLP takes V as pulled, edge or not", { 0x28 }, 6, 1, 0, 0x0201, 1, false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        drive_context_t *drv = drivetest_setup();
        std::memset(drivetest_ram, 0xea, sizeof drivetest_ram);
        std::copy(c.code.begin(), c.code.end(), drivetest_ram + 0x0200);
        drivetest_ram[0x01ff] = 0x00;  // for PLP: V clear
        drv->drive->byte_ready_active = c.active;
        drv->drive->byte_ready_edge = c.edge;
        regs(drv).pc = 0x0200;
        regs(drv).a = 0x01;
        regs(drv).sp = c.code[0] == 0x28 ? 0xfe : 0xff;
        regs(drv).p = c.p;
        drivetest_step(drv);
        EXPECT_EQ(regs(drv).pc, c.pc_after);
        EXPECT_EQ(drv->drive->byte_ready_edge, c.edge_after);
        EXPECT_EQ((regs(drv).p & P_OVERFLOW) != 0, c.v_after);
        if (c.code[0] == 0x08) {
            EXPECT_EQ(drivetest_ram[0x01ff] & P_OVERFLOW, P_OVERFLOW);
        }
    }
}

TEST(DriveCpuStack, WrapsWithinPageOne)
{
    drive_context_t *drv = drivetest_setup();
    std::memset(drivetest_ram, 0xea, sizeof drivetest_ram);
    drivetest_ram[0x0200] = 0x48;  // PHA
    drivetest_ram[0x0201] = 0x68;  // PLA
    regs(drv).pc = 0x0200;
    regs(drv).sp = 0x00;
    regs(drv).a = 0x5a;
    drivetest_step(drv);
    EXPECT_EQ(drivetest_ram[0x0100], 0x5a);
    EXPECT_EQ(regs(drv).sp, 0xff);
    regs(drv).a = 0;
    drivetest_ram[0x0100] = 0xa5;
    drivetest_step(drv);
    EXPECT_EQ(regs(drv).a, 0xa5);
    EXPECT_EQ(regs(drv).sp, 0x00);
}

// ---- The fetch window against the memory map --------------------------------------------------

uint8_t inx_everywhere(drive_context_t *, uint16_t) { return 0xe8; }  // INX

// RAM at $0000-$03FF, and at $0400-$07FF something that is not RAM: the window ends with
// the RAM, so an instruction at $0400 comes from the page's handler.
void ram_then_handler(drive_context_t *drv)
{
    drivemem_set_func(drv->cpud, 0x00, 0x04, [](drive_context_t *, uint16_t a) { return drivetest_ram[a]; },
                      [](drive_context_t *, uint16_t a, uint8_t v) { drivetest_ram[a] = v; });
    drivemem_set_direct(drv->cpud, 0x00, 0x04, drivetest_ram, true);
    drivemem_set_func(drv->cpud, 0x04, 0x08, inx_everywhere, nullptr);
    drv->cpu->stack_page = drivetest_ram + 0x100;
}

TEST(DriveCpuFetch, WindowOnlyOverPlainMemory)
{
    drive_context_t *drv = drivetest_setup();
    drivetest_set_map(ram_then_handler);
    std::memset(drivetest_ram, 0xc8, sizeof drivetest_ram);  // INY, where the handler is not
    drivetest_ram[0x03fc] = 0x4c;  // JMP $03FF
    drivetest_ram[0x03fd] = 0xff;
    drivetest_ram[0x03fe] = 0x03;
    drivetest_ram[0x03ff] = 0xea;  // NOP, the last RAM byte
    set_pc(drv, 0x03fc);
    for (int i = 0; i < 4; i++) {
        drivetest_step(drv);
    }
    EXPECT_EQ(regs(drv).pc, 0x0402u);
    EXPECT_EQ(regs(drv).x, 2);
    EXPECT_EQ(regs(drv).y, 0);
    drivetest_set_map(nullptr);
}

// ---- Watchpoints and the map's defaults --------------------------------------------------------

TEST(DriveMem, WatchReportingAndFreshMaps)
{
    drive_context_t *drv = drivetest_setup();
    drivecpu_set_monitor_hooks(&test_monitor);
    watch_stores.clear();
    watch_loads.clear();
    std::memset(drivetest_ram, 0xea, sizeof drivetest_ram);
    const uint8_t code[] = { 0x8d, 0x00, 0x18, 0xad, 0x00, 0x30 };  // STA $1800, LDA $3000
    std::memcpy(drivetest_ram + 0x0200, code, sizeof code);
    set_pc(drv, 0x0200);
    regs(drv).a = 0x77;
    drivecpu_toggle_watchpoints(1, drv);
    drivetest_step(drv);
    drivetest_step(drv);
    // The store is reported with the unit's memory space before it reaches the page.
    ASSERT_EQ(watch_stores.size(), 1u);
    EXPECT_EQ(watch_stores[0], std::make_pair(uint16_t(0x1800), drv->cpu->monitor_space));
    EXPECT_EQ(drv->cpu->monitor_space, 2);
    EXPECT_EQ(memory_at_store_report, 0xea);
    EXPECT_EQ(drivetest_ram[0x1800], 0x77);
    bool loaded_3000 = false;
    for (auto &l : watch_loads) {
        loaded_3000 = loaded_3000 || l.first == 0x3000;
    }
    EXPECT_TRUE(loaded_3000);

    // A new map starts without reporting.
    drivemem_init(drv, drv->drive->type);
    watch_stores.clear();
    set_pc(drv, 0x0200);
    drivetest_step(drv);
    EXPECT_TRUE(watch_stores.empty());
    drivecpu_set_monitor_hooks(nullptr);

    // Without any builder: pages read as their high byte, stores are dropped, and entry 256
    // is entry 0.
    drivetest_set_map([](drive_context_t *) {});
    EXPECT_EQ(drivecpu_bank_read(0, 0x3000, drv), 0x30);
    EXPECT_EQ(drivecpu_bank_read(0, 0x30ff, drv), 0x30);
    drivecpu_bank_write(0, 0x3000, 0x12, drv);
    EXPECT_EQ(drivecpu_bank_read(0, 0x3000, drv), 0x30);
    EXPECT_EQ(drv->cpud->read_func[256], drv->cpud->read_func[0]);
    EXPECT_EQ(drv->cpud->store_func[256], drv->cpud->store_func[0]);
    drivetest_set_map(nullptr);
}

}  // namespace
