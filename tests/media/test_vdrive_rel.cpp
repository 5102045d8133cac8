// REL files of the virtual drive as a program uses them: OPEN with ",L," and the record
// length, P on the command channel, PRINT# and INPUT# (GET#) on the file's channel. The
// image is checked byte by byte: data blocks, side sectors, the super side sector of the
// 1581, and the entry.
#include <cstring>

#include "media/cbmdos.h"
#include "system/sys.h"
#include "support/logcapture.h"
#include "support/tempdir.h"
#include "vdrive_fixture.h"

using namespace vdrive_test;

namespace {

class VdriveRel : public VdriveFixture {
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
        VdriveFixture::TearDown();
        sys_set_debug_hook(nullptr);
    }

    fs::path attach_fresh(unsigned int type = DISK_IMAGE_TYPE_D64, const std::string &name = "disk.d64")
    {
        const fs::path p = scratch / name;
        format_image(p, type);
        EXPECT_EQ(file_system_attach_disk(8, p.c_str()), 0);
        error_channel(8);
        return p;
    }
};

std::string rel_name(const std::string &name, unsigned int record_length)
{
    return name + ",L," + std::string(1, static_cast<char>(record_length));
}

// P: channel, record (1-based), byte (1-based); the error channel's answer.
std::string position(unsigned int channel, unsigned int record, unsigned int byte = 1)
{
    bus_write(8, 15, { 'P', static_cast<uint8_t>(0x60 + channel), static_cast<uint8_t>(record & 0xff),
                       static_cast<uint8_t>(record >> 8), static_cast<uint8_t>(byte) });
    return error_channel(8);
}

// A fresh record: $FF, then $00 bytes.
std::vector<uint8_t> fresh_record(unsigned int length)
{
    std::vector<uint8_t> r(length, 0);
    r[0] = 0xff;
    return r;
}

std::vector<uint8_t> slice(const std::vector<uint8_t> &v, size_t from, size_t n)
{
    return std::vector<uint8_t>(v.begin() + static_cast<long>(from), v.begin() + static_cast<long>(from + n));
}

// The first entry of the first directory sector.
std::vector<uint8_t> first_entry(const std::vector<uint8_t> &image)
{
    return slice(d64_sector(image, 18, 1), 0, 32);
}

size_t d81_offset(unsigned int track, unsigned int sector)
{
    return ((track - 1) * 40u + sector) * 256u;
}

std::vector<uint8_t> d81_sector(const std::vector<uint8_t> &image, unsigned int track, unsigned int sector)
{
    return slice(image, d81_offset(track, sector), 256);
}

} // namespace

// DATA with record length 50: one data block holding five fresh records and the first 4
// bytes of the sixth (byte 1 is 251), one side sector, 2 blocks in the listing; record 1 of
// the new file reads as one $FF byte with the end-of-file status.
TEST_F(VdriveRel, NewFileLayout)
{
    const fs::path p = attach_fresh();
    ASSERT_EQ(bus_open(8, 2, rel_name("DATA", 50)), 0);
    EXPECT_EQ(error_channel(8), "00, OK,00,00\r");
    EXPECT_EQ(bus_read(8, 2), std::vector<uint8_t>{ 0xff });
    EXPECT_EQ(bus_st, SERIAL_ST_EOF);
    EXPECT_EQ(position(2, 5), "00, OK,00,00\r");
    EXPECT_EQ(position(2, 6), "50,RECORD NOT RESENT,00,00\r");
    EXPECT_EQ(position(2, 1, 51), "51,OVERFLOW IN RECORD,00,00\r");
    EXPECT_EQ(bus_close(8, 2), 0);

    const std::vector<uint8_t> image = file_bytes(p);
    const std::vector<uint8_t> entry = first_entry(image);
    EXPECT_EQ(entry[2], 0x84);  // closed REL
    EXPECT_EQ(text_of(slice(entry, 5, 4)), "DATA");
    EXPECT_EQ(entry[5 + 4], 0xa0);
    EXPECT_EQ(entry[3], 17);
    EXPECT_EQ(entry[4], 0);
    EXPECT_EQ(entry[21], 17);
    EXPECT_EQ(entry[22], 1);
    EXPECT_EQ(entry[23], 50);
    EXPECT_EQ(entry[30] | entry[31] << 8, 2);

    const std::vector<uint8_t> data = d64_sector(image, 17, 0);
    EXPECT_EQ(data[0], 0);
    EXPECT_EQ(data[1], 251);
    for (unsigned int r = 0; r < 5; r++) {
        EXPECT_EQ(slice(data, 2 + 50 * r, 50), fresh_record(50)) << r;
    }
    EXPECT_EQ(slice(data, 252, 4), (std::vector<uint8_t>{ 0xff, 0, 0, 0 }));

    const std::vector<uint8_t> side = d64_sector(image, 17, 1);
    const std::vector<uint8_t> expected_head = { 0, 17, 0, 50, 17, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 17, 0, 0 };
    EXPECT_EQ(slice(side, 0, expected_head.size()), expected_head);

    const std::vector<uint8_t> listing = load(8, "$");
    EXPECT_EQ(free_blocks(listing), 662);
    const std::string line = std::string("\x02\x00", 2) + "   \"DATA\"" + std::string(13, ' ') + "REL ";
    EXPECT_NE(text_of(listing).find(line), std::string::npos) << text_of(listing);
}

