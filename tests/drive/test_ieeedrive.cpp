// The IEEE-488 drive family with its chips in drive units of our own making (the family's
// hooks as the machine would hand them over): loading and reading the DOS ROMs, the memory
// maps of the job-code drives and the 2031, RIOT1, RIOT2 and the 2031's VIA1 on the
// IEEE-488 bus (two drives pulling one line), and a job-code drive's CPU running our own
// DOS ROM through the controller's handshake and two jobs, with the chips' snapshot modules
// read back and written again unchanged.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "drive/drivemem.h"
#include "drive/drivesync.h"
#include "drive/ieee/fdc.h"
#include "drive/ieee/ieee488.h"
#include "drive/ieeedrive.h"
#include "drive/via2d.h"
#include "framework/alarm.h"
#include "framework/interrupt.h"
#include "framework/lib.h"
#include "framework/resources.h"
#include "framework/snapshot.h"
#include "framework/sysfile.h"
#include "chips/riotcore.h"
#include "chips/viacore.h"
#include "media/diskimage/diskimage.h"
#include "system/sys.h"
#include "support/logcapture.h"
#include "support/tempdir.h"

namespace fs = std::filesystem;

namespace {

CLOCK main_clk = 0;

int jam(const char *format, ...)
{
    (void)format;
    return 0;
}

int bus_iec(void) { return DRIVE_BUS_IEC; }
void rom_load(void) { ieeedrive_rom_load(); }
// The 2031 also has the disk controller's VIA the machine gives every drive.
void setup_context(drive_context_t *drv)
{
    ieeedrive_setup_context(drv);
    via2d_setup_context(drv);
}
void init(drive_context_t *drv)
{
    ieeedrive_init(drv);
    via2d_init(drv);
}
void reset(drive_context_t *drv)
{
    ieeedrive_reset(drv);
    via2d_reset(drv);
}
void shutdown(drive_context_t *drv)
{
    ieeedrive_shutdown(drv);
    via2d_shutdown(drv);
}

const drive_machine_hooks_t ieee_machine = {
    .resources_init = nullptr,
    .cmdline_options_init = nullptr,
    .resources_shutdown = nullptr,
    .main_clk = &main_clk,
    .bus_types_available = bus_iec,
    .drive_setup_context = setup_context,
    .drive_init = init,
    .drive_shutdown = shutdown,
    .drive_reset = reset,
    .drive_mem_init = ieeedrive_mem_init,
    .drive_idling_method = nullptr,
    .drive_vsync_hook = nullptr,
    .drive_rom_load = rom_load,
    .drive_rom_setup_image = ieeedrive_rom_setup_image,
    .drive_rom_check_loaded = ieeedrive_rom_check_loaded,
    .drive_port_default = nullptr,
    .bus_status_truedrive_set = nullptr,
    .bus_status_drivetype_set = nullptr,
    .jam = jam,
    .trigger_reset = nullptr,
    .enable_drive_status = nullptr,
    .drive_snapshot_write = nullptr,
    .drive_snapshot_read = nullptr,
    .drive_rom_do_checksum = nullptr,
    .bus_update_after_undump = nullptr,
};

fs::path work_dir() { return process_temp_dir("ieeedrive"); }

std::vector<uint8_t> file_bytes(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

fs::path write_file(const std::string &name, const std::vector<uint8_t> &data)
{
    const fs::path p = work_dir() / name;
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(data.data()), static_cast<std::streamsize>(data.size()));
    return p;
}

// A ROM image whose every byte tells its offset and its ROM.
std::vector<uint8_t> stamped_rom(size_t size, uint8_t tag)
{
    std::vector<uint8_t> data(size);
    for (size_t i = 0; i < size; i++) {
        data[i] = static_cast<uint8_t>((i ^ (i >> 8)) + tag);
    }
    return data;
}

// Whether a line of the named log says the text.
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

// The units with the family's hooks, its settings registered, the ROM loaders enabled and
// the core counted as initialised: once per process.
void start_units(void)
{
    static bool started = false;
    if (started) {
        return;
    }
    started = true;
    setenv("XDG_DATA_HOME", (work_dir() / "data").c_str(), 1);
    sys_set_debug_hook(log_capture);
    resources_init("C64DTV");
    sysfile_init("C64DTV");
    ASSERT_EQ(ieeedrive_resources_init(), 0);
    ASSERT_EQ(resources_set_defaults(), 0);
    disk_image_init();
    drive_set_machine_hooks(&ieee_machine);
    drive_setup_context();
    drivecpu_early_init_all();
    drivesync_set_machine_clock(1000000);
    drive_rom_load_enabled = 1;
    drive_initialised = 1;
}

uint8_t peek(drive_context_t *drv, uint16_t address) { return drv->cpud->read_func[address >> 8](drv, address); }
void poke(drive_context_t *drv, uint16_t address, uint8_t value)
{
    drv->cpud->store_func[address >> 8](drv, address, value);
}

// Calls the unit's due alarms, each at its own clock, up to the drive clock `until`.
void run_alarms(drive_context_t *drv, CLOCK until)
{
    alarm_context_t *ac = drv->cpu->alarm_context;
    while (ac->next_pending_alarm_clk <= until) {
        *drv->clock = ac->next_pending_alarm_clk;
        alarm_t *a = ac->pending_alarms[ac->next_pending_alarm_idx].alarm;
        a->callback(0, a->callback_data);
    }
    *drv->clock = until;
}

class IeeeDriveTest : public ::testing::Test {
protected:
    temp_dir scratch;

