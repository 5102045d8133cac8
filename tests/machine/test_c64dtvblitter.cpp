// The DTV blitter: minterms, shift, transparency, fractional steps, line lengths and
// modulos, cycle counts, status, IRQ and the DMA start at the end of a blit.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "framework/resources.h"
#include "machine/c64dtvblitter.h"
#include "machine/c64dtvdma.h"
#include "machine/c64dtvmem.h"
#include "machine/mem.h"
#include "test_c64dtvmem_fakes.h"
#include "test_c64dtvmem_snapfile.h"

namespace {

// One of the blitter's three data streams: source A, source B or destination. The address is in
// whole bytes, while the step counts sixteenths of a byte, so 0x10 moves one byte and 0x18 one and
// a half.
struct stream_t {
    uint32_t address = 0;
    // Whole bytes added to the address of a line's last byte to reach the next line, in place of
    // the step: after $3001 a modulo of 6 leads to $3007.
    uint16_t modulo = 0;
    // Holds the line length minus one, so 1 means lines of two bytes.
    uint16_t line = 0xffff;  // long lines unless a test wants them
    uint8_t step = 0x10;
};

struct blit_t {
    stream_t a, b, d;
    uint16_t count = 1;
    // Clearing bit 1 makes A run backward (0x0d), clearing bit 3 the destination (0x07).
    uint8_t control = 0x0f;      // $D33A: start, all forward
    // Bit 0 switches B off. Bits 1 and 2 select writing where A is zero or where it is not; with
    // neither or both set, all bytes are written.
    uint8_t transparency = 0x00; // $D33B
    uint8_t shift = 0;
    // A plain OR with no inversion: 0x5a and 0xc3 give 0xdb. With B off the result is A alone, so
    // the default doubles as a copy.
    uint8_t minterm = 3;          // B OR A'
};

// Fills the eight consecutive registers of a stream, low bytes first: three for the address, two
// each for modulo and line, one for the step. The 0x3f mask keeps a 22-bit address.
void load_stream(int reg, const stream_t &s, bool has_modulo_first = true)
{
    (void)has_modulo_first;
    c64dtvblitter_store((uint16_t)reg, s.address & 0xff);
    c64dtvblitter_store((uint16_t)(reg + 1), (s.address >> 8) & 0xff);
    c64dtvblitter_store((uint16_t)(reg + 2), (s.address >> 16) & 0x3f);
    c64dtvblitter_store((uint16_t)(reg + 3), s.modulo & 0xff);
    c64dtvblitter_store((uint16_t)(reg + 4), s.modulo >> 8);
    c64dtvblitter_store((uint16_t)(reg + 5), s.line & 0xff);
    c64dtvblitter_store((uint16_t)(reg + 6), s.line >> 8);
    c64dtvblitter_store((uint16_t)(reg + 7), s.step);
}

// Programs a whole blit. The control register has to come last: with the start bit set, the store
// carries out the memory effect at once, using whatever the other registers hold by then.
void run_blit(const blit_t &b)
{
    load_stream(0x00, b.a);
    load_stream(0x08, b.b);
    load_stream(0x10, b.d);
    c64dtvblitter_store(0x18, b.count & 0xff);
    c64dtvblitter_store(0x19, b.count >> 8);
    c64dtvblitter_store(0x1b, b.transparency);
    // The minterm sits above a three-bit shift, so minterm 3 with shift 4 gives 0x1c. A shift over
    // 7 would spill into the minterm.
    c64dtvblitter_store(0x1e, (uint8_t)((b.minterm << 3) | b.shift));
    c64dtvblitter_store(0x1a, b.control);
}

unsigned int blitter_irq_source;

bool irq_line() { return interrupt_get_irq(maincpu_int_status, blitter_irq_source) != 0; }

// Runs the clock until the blit's completion; returns the cycles it took.
uint32_t run_to_completion()
{
    uint32_t n = 0;
    // Waits for status to leave 1 rather than to reach 0, because a blit that raises an IRQ ends
    // with status 2. The limit keeps a blit that never completes from hanging the test.
    while (c64dtvblitter_state.status == 1 && n < 1000000) {
        dtv_fake_cpu_run(1);
        n++;
    }
    return n;
}

class Blitter : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dtv_fake_cpu_init();
        // Taken before the blitter's init, which registers the next interrupt source: the old
        // count is then the blitter's own index. Reading it afterwards would point past it.
        blitter_irq_source = maincpu_int_status->num_ints;
        c64dtvblitter_init();
        resources_init("C64DTV");
        ASSERT_EQ(c64dtvblitter_resources_init(), 0);
    }
    void SetUp() override
    {
        // A background of 0xee lets the tests tell skipped destination bytes from written ones,
        // including written zeros.
        std::memset(mem_ram, 0xee, sizeof(mem_ram));
        c64dtvdma_reset();
        c64dtvblitter_reset();
        // The transparency test ends on revision 2, so the revision has to be set again before the
        // next test.
        ASSERT_GE(resources_set_int("DtvRevision", 3), 0);
    }
    void finish() { run_to_completion(); }
    static void put(uint32_t address, std::vector<uint8_t> bytes)
    {
        for (size_t i = 0; i < bytes.size(); i++) {
            mem_ram[address + i] = bytes[i];
        }
    }
    static std::vector<uint8_t> get(uint32_t address, size_t n)
    {
        return std::vector<uint8_t>(mem_ram + address, mem_ram + address + n);
    }
};

