// The DTV memory map: segment translation, processor port configurations, the I/O area
// with the DTV register pages, VIC-bank store handlers, watch lists and monitor banks.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "machine/c64dtvblitter.h"
#include "machine/c64dtvdma.h"
#include "machine/c64dtvflash.h"
#include "machine/c64dtvmem.h"
#include "test_c64dtvmem_fakes.h"

namespace {

struct call_t {
    std::string who;
    uint16_t address;
    int value;  // -1 for reads
};

std::vector<call_t> calls;
int extended_enabled = 1;
int pending_alarm_cycles = -1;
int rmw = 0;
uint8_t phi1_byte = 0x5a;

uint8_t rec_read(const char *who, uint16_t a, uint8_t result)
{
    calls.push_back({who, a, -1});
    return result;
}
void rec_store(const char *who, uint16_t a, uint8_t v) { calls.push_back({who, a, v}); }

uint8_t fake_vicii_read(uint16_t a) { return rec_read("vicii", a, 0xd0); }
void fake_vicii_store(uint16_t a, uint8_t v) { rec_store("vicii", a, v); }
uint8_t fake_vicii_peek(uint16_t a) { return rec_read("vicii_peek", a, 0x14); }
void fake_vbank_store(uint16_t a, uint8_t v) { rec_store("vbank", a, v); mem_ram[a] = v; }
void fake_vbank_39(uint16_t a, uint8_t v) { rec_store("vbank39", a, v); mem_ram[a] = v; }
void fake_vbank_3f(uint16_t a, uint8_t v) { rec_store("vbank3f", a, v); mem_ram[a] = v; }
uint8_t fake_phi1(void) { return phi1_byte; }
int fake_extended(void) { return extended_enabled; }
void fake_palette(uint16_t a, uint8_t v) { rec_store("palette", a, v); }
uint8_t fake_sid_read(uint16_t a) { return rec_read("sid", a, 0xd4); }
void fake_sid_store(uint16_t a, uint8_t v) { rec_store("sid", a, v); }
uint8_t fake_cia1_read(uint16_t a) { return rec_read("cia1", a, 0xdc); }
void fake_cia1_store(uint16_t a, uint8_t v) { rec_store("cia1", a, v); }
uint8_t fake_cia1_peek(uint16_t a) { return rec_read("cia1_peek", a, 0xdc); }
uint8_t fake_cia2_read(uint16_t a) { return rec_read("cia2", a, 0xdd); }
void fake_cia2_store(uint16_t a, uint8_t v) { rec_store("cia2", a, v); }
uint8_t fake_cia2_peek(uint16_t a) { return rec_read("cia2_peek", a, 0x02); }
void fake_pending_alarms(int n) { pending_alarm_cycles = n; }
int fake_rmw(void) { return rmw; }
void fake_watch_load(uint16_t a) { rec_store("watch_load", a, -1 & 0xff); }
void fake_watch_store(uint16_t a) { rec_store("watch_store", a, 0); }

// Physical address patterns: every RAM and flash byte tells where it came from.
uint8_t ram_pattern(uint32_t p) { return (uint8_t)(p ^ (p >> 8) ^ (p >> 16) ^ 0x11); }
uint8_t flash_pattern(uint32_t p) { return (uint8_t)(p ^ (p >> 8) ^ (p >> 16) ^ 0xa5); }

class Mem : public ::testing::Test {
protected:
    void SetUp() override
    {
        calls.clear();
        extended_enabled = 1;
        pending_alarm_cycles = -1;
        rmw = 0;
        c64dtvmem_chip_hooks_reset();
        c64dtvmem_chip_hooks_t &h = c64dtvmem_chip_hooks;
        h.vicii_read = fake_vicii_read;
        h.vicii_store = fake_vicii_store;
        h.vicii_peek = fake_vicii_peek;
        h.vicii_mem_vbank_store = fake_vbank_store;
        h.vicii_mem_vbank_39xx_store = fake_vbank_39;
        h.vicii_mem_vbank_3fxx_store = fake_vbank_3f;
        h.vicii_read_phi1 = fake_phi1;
        h.vicii_extended_regs_enabled = fake_extended;
        h.vicii_palette_store = fake_palette;
        h.sid_read = fake_sid_read;
        h.sid_store = fake_sid_store;
        h.cia1_read = fake_cia1_read;
        h.cia1_store = fake_cia1_store;
        h.cia1_peek = fake_cia1_peek;
        h.cia2_read = fake_cia2_read;
        h.cia2_store = fake_cia2_store;
        h.cia2_peek = fake_cia2_peek;
        h.machine_handle_pending_alarms = fake_pending_alarms;
        h.maincpu_rmw_count = fake_rmw;
        h.monitor_watch_push_load_addr = fake_watch_load;
        h.monitor_watch_push_store_addr = fake_watch_store;

        for (uint32_t p = 0; p < C64DTV_RAM_SIZE; p++) {
            mem_ram[p] = ram_pattern(p);
            c64dtvflash_mem[p] = flash_pattern(p);
        }
        for (int i = 0; i < 0x1000; i++) {
            mem_chargen_rom[i] = (uint8_t)(0xc0 ^ i);
        }
        c64dtvflash_reset();
        c64dtvdma_reset();
        c64dtvblitter_reset();
        c64dtvmem_state.kernal_segment = 0;
        c64dtvmem_state.basic_segment = 0;
        c64dtvmem_state.mem_vbank = 0;
        dtv_identity_map();
        c64dtvmem_initialize_memory();
        calls.clear();
    }
    void TearDown() override { c64dtvmem_chip_hooks_reset(); }

