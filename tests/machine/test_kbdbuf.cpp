// The keyboard buffer: delivery into the KERNAL's queue ten characters at a time, the start
// delay, the escapes of the option text and the limits of the queue.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/cmdline.h"
#include "framework/resources.h"
#include "machine/kbdbuf.h"
#include "machine/maincpu.h"
#include "support/flatmem.h"

namespace {

const uint16_t BUFFER = 0x0277;
const uint16_t COUNT = 0xc6;

// The KERNAL takes its queue: the characters delivered, and the count back to 0.
std::string kernal_takes(void)
{
    std::string got((const char *)&flatmem_ram[BUFFER], flatmem_ram[COUNT]);
    flatmem_ram[COUNT] = 0;
    return got;
}

class KbdbufTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        flatmem_install();
        std::memset(flatmem_ram, 0, sizeof flatmem_ram);
        maincpu_clk = 0;
        kbdbuf_init(BUFFER, COUNT, 10, 0); // disabled: drains nothing, takes nothing
        ASSERT_EQ(kbdbuf_feed("x"), -1);
        kbdbuf_init(BUFFER, COUNT, 10, 1);
        maincpu_clk = 1;
        while (kbdbuf_queue_length() > 0) {
            kbdbuf_flush();
            kernal_takes();
        }
    }

    void TearDown() override { flatmem_uninstall(); }
};

TEST_F(KbdbufTest, TextArrivesTenCharactersAtATimeAfterTheStartDelay)
{
    kbdbuf_init(BUFFER, COUNT, 10, 5000);
    maincpu_clk = 4999;
    ASSERT_EQ(kbdbuf_feed("LOAD\"*\",8,1\rRUN:\r"), 0);
    EXPECT_EQ(flatmem_ram[COUNT], 0); // the start delay has not passed
    maincpu_clk = 5000;
    EXPECT_EQ(kbdbuf_is_empty(), 1);
    kbdbuf_flush();
    EXPECT_EQ(kbdbuf_is_empty(), 0);
    EXPECT_EQ(flatmem_ram[COUNT], 10);

    // While the KERNAL has not emptied its queue nothing more is delivered.
    const uint8_t before = flatmem_ram[BUFFER];
    for (int frame = 0; frame < 5; frame++) {
        kbdbuf_flush();
    }
    EXPECT_EQ(flatmem_ram[COUNT], 10);
    EXPECT_EQ(flatmem_ram[BUFFER], before);
    EXPECT_EQ(kernal_takes(), "LOAD\"*\",8,");
    kbdbuf_flush();
    EXPECT_EQ(kernal_takes(), "1\rRUN:\r");
    kbdbuf_flush();
    EXPECT_EQ(flatmem_ram[COUNT], 0);
    EXPECT_EQ(kbdbuf_queue_length(), 0);
}

TEST_F(KbdbufTest, EscapesAreDecoded)
{
    struct case_t {
        const char *in;
        std::string out;
    } cases[] = {
        { "\\22a\\0d", "\"a\r" },
        { "\\4A\\4b", "JK" },
        { "\\2x", "\\2x" },     // one hex digit and a non-digit
        { "ab\\4", "ab\\4" },   // among the last two characters
        { "ab\\", "ab\\" },
        { "\\\\41", "\\A" },    // a backslash before an escape
        { "plain", "plain" },
    };
    for (const auto &c : cases) {
        ASSERT_EQ(kbdbuf_set_option_text(c.in, nullptr), 0);
        EXPECT_EQ(std::string(kbdbuf_option_text()), c.out) << c.in;
    }

    // The monitor's feed decodes the same way and delivers at once.
    ASSERT_EQ(kbdbuf_feed_string("\\52UN\\0d"), 0);
    EXPECT_EQ(kernal_takes(), "RUN\r");

    // The option text is fed when the buffer starts.
    kbdbuf_set_option_text("\\41B", nullptr);
    kbdbuf_init(BUFFER, COUNT, 10, 1);
    EXPECT_EQ(kernal_takes(), "AB");
    kbdbuf_shutdown();
    EXPECT_EQ(kbdbuf_option_text(), nullptr);
}

TEST_F(KbdbufTest, TheQueueTakesAtMostItsSizeAndRefusesAWholeFeedThatDoesNotFit)
{
    flatmem_ram[COUNT] = 1; // the KERNAL is busy: nothing drains
    std::string big(KBDBUF_QUEUE_SIZE - 3, 'a');
    ASSERT_EQ(kbdbuf_feed(big.c_str()), 0);
    EXPECT_EQ(kbdbuf_feed("bcde"), -1); // does not fit: nothing queued
    EXPECT_EQ(kbdbuf_queue_length(), KBDBUF_QUEUE_SIZE - 3);
    ASSERT_EQ(kbdbuf_feed("xyz"), 0);   // exactly full
    EXPECT_EQ(kbdbuf_feed("!"), -1);

    // Draining ten at a time makes room; the ring wraps.
    flatmem_ram[COUNT] = 0;
    kbdbuf_flush();
    EXPECT_EQ(kernal_takes(), std::string(10, 'a'));
    flatmem_ram[COUNT] = 1;
    ASSERT_EQ(kbdbuf_feed("0123456789"), 0);
    EXPECT_EQ(kbdbuf_feed("!"), -1);
    int rounds = 0;
    std::string tail;
    flatmem_ram[COUNT] = 0;
    while (kbdbuf_queue_length() > 0) {
        kbdbuf_flush();
        tail += kernal_takes();
        rounds++;
    }
    EXPECT_EQ(rounds, (KBDBUF_QUEUE_SIZE + 9) / 10);
    EXPECT_EQ(tail.substr(tail.size() - 13), "xyz0123456789");
}

TEST_F(KbdbufTest, TheOptionKeepsItsDecodedText)
{
    cmdline_init();
    ASSERT_EQ(kbdbuf_cmdline_options_init(), 0);
    char prog[] = "sorrel", opt[] = "-keybuf", arg[] = "\\41\\0d";
    char *argv[] = { prog, opt, arg, nullptr };
    int argc = 3;
    ASSERT_EQ(cmdline_parse(&argc, argv), 0);
    EXPECT_EQ(std::string(kbdbuf_option_text()), "A\r");
    cmdline_shutdown();
    kbdbuf_shutdown();
}

} // namespace