    void SetUp() override
    {
        start_units();
        log_lines.clear();
        ieee488_reset();
        for (drive_context_t *drv : drive_context) {
            set_type(drv, DRIVE_TYPE_NONE);
        }
    }

    void TearDown() override
    {
        for (drive_context_t *drv : drive_context) {
            set_type(drv, DRIVE_TYPE_NONE);
        }
    }

    // The unit as a type: its ROM copy, map and chips (without running its CPU).
    static void set_type(drive_context_t *drv, unsigned int type)
    {
        drv->drive->type = type;
        ieeedrive_rom_setup_image(drv->unit);
        drivemem_init(drv, type);
        ieeedrive_reset(drv);
    }
};

} // namespace

// With every ROM file missing each loader logs its error; until the loaders are enabled
// every family type counts as loaded.
TEST_F(IeeeDriveTest, MissingRomsAreReported)
{
    for (const char *name : { "DosName2031", "DosName2040", "DosName3040", "DosName4040", "DosName1001" }) {
        drive_rom_load_enabled = 0;
        ASSERT_EQ(resources_set_string(name, (work_dir() / "missing.bin").c_str()), 0);
        drive_rom_load_enabled = 1;
    }
    EXPECT_EQ(ieeedrive_rom_load(), -1);
    for (const char *label : { "2031", "2040", "3040", "4040" }) {
        EXPECT_TRUE(logged_on("IEEEDriveROM", "Error - ",
                              std::string(label) + " ROM image not found.  Hardware-level " + label +
                                  " emulation is not available."))
            << label;
    }
    EXPECT_TRUE(logged_on("IEEEDriveROM", "Error - ", "1001 ROM image not found.  Hardware-level 1001/8050/8250 "
                                          "emulation is not available."));
    // Nothing in this program loads a 4040 ROM.
    EXPECT_EQ(ieeedrive_rom_check_loaded(DRIVE_TYPE_4040), -1);
    EXPECT_EQ(ieeedrive_rom_check_loaded(DRIVE_TYPE_NONE), 0);
    EXPECT_EQ(ieeedrive_rom_check_loaded(DRIVE_TYPE_1541), -1) << "not of this family";
    drive_rom_load_enabled = 0;
    EXPECT_EQ(ieeedrive_rom_check_loaded(DRIVE_TYPE_4040), 0);
    drive_rom_load_enabled = 1;
}

