// The DTV DMA engine: transfers with their cycle costs, steps, directions, modulo,
// memory types, continue bits, scheduled starts and the end-of-transfer IRQ.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "machine/c64dtvdma.h"
#include "machine/c64dtvflash.h"
#include "machine/c64dtvmem.h"
#include "test_c64dtvmem_fakes.h"
#include "test_c64dtvmem_snapfile.h"

namespace {

std::vector<std::pair<uint16_t, uint8_t>> vic_stores;
void fake_vicii_store(uint16_t a, uint8_t v) { vic_stores.push_back({a, v}); }

enum : uint8_t { FLASH = 0x00, RAM = 0x40, RAM_IO = 0x80, NONE = 0xc0 };

struct transfer_t {
    uint32_t source = 0;
    uint8_t source_type = RAM;
    uint32_t dest = 0;
    uint8_t dest_type = RAM;
    uint16_t source_step = 1, dest_step = 1;
    uint16_t length = 1;
    uint16_t source_modulo = 0, dest_modulo = 0;
    uint16_t source_line = 0, dest_line = 0;
    uint8_t modulo_on = 0;  // $D31E
    uint8_t control = 0x0d; // $D31F: start, both forward
};

void store16(int reg, uint16_t v)
{
    c64dtvdma_store((uint16_t)reg, v & 0xff);
    c64dtvdma_store((uint16_t)(reg + 1), v >> 8);
}

void load(const transfer_t &t)
{
    c64dtvdma_store(0x00, t.source & 0xff);
    c64dtvdma_store(0x01, (t.source >> 8) & 0xff);
    c64dtvdma_store(0x02, (uint8_t)(((t.source >> 16) & 0x3f) | t.source_type));
    c64dtvdma_store(0x03, t.dest & 0xff);
    c64dtvdma_store(0x04, (t.dest >> 8) & 0xff);
    c64dtvdma_store(0x05, (uint8_t)(((t.dest >> 16) & 0x3f) | t.dest_type));
    store16(0x06, t.source_step);
    store16(0x08, t.dest_step);
    store16(0x0a, t.length);
    store16(0x0c, t.source_modulo);
    store16(0x0e, t.dest_modulo);
    store16(0x10, t.source_line);
    store16(0x12, t.dest_line);
    c64dtvdma_store(0x1e, t.modulo_on);
}

// Steps until the engine is idle again; returns the steps taken.
// The status byte as the CPU reads it at $D31F.
int mem_read_dma_status() { return c64dtv_dmablit_read(0xd31f); }

long run_to_end(long limit = 1L << 20)
{
    long n = 0;
    while (c64dtvdma_state.status == 1 && n < limit) {
        perform_dma_cycle();
        n++;
    }
    return n;
}

unsigned int dma_irq_source;

bool irq_line() { return interrupt_get_irq(maincpu_int_status, dma_irq_source) != 0; }

class Dma : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dtv_fake_cpu_init();
        dma_irq_source = maincpu_int_status->num_ints;
        c64dtvdma_init();
        ASSERT_EQ(maincpu_int_status->num_ints, dma_irq_source + 1);
    }
    void SetUp() override
    {
        restore_ram();
        std::memset(c64dtvflash_mem, 0xff, sizeof(c64dtvflash_mem));
        c64dtvflash_reset();
        c64dtvmem_chip_hooks_reset();
        c64dtvmem_chip_hooks.vicii_store = fake_vicii_store;
        vic_stores.clear();
        dtv_identity_map();
        c64dtvmem_initialize_memory();
        c64dtvdma_reset();
    }
    void TearDown() override { c64dtvmem_chip_hooks_reset(); }
    static uint8_t orig(uint32_t a) { return (uint8_t)(a ^ (a >> 8) ^ 0x5c); }
    static void restore_ram()
    {
        for (uint32_t a = 0; a < C64DTV_RAM_SIZE; a++) {
            mem_ram[a] = orig(a);
        }
    }
};

TEST_F(Dma, CycleCostsAndLengthZero)
{
    const struct {
        uint16_t length;
        uint8_t control;
        long steps;
    } table[] = {
        {1, 0x0d, 2}, {4, 0x0d, 8}, {4, 0x0f, 16}, {300, 0x0d, 600}, {0, 0x0d, 2 * 65536},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.length);
        c64dtvdma_reset();
        transfer_t t;
        t.source = 0x100000;
        t.dest = 0x180000;
        t.length = row.length;
        load(t);
        c64dtvdma_store(0x1f, row.control);
        EXPECT_EQ(c64dtvdma_state.status, 1);
        for (long i = 0; i < row.steps - 1; i++) {
            perform_dma_cycle();
        }
        EXPECT_EQ(c64dtvdma_state.status, 1);
        EXPECT_NE(c64dtvdma_state.regs[0x1f], 0);
        perform_dma_cycle();  // the last write ends the transfer in its own cycle
        EXPECT_EQ(c64dtvdma_state.status, 0);
        EXPECT_EQ(c64dtvdma_state.regs[0x1f], 0);
    }
    // The 65536-byte copy moved every byte and nothing beyond.
    EXPECT_EQ(mem_ram[0x18ffff], orig(0x10ffff));
    EXPECT_EQ(mem_ram[0x190000], orig(0x190000));
}