// Minterms 0 to 5 are AND, NAND, NOR, OR, XOR and XNOR. The last two are arithmetic modulo 256:
// 0xf0 + 0x20 gives 0x10, and 0x10 - 0x20 gives 0xf0.
TEST_F(Blitter, MintermTable)
{
    const struct {
        uint8_t minterm, a, b, result;
    } table[] = {
        {0, 0x5a, 0xc3, 0x42}, {1, 0x5a, 0xc3, 0xbd}, {2, 0x5a, 0xc3, 0x24}, {3, 0x5a, 0xc3, 0xdb},
        {4, 0x5a, 0xc3, 0x99}, {5, 0x5a, 0xc3, 0x66}, {6, 0xf0, 0x20, 0x10}, {7, 0x10, 0x20, 0xf0},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.minterm);
        c64dtvblitter_reset();
        mem_ram[0x1000] = row.a;
        mem_ram[0x2000] = row.b;
        blit_t b;
        b.a.address = 0x1000;
        b.b.address = 0x2000;
        b.d.address = 0x3000;
        b.minterm = row.minterm;
        run_blit(b);
        finish();
        EXPECT_EQ(mem_ram[0x3000], row.result);
    }
}

// The shift moves A right and brings in the low bits of the previous A byte: 0x12 then 0x34,
// shifted by 4, give 0x01 and 0x23.
TEST_F(Blitter, ShiftAndLineStarts)
{
    put(0x1000, {0x12, 0x34, 0x56, 0x78});
    blit_t b;
    b.a.address = 0x1000;
    b.d.address = 0x3000;
    b.transparency = 0x01;  // B off
    b.count = 4;
    b.shift = 4;
    run_blit(b);
    finish();
    EXPECT_EQ(get(0x3000, 4), (std::vector<uint8_t>{0x01, 0x23, 0x45, 0x67}));

    // Lines of two A bytes: every line starts its shift with zero bits.
    c64dtvblitter_reset();
    // The third byte now starts a line, so 0x56 becomes 0x05 instead of 0x45: the low nibble of
    // 0x34 is not carried across.
    b.a.line = 1;
    b.a.modulo = 1;  // next line starts right after the last byte of the previous one
    run_blit(b);
    finish();
    EXPECT_EQ(get(0x3000, 4), (std::vector<uint8_t>{0x01, 0x23, 0x05, 0x67}));
}