// Each image at exactly its size, read as the type's drive sees it, and copied into its
// ROM area of a unit.
TEST_F(IeeeDriveTest, RomImagesAreReadWhereTheTypeSeesThem)
{
    ASSERT_EQ(resources_set_string("DosName1001", write_file("r1001.bin", stamped_rom(0x4000, 1)).c_str()), 0);
    ASSERT_EQ(resources_set_string("DosName2040", write_file("r2040.bin", stamped_rom(0x2000, 2)).c_str()), 0);
    ASSERT_EQ(resources_set_string("DosName3040", write_file("r3040.bin", stamped_rom(0x3000, 3)).c_str()), 0);
    EXPECT_EQ(resources_set_string("DosName2031", write_file("r2031.bin", stamped_rom(0x2000, 4)).c_str()), -1)
        << "a 2031 image of 8 KB";
    EXPECT_TRUE(logged_on("IEEEDriveROM", "2031 ROM image not found."));
    EXPECT_EQ(ieeedrive_rom_check_loaded(DRIVE_TYPE_8250), 0);
    EXPECT_EQ(ieeedrive_rom_check_loaded(DRIVE_TYPE_ANY), 0);

    const std::vector<uint8_t> r1001 = stamped_rom(0x4000, 1), r2040 = stamped_rom(0x2000, 2),
                               r3040 = stamped_rom(0x3000, 3);
    struct case_t {
        unsigned int type;
        uint16_t address;
        int result;
        uint8_t value;
    };
    const case_t cases[] = {
        { DRIVE_TYPE_8050, 0xc000, 0, r1001[0] },      { DRIVE_TYPE_1001, 0xffff, 0, r1001[0x3fff] },
        { DRIVE_TYPE_8250, 0x4123, 0, r1001[0x0123] }, { DRIVE_TYPE_2040, 0xe000, 0, r2040[0] },
        { DRIVE_TYPE_2040, 0xf234, 0, r2040[0x1234] }, { DRIVE_TYPE_3040, 0xd000, 0, r3040[0] },
        { DRIVE_TYPE_3040, 0xffff, 0, r3040[0x2fff] }, { DRIVE_TYPE_3040, 0xcfff, -1, 0 },
        { DRIVE_TYPE_1541, 0xc000, -1, 0 },           { DRIVE_TYPE_NONE, 0xc000, -1, 0 },
    };
    for (const case_t &c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.address));
        uint8_t v = 0;
        EXPECT_EQ(ieeedrive_rom_read(c.type, c.address, &v), c.result);
        if (c.result == 0) {
            EXPECT_EQ(v, c.value);
        }
    }

    drive_t *drive = drive_context[0]->drive;
    std::memset(drive->rom, 0xee, sizeof drive->rom);
    set_type(drive_context[0], DRIVE_TYPE_3040);
    EXPECT_EQ(drive->rom[0x4fff], 0xee) << "below the 3040's ROM";
    EXPECT_EQ(std::memcmp(drive->rom + 0x5000, r3040.data(), 0x3000), 0);
    EXPECT_EQ(peek(drive_context[0], 0xd000), r3040[0]);
    EXPECT_EQ(peek(drive_context[0], 0xc000), 0xc0) << "open bus";
}