TEST_F(Dma, AddressSequences)
{
    // Source addresses that the destination (linear) receives, per configuration.
    struct row_t {
        const char *what;
        uint16_t step, modulo, line;
        uint8_t modulo_on, control;
        std::vector<uint32_t> sources;
    };
    const row_t table[] = {
        {"forward step 1", 1, 0, 0, 0, 0x0d, {0x1000, 0x1001, 0x1002}},
        {"backward step 2", 2, 0, 0, 0, 0x09, {0x1000, 0x0ffe, 0x0ffc}},
        {"step 0 repeats", 0, 0, 0, 0, 0x0d, {0x1000, 0x1000, 0x1000}},
        {"line length 3, modulo $10", 1, 0x10, 3, 1, 0x0d,
         {0x1000, 0x1001, 0x1002, 0x1003, 0x1013, 0x1014, 0x1015, 0x1016, 0x1026}},
        {"line length ignored without modulo", 1, 0x10, 1, 0, 0x0d, {0x1000, 0x1001, 0x1002, 0x1003}},
        {"backward modulo", 1, 0x100, 1, 1, 0x09, {0x1000, 0x0fff, 0x0eff, 0x0efe, 0x0dfe}},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.what);
        restore_ram();
        c64dtvdma_reset();
        transfer_t t;
        t.source = 0x1000;
        t.dest = 0x40000;
        t.source_step = row.step;
        t.source_modulo = row.modulo;
        t.source_line = row.line;
        t.modulo_on = row.modulo_on;
        t.length = (uint16_t)row.sources.size();
        load(t);
        c64dtvdma_store(0x1f, row.control);
        run_to_end();
        for (size_t i = 0; i < row.sources.size(); i++) {
            EXPECT_EQ(mem_ram[0x40000 + i], orig(row.sources[i])) << i;
        }
        EXPECT_EQ(mem_ram[0x40000 + row.sources.size()], orig(0x40000 + row.sources.size()));
    }

    // The destination side uses its own step, line length and modulo ($D31E bit 1).
    c64dtvdma_reset();
    transfer_t t;
    t.source = 0x2000;
    t.dest = 0x50000;
    t.dest_step = 2;
    t.dest_line = 1;
    t.dest_modulo = 0x100;
    t.modulo_on = 2;
    t.length = 4;
    load(t);
    c64dtvdma_store(0x1f, 0x0d);
    run_to_end();
    EXPECT_EQ(mem_ram[0x50000], orig(0x2000));
    EXPECT_EQ(mem_ram[0x50002], orig(0x2001));
    EXPECT_EQ(mem_ram[0x50102], orig(0x2002));
    EXPECT_EQ(mem_ram[0x50104], orig(0x2003));
    EXPECT_EQ(mem_ram[0x50001], orig(0x50001));
}

TEST_F(Dma, SwapExchangesAreas)
{
    transfer_t t;
    t.source = 0x3000;
    t.dest = 0x1ffff0;
    t.length = 16;
    load(t);
    c64dtvdma_store(0x1f, 0x0f);
    EXPECT_EQ(run_to_end(), 64);
    for (uint32_t i = 0; i < 16; i++) {
        EXPECT_EQ(mem_ram[0x3000 + i], orig(0x1ffff0 + i));
        EXPECT_EQ(mem_ram[0x1ffff0 + i], orig(0x3000 + i));
    }
}

TEST_F(Dma, FlashDestinationGoesThroughTheCommandStateMachine)
{
    // Bytes $AA $55 $A0 $0F to $0AAA, $1554, $2AAA, $3554: unlock, program, data.
    mem_ram[0x4000] = 0xaa;
    mem_ram[0x4001] = 0x55;
    mem_ram[0x4002] = 0xa0;
    mem_ram[0x4003] = 0x0f;
    c64dtvflash_mem[0x3554] = 0xf3;
    c64dtvflash_mem[0x0aaa] = 0x01;
    transfer_t t;
    t.source = 0x4000;
    t.dest = 0x0aaa;
    t.dest_type = FLASH;
    t.dest_step = 0x0aaa;
    t.dest_line = 1;
    t.dest_modulo = 0x1556;
    t.modulo_on = 2;
    t.length = 4;
    load(t);
    c64dtvdma_store(0x1f, 0x0f);  // swap
    run_to_end();
    EXPECT_EQ(c64dtvflash_mem[0x3554], 0x03);
    EXPECT_EQ(c64dtvflash_mem[0x0aaa], 0x01);  // command bytes are not stored
    EXPECT_EQ(c64dtvflash_state, 0);
    // The source received what the flash read at each address.
    EXPECT_EQ(mem_ram[0x4000], 0x01);
    EXPECT_EQ(mem_ram[0x4003], 0xf3);

    // Flash as the source reads the array.
    c64dtvdma_reset();
    transfer_t r;
    r.source = 0x3554;
    r.source_type = FLASH;
    r.dest = 0x6000;
    load(r);
    c64dtvdma_store(0x1f, 0x0d);
    run_to_end();
    EXPECT_EQ(mem_ram[0x6000], 0x03);
}

