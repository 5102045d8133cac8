// Snapshot modules "C64MEM" and "C64ROM": round trip, optional ROM module, the module's
// byte layout (the memory, the blitter and the DMA engine each writing their parts),
// and refusal of truncated, wrong-version or out-of-range modules without any change to
// the machine.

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

// The tests fill the chips' global state with seeded patterns, pass it through one scratch file
// with the fixture's write() and read(), and compare copies taken before and after. The layout
// test builds the expected file on its own from layout_t, and the damage test edits the bytes of a
// good file and compares raw copies of the chip records. The six bytes here reach the module
// through hooks that SetUp installs, so they take part in each comparison. A change to the
// module's field order has to be made in layout_t::module_bytes and in the offset enum together.
uint8_t hummer_state[6];
void hummer_get(uint8_t s[6]) { std::memcpy(s, hummer_state, 6); }
void hummer_set(const uint8_t s[6]) { std::memcpy(hummer_state, s, 6); }

template <typename T>
std::vector<uint8_t> bytes_of(const T &object)
{
    // The raw bytes take in padding and pointer values, so this suits a before-and-after check of
    // one object, not a comparison of two objects built separately.
    const uint8_t *p = reinterpret_cast<const uint8_t *>(&object);
    return std::vector<uint8_t>(p, p + sizeof(T));
}

// What the modules save, field by field.
struct machine_state_t {
    std::vector<uint8_t> ram, flash;
    // The locks belong with the flash: both travel in "C64ROM", while the registers are in
    // "C64MEM".
    std::vector<uint8_t> locks, blitter_regs, dma_regs;
    pport_t port;
    uint8_t kernal_segment, basic_segment;
    // The configuration has no byte in the module. Comparing it checks that reading works it out
    // again from the restored port.
    int flash_state, config;
    uint32_t dma_source, dma_dest, blit_a, blit_b, blit_d;
    std::vector<uint8_t> hummer;

    static machine_state_t capture()
    {
        // The memories are copied, not referenced, so a capture stays as it was when the machine
        // is refilled.
        machine_state_t m;
        m.ram.assign(mem_ram, mem_ram + C64DTV_RAM_SIZE);
        m.flash.assign(c64dtvflash_mem, c64dtvflash_mem + C64DTV_FLASH_SIZE);
        m.locks.assign(c64dtvflash_mem_lock, c64dtvflash_mem_lock + C64DTV_FLASH_SECTORS);
        m.blitter_regs.assign(c64dtvblitter_state.regs, c64dtvblitter_state.regs + 32);
        m.dma_regs.assign(c64dtvdma_state.regs, c64dtvdma_state.regs + 32);
        m.port = c64dtvmem_state.pport;
        m.kernal_segment = c64dtvmem_state.kernal_segment;
        m.basic_segment = c64dtvmem_state.basic_segment;
        m.flash_state = c64dtvflash_state;
        m.config = c64dtvmem_state.mem_config;
        m.dma_source = c64dtvdma_state.source_address;
        m.dma_dest = c64dtvdma_state.dest_address;
        m.blit_a = c64dtvblitter_state.sourceA_addr;
        m.blit_b = c64dtvblitter_state.sourceB_addr;
        m.blit_d = c64dtvblitter_state.dest_addr;
        m.hummer.assign(hummer_state, hummer_state + 6);
        return m;
    }
    bool operator==(const machine_state_t &o) const
    {
        // The port is compared by field, so padding in it cannot make two equal states differ.
        return ram == o.ram && flash == o.flash && locks == o.locks && blitter_regs == o.blitter_regs &&
               dma_regs == o.dma_regs && port.dir == o.port.dir && port.data == o.port.data &&
               port.dir_read == o.port.dir_read && port.data_read == o.port.data_read &&
               port.data_falloff == o.port.data_falloff && kernal_segment == o.kernal_segment &&
               basic_segment == o.basic_segment && flash_state == o.flash_state && config == o.config &&
               dma_source == o.dma_source && dma_dest == o.dma_dest && blit_a == o.blit_a && blit_b == o.blit_b &&
               blit_d == o.blit_d && hummer == o.hummer;
    }
};