// Job-code drives: page 0 four times with page 1 as its copy, the RIOTs beside it, the
// shared RAM as four 1 KB blocks each repeated through its 4 KB; the 2031: 2 KB and copies
// and VIA1.
TEST_F(IeeeDriveTest, MemoryMaps)
{
    drive_context_t *drv = drive_context[0];
    uint8_t *ram = drv->cpud->ram;
    set_type(drv, DRIVE_TYPE_8050);
    poke(drv, 0x0010, 0x42);
    for (uint16_t a : { 0x0110, 0x0410, 0x0510, 0x0c10, 0x0d10 }) {
        EXPECT_EQ(peek(drv, a), 0x42) << std::hex << a;
    }
    EXPECT_EQ(drv->cpu->stack_page, ram);
    struct shared_t {
        uint16_t address;
        unsigned int offset;  // in the drive RAM
    };
    for (const shared_t s : { shared_t{ 0x1000, 0x100 }, shared_t{ 0x13ff, 0x4ff }, shared_t{ 0x1400, 0x100 },
                              shared_t{ 0x1fff, 0x4ff }, shared_t{ 0x2000, 0x500 }, shared_t{ 0x3123, 0xa23 },
                              shared_t{ 0x4000, 0xd00 }, shared_t{ 0x4fff, 0x10ff } }) {
        SCOPED_TRACE(s.address);
        ram[s.offset] = static_cast<uint8_t>(s.address);
        EXPECT_EQ(peek(drv, s.address), static_cast<uint8_t>(s.address));
        poke(drv, s.address, 0x99);
        EXPECT_EQ(ram[s.offset], 0x99);
    }
    EXPECT_EQ(peek(drv, 0x5000), 0x50) << "open bus";
    // RIOT1 at $0200, RIOT2 at $0280, in every group of four pages.
    poke(drv, 0x0201, 0x0f);
    poke(drv, 0x0681, 0xf0);
    EXPECT_EQ(peek(drv, 0x0e01), 0x0f);
    EXPECT_EQ(peek(drv, 0x0281), 0xf0);
    EXPECT_EQ(drv->riot1->ddra, 0x0f);
    EXPECT_EQ(drv->riot2->ddra, 0xf0);

    set_type(drv, DRIVE_TYPE_2031);
    ram[0x123] = 0x77;
    for (uint16_t a : { 0x0123, 0x2123, 0x4123, 0x6123 }) {
        EXPECT_EQ(peek(drv, a), 0x77) << std::hex << a;
    }
    EXPECT_EQ(peek(drv, 0x0923), 0x09) << "open bus";
    EXPECT_EQ(drv->cpu->stack_page, ram + 0x100);
    poke(drv, 0x1803, 0x3c);
    EXPECT_EQ(drv->via1d2031->regs[VIA_DDRA], 0x3c);
    EXPECT_EQ(peek(drv, 0x1b03), 0x3c);
    poke(drv, 0x1c03, 0x5a);  // the disk controller's VIA, as in the IEC family's drives
    EXPECT_EQ(drv->via2->regs[VIA_DDRA], 0x5a);
    EXPECT_EQ(peek(drv, 0x1f03), 0x5a);
}

// RIOT2's port A on the handshake lines, with unit 8's bit on the bus.
TEST_F(IeeeDriveTest, Riot2DrivesTheHandshakeLines)
{
    drive_context_t *drv = drive_context[0];
    set_type(drv, DRIVE_TYPE_8050);
    EXPECT_EQ(ieee488_lines.nrfd, IEEE488_DRV0) << "after reset port A reads $FF: NRFD and NDAC held";
    EXPECT_EQ(ieee488_lines.ndac, IEEE488_DRV0);
    EXPECT_EQ(ieee488_lines.dav | ieee488_lines.eoi, 0);
    EXPECT_EQ(drv->drive->led_status, 3) << "both LEDs lit";
    poke(drv, 0x0281, 0xff);
    struct case_t {
        uint8_t pa;
        bool nrfd, ndac, eoi, dav;
    };
    const case_t cases[] = {
        { 0x1c, false, false, false, false }, { 0x18, true, false, false, false }, { 0x1d, true, false, false, false },
        { 0x1e, false, true, false, false },  { 0x14, false, false, true, false }, { 0x0c, false, false, false, true },
        { 0x00, true, false, true, true },
    };
    for (const case_t &c : cases) {
        SCOPED_TRACE(c.pa);
        poke(drv, 0x0280, c.pa);
        EXPECT_EQ(ieee488_lines.nrfd, c.nrfd ? IEEE488_DRV0 : 0);
        EXPECT_EQ(ieee488_lines.ndac, c.ndac ? IEEE488_DRV0 : 0);
        EXPECT_EQ(ieee488_lines.eoi, c.eoi ? IEEE488_DRV0 : 0);
        EXPECT_EQ(ieee488_lines.dav, c.dav ? IEEE488_DRV0 : 0);
    }
    // Inputs: ATN, DAV and EOI on port A, NRFD, NDAC and the unit on port B. Undriven
    // outputs float high and pull NRFD and NDAC.
    poke(drv, 0x0281, 0x00);
    poke(drv, 0x0283, 0x00);
    EXPECT_EQ(peek(drv, 0x0280), 0x7f) << "ATN high reads 0";
    EXPECT_EQ(peek(drv, 0x0282), 0x38) << "its own NRFD and NDAC";
    poke(drv, 0x0281, 0x1f);
    poke(drv, 0x0280, 0x1c);
    EXPECT_EQ(peek(drv, 0x0282), 0xf8);
    EXPECT_EQ(peek(drv, 0x0280), 0x7c);
    set_nrfd(IEEE488_DRV1);
    set_ndac(IEEE488_COMPUTER);
    set_dav(IEEE488_DRV1);
    set_eoi(IEEE488_DRV1);
    EXPECT_EQ(peek(drv, 0x0282), 0x38);
    EXPECT_EQ(peek(drv, 0x0280), 0x1c);
    // The LEDs: unit 8's from bits 4-5, unit 9's of the dual drive from bits 3 and 5.
    poke(drv, 0x0283, 0xff);
    struct led_t {
        uint8_t pb;
        int unit8, unit9;
    };
    for (const led_t l : { led_t{ 0x00, 0, 0 }, led_t{ 0x10, 1, 0 }, led_t{ 0x08, 0, 1 }, led_t{ 0x20, 2, 2 } }) {
        poke(drv, 0x0282, l.pb);
        EXPECT_EQ(drv->drive->led_status, l.unit8) << int(l.pb);
        EXPECT_EQ(drive_context[1]->drive->led_status, l.unit9) << int(l.pb);
    }
}

