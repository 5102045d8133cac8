// Shared by the printer tests: the settings registry, the system-file path with small
// synthetic printer ROMs and palette made here, the printers registered and started once
// per process, and per case a scratch folder for the text devices, the factory choice of
// drivers and outputs, and the drivers' states started afresh. A "capture" output keeps
// what a driver writes in memory, per slot.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/cmdline.h"
#include "framework/resources.h"
#include "framework/sysfile.h"
#include "media/printer/drv_mps803.h"
#include "media/printer/drv_nl10.h"
#include "media/printer/interface_serial.h"
#include "media/printer/interface_userport.h"
#include "media/printer/output_select.h"
#include "media/printer/printer.h"
#include "system/sys.h"
#include "support/logcapture.h"
#include "support/tempdir.h"
#include "video/gfxoutput/gfxoutput.h"
#include "video/palette.h"

namespace printer_test {

namespace fs = std::filesystem;

inline std::string file_text(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void write_file(const fs::path &p, const std::vector<uint8_t> &data)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(data.data()), static_cast<std::streamsize>(data.size()));
}

// ---- The capture output -------------------------------------------------------------------

struct capture_t {
    bool open = false;
    int opens = 0;
    printer_output_params_t params{};
    std::string bytes;
};
inline capture_t captured[PRINTER_NUM_SLOTS];

inline int capture_open(unsigned int prnr, const printer_output_params_t *params)
{
    captured[prnr].open = true;
    captured[prnr].opens++;
    captured[prnr].params = *params;
    return 0;
}
inline void capture_close(unsigned int prnr) { captured[prnr].open = false; }
inline int capture_putc(unsigned int prnr, uint8_t b)
{
    captured[prnr].bytes.push_back(static_cast<char>(b));
    return 0;
}
inline int capture_getc(unsigned int, uint8_t *) { return -1; }
inline int capture_flush(unsigned int) { return 0; }

inline const printer_output_t capture_output = {
    .name = "capture",
    .open = capture_open,
    .close = capture_close,
    .putc = capture_putc,
    .getc = capture_getc,
    .flush = capture_flush,
};

// The rows a driver wrote: the text split at line feeds (the last, unfinished one dropped).
inline std::vector<std::string> rows_of(const std::string &text)
{
    std::vector<std::string> rows;
    size_t start = 0;
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', start)) {
        rows.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    return rows;
}

// ---- Synthetic system files --------------------------------------------------------------

// The MPS-803 character ROM: 512 characters of 7 rows, each row's six dots in bits 7-2.
// 'A' (65) is a frame with a dot in the middle, 'B' (66) a full block; in the lower-case
// half (256 + c) 'A' is a diagonal; everything else is blank.
inline std::vector<uint8_t> mps803_rom()
{
    std::vector<uint8_t> rom(512 * 7, 0);
    const uint8_t frame[7] = { 0xFC, 0x84, 0x84, 0xA4, 0x84, 0x84, 0xFC };
    for (int r = 0; r < 7; r++) {
        rom[65 * 7 + r] = frame[r];
        rom[66 * 7 + r] = 0xFC;
        rom[(256 + 65) * 7 + r] = static_cast<uint8_t>(0x80 >> r);  // r = 6 falls outside the six dots
    }
    return rom;
}

constexpr int NL10_GLYPH_BAR = 65;     // 'A': every column full, dot rows 0-7
constexpr int NL10_GLYPH_TOP = 66;     // 'B': only the top dot of column 0
constexpr int NL10_SYMBOL_SEQUENCE = 0x5000;

// The NL-10 ROM: its identification, draft glyphs 'A' and 'B' with the attribute 0x8B
// (upper dot rows, columns 0-10), NLQ glyph 'A' with every half-row of its first column,
// and quote-mode symbols for the byte 147 (the sequence "BB") and for 148 (a sequence that
// sends 148 again).
inline std::vector<uint8_t> nl10_rom()
{
    std::vector<uint8_t> rom(32768, 0);
    const char id[] = "STAR NL-10C VER 1.1";
    for (int i = 0; i < 19; i++) {
        rom[0x3C7C + i] = static_cast<uint8_t>(id[i]);
    }
    rom[0x3C7C + 19] = 0xFF;
    uint8_t *bar = &rom[NL10_GLYPH_BAR * 12];
    bar[0] = 0x8B;
    for (int j = 1; j <= 11; j++) {
        bar[j] = 0xFF;
    }
    uint8_t *top = &rom[NL10_GLYPH_TOP * 12];
    top[0] = 0x8B;
    top[1] = 0x80;
    // NLQ 'A': attribute and the first column of the even and the odd half-rows.
    rom[0x0960 + NL10_GLYPH_BAR * 24] = 0x80;
    rom[0x0960 + NL10_GLYPH_BAR * 24 + 1] = 0xFF;
    rom[0x2190 + NL10_GLYPH_BAR * 24 + 1] = 0xFF;
    // Quote-mode table entry of 147 (entry 147 - 96), and its sequence.
    rom[0x428C + 2 * 51] = NL10_SYMBOL_SEQUENCE >> 8;
    rom[0x428C + 2 * 51 + 1] = NL10_SYMBOL_SEQUENCE & 0xff;
    rom[NL10_SYMBOL_SEQUENCE] = 'B';
    rom[NL10_SYMBOL_SEQUENCE + 1] = 'B';
    rom[NL10_SYMBOL_SEQUENCE + 2] = 0xFF;
    rom[0x428C + 2 * 52] = (NL10_SYMBOL_SEQUENCE + 3) >> 8;
    rom[0x428C + 2 * 52 + 1] = (NL10_SYMBOL_SEQUENCE + 3) & 0xff;
    rom[NL10_SYMBOL_SEQUENCE + 3] = 148;
    rom[NL10_SYMBOL_SEQUENCE + 4] = 'B';
    rom[NL10_SYMBOL_SEQUENCE + 5] = 0xFF;
    return rom;
}

