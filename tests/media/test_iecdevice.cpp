// The line-level IEC devices against a line driver of the test that plays the computer on
// the real IEC bus: it sets the computer's ATN, CLK and DATA as CIA2 port A would, reads
// the wired lines back once per cycle (each read brings the devices up to that cycle), and
// performs the KERNAL's handshakes. A device of the test on unit 8 records what reaches it
// through the serial bus operations. Waits are in cycles at the PAL rate (0.985248 per us).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drive/iec/iecbus.h"
#include "framework/resources.h"
#include "machine/iecbus/c64iec.h"
#include "media/serial/fsdrive.h"
#include "media/serial/iecdevice.h"
#include "media/serial/serial.h"
#include "media/vdrive/vdrive.h"

namespace {

// The device on unit 8: every call in order, the bytes it hands out per channel.
std::vector<std::string> calls;
std::vector<uint8_t> to_read;
int put_status;

int dev_get(vdrive_t *, uint8_t *data, unsigned int channel)
{
    calls.push_back("get " + std::to_string(channel));
    *data = to_read.empty() ? 0 : to_read.front();
    if (!to_read.empty()) {
        to_read.erase(to_read.begin());
    }
    return to_read.empty() ? SERIAL_ST_EOF : 0;  // the last byte comes with end of file
}
int dev_put(vdrive_t *, uint8_t data, unsigned int channel)
{
    calls.push_back("put " + std::to_string(channel) + " " + std::string(1, static_cast<char>(data)));
    return put_status;
}
int dev_open(vdrive_t *, const uint8_t *name, unsigned int length, unsigned int channel, void *)
{
    calls.push_back("open " + std::to_string(channel) + " "
                    + (name != nullptr ? std::string(reinterpret_cast<const char *>(name), length) : "(none)"));
    return 0;
}
int dev_close(vdrive_t *, unsigned int channel)
{
    calls.push_back("close " + std::to_string(channel));
    return 0;
}

const iec_device_bus_hooks_t lines = {
    .unit_write = iecbus_unit_write,
    .drive_port_read = iecbus_drive_port_read,
    .status_set = iecbus_status_set,
    .main_clk_guard = nullptr,
};

constexpr uint8_t line_clk = 0x40;   // as the computer reads its port
constexpr uint8_t line_data = 0x80;

// The computer's side of the bus, one cycle at a time.
struct Host {
    CLOCK clk = 1000;
    bool atn_low = false, clk_low = false, data_low = false;

    void drive(void)
    {
        const uint8_t released = static_cast<uint8_t>((atn_low ? 0 : 0x08) | (clk_low ? 0 : 0x10) | (data_low ? 0 : 0x20));
        iecbus_cpu_write(released, clk);
    }
    void atn(bool low) { atn_low = low; drive(); }
    void clock_line(bool low) { clk_low = low; drive(); }
    void data(bool low) { data_low = low; drive(); }

    uint8_t step(void)
    {
        clk++;
        return iecbus_cpu_read(clk);
    }
    void hold(int cycles)
    {
        for (int i = 0; i < cycles; i++) {
            step();
        }
    }
    // Steps until the line is at the level; false after limit cycles.
    bool wait(uint8_t line, bool high, int limit)
    {
        for (int i = 0; i < limit; i++) {
            if (((step() & line) != 0) == high) {
                return true;
            }
        }
        return false;
    }

    // The computer as talker. The bits go out with CLK pulled and then released; the
    // result is whether the listener acknowledged within 1 ms. With eoi the computer waits
    // for the listener's end-or-identify pulse (its start and length kept) before the bits.
    bool send_byte(uint8_t b, bool eoi = false, CLOCK *eoi_start = nullptr, CLOCK *eoi_length = nullptr)
    {
        clock_line(false);  // ready to send
        const CLOCK ready = clk;
        if (!wait(line_data, true, 2000)) {
            return false;
        }
        if (eoi) {
            if (!wait(line_data, false, 400)) {
                return false;
            }
            const CLOCK pulled = clk;
            if (!wait(line_data, true, 400)) {
                return false;
            }
            if (eoi_start != nullptr) {
                *eoi_start = pulled - ready;  // the listener is ready as CLK is released
                *eoi_length = clk - pulled;
            }
        }
        for (int bit = 0; bit < 8; bit++) {
            clock_line(true);
            data(((b >> bit) & 1) == 0);
            hold(20);
            clock_line(false);  // the bit is valid
            hold(20);
        }
        clock_line(true);
        data(false);
        return wait(line_data, false, 1000);
    }