// Two drives on the bus: unit 8 (a job-code drive, bit 4) and unit 9 (a 2031, bit 8) pull
// NRFD, and each sees it low until both have let go; their data bytes meet as an AND.
TEST_F(IeeeDriveTest, TwoDrivesShareTheLinesAndTheDataBus)
{
    drive_context_t *d8 = drive_context[0];
    drive_context_t *d9 = drive_context[1];
    set_type(d8, DRIVE_TYPE_1001);
    set_type(d9, DRIVE_TYPE_2031);
    poke(d8, 0x0281, 0xff);
    poke(d8, 0x0280, 0x18);  // NRFD
    poke(d9, 0x1802, 0x5f);  // 2031 port B: bits 0-4 and 6 out
    poke(d9, 0x1800, 0x4c);  // listening, NRFD (bit 1 low), NDAC released
    EXPECT_EQ(ieee488_lines.nrfd, IEEE488_DRV0 | IEEE488_DRV1);
    EXPECT_EQ(ieee488_lines.ndac, 0);
    poke(d8, 0x0280, 0x1c);
    EXPECT_EQ(ieee488_lines.nrfd, IEEE488_DRV1);
    poke(d8, 0x0283, 0x00);
    EXPECT_EQ(peek(d8, 0x0282) & 0x80, 0) << "unit 8 still sees NRFD low";
    poke(d9, 0x1800, 0x4e);
    EXPECT_EQ(ieee488_lines.nrfd, 0);
    EXPECT_EQ(peek(d8, 0x0282) & 0x80, 0x80);

    // Data: unit 8's RIOT1 port B and the talking 2031's port A.
    poke(d8, 0x0203, 0xff);
    poke(d8, 0x0202, 0x0f);
    poke(d9, 0x1803, 0xff);
    poke(d9, 0x1801, 0xf3);
    EXPECT_EQ(ieee488_bus, 0x0f) << "a listening 2031 leaves the bus alone";
    poke(d9, 0x1800, 0x5e);  // talking
    EXPECT_EQ(ieee488_bus, 0x03);
    poke(d8, 0x0201, 0x00);
    EXPECT_EQ(peek(d8, 0x0200), 0x03) << "RIOT1 reads the bus";
    EXPECT_EQ(peek(d9, 0x1801), 0xf3) << "a talking 2031 reads its own output";
    poke(d9, 0x1803, 0x00);
    EXPECT_EQ(peek(d9, 0x1801), 0xff) << "talking, the inputs read $FF";
}

