// The DTV flash chip: command sequences (program, erase, lockdown, identification,
// single-pulse program) and sector geometry.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "machine/c64dtvflash.h"
#include "test_c64dtvmem_fakes.h"

namespace {

void unlock(uint32_t base = 0)
{
    flash_store(base + 0xaaa, 0xaa);
    flash_store(base + 0x554, 0x55);
}

void command(uint8_t cmd, uint32_t base = 0)
{
    unlock(base);
    flash_store(base + 0xaaa, cmd);
}

void erase_command(uint8_t cmd, uint32_t address)
{
    command(0x80);
    unlock();
    flash_store(address, cmd);
}

class Flash : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (uint32_t a = 0; a < C64DTV_FLASH_SIZE; a++) {
            c64dtvflash_mem[a] = (uint8_t)(a * 13 + (a >> 16));
        }
        c64dtvflash_reset();
    }
    static uint8_t orig(uint32_t a) { return (uint8_t)(a * 13 + (a >> 16)); }
};

TEST_F(Flash, SectorGeometry)
{
    const struct {
        uint32_t address;
        int sector;
    } table[] = {
        {0x000000, 0},  {0x00ffff, 0},  {0x010000, 1},  {0x1effff, 30}, {0x1f0000, 31},
        {0x1f1fff, 31}, {0x1f2000, 32}, {0x1fe000, 38}, {0x1fffff, 38},
    };
    for (const auto &row : table) {
        EXPECT_EQ(c64dtvflash_sector_of(row.address), row.sector) << std::hex << row.address;
    }
}

TEST_F(Flash, ByteProgramAndsAndUnlockUsesAddressBits1To11)
{
    c64dtvflash_mem[0x1234] = 0xff;
    command(0xa0);
    EXPECT_EQ(c64dtvflash_state, 7);
    flash_store(0x1234, 0xf0);
    EXPECT_EQ(c64dtvflash_state, 0);
    EXPECT_EQ(c64dtvflash_mem[0x1234], 0xf0);
    command(0xa0);
    flash_store(0x1234, 0x3c);
    EXPECT_EQ(c64dtvflash_mem[0x1234], 0x30);  // programming only clears bits

    // $AA at $1AAA or $0AAB starts the sequence too; a wrong byte drops back to read mode.
    const struct {
        uint32_t address;
        uint8_t value;
        int state;
    } starts[] = {
        {0x0aaa, 0xaa, 1}, {0x1aaa, 0xaa, 1}, {0x0aab, 0xaa, 1}, {0x1f0aaa, 0xaa, 1},
        {0x0aac, 0xaa, 0}, {0x0aaa, 0xab, 0}, {0x0554, 0xaa, 0},
    };
    for (const auto &s : starts) {
        c64dtvflash_state = 0;
        flash_store(s.address, s.value);
        EXPECT_EQ(c64dtvflash_state, s.state) << std::hex << s.address;
    }
    c64dtvflash_state = 0;
    flash_store(0xaaa, 0xaa);
    flash_store(0x555, 0x55);  // $555 & $FFE = $554
    EXPECT_EQ(c64dtvflash_state, 2);
    flash_store(0xaaa, 0x12);  // unknown command
    EXPECT_EQ(c64dtvflash_state, 0);

    // Plain stores in read mode change nothing.
    flash_store(0x2000, 0x00);
    EXPECT_EQ(c64dtvflash_mem[0x2000], orig(0x2000));
}

