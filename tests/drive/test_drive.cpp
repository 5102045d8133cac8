// The drive unit core with the IEC family and the machine's parts: start-up without any
// DOS ROM, the type rules (bus, dual drive, unknown numbers, missing ROMs), the ROM copies
// and the 1541 sum check, the idle-loop patches, the RAM expansions and the fetch window
// over them, and the capability checks. The drive core starts once per process, so each
// start runs in a child.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "drive/driveexp.h"
#include "drive/drivesync.h"
#include "drive/iecdrive.h"
#include "framework/resources.h"
#include "framework/sysfile.h"
#include "machine/machine.h"
#include "machine/maincpu.h"
#include "system/sys.h"
#include "support/childcheck.h"
#include "support/logcapture.h"
#include "support/tempdir.h"
#include "support/testfiles.h"

namespace fs = std::filesystem;

namespace {

fs::path own_rom() { return fs::path(SORREL_BUILD_DIR) / "roms" / "drive_count.bin"; }

fs::path work_dir() { return process_temp_dir("drive"); }

fs::path write_rom(const std::string &name, const std::vector<uint8_t> &data)
{
    const fs::path p = work_dir() / name;
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char *>(data.data()), static_cast<std::streamsize>(data.size()));
    return p;
}

// A 32 KB image whose halves differ.
fs::path halves_rom()
{
    std::vector<uint8_t> data(0x8000, 0x11);
    std::fill(data.begin() + 0x4000, data.end(), 0x22);
    return write_rom("halves.bin", data);
}

int get_int(const char *name)
{
    int v = -1;
    resources_get_int(name, &v);
    return v;
}

int lines_with(const std::string &a, const std::string &b = "")
{
    int n = 0;
    for (const std::string &line : log_lines) {
        n += line.find(a) != std::string::npos && line.find(b) != std::string::npos;
    }
    return n;
}

// The drive core's and families' settings, the machine's parts handed over as the
// machine's set-up does (machine_drive_register_hooks), the DOS ROM names (a ROM not
// named is a file that is not there), then the drive core's start.
int start_drives(const std::map<std::string, fs::path> &roms, void (*after_hooks)(void) = nullptr)
{
    setenv("XDG_DATA_HOME", (work_dir() / "data").c_str(), 1);
    sys_set_debug_hook(log_capture);
    resources_init("C64DTV");
    sysfile_init("C64DTV");
    machine_drive_register_hooks();
    if (after_hooks != nullptr) {
        after_hooks();
    }
    drive_setup_context();
    CHECK(drive_resources_init() == 0, "drive settings");
    CHECK(resources_set_defaults() == 0, "factory values");
    for (const char *name : { "DosName1541", "DosName1541ii", "DosName1570", "DosName1571", "DosName1581" }) {
        auto it = roms.find(name);
        const fs::path file = it != roms.end() ? it->second : work_dir() / "missing.bin";
        CHECK(resources_set_string(name, file.c_str()) == 0, "%s", name);
    }
    drivecpu_early_init_all();
    drivesync_set_machine_clock(985248);
    return drive_init();
}

// Runs unit 8 for the main cycles given.
void run_unit8(CLOCK cycles)
{
    maincpu_clk += cycles;
    drivecpu_execute(drive_context[0], maincpu_clk);
}

// ---- No ROM at all ----------------------------------------------------------------------------

// What the serial bus was last told of true drive emulation (-1: nothing).
int bus_true_drives = -1;

// The machine's parts, with the serial bus's true-drive switch watched.
void watch_bus_true_drives(void)
{
    static drive_machine_hooks_t watched;
    watched = *drive_machine_hooks();
    watched.bus_status_truedrive_set = [](unsigned int enable) { bus_true_drives = static_cast<int>(enable); };
    drive_set_machine_hooks(&watched);
}