    // An ATN phase with its bytes: whether every byte was acknowledged.
    bool under_atn(const std::vector<uint8_t> &bytes)
    {
        atn_low = true;
        clk_low = true;
        data_low = false;
        drive();
        hold(1000);
        bool acked = true;
        for (uint8_t b : bytes) {
            acked = send_byte(b) && acked;
        }
        return acked;
    }

    void release_all(void)
    {
        atn_low = clk_low = data_low = false;
        drive();
        hold(100);
    }

    // After TALK: the computer becomes the listener and waits for the unit to take CLK.
    bool turnaround(void)
    {
        data(true);
        atn(false);
        clock_line(false);
        return wait(line_clk, false, 2000);
    }

    // The computer as listener; every CLK change of the byte goes into edges (clock, level),
    // the cycles from its readiness to the talker's first CLK pull into answer.
    // acknowledge = false leaves the byte unacknowledged.
    bool receive_byte(uint8_t &b, bool &eoi, std::vector<std::pair<CLOCK, bool>> *edges = nullptr,
                      bool acknowledge = true, CLOCK *answer = nullptr)
    {
        if (!wait(line_clk, true, 5000)) {
            return false;  // the talker is never ready
        }
        data(false);  // ready for data
        const CLOCK ready = clk;
        eoi = !wait(line_clk, false, 250);
        if (answer != nullptr) {
            *answer = clk - ready;
        }
        if (eoi) {
            data(true);  // acknowledge the end-or-identify
            hold(60);
            data(false);
            if (!wait(line_clk, false, 1000)) {
                return false;
            }
        }
        if (edges != nullptr) {
            edges->push_back({clk, false});
        }
        b = 0;
        for (int bit = 0; bit < 8; bit++) {
            if (!wait(line_clk, true, 200)) {
                return false;
            }
            if (edges != nullptr) {
                edges->push_back({clk, true});
            }
            if (iecbus_cpu_read(clk) & line_data) {
                b = static_cast<uint8_t>(b | (1 << bit));
            }
            if (!wait(line_clk, false, 200)) {
                return false;
            }
            if (edges != nullptr) {
                edges->push_back({clk, false});
            }
        }
        if (acknowledge) {
            data(true);
        }
        return true;
    }
};

class IecDevice : public ::testing::Test {
protected:
    Host host;

    static void SetUpTestSuite()
    {
        static bool registered = false;
        if (!registered) {
            registered = true;
            resources_init("C64DTV");
            ASSERT_EQ(iec_device_resources_init(), 0);
            ASSERT_EQ(resources_set_defaults(), 0);
        }
    }

    void SetUp() override
    {
        fsdrive_init();
        serial_device_table_init();
        iecbus_init();
        c64iec_init();
        iec_device_set_bus_hooks(&lines);
        iec_device_set_clock_rate(985248);
        iec_device_init();
        ASSERT_EQ(serial_device_attach(8, "test", dev_get, dev_put, dev_open, dev_close, nullptr, nullptr), 0);
        ASSERT_EQ(resources_set_int("IECDevice8", 1), 0);
        calls.clear();
        to_read.clear();
        put_status = 0;
        host.release_all();
    }

    void TearDown() override
    {
        resources_set_int("IECDevice8", 0);
        resources_set_int("IECDevice4", 0);
        serial_shutdown();
        iec_device_set_bus_hooks(nullptr);
        iecbus_set_machine_hooks(nullptr);
    }

