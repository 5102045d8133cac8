// Our own DOS ROM (tests/roms/dos1541.a) in a true 1541 of the running machine, end to end:
// the KERNAL's LOAD of the directory and of programs from a D64 made here goes over the IEC
// lines to VIA1, and the drive reads the sectors off the turning GCR track through VIA2.
// With the free replacement ROMs (their serial routines are their own) and with our test
// KERNAL (its serial routines on the lines: with a true drive the traps step aside), the
// virtual devices left at their factory setting. Each start runs in a child (the machine
// starts once per process).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "drive/iec/iecbus.h"
#include "drive/iec/via1d1541.h"
#include "machine/mem.h"
#include "machine/maincpu.h"
#include "support/childcheck.h"
#include "support/machine_harness.h"
#include "support/tempdir.h"
#include "support/testdata.h"

namespace fs = std::filesystem;

namespace {

// ---- A D64 of our own ---------------------------------------------------------------------

unsigned int sectors_of(unsigned int track) { return track <= 17 ? 21 : track <= 24 ? 19 : track <= 30 ? 18 : 17; }

size_t offset_of(unsigned int track, unsigned int sector)
{
    size_t blocks = 0;
    for (unsigned int t = 1; t < track; t++) {
        blocks += sectors_of(t);
    }
    return (blocks + sector) * 256;
}

struct d64_file {
    std::string name;
    std::vector<uint8_t> bytes;
    unsigned int first_track = 0;  // 0: after the file before
    int bad_block = -1;            // this block's sector gets error 23 (a data checksum error)
};

constexpr size_t D64_SIZE = 174848, D71_SIZE = 2 * D64_SIZE;

// The files' blocks from track 1 outwards with the interleave 10 of the real DOS, the
// directory on track 18 with every entry in its first sector, the BAM counting what is used.
std::vector<uint8_t> make_d64(const std::string &disk_name, const std::vector<d64_file> &files)
{
    std::vector<uint8_t> image(174848, 0);
    std::set<std::pair<unsigned int, unsigned int>> used = { { 18, 0 }, { 18, 1 } };
    const size_t dir = offset_of(18, 1);
    image[dir + 1] = 0xff;
    unsigned int track = 1, sector = 0;
    for (size_t f = 0; f < files.size(); f++) {
        const std::vector<uint8_t> &data = files[f].bytes;
        if (files[f].first_track != 0) {
            track = files[f].first_track;
            sector = 0;
        }
        const size_t blocks = (data.size() + 253) / 254;
        std::vector<std::pair<unsigned int, unsigned int>> chain;
        while (chain.size() < blocks) {
            while (used.size() >= 2 && [&] {
                for (unsigned int s = 0; s < sectors_of(track); s++) {
                    if (!used.count({ track, s })) {
                        return false;
                    }
                }
                return true;
            }()) {
                track = track == 17 ? 19 : track + 1;
                sector = 0;
            }
            while (used.count({ track, sector })) {
                sector = (sector + 1) % sectors_of(track);
            }
            chain.push_back({ track, sector });
            used.insert({ track, sector });
            sector = (sector + 10) % sectors_of(track);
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
        if (files[f].bad_block >= 0) {
            // The error information after the 683 sectors: 1 for a good one, 5 for error 23.
            image.resize(174848 + 683, 1);
            const auto [t, s] = chain[static_cast<size_t>(files[f].bad_block)];
            image[174848 + offset_of(t, s) / 256] = 5;
        }
        const size_t e = dir + f * 32;
        image[e + 2] = 0x82;
        image[e + 3] = static_cast<uint8_t>(chain[0].first);
        image[e + 4] = static_cast<uint8_t>(chain[0].second);
        std::memset(&image[e + 5], 0xa0, 16);
        std::memcpy(&image[e + 5], files[f].name.data(), files[f].name.size());
        image[e + 30] = static_cast<uint8_t>(blocks & 0xff);
        image[e + 31] = static_cast<uint8_t>(blocks >> 8);
    }
    const size_t bam = offset_of(18, 0);
    image[bam] = 18;
    image[bam + 1] = 1;
    image[bam + 2] = 0x41;
    for (unsigned int t = 1; t <= 35; t++) {
        uint32_t bits = 0;
        unsigned int free_count = 0;
        for (unsigned int s = 0; s < sectors_of(t); s++) {
            if (!used.count({ t, s })) {
                bits |= 1u << s;
                free_count++;
            }
        }
        image[bam + 4 * t] = static_cast<uint8_t>(free_count);
        image[bam + 4 * t + 1] = static_cast<uint8_t>(bits);
        image[bam + 4 * t + 2] = static_cast<uint8_t>(bits >> 8);
        image[bam + 4 * t + 3] = static_cast<uint8_t>(bits >> 16);
    }
    std::memset(&image[bam + 0x90], 0xa0, 27);
    std::memcpy(&image[bam + 0x90], disk_name.data(), disk_name.size());
    image[bam + 0xa2] = 'A';
    image[bam + 0xa3] = 'B';
    image[bam + 0xa5] = '2';
    image[bam + 0xa6] = 'A';
    return image;
}

// A program of `size` bytes loaded at $0801 whose bytes tell their place.
std::vector<uint8_t> program(size_t size)
{
    std::vector<uint8_t> p = { 0x01, 0x08 };
    for (size_t i = 2; i < size; i++) {
        p.push_back(static_cast<uint8_t>(i * 7 + i / 256));
    }
    return p;
}

// ---- The machine --------------------------------------------------------------------------

enum class Kernal { Free, Ours };

std::string drive_state(void)
{
    const drive_context_t *drv = drive_context[0];
    const uint8_t *ram = drv->cpud->ram;
    char text[300];
    std::snprintf(text, sizeof text,
                  "main pc %04x; drive: pc %04x half-track %d, listen %d talk %d sa %d file state %d error %d; bus status %d, "
                  "VIA1 PB %02x IFR %02x IER %02x; lines %02x",
                  maincpu_pc, drv->cpu->regs.pc, drv->drive->half_track, ram[0x11], ram[0x12], ram[0x15], ram[0x1b], ram[0x1e],
                  iecbus_unit_status(8), via1d1541_peek(drive_context[0], 0x1800),
                  via1d1541_peek(drive_context[0], 0x180d), via1d1541_peek(drive_context[0], 0x180e),
                  iecbus_get()->cpu_port);
    return screen_dump() + text;
}

// The machine in this child with the KERNAL, unit 8 a true 1541 with our DOS ROM (found along
// the system-file path under its usual name) and the disk; the body runs the test.
[[noreturn]] void start(Kernal kernal, const std::function<void(void)> &body, const std::vector<uint8_t> &disk,
                        const std::vector<std::string> &extra = {})
{
    const fs::path dir = process_temp_dir("dos1541");
    const fs::path sys = dir / "sys";
    fs::create_directories(sys);
    fs::copy_file(built_rom("dos1541"), sys / "dos1541", fs::copy_options::overwrite_existing);
    const fs::path image = dir / (disk.size() == D71_SIZE ? "disk.d71" : "disk.d64");
    std::ofstream(image, std::ios::binary).write(reinterpret_cast<const char *>(disk.data()), disk.size());
    harness_home(dir);
    std::vector<std::string> options = { "+sound", "-directory", sys.string(), "-truedrive", "-8", image.string() };
    options.insert(options.end(), extra.begin(), extra.end());
    harness_child(harness_args({ .roms = kernal == Kernal::Free ? free_roms() : filler_roms(dir, "serial_kernal"),
                                 .extra = options }),
                  body);
}

}  // namespace

namespace {

// ---- What the computer got ----------------------------------------------------------------

// The lines of the BASIC program at $0801: the line number and the text of each.
std::vector<std::pair<unsigned int, std::string>> basic_lines(void)
{
    std::vector<std::pair<unsigned int, std::string>> lines;
    unsigned int at = 0x0801;
    while (at < 0x9000 && mem_ram[at + 1] != 0 && lines.size() < 100) {
        const unsigned int number = mem_ram[at + 2] | (mem_ram[at + 3] << 8);
        std::string text;
        unsigned int p = at + 4;
        while (mem_ram[p] != 0 && p < at + 80) {
            text += static_cast<char>(mem_ram[p++]);
        }
        lines.push_back({ number, text });
        at = p + 1;
    }
    return lines;
}

bool loaded(const std::vector<uint8_t> &file)
{
    return std::memcmp(&mem_ram[0x0801], file.data() + 2, file.size() - 2) == 0;
}

// Types the command, then runs frames until `done` says so (at most `frames`).
template <typename Done>
bool command(const char *text, int frames, Done done)
{
    CHECK(type_text(text), "the keyboard buffer refused `%s'", text);
    for (int f = 0; f < frames; f += 10) {
        run_frame_ends(10);
        if (done()) {
            return true;
        }
    }
    return false;
}

// The test KERNAL's results: commands run, the last error, what GET# read.
constexpr uint16_t RESULT_DONE = 0x0300, RESULT_ERROR = 0x0304, GETBUF = 0xc000;

// Runs one command line of the test KERNAL to its end; its KERNAL error.
int kernal_command(const char *text, int frames)
{
    const uint8_t done = mem_ram[RESULT_DONE];
    const bool ended = command(text, frames, [done] { return mem_ram[RESULT_DONE] != done; });
    CHECK(ended, "`%s' did not end%s", text, drive_state().c_str());
    return mem_ram[RESULT_ERROR];
}

const std::vector<uint8_t> small = program(600);   // 3 blocks
const std::vector<uint8_t> one = program(100);     // 1 block

std::vector<uint8_t> test_disk(void)
{
    return make_d64("TEST DISK", { { "HELLO", small }, { "ONE", one } });
}

// The test disk as the first side of a double-sided disk (marked so in its BAM); the second
// side's sectors are full of $E5.
std::vector<uint8_t> test_disk_d71(void)
{
    std::vector<uint8_t> image = test_disk();
    image[offset_of(18, 0) + 3] = 0x80;
    image.resize(D71_SIZE, 0xe5);
    return image;
}

const std::vector<std::pair<unsigned int, std::string>> listing = {
    { 0, "\x12\"TEST DISK       \" AB 2A" },
    { 3, "   \"HELLO\"            PRG" },
    { 1, "   \"ONE\"              PRG" },
    { 660, "BLOCKS FREE." },
};

std::string show(const std::vector<std::pair<unsigned int, std::string>> &lines)
{
    std::string s;
    for (const auto &[n, t] : lines) {
        s += std::to_string(n) + " [" + t + "]\n";
    }
    return s;
}

// LOAD"$",8 gives the directory as a program, then LOAD"HELLO",8 and LOAD"O*",8 the files.
void directory_and_programs(void)
{
    run_frame_ends(150);
    CHECK(drive_context[0]->drive->enabled, "unit 8 is no true drive");
    const bool dir = command("LOAD\"$\",8\r", 1500, [] { return basic_lines() == listing; });
    CHECK(dir, "directory:\n%s%s", show(basic_lines()).c_str(), drive_state().c_str());
    for (const auto &[name, file] : { std::pair{ "LOAD\"HELLO\",8\r", &small }, std::pair{ "LOAD\"O*\",8\r", &one } }) {
        run_frame_ends(20);
        const bool got = command(name, 1500, [file = file] { return loaded(*file); });
        CHECK(got, "%s%s", name, drive_state().c_str());
    }
}

}  // namespace

// Files far out and back in: the head steps from the directory to track 35, then to track 24
// (other speed zones); a file with a data checksum error in its second block gives a LOAD
// error, not a short program, and the error channel says "read error".
void stepping_and_read_error(void)
{
    run_frame_ends(50);
    CHECK(kernal_command("LOAD\"FAR\",8\r", 1500) == 0, "FAR: error %d%s", mem_ram[RESULT_ERROR], drive_state().c_str());
    CHECK(loaded(small), "FAR%s", drive_state().c_str());
    CHECK(drive_context[0]->drive->half_track == 70, "after FAR%s", drive_state().c_str());
    CHECK(kernal_command("LOAD\"MID\",8\r", 1500) == 0, "MID: error %d%s", mem_ram[RESULT_ERROR], drive_state().c_str());
    CHECK(loaded(one), "MID%s", drive_state().c_str());
    CHECK(drive_context[0]->drive->half_track == 48, "after MID%s", drive_state().c_str());
    CHECK(kernal_command("LOAD\"BAD\",8\r", 3000) == 10, "BAD: error %d%s", mem_ram[RESULT_ERROR], drive_state().c_str());
    CHECK(kernal_command("OPEN 1,8,15\r", 300) == 0, "OPEN%s", drive_state().c_str());
    CHECK(kernal_command("GET#1\r", 300) == 0, "GET#%s", drive_state().c_str());
    const char *message = "20,READ ERROR,00,00\r";
    CHECK(std::memcmp(&mem_ram[GETBUF], message, std::strlen(message)) == 0, "error channel: %.24s%s",
          reinterpret_cast<const char *>(&mem_ram[GETBUF]), drive_state().c_str());
}

TEST(Dos1541, StepsAcrossTheZonesAndReportsABadBlock)
{
    const std::vector<uint8_t> disk = make_d64("ZONES", { { "FAR", small, 35 }, { "MID", one, 24 },
                                                          { "BAD", small, 2, 1 } });
    EXPECT_EXIT(start(Kernal::Ours, stepping_and_read_error, disk), ::testing::ExitedWithCode(0), "");
}

// The same with our test KERNAL's serial routines on the lines; a name that is not on the disk
// is "file not found", and the error channel says why.
void directory_programs_and_error(void)
{
    run_frame_ends(50);
    CHECK(kernal_command("LOAD\"$\",8\r", 1500) == 0, "directory: error %d%s", mem_ram[RESULT_ERROR], drive_state().c_str());
    CHECK(basic_lines() == listing, "directory:\n%s%s", show(basic_lines()).c_str(), drive_state().c_str());
    CHECK(kernal_command("LOAD\"HELLO\",8\r", 1500) == 0, "HELLO: error %d%s", mem_ram[RESULT_ERROR], drive_state().c_str());
    CHECK(loaded(small), "HELLO%s", drive_state().c_str());
    CHECK(kernal_command("LOAD\"NONE\",8\r", 1500) == 4, "NONE: error %d%s", mem_ram[RESULT_ERROR], drive_state().c_str());
    CHECK(kernal_command("OPEN 1,8,15\r", 300) == 0, "OPEN%s", drive_state().c_str());
    CHECK(kernal_command("GET#1\r", 300) == 0, "GET#%s", drive_state().c_str());
    const char *message = "62,FILE NOT FOUND,00,00\r";
    CHECK(std::memcmp(&mem_ram[GETBUF], message, std::strlen(message)) == 0, "error channel: %.24s%s",
          reinterpret_cast<const char *>(&mem_ram[GETBUF]), drive_state().c_str());
}

TEST(Dos1541, OurKernalLoadsOverTheLinesAndReadsTheErrorChannel)
{
    EXPECT_EXIT(start(Kernal::Ours, directory_programs_and_error, test_disk()), ::testing::ExitedWithCode(0), "");
}

// A 1541 has one head: of a D71 it reads the first side, which lists and loads as the
// D64 it was made from.
TEST(Dos1541, ADoubleSidedDiskListsAndLoadsItsFirstSide)
{
    EXPECT_EXIT(start(Kernal::Ours, directory_programs_and_error, test_disk_d71()), ::testing::ExitedWithCode(0), "");
}

// With the idle traps (the DOS idle loop at the trapped addresses) and without.
TEST(Dos1541, FreeRomsLoadTheDirectoryAndPrograms)
{
    SKIP_WITHOUT_TESTDATA();
    for (const char *idle : { "2", "0" }) {
        SCOPED_TRACE(std::string("idle method ") + idle);
        EXPECT_EXIT(start(Kernal::Free, directory_and_programs, test_disk(), { "-drive8idle", idle }),
                    ::testing::ExitedWithCode(0), "");
    }
}
