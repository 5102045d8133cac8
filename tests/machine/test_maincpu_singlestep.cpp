// The main CPU against the single-step tests: one instruction from a given state, then
// registers, memory, cycle count, the stores in their order and the bus accesses cycle by
// cycle.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "machine/maincpu.h"
#include "support/flatmem.h"
#include "support/json.h"
#include "support/testdata.h"

namespace {

struct cpu_snapshot_t {
    unsigned pc, s, a, x, y, p;
};

cpu_snapshot_t read_state(const json_t &j)
{
    return {static_cast<unsigned>(j["pc"].number), static_cast<unsigned>(j["s"].number),
            static_cast<unsigned>(j["a"].number), static_cast<unsigned>(j["x"].number),
            static_cast<unsigned>(j["y"].number), static_cast<unsigned>(j["p"].number)};
}

// How closely an opcode's bus activity can follow the NMOS trace.
enum trace_policy_t {
    TRACE_EXACT,     // every access at the cycle and address of the trace
    TRACE_ADDRESSES, // the DTV orders or times accesses differently (see below)
    TRACE_NONE,      // registers and memory only: the data's NOP abs and NOP abs,X make
                     // no read (and no page-crossing cycle), the NMOS CPU and this one do
};

// Opcodes that are not run: $12, $32 and $42 are BRA, SAC and SIR on the DTV; a JAM keeps
// the program counter on itself (one cycle per pass) where the data models three reads;
// the data set has no files for the SHA, TAS, SHY and SHX opcodes (its cases for their page
// crossings were wrong). Every other opcode's file must be there.
enum skip_reason_t { RUN, NOT_ON_THE_DTV, NOT_IN_THE_DATA };

skip_reason_t skip_reason(unsigned op)
{
    switch (op) {
    case 0x12: case 0x32: case 0x42:
    case 0x02: case 0x22: case 0x52: case 0x62: case 0x72: case 0x92: case 0xb2: case 0xd2: case 0xf2:
        return NOT_ON_THE_DTV;
    case 0x93: case 0x9b: case 0x9c: case 0x9e: case 0x9f:
        return NOT_IN_THE_DATA;
    default:
        return RUN;
    }
}

std::string file_of(unsigned op)
{
    char name[16];
    std::snprintf(name, sizeof name, "%02x.json", op);
    return testdata_path(std::string("singlestep-6502/v1/") + name).string();
}

trace_policy_t trace_policy(unsigned op);

struct result_t {
    int cases = 0;
    std::vector<std::string> failures;
};

result_t run_file(unsigned op)
{
    result_t res;
    json_t all;
    if (!json_read_file(file_of(op), &all)) {
        res.cases = -1;
        return res;
    }
    const trace_policy_t policy = trace_policy(op);

    for (const json_t &tc : all.items) {
        res.cases++;
        auto fail = [&](const std::string &what) {
            if (res.failures.size() < 5) {
                res.failures.push_back(tc["name"].text + ": " + what);
            } else if (res.failures.size() == 5) {
                res.failures.push_back("...");
            }
        };
        const json_t &ini = tc["initial"];
        const json_t &fin = tc["final"];
        flatmem_cpu_setup(1000);
        std::memset(flatmem_ram, 0, sizeof flatmem_ram);
        cpu_snapshot_t s0 = read_state(ini);
        for (const json_t &cell : ini["ram"].items) {
            flatmem_ram[cell.items[0].number] = static_cast<uint8_t>(cell.items[1].number);
        }
        maincpu_regs.pc = s0.pc;
        maincpu_regs.sp = static_cast<uint8_t>(s0.s);
        maincpu_regs.a = static_cast<uint8_t>(s0.a);
        maincpu_regs.x = static_cast<uint8_t>(s0.x);
        maincpu_regs.y = static_cast<uint8_t>(s0.y);
        maincpu_regs.p = static_cast<uint8_t>(s0.p & 0x7d);
        maincpu_regs.n = static_cast<uint8_t>(s0.p);
        maincpu_regs.z = (s0.p & 0x02) ? 0 : 1;
        flatmem_trace(true);
        maincpu_test_run(0xffffffff, 1);
        flatmem_trace(false);

        cpu_snapshot_t s1 = read_state(fin);
        unsigned p = maincpu_regs.p | (maincpu_regs.n & 0x80) | (maincpu_regs.z ? 0 : 2);
        char buf[160];
        if ((maincpu_regs.pc & 0xffff) != s1.pc || maincpu_regs.sp != s1.s || maincpu_regs.a != s1.a
            || maincpu_regs.x != s1.x || maincpu_regs.y != s1.y || (p & 0xcf) != (s1.p & 0xcf)) {
            std::snprintf(buf, sizeof buf, "regs pc %04x s %02x a %02x x %02x y %02x p %02x, expected %04x %02x %02x %02x %02x %02x",
                          maincpu_regs.pc & 0xffff, maincpu_regs.sp, maincpu_regs.a, maincpu_regs.x, maincpu_regs.y, p,
                          s1.pc, s1.s, s1.a, s1.x, s1.y, s1.p);
            fail(buf);
            continue;
        }
        bool ram_ok = true;
        for (const json_t &cell : fin["ram"].items) {
            if (flatmem_ram[cell.items[0].number] != cell.items[1].number) {
                std::snprintf(buf, sizeof buf, "ram %04lx = %02x, expected %02lx", cell.items[0].number,
                              flatmem_ram[cell.items[0].number], cell.items[1].number);
                fail(buf);
                ram_ok = false;
                break;
            }
        }
        if (!ram_ok) {
            continue;
        }
        const auto &cycles = tc["cycles"].items;
        // The stores, in their order, are the trace's stores, whatever their cycles. The
        // trace's read-modify-write stores the old value, then the new one, in two cycles;
        // this CPU stores once, with the read-modify-write flag set for the chips that show
        // the first store.
        std::string made, expected;
        for (const flatmem_access_t &acc : flatmem_log()) {
            if (acc.write) {
                std::snprintf(buf, sizeof buf, " %04x=%02x%s", acc.address, acc.value, acc.rmw ? " rmw" : "");
                made += buf;
            }
        }
        for (size_t i = 0; i < cycles.size(); i++) {
            const json_t &c = cycles[i];
            if (c.items[2].text != "write") {
                continue;
            }
            const bool first_of_rmw = i + 1 < cycles.size() && cycles[i + 1].items[2].text == "write"
                                      && cycles[i + 1].items[0].number == c.items[0].number;
            const bool second_of_rmw = i > 0 && cycles[i - 1].items[2].text == "write"
                                       && cycles[i - 1].items[0].number == c.items[0].number;
            if (!first_of_rmw) {
                std::snprintf(buf, sizeof buf, " %04lx=%02lx%s", c.items[0].number, c.items[1].number,
                              second_of_rmw ? " rmw" : "");
                expected += buf;
            }
        }
        if (made != expected) {
            fail("stores" + (made.empty() ? " none" : made) + ", expected" + (expected.empty() ? " none" : expected));
            continue;
        }
        if (policy == TRACE_NONE) {
            continue;
        }
        if (maincpu_clk - 1000 != cycles.size()) {
            std::snprintf(buf, sizeof buf, "%u cycles, expected %zu", maincpu_clk - 1000, cycles.size());
            fail(buf);
            continue;
        }
        // Bus accesses: a read is made at the clock of its cycle, a store after its
        // cycle was counted.
        for (const flatmem_access_t &acc : flatmem_log()) {
            size_t index = acc.clk - 1000 - (acc.write ? 1 : 0);
            bool ok;
            if (policy == TRACE_EXACT) {
                ok = index < cycles.size() && cycles[index].items[0].number == acc.address
                     && (cycles[index].items[2].text == "write") == acc.write
                     && cycles[index].items[1].number == acc.value;
            } else {
                ok = false;
                for (const json_t &c : cycles) {
                    if (c.items[0].number == acc.address && (c.items[2].text == "write") == acc.write
                        && (acc.write ? c.items[1].number == acc.value : true)) {
                        ok = true;
                    }
                }
            }
            if (!ok) {
                std::snprintf(buf, sizeof buf, "%s %04x=%02x at cycle %zu not in the trace",
                              acc.write ? "store" : "read", acc.address, acc.value, index);
                fail(buf);
                break;
            }
        }
    }
    return res;
}

// The DTV core makes the zero-page indexed, indirect, pull and JSR/RTS/RTI/BRK accesses
// at other cycles than the NMOS bus does (the index, pointer and stack accesses are made
// together after the internal cycles, pointer high byte first); only where and what it
// reads and stores can be compared there.
trace_policy_t trace_policy(unsigned op)
{
    unsigned col = op & 0x0f, odd_row = (op >> 4) & 1;
    if (col == 0x01 || col == 0x03) {
        return TRACE_ADDRESSES;  // (zp,X) and (zp),Y
    }
    if (odd_row && col >= 0x04 && col <= 0x07) {
        return TRACE_ADDRESSES;  // zp,X and zp,Y
    }
    switch (op) {
    case 0x00: case 0x20: case 0x28: case 0x40: case 0x60: case 0x68:
        return TRACE_ADDRESSES;
    case 0x0c: case 0x1c: case 0x3c: case 0x5c: case 0x7c: case 0xdc: case 0xfc:
        return TRACE_NONE;
    default:
        return TRACE_EXACT;
    }
}

TEST(MainCpuSingleStep, AllOpcodes)
{
    SKIP_WITHOUT_TESTDATA();
    for (unsigned op = 0; op < 256; op++) {
        const skip_reason_t why = skip_reason(op);
        if (why == NOT_IN_THE_DATA) {
            EXPECT_FALSE(std::filesystem::exists(file_of(op)))
                << file_of(op) << " is there now: run it (take it out of skip_reason)";
        }
        if (why != RUN) {
            continue;
        }
        result_t r = run_file(op);
        if (r.cases < 0) {
            ADD_FAILURE() << file_of(op) << " is missing";
            continue;
        }
        EXPECT_GT(r.cases, 0) << file_of(op);
        for (auto &f : r.failures) {
            ADD_FAILURE() << std::hex << op << ": " << f;
        }
    }
}

}  // namespace
