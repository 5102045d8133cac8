// CIA1 and CIA2 as the machine wires them: keyboard and joysticks through CIA1, the VIC
// bank, the IEC lines and the userport devices through CIA2, the RESTORE key, the Hummer
// ADC protocol, the parallel cable and the computer's side of the IEC bus.

#include <gtest/gtest.h>

#include <cstring>

#include "framework/alarm.h"
#include "framework/clkguard.h"
#include "framework/interrupt.h"
#include "framework/resources.h"
#include "framework/traps.h"
#include "machine/c64cia.h"
#include "machine/c64dtv.h"
#include "machine/c64dtvmem.h"
#include "machine/c64parallel.h"
#include "machine/hummeradc.h"
#include "machine/iecbus/c64iec.h"
#include "machine/joystick.h"
#include "machine/keyboard.h"
#include "machine/machine.h"
#include "machine/maincpu.h"
#include "video/vicii/vicii.h"
#include "video/vicii/vicii_types.h"

namespace {

class CiaGlue : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        resources_init("C64DTV");
        maincpu_early_init();
        maincpu_init();
        maincpu_alarm_context = alarm_context_new("MainCPU");
        maincpu_clk_guard = clk_guard_new(&maincpu_clk, 0xfff00000);
        maincpu_clk = 1000;
        traps_init();
        ASSERT_EQ(traps_resources_init(), 0);
        ASSERT_EQ(c64dtv_resources_init(), 0);
        ASSERT_EQ(hummeradc_resources_init(), 0);
        machine_setup_context();
        cia1_init(machine_context.cia1);
        cia2_init(machine_context.cia2);
        c64dtv_keyboard_init();
        c64iec_init();
        machine_bus_init();
        hummeradc_init();
        vicii_timing_set(MACHINE_SYNC_PAL, 0);  // the light pen needs the line length
    }

    void SetUp() override
    {
        resources_set_int("hummeradc", 0);
        resources_set_int("HummerUserportJoy", 0);
        resources_set_int("HummerUserportJoyPort", 2);
        std::memset(joystick_value, 0, sizeof(joystick_value));
        keyboard_keyarr_clear();
        ciacore_reset(machine_context.cia1);
        ciacore_reset(machine_context.cia2);
        hummeradc_reset();
        maincpu_clk += 100;
    }

    static void key(int row, int column, int pressed)
    {
        keyboard_set_keyarr(row, column, pressed);
        keyboard_latch_matrix();
    }

    // Selects keyboard rows on $DC00 (0 = selected) with port B as input.
    static uint8_t scan_rows(uint8_t rows)
    {
        cia1_store(0xdc02, 0xff);
        cia1_store(0xdc03, 0x00);
        cia1_store(0xdc00, rows);
        return cia1_read(0xdc01);
    }
};

// A slot left out of a designated initialiser compiles to null and crashes on first use.
TEST_F(CiaGlue, BothChipsHaveTheirIdentityAndEveryRequiredHook)
{
    struct {
        cia_context_t *cia;
        const char *name;
        int kind;
    } chips[] = {{machine_context.cia1, "CIA1", CIA_INT_IRQ}, {machine_context.cia2, "CIA2", CIA_INT_NMI}};
    for (const auto &c : chips) {
        const cia_hooks_t &h = c.cia->hooks;
        EXPECT_STREQ(c.cia->myname, c.name);
        EXPECT_EQ(c.cia->irq_kind, c.kind) << c.name;
        EXPECT_EQ(c.cia->clk_ptr, &maincpu_clk) << c.name;
        EXPECT_EQ(c.cia->rmw_flag, &maincpu_rmw_flag) << c.name;
        const void *required[] = {
            (void *)h.port_a_undump, (void *)h.port_b_undump, (void *)h.port_a_store,
            (void *)h.port_b_store, (void *)h.sdr_shifted_out, (void *)h.port_a_read,
            (void *)h.port_b_read, (void *)h.icr_read_hook, (void *)h.sdr_read_hook,
            (void *)h.set_int_line, (void *)h.restore_int_line, (void *)h.reset_hook,
            (void *)h.pc_pulse, (void *)h.pre_store_hook, (void *)h.pre_read_hook,
            (void *)h.pre_peek_hook,
        };
        for (size_t slot = 0; slot < sizeof(required) / sizeof(required[0]); slot++) {
            EXPECT_NE(required[slot], nullptr) << c.name << " slot " << slot + 1;
        }
    }
}