// P to record 100 reports 50; the PRINT# that follows grows the file block by block. The side
// sector lists every data block in the order of their chain, the entry counts them and the
// side sector; the record reads back after a reopen without the record length.
TEST_F(VdriveRel, GrowingByPosition)
{
    const fs::path p = attach_fresh();
    ASSERT_EQ(bus_open(8, 2, rel_name("DATA", 50)), 0);
    EXPECT_EQ(position(2, 100), "50,RECORD NOT RESENT,00,00\r");
    bus_write(8, 2, bytes_of("HELLO\r"));
    EXPECT_EQ(error_channel(8), "00, OK,00,00\r");
    EXPECT_EQ(bus_close(8, 2), 0);

    const std::vector<uint8_t> image = file_bytes(p);
    const std::vector<uint8_t> entry = first_entry(image);
    const std::vector<uint8_t> side = d64_sector(image, entry[21], entry[22]);
    const unsigned int blocks = 20;  // 100 records of 50 bytes in blocks of 254
    EXPECT_EQ(side[0], 0);
    EXPECT_EQ(side[1], 2 * blocks + 15);
    EXPECT_EQ(entry[30] | entry[31] << 8, static_cast<int>(blocks + 1));
    unsigned int track = entry[3], sector = entry[4];
    for (unsigned int i = 0; i < blocks; i++) {
        ASSERT_NE(track, 0u) << i;
        EXPECT_EQ(side[16 + 2 * i], track) << i;
        EXPECT_EQ(side[17 + 2 * i], sector) << i;
        const std::vector<uint8_t> block = d64_sector(image, track, sector);
        track = block[0];
        sector = block[1];
        if (i == blocks - 1) {
            EXPECT_EQ(block[0], 0);
            EXPECT_EQ(block[1], 255 - (blocks * 254) % 50);
        }
    }
    EXPECT_EQ(side[16 + 2 * blocks], 0);

    ASSERT_EQ(bus_open(8, 3, "DATA"), 0);
    EXPECT_EQ(position(3, 100), "00, OK,00,00\r");
    EXPECT_EQ(text_of(bus_read(8, 3)), "HELLO\r");
    EXPECT_EQ(bus_st, SERIAL_ST_EOF);
    EXPECT_EQ(position(3, 99), "00, OK,00,00\r");
    EXPECT_EQ(bus_read(8, 3), std::vector<uint8_t>{ 0xff });
    EXPECT_EQ(position(3, 101), "00, OK,00,00\r");  // the rest of the last block
    EXPECT_EQ(position(3, 102), "50,RECORD NOT RESENT,00,00\r");
    EXPECT_EQ(bus_read(8, 3), std::vector<uint8_t>{ '\r' });
    EXPECT_EQ(error_channel(8), "50,RECORD NOT RESENT,00,00\r");
    EXPECT_EQ(bus_close(8, 3), 0);
}