TEST_F(Blitter, StepsLinesAndModulos)
{
    // Source bytes equal their own offset, so a value found at the destination names the address
    // it was read from.
    for (int i = 0; i < 0x40; i++) {
        mem_ram[0x1000 + i] = (uint8_t)i;
    }
    struct row_t {
        const char *what;
        stream_t a, d;
        uint8_t control;
        uint16_t count;
        std::vector<std::pair<uint32_t, uint8_t>> expect;
    };
    auto s = [](uint32_t address, uint8_t step, uint16_t line = 0xffff, uint16_t modulo = 0) {
        stream_t st;
        st.address = address;
        st.step = step;
        st.line = line;
        st.modulo = modulo;
        return st;
    };
    // In the sixteenths row, A reads $1000 and $1001.8. The modulo then leads to $1011.0, not
    // $1011.8, and the last read is at $1012.8, hence 0x00, 0x01, 0x11, 0x12.
    const row_t table[] = {
        {"step $08 reads every byte twice", s(0x1000, 0x08), s(0x3000, 0x10), 0x0f, 4,
         {{0x3000, 0}, {0x3001, 0}, {0x3002, 1}, {0x3003, 1}}},
        {"destination step $20", s(0x1000, 0x10), s(0x3000, 0x20), 0x0f, 3,
         {{0x3000, 0}, {0x3001, 0xee}, {0x3002, 1}, {0x3004, 2}}},
        {"backward A", s(0x1003, 0x10), s(0x3000, 0x10), 0x0d, 3, {{0x3000, 3}, {0x3001, 2}, {0x3002, 1}}},
        {"backward destination", s(0x1000, 0x10), s(0x3002, 0x10), 0x07, 3,
         {{0x3002, 0}, {0x3001, 1}, {0x3000, 2}}},
        {"modulo drops the sixteenths", s(0x1000, 0x18, 1, 0x10), s(0x3000, 0x10), 0x0f, 4,
         {{0x3000, 0x00}, {0x3001, 0x01}, {0x3002, 0x11}, {0x3003, 0x12}}},
        {"destination lines of 2 with modulo 6", s(0x1000, 0x10), s(0x3000, 0x10, 1, 6), 0x0f, 4,
         {{0x3000, 0}, {0x3001, 1}, {0x3007, 2}, {0x3008, 3}, {0x3002, 0xee}}},
        {"count 0 writes nothing", s(0x1000, 0x10), s(0x3000, 0x10), 0x0f, 0, {{0x3000, 0xee}}},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.what);
        std::memset(mem_ram + 0x3000, 0xee, 0x100);
        c64dtvblitter_reset();
        blit_t b;
        b.a = row.a;
        b.d = row.d;
        b.control = row.control;
        b.count = row.count;
        b.transparency = 0x01;
        run_blit(b);
        finish();
        for (const auto &e : row.expect) {
            EXPECT_EQ(mem_ram[e.first], e.second) << std::hex << e.first;
        }
    }
}

TEST_F(Blitter, Transparency)
{
    // The first byte of both four-byte words is zero. On revision 2 these two are written although
    // A is zero, while the other zeros are skipped.
    put(0x1000, {0x00, 0x07, 0x00, 0x00, 0x00, 0x09, 0x00, 0x00});
    const struct {
        uint8_t transparency;
        int revision;
        std::vector<uint8_t> result;
    } table[] = {
        {0x00, 3, {0x00, 0x07, 0x00, 0x00, 0x00, 0x09, 0x00, 0x00}},  // always write
        {0x06, 3, {0x00, 0x07, 0x00, 0x00, 0x00, 0x09, 0x00, 0x00}},  // both bits: always
        {0x04, 3, {0xee, 0x07, 0xee, 0xee, 0xee, 0x09, 0xee, 0xee}},  // only where A != 0
        {0x02, 3, {0x00, 0xee, 0x00, 0x00, 0x00, 0xee, 0x00, 0x00}},  // only where A == 0
        {0x04, 2, {0x00, 0x07, 0xee, 0xee, 0x00, 0x09, 0xee, 0xee}},  // DTV2: word fetches write
    };
    for (const auto &row : table) {
        // Transparency and revision share one number in a failure message: 42 is transparency 0x04
        // on revision 2.
        SCOPED_TRACE(row.transparency * 10 + row.revision);
        std::memset(mem_ram + 0x3000, 0xee, 8);
        c64dtvblitter_reset();
        ASSERT_GE(resources_set_int("DtvRevision", row.revision), 0);
        blit_t b;
        b.a.address = 0x1000;
        b.d.address = 0x3000;
        b.count = 8;
        b.transparency = (uint8_t)(row.transparency | 0x01);
        run_blit(b);
        finish();
        EXPECT_EQ(get(0x3000, 8), row.result);
    }
}