TEST_F(Flash, SectorEraseAndLockdown)
{
    erase_command(0x30, 0x012345);  // a 64 KB sector
    for (uint32_t a : {0x010000u, 0x01ffffu}) {
        EXPECT_EQ(c64dtvflash_mem[a], 0xff);
    }
    EXPECT_EQ(c64dtvflash_mem[0x00ffff], orig(0x00ffff));
    EXPECT_EQ(c64dtvflash_mem[0x020000], orig(0x020000));

    // Lock sector 31 ($1F0000-$1F1FFF); erasing it is ignored, sector 32 still erases in 8 KB.
    erase_command(0x60, 0x1f0100);
    EXPECT_EQ(c64dtvflash_mem_lock[31], 0xff);
    erase_command(0x30, 0x1f0000);
    EXPECT_EQ(c64dtvflash_mem[0x1f0000], orig(0x1f0000));
    erase_command(0x30, 0x1f2abc);
    EXPECT_EQ(c64dtvflash_mem[0x1f2000], 0xff);
    EXPECT_EQ(c64dtvflash_mem[0x1f3fff], 0xff);
    EXPECT_EQ(c64dtvflash_mem[0x1f4000], orig(0x1f4000));
    EXPECT_EQ(c64dtvflash_mem[0x1f1fff], orig(0x1f1fff));

    // A locked sector refuses byte programs as well, in both program modes.
    command(0xa0);
    flash_store(0x1f0005, 0x00);
    EXPECT_EQ(c64dtvflash_mem[0x1f0005], orig(0x1f0005));

    // Chip erase leaves locked sectors alone; a reset unlocks.
    erase_command(0x10, 0);
    EXPECT_EQ(c64dtvflash_mem[0x000000], 0xff);
    EXPECT_EQ(c64dtvflash_mem[0x1effff], 0xff);
    EXPECT_EQ(c64dtvflash_mem[0x1f2000], 0xff);
    EXPECT_EQ(c64dtvflash_mem[0x1f0000], orig(0x1f0000));
    c64dtvflash_reset();
    EXPECT_EQ(c64dtvflash_mem_lock[31], 0);
}

TEST_F(Flash, Identification)
{
    erase_command(0x60, 0x010000);  // lock sector 1
    erase_command(0x60, 0x1f2000);  // lock sector 32
    command(0x90);
    EXPECT_EQ(c64dtvflash_state, 6);
    const struct {
        uint32_t address;
        uint8_t value;
    } table[] = {
        {0x000, 0x1f}, {0x001, 0x1f}, {0x002, 0xc2}, {0x003, 0xc2}, {0x004, 0x00}, {0x005, 0xff},
        {0x006, 0x08}, {0x007, 0x08}, {0x100, 0xfe}, {0x101, 0xfe}, {0x102, 0x78}, {0x103, 0x36},
        {0x104, 0x34}, {0x105, 0x64}, {0x106, 0x74}, {0x107, 0x76}, {0x108, 0x2d}, {0x109, 0x10},
        {0x10a, 0xff}, {0x010004, 0xff}, {0x020004, 0x00}, {0x1f2004, 0xff}, {0x1f0004, 0x00},
        {0x010000, 0xff},
    };
    for (const auto &row : table) {
        EXPECT_EQ(flash_read(row.address), row.value) << std::hex << row.address;
    }
    flash_store(0x1234, 0x00);  // anything but $F0 stays in identification
    EXPECT_EQ(c64dtvflash_state, 6);
    flash_store(0, 0xf0);
    EXPECT_EQ(c64dtvflash_state, 0);
    EXPECT_EQ(flash_read(0x000), orig(0x000));
}

TEST_F(Flash, SinglePulseProgramLastsUntilReset)
{
    erase_command(0xa0, 0);
    EXPECT_EQ(c64dtvflash_state, 10);
    c64dtvflash_mem[0x100] = 0xff;
    flash_store(0x100, 0x0f);
    flash_store(0x100, 0xfc);
    flash_store(0xaaa, 0xaa);  // not a command any more
    EXPECT_EQ(c64dtvflash_mem[0x100], 0x0c);
    EXPECT_EQ(c64dtvflash_mem[0xaaa], orig(0xaaa) & 0xaa);
    EXPECT_EQ(c64dtvflash_state, 10);
    c64dtvflash_reset();
    EXPECT_EQ(c64dtvflash_state, 0);
}

TEST_F(Flash, UnimplementedRegistersReturnToReadMode)
{
    command(0xd0);
    EXPECT_EQ(c64dtvflash_state, 8);
    flash_store(0x0, 0x12);
    EXPECT_EQ(c64dtvflash_state, 0);
    command(0xc0);
    EXPECT_EQ(c64dtvflash_state, 9);
    flash_store(0x100, 0x00);
    EXPECT_EQ(c64dtvflash_state, 0);
    EXPECT_EQ(c64dtvflash_mem[0x100], orig(0x100));
    // An aborted erase sequence: state 3 with a wrong byte.
    command(0x80);
    flash_store(0xaaa, 0x00);
    EXPECT_EQ(c64dtvflash_state, 0);
}

}  // namespace

// ---- Image file, write-back and blank images ------------------------------------------

#include <filesystem>
#include <fstream>
#include <iterator>