// A short record is filled up with $00 and reads back with the end-of-file status after its
// last byte; a 51st byte into a record of 50 is 51 OVERFLOW IN RECORD and dropped; each
// PRINT# without a P goes to the next record; a record that spans two blocks reads whole.
TEST_F(VdriveRel, RecordsReadAsWritten)
{
    const fs::path p = attach_fresh();
    ASSERT_EQ(bus_open(8, 2, rel_name("DATA", 50)), 0);
    EXPECT_EQ(position(2, 3), "00, OK,00,00\r");
    bus_write(8, 2, bytes_of("AB"));
    std::vector<uint8_t> long_record(51);
    for (size_t i = 0; i < long_record.size(); i++) {
        long_record[i] = static_cast<uint8_t>('a' + i % 26);
    }
    bus_write(8, 2, long_record);  // goes to record 4
    EXPECT_EQ(error_channel(8), "51,OVERFLOW IN RECORD,00,00\r");
    bus_write(8, 2, bytes_of("X"));
    bus_write(8, 2, bytes_of("Y"));
    EXPECT_EQ(position(2, 3), "00, OK,00,00\r");
    EXPECT_EQ(text_of(bus_read(8, 2)), "AB");
    EXPECT_EQ(bus_st, SERIAL_ST_EOF);
    EXPECT_EQ(bus_read(8, 2), slice(long_record, 0, 50));  // the read goes on with record 4
    EXPECT_EQ(text_of(bus_read(8, 2)), "X");
    EXPECT_EQ(text_of(bus_read(8, 2)), "Y");
    EXPECT_EQ(bus_read(8, 2), std::vector<uint8_t>{ 0xff });  // record 7, never written
    EXPECT_EQ(position(2, 3, 2), "00, OK,00,00\r");
    EXPECT_EQ(text_of(bus_read(8, 2)), "B");
    EXPECT_EQ(position(2, 3, 10), "00, OK,00,00\r");  // in the record's tail of $00 bytes
    EXPECT_EQ(bus_read(8, 2), std::vector<uint8_t>{ 0 });
    EXPECT_EQ(bus_close(8, 2), 0);
    std::vector<uint8_t> record3(50, 0);
    record3[0] = 'A';
    record3[1] = 'B';
    EXPECT_EQ(slice(d64_sector(file_bytes(p), 17, 0), 2 + 100, 50), record3);

    ASSERT_EQ(bus_open(8, 4, rel_name("WIDE", 100)), 0);
    std::vector<uint8_t> wide(100);
    for (size_t i = 0; i < wide.size(); i++) {
        wide[i] = static_cast<uint8_t>(i + 1);
    }
    EXPECT_EQ(position(4, 3), "50,RECORD NOT RESENT,00,00\r");  // bytes 200-299 of the stream
    bus_write(8, 4, wide);
    EXPECT_EQ(position(4, 3), "00, OK,00,00\r");
    EXPECT_EQ(bus_read(8, 4), wide);
    EXPECT_EQ(bus_close(8, 4), 0);
    const std::vector<uint8_t> image = file_bytes(p);
    const std::vector<uint8_t> entry = slice(d64_sector(image, 18, 1), 32, 32);
    const std::vector<uint8_t> first = d64_sector(image, entry[3], entry[4]);
    const std::vector<uint8_t> second = d64_sector(image, first[0], first[1]);
    EXPECT_EQ(slice(first, 202, 54), slice(wide, 0, 54));
    EXPECT_EQ(slice(second, 2, 46), slice(wide, 54, 46));
}