    // OPEN: LISTEN 8, $Fx, the name (its last byte with EOI), UNLISTEN.
    void open(unsigned int channel, const std::string &name)
    {
        ASSERT_TRUE(host.under_atn({0x28, static_cast<uint8_t>(0xf0 | channel)}));
        host.atn(false);
        for (size_t i = 0; i < name.size(); i++) {
            ASSERT_TRUE(host.send_byte(static_cast<uint8_t>(name[i]), i + 1 == name.size())) << i;
        }
        ASSERT_TRUE(host.under_atn({0x3f}));
        host.release_all();
    }
};

} // namespace

TEST_F(IecDevice, ListenSecondaryNameUnlistenReachTheBusOperations)
{
    ASSERT_TRUE(host.under_atn({0x28, 0xf2}));
    host.atn(false);
    for (char c : std::string("FIL")) {
        EXPECT_TRUE(host.send_byte(static_cast<uint8_t>(c)));
    }
    CLOCK eoi_after = 0, eoi_length = 0;
    EXPECT_TRUE(host.send_byte('E', true, &eoi_after, &eoi_length));
    EXPECT_TRUE(calls.empty()) << "the name is collected until UNLISTEN";

    ASSERT_TRUE(host.under_atn({0x3f}));
    host.release_all();
    // The open of 0xF2 put channel 2 into collecting; the UNLISTEN, which gets 0xF2 as the
    // secondary before it, opens it with the name written as listener bytes.
    EXPECT_EQ(calls, std::vector<std::string>({"open 2 FILE"}));
    // The listener's end-or-identify pulse: 200 us after it was ready, 60 us long.
    EXPECT_EQ(eoi_after, 197u);
    EXPECT_EQ(eoi_length, 59u);
}

// Asserting ATN pulls DATA at the write that asserts it; the unit then waits 100 us, 99
// cycles, before it looks at CLK, and with CLK pulled waits for the talker to release it.
// The clock guard's pull-back keeps the wait.
TEST_F(IecDevice, AtnWaitIsCountedInCycles)
{
    for (CLOCK overflow : {0u, 500u}) {
        host.release_all();
        host.atn_low = host.clk_low = true;
        host.drive();
        CLOCK asserted = host.clk;
        EXPECT_EQ(host.step() & line_data, 0) << "DATA is pulled when ATN is seen";
        if (overflow != 0) {
            iec_device_clk_overflow(overflow, nullptr);
            host.clk -= overflow;
            asserted -= overflow;
        }
        host.hold(static_cast<int>(asserted + 98 - host.clk));
        EXPECT_EQ(iec_device_get(8)->state, 0) << "98 cycles after ATN, overflow " << overflow;
        host.step();
        EXPECT_EQ(iec_device_get(8)->state, 2) << "99 cycles after ATN: waiting for CLK's release";
        host.clock_line(false);
        EXPECT_NE(host.step() & line_data, 0) << "CLK released: the unit is ready for the byte";
    }
}

// A computer that stays off its port while it holds ATN and CLK (as a KERNAL does for the
// 1 ms it gives the devices) and then releases CLK at once finds the unit ready for the
// byte: the unit saw ATN and CLK at the write that pulled them.
TEST_F(IecDevice, CommandByteAfterTheComputerStayedOffThePort)
{
    for (int away : {150, 1000}) {
        host.release_all();
        host.atn_low = host.clk_low = true;
        host.drive();
        host.clk += static_cast<CLOCK>(away);  // no access to the port meanwhile
        host.clock_line(false);
        EXPECT_NE(host.step() & line_data, 0) << away << " cycles away";
        EXPECT_TRUE(host.send_byte(0x28)) << away;  // the bits and the acknowledge follow
        host.release_all();
    }
}