TEST_F(CiaGlue, KeyboardMatrixThroughCia1)
{
    EXPECT_EQ(scan_rows(0x00), 0xff);  // no key
    struct { int row, column; } keys[] = {{0, 1}, {1, 0}, {7, 7}, {6, 2}, {3, 5}};
    for (auto k : keys) {
        key(k.row, k.column, 1);
        EXPECT_EQ(scan_rows(0xff), 0xff) << "nothing selected";
        EXPECT_EQ(scan_rows((uint8_t)~(1 << k.row)), (uint8_t)~(1 << k.column)) << k.row << "," << k.column;
        EXPECT_EQ(scan_rows((uint8_t)(1 << k.row)), 0xff) << "other rows only";
        // the other way round: columns driven on $DC01, rows read on $DC00
        cia1_store(0xdc02, 0x00);
        cia1_store(0xdc03, 0xff);
        cia1_store(0xdc01, (uint8_t)~(1 << k.column));
        EXPECT_EQ(cia1_read(0xdc00), (uint8_t)~(1 << k.row));
        key(k.row, k.column, 0);
    }
}

TEST_F(CiaGlue, JoysticksAndTheUserportJoystick)
{
    cia1_store(0xdc02, 0x00);
    cia1_store(0xdc03, 0x00);
    joystick_value[2] = 0x10;  // port 2 fire
    EXPECT_EQ(cia1_read(0xdc00), 0xef);
    EXPECT_EQ(cia2_read(0xdd01), 0xff);
    joystick_value[1] = 0x05;  // port 1 up and left
    EXPECT_EQ(cia1_read(0xdc01), 0xfa);

    resources_set_int("HummerUserportJoy", 1);  // port 2 moves to the userport
    EXPECT_EQ(cia1_read(0xdc00), 0xff);
    EXPECT_EQ(cia2_read(0xdd01), 0xef);
    EXPECT_EQ(cia1_read(0xdc01), 0xfa);  // port 1 stays on CIA1

    resources_set_int("HummerUserportJoyPort", 1);
    EXPECT_EQ(cia1_read(0xdc00), 0xef);
    EXPECT_EQ(cia1_read(0xdc01), 0xff);
    EXPECT_EQ(cia2_read(0xdd01), 0xfa);

    resources_set_int("HummerUserportJoyPort", 3);
    int port = 0;
    resources_get_int("HummerUserportJoyPort", &port);
    EXPECT_EQ(port, 2);
}

TEST_F(CiaGlue, UserportSharedByHummerAdcAndJoystick)
{
    int value = 0;
    resources_set_int("HummerUserportJoy", 1);
    resources_set_int("hummeradc", 1);
    resources_get_int("HummerUserportJoy", &value);
    EXPECT_EQ(value, 0);
    resources_set_int("HummerUserportJoy", 1);
    resources_get_int("hummeradc", &value);
    EXPECT_EQ(value, 0);
}

TEST_F(CiaGlue, Dd01IsTheUserportDevicesAndItsMirrorsThePort)
{
    cia2_store(0xdd03, 0xff);
    cia2_store(0xdd01, 0x00);
    EXPECT_EQ(cia2_read(0xdd01), 0xff);
    EXPECT_EQ(cia2_read(0xdd21), 0xff);
    EXPECT_EQ(cia2_read(0xdd11), 0x00);  // not a multiple of $20: the CIA's port B
    EXPECT_EQ(cia2_peek(0xdd01), 0x00);
}

