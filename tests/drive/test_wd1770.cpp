// The WD1770 floppy controller on a drive unit without the machine: busy and spin-up
// timing, the command table, physical sectors on both sides of a D81, single and
// multiple sector transfers, refused sectors and failed reads, write track with its data
// marks, the disk-change window after an attach, the index counter and clock overflow.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "drive/drive.h"
#include "drive/drivecia1581.h"
#include "drive/drivecpu.h"
#include "drive/drivemem.h"
#include "drive/wd1770.h"
#include "framework/clkguard.h"
#include "framework/lib.h"
#include "chips/ciacore.h"
#include "media/diskimage/diskimage.h"
#include "system/sys.h"
#include "support/drivetest.h"
#include "support/logcapture.h"
#include "support/tempdir.h"

namespace {

// An image track holds 40 sectors of 256 bytes, 20 for each side. The controller's physical
// sectors have 512 bytes and count from 1, so physical sector n on a side covers image sectors 20
// * side + 2 * (n - 1) and the one after it. Image tracks count from 1, physical tracks from 0.
constexpr unsigned int D81_TRACKS = 80;
constexpr unsigned int D81_SECTORS = 40;

// Offsets from $6000, where map_1581 puts the controller. Offset 0 takes commands when written and
// gives the status when read.
enum { REG_CMD = 0, REG_TRACK = 1, REG_SECTOR = 2, REG_DATA = 3 };

// Byte i of image track t, sector s: tells where it came from.
uint8_t stamp(unsigned int t, unsigned int s, unsigned int i)
{
    // The sum wraps at 256 and is not unique: track 1 sector 7 and track 4 sector 0 both give 28 +
    // i. Bytes 0 and 1 therefore carry the track and sector themselves. Byte 5 of track 11, sector
    // 31 is 77 + 93 + 5 = 175.
    return static_cast<uint8_t>(i == 0 ? t : i == 1 ? s : t * 7 + s * 3 + i);
}

// A line of the log `log` (its name and level) holding the text.
bool logged_on(const std::string &log, const std::string &text)
{
    // Both strings have to occur in the same line, so a message from another log cannot satisfy
    // the check. The lines come from log_capture, which SetUp hooks in after clearing the list.
    for (const std::string &line : log_lines) {
        if (line.find(log) != std::string::npos && line.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

uint8_t ram_read(drive_context_t *, uint16_t address)
{
    return drivetest_ram[address];
}

void ram_store(drive_context_t *, uint16_t address, uint8_t value)
{
    drivetest_ram[address] = value;
}

// A 1581's chips at their places in the flat memory.
void map_1581(drive_context_t *drv)
{
    // The whole address space goes to plain RAM handlers first; the calls below then replace
    // single page ranges, so this one has to stay in front. End pages are exclusive: 0x40 to 0x60
    // is $4000-$5FFF.
    drivemem_set_func(drv->cpud, 0, 0x100, ram_read, ram_store);
    drivemem_set_direct(drv->cpud, 0, 0x40, drivetest_ram, true);
    drivemem_set_func(drv->cpud, 0x40, 0x60, cia1581_read, cia1581_store);
    drivemem_set_func(drv->cpud, 0x60, 0x80, wd1770_read, wd1770_store);
    drv->cpu->stack_page = drivetest_ram + 0x100;
}

// Fixture around the controller of unit 8. Most tests write registers and set the drive clock by
// hand, so time passes only where a test moves it; run_program instead lets the drive CPU execute
// real 6502 code. Results are checked against the stamps that attach_stamped leaves in every
// sector.
class Wd1770Test : public ::testing::Test {
protected:
    temp_dir scratch;
    drive_context_t *drv = nullptr;
    // Owned by the fixture: attach_stamped sets it and TearDown detaches, closes and frees it. It
    // stays null in tests that need no disk.
    disk_image_t *image = nullptr;

    void SetUp() override
    {
        // The drive contexts outlive a single test, so the one-time initialisation runs for the
        // first test only, while the reset below runs for each.
        static bool started = false;
        log_lines.clear();
        sys_set_debug_hook(log_capture);
        drv = drivetest_setup();
        // Set each time, since a test may end with the unit switched to a 1571, as
        // ReadAddressDependsOnTheDrive does.
        drv->drive->type = DRIVE_TYPE_1581;
        if (!started) {
            disk_image_init();
            wd1770_init(drv);
            started = true;
        }
        wd1770_reset(drv);
    }

    // The drive program of tests/roms/drive1581_sectors.a run until it ends: `cmd` with the
    // registers and side given. The bytes it moved from $0800 on.
    std::vector<uint8_t> run_program(int side, uint8_t track, uint8_t sector, uint8_t cmd)
    {
        // The CIA is created by the first test that runs a program and kept for later ones; after
        // that only the reset repeats.
        if (drv->cia1581 == nullptr) {
            cia1581_setup_context(drv);
            cia1581_init(drv);
        }
        ciacore_reset(drv->cia1581);
        drivetest_set_map(map_1581);
        const std::filesystem::path program = std::filesystem::path(SORREL_BUILD_DIR) / "roms" / "drive1581_sectors.bin";
        // EXPECT rather than ASSERT, because a fatal gtest assertion can only be used in a
        // function returning void.
        EXPECT_TRUE(drivetest_load(program.c_str(), 0x0500));
        // The program takes its parameters from $07F0-$07F3: side, track, sector and command. It
        // leaves status bytes at $07F4 and $07F5, which the caller checks afterwards.
        drivetest_ram[0x07f0] = static_cast<uint8_t>(side);
        drivetest_ram[0x07f1] = track;
        drivetest_ram[0x07f2] = sector;
        drivetest_ram[0x07f3] = cmd;
        drv->cpu->regs.pc = 0x0500;
        // Runs in slices until the program counter rests on the final jump. The limit of 200
        // slices turns a program that hangs into a failed expectation instead of an endless test.
        for (int i = 0; i < 200 && drv->cpu->regs.pc != done_address(); i++) {
            drivetest_run(drv, 1000);
        }
        EXPECT_EQ(drv->cpu->regs.pc, done_address());
        // The program's pointer at $FB/$FC ends one past the last byte moved. With $0A00 in it the
        // result is $0200, the 512 bytes of one physical sector; with $0800 nothing was moved and
        // the vector is empty.
        const size_t moved = (drivetest_ram[0xfb] | drivetest_ram[0xfc] << 8) - 0x0800;
        return std::vector<uint8_t>(drivetest_ram + 0x0800, drivetest_ram + 0x0800 + moved);
    }

    // The program's `done` loop: the jump to itself.
    static uint16_t done_address()
    {
        // Looks for a JMP absolute (0x4c) whose operand, low byte first, is its own address: at
        // $0523 that would be 4c 23 05. Searching the loaded code keeps the test independent of
        // the program's length. The result is 0 if there is no such jump.
        for (uint16_t a = 0x0500; a < 0x0600; a++) {
            if (drivetest_ram[a] == 0x4c && drivetest_ram[a + 1] == (a & 0xff) && drivetest_ram[a + 2] == a >> 8) {
                return a;
            }
        }
        return 0;
    }

    void TearDown() override
    {
        if (image != nullptr) {
            // The controller lets go of the image before it is closed and freed, so it never holds
            // a dangling pointer. A test that has already detached the image only gets an ignored
            // error here.
            wd1770_detach_image(image, 8);
            disk_image_close(image);
            disk_image_media_destroy(image);
            disk_image_destroy(image);
        }
        // Done whether or not the detach succeeded, so the next test starts with an empty drive.
        wd1770_get(0)->image = nullptr;
    }

    // A D81 whose every sector is stamped, attached to unit 8.
    void attach_stamped(unsigned int read_only = 0)
    {
        // The ASSERTs in here leave only this helper, not the calling test.
        const std::string name = (scratch / "disk.d81").string();
        ASSERT_EQ(disk_image_create(name.c_str(), DISK_IMAGE_TYPE_D81), 0);
        // Opened writable even when a read-only disk is wanted, because the stamps still have to
        // be written.
        image = open(name, 0);
        ASSERT_NE(image, nullptr);
        uint8_t sector[256];
        for (unsigned int t = 1; t <= D81_TRACKS; t++) {
            for (unsigned int s = 0; s < D81_SECTORS; s++) {
                for (unsigned int i = 0; i < 256; i++) {
                    sector[i] = stamp(t, s, i);
                }
                ASSERT_EQ(disk_image_write_sector(image, sector, t, s), 0);
            }
        }
        // The write-protected case closes the stamped image and opens the same file again
        // read-only.
        if (read_only) {
            disk_image_close(image);
            disk_image_media_destroy(image);
            disk_image_destroy(image);
            image = open(name, 1);
            ASSERT_NE(image, nullptr);
        }
        ASSERT_EQ(wd1770_attach_image(image, 8), 0);
    }

    // Returns null if the image cannot be opened, after freeing what was built up to then;
    // otherwise the caller owns the result. The read-only flag is set before the open.
    disk_image_t *open(const std::string &name, unsigned int read_only)
    {
        disk_image_t *img = disk_image_new();
        img->device = DISK_IMAGE_DEVICE_FS;
        img->read_only = read_only;
        disk_image_media_create(img);
        disk_image_name_set(img, lib_strdup(name.c_str()));
        if (disk_image_open(img) < 0) {
            disk_image_media_destroy(img);
            disk_image_destroy(img);
            return nullptr;
        }
        return img;
    }

    std::vector<uint8_t> image_sector(unsigned int t, unsigned int s)
    {
        // Goes through the disk image layer and not the controller, so it shows what really
        // reached the image. It needs an attached `image`.
        std::vector<uint8_t> buf(256);
        EXPECT_EQ(disk_image_read_sector(image, buf.data(), t, s), 0);
        return buf;
    }

    void at(CLOCK clk) { *drv->clock = clk; }
    void store(int reg, uint8_t v) { wd1770_store(drv, static_cast<uint16_t>(0x6000 + reg), v); }
    uint8_t read(int reg) { return wd1770_read(drv, static_cast<uint16_t>(0x6000 + reg)); }
    uint8_t status() { return read(REG_CMD); }

    // Reads data bytes while the controller asks for them (at most `limit`).
    std::vector<uint8_t> read_all(size_t limit = WD1770_BUFFER_SIZE + 10)
    {
        // Polls DRQ before each byte, as a drive program would. The limit lies above the
        // controller's buffer size, so a DRQ that never drops ends in a wrong length and not in an
        // endless loop.
        std::vector<uint8_t> out;
        while ((status() & WD1770_ST_DRQ) && out.size() < limit) {
            out.push_back(read(REG_DATA));
        }
        return out;
    }

    void read_sectors(uint8_t track, uint8_t sector, uint8_t cmd)
    {
        // Track and sector go in first, because storing the command starts the transfer with the
        // values the registers hold at that moment. Write commands (0xa0, 0xb0) use this helper
        // too.
        store(REG_TRACK, track);
        store(REG_SECTOR, sector);
        store(REG_CMD, cmd);
    }
};

TEST_F(Wd1770Test, BusyLastsHundredCyclesAndSpinUpFifty)
{
    // The two limits differ in kind. Busy is gone once 100 cycles have passed, at 1100 exactly;
    // spin-up needs more than 50, so it is still clear at 1050 and set at 1051.
    at(1000);
    store(REG_CMD, 0x08);  // restore, motor on
    struct { CLOCK clk; bool busy; bool spun_up; } cases[] = {
        { 1000, true, false }, { 1050, true, false }, { 1051, true, true },
        { 1099, true, true }, { 1100, false, true }, { 5000, false, true },
    };
    for (const auto &c : cases) {
        at(c.clk);
        const uint8_t st = status();
        EXPECT_EQ((st & WD1770_ST_BUSY) != 0, c.busy) << c.clk;
        EXPECT_EQ((st & WD1770_ST_SPIN_UP) != 0, c.spun_up) << c.clk;
        EXPECT_TRUE(st & WD1770_ST_MOTOR);
    }
    // A command without bit 3 stops the motor; the spin-up starts again with the next.
    store(REG_CMD, 0x00);
    EXPECT_FALSE(status() & (WD1770_ST_MOTOR | WD1770_ST_SPIN_UP));
    at(6000);
    // The 50 cycles count from this command and not from the first one at 1000: clear at 6050, set
    // at 6051.
    store(REG_CMD, 0x08);
    at(6050);
    EXPECT_FALSE(status() & WD1770_ST_SPIN_UP);
    at(6051);
    EXPECT_TRUE(status() & WD1770_ST_SPIN_UP);
}

TEST_F(Wd1770Test, TypeOneCommandsMoveTheHead)
{
    // Bit 4 of a step command copies the new head position to the track register. The register
    // starts at 9, away from the head, so a missing or unwanted update shows: 0x40 from 20 leaves
    // 21 and 9, 0x50 leaves 21 and 21. Moves stop at 0 and 79.
    struct Case {
        const char *name;
        int head_before;
        uint8_t track_before, data, cmd;
        int head_after;
        uint8_t track_after;
    } cases[] = {
        { "restore", 20, 9, 0, 0x00, 0, 0 },
        { "seek", 20, 9, 33, 0x10, 33, 33 },
        { "seek beyond the last track", 20, 9, 200, 0x10, 79, 79 },
        { "step keeps the head", 20, 9, 0, 0x20, 20, 9 },
        { "step with update", 20, 9, 0, 0x30, 20, 20 },
        { "step in", 20, 9, 0, 0x40, 21, 9 },
        { "step in with update", 20, 9, 0, 0x50, 21, 21 },
        { "step in at the last track", 79, 9, 0, 0x50, 79, 79 },
        { "step out with update", 20, 9, 0, 0x70, 19, 19 },
        { "step out at track 0", 0, 9, 0, 0x70, 0, 0 },
    };
    for (const Case &c : cases) {
        wd1770_reset(drv);
        wd1770_get(0)->head_track = c.head_before;
        store(REG_TRACK, c.track_before);
        store(REG_DATA, c.data);
        store(REG_CMD, c.cmd);
        EXPECT_EQ(wd1770_get(0)->head_track, c.head_after) << c.name;
        EXPECT_EQ(read(REG_TRACK), c.track_after) << c.name;
        // The drive counts half tracks from 2 for the outermost track, so head position 0 is half
        // track 2 and position 79 is 160.
        EXPECT_EQ(drv->drive->half_track, 2 * c.head_after + 2) << c.name;
        EXPECT_EQ((status() & WD1770_ST_NOT_TRACK0) != 0, c.head_after != 0) << c.name;
    }
}

TEST_F(Wd1770Test, StatusBitsFollowTheStatusType)
{
    // Attached read-only, so the write-protect bit can appear. The table shows it for restore and
    // for the writing commands, but not for reads, nor for force interrupt, although that shares
    // restore's status type.
    attach_stamped(1);
    at(100);
    struct Case {
        const char *name;
        uint8_t cmd;
        int type;
        bool write_protect;
    } cases[] = {
        { "restore", 0x08, WD1770_STATUS_TYPE1, true },
        { "read sector", 0x88, WD1770_STATUS_TYPE2, false },
        { "write sector", 0xa8, WD1770_STATUS_TYPE2, true },
        { "read address", 0xc8, WD1770_STATUS_TYPE3, false },
        { "read track", 0xe8, WD1770_STATUS_TYPE3, false },
        { "write track", 0xf8, WD1770_STATUS_TYPE3, true },
        { "force interrupt", 0xd0, WD1770_STATUS_TYPE1, false },
    };
    for (const Case &c : cases) {
        // Force interrupt ends what the previous row started, so each command begins from an idle
        // controller.
        store(REG_CMD, 0xd0);
        store(REG_SECTOR, 1);
        store(REG_TRACK, 0);
        store(REG_CMD, c.cmd);
        EXPECT_EQ(wd1770_get(0)->status_type, c.type) << c.name;
        EXPECT_EQ((status() & WD1770_ST_WRITE_PROTECT) != 0, c.write_protect) << c.name;
    }
    // Force interrupt ends a transfer at once and is never busy.
    store(REG_CMD, 0x88);
    EXPECT_EQ(status() & (WD1770_ST_BUSY | WD1770_ST_DRQ), WD1770_ST_BUSY | WD1770_ST_DRQ);
    store(REG_CMD, 0xd0);
    // A count of -1 means that no transfer is in progress. The clock has not moved since the read
    // command, so it is the interrupt that clears busy and not the passing of 100 cycles.
    EXPECT_EQ(wd1770_get(0)->count, -1);
    EXPECT_FALSE(status() & WD1770_ST_BUSY);
    // Read track gives no data.
    store(REG_CMD, 0xe0);
    EXPECT_TRUE(read_all().empty());
}

TEST_F(Wd1770Test, PhysicalSectorsMapToImageSectorsOnBothSides)
{
    attach_stamped();
    // Physical track 5, sector 3 on side 1 gives image track 5 + 1 = 6 and sector 20 + 2 * (3 - 1)
    // = 24, with the second half of the 512 bytes in sector 25.
    struct Case {
        uint8_t track, sector;
        int side;
        unsigned int image_track, image_sector;
    } cases[] = {
        { 0, 1, 0, 1, 0 }, { 0, 1, 1, 1, 20 }, { 5, 3, 1, 6, 24 },
        { 39, 10, 0, 40, 18 }, { 79, 10, 1, 80, 38 },
    };
    for (const auto &c : cases) {
        wd1770_set_side(drv, c.side);
        read_sectors(c.track, c.sector, 0x80);
        const std::vector<uint8_t> got = read_all();
        ASSERT_EQ(got.size(), 512u) << int(c.track) << "/" << int(c.sector);
        EXPECT_TRUE(status() & WD1770_ST_BUSY);  // for the command's first 100 cycles
        // Reading registers does not move the clock, so the busy time has to be stepped over by
        // hand.
        at(*drv->clock + 100);
        for (unsigned int i = 0; i < 512; i++) {
            ASSERT_EQ(got[i], stamp(c.image_track, c.image_sector + i / 256, i % 256))
                << int(c.track) << "/" << int(c.sector) << " side " << c.side << " byte " << i;
        }
        EXPECT_FALSE(status() & (WD1770_ST_BUSY | WD1770_ST_DRQ | WD1770_ST_RECORD_NOT_FOUND));
    }
}

TEST_F(Wd1770Test, MultipleSectorsRunToTheLastOfTheSide)
{
    attach_stamped();
    // With bit 4 set, a read from sector 8 goes on through 9 and 10, the last of the side: three
    // physical sectors. The last stamp checked below opens the second half of sector 10, image
    // sector 2 * 9 + 1 = 19.
    read_sectors(2, 8, 0x90);
    const std::vector<uint8_t> got = read_all();
    ASSERT_EQ(got.size(), 3u * 512);
    EXPECT_EQ(got[0], 3);           // image track 3
    EXPECT_EQ(got[1], 14);          // sector 2 x (8 - 1)
    EXPECT_EQ(got[1 + 1024 + 256], 19);

    // Writing four sectors from 7 on side 1 of track 10.
    wd1770_set_side(drv, 1);
    read_sectors(10, 7, 0xb0);
    // The count is one less than the bytes still to come: 2047 for four sectors, -1 when done.
    EXPECT_EQ(wd1770_get(0)->count, 4 * 512 - 1);
    for (int i = 0; i < 4 * 512; i++) {
        EXPECT_TRUE(status() & WD1770_ST_DRQ);
        // The fill value changes every 256 bytes, 0xa0 to 0xa7, so each image sector from 32 to 39
        // shows which part of the stream it received.
        store(REG_DATA, static_cast<uint8_t>(i / 256 + 0xa0));
    }
    EXPECT_FALSE(status() & (WD1770_ST_DRQ | WD1770_ST_RECORD_NOT_FOUND));
    for (unsigned int s = 32; s < 40; s++) {
        EXPECT_EQ(image_sector(11, s), std::vector<uint8_t>(256, static_cast<uint8_t>(0xa0 + s - 32))) << s;
    }
    EXPECT_EQ(image_sector(11, 31)[5], stamp(11, 31, 5));  // before the first is untouched
}

TEST_F(Wd1770Test, SectorsOutsideTheSideAreNotFound)
{
    attach_stamped();
    // A side has sectors 1 to 10. Side 1 makes both ends telling: by the plain arithmetic sector 0
    // would fall into side 0's last pair, and sector 11 on image sector 40, past the end of the
    // track.
    struct Case {
        const char *name;
        uint8_t track, sector, cmd;
    } cases[] = {
        { "read sector 0", 1, 0, 0x80 },
        { "read sector 0 multiple", 1, 0, 0x90 },
        { "read sector 11", 1, 11, 0x80 },
        { "read sector 11 multiple", 1, 11, 0x90 },
        { "write sector 0", 1, 0, 0xa0 },
        { "write sector 11 multiple", 1, 11, 0xb0 },
    };
    for (const Case &c : cases) {
        wd1770_set_side(drv, 1);
        read_sectors(c.track, c.sector, c.cmd);
        EXPECT_EQ(wd1770_get(0)->count, -1) << c.name;
        EXPECT_EQ(status() & (WD1770_ST_DRQ | WD1770_ST_RECORD_NOT_FOUND), WD1770_ST_RECORD_NOT_FOUND) << c.name;
    }
    // Nothing was written anywhere on the track (side 1 sector 0 would have been 18 and 19).
    for (unsigned int s = 0; s < D81_SECTORS; s++) {
        EXPECT_EQ(image_sector(2, s)[7], stamp(2, s, 7)) << s;
    }
}

TEST_F(Wd1770Test, AFailedReadFailsTheWholeCommand)
{
    attach_stamped();
    // Here the sector number is valid and the failure comes from the image itself. No data is
    // offered at all, so the program never sees part of a sector.
    read_sectors(80, 1, 0x80);  // image track 81 does not exist
    EXPECT_EQ(wd1770_get(0)->count, -1);
    EXPECT_EQ(status() & (WD1770_ST_DRQ | WD1770_ST_RECORD_NOT_FOUND), WD1770_ST_RECORD_NOT_FOUND);
    EXPECT_TRUE(logged_on("WD1770: Error", "Cannot read T:81 S:0 from disk image."));
    // The next command starts clean.
    read_sectors(0, 1, 0x80);
    EXPECT_FALSE(status() & WD1770_ST_RECORD_NOT_FOUND);
    EXPECT_EQ(read_all().size(), 512u);

    // Without a disk nothing is found either.
    wd1770_detach_image(image, 8);
    read_sectors(0, 1, 0x80);
    EXPECT_TRUE(status() & WD1770_ST_RECORD_NOT_FOUND);
    // Attached again so that TearDown finds the image in the controller.
    wd1770_attach_image(image, 8);
}

TEST_F(Wd1770Test, AWriteThatFailsIsReported)
{
    attach_stamped(1);
    // The command is accepted and takes all 512 bytes; the error shows once the sector goes to the
    // image. Physical track 3, sector 2 is image track 4, sectors 2 and 3.
    read_sectors(3, 2, 0xa0);
    for (int i = 0; i < 512; i++) {
        store(REG_DATA, 0x55);
    }
    EXPECT_TRUE(status() & WD1770_ST_RECORD_NOT_FOUND);
    EXPECT_TRUE(logged_on("WD1770: Error", "Cannot write T:4 S:2 to disk image."));
    EXPECT_FALSE(logged("T:4 S:3"));  // the rest of that sector is skipped
    EXPECT_EQ(image_sector(4, 2)[9], stamp(4, 2, 9));
}

TEST_F(Wd1770Test, ReadingDataDuringAWriteLeavesTheBufferAlone)
{
    attach_stamped();
    read_sectors(0, 1, 0xa0);
    store(REG_DATA, 0x11);
    // If this read used up a place in the transfer, the 512 stores would no longer fill both image
    // sectors with 0x11.
    read(REG_DATA);  // not part of the transfer
    for (int i = 1; i < 512; i++) {
        store(REG_DATA, 0x11);
    }
    EXPECT_EQ(image_sector(1, 0), std::vector<uint8_t>(256, 0x11));
    EXPECT_EQ(image_sector(1, 1), std::vector<uint8_t>(256, 0x11));
}

TEST_F(Wd1770Test, ANewCommandEndsAnUnfinishedWrite)
{
    attach_stamped();
    read_sectors(0, 1, 0xa0);
    for (int i = 0; i < 100; i++) {
        store(REG_DATA, 0x77);
    }
    // Only 100 of the 512 bytes have arrived, so no full sector exists and nothing may reach the
    // image.
    store(REG_CMD, 0xc0);  // read address: its six bytes, the write forgotten
    EXPECT_EQ(read_all().size(), 6u);
    store(REG_CMD, 0x10);  // seek
    // 600 stores are more than the 412 still missing from the write, so a transfer that had
    // survived would complete here and change the sectors checked below.
    for (int i = 0; i < 600; i++) {
        store(REG_DATA, 0x66);
    }
    EXPECT_EQ(image_sector(1, 0)[0], stamp(1, 0, 0));
    EXPECT_EQ(image_sector(1, 1)[0], stamp(1, 1, 0));
}

TEST_F(Wd1770Test, WriteTrackTakesTheSectorBehindEachDataMark)
{
    attach_stamped();
    wd1770_set_side(drv, 1);
    store(REG_TRACK, 4);
    store(REG_CMD, 0xf0);
    std::vector<uint8_t> track(WD1770_BUFFER_SIZE, 0x4e);
    // Places a data mark (0xfb) with 512 bytes of `fill` behind it. The stream has no sector
    // headers: the first mark becomes physical sector 1 of the side, the second sector 2, and so
    // on.
    auto sector_at = [&](int mark, uint8_t fill) {
        track[mark] = 0xfb;
        std::fill(track.begin() + mark + 1, track.begin() + mark + 513, fill);
    };
    sector_at(100, 0x01);
    // The scan has to skip the 512 bytes it has just taken. If it looked for marks inside them,
    // this byte would start a sector of its own and shift the numbers of all later ones.
    track[100 + 1 + 17] = 0xfb;  // a data byte with the mark's value
    sector_at(700, 0x02);
    // The data fills positions 6288 to 6799, up to the last byte of the buffer.
    sector_at(6287, 0x03);       // the last mark whose sector fits
    track[6288] = 0x03;          // (its own data, not a mark)
    for (size_t i = 0; i < track.size(); i++) {
        EXPECT_TRUE(status() & WD1770_ST_DRQ);
        store(REG_DATA, track[i]);
    }
    EXPECT_EQ(wd1770_get(0)->count, -1);
    EXPECT_FALSE(status() & (WD1770_ST_DRQ | WD1770_ST_RECORD_NOT_FOUND));
    std::vector<uint8_t> first(256, 0x01);
    first[17] = 0xfb;
    EXPECT_EQ(image_sector(5, 20), first);
    EXPECT_EQ(image_sector(5, 21), std::vector<uint8_t>(256, 0x01));
    EXPECT_EQ(image_sector(5, 22), std::vector<uint8_t>(256, 0x02));
    EXPECT_EQ(image_sector(5, 24), std::vector<uint8_t>(256, 0x03));
    EXPECT_EQ(image_sector(5, 25), std::vector<uint8_t>(256, 0x03));
    // Three marks fill image sectors 20 to 25, so the fourth physical sector keeps its stamp.
    EXPECT_EQ(image_sector(5, 26)[3], stamp(5, 26, 3));
    EXPECT_EQ(image_sector(5, 0)[3], stamp(5, 0, 3));  // side 0 untouched

    // A mark too late for its 512 bytes ends the scan.
    std::fill(track.begin(), track.end(), 0x4e);
    // Only 511 bytes follow this mark. Taken as a sector, it would have overwritten image sectors
    // 20 and 21.
    track[6288] = 0xfb;
    store(REG_CMD, 0xf0);
    for (uint8_t b : track) {
        store(REG_DATA, b);
    }
    EXPECT_EQ(image_sector(5, 20), first);
}

TEST_F(Wd1770Test, ReadAddressDependsOnTheDrive)
{
    attach_stamped();
    // The head is placed directly, without touching the track register, so the 42 in the answer
    // must come from the head position. The other ID bytes checked are side 0, sector 1 and size
    // code 2, which stands for 512 bytes.
    wd1770_get(0)->head_track = 42;
    store(REG_CMD, 0xc0);
    const std::vector<uint8_t> id = read_all();
    ASSERT_EQ(id.size(), 6u);
    EXPECT_EQ(std::vector<uint8_t>(id.begin(), id.begin() + 4), (std::vector<uint8_t>{ 42, 0, 1, 2 }));

    drv->drive->type = DRIVE_TYPE_1571;
    store(REG_CMD, 0xc0);
    EXPECT_TRUE(read_all().empty());
    EXPECT_TRUE(status() & WD1770_ST_RECORD_NOT_FOUND);
}

TEST_F(Wd1770Test, AttachDetachAndTheDiskChangeWindow)
{
    EXPECT_EQ(wd1770_disk_change(drv), 1);  // no disk
    at(5000);
    attach_stamped();
    EXPECT_TRUE(logged_on("WD1770:", "Unit 8: D81 disk image attached:"));
    // The change signal lasts 1800000 cycles from the attach at 5000: still 1 at 1804999, 0 from
    // 1805000 on.
    for (CLOCK c : { CLOCK(5000), CLOCK(5000 + 1799999) }) {
        at(c);
        EXPECT_EQ(wd1770_disk_change(drv), 1) << c;
    }
    at(5000 + 1800000);
    EXPECT_EQ(wd1770_disk_change(drv), 0);
    at(10);  // the window has closed for good
    EXPECT_EQ(wd1770_disk_change(drv), 0);

    // Only a D81 on units 8-11; detach only of the image held.
    disk_image_t other = *image;
    EXPECT_EQ(wd1770_attach_image(image, 7), -1);
    EXPECT_EQ(wd1770_attach_image(image, 12), -1);
    other.type = DISK_IMAGE_TYPE_D64;
    EXPECT_EQ(wd1770_attach_image(&other, 9), -1);
    // The type is put back so that the detach is refused because this is not the image held, and
    // not because of its type.
    other.type = DISK_IMAGE_TYPE_D81;
    EXPECT_EQ(wd1770_detach_image(&other, 8), -1);
    EXPECT_EQ(wd1770_get(0)->image, image);
    EXPECT_EQ(wd1770_detach_image(image, 8), 0);
    EXPECT_TRUE(logged_on("WD1770:", "Unit 8: D81 disk image detached:"));
    EXPECT_EQ(wd1770_disk_change(drv), 1);
}

TEST_F(Wd1770Test, IndexCounterAdvancesPerFrameOnA1581)
{
    const int type_before = static_cast<int>(drive_context[1]->drive->type);
    // Unit 9 becomes a 1571 to show that the hook leaves such drives alone. The old type is
    // restored at the end, since the contexts are shared by all tests.
    drive_context[1]->drive->type = DRIVE_TYPE_1571;
    std::vector<bool> index;
    for (int frame = 0; frame < 12; frame++) {
        index.push_back((status() & WD1770_ST_INDEX) != 0);
        wd1770_vsync_hook();
    }
    // The status is sampled before each hook call, so the first entry is frame 0. The index shows
    // there and again at frame 11, a period of 11 frames.
    EXPECT_EQ(index, (std::vector<bool>{ true, false, false, false, false, false, false, false, false, false, false,
                                         true }));
    EXPECT_EQ(wd1770_get(1)->index_counter, 0);  // not a 1581
    drive_context[1]->drive->type = static_cast<unsigned int>(type_before);
}

TEST_F(Wd1770Test, ADriveProgramMovesSectorsThroughTheDataRegister)
{
    attach_stamped();
    struct Case {
        const char *name;
        int side;
        uint8_t track, sector, cmd;
        // `halves` counts 256-byte image sectors. From physical sector 8 to 10 on side 1 that is
        // 6, beginning at 20 + 2 * 7 = 34. For sector 0 nothing is moved, and the byte loop does
        // not run.
        unsigned int image_track, first_image_sector, halves;
        uint8_t final_status;  // after the program's last status read
    } cases[] = {
        { "one sector", 0, 0, 1, 0x88, 1, 0, 2, 0x80 },
        { "side 1 through the CIA", 1, 0, 1, 0x88, 1, 20, 2, 0x80 },
        { "to the end of the side", 1, 3, 8, 0x98, 4, 34, 6, 0x80 },
        { "sector 0", 0, 0, 0, 0x88, 0, 0, 0, 0x90 },
    };
    for (const Case &c : cases) {
        const std::vector<uint8_t> got = run_program(c.side, c.track, c.sector, c.cmd);
        ASSERT_EQ(got.size(), c.halves * 256u) << c.name;
        for (size_t i = 0; i < got.size(); i++) {
            ASSERT_EQ(got[i], stamp(c.image_track, c.first_image_sector + static_cast<unsigned int>(i / 256), i % 256))
                << c.name << " byte " << i;
        }
        EXPECT_EQ(drivetest_ram[0x07f4], c.final_status) << c.name;  // the motor on, and record not found
        EXPECT_TRUE(drivetest_ram[0x07f5] & WD1770_ST_BUSY) << c.name;
    }

    // Writing two sectors from the program's buffer.
    for (int i = 0; i < 1024; i++) {
        drivetest_ram[0x0800 + i] = static_cast<uint8_t>(0x30 + i / 256);
    }
    // Sectors 9 and 10 make up the 1024 bytes and land in image sectors 16 to 19 of track 8.
    EXPECT_EQ(run_program(0, 7, 9, 0xb8).size(), 1024u);
    for (unsigned int s = 16; s < 20; s++) {
        EXPECT_EQ(image_sector(8, s), std::vector<uint8_t>(256, static_cast<uint8_t>(0x30 + s - 16))) << s;
    }
}

TEST_F(Wd1770Test, ClockOverflowKeepsTheTimersRunning)
{
    attach_stamped();
    // Only 0x100000 = 1048576 cycles remain before the 32-bit clock wraps, fewer than the 1800000
    // of the disk-change window.
    at(0xfff00000u);
    store(REG_CMD, 0x08);
    // attach_stamped ran at an earlier clock, so the start of the window is moved here by hand.
    wd1770_get(0)->attach_clk = 0xfff00000u;
    clk_guard_t *guard = drv->cpu->clk_guard;
    // The guard takes `amount` off the drive clock, and the controller's stored times have to move
    // back by the same amount. Otherwise the differences tested below would be wrong.
    const CLOCK amount = clk_guard_prevent_overflow(guard);
    ASSERT_NE(amount, 0u);
    // Read again after the shift: this is the same moment as 0xfff00000 before it, so both timers
    // count from here.
    const CLOCK base = *drv->clock;
    at(base + 99);
    EXPECT_EQ(status() & (WD1770_ST_BUSY | WD1770_ST_SPIN_UP), WD1770_ST_BUSY | WD1770_ST_SPIN_UP);
    at(base + 100);
    EXPECT_FALSE(status() & WD1770_ST_BUSY);
    at(base + 1799999);
    EXPECT_EQ(wd1770_disk_change(drv), 1);
    at(base + 1800000);
    EXPECT_EQ(wd1770_disk_change(drv), 0);
}

} // namespace
