// The IEC bus module with the machine's computer side and a fake drive family plugged in
// that records what the bus asks of it: which handler pair the participants choose (seen by
// whom a write and a read bring up to the clock, and by what the computer reads), the ATN
// edges a drive is given, and its ATN acknowledge on DATA.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drive/iec/iecbus.h"
#include "machine/iecbus/c64iec.h"

namespace {

std::vector<std::string> calls;
bool unit_is_1581[16];

void fake_execute(unsigned int unit, CLOCK clk) { calls.push_back("run " + std::to_string(unit) + " " + std::to_string(clk)); }
void fake_execute_all(CLOCK clk) { calls.push_back("run all " + std::to_string(clk)); }
void fake_atn(unsigned int unit, int atn_low) { calls.push_back("atn " + std::to_string(unit) + (atn_low ? " low" : " high")); }
int fake_is_1581(unsigned int unit) { return unit_is_1581[unit & 15] ? 1 : 0; }

const iecbus_drive_hooks_t fake_drives = {
    .execute = fake_execute,
    .execute_all = fake_execute_all,
    .atn_changed = fake_atn,
    .is_1581 = fake_is_1581,
};

// NOT CIA2 port A as the computer writes it: 1 releases a line.
constexpr uint8_t all_released = 0x38;
constexpr uint8_t atn_pulled = 0x30;
constexpr uint8_t clk_pulled = 0x28;

class IecBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        iecbus_init();
        c64iec_init();
        iecbus_set_drive_hooks(&fake_drives);
        iecbus_status_set(IECBUS_STATUS_TRUEDRIVE, 0, 0);
        iecbus_status_set(IECBUS_STATUS_VIRTUALDEVICES, 0, 0);
        for (unsigned int unit = 0; unit < 16; unit++) {
            iecbus_status_set(IECBUS_STATUS_DRIVETYPE, unit, 0);
            iecbus_status_set(IECBUS_STATUS_IECDEVICE, unit, 0);
            unit_is_1581[unit] = false;
        }
        iecbus_cpu_write(all_released, 1);
        calls.clear();
    }

    void TearDown() override
    {
        iecbus_set_drive_hooks(nullptr);
        iecbus_set_machine_hooks(nullptr);
    }
};

} // namespace

// Units 4-11 choose the pair: nobody, unit 8 or unit 9 alone as a true drive, or anything
// else (the general pair runs every drive, and the line-level devices, on every access).
TEST_F(IecBus, ParticipantsChooseTheHandlerPair)
{
    struct change { unsigned int kind, unit; };
    const struct {
        const char *what;
        std::vector<change> on;
        std::vector<std::string> write, read;
    } cases[] = {
        {"nobody", {}, {}, {}},
        {"virtual devices only", {{IECBUS_STATUS_VIRTUALDEVICES, 0}}, {}, {}},
        {"a drive type without true drive emulation", {{IECBUS_STATUS_DRIVETYPE, 8}}, {}, {}},
        {"true drive 8", {{IECBUS_STATUS_TRUEDRIVE, 0}, {IECBUS_STATUS_DRIVETYPE, 8}}, {"run 8 50"}, {"run all 60"}},
        {"true drive 9", {{IECBUS_STATUS_TRUEDRIVE, 0}, {IECBUS_STATUS_DRIVETYPE, 9}}, {"run 9 50"}, {"run all 60"}},
        {"true drives 8 and 9", {{IECBUS_STATUS_TRUEDRIVE, 0}, {IECBUS_STATUS_DRIVETYPE, 8}, {IECBUS_STATUS_DRIVETYPE, 9}},
         {"run all 50"}, {"run all 60"}},
        {"drive 8 and a device on unit 4",
         {{IECBUS_STATUS_TRUEDRIVE, 0}, {IECBUS_STATUS_DRIVETYPE, 8}, {IECBUS_STATUS_IECDEVICE, 4}},
         {"run all 50"}, {"run all 60"}},
        {"a device on unit 8", {{IECBUS_STATUS_IECDEVICE, 8}}, {"run all 50"}, {"run all 60"}},
        {"a device on unit 12 is off the wired lines", {{IECBUS_STATUS_IECDEVICE, 12}}, {}, {}},
    };
    for (const auto &c : cases) {
        SetUp();
        for (const change &ch : c.on) {
            iecbus_status_set(ch.kind, ch.unit, 1);
        }
        calls.clear();
        iecbus_cpu_write(clk_pulled, 50);
        EXPECT_EQ(calls, c.write) << c.what;
        calls.clear();
        const uint8_t lines = iecbus_cpu_read(60);
        EXPECT_EQ(calls, c.read) << c.what;
        EXPECT_EQ(lines & 0x40, 0) << c.what << ": the computer sees its own CLK pulled";
        EXPECT_EQ(lines & 0x80, 0x80) << c.what;
    }
}