#include "framework/resources.h"
#include "machine/c64dtvmem.h"
#include "system/sys.h"
#include "support/logcapture.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> read_file(const fs::path &p)
{
    std::ifstream f(p, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

void write_file(const fs::path &p, const std::vector<uint8_t> &data)
{
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char *>(data.data()), (std::streamsize)data.size());
}

class FlashImage : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        resources_init("C64DTV");
        ASSERT_EQ(c64dtvflash_resources_init(), 0);
    }
    void SetUp() override
    {
        resources_set_int("c64dtvromrw", 0);
        for (int i = 0; i < 0x2000; i++) {
            mem_kernal_rom[i] = (uint8_t)(0xe0 + i);
            mem_basic_rom[i] = (uint8_t)(0xb0 + i);
        }
        for (int i = 0; i < 0x1000; i++) {
            mem_chargen_rom[i] = (uint8_t)(0xc0 + i);
        }
        image.assign(C64DTV_FLASH_SIZE, 0);
        for (size_t i = 0; i < image.size(); i++) {
            image[i] = (uint8_t)(i * 7 + (i >> 12));
        }
    }
    void TearDown() override
    {
        resources_set_int("c64dtvromrw", 0);
        resources_set_string("c64dtvromfilename", "");
    }
    temp_dir scratch;
    fs::path dir = scratch.path();
    std::vector<uint8_t> image;
};

TEST_F(FlashImage, LoadAndFallbackToC64Roms)
{
    write_file(dir / "good.bin", image);
    ASSERT_EQ(resources_set_string("c64dtvromfilename", (dir / "good.bin").c_str()), 0);
    EXPECT_EQ(std::memcmp(c64dtvflash_mem, image.data(), C64DTV_FLASH_SIZE), 0);
    EXPECT_EQ(c64dtvflash_load_image(), 0);

    // One byte short: refused; the first 64 KB get the C64 ROMs, the rest stays.
    std::vector<uint8_t> short_image(image.begin(), image.end() - 1);
    std::fill(short_image.begin(), short_image.end(), 0x00);
    write_file(dir / "good.bin", short_image);
    EXPECT_EQ(c64dtvflash_load_image(), -1);
    EXPECT_EQ(c64dtvflash_mem[0xe000], mem_kernal_rom[0]);
    EXPECT_EQ(c64dtvflash_mem[0xffff], mem_kernal_rom[0x1fff]);
    EXPECT_EQ(c64dtvflash_mem[0xa123], mem_basic_rom[0x123]);
    for (uint32_t base : {0x1000u, 0x9000u, 0xd000u}) {
        EXPECT_EQ(c64dtvflash_mem[base + 0x456], mem_chargen_rom[0x456]);
    }
    EXPECT_EQ(c64dtvflash_mem[0x0000], image[0x0000]);
    EXPECT_EQ(c64dtvflash_mem[0xc000], image[0xc000]);
    EXPECT_EQ(c64dtvflash_mem[0x10000], image[0x10000]);

    // No name at all: -2, also with the ROM copy.
    ASSERT_EQ(resources_set_string("c64dtvromfilename", ""), 0);
    c64dtvflash_mem[0xe000] = 0;
    EXPECT_EQ(c64dtvflash_load_image(), -2);
    EXPECT_EQ(c64dtvflash_mem[0xe000], mem_kernal_rom[0]);
}

TEST_F(FlashImage, WriteBackOnlyWhenEnabledAndAsAWhole)
{
    const fs::path path = dir / "dtvrom.bin";
    write_file(path, image);
    ASSERT_EQ(resources_set_string("c64dtvromfilename", path.c_str()), 0);

    // Programming through the chip, then shutdown without c64dtvromrw: the file stays.
    flash_store(0xaaa, 0xaa);
    flash_store(0x554, 0x55);
    flash_store(0xaaa, 0xa0);
    flash_store(0x12345, 0x00);
    c64dtvflash_shutdown();
    EXPECT_EQ(read_file(path), image);

    resources_set_int("c64dtvromrw", 1);
    c64dtvflash_shutdown();
    std::vector<uint8_t> expected = image;
    expected[0x12345] = 0x00;
    EXPECT_EQ(read_file(path), expected);

    // Round trip: the written image loads back.
    std::memset(c64dtvflash_mem, 0, C64DTV_FLASH_SIZE);
    EXPECT_EQ(c64dtvflash_load_image(), 0);
    EXPECT_EQ(std::memcmp(c64dtvflash_mem, expected.data(), C64DTV_FLASH_SIZE), 0);

    // A name change with c64dtvromrw saves the old image under the old name first.
    c64dtvflash_mem[0x1f0000] = 0x5a;
    expected[0x1f0000] = 0x5a;
    const fs::path other = dir / "other.bin";
    write_file(other, image);
    ASSERT_EQ(resources_set_string("c64dtvromfilename", other.c_str()), 0);
    EXPECT_EQ(read_file(path), expected);
    EXPECT_EQ(c64dtvflash_mem[0x1f0000], image[0x1f0000]);  // the new image was loaded

    // Nothing but the two images is left in the directory (no temporary files).
    int files = 0;
    for (const auto &e : fs::directory_iterator(dir)) {
        (void)e;
        files++;
    }
    EXPECT_EQ(files, 2);
}