TEST_F(Dma, MemoryTypesIoAndNone)
{
    // Type $80: $D000-$DFFF through the CPU's current map (configuration 7: the VIC-II).
    mem_ram[0x7000] = 0x06;
    transfer_t t;
    t.source = 0x7000;
    t.dest = 0xd020;
    t.dest_type = RAM_IO;
    load(t);
    c64dtvdma_store(0x1f, 0x0d);
    run_to_end();
    ASSERT_EQ(vic_stores.size(), 1u);
    EXPECT_EQ(vic_stores[0].first, 0xd020);
    EXPECT_EQ(vic_stores[0].second, 0x06);
    EXPECT_EQ(mem_ram[0xd020], orig(0xd020));

    // Type $80 in configuration 0 and type $40 ignore the I/O: plain RAM.
    mem_store(0x0000, 0x07);
    mem_store(0x0001, 0x00);
    vic_stores.clear();
    c64dtvdma_reset();
    load(t);
    c64dtvdma_store(0x1f, 0x0d);
    run_to_end();
    EXPECT_TRUE(vic_stores.empty());
    EXPECT_EQ(mem_ram[0xd020], 0x06);

    // Type $C0: reads give 0, writes are dropped.
    c64dtvdma_reset();
    transfer_t n;
    n.source = 0x8000;
    n.source_type = NONE;
    n.dest = 0x9000;
    n.length = 2;
    load(n);
    c64dtvdma_store(0x1f, 0x0d);
    run_to_end();
    EXPECT_EQ(mem_ram[0x9000], 0x00);
    EXPECT_EQ(mem_ram[0x9001], 0x00);
    c64dtvdma_reset();
    n.source_type = RAM;
    n.dest_type = NONE;
    load(n);
    c64dtvdma_store(0x1f, 0x0d);
    run_to_end();
    EXPECT_EQ(mem_ram[0x9000], 0x00);
}

TEST_F(Dma, ContinueBitsKeepTheAddresses)
{
    transfer_t t;
    t.source = 0x1000;
    t.dest = 0x20000;
    t.length = 2;
    load(t);
    c64dtvdma_store(0x1f, 0x0d);
    run_to_end();
    EXPECT_EQ(c64dtvdma_state.source_address, 0x1002);
    EXPECT_EQ(c64dtvdma_state.dest_address, 0x20002);
    // Source continue only: the source goes on at $1002, the destination restarts.
    c64dtvdma_store(0x1d, 0x02);
    c64dtvdma_store(0x1f, 0x0d);
    run_to_end();
    EXPECT_EQ(mem_ram[0x20000], orig(0x1002));
    EXPECT_EQ(mem_ram[0x20001], orig(0x1003));
    // Destination continue only.
    c64dtvdma_store(0x1d, 0x08);
    c64dtvdma_store(0x1f, 0x0d);
    run_to_end();
    EXPECT_EQ(mem_ram[0x20002], orig(0x1000));
}

