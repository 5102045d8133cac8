// The serial bus and its KERNAL traps without a machine: the traps read the byte the KERNAL
// sends from a memory of their own and set ST, A and the flags through the machine's hooks;
// a device of the test on unit 4 records what reaches it. The decoding of ATN bytes, the
// name collected while a channel opens, the status bits, the true-drive flag, the reset and
// the unit table's edges.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/traps.h"
#include "media/attach.h"
#include "media/serial/serial.h"
#include "system/sys.h"
#include "support/logcapture.h"

namespace {

uint8_t memory[0x10000];
uint8_t reg_a;
bool reg_carry, reg_interrupt, reg_n, reg_z;

uint8_t fake_read(uint16_t address) { return memory[address]; }
void fake_store(uint16_t address, uint8_t value) { memory[address] = value; }
void fake_set_a(uint8_t value)
{
    reg_a = value;
    reg_n = (value & 0x80) != 0;
    reg_z = value == 0;
}
void fake_clear_flags(uint8_t flags)
{
    if (flags & SERIAL_CPU_CARRY) {
        reg_carry = false;
    }
    if (flags & SERIAL_CPU_INTERRUPT) {
        reg_interrupt = false;
    }
}
void no_bus_init(void) {}

const serial_machine_hooks_t fake_machine = {
    .mem_read = fake_read,
    .mem_store = fake_store,
    .cpu_set_a = fake_set_a,
    .cpu_clear_flags = fake_clear_flags,
    .bus_init = no_bus_init,
};

// The test's device: every call in order, and the bytes it hands out.
std::vector<std::string> calls;
std::vector<uint8_t> to_read;
int read_status;

int dev_get(vdrive_t *, uint8_t *data, unsigned int channel)
{
    calls.push_back("get " + std::to_string(channel));
    *data = to_read.empty() ? 0 : to_read.front();
    if (!to_read.empty()) {
        to_read.erase(to_read.begin());
    }
    return read_status;
}
int dev_put(vdrive_t *, uint8_t data, unsigned int channel)
{
    calls.push_back("put " + std::to_string(channel) + " " + std::to_string(data));
    return 0;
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
void dev_flush(vdrive_t *, unsigned int channel) { calls.push_back("flush " + std::to_string(channel)); }
void dev_listen(vdrive_t *, unsigned int channel) { calls.push_back("listen " + std::to_string(channel)); }

int eof_calls;
uint8_t eof_saw;  // the receive address when the end-of-file callback ran
void on_eof(void)
{
    eof_calls++;
    eof_saw = memory[0xa4];
}

class SerialTraps : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::memset(memory, 0, sizeof memory);
        serial_set_machine_hooks(&fake_machine);
        serial_device_table_init();
        serial_realdevice_init();
        serial_iec_device_init(0xa4);
        serial_trap_set_truedrive(0);
        serial_trap_set_eof_callback(nullptr);
        serial_trap_set_attention_callback(nullptr);
        ASSERT_EQ(serial_device_attach(4, "test", dev_get, dev_put, dev_open, dev_close, dev_flush, dev_listen), 0);
        calls.clear();
        to_read.clear();
        read_status = 0;
        eof_calls = 0;
        log_lines.clear();
        sys_set_debug_hook(log_capture);
    }

    void TearDown() override
    {
        sys_set_debug_hook(nullptr);
        serial_shutdown();
        serial_set_machine_hooks(nullptr);
    }

    // The KERNAL sends a byte under ATN: the flags start set, as the trapped routine has them.
    static int atn(uint8_t b)
    {
        memory[0x95] = b;
        reg_carry = reg_interrupt = true;
        return serial_trap_attention();
    }
    static int send(uint8_t b)
    {
        memory[0x95] = b;
        reg_carry = reg_interrupt = true;
        return serial_trap_send();
    }
    static uint8_t receive(void)
    {
        reg_carry = reg_interrupt = true;
        EXPECT_EQ(serial_trap_receive(), 1);
        return reg_a;
    }
    static void send_name(uint8_t device, uint8_t secondary, const std::string &name)
    {
        atn(device);
        atn(secondary);
        for (char c : name) {
            send(static_cast<uint8_t>(c));
        }
        atn(0x3f);
    }
};

} // namespace