// TALK 8, $60: the unit answers the listener's readiness after 80 us; each bit takes
// 120 us, 60 with CLK pulled and the bit on DATA, 60 with CLK released; the last byte waits
// for the listener's end-or-identify acknowledgement, and once that byte is acknowledged
// the unit lets go of the lines and stops talking.
TEST_F(IecDevice, TalkerBitTimingAndEndOrIdentify)
{
    to_read = {'A', 0x5c};
    ASSERT_TRUE(host.under_atn({0x48, 0x60}));
    ASSERT_TRUE(host.turnaround());

    uint8_t b = 0;
    bool eoi = true;
    std::vector<std::pair<CLOCK, bool>> edges;
    CLOCK answer = 0;
    ASSERT_TRUE(host.receive_byte(b, eoi, &edges, true, &answer));
    EXPECT_EQ(b, 'A');
    EXPECT_FALSE(eoi);
    EXPECT_EQ(answer, 79u);
    ASSERT_EQ(edges.size(), 17u);
    for (size_t i = 1; i < edges.size(); i++) {
        EXPECT_EQ(edges[i].first - edges[i - 1].first, 59u) << "edge " << i;
    }

    ASSERT_TRUE(host.receive_byte(b, eoi));
    EXPECT_EQ(b, 0x5c);
    EXPECT_TRUE(eoi) << "the talker held back the last byte until the listener's pulse";

    host.hold(10);
    EXPECT_TRUE(host.wait(line_clk, false, 3000) == false) << "the unit no longer talks";
    EXPECT_EQ(calls, std::vector<std::string>({"get 0", "get 0"}));
}

// A listener that releases DATA and looks at the lines again only some 70 cycles later (a
// bad line held its CPU) still finds DATA released, though the byte's first bit is a 0,
// and then reads the byte whole.
TEST_F(IecDevice, LateListenerFindsDataReleased)
{
    to_read = {0x00, 0xfe};
    ASSERT_TRUE(host.under_atn({0x48, 0x60}));
    ASSERT_TRUE(host.turnaround());
    for (uint8_t expected : {0x00, 0xfe}) {
        ASSERT_TRUE(host.wait(line_clk, true, 3000));  // the talker is ready to send
        host.data(false);
        host.clk += 70;
        EXPECT_NE(host.step() & line_data, 0) << "DATA released when the listener looks";
        uint8_t b = 0xaa;
        bool eoi = false;
        ASSERT_TRUE(host.receive_byte(b, eoi));
        EXPECT_EQ(b, expected);
    }
}

// A listener that never acknowledges: after 1 ms the unit lets go of both lines for 100 us,
// pulls CLK and waits for DATA; the byte is given up and the next one follows.
TEST_F(IecDevice, UnacknowledgedByteIsGivenUpAfterOneMillisecond)
{
    to_read = {'X', 'Y', 'Z'};
    ASSERT_TRUE(host.under_atn({0x48, 0x60}));
    ASSERT_TRUE(host.turnaround());
    uint8_t b = 0;
    bool eoi = false;
    ASSERT_TRUE(host.receive_byte(b, eoi, nullptr, false));
    EXPECT_EQ(b, 'X');

    // After the last bit the talker holds CLK for the acknowledge.
    const CLOCK held = host.clk;
    ASSERT_TRUE(host.wait(line_clk, true, 2000));
    EXPECT_EQ(host.clk - held, 985u);
    const CLOCK released = host.clk;
    ASSERT_TRUE(host.wait(line_clk, false, 500));
    EXPECT_EQ(host.clk - released, 99u);

    host.data(true);
    ASSERT_TRUE(host.receive_byte(b, eoi));
    EXPECT_EQ(b, 'Y');
    EXPECT_EQ(calls, std::vector<std::string>({"get 0", "get 0"}));
}

// Under ATN every unit acknowledges UNLISTEN, UNTALK and its own LISTEN and TALK; at the
// first byte for another unit it stops acknowledging until the next ATN.
TEST_F(IecDevice, AddressedBytesAreAcknowledged)
{
    const struct { uint8_t primary; bool acked; } cases[] = {
        {0x29, false}, {0x28, true}, {0x3f, true}, {0x49, false}, {0x48, true}, {0x5f, true}, {0x2a, false},
    };
    for (auto c : cases) {
        EXPECT_EQ(host.under_atn({c.primary}), c.acked) << std::hex << int(c.primary);
        host.release_all();
    }
    // A LISTEN for unit 9 leaves the rest of its phase unacknowledged too.
    EXPECT_FALSE(host.under_atn({0x29, 0x3f}));
    host.release_all();
}

