// The real program with printers on the serial bus: our test KERNAL, fed through "-keybuf",
// opens unit 4 and prints a line through the KERNAL traps, and leaves unit 5 open with a
// line of its own; the text files hold the lines, the second once the program has ended on
// SIGTERM. And the userport printer: a KERNAL of ours sets CIA2 up and strobes a line out of
// port B; the line is in the text device, or on the graphics output's page, whatever the
// order of the options.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "media/printer_bmp.h"
#include "support/process.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;

fs::path rom(const std::string &name) { return fs::path(SORREL_BUILD_DIR) / "roms" / (name + ".bin"); }

std::string text_of(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

TEST(PrinterProgram, ProgramPrintsThroughTheSerialBus)
{
    temp_dir dir;
    const fs::path log = dir / "sorrel.log";
    const fs::path output = dir / "output.txt";
    const fs::path unit4 = dir / "unit4.txt";
    const fs::path unit5 = dir / "unit5.txt";
    const std::string typed = "OPEN 5,5,0\\0dPRINT#5,\"LEFT OPEN\"\\0d"
                              "OPEN 4,4,0\\0dPRINT#4,\"HELLO PRINTER\"\\0dCLOSE 4\\0d";
    const std::vector<std::string> args = {
        std::string(SORREL_BIN_DIR) + "/sorrel", "-console", "-warp", "-logfile", log.string(),
        "-kernal", rom("serial_kernal").string(), "-basic", rom("firstlight_basic").string(),
        "-chargen", rom("firstlight_chargen").string(), "-c64dtvromimage", "",
        "-device4", "1", "-device5", "1", "-prtxtdev1", unit4.string(), "-prtxtdev2", unit5.string(),
        "-pr5txtdev", "1", "-keybuf", typed };
    const pid_t pid = spawn_program(args,
                                    { "XDG_CONFIG_HOME=" + (dir / "home" / "config").string(),
                                      "XDG_DATA_HOME=" + (dir / "home" / "data").string() },
                                    output.string());
    ASSERT_GT(pid, 0);
    child_guard program(pid);

    // The CLOSE of unit 4 comes last and closes its file.
    const bool printed = poll_until([&] { return text_of(unit4) == "HELLO PRINTER\r\n"; }, 30000, 50);
    kill(pid, SIGTERM);
    EXPECT_NE(program.wait(20000), -1) << "the program did not end on SIGTERM";
    const std::string logged_text = text_of(log);
    ASSERT_TRUE(printed) << text_of(unit4) << logged_text << text_of(output);

    // PRINT# without a name on OPEN reaches the printer without an open: it opens itself.
    EXPECT_NE(logged_text.find("Serial Interface: Auto-opening printer #4."), std::string::npos) << logged_text;
    EXPECT_EQ(text_of(unit5), "LEFT OPEN\r\n") << "the printer left open is closed at the end";
}

// The userport KERNAL prints "**PRINTED *" and a carriage return, then stops at $E080, where
// the monitor shows how many BUSY pulses it saw and quits. "-pruser" comes before the
// options that choose the printer's driver, output and file: the printer opens with them.
TEST(PrinterProgram, ProgramPrintsThroughTheUserport)
{
    const struct {
        const char *output;
        const char *file;  // the text device's name
    } cases[] = {
        { "text", "userport.txt" },
        { "graphics", "page" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.output);
        temp_dir dir;
        const fs::path log = dir / "sorrel.log";
        const fs::path output = dir / "output.txt";
        const fs::path script = dir / "script.txt";
        std::ofstream(script) << "m 0300 0300\nquit\n";
        const std::vector<std::string> args = {
            std::string(SORREL_BIN_DIR) + "/sorrel", "-console", "-logfile", log.string(),
            "-kernal", rom("userport_printer").string(), "-basic", rom("firstlight_basic").string(),
            "-chargen", rom("firstlight_chargen").string(), "-c64dtvromimage", "", "-initbreak", "0xe080",
            "-pruser", "-pruserdrv", "ascii", "-pruseroutput", c.output, "-prtxtdev1", (dir / c.file).string() };
        child_guard program(spawn_program(args,
                                          { "XDG_CONFIG_HOME=" + (dir / "home" / "config").string(),
                                            "XDG_DATA_HOME=" + (dir / "home" / "data").string() },
                                          output.string(), script.string()));
        ASSERT_GT(program.pid, 0);
        ASSERT_EQ(program.wait(30000), 0) << text_of(output) << text_of(log);
        // Every byte answered with a BUSY pulse on the FLAG input.
        EXPECT_NE(text_of(output).find(">C:0300  0c "), std::string::npos) << text_of(output);

        if (std::string(c.output) == "text") {
            // Nothing before the line: setting the strobe up as an output prints nothing.
            EXPECT_EQ(text_of(dir / c.file), "**PRINTED *\r\n") << text_of(log);
            continue;
        }
        const printer_test::bmp_page page = printer_test::read_bmp(dir / "page01.bmp");
        ASSERT_TRUE(page.ok) << text_of(log);
        EXPECT_EQ(page.width, 480);
        EXPECT_EQ(page.height, 594);
        // The first pixel row: ink where the line has '*', paper elsewhere; the next row blank.
        const std::string line = "**PRINTED *\r";
        for (int x = 0; x < 16; x++) {
            const bool ink = x < static_cast<int>(line.size()) && line[static_cast<size_t>(x)] == '*';
            EXPECT_EQ(page.pixel(x, 0), ink ? 0 : 1) << "column " << x;
            EXPECT_EQ(page.pixel(x, 1), 1) << "column " << x;
        }
        EXPECT_FALSE(fs::exists(dir / "page02.bmp"));
        EXPECT_FALSE(fs::exists(dir / "page")) << "the text device was opened as a file";
    }
}
