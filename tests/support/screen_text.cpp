/*
 * Lets a test run the emulated machine and read what a program printed straight from the machine's
 * RAM. The screen is decoded afresh on each call, so frames must be run before new output can
 * show. The dump and the search both work on the same decoded lines.
 */
#include "support/screen_text.h"

#include <cstdint>

#include "machine/machine.h"
#include "machine/maincpu.h"
#include "machine/mem.h"

void run_frames(int frames)
{
    maincpu_test_run(static_cast<uint32_t>(frames) * machine_get_timing()->cycles_per_frame, UINT32_MAX);
}

std::vector<std::string> screen_lines(void)
{
    std::vector<std::string> lines;
    for (unsigned int r = 0; r < 25; r++) {
        std::string line;
        for (unsigned int c = 0; c < 40; c++) {
            const uint8_t code = mem_ram[0x0400 + r * 40 + c];
            // These are screen codes, not ASCII: 1 becomes 'A' and 26 'Z', while 32 to 63 agree
            // with ASCII, so 0x30 is '0'.
            line += code >= 1 && code <= 26 ? static_cast<char>('A' + code - 1)
                    : code >= 32 && code < 64 ? static_cast<char>(code)
                                               : '.';
        }
        while (!line.empty() && line.back() == ' ') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}

std::string screen_dump(void)
{
    std::string s;
    for (const std::string &l : screen_lines()) {
        s += "|" + l + "\n";
    }
    return s;
}

bool on_screen(const std::string &text)
{
    for (const std::string &l : screen_lines()) {
        // The lines have lost their trailing blanks, so a text ending in a space matches nothing.
        if (l == text) {
            return true;
        }
    }
    return false;
}
