// The file selector and the snapshots in the real program's window on an X display (Xvfb),
// with the free replacement ROMs and unit 8 on the serial lines: Alt+8 opens the disk
// selector (the window grows to show it whole) in the folder of a disk image made here, a click on the image shows its listing
// in the preview (the folder's long path shortened short of the Up button), and a double
// click on the program's line autostarts it: the border turns green and the program's text
// appears. "Save snapshot image..." of the Snapshot menu saves
// under a typed name; after a reset "Load snapshot image..." brings the green border back.
// Every dialog is kept as a screenshot in the tests' output folder. Skips where Xvfb, Xlib,
// XTest or the public test data are missing.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "media/vdrive_fixture.h"
#include "media/autostart_fixture.h"
#include "support/process.h"
#include "support/testdata.h"
#include "x11_program.h"

namespace fs = std::filesystem;

namespace {

#ifdef HAVE_XLIB_HEADERS

using x11_test::crop;
using x11_test::dialog_box_t;
using x11_test::find_dialog;
using x11_test::grab;
using x11_test::log_text;
using x11_test::pointer_t;
using x11_test::program_on_x_t;
using x11_test::rgb_t;
using x11_test::save_png;
using x11_test::screenshot_t;
using x11_test::ui_user_t;
using x11_test::text_rows;
using x11_test::text_runs;

const int TEXT_ROW = 20;

// "10 SYS2061", then: the border green, and the text in yellow on screen row 20.
std::vector<uint8_t> green_program(const std::string &text)
{
    const uint16_t row = 0x0400 + TEXT_ROW * 40, colour_row = 0xd800 + TEXT_ROW * 40;
    std::vector<uint8_t> prg = {
        0x01, 0x08,                               // load address $0801
        0x0b, 0x08, 0x0a, 0x00,                   // link to $080B, line 10
        0x9e, '2', '0', '6', '1', 0x00,           // SYS2061
        0x00, 0x00,                               // end of the program
        0xa9, 0x05,                               // $080D: LDA #5 (green)
        0x8d, 0x20, 0xd0,                         //        STA $D020
        0xa2, 0x00,                               //        LDX #0
        0xbd, 0x25, 0x08,                         // $0814: LDA text,X
        0xf0, 0x0b,                               //        BEQ $0824
        0x9d, row & 0xff, row >> 8,               //        STA row,X
        0xa9, 0x07,                               //        LDA #7 (yellow)
        0x9d, colour_row & 0xff, colour_row >> 8, //        STA colour row,X
        0xe8,                                     //        INX
        0xd0, 0xf0,                               //        BNE $0814
        0x60,                                     // $0824: RTS
    };
    for (char c : text) {
        prg.push_back(static_cast<uint8_t>(c) & 0x3f);  // screen codes
    }
    prg.push_back(0);
    return prg;
}

bool greenish(rgb_t c)
{
    return c.g > c.r + 30 && c.g > c.b + 30;
}

bool yellowish(rgb_t c)
{
    return c.r > 150 && c.g > 150 && c.b < c.r - 60;
}

// Pixels of the yellow text on the program's row of the text area. The text area is what
// lies inside the border, its row height an eighth of its width by 40.
int text_row_pixels(const screenshot_t &s)
{
    const rgb_t border = s.at(3, s.height / 2);
    int left = 3, right = s.width - 4, top = 25;
    while (left < s.width && s.at(left, s.height / 2) == border) {
        left++;
    }
    while (right > left && s.at(right, s.height / 2) == border) {
        right--;
    }
    while (top < s.height && s.at(s.width / 2, top) == border) {
        top++;
    }
    const int row_height = (right - left + 1) / 40;
    int n = 0;
    for (int py = top + TEXT_ROW * row_height; py < top + (TEXT_ROW + 1) * row_height && py < s.height; py++) {
        for (int px = left; px <= right; px++) {
            n += yellowish(s.at(px, py)) ? 1 : 0;
        }
    }
    return n;
}

class FileselOnX : public ::testing::Test {
protected:
    program_on_x_t p;
    fs::path media;   // the folder the selectors open in: the disk image, then the snapshot
    screenshot_t shot;

    bool grab_now() { return grab(p.x, p.d, p.w, &shot); }

    // The left border's colour, half way down.
    rgb_t border()
    {
        return grab_now() ? shot.at(3, shot.height / 2) : rgb_t{-1, -1, -1};
    }

    // The dialog in front, waited for up to ten seconds; kept as a screenshot.
    dialog_box_t wait_for_dialog(const std::string &png)
    {
        dialog_box_t box;
        poll_until([&] { return grab_now() && (box = find_dialog(shot)).left >= 0; }, 10000, 100);
        if (box.left >= 0) {
            save_png(shot, png);
        }
        return box;
    }