    static void set_config(int config)
    {
        mem_store(0x0000, 0x07);
        mem_store(0x0001, (uint8_t)config);
        ASSERT_EQ(c64dtvmem_state.mem_config, config);
    }
};

// ---- Segment translation -------------------------------------------------------

struct segment_case_t {
    const char *what;
    uint8_t r8;
    uint8_t r12_15[4];
    uint8_t kernal_segment;
    uint16_t address;
    bool flash;        // expected from flash, else RAM
    uint32_t physical;
};

TEST_F(Mem, SegmentTranslationTable)
{
    const segment_case_t cases[] = {
        {"reset map: KERNAL view of flash", 0x55, {0, 1, 2, 3}, 0x00, 0xfffc, true, 0x00fffc},
        {"segment 3 of type flash", 0x15, {0, 1, 2, 3}, 0x00, 0xfffc, true, 0x00fffc},
        {"KERNAL segment $41 is RAM block 1", 0x55, {0, 1, 2, 3}, 0x41, 0xfffc, false, 0x01fffc},
        {"KERNAL segment $05 is flash block 5", 0x55, {0, 1, 2, 3}, 0x05, 0xe123, true, 0x05e123},
        {"bit 7 of a block number is dropped", 0x55, {0x81, 1, 2, 3}, 0, 0x0123, false, 0x004123},
        {"segment 1 onto block 16", 0x55, {0, 0x10, 2, 3}, 0, 0x4567, false, 0x040567},
        {"segment above 64 KB has no port", 0x55, {0x04, 1, 2, 3}, 0, 0x0001, false, 0x010001},
        {"segment above 64 KB has no I/O", 0x55, {0, 1, 2, 0x07}, 0, 0xd020, false, 0x01d020},
        {"top RAM byte", 0x55, {0, 1, 2, 0x7f}, 0, 0xffff, false, 0x1fffff},
        {"segment 2 of type flash on the top block", 0x45, {0, 1, 0x7c, 3}, 0, 0x8000, true, 0x1f0000},
        {"types 2 and 3 are RAM too", 0xf5, {0, 1, 0x7c, 0x7d}, 0, 0xc001, false, 0x1f4001},
        {"segment 0 of flash, port not involved", 0x54, {0, 1, 2, 3}, 0, 0x0001, true, 0x000001},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        maincpu_dtv_registers[8] = c.r8;
        for (int i = 0; i < 4; i++) {
            maincpu_dtv_registers[12 + i] = c.r12_15[i];
        }
        c64dtvmem_state.kernal_segment = c.kernal_segment;
        const uint8_t expected = c.flash ? flash_pattern(c.physical) : ram_pattern(c.physical);
        EXPECT_EQ(mem_read(c.address), expected);
    }
}

TEST_F(Mem, StoresFollowTheSegmentMap)
{
    // Above 64 KB: plain RAM, the port stays as it is.
    maincpu_dtv_registers[12] = 0x04;
    mem_store(0x0001, 0x30);
    EXPECT_EQ(mem_ram[0x010001], 0x30);
    EXPECT_EQ(c64dtvmem_state.mem_config, 7);
    EXPECT_TRUE(calls.empty());

    // Flash segment: the store enters the chip's command state machine, not the array.
    maincpu_dtv_registers[8] = 0x15;
    mem_store(0xfaaa, 0xaa);
    EXPECT_EQ(c64dtvflash_state, 1);
    EXPECT_EQ(c64dtvflash_mem[0xfaaa], flash_pattern(0xfaaa));

    // RAM segment mapped anywhere below 64 KB goes through the page tables: I/O.
    dtv_identity_map();
    maincpu_dtv_registers[13] = 3;  // $4000-$7FFF onto $C000-$FFFF
    mem_store(0x5020, 0x06);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].who, "vicii");
    EXPECT_EQ(calls[0].address, 0xd020);
}

TEST_F(Mem, ColourRamIsRamBlockAt1D800)
{
    mem_store(0xd805, 0xf3);  // configuration 7: colour RAM handler
    EXPECT_EQ(mem_ram[0x01d805], 0xf3);
    maincpu_dtv_registers[15] = 0x07;  // segment 3 onto $01C000: the same bytes as plain RAM
    EXPECT_EQ(mem_read(0xd805), 0xf3);
    mem_ram[0x01dbff] = 0x9e;
    dtv_identity_map();
    EXPECT_EQ(mem_read(0xdbff), 0x9e);
    EXPECT_EQ(mem_read(0xd9ff), mem_ram[0x01d9ff]);
}