// OPEN, PRINT#, a read, CLOSE on unit 4 as the traps decode them; each trap clears the carry
// and interrupt flags and is handled.
TEST_F(SerialTraps, AnExchangeReachesTheDevice)
{
    send_name(0x24, 0xf2, "NAME");
    EXPECT_FALSE(reg_carry);
    EXPECT_FALSE(reg_interrupt);
    EXPECT_EQ(atn(0x24), 1);
    atn(0x62);
    send('A');
    atn(0x3f);
    to_read = { 'x' };
    atn(0x44);
    atn(0x62);
    EXPECT_EQ(receive(), 'x');
    EXPECT_EQ(memory[0xa4], 'x');
    atn(0x5f);
    atn(0x24);
    atn(0xe2);
    atn(0x3f);
    // The listen handler is for units 8 and above only.
    const std::vector<std::string> expected = {
        "open 2 NAME", "flush 2",  // at UNLISTEN after the name
        "flush 2", "put 2 65",     // LISTEN $62, the byte, UNLISTEN
        "flush 2", "get 2",        // TALK $62 and a byte
        "close 2",                 // $E2, then UNLISTEN
    };
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(memory[0x90], 0);
}

// ST bits: a LISTEN or TALK to a unit without a device and every ATN byte after it set $80,
// a byte written to it $83; with a device, its own status.
TEST_F(SerialTraps, StatusOfAbsentUnitsAndDevices)
{
    EXPECT_EQ(atn(0x29), 1);
    EXPECT_EQ(memory[0x90], SERIAL_ST_NOT_PRESENT);
    memory[0x90] = 0;
    atn(0x61);
    EXPECT_EQ(memory[0x90], SERIAL_ST_NOT_PRESENT);
    memory[0x90] = 0;
    send(1);
    EXPECT_EQ(memory[0x90], SERIAL_ST_WRITE_NO_DEVICE);

    memory[0x90] = 0;
    atn(0x44);
    atn(0x60);
    read_status = SERIAL_ST_EOF;
    to_read = { 7 };
    receive();
    EXPECT_EQ(memory[0x90], SERIAL_ST_EOF);
}

// A received byte sets A, N and Z as a load would; the end-of-file callback runs only on a
// byte whose status has $40, after the byte has been stored.
TEST_F(SerialTraps, ReceivedBytesSetTheFlagsAndTheEndCallback)
{
    serial_trap_set_eof_callback(on_eof);
    atn(0x44);
    atn(0x60);
    const struct {
        uint8_t byte;
        int status;
        bool n, z;
        int eofs;
    } rows[] = { { 0x00, 0, false, true, 0 }, { 0x80, 0, true, false, 0 }, { 0x41, SERIAL_ST_EOF, false, false, 1 } };
    for (const auto &r : rows) {
        to_read = { r.byte };
        read_status = r.status;
        EXPECT_EQ(receive(), r.byte);
        EXPECT_EQ(reg_n, r.n) << int(r.byte);
        EXPECT_EQ(reg_z, r.z) << int(r.byte);
        EXPECT_FALSE(reg_carry);
        EXPECT_EQ(eof_calls, r.eofs) << int(r.byte);
    }
    EXPECT_EQ(eof_saw, 0x41);

    // SerialReady: A = 1 and interrupts on; the carry stays.
    reg_carry = reg_interrupt = true;
    EXPECT_EQ(serial_trap_ready(), 1);
    EXPECT_EQ(reg_a, 1);
    EXPECT_FALSE(reg_n);
    EXPECT_FALSE(reg_z);
    EXPECT_TRUE(reg_carry);
    EXPECT_FALSE(reg_interrupt);
}

