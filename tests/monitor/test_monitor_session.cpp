// The real program with "-console" and a KERNAL of our own (tests/roms/monitor_session.a),
// its monitor driven over standard input: the prompts, the register lines, the display of
// $DC0D leaving the CIA's interrupt flags alone, a short program assembled and shown, and
// "n", "z" and "ret" with an interrupt arriving inside the subroutine; an empty line repeats
// the last command outside assembly mode; the end of the input ends the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/tempdir.h"

namespace fs = std::filesystem;

namespace {

// The raster position on entry varies with the machine's timing, not with the monitor.
std::string without_raster(const std::string &text)
{
    return std::regex_replace(text, std::regex("\\*\\* Monitor [0-9]{3} [0-9]{3}\n"), "** Monitor LLL CCC\n");
}

struct session {
    int status;
    std::string output;
};

// Runs the program on the session KERNAL, stopped first at $E040, with the script as its
// standard input; killed (status -1) when it has not ended after the time given. The script
// and the output are kept in the folder given.
session run_session_in(const temp_dir &dir, const std::string &script, int timeout_ms)
{
    const fs::path input = dir / "script.txt";
    {
        std::ofstream f(input);
        f << script;
    }
    const std::string bin = SORREL_BIN_DIR;
    const std::vector<std::string> args = {bin + "/sorrel", "-console", "-kernal",
                                           std::string(SORREL_BUILD_DIR) + "/roms/monitor_session.bin", "-basic",
                                           bin + "/C64DTV/sorrel-basic.bin", "-chargen", bin + "/C64DTV/sorrel-chargen.bin",
                                           "-initbreak", "0xe040"};
    const fs::path output = dir / "output.txt";
    child_guard child(spawn_program(args,
                                    {"HOME=" + dir.str(), "XDG_CONFIG_HOME=" + (dir / "config").string(),
                                     "XDG_DATA_HOME=" + (dir / "data").string()},
                                    output.string(), input.string()));
    session r;
    r.status = child.wait(timeout_ms);
    std::ifstream f(output);
    std::stringstream text;
    text << f.rdbuf();
    r.output = without_raster(text.str());
    return r;
}

session run_session(const std::string &script, int timeout_ms)
{
    temp_dir dir;
    return run_session_in(dir, script, timeout_ms);
}

// Finds the parts in the output in their order.
void expect_in_order(const std::string &out, const std::vector<std::string> &parts)
{
    size_t at = 0;
    for (const std::string &part : parts) {
        const size_t found = out.find(part, at);
        ASSERT_NE(found, std::string::npos) << "missing after offset " << at << ":\n" << part << "\n--- in:\n" << out;
        at = found + part.size();
    }
}

TEST(MonitorSession, ScriptedOverStandardInput)
{
    const session r = run_session("r\n"
                                  "m dc0d dc0d\n"
                                  "m dc0d dc0d\n"
                                  "d dc0d dc0d\n"
                                  "sidefx on\n"
                                  "m dc0d dc0d\n"
                                  "m dc0d dc0d\n"
                                  "sidefx off\n"
                                  "a 1000 lda #$01\n"
                                  "sta $0400\n"
                                  "inc $d020\n"
                                  "rts\n"
                                  "\n"
                                  "m 1000 1008\n"
                                  "d 1000 1008\n"
                                  "break e0a0\n"
                                  "x\n"
                                  "n\n"
                                  "m 0200 0201\n"
                                  "x\n"
                                  "z\n"
                                  "\n"
                                  "ret\n"
                                  "m 0200 0201\n"
                                  "quit\n",
                                  30000);
    ASSERT_EQ(r.status, 0) << r.output;  // "quit" ends the program
    const std::string &out = r.output;

    const char *const expected[] = {
        // The initial breakpoint, the entry and the register lines.
        "BREAK: 1 C:$e040   enabled\n"
        "#1 (Break) .C:e040   EA         NOP\n"
        "\n** Monitor LLL CCC\n"
        "(C:$e040) r\n"
        "  ADDR AC XR YR SP 00 01 NV-BDIZC LIN CYC\n"
        ".;e040 ",
        "R3 R4 R5 R6 R7 R8 R9 R10 R11 R12 R13 R14 R15 ACM XYM\n",
        // The timer flag of $DC0D stays set while the display commands show it...
        "(C:$e040) m dc0d dc0d\n>C:dc0d  01 ",
        "(C:$dc0e) m dc0d dc0d\n>C:dc0d  01 ",
        "(C:$dc0e) d dc0d dc0d\n.C:dc0d   01 08      ORA ($08,X)\n",
        // ...until a read with its side effects clears it.
        "(C:$dc0f) m dc0d dc0d\n>C:dc0d  01 ",
        "(C:$dc0e) m dc0d dc0d\n>C:dc0d  00 ",
        // Assembly mode: the prompt follows the address; an empty line ends the mode.
        "(C:$dc0e) a 1000 lda #$01\n"
        ".1002  sta $0400\n"
        ".1005  inc $d020\n"
        ".1008  rts\n"
        ".1009  \n"
        "(C:$1009) m 1000 1008\n"
        ">C:1000  a9 01 8d 00  04 ee 20 d0  60 ",
        "(C:$1009) d 1000 1008\n"
        ".C:1000   A9 01      LDA #$01\n"
        ".C:1002   8D 00 04   STA $0400\n"
        ".C:1005   EE 20 D0   INC $D020\n"
        ".C:1008   60         RTS\n"
        "(C:$1009) break e0a0\n"
        "BREAK: 2 C:$e0a0   enabled\n"
        "(C:$1009) x\n"
        "#2 (Break) .C:e0a0   20 C0 E0   JSR $E0C0\n",
        // "n" over the JSR stops after it although an interrupt came inside the subroutine.
        "(C:$e0a0) n\n"
        "\n** Monitor LLL CCC\n"
        ".C:e0a3   78         SEI\n"
        "(C:$e0a3) m 0200 0201\n"
        ">C:0200  01 00 ",
        // "z" steps into it, the empty line steps again, "ret" returns across the interrupt.
        "(C:$e0a0) z\n"
        "\n** Monitor LLL CCC\n"
        ".C:e0c0   EA         NOP\n"
        "(C:$e0c0) \n"
        "\n** Monitor LLL CCC\n"
        ".C:e0c1   EA         NOP\n"
        "(C:$e0c1) ret\n"
        "\n** Monitor LLL CCC\n"
        ".C:e0a3   78         SEI\n"
        "(C:$e0a3) m 0200 0201\n"
        ">C:0200  02 01 ",
        "(C:$0202) quit\n",
    };
    size_t at = 0;
    for (const char *part : expected) {
        const size_t found = out.find(part, at);
        ASSERT_NE(found, std::string::npos) << "missing after offset " << at << ":\n" << part << "\n--- in:\n" << out;
        at = found + std::strlen(part);
    }
    EXPECT_TRUE(std::regex_search(out, std::regex("\n\\.;e040 [0-9a-f]{2} [0-9a-f]{2} [0-9a-f]{2} ff 2f [0-9a-f]{2} "
                                                  "[01]{2}1[01]{5} [0-9]{3} [0-9]{3}\n")))
        << out;
}

// Checkpoints on the running machine, labels and memory through files in the folder the
// session changes to, a screenshot, and a reset that stops at a breakpoint again.
TEST(MonitorSession, CheckpointsFilesAndLabels)
{
    temp_dir dir;
    const session r = run_session_in(dir,
                                     "cd " + dir.str() + "\n"
                                     "watch store 0201\n"
                                     "x\n"
                                     "del 2\n"
                                     "break e0c0 e0df\n"
                                     "ignore 3 5\n"
                                     "x\n"
                                     "del\n"
                                     "until e0a3\n"
                                     "break\n"
                                     "al e0c0 .sub\n"
                                     "sl \"labels.txt\"\n"
                                     "dl .sub\n"
                                     "ll \"labels.txt\"\n"
                                     "d e0a0 e0a0\n"
                                     "s \"code.prg\" 0 e0c0 e0c3\n"
                                     "l \"code.prg\" 0 1000\n"
                                     "m 1000 1003\n"
                                     "scrsh \"shot.bmp\"\n"
                                     "break e040\n"
                                     "reset\n"
                                     "quit\n",
                                     30000);
    ASSERT_EQ(r.status, 0) << r.output;
    expect_in_order(r.output, {
        "Changing to directory: `" + dir.str() + "'\n",
        // The store of INC $0201 stops before the next instruction.
        "(C:$e040) x\n#2 (Watch-store) .C:e0a7   4C 80 E0   JMP $E080\n",
        // Five crossings of the range are ignored: the sixth NOP stops.
        "(C:$e0a7) x\n#3 (Break) .C:e0c5   EA         NOP\n",
        "(C:$e0c5) until e0a3\nUNTIL: 4 C:$e0a3   enabled\n#4 (Break) .C:e0a3   78         SEI\n",
        "(C:$e0a3) break\nNo breakpoints are set\n",
        "(C:$e0a3) d e0a0 e0a0\n.C:e0a0   20 C0 E0   JSR .sub\n",
        "(C:$e0a3) l \"code.prg\" 0 1000\nLoading code.prg from 1000\nto 1004 (4 bytes)\n",
        ">C:1000  ea ea ea ea ",
        "(C:$1004) reset\n#5 (Break) .C:e040   EA         NOP\n",
        "(C:$e040) quit\n",
    });
    std::ifstream labels(dir / "labels.txt");
    std::stringstream text;
    text << labels.rdbuf();
    EXPECT_EQ(text.str(), "al C:e0c0 .sub\n");
    EXPECT_EQ(fs::file_size(dir / "code.prg"), 6u);
    EXPECT_TRUE(fs::exists(dir / "shot.bmp"));
}

// At the end of the input the monitor ends the program as "quit" does, with status 0 and a
// line in the log, and without the last command running again: whether the input ends at
// once, after a command, after the monitor was left and entered again at a breakpoint, or
// inside a last line without its line feed (which still runs).
TEST(MonitorSession, TheEndOfInputEndsTheProgramAsQuitDoes)
{
    const struct {
        const char *script;
        const char *tail;  // the output's end
    } cases[] = {
        { "", "\n** Monitor LLL CCC\n(C:$e040) \n" },
        { "r\n", "  00  12\n(C:$e040) \n" },
        { "break e0a0\nx\nm 0200 0201\n", "(C:$e0a0) m 0200 0201\n>C:0200  00 00 " },
        { "m 0200 0201", "(C:$e040) m 0200 0201\n>C:0200  00 00 " },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.script);
        temp_dir dir;
        const session r = run_session_in(dir, c.script, 30000);
        EXPECT_EQ(r.status, 0) << r.output;
        const std::string &out = r.output;
        const size_t at = out.rfind(c.tail);
        ASSERT_NE(at, std::string::npos) << out;
        // Nothing ran after the last command: at most its listing and one prompt follow.
        const std::string rest = out.substr(at + std::strlen(c.tail));
        EXPECT_EQ(rest.find(">C:"), std::string::npos) << out;
        EXPECT_LE(std::count(rest.begin(), rest.end(), '('), 1) << out;
        std::ifstream log(dir / "config" / "sorrel" / "kelp.log");
        std::stringstream text;
        text << log.rdbuf();
        EXPECT_NE(text.str().find("Monitor: end of input, quitting.\n"), std::string::npos) << text.str();
    }
}

}  // namespace
