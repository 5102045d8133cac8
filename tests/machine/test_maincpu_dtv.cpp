// The DTV side of the main CPU: register mapping, BRA/SAC/SIR, the SHx stores, skip-cycle
// and burst timing, interrupt latency, traps, JAM, resets and the MAINCPU snapshot.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "framework/alarm.h"
#include "framework/interrupt.h"
#include "framework/ram.h"
#include "framework/snapshot.h"
#include "machine/c64dtvdma.h"
#include "machine/interrupt_maincpu.h"
#include "machine/maincpu.h"
#include "machine/mem.h"
#include "machine/traps_maincpu.h"
#include "support/flatmem.h"
#include "support/tempdir.h"

namespace {

uint8_t *const R = maincpu_dtv_registers;

// Fresh CPU at $1000 with `code` there, SP $F0 and the vectors pointing at $2000 (IRQ),
// $3000 (NMI) and $4000 (reset).
void setup(std::initializer_list<uint8_t> code, uint32_t clk = 1000)
{
    flatmem_cpu_setup(clk);
    std::memset(flatmem_ram, 0xea, sizeof flatmem_ram);  // NOPs everywhere
    uint16_t a = 0x1000;
    for (uint8_t b : code) {
        flatmem_ram[a++] = b;
    }
    flatmem_ram[0xfffe] = 0x00; flatmem_ram[0xffff] = 0x20;
    flatmem_ram[0xfffa] = 0x00; flatmem_ram[0xfffb] = 0x30;
    flatmem_ram[0xfffc] = 0x00; flatmem_ram[0xfffd] = 0x40;
    maincpu_regs.pc = 0x1000;
    maincpu_regs.sp = 0xf0;
}

// Runs n instructions; returns the cycles they took.
uint32_t step(uint32_t n = 1)
{
    uint32_t before = maincpu_clk;
    maincpu_test_run(0xffffffff, n);
    return maincpu_clk - before;
}

// Sets register-file cell r through the exported record, which the run imports.
void set_register(int r, uint8_t v)
{
    if (r == 0) {
        maincpu_regs.a = v;
    } else if (r == 1) {
        maincpu_regs.y = v;
    } else if (r == 2) {
        maincpu_regs.x = v;
    } else {
        (&maincpu_regs.r3)[r - 3] = v;
    }
}

uint8_t status_of(const maincpu_regs_t &r)
{
    return static_cast<uint8_t>(r.p | (r.n & 0x80) | 0x20 | (r.z ? 0 : 2));
}

// ---- Skip-cycle mode: cycles of every opcode (no page crossing; taken branches and
// crossings add nothing in this mode) ----
const int skip_cycles[256] = {
    6, 6, 0, 7, 3, 3, 4, 4, 2, 2, 1, 2, 4, 4, 5, 5,  2, 5, 2, 6, 3, 3, 4, 4, 1, 4, 1, 5, 4, 4, 5, 5,
    5, 6, 0, 7, 3, 3, 4, 4, 2, 2, 1, 2, 4, 4, 5, 5,  2, 5, 2, 6, 3, 3, 4, 4, 1, 4, 1, 5, 4, 4, 5, 5,
    4, 6, 2, 7, 3, 3, 4, 4, 2, 2, 1, 2, 3, 4, 5, 5,  2, 5, 0, 6, 3, 3, 4, 4, 1, 4, 1, 5, 4, 4, 5, 5,
    4, 6, 0, 7, 3, 3, 4, 4, 2, 2, 1, 2, 5, 4, 5, 5,  2, 5, 0, 6, 3, 3, 4, 4, 1, 4, 1, 5, 4, 4, 5, 5,
    2, 6, 2, 6, 3, 3, 3, 3, 1, 2, 1, 2, 4, 4, 4, 4,  2, 5, 0, 5, 3, 3, 3, 3, 1, 4, 1, 4, 4, 4, 4, 4,
    2, 6, 2, 6, 3, 3, 3, 3, 1, 2, 1, 2, 4, 4, 4, 4,  2, 5, 0, 5, 3, 3, 3, 3, 1, 4, 1, 4, 4, 4, 4, 4,
    2, 6, 2, 7, 3, 3, 4, 4, 1, 2, 1, 2, 4, 4, 5, 5,  2, 5, 0, 6, 3, 3, 4, 4, 1, 4, 1, 5, 4, 4, 5, 5,
    2, 6, 2, 7, 3, 3, 4, 4, 1, 2, 1, 2, 4, 4, 5, 5,  2, 5, 0, 6, 3, 3, 4, 4, 1, 4, 1, 5, 4, 4, 5, 5,
};

TEST(MainCpuDtv, SkipCycleModeCyclesPerOpcode)
{
    for (int op = 0; op < 256; op++) {
        if (skip_cycles[op] == 0) {
            continue;  // JAM
        }
        for (uint8_t crossing : {0x00, 0xff}) {
            // Operands $FF $10 with X = Y = 2 cross pages; $00 $10 do not. Branch offset
            // $00 or $FF (taken either way for BRA).
            setup({static_cast<uint8_t>(op), crossing, 0x10});
            flatmem_ram[0x00ff] = 0x00; flatmem_ram[0x0000] = 0x50;  // (zp) pointers
            maincpu_regs.r9 = 1;
            maincpu_regs.x = 2;
            maincpu_regs.y = 2;
            EXPECT_EQ(step(), static_cast<uint32_t>(skip_cycles[op]))
                << "opcode " << std::hex << op << " operand " << int(crossing);
        }
    }
}

TEST(MainCpuDtv, OpcodeInfoTableMatchesTheFetchRules)
{
    int counts[256] = {};
    for (int op = 0; op < 256; op++) {
        counts[maincpu_opcode_info[op]]++;
    }
    EXPECT_EQ(counts[0x48], 7);
    EXPECT_EQ(counts[0x88], 28);
    EXPECT_EQ(counts[0x40], 9);
    EXPECT_EQ(counts[0x11], 36);
    EXPECT_EQ(counts[0x51], 96);
    EXPECT_EQ(counts[0x5a], 80);
    EXPECT_EQ(maincpu_opcode_info[0x20], 0x11);  // JSR fetches one operand byte
    EXPECT_EQ(maincpu_opcode_info[0x6c], 0x5a);
}

// ---- Register mapping ----
struct mapping_case_t {
    const char *name;
    std::vector<uint8_t> code;
    unsigned steps;
    std::vector<std::pair<int, uint8_t>> preset;   // register file cells before
    std::vector<std::pair<int, uint8_t>> expect;   // register file cells after
    int n, z;                                      // expected N and Z flags (-1: any)
};

TEST(MainCpuDtv, RegisterMappingTable)
{
    const mapping_case_t cases[] = {
        {"LDA writes R3, N and Z from R4", {0x32, 0x34, 0xa9, 0x00}, 2, {{4, 0x80}}, {{3, 0x00}, {4, 0x80}}, 1, 0},
        {"ORA result in R3 gives N and Z", {0x32, 0x34, 0x09, 0x00}, 2, {{4, 0x81}}, {{3, 0x81}}, 1, 0},
        {"ORA zero result", {0x32, 0x34, 0x09, 0x00}, 2, {{4, 0x00}, {3, 0x55}}, {{3, 0x00}}, 0, 1},
        {"SAC #$99 LDA #$02 SAC #$00 sets R9", {0x32, 0x99, 0xa9, 0x02, 0x32, 0x00}, 3, {}, {{9, 0x02}, {0, 0x00}}, -1, -1},
        {"SIR #$53: TAX writes R3", {0x42, 0x53, 0xa9, 0x07, 0xaa}, 3, {}, {{3, 0x07}, {0, 0x07}, {2, 0x00}}, 0, 0},
        {"SIR #$53: LDY writes R5", {0x42, 0x53, 0xa0, 0x01}, 2, {}, {{5, 0x01}, {1, 0x00}}, 0, 0},
        {"SIR #$53: LDA abs,X indexes with R3", {0x42, 0x53, 0xbd, 0x00, 0x50}, 2, {{3, 0x04}, {2, 0x09}}, {{0, 0x33}}, 0, 0},
        {"ASL A reads R4, writes R3, carry from R4", {0x32, 0x34, 0x0a, 0x90, 0x00}, 2, {{4, 0x81}, {3, 0x00}}, {{3, 0x02}, {4, 0x81}}, 1, 0},
        {"SIR #$12 restores X and Y", {0x42, 0x53, 0x42, 0x12, 0xa2, 0x05}, 3, {}, {{2, 0x05}, {3, 0x00}}, 0, 0},
        {"INX on R7", {0x42, 0x17, 0xe8}, 2, {{7, 0xff}}, {{7, 0x00}}, 0, 1},
        {"PLA writes R3, N and Z from R4", {0x32, 0x34, 0x68}, 2, {{4, 0x00}}, {{3, 0x99}}, 0, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        setup({});
        std::copy(c.code.begin(), c.code.end(), flatmem_ram + 0x1000);
        flatmem_ram[0x5004] = 0x33;
        flatmem_ram[0x5009] = 0x44;
        flatmem_ram[0x01f1] = 0x99;  // for PLA
        maincpu_regs.a = maincpu_regs.x = maincpu_regs.y = 0;
        for (auto [r, v] : c.preset) {
            set_register(r, v);
        }
        step(c.steps);
        for (auto [r, v] : c.expect) {
            EXPECT_EQ(R[r], v) << "R" << r;
        }
        uint8_t st = status_of(maincpu_regs);
        if (c.n >= 0) {
            EXPECT_EQ((st >> 7) & 1, c.n) << "N";
        }
        if (c.z >= 0) {
            EXPECT_EQ((st >> 1) & 1, c.z) << "Z";
        }
    }
}

TEST(MainCpuDtv, RegisterRecordCarriesTheMapping)
{
    setup({0x32, 0x34, 0x42, 0x56});
    step(2);
    EXPECT_EQ(maincpu_regs.acm, 0x34);
    EXPECT_EQ(maincpu_regs.yxm, 0x56);
    // An import changes the mapping: A back to R0.
    maincpu_regs.acm = 0x00;
    flatmem_ram[0x1004] = 0xa9;
    flatmem_ram[0x1005] = 0x5a;
    step(1);
    EXPECT_EQ(R[0], 0x5a);
}

TEST(MainCpuDtv, ZeroPageAndStackPages)
{
    // R10 moves the zero page (pointers included), R11 the stack.
    setup({0xa5, 0x10, 0xb1, 0x20, 0x48, 0x20, 0x00, 0x70});
    maincpu_regs.r10 = 0x50;
    maincpu_regs.r11 = 0x60;
    flatmem_ram[0x5010] = 0x77;
    flatmem_ram[0x5020] = 0x00;
    flatmem_ram[0x5021] = 0x30;
    flatmem_ram[0x3001] = 0x88;
    maincpu_regs.y = 1;
    step(3);  // LDA $10, LDA ($20),Y, PHA
    EXPECT_EQ(flatmem_ram[0x60f0], 0x88);
    step(1);  // JSR $7000
    EXPECT_EQ(flatmem_ram[0x60ef], 0x10);
    EXPECT_EQ(flatmem_ram[0x60ee], 0x07);
    EXPECT_EQ(maincpu_regs.pc, 0x7000u);
}

// An instruction that writes a segment register (the accumulator mapped onto R12) moves
// the map for the very next access; SLO writes the accumulator before its store, which
// therefore lands in the new map.
TEST(MainCpuDtv, SegmentRegisterWrittenByAnInstruction)
{
    const uint8_t lda[] = {0x32, 0xc0, 0xa9, 0x04, 0x32, 0x00, 0xad, 0x34, 0x12};  // SAC, LDA #, SAC, LDA abs
    setup({});
    std::copy(std::begin(lda), std::end(lda), flatmem_ram + 0x4000);  // code in segment 1
    maincpu_regs.pc = 0x4000;
    flatmem_ram[0x1234] = 0x11;
    mem_ram[0x011234] = 0x5e;  // block 4
    step(4);
    EXPECT_EQ(R[12], 0x04);
    EXPECT_EQ(R[0], 0x5e);

    const uint8_t slo[] = {0x32, 0xc0, 0x0f, 0x34, 0x12};  // SAC #$C0, SLO $1234
    setup({});
    std::copy(std::begin(slo), std::end(slo), flatmem_ram + 0x4000);
    maincpu_regs.pc = 0x4000;
    maincpu_regs.a = 0x04;
    flatmem_ram[0x1234] = 0x01;
    mem_ram[0x019234] = 0xff;  // block 6
    step(2);
    EXPECT_EQ(R[12], 0x06);  // R0 | ($01 << 1)
    EXPECT_EQ(mem_ram[0x019234], 0x02);
    EXPECT_EQ(flatmem_ram[0x1234], 0x01);
}

// ---- BRA and branches ----
TEST(MainCpuDtv, BranchCycles)
{
    struct { uint8_t op, offset; uint8_t r9; uint32_t cycles; uint16_t pc; } cases[] = {
        {0x12, 0x10, 0, 3, 0x1012},  // BRA in the page
        {0x12, 0xf0, 0, 4, 0x0ff2},  // BRA to the page before
        {0x12, 0xf0, 1, 2, 0x0ff2},  // skip-cycle mode
        {0xd0, 0x10, 0, 3, 0x1012},  // BNE taken (Z clear)
        {0xd0, 0x10, 1, 2, 0x1012},
        {0xf0, 0x10, 0, 2, 0x1002},  // BEQ not taken
    };
    for (auto c : cases) {
        setup({c.op, c.offset});
        maincpu_regs.z = 1;
        maincpu_regs.r9 = c.r9;
        EXPECT_EQ(step(), c.cycles) << std::hex << int(c.op) << " " << int(c.offset);
        EXPECT_EQ(maincpu_regs.pc, c.pc);
    }
}

// ---- The SHx stores and $9B ----
TEST(MainCpuDtv, ShxShaStoreWithTheHighByteAndPageFix)
{
    setup({0x9e, 0xf0, 0x12});  // SHX $12F0,Y
    maincpu_regs.x = 0x33;
    maincpu_regs.y = 0x33;
    flatmem_ram[0x1023] = 0;
    step();
    EXPECT_EQ(flatmem_ram[0x1023], 0x10);
    EXPECT_EQ(flatmem_ram[0x1323], 0xea);

    setup({0x93, 0xf0});  // SHA ($F0),Y
    flatmem_ram[0xf0] = 0xf0;
    flatmem_ram[0xf1] = 0x40;
    maincpu_regs.a = 0x11;
    maincpu_regs.x = 0x33;
    maincpu_regs.y = 0x33;
    step();
    EXPECT_EQ(flatmem_ram[0x0123], 0x01);

    setup({0x9b, 0x00, 0x50});  // $9B reads, stores nothing, keeps SP
    maincpu_regs.y = 0x10;
    flatmem_trace(true);
    EXPECT_EQ(step(), 4u);
    EXPECT_EQ(maincpu_regs.sp, 0xf0);
    for (auto &acc : flatmem_log()) {
        EXPECT_FALSE(acc.write);
    }
}

// ---- Bus timing ----
TEST(MainCpuDtv, ReadModifyWriteStoresOnceWithTheFlag)
{
    setup({0xee, 0x0d, 0x50});  // INC $500D
    flatmem_ram[0x500d] = 0x41;
    flatmem_trace(true);
    EXPECT_EQ(step(), 6u);
    std::vector<flatmem_access_t> writes;
    for (auto &acc : flatmem_log()) {
        if (acc.write) {
            writes.push_back(acc);
        }
    }
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].address, 0x500d);
    EXPECT_EQ(writes[0].value, 0x42);
    EXPECT_TRUE(writes[0].rmw);
    EXPECT_EQ(writes[0].clk, 1000u + 3 + 3);
    EXPECT_EQ(maincpu_rmw_flag, 0);
}