    // Other windows on the display (a box the program shows) kept as screenshots, named
    // after the picture of the main window; each is a failure.
    void save_other_windows(const std::string &png)
    {
        Window root, parent, *children = nullptr;
        unsigned int count = 0;
        if (!p.x.QueryTree(p.d, p.x.root_window(p.d), &root, &parent, &children, &count)) {
            return;
        }
        for (unsigned int i = 0; i < count; i++) {
            screenshot_t other;
            if (children[i] != p.w && grab(p.x, p.d, children[i], &other)) {
                const std::string name = "other" + std::to_string(i) + "_" + png;
                save_png(other, name);
                ADD_FAILURE() << "another window is shown: " << name;
            }
        }
        if (children != nullptr) {
            p.x.Free(children);
        }
    }

    // The dialog in front closes within ten seconds; kept as a screenshot when it does not.
    bool dialog_gone(const std::string &png)
    {
        if (poll_until([&] { return grab_now() && find_dialog(shot).left < 0; }, 10000, 100)) {
            return true;
        }
        save_png(shot, png);
        save_other_windows(png);
        return false;
    }

    // The text rows inside a list box of the dialog at the template's place and size, once
    // there are as many as expected (a list is filled a frame or more after it is drawn), or
    // after ten seconds.
    std::vector<std::pair<int, int>> list_rows(const dialog_box_t &box, int x, int y, int w, int h, size_t expected)
    {
        std::vector<std::pair<int, int>> rows;
        poll_until([&] {
            rows = grab_now() ? text_rows(shot, box.control_x(x) + 2, box.control_x(x + w) - 12, box.control_y(y) + 2,
                                          box.control_y(y + h) - 2)
                              : std::vector<std::pair<int, int>>{};
            return rows.size() == expected;
        }, 10000, 100);
        return rows;
    }
};

// The selector's places (template pixels), as the selector lays itself out.
const int LIST_X = 10, LIST_Y = 34, LIST_W = 330, LIST_H = 220;
const int PREVIEW_X = 350, PREVIEW_W = 260;
const int NAME_X = 110, NAME_Y = 264;
const int FOLDER_X = 75, FOLDER_Y = 10, UP_X = 290;

int middle(std::pair<int, int> r)
{
    return (r.first + r.second) / 2;
}

TEST_F(FileselOnX, AttachWithPreviewAutostartsThenSnapshotSavedAndLoaded)
{
    SKIP_WITHOUT_TESTDATA();
    media = p.dir.make("media");
    const fs::path image = media / "game.d64";
    vdrive_test::format_image(image, DISK_IMAGE_TYPE_D64);
    autostart_test::write_prg(image, "HELLO", green_program("HELLO FROM THE DISK"));
    ASSERT_FALSE(HasFatalFailure());
    // The selectors' folders, as a user's settings file holds them.
    fs::create_directories(p.dir / "cfg" / "sorrel");
    {
        std::ofstream ini(p.dir / "cfg" / "sorrel" / "kelp.ini");
        ini << "[C64DTV]\nInitialDiskDir=\"" << media.string() << "\"\nInitialSnapshotDir=\"" << media.string()
            << "\"\n";
    }
    const fs::path roms = testdata_path("open-roms");
    if (!p.start({"+confirmexit"},
                 {"-kernal", (roms / "kernal_generic.rom").string(), "-basic", (roms / "basic_generic.rom").string(),
                  "-chargen", (roms / "chargen_openroms.rom").string(), "-c64dtvromimage", "", "-iecdevice8"})) {
        if (!p.skip.empty()) {
            GTEST_SKIP() << p.skip;
        }
        return;
    }
    if (!p.x.load_xtest()) {
        GTEST_SKIP() << "libXtst cannot be loaded";
    }
    pointer_t ptr{p.x, p.d, p.w};
    ASSERT_TRUE(grab_now());
    save_png(shot, "filesel_booted.png");
    const int window_width = shot.width, window_height = shot.height;
    const rgb_t booted_border = border();
    ASSERT_FALSE(greenish(booted_border)) << "the boot screen's border is not green already";
    ASSERT_EQ(text_row_pixels(shot), 0) << "the program's row is empty at first";

    // Alt+8: the disk selector opens in the settings' folder and lists the image.
    ptr.move(shot.width / 2, shot.height / 2);
    ptr.alt_key(XK_8);
    dialog_box_t box = wait_for_dialog("filesel_open.png");
    ASSERT_GE(box.left, 0) << "no dialog after Alt+8\n" << log_text(p.log);
    // The window grows for the selector, which is wider than a window of single size.
    EXPECT_LE(box.control_x(PREVIEW_X + PREVIEW_W), shot.width) << "the preview is cut at the window's right edge";
    EXPECT_LE(box.right, shot.width - 1) << "the dialog is cut at the window's right edge";
    // The folder's long path is shortened at its start, short of the Up button.
    const std::vector<std::pair<int, int>> folder =
        text_runs(shot, box.control_y(FOLDER_Y), box.control_y(FOLDER_Y + 14), box.control_x(FOLDER_X),
                  box.control_x(UP_X), 6);
    ASSERT_FALSE(folder.empty()) << "the folder is shown";
    EXPECT_LT(folder.back().second, box.control_x(UP_X - 4)) << "the folder runs into the Up button";
    std::vector<std::pair<int, int>> files = list_rows(box, LIST_X, LIST_Y, LIST_W, LIST_H, 2);
    ASSERT_EQ(files.size(), 2u) << "the way up and game.d64";
    save_png(shot, "filesel_open.png");

    // A click on the image: its name in the field, its listing in the preview.
    ptr.click(box.control_x(LIST_X + 40), middle(files[1]));
    std::vector<std::pair<int, int>> listing = list_rows(box, PREVIEW_X, LIST_Y, PREVIEW_W, LIST_H, 3);
    save_png(shot, "filesel_preview.png");
    ASSERT_EQ(listing.size(), 3u) << "the header, HELLO and the blocks free";
    EXPECT_FALSE(text_runs(shot, box.control_y(NAME_Y) + 3, box.control_y(NAME_Y) + 17, box.control_x(NAME_X),
                           box.control_x(NAME_X + 200), 6).empty()) << "the name field shows the chosen file";

    // A double click on HELLO's line autostarts that file.
    ptr.double_click(box.control_x(PREVIEW_X + 60), middle(listing[1]));
    EXPECT_TRUE(dialog_gone("filesel_stays.png")) << "the selector stays open after the double click";
    EXPECT_TRUE(poll_until([&] { return grab_now() && shot.width == window_width && shot.height == window_height; },
                           10000, 100)) << "the window is not back at its size: " << shot.width << "x" << shot.height;
    ptr.move(shot.width / 2, shot.height - 2);
    EXPECT_TRUE(poll_until([&] { return greenish(border()); }, 30000, 200))
        << "the program did not run\n" << log_text(p.log);
    EXPECT_TRUE(poll_until([&] { return grab_now() && text_row_pixels(shot) > 19 * 8; }, 10000, 100))
        << "the program's text in yellow on its row";
    save_png(shot, "filesel_autostarted.png");

    // Snapshot, "Save snapshot image...": a name typed into the field, OK.
    ui_user_t u{p};
    ASSERT_TRUE(u.choose("Snapshot", {"Save snapshot image..."}));
    box = wait_for_dialog("filesel_snapshot_save.png");
    ASSERT_GE(box.left, 0) << "no dialog after Save snapshot image...";
    const fs::path state = media / "state.ksf";
    ptr.click(box.control_x(NAME_X + 30), box.control_y(NAME_Y + 10));
    ptr.type(state.string());
    ASSERT_TRUE(grab_now());
    save_png(shot, "filesel_snapshot_typed.png");
    // OK and Cancel lie below the options (the lowest control ends at 362) at the right.
    ptr.click(box.control_x(350 - 170 + 40), box.control_y(362 + 12 + 10));
    EXPECT_TRUE(dialog_gone("filesel_snapshot_save_stays.png")) << "the save dialog stays open";
    EXPECT_TRUE(poll_until([&] { return fs::exists(state); }, 10000, 100)) << log_text(p.log);

    // A soft reset (Alt+R) takes the green away; loading the snapshot brings it back.
    ptr.move(shot.width / 2, shot.height - 2);
    ptr.alt_key(XK_r);
    EXPECT_TRUE(poll_until([&] { return !greenish(border()) && text_row_pixels(shot) == 0; }, 10000, 200))
        << "the reset kept the border or the text";
    ASSERT_TRUE(u.choose("Snapshot", {"Load snapshot image..."}));
    box = wait_for_dialog("filesel_snapshot_load.png");
    ASSERT_GE(box.left, 0) << "no dialog after Load snapshot image...";
    files = list_rows(box, LIST_X, LIST_Y, LIST_W, LIST_H, 2);
    ASSERT_EQ(files.size(), 2u) << "the way up and state.ksf";
    ptr.double_click(box.control_x(LIST_X + 40), middle(files[1]));
    EXPECT_TRUE(dialog_gone("filesel_snapshot_load_stays.png")) << "the load dialog stays open";
    ptr.move(shot.width / 2, shot.height - 2);
    EXPECT_TRUE(poll_until([&] { return greenish(border()); }, 20000, 200)) << "the snapshot did not load\n" << log_text(p.log);
    EXPECT_TRUE(poll_until([&] { return grab_now() && text_row_pixels(shot) > 19 * 8; }, 10000, 100))
        << "the program's text is back";
    save_png(shot, "filesel_snapshot_loaded.png");
    EXPECT_EQ(log_text(p.log).find("KELP Error!"), std::string::npos) << "an error box\n" << log_text(p.log);
}

#endif

} // namespace