void no_rom_at_all(void)
{
    CHECK(start_drives({}, watch_bus_true_drives) == -1, "drive_init succeeded without ROMs");
    CHECK(lines_with("DriveROM:", "No ROM image found at all!  Hardware-level emulation is not available.") == 1,
          "no 'No ROM image found at all!'");
    CHECK(lines_with("IECDriveROM:", "1541 ROM image not found.  Hardware-level 1541 emulation is not available.") == 1,
          "no 1541 message");
    CHECK(lines_with("IECDriveROM:", "1581 ROM image not found.  Hardware-level 1581 emulation is not available.") == 1,
          "no 1581 message");
    CHECK(get_int("Drive8Type") == 0 && get_int("Drive9Type") == 0, "units 8 and 9 keep types %d %d",
          get_int("Drive8Type"), get_int("Drive9Type"));
    CHECK(drive_enable(drive_context[0]) == -1, "a unit can be switched on");
    CHECK(!drive_context[0]->drive->enabled, "unit 8 is on");
    // Once the images were looked for, a type without its ROM is refused.
    CHECK(resources_set_int("Drive8Type", 1541) < 0, "Drive8Type 1541 accepted without a ROM");
    CHECK(get_int("Drive8Type") == 0, "Drive8Type changed");
    // No true drive can run: the serial bus keeps the disk units for the virtual drives,
    // whatever the setting says.
    CHECK(get_int("DriveTrueEmulation") == 1, "the setting changed");
    CHECK(bus_true_drives == 0, "the bus waits for true drives (%d)", bus_true_drives);
    CHECK(resources_set_int("DriveTrueEmulation", 0) == 0 && bus_true_drives == 0, "off");
    CHECK(resources_set_int("DriveTrueEmulation", 1) == 0 && bus_true_drives == 0, "on again");
    _exit(0);
}

TEST(DriveStart, NoRomAtAll)
{
    EXPECT_EXIT(no_rom_at_all(), ::testing::ExitedWithCode(0), "");
}

// ---- Type rules -----------------------------------------------------------------------------

void type_rules(void)
{
    CHECK(start_drives({ { "DosName1541", own_rom() }, { "DosName1571", halves_rom() } }, watch_bus_true_drives) == 0,
          "drive_init failed");
    CHECK(bus_true_drives == 1, "the bus does not leave the disk units to the true drives");
    CHECK(lines_with("Drive:", "Finished loading ROM images.") == 1, "no 'Finished loading ROM images.'");
    CHECK(lines_with("No ROM image found at all") == 0, "the 'no ROM' error with ROMs");
    CHECK(get_int("Drive8Type") == 1541 && drive_context[0]->drive->enabled, "unit 8 is not an enabled 1541");
    CHECK(resources_set_int("Drive9Type", 1541) == 0 && drive_context[1]->drive->enabled, "unit 9");

    const struct {
        const char *setting;
        int value;
        int result;  // 0 or -1
        int type_after;
        const char *logged;  // a line of the unit's log, or nullptr
    } rows[] = {
        // The machine offers only the IEC bus: IEEE-488 types become 1541 before the dual-drive
        // rule is looked at, so unit 9 stays.
        { "Drive8Type", 2031, 0, 1541, nullptr },
        { "Drive8Type", 8050, 0, 1541, nullptr },
        // A number that is no type, and types without a ROM, are refused and change nothing.
        { "Drive8Type", 1234, -1, 1541, "Unknown drive type 1234." },
        { "Drive8Type", -3, -1, 1541, "Unknown drive type -3." },
        { "Drive8Type", 1581, -1, 1541, nullptr },
        { "Drive8Type", 1573, -1, 1541, nullptr },  // the 1571CR has no ROM here
        { "Drive9Type", 1571, 0, 1571, nullptr },
        { "Drive9Type", 0, 0, 0, nullptr },
        { "Drive9Type", 1541, 0, 1541, nullptr },
    };
    for (const auto &r : rows) {
        log_lines.clear();
        const int result = resources_set_int(r.setting, r.value);
        CHECK((result < 0 ? -1 : 0) == r.result, "%s = %d: result %d", r.setting, r.value, result);
        CHECK(get_int(r.setting) == r.type_after, "%s = %d: type %d", r.setting, r.value, get_int(r.setting));
        CHECK(lines_with("Dual disk drive") == 0, "%s = %d: dual-drive warning", r.setting, r.value);
        if (r.logged != nullptr) {
            CHECK(lines_with(r.logged) == 1, "%s = %d: no '%s'", r.setting, r.value, r.logged);
        }
    }
    CHECK(drive_context[0]->drive->enabled && drive_context[1]->drive->enabled, "a refused type switched a unit off");

    // Unit 8 an enabled dual drive (as a drive snapshot makes it): no other unit may have a drive.
    drive_t *unit8 = drive_context[0]->drive;
    unit8->type = DRIVE_TYPE_8050;
    log_lines.clear();
    CHECK(resources_set_int("Drive10Type", 1541) == 0, "Drive10Type refused");
    CHECK(lines_with("Drive 10:", "Dual disk drive disables second emulated drive") == 1, "no warning on unit 10's log");
    CHECK(get_int("Drive10Type") == 0 && !drive_context[2]->drive->enabled, "unit 10 got a drive");
    CHECK(drive_check_type(DRIVE_TYPE_1541, 1) == 0, "a type is offered beside a dual unit 8");
    unit8->type = DRIVE_TYPE_1541;
    CHECK(drive_check_type(DRIVE_TYPE_1541, 1) == 1 && drive_check_type(DRIVE_TYPE_1571, 3) == 1 &&
              drive_check_type(DRIVE_TYPE_1581, 0) == 0 && drive_check_type(DRIVE_TYPE_8050, 0) == 0,
          "drive_check_type");

    // True drive emulation off and on again.
    CHECK(resources_set_int("DriveTrueEmulation", 0) == 0 && !unit8->enabled && !drive_context[1]->drive->enabled &&
              bus_true_drives == 0,
          "units stay on without true drive emulation");
    CHECK(resources_set_int("DriveTrueEmulation", 1) == 0 && unit8->enabled && drive_context[1]->drive->enabled &&
              !drive_context[2]->drive->enabled && bus_true_drives == 1,
          "units with a type are not on again");
    // A switch takes 0 and 1 only: other values are refused, on or off, and change nothing.
    for (int on : { 1, 0 }) {
        CHECK(resources_set_int("DriveTrueEmulation", on) == 0, "DriveTrueEmulation %d", on);
        for (int value : { 2, 5, -1 }) {
            bus_true_drives = -1;
            CHECK(resources_set_int("DriveTrueEmulation", value) < 0, "DriveTrueEmulation %d accepted", value);
            CHECK(get_int("DriveTrueEmulation") == on && unit8->enabled == on && bus_true_drives == -1,
                  "DriveTrueEmulation %d changed the drives (setting %d)", value, get_int("DriveTrueEmulation"));
        }
    }
    _exit(0);
}