TEST(MainCpuDtv, SkipCycleModeAccessClocks)
{
    // STA $1280,Y: the clock moves back one before the dummy read; 4 cycles.
    setup({0x99, 0x80, 0x12});
    maincpu_regs.r9 = 1;
    maincpu_regs.y = 0x01;
    flatmem_trace(true);
    EXPECT_EQ(step(), 4u);
    auto &log = flatmem_log();
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[3].address, 0x1281);  // dummy read at t - 1
    EXPECT_EQ(log[3].clk, 1002u);
    EXPECT_TRUE(log[4].write);
    EXPECT_EQ(log[4].clk, 1004u);

    // A one-byte instruction still reads the byte after it, at no cost.
    setup({0x18, 0x77});
    maincpu_regs.r9 = 1;
    flatmem_trace(true);
    EXPECT_EQ(step(), 1u);
    ASSERT_EQ(flatmem_log().size(), 2u);
    EXPECT_EQ(flatmem_log()[1].address, 0x1001);

    // ASL $1280: 5 cycles in skip-cycle mode, the store at t + 2.
    setup({0x0e, 0x80, 0x12});
    maincpu_regs.r9 = 1;
    flatmem_trace(true);
    EXPECT_EQ(step(), 5u);
    EXPECT_EQ(flatmem_log().back().clk, 1000u + 3 + 2);
}