// ---- Processor port ------------------------------------------------------------

TEST_F(Mem, PortConfigurationsTable)
{
    // What $A000, $D800 and $E000 show in each configuration.
    enum src { RAM, BASIC, CHARGEN, COLOR, KERNAL };
    const struct {
        int config;
        src a000, d800, e000;
    } table[] = {
        {0, RAM, RAM, RAM},         {1, RAM, CHARGEN, RAM},   {2, RAM, CHARGEN, KERNAL},
        {3, BASIC, CHARGEN, KERNAL}, {4, RAM, RAM, RAM},       {5, RAM, COLOR, RAM},
        {6, RAM, COLOR, KERNAL},     {7, BASIC, COLOR, KERNAL},
    };
    mem_ram[0x01d800] = 0x3c;
    c64dtvmem_state.basic_segment = 0x43;  // BASIC view from RAM block 3
    for (const auto &row : table) {
        SCOPED_TRACE(row.config);
        set_config(row.config);
        const uint8_t a000[] = {ram_pattern(0xa000), ram_pattern(0x03a000), 0, 0, 0};
        const uint8_t d800[] = {ram_pattern(0xd800), 0, mem_chargen_rom[0x800], 0x3c, 0};
        const uint8_t e000[] = {ram_pattern(0xe000), 0, 0, 0, flash_pattern(0xe000)};
        EXPECT_EQ(mem_read(0xa000), a000[row.a000]);
        EXPECT_EQ(mem_read(0xd800), d800[row.d800]);
        EXPECT_EQ(mem_read(0xe000), e000[row.e000]);
        EXPECT_EQ(c64dtvmem_rom_trap_allowed(0xe000), row.e000 == KERNAL ? 1 : 0);
        EXPECT_EQ(c64dtvmem_rom_trap_allowed(0xdfff), 0);
        // Stores under ROM reach RAM.
        mem_store(0xe001, 0x77);
        EXPECT_EQ(mem_ram[0xe001], 0x77);
        mem_ram[0xe001] = ram_pattern(0xe001);
    }
}

TEST_F(Mem, PortReadsAndFalloff)
{
    // After initialisation every bit is an input: bits 0-2 pulled up, 3 remembered high,
    // 4-7 read 0.
    EXPECT_EQ(mem_read(0x0000), 0x00);
    EXPECT_EQ(mem_read(0x0001), 0x0f);
    EXPECT_EQ(c64dtvmem_state.mem_config, 7);

    mem_store(0x0000, 0x0f);
    mem_store(0x0001, 0x00);
    EXPECT_EQ(mem_read(0x0001), 0x00);
    EXPECT_EQ(c64dtvmem_state.mem_config, 0);
    mem_store(0x0000, 0x07);  // bit 3 becomes an input: keeps the driven 0
    EXPECT_EQ(mem_read(0x0001), 0x00);
    EXPECT_EQ(mem_read(0x0000), 0x07);

    mem_store(0x0000, 0x0f);
    mem_store(0x0001, 0x08);
    mem_store(0x0000, 0x00);  // all inputs: bits 0-2 pulled up, bit 3 remembered high
    EXPECT_EQ(mem_read(0x0001), 0x0f);
    EXPECT_EQ(c64dtvmem_state.mem_config, 7);

    mem_store(0x0000, 0xff);  // bits 6 and 7 of the direction do not read back
    EXPECT_EQ(mem_read(0x0000), 0x3f);
}

TEST_F(Mem, PortStoreWritesTheVicFetchByteIntoRam)
{
    phi1_byte = 0x5a;
    mem_store(0x0001, 0x37);
    EXPECT_EQ(mem_ram[0x0001], 0x5a);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].who, "vbank");
    EXPECT_EQ(calls[0].value, 0x5a);

    // Outside VIC bank 0: directly, then the VIC-II catches up (store cycles + RMW).
    calls.clear();
    c64dtvmem_set_vbank(1);
    rmw = 1;
    phi1_byte = 0x33;
    mem_store(0x0000, 0x2f);
    EXPECT_EQ(mem_ram[0x0000], 0x33);
    EXPECT_EQ(pending_alarm_cycles, 2);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(c64dtvmem_state.pport.dir, 0x2f);

    // Other zero-page bytes are plain RAM (through the VIC-II in bank 0).
    mem_store(0x0002, 0x44);
    EXPECT_EQ(mem_ram[0x0002], 0x44);
    EXPECT_EQ(mem_read(0x0002), 0x44);
}