TEST(DriveStart, TypeRules)
{
    EXPECT_EXIT(type_rules(), ::testing::ExitedWithCode(0), "");
}

// ---- ROM copies, the sum check, the idle-loop patches ----------------------------------------

void roms_and_patches(void)
{
    const std::vector<uint8_t> own = read_file(own_rom());
    CHECK(own.size() == 0x4000, "the own ROM is %zu bytes", own.size());
    CHECK(start_drives({ { "DosName1541", own_rom() }, { "DosName1571", halves_rom() } }) == 0, "drive_init failed");
    unsigned long sum = 0;
    for (uint8_t b : own) {
        sum += b;
    }
    char warning[64];
    std::snprintf(warning, sizeof warning, "Unknown 1541 ROM image.  Sum: %lu.", sum);
    CHECK(lines_with("IECDriveROM:", warning) == 1, "no '%s'", warning);

    // A 16 KB image shows at $8000 and again at $C000; a 32 KB image as it is.
    drive_t *unit8 = drive_context[0]->drive;
    CHECK(unit8->rom[0x0000] == 0x78 && unit8->rom[0x4000] == 0x78, "the 16 KB image at $8000/$C000: %02x %02x",
          unit8->rom[0], unit8->rom[0x4000]);
    uint8_t byte = 0;
    CHECK(machine_drive_rom_read(1541, 0x8000, &byte) == 0 && byte == 0x78, "1541 ROM byte at $8000: %02x", byte);
    CHECK(machine_drive_rom_read(1571, 0xc000, &byte) == 0 && byte == 0x22, "1571 ROM byte at $C000: %02x", byte);
    CHECK(resources_set_int("Drive9Type", 1571) == 0, "Drive9Type 1571");
    drive_t *unit9 = drive_context[1]->drive;
    CHECK(unit9->rom[0x0000] == 0x11 && unit9->rom[0x4000] == 0x22, "the 32 KB image");

    // The same file name again loads nothing.
    log_lines.clear();
    CHECK(resources_set_string("DosName1541", own_rom().c_str()) == 0, "same name");
    CHECK(lines_with("Loading system file") == 0, "the same name was loaded again");

    // Idle method 2 (the factory value): NOPs over the DOS idle loop's bytes and the BRK
    // of the idle trap; the other methods put the ROM's bytes back; 3 is refused.
    auto idle_bytes = [unit8]() {
        const uint16_t at[5] = { 0xeae4, 0xeae5, 0xeae8, 0xeae9, 0xec9b };
        std::string s;
        for (uint16_t a : at) {
            char b[4];
            std::snprintf(b, sizeof b, "%02x ", unit8->rom[a & 0x7fff]);
            s += b;
        }
        return s;
    };
    CHECK(get_int("Drive8IdleMethod") == 2, "factory idle method");
    CHECK(idle_bytes() == "ea ea ea ea 00 ", "patched: %s", idle_bytes().c_str());
    CHECK(resources_set_int("Drive8IdleMethod", 0) == 0, "idle method 0");
    CHECK(idle_bytes() == "60 60 60 60 4c ", "restored: %s", idle_bytes().c_str());
    CHECK(resources_set_int("Drive8IdleMethod", 3) < 0 && get_int("Drive8IdleMethod") == 0, "idle method 3");
    CHECK(resources_set_int("Drive8IdleMethod", 2) == 0 && idle_bytes() == "ea ea ea ea 00 ", "patched again");
    _exit(0);
}

