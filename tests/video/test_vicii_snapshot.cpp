// The "VIC-II" snapshot module: a round trip gives the identical next frame, and a damaged
// or mismatched module is refused without changing the chip.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "framework/snapshot.h"
#include "tests/video/test_vicii_fixture.h"

using namespace vicii_test;

namespace {

std::string snap_path(const char *name)
{
    return ::testing::TempDir() + name;
}

// A file that cannot be opened gives an empty vector, for which module_fields() returns 0.
std::vector<uint8_t> read_file(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// Truncates, so nothing of an earlier, longer file remains. The stream closes on return, which
// puts the bytes in the file before read_snapshot() opens it.
void write_file(const std::string &path, const std::vector<uint8_t> &data)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char *>(data.data()), (std::streamsize)data.size());
}

// Offset of the module's first field in the file.
size_t module_fields(const std::vector<uint8_t> &file)
{
    static const char name[] = "VIC-II";
    // Matches the six letters and the zero after them, so a longer name with the same start is
    // passed over. The bound keeps file[i + 6] inside the vector.
    for (size_t i = 0; i + 16 < file.size(); i++) {
        if (std::memcmp(&file[i], name, 6) == 0 && file[i + 6] == 0) {
            return i + SNAPSHOT_MODULE_HEADER_SIZE;
        }
    }
    // A module that is found gives at least the header size, so 0 can only mean that there is
    // none.
    return 0;
}

class ViciiSnapshot : public ::testing::Test {
protected:
    void SetUp() override
    {
        init_once();
        hard_reset();
        make_chargen();
        // A text screen with a raster interrupt, DTV registers in use and one sprite.
        for (int i = 0; i < 1000; i++) {
            mem_ram[0x0400 + i] = (uint8_t)(i * 7);
            mem_ram[0x1d800 + i] = (uint8_t)(i % 15 + 1);
        }
        for (int i = 0; i < 63; i++) {
            mem_ram[0x0c00 + i] = (uint8_t)(0xa5 ^ i);
        }
        // Sprite 0's pointer is in the last bytes of the 1K screen block at $0400: 0x30 * 64 =
        // 0x0c00, where the pattern above was stored.
        mem_ram[0x07f8] = 0x30;
        vicii_store(0xd03f, 1);
        // Lands in dtv_palette[1], which the tests below read to see whether the DTV state was
        // restored or left alone.
        vicii_dtv_palette_store(0xd201, 0x44);
        vicii_store(0xd03f, 0);
        vicii_store(0xd018, 0x14);
        vicii_store(0xd020, 14);
        vicii_store(0xd021, 6);
        vicii_store(0xd016, 0x0b);
        vicii_store(0xd011, 0x1b);
        vicii_store(0xd012, 200);
        vicii_store(0xd01a, 0x01);
        vicii_store(0xd000, 100);
        vicii_store(0xd001, 150);
        vicii_store(0xd027, 1);
        vicii_store(0xd015, 0x01);
        run_until(frame_cycles() + clk_of(120, 30));
    }
};

TEST_F(ViciiSnapshot, RoundTripGivesTheIdenticalNextFrame)
{
    const std::string path = snap_path("vicii_roundtrip.vsf");
    ASSERT_EQ(write_snapshot(path), 0);
    const CLOCK at = maincpu_clk;
    // The test carries RAM across by itself. The 128K copy takes in both the screen at 0x0400 and
    // the colours at 0x1d800.
    std::vector<uint8_t> ram(mem_ram, mem_ram + 0x20000);

    // The rest of this frame, then the whole next one.
    const CLOCK end = 3 * frame_cycles() + 1;
    run_until(end);
    const uint32_t crc = frame_crc();
    const int irq_status = vicii.irq_status;
    const CLOCK irq_clk = vicii.raster_irq_clk;
    EXPECT_EQ(irq_status & 1, 1) << "the raster interrupt came";

    // Something else entirely, then back to the snapshot's clock and RAM.
    hard_reset();
    run_until(clk_of(3, 3));
    std::copy(ram.begin(), ram.end(), mem_ram);
    // The clock must be back before the read, because a module taken at another cycle is refused.
    maincpu_clk = at;
    ASSERT_EQ(read_snapshot(path), 0);
    EXPECT_EQ(vicii.regs[0x20], 14);
    EXPECT_EQ(vicii.dtv_palette[1], 0x44);
    // Runs to the same end clock as the first pass, so the checksum, interrupt status and next
    // interrupt clock can be compared directly.
    run_until(end);
    EXPECT_EQ(frame_crc(), crc);
    EXPECT_EQ(vicii.irq_status, irq_status);
    EXPECT_EQ(vicii.raster_irq_clk, irq_clk);
    EXPECT_EQ(pixel(0, 100), 0x9a) << "border of $D020 = 14";
}

