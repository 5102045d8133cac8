// The machine's ROM images: loading through the ROM-name settings (a failed load changes
// nothing), the KERNAL revision read from the loaded image, and the revision patch.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/resources.h"
#include "framework/sysfile.h"
#include "framework/traps.h"
#include "machine/c64dtv.h"
#include "machine/c64dtvmem.h"
#include "machine/hummeradc.h"
#include "support/tempdir.h"

namespace fs = std::filesystem;

namespace {

class MachineRom : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        resources_init("C64DTV");
        sysfile_init("C64DTV");
        traps_init();
        ASSERT_EQ(traps_resources_init(), 0);
        ASSERT_EQ(hummeradc_resources_init(), 0);
        ASSERT_EQ(c64dtv_resources_init(), 0);
        c64dtv_rom_loading_enabled = 1;
    }

    void SetUp() override
    {
        resources_set_string("KernalRev", "");
        std::memset(mem_kernal_rom, 0xea, sizeof(mem_kernal_rom));
    }

    temp_dir scratch;

    fs::path file(const std::string &name, size_t size, uint8_t fill)
    {
        fs::path p = scratch / name;
        std::ofstream f(p, std::ios::binary);
        std::vector<char> data(size, (char)fill);
        f.write(data.data(), (std::streamsize)data.size());
        return p;
    }

    // A KERNAL image with the revision byte at $FF80 and a 16-bit byte sum of `sum`.
    static void kernal_with(uint8_t revision, uint16_t sum)
    {
        std::memset(mem_kernal_rom, 0, sizeof(mem_kernal_rom));
        mem_kernal_rom[0x1f80] = revision;
        unsigned int rest = (uint16_t)(sum - revision);
        for (int i = 0; rest > 0 && i < 0x1f80; i++) {
            const unsigned int b = rest > 255 ? 255 : rest;
            mem_kernal_rom[i] = (uint8_t)b;
            rest -= b;
        }
    }
};

TEST_F(MachineRom, NameSettingsReloadAndAFailedLoadChangesNothing)
{
    const fs::path basic = file("basic.bin", 0x2000, 0x11);
    ASSERT_EQ(resources_set_string("BasicName", basic.c_str()), 0);
    EXPECT_EQ(mem_basic_rom[0], 0x11);
    EXPECT_EQ(mem_basic_rom[0x1fff], 0x11);

    const struct { const char *setting; size_t size; const uint8_t *rom; } cases[] = {
        {"BasicName", 0x1000, mem_basic_rom},
        {"KernalName", 0x1fff, mem_kernal_rom},
        {"ChargenName", 0x0800, mem_chargen_rom},
    };
    for (const auto &c : cases) {
        const uint8_t first = c.rom[0];
        const fs::path shortfile = file(std::string(c.setting) + ".short", c.size, 0x77);
        EXPECT_EQ(resources_set_string(c.setting, shortfile.c_str()), -1) << c.setting;
        EXPECT_EQ(c.rom[0], first) << c.setting;
        EXPECT_EQ(resources_set_string(c.setting, "/nonexistent/rom.bin"), -1) << c.setting;
        EXPECT_EQ(c.rom[0], first) << c.setting;
    }

    const fs::path kernal = file("kernal.bin", 0x2000, 0x22);
    ASSERT_EQ(resources_set_string("KernalName", kernal.c_str()), 0);
    EXPECT_EQ(mem_kernal_rom[0x1000], 0x22);
    EXPECT_EQ(mem_kernal_trap_rom[0x1000], 0x22);
    const fs::path chargen = file("chargen.bin", 0x1000, 0x33);
    ASSERT_EQ(resources_set_string("ChargenName", chargen.c_str()), 0);
    EXPECT_EQ(mem_chargen_rom[0xfff], 0x33);
}

TEST_F(MachineRom, RevisionPatch)
{
    const struct {
        const char *text;
        int result;
        uint8_t ff80, e535, fff8;
    } cases[] = {
        {"", 0, 0x03, 0xea, 0xea},      // nothing to do
        {"sx", 0, 0x43, 0x06, 0x42},
        {"SX", 0, 0x43, 0x06, 0x42},
        {"0", 0, 0x00, 0x0e, 0x42},
        {"100", 0, 0x64, 0x01, 0x00},
        {"4064", 0, 0x64, 0x01, 0x00},  // the same column as 100
        {"3", 0, 0x03, 0xea, 0xea},     // already revision 3: not patched
        {"3a", -1, 0x03, 0xea, 0xea},
        {"-5", -1, 0x03, 0xea, 0xea},   // the minus sign is not a digit
        {"5", -1, 0x03, 0xea, 0xea},    // no column for it
    };
    for (const auto &c : cases) {
        std::memset(mem_kernal_rom, 0xea, sizeof(mem_kernal_rom));
        mem_kernal_rom[0x1f80] = 3;
        EXPECT_EQ(c64mem_patch_kernal(c.text), c.result) << c.text;
        EXPECT_EQ(mem_kernal_rom[0x1f80], c.ff80) << c.text;
        EXPECT_EQ(mem_kernal_rom[0x0535], c.e535) << c.text;
        EXPECT_EQ(mem_kernal_rom[0x1ff8], c.fff8) << c.text;
    }
}

TEST_F(MachineRom, KernalCheckReadsTheRevisionOfTheLoadedImage)
{
    resources_set_string("KernalRev", "sx");
    // Revision 3 with a known sum: recognised, so the wanted revision is patched in.
    kernal_with(3, 50633);
    EXPECT_EQ(c64mem_kernal_check(), 0);
    EXPECT_EQ(mem_kernal_rom[0x1f80], 0x43);
    // Revision 3 with an unknown sum: a warning only, no patch.
    kernal_with(3, 12345);
    EXPECT_EQ(c64mem_kernal_check(), 0);
    EXPECT_EQ(mem_kernal_rom[0x1f80], 3);
    // A failing patch is the check's result.
    resources_set_string("KernalRev", "7");
    kernal_with(100, 49680);
    EXPECT_EQ(c64mem_kernal_check(), -1);
}

} // namespace