TEST(DriveStart, RomCopiesSumCheckAndIdlePatches)
{
    EXPECT_EXIT(roms_and_patches(), ::testing::ExitedWithCode(0), "");
}

// ---- RAM expansions -------------------------------------------------------------------------

void ram_expansions(void)
{
    CHECK(start_drives({ { "DosName1541", own_rom() }, { "DosName1571", halves_rom() } }) == 0, "drive_init failed");
    drive_context_t *drv = drive_context[0];
    CHECK(resources_set_int("Drive8RAM8000", 1) == 0, "Drive8RAM8000");
    CHECK(drivecpu_bank_read(0, 0x8000, drv) == 0, "the block at $8000 is not cleared RAM");
    // Code in the block over the ROM: the drive runs it, not the ROM under it.
    const uint8_t code[] = { 0xe8, 0x4c, 0x00, 0x80 };  // INX; JMP $8000
    for (unsigned i = 0; i < sizeof code; i++) {
        drivecpu_bank_write(0, static_cast<uint16_t>(0x8000 + i), code[i], drv);
    }
    CHECK(drive_context[0]->drive->rom[0] == 0x78, "the store reached the ROM copy");
    run_unit8(100);  // the reset sequence and the ROM's set-up
    drv->cpu->regs.pc = 0x8000;
    drv->cpu->regs.x = 0;
    run_unit8(1000);
    CHECK((drv->cpu->regs.pc & 0xfffc) == 0x8000, "pc %04x", drv->cpu->regs.pc);
    CHECK(drv->cpu->regs.x > 100 && drv->cpu->regs.x < 250, "x %02x: the ROM ran instead", drv->cpu->regs.x);

    // Any change of a RAM setting builds the map again, which clears every enabled block; the
    // $2000 block takes the pages of the VIA mirrors.
    CHECK(resources_set_int("Drive8RAM2000", 1) == 0, "Drive8RAM2000");
    CHECK(drivecpu_bank_read(0, 0x8000, drv) == 0, "the $8000 block was not cleared");
    CHECK(drivecpu_bank_read(0, 0x3800, drv) == 0, "$3800 is not RAM: %02x", drivecpu_bank_read(0, 0x3800, drv));
    // Without it, $3800 is VIA1 again: its data direction register B written there reads at $1802.
    CHECK(resources_set_int("Drive8RAM2000", 0) == 0, "Drive8RAM2000 off");
    drivecpu_bank_write(0, 0x3802, 0x1a, drv);
    CHECK(drivecpu_bank_read(0, 0x1802, drv) == 0x1a, "$3800 without the block is not VIA1");

    // A 1571 keeps $4000-$47FF for its CIA; $4800 is byte $0800 of the block.
    CHECK(resources_set_int("Drive9Type", 1571) == 0 && resources_set_int("Drive9RAM4000", 1) == 0, "unit 9");
    drive_context_t *unit9 = drive_context[1];
    drivecpu_bank_write(0, 0x4800, 0x5a, unit9);
    drivecpu_bank_write(0, 0x4000, 0xa5, unit9);
    CHECK(unit9->drive->ram_expansion[1][0x0800] == 0x5a, "$4800 is not byte $0800 of the block");
    CHECK(unit9->drive->ram_expansion[1][0x0000] == 0, "$4000 reached the block");
    drivecpu_bank_write(0, 0x4002, 0x0f, unit9);  // the CIA's DDRA: port A reads ORA in its low half
    CHECK(drivecpu_bank_read(0, 0x4000, unit9) == 0xf5, "$4000 is not the CIA's: %02x", drivecpu_bank_read(0, 0x4000, unit9));
    _exit(0);
}