TEST_F(CiaGlue, TodAndSerialRegistersReadFF)
{
    cia1_store(0xdc0c, 0x12);
    for (uint16_t reg = 8; reg <= 12; reg++) {
        EXPECT_EQ(cia1_read((uint16_t)(0xdc00 + reg)), 0xff) << reg;
        EXPECT_EQ(cia2_read((uint16_t)(0xdd00 + reg)), 0xff) << reg;
    }
    EXPECT_EQ(cia1_peek(0xdc0c), 0x12);  // the write reached the chip
}

TEST_F(CiaGlue, VicBankFollowsCia2PortA)
{
    cia2_store(0xdd02, 0x03);
    const struct { uint8_t pa; int bank; } cases[] = {{3, 0}, {0, 3}, {1, 2}, {2, 1}, {3, 0}};
    for (auto c : cases) {
        cia2_store(0xdd00, c.pa);
        EXPECT_EQ(c64dtvmem_state.mem_vbank, c.bank) << int(c.pa);
        EXPECT_EQ(cia2_vbank(), c.bank);
    }
    cia2_store(0xdd00, 0x00);
    ciacore_reset(machine_context.cia2);  // the reset selects bank 0
    EXPECT_EQ(c64dtvmem_state.mem_vbank, 0);
}

// While nobody else is on the lines the computer reads back its own CLK and DATA outputs.
TEST_F(CiaGlue, IecPortAloneReadsBackItsOutputs)
{
    cia2_store(0xdd02, 0x3f);
    const struct { uint8_t pa; uint8_t in; } cases[] = {{0x07, 0xc0}, {0x17, 0x80}, {0x27, 0x40}, {0x3f, 0x00}, {0x0f, 0xc0}};
    for (auto c : cases) {
        cia2_store(0xdd00, c.pa);
        EXPECT_EQ(cia2_read(0xdd00) & 0xc0, c.in) << std::hex << int(c.pa);
    }
    cia2_store(0xdd00, 0x07);
}

// With a participant on the lines (here a line-level device on unit 8 that drives nothing)
// the computer's lines go into the wired AND that both sides read.
TEST_F(CiaGlue, IecLinesFollowCia2PortA)
{
    iecbus_t *bus = c64iec_get_bus();
    iecbus_status_set(IECBUS_STATUS_IECDEVICE, 8, 1);
    cia2_store(0xdd02, 0x3f);
    cia2_store(0xdd00, 0x07);  // ATN, CLK, DATA out all 0: released
    EXPECT_EQ(bus->cpu_bus & 0xd0, 0xd0);
    EXPECT_EQ(cia2_read(0xdd00) & 0xc0, 0xc0);

    cia2_store(0xdd00, 0x17);  // CLK out pulls CLK low
    EXPECT_EQ(bus->cpu_bus & 0xd0, 0x90);
    EXPECT_EQ(bus->cpu_port & 0x40, 0);
    EXPECT_EQ(cia2_read(0xdd00) & 0xc0, 0x80);
    EXPECT_EQ(bus->drv_port & 0x04, 0);  // the drives see CLK low

    cia2_store(0xdd00, 0x2f);  // DATA and ATN out
    EXPECT_EQ(bus->cpu_bus & 0xd0, 0x40);
    EXPECT_EQ(cia2_read(0xdd00) & 0xc0, 0x40);
    EXPECT_EQ(bus->drv_port & 0x81, 0x00);  // ATN asserted, DATA low
    cia2_store(0xdd00, 0x07);
    iecbus_status_set(IECBUS_STATUS_IECDEVICE, 8, 0);
}

// A peek of port A (the monitor, whoever reads the screen's bank) shows the wired lines but
// brings no drive or line-level device up to the clock: their handshakes move on only with
// the CPU's own accesses.
int drive_runs;
void count_drive_runs(CLOCK) { drive_runs++; }