// ---- Burst fetch ----
std::vector<uint32_t> burst_costs(uint8_t r8, uint8_t r9, std::initializer_list<uint8_t> code, unsigned steps,
                                  uint16_t start = 0x1000)
{
    setup(code);
    maincpu_regs.pc = start;
    maincpu_regs.r8 = r8;
    maincpu_regs.r9 = r9;
    std::vector<uint32_t> costs;
    for (unsigned i = 0; i < steps; i++) {
        costs.push_back(step());
    }
    return costs;
}

TEST(MainCpuDtv, BurstFetchCosts)
{
    using v = std::vector<uint32_t>;
    EXPECT_EQ(burst_costs(0x55, 2, {0xea, 0xea, 0xea, 0xea}, 4), (v{2, 1, 1, 1}));
    EXPECT_EQ(burst_costs(0x55, 3, {0xea, 0xea, 0xea, 0xea}, 4), (v{1, 0, 0, 0}));
    // Segment 0 of type 2: normal fetch.
    EXPECT_EQ(burst_costs(0x56, 2, {0xea, 0xea, 0xea, 0xea}, 4), (v{2, 2, 2, 2}));
    // LDA #imm after a non-breaking instruction of the same group costs nothing.
    EXPECT_EQ(burst_costs(0x55, 2, {0xea, 0xa9, 0x01, 0xea}, 3), (v{2, 0, 1}));
    // LDA abs: group read and data read; it breaks the buffer.
    EXPECT_EQ(burst_costs(0x55, 2, {0xad, 0x00, 0x50, 0xea, 0xea}, 2), (v{2, 2}));
    // LDA abs straddling two groups: 3 when it starts a new group, 2 after a NOP of
    // the same group (whose group read is already paid).
    EXPECT_EQ(burst_costs(0x55, 2, {0xea, 0xea, 0xad, 0x00, 0x50}, 1, 0x1002), (v{3}));
    EXPECT_EQ(burst_costs(0x55, 2, {0xea, 0xea, 0xad, 0x00, 0x50}, 3), (v{2, 1, 2}));
}

