// The 1541's two VIAs: VIA2's control modes, stepper, port B bits and byte-ready; a drive
// program of ours writing a sector through VIA2 that reaches the D64 byte for byte; the
// write-back of tracks beyond a D64's end under the extend policy; VIA1's port reads and
// its ATN interrupt and acknowledge on the serial bus.
#include <algorithm>

#include "drive1541_fixture.h"
#include "machine/iecbus/c64iec.h"
#include "system/ui_contract.h"

using namespace drive1541_test;

namespace {

void via2(drive_context_t *drv, uint16_t reg, uint8_t value) { via2d_store(drv, static_cast<uint16_t>(0x1c00 + reg), value); }
uint8_t via2(drive_context_t *drv, uint16_t reg) { return via2d_read(drv, static_cast<uint16_t>(0x1c00 + reg)); }
void via1(drive_context_t *drv, uint16_t reg, uint8_t value) { via1d1541_store(drv, static_cast<uint16_t>(0x1800 + reg), value); }
uint8_t via1(drive_context_t *drv, uint16_t reg) { return via1d1541_read(drv, static_cast<uint16_t>(0x1800 + reg)); }

// 65 groups of 5 GCR bytes from the 260-byte block.
std::vector<uint8_t> encode_block(const std::vector<uint8_t> &block)
{
    std::vector<uint8_t> gcr(325);
    for (int g = 0; g < 65; g++) {
        gcr_convert_4bytes_to_gcr(block.data() + 4 * g, gcr.data() + 5 * g);
    }
    return gcr;
}

std::vector<uint8_t> data_block(const uint8_t *data)
{
    std::vector<uint8_t> block(260, 0);
    block[0] = 0x07;
    uint8_t sum = 0;
    for (int i = 0; i < 256; i++) {
        block[i + 1] = data[i];
        sum ^= data[i];
    }
    block[257] = sum;
    return block;
}

size_t sector_position(unsigned int t, unsigned int s)
{
    size_t block = 0;
    for (unsigned int i = 1; i < t; i++) {
        block += disk_image_sector_per_track(DISK_IMAGE_TYPE_D64, i);
    }
    return (block + s) * 256;
}

int asked = 0;
int answer = 0;
int ask_extend(void)
{
    asked++;
    return answer;
}
ui_contract_ui_hooks_t asking_contract(void)
{
    ui_contract_ui_hooks_t c{};
    c.ask_extend_image = ask_extend;
    return c;
}
const ui_contract_ui_hooks_t asking = asking_contract();

} // namespace

TEST_F(Drive1541, ControlModesFromThePcr)
{
    const struct {
        uint8_t pcr;
        bool read, byte_ready;
    } rows[] = { { 0xee, true, true }, { 0xce, false, true }, { 0xec, true, false }, { 0x00, true, true } };
    for (const auto &r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << int(r.pcr));
        via2(drv, VIA_PCR, 0x55);
        via2(drv, VIA_PCR, r.pcr);
        EXPECT_EQ(drive->read_mode != 0, r.read);
        EXPECT_EQ((drive->byte_ready_active & 2) != 0, r.byte_ready);
    }
}

TEST_F(Drive1541, TheStepperMovesTheHeadByHalfTracks)
{
    via2(drv, VIA_DDRB, 0x6f);
    auto phases = [this](std::initializer_list<uint8_t> seq, uint8_t motor) {
        for (uint8_t p : seq) {
            via2(drv, VIA_PRB, static_cast<uint8_t>(p | motor));
        }
    };
    phases({ 0 }, 0x04);
    ASSERT_EQ(drive->half_track, 36);
    phases({ 1, 2, 3, 0 }, 0x04);
    EXPECT_EQ(drive->half_track, 40);
    phases({ 3, 2 }, 0x04);
    EXPECT_EQ(drive->half_track, 38);
    phases({ 0 }, 0x04);  // two phases at once: no move
    EXPECT_EQ(drive->half_track, 38);
    phases({ 1, 2, 3, 0 }, 0x00);  // motor off
    EXPECT_EQ(drive->half_track, 38);
    EXPECT_EQ(drive->byte_ready_active & 4, 0);
    // The head stops at track 42 and at track 1.
    for (int i = 0; i < 20; i++) {
        phases({ 1, 2, 3, 0 }, 0x04);
    }
    EXPECT_EQ(drive->half_track, 84);
    EXPECT_EQ(drive->byte_ready_active & 4, 4);
    for (int i = 0; i < 30; i++) {
        phases({ 3, 2, 1, 0 }, 0x04);
    }
    EXPECT_EQ(drive->half_track, 2);
}