TEST_F(CiaGlue, PeekOfTheIecPortRunsNobody)
{
    static const iecbus_drive_hooks_t counting = {
        .execute = nullptr,
        .execute_all = count_drive_runs,
        .atn_changed = nullptr,
        .is_1581 = nullptr,
    };
    iecbus_set_drive_hooks(&counting);
    iecbus_status_set(IECBUS_STATUS_IECDEVICE, 8, 1);
    cia2_store(0xdd02, 0x3f);
    cia2_store(0xdd00, 0x17);  // CLK out
    drive_runs = 0;
    EXPECT_EQ(cia2_peek(0xdd00), 0x97);
    EXPECT_EQ(drive_runs, 0);
    EXPECT_EQ(cia2_read(0xdd00), 0x97);
    EXPECT_EQ(drive_runs, 1);
    cia2_store(0xdd00, 0x07);
    iecbus_status_set(IECBUS_STATUS_IECDEVICE, 8, 0);
    EXPECT_EQ(cia2_peek(0xdd00) & 0xc0, 0xc0) << "alone again: its own outputs";
    iecbus_set_drive_hooks(nullptr);
}

TEST_F(CiaGlue, DriveAtnAcknowledgeHoldsData)
{
    iecbus_t *bus = c64iec_get_bus();
    iecbus_status_set(IECBUS_STATUS_IECDEVICE, 8, 1);
    cia2_store(0xdd02, 0x3f);
    const struct { uint8_t pa; uint8_t drive; uint8_t data_line; } cases[] = {
        {0x07, 0x12, 0x80},  // ATN released (bus bit 4 set), acknowledge set: DATA released
        {0x07, 0x02, 0x00},  // acknowledge differs: DATA held low
        {0x0f, 0x02, 0x80},  // ATN asserted, acknowledge clear: released
        {0x0f, 0x12, 0x00},
        {0x07, 0x10, 0x00},  // the drive pulls DATA itself
    };
    for (auto c : cases) {
        cia2_store(0xdd00, c.pa);
        c64iec_drive_write(c.drive, 8);
        EXPECT_EQ(bus->drv_bus[8] & 0x80, c.data_line) << std::hex << int(c.pa) << " " << int(c.drive);
        EXPECT_EQ(cia2_read(0xdd00) & 0x80, c.data_line);
    }
    c64iec_drive_write(0x12, 8);
    bus->drv_bus[8] = 0xff;
    c64iec_update_ports();
    iecbus_status_set(IECBUS_STATUS_IECDEVICE, 8, 0);
}

// The light pen input shares keyboard column 4 (PB4).
TEST_F(CiaGlue, LightPenFromColumnFourAndPortB)
{
    cia1_store(0xdc02, 0x00);
    cia1_store(0xdc03, 0x00);
    key(2, 4, 0);
    vicii.light_pen_triggered = 0;
    key(2, 4, 1);  // column 4 no longer idle
    EXPECT_EQ(vicii.light_pen_triggered, 1);
    vicii.light_pen_triggered = 0;
    key(3, 4, 1);  // still not idle: no new edge
    EXPECT_EQ(vicii.light_pen_triggered, 0);

    cia1_store(0xdc02, 0xff);  // row 2 driven low while its column 4 key is down
    cia1_store(0xdc00, 0xfb);
    EXPECT_EQ(vicii.light_pen_triggered, 1);
    vicii.light_pen_triggered = 0;
    cia1_store(0xdc00, 0xbf);  // a row without such a key
    EXPECT_EQ(vicii.light_pen_triggered, 0);

    key(2, 4, 0);
    key(3, 4, 0);
    cia1_store(0xdc00, 0xff);
    cia1_store(0xdc03, 0x10);  // PB4 output high, then low
    cia1_store(0xdc01, 0x10);
    vicii.light_pen_triggered = 0;
    cia1_store(0xdc01, 0x00);
    EXPECT_EQ(vicii.light_pen_triggered, 1);
    vicii.light_pen_triggered = 0;
}