TEST(MainCpuDtv, BurstOperandFromTheNextGroup)
{
    setup({0xea, 0xea, 0xea, 0xa9, 0x42});  // LDA #$42 with the opcode last in its group
    maincpu_regs.r9 = 2;
    flatmem_trace(true);
    EXPECT_EQ(step(4), 2u + 1 + 1 + 1);
    EXPECT_EQ(R[0], 0x42);
    // Two group reads, each from the highest byte down.
    std::vector<uint16_t> reads;
    for (auto &acc : flatmem_log()) {
        reads.push_back(acc.address);
    }
    EXPECT_EQ(reads, (std::vector<uint16_t>{0x1003, 0x1002, 0x1001, 0x1000, 0x1007, 0x1006, 0x1005, 0x1004}));
}

TEST(MainCpuDtv, JamAdvancesOneCyclePerPassWithAndWithoutBurst)
{
    for (uint8_t r9 : {0, 2}) {
        setup({0x02});
        maincpu_regs.r9 = r9;
        EXPECT_EQ(step(5), 5u);
        EXPECT_EQ(maincpu_regs.pc, 0x1000u);
    }
}

// ---- DMA steps: one per counted cycle ----
// Starts a RAM-to-RAM copy of 4 bytes ($010000 -> $010100), which takes 8 steps.
void start_dma_copy()
{
    static bool initialised = false;
    if (!initialised) {
        c64dtvdma_init();
        initialised = true;
    }
    c64dtvdma_reset();
    for (int i = 0; i < 4; i++) {
        mem_ram[0x10000 + i] = static_cast<uint8_t>(0xa0 + i);
        mem_ram[0x10100 + i] = 0;
    }
    const uint8_t regs[][2] = {{0x02, 0x41}, {0x04, 0x01}, {0x05, 0x41}, {0x06, 1}, {0x08, 1}, {0x0a, 4}};
    for (auto r : regs) {
        c64dtvdma_store(r[0], r[1]);
    }
    c64dtvdma_store(0x1f, 0x0d);  // start, both directions forward
}