TEST_F(Mem, VicBankStoreHandlers)
{
    const struct {
        int bank;
        uint16_t address;
        const char *who;  // nullptr: plain RAM store
    } table[] = {
        {0, 0x0400, "vbank"}, {0, 0x3900, "vbank39"}, {0, 0x3fff, "vbank3f"}, {0, 0x4400, nullptr},
        {1, 0x4400, "vbank"}, {1, 0x7939, "vbank39"}, {1, 0x0400, nullptr},   {2, 0xbf00, "vbank3f"},
        {3, 0xc000, "vbank"}, {3, 0xff00, "vbank3f"}, {2, 0xff00, nullptr},   {0, 0x0010, "vbank"},
        {1, 0x0010, nullptr},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.address);
        c64dtvmem_set_vbank(row.bank);
        calls.clear();
        mem_store(row.address, 0x99);
        EXPECT_EQ(mem_ram[row.address], 0x99);
        if (row.who) {
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].who, row.who);
        } else {
            EXPECT_TRUE(calls.empty());
        }
    }
}

// ---- I/O area ------------------------------------------------------------------

TEST_F(Mem, IoDispatchTable)
{
    const struct {
        uint16_t address;
        const char *who;  // nullptr: no chip
        uint8_t read;
    } table[] = {
        {0xd000, "vicii", 0xd0}, {0xd0ff, "vicii", 0xd0}, {0xd400, "sid", 0xd4},   {0xd7ff, "sid", 0xd4},
        {0xdc0d, "cia1", 0xdc},  {0xdd00, "cia2", 0xdd},  {0xde00, nullptr, 0x00}, {0xdfff, nullptr, 0x00},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.address);
        calls.clear();
        EXPECT_EQ(mem_read(row.address), row.read);
        mem_store(row.address, 0x42);
        if (row.who) {
            ASSERT_EQ(calls.size(), 2u);
            EXPECT_EQ(calls[0].who, row.who);
            EXPECT_EQ(calls[1].who, row.who);
            EXPECT_EQ(calls[1].address, row.address);
            EXPECT_EQ(calls[1].value, 0x42);
        } else {
            EXPECT_TRUE(calls.empty());
            EXPECT_EQ(mem_ram[row.address], ram_pattern(row.address));
        }
    }
}

// The VIC-II switching its extended registers, as the chip tells the memory map.
void set_extended(int enabled)
{
    extended_enabled = enabled;
    c64dtvmem_extended_regs_changed(enabled);
}

TEST_F(Mem, DtvRegisterPagesFallBackToVicWhenDisabled)
{
    set_extended(0);
    mem_store(0xd110, 0x41);
    mem_store(0xd21f, 0x01);
    mem_store(0xd31f, 0x01);
    EXPECT_EQ(mem_read(0xd31f), 0xd0);
    ASSERT_EQ(calls.size(), 4u);
    for (const auto &c : calls) {
        EXPECT_EQ(c.who, "vicii");
    }
    EXPECT_EQ(c64dtvmem_state.kernal_segment, 0);
    EXPECT_EQ(c64dtvdma_state.regs[0x1f], 0);

    // Enabled: $D110 is the mapper register $D100 mirrored.
    set_extended(1);
    calls.clear();
    mem_store(0xd110, 0x41);
    EXPECT_EQ(c64dtvmem_state.kernal_segment, 0x41);
    EXPECT_EQ(mem_read(0xd110), 0x41);  // the mapper page reads back the stored bytes
    EXPECT_EQ(mem_read(0xfffc), ram_pattern(0x01fffc));
    mem_store(0xd101, 0x42);
    EXPECT_EQ(c64dtvmem_state.basic_segment, 0x42);
    EXPECT_EQ(mem_read(0xa000), ram_pattern(0x02a000));

    mem_store(0xd205, 0x17);
    EXPECT_EQ(mem_read(0xd205), 0x00);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].who, "palette");
}

