// DTV memory lifecycle: reset values, power-up fill, the settings group of the DTV chips,
// and the KERNAL traps following the KERNAL segment (VirtualDevices held at 0 around it).

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/resources.h"
#include "framework/traps.h"
#include "machine/c64dtvblitter.h"
#include "machine/c64dtvdma.h"
#include "machine/c64dtvflash.h"
#include "machine/c64dtvmem.h"
#include "test_c64dtvmem_fakes.h"

namespace {

// The tests dirty the global registers and chip state, run a lifecycle call on them and compare
// the globals with fixed values. One suite-wide setup registers the settings and traps and
// initialises the memory, so RAM, flash, registers and settings carry over from test to test, and
// each test has to set what it depends on. The hooks are the exception: they are installed afresh
// for each test and append to `resets`, which records both which resets ran and in what order.
std::vector<std::string> resets;
void mouse_reset(void) { resets.push_back("ps2mouse"); }
void hummer_reset(void) { resets.push_back("hummeradc"); }

int test_trap_handler(void) { return 1; }

// The three bytes are the ones KernalTrapsFollowTheKernalSegment stores at $F77F-$F781 before it
// adds the trap. The entry with a null handler ends the loops over this table.
const trap_t test_traps[] = {
    {"TestTrap", 0xf77f, 0xf782, {0x20, 0x79, 0xf8}, test_trap_handler, c64dtvmem_trap_read, c64dtvmem_trap_store},
    {nullptr, 0, 0, {0, 0, 0}, nullptr, nullptr, nullptr},
};

class MemInit : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The settings system starts first because the calls below register into it. The CPU's
        // alarm context and interrupt status exist before c64dtvmem_init runs.
        resources_init("C64DTV");
        traps_init();
        ASSERT_EQ(traps_resources_init(), 0);
        ASSERT_EQ(c64dtvmem_chips_resources_init(), 0);
        ASSERT_EQ(c64dtvmem_chips_cmdline_options_init(), 0);
        dtv_fake_cpu_init();
        c64dtvmem_init();
    }
    void SetUp() override
    {
        // Hooks are cleared before two are set, so none from another test stays installed.
        c64dtvmem_chip_hooks_reset();
        c64dtvmem_chip_hooks.ps2mouse_reset = mouse_reset;
        c64dtvmem_chip_hooks.hummeradc_reset = hummer_reset;
        resets.clear();
    }
    void TearDown() override { c64dtvmem_chip_hooks_reset(); }
};

TEST_F(MemInit, ResetValues)
{
    // The reset writes only part of the register file, so a pattern in all 16 shows which ones it
    // leaves alone.
    for (int i = 0; i < 16; i++) {
        maincpu_dtv_registers[i] = 0xa5;
    }
    // Each value from here down to the DMA register differs from what is expected after the reset,
    // so a step left out of the reset fails its check.
    c64dtvmem_state.kernal_segment = 0x41;
    c64dtvmem_state.basic_segment = 0x42;
    c64dtvflash_state = 6;
    c64dtvflash_mem_lock[3] = 0xff;
    c64dtvblitter_state.regs[0x07] = 0;
    c64dtvdma_state.regs[0x00] = 0x12;
    c64dtvmem_reset();
    const uint8_t expected[] = {0x55, 0x00, 0x00, 0x01, 0x00, 0x01, 0x02, 0x03};
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(maincpu_dtv_registers[8 + i], expected[i]) << "R" << 8 + i;
    }
    EXPECT_EQ(maincpu_dtv_registers[0], 0xa5);  // A, X, Y and the rest stay
    EXPECT_EQ(c64dtvmem_state.kernal_segment, 0);
    EXPECT_EQ(c64dtvmem_state.basic_segment, 0);
    EXPECT_EQ(c64dtvflash_state, 0);
    EXPECT_EQ(c64dtvflash_mem_lock[3], 0);
    EXPECT_EQ(c64dtvblitter_state.regs[0x07], 0x10);
    EXPECT_EQ(c64dtvdma_state.regs[0x00], 0);
    // Vector equality also checks the order and that each hook ran exactly once.
    EXPECT_EQ(resets, (std::vector<std::string>{"ps2mouse", "hummeradc"}));

    // The tables after a CPU reset: configuration 7, $01 reads $0F, $FFFC from flash.
    c64dtvflash_mem[0xfffc] = 0x3e;
    c64dtvmem_initialize_memory();
    EXPECT_EQ(c64dtvmem_state.mem_config, 7);
    EXPECT_EQ(mem_read(0x0001), 0x0f);
    EXPECT_EQ(mem_read(0xfffc), 0x3e);
    EXPECT_EQ(mem_read_limit_tab_ptr[0xe0], -1);
    EXPECT_EQ(mem_read_base_tab_ptr[0xe0], mem_kernal_trap_rom);
}

