// The virtual drive on a running machine, reached only through the KERNAL's serial entry
// points: our own test KERNAL (tests/roms/serial_kernal.a) carries the routines at the
// addresses and with the bytes of the machine's serial trap table, so the traps install on
// it, and its command line runs LOAD, SAVE, OPEN, CLOSE, PRINT# and GET# as typed into the
// keyboard queue.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/event.h"
#include "framework/resources.h"
#include "machine/c64dtvmem.h"
#include "machine/kbdbuf.h"
#include "machine/machine.h"
#include "machine/maincpu.h"
#include "machine/mem.h"
#include "support/machine_harness.h"
#include "support/tempdir.h"
#include "vdrive_fixture.h"

using namespace vdrive_test;

namespace {

// Where the test KERNAL leaves its results.
constexpr uint16_t result_done = 0x0300;   // counts the commands run
constexpr uint16_t result_count = 0x0301;  // bytes GET# read, 24 bits
constexpr uint16_t result_error = 0x0304;  // the KERNAL error of the last command
constexpr uint16_t result_st = 0x0305;     // ST after it
constexpr uint16_t get_buffer = 0xc000;    // the first 4096 bytes GET# read
constexpr uint16_t program_start = 0x0801;

constexpr int kernal_not_present = 5;
constexpr int kernal_not_found = 4;
constexpr int kernal_load_error = 10;

std::vector<uint8_t> ram(uint16_t from, size_t n)
{
    return std::vector<uint8_t>(mem_ram + from, mem_ram + from + n);
}

uint32_t get_count(void)
{
    return mem_ram[result_count] | mem_ram[result_count + 1] << 8 | mem_ram[result_count + 2] << 16;
}

class VdriveMachine : public ::testing::Test {
protected:
    temp_dir scratch;

    static void SetUpTestSuite()
    {
        static bool started = false;
        if (started) {
            return;
        }
        started = true;
        harness_home();
        ASSERT_TRUE(harness_boot(harness_args({.roms = own_roms("serial_kernal")})));
        run_frames(100);  // the keyboard buffer waits a second after the reset
        booted = on_screen("SORREL SERIAL TEST KERNAL");
    }

    static inline bool booted = false;

    void SetUp() override
    {
        ASSERT_TRUE(booted) << screen_dump();
        ASSERT_EQ(resources_set_int("VirtualDevices", 1), 0);
        file_system_detach_disk(-1);
    }

    void TearDown() override { file_system_detach_disk(-1); }

    // Types the command and runs the machine until the KERNAL has run it (at most 60
    // emulated seconds); false when it has not.
    static bool command(const std::string &text)
    {
        const uint8_t done = mem_ram[result_done];
        if (!type_text(text + "\r")) {
            return false;
        }
        run_frames_until([done] { return mem_ram[result_done] != done; }, 3000);
        if (mem_ram[result_done] == done) {
            ADD_FAILURE() << "pc " << std::hex << maincpu_regs.pc << " queue " << int(mem_ram[0xc6]) << " pending "
                          << kbdbuf_queue_length() << "\n" << screen_dump();
        }
        return mem_ram[result_done] != done;
    }

    fs::path fresh_disk(const std::string &name, unsigned int unit = 8)
    {
        const fs::path p = scratch / name;
        format_image(p, DISK_IMAGE_TYPE_D64);
        EXPECT_EQ(file_system_attach_disk(unit, p.c_str()), 0);
        return p;
    }
};

} // namespace

// LOAD"$",8 puts the listing of a fresh disk at $0801 (its own load address dropped) and
// LIST shows it; the traps stand in the KERNAL.
TEST_F(VdriveMachine, DirectoryOfAFreshDisk)
{
    EXPECT_EQ(c64dtvmem_trap_read(0xed24), 0x00);
    EXPECT_EQ(c64dtvmem_trap_read(0xee14), 0x00);
    fresh_disk("fresh.d64");
    ASSERT_TRUE(command("LOAD\"$\",8"));
    EXPECT_EQ(mem_ram[result_error], 0);
    EXPECT_EQ(mem_ram[result_st], SERIAL_ST_EOF);

    std::vector<uint8_t> expected = { 0x01, 0x01, 0x00, 0x00, 0x12, '"' };
    for (char c : std::string("TEST DISK       \" AB 2A")) {
        expected.push_back(static_cast<uint8_t>(c));
    }
    expected.insert(expected.end(), { 0x00, 0x01, 0x01, 664 & 0xff, 664 >> 8 });
    for (char c : std::string("BLOCKS FREE.") + std::string(13, ' ')) {
        expected.push_back(static_cast<uint8_t>(c));
    }
    expected.insert(expected.end(), { 0x00, 0x00, 0x00 });
    EXPECT_EQ(ram(program_start, expected.size()), expected);
    EXPECT_EQ(mem_ram[0x2d] | mem_ram[0x2e] << 8, program_start + static_cast<int>(expected.size()));

    ASSERT_TRUE(command("LIST"));
    EXPECT_TRUE(on_screen("0 \"TEST DISK       \" AB 2A")) << screen_dump();
    EXPECT_TRUE(on_screen("664 BLOCKS FREE.")) << screen_dump();
}

