// The true drives in machine snapshots, in the running machine: a 1541 with our DOS ROM
// (tests/roms/dos1541.a) and a D64, saved in the middle of a LOAD, and a 1581 with a D81,
// saved while a drive program of ours moves a sector out of the WD1770. After the restore a
// second snapshot equals the first module for module, and the load or the transfer runs to
// its end. Drive modules with corrupted fields are refused with a message and leave the
// drives as they were, and a file cut inside a module names it. Each start runs in a child
// (the machine starts once per process).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "drive/drivesnapshot.h"
#include "drive/drivesync.h"
#include "drive/wd1770.h"
#include "framework/snapshot.h"
#include "machine/machine.h"
#include "machine/maincpu.h"
#include "machine/mem.h"
#include "media/attach.h"
#include "media/diskimage/diskimage.h"
#include "system/sys.h"
#include "support/childcheck.h"
#include "support/logcapture.h"
#include "support/machine_harness.h"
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

uint32_t le32(const std::vector<uint8_t> &b, size_t at)
{
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

void put16(std::vector<uint8_t> &b, size_t at, uint16_t v)
{
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

void put32(std::vector<uint8_t> &b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++) {
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

// The modules of a snapshot file: name -> offset of the module's data and its bytes.
struct module_t {
    size_t data;
    std::vector<uint8_t> bytes;
};
std::map<std::string, module_t> modules_of(const std::vector<uint8_t> &file)
{
    std::map<std::string, module_t> modules;
    size_t at = SNAPSHOT_HEADER_SIZE;
    while (at + SNAPSHOT_MODULE_HEADER_SIZE <= file.size()) {
        const std::string name(reinterpret_cast<const char *>(&file[at]), strnlen(reinterpret_cast<const char *>(&file[at]), 16));
        const uint32_t size = le32(file, at + 18);
        CHECK(size >= SNAPSHOT_MODULE_HEADER_SIZE && at + size <= file.size(), "module %s: size %u", name.c_str(), size);
        const size_t data = at + SNAPSHOT_MODULE_HEADER_SIZE;
        modules[name] = { data, std::vector<uint8_t>(file.begin() + static_cast<long>(data), file.begin() + static_cast<long>(at + size)) };
        at += size;
    }
    return modules;
}

// The names of the modules that differ between two snapshot files (or are in one only).
std::string differing_modules(const fs::path &a, const fs::path &b)
{
    const auto ma = modules_of(file_bytes(a)), mb = modules_of(file_bytes(b));
    std::string names;
    for (const auto &[name, m] : ma) {
        const auto other = mb.find(name);
        if (other == mb.end() || other->second.bytes != m.bytes) {
            names += " " + name;
        }
    }
    for (const auto &[name, m] : mb) {
        if (ma.find(name) == ma.end()) {
            names += " +" + name;
        }
    }
    return names;
}

// The drive group alone, as the machine writes it, in a file of its own.
int write_drives(const fs::path &p, int save_disks)
{
    snapshot_t *s = snapshot_create(p.c_str(), 1, 0, "C64DTV");
    if (s == nullptr) {
        return -1;
    }
    drivecpu_execute_all(maincpu_clk);
    const int rc = drive_snapshot_write_module(s, save_disks, 1);
    snapshot_close(s);
    return rc;
}

int read_drives(const fs::path &p)
{
    uint8_t major, minor;
    snapshot_t *s = snapshot_open(p.c_str(), &major, &minor, "C64DTV");
    if (s == nullptr) {
        return -1;
    }
    const int rc = drive_snapshot_read_module(s);
    snapshot_close(s);
    return rc;
}

// ---- The 1541 with a D64 --------------------------------------------------------------------

unsigned int sectors_of(unsigned int track) { return track <= 17 ? 21 : track <= 24 ? 19 : track <= 30 ? 18 : 17; }

size_t offset_of(unsigned int track, unsigned int sector)
{
    size_t blocks = 0;
    for (unsigned int t = 1; t < track; t++) {
        blocks += sectors_of(t);
    }
    return (blocks + sector) * 256;
}

// A D64 with one program "BIG" on tracks 1-3 (sector after sector), the directory in 18/1.
std::vector<uint8_t> big_d64(const std::vector<uint8_t> &data)
{
    std::vector<uint8_t> image(174848, 0);
    std::vector<std::pair<unsigned int, unsigned int>> chain;
    const size_t blocks = (data.size() + 253) / 254;
    for (unsigned int t = 1; chain.size() < blocks; t++) {
        for (unsigned int s = 0; s < sectors_of(t) && chain.size() < blocks; s++) {
            chain.push_back({ t, s });
        }
    }
    for (size_t b = 0; b < blocks; b++) {
        const size_t at = offset_of(chain[b].first, chain[b].second);
        const size_t n = std::min<size_t>(254, data.size() - b * 254);
        if (b + 1 < blocks) {
            image[at] = static_cast<uint8_t>(chain[b + 1].first);
            image[at + 1] = static_cast<uint8_t>(chain[b + 1].second);
        } else {
            image[at + 1] = static_cast<uint8_t>(n + 1);
        }
        std::memcpy(&image[at + 2], &data[b * 254], n);
    }
    const size_t dir = offset_of(18, 1), bam = offset_of(18, 0);
    image[dir + 1] = 0xff;
    image[dir + 2] = 0x82;
    image[dir + 3] = 1;
    image[dir + 4] = 0;
    std::memset(&image[dir + 5], 0xa0, 16);
    std::memcpy(&image[dir + 5], "BIG", 3);
    image[dir + 30] = static_cast<uint8_t>(blocks);
    image[bam] = 18;
    image[bam + 1] = 1;
    image[bam + 2] = 0x41;
    std::memset(&image[bam + 0x90], 0xa0, 27);
    std::memcpy(&image[bam + 0x90], "SNAP", 4);
    image[bam + 0xa2] = 'S';
    image[bam + 0xa3] = 'N';
    return image;
}

std::vector<uint8_t> big_program(void)
{
    std::vector<uint8_t> p = { 0x01, 0x08 };
    for (size_t i = 2; i < 40 * 254; i++) {
        p.push_back(static_cast<uint8_t>(i * 7 + i / 256));
    }
    return p;
}

bool loaded(const std::vector<uint8_t> &file)
{
    return std::memcmp(&mem_ram[0x0801], file.data() + 2, file.size() - 2) == 0;
}

// The test KERNAL's results: commands run and the last error.
constexpr uint16_t RESULT_DONE = 0x0300, RESULT_ERROR = 0x0304;

// Unit 8 a true drive of the type with our DOS ROM (found along the system-file path under
// its usual name) and the D64 with "BIG". A 1571 maps 32 KB of ROM from $8000: our DOS is
// its upper half, and runs as in a 1541 (it never touches the 1571's own port bits).
[[noreturn]] void start_with_our_dos(const std::function<void(void)> &body, unsigned int type)
{
    const fs::path dir = process_temp_dir("drivesnap1541");
    const fs::path sys = dir / "sys";
    fs::create_directories(sys);
    std::vector<std::string> drive_args;
    if (type == DRIVE_TYPE_1571) {
        std::vector<uint8_t> rom(0x4000, 0xea);
        const std::vector<uint8_t> dos = file_bytes(built_rom("dos1541"));
        rom.insert(rom.end(), dos.begin(), dos.end());
        write_bytes(sys / "dos1571", rom);
        drive_args = { "-drive8type", "1571" };
    } else {
        fs::copy_file(built_rom("dos1541"), sys / "dos1541", fs::copy_options::overwrite_existing);
    }
    const fs::path image = dir / "disk.d64";
    write_bytes(image, big_d64(big_program()));
    harness_home(dir);
    std::vector<std::string> options = { "+sound", "-directory", sys.string(), "-truedrive", "-8", image.string() };
    options.insert(options.end(), drive_args.begin(), drive_args.end());
    harness_child(harness_args({ .roms = filler_roms(dir, "serial_kernal"), .extra = options }), body);
}

[[noreturn]] void start_1541(const std::function<void(void)> &body) { start_with_our_dos(body, DRIVE_TYPE_1541); }
[[noreturn]] void start_1571(const std::function<void(void)> &body) { start_with_our_dos(body, DRIVE_TYPE_1571); }

// LOAD"BIG",8 until the drive sends the file, a little further, then the snapshot.
fs::path snapshot_mid_load(uint8_t *done_before)
{
    run_frame_ends(50);
    CHECK(drive_context[0]->drive->enabled, "unit 8 is no true drive");
    CHECK(drive_context[0]->drive->side == 0 && drive_context[0]->drive->clock_multiplier == 1,
          "the drive is on side %d at %d MHz", drive_context[0]->drive->side, drive_context[0]->drive->clock_multiplier);
    *done_before = mem_ram[RESULT_DONE];
    CHECK(type_text("LOAD\"BIG\",8\r"), "keyboard");
    const uint8_t *ram = drive_context[0]->cpud->ram;
    int frames = 0;
    while (ram[0x1b] != 2 && frames < 1500) {  // the file being sent
        run_frame_ends(1);
        frames++;
    }
    CHECK(ram[0x1b] == 2, "the load did not start");
    run_frame_ends(10);
    CHECK(mem_ram[RESULT_DONE] == *done_before, "the load ended too soon");
    const fs::path first = process_temp_dir("drivesnap1541") / "first.ksf";
    CHECK(machine_write_snapshot(first.c_str(), 0, 1, 0) == 0, "snapshot write");
    return first;
}

void run_to_load_end(uint8_t done_before)
{
    for (int f = 0; f < 3000 && mem_ram[RESULT_DONE] == done_before; f += 10) {
        run_frame_ends(10);
    }
    CHECK(mem_ram[RESULT_DONE] != done_before, "the load did not end");
    CHECK(mem_ram[RESULT_ERROR] == 0, "load error %d", mem_ram[RESULT_ERROR]);
    CHECK(loaded(big_program()), "the program is not whole");
}

// Restores the snapshot: the drive comes back on the half-track, side and clock it was
// saved with, and the drive modules written again equal the first ones.
void check_restored(const fs::path &first, int half_track, int side, int multiplier)
{
    const drive_t *drive = drive_context[0]->drive;
    CHECK(machine_read_snapshot(first.c_str(), 0) == 0, "snapshot read");
    CHECK(drive->half_track == half_track && drive->side == side && drive->clock_multiplier == multiplier,
          "saved on half-track %d, side %d at %d MHz, restored on half-track %d, side %d at %d MHz", half_track, side,
          multiplier, drive->half_track, drive->side, drive->clock_multiplier);
    const fs::path second = first.parent_path() / "second.ksf";
    CHECK(machine_write_snapshot(second.c_str(), 0, 1, 0) == 0, "second snapshot");
    const std::string diff = differing_modules(first, second);
    CHECK(diff.empty(), "modules differ after the restore:%s", diff.c_str());
}

// Saved in the middle of the load, restored after the load ended: the drive is as it was,
// and the load runs to its end once more.
void round_trip_mid_load(void)
{
    uint8_t done_before = 0;
    const fs::path first = snapshot_mid_load(&done_before);
    const drive_t *drive = drive_context[0]->drive;
    const int half_track = drive->half_track, side = drive->side, multiplier = drive->clock_multiplier;
    const auto modules = modules_of(file_bytes(first));
    for (const char *name : { "DRIVE", "DRIVECPU0", "GCRIMAGE0", "NOIMAGE1" }) {
        CHECK(modules.count(name) == 1, "no %s module", name);
    }
    CHECK(modules.count("IMAGE0") == 0 && modules.count("DRIVEROM0") == 0, "disk or ROM twice");
    run_to_load_end(done_before);

    check_restored(first, half_track, side, multiplier);
    CHECK(mem_ram[RESULT_DONE] == done_before && !loaded(big_program()), "the restore left the load done");
    CHECK(drive->gcr_image_loaded == 1 && drive->image == nullptr, "the restored disk is not in GCR only");
    run_to_load_end(done_before);
}

// A 1571 put on its second side at 2 MHz through VIA1 port A (its bits outputs), saved
// there and restored after it went back: it is on the second side at 2 MHz again.
void second_side_round_trip(void)
{
    run_frame_ends(50);
    drive_context_t *drv = drive_context[0];
    const drive_t *drive = drv->drive;
    auto port_a = [drv](uint16_t reg, uint8_t value) {
        drivecpu_execute_all(maincpu_clk);
        drivecpu_bank_write(0, static_cast<uint16_t>(0x1800 + reg), value, drv);
        run_frame_ends(2);
    };
    const int first_side = drive->half_track;
    CHECK(first_side <= 70, "the drive starts on half-track %d", first_side);
    port_a(3, 0x24);  // DDRA: the side and the 2 MHz select out, both 0
    port_a(1, 0x24);  // side 2, 2 MHz
    CHECK(drive->side == 1 && drive->clock_multiplier == 2 && drive->half_track == first_side + 70,
          "the port put the drive on half-track %d, side %d at %d MHz", drive->half_track, drive->side,
          drive->clock_multiplier);
    const fs::path dir = process_temp_dir("drivesnap1541");
    const fs::path first = dir / "side2.ksf", went_on = dir / "went_on.ksf", goes_on = dir / "goes_on.ksf";
    CHECK(machine_write_snapshot(first.c_str(), 0, 1, 0) == 0, "snapshot write");
    // The disk turns under our DOS's idle loop, which does not look at it: a read of VIA2
    // port B brings it up to date.
    auto turned_on = [drv](const fs::path &p) {
        run_frame_ends(20);
        drivecpu_execute_all(maincpu_clk);
        drivecpu_bank_read(0, 0x1c00, drv);
        return write_drives(p, 1) == 0;
    };
    CHECK(turned_on(went_on), "the drives 20 frames on");
    port_a(1, 0x00);
    CHECK(drive->side == 0 && drive->clock_multiplier == 1 && drive->half_track == first_side, "back on the first side");
    check_restored(first, first_side + 70, 1, 2);
    // And from there the drive goes on as it did the first time, its disk turning at the
    // speed of 2 MHz.
    CHECK(turned_on(goes_on), "the drives 20 frames after the restore");
    const std::string diff = differing_modules(went_on, goes_on);
    CHECK(diff.empty(), "the restored drive went on otherwise:%s", diff.c_str());
}

// A corrupted copy of the snapshot: the module's field at the offset set to the value.
struct corruption_t {
    const char *what;
    const char *module;
    size_t offset;
    unsigned int width;  // 2 or 4
    uint32_t value;
};

// Offsets in "DRIVE": unit 8's record from 4, unit 9's from 50; in "GCRIMAGE0" the track
// lengths behind the data and the zones.
constexpr size_t UNIT8 = 4, UNIT9 = 50, HALF_TRACK = 14, HEAD_OFFSET = 24, TABLE = 38, TYPE = 42;
constexpr size_t LENGTHS = 2 * 70 * 7928;
constexpr size_t HEAD_ROW = SIZE_MAX;  // the length of the track under the head

const corruption_t corruptions[] = {
    { "half-track 0", "DRIVE", UNIT8 + HALF_TRACK, 2, 0 },
    { "half-track past the 1541's last", "DRIVE", UNIT8 + HALF_TRACK, 2, 85 },
    { "half-track far off", "DRIVE", UNIT8 + HALF_TRACK, 2, 0xffff },
    { "head offset past any track", "DRIVE", UNIT8 + HEAD_OFFSET, 4, 7928 },
    { "head offset huge", "DRIVE", UNIT8 + HEAD_OFFSET, 4, 0x80000000u },
    { "rotation table not a zone", "DRIVE", UNIT8 + TABLE, 4, 4 * 4096 },
    { "unknown type", "DRIVE", UNIT8 + TYPE, 4, 1234 },
    { "unit 9 a 4040", "DRIVE", UNIT9 + TYPE, 4, 4040 },
    { "zero track length", "GCRIMAGE0", LENGTHS + 4 * 17, 4, 0 },
    { "oversized track length", "GCRIMAGE0", LENGTHS + 4 * 0, 4, 7929 },
    { "track shorter than the head's offset", "GCRIMAGE0", HEAD_ROW, 4, 16 },
};

void corrupted_snapshots(void)
{
    uint8_t done_before = 0;
    snapshot_mid_load(&done_before);
    const fs::path dir = process_temp_dir("drivesnap1541");
    const fs::path good = dir / "drives.ksf", before = dir / "before.ksf", after = dir / "after.ksf";
    CHECK(write_drives(good, 1) == 0, "drive snapshot");
    const std::vector<uint8_t> bytes = file_bytes(good);
    const auto modules = modules_of(bytes);
    CHECK(le32(modules.at("DRIVE").bytes, UNIT8 + HEAD_OFFSET) > 16, "the head is at the track's start");
    const size_t head_row = static_cast<size_t>(drive_context[0]->drive->half_track / 2 - 1);
    sys_set_debug_hook(log_capture);

    for (const corruption_t &c : corruptions) {
        std::vector<uint8_t> bad = bytes;
        const size_t at = modules.at(c.module).data + (c.offset == HEAD_ROW ? LENGTHS + 4 * head_row : c.offset);
        if (c.width == 2) {
            put16(bad, at, static_cast<uint16_t>(c.value));
        } else {
            put32(bad, at, c.value);
        }
        const fs::path p = dir / "bad.ksf";
        write_bytes(p, bad);
        CHECK(write_drives(before, 1) == 0, "%s: state before", c.what);
        const std::vector<uint8_t> ram_before(drive_context[0]->cpud->ram, drive_context[0]->cpud->ram + 0x800);
        log_lines.clear();
        CHECK(read_drives(p) == -1, "%s: taken", c.what);
        CHECK(logged("DriveSnapshot"), "%s: refused without a message", c.what);
        CHECK(write_drives(after, 1) == 0, "%s: state after", c.what);
        const std::string diff = differing_modules(before, after);
        CHECK(diff.empty(), "%s: changed%s", c.what, diff.c_str());
        CHECK(std::memcmp(ram_before.data(), drive_context[0]->cpud->ram, 0x800) == 0, "%s: RAM changed", c.what);
    }
    // A chip module missing shows only once the group is being applied: the drives go back
    // to the state they had.
    {
        std::vector<uint8_t> bad = bytes;
        bad[modules.at("VIA2D0").data - SNAPSHOT_MODULE_HEADER_SIZE + 4] = 'X';  // "VIA2X0"
        const fs::path p = dir / "bad.ksf";
        write_bytes(p, bad);
        CHECK(write_drives(before, 1) == 0, "chip: state before");
        log_lines.clear();
        CHECK(read_drives(p) == -1, "a snapshot without VIA2D0 taken");
        CHECK(logged("a chip module of the drive was refused"), "chip: refused without a message");
        CHECK(write_drives(after, 1) == 0, "chip: state after");
        const std::string diff = differing_modules(before, after);
        CHECK(diff.empty(), "chip: changed%s", diff.c_str());
    }
    // The good file is taken, and the load goes on from it.
    CHECK(read_drives(good) == 0, "the good drive snapshot is refused");
    run_to_load_end(done_before);
}

// ---- The 1581 with a D81 ---------------------------------------------------------------------

uint8_t stamp(unsigned int t, unsigned int s, unsigned int i) { return static_cast<uint8_t>(t * 5 + s * 11 + i); }

// A 32 KB DOS ROM that only waits: its reset vector points at a jump to itself.
std::vector<uint8_t> waiting_rom()
{
    std::vector<uint8_t> rom(0x8000, 0xea);
    rom[0] = 0x4c;
    rom[1] = 0x00;
    rom[2] = 0x80;
    rom[0x7ffc] = 0x00;
    rom[0x7ffd] = 0x80;
    return rom;
}

std::vector<uint8_t> stamped_d81(void)
{
    std::vector<uint8_t> image;
    for (unsigned int t = 1; t <= 80; t++) {
        for (unsigned int s = 0; s < 40; s++) {
            for (unsigned int i = 0; i < 256; i++) {
                image.push_back(stamp(t, s, i));
            }
        }
    }
    const size_t header = (39 * 40) * 256;  // 40/0
    image[header] = 40;
    image[header + 1] = 3;
    image[header + 2] = 'D';
    return image;
}

[[noreturn]] void start_1581(const std::function<void(void)> &body)
{
    const fs::path dir = process_temp_dir("drivesnap1581");
    const fs::path image = dir / "disk.d81", dos = dir / "dos1581.bin";
    write_bytes(image, stamped_d81());
    write_bytes(dos, waiting_rom());
    harness_home(dir);
    setenv("TMPDIR", dir.c_str(), 1);
    harness_child(harness_args({ .roms = filler_roms(dir, "serial_kernal"),
                                 .extra = { "+sound", "-dos1581", dos.string(), "-truedrive", "-drive8type", "1581",
                                            "-8", image.string() } }),
                  body);
}

uint8_t peek(uint16_t address) { return drivecpu_bank_read(0, address, drive_context[0]); }
void poke(uint16_t address, uint8_t value) { drivecpu_bank_write(0, address, value, drive_context[0]); }

// Runs the machine in small steps until the drive program has moved more than `bytes` of
// the sector (from its pointer at $FB/$FC), or has ended; true while moving.
bool run_until_moved(unsigned int bytes)
{
    for (int i = 0; i < 20000; i++) {
        maincpu_test_run(200, UINT32_MAX);
        drivecpu_execute_all(maincpu_clk);
        const unsigned int at = peek(0xfb) | (peek(0xfc) << 8);
        if (at >= 0x0800 + bytes) {
            return at < 0x0a00;
        }
    }
    return false;
}

bool program_ended(void)
{
    for (int i = 0; i < 200; i++) {
        run_frame_ends(1);
        const uint16_t pc = static_cast<uint16_t>(drive_context[0]->cpu->regs.pc);
        if (pc >= 0x0500 && peek(pc) == 0x4c && peek(pc + 1) == (pc & 0xff) && peek(pc + 2) == pc >> 8) {
            return true;
        }
    }
    return false;
}

void check_sector_read(const char *when)
{
    CHECK(program_ended(), "%s: the drive program did not end", when);
    CHECK((peek(0x07f4) & WD1770_ST_RECORD_NOT_FOUND) == 0, "%s: record not found", when);
    for (unsigned int i = 0; i < 512; i++) {
        CHECK(peek(static_cast<uint16_t>(0x0800 + i)) == stamp(10, 38 + i / 256, i % 256), "%s: byte %u of the sector is %02x",
              when, i, peek(static_cast<uint16_t>(0x0800 + i)));
    }
}

void round_trip_1581(void)
{
    run_frame_ends(150);  // the reset, and the disk settled
    CHECK(drive_context[0]->drive->enabled && drive_context[0]->drive->type == DRIVE_TYPE_1581, "no 1581");
    std::vector<uint8_t> program = file_bytes(built_rom("drive1581_sectors"));
    CHECK(!program.empty(), "no drive program");
    for (size_t i = 0; i < program.size(); i++) {
        poke(static_cast<uint16_t>(0x0500 + i), program[i]);
    }
    poke(0x07f0, 1);     // side 1
    poke(0x07f1, 9);     // track register
    poke(0x07f2, 10);    // sector register
    poke(0x07f3, 0x88);  // read sector, no spin-up
    for (uint16_t a = 0x0800; a < 0x0a00; a++) {
        poke(a, 0);
    }
    drive_context[0]->cpu->regs.pc = 0x0500;
    CHECK(run_until_moved(100), "the transfer did not get under way");
    CHECK(wd1770_get(0)->count > 0, "the controller is not in a transfer");

    const fs::path dir = process_temp_dir("drivesnap1581");
    const fs::path first = dir / "first.ksf", second = dir / "second.ksf";
    CHECK(machine_write_snapshot(first.c_str(), 1, 1, 0) == 0, "snapshot write");
    const auto modules = modules_of(file_bytes(first));
    CHECK(modules.count("IMAGE0") == 1 && modules.at("IMAGE0").bytes.size() == 2 + 819200, "IMAGE0 is not the D81");
    CHECK(modules.count("GCRIMAGE0") == 0 && modules.count("DRIVEROM0") == 1, "GCRIMAGE0 or no DRIVEROM0");
    check_sector_read("without the restore");

    // A disk image of a type the reader does not take is refused.
    std::vector<uint8_t> bad = file_bytes(first);
    put16(bad, modules.at("IMAGE0").data, DISK_IMAGE_TYPE_D64);
    write_bytes(dir / "bad.ksf", bad);
    sys_set_debug_hook(log_capture);
    log_lines.clear();
    CHECK(read_drives(dir / "bad.ksf") == -1 && logged("Snapshot of disk image unknown (type 1541)"),
          "an IMAGE0 of a D64 taken");

    // A controller module whose transfer runs past its buffer is refused while the group is
    // applied, and the drives go back to what they were.
    bad = file_bytes(first);
    put32(bad, modules.at("WD1770D0").data + 23, 6800);  // the transfer's count
    write_bytes(dir / "bad.ksf", bad);
    const fs::path before = dir / "before.ksf", after = dir / "after.ksf";
    CHECK(write_drives(before, 1) == 0 && read_drives(dir / "bad.ksf") == -1, "a damaged WD1770D0 taken");
    CHECK(logged("the controller's snapshot module is damaged"), "WD1770D0: refused without a message");
    CHECK(write_drives(after, 1) == 0, "state after");
    const std::string changed = differing_modules(before, after);
    CHECK(changed.empty(), "a refused WD1770D0 changed%s", changed.c_str());

    CHECK(machine_read_snapshot(first.c_str(), 0) == 0, "snapshot read");
    const char *name = file_system_get_disk_name(8);
    CHECK(name != nullptr, "no image after the restore");
    const fs::path temp = name;
    CHECK(temp.parent_path() == dir && fs::file_size(temp) == 819200, "the image is not a temporary D81: %s", name);
    CHECK(machine_write_snapshot(second.c_str(), 1, 1, 0) == 0, "second snapshot");
    const std::string diff = differing_modules(first, second);
    CHECK(diff.empty(), "modules differ after the restore:%s", diff.c_str());
    check_sector_read("after the restore");
    file_system_detach_disk(8);
    CHECK(!fs::exists(temp), "the temporary image outlived its detach");
}

// A machine snapshot cut short inside a module is refused before anything is read, and the
// message names that module, not a later one that the cut left out.
void cut_snapshots(void)
{
    uint8_t done_before = 0;
    const fs::path first = snapshot_mid_load(&done_before);
    const fs::path dir = process_temp_dir("drivesnap1541");
    const fs::path before = dir / "before.ksf", after = dir / "after.ksf", cut = dir / "cut.ksf";
    const std::vector<uint8_t> bytes = file_bytes(first);
    const auto modules = modules_of(bytes);
    sys_set_debug_hook(log_capture);
    for (const char *name : { "DRIVE", "DRIVECPU0", "GCRIMAGE0", "C64MEM" }) {
        CHECK(modules.count(name) == 1, "no %s module", name);
        const size_t end = modules.at(name).data + 10;
        write_bytes(cut, std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(end)));
        CHECK(write_drives(before, 1) == 0, "%s: state before", name);
        log_lines.clear();
        CHECK(machine_read_snapshot(cut.c_str(), 0) == -1, "cut in %s: taken", name);
        const std::string message = std::string("Snapshot module `") + name + "' is short: the file ends inside it.";
        CHECK(logged(message), "cut in %s: no '%s'", name, message.c_str());
        CHECK(!logged("missing"), "cut in %s: a module after it named missing", name);
        CHECK(write_drives(after, 1) == 0, "%s: state after", name);
        const std::string diff = differing_modules(before, after);
        CHECK(diff.empty(), "cut in %s: the drives changed%s", name, diff.c_str());
    }
}

} // namespace

TEST(DriveSnapshot, A1541MidLoadRestoresBitForBitAndTheLoadCompletes)
{
    EXPECT_EXIT(start_1541(round_trip_mid_load), ::testing::ExitedWithCode(0), "");
}

// Under our DOS the port bits of the side and the 2 MHz clock are inputs, which read 1: the
// drive stays on the first side at 1 MHz all the same, and so it must come back; put on the
// second side at 2 MHz by the port, it comes back there.
TEST(DriveSnapshot, A1571RestoresOnItsSideAndClockBitForBit)
{
    for (auto body : { round_trip_mid_load, second_side_round_trip }) {
        EXPECT_EXIT(start_1571(body), ::testing::ExitedWithCode(0), "");
    }
}

TEST(DriveSnapshot, CorruptedDriveModulesAreRefusedAndChangeNothing)
{
    EXPECT_EXIT(start_1541(corrupted_snapshots), ::testing::ExitedWithCode(0), "");
}

TEST(DriveSnapshot, A1581MidTransferRestoresItsD81AndTheTransferCompletes)
{
    EXPECT_EXIT(start_1581(round_trip_1581), ::testing::ExitedWithCode(0), "");
}

TEST(DriveSnapshot, ASnapshotCutInsideAModuleIsRefusedNamingIt)
{
    EXPECT_EXIT(start_1541(cut_snapshots), ::testing::ExitedWithCode(0), "");
}