int dma_bytes_done()
{
    int done = 0;
    for (int i = 0; i < 4; i++) {
        done += mem_ram[0x10100 + i] == 0xa0 + i;
    }
    return done;
}

TEST(MainCpuDtv, DmaStepsWithCountedCycles)
{
    // Normal fetch: NOPs of 2 cycles, one byte per NOP.
    setup({0xea, 0xea, 0xea, 0xea, 0xea});
    start_dma_copy();
    step(3);
    EXPECT_EQ(dma_bytes_done(), 3);
    step(1);
    EXPECT_EQ(dma_bytes_done(), 4);
    EXPECT_EQ(c64dtvdma_state.status, 0);

    // Burst with skip-cycle mode: the first NOP of the group costs 1, the others 0, and
    // cycles that cost nothing make no steps.
    setup({0xea, 0xea, 0xea, 0xea, 0xea});
    maincpu_regs.r9 = 3;
    start_dma_copy();
    EXPECT_EQ(step(4), 1u);
    EXPECT_EQ(dma_bytes_done(), 0);
    EXPECT_EQ(step(1), 1u);  // the next group
    EXPECT_EQ(dma_bytes_done(), 1);

    // A jammed CPU: two steps per pass, the clock moves one.
    setup({0x02});
    start_dma_copy();
    EXPECT_EQ(step(2), 2u);
    EXPECT_EQ(dma_bytes_done(), 2);
}

// ---- Interrupts ----
int irq_source = -1;

void raise_irq(uint32_t clk)
{
    if (irq_source < 0) {
        irq_source = interrupt_status_add_source(maincpu_int_status, "Test");
    }
    interrupt_set_irq(maincpu_int_status, irq_source, 1, clk);
}

uint16_t stacked_pc()
{
    uint8_t sp = maincpu_regs.sp;
    return static_cast<uint16_t>(flatmem_ram[0x100 + static_cast<uint8_t>(sp + 2)]
                                 | (flatmem_ram[0x100 + static_cast<uint8_t>(sp + 3)] << 8));
}

