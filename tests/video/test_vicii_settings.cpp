// VIC-II DTV settings and options: the border mode re-times the chip with the machine's
// video standard, the collision and luminance settings, and the option texts.
#include <string>

#include "framework/cmdline.h"
#include "framework/translate_ids.h"
#include "video/palette.h"
#include "tests/video/test_vicii_fixture.h"

using namespace vicii_test;

namespace {

// The machine's standard setting, which the machine itself would declare.
int machine_video_standard = 0;
// Accepts whatever it is given, so a test can select a standard such as -2 without the setter
// refusing it.
int set_machine_video_standard(int value, void *)
{
    machine_video_standard = value;
    return 0;
}
const resource_int_t machine_resources[] = {
    {"MachineVideoStandard", 0, RESOURCE_EVENT_SHARED, 0, &machine_video_standard,
     set_machine_video_standard, nullptr},
    {nullptr, 0, RESOURCE_EVENT_NONE, 0, nullptr, nullptr, nullptr},
};

std::vector<int> hook_calls;
// Only notes the value it is handed and leaves the chip's timing alone, so a test that installs it
// can check the calls but not a new geometry.
void record_change_timing(int timeval)
{
    hook_calls.push_back(timeval);
}

class ViciiSettings : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        init_once();
        ASSERT_EQ(resources_register_int(machine_resources), 0);
        ASSERT_EQ(cmdline_init(), 0);
        ASSERT_EQ(vicii_cmdline_options_init(), 0);
    }
    // The hooks go first, so that the resource changes below cannot reach a recorder left
    // installed. Both resources are then 0, and the explicit timing call brings the chip into line
    // with them.
    void SetUp() override
    {
        vicii_set_machine_hooks(nullptr);
        hook_calls.clear();
        ASSERT_EQ(resources_set_int("MachineVideoStandard", 0), 0);
        ASSERT_EQ(resources_set_int("VICIIBorderMode", 0), 0);
        vicii_change_timing(0, 0);
    }
    void TearDown() override
    {
        vicii_set_machine_hooks(nullptr);
        resources_set_int("VICIIBorderMode", 0);
        vicii_change_timing(0, 0);
    }
};

TEST_F(ViciiSettings, BorderModeKeepsTheVideoStandard)
{
    ASSERT_EQ(resources_set_int("MachineVideoStandard", -2), 0);
    vicii_change_timing(-2, 0);
    ASSERT_EQ(resources_set_int("VICIIBorderMode", 1), 0);
    EXPECT_EQ(vicii.cycles_per_line, 65) << "still NTSC";
    EXPECT_EQ(vicii.screen_leftborderwidth, 56);
    EXPECT_EQ(vicii.raster.geometry->screen_width, 420u);
    EXPECT_LT(resources_set_int("VICIIBorderMode", 3), 0) << "no such mode";
    EXPECT_EQ(vicii.border_mode, 1);
}

TEST_F(ViciiSettings, BorderModeGoesThroughTheMachineWhenItIsThere)
{
    // Static, so the table outlives the pointer handed to the chip; TearDown takes the hooks out
    // again.
    static const vicii_machine_hooks_t recording = {.change_timing = record_change_timing};
    vicii_set_machine_hooks(&recording);
    ASSERT_EQ(resources_set_int("MachineVideoStandard", -2), 0);
    ASSERT_EQ(resources_set_int("VICIIBorderMode", 2), 0);
    ASSERT_EQ(resources_set_int("VICIIBorderMode", 2), 0);
    ASSERT_EQ(hook_calls.size(), 1u) << "only a change re-times";
    // The mode sits from bit 12 up and is XORed onto the standard: 2 << 12 is 8192, and -2 ^ 8192
    // is -8194. XORing with 8192 again gives back -2.
    EXPECT_EQ(hook_calls[0], -2 ^ (2 << 12));
}

TEST_F(ViciiSettings, BorderOptionTakesWholeWordsOnly)
{
    // The last three arguments match no accepted word. Parsing still succeeds for them and the
    // mode becomes 0.
    const struct {
        const char *arg;
        int mode;
    } cases[] = {{"1", 1}, {"full", 1}, {"2", 2}, {"debug", 2}, {"0", 0},
                 {"fullx", 0}, {"12", 0}, {"Full", 0}};
    for (const auto &c : cases) {
        // Starts from a mode that differs from the expected one: 1 when 2 is expected, otherwise
        // 2. An option that did nothing would therefore fail the check.
        ASSERT_EQ(resources_set_int("VICIIBorderMode", 2 - (c.mode == 2)), 0);
        char prog[] = "sorrel";
        char opt[] = "-VICIIborders";
        std::string value = c.arg;
        char *argv[] = {prog, opt, value.data(), nullptr};
        int argc = 3;
        ASSERT_EQ(cmdline_parse(&argc, argv), 0) << c.arg;
        EXPECT_EQ(vicii.border_mode, c.mode) << c.arg;
    }
}

TEST_F(ViciiSettings, CollisionAndLuminanceOptions)
{
    // Within each pair the "+" form comes first and the "-" form last, so every setting ends at 1.
    // The two checks after the loop depend on that order.
    const struct {
        const char *opt;
        const char *resource;
        int value;
    } cases[] = {
        {"+VICIIcheckss", "VICIICheckSsColl", 0}, {"-VICIIcheckss", "VICIICheckSsColl", 1},
        {"+VICIIchecksb", "VICIICheckSbColl", 0}, {"-VICIIchecksb", "VICIICheckSbColl", 1},
        {"+newluminance", "VICIINewLuminances", 0}, {"-newluminance", "VICIINewLuminances", 1},
    };
    for (const auto &c : cases) {
        char prog[] = "sorrel";
        std::string opt = c.opt;
        char *argv[] = {prog, opt.data(), nullptr};
        int argc = 2;
        ASSERT_EQ(cmdline_parse(&argc, argv), 0) << c.opt;
        // -1 is neither expected value, so a read that stores nothing cannot pass.
        int v = -1;
        ASSERT_EQ(resources_get_int(c.resource, &v), 0);
        EXPECT_EQ(v, c.value) << c.opt;
    }
    EXPECT_EQ(vicii.check_ss_collisions, 1);
    EXPECT_EQ(vicii.new_luminances, 1);
}

TEST_F(ViciiSettings, LuminanceTablesChangeThePalette)
{
    ASSERT_EQ(resources_set_int("VICIINewLuminances", 1), 0);
    const palette_t *p = vicii.raster.canvas->palette;
    ASSERT_NE(p, nullptr);
    const uint8_t new_grey = p->entries[4].red;
    ASSERT_EQ(resources_set_int("VICIINewLuminances", 0), 0);
    // The pointer is fetched again because changing the setting may replace the palette; the
    // earlier grey was kept as a plain number for the same reason.
    p = vicii.raster.canvas->palette;
    EXPECT_LT(p->entries[4].red, new_grey) << "old luminance 4 is darker (49.95 < 68.2)";
    EXPECT_EQ(p->entries[0x0f].red, p->entries[0x0f].blue) << "chroma 0 is grey";
    // SetUp and TearDown do not touch this setting, so the test itself puts it back to 1.
    ASSERT_EQ(resources_set_int("VICIINewLuminances", 1), 0);
}

}  // namespace