// A drive gets each ATN change once; its ATN acknowledge holds DATA in the same write. A
// line-level device on the drive's unit takes the unit off the drive: no edges reach it.
TEST_F(IecBus, AtnEdgesAndAcknowledge)
{
    iecbus_t *bus = iecbus_get();
    iecbus_status_set(IECBUS_STATUS_TRUEDRIVE, 0, 1);
    iecbus_status_set(IECBUS_STATUS_DRIVETYPE, 8, 1);
    bus->drv_data[8] = 0x1a;  // DATA and CLK released, the acknowledge output 0 (bit 4 set)
    calls.clear();

    iecbus_cpu_write(atn_pulled, 100);
    iecbus_cpu_write(atn_pulled, 110);
    iecbus_cpu_write(all_released, 120);
    EXPECT_EQ(calls, std::vector<std::string>({"run 8 100", "atn 8 low", "run 8 110", "run 8 120", "atn 8 high"}));

    const struct { bool is_1581; uint8_t out; uint8_t written; bool data_low; } acks[] = {
        {false, 0x1a, atn_pulled, true},     // acknowledge and ATN disagree
        {false, 0x0a, atn_pulled, false},
        {false, 0x1a, all_released, false},
        {false, 0x0a, all_released, true},
        {false, 0x18, all_released, true},   // the drive pulls DATA itself
        {true, 0x0a, atn_pulled, true},      // a 1581 holds DATA while both are low
        {true, 0x1a, atn_pulled, false},
        {true, 0x0a, all_released, false},
    };
    for (auto a : acks) {
        unit_is_1581[8] = a.is_1581;
        bus->drv_data[8] = a.out;
        iecbus_cpu_write(a.written, 200);
        EXPECT_EQ((iecbus_cpu_read(201) & 0x80) == 0, a.data_low)
            << (a.is_1581 ? "1581 " : "1541 ") << std::hex << int(a.out) << " " << int(a.written);
    }

    iecbus_status_set(IECBUS_STATUS_IECDEVICE, 8, 1);
    iecbus_cpu_write(all_released, 300);
    calls.clear();
    iecbus_cpu_write(atn_pulled, 310);
    EXPECT_EQ(calls, std::vector<std::string>({"run all 310"}));
}

// A snapshot's port A sets the ATN level the drives are taken to have seen: the next write
// of the same level is no edge.
TEST_F(IecBus, UndumpSetsTheAtnTheDrivesKnow)
{
    iecbus_status_set(IECBUS_STATUS_TRUEDRIVE, 0, 1);
    iecbus_status_set(IECBUS_STATUS_DRIVETYPE, 9, 1);
    calls.clear();
    iecbus_cpu_undump(atn_pulled);
    EXPECT_EQ(iecbus_get()->cpu_bus & 0x10, 0);
    iecbus_cpu_write(atn_pulled, 400);
    EXPECT_EQ(calls, std::vector<std::string>({"run 9 400"}));
}

// While nobody is on the lines the bus only echoes the computer; a participant arriving then
// finds the computer's lines as they are.
TEST_F(IecBus, NewcomerFindsTheComputersLines)
{
    iecbus_cpu_write(atn_pulled, 500);
    EXPECT_EQ(iecbus_get()->drv_port & 0x80, 0x80) << "nobody listens yet";
    iecbus_status_set(IECBUS_STATUS_IECDEVICE, 8, 1);
    EXPECT_EQ(iecbus_drive_port_read() & 0x80, 0) << "ATN is seen asserted at once";
    EXPECT_EQ(iecbus_unit_write(8, 0x40), 1);
    EXPECT_EQ(iecbus_cpu_read(510) & 0x80, 0) << "the device's DATA is on the wired line";
    EXPECT_EQ(iecbus_unit_write(16, 0x00), 0);
}