TEST(MainCpuDtv, IrqAfterSeiAndCli)
{
    // Pending during SEI: taken after it.
    setup({0x78, 0xea, 0xea});
    maincpu_regs.p = 0;
    raise_irq(1000);
    step(2);  // SEI, then the IRQ entry and the handler's first instruction
    EXPECT_EQ(stacked_pc(), 0x1001);
    EXPECT_EQ(maincpu_regs.pc, 0x2001u);

    // Pending at CLI: one more instruction first.
    setup({0x58, 0xea, 0xea});
    maincpu_regs.p = P_INTERRUPT;
    raise_irq(900);
    step(3);
    EXPECT_EQ(stacked_pc(), 0x1002);

    // With I set nothing is taken.
    setup({0xea, 0xea});
    maincpu_regs.p = P_INTERRUPT;
    raise_irq(900);
    step(2);
    EXPECT_EQ(maincpu_regs.pc, 0x1002u);
}

TEST(MainCpuDtv, InterruptEntryCyclesAndPushes)
{
    for (uint8_t r9 : {0, 1}) {
        setup({0xea});
        maincpu_regs.p = P_BREAK | P_CARRY;
        maincpu_regs.r9 = r9;
        raise_irq(900);
        flatmem_trace(true);
        maincpu_test_run(0xffffffff, 1);  // entry, then the handler's NOP
        uint32_t nop = r9 ? 1 : 2;
        EXPECT_EQ(maincpu_clk - 1000, (r9 ? 5u : 7u) + nop);
        EXPECT_EQ(flatmem_ram[0x1f0], 0x10);
        EXPECT_EQ(flatmem_ram[0x1ef], 0x00);
        EXPECT_EQ(flatmem_ram[0x1ee] & (P_BREAK | P_UNUSED | P_CARRY), P_UNUSED | P_CARRY);
        EXPECT_EQ(maincpu_regs.p & (P_BREAK | P_INTERRUPT), P_INTERRUPT);
        // All pushes and vector reads at the recognition clock.
        for (auto &acc : flatmem_log()) {
            if (acc.address >= 0x1ee && acc.address <= 0x1f0) {
                EXPECT_EQ(acc.clk, 1000u);
            }
        }
        EXPECT_EQ(maincpu_last_opcode_info & 0xff, 0xeau);
    }
}

TEST(MainCpuDtv, NmiLatencyAfterBranches)
{
    struct { std::vector<uint8_t> code; uint16_t stacked; } cases[] = {
        {{0xa5, 0x10, 0xea, 0xea}, 0x1002},  // LDA zp (3 cycles): NMI due at once
        {{0xd0, 0x00, 0xea, 0xea}, 0x1003},  // taken branch in the page: one cycle later
        {{0xd0, 0x80, 0xea, 0xea}, 0x0f82},  // taken branch to another page: no delay
    };
    for (auto &c : cases) {
        // NMI recognised one cycle into the first instruction: due two cycles later.
        setup({});
        std::copy(c.code.begin(), c.code.end(), flatmem_ram + 0x1000);
        maincpu_regs.z = 1;
        maincpu_int_status->global_pending_int |= IK_NMI;
        maincpu_int_status->nmi_clk = 1001;
        step(3);
        EXPECT_EQ(stacked_pc(), c.stacked);
    }
}

TEST(MainCpuDtv, NmiWinsOverIrqInOnePass)
{
    setup({0xea, 0xea});
    maincpu_regs.p = 0;
    raise_irq(900);
    maincpu_int_status->global_pending_int |= IK_NMI;
    maincpu_int_status->nmi_clk = 900;
    step(1);
    EXPECT_EQ(maincpu_regs.pc, 0x3001u);
    EXPECT_EQ(maincpu_int_status->global_pending_int & IK_NMI, 0u);
    EXPECT_EQ(maincpu_int_status->global_pending_int & IK_IRQ, unsigned(IK_IRQ));
}

// An alarm that steals cycles: the alarms that become due meanwhile run in the same pass,
// and the fetch happens after the stolen cycles.
alarm_t *steal_alarm = nullptr;
alarm_t *late_alarm = nullptr;
uint32_t late_alarm_clk = 0;

void steal_cb(CLOCK, void *)
{
    alarm_unset(steal_alarm);
    maincpu_clk += 40;
}

void late_cb(CLOCK, void *)
{
    alarm_unset(late_alarm);
    late_alarm_clk = maincpu_clk;
}

TEST(MainCpuDtv, StolenCyclesBeforeTheFetch)
{
    setup({0xea});
    if (steal_alarm == nullptr) {
        steal_alarm = alarm_new(maincpu_alarm_context, "Steal", steal_cb, nullptr);
        late_alarm = alarm_new(maincpu_alarm_context, "Late", late_cb, nullptr);
    }
    alarm_set(steal_alarm, 1000);
    alarm_set(late_alarm, 1020);
    maincpu_int_status->steal_log_count = 3;
    flatmem_trace(true);
    step(1);
    EXPECT_EQ(late_alarm_clk, 1040u);
    EXPECT_EQ(flatmem_log()[0].clk, 1040u);
    EXPECT_EQ(maincpu_clk, 1042u);
    EXPECT_EQ(maincpu_int_status->steal_log_count, 0u);
}