TEST_F(Drive1541, PortBBitsAndByteReady)
{
    via2(drv, VIA_DDRB, 0x6f);
    // LED, zone, motor as written; write protect and SYNC as inputs.
    via2(drv, VIA_PRB, 0x6c);
    EXPECT_EQ(drive->led_status, 1);
    EXPECT_EQ(drive->byte_ready_active & 4, 4);
    EXPECT_EQ(via2(drv, VIA_PRB) & 0x6f, 0x6c);
    EXPECT_EQ(via2(drv, VIA_PRB) & 0x10, 0x10);  // no disk: light reaches the sensor

    via2(drv, VIA_PCR, 0xee);
    plain_track(0x00, 3);
    drive->gcr_track[1] = 0xff;
    drive->gcr_track[2] = 0xff;
    turn(27);  // zone 3: one byte, outside a SYNC
    EXPECT_EQ(drive->byte_ready_level, 1);
    EXPECT_EQ(drive->byte_ready_edge, 1);
    EXPECT_EQ(via2(drv, VIA_PRB) & 0x80, 0x80);
    EXPECT_EQ(drive->byte_ready_level, 0);  // every port access clears the level ...
    EXPECT_EQ(drive->byte_ready_edge, 1);   // ... never the edge the CPU's V sees
    *drive->clock += 26;                    // the next byte, inside the SYNC
    EXPECT_EQ(via2(drv, VIA_PRB) & 0x80, 0x00);
    EXPECT_EQ(via2(drv, VIA_PRA), 0xff);

    // The peek turns nothing.
    const uint32_t at = drive->gcr_head_offset;
    *drive->clock += 1000;
    EXPECT_EQ(via2d_peek(drv, 0x1c01), 0xff);
    EXPECT_EQ(drive->gcr_head_offset, at);
}

TEST_F(Drive1541, ASectorWrittenByTheDriveLandsInTheImage)
{
    std::vector<uint8_t> original = d64_bytes(35);
    attach(original);
    drive_set_half_track(36, drive);

    uint8_t data[256];
    for (int i = 0; i < 256; i++) {
        data[i] = static_cast<uint8_t>(0xff - i * 3);
    }
    const std::vector<uint8_t> gcr = encode_block(data_block(data));
    std::copy(gcr.begin(), gcr.end(), drivetest_ram + 0x600);
    const long header = header_offset(drive, 18, 5);
    ASSERT_GE(header, 5);
    std::copy(drive->gcr_track + header - 5, drive->gcr_track + header, drivetest_ram + 0x780);
    drivetest_ram[0x7f0] = 2 << 5;  // track 18 is in zone 2
    drivetest_ram[0x7ff] = 0;
    const fs::path program = fs::path(SORREL_BUILD_DIR) / "roms" / "drive_write_sector.bin";
    ASSERT_TRUE(drivetest_load(program.c_str(), 0x500));
    const uint16_t done = static_cast<uint16_t>(0x500 + fs::file_size(program) - 9);
    ASSERT_EQ(drivetest_ram[done], 0x4c);
    drv->cpu->regs.pc = 0x500;

    for (int i = 0; i < 400 && drv->cpu->regs.pc != done; i++) {  // at most 20 turns of the disk
        drivetest_run(drv, 10000);
    }
    ASSERT_EQ(drv->cpu->regs.pc, done) << "headers missed: " << int(drivetest_ram[0x7ff]);
    EXPECT_EQ(drive->gcr_dirty, 1);
    EXPECT_TRUE(drive->read_mode);

    drive_gcr_data_writeback(drive);
    EXPECT_EQ(drive->gcr_dirty, 0);
    std::copy(data, data + 256, original.begin() + static_cast<long>(sector_position(18, 5)));
    EXPECT_TRUE(file_bytes(scratch / "disk.d64") == original);
}

