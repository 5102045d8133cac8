// Autostart end to end: sorrel-bench boots the free replacement ROMs with the program's own
// "-autostart" option (and unit 8 on the lines), for a disk image made here and for a bare
// program file in a folder; the program's text is on the printed screen within five emulated
// seconds: the three that autostart waits after its reset, and the load.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/process.h"
#include "support/tempdir.h"
#include "support/testdata.h"
#include "autostart_fixture.h"

using namespace vdrive_test;
using namespace autostart_test;

namespace {

constexpr int frames = 250;

class AutostartProgram : public VdriveFixture {
protected:
    temp_dir scratch;

    void SetUp() override
    {
        SKIP_WITHOUT_TESTDATA();
        VdriveFixture::SetUp();
    }

    // The printed screen after the frames, lines without their trailing blanks.
    std::vector<std::string> boot(const std::vector<std::string> &options)
    {
        const fs::path roms = testdata_path("open-roms");
        std::vector<std::string> args = { std::string(SORREL_BIN_DIR) + "/sorrel-bench", "boot",
                                          "--kernal", (roms / "kernal_generic.rom").string(),
                                          "--basic", (roms / "basic_generic.rom").string(),
                                          "--chargen", (roms / "chargen_openroms.rom").string(),
                                          "--frames", std::to_string(frames), "--" };
        args.insert(args.end(), options.begin(), options.end());
        const program_result r = run_program(args, 120000, { "XDG_DATA_HOME=" + (scratch / "data").string() });
        EXPECT_EQ(r.status, 0) << r.output;
        std::vector<std::string> screen;
        size_t at = 0;
        while (at < r.output.size()) {
            size_t end = r.output.find('\n', at);
            if (end == std::string::npos) {
                end = r.output.size();
            }
            std::string line = r.output.substr(at, end - at);
            at = end + 1;
            while (!line.empty() && line.back() == ' ') {
                line.pop_back();
            }
            screen.push_back(line);
        }
        return screen;
    }

    static bool starts_a_line(const std::vector<std::string> &screen, const std::string &text)
    {
        for (const std::string &l : screen) {
            if (l.rfind(text, 0) == 0) {
                return true;
            }
        }
        return false;
    }

    static std::string dump(const std::vector<std::string> &screen)
    {
        std::string s;
        for (const std::string &l : screen) {
            s += "|" + l + "\n";
        }
        return s;
    }
};

TEST_F(AutostartProgram, DiskImage)
{
    const fs::path image = scratch / "game.d64";
    format_image(image, DISK_IMAGE_TYPE_D64);
    write_prg(image, "GAME", sys_program("STARTED FROM THE DISK"));
    const auto screen = boot({ "-autostart", image.string(), "-iecdevice8" });
    EXPECT_TRUE(starts_a_line(screen, "STARTED FROM THE DISK")) << dump(screen);
    EXPECT_TRUE(starts_a_line(screen, "LOAD\"*\",8,1")) << dump(screen);
    EXPECT_TRUE(starts_a_line(screen, "RUN:")) << dump(screen);
}

TEST_F(AutostartProgram, BareProgramFile)
{
    const fs::path folder = scratch.make("programs");
    write_file(folder / "game.prg", sys_program("STARTED FROM A PRG"));
    const auto screen = boot({ "-autostart", (folder / "game.prg").string(), "-iecdevice8" });
    EXPECT_TRUE(starts_a_line(screen, "STARTED FROM A PRG")) << dump(screen);
    EXPECT_TRUE(starts_a_line(screen, "LOAD\"GAME.PRG\",8,1")) << dump(screen);
    EXPECT_TRUE(starts_a_line(screen, "RUN:")) << dump(screen);
}

} // namespace
