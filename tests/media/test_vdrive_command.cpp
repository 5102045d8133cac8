// The virtual drive's command channel, as PRINT#15 sends commands: new, scratch, rename,
// copy, validate, the block commands with their parameter checks, memory read from the DOS
// ROM, the user commands, and the snapshot modules of the units with an image.
#include <cstdio>
#include <cstring>

#include "framework/snapshot.h"
#include "media/cbmdos.h"
#include "media/diskimage/fsimage.h"
#include "system/sys.h"
#include "support/logcapture.h"
#include "support/tempdir.h"
#include "vdrive_fixture.h"

using namespace vdrive_test;

namespace {

class VdriveCommand : public VdriveFixture {
protected:
    temp_dir scratch;

    void SetUp() override
    {
        VdriveFixture::SetUp();
        log_lines.clear();
        sys_set_debug_hook(log_capture);
    }

    void TearDown() override
    {
        vdrive_set_machine_hooks(nullptr);
        VdriveFixture::TearDown();
        sys_set_debug_hook(nullptr);
    }

    fs::path attach_fresh(unsigned int unit = 8, const std::string &name = "disk.d64",
                          unsigned int type = DISK_IMAGE_TYPE_D64)
    {
        const fs::path p = scratch / name;
        format_image(p, type);
        EXPECT_EQ(file_system_attach_disk(unit, p.c_str()), 0);
        error_channel(unit);  // the power-on message
        return p;
    }

    vdrive_t *drive(unsigned int unit = 8) { return file_system_get_vdrive(unit); }
};

// The command's result as the error channel reads it afterwards.
std::string command(const std::string &text, unsigned int unit = 8)
{
    bus_write(unit, 15, bytes_of(text));
    return error_channel(unit);
}

// The header line of a 1541 listing: the 16-byte name and the 5 bytes of id and DOS type.
std::string header_of(const std::vector<uint8_t> &listing)
{
    return text_of(std::vector<uint8_t>(listing.begin() + 8, listing.begin() + 8 + 16 + 2 + 5));
}

std::vector<uint8_t> program_of(size_t size, uint8_t seed = 3)
{
    std::vector<uint8_t> data(size);
    for (size_t i = 0; i < size; i++) {
        data[i] = static_cast<uint8_t>(i * 7 + seed);
    }
    return data;
}

// The drive ROM the memory read sees: its address's low byte, for drive type 1541 only.
int rom_read(unsigned int type, uint16_t address, uint8_t *data)
{
    if (type != 1541) {
        return -1;
    }
    *data = static_cast<uint8_t>(address & 0xff);
    return 0;
}

const vdrive_machine_hooks_t test_rom = { .drive_rom_read = rom_read };

} // namespace

// N formats with name and id, or with the id two blanks; the disk is then empty.
TEST_F(VdriveCommand, NewFormatsWithAndWithoutId)
{
    attach_fresh();
    EXPECT_EQ(save(8, "OLD", program_of(600)), 0);
    EXPECT_EQ(command("N:MY DISK,XY"), "00, OK,00,00\r");
    std::vector<uint8_t> listing = load(8, "$");
    EXPECT_EQ(header_of(listing), "MY DISK         \" XY 2A");
    EXPECT_TRUE(listed_names(listing).empty());
    EXPECT_EQ(free_blocks(listing), 664);

    EXPECT_EQ(command("N:OTHER"), "00, OK,00,00\r");
    listing = load(8, "$");
    EXPECT_EQ(header_of(listing), "OTHER           \"    2A");
    EXPECT_EQ(command("N"), "30,SYNTAX ERROR,00,00\r");
}

