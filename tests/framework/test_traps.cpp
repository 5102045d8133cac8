// Trap installation and removal in a small fake ROM, the switch of all traps, and running
// a trap at the program counter.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/log.h"
#include "framework/traps.h"
#include "system/sys.h"

namespace {

uint8_t rom[0x10000];
uint8_t rom_read(uint16_t addr) { return rom[addr]; }
void rom_store(uint16_t addr, uint8_t value) { rom[addr] = value; }

int handler_result = 1;
int handler_calls = 0;
int handler(void)
{
    handler_calls++;
    return handler_result;
}

std::vector<std::string> debug_lines;
void capture_debug(const char *text) { debug_lines.emplace_back(text); }

const trap_t listen_trap = {"SerialListen", 0xed24, 0xedab, {0x20, 0x97, 0xee}, handler, rom_read,
                            rom_store};
const trap_t load_trap = {"FlashLoad", 0xf4a5, 0xf5a9, {0x86, 0xc3, 0x84}, handler, rom_read,
                          rom_store};
const trap_t wrong_trap = {"WrongRom", 0xe100, 0xe200, {0x01, 0x02, 0x03}, handler, rom_read,
                           rom_store};

class TrapsTest : public testing::Test {
protected:
    void SetUp() override
    {
        traps_shutdown();
        traps_switch_virtual_devices(1);
        log_close_all();
        traps_init();
        std::memset(rom, 0xea, sizeof rom);
        std::memcpy(rom + 0xed24, listen_trap.check, 3);
        std::memcpy(rom + 0xf4a5, load_trap.check, 3);
        debug_lines.clear();
        old_hook = sys_set_debug_hook(capture_debug);
        handler_calls = 0;
        handler_result = 1;
    }
    void TearDown() override
    {
        sys_set_debug_hook(old_hook);
        traps_shutdown();
    }
    sys_debug_hook_t old_hook = nullptr;
};

TEST_F(TrapsTest, SwitchingVirtualDevicesPatchesAndRestoresTheRom)
{
    EXPECT_EQ(traps_add(&listen_trap), 0);
    EXPECT_EQ(traps_add(&load_trap), 0);
    EXPECT_EQ(rom[0xed24], 0x00);
    EXPECT_EQ(rom[0xed25], 0x97);
    EXPECT_EQ(rom[0xf4a5], 0x00);

    traps_switch_virtual_devices(0);
    EXPECT_EQ(rom[0xed24], 0x20);
    EXPECT_EQ(rom[0xf4a5], 0x86);
    traps_switch_virtual_devices(0);
    EXPECT_EQ(rom[0xed24], 0x20);

    traps_switch_virtual_devices(1);
    EXPECT_EQ(rom[0xed24], 0x00);
    rom[0xf4a5] = 0x77;  // marker: the same side of zero must not touch the ROM
    traps_switch_virtual_devices(2);
    EXPECT_EQ(rom[0xf4a5], 0x77);
    EXPECT_TRUE(debug_lines.empty());
    rom[0xf4a5] = 0x00;

    // Off, a new trap is only registered; on again, it is installed with the others.
    traps_switch_virtual_devices(0);
    EXPECT_EQ(traps_remove(&load_trap), 0);
    EXPECT_EQ(rom[0xf4a5], 0x86);
    EXPECT_EQ(traps_add(&load_trap), 0);
    EXPECT_EQ(rom[0xf4a5], 0x86);
    traps_switch_virtual_devices(1);
    EXPECT_EQ(rom[0xf4a5], 0x00);
    EXPECT_EQ(rom[0xed24], 0x00);
    EXPECT_TRUE(debug_lines.empty());
}

TEST_F(TrapsTest, FailuresAreLoggedWithTheTrapsName)
{
    EXPECT_EQ(traps_add(&wrong_trap), 0);  // registered, but the ROM differs
    EXPECT_EQ(rom[0xe100], 0xea);
    traps_switch_virtual_devices(0);       // nothing installed there
    EXPECT_EQ(rom[0xe100], 0xea);
    EXPECT_EQ(traps_remove(&listen_trap), -1);
    const std::vector<std::string> expected = {
        "*** Traps: Error -  Incorrect checkbyte for trap `WrongRom'.  Not installed.\n",
        "*** Traps: Error -  No trap `WrongRom' installed?\n",
        "*** Traps: Error -  Trap `SerialListen' not found.\n",
    };
    EXPECT_EQ(debug_lines, expected);

    // A declined trap runs the ROM's own first instruction: the handler sees the check bytes.
    traps_switch_virtual_devices(1);
    uint32_t pc = 0xe100;
    handler_result = 0;
    EXPECT_EQ(traps_handle_at(&pc), 0x030201);
    EXPECT_EQ(pc, 0xe100u);
}

// A ROM that holds the trap opcode of its own where a trap failed its check bytes is never
// written by the removal; a trap we did install is restored.
TEST_F(TrapsTest, RemovalRestoresOnlyWhereTheTrapWasInstalled)
{
    struct Case {
        const char *what;
        bool remove_by_switch;  // else traps_remove
    };
    const Case cases[] = {{"switch off", true}, {"traps_remove", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        rom[0xe100] = 0x00;  // the ROM's own byte, not ours
        EXPECT_EQ(traps_add(&wrong_trap), 0);
        EXPECT_EQ(traps_add(&listen_trap), 0);
        EXPECT_EQ(rom[0xed24], 0x00);
        if (c.remove_by_switch) {
            traps_switch_virtual_devices(0);
        } else {
            EXPECT_EQ(traps_remove(&wrong_trap), 0);
            EXPECT_EQ(traps_remove(&listen_trap), 0);
        }
        EXPECT_EQ(rom[0xe100], 0x00);
        EXPECT_EQ(rom[0xe101], 0xea);
        EXPECT_EQ(rom[0xed24], 0x20);
        EXPECT_EQ(debug_lines.back(), "*** Traps: Error -  No trap `WrongRom' installed?\n");

        // Installed again after a switch, then removed: restored once more; the other stays.
        if (c.remove_by_switch) {
            traps_switch_virtual_devices(1);
            EXPECT_EQ(rom[0xed24], 0x00);
            traps_switch_virtual_devices(0);
            EXPECT_EQ(rom[0xed24], 0x20);
            EXPECT_EQ(rom[0xe100], 0x00);
        }
        TearDown();
    }
}

TEST_F(TrapsTest, HandlerRunsAtItsAddressAndResumes)
{
    traps_add(&listen_trap);
    traps_add(&load_trap);
    uint32_t pc = 0xed00;
    EXPECT_EQ(traps_handle_at(&pc), -1);
    EXPECT_EQ(handler_calls, 0);

    pc = 0xed24;
    EXPECT_EQ(traps_handle_at(&pc), 0);
    EXPECT_EQ(pc, 0xedabu);
    EXPECT_EQ(handler_calls, 1);

    handler_result = 0;
    pc = 0xf4a5;
    EXPECT_EQ(traps_handle_at(&pc), 0x84c386);
    EXPECT_EQ(pc, 0xf4a5u);

    EXPECT_EQ(traps_remove(&listen_trap), 0);
    EXPECT_EQ(rom[0xed24], 0x20);
    pc = 0xed24;
    EXPECT_EQ(traps_handle_at(&pc), -1);
}

}  // namespace
