// Snapshot modules "C64MEM" and "C64ROM": round trip, optional ROM module, and refusal of
// truncated or wrong-version modules without any change to the machine.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/snapshot.h"
#include "machine/c64dtvblitter.h"
#include "machine/c64dtvdma.h"
#include "machine/c64dtvflash.h"
#include "machine/c64dtvmem.h"
#include "test_c64dtvmem_fakes.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;

uint8_t hummer_state[6];
void hummer_get(uint8_t s[6]) { std::memcpy(s, hummer_state, 6); }
void hummer_set(const uint8_t s[6]) { std::memcpy(hummer_state, s, 6); }

struct machine_state_t {
    std::vector<uint8_t> ram, flash;
    std::vector<uint8_t> locks, blitter_regs, dma_regs;
    pport_t port;
    uint8_t kernal_segment, basic_segment;
    int flash_state, config;
    int dma_source, dma_dest, blit_a, blit_b, blit_d;
    std::vector<uint8_t> hummer;

    static machine_state_t capture()
    {
        machine_state_t m;
        m.ram.assign(mem_ram, mem_ram + C64DTV_RAM_SIZE);
        m.flash.assign(c64dtvflash_mem, c64dtvflash_mem + C64DTV_FLASH_SIZE);
        m.locks.assign(c64dtvflash_mem_lock, c64dtvflash_mem_lock + C64DTV_FLASH_SECTORS);
        m.blitter_regs.assign(c64dtvblitter_regs, c64dtvblitter_regs + 32);
        m.dma_regs.assign(c64dtvdma_regs, c64dtvdma_regs + 32);
        m.port = pport;
        m.kernal_segment = c64dtvmem_kernal_segment;
        m.basic_segment = c64dtvmem_basic_segment;
        m.flash_state = c64dtvflash_state;
        m.config = mem_config;
        m.dma_source = dma_source_address;
        m.dma_dest = dma_dest_address;
        m.blit_a = blit_sourceA_addr;
        m.blit_b = blit_sourceB_addr;
        m.blit_d = blit_dest_addr;
        m.hummer.assign(hummer_state, hummer_state + 6);
        return m;
    }
    bool operator==(const machine_state_t &o) const
    {
        return ram == o.ram && flash == o.flash && locks == o.locks && blitter_regs == o.blitter_regs &&
               dma_regs == o.dma_regs && port.dir == o.port.dir && port.data == o.port.data &&
               port.dir_read == o.port.dir_read && port.data_read == o.port.data_read &&
               port.data_falloff == o.port.data_falloff && kernal_segment == o.kernal_segment &&
               basic_segment == o.basic_segment && flash_state == o.flash_state && config == o.config &&
               dma_source == o.dma_source && dma_dest == o.dma_dest && blit_a == o.blit_a && blit_b == o.blit_b &&
               blit_d == o.blit_d && hummer == o.hummer;
    }
};

void fill_state(uint8_t seed)
{
    for (uint32_t a = 0; a < C64DTV_RAM_SIZE; a++) {
        mem_ram[a] = (uint8_t)(a * seed + (a >> 11));
        c64dtvflash_mem[a] = (uint8_t)(a * (seed + 2) + (a >> 13));
    }
    for (int i = 0; i < C64DTV_FLASH_SECTORS; i++) {
        c64dtvflash_mem_lock[i] = (uint8_t)((i * seed) & 1 ? 0xff : 0);
    }
    for (int i = 0; i < 32; i++) {
        c64dtvblitter_regs[i] = (uint8_t)(seed + i);
        c64dtvdma_regs[i] = (uint8_t)(seed * 3 + i);
    }
    mem_store(0x0000, (uint8_t)(0x2f ^ seed));
    mem_store(0x0001, (uint8_t)(0x35 ^ seed));
    c64dtvmem_kernal_segment = (uint8_t)(0x40 + seed);
    c64dtvmem_basic_segment = (uint8_t)(0x03 + seed);
    c64dtvflash_state = 6;
    dma_source_address = 0x123456 + seed;
    dma_dest_address = 0x1fffff - seed;
    blit_sourceA_addr = 0x1234560 + seed;
    blit_sourceB_addr = 0x0abcde0 + seed;
    blit_dest_addr = 0x1ffff00 + seed;
    for (int i = 0; i < 6; i++) {
        hummer_state[i] = (uint8_t)(seed * 5 + i);
    }
}