TEST_F(Dma, StartsOnlyWhenIdleAndScheduledStarts)
{
    transfer_t t;
    t.source = 0x1000;
    t.dest = 0x30000;
    t.length = 2;
    load(t);
    // While bit 0 of $D31F is set and the engine idle, any register store starts.
    c64dtvdma_state.regs[0x1f] = 0x0d;
    c64dtvdma_store(0x14, 0x00);
    EXPECT_EQ(c64dtvdma_state.status, 1);
    // A start while busy is ignored (the register keeps its value).
    c64dtvdma_store(0x0a, 0x10);
    perform_dma_cycle();
    perform_dma_cycle();
    perform_dma_cycle();
    perform_dma_cycle();
    EXPECT_EQ(c64dtvdma_state.status, 0);
    EXPECT_EQ(c64dtvdma_state.regs[0x0a], 0x10);

    // $C2: swap with IRQ at the next frame start. Busy (1) until the event, no steps.
    restore_ram();
    c64dtvdma_reset();
    load(t);
    c64dtvdma_store(0x1f, 0xc2 | 0x0c);
    EXPECT_EQ(c64dtvdma_state.status, 1);
    EXPECT_EQ(c64dtvdma_state.scheduled, 0x40);
    for (int i = 0; i < 100; i++) {
        perform_dma_cycle();
    }
    EXPECT_EQ(mem_ram[0x30000], orig(0x30000));
    c64dtvdma_trigger_scheduled(0x10);  // another event: nothing
    EXPECT_EQ(c64dtvdma_state.scheduled, 0x40);
    c64dtvdma_trigger_scheduled(0x40);
    EXPECT_EQ(c64dtvdma_state.scheduled, 0);
    for (int i = 0; i < 7; i++) {
        perform_dma_cycle();
    }
    EXPECT_FALSE(irq_line());
    perform_dma_cycle();  // two bytes with swap: the IRQ comes with the 8th step
    EXPECT_TRUE(irq_line());
    EXPECT_EQ(mem_ram[0x30000], orig(0x1000));
    EXPECT_EQ(mem_ram[0x1000], orig(0x30000));
    EXPECT_EQ(c64dtvdma_state.status, 2);  // finished with the IRQ pending
    EXPECT_EQ(mem_read_dma_status(), 2);

    // A start is ignored while the IRQ is pending; the store to $D31D that clears it
    // then acts on the start bit that $D31F held before the clear.
    c64dtvdma_store(0x1f, 0x0d);
    EXPECT_EQ(c64dtvdma_state.status, 2);
    c64dtvdma_store(0x1d, 0x01);
    EXPECT_FALSE(irq_line());
    EXPECT_EQ(c64dtvdma_state.regs[0x1d], 0x00);
    EXPECT_EQ(c64dtvdma_state.status, 1);
    run_to_end();
    EXPECT_EQ(c64dtvdma_state.status, 0);  // no IRQ enable this time
    EXPECT_FALSE(irq_line());
    c64dtvdma_store(0x1d, 0x01);  // nothing pending: no effect on an idle engine
    EXPECT_EQ(c64dtvdma_state.status, 0);
}

TEST_F(Dma, SnapshotPartsBringBackRegistersAndAddresses)
{
    // A transfer of 2 bytes leaves the addresses at $1002 and $20002 (a source stepping
    // backwards past 0 wraps as 32 bits: $FFFFFFFF).
    transfer_t t;
    t.source = 0x0001;
    t.dest = 0x20000;
    t.length = 2;
    load(t);
    c64dtvdma_store(0x1f, 0x09);  // start, source backward
    run_to_end();
    ASSERT_EQ(c64dtvdma_state.source_address, 0xffffffffu);
    ASSERT_EQ(c64dtvdma_state.dest_address, 0x20002u);
    const c64dtvdma_state_t saved = c64dtvdma_state;

    dtv_snapfile_t file;
    snapshot_module_t *m = file.create();
    ASSERT_EQ(c64dtvdma_snapshot_write_registers(m), 0);
    ASSERT_EQ(c64dtvdma_snapshot_write_addresses(m), 0);
    file.close();

    // Another transfer moves the addresses on (and keeps both sides RAM: the memory
    // types are not saved, a continued side keeps the one it has).
    transfer_t other;
    other.source = 0x5000;
    other.dest = 0x30000;
    other.length = 3;
    load(other);
    c64dtvdma_store(0x1f, 0x0d);
    run_to_end();
    const c64dtvdma_state_t before = c64dtvdma_state;

    // Read into a copy: the engine is not touched until the copy is applied.
    m = file.open();
    c64dtvdma_snapshot_t copy;
    ASSERT_EQ(c64dtvdma_snapshot_read_registers(m, &copy), 0);
    ASSERT_EQ(c64dtvdma_snapshot_read_addresses(m, &copy), 0);
    uint32_t beyond;
    EXPECT_LT(snapshot_module_read_dword(m, &beyond), 0);  // nothing else in the part
    file.close();
    EXPECT_EQ(c64dtvdma_state.source_address, before.source_address);
    EXPECT_EQ(c64dtvdma_state.regs[0x0a], 3);
    c64dtvdma_snapshot_apply(&copy);
    EXPECT_EQ(0, std::memcmp(c64dtvdma_state.regs, saved.regs, 32));
    EXPECT_EQ(c64dtvdma_state.source_address, 0xffffffffu);
    EXPECT_EQ(c64dtvdma_state.dest_address, 0x20002u);
    EXPECT_EQ(c64dtvdma_state.status, 0);

    // Both continue bits: the next transfer goes on from the restored addresses.
    c64dtvdma_store(0x1d, 0x0a);
    c64dtvdma_store(0x1f, 0x0d);
    run_to_end();
    EXPECT_EQ(mem_ram[0x20002], orig(0x1fffff));
    EXPECT_EQ(mem_ram[0x20003], orig(0x000000));
}

}  // namespace