// The 2031's port B: talking it drives DAV and EOI and sees NRFD and NDAC, listening the
// other way round; the device address shows while CA2 is low.
TEST_F(IeeeDriveTest, Via2031TalksAndListens)
{
    drive_context_t *drv = drive_context[1];
    set_type(drv, DRIVE_TYPE_2031);
    EXPECT_EQ(ieee488_lines.nrfd | ieee488_lines.ndac | ieee488_lines.dav | ieee488_lines.eoi, 0);
    EXPECT_EQ(ieee488_bus, 0xff);
    poke(drv, 0x1802, 0x5f);
    struct case_t {
        uint8_t pb;
        bool nrfd, ndac, eoi, dav;
    };
    const case_t cases[] = {
        { 0x5e, false, false, false, false }, { 0x16, false, false, true, true },  { 0x56, false, false, true, false },
        { 0x5f, true, true, false, false },   { 0x4c, true, false, false, false }, { 0x4a, false, true, false, false },
        { 0x08, true, true, false, false },   { 0x4e, false, false, false, false }, { 0x4f, true, true, false, false },
    };
    for (const case_t &c : cases) {
        SCOPED_TRACE(c.pb);
        poke(drv, 0x1800, c.pb);
        EXPECT_EQ(ieee488_lines.nrfd, c.nrfd ? IEEE488_DRV1 : 0);
        EXPECT_EQ(ieee488_lines.ndac, c.ndac ? IEEE488_DRV1 : 0);
        EXPECT_EQ(ieee488_lines.eoi, c.eoi ? IEEE488_DRV1 : 0);
        EXPECT_EQ(ieee488_lines.dav, c.dav ? IEEE488_DRV1 : 0);
    }
    // Bits 0 (the ATN answer) and 4 (talk) driven, the others read.
    set_nrfd(IEEE488_DRV0);
    set_dav(IEEE488_DRV0);
    poke(drv, 0x1802, 0x11);
    poke(drv, 0x1800, 0x10);
    EXPECT_EQ(ieee488_lines.nrfd, IEEE488_DRV0) << "not pulled by the 2031";
    EXPECT_EQ(peek(drv, 0x1800), 0x7c) << "talking: NRFD low; ATN high reads 0";
    poke(drv, 0x1800, 0x00);
    EXPECT_EQ(peek(drv, 0x1800), 0x2e) << "listening: DAV low";
    poke(drv, 0x1802, 0x10);  // the address bits are inputs
    poke(drv, 0x180c, 0x0c);  // CA2 low
    EXPECT_EQ(peek(drv, 0x1800), 0x2d) << "unit 9: device address bit 0 = 1, bit 1 = 0";
    poke(drv, 0x180c, 0x0e);
    EXPECT_EQ(peek(drv, 0x1800), 0x2f);
}

// RIOT2's timer interrupt reaches the drive CPU's IRQ.
TEST_F(IeeeDriveTest, Riot2InterruptIsTheDriveIrq)
{
    drive_context_t *drv = drive_context[0];
    set_type(drv, DRIVE_TYPE_8050);
    *drv->clock = 1000;
    poke(drv, 0x029c, 10);  // 1T, interrupt on
    EXPECT_FALSE(drv->cpu->int_status->global_pending_int & IK_IRQ);
    run_alarms(drv, 1100);
    EXPECT_TRUE(drv->cpu->int_status->global_pending_int & IK_IRQ);
    peek(drv, 0x0284);  // reading the timer clears the flag
    EXPECT_FALSE(drv->cpu->int_status->global_pending_int & IK_IRQ);
}

