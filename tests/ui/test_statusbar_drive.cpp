// The drive part of the status bar on the running program (the headless host, no -console):
// unit 8 a true 1541 with our own DOS ROM (tests/roms/dos1541.a), the free replacement ROMs
// in the computer. After the drive's start its part shows " 8: 1.0" (the DOS bumps the head
// out to track 1) with a dark LED; LOAD"$",8 moves the head to 18.0 while the LED lights red,
// as bright as the share of the frame it was on, and once the directory is read the LED
// goes dark again; a head on a half-track shows it.
// The message part says which image was attached. Each start runs in a child (the machine
// starts once per process).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "drive/drive.h"
#include "machine/kbdbuf.h"
#include "media/vdrive_fixture.h"
#include "system/host.h"
#include "ui/statusbar.h"
#include "ui/ui.h"
#include "support/childcheck.h"
#include "support/machine_harness.h"
#include "support/tempdir.h"
#include "support/testdata.h"

namespace fs = std::filesystem;

namespace {

// The drive part (part 2 with one drive shown) as drawn: its label and the LED's colour.
struct drive_part_t {
    std::string label;
    uint32_t led = 0xffffffff;
    bool operator==(const drive_part_t &o) const { return label == o.label && led == o.led; }
};

drive_part_t drive_part(void)
{
    drive_part_t p;
    const host_statusbar_t *bar = statusbar_of(ui_get_main_window());
    if (bar == nullptr || bar->part_count != 4) {
        p.label = bar == nullptr ? std::string("<no status bar>") : std::string("<").append(std::to_string(bar->part_count)).append(" parts>");
        return p;
    }
    const host_statusbar_part_t &part = bar->parts[2];
    for (int i = 0; i < part.draw_count; i++) {
        const host_draw_t &d = part.draws[i];
        if (d.kind == HOST_DRAW_TEXT) {
            p.label = d.text;
        } else if (d.kind == HOST_DRAW_FILL && d.x0 == 47 && d.y0 == 2 && d.x1 == 63 && d.y1 == 14) {
            p.led = d.rgb;
        }
    }
    return p;
}

std::string message(void)
{
    return statusbar_text();
}

void watch_the_directory_load(void)
{
    run_frames(150);
    CHECK(message() == "Attached disk.d64 to device#8", "message part: `%s'", message().c_str());
    const drive_part_t idle = drive_part();
    CHECK(idle.label == " 8: 1.0" && idle.led == 0, "after the start: `%s' LED %06x", idle.label.c_str(), idle.led);
    CHECK(kbdbuf_feed("LOAD\"$\",8\r") == 0, "the keyboard buffer refused the command");
    // Every frame's part, each change once.
    std::vector<drive_part_t> seen = { idle };
    bool lit = false;
    int frames = 0;
    for (; frames < 3000 && !(lit && seen.back().led == 0 && on_screen("READY.") && frames > 200); frames++) {
        run_frames(1);
        const drive_part_t now = drive_part();
        if (!(now == seen.back())) {
            seen.push_back(now);
        }
        lit = lit || (now.led >> 16) > 0x40;
    }
    std::string shown;
    for (const drive_part_t &p : seen) {
        char line[64];
        std::snprintf(line, sizeof line, "[%s] %06x\n", p.label.c_str(), p.led);
        shown += line;
    }
    CHECK(lit, "the LED never lit while the directory was read:\n%s", shown.c_str());
    CHECK(seen.back().label == " 8: 18.0" && seen.back().led == 0, "at the end:\n%s", shown.c_str());
    // The LED's brightness follows the share of the frame it was on: some frames partly.
    bool partly = false;
    for (const drive_part_t &p : seen) {
        partly = partly || ((p.led >> 16) > 0 && (p.led >> 16) < 0xff);
    }
    CHECK(partly, "the LED was only ever off or fully on:\n%s", shown.c_str());
    // Half-tracks show as such (our DOS steps faster than a frame, so the head is put there).
    drive_set_half_track(37, drive_context[0]->drive);
    run_frames(1);
    CHECK(drive_part().label == " 8: 18.5", "half-track 37: `%s'", drive_part().label.c_str());
}

// The program's start (the headless host, not -console), unit 8 holding the disk.
std::vector<std::string> start_args(const fs::path &disk)
{
    return harness_args({.console = false,
                         .roms = free_roms(),
                         .extra = {"+sound", "-dos1541", built_rom("dos1541").string(), "-truedrive", "-8",
                                   disk.string()}});
}

TEST(StatusBarDrive, TrackAndLedFollowTheHeadWhileTheDirectoryIsRead)
{
    SKIP_WITHOUT_TESTDATA();
    temp_dir dir;
    const fs::path disk = dir / "disk.d64";
    vdrive_test::format_image(disk, DISK_IMAGE_TYPE_D64);
    ASSERT_FALSE(HasFatalFailure());
    harness_home(dir.path());
    fs::create_directories(dir / "config" / "sorrel");
    EXPECT_EXIT(harness_child(start_args(disk), watch_the_directory_load), ::testing::ExitedWithCode(0), "");
}

} // namespace