TEST_F(Drive1541, TracksBeyondTheEndFollowTheExtendPolicy)
{
    ui_contract_set_ui_hooks(&asking);
    asked = 0;
    const std::vector<uint8_t> original = d64_bytes(35);
    attach(original);
    uint8_t data[256];
    std::fill(data, data + 256, 0x36);
    // Track 36 as the drive wrote it.
    auto write_track_36 = [&]() {
        drive_set_half_track(72, drive);
        std::memset(drive->gcr_track, 0xff, drive->gcr_track_size);
        for (unsigned int s = 0; s < 17; s++) {
            uint8_t buf[260];
            std::vector<uint8_t> b = data_block(data);
            std::copy(b.begin(), b.end(), buf);
            gcr_convert_sector_to_gcr(buf, drive->gcr_track + drive->gcr_track_size * s / 17, 36, s, 'A', 'B', 0);
        }
        drive->gcr_dirty = 1;
        drive_gcr_data_writeback(drive);
    };

    drive->extend_policy = 0;  // never: dropped, nobody asked
    write_track_36();
    EXPECT_EQ(asked, 0);
    drive->extend_policy = 1;  // ask: once per disk, No drops the writes
    answer = 0;
    write_track_36();
    write_track_36();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(file_bytes(scratch / "disk.d64") == original);
    EXPECT_EQ(image->tracks, 35u);

    driveimage_detach(image, 8);
    ASSERT_EQ(driveimage_attach(image, 8), 0);
    answer = 1;
    write_track_36();
    write_track_36();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(image->tracks, 40u);
    const std::vector<uint8_t> grown = file_bytes(scratch / "disk.d64");
    ASSERT_EQ(grown.size(), 196608u);
    EXPECT_TRUE(std::equal(original.begin(), original.end(), grown.begin()));
    EXPECT_TRUE(std::all_of(grown.begin() + 683 * 256, grown.begin() + 700 * 256, [](uint8_t b) { return b == 0x36; }));
    EXPECT_TRUE(std::all_of(grown.begin() + 700 * 256, grown.end(), [](uint8_t b) { return b == 0; }));
    ui_contract_set_ui_hooks(nullptr);
}

// A disk of 37 tracks grows to 40 when track 38 is written: its own tracks 36 and 37 keep
// what they hold, only the tracks it lacked start empty.
TEST_F(Drive1541, GrowingKeepsTheTracksTheDiskHas)
{
    const std::vector<uint8_t> original = d64_bytes(37);
    attach(original);
    ASSERT_EQ(image->tracks, 37u);
    drive->extend_policy = 2;  // grow on access
    uint8_t data[256];
    std::fill(data, data + 256, 0x38);
    drive_set_half_track(76, drive);
    std::memset(drive->gcr_track, 0xff, drive->gcr_track_size);
    for (unsigned int s = 0; s < 17; s++) {
        std::vector<uint8_t> b = data_block(data);
        gcr_convert_sector_to_gcr(b.data(), drive->gcr_track + drive->gcr_track_size * s / 17, 38, s, 'A', 'B', 0);
    }
    drive->gcr_dirty = 1;
    drive_gcr_data_writeback(drive);

    EXPECT_EQ(image->tracks, 40u);
    const std::vector<uint8_t> grown = file_bytes(scratch / "disk.d64");
    ASSERT_EQ(grown.size(), 196608u);
    EXPECT_TRUE(std::equal(original.begin(), original.end(), grown.begin())) << "tracks 1-37 as they were";
    const size_t track_38 = sector_position(38, 0);
    EXPECT_TRUE(std::all_of(grown.begin() + static_cast<long>(track_38), grown.begin() + static_cast<long>(track_38) + 17 * 256,
                            [](uint8_t b) { return b == 0x38; }));
    EXPECT_TRUE(std::all_of(grown.begin() + static_cast<long>(track_38) + 17 * 256, grown.end(),
                            [](uint8_t b) { return b == 0; }));
}

TEST_F(Drive1541, FortyTwoTracksAndHeadsBeyondTheStore)
{
    std::vector<uint8_t> original = d64_bytes(42);
    attach(original);
    ASSERT_EQ(image->tracks, 42u);
    drive_set_half_track(82, drive);  // track 41
    uint8_t data[256];
    std::fill(data, data + 256, 0x41);
    ASSERT_EQ(gcr_write_sector(drive->gcr_track, drive->gcr_track_size, data, 41, 3), 0);
    drive->gcr_dirty = 1;
    drive_gcr_data_writeback(drive);
    std::copy(data, data + 256, original.begin() + static_cast<long>(sector_position(41, 3)));
    EXPECT_TRUE(file_bytes(scratch / "disk.d64") == original);

    // A head type without a highest track stays in the store's last row; a 1571 does not
    // step between its sides.
    const struct {
        unsigned int type;
        int from, step, to;
    } moves[] = { { DRIVE_TYPE_1581, 150, 50, 200 }, { DRIVE_TYPE_1581, 4, -10, 2 }, { DRIVE_TYPE_1541, 80, 10, 84 },
                  { DRIVE_TYPE_1571, 70, 1, 70 },    { DRIVE_TYPE_1571, 72, -1, 72 }, { DRIVE_TYPE_1571, 70, 2, 72 } };
    for (const auto &m : moves) {
        SCOPED_TRACE(testing::Message() << m.type << " " << m.from << " " << m.step);
        drive->type = m.type;
        drive_set_half_track(m.from, drive);
        drive->gcr_dirty = 1;
        drive_move_head(m.step, drive);
        EXPECT_EQ(drive->half_track, m.to);
        EXPECT_GE(drive->gcr_track, drive->gcr->data);
        EXPECT_LT(drive->gcr_track, drive->gcr->data + sizeof drive->gcr->data);
        drive->gcr_dirty = 0;
    }
    drive->type = DRIVE_TYPE_1541;
    EXPECT_TRUE(file_bytes(scratch / "disk.d64") == original);
}