// Our own DOS ROM on an 8050: the handshake, a read and a write job through the controller,
// the data bus set through RIOT1; then the chips' modules read back and written again give
// the same bytes, and the drive runs on.
TEST_F(IeeeDriveTest, DriveCpuRunsJobsThroughTheController)
{
    const fs::path rom = fs::path(SORREL_BUILD_DIR) / "roms" / "ieee_jobs.bin";
    ASSERT_EQ(resources_set_string("DosName1001", rom.c_str()), 0);
    const fs::path disk = scratch / "jobs.d80";
    ASSERT_EQ(disk_image_create(disk.c_str(), DISK_IMAGE_TYPE_D80), 0);
    disk_image_t *image = disk_image_new();
    image->device = DISK_IMAGE_DEVICE_FS;
    disk_image_media_create(image);
    disk_image_name_set(image, lib_strdup(disk.c_str()));
    ASSERT_EQ(disk_image_open(image), 0);
    uint8_t sector[256];
    for (int i = 0; i < 256; i++) {
        sector[i] = static_cast<uint8_t>(0x30 + i);
    }
    ASSERT_EQ(disk_image_write_sector(image, sector, 1, 5), 0);

    drive_context_t *drv = drive_context[0];
    drv->drive->type = DRIVE_TYPE_8050;
    drv->drive->clock_multiplier = 1;
    ieeedrive_rom_setup_image(0);
    drivesync_build_table(drv);
    drivecpu_init(drv, DRIVE_TYPE_8050);
    // The controller is off until the CPU's reset: it keeps the offer and takes it then.
    EXPECT_EQ(fdc_attach_image(image, 8), -1);
    main_clk = 0;
    drv->cpu->last_clk = 0;
    uint8_t *ram = drv->cpud->ram;
    for (int i = 0; i < 40 && ram[0x14] != 4; i++) {
        main_clk += 10000;
        drivecpu_execute(drv, main_clk);
    }
    ASSERT_EQ(ram[0x14], 4) << "the ROM's steps";
    EXPECT_EQ(fdc_status(0).image, image);
    EXPECT_EQ(ram[0x10], FDC_ERR_OK);
    EXPECT_EQ(ram[0x11], 0x30);
    EXPECT_EQ(ram[0x12], FDC_ERR_OK);
    uint8_t written[256];
    ASSERT_EQ(disk_image_read_sector(image, written, 2, 0), 0);
    EXPECT_EQ(written[0], 0x31);
    EXPECT_EQ(std::memcmp(written + 1, sector + 1, 255), 0);
    EXPECT_EQ(drv->drive->half_track, 4);
    EXPECT_EQ(ieee488_bus, 0x5a);

    auto write_modules = [&](const fs::path &p) {
        snapshot_t *s = snapshot_create(p.c_str(), 1, 0, "TEST");
        EXPECT_NE(s, nullptr);
        EXPECT_EQ(ieeedrive_snapshot_write(drv, s), 0);
        EXPECT_EQ(snapshot_close(s), 0);
        return file_bytes(p);
    };
    const std::vector<uint8_t> first = write_modules(scratch / "a.snap");
    const std::string names(first.begin(), first.end());
    const size_t r1 = names.find("RIOT1D0"), r2 = names.find("RIOT2D0"), f = names.find("FDC0");
    EXPECT_TRUE(r1 != std::string::npos && r1 < r2 && r2 < f && f != std::string::npos) << "RIOT1, RIOT2, FDC";

    main_clk += 20000;
    drivecpu_execute(drv, main_clk);
    const uint8_t count = ram[0x13];
    uint8_t major, minor;
    snapshot_t *s = snapshot_open((scratch / "a.snap").c_str(), &major, &minor, "TEST");
    ASSERT_NE(s, nullptr);
    *drv->clock -= 20000;  // the drive clock as it was (the CPU module's part)
    const ieee488_lines_t lines = ieee488_lines;
    ieee488_reset();
    ASSERT_EQ(ieeedrive_snapshot_read(drv, s), 0);
    snapshot_close(s);
    EXPECT_EQ(ieee488_bus, 0x5a) << "RIOT1's port B back on the bus";
    EXPECT_EQ(ieee488_lines.nrfd, lines.nrfd) << "RIOT2's port A back on the lines";
    EXPECT_EQ(ieee488_lines.ndac, lines.ndac);
    EXPECT_EQ(write_modules(scratch / "b.snap"), first);
    main_clk += 20000;
    drivecpu_execute(drv, main_clk);
    EXPECT_NE(ram[0x13], count) << "runs on";

    fdc_detach_image(image, 8);
    disk_image_close(image);
    disk_image_media_destroy(image);
    disk_image_destroy(image);
}