// S removes every match and counts them in the track field; nothing matched is 62 with track
// 1; a pattern takes only its own files and frees their blocks.
TEST_F(VdriveCommand, ScratchCountsWhatItRemoved)
{
    attach_fresh();
    for (const char *name : { "APPLE", "AVOCADO", "BANANA" }) {
        ASSERT_EQ(save(8, name, program_of(300)), 0) << name;
    }
    EXPECT_EQ(free_blocks(load(8, "$")), 658);
    EXPECT_EQ(command("S:A*"), "01,FILES SCRATCHED,02,00\r");
    std::vector<uint8_t> listing = load(8, "$");
    EXPECT_EQ(listed_names(listing), std::vector<std::string>{ "BANANA" });
    EXPECT_EQ(free_blocks(listing), 662);
    EXPECT_EQ(command("S:NONE"), "62,FILE NOT FOUND,01,00\r");
    EXPECT_EQ(command("S"), "34,SYNTAX ERROR,00,00\r");

    for (const char *name : { "ONE", "TWO" }) {
        ASSERT_EQ(save(8, name, program_of(10)), 0) << name;
    }
    EXPECT_EQ(command("S0:*"), "01,FILES SCRATCHED,03,00\r");
    EXPECT_EQ(free_blocks(load(8, "$")), 664);
}

// A removal that fails ends the scratch at once with its error; the files stay listed.
TEST_F(VdriveCommand, ScratchStopsAtAFailedRemoval)
{
    const fs::path p = attach_fresh();
    for (const char *name : { "ONE", "TWO", "THREE" }) {
        ASSERT_EQ(save(8, name, program_of(10)), 0) << name;
    }
    // Every write to the image fails from here on.
    auto *fsimage = static_cast<fsimage_t *>(drive()->image->media);
    FILE *writable = fsimage->fd;
    fsimage->fd = std::fopen(p.c_str(), "rb");
    ASSERT_NE(fsimage->fd, nullptr);
    EXPECT_EQ(command("S:*"), "25,WRITE ERROR,00,00\r");
    EXPECT_EQ(listed_names(load(8, "$")), (std::vector<std::string>{ "ONE", "TWO", "THREE" }));
    std::fclose(fsimage->fd);
    fsimage->fd = writable;
    EXPECT_EQ(command("S:*"), "01,FILES SCRATCHED,03,00\r");
}

// R renames in place and refuses an existing new name and a missing old one; a type given
// with the new name changes the type and the file stays closed.
TEST_F(VdriveCommand, RenameKeepsTheFileAndItsPlace)
{
    const fs::path p = attach_fresh();
    const std::vector<uint8_t> data = program_of(100);
    ASSERT_EQ(save(8, "FIRST", data), 0);
    ASSERT_EQ(save(8, "SECOND", data), 0);
    EXPECT_EQ(command("R:SECOND=FIRST"), "63,FILE EXISTS,00,00\r");
    EXPECT_EQ(command("R:NEW=MISSING"), "62,FILE NOT FOUND,00,00\r");
    EXPECT_EQ(command("R:NEW"), "30,SYNTAX ERROR,00,00\r");
    EXPECT_EQ(command("R0:RENAMED,S=0:FIRST"), "00, OK,00,00\r");
    EXPECT_EQ(listed_names(load(8, "$")), (std::vector<std::string>{ "RENAMED", "SECOND" }));
    EXPECT_EQ(load(8, "RENAMED,S"), data);
    const std::vector<uint8_t> dir = d64_sector(file_bytes(p), 18, 1);
    EXPECT_EQ(dir[2], 0x81);  // a closed SEQ file now
}

// C joins the old files into the new one, which takes the first one's type.
TEST_F(VdriveCommand, CopyJoinsFiles)
{
    attach_fresh();
    const std::vector<uint8_t> a = program_of(300, 1);
    const std::vector<uint8_t> b = program_of(40, 2);
    ASSERT_EQ(bus_open(8, 2, "A,S,W"), 0);
    bus_write(8, 2, a);
    ASSERT_EQ(bus_close(8, 2), 0);
    ASSERT_EQ(save(8, "B", b), 0);
    EXPECT_EQ(command("C:BOTH=A,0:B"), "00, OK,00,00\r");
    std::vector<uint8_t> both = a;
    both.insert(both.end(), b.begin(), b.end());
    EXPECT_EQ(load(8, "BOTH,S"), both);
    EXPECT_EQ(command("C:BOTH=A"), "63,FILE EXISTS,00,00\r");
    EXPECT_EQ(command("C:NEW=MISSING"), "62,FILE NOT FOUND,00,00\r");
    EXPECT_EQ(command("C:NEW"), "30,SYNTAX ERROR,00,00\r");
    EXPECT_EQ(listed_names(load(8, "$")), (std::vector<std::string>{ "A", "B", "BOTH" }));
}