// Everything a refused module must leave alone, down to the last byte of the three chips'
// state records (also what no module saves: a transfer in progress, the blitter's status).
struct all_bytes_t {
    machine_state_t saved;
    std::vector<uint8_t> mem, dma, blitter;

    static all_bytes_t capture()
    {
        return {machine_state_t::capture(), bytes_of(c64dtvmem_state), bytes_of(c64dtvdma_state),
                bytes_of(c64dtvblitter_state)};
    }
    bool operator==(const all_bytes_t &o) const
    {
        // The saved fields cover the RAM, flash and locks, and the raw records add the working
        // state of the chips.
        return saved == o.saved && mem == o.mem && dma == o.dma && blitter == o.blitter;
    }
};

void fill_state(uint8_t seed)
{
    // The shifted term changes the pattern every 2 KB, so data put back at the wrong place tends
    // to show. With seed 5, address 12345 gets 61725 + 6, which is 35 as a byte. One loop fills
    // both memories, so the flash must be at least as large as the RAM.
    for (uint32_t a = 0; a < C64DTV_RAM_SIZE; a++) {
        mem_ram[a] = (uint8_t)(a * seed + (a >> 11));
        c64dtvflash_mem[a] = (uint8_t)(a * (seed + 2) + (a >> 13));
    }
    for (int i = 0; i < C64DTV_FLASH_SECTORS; i++) {
        // An odd seed locks the odd sectors and an even seed locks none, so seeds 3 and 8 give
        // different locks.
        c64dtvflash_mem_lock[i] = (uint8_t)((i * seed) & 1 ? 0xff : 0);
    }
    for (int i = 0; i < 32; i++) {
        c64dtvblitter_state.regs[i] = (uint8_t)(seed + i);
        c64dtvdma_state.regs[i] = (uint8_t)(seed * 3 + i);
    }
    // The port is written through mem_store, not by field, so the memory configuration follows it.
    // The segments below are plain field writes, which rebuild nothing.
    mem_store(0x0000, (uint8_t)(0x2f ^ seed));
    mem_store(0x0001, (uint8_t)(0x35 ^ seed));
    c64dtvmem_state.kernal_segment = (uint8_t)(0x40 + seed);
    c64dtvmem_state.basic_segment = (uint8_t)(0x03 + seed);
    c64dtvflash_state = 6;
    c64dtvdma_state.source_address = 0x123456 + seed;
    c64dtvdma_state.dest_address = 0x1fffff - seed;
    c64dtvblitter_state.sourceA_addr = 0x1234560 + seed;
    c64dtvblitter_state.sourceB_addr = 0x0abcde0 + seed;
    c64dtvblitter_state.dest_addr = 0x1ffff00 + seed;
    for (int i = 0; i < 6; i++) {
        hummer_state[i] = (uint8_t)(seed * 5 + i);
    }
}

// A DMA transfer and a blit in the middle of their work: state no module saves.
void busy_chips(uint8_t seed)
{
    // These values are not zero, so a refused read that resets or reschedules a chip shows up in
    // the raw comparison.
    c64dtvdma_state.status = 1;
    c64dtvdma_state.step_state = 3;
    c64dtvdma_state.count = 0x8000u + seed;
    c64dtvdma_state.source_line_count = seed;
    c64dtvdma_state.irq_enable = 0x80;
    c64dtvdma_state.scheduled = 0x40;
    c64dtvblitter_state.status = 2;
    c64dtvblitter_state.count = (uint16_t)(0x100 + seed);
    c64dtvblitter_state.cacheA = {0x01020304u + seed, 0x1000};
    c64dtvblitter_state.sourceA_prev = seed;
}

// ---- The "C64MEM" layout, byte by byte ---------------------------------------------

void put_dword(std::vector<uint8_t> &v, uint32_t d)
{
    // Low byte first: 0x2a1234 becomes 34 12 2A 00.
    for (int i = 0; i < 4; i++) {
        v.push_back((uint8_t)(d >> (8 * i)));
    }
}