// ---- Traps, BRK, JAM, reset ----
int cpu_resets = 0;
void count_reset(void) { cpu_resets++; }

void trap_changes_registers(uint16_t, void *)
{
    maincpu_regs.pc = 0x1234;
    maincpu_regs.r5 = 0x77;
}

void trap_requests_reset(uint16_t, void *)
{
    interrupt_trigger_reset(maincpu_int_status);
}

TEST(MainCpuDtv, TrapsAndResets)
{
    setup({0xea});
    interrupt_maincpu_trigger_trap(trap_changes_registers, nullptr);
    step(1);
    EXPECT_EQ(maincpu_regs.pc, 0x1235u);
    EXPECT_EQ(R[5], 0x77);

    // A trap asking for a reset: served in the same pass, registers and mapping kept.
    setup({0x32, 0x34, 0xea});
    step(1);
    maincpu_regs.r9 = 0;
    flatmem_ram[0x4000] = 0xea;
    cpu_resets = 0;
    maincpu_machine_hooks_t counting = maincpu_machine_hooks;
    counting.machine_handle_cpu_reset = count_reset;
    maincpu_set_machine_hooks(&counting);
    interrupt_maincpu_trigger_trap(trap_requests_reset, nullptr);
    step(1);
    EXPECT_EQ(cpu_resets, 1);
    EXPECT_EQ(maincpu_regs.pc, 0x4001u);
    EXPECT_EQ(maincpu_clk, 6u + 2);
    EXPECT_EQ(maincpu_regs.acm, 0x34);
    EXPECT_EQ(maincpu_regs.sp, 0xf0);

    // A register sync request is acknowledged before the next instruction.
    interrupt_trigger_register_sync(maincpu_int_status);
    step(1);
    EXPECT_EQ(maincpu_int_status->global_pending_int & IK_REGSYNC, 0u);
    EXPECT_EQ(maincpu_regs.pc, 0x4002u);
}

int trap_result = -1;
int allow_trap(uint16_t) { return 1; }
int fake_traps_handler(void)
{
    if (trap_result == 0) {
        maincpu_regs.pc = 0x1100;
    }
    return trap_result;
}

TEST(MainCpuDtv, BrkAndKernalTraps)
{
    struct { int result; uint16_t pc; uint32_t cycles; uint8_t a; } cases[] = {
        {-1, 0x2000, 7, 0x00},        // no trap: real BRK
        {0, 0x1100, 2, 0x00},         // handled: resume address, fetch cycles kept
        {0x0042a9, 0x1002, 0, 0x42},  // declined: LDA #$42 runs without a new fetch
    };
    for (auto c : cases) {
        setup({0x00, 0x00});
        maincpu_regs.a = 0;
        maincpu_machine_hooks_t trapping = maincpu_machine_hooks;
        trapping.rom_trap_allowed = allow_trap;
        trapping.traps_handler = fake_traps_handler;
        maincpu_set_machine_hooks(&trapping);
        trap_result = c.result;
        EXPECT_EQ(step(), c.cycles) << c.result;
        EXPECT_EQ(maincpu_regs.pc, c.pc);
        EXPECT_EQ(R[0], c.a);
    }
    // A real BRK pushes PC + 2 and the status with B, and leaves B set.
    setup({0x00, 0x00});
    maincpu_regs.p = 0;
    maincpu_regs.r9 = 1;
    EXPECT_EQ(step(), 6u);
    EXPECT_EQ(stacked_pc(), 0x1002);
    EXPECT_EQ(flatmem_ram[0x1ee] & (P_BREAK | P_UNUSED), P_BREAK | P_UNUSED);
    EXPECT_EQ(maincpu_regs.p & (P_BREAK | P_INTERRUPT), P_BREAK | P_INTERRUPT);
}

int jam_answer = 0;
int jam_calls = 0;
int fake_jam(const char *, ...)
{
    jam_calls++;
    return jam_answer;
}

TEST(MainCpuDtv, JamAnswers)
{
    std::vector<uint8_t> powered_up(C64DTV_RAM_SIZE);
    ram_init_fill(powered_up.data(), powered_up.size());
    struct {
        int answer;
        uint16_t pc;
        bool power_up;
    } cases[] = {
        {MAINCPU_JAM_CONTINUE, 0x1000, false},
        {MAINCPU_JAM_RESET, 0x4000, false},
        {MAINCPU_JAM_POWER_UP, 0x4000, true},
        {MAINCPU_JAM_MONITOR, 0x1000, false},
    };
    for (auto c : cases) {
        setup({0x02});
        flatmem_ram[0x4000] = 0x02;
        std::memset(mem_ram, 0x5a, C64DTV_RAM_SIZE);
        maincpu_machine_hooks_t jamming = maincpu_machine_hooks;
        jamming.machine_jam = fake_jam;
        maincpu_set_machine_hooks(&jamming);
        jam_answer = c.answer;
        jam_calls = 0;
        step(1);
        EXPECT_EQ(jam_calls, 1);
        EXPECT_EQ(maincpu_regs.pc, c.pc) << c.answer;
        if (c.pc == 0x4000) {
            EXPECT_EQ(maincpu_clk, 6u);
        }
        EXPECT_EQ(std::memcmp(mem_ram, powered_up.data(), C64DTV_RAM_SIZE) == 0, c.power_up) << c.answer;
    }
}