// The name of an OPEN holds at most 255 bytes; a TALK on a channel whose name is still being
// collected opens it without a name and hands the bytes on as data; a second OPEN of an open
// channel closes it first; a failed open closes the channel and says so.
TEST_F(SerialTraps, NamesAndChannelStates)
{
    send_name(0x24, 0xf1, std::string(300, 'n'));
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0], "open 1 " + std::string(255, 'n'));

    calls.clear();
    atn(0x24);
    atn(0xf3);
    send('a');
    send('b');
    atn(0x44);
    atn(0x63);
    EXPECT_EQ(calls, (std::vector<std::string>{ "open 3 (none)", "put 3 97", "put 3 98", "flush 3" }));

    calls.clear();
    atn(0x24);
    atn(0xf3);  // channel 3 is open
    EXPECT_EQ(calls, std::vector<std::string>{ "close 3" });

    // The serial unit's default handlers answer $80: the open fails on an absent unit.
    calls.clear();
    memory[0x90] = 0;
    send_name(0x2a, 0xf2, "X");
    EXPECT_EQ(memory[0x90], SERIAL_ST_WRITE_NO_DEVICE);  // $80 at the LISTEN, $83 for the byte
    EXPECT_TRUE(logged("Cannot open file. Status $80."));

    // A secondary of another kind from a caller other than the traps.
    serial_bus_listen(0x24, 0x30, nullptr);
    EXPECT_TRUE(logged("Unknown command 30."));
}

// With true drive emulation on, the traps leave every unit but the printers (4 and 5) to the
// KERNAL's own code: a LISTEN to 8 is not handled, nor the bytes after it, until a LISTEN to
// a printer.
TEST_F(SerialTraps, TrueDriveLeavesTheDisksToTheKernal)
{
    serial_trap_set_truedrive(1);
    EXPECT_EQ(atn(0x28), 0);
    EXPECT_EQ(atn(0x6f), 0);
    EXPECT_EQ(send(1), 0);
    EXPECT_EQ(serial_trap_receive(), 0);
    EXPECT_EQ(serial_trap_ready(), 0);
    EXPECT_EQ(memory[0x90], 0);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(atn(0x24), 1);
    EXPECT_EQ(atn(0x62), 1);
    EXPECT_EQ(send('p'), 1);
    EXPECT_EQ(calls.back(), "put 2 112");
}

// The reset closes every open channel of every unit; the table's edges.
TEST_F(SerialTraps, ResetAndTableEdges)
{
    send_name(0x24, 0xf2, "A");
    send_name(0x24, 0xf5, "B");
    calls.clear();
    serial_reset();
    EXPECT_EQ(calls, (std::vector<std::string>{ "close 2", "close 5" }));
    EXPECT_EQ(serial_device_get(4)->isopen[2], SERIAL_CHANNEL_CLOSED);

    EXPECT_EQ(serial_device_attach(16, "x", dev_get, dev_put, dev_open, dev_close, nullptr, nullptr), 1);
    EXPECT_EQ(serial_device_detach(16), -1);
    EXPECT_TRUE(logged("Illegal device number 16."));
    EXPECT_EQ(serial_device_detach(4), 0);
    EXPECT_EQ(serial_device_get(4)->inuse, 0);
    serial_device_type_set(SERIAL_DEVICE_REAL, 9);
    EXPECT_EQ(serial_device_is_real(9), 1);
    EXPECT_EQ(serial_device_not_real(9), 0);
    EXPECT_EQ(serial_device_is_real(5), 0);
    serial_device_type_set(SERIAL_DEVICE_VIRT, 9);
}

// The trap table is installed once and removed with its rows; a second serial_init replaces
// the first table.
TEST_F(SerialTraps, TrapTableInstallAndRemove)
{
    static uint8_t rom[0x10000];
    std::memset(rom, 0xea, sizeof rom);
    rom[0xed24] = 0x20;
    rom[0xed25] = 0x97;
    rom[0xed26] = 0xee;
    static const auto rom_read = [](uint16_t a) -> uint8_t { return rom[a]; };
    static const auto rom_store = [](uint16_t a, uint8_t v) { rom[a] = v; };
    static const trap_t table[] = {
        { "SerialListen", 0xed24, 0xedab, { 0x20, 0x97, 0xee }, serial_trap_attention, rom_read, rom_store },
        { nullptr, 0, 0, { 0, 0, 0 }, nullptr, nullptr, nullptr },
    };
    traps_init();
    ASSERT_EQ(serial_init(table), 0);
    EXPECT_EQ(rom[0xed24], 0x00);
    serial_trap_install();  // already installed: nothing more
    ASSERT_EQ(serial_trap_remove(), 0);
    EXPECT_EQ(rom[0xed24], 0x20);
    ASSERT_EQ(serial_init(table), 0);
    EXPECT_EQ(rom[0xed24], 0x00);
    ASSERT_EQ(serial_init(nullptr), 0);
    EXPECT_EQ(rom[0xed24], 0x20);
}