// Values for every field of the module, each different from its neighbours.
struct layout_t {
    // With the direction 0, the port formula gives configuration 7 whatever the data byte holds,
    // which is what the read-back part of the test expects.
    uint8_t data = 0x35, dir = 0x00;
    uint8_t blitter_regs[32], dma_regs[32];
    uint8_t kernal_segment = 0x41, basic_segment = 0x1c;
    uint8_t flash_state = 7;
    uint32_t dma_source = 0x2a1234, dma_dest = 0xfffffffe;  // a destination run below 0
    // The top bits are in use here, so an address masked or narrowed on its way through the file
    // would not compare equal.
    uint32_t blit_a = 0x12345670, blit_b = 0x0abcdef0, blit_d = 0xfffffff8;
    uint8_t hummer[6] = {0x61, 0x62, 0x63, 0x64, 0x65, 0x66};
    uint8_t data_falloff = 0x30, data_read = 0x07, dir_read = 0x00;

    layout_t()
    {
        // The blitter values run from $B0 to $CF and the DMA values from $40 to $9D. The ranges do
        // not overlap, so swapped or shifted register blocks cannot match.
        for (int i = 0; i < 32; i++) {
            blitter_regs[i] = (uint8_t)(0xb0 + i);
            dma_regs[i] = (uint8_t)(0x40 + 3 * i);
        }
    }
    // Neighbouring bytes differ, and the shifted term changes every 512 bytes. Address $000123
    // gives $23 ^ $00 ^ $3C = $1F.
    static uint8_t ram(uint32_t a) { return (uint8_t)(a ^ (a >> 9) ^ 0x3c); }

    // The module as its bytes: name, version 0.0, size, then the fields in their order.
    std::vector<uint8_t> module_bytes() const
    {
        // The body is built first because the header holds the size.
        std::vector<uint8_t> body;
        body.push_back(data);
        body.push_back(dir);
        for (uint32_t a = 0; a < C64DTV_RAM_SIZE; a++) {
            body.push_back(ram(a));
        }
        body.insert(body.end(), blitter_regs, blitter_regs + 32);
        body.insert(body.end(), dma_regs, dma_regs + 32);
        body.push_back(kernal_segment);
        body.push_back(basic_segment);
        body.push_back(flash_state);
        put_dword(body, dma_source);
        put_dword(body, dma_dest);
        put_dword(body, blit_a);
        put_dword(body, blit_b);
        put_dword(body, blit_d);
        body.insert(body.end(), hummer, hummer + 6);
        body.push_back(data_falloff);
        body.push_back(data_read);
        body.push_back(dir_read);
        // The name is padded with zeros to 16 bytes, followed by two version bytes.
        std::vector<uint8_t> m(16, 0);
        std::memcpy(m.data(), "C64MEM", 6);
        m.push_back(0);
        m.push_back(0);
        // The size counts the module's own 22 header bytes (16 + 2 + 4) as well as the body.
        put_dword(m, (uint32_t)(22 + body.size()));
        m.insert(m.end(), body.begin(), body.end());
        return m;
    }

    // Puts every field into the machine as it stands (the port's read-back bytes too).
    void apply() const
    {
        for (uint32_t a = 0; a < C64DTV_RAM_SIZE; a++) {
            mem_ram[a] = ram(a);
        }
        // The initialiser follows the order of pport_t, not that of the module, where data comes
        // before dir. Setting the port directly keeps the chosen read-back bytes, which a store to
        // $00 or $01 could replace.
        c64dtvmem_state.pport = {dir, data, dir_read, data_read, data_falloff};
        std::memcpy(c64dtvblitter_state.regs, blitter_regs, 32);
        std::memcpy(c64dtvdma_state.regs, dma_regs, 32);
        c64dtvmem_state.kernal_segment = kernal_segment;
        c64dtvmem_state.basic_segment = basic_segment;
        c64dtvflash_state = flash_state;
        c64dtvdma_state.source_address = dma_source;
        c64dtvdma_state.dest_address = dma_dest;
        c64dtvblitter_state.sourceA_addr = blit_a;
        c64dtvblitter_state.sourceB_addr = blit_b;
        c64dtvblitter_state.dest_addr = blit_d;
        std::memcpy(hummer_state, hummer, 6);
    }
};

