// The PS/2 mouse on the userport, driven from the computer's side of the wire: request to
// send, command frames with good and bad parity, the answers bit by bit at their 75-cycle
// steps, movement and buttons, the computer holding the clock, and reset.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/alarm.h"
#include "framework/cmdline.h"
#include "framework/resources.h"
#include "machine/maincpu.h"
#include "machine/ps2mouse.h"

namespace {

uint8_t host_x = 0, host_y = 0;
int mouse_changes = 0;
uint8_t get_x(void) { return host_x; }
uint8_t get_y(void) { return host_y; }
void changed(void) { mouse_changes++; }
const ps2mouse_input_hooks_t fake_platform = { get_x, get_y, changed, nullptr, nullptr, nullptr };

const uint8_t CLK = 0x40, DATA = 0x80;

void setup_once(void)
{
    static bool done = false;
    if (done) {
        return;
    }
    done = true;
    maincpu_alarm_context = alarm_context_new("MainCPU");
    resources_init("C64DTV");
    cmdline_init();
    ps2mouse_set_input_hooks(&fake_platform);
    ASSERT_EQ(ps2mouse_resources_init(), 0);
    ASSERT_EQ(ps2mouse_cmdline_options_init(), 0);
    ASSERT_EQ(resources_set_defaults(), 0);
    ps2mouse_init();
}

bool alarm_pending(void)
{
    return alarm_context_next_pending_clk(maincpu_alarm_context) != CLOCK_MAX;
}

class Ps2MouseTest : public ::testing::Test {
protected:
    uint32_t last_step = 0;

    void SetUp() override
    {
        setup_once();
        maincpu_clk = 10000;
        ps2mouse_write_lines(CLK | DATA);
        // Let a transfer of an earlier test run out, then start clean.
        while (alarm_pending()) {
            step_raw();
        }
        ps2mouse_reset();
        host_x = host_y = 0;
        mouse_button_left(0);
        mouse_button_right(0);
    }

    // One protocol step: the clock moves to the alarm's clock, which runs it.
    void step_raw(void)
    {
        const CLOCK next = alarm_context_next_pending_clk(maincpu_alarm_context);
        ASSERT_NE(next, CLOCK_MAX);
        maincpu_clk = next;
        alarm_context_dispatch(maincpu_alarm_context, &maincpu_clk);
    }

    // One step, which must come 75 cycles after the one before; the lines afterwards.
    uint8_t step(void)
    {
        const CLOCK next = alarm_context_next_pending_clk(maincpu_alarm_context);
        EXPECT_EQ(next, last_step + 75);
        step_raw();
        last_step = maincpu_clk;
        return ps2mouse_read_lines() & (CLK | DATA);
    }

    // The computer sends a frame: request to send, eight data bits least significant
    // first, the parity bit (odd parity when good) and the stop bit, each put on the data
    // line while the mouse holds the clock low. Returns the data line at the acknowledge
    // step (0: acknowledged).
    int send(uint8_t byte, bool good_parity = true, int stop = 1)
    {
        ps2mouse_write_lines(0x00);        // computer pulls clock and data low
        ps2mouse_write_lines(CLK);         // releases the clock: request to send
        EXPECT_EQ(ps2mouse_read_lines(), CLK);
        last_step = maincpu_clk;

        int ones = 0;
        std::vector<int> bits;
        for (int i = 0; i < 8; i++) {
            bits.push_back((byte >> i) & 1);
            ones += (byte >> i) & 1;
        }
        const int parity = (ones % 2 == 0) ? 1 : 0;
        bits.push_back(good_parity ? parity : !parity);
        bits.push_back(stop);

        EXPECT_EQ(step() & CLK, 0);        // the mouse pulls the clock low
        for (int bit : bits) {
            ps2mouse_write_lines((uint8_t)(CLK | (bit ? DATA : 0)));
            EXPECT_EQ(step() & CLK, CLK);  // rising: the mouse samples
            EXPECT_EQ(step() & CLK, 0);    // falling
        }
        const int ack = (ps2mouse_read_lines() & DATA) ? 1 : 0;
        ps2mouse_write_lines(CLK | DATA);  // the computer releases the data line
        EXPECT_EQ(step(), CLK | DATA);     // rising: the command is taken
        return ack;
    }