TEST_F(ViciiSnapshot, DamagedModulesAreRefusedAndChangeNothing)
{
    const std::string path = snap_path("vicii_damaged.vsf");
    ASSERT_EQ(write_snapshot(path), 0);
    const std::vector<uint8_t> good = read_file(path);
    const size_t f = module_fields(good);
    ASSERT_GT(f, 0u);

    // Offsets count from the first field. The registers start at 95, so register $27 is at 95 +
    // 0x27. Each case breaks one field: the sprite data counter, for instance, gets 64, one more
    // than six bits can hold.
    struct {
        const char *what;
        size_t offset;  // from the first field
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"raster cycle", 92, {(uint8_t)(good[f + 92] + 1)}},
        {"raster line", 93, {(uint8_t)(good[f + 93] + 1)}},
        {"matrix bank $45", 95 + 0x45, {0x40}},
        {"sprite bank $4D", 95 + 0x4d, {0x20}},
        {"sprite colour", 95 + 0x27, {0x10}},
        {"counter A address", 175, {0xff, 0xff, 0xff, 0x7f}},
        {"DTV flag", 199, {2}},
        {"colour map entry 20", 227 + 20, {0}},
        {"VIC bank", 486, {0x01, 0x40}},
        {"video counter", 488, {0x00, 0x04}},
        {"sprite data counter", 494, {64}},
        {"fetch phase", 522, {3}},
        {"RAM base phase 2", 88, {0x00, 0x00, 0x20, 0x00}},
        {"RAM base phase 1", 523, {0x00, 0x00, 0xff, 0x00}},
    };
    // Taken once, before the loop: every refused read must leave the chip as it was here. The
    // clock does not move either, so a refusal comes from the damage and not from a cycle
    // mismatch.
    int regs_before[VICII_NUM_REGS];
    std::memcpy(regs_before, vicii.regs, sizeof(regs_before));
    const uint8_t palette_before = vicii.dtv_palette[1];
    uint8_t *ram_base_before = vicii.ram_base_phi2;
    const CLOCK fetch_before = vicii.fetch_clk;

    for (const auto &c : cases) {
        // Each case starts from the good bytes, so damage does not add up. The overwrite keeps the
        // length, and the other fields stay at their offsets.
        std::vector<uint8_t> bad = good;
        std::copy(c.bytes.begin(), c.bytes.end(), bad.begin() + (long)(f + c.offset));
        write_file(path, bad);
        EXPECT_EQ(read_snapshot(path), -1) << c.what;
        EXPECT_EQ(std::memcmp(regs_before, vicii.regs, sizeof(regs_before)), 0) << c.what;
        EXPECT_EQ(vicii.dtv_palette[1], palette_before) << c.what;
        EXPECT_EQ(vicii.ram_base_phi2, ram_base_before) << c.what;
        EXPECT_EQ(vicii.fetch_clk, fetch_before) << c.what;
    }

    // A module cut short.
    std::vector<uint8_t> cut(good.begin(), good.begin() + (long)(f + 300));
    // Ends 300 bytes into the fields, so those from the VIC bank at 486 onwards are gone.
    write_file(path, cut);
    EXPECT_EQ(read_snapshot(path), -1);
    EXPECT_EQ(std::memcmp(regs_before, vicii.regs, sizeof(regs_before)), 0);

    // The good one still loads.
    write_file(path, good);
    // Shows that the refusals came from the changed bytes and not from rewriting the file through
    // these helpers.
    EXPECT_EQ(read_snapshot(path), 0);
}

TEST_F(ViciiSnapshot, ModuleTakenAtAnotherCycleIsRefused)
{
    const std::string path = snap_path("vicii_cycle.vsf");
    ASSERT_EQ(write_snapshot(path), 0);
    maincpu_clk++;
    EXPECT_EQ(read_snapshot(path), -1);
    // Together with the step above this is exactly one line: with 63 cycles, 1 + 62. The cycle
    // within the line matches again and only the raster line differs.
    maincpu_clk += (CLOCK)vicii.cycles_per_line - 1;
    EXPECT_EQ(read_snapshot(path), -1) << "same cycle, next line";
    // Back at the clock of the snapshot. That the read now succeeds also shows that the two
    // refusals did no lasting harm.
    maincpu_clk -= (CLOCK)vicii.cycles_per_line;
    EXPECT_EQ(read_snapshot(path), 0);
}

}  // namespace