TEST_F(FlashImage, WriteBackNeverDamagesTheUsersFile)
{
    // A wrong-size image with write-back on: the load falls back to the C64 ROMs and
    // shutdown leaves the file as it was.
    const fs::path path = dir / "dtvrom.bin";
    write_file(path, image);
    resources_set_int("c64dtvromrw", 1);
    ASSERT_EQ(resources_set_string("c64dtvromfilename", path.c_str()), 0);
    const std::vector<uint8_t> wrong(image.begin(), image.begin() + 0x10000);
    write_file(path, wrong);
    c64dtvflash_init();
    EXPECT_EQ(c64dtvflash_mem[0xe000], mem_kernal_rom[0]);
    c64dtvflash_shutdown();
    EXPECT_EQ(read_file(path), wrong);

    // The factory name is accepted when it does not load (the machine must start without
    // a DTV image), and such an image is not written back either.
    const fs::path cwd = fs::current_path();
    fs::current_path(dir);
    ASSERT_EQ(resources_set_string("c64dtvromfilename", "dtvrom.bin"), 0);
    EXPECT_EQ(c64dtvflash_mem[0xe000], mem_kernal_rom[0]);
    c64dtvflash_shutdown();
    EXPECT_EQ(read_file(path), wrong);
    fs::current_path(cwd);

    // A name change after a failed load does not write the old file either.
    write_file(path, image);
    ASSERT_EQ(resources_set_string("c64dtvromfilename", path.c_str()), 0);
    write_file(path, wrong);
    c64dtvflash_load_image();
    write_file(dir / "other.bin", image);
    ASSERT_EQ(resources_set_string("c64dtvromfilename", (dir / "other.bin").c_str()), 0);
    EXPECT_EQ(read_file(path), wrong);
}

TEST_F(FlashImage, NameSetterRefusesImagesThatDoNotLoad)
{
    const fs::path path = dir / "dtvrom.bin";
    write_file(path, image);
    ASSERT_EQ(resources_set_string("c64dtvromfilename", path.c_str()), 0);
    c64dtvflash_mem[0x4000] ^= 0xff;  // changed since the load: must survive a refusal

    write_file(dir / "short.bin", std::vector<uint8_t>(C64DTV_FLASH_SIZE - 1, 0));
    write_file(dir / "long.bin", std::vector<uint8_t>(C64DTV_FLASH_SIZE + 1, 0));
    const fs::path refused[] = {dir / "no" / "such" / "dir.bin", dir / "short.bin", dir / "long.bin", dir};
    for (const fs::path &name : refused) {
        SCOPED_TRACE(name);
        EXPECT_LT(resources_set_string("c64dtvromfilename", name.c_str()), 0);
        const char *current = nullptr;
        ASSERT_EQ(resources_get_string("c64dtvromfilename", &current), 0);
        EXPECT_STREQ(current, path.c_str());
        EXPECT_EQ(c64dtvflash_mem[0x4000], (uint8_t)(image[0x4000] ^ 0xff));
        EXPECT_EQ(c64dtvflash_mem[0xe000], image[0xe000]);
    }
    EXPECT_FALSE(fs::exists(dir / "no"));
}

