// Flash traps: directory entries and loads from the host directory, FlashTrueFS, names
// that would leave the directory, and installing the trap table into the KERNAL view.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/resources.h"
#include "framework/traps.h"
#include "machine/c64dtvflash.h"
#include "machine/c64dtvmem.h"
#include "machine/flash_trap.h"
#include "test_c64dtvmem_fakes.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;

void write_file(const fs::path &p, const std::vector<uint8_t> &data)
{
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char *>(data.data()), (std::streamsize)data.size());
}

class FlashTrap : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        resources_init("C64DTV");
        traps_init();
        ASSERT_EQ(traps_resources_init(), 0);
        ASSERT_EQ(flash_trap_resources_init(), 0);
    }
    void SetUp() override
    {
        c64dtvmem_chip_hooks_reset();
        dtv_identity_map();
        c64dtvmem_initialize_memory();
        std::memset(mem_ram, 0, 0x20000);
        dir = scratch.make("flash");
        ASSERT_EQ(resources_set_string("FSFlashDir", dir.c_str()), 0);
        ASSERT_EQ(resources_set_int("FlashTrueFS", 0), 0);
        flash_trap_reset();
        flash_trap_close_file();
    }
    void TearDown() override
    {
        flash_trap_close_file();
        resources_set_int("FlashTrueFS", 1);
    }

    // Starts a search for `name` (PETSCII bytes) as the DTV KERNAL does.
    static void start_search(const std::vector<uint8_t> &name)
    {
        mem_ram[0xf8] = 0x00;
        mem_ram[0xf9] = 0x00;
        mem_ram[0xfa] = 0x01;
        mem_ram[0xb7] = (uint8_t)name.size();
        mem_ram[0xbb] = 0x00;
        mem_ram[0xbc] = 0x04;
        for (size_t i = 0; i < name.size(); i++) {
            mem_ram[0x0400 + i] = name[i];
        }
    }
    static void next_search() { mem_ram[0xfa] = 0x00; }
    static std::vector<uint8_t> entry() { return std::vector<uint8_t>(mem_ram + 0x100, mem_ram + 0x120); }
    static void set_dest(uint32_t d)
    {
        mem_ram[0xfb] = d & 0xff;
        mem_ram[0xfc] = (d >> 8) & 0xff;
        mem_ram[0xfd] = (d >> 16) & 0xff;
    }

    temp_dir scratch;
    fs::path root = scratch.path(), dir;
};

TEST_F(FlashTrap, FindAndLoadAHostFile)
{
    write_file(dir / "0815.1", {0x01, 0x08, 'A', 'B', 'C'});
    start_search({0x30, 0x38, 0x31, 0x35, 0x2e, 0x31});  // digits and '.' are the same in PETSCII
    EXPECT_EQ(flash_trap_seek_next(), 1);
    std::vector<uint8_t> expected(32, 0);
    for (int i = 0; i < 6; i++) {
        expected[i] = (uint8_t)"0815.1"[i];
    }
    expected[24] = 0x11;
    expected[25] = 0x10;
    expected[26] = 0x02;
    expected[27] = 0x01;
    expected[28] = 0x08;
    EXPECT_EQ(entry(), expected);
    next_search();
    EXPECT_EQ(flash_trap_seek_next(), 1);
    EXPECT_EQ(entry(), std::vector<uint8_t>(32, 0x00));
    EXPECT_EQ(flash_trap_seek_next(), 1);
    EXPECT_EQ(entry(), std::vector<uint8_t>(32, 0xff));
    EXPECT_EQ(flash_trap_seek_next(), 1);
    EXPECT_EQ(entry(), std::vector<uint8_t>(32, 0xff));

    // The load puts the bytes after the load address at the 24-bit destination.
    set_dest(0x0120fe);
    EXPECT_EQ(flash_trap_load_body(), 1);
    EXPECT_EQ(mem_ram[0x0120fe], 'A');
    EXPECT_EQ(mem_ram[0x0120ff], 'B');
    EXPECT_EQ(mem_ram[0x012100], 'C');
    EXPECT_EQ(mem_ram[0xfb], 0x01);
    EXPECT_EQ(mem_ram[0xfc], 0x21);
    EXPECT_EQ(mem_ram[0xfd], 0x01);
    EXPECT_EQ(maincpu_regs.x, 0x01);
    EXPECT_EQ(maincpu_regs.y, 0x21);
    EXPECT_EQ(mem_ram[0xae], 0x01);
    EXPECT_EQ(mem_ram[0xaf], 0x21);

    // The file was closed: a second load moves nothing.
    set_dest(0x013000);
    EXPECT_EQ(flash_trap_load_body(), 1);
    EXPECT_EQ(mem_ram[0x013000], 0x00);
    EXPECT_EQ(mem_ram[0xfb], 0x00);
    EXPECT_EQ(mem_ram[0xfc], 0x30);
}

TEST_F(FlashTrap, LongestNameAndALoadAtTheTopOfRamStayInBounds)
{
    // The longest name the KERNAL can pass (255 bytes) is used whole; the entry carries
    // its first 24 bytes.
    const std::string long_name(255, '1');
    write_file(dir / long_name, {0x00, 0x10, 0x11, 0x22, 0x33, 0x44});
    start_search(std::vector<uint8_t>(255, 0x31));
    EXPECT_EQ(flash_trap_seek_next(), 1);
    const std::vector<uint8_t> e = entry();
    EXPECT_EQ(std::string(e.begin(), e.begin() + 24), long_name.substr(0, 24));
    EXPECT_EQ(e[24], 0x11);
    EXPECT_EQ(e[28], 0x10);

    // A copy that runs past the end of the 2 MB RAM wraps to its start.
    mem_ram[C64DTV_RAM_SIZE - 3] = 0x77;
    set_dest(0x1ffffe);
    EXPECT_EQ(flash_trap_load_body(), 1);
    EXPECT_EQ(mem_ram[C64DTV_RAM_SIZE - 3], 0x77);
    EXPECT_EQ(mem_ram[0x1ffffe], 0x11);
    EXPECT_EQ(mem_ram[0x1fffff], 0x22);
    EXPECT_EQ(mem_ram[0x000000], 0x33);
    EXPECT_EQ(mem_ram[0x000001], 0x44);
    EXPECT_EQ(mem_ram[0xfb], 0x02);
    EXPECT_EQ(mem_ram[0xfc], 0x00);
}