// A byte the device refuses is acknowledged all the same, as are the rest of the transfer,
// its last byte with end-or-identify among them, but they do not reach the device; the
// channel keeps its status, so the next LISTEN on it finds no listener.
TEST_F(IecDevice, RefusedListenerBytesAreTakenAndDropped)
{
    open(2, "DATA");
    ASSERT_EQ(calls, std::vector<std::string>({"open 2 DATA"}));
    put_status = SERIAL_ST_ERROR;
    ASSERT_TRUE(host.under_atn({0x28, 0x62}));
    host.atn(false);
    EXPECT_TRUE(host.send_byte('A'));
    EXPECT_TRUE(host.send_byte('B'));
    EXPECT_TRUE(host.send_byte('C', true));
    ASSERT_TRUE(host.under_atn({0x3f}));
    host.release_all();
    EXPECT_EQ(calls.back(), "put 2 A");

    ASSERT_TRUE(host.under_atn({0x28, 0x62}));
    host.atn(false);
    EXPECT_FALSE(host.send_byte('D'));
    host.release_all();
    EXPECT_EQ(calls.back(), "put 2 A");
}

// After TALK an open secondary only names the channel that talks (the free KERNAL's CHKIN
// sends TALK 8, $F2): the open file is read, neither closed nor opened again.
TEST_F(IecDevice, OpenSecondaryAfterTalkReadsTheChannel)
{
    open(2, "DATA");
    to_read = {'X', 'Y'};
    ASSERT_TRUE(host.under_atn({0x48, 0xf2}));
    ASSERT_TRUE(host.turnaround());
    uint8_t b = 0;
    bool eoi = false;
    ASSERT_TRUE(host.receive_byte(b, eoi));
    EXPECT_EQ(b, 'X');
    ASSERT_TRUE(host.receive_byte(b, eoi));
    EXPECT_EQ(b, 'Y');
    EXPECT_TRUE(eoi);
    host.release_all();
    EXPECT_TRUE(host.under_atn({0x5f}));
    host.release_all();
    EXPECT_EQ(calls, std::vector<std::string>({"open 2 DATA", "get 2", "get 2"}));
}

// The switches exist for units 4, 5 and 8-11; each puts its unit on the lines.
TEST_F(IecDevice, UnitSwitchesAndTheBus)
{
    for (int unit = 0; unit < 16; unit++) {
        const bool valid = unit == 4 || unit == 5 || (unit >= 8 && unit <= 11);
        EXPECT_EQ(iec_device_set_enabled(1, reinterpret_cast<void *>(static_cast<intptr_t>(unit))), valid ? 0 : -1)
            << unit;
        EXPECT_EQ(iecbus_unit_status(static_cast<unsigned int>(unit)), valid ? IECBUS_UNIT_IECDEVICE : IECBUS_UNIT_NOBODY)
            << unit;
        EXPECT_EQ(iec_device_get(static_cast<unsigned int>(unit))->enabled, valid ? 1 : 0) << unit;
        iec_device_set_enabled(0, reinterpret_cast<void *>(static_cast<intptr_t>(unit)));
        EXPECT_EQ(iecbus_unit_status(static_cast<unsigned int>(unit)), IECBUS_UNIT_NOBODY) << unit;
    }
    int value = 0;
    EXPECT_EQ(resources_get_int("IECDevice6", &value), -1);
}

// The printer units answer on the lines as the disk units do, through the same bus
// operations; a unit the bytes are not for stays out of the way.
TEST_F(IecDevice, PrinterUnitBesideADiskUnit)
{
    ASSERT_EQ(serial_device_attach(4, "printer", dev_get, dev_put, dev_open, dev_close, nullptr, nullptr), 0);
    ASSERT_EQ(resources_set_int("IECDevice4", 1), 0);
    ASSERT_TRUE(host.under_atn({0x24, 0x67}));
    host.atn(false);
    EXPECT_TRUE(host.send_byte('H'));
    EXPECT_TRUE(host.send_byte('I', true));
    ASSERT_TRUE(host.under_atn({0x3f}));
    host.release_all();
    EXPECT_EQ(calls, std::vector<std::string>({"put 7 H", "put 7 I"}));
}