// V drops a file left open and rebuilds the BAM; on a disk whose files share a block it
// fails with 65 and changes neither the BAM nor the directory.
TEST_F(VdriveCommand, ValidateRestoresEverythingOnError)
{
    const fs::path p = attach_fresh();
    ASSERT_EQ(save(8, "KEEP", program_of(600)), 0);
    ASSERT_EQ(bus_open(8, 3, "OPEN,S,W"), 0);
    bus_write(8, 3, program_of(10));
    // The drive forgets the open file: its entry stays without the closed bit.
    vdrive_device_setup(drive(), 8);
    EXPECT_EQ(listed_names(load(8, "$")), (std::vector<std::string>{ "KEEP", "OPEN" }));
    EXPECT_EQ(command("V"), "00, OK,00,00\r");
    std::vector<uint8_t> listing = load(8, "$");
    EXPECT_EQ(listed_names(listing), std::vector<std::string>{ "KEEP" });
    EXPECT_EQ(free_blocks(listing), 661);

    ASSERT_EQ(bus_open(8, 3, "LEFT,S,W"), 0);
    bus_write(8, 3, program_of(10));
    vdrive_device_setup(drive(), 8);
    error_channel(8);
    // A second closed file whose chain starts inside KEEP's.
    file_system_detach_disk(8);
    std::vector<uint8_t> image = file_bytes(p);
    std::vector<uint8_t> dir = d64_sector(image, 18, 1);
    uint8_t *cross = &dir[2 * 32];
    std::memcpy(cross + 2, &dir[2], 30);
    cross[5] = 'X';
    cross[3] = 17;
    cross[4] = 1;
    d64_put_sector(image, 18, 1, dir);
    write_file(p, image);
    ASSERT_EQ(file_system_attach_disk(8, p.c_str()), 0);
    error_channel(8);

    const std::vector<uint8_t> before = file_bytes(p);
    EXPECT_EQ(command("V"), "65,NO BLOCK,17,01\r");
    EXPECT_EQ(file_bytes(p), before);
    EXPECT_EQ(listed_names(load(8, "$")), (std::vector<std::string>{ "KEEP", "LEFT", "XEEP" }));
}

// B-A on a free block takes it; on a taken one it reports the block a file would get next
// and leaves the BAM as it was; B-F frees. Numbers outside the disk are 66.
TEST_F(VdriveCommand, BlockAllocateAndFree)
{
    attach_fresh();
    ASSERT_EQ(save(8, "ONE", program_of(10)), 0);  // takes 17/0
    EXPECT_EQ(command("B-A 0 17 0"), "65,NO BLOCK,17,01\r");
    EXPECT_EQ(vdrive_bam_free_block_count(drive()), 663);
    EXPECT_EQ(vdrive_bam_is_free(0, drive()->bam, 17, 1), 1);
    EXPECT_EQ(command("B-A:0,17,1"), "00, OK,00,00\r");
    EXPECT_EQ(vdrive_bam_free_block_count(drive()), 662);
    EXPECT_EQ(command("B-F 0 17 1"), "00, OK,00,00\r");
    EXPECT_EQ(vdrive_bam_free_block_count(drive()), 663);
    EXPECT_EQ(command("B-A 0 36 0"), "66,ILLEGAL TRACK OR SECTOR,36,00\r");
    EXPECT_EQ(command("B-F 0 1 21"), "66,ILLEGAL TRACK OR SECTOR,01,21\r");
    EXPECT_EQ(command("B-A 0 X 1"), "30,SYNTAX ERROR,00,00\r");
    EXPECT_EQ(command("B-Q 0 1 1"), "31,SYNTAX ERROR,00,00\r");
    EXPECT_EQ(command("BA"), "31,SYNTAX ERROR,00,00\r");
}

