// One command line of the monitor, parsed and run on the machine. Lines that name a host
// path outside the scratch folder ('/' or "..") and the commands that end the program are
// passed over; the machine, the settings and the working folder are put back after.
#include "harness.h"

#include <unistd.h>

#include <cstring>
#include <string>

#include "monitor/mon_parse.h"

namespace {

// Each entry of this table becomes one seed, so the corpus starts from lines that reach many
// different commands. An input is cut to its first line, checked by passed_over and handed to the
// monitor's parser; a plain "del" follows, and the process goes back to the scratch folder. The
// restore flags at the end make the harness reload the settings and then the machine's snapshot,
// also after an input that was passed over.
const char *const lines[] = {
    "r", "r a=$10, x=$20", "m 1000 1040", "m ram00 0 20", "d e000 e020", "a 2000 lda #$01", "> c000 01 02 03",
    "f 1000 10ff ea", "h 0 ffff 4c", "c 1000 1100 2000", "t 1000 1100 3000", "i 0400 0500", "ii 0400 0440",
    "mc 2000", "ms 2000", "io", "bank", "bank ram00", "cpu 6502dtv", "break 1000", "watch store d020",
    "trace exec 1000 1010", "until 1234", "cond 1 if a == $10", "ignore 1 3", "disable 1", "enable 1",
    "del 1", "al c:1000 .start", "shl", "dl .start", "p $1000 + 2 * 3", "radix h", "sfx on", "dev 8",
    "keybuf \"hello\"", "resget \"VICIIVideoCache\"", "resset \"VICIIVideoCache\" \"0\"", "help", "help m",
    "chis 10", "mmzap", "mmsh", "bt", "z", "n", "ret", "g 1000", "reset 0", "screen", "pwd",
    "record \"rec.mon\"", "stop", "s \"prog\" 0 1000 1010", "l \"prog\" 0 2000", "bs \"raw\" 0 1000 10ff",
    "bl \"raw\" 0 3000", "dump \"snap.ksf\"", "undump \"snap.ksf\"", "sl \"labels\"", "ll \"labels\"",
    "br 18 0 1000", "bw 18 0 1000",
};

void seeds(void)
{
    int n = 0;
    for (const char *line : lines) {
        fuzz_seed("line" + std::to_string(n++), std::vector<uint8_t>(line, line + std::strlen(line)));
    }
}

bool passed_over(const std::string &line)
{
    // The whole line is searched, not just a file argument, so a division such as "p 6/2" is
    // passed over as well.
    if (line.find('/') != std::string::npos || line.find('\\') != std::string::npos
        || line.find("..") != std::string::npos || line.find('~') != std::string::npos) {
        return true;
    }
    const size_t start = line.find_first_not_of(" \t");
    // The word ends at a blank, a tab or a semicolon: "  x;r" gives "x", while "x5" stays "x5" and
    // is run. A line of blanks gives the empty word.
    const std::string word = start == std::string::npos ? "" : line.substr(start, line.find_first_of(" \t;", start) - start);
    return word == "quit" || word == "q" || word == "exit" || word == "x";
}

void one(const uint8_t *data, size_t size)
{
    std::string line(reinterpret_cast<const char *>(data), size);
    // The length 3 keeps the NUL among the characters that end the line; the literal alone would
    // stop before it. When none is found, npos makes substr keep everything.
    line = line.substr(0, line.find_first_of(std::string("\n\r\0", 3)));
    if (passed_over(line)) {
        return;
    }
    mon_parse_and_execute_line(line.c_str());
    mon_parse_and_execute_line("del");
    // Later inputs may use relative file names, so they must start from the scratch folder again.
    if (chdir(fuzz_scratch().c_str()) != 0) {
        fuzz_fail("cannot go back to the scratch folder");
    }
}

} // namespace

const fuzz_target_t fuzz_target = { "monitor_command", 0,
                                    FUZZ_RESTORE_MACHINE | FUZZ_RESTORE_SETTINGS, seeds, one, nullptr };