TEST_F(Mem, ExtendedRegisterSwitchReachesEveryListWithTheIoArea)
{
    // What a read of $D31F and a store to $D110 reach, by configuration: the VIC-II or the
    // DTV pages where the I/O area is, the character ROM or RAM elsewhere.
    enum reach_t { IO, CHARGEN, RAM };
    const reach_t by_config[] = {RAM, CHARGEN, CHARGEN, CHARGEN, RAM, IO, IO, IO};
    auto check = [&](int enabled, const char *what) {
        SCOPED_TRACE(what);
        for (int config = 0; config < MEM_CONFIGS; config++) {
            for (int bank = 0; bank < MEM_VBANKS; bank++) {
                SCOPED_TRACE(config * 10 + bank);
                set_config(config);
                c64dtvmem_set_vbank(bank);
                c64dtvmem_state.kernal_segment = 0;
                mem_ram[0xd110] = ram_pattern(0xd110);
                calls.clear();
                const uint8_t status = mem_read(0xd31f);
                const size_t read_calls = calls.size();
                mem_store(0xd110, 0x41);
                switch (by_config[config]) {
                    case IO:
                        if (enabled) {
                            EXPECT_EQ(status, 0x00);
                            EXPECT_TRUE(calls.empty());
                            EXPECT_EQ(c64dtvmem_state.kernal_segment, 0x41);
                        } else {
                            EXPECT_EQ(status, 0xd0);
                            ASSERT_EQ(calls.size(), 2u);
                            EXPECT_EQ(calls[0].who, "vicii");
                            EXPECT_EQ(calls[1].who, "vicii");
                            EXPECT_EQ(calls[1].address, 0xd110);
                            EXPECT_EQ(c64dtvmem_state.kernal_segment, 0);
                        }
                        break;
                    case CHARGEN:
                        EXPECT_EQ(status, mem_chargen_rom[0x31f]);
                        EXPECT_EQ(read_calls, 0u);
                        EXPECT_EQ(mem_ram[0xd110], 0x41);
                        break;
                    case RAM:
                        EXPECT_EQ(status, ram_pattern(0xd31f));
                        EXPECT_EQ(mem_ram[0xd110], 0x41);
                        break;
                }
            }
        }
        set_config(7);
        c64dtvmem_set_vbank(0);
    };
    set_extended(0);
    check(0, "switched off");
    set_extended(1);
    check(1, "switched on");
    set_extended(0);
    set_extended(0);  // told twice: still the VIC-II's pages
    check(0, "switched off again");

    // The monitor's side-effect-free look at the CPU's view peeks at the VIC-II there.
    calls.clear();
    EXPECT_EQ(c64dtvmem_bank_peek(0, 0xd11e, nullptr), 0x14);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].who, "vicii_peek");

    // The watch lists go through the same tables.
    c64dtvmem_toggle_watchpoints(1, nullptr);
    calls.clear();
    EXPECT_EQ(mem_read(0xd31f), 0xd0);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].who, "vicii");
    set_extended(1);
    calls.clear();
    EXPECT_EQ(mem_read(0xd31f), 0x00);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].who, "watch_load");
    c64dtvmem_toggle_watchpoints(0, nullptr);

    // Building the tables again takes the VIC-II's mode as it is now.
    extended_enabled = 0;
    c64dtvmem_initialize_memory();
    EXPECT_EQ(c64dtvmem_state.extended_regs, 0);
    calls.clear();
    EXPECT_EQ(mem_read(0xd31f), 0xd0);
    EXPECT_EQ(calls.size(), 1u);
    extended_enabled = 1;
    c64dtvmem_initialize_memory();
    EXPECT_EQ(c64dtvmem_state.extended_regs, 1);
    EXPECT_EQ(mem_read(0xd31f), 0x00);
}

TEST_F(Mem, DmaBlitterPageStatusAndMirrors)
{
    // $D340 is DMA register 0, $D3A0 blitter register 0: the 64 registers repeat.
    mem_store(0xd340, 0x12);
    mem_store(0xd3a0, 0x34);
    EXPECT_EQ(c64dtvdma_state.regs[0x00], 0x12);
    EXPECT_EQ(c64dtvblitter_state.regs[0x00], 0x34);

    // A busy DMA: $D31F shows it, $D35F and other addresses read 0.
    mem_store(0xd30a, 0x10);  // length 16
    mem_store(0xd31f, 0x01);
    EXPECT_EQ(mem_read(0xd31f), 0x01);
    EXPECT_EQ(mem_read(0xd35f), 0x00);
    EXPECT_EQ(mem_read(0xd300), 0x00);
    EXPECT_EQ(mem_read(0xd33f), 0x00);
}

TEST_F(Mem, WatchListsReportAndStillReachTheHandlers)
{
    c64dtvmem_toggle_watchpoints(1, nullptr);
    EXPECT_EQ(mem_read(0xd400), 0xd4);
    mem_store(0x1234, 0x56);
    EXPECT_EQ(mem_ram[0x1234], 0x56);
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].who, "watch_load");
    EXPECT_EQ(calls[0].address, 0xd400);
    EXPECT_EQ(calls[1].who, "sid");
    EXPECT_EQ(calls[2].who, "watch_store");
    EXPECT_EQ(calls[2].address, 0x1234);
    EXPECT_EQ(calls[3].who, "vbank");

    // A VIC bank change keeps the watch lists but stores use the new bank's list.
    c64dtvmem_set_vbank(1);
    calls.clear();
    mem_store(0x1234, 0x57);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].who, "watch_store");

    // A configuration change keeps them too, and the watch reads follow the new map.
    mem_store(0x0000, 0x07);
    mem_store(0x0001, 0x00);
    calls.clear();
    EXPECT_EQ(mem_read(0xd400), ram_pattern(0xd400));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].who, "watch_load");

    c64dtvmem_toggle_watchpoints(0, nullptr);
    calls.clear();
    mem_read(0x1234);
    EXPECT_TRUE(calls.empty());
}

// ---- The CPU's direct lists ------------------------------------------------------

