// VIC-II DTV timing: cycles taken on bad lines and for sprite DMA, the raster interrupt and
// its acknowledge, the frame end per standard and border mode, and the light pen latch.
#include "tests/video/test_vicii_fixture.h"

using namespace vicii_test;

namespace {

// Every test drives the emulated chip by hand. run_until moves the CPU clock to a given line and
// cycle, dispatch runs the alarm pending there, and stolen cycles show up as a jump of maincpu_clk
// or as entries in steals.
class ViciiTiming : public ::testing::Test {
protected:
    void SetUp() override
    {
        init_once();
        vicii_change_timing(0, 0);
        hard_reset();
    }
    // The store test leaves a STA opcode in maincpu_last_opcode_info. Putting 0xea, a NOP, back
    // keeps later tests from being timed as if a write were in progress.
    void TearDown() override { maincpu_last_opcode_info = 0xea; }

    // Display on, 25 rows, y-scroll 3: lines 51, 59, ... are bad lines.
    static void display_on() { vicii_store(0xd011, 0x1b); }

    static CLOCK stolen_at(CLOCK clk)
    {
        for (const auto &s : steals) {
            if (s.clk == clk) {
                return s.cycles;
            }
        }
        return 0;
    }
};

TEST_F(ViciiTiming, BadLineFoundByTheFetchStealsFortyThreeCycles)
{
    display_on();
    // run_until stops with the alarm of cycle 11 still pending, so the clock difference around
    // dispatch measures that one fetch.
    run_until(clk_of(51, 11));
    const CLOCK before = maincpu_clk;
    dispatch();
    EXPECT_EQ(maincpu_clk - before, 43u);
    EXPECT_EQ(vicii.bad_line, 1);
    EXPECT_EQ(vicii.idle_state, 0);

    // Line 52 is not a bad line; line 59 is.
    steals.clear();
    run_until(clk_of(60, 0));
    ASSERT_EQ(steals.size(), 1u);
    EXPECT_EQ(steals[0].clk, clk_of(59, 11));
    EXPECT_EQ(steals[0].cycles, 43u);
}

TEST_F(ViciiTiming, BadLineDuringAStoreLetsTheWriteCycleFinish)
{
    display_on();
    run_until(clk_of(51, 11));
    maincpu_clk++;  // the alarm runs one cycle late, after a STA's write cycle
    maincpu_last_opcode_info = 0x8d;
    const CLOCK before = maincpu_clk;
    // The handler is called directly with its lateness as offset. The CPU has already used cycle
    // 11 for its write, so 42 cycles remain, and both cases end at cycle 54: 11 + 43 and 12 + 42.
    vicii_fetch_alarm_handler(maincpu_clk - vicii.fetch_clk, nullptr);
    EXPECT_EQ(maincpu_clk - before, 42u);
    EXPECT_EQ(maincpu_int_status->steal_log[0].stop_clk, clk_of(51, 12))
        << "the steal begins after the one write cycle";
}

TEST_F(ViciiTiming, D011StoresMakeBadLinesMidLine)
{
    // y-scroll 2 so that line 51 is no bad line; the display state stays from line 50.
    struct {
        int cycle;
        CLOCK stolen;
        int first_fetched;  // first column from the matrix
        int first_lost;     // first $FF column, -1 none
    } cases[] = {
        {20, 35, 8, 5},
        {12, 43, 1, 0},
        {11, 44, 0, -1},
    };
    for (const auto &c : cases) {
        hard_reset();
        for (int i = 0; i < 1024; i++) {
            mem_ram[0x0400 + i] = (uint8_t)(i & 0xff);
            mem_ram[0x1d800 + i] = 0x0a;
        }
        // Lost columns take their colour from the low nibble of the byte at the PC, so $5C must
        // appear as $0C. That differs from the $0A in colour RAM, which a regular fetch would
        // give.
        mem_ram[0x1234] = 0x5c;
        maincpu_pc = 0x1234;
        vicii_store(0xd018, 0x14);
        vicii_store(0xd011, 0x1a);  // bad line at 50
        // In the second frame the row of line 50 starts at video counter 0.
        const CLOCK f = frame_cycles();
        run_until(f + clk_of(51, 0));
        ASSERT_EQ(vicii.memptr, 0);
        for (auto &b : vicii.vbuf) {
            b = 0x11;
        }
        ASSERT_EQ(vicii.idle_state, 0);
        run_until(f + clk_of(51, c.cycle));
        const CLOCK before = maincpu_clk;
        vicii_store(0xd011, 0x1b);
        EXPECT_EQ(maincpu_clk - before, c.stolen) << "cycle " << c.cycle;
        EXPECT_EQ(vicii.bad_line, 1);
        if (c.first_lost >= 0) {
            for (int k = c.first_lost; k < c.first_fetched; k++) {
                EXPECT_EQ(vicii.vbuf[k], 0xff) << "cycle " << c.cycle << " column " << k;
                EXPECT_EQ(vicii.cbuf[k], 0x0c) << "colour of the byte at the PC";
            }
        }
        for (int k = c.first_fetched; k < 40; k++) {
            EXPECT_EQ(vicii.vbuf[k], (uint8_t)k) << "cycle " << c.cycle << " column " << k;
        }
        if (c.cycle == 20) {
            EXPECT_EQ(vicii.vbuf[4], 0x11) << "columns before the fetch keep their bytes";
        }
    }
}

TEST_F(ViciiTiming, UndoingABadLineLateLeavesTheDisplayState)
{
    display_on();
    // The fetch at cycle 11 steals 43 cycles, which carries the clock past cycle 30 to at least
    // 54. The store below therefore comes after the whole matrix fetch.
    run_until(clk_of(51, 30));
    ASSERT_EQ(vicii.bad_line, 1);
    vicii_store(0xd011, 0x1c);  // y-scroll 4: line 51 is no longer a bad line
    EXPECT_EQ(vicii.idle_state, 0);
    EXPECT_EQ(vicii.bad_line, 1) << "too late to take back the fetch";
    run_until(clk_of(52, 1));
    EXPECT_EQ(vicii.idle_state, 0);
}

// A run costs 3 cycles plus 2 for each sprite slot it spans. All eight take 3 + 16 = 19. With $55
// the single-slot gaps are bridged, so slots 0 to 6 cost 3 + 14 = 17. With $81 the gap is long
// enough to release the CPU, and sprite 7 starts a second run 7 x 2 = 14 cycles later.
TEST_F(ViciiTiming, SpriteDmaStealsTheRunsOfTheTable)
{
    struct {
        uint8_t enable;
        std::vector<std::pair<int, CLOCK>> runs;  // cycle from sprite_fetch_cycle, stolen
    } cases[] = {
        {0xff, {{0, 19}}},
        {0x81, {{0, 5}, {14, 5}}},
        {0x01, {{0, 5}}},
        {0x55, {{0, 17}}},
        {0x03, {{0, 7}}},
    };
    for (const auto &c : cases) {
        hard_reset();
        for (int n = 0; n < 8; n++) {
            vicii_store((uint16_t)(0xd001 + 2 * n), 100);
        }
        vicii_store(0xd015, c.enable);
        run_until(clk_of(100, 0));
        steals.clear();
        run_until(clk_of(101, 20));
        ASSERT_EQ(steals.size(), c.runs.size()) << std::hex << int(c.enable);
        for (size_t i = 0; i < c.runs.size(); i++) {
            EXPECT_EQ(steals[i].clk, clk_of(100, vicii.sprite_fetch_cycle + c.runs[i].first))
                << std::hex << int(c.enable) << " run " << i;
            EXPECT_EQ(steals[i].cycles, c.runs[i].second);
        }
    }
}

TEST_F(ViciiTiming, RasterInterruptAtItsLineAndCycle)
{
    for (int line : {100, 0, 311}) {
        hard_reset();
        run_until(clk_of(5, 0));
        // Flags raised since the reset are cleared first, because the checks below compare the
        // whole of irq_status.
        vicii_store(0xd019, 0x0f);
        vicii_store(0xd01a, 0x01);
        vicii_store(0xd011, (uint8_t)(0x0b | ((line & 0x100) >> 1)));
        vicii_store(0xd012, (uint8_t)line);
        const CLOCK at = line == 0 ? frame_cycles() + 1 : clk_of(line, 0);
        run_until(at);
        EXPECT_EQ(vicii.irq_status & 1, 0) << "line " << line;
        dispatch();
        EXPECT_EQ(vicii.irq_status, 0x81) << "line " << line;
        EXPECT_TRUE(interrupt_get_irq(maincpu_int_status, vicii.irq_source)) << "line " << line;
        EXPECT_EQ(maincpu_int_status->irq_clk, at);

        // Acknowledge.
        maincpu_clk++;
        vicii_store(0xd019, 0x01);
        EXPECT_EQ(vicii.irq_status, 0);
        EXPECT_FALSE(interrupt_get_irq(maincpu_int_status, vicii.irq_source));
    }
}

TEST_F(ViciiTiming, CompareWriteOfTheCurrentLineRaisesAtOnce)
{
    vicii_store(0xd01a, 0x01);
    run_until(clk_of(40, 20));
    vicii_store(0xd012, 40);
    // Nothing is dispatched between the store and this check, so the store itself has to raise the
    // flag.
    EXPECT_EQ(vicii.irq_status, 0x81);
    vicii_store(0xd019, 0x0f);
    vicii_store(0xd012, 40);
    EXPECT_EQ(vicii.irq_status, 0) << "the same value again does nothing";
}

TEST_F(ViciiTiming, ReadModifyWriteOfD019AcknowledgesWhatItRead)
{
    vicii_store(0xd012, 50);
    run_until(clk_of(50, 5));
    ASSERT_EQ(vicii.irq_status & 1, 1);
    const uint8_t v = vicii_read(0xd019);
    ASSERT_EQ(v & 1, 1);
    // A plain store of the incremented value leaves the flag.
    vicii_store(0xd019, (uint8_t)(v + 1));
    EXPECT_EQ(vicii.irq_status & 1, 1);
    // INC: the first write stores back the value read, which acknowledges.
    maincpu_clk += 2;
    // This read supplies the value that the first write of the read-modify-write puts back. Its
    // bit 0 is set, which clears the flag before the incremented value arrives.
    vicii_read(0xd019);
    maincpu_rmw_flag = 1;
    vicii_store(0xd019, (uint8_t)(v + 1));
    maincpu_rmw_flag = 0;
    EXPECT_EQ(vicii.irq_status & 1, 0);
}

TEST_F(ViciiTiming, AcknowledgeInTheCompareCycleSuppressesThatInterrupt)
{
    vicii_store(0xd01a, 0x01);
    vicii_store(0xd012, 80);
    run_until(clk_of(80, 0));
    maincpu_clk++;  // the compare clock has passed within this instruction
    // The compare alarm is due but has not run yet. The acknowledge has to move raster_irq_clk on
    // by one frame, otherwise dispatch would still raise the flag.
    vicii_store(0xd019, 0x01);
    dispatch();
    EXPECT_EQ(vicii.irq_status, 0);
    EXPECT_EQ(vicii.raster_irq_clk, clk_of(80, 0) + frame_cycles());
}

TEST_F(ViciiTiming, FrameEndsAtTheLineOfEachStandardAndBorderMode)
{
    struct {
        int standard;
        int border;
        int line;
    } cases[] = {
        {0, 0, 0}, {0, 1, 0}, {0, 2, 0}, {-2, 0, 0}, {-2, 1, 9}, {-2, 2, 20},
    };
    for (const auto &c : cases) {
        vicii_change_timing(c.standard, c.border);
        hard_reset();
        std::vector<CLOCK> ends;
        int frames = vsync_frame_counter;
        for (CLOCK t = 0; t < 2 * frame_cycles() + 10; t += (CLOCK)vicii.cycles_per_line) {
            run_until(t + 1);
            if (vsync_frame_counter != frames) {
                ends.push_back(t);
                frames = vsync_frame_counter;
            }
        }
        ASSERT_EQ(ends.size(), 2u) << c.standard << "/" << c.border;
        const CLOCK first = c.line == 0 ? frame_cycles() : clk_of(c.line, 0);
        EXPECT_EQ(ends[0], first) << c.standard << "/" << c.border;
        EXPECT_EQ(ends[1] - ends[0], frame_cycles());
    }
    vicii_change_timing(0, 0);
}

TEST_F(ViciiTiming, LightPenLatchesOncePerFrame)
{
    vicii_store(0xd01a, 0x08);
    run_until(clk_of(100, 20));
    vicii_store(0xd019, 0x0f);
    vicii_trigger_light_pen(maincpu_clk);
    // At cycle 20 this is (32 + 160 - 136) / 2 + 2 = 30. At cycle 2, further down, 48 - 136 is
    // negative, so a line's 504 pixels are added: 416 / 2 + 2 = 210.
    EXPECT_EQ(vicii_read(0xd013), (32 + 8 * 20 - 136) / 2 + 2);
    EXPECT_EQ(vicii_read(0xd014), 100);
    EXPECT_EQ(vicii.irq_status, 0x88);

    run_until(clk_of(150, 40));
    vicii_trigger_light_pen(maincpu_clk);
    EXPECT_EQ(vicii_read(0xd014), 100) << "a second trigger in the frame changes nothing";

    run_until(frame_cycles() + clk_of(20, 2));
    vicii_trigger_light_pen(maincpu_clk);
    EXPECT_EQ(vicii_read(0xd014), 20);
    EXPECT_EQ(vicii_read(0xd013), (32 + 16 - 136 + 504) / 2 + 2) << "left of the origin wraps";
}

TEST_F(ViciiTiming, StoreInTheCycleOfTheMatrixFetchIsSeenByIt)
{
    struct {
        int write_cycle;  // the store's own cycle
        uint8_t seen;
    } cases[] = {{11, 0x77}, {12, 0x01}, {10, 0x77}};
    for (const auto &c : cases) {
        hard_reset();
        vicii_store(0xd018, 0x14);
        display_on();
        mem_ram[0x0400] = 0x01;
        const CLOCK f = frame_cycles();  // the second frame's first row starts at counter 0
        // The run never goes beyond cycle 11, so the matrix fetch is still pending when the store
        // is made. Setting the clock by hand then places the write before, in or after the fetch
        // cycle.
        run_until(f + clk_of(51, c.write_cycle < 11 ? c.write_cycle : 11));
        maincpu_clk = f + clk_of(51, c.write_cycle + 1);  // the STA's write cycle is counted
        vicii_mem_vbank_store(0x0400, 0x77);
        EXPECT_EQ(mem_ram[0x0400], 0x77);
        // The store may have run the fetch itself. Dispatching is needed only when
        // memory_fetch_done shows that it has not.
        if (vicii.memory_fetch_done == 0) {
            dispatch();
        }
        EXPECT_EQ(vicii.vbuf[0], c.seen) << "write cycle " << c.write_cycle;
    }
}

TEST_F(ViciiTiming, DisplayEnableDecidesBadLinesOnTheFirstDmaLine)
{
    struct {
        int line;
        int cycle;
        int bad_lines;  // expected in the frame
    } cases[] = {{47, 30, 25}, {48, 30, 25}, {49, 30, 0}};
    for (const auto &c : cases) {
        hard_reset();
        vicii_store(0xd011, 0x0b);  // display off at the frame's start
        run_until(frame_cycles() + clk_of(c.line, c.cycle));
        vicii_store(0xd011, 0x1b);
        steals.clear();
        run_until(2 * frame_cycles());
        int bad = 0;
        for (const auto &s : steals) {
            // A full bad line steals 43 cycles, while the longest sprite run takes 19, so 40
            // separates the two.
            bad += s.cycles >= 40;
        }
        EXPECT_EQ(bad, c.bad_lines) << "line " << c.line;
    }
}

TEST_F(ViciiTiming, SpriteCollisionRaisesItsFlagOnceUntilTheLatchIsRead)
{
    for (int i = 0; i < 63; i++) {
        mem_ram[0x0c00 + i] = 0xff;
    }
    // Pointer $30 times 64 is $0C00, the block filled above. At X 100 and 110 the 24-pixel-wide
    // sprites share 14 columns.
    mem_ram[0x07f8] = mem_ram[0x07f9] = 0x30;
    vicii_store(0xd018, 0x14);
    vicii_store(0xd000, 100);
    vicii_store(0xd002, 110);
    vicii_store(0xd001, 100);
    vicii_store(0xd003, 100);
    vicii_store(0xd01a, 0x04);
    vicii_store(0xd015, 0x03);
    vicii_store(0xd019, 0x0f);
    run_until(frame_cycles() + 1);
    EXPECT_EQ(vicii.irq_status & 0x86, 0x84);
    // The latch is peeked, because vicii_read would empty it and let the next frame raise the flag
    // again.
    EXPECT_EQ(vicii_peek(0xd01e), 0x03);

    vicii_store(0xd019, 0x0f);
    run_until(2 * frame_cycles() + 1);
    EXPECT_EQ(vicii.irq_status & 0x86, 0) << "the latch was not read: no new flag";
    EXPECT_EQ(vicii_read(0xd01e), 0x03);
    run_until(3 * frame_cycles() + 1);
    EXPECT_EQ(vicii.irq_status & 0x86, 0x84);
}

}  // namespace