// An existing file opens with its own record length, or the same one given; another length
// is 50. Names that are no REL file to open: a new file without a length, a file of another
// type under the name, and entries whose record length or side sectors are broken.
TEST_F(VdriveRel, OpeningExistingAndRefusedFiles)
{
    const fs::path p = attach_fresh();
    ASSERT_EQ(bus_open(8, 2, rel_name("DATA", 50)), 0);
    bus_write(8, 2, bytes_of("FIRST"));
    ASSERT_EQ(bus_close(8, 2), 0);
    EXPECT_EQ(bus_open(8, 2, rel_name("DATA", 20)), SERIAL_ST_ERROR);
    EXPECT_EQ(error_channel(8), "50,RECORD NOT RESENT,00,00\r");
    for (const std::string &name : { std::string("DATA"), rel_name("DATA", 50), std::string("DATA,L") }) {
        ASSERT_EQ(bus_open(8, 2, name), 0) << name;
        EXPECT_EQ(text_of(bus_read(8, 2)), "FIRST") << name;
        ASSERT_EQ(bus_close(8, 2), 0);
    }
    EXPECT_EQ(bus_open(8, 2, "NEW,L"), SERIAL_ST_ERROR);
    EXPECT_EQ(error_channel(8), "30,SYNTAX ERROR,00,00\r");
    ASSERT_EQ(save(8, "PROG", bytes_of("\x01\x08")), 0);
    EXPECT_EQ(bus_open(8, 2, rel_name("PROG", 10)), SERIAL_ST_ERROR);
    EXPECT_EQ(error_channel(8), "64,FILE TYPE MISMATCH,00,00\r");
    file_system_detach_disk(8);

    const std::vector<uint8_t> good = file_bytes(p);
    const struct {
        const char *what;
        size_t offset;  // into the image
        uint8_t value;
        const char *error;
        const char *log;
    } broken[] = {
        { "record length 0", d64_offset(18, 1) + 23, 0, "64,FILE TYPE MISMATCH,00,00\r", "has the record length 0" },
        { "side sector number", d64_offset(17, 1) + 2, 3, "66,ILLEGAL TRACK OR SECTOR,17,01\r",
          "Side sector number do not match." },
        { "side sector off the disk", d64_offset(18, 1) + 21, 40, "66,ILLEGAL TRACK OR SECTOR,40,01\r",
          "Cannot read side sector." },
        { "data block off the disk", d64_offset(17, 1) + 16, 36, "66,ILLEGAL TRACK OR SECTOR,36,00\r",
          "Cannot read relative file data sector." },
    };
    for (const auto &b : broken) {
        std::vector<uint8_t> image = good;
        image[b.offset] = b.value;
        write_file(p, image);
        ASSERT_EQ(file_system_attach_disk(8, p.c_str()), 0) << b.what;
        error_channel(8);
        log_lines.clear();
        EXPECT_EQ(bus_open(8, 2, "DATA"), SERIAL_ST_ERROR) << b.what;
        EXPECT_EQ(error_channel(8), b.error) << b.what;
        EXPECT_TRUE(logged(b.log)) << b.what;
        EXPECT_EQ(bus_read(8, 2).size(), 1u) << b.what;  // the channel stays closed
        EXPECT_EQ(bus_st, SERIAL_ST_ERROR) << b.what;
        file_system_detach_disk(8);
    }
}

// On the 1581 the entry points to a super side sector; the 721st data block starts a second
// group of side sectors, which the super side sector lists and the chain of side sectors
// reaches; the file reopens with both groups.
TEST_F(VdriveRel, SuperSideSectorAndSecondGroup)
{
    const fs::path p = attach_fresh(DISK_IMAGE_TYPE_D81, "disk.d81");
    ASSERT_EQ(bus_open(8, 2, rel_name("BIG", 254)), 0);
    EXPECT_EQ(position(2, 721), "50,RECORD NOT RESENT,00,00\r");
    bus_write(8, 2, bytes_of("LAST"));
    EXPECT_EQ(error_channel(8), "00, OK,00,00\r");
    ASSERT_EQ(bus_close(8, 2), 0);

    const std::vector<uint8_t> image = file_bytes(p);
    const std::vector<uint8_t> entry = slice(d81_sector(image, 40, 3), 0, 32);
    EXPECT_EQ(entry[2], 0x84);
    EXPECT_EQ(entry[30] | entry[31] << 8, 721 + 7 + 1);
    const std::vector<uint8_t> super = d81_sector(image, entry[21], entry[22]);
    EXPECT_EQ(super[2], 0xfe);
    EXPECT_EQ(super[0], super[3]);
    EXPECT_EQ(super[1], super[4]);
    EXPECT_NE(super[5], 0);
    EXPECT_EQ(super[7], 0);

    // The chain of side sectors from the super side sector: six, then the second group.
    unsigned int track = super[0], sector = super[1];
    std::vector<std::vector<uint8_t>> sides;
    while (track != 0 && sides.size() < 10) {
        sides.push_back(d81_sector(image, track, sector));
        track = sides.back()[0];
        sector = sides.back()[1];
    }
    ASSERT_EQ(sides.size(), 7u);
    for (unsigned int i = 0; i < 7; i++) {
        EXPECT_EQ(sides[i][2], i % 6) << i;
        EXPECT_EQ(sides[i][3], 254) << i;
    }
    EXPECT_EQ(sides[5][0], super[5]);
    EXPECT_EQ(sides[5][1], super[6]);
    EXPECT_EQ(sides[6][1], 17);  // one pointer
    EXPECT_EQ(sides[6][4], super[5]);
    EXPECT_EQ(slice(sides[0], 4, 12), slice(sides[5], 4, 12));  // one table for the group

    ASSERT_EQ(bus_open(8, 3, "BIG"), 0);
    EXPECT_EQ(position(3, 721), "00, OK,00,00\r");
    EXPECT_EQ(text_of(bus_read(8, 3)), "LAST");
    EXPECT_EQ(position(3, 722), "50,RECORD NOT RESENT,00,00\r");
    ASSERT_EQ(bus_close(8, 3), 0);
}