// Where a page is published as plain memory, reading it directly gives what mem_read
// gives and the handler behind it calls no chip; a published store page is exactly the
// RAM write mem_store makes. Returns the pages published for reading.
std::vector<int> check_direct_lists_agree(const char *what)
{
    SCOPED_TRACE(what);
    std::vector<int> pages;
    for (int page = 0; page < MEM_PAGES; page++) {
        const uint8_t *read_page = mem_read_direct_tab_ptr[page];
        uint8_t *store_page = mem_store_direct_tab_ptr[page];
        if (read_page != nullptr) {
            pages.push_back(page);
        }
        for (int offset = 0; offset < 256; offset += 17) {
            const uint16_t a = (uint16_t)(page << 8 | offset);
            calls.clear();
            if (read_page != nullptr) {
                EXPECT_EQ(mem_read(a), read_page[offset]) << std::hex << a;
                EXPECT_TRUE(calls.empty()) << std::hex << a << " " << calls[0].who;
            }
            if (store_page != nullptr) {
                const uint8_t value = (uint8_t)~mem_ram[a];
                mem_store(a, value);
                EXPECT_EQ(store_page[offset], value) << std::hex << a;
                EXPECT_EQ(mem_ram[a], value) << std::hex << a;
                EXPECT_TRUE(calls.empty()) << std::hex << a;
            }
        }
    }
    return pages;
}

bool read_published(int page) { return mem_read_direct_tab_ptr[page] != nullptr; }
bool store_published(int page) { return mem_store_direct_tab_ptr[page] != nullptr; }

TEST_F(Mem, DirectListsAgreeWithTheHandlers)
{
    // Configuration 7: RAM, the BASIC and KERNAL views of flash; not the processor port's
    // page or the I/O area.
    std::vector<int> pages = check_direct_lists_agree("configuration 7");
    EXPECT_EQ(pages.size(), 256u - 1 - 16);
    EXPECT_FALSE(read_published(0x00));
    EXPECT_FALSE(read_published(0xd0));
    EXPECT_FALSE(read_published(0xdf));
    EXPECT_EQ(mem_read_direct_tab_ptr[0xe0], &c64dtvflash_mem[0xe000]);
    EXPECT_EQ(mem_read_direct_tab_ptr[0xa0], &c64dtvflash_mem[0xa000]);
    // Stores: the VIC bank's RAM (bank 0 here) is written through the VIC-II.
    EXPECT_FALSE(store_published(0x00));
    EXPECT_FALSE(store_published(0x3f));
    EXPECT_TRUE(store_published(0x40));
    EXPECT_TRUE(store_published(0xff));
    EXPECT_FALSE(store_published(0xd0));

    set_config(1);
    check_direct_lists_agree("configuration 1");
    EXPECT_EQ(mem_read_direct_tab_ptr[0xd1], &mem_chargen_rom[0x100]);
    EXPECT_EQ(mem_read_direct_tab_ptr[0xe0], &mem_ram[0xe000]);

    set_config(7);
    mem_store(0xd100, 0x42);  // KERNAL view from RAM block 2
    check_direct_lists_agree("KERNAL view of RAM");
    EXPECT_EQ(mem_read_direct_tab_ptr[0xe0], &mem_ram[0x02e000]);

    // VIC bank 3: page $FF goes through the VIC-II too.
    c64dtvmem_set_vbank(3);
    check_direct_lists_agree("VIC bank 3");
    EXPECT_FALSE(store_published(0xff));
    EXPECT_TRUE(store_published(0x3f));
    c64dtvmem_set_vbank(0);

    // Flash in a command state: the flash views read through the chip.
    mem_store(0xd100, 0x00);
    maincpu_dtv_registers[8] = 0x15;  // segment 3 flash
    mem_store(0xfaaa, 0xaa);
    ASSERT_EQ(c64dtvflash_state, 1);
    maincpu_dtv_registers[8] = 0x55;
    mem_segments_changed();
    EXPECT_FALSE(read_published(0xe0));
    EXPECT_FALSE(read_published(0xa0));
    EXPECT_TRUE(read_published(0x10));
    maincpu_dtv_registers[8] = 0x15;
    mem_store(0xf000, 0x00);  // not a command: read mode again
    ASSERT_EQ(c64dtvflash_state, 0);
    maincpu_dtv_registers[8] = 0x55;
    mem_segments_changed();
    EXPECT_EQ(mem_read_direct_tab_ptr[0xe0], &c64dtvflash_mem[0xe000]);

    // Watchpoints, and segments that are flash or not mapped onto themselves: nothing.
    const struct {
        const char *what;
        int reg;
        uint8_t value;
    } unpublished[] = {{"flash segment", 8, 0x54}, {"segment 1 on block 5", 13, 5}, {"segment 3 on block 2", 15, 2}};
    for (const auto &c : unpublished) {
        const uint8_t keep = maincpu_dtv_registers[c.reg];
        maincpu_dtv_registers[c.reg] = c.value;
        mem_segments_changed();
        EXPECT_TRUE(check_direct_lists_agree(c.what).empty());
        maincpu_dtv_registers[c.reg] = keep;
    }
    mem_segments_changed();
    c64dtvmem_toggle_watchpoints(1, nullptr);
    EXPECT_TRUE(check_direct_lists_agree("watchpoints").empty());
    c64dtvmem_toggle_watchpoints(0, nullptr);
    EXPECT_TRUE(read_published(0x10));
    // R12 bit 7 does not count: still block 0.
    maincpu_dtv_registers[12] = 0x80;
    mem_segments_changed();
    EXPECT_TRUE(read_published(0x10));
}