TEST(DriveStart, RamExpansionsAndTheFetchWindow)
{
    EXPECT_EXIT(ram_expansions(), ::testing::ExitedWithCode(0), "");
}

// A 1541 ROM shorter than 32 KB after a longer one: nothing of the first stays in front.
void short_rom_after_long(void)
{
    CHECK(start_drives({ { "DosName1541", write_rom("long.bin", std::vector<uint8_t>(0x8000, 0x55)) } }) == 0,
          "drive_init failed");
    uint8_t b = 0;
    CHECK(resources_set_string("DosName1541", write_rom("mid.bin", std::vector<uint8_t>(0x5000, 0x77)).c_str()) == 0,
          "20 KB ROM");
    CHECK(iecdrive_rom_read(DRIVE_TYPE_1541, 0x8000, &b) == 0 && b == 0x00, "$8000 holds %02x", b);
    CHECK(iecdrive_rom_read(DRIVE_TYPE_1541, 0xb000, &b) == 0 && b == 0x77, "$B000 holds %02x", b);
    CHECK(drive_context[0]->drive->rom[0x2fff] == 0x00 && drive_context[0]->drive->rom[0x3000] == 0x77,
          "the unit's copy");
    // A file that fails to load leaves the image that was there.
    CHECK(resources_set_string("DosName1541", write_rom("tiny.bin", std::vector<uint8_t>(100, 0x99)).c_str()) < 0,
          "100 bytes accepted");
    CHECK(iecdrive_rom_read(DRIVE_TYPE_1541, 0xb000, &b) == 0 && b == 0x77, "after a failed load $B000 holds %02x", b);
    _exit(0);
}

TEST(DriveStart, AShortRomAfterALongOneKeepsNothingOfIt)
{
    EXPECT_EXIT(short_rom_after_long(), ::testing::ExitedWithCode(0), "");
}

// ---- Expansions ---------------------------------------------------------------------------------

void expansions(void)
{
    CHECK(start_drives({ { "DosName1541", own_rom() }, { "DosName1571", halves_rom() } }) == 0, "drive_init failed");
    drive_context_t *drv = drive_context[0];
    CHECK(resources_set_int("Drive8ParallelCable", 3) < 0 && get_int("Drive8ParallelCable") == 0, "cable 3");
    // The Dolphin DOS PIA reaches a 1541's map at its next rebuild, over the $4000 block.
    CHECK(resources_set_int("Drive8ParallelCable", 2) == 0, "cable 2");
    CHECK(resources_set_int("Drive8RAM4000", 1) == 0, "Drive8RAM4000");
    drivecpu_bank_write(0, 0x4000, 0x11, drv);
    CHECK(drivecpu_bank_read(0, 0x4000, drv) == 0x11, "the block at $4000");
    drivecpu_bank_write(0, 0x5ffd, 0x04, drv);  // CRA: ORA at register 0
    drivecpu_bank_write(0, 0x5000, 0x5a, drv);
    drivecpu_bank_write(0, 0x5001, 0x00, drv);  // DDRA at register 0
    drivecpu_bank_write(0, 0x5004, 0xff, drv);
    CHECK(drivecpu_bank_read(0, 0x5008, drv) == 0xff, "DDRA through a mirror");
    drivecpu_bank_write(0, 0x5001, 0x04, drv);
    CHECK(drivecpu_bank_read(0, 0x5000, drv) == 0x5a, "ORA on output pins");
    CHECK(drivecpu_bank_read(0, 0x5001, drv) == 0x04, "CRA");
    drivepia_signal(drv, 0);
    CHECK(drivecpu_bank_read(0, 0x5001, drv) == 0x84, "the handshake's CA1 flag");
    drivecpu_bank_read(0, 0x5000, drv);
    CHECK(drivecpu_bank_read(0, 0x5001, drv) == 0x04, "a port read clears the flag");

    // Professional DOS on a 1571: the byte of the bank the last read chose.
    std::vector<uint8_t> rom(0x2000);
    for (size_t i = 0; i < rom.size(); i++) {
        rom[i] = static_cast<uint8_t>((i & 0xff) ^ (i >> 8));
    }
    auto at = [&rom](unsigned int a) { return rom[a & 0x1fff]; };
    CHECK(resources_set_string("DriveProfDOS1571Name", write_rom("profdos.bin", rom).c_str()) == 0, "Professional DOS");
    CHECK(resources_set_int("Drive8Type", 1571) == 0 && resources_set_int("Drive8ProfDOS", 1) == 0, "1571 with it");
    CHECK(drivecpu_bank_read(0, 0x6123, drv) == at(0x0123), "$6123");
    CHECK(drivecpu_bank_read(0, 0x7003, drv) == at(0x1003), "$7003");
    CHECK(drivecpu_bank_read(0, 0x7010, drv) == at(0x1030), "$7010");
    CHECK(drivecpu_bank_read(0, 0x7850, drv) == at(0x1805), "$7850");
    CHECK(drivecpu_bank_read(0, 0x7000, drv) == at(0x1050), "$7000 after $7850");
    // A file of the wrong size is refused and the ROM stays.
    CHECK(resources_set_string("DriveProfDOS1571Name", write_rom("short.bin", std::vector<uint8_t>(5000, 0xee)).c_str())
              < 0,
          "5000 bytes accepted");
    CHECK(drivecpu_bank_read(0, 0x6123, drv) == at(0x0123), "the ROM changed");
    _exit(0);
}