TEST_F(Blitter, CycleCounts)
{
    struct row_t {
        const char *what;
        uint32_t a_address;
        uint8_t a_step;
        uint8_t transparency;
        uint16_t count;
        uint32_t cycles;
    };
    // A fetch costs a cycle per four-byte word, not per byte, and so does a write. Four bytes from
    // $1002 touch the words at $1000 and $1004: 2 + 4 = 6. In the last row, one fetch and four
    // skips take 2 cycles, where four writes would make it 5.
    const row_t table[] = {
        {"1 byte, B off: A fetch and write", 0x1000, 0x10, 0x01, 1, 2},
        {"1 byte, B on: A fetch, B fetch, write", 0x1000, 0x10, 0x00, 1, 3},
        {"count 0", 0x1000, 0x10, 0x01, 0, 1},
        {"4 aligned bytes fetch the A word once", 0x1000, 0x10, 0x01, 4, 5},
        {"4 bytes across a word boundary", 0x1002, 0x10, 0x01, 4, 6},
        {"8 bytes with B on", 0x1000, 0x10, 0x00, 8, 2 + 2 + 8},
        {"step $08: 4 writes from 2 bytes", 0x1000, 0x08, 0x01, 4, 5},
        {"skipped writes cost a tick each", 0x2000, 0x10, 0x05, 4, 2},
    };
    std::memset(mem_ram + 0x2000, 0, 16);  // A bytes 0: skipped with $D33B bit 2
    for (const auto &row : table) {
        SCOPED_TRACE(row.what);
        c64dtvblitter_reset();
        blit_t b;
        b.a.address = row.a_address;
        b.a.step = row.a_step;
        b.b.address = 0x1800;
        b.d.address = 0x3000;
        b.transparency = row.transparency;
        b.count = row.count;
        run_blit(b);
        // The blit has already changed memory here; what is counted is the time until the status
        // reports completion.
        EXPECT_EQ(run_to_completion(), row.cycles);
        EXPECT_EQ(c64dtvblitter_state.status, 0);
    }
}

TEST_F(Blitter, StatusIrqAndScheduling)
{
    mem_ram[0x1000] = 0x11;
    blit_t b;
    b.a.address = 0x1000;
    b.d.address = 0x3000;
    b.transparency = 0x01;
    // Bit 7 asks for an IRQ at completion, the rest is the usual forward start: 0x8f in all.
    b.control = 0x81 | 0x0e;
    run_blit(b);
    // The memory effect is immediate, the status waits for the completion.
    EXPECT_EQ(mem_ram[0x3000], 0x11);
    EXPECT_EQ(c64dtvblitter_state.status, 1);
    EXPECT_EQ(c64dtvblitter_state.regs[0x1a], 0x00);
    c64dtvblitter_store(0x1a, 0x0f);  // ignored while busy
    EXPECT_EQ(c64dtvblitter_state.status, 1);
    c64dtvblitter_state.regs[0x1a] = 0;
    EXPECT_FALSE(irq_line());
    EXPECT_EQ(run_to_completion(), 2u);  // A fetch, write
    EXPECT_EQ(c64dtvblitter_state.status, 2);
    EXPECT_TRUE(irq_line());
    // Writing bit 0 acknowledges the IRQ: it drops the line, takes the status from 2 to 0 and is
    // not kept in the register.
    c64dtvblitter_store(0x1f, 0x01);
    EXPECT_EQ(c64dtvblitter_state.status, 0);
    EXPECT_FALSE(irq_line());
    EXPECT_EQ(c64dtvblitter_state.regs[0x1f], 0x00);

    // $20 schedules a start that no event of this machine triggers.
    c64dtvblitter_store(0x1a, 0x20);
    EXPECT_EQ(c64dtvblitter_state.status, 1);
    c64dtvblitter_trigger_scheduled(0x40);
    c64dtvblitter_trigger_scheduled(0x10);
    EXPECT_EQ(c64dtvblitter_state.status, 1);
    c64dtvblitter_reset();
    EXPECT_EQ(c64dtvblitter_state.status, 0);
    EXPECT_EQ(c64dtvblitter_state.regs[0x07], 0x10);

    // $40 waits for the frame start; the DMA scheduled for the end of a blit follows it.
    mem_ram[0x1000] = 0x42;
    // Should the DMA run before the blit, it would carry this 0xee to $5000 instead of 0x42.
    mem_ram[0x3000] = 0xee;
    c64dtvdma_store(0x02, 0x40);
    c64dtvdma_store(0x05, 0x40);
    c64dtvdma_store(0x03, 0x00);
    c64dtvdma_store(0x04, 0x50);  // DMA: $3000 -> $5000, 1 byte
    c64dtvdma_store(0x06, 1);
    c64dtvdma_store(0x08, 1);
    c64dtvdma_store(0x01, 0x30);
    c64dtvdma_store(0x0a, 1);
    c64dtvdma_store(0x1f, 0x2c);
    EXPECT_EQ(c64dtvdma_state.status, 1);
    // Bit 0 is clear, so the store starts nothing; bit 6 leaves the blit waiting for the matching
    // trigger, with all directions forward.
    b.control = 0x4e;
    run_blit(b);
    EXPECT_EQ(c64dtvblitter_state.status, 1);
    EXPECT_EQ(mem_ram[0x3000], 0xee);
    c64dtvblitter_trigger_scheduled(0x40);
    EXPECT_EQ(mem_ram[0x3000], 0x42);
    finish();
    EXPECT_EQ(c64dtvblitter_state.status, 0);
    perform_dma_cycle();
    perform_dma_cycle();
    EXPECT_EQ(mem_ram[0x5000], 0x42);
    EXPECT_EQ(c64dtvdma_state.status, 0);
}

