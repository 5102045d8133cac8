// The job-code drives' floppy controller, driven directly through the RAM it shares with
// the drive CPU: the start-up handshake of each type, the job results for read, write,
// verify and the other jobs on disk images made here, formatting (the geometry of each
// type, a write-protected image left untouched), the images each type takes, the disk
// change flags, the reset, and the snapshot module with its refusals.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "drive/ieee/fdc.h"
#include "framework/alarm.h"
#include "framework/clkguard.h"
#include "framework/lib.h"
#include "framework/snapshot.h"
#include "media/diskimage/diskimage.h"
#include "system/sys.h"
#include "support/drivetest.h"
#include "support/logcapture.h"
#include "support/tempdir.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> file_bytes(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_bytes(const fs::path &p, const std::vector<uint8_t> &data)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(data.data()), static_cast<std::streamsize>(data.size()));
}

// Whether a line of the log (by its name) says the text.
bool logged_on(const std::string &log, const std::string &text, const std::string &more = "")
{
    for (const std::string &l : log_lines) {
        if (l.find(log + ":") != std::string::npos && l.find(text) != std::string::npos &&
            l.find(more) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Calls the unit's due alarms, each at its own clock, up to the drive clock `until`.
void run_alarms(drive_context_t *drv, CLOCK until)
{
    alarm_context_t *ac = drv->cpu->alarm_context;
    while (ac->next_pending_alarm_clk <= until) {
        const CLOCK due = ac->next_pending_alarm_clk;
        *drv->clock = due;
        alarm_t *a = ac->pending_alarms[ac->next_pending_alarm_idx].alarm;
        a->callback(0, a->callback_data);
    }
    *drv->clock = until;
}

class FdcTest : public ::testing::Test {
protected:
    temp_dir scratch;
    drive_context_t *drv = nullptr;
    uint8_t *shared = nullptr;  // the shared RAM as the controller sees it
    std::vector<disk_image_t *> images;

    void SetUp() override
    {
        log_lines.clear();
        sys_set_debug_hook(log_capture);
        disk_image_init();
        drv = drivetest_setup();
        static bool controllers_made = false;
        if (!controllers_made) {
            fdc_init(drive_context[0]);
            fdc_init(drive_context[1]);
            controllers_made = true;
        }
        for (drive_context_t *d : { drive_context[0], drive_context[1] }) {
            std::memset(d->cpud->ram, 0, sizeof d->cpud->ram);
            std::memset(d->drive->rom, 0, sizeof d->drive->rom);
            *d->clock = 0;
        }
        shared = drv->cpud->ram + 0x100;
    }

    void TearDown() override
    {
        fdc_reset(0, 0);
        fdc_reset(1, 0);
        for (disk_image_t *image : images) {
            fdc_detach_image(image, 8);
            fdc_detach_image(image, 9);
            disk_image_close(image);
            disk_image_media_destroy(image);
            disk_image_destroy(image);
        }
        forget_offers();
    }

    // The controller keeps each unit's offered image across resets: forget the test's own.
    static void forget_offers()
    {
        for (unsigned int unit : { 8u, 9u }) {
            const fdc_status_t st = fdc_status(unit - 8);
            if (st.realimage != nullptr) {
                fdc_detach_image(st.realimage, unit);
            }
        }
    }

    fs::path make_image(const std::string &name, unsigned int type, uint8_t fill = 0)
    {
        const fs::path p = scratch / name;
        EXPECT_EQ(disk_image_create(p.c_str(), type), 0);
        if (fill != 0) {
            std::vector<uint8_t> data = file_bytes(p);
            std::fill(data.begin(), data.end(), fill);
            write_bytes(p, data);
        }
        return p;
    }

    disk_image_t *open_image(const fs::path &p, unsigned int read_only = 0)
    {
        disk_image_t *image = disk_image_new();
        image->device = DISK_IMAGE_DEVICE_FS;
        image->read_only = read_only;
        disk_image_media_create(image);
        disk_image_name_set(image, lib_strdup(p.c_str()));
        EXPECT_EQ(disk_image_open(image), 0) << p;
        images.push_back(image);
        return image;
    }

    void set_type(unsigned int type)
    {
        drive_context[0]->drive->type = type;
        fdc_reset(0, type);
    }

    // The DOS's side of the start-up handshake, as far as each type has one; the
    // controller then scans its jobs.
    void start(unsigned int type)
    {
        set_type(type);
        const bool big = type == DRIVE_TYPE_1001 || type == DRIVE_TYPE_8050 || type == DRIVE_TYPE_8250;
        run_alarms(drv, *drv->clock + 20);
        ASSERT_EQ(shared[0], big ? 2 : 0x3f);
        ASSERT_EQ(drv->drive->half_track, big ? 76 : 36);
        if (type == DRIVE_TYPE_2040) {
            ASSERT_EQ(fdc_status(0).state, FDC_RUN);
            return;
        }
        if (big) {
            shared[0] = 0;
            run_alarms(drv, *drv->clock + 2000);
            ASSERT_EQ(shared[0], 1);
        } else {
            run_alarms(drv, *drv->clock + 2000);
            ASSERT_EQ(fdc_status(0).state, FDC_RESET1) << "waits for the DOS's $D0";
            shared[3] = 0xd0;
            run_alarms(drv, *drv->clock + 2000);
            ASSERT_EQ(shared[3], 0);
        }
        shared[0] = 0;
        run_alarms(drv, *drv->clock + 2000);
        ASSERT_EQ(fdc_status(0).state, FDC_RUN);
        // The next scan is 10000 cycles later; run up to just before it.
        run_alarms(drv, *drv->clock + 9999);
    }

    // One job in a slot; the result after the next scan.
    uint8_t job(unsigned int slot, uint8_t code, unsigned int track, unsigned int sector, uint8_t id0 = 0,
                uint8_t id1 = 0)
    {
        uint8_t *h = header(slot);
        h[0] = id0;
        h[1] = id1;
        h[2] = static_cast<uint8_t>(track);
        h[3] = static_cast<uint8_t>(sector);
        shared[3 + slot] = code;
        scan();
        return shared[3 + slot];
    }

    void scan() { run_alarms(drv, *drv->clock + 30000); }

    uint8_t *header(unsigned int slot) { return shared + 0x21 + 8 * slot; }
    uint8_t *data(unsigned int slot) { return shared + (slot + 1) * 256; }

    static std::vector<uint8_t> sector_of(disk_image_t *image, unsigned int track, unsigned int sector)
    {
        std::vector<uint8_t> s(256);
        EXPECT_EQ(disk_image_read_sector(image, s.data(), track, sector), 0);
        return s;
    }
};

} // namespace

// Each type's start-up: what the controller writes and waits for, and the values the
// 8050 group's DOS reads once it runs (the 8250 and the 1001 double-sided).
TEST_F(FdcTest, StartUpHandshakeOfEachType)
{
    struct case_t {
        unsigned int type;
        uint8_t sides;
    };
    for (const case_t c : { case_t{ DRIVE_TYPE_8050, 1 }, case_t{ DRIVE_TYPE_8250, 2 }, case_t{ DRIVE_TYPE_1001, 2 } }) {
        SCOPED_TRACE(c.type);
        std::memset(shared, 0, 0x1000);
        start(c.type);
        EXPECT_EQ(shared[0], 3);
        EXPECT_EQ(shared[1], 0x0e);
        EXPECT_EQ(shared[2], 0x2d);
        EXPECT_EQ(shared[0xac], c.sides);
        EXPECT_EQ(shared[0xea], 1);
        EXPECT_EQ(shared[0xee], 5);
    }
    for (unsigned int type : { DRIVE_TYPE_3040, DRIVE_TYPE_4040 }) {
        SCOPED_TRACE(type);
        std::memset(shared, 0, 0x1000);
        start(type);
        EXPECT_EQ(shared[0], 0x0f);
    }
    std::memset(shared, 0, 0x1000);
    start(DRIVE_TYPE_2040);
    // A type without a controller leaves it off, whatever the RAM holds.
    set_type(DRIVE_TYPE_1541);
    shared[3] = 0x80;
    run_alarms(drv, 100000);
    EXPECT_EQ(fdc_status(0).state, FDC_UNUSED);
    EXPECT_EQ(shared[3], 0x80);
}

// Read, write and verify on a D80: their results, the sectors they move, the ID check, the
// errors of sectors the image does not have, and a write-protected image.
TEST_F(FdcTest, ReadWriteAndVerifyResults)
{
    const fs::path p = make_image("jobs.d80", DISK_IMAGE_TYPE_D80);
    disk_image_t *image = open_image(p);
    start(DRIVE_TYPE_8050);
    ASSERT_EQ(fdc_attach_image(image, 8), 0);
    EXPECT_TRUE(logged_on("fdc", "Unit 8: D80 disk image attached: " + p.string() + "."));

    for (int i = 0; i < 256; i++) {
        data(2)[i] = static_cast<uint8_t>(i * 7 + 1);
    }
    EXPECT_EQ(job(2, 0x90, 39, 28), FDC_ERR_OK) << "write";
    EXPECT_EQ(sector_of(image, 39, 28), std::vector<uint8_t>(data(2), data(2) + 256));
    EXPECT_EQ(drv->drive->half_track, 78);
    EXPECT_EQ(fdc_status(0).last_track, 39);
    EXPECT_EQ(fdc_status(0).last_sector, 28);

    EXPECT_EQ(job(5, 0x80, 39, 28), FDC_ERR_OK) << "read";
    EXPECT_EQ(std::memcmp(data(5), data(2), 256), 0);
    EXPECT_EQ(job(5, 0xa0, 39, 28), FDC_ERR_OK) << "verify, same";
    data(5)[100] ^= 1;
    EXPECT_EQ(job(5, 0xa0, 39, 28), FDC_ERR_DCHECK) << "verify, different";
    EXPECT_EQ(job(4, 0xf0, 1, 0), FDC_ERR_OK);

    // Another disk ID: nothing is read or written.
    const std::vector<uint8_t> before = file_bytes(p);
    std::memset(data(6), 0xee, 256);
    for (uint8_t code : { 0x80, 0x90, 0xa0, 0xf0 }) {
        SCOPED_TRACE(code);
        EXPECT_EQ(job(6, code, 39, 28, 'A', 'B'), FDC_ERR_ID);
    }
    EXPECT_EQ(data(6)[0], 0xee);
    EXPECT_EQ(file_bytes(p), before);

    // Track 40 has 27 sectors: sector 27 is not on the disk.
    log_lines.clear();
    EXPECT_EQ(job(1, 0x80, 40, 27), FDC_ERR_SYNC);
    EXPECT_TRUE(logged_on("fdc", "Error - ", "Cannot read T:40 S:27 from disk image."));
    EXPECT_EQ(job(1, 0xa0, 40, 27), FDC_ERR_SYNC);
    EXPECT_EQ(job(1, 0x90, 78, 0), FDC_ERR_SYNC) << "a single-sided disk has 77 tracks";
    EXPECT_TRUE(logged_on("fdc", "Error - ", "Could not update T:78 S:0 on disk image."));
    EXPECT_EQ(file_bytes(p), before);

    // Several jobs in one scan, and what is not a job.
    std::memset(data(0), 0x11, 256);
    std::memset(data(14), 0x22, 256);
    header(0)[2] = 1, header(0)[3] = 0, shared[3] = 0x90;
    header(14)[2] = 1, header(14)[3] = 1, shared[3 + 14] = 0x90;
    shared[3 + 7] = 0x7f;
    scan();
    EXPECT_EQ(shared[3], FDC_ERR_OK);
    EXPECT_EQ(shared[3 + 14], FDC_ERR_OK);
    EXPECT_EQ(shared[3 + 7], 0x7f);
    EXPECT_EQ(sector_of(image, 1, 0)[0], 0x11);
    EXPECT_EQ(sector_of(image, 1, 1)[0], 0x22);
    EXPECT_EQ(job(3, 0x88, 1, 0), 0) << "no such job";

    // Seek gives the disk's header; bump is done at once.
    EXPECT_EQ(job(3, 0xb0, 12, 9, 'X', 'Y'), FDC_ERR_OK);
    EXPECT_EQ(header(3)[0], 0);
    EXPECT_EQ(header(3)[1], 0);
    EXPECT_EQ(header(3)[3], 1);
    EXPECT_EQ(job(3, 0xc0, 12, 0), FDC_ERR_OK);
}

TEST_F(FdcTest, WriteProtectedImageAndMissingDrives)
{
    const fs::path p = make_image("locked.d80", DISK_IMAGE_TYPE_D80);
    disk_image_t *image = open_image(p, 1);
    start(DRIVE_TYPE_8050);
    ASSERT_EQ(fdc_attach_image(image, 8), 0);
    const std::vector<uint8_t> before = file_bytes(p);
    std::memset(data(0), 0x55, 256);
    EXPECT_EQ(job(0, 0x90, 1, 0), FDC_ERR_WPROT);
    EXPECT_EQ(job(0, 0x80, 1, 0), FDC_ERR_OK) << "reading is allowed";
    EXPECT_EQ(file_bytes(p), before);

    // Drive 1 of the dual 8050 has no disk; a job there touches neither drive's head.
    drive_context[1]->drive->half_track = 36;
    EXPECT_EQ(job(1, 0x81, 20, 0), FDC_ERR_DRIVE);
    EXPECT_EQ(drive_context[1]->drive->half_track, 36);
    EXPECT_EQ(job(1, 0xd1, 20, 0), FDC_ERR_SYNC) << "execute needs no disk";

    // The 1001 is a single drive: drive 1 does not exist.
    fdc_detach_image(image, 8);
    start(DRIVE_TYPE_1001);
    ASSERT_EQ(fdc_attach_image(image, 8), 0);
    EXPECT_EQ(job(0, 0x81, 1, 0), FDC_ERR_DRIVE);
    EXPECT_EQ(job(0, 0x80, 1, 0), FDC_ERR_OK);
}

// The second drive of a dual unit is unit 9's image, with its own disk-change flag.
TEST_F(FdcTest, SecondDriveOfADualUnit)
{
    const fs::path p8 = make_image("eight.d80", DISK_IMAGE_TYPE_D80);
    const fs::path p9 = make_image("nine.d80", DISK_IMAGE_TYPE_D80);
    disk_image_t *i8 = open_image(p8);
    disk_image_t *i9 = open_image(p9);
    start(DRIVE_TYPE_8050);
    ASSERT_EQ(fdc_attach_image(i8, 8), 0);
    ASSERT_EQ(fdc_attach_image(i9, 9), 0) << "unit 9 is the second drive of the 8050";
    std::memset(data(0), 0x99, 256);
    EXPECT_EQ(job(0, 0x91, 2, 3), FDC_ERR_OK);
    EXPECT_EQ(sector_of(i9, 2, 3)[0], 0x99);
    EXPECT_EQ(sector_of(i8, 2, 3)[0], 0x00);
    EXPECT_EQ(drive_context[1]->drive->half_track, 4);
    EXPECT_EQ(fdc_status(1).last_track, 2);

    // Each attach counts twice: the DOS sees its flag on two scans (it clears it itself).
    for (int i = 0; i < 100 && (fdc_status(0).image_change || fdc_status(1).image_change); i++) {
        scan();
    }
    EXPECT_EQ(fdc_status(0).image_change, 0);
    EXPECT_EQ(fdc_status(1).image_change, 0);
    fdc_detach_image(i9, 9);
    fdc_attach_image(i9, 9);
    EXPECT_EQ(fdc_status(1).image_change, 4);
    for (int expected : { 3, 2, 1, 0 }) {
        shared[0xa6] = shared[0xa7] = 0;
        scan();
        EXPECT_EQ(shared[0xa6], 0);
        EXPECT_EQ(shared[0xa7], 1);
        EXPECT_EQ(fdc_status(1).image_change, expected);
    }
    shared[0xa7] = 0;
    scan();
    EXPECT_EQ(shared[0xa7], 0) << "no change, no flag";
}

// Formatting: only the DOS's own formatting code starts it; a write-protected image keeps
// every byte; otherwise every sector of the type's geometry is cleared.
TEST_F(FdcTest, FormatWritesTheGeometryOfEachTypeAndNothingWhenProtected)
{
    struct case_t {
        unsigned int type;
        unsigned int image_type;
        const char *name;
        uint16_t code_rom;   // where the matching code is in the ROM
        unsigned int code_size;
    };
    const case_t cases[] = {
        { DRIVE_TYPE_8050, DISK_IMAGE_TYPE_D80, "f.d80", 0xc000, 0x300 },
        { DRIVE_TYPE_8250, DISK_IMAGE_TYPE_D82, "f.d82", 0xc000, 0x300 },
        { DRIVE_TYPE_4040, DISK_IMAGE_TYPE_D64, "f.d64", 0xd000, 0x200 },
        { DRIVE_TYPE_2040, DISK_IMAGE_TYPE_D67, "f.d67", 0xe040, 0x200 },
    };
    for (const case_t &c : cases) {
        SCOPED_TRACE(c.name);
        for (uint8_t &b : drv->drive->rom) {
            b = static_cast<uint8_t>(&b - drv->drive->rom);
        }
        std::memset(shared, 0, 0x1000);
        start(c.type);
        // The DOS's zone tables: 29, 27, 25, 23 sectors below 40, 54, 65, 78 (and the same
        // on the second side); the 4040's 21, 19, 18, 17.
        const uint8_t limits[4] = { 78, 65, 54, 40 };
        const uint8_t sectors[4] = { 23, 25, 27, 29 };
        for (int z = 0; z < 4; z++) {
            shared[0xb0 + z] = limits[z];
            shared[0xb4 + z] = static_cast<uint8_t>(limits[z] + 77);
            shared[0x99 + z] = sectors[z];
        }
        if (c.type == DRIVE_TYPE_4040) {
            shared[0x9c] = 21, shared[0x9b] = 19, shared[0x9a] = 18, shared[0x99] = 17;
        }
        const fs::path p = make_image(c.name, c.image_type, 0xa5);
        disk_image_t *locked = open_image(p, 1);
        ASSERT_EQ(fdc_attach_image(locked, 8), 0);
        const std::vector<uint8_t> before = file_bytes(p);

        std::memset(data(0), 0, 0x300);
        EXPECT_EQ(job(1, 0xe0, 1, 0), FDC_ERR_OK) << "not the formatting code: nothing happens";
        std::memcpy(data(0), drv->drive->rom + (c.code_rom & 0x7fff), c.code_size);
        EXPECT_EQ(job(1, 0xe0, 1, 0), FDC_ERR_WPROT);
        EXPECT_EQ(file_bytes(p), before) << "a write-protected image is not touched";
        fdc_detach_image(locked, 8);

        disk_image_t *open = open_image(p);
        ASSERT_EQ(fdc_attach_image(open, 8), 0);
        EXPECT_EQ(job(1, 0xe0, 1, 0, 'Z', 'Z'), FDC_ERR_OK);
        const std::vector<uint8_t> after = file_bytes(p);
        EXPECT_EQ(after, std::vector<uint8_t>(after.size(), 0)) << "every sector cleared";
        fdc_detach_image(open, 8);
    }
}

TEST_F(FdcTest, FormatStopsAtTheFirstFailedWrite)
{
    const fs::path p = make_image("short.d80", DISK_IMAGE_TYPE_D80, 0xa5);
    disk_image_t *image = open_image(p);
    start(DRIVE_TYPE_8050);
    ASSERT_EQ(fdc_attach_image(image, 8), 0);
    for (int z = 0; z < 4; z++) {
        shared[0xb0 + z] = 78;
        shared[0x99 + z] = 30;  // one sector more than track 1 has
    }
    std::memcpy(data(0), drv->drive->rom + 0x4000, 0x300);
    log_lines.clear();
    EXPECT_EQ(job(0, 0xe0, 1, 0), FDC_ERR_VERIFY);
    EXPECT_TRUE(logged_on("fdc", "Error - ", "Could not update T:1 S:29 on disk image."));
    EXPECT_EQ(sector_of(image, 1, 28)[0], 0) << "track 1 up to there";
    EXPECT_EQ(sector_of(image, 2, 0)[0], 0xa5) << "nothing after";
}

// Execute jobs: only the DOS's restart sequences, which restart the controller.
TEST_F(FdcTest, ExecuteRestartsTheHandshake)
{
    start(DRIVE_TYPE_8050);
    const uint8_t restart[4] = { 0x78, 0x6c, 0xfc, 0xff };
    std::memcpy(data(0), restart, 4);
    drv->drive->half_track = 10;
    EXPECT_EQ(job(3, 0xd0, 30, 0), 0);
    EXPECT_EQ(fdc_status(0).state, FDC_RESET0);
    EXPECT_EQ(drv->drive->half_track, 10) << "a restart moves no head";
    run_alarms(drv, *drv->clock + 1);
    EXPECT_EQ(fdc_status(0).state, FDC_RESET1) << "the handshake's first step at the next alarm";
    EXPECT_EQ(shared[0], 2);
    EXPECT_EQ(drv->drive->half_track, 76);
    data(0)[3] = 0;
    start(DRIVE_TYPE_8050);
    EXPECT_EQ(job(3, 0xd0, 30, 0), FDC_ERR_SYNC);
    EXPECT_EQ(drv->drive->half_track, 60) << "a refused execute still moves the head";

    for (uint8_t &b : drv->drive->rom) {
        b = static_cast<uint8_t>((&b - drv->drive->rom) * 3);
    }
    start(DRIVE_TYPE_4040);
    std::memcpy(data(0), drv->drive->rom + 0x52f8, 0x100);
    EXPECT_EQ(job(2, 0xd0, 5, 0), 0);
    EXPECT_EQ(fdc_status(0).state, FDC_RESET2) << "waits for the DOS to clear byte 0";
    shared[0] = 0;
    run_alarms(drv, *drv->clock + 1);
    EXPECT_EQ(fdc_status(0).state, FDC_RUN);
    EXPECT_EQ(shared[0], 0x0f);
}

// What each type takes: the 8050 group D80 and D82, the others D64, D67, G64 and X64;
// without a controller nothing, silently; only units 8 and 9.
TEST_F(FdcTest, ImagesEachTypeTakes)
{
    struct kind_t {
        unsigned int type;
        const char *name;
    };
    const kind_t kinds[] = {
        { DISK_IMAGE_TYPE_D80, "k.d80" }, { DISK_IMAGE_TYPE_D82, "k.d82" }, { DISK_IMAGE_TYPE_D64, "k.d64" },
        { DISK_IMAGE_TYPE_D67, "k.d67" }, { DISK_IMAGE_TYPE_X64, "k.x64" }, { DISK_IMAGE_TYPE_D81, "k.d81" },
        { DISK_IMAGE_TYPE_D71, "k.d71" },
    };
    struct case_t {
        unsigned int drive_type;
        const char *taken;  // the kinds taken, by the first letters of their names
    };
    const case_t cases[] = {
        { DRIVE_TYPE_8050, "d80 d82" }, { DRIVE_TYPE_1001, "d80 d82" }, { DRIVE_TYPE_4040, "d64 d67 x64" },
        { DRIVE_TYPE_2040, "d64 d67 x64" }, { DRIVE_TYPE_1541, "" }, { DRIVE_TYPE_2031, "" },
    };
    std::vector<disk_image_t *> opened;
    for (const kind_t &k : kinds) {
        opened.push_back(open_image(make_image(k.name, k.type)));
    }
    for (const case_t &c : cases) {
        set_type(c.drive_type);
        for (size_t i = 0; i < opened.size(); i++) {
            SCOPED_TRACE(std::to_string(c.drive_type) + " " + kinds[i].name);
            const bool taken = std::string(c.taken).find(kinds[i].name + 2) != std::string::npos;
            log_lines.clear();
            EXPECT_EQ(fdc_attach_image(opened[i], 8), taken ? 0 : -1);
            EXPECT_EQ(fdc_status(0).image, taken ? opened[i] : nullptr);
            EXPECT_EQ(fdc_status(0).realimage, opened[i]) << "offered, kept whether taken or not";
            EXPECT_EQ(logged("attached"), taken);
            EXPECT_EQ(fdc_detach_image(opened[i], 8), taken ? 0 : -1);
            EXPECT_EQ(logged("detached"), taken);
            EXPECT_EQ(fdc_status(0).realimage, nullptr);
        }
    }
    set_type(DRIVE_TYPE_8050);
    EXPECT_EQ(fdc_attach_image(opened[0], 10), -1);
    EXPECT_EQ(fdc_attach_image(opened[0], 7), -1);
    // Unit 9 follows the dual 8050 on unit 8, not its own (off) controller.
    EXPECT_EQ(fdc_attach_image(opened[0], 9), 0);
    EXPECT_EQ(fdc_detach_image(opened[0], 9), 0);
    set_type(DRIVE_TYPE_1001);
    EXPECT_EQ(fdc_attach_image(opened[0], 9), -1) << "the 1001 is a single drive";
    fdc_detach_image(opened[0], 9);
}

// A reset lets go of the image in use and takes the offered one again: a type without a
// controller keeps the offer for a later type that has one.
TEST_F(FdcTest, ResetTakesTheOfferedImageAgain)
{
    disk_image_t *image = open_image(make_image("r.d80", DISK_IMAGE_TYPE_D80));
    disk_image_t *second = open_image(make_image("s.d80", DISK_IMAGE_TYPE_D80));
    set_type(DRIVE_TYPE_8050);
    ASSERT_EQ(fdc_attach_image(image, 8), 0);
    ASSERT_EQ(fdc_attach_image(second, 9), 0);
    set_type(DRIVE_TYPE_1541);
    EXPECT_EQ(fdc_status(0).image, nullptr);
    EXPECT_EQ(fdc_status(0).realimage, image);
    EXPECT_EQ(fdc_status(1).image, nullptr) << "unit 9's disk went with the dual drive";
    EXPECT_EQ(fdc_status(1).realimage, second);
    EXPECT_EQ(fdc_status(0).image_change, 0);
    set_type(DRIVE_TYPE_8250);
    EXPECT_EQ(fdc_status(0).image, image);
    EXPECT_EQ(fdc_status(1).image, second);
    EXPECT_EQ(fdc_status(0).image_change, 2) << "the DOS sees a new disk";
    set_type(DRIVE_TYPE_8250);
    EXPECT_EQ(fdc_status(0).image, image);
    EXPECT_EQ(fdc_status(0).image_change, 2) << "let go and taken again, counted from 0";
}

// The module: state, alarm, track and sector round trip; a damaged module changes nothing.
TEST_F(FdcTest, SnapshotModuleRoundTripAndRefusals)
{
    start(DRIVE_TYPE_8050);
    disk_image_t *image = open_image(make_image("snap.d80", DISK_IMAGE_TYPE_D80));
    ASSERT_EQ(fdc_attach_image(image, 8), 0);
    EXPECT_EQ(job(0, 0x80, 33, 4), FDC_ERR_OK);
    run_alarms(drv, *drv->clock + 1234);
    const fdc_status_t saved = fdc_status(0);
    const CLOCK clock = *drv->clock;

    const fs::path file = scratch / "fdc.snap";
    snapshot_t *s = snapshot_create(file.c_str(), 1, 0, "TEST");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(fdc_snapshot_write_module(s, 0), 0);
    ASSERT_EQ(fdc_snapshot_write_module(s, 1), 0) << "unit 9's controller is off: no module";
    ASSERT_EQ(snapshot_close(s), 0);
    const std::vector<uint8_t> good = file_bytes(file);
    ASSERT_EQ(good.size(), 37u + 22u + 8u);

    auto read_back = [&](const std::vector<uint8_t> &bytes, int unit) {
        write_bytes(file, bytes);
        uint8_t major, minor;
        snapshot_t *r = snapshot_open(file.c_str(), &major, &minor, "TEST");
        EXPECT_NE(r, nullptr);
        const int rc = fdc_snapshot_read_module(r, unit);
        snapshot_close(r);
        return rc;
    };

    // Elsewhere in time: the alarm follows the drive clock it is restored at.
    set_type(DRIVE_TYPE_8050);
    *drv->clock = 500000;
    ASSERT_EQ(read_back(good, 0), 0);
    fdc_status_t now = fdc_status(0);
    EXPECT_EQ(now.state, FDC_RUN);
    EXPECT_EQ(now.last_track, 33);
    EXPECT_EQ(now.last_sector, 4);
    EXPECT_EQ(now.alarm_clk - 500000, saved.alarm_clk - clock);

    const size_t body = 37 + 22;
    struct bad_t {
        const char *what;
        std::vector<uint8_t> bytes;
    };
    std::vector<bad_t> bad;
    bad.push_back({ "state 5", good });
    bad.back().bytes[body] = 5;
    bad.push_back({ "version 1.0", good });
    bad.back().bytes[37 + 16] = 1;
    bad.push_back({ "cut short", std::vector<uint8_t>(good.begin(), good.end() - 1) });
    bad.back().bytes[37 + 18] = 22 + 7;
    bad.push_back({ "count 2 without its bytes", good });
    bad.back().bytes[body + 5] = 2;
    for (const bad_t &b : bad) {
        SCOPED_TRACE(b.what);
        set_type(DRIVE_TYPE_8050);
        const fdc_status_t kept = fdc_status(0);
        EXPECT_EQ(read_back(b.bytes, 0), -1);
        const fdc_status_t after = fdc_status(0);
        EXPECT_EQ(after.state, kept.state);
        EXPECT_EQ(after.alarm_clk, kept.alarm_clk);
        EXPECT_EQ(after.last_track, kept.last_track);
    }
    log_lines.clear();
    EXPECT_EQ(read_back(good, 1), -1);
    EXPECT_TRUE(logged_on("fdc", "Could not find snapshot module FDC1"));
}

// The drive clock pulled back against overflow: the controller's next step keeps its
// distance from the clock.
TEST_F(FdcTest, ClockOverflowKeepsTheControllerOnTime)
{
    *drv->clock = 0xfff00100;
    set_type(DRIVE_TYPE_8050);
    const CLOCK amount = clk_guard_prevent_overflow(drv->cpu->clk_guard);
    ASSERT_NE(amount, 0u);
    alarm_context_time_warp(drv->cpu->alarm_context, amount, -1);
    EXPECT_EQ(fdc_status(0).alarm_clk, *drv->clock + 20);
    run_alarms(drv, *drv->clock + 19);
    EXPECT_EQ(shared[0], 0);
    run_alarms(drv, *drv->clock + 1);
    EXPECT_EQ(shared[0], 2);
    EXPECT_EQ(fdc_status(0).alarm_clk, *drv->clock + 2000);
}