// Offsets of the parts in the module's body.
enum : size_t {
    // Each offset builds on the one before, so a new field moves everything after it. The fields
    // other than RAM add up to 98 bytes, and the layout test checks the total against
    // module_bytes().
    BODY_RAM = 2,
    BODY_BLITTER_REGS = BODY_RAM + C64DTV_RAM_SIZE,
    BODY_DMA_REGS = BODY_BLITTER_REGS + 32,
    BODY_SEGMENTS = BODY_DMA_REGS + 32,
    BODY_FLASH_STATE = BODY_SEGMENTS + 2,
    BODY_DMA_ADDRESSES = BODY_FLASH_STATE + 1,
    BODY_BLITTER_ADDRESSES = BODY_DMA_ADDRESSES + 8,
    BODY_HUMMER = BODY_BLITTER_ADDRESSES + 12,
    BODY_PORT_READBACK = BODY_HUMMER + 6,
    BODY_SIZE = BODY_PORT_READBACK + 3,
    MODULE_HEADER = 22,
    // The length of a snapshot file without modules, which file_header() checks against a real
    // one.
    FILE_HEADER = 37,
};

std::vector<uint8_t> file_bytes(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector, so the size checks of the callers fail.
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

void put_file(const std::string &path, const std::vector<uint8_t> &bytes)
{
    // Truncating matters because the damaged variants are often shorter than the file they
    // replace. The stream closes on return, so the bytes are on file before read() opens it.
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char *>(bytes.data()), (std::streamsize)bytes.size());
}

class MemSnapshot : public ::testing::Test {
protected:
    void SetUp() override
    {
        c64dtvmem_chip_hooks_reset();
        c64dtvmem_chip_hooks.hummeradc_get_state = hummer_get;
        c64dtvmem_chip_hooks.hummeradc_set_state = hummer_set;
        // The segment map is set before the memory tables are built, and the chip resets clear
        // what an earlier test left in the DMA engine and blitter.
        dtv_identity_map();
        c64dtvmem_initialize_memory();
        c64dtvdma_reset();
        c64dtvblitter_reset();
        path = (scratch / "test.vsf").string();
    }
    void TearDown() override
    {
        c64dtvmem_chip_hooks_reset();
    }

    void write(int save_roms)
    {
        // A failed assertion returns from this helper only, and the calling test runs on. The file
        // is closed here so that read() can open it again.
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
            // -99 is neither success nor the -1 of a refused module, so a file that will not open
            // cannot pass as a refusal.
            return -99;
        }
        const int result = c64dtvmem_snapshot_read_module(s);
        snapshot_close(s);
        return result;
    }
    // The file's header as the framework writes it, without modules.
    std::vector<uint8_t> file_header()
    {
        // This uses the same path as write() and put_file(), so the bytes are taken into memory
        // before either replaces the file.
        snapshot_t *s = snapshot_create(path.c_str(), 1, 0, "C64DTV");
        EXPECT_NE(s, nullptr);
        snapshot_close(s);
        std::vector<uint8_t> header = file_bytes(path);
        EXPECT_EQ(header.size(), (size_t)FILE_HEADER);
        return header;
    }
    temp_dir scratch;
    std::string path;
};

TEST_F(MemSnapshot, RoundTripWithAndWithoutRoms)
{
    fill_state(3);
    const machine_state_t saved = machine_state_t::capture();
    // With seed 3 the direction is $2C and the data $36: the low bits of ~$2C are 3, those of $36
    // are 6, and together they give 7.
    EXPECT_EQ(saved.config, (~(0x2f ^ 3) | (0x35 ^ 3)) & 7);
    write(1);
    fill_state(8);
    // If the two seeds gave equal states, the round trip below would pass without reading
    // anything, so the test stops here.
    ASSERT_FALSE(machine_state_t::capture() == saved);
    ASSERT_EQ(read(), 0);
    EXPECT_TRUE(machine_state_t::capture() == saved);

    // Without "C64ROM" the flash and its locks are left as they are.
    write(0);
    // The file now holds the state of seed 3 that was just read back. Filling with seed 8 again
    // makes the flash and locks differ from it, so the check can tell values left alone from
    // values restored.
    fill_state(8);
    const machine_state_t now = machine_state_t::capture();
    ASSERT_EQ(read(), 0);
    machine_state_t expected = saved;
    expected.flash = now.flash;
    expected.locks = now.locks;
    EXPECT_TRUE(machine_state_t::capture() == expected);
}