std::vector<std::string> foreign_calls;
uint8_t foreign_read(uint16_t a) { foreign_calls.push_back("read " + std::to_string(a)); return 0x42; }
void foreign_store(uint16_t a, uint8_t) { foreign_calls.push_back("store " + std::to_string(a)); }

TEST_F(Mem, PageListsOfATestMemory)
{
    static mem_read_func_t reads[MEM_PAGE_ENTRIES];
    static mem_store_func_t stores[MEM_PAGE_ENTRIES];
    static uint8_t flat[0x10000];
    static uint8_t *pages[MEM_PAGES];
    for (int i = 0; i < MEM_PAGE_ENTRIES; i++) {
        reads[i] = foreign_read;
        stores[i] = foreign_store;
    }
    for (int page = 0; page < MEM_PAGES; page++) {
        pages[page] = page == 0x12 ? flat + 0x1200 : nullptr;
    }
    const mem_page_lists_t lists = {reads, stores, pages, pages};
    mem_set_page_lists(&lists);
    foreign_calls.clear();
    EXPECT_EQ(mem_read(0xd020), 0x42);
    mem_store(0x0001, 0x00);  // no processor port: the configuration stays
    EXPECT_EQ(c64dtvmem_state.mem_config, 7);
    EXPECT_EQ(foreign_calls, (std::vector<std::string>{"read 53280", "store 1"}));
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(mem_read_direct_tab_ptr[0x12], flat + 0x1200);
    EXPECT_EQ(mem_store_direct_tab_ptr[0x13], nullptr);
    c64dtvmem_set_vbank(2);  // a VIC bank change keeps them
    EXPECT_EQ(mem_read(0x1000), 0x42);
    EXPECT_EQ(mem_store_direct_tab_ptr[0x12], flat + 0x1200);

    // The direct lists still need the segments mapped onto themselves.
    maincpu_dtv_registers[13] = 7;
    mem_segments_changed();
    EXPECT_EQ(mem_read_direct_tab_ptr[0x12], nullptr);
    maincpu_dtv_registers[13] = 1;

    mem_set_page_lists(nullptr);
    EXPECT_EQ(mem_read(0xd020), 0xd0);
    EXPECT_EQ(mem_read_direct_tab_ptr[0x12], &mem_ram[0x1200]);
    EXPECT_EQ(mem_store_direct_tab_ptr[0x12], &mem_ram[0x1200]);  // VIC bank 2 is $8000-$BFFF
    c64dtvmem_set_vbank(0);
}

// ---- ROM views, traps, monitor -----------------------------------------------------

TEST_F(Mem, TrapAndRomViewAccess)
{
    EXPECT_EQ(c64dtvmem_trap_read(0xe000), flash_pattern(0xe000));
    EXPECT_EQ(c64dtvmem_trap_read(0xa000), 0);
    c64dtvmem_trap_store(0xf77f, 0x00);  // flash directly, no command sequence
    EXPECT_EQ(c64dtvflash_mem[0xf77f], 0x00);
    EXPECT_EQ(c64dtvflash_state, 0);
    c64dtvmem_trap_store(0x1000, 0x00);
    EXPECT_EQ(c64dtvflash_mem[0x1000], flash_pattern(0x1000));
    c64dtvmem_state.kernal_segment = 0x42;
    c64dtvmem_trap_store(0xe000, 0xab);
    EXPECT_EQ(mem_ram[0x02e000], 0xab);
    EXPECT_EQ(c64dtvmem_trap_read(0xe000), 0xab);

    EXPECT_EQ(c64dtvmem_rom_read(0xd123), mem_chargen_rom[0x123]);
    EXPECT_EQ(c64dtvmem_rom_read(0xff80), flash_pattern(0xff80));
    EXPECT_EQ(c64dtvmem_rom_read(0xa001), flash_pattern(0xa001));
    EXPECT_EQ(c64dtvmem_rom_read(0xc000), 0);
    // The ROM view stores where it reads, so a KERNAL patch changes the bytes the machine
    // runs; the flash command state is not involved, other addresses are ignored.
    const struct {
        uint16_t address;
        uint8_t *where;
    } stores[] = {
        {0xd123, &mem_chargen_rom[0x123]},
        {0xe000, &c64dtvflash_mem[0xe000]},
        {0xff80, &c64dtvflash_mem[0xff80]},
        {0xa000, &c64dtvflash_mem[0xa000]},
        {0xbfff, &c64dtvflash_mem[0xbfff]},
    };
    for (const auto &row : stores) {
        const uint8_t value = (uint8_t)(*row.where ^ 0x5a);
        c64dtvmem_rom_store(row.address, value);
        EXPECT_EQ(*row.where, value) << std::hex << row.address;
        EXPECT_EQ(c64dtvmem_rom_read(row.address), value) << std::hex << row.address;
    }
    EXPECT_EQ(c64dtvflash_state, 0);
    c64dtvmem_rom_store(0xc000, 0x01);
    c64dtvmem_rom_store(0x9000, 0x01);
    EXPECT_EQ(c64dtvflash_mem[0xc000], flash_pattern(0xc000));
    EXPECT_EQ(c64dtvflash_mem[0x9000], flash_pattern(0x9000));
}