TEST_F(CiaGlue, RestoreKeyRaisesNmi)
{
    ASSERT_EQ(machine_has_restore_key(), 1);
    EXPECT_EQ(maincpu_int_status->global_pending_int & IK_NMI, 0u);
    machine_set_restore_key(1);
    EXPECT_NE(maincpu_int_status->global_pending_int & IK_NMI, 0u);
    EXPECT_EQ(maincpu_int_status->nnmi, 1);
    machine_set_restore_key(0);
    EXPECT_EQ(maincpu_int_status->nnmi, 0);
}

// Clocks the Hummer ADC's protocol through $DD01 and reads the eight result bits.
uint8_t hummer_convert(void)
{
    auto write = [](uint8_t v) { cia2_store(0xdd01, v); };
    write(0x00);
    write(0x06);  // restart, rising clock: state 2
    const int command[3] = {1, 0, 0};  // command 4
    for (int bit : command) {
        write((uint8_t)bit);
        write((uint8_t)(bit | 2));
    }
    for (int i = 0; i < 3; i++) {  // three data bits
        write(0x01);
        write(0x03);
    }
    write(0x00);
    write(0x02);  // state 21
    write(0x00);  // conversion
    write(0x02);  // state 22: the MSB
    uint8_t result = 0;
    for (int i = 0; i < 8; i++) {
        result = (uint8_t)((result << 1) | (cia2_read(0xdd01) & 1));
        write(0x00);
        write(0x02);
    }
    return result;
}

TEST_F(CiaGlue, HummerAdcConvertsTheUserportJoystick)
{
    resources_set_int("hummeradc", 1);
    const struct { uint8_t joy; uint8_t expected; } cases[] = {
        {0x04, 0x00}, {0x08, 0xff}, {0x00, 0x80}, {0x0c, 0x80}, {0x15, 0x00},
    };
    for (auto c : cases) {
        joystick_value[2] = c.joy;
        EXPECT_EQ(hummer_convert(), c.expected) << int(c.joy);
        EXPECT_EQ(hummeradc_protocol_state(), 30);
    }
    // The data bits of command 4 continue in the shift byte after the command bits 100:
    // ((4 | 1) * 2 | 1) * 2 | 1.
    uint8_t state[6];
    hummeradc_get_state(state);
    EXPECT_EQ(state[1], 0x17);
    EXPECT_EQ(state[5], 0x02);  // last lines
}

TEST_F(CiaGlue, HummerAdcUpDownOnRowZeroAndIdleWhenOff)
{
    resources_set_int("hummeradc", 1);
    joystick_value[2] = 0x02;  // down
    EXPECT_EQ(scan_rows(0xfe), 0xfd);
    EXPECT_EQ(scan_rows(0xfd), 0xff);  // only row 0
    resources_set_int("hummeradc", 0);
    EXPECT_EQ(scan_rows(0xfe), 0xff);
    // Without the converter on, $DD01 writes do not reach it.
    cia2_store(0xdd01, 0x06);
    EXPECT_EQ(hummeradc_protocol_state(), 0);
}

TEST_F(CiaGlue, ParallelCableHandshakePulsesFlag)
{
    cia2_read(0xdd0d);  // acknowledge
    cia2_store(0xdd03, 0x00);
    parallel_cable_cpu_write(0x5a);
    EXPECT_EQ(parallel_cable_value(), 0x5a);  // no drive with a cable takes part
    parallel_cable_drive_write(0x00, 2, 0);   // handshake 2: FLAG only
    EXPECT_EQ(cia2_read(0xdd0d) & 0x10, 0x10);
    EXPECT_EQ(cia2_read(0xdd0d) & 0x10, 0x00);
    parallel_cable_drive_read(1);
    EXPECT_EQ(cia2_read(0xdd0d) & 0x10, 0x10);
    machine_printer_userport_busy(1);
    EXPECT_EQ(cia2_read(0xdd0d) & 0x10, 0x10);
    machine_printer_userport_busy(0);
    EXPECT_EQ(cia2_read(0xdd0d) & 0x10, 0x00);
    EXPECT_EQ(cia2_read(0xdd01 + 0x10), 0x5a);  // port B reads the cable
    parallel_cable_cpu_write(0xff);
}

} // namespace