// A "#" buffer: U1 and B-R read a block into it, B-P moves in it, U2 and B-W write it back.
// A channel above 15 and a position past the buffer are refused with 30.
TEST_F(VdriveCommand, BlockReadWriteAndPosition)
{
    const fs::path p = attach_fresh();
    ASSERT_EQ(bus_open(8, 5, "#"), 0);
    EXPECT_EQ(command("U1 5 0 18 0"), "00, OK,00,00\r");
    std::vector<uint8_t> bam = d64_sector(file_bytes(p), 18, 0);
    std::vector<uint8_t> got = bus_read(8, 5, 256);
    EXPECT_EQ(got, bam);  // U1: from byte 0
    EXPECT_EQ(command("B-P 5 144"), "00, OK,00,00\r");
    EXPECT_EQ(text_of(bus_read(8, 5, 9)), "TEST DISK");

    const std::vector<uint8_t> data = program_of(256);
    EXPECT_EQ(command("B-P 5 0"), "00, OK,00,00\r");
    bus_write(8, 5, data);
    EXPECT_EQ(command("U2:5,0,1,0"), "00, OK,00,00\r");
    EXPECT_EQ(d64_sector(file_bytes(p), 1, 0), data);

    EXPECT_EQ(command("B-P 5 1"), "00, OK,00,00\r");
    bus_write(8, 5, bytes_of("ABC"));
    EXPECT_EQ(command("B-W 5 0 1 1"), "00, OK,00,00\r");
    std::vector<uint8_t> block = d64_sector(file_bytes(p), 1, 1);
    EXPECT_EQ(block[0], 3);  // the count byte B-W puts in front
    EXPECT_EQ(text_of(std::vector<uint8_t>(block.begin() + 1, block.begin() + 4)), "ABC");
    EXPECT_EQ(command("B-R 5 0 1 1"), "00, OK,00,00\r");
    EXPECT_EQ(text_of(bus_read(8, 5)), "ABC");  // B-R: the bytes the count byte names

    const struct {
        const char *text;
        const char *result;
    } refused[] = {
        { "B-P 5 300", "30,SYNTAX ERROR,00,00\r" },  { "B-P 5 256", "30,SYNTAX ERROR,00,00\r" },
        { "B-P 20 1", "30,SYNTAX ERROR,00,00\r" },   { "B-R 20 0 18 0", "30,SYNTAX ERROR,00,00\r" },
        { "U1 20 0 18 0", "30,SYNTAX ERROR,00,00\r" }, { "B-W 16 0 18 0", "30,SYNTAX ERROR,00,00\r" },
        { "U2 300 0 18 0", "30,SYNTAX ERROR,00,00\r" }, { "B-P 4 1", "70,NO CHANNEL,00,00\r" },
        { "U1 5 0 36 0", "66,ILLEGAL TRACK OR SECTOR,36,00\r" },
    };
    for (const auto &r : refused) {
        EXPECT_EQ(command(r.text), r.result) << r.text;
    }
    EXPECT_EQ(d64_sector(file_bytes(p), 18, 0), bam);
    // Parameters that give no number are logged and change nothing.
    EXPECT_EQ(command("U1"), "00, OK,00,00\r");
    EXPECT_TRUE(logged("B-R/W invalid parameter C:0 D:0 T:0 S:0."));
}

// M-R returns as many bytes as its count asks, the drive ROM above $8000 ($55 where there
// is none) and 0 below; the reply replaces the error text until it is read.
TEST_F(VdriveCommand, MemoryReadReturnsTheCountAsked)
{
    attach_fresh();
    vdrive_set_machine_hooks(&test_rom);
    const struct {
        std::vector<uint8_t> command;
        std::vector<uint8_t> reply;
    } cases[] = {
        { { 'M', '-', 'R', 0x10, 0xc0, 5 }, { 0x10, 0x11, 0x12, 0x13, 0x14 } },
        { { 'M', '-', 'R', 0x3a, 0xc0, 1 }, { 0x3a } },
        { { 'M', '-', 'R', 0xff, 0xff }, { 0xff } },              // no count: one byte
        { { 'M', '-', 'R', 0xfe, 0xff, 3 }, { 0xfe, 0xff, 0x00 } },  // wraps to $0000
        { { 'M', '-', 'R', 0x00, 0x10, 2 }, { 0x00, 0x00 } },
    };
    for (const auto &c : cases) {
        bus_write(8, 15, c.command);
        EXPECT_EQ(bus_read(8, 15, 300), c.reply);
        EXPECT_EQ(bus_st, SERIAL_ST_EOF);
    }
    bus_write(8, 15, { 'M', '-', 'R', 0x00, 0x80, 0 });
    EXPECT_EQ(bus_read(8, 15, 300).size(), 256u);
    EXPECT_EQ(error_channel(8), "00, OK,00,00\r");

    vdrive_set_machine_hooks(nullptr);
    bus_write(8, 15, { 'M', '-', 'R', 0x00, 0xc0, 2 });
    EXPECT_EQ(bus_read(8, 15, 300), (std::vector<uint8_t>{ 0x55, 0x55 }));
    EXPECT_EQ(command("M-W"), "30,SYNTAX ERROR,00,00\r");
    EXPECT_EQ(command("MR"), "31,SYNTAX ERROR,00,00\r");
}