TEST_F(MemSnapshot, ModuleBytesAreTheFixedLayout)
{
    // Written: exactly the bytes of the layout, field by field, whoever writes which part.
    std::vector<uint8_t> expected = file_header();
    // The layout goes in by field, without any store through the memory, so the file must hold
    // these values exactly.
    const layout_t layout;
    layout.apply();
    write(0);
    const std::vector<uint8_t> module = layout.module_bytes();
    // This ties the enum's offsets to module_bytes() before the damage test relies on them.
    ASSERT_EQ(module.size(), MODULE_HEADER + BODY_SIZE);
    expected.insert(expected.end(), module.begin(), module.end());
    const std::vector<uint8_t> written = file_bytes(path);
    ASSERT_EQ(written.size(), expected.size());
    EXPECT_TRUE(written == expected);
    // Only the first difference is reported. File index 59 is body offset 0, so a negative offset
    // points into one of the two headers.
    for (size_t i = 0; i < written.size() && i < expected.size(); i++) {
        if (written[i] != expected[i]) {
            ADD_FAILURE() << "first difference at body offset " << (long)(i - FILE_HEADER - MODULE_HEADER);
            break;
        }
    }

    // Read: a file of those bytes (as earlier versions wrote it) puts every field back.
    fill_state(9);
    put_file(path, expected);
    // The state of seed 9 was put in after writing, so the checks below see the file's values and
    // not what apply() left behind.
    ASSERT_EQ(read(), 0);
    EXPECT_EQ(c64dtvmem_state.pport.data, layout.data);
    EXPECT_EQ(c64dtvmem_state.pport.dir, layout.dir);
    EXPECT_EQ(c64dtvmem_state.mem_config, 7);
    EXPECT_EQ(mem_read(0x0001), 0x07);  // bit 3 from the saved falloff, not the current one
    EXPECT_EQ(mem_ram[0x000123], layout_t::ram(0x000123));
    EXPECT_EQ(mem_ram[0x1fffff], layout_t::ram(0x1fffff));
    EXPECT_EQ(0, std::memcmp(c64dtvblitter_state.regs, layout.blitter_regs, 32));
    EXPECT_EQ(0, std::memcmp(c64dtvdma_state.regs, layout.dma_regs, 32));
    EXPECT_EQ(c64dtvmem_state.kernal_segment, layout.kernal_segment);
    EXPECT_EQ(c64dtvmem_state.basic_segment, layout.basic_segment);
    EXPECT_EQ(c64dtvflash_state, layout.flash_state);
    EXPECT_EQ(c64dtvdma_state.source_address, layout.dma_source);
    EXPECT_EQ(c64dtvdma_state.dest_address, layout.dma_dest);
    EXPECT_EQ(c64dtvblitter_state.sourceA_addr, layout.blit_a);
    EXPECT_EQ(c64dtvblitter_state.sourceB_addr, layout.blit_b);
    EXPECT_EQ(c64dtvblitter_state.dest_addr, layout.blit_d);
    EXPECT_EQ(0, std::memcmp(hummer_state, layout.hummer, 6));
    // The KERNAL view follows the restored mapper register: RAM block 1.
    EXPECT_EQ(mem_read(0xfffc), layout_t::ram(0x01fffc));
}