TEST(DriveStart, ParallelCablePiaAndProfessionalDos)
{
    EXPECT_EXIT(expansions(), ::testing::ExitedWithCode(0), "");
}

// ---- Capability checks ------------------------------------------------------------------------

TEST(DriveTypes, CapabilityChecks)
{
    const unsigned int types[] = { 1541, 1542, 1551, 1570, 1571, 1573, 1581, 2031, 2040, 3040, 4040, 1001, 8050, 8250 };
    const struct {
        const char *check;
        int (*fn)(unsigned int);
        std::vector<unsigned int> yes;
    } checks[] = {
        { "fdc", drive_check_fdc, { 1001, 2040, 3040, 4040, 8050, 8250 } },
        { "dual", drive_check_dual, { 2040, 3040, 4040, 8050, 8250 } },
        { "expansion2000", drive_check_expansion2000, { 1541, 1542 } },
        { "expansion4000", drive_check_expansion4000, { 1541, 1542, 1570, 1571, 1573 } },
        { "expansion6000", drive_check_expansion6000, { 1541, 1542, 1570, 1571, 1573 } },
        { "expansion8000", drive_check_expansion8000, { 1541, 1542 } },
        { "expansiona000", drive_check_expansiona000, { 1541, 1542 } },
        { "parallel_cable", drive_check_parallel_cable, { 1541, 1542, 1570, 1571, 1573 } },
        { "extend_policy", drive_check_extend_policy, { 1541, 1542, 1551, 1570, 1571, 1573, 2031 } },
        { "idle_method", drive_check_idle_method, { 1541, 1542, 1551 } },
    };
    for (const auto &c : checks) {
        for (unsigned int t : types) {
            const bool yes = std::find(c.yes.begin(), c.yes.end(), t) != c.yes.end();
            EXPECT_EQ(c.fn(t), yes ? 1 : 0) << c.check << " " << t;
        }
    }
    const struct {
        unsigned int type;
        int bus;
        int result;
    } buses[] = {
        { 0, 0, 1 }, { 1541, DRIVE_BUS_IEC, 1 }, { 1541, DRIVE_BUS_IEEE488, 0 }, { 1581, DRIVE_BUS_IEC, 1 },
        { 2031, DRIVE_BUS_IEC, 0 }, { 8050, DRIVE_BUS_IEEE488, 1 }, { 1551, DRIVE_BUS_TCBM, 1 },
        { 1551, DRIVE_BUS_IEC, 0 }, { 1234, DRIVE_BUS_IEC | DRIVE_BUS_IEEE488 | DRIVE_BUS_TCBM, 0 },
    };
    for (const auto &b : buses) {
        EXPECT_EQ(drive_check_bus(b.type, 0, b.bus), b.result) << b.type << " bus " << b.bus;
    }
    EXPECT_STREQ(drive_type_name(1542), "1541-II");
    EXPECT_STREQ(drive_type_name(1573), "1571CR");
    EXPECT_EQ(drive_type_name(1234), nullptr);
    EXPECT_STREQ(drivecpu_jam_type_text(1542), "1541-II");
    EXPECT_STREQ(drivecpu_jam_type_text(1541), "  1541");
    EXPECT_STREQ(drivecpu_jam_type_text(0), "  Drive");
}

}  // namespace