TEST_F(Blitter, SnapshotPartsBringBackRegistersAndAddresses)
{
    put(0x1000, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66});
    blit_t b;
    b.a.address = 0x1000;
    b.a.step = 0x18;  // 1.5 bytes: the address keeps a fraction
    b.d.address = 0x3000;
    b.count = 2;
    b.transparency = 0x01;
    run_blit(b);
    finish();
    // Two steps of 0x18 from $1000, held in sixteenths: 0x10000 + 0x30. The destination moved two
    // whole bytes, 0x20.
    ASSERT_EQ(c64dtvblitter_state.sourceA_addr, 0x10030u);
    ASSERT_EQ(c64dtvblitter_state.dest_addr, 0x30020u);
    const c64dtvblitter_state_t saved = c64dtvblitter_state;

    dtv_snapfile_t file;
    snapshot_module_t *m = file.create();
    ASSERT_EQ(c64dtvblitter_snapshot_write_registers(m), 0);
    ASSERT_EQ(c64dtvblitter_snapshot_write_addresses(m), 0);
    file.close();

    // Read into a copy: the blitter is not touched until the copy is applied.
    c64dtvblitter_reset();
    m = file.open();
    c64dtvblitter_snapshot_t copy;
    // The parts have to be read in the order they were written, registers before addresses, as
    // both come from the same module in sequence.
    ASSERT_EQ(c64dtvblitter_snapshot_read_registers(m, &copy), 0);
    ASSERT_EQ(c64dtvblitter_snapshot_read_addresses(m, &copy), 0);
    uint8_t beyond;
    EXPECT_LT(snapshot_module_read_byte(m, &beyond), 0);  // nothing else in the part
    file.close();
    EXPECT_EQ(c64dtvblitter_state.sourceA_addr, 0u);
    EXPECT_EQ(c64dtvblitter_state.regs[0x07], 0x10);
    c64dtvblitter_snapshot_apply(&copy);
    EXPECT_EQ(0, std::memcmp(c64dtvblitter_state.regs, saved.regs, 32));
    EXPECT_EQ(c64dtvblitter_state.sourceA_addr, 0x10030u);
    EXPECT_EQ(c64dtvblitter_state.sourceB_addr, saved.sourceB_addr);
    EXPECT_EQ(c64dtvblitter_state.dest_addr, 0x30020u);
    EXPECT_EQ(c64dtvblitter_state.status, 0);

    // A and destination continue: the next blit goes on from the restored addresses
    // ($1003, then $1004.8), not from the registers.
    c64dtvblitter_store(0x1f, 0x0a);
    // Decoy addresses: a blit that reloaded its registers would write at $9000 and leave $3002 and
    // $3003 at 0xee.
    b.a.address = 0x9000;
    b.d.address = 0x9000;
    run_blit(b);
    finish();
    EXPECT_EQ(get(0x3000, 4), (std::vector<uint8_t>{0x11, 0x22, 0x44, 0x55}));
}

}  // namespace
