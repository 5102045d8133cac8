// The drive CIAs on a unit without the machine: the 1581's IEC lines with its ATN
// acknowledge and what port B reads back, its port A (side select, LED with its on-time,
// unit number, disk-change sensor), the IRQ from an ATN edge; the 1571's parallel cable
// through the machine's hooks.
#include <gtest/gtest.h>

#include <vector>

#include "drive/drive.h"
#include "drive/drivecia1571.h"
#include "drive/drivecia1581.h"
#include "drive/drivecpu.h"
#include "drive/driveexp.h"
#include "drive/iec/iecbus.h"
#include "drive/wd1770.h"
#include "framework/interrupt.h"
#include "chips/ciacore.h"
#include "media/diskimage/diskimage.h"
#include "support/drivetest.h"

namespace {

// The wired AND of the computer's and the drives' lines, as the machine computes it.
void update_ports(void)
{
    iecbus_t *bus = iecbus_get();
    bus->cpu_port = bus->cpu_bus;
    for (unsigned int u = 4; u < 12; u++) {
        bus->cpu_port &= bus->drv_bus[u];
    }
    bus->drv_port = static_cast<uint8_t>(((bus->cpu_port >> 7) & 0x01) | ((bus->cpu_port >> 4) & 0x04)
                                         | ((bus->cpu_bus << 3) & 0x80));
}

void cpu_undump(uint8_t value)
{
    (void)value;
}

const iecbus_machine_hooks_t bus_machine = {
    .cpu_undump = cpu_undump,
    .update_ports = update_ports,
};

struct cable_call {
    int data, handshake;
    unsigned int unit;
};
std::vector<cable_call> cable_calls;
int cable_reads_with_handshake = 0;

void cable_write(uint8_t data, int handshake, unsigned int unit)
{
    cable_calls.push_back({ data, handshake, unit });
}

uint8_t cable_read(int handshake)
{
    cable_reads_with_handshake += handshake != 0;
    return 0xa5;
}

const driveexp_cable_hooks_t cable_machine = {
    .drive_write = cable_write,
    .drive_read = cable_read,
};

class DriveCiaTest : public ::testing::Test {
protected:
    drive_context_t *drv = nullptr;
    disk_image_t disk{};

    void SetUp() override
    {
        drv = drivetest_setup();
        if (drv->cia1581 == nullptr) {
            cia1571_setup_context(drv);
            cia1581_setup_context(drv);
            cia1571_init(drv);
            cia1581_init(drv);
        }
        iecbus_init();
        iecbus_set_machine_hooks(&bus_machine);
        driveexp_set_cable_hooks(&cable_machine);
        cable_calls.clear();
        cable_reads_with_handshake = 0;
        *drv->clock = 10;  // the chips' stores look one cycle back
        drv->drive->type = DRIVE_TYPE_1581;
        drv->drive->read_only = 0;
        drv->drive->parallel_cable = 0;
        drv->drive->led_status = 0;
        drv->drive->led_active_ticks = 0;
        drv->drive->led_change_clock = 0;
        ciacore_reset(drv->cia1571);
        ciacore_reset(drv->cia1581);
        wd1770_reset(drv);
        disk.type = DISK_IMAGE_TYPE_D81;
    }

    void TearDown() override
    {
        wd1770_detach_image(&disk, 8);
        iecbus_set_machine_hooks(nullptr);
        driveexp_set_cable_hooks(nullptr);
    }