TEST_F(Drive1541, Via1PortsAndTheUnitNumber)
{
    for (drive_context_t *d : drive_context) {
        if (d->via1d1541 == nullptr) {
            via1d1541_setup_context(d);
            via1d1541_init(d);
        }
        viacore_reset(d->via1d1541);
        via1(d, VIA_DDRB, 0x1a);
        EXPECT_EQ((via1(d, VIA_PRB) >> 5) & 3, static_cast<int>(d->unit));
    }
    // Undriven port A bits of a 1541 without a cable read 1.
    via1(drv, VIA_DDRA, 0x0f);
    via1(drv, VIA_PRA, 0x05);
    EXPECT_EQ(via1(drv, VIA_PRA), 0xf5);
    // A 1571's track-0 sensor and byte-ready.
    drive->type = DRIVE_TYPE_1571;
    via1(drv, VIA_DDRA, 0x00);
    drive_set_half_track(2, drive);
    drive->byte_ready_level = 1;
    EXPECT_EQ(via1(drv, VIA_PRA) & 0x81, 0x00);
    drive_set_half_track(4, drive);
    drive->byte_ready_level = 0;
    EXPECT_EQ(via1(drv, VIA_PRA) & 0x81, 0x81);
    drive->type = DRIVE_TYPE_1541;
}

namespace {
void atn_to_via1(unsigned int unit, int atn_low) { via1d1541_atn_changed(drive_context[unit - 8], atn_low); }
int not_1581(unsigned int) { return 0; }
void run_nothing(unsigned int, CLOCK) {}
void run_none(CLOCK) {}
const iecbus_drive_hooks_t unit8_only = {
    .execute = run_nothing, .execute_all = run_none, .atn_changed = atn_to_via1, .is_1581 = not_1581,
};
} // namespace

TEST_F(Drive1541, AtnReachesVia1AndItsAcknowledgeHoldsData)
{
    c64iec_init();
    iecbus_init();
    iecbus_set_drive_hooks(&unit8_only);
    iecbus_status_set(IECBUS_STATUS_TRUEDRIVE, 0, 1);
    iecbus_status_set(IECBUS_STATUS_DRIVETYPE, 8, 1);
    iecbus_t *bus = iecbus_get();
    via1(drv, VIA_PCR, 0x01);  // CA1 on the rising edge: ATN going low
    via1(drv, VIA_DDRB, 0x1a);
    via1(drv, VIA_PRB, 0x00);
    iecbus_cpu_write(0xff, 0);
    via1(drv, VIA_IFR, 0x7f);

    iecbus_cpu_write(0xf7, 0);  // the computer asserts ATN
    EXPECT_EQ(via1(drv, VIA_IFR) & VIA_IM_CA1, VIA_IM_CA1);
    EXPECT_EQ(bus->cpu_port & 0x80, 0);          // DATA held by the acknowledge logic at once
    EXPECT_EQ(via1(drv, VIA_PRB) & 0x80, 0x80);  // the drive sees ATN low
    via1(drv, VIA_IFR, VIA_IM_CA1);
    iecbus_cpu_write(0xf7, 0);  // the same again: no second edge
    EXPECT_EQ(via1(drv, VIA_IFR) & VIA_IM_CA1, 0);

    via1(drv, VIA_PRB, 0x10);  // the ROM acknowledges ATN: DATA free
    EXPECT_EQ(bus->cpu_port & 0x80, 0x80);
    via1(drv, VIA_PRB, 0x12);  // and pulls DATA itself; CLK stays free
    EXPECT_EQ(bus->cpu_port & 0xc0, 0x40);
    EXPECT_EQ(via1(drv, VIA_PRB) & 0x05, 0x01);  // reads its own DATA low, CLK high

    iecbus_status_set(IECBUS_STATUS_TRUEDRIVE, 0, 0);
    iecbus_set_drive_hooks(nullptr);
    iecbus_set_machine_hooks(nullptr);
}