TEST_F(Mem, MonitorBanks)
{
    EXPECT_EQ(c64dtvmem_bank_from_name("default"), 1);
    EXPECT_EQ(c64dtvmem_bank_from_name("cpu"), 0);
    EXPECT_EQ(c64dtvmem_bank_from_name("cart"), 4);
    EXPECT_EQ(c64dtvmem_bank_from_name("ram00"), 5);
    EXPECT_EQ(c64dtvmem_bank_from_name("ram1f"), 36);
    EXPECT_EQ(c64dtvmem_bank_from_name("rom00"), 37);
    EXPECT_EQ(c64dtvmem_bank_from_name("rom1f"), 68);
    EXPECT_EQ(c64dtvmem_bank_from_name("RAM"), -1);
    EXPECT_EQ(c64dtvmem_bank_from_name("ram20"), -1);
    int n = 0;
    for (const char **p = c64dtvmem_bank_list(); *p; p++) {
        n++;
    }
    EXPECT_EQ(n, 70);

    EXPECT_EQ(c64dtvmem_bank_read(5 + 0x1f, 0xffff, nullptr), ram_pattern(0x1fffff));
    EXPECT_EQ(c64dtvmem_bank_read(37 + 2, 0x1234, nullptr), flash_pattern(0x021234));
    c64dtvmem_bank_write(37 + 2, 0x1234, 0x00, nullptr);  // array, no command state
    EXPECT_EQ(c64dtvflash_mem[0x021234], 0x00);

    mem_basic_rom[0] = 0xb0;
    mem_kernal_rom[0x1fff] = 0xe0;
    EXPECT_EQ(c64dtvmem_bank_read(2, 0xa000, nullptr), 0xb0);
    EXPECT_EQ(c64dtvmem_bank_read(2, 0xffff, nullptr), 0xe0);
    EXPECT_EQ(c64dtvmem_bank_read(2, 0xd001, nullptr), mem_chargen_rom[1]);
    EXPECT_EQ(c64dtvmem_bank_read(2, 0x9fff, nullptr), ram_pattern(0x9fff));

    // "io": chips at $D000-$DFFF, RAM elsewhere; writes under ROM are dropped.
    EXPECT_EQ(c64dtvmem_bank_read(3, 0xa000, nullptr), ram_pattern(0xa000));
    c64dtvmem_bank_write(3, 0xa000, 0x01, nullptr);
    c64dtvmem_bank_write(3, 0xe000, 0x01, nullptr);
    EXPECT_EQ(mem_ram[0xa000], ram_pattern(0xa000));
    EXPECT_EQ(mem_ram[0xe000], ram_pattern(0xe000));
    c64dtvmem_bank_write(3, 0x2000, 0x01, nullptr);
    EXPECT_EQ(mem_ram[0x2000], 0x01);
    calls.clear();
    EXPECT_EQ(c64dtvmem_bank_peek(3, 0xdc01, nullptr), 0xdc);
    EXPECT_EQ(c64dtvmem_bank_read(3, 0xdd01, nullptr), 0xdd);
    c64dtvmem_bank_write(3, 0xd020, 0x02, nullptr);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].who, "cia1_peek");
    EXPECT_EQ(calls[1].who, "cia2");
    EXPECT_EQ(calls[2].who, "vicii");

    // "cpu" goes through the CPU's map; "ram" and out-of-range banks the first 64 KB.
    EXPECT_EQ(c64dtvmem_bank_read(0, 0xfffc, nullptr), flash_pattern(0xfffc));
    EXPECT_EQ(c64dtvmem_bank_read(1, 0xfffc, nullptr), ram_pattern(0xfffc));
    EXPECT_EQ(c64dtvmem_bank_read(99, 0xfffc, nullptr), ram_pattern(0xfffc));
}

TEST_F(Mem, BasicTextAndScreenParameters)
{
    c64dtvmem_set_basic_text(0x0801, 0x1234);
    uint16_t start = 0, end = 0;
    c64dtvmem_get_basic_text(&start, &end);
    EXPECT_EQ(start, 0x0801);
    EXPECT_EQ(end, 0x1234);
    EXPECT_EQ(mem_ram[0xac], 0x01);
    EXPECT_EQ(mem_ram[0xad], 0x08);
    for (uint16_t a : {0x2f, 0x31, 0xae}) {
        EXPECT_EQ(mem_ram[a], 0x34);
        EXPECT_EQ(mem_ram[a + 1], 0x12);
    }
    c64dtvmem_get_basic_text(nullptr, &end);

    uint16_t base;
    uint8_t rows, cols;
    c64dtvmem_get_screen_parameters(&base, &rows, &cols);
    // $D018 = $14 -> $0400; $DD00 = $02 -> bank 1 ($4000).
    EXPECT_EQ(base, 0x4400);
    EXPECT_EQ(rows, 25);
    EXPECT_EQ(cols, 40);
}

}  // namespace