    void store81(int reg, uint8_t v) { cia1581_store(drv, static_cast<uint16_t>(0x4000 + reg), v); }
    uint8_t read81(int reg) { return cia1581_read(drv, static_cast<uint16_t>(0x4000 + reg)); }
    void store71(int reg, uint8_t v) { cia1571_store(drv, static_cast<uint16_t>(0x4000 + reg), v); }
    uint8_t read71(int reg) { return cia1571_read(drv, static_cast<uint16_t>(0x4000 + reg)); }
};

TEST_F(DriveCiaTest, The1581DrivesTheIecLinesWithItsAcknowledge)
{
    iecbus_t *bus = iecbus_get();
    store81(CIA_DDRB, 0x3a);  // DATA out, CLK out, ATN acknowledge, fast-serial direction
    struct Case {
        const char *name;
        uint8_t pb;
        bool atn_low;
        uint8_t drv_bus;  // bit 6 CLK, bit 7 DATA, 1 released
        uint8_t pb_read;
    } cases[] = {
        { "nothing pulled", 0x00, false, 0xc0, 0x40 },
        { "DATA out", 0x02, false, 0x40, 0x43 },
        { "CLK out", 0x08, false, 0x80, 0x4c },
        { "acknowledge with ATN high", 0x10, false, 0xc0, 0x50 },
        { "acknowledge with ATN low", 0x10, true, 0x40, 0xd1 },
        { "ATN low without acknowledge", 0x00, true, 0xc0, 0xc0 },
        { "all and ATN low", 0x1a, true, 0x00, 0xdf },
    };
    for (const Case &c : cases) {
        bus->cpu_bus = c.atn_low ? 0xef : 0xff;
        store81(CIA_PRB, static_cast<uint8_t>(c.pb ^ 0x20));  // a change of the port every time
        store81(CIA_PRB, c.pb);
        EXPECT_EQ(bus->drv_data[8], static_cast<uint8_t>(~c.pb & 0x3a)) << c.name;  // inputs read released
        EXPECT_EQ(bus->drv_bus[8], c.drv_bus) << c.name;
        EXPECT_EQ(read81(CIA_PRB), c.pb_read) << c.name;
    }
    EXPECT_EQ(bus->drv_bus[9], 0xff);  // other units' lines stay released

    drv->drive->read_only = 1;  // write protection reads as bit 6 low
    EXPECT_EQ(read81(CIA_PRB) & 0x40, 0);
}

TEST_F(DriveCiaTest, The1581PortASelectsTheSideAndLightsTheLed)
{
    EXPECT_EQ(drv->drive->led_status, 1);  // the reset lights it
    *drv->clock = 100;
    store81(CIA_DDRA, 0x41);               // bits 0 and 6 now drive low
    EXPECT_EQ(drv->drive->led_status, 0);
    EXPECT_EQ(drv->drive->led_active_ticks, 100u);  // lit since clock 0
    *drv->clock = 1000;
    store81(CIA_PRA, 0x01);
    EXPECT_EQ(wd1770_get(0)->side, 1);
    EXPECT_EQ(drv->drive->led_status, 0);
    EXPECT_EQ(drv->drive->led_active_ticks, 100u);
    *drv->clock = 1200;
    store81(CIA_PRA, 0x40);
    EXPECT_EQ(wd1770_get(0)->side, 0);
    EXPECT_EQ(drv->drive->led_status, 1);
    *drv->clock = 1500;
    store81(CIA_PRA, 0x00);
    EXPECT_EQ(drv->drive->led_active_ticks, 400u);
    EXPECT_EQ(drv->drive->led_change_clock, 1500u);
}

TEST_F(DriveCiaTest, The1581PortAReadsTheUnitAndTheDiskChangeSensor)
{
    store81(CIA_DDRA, 0x41);
    store81(CIA_PRA, 0x41);
    EXPECT_EQ(read81(CIA_PRA), 0x41);  // no disk
    *drv->clock = 100;
    ASSERT_EQ(wd1770_attach_image(&disk, 8), 0);
    *drv->clock = 100 + 1799999;
    EXPECT_EQ(read81(CIA_PRA), 0x41);
    *drv->clock = 100 + 1800000;
    EXPECT_EQ(read81(CIA_PRA), 0xc1);
    store81(CIA_DDRA, 0xc1);  // an output bit hides the input
    store81(CIA_PRA, 0x01);
    EXPECT_EQ(read81(CIA_PRA), 0x01);
}

TEST_F(DriveCiaTest, AnAtnEdgeInterruptsTheDriveCpu)
{
    interrupt_status_t *ints = drv->cpu->int_status;
    const int before = ints->nirq;
    cia1581_atn_falling(drv);  // masked: the flag only
    EXPECT_EQ(ints->nirq, before);
    EXPECT_EQ(read81(CIA_ICR) & CIA_IM_FLG, CIA_IM_FLG);
    store81(CIA_ICR, 0x80 | CIA_IM_FLG);
    cia1581_atn_falling(drv);
    EXPECT_EQ(ints->nirq, before + 1);
    EXPECT_TRUE(ints->global_pending_int & IK_IRQ);
    read81(CIA_ICR);
    EXPECT_EQ(ints->nirq, before);
}

TEST_F(DriveCiaTest, The1571PortBIsTheParallelCable)
{
    drv->drive->type = DRIVE_TYPE_1571;
    // Without a cable nothing reaches the machine and the inputs read high.
    store71(CIA_DDRB, 0x00);
    store71(CIA_PRB, 0x12);
    EXPECT_EQ(read71(CIA_PRB), 0xff);
    EXPECT_TRUE(cable_calls.empty());
    EXPECT_EQ(cable_reads_with_handshake, 0);

    drv->drive->parallel_cable = 1;
    EXPECT_EQ(read71(CIA_PRB), 0xa5);
    EXPECT_EQ(cable_reads_with_handshake, 1);
    cable_calls.clear();
    store71(CIA_DDRB, 0xff);
    store71(CIA_PRB, 0x5a);
    bool byte = false, strobe = false;
    for (const cable_call &c : cable_calls) {
        byte |= c.data == 0x5a && c.handshake == 0 && c.unit == 0;
        strobe |= c.handshake == 2 && c.unit == 0;
    }
    EXPECT_TRUE(byte);
    EXPECT_TRUE(strobe);
    store71(CIA_DDRB, 0xf0);  // half out, half in
    EXPECT_EQ(read71(CIA_PRB), 0x55);
    // Port A is plain.
    store71(CIA_DDRA, 0x0f);
    store71(CIA_PRA, 0x03);
    EXPECT_EQ(read71(CIA_PRA), 0xf3);
}

} // namespace