class MemSnapshot : public ::testing::Test {
protected:
    void SetUp() override
    {
        c64dtvmem_chip_hooks_reset();
        c64dtvmem_chip_hooks.hummeradc_get_state = hummer_get;
        c64dtvmem_chip_hooks.hummeradc_set_state = hummer_set;
        dtv_identity_map();
        c64dtvmem_initialize_memory();
        path = (scratch / "test.vsf").string();
    }
    void TearDown() override
    {
        c64dtvmem_chip_hooks_reset();
    }

    void write(int save_roms)
    {
        snapshot_t *s = snapshot_create(path.c_str(), 1, 0, "C64DTV");
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(c64dtvmem_snapshot_write_module(s, save_roms), 0);
        ASSERT_EQ(snapshot_close(s), 0);
    }
    int read()
    {
        uint8_t major, minor;
        snapshot_t *s = snapshot_open(path.c_str(), &major, &minor, "C64DTV");
        if (!s) {
            ADD_FAILURE() << "snapshot_open";
            return -99;
        }
        const int result = c64dtvmem_snapshot_read_module(s);
        snapshot_close(s);
        return result;
    }
    temp_dir scratch;
    std::string path;
};

TEST_F(MemSnapshot, RoundTripWithAndWithoutRoms)
{
    fill_state(3);
    const machine_state_t saved = machine_state_t::capture();
    EXPECT_EQ(saved.config, (~(0x2f ^ 3) | (0x35 ^ 3)) & 7);
    write(1);
    fill_state(8);
    ASSERT_FALSE(machine_state_t::capture() == saved);
    ASSERT_EQ(read(), 0);
    EXPECT_TRUE(machine_state_t::capture() == saved);

    // Without "C64ROM" the flash and its locks are left as they are.
    write(0);
    fill_state(8);
    const machine_state_t now = machine_state_t::capture();
    ASSERT_EQ(read(), 0);
    machine_state_t expected = saved;
    expected.flash = now.flash;
    expected.locks = now.locks;
    EXPECT_TRUE(machine_state_t::capture() == expected);
}

TEST_F(MemSnapshot, DamagedModulesChangeNothing)
{
    fill_state(5);
    write(1);
    const uintmax_t full = fs::file_size(path);
    std::vector<char> bytes(full);
    {
        std::ifstream f(path, std::ios::binary);
        f.read(bytes.data(), (std::streamsize)full);
    }
    const size_t mem_module = 37;
    const size_t rom_module = mem_module + 22 + 2 + C64DTV_RAM_SIZE + 64 + 3 + 20 + 6 + 3;
    ASSERT_EQ(std::string(&bytes[rom_module]), "C64ROM");

    auto write_variant = [&](const std::vector<char> &v) {
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f.write(v.data(), (std::streamsize)v.size());
    };
    struct variant_t {
        const char *what;
        std::vector<char> data;
    };
    std::vector<variant_t> variants;
    // The file cut in the middle of the RAM.
    variants.push_back({"cut in the RAM", std::vector<char>(bytes.begin(), bytes.begin() + 1000000)});
    // A module whose size field ends it before the DMA registers.
    {
        std::vector<char> v(bytes.begin(), bytes.begin() + rom_module);
        const uint32_t size = 22 + 2 + C64DTV_RAM_SIZE + 40;
        std::memcpy(&v[mem_module + 18], &size, 4);
        v.resize(mem_module + size);
        variants.push_back({"module too short", v});
    }
    // Version 1.0 of "C64MEM", and of "C64ROM".
    {
        std::vector<char> v = bytes;
        v[mem_module + 16] = 1;
        variants.push_back({"C64MEM version 1.0", v});
        v = bytes;
        v[rom_module + 17] = 1;
        variants.push_back({"C64ROM version 0.1", v});
    }
    // "C64ROM" without its locks.
    variants.push_back({"C64ROM cut", std::vector<char>(bytes.begin(), bytes.end() - 10)});
    // No "C64MEM" at all.
    variants.push_back({"no module", std::vector<char>(bytes.begin(), bytes.begin() + 37)});

    for (const auto &v : variants) {
        SCOPED_TRACE(v.what);
        write_variant(v.data);
        fill_state(9);
        const machine_state_t before = machine_state_t::capture();
        EXPECT_EQ(read(), -1);
        EXPECT_TRUE(machine_state_t::capture() == before);
    }

    // The three read-back port bytes at the end are optional.
    {
        std::vector<char> v(bytes.begin(), bytes.begin() + rom_module - 3);
        const uint32_t size = (uint32_t)(rom_module - 3 - mem_module);
        std::memcpy(&v[mem_module + 18], &size, 4);
        write_variant(v);
        fill_state(9);
        EXPECT_EQ(read(), 0);
        EXPECT_EQ(mem_ram[12345], (uint8_t)(12345 * 5 + (12345 >> 11)));
    }
}

}  // namespace
