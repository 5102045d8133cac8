// Programs for the autostart tests: a BASIC line "10 SYS2061" in front of machine code that
// writes a text onto screen row 12, as a PRG file (load address $0801), and the image that
// holds it, written through the virtual drive.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "media/vdrive/vdrive.h"
#include "vdrive_fixture.h"

namespace autostart_test {

constexpr uint16_t text_row_address = 0x0400 + 12 * 40;

// The text in upper case letters, digits and blanks.
inline std::vector<uint8_t> sys_program(const std::string &text)
{
    std::vector<uint8_t> prg = {
        0x01, 0x08,                          // load address $0801
        0x0b, 0x08, 0x0a, 0x00,              // link to $080B, line 10
        0x9e, '2', '0', '6', '1', 0x00,      // SYS2061
        0x00, 0x00,                          // end of the program
        0xa2, 0x00,                          // $080D: LDX #0
        0xbd, 0x1b, 0x08,                    // $080F: LDA text,X
        0xf0, 0x06,                          //        BEQ done
        0x9d, text_row_address & 0xff, text_row_address >> 8,  // STA row,X
        0xe8,                                //        INX
        0xd0, 0xf5,                          //        BNE $080F
        0x60,                                // $081A: RTS
    };
    for (char c : text) {
        prg.push_back(static_cast<uint8_t>(c) & 0x3f);  // screen codes
    }
    prg.push_back(0);
    return prg;
}

// Writes the PRG file into the image through a drive of its own.
inline void write_prg(const std::filesystem::path &image, const std::string &name, const std::vector<uint8_t> &prg)
{
    vdrive_t *v = vdrive_internal_open_fsimage(image.c_str(), VDRIVE_TEMPORARY_UNIT, 0);
    ASSERT_NE(v, nullptr);
    const std::string open_name = name + ",P,W";
    ASSERT_EQ(vdrive_iec_open(v, reinterpret_cast<const uint8_t *>(open_name.c_str()),
                              static_cast<unsigned int>(open_name.size()), 1, nullptr), 0);
    for (uint8_t b : prg) {
        ASSERT_EQ(vdrive_iec_write(v, b, 1), 0);
    }
    ASSERT_EQ(vdrive_iec_close(v, 1), 0);
    ASSERT_EQ(vdrive_internal_close_disk_image(v), 0);
}

} // namespace autostart_test