    // The computer reads the answer: the data line at each falling step gives start bit,
    // eight data bits, parity and stop bit; the data line changes only while the clock is
    // high. Ends when both lines are released and the mouse's alarm has stopped.
    std::vector<uint8_t> receive(void)
    {
        std::vector<uint8_t> bytes;
        std::vector<int> frame;
        int last_data = 1;
        for (int guard = 0; guard < 1000 && alarm_pending(); guard++) {
            const uint8_t lines = step();
            const int data = (lines & DATA) ? 1 : 0;
            if (lines & CLK) {
                last_data = data;
                continue;
            }
            EXPECT_EQ(data, frame.empty() ? 0 : last_data) << "data changed with the clock low";
            frame.push_back(data);
            if (frame.size() == 11) {
                uint8_t b = 0;
                int ones = 0;
                for (int i = 0; i < 8; i++) {
                    b |= (uint8_t)(frame[(size_t)i + 1] << i);
                    ones += frame[(size_t)i + 1];
                }
                EXPECT_EQ(frame[0], 0) << "start bit";
                EXPECT_EQ((ones + frame[9]) % 2, 1) << "odd parity";
                EXPECT_EQ(frame[10], 1) << "stop bit";
                bytes.push_back(b);
                frame.clear();
            }
            last_data = data;
        }
        EXPECT_TRUE(frame.empty());
        EXPECT_FALSE(alarm_pending());
        EXPECT_EQ(ps2mouse_read_lines() & (CLK | DATA), CLK | DATA);
        return bytes;
    }
};

TEST_F(Ps2MouseTest, ARisingClockWithDataLowRequestsToSend)
{
    struct case_t {
        uint8_t first, second;
        bool starts;
    } cases[] = {
        { 0x00, 0x40, true },   // clock rises, data low
        { 0x80, 0xc0, false },  // data high
        { 0x40, 0x40, false },  // no edge
        { 0x00, 0x00, false },
        { 0x00, 0x7f, true },   // the other bits do not matter
    };
    for (const auto &c : cases) {
        ps2mouse_reset();
        ps2mouse_write_lines(c.first);
        ps2mouse_write_lines(c.second);
        EXPECT_EQ(alarm_pending(), c.starts) << (int)c.first << " " << (int)c.second;
        if (c.starts) {
            EXPECT_EQ(ps2mouse_read_lines(), c.second);
            EXPECT_EQ(alarm_context_next_pending_clk(maincpu_alarm_context), maincpu_clk + 75);
            last_step = maincpu_clk;
            EXPECT_EQ(step() & CLK, 0);
            // A second request while the transfer runs is not taken.
            ps2mouse_write_lines(0x00);
            ps2mouse_write_lines(0x40);
            EXPECT_EQ(ps2mouse_read_lines() & CLK, 0);
            maincpu_clk += 10;
            while (alarm_pending()) {
                step_raw();
            }
        } else {
            EXPECT_EQ(ps2mouse_read_lines(), 0xff);
        }
    }
}

TEST_F(Ps2MouseTest, GetDeviceIdIsAcknowledgedAndAnsweredBitByBit)
{
    EXPECT_EQ(send(0xf2), 0);
    EXPECT_EQ(receive(), (std::vector<uint8_t>{ 0xfa, 0x00 }));
}

TEST_F(Ps2MouseTest, BadFramesAndUnknownCommandsAreAnsweredWithAnError)
{
    EXPECT_EQ(send(0xf2, false), 1);            // wrong parity: no acknowledge
    EXPECT_EQ(receive(), (std::vector<uint8_t>{ 0xfc }));
    EXPECT_EQ(send(0xf2, true, 0), 1);          // stop bit 0
    EXPECT_EQ(receive(), (std::vector<uint8_t>{ 0xfc }));
    EXPECT_EQ(send(0xff), 0);
    EXPECT_EQ(receive(), (std::vector<uint8_t>{ 0xfc }));
    // Afterwards a new request is taken.
    EXPECT_EQ(send(0xf0), 0);
    EXPECT_EQ(receive(), (std::vector<uint8_t>{ 0xfa }));
}

TEST_F(Ps2MouseTest, ReadDataReportsButtonsAndMovementSinceTheLastPosition)
{
    struct case_t {
        uint8_t last, now;
        uint8_t delta;
        bool negative;
    } cases[] = {
        { 0x7e, 0x02, 0x04, false }, // wrapped forwards
        { 0x02, 0x7e, 0xfc, true },  // wrapped backwards
        { 0x40, 0x30, 0xf0, true },
        { 0x30, 0x40, 0x10, false },
        { 0x40, 0x40, 0x00, false },
    };
    for (const auto &c : cases) {
        // X moves as the case says, Y the same way.
        host_x = host_y = c.last;
        ASSERT_EQ(send(0xf0), 0);
        ASSERT_EQ(receive(), (std::vector<uint8_t>{ 0xfa }));
        host_x = host_y = c.now;
        ASSERT_EQ(send(0xeb), 0);
        const uint8_t sign = c.negative ? 0x30 : 0x00;
        EXPECT_EQ(receive(), (std::vector<uint8_t>{ 0xfa, (uint8_t)(0x08 | sign), c.delta, c.delta }))
            << (int)c.last << " -> " << (int)c.now;
    }

    // Buttons; a second read without movement reports none.
    mouse_button_left(1);
    ASSERT_EQ(send(0xeb), 0);
    EXPECT_EQ(receive(), (std::vector<uint8_t>{ 0xfa, 0x09, 0x00, 0x00 }));
    mouse_button_left(0);
    mouse_button_right(1);
    host_x = 0x44;
    ASSERT_EQ(send(0xeb), 0);
    EXPECT_EQ(receive(), (std::vector<uint8_t>{ 0xfa, 0x0a, 0x04, 0x00 }));
}

TEST_F(Ps2MouseTest, TheComputerHoldingTheClockHoldsTheAnswerBack)
{
    ASSERT_EQ(send(0xf2), 0);
    ps2mouse_write_lines(DATA); // the computer pulls the clock low
    for (int i = 0; i < 12; i++) {
        EXPECT_EQ(step() & CLK, 0) << "step " << i;
    }
    // Released, the answer comes whole: nothing was sent while the clock was held.
    ps2mouse_write_lines(CLK | DATA);
    EXPECT_EQ(step() & CLK, CLK); // the first step after the release: no start bit yet
    EXPECT_EQ(receive(), (std::vector<uint8_t>{ 0xfa, 0x00 }));
}

TEST_F(Ps2MouseTest, AResetDuringATransferReleasesTheLinesAtTheNextStep)
{
    ps2mouse_write_lines(0x00);
    ps2mouse_write_lines(CLK);
    last_step = maincpu_clk;
    step();
    step();
    ps2mouse_reset();
    EXPECT_TRUE(alarm_pending());
    EXPECT_EQ(ps2mouse_read_lines(), 0xff);
    step_raw();
    EXPECT_FALSE(alarm_pending());
    EXPECT_EQ(ps2mouse_read_lines() & (CLK | DATA), CLK | DATA);
}

TEST_F(Ps2MouseTest, TheQueueHoldsSevenBytes)
{
    for (int i = 0; i < 7; i++) {
        EXPECT_EQ(ps2mouse_queue_put((uint8_t)i), 1);
    }
    EXPECT_EQ(ps2mouse_queue_put(7), 0);
    for (int i = 0; i < 7; i++) {
        ASSERT_EQ(ps2mouse_queue_is_empty(), 0);
        EXPECT_EQ(ps2mouse_queue_get(), i);
    }
    EXPECT_EQ(ps2mouse_queue_is_empty(), 1);
}

TEST_F(Ps2MouseTest, SettingsOptionsAndPots)
{
    char prog[] = "sorrel", on[] = "-ps2mouse", off[] = "+ps2mouse";
    char *argv_on[] = { prog, on, nullptr };
    int argc = 2;
    ASSERT_EQ(cmdline_parse(&argc, argv_on), 0);
    EXPECT_EQ(ps2mouse_enabled, 1);
    char *argv_off[] = { prog, off, nullptr };
    argc = 2;
    ASSERT_EQ(cmdline_parse(&argc, argv_off), 0);
    EXPECT_EQ(ps2mouse_enabled, 0);

    const int before = mouse_changes;
    ASSERT_EQ(resources_set_int("Mouse", 1), 0);
    EXPECT_EQ(mouse_enabled, 1);
    EXPECT_EQ(mouse_changes, before + 1);
    host_x = 0x22;
    EXPECT_EQ(mouse_get_x(), 0);
    EXPECT_EQ(mouse_get_y(), 0);
    resources_set_int("Mouse", 0);
}

} // namespace