inline const char *const palette_text = "# ink and paper\n10 20 30 0\nF0 E0 D0 0\n";

// ---- The fixture ---------------------------------------------------------------------------

// The interfaces, wired as the machine wires them, without the machine: the userport
// printer's BUSY line is the test's to install.
inline int interfaces_resources_init()
{
    return printer_interface_serial_resources_init() < 0 || printer_interface_userport_resources_init() < 0 ? -1 : 0;
}
inline int interfaces_cmdline_options_init()
{
    return printer_interface_serial_cmdline_options_init() < 0 || printer_interface_userport_cmdline_options_init() < 0
               ? -1
               : 0;
}
inline const printer_machine_hooks_t interfaces = {
    .resources_init = interfaces_resources_init,
    .cmdline_options_init = interfaces_cmdline_options_init,
    .resources_shutdown = nullptr,
    .init = printer_interface_serial_init,
    .shutdown = printer_interface_serial_shutdown,
};

class PrinterFixture : public ::testing::Test {
protected:
    static inline temp_dir *system_dir = nullptr;

    static void SetUpTestSuite()
    {
        sys_set_debug_hook(log_capture);
        system_dir = new temp_dir();
        write_file(system_dir->path() / "mps803", mps803_rom());
        write_file(system_dir->path() / "nl10-cbm", nl10_rom());
        std::ofstream(system_dir->path() / "mps803.kpl") << palette_text;

        ASSERT_EQ(resources_init("C64DTV"), 0);
        ASSERT_EQ(cmdline_init(), 0);
        sysfile_init("C64DTV");
        ASSERT_EQ(sysfile_resources_init(), 0);
        palette_init();
        gfxoutput_init();
        gfxoutput_early_init();
        printer_set_machine_hooks(&interfaces);
        ASSERT_EQ(printer_resources_init(), 0);
        ASSERT_EQ(printer_cmdline_options_init(), 0);
        output_select_register(&capture_output);
        ASSERT_EQ(resources_set_defaults(), 0);
        ASSERT_EQ(resources_set_string("Directory", system_dir->str().c_str()), 0);
        printer_init();
    }

    temp_dir scratch;

    void SetUp() override
    {
        log_lines.clear();
        for (capture_t &c : captured) {
            c = capture_t{};
        }
        for (int d = 1; d <= 3; d++) {
            resources_set_string_sprintf("PrinterTextDevice%d", (scratch / ("dev" + std::to_string(d))).c_str(), d);
        }
        for (const char *slot : { "4", "5", "Userport" }) {
            resources_set_string_sprintf("Printer%sDriver", "ascii", slot);
            resources_set_string_sprintf("Printer%sOutput", "text", slot);
            resources_set_int_sprintf("Printer%sTextDevice", 0, slot);
        }
        resources_set_int("PrinterUserport", 0);
        ASSERT_EQ(drv_mps803_init(), 0);
        ASSERT_EQ(drv_nl10_init(), 0);
    }

    // Closes every text device and graphics page the case left open.
    void TearDown() override
    {
        resources_set_int("PrinterUserport", 0);
        for (unsigned int prnr = 0; prnr < PRINTER_NUM_SLOTS; prnr++) {
            resources_set_string_sprintf("Printer%sOutput", "text", prnr == 0 ? "4" : prnr == 1 ? "5" : "Userport");
            output_select_close(prnr);
            resources_set_string_sprintf("Printer%sOutput", "graphics", prnr == 0 ? "4" : prnr == 1 ? "5" : "Userport");
            output_select_close(prnr);
        }
    }

    fs::path device(int d) const { return scratch / ("dev" + std::to_string(d)); }
};

} // namespace printer_test