TEST_F(MemSnapshot, DamagedModulesChangeNothing)
{
    fill_state(5);
    write(1);
    const std::vector<uint8_t> bytes = file_bytes(path);
    const size_t mem_module = FILE_HEADER;
    const size_t rom_module = mem_module + MODULE_HEADER + BODY_SIZE;
    // This proves that the computed offset lands on the second module. The string ends at the zero
    // padding of the name field.
    ASSERT_EQ(std::string(reinterpret_cast<const char *>(&bytes[rom_module])), "C64ROM");

    // "C64MEM" whose size field ends it after `body` bytes, and nothing after it.
    auto module_cut = [&](size_t body) {
        std::vector<uint8_t> v(bytes.begin(), bytes.begin() + (long)(mem_module + MODULE_HEADER + body));
        // The size agrees with the shortened file, so the reader has to notice missing fields and
        // not just the end of the file. A cut 1000 bytes into the RAM gives 22 + 2 + 1000 = 1024.
        const uint32_t size = (uint32_t)(MODULE_HEADER + body);
        // The size field sits after the 16 name bytes and two version bytes. Copying it in host
        // order matches the file's low-byte-first order on a little-endian host.
        std::memcpy(&v[mem_module + 18], &size, 4);
        return v;
    };
    // The offset counts from the start of the file, and each variant starts from an undamaged
    // copy.
    auto with_byte = [&](size_t offset, uint8_t value) {
        std::vector<uint8_t> v = bytes;
        v[offset] = value;
        return v;
    };
    // The cuts go through the parts in body order, so a reader that stores fields as it goes is
    // caught at each stage. In the "C64ROM" rows the memory module is complete, so both modules
    // must be checked before either changes the machine.
    const struct {
        const char *what;
        std::vector<uint8_t> data;
    } variants[] = {
        {"file cut in the RAM", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 1000000)},
        {"module too short", module_cut(BODY_DMA_REGS + 8)},
        {"module ends in the RAM", module_cut(BODY_RAM + 1000)},
        {"module ends in the blitter registers", module_cut(BODY_BLITTER_REGS + 31)},
        {"module ends in the DMA registers", module_cut(BODY_DMA_REGS + 1)},
        {"module ends before the mapper registers", module_cut(BODY_SEGMENTS)},
        {"module ends before the flash state", module_cut(BODY_FLASH_STATE)},
        {"module ends in the DMA addresses", module_cut(BODY_DMA_ADDRESSES + 6)},
        {"module ends in the blitter addresses", module_cut(BODY_BLITTER_ADDRESSES + 11)},
        {"module ends in the Hummer state", module_cut(BODY_HUMMER + 5)},
        {"flash command state 11", with_byte(mem_module + MODULE_HEADER + BODY_FLASH_STATE, 11)},
        {"flash command state 255", with_byte(mem_module + MODULE_HEADER + BODY_FLASH_STATE, 255)},
        {"C64MEM version 1.0", with_byte(mem_module + 16, 1)},
        {"C64MEM version 0.1", with_byte(mem_module + 17, 1)},
        {"C64ROM version 0.1", with_byte(rom_module + 17, 1)},
        {"C64ROM cut", std::vector<uint8_t>(bytes.begin(), bytes.end() - 10)},
        {"no module", std::vector<uint8_t>(bytes.begin(), bytes.begin() + FILE_HEADER)},
    };
    for (const auto &v : variants) {
        SCOPED_TRACE(v.what);
        put_file(path, v.data);
        // The file came from seed 5, so any field loaded from it before the refusal differs from
        // seed 9. The capture comes last, right before the read.
        fill_state(9);
        busy_chips(9);
        const all_bytes_t before = all_bytes_t::capture();
        EXPECT_EQ(read(), -1);
        EXPECT_TRUE(all_bytes_t::capture() == before);
    }

    // The flash command states 0-10 are all taken.
    {
        // 10 is the highest state taken, next to the refused 11 above. fill_state sets 6, so a 10
        // afterwards can only come from the file.
        put_file(path, with_byte(mem_module + MODULE_HEADER + BODY_FLASH_STATE, 10));
        fill_state(9);
        EXPECT_EQ(read(), 0);
        EXPECT_EQ(c64dtvflash_state, 10);
    }

    // The three read-back port bytes at the end are optional.
    {
        // Cutting three bytes before "C64ROM" drops that module too, and the size field is lowered
        // to match, so the file is short but consistent.
        std::vector<uint8_t> v(bytes.begin(), bytes.begin() + (long)(rom_module - 3));
        const uint32_t size = (uint32_t)(rom_module - 3 - mem_module);
        std::memcpy(&v[mem_module + 18], &size, 4);
        put_file(path, v);
        fill_state(9);
        EXPECT_EQ(read(), 0);
        // This is the seed 5 pattern, 35 at this address, where the seed 9 fill had left 7, so the
        // RAM was really loaded.
        EXPECT_EQ(mem_ram[12345], (uint8_t)(12345 * 5 + (12345 >> 11)));
    }
}

}  // namespace