// SAVE of a 255-byte program (its load address and 253 bytes) takes two blocks from 17/0; it
// loads back as saved, and a fresh drive on the image file lists it.
TEST_F(VdriveMachine, SaveAndLoadAProgram)
{
    const fs::path p = fresh_disk("save.d64");
    std::vector<uint8_t> body(253);
    for (size_t i = 0; i < body.size(); i++) {
        body[i] = static_cast<uint8_t>(i ^ 0x5a);
    }
    std::memcpy(mem_ram + program_start, body.data(), body.size());
    const uint16_t end = program_start + 253;
    mem_ram[0x2d] = end & 0xff;
    mem_ram[0x2e] = end >> 8;
    ASSERT_TRUE(command("SAVE\"PROG\",8"));
    EXPECT_EQ(mem_ram[result_error], 0);

    std::memset(mem_ram + program_start, 0, body.size());
    ASSERT_TRUE(command("LOAD\"PROG\",8"));
    EXPECT_EQ(mem_ram[result_error], 0);
    EXPECT_EQ(ram(program_start, body.size()), body);
    EXPECT_EQ(mem_ram[0x2d] | mem_ram[0x2e] << 8, end);

    const std::vector<uint8_t> image = file_bytes(p);
    const std::vector<uint8_t> first = d64_sector(image, 17, 0);
    EXPECT_EQ(first[0], 17);
    EXPECT_EQ(first[1], 1);
    EXPECT_EQ(first[2], 0x01);  // the load address
    EXPECT_EQ(first[3], 0x08);
    EXPECT_EQ(d64_sector(image, 17, 1)[1], 2);  // one byte in the second block

    file_system_detach_disk(8);
    vdrive_t *fresh = vdrive_internal_open_fsimage(p.c_str(), VDRIVE_TEMPORARY_UNIT, 1);
    ASSERT_NE(fresh, nullptr);
    std::vector<uint8_t> listing(VDRIVE_LISTING_SIZE);
    const int length = vdrive_dir_create_directory(fresh, "$", 1, 0, listing.data());
    ASSERT_GT(length, 0);
    listing.resize(static_cast<size_t>(length));
    EXPECT_EQ(listed_names(listing), std::vector<std::string>{ "PROG" });
    EXPECT_EQ(listing[2 + 30 + 2], 2);  // two blocks
    EXPECT_EQ(vdrive_internal_close_disk_image(fresh), 0);
}

// The error channel after set-up, then OK; a file written with PRINT# and closed is in the
// image file, and GET# reads it back.
TEST_F(VdriveMachine, ErrorChannelAndSequentialFiles)
{
    const fs::path p = fresh_disk("files.d64");
    ASSERT_TRUE(command("OPEN 15,8,15"));
    EXPECT_EQ(mem_ram[result_error], 0);
    ASSERT_TRUE(command("GET#15"));
    const std::string message = "73,VIRTUAL DRIVE EMULATION V2.2,00,00\r";
    EXPECT_EQ(get_count(), message.size());
    EXPECT_EQ(text_of(ram(get_buffer, message.size())), message);
    EXPECT_EQ(mem_ram[result_st], SERIAL_ST_EOF);
    ASSERT_TRUE(command("GET#15"));
    EXPECT_EQ(text_of(ram(get_buffer, get_count())), "00, OK,00,00\r");

    ASSERT_TRUE(command("OPEN 2,8,2,\"DATA,S,W\""));
    ASSERT_TRUE(command("PRINT#2,\"HELLO\""));
    ASSERT_TRUE(command("CLOSE 2"));
    const std::vector<uint8_t> image = file_bytes(p);
    const std::vector<uint8_t> block = d64_sector(image, 17, 0);
    EXPECT_EQ(block[0], 0);
    EXPECT_EQ(block[1], 7);
    EXPECT_EQ(text_of(std::vector<uint8_t>(block.begin() + 2, block.begin() + 8)), "HELLO\r");

    ASSERT_TRUE(command("OPEN 3,8,3,\"DATA,S,R\""));
    ASSERT_TRUE(command("GET#3"));
    EXPECT_EQ(text_of(ram(get_buffer, get_count())), "HELLO\r");
    EXPECT_EQ(mem_ram[result_st], SERIAL_ST_EOF);
    ASSERT_TRUE(command("CLOSE 3"));
    ASSERT_TRUE(command("GET#15"));
    EXPECT_EQ(text_of(ram(get_buffer, get_count())), "00, OK,00,00\r");
    ASSERT_TRUE(command("CLOSE 15"));
}