// U0 and UI+ do nothing, UJ and UI close every channel but 15 and report the drive; an
// unknown command is 31 and logged, a command of more than 128 bytes 32.
TEST_F(VdriveCommand, UserCommandsAndErrors)
{
    attach_fresh();
    ASSERT_EQ(save(8, "FILE", program_of(10)), 0);
    const std::string version = "73,VIRTUAL DRIVE EMULATION V2.2,00,00\r";
    EXPECT_EQ(command("U0"), "00, OK,00,00\r");
    EXPECT_EQ(command("UI+"), "00, OK,00,00\r");
    for (const char *reset : { "UJ", "UI", "U:", "U9" }) {
        ASSERT_EQ(bus_open(8, 2, "FILE"), 0) << reset;
        EXPECT_EQ(command(reset), version) << reset;
        EXPECT_EQ(bus_read(8, 2).size(), 1u) << reset;
        EXPECT_EQ(bus_st, SERIAL_ST_ERROR) << reset;
        EXPECT_EQ(error_channel(8), "61,FILE NOT OPEN,00,00\r") << reset;
    }
    EXPECT_EQ(command("U7"), "74,DRIVE NOT READY,00,00\r");
    EXPECT_EQ(command("I"), "00, OK,00,00\r");

    EXPECT_EQ(command("XYZ"), "31,SYNTAX ERROR,00,00\r");
    EXPECT_TRUE(logged("Wrong command `XYZ'."));
    EXPECT_EQ(command(std::string(129, 'I')), "32,SYNTAX ERROR,00,00\r");
    EXPECT_EQ(command(std::string(128, 'I')), "00, OK,00,00\r");
    // Each command reports its own result, not an earlier one nobody read.
    bus_write(8, 15, bytes_of("S:NONE"));
    EXPECT_EQ(command("I"), "00, OK,00,00\r");
    bus_write(8, 15, bytes_of("S:NONE"));
    EXPECT_EQ(command("XYZ"), "31,SYNTAX ERROR,00,00\r");
}

// The snapshot holds a version 1.0 module without data for every unit with an image.
TEST_F(VdriveCommand, SnapshotModulesOfTheUnitsWithImages)
{
    attach_fresh(8, "a.d64");
    attach_fresh(9, "b.d64");
    const fs::path file = scratch / "state.ksf";
    snapshot_t *s = snapshot_create(file.c_str(), 1, 0, "C64DTV");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(vdrive_snapshot_module_write(s, 8), 0);
    snapshot_close(s);

    uint8_t major = 0, minor = 0;
    s = snapshot_open(file.c_str(), &major, &minor, "C64DTV");
    ASSERT_NE(s, nullptr);
    for (const char *name : { "VDRIVEIMAGE8", "VDRIVEIMAGE9" }) {
        snapshot_module_t *m = snapshot_module_open(s, name, &major, &minor);
        ASSERT_NE(m, nullptr) << name;
        EXPECT_EQ(major, 1) << name;
        EXPECT_EQ(minor, 0) << name;
        EXPECT_EQ(m->size, static_cast<uint32_t>(SNAPSHOT_MODULE_HEADER_SIZE)) << name;
        snapshot_module_close(m);
    }
    EXPECT_EQ(snapshot_module_open(s, "VDRIVEIMAGE10", &major, &minor), nullptr);
    EXPECT_EQ(vdrive_snapshot_module_read(s, 8), 0);
    snapshot_close(s);
}