// A name that is not there yet is a new image: the machine starts on the C64 ROMs copied
// into the flash, and with write-back the flash becomes that file at shutdown, whatever
// the program wrote to it included. An existing file that is not a whole image is refused
// with the reason and left alone.
TEST_F(FlashImage, ANewImageIsMadeAtShutdownAndAShortFileIsNeverUsed)
{
    log_lines.clear();
    sys_set_debug_hook(log_capture);
    const fs::path one_mb = dir / "half.bin";
    const std::vector<uint8_t> half(C64DTV_FLASH_SIZE / 2, 0x5a);
    write_file(one_mb, half);
    EXPECT_LT(resources_set_string("c64dtvromfilename", one_mb.c_str()), 0);
    EXPECT_TRUE(logged("half.bin is not a whole image of 2097152 bytes")) << "no reason given";
    EXPECT_EQ(read_file(one_mb), half);

    resources_set_int("c64dtvromrw", 1);
    const fs::path fresh = dir / "fresh.bin";
    ASSERT_EQ(resources_set_string("c64dtvromfilename", fresh.c_str()), 0);
    EXPECT_FALSE(fs::exists(fresh)) << "made before shutdown";
    EXPECT_EQ(c64dtvflash_mem[0xe000], mem_kernal_rom[0]);
    // The program programs a byte in the second sector and erases the top 8 KB sector.
    flash_store(0xaaa, 0xaa);
    flash_store(0x554, 0x55);
    flash_store(0xaaa, 0xa0);
    flash_store(0x12345, 0x42);
    const uint8_t programmed = c64dtvflash_mem[0x12345];
    erase_command(0x30, 0x1fe000);
    c64dtvflash_shutdown();
    sys_set_debug_hook(nullptr);

    const std::vector<uint8_t> made = read_file(fresh);
    ASSERT_EQ(made.size(), (size_t)C64DTV_FLASH_SIZE);
    EXPECT_EQ(made[0xe000], mem_kernal_rom[0]);
    EXPECT_EQ(made[0xffff], mem_kernal_rom[0x1fff]);
    EXPECT_EQ(made[0xa123], mem_basic_rom[0x123]);
    for (uint32_t base : {0x1000u, 0x9000u, 0xd000u}) {
        EXPECT_EQ(made[base + 0x456], mem_chargen_rom[0x456]);
    }
    EXPECT_EQ(made[0x12345], programmed);
    EXPECT_EQ(made[0x1fe000], 0xff);
    EXPECT_EQ(made[0x1fffff], 0xff);
    EXPECT_EQ(read_file(one_mb), half);
    // Only the two files: the new image went through a temporary file and a rename.
    int files = 0;
    for (const auto &e : fs::directory_iterator(dir)) {
        (void)e;
        files++;
    }
    EXPECT_EQ(files, 2);

    // The new file loads back whole and is written over from now on.
    std::memset(c64dtvflash_mem, 0, C64DTV_FLASH_SIZE);
    EXPECT_EQ(c64dtvflash_load_image(), 0);
    EXPECT_EQ(c64dtvflash_mem[0x12345], programmed);

    // The factory name found nowhere is a new image too.
    const fs::path cwd = fs::current_path();
    fs::current_path(dir);
    ASSERT_EQ(resources_set_string("c64dtvromfilename", "dtvrom.bin"), 0);
    c64dtvflash_shutdown();
    fs::current_path(cwd);
    EXPECT_EQ(read_file(dir / "dtvrom.bin").size(), (size_t)C64DTV_FLASH_SIZE);
}

TEST_F(FlashImage, BlankImage)
{
    std::memcpy(c64dtvflash_mem, image.data(), C64DTV_FLASH_SIZE);
    const fs::path path = dir / "blank.bin";
    create_blank_image(path.c_str(), 1);
    const std::vector<uint8_t> blank = read_file(path);
    ASSERT_EQ(blank.size(), (size_t)C64DTV_FLASH_SIZE);
    for (uint32_t block : {0u, 0x10000u}) {
        EXPECT_EQ(blank[block + 0xe000], image[0xe000]);
        EXPECT_EQ(blank[block + 0xbfff], image[0xbfff]);
        EXPECT_EQ(blank[block + 0x1000], image[0x1000]);
        EXPECT_EQ(blank[block + 0x9fff], image[0x9fff]);
        EXPECT_EQ(blank[block + 0xd800], image[0xd800]);
        EXPECT_EQ(blank[block + 0x0000], 0xff);
        EXPECT_EQ(blank[block + 0xc000], 0xff);
    }
    EXPECT_EQ(blank[0x20000 + 0xe000], 0xff);
    EXPECT_EQ(blank[0x1fffff], 0xff);

    create_blank_image(path.c_str(), 0);
    const std::vector<uint8_t> plain = read_file(path);
    ASSERT_EQ(plain.size(), (size_t)C64DTV_FLASH_SIZE);
    EXPECT_EQ(std::count(plain.begin(), plain.end(), 0xff), (long)C64DTV_FLASH_SIZE);

    create_blank_image("", 1);  // refused, no crash
    create_blank_image((dir / "no" / "dir" / "x.bin").c_str(), 1);
    EXPECT_FALSE(fs::exists(dir / "no"));
}

}  // namespace