// A unit with nothing on the bus sets ST $80 and the KERNAL reports the device as not
// present; so does every unit once the traps are switched off, since this KERNAL has no
// line-level code of its own. Switched on again, the traps serve the disk.
TEST_F(VdriveMachine, AbsentUnitAndTrapsSwitchedOff)
{
    fresh_disk("traps.d64");
    ASSERT_TRUE(command("LOAD\"X\",12"));
    EXPECT_EQ(mem_ram[result_error], kernal_not_present);
    EXPECT_EQ(mem_ram[result_st] & SERIAL_ST_NOT_PRESENT, SERIAL_ST_NOT_PRESENT);
    EXPECT_TRUE(on_screen("?DEVICE NOT PRESENT  ERROR")) << screen_dump();

    ASSERT_EQ(resources_set_int("VirtualDevices", 0), 0);
    EXPECT_EQ(c64dtvmem_trap_read(0xed24), 0x20);
    ASSERT_TRUE(command("LOAD\"$\",8"));
    EXPECT_EQ(mem_ram[result_error], kernal_not_present);

    ASSERT_EQ(resources_set_int("VirtualDevices", 1), 0);
    ASSERT_TRUE(command("LOAD\"NOTHERE\",8"));
    EXPECT_EQ(mem_ram[result_error], kernal_not_found);
    ASSERT_TRUE(command("LOAD\"$\",8"));
    EXPECT_EQ(mem_ram[result_error], 0);
}

// Looping chains: GET# of a file whose block links to itself and LOAD of it both return, with
// an error; a directory that loops is not found.
TEST_F(VdriveMachine, LoopingChainsReturn)
{
    const fs::path p = scratch / "loop.d64";
    format_image(p, DISK_IMAGE_TYPE_D64);
    std::vector<uint8_t> image = file_bytes(p);
    std::vector<uint8_t> dir = d64_sector(image, 18, 1);
    const uint8_t entry[30] = { 0x82, 17, 0, 'L', 'O', 'O', 'P', 0xa0, 0xa0, 0xa0, 0xa0, 0xa0, 0xa0, 0xa0, 0xa0,
                                0xa0, 0xa0, 0xa0, 0xa0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0 };
    std::memcpy(&dir[2], entry, sizeof entry);
    d64_put_sector(image, 18, 1, dir);
    std::vector<uint8_t> block(256, 'q');
    block[0] = 17;
    block[1] = 0;
    d64_put_sector(image, 17, 0, block);
    write_file(p, image);
    ASSERT_EQ(file_system_attach_disk(8, p.c_str()), 0);

    ASSERT_TRUE(command("OPEN 2,8,2,\"LOOP\""));
    ASSERT_TRUE(command("GET#2"));
    EXPECT_EQ(mem_ram[result_st], SERIAL_ST_EOF | SERIAL_ST_ERROR);
    EXPECT_EQ(get_count(), 683u * 254u + 1u);
    ASSERT_TRUE(command("CLOSE 2"));
    ASSERT_TRUE(command("LOAD\"LOOP\",8"));
    EXPECT_EQ(mem_ram[result_error], kernal_load_error);

    dir[0] = 18;  // 18/1 links to itself
    dir[1] = 1;
    d64_put_sector(image, 18, 1, dir);
    write_file(p, image);
    ASSERT_EQ(file_system_attach_disk(8, p.c_str()), 0);
    ASSERT_TRUE(command("LOAD\"NONE\",8"));
    EXPECT_EQ(mem_ram[result_error], kernal_not_found);
    ASSERT_TRUE(command("OPEN 15,8,15"));
    ASSERT_TRUE(command("GET#15"));
    EXPECT_EQ(text_of(ram(get_buffer, get_count())), "66,ILLEGAL TRACK OR SECTOR,18,01\r");
    ASSERT_TRUE(command("CLOSE 15"));
}

// While an event recording plays back, an attach is refused and the unit keeps its image.
TEST_F(VdriveMachine, AttachRefusedDuringPlayback)
{
    const fs::path kept = fresh_disk("kept.d64");
    const fs::path other = scratch / "other.d64";
    format_image(other, DISK_IMAGE_TYPE_D64);
    ASSERT_EQ(resources_set_string("EventSnapshotDir", scratch.str().c_str()), 0);
    ASSERT_EQ(resources_set_int("EventStartMode", EVENT_START_MODE_FILE_SAVE), 0);
    ASSERT_EQ(event_record_start(), 0);
    run_frames(2);
    ASSERT_EQ(event_record_active(), 1);
    run_frames(10);
    ASSERT_EQ(event_record_stop(), 0);
    run_frames(2);
    ASSERT_EQ(event_playback_start(), 0);
    run_frames(2);
    ASSERT_EQ(event_playback_active(), 1);

    EXPECT_EQ(file_system_attach_disk(8, other.c_str()), -1);
    ASSERT_NE(file_system_get_disk_name(8), nullptr);
    EXPECT_EQ(std::string(file_system_get_disk_name(8)), kept.string());
    file_system_detach_disk(8);
    EXPECT_NE(file_system_get_disk_name(8), nullptr);

    event_playback_stop();
    run_frames(2);
    ASSERT_EQ(event_playback_active(), 0);
    EXPECT_EQ(file_system_attach_disk(8, other.c_str()), 0);
    EXPECT_EQ(std::string(file_system_get_disk_name(8)), other.string());
}