TEST_F(MemInit, PowerUpFillsAllOfTheRam)
{
    std::memset(mem_ram, 0x5a, C64DTV_RAM_SIZE);
    c64dtvmem_powerup();
    int untouched = 0;
    // A step of 257 moves on one page and one byte, as in $0000, $0101, $0202, so the samples fall
    // on every offset within a page. The last byte is checked separately because the step need not
    // land on it.
    for (uint32_t a = 0; a < C64DTV_RAM_SIZE; a += 0x101) {
        untouched += mem_ram[a] == 0x5a;
    }
    EXPECT_EQ(untouched, 0);
    EXPECT_NE(mem_ram[C64DTV_RAM_SIZE - 1], 0x5a);
}

TEST_F(MemInit, ChipSettings)
{
    const struct {
        const char *name;
        // The value passed in and the one read back: DtvRevision 5 and 0 both read back as 3, and
        // c64dtvromrw 7 as 1.
        int value, stored;
    } table[] = {
        {"DtvRevision", 2, 2}, {"DtvRevision", 5, 3}, {"DtvRevision", 0, 3}, {"DtvBlitterLog", 1, 1},
        {"DtvBlitterLog", 0, 0}, {"DtvDMALog", 1, 1}, {"DtvDMALog", 0, 0}, {"c64dtvromrw", 7, 1},
        {"c64dtvromrw", 0, 0}, {"DtvFlashLog", 1, 1}, {"DtvFlashLog", 0, 0},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(std::string(row.name) + "=" + std::to_string(row.value));
        EXPECT_GE(resources_set_int(row.name, row.value), 0);  // the log and revision setters give 1
        int v = -1;
        EXPECT_EQ(resources_get_int(row.name, &v), 0);
        EXPECT_EQ(v, row.stored);
    }
    // The last DtvRevision row leaves 3, and the rows for other settings after it must not disturb
    // that.
    int revision = 0;
    EXPECT_EQ(resources_get_int("DtvRevision", &revision), 0);
    EXPECT_EQ(revision, 3);
}

TEST_F(MemInit, KernalTrapsFollowTheKernalSegment)
{
    dtv_identity_map();
    c64dtvmem_initialize_memory();
    resources_set_int("VirtualDevices", 1);
    // The same bytes go into the flash and into RAM block 3 (3 * $10000 + $F77F = $3F77F), so the
    // trap finds its code in whichever of the two the KERNAL view shows.
    c64dtvflash_mem[0xf77f] = 0x20;
    c64dtvflash_mem[0xf780] = 0x79;
    c64dtvflash_mem[0xf781] = 0xf8;
    mem_ram[0x03f77f] = 0x20;
    mem_ram[0x03f780] = 0x79;
    mem_ram[0x03f781] = 0xf8;
    for (const trap_t *t = test_traps; t->func; t++) {
        traps_add(t);
    }
    EXPECT_EQ(c64dtvflash_mem[0xf77f], TRAP_OPCODE);
    EXPECT_EQ(mem_read(0xf77f), TRAP_OPCODE);

    // $D100 = $43: the KERNAL view is RAM block 3; the trap moves with it.
    mem_store(0xd100, 0x43);
    EXPECT_EQ(c64dtvflash_mem[0xf77f], 0x20);
    EXPECT_EQ(mem_ram[0x03f77f], TRAP_OPCODE);
    int vd = 0;
    resources_get_int("VirtualDevices", &vd);
    EXPECT_EQ(vd, 1);

    // The reset takes the view back to flash block 0, with the trap.
    c64dtvmem_reset();
    EXPECT_EQ(mem_ram[0x03f77f], 0x20);
    EXPECT_EQ(c64dtvflash_mem[0xf77f], TRAP_OPCODE);

    // Shutdown writes the flash with the traps out and puts them back afterwards.
    for (const trap_t *t = test_traps; t->func; t++) {
        // Removing the trap also keeps it out of tests that run later on the same globals.
        traps_remove(t);
    }
    EXPECT_EQ(c64dtvflash_mem[0xf77f], 0x20);
}

}  // namespace