// ---- Snapshot ----
std::string snapshot_path(const char *name)
{
    return (process_temp_dir("snapshots") / name).string();
}

TEST(MainCpuDtv, SnapshotRoundTrip)
{
    setup({0x32, 0x34, 0x42, 0x56});
    step(2);
    for (int i = 3; i < 16; i++) {
        (&maincpu_regs.r3)[i - 3] = static_cast<uint8_t>(0x30 + i);
    }
    maincpu_regs.a = 0x11; maincpu_regs.x = 0x22; maincpu_regs.y = 0x33;
    maincpu_regs.sp = 0x44; maincpu_regs.p = P_DECIMAL | P_CARRY; maincpu_regs.n = 0x80; maincpu_regs.z = 0;
    maincpu_clk = 123456;
    maincpu_last_opcode_info = 0x142;
    maincpu_int_status->irq_clk = 777;
    const maincpu_regs_t saved = maincpu_regs;

    std::string path = snapshot_path("maincpu_roundtrip.ksf");
    snapshot_t *s = snapshot_create(path.c_str(), 1, 0, "C64DTV");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(maincpu_snapshot_write_module(s), 0);
    ASSERT_EQ(snapshot_close(s), 0);
    // The status byte in the file (after the clock, A, X, Y, SP and PC) has bit 5 set
    // and N from the N source.
    FILE *f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::fseek(f, SNAPSHOT_HEADER_SIZE + SNAPSHOT_MODULE_HEADER_SIZE + 10, SEEK_SET);
    int status = std::fgetc(f);
    std::fclose(f);
    EXPECT_EQ(status, P_SIGN | P_UNUSED | P_DECIMAL | P_CARRY | P_ZERO);

    maincpu_regs = maincpu_regs_t{};
    maincpu_clk = 1;
    maincpu_last_opcode_info = 0;
    maincpu_int_status->irq_clk = 0;
    uint8_t major, minor;
    s = snapshot_open(path.c_str(), &major, &minor, "C64DTV");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(maincpu_snapshot_read_module(s), 0);
    snapshot_close(s);
    EXPECT_EQ(maincpu_clk, 123456u);
    EXPECT_EQ(maincpu_last_opcode_info, 0x142u);
    EXPECT_EQ(maincpu_int_status->irq_clk, 777u);
    EXPECT_EQ(maincpu_regs.pc, saved.pc);
    EXPECT_EQ(maincpu_regs.a, 0x11);
    EXPECT_EQ(maincpu_regs.x, 0x22);
    EXPECT_EQ(maincpu_regs.y, 0x33);
    EXPECT_EQ(maincpu_regs.sp, 0x44);
    EXPECT_EQ(status_of(maincpu_regs), status_of(saved));
    EXPECT_EQ(std::memcmp(&maincpu_regs.r3, &saved.r3, 13), 0);
    EXPECT_EQ(maincpu_regs.acm, 0x34);
    EXPECT_EQ(maincpu_regs.yxm, 0x56);
}

TEST(MainCpuDtv, TruncatedSnapshotModuleChangesNothing)
{
    std::string path = snapshot_path("maincpu_truncated.ksf");
    snapshot_t *s = snapshot_create(path.c_str(), 1, 0, "C64DTV");
    ASSERT_NE(s, nullptr);
    snapshot_module_t *m = snapshot_module_create(s, "MAINCPU", 1, 1);
    ASSERT_NE(m, nullptr);
    snapshot_module_write_dword(m, 99);
    snapshot_module_write_byte(m, 0x55);
    snapshot_module_close(m);
    snapshot_close(s);

    setup({});
    maincpu_regs.a = 0x12;
    maincpu_clk = 5000;
    const maincpu_regs_t saved = maincpu_regs;
    uint8_t major, minor;
    s = snapshot_open(path.c_str(), &major, &minor, "C64DTV");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(maincpu_snapshot_read_module(s), -1);
    snapshot_close(s);
    EXPECT_EQ(maincpu_clk, 5000u);
    EXPECT_EQ(std::memcmp(&maincpu_regs, &saved, sizeof saved), 0);
}

}  // namespace