TEST_F(FlashTrap, MissingFileDummyNameAndTrueFs)
{
    start_search({0x58});  // "X": no such file
    EXPECT_EQ(flash_trap_seek_next(), 1);
    EXPECT_EQ(entry(), std::vector<uint8_t>(32, 0x00));

    start_search({});
    EXPECT_EQ(flash_trap_seek_next(), 1);
    std::vector<uint8_t> e = entry();
    EXPECT_EQ(std::string(e.begin(), e.begin() + 5), "DUMMY");
    EXPECT_EQ(e[27], 0x00);
    EXPECT_EQ(e[28], 0x00);

    // With the true flash file system the traps decline and touch nothing.
    resources_set_int("FlashTrueFS", 1);
    std::memset(mem_ram + 0x100, 0x77, 32);
    start_search({0x58});
    EXPECT_EQ(flash_trap_seek_next(), 0);
    EXPECT_EQ(flash_trap_load_body(), 0);
    EXPECT_EQ(entry(), std::vector<uint8_t>(32, 0x77));
}

TEST_F(FlashTrap, NamesThatWouldLeaveTheDirectoryAreRefused)
{
    // Files the names below would reach if they were joined to the directory as they are.
    // Both letter cases, so that they would be found whatever the name conversion makes.
    for (const char *n : {"secret", "SECRET"}) {
        write_file(root / n, {0x00, 0x10, 0x99});
    }
    fs::create_directories(dir / "sub");
    fs::create_directories(dir / "SUB");
    for (const char *n : {"sub/file", "SUB/FILE", "sub/FILE", "SUB/file"}) {
        write_file(dir / n, {0x00, 0x10, 0x99});
    }
    const struct {
        const char *what;
        std::vector<uint8_t> name;
    } table[] = {
        {"../secret", {0x2e, 0x2e, 0x2f, 0x53, 0x45, 0x43, 0x52, 0x45, 0x54}},
        {"sub/file", {0x53, 0x55, 0x42, 0x2f, 0x46, 0x49, 0x4c, 0x45}},
        {"sub\\file (PETSCII $DC)", {0x53, 0x55, 0x42, 0xdc, 0x46, 0x49, 0x4c, 0x45}},
        {"absolute", {0x2f, 0x45, 0x54, 0x43, 0x2f, 0x50, 0x41, 0x53, 0x53, 0x57, 0x44}},
        {"..", {0x2e, 0x2e}},
        {"control bytes that become ..", {0x01, 0x02}},
        {".", {0x2e}},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.what);
        flash_trap_reset();
        start_search(row.name);
        EXPECT_EQ(flash_trap_seek_next(), 1);
        EXPECT_EQ(entry(), std::vector<uint8_t>(32, 0x00));
        set_dest(0x014000);
        mem_ram[0x014000] = 0;
        EXPECT_EQ(flash_trap_load_body(), 1);
        EXPECT_EQ(mem_ram[0x014000], 0x00);
    }

    // The same holds with no directory set (names are then taken in the working directory).
    const fs::path cwd = fs::current_path();
    fs::current_path(dir);
    ASSERT_EQ(resources_set_string("FSFlashDir", ""), 0);
    for (const auto &row : table) {
        SCOPED_TRACE(row.what);
        start_search(row.name);
        EXPECT_EQ(flash_trap_seek_next(), 1);
        EXPECT_EQ(entry(), std::vector<uint8_t>(32, 0x00));
    }
    fs::current_path(cwd);

    const struct {
        const char *name;
        int safe;
    } names[] = {{"game", 1}, {"a.prg", 1}, {"...", 1}, {"", 0}, {".", 0}, {"..", 0}, {"a/b", 0}, {"/x", 0}, {"a\\b", 0}};
    for (const auto &n : names) {
        EXPECT_EQ(flash_trap_name_is_safe(n.name), n.safe) << n.name;
    }
}

TEST_F(FlashTrap, TableInstallsIntoTheKernalView)
{
    resources_set_int("VirtualDevices", 1);
    const uint8_t seek[] = {0x20, 0x79, 0xf8}, load[] = {0x20, 0xe9, 0xf7};
    std::memcpy(c64dtvflash_mem + 0xf77f, seek, 3);
    std::memcpy(c64dtvflash_mem + 0xf7cf, load, 3);
    ASSERT_EQ(flash_trap_init(flash_traps), 0);
    EXPECT_EQ(c64dtvflash_mem[0xf77f], TRAP_OPCODE);
    EXPECT_EQ(c64dtvflash_mem[0xf7cf], TRAP_OPCODE);
    EXPECT_EQ(c64dtvflash_mem[0xf780], 0x79);
    ASSERT_EQ(flash_trap_init(nullptr), 0);
    EXPECT_EQ(c64dtvflash_mem[0xf77f], 0x20);
    EXPECT_EQ(c64dtvflash_mem[0xf7cf], 0x20);
}

}  // namespace
