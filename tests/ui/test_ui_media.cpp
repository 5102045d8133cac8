// The media and snapshot commands and the C64DTV's dialogs on the running program, as the
// main window's menu and accelerators send them: the quick snapshots' rotation (0-3 present,
// all ten, 2 and 9, none), the newest loaded, a failed save and a missing folder; snapshots
// saved with their options and loaded, also while paused; disks attached, detached and
// autostarted through the selector (a double click in the preview starts that file); a tape
// attached; the fliplist and event history commands; and dialogs 676, 692 and 684.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "framework/event.h"
#include "framework/lib.h"
#include "machine/main_lifecycle.h"
#include "media/attach.h"
#include "media/autostart_fixture.h"
#include "media/tape/tape.h"
#include "system/sys.h"
#include "video/gfxoutput/gfxoutput.h"
#include "video/gfxoutput/screenshot.h"
#include "ui/media_file.h"
#include "ui/ui_c64dtv.h"
#include "ui/uilib.h"
#include "ui/uimedia.h"
#include "ui_machine_fixture.h"

using namespace ui_machine_test;
using namespace vdrive_test;

namespace {

const uint16_t MARKER = 0x3000;   // a RAM byte the test KERNAL leaves alone

// Chooses the entry of the list with the text; false when there is none.
bool choose(dialog_t *d, int control, const std::string &text)
{
    return dialog_choose(d, control, dialog_list_find_text(d, control, text.c_str())) == 0;
}

// Answers the next file selector by typing the path and pressing OK.
void answer_with(const fs::path &path)
{
    headless_dialog_script([path](dialog_t *d) {
        dialog_type(d, UILIB_NAME, path.c_str());
        dialog_press(d, DIALOG_ID_OK);
    });
}

class UiMedia : public UiMachine {
protected:
    fs::path quick;

    void SetUp() override
    {
        UiMachine::SetUp();
        quick = uimedia_quicksnap_folder();
        fs::remove_all(quick);
        file_system_detach_disk(-1);
    }

    void TearDown() override
    {
        if (fs::exists(quick)) {
            ::chmod(quick.c_str(), 0755);
        }
        file_system_detach_disk(-1);
        UiMachine::TearDown();
    }

    // The quick snapshots present: number -> contents.
    std::map<int, std::string> quick_files(void) const
    {
        std::map<int, std::string> files;
        std::error_code ec;
        for (const auto &e : fs::directory_iterator(quick, ec)) {
            const std::string name = e.path().filename().string();
            EXPECT_TRUE(name.size() == 14 && name.rfind("quicksnap", 0) == 0) << "a stray file: " << name;
            const std::string bytes = text_of(file_bytes(e.path()));
            files[name[9] - '0'] = bytes.rfind("old ", 0) == 0 ? bytes : "NEW";
        }
        return files;
    }

    void put_old(const std::vector<int> &numbers) const
    {
        fs::create_directories(quick);
        for (int n : numbers) {
            write_file(quick / ("quicksnap" + std::to_string(n) + ".ksf"), bytes_of("old " + std::to_string(n)));
        }
    }

    fs::path game_disk(void) const
    {
        const fs::path disk = scratch / "game.d64";
        format_image(disk, DISK_IMAGE_TYPE_D64);
        autostart_test::write_prg(disk, "FIRST", autostart_test::sys_program("FIRST RAN"));
        autostart_test::write_prg(disk, "SECOND", autostart_test::sys_program("SECOND RAN"));
        return disk;
    }
};

const int ALT = 65536;

// Quick save makes room as the files found ask and writes the new one; the old ones keep
// their contents under their new numbers.
TEST_F(UiMedia, QuickSnapshotsRotate)
{
    auto old = [](int n) { return "old " + std::to_string(n); };
    const struct {
        std::vector<int> present;
        std::map<int, std::string> after;
    } cases[] = {
        {{0, 1, 2, 3}, {{0, old(0)}, {1, old(1)}, {2, old(2)}, {3, old(3)}, {4, "NEW"}}},
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
         {{0, old(1)}, {1, old(2)}, {2, old(3)}, {3, old(4)}, {4, old(5)}, {5, old(6)}, {6, old(7)}, {7, old(8)},
          {8, old(9)}, {9, "NEW"}}},
        {{2, 9}, {{0, old(2)}, {1, old(9)}, {2, "NEW"}}},
        {{}, {{0, "NEW"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.present.size() << " present");
        fs::remove_all(quick);
        put_old(c.present);
        command(ALT + 214);
        run_traps();
        EXPECT_EQ(quick_files(), c.after);
        EXPECT_TRUE(headless_boxes().empty());
    }
}

// Quick load reads the highest number; with none there is nothing to load.
TEST_F(UiMedia, QuickLoadReadsTheNewest)
{
    command(ALT + 215);
    run_traps();
    EXPECT_TRUE(headless_boxes().empty()) << "none present: nothing happens";

    mem_ram[MARKER] = 0x55;
    command(ALT + 214);
    run_traps();
    ASSERT_EQ(quick_files().size(), 1u);
    mem_ram[MARKER] = 0xaa;
    command(ALT + 215);
    run_traps();
    EXPECT_EQ(mem_ram[MARKER], 0x55) << "quicksnap0.ksf was loaded";
    EXPECT_TRUE(headless_boxes().empty());

    // A higher number that is no snapshot is the one read: the machine stays as it is.
    put_old({7});
    command(ALT + 215);
    run_traps();
    EXPECT_EQ(mem_ram[MARKER], 0x55);
    EXPECT_EQ(box_texts(), std::vector<std::string>{"Cannot read snapshot image"});
}

// A save that fails leaves every quick snapshot in place and no temporary file; a missing
// folder is made.
TEST_F(UiMedia, FailedQuickSaveKeepsEveryOldOne)
{
    const std::vector<int> all = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    std::map<int, std::string> before;
    for (int n : all) {
        before[n] = "old " + std::to_string(n);
    }
    put_old(all);
    ASSERT_EQ(::chmod(quick.c_str(), 0555), 0);
    // The administrator writes into a read-only folder: for it, files may grow no larger
    // than a snapshot's first bytes.
    const bool writable = ::access(quick.c_str(), W_OK) == 0;
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    if (writable) {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit small = limit;
        small.rlim_cur = 4096;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    }
    command(ALT + 214);
    run_traps();
    if (writable) {
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ::chmod(quick.c_str(), 0755);
    EXPECT_EQ(quick_files(), before);
    EXPECT_EQ(box_texts(), std::vector<std::string>{"Can't write snapshot file."});

    fs::remove_all(quick);
    headless_box_reset();
    command(ALT + 214);
    run_traps();
    EXPECT_EQ(quick_files(), (std::map<int, std::string>{{0, "NEW"}})) << "the folder is made";
    EXPECT_TRUE(headless_boxes().empty());
}

// Save with the options (kept for the run, ".ksf" added), load it back, also while paused;
// the failures name what failed.
TEST_F(UiMedia, SnapshotSaveAndLoad)
{
    const fs::path state = scratch / "state";
    mem_ram[MARKER] = 0x12;
    headless_dialog_script([&](dialog_t *d) {
        EXPECT_EQ(dialog_id(d), UIMEDIA_SNAPSHOT_HOOK);
        EXPECT_EQ(dialog_get_check(d, UIMEDIA_SNAPSHOT_DISKS), 0);
        EXPECT_EQ(dialog_get_check(d, UIMEDIA_SNAPSHOT_ROMS), 0);
        dialog_press(d, UIMEDIA_SNAPSHOT_ROMS);
        dialog_type(d, UILIB_NAME, state.c_str());
        dialog_press(d, DIALOG_ID_OK);
    });
    command(167);
    EXPECT_TRUE(headless_dialogs_opened().empty()) << "the save waits for the CPU's next instruction";
    run_traps();
    EXPECT_TRUE(fs::exists(scratch / "state.ksf"));
    headless_dialog_script([&](dialog_t *d) {
        EXPECT_EQ(dialog_get_check(d, UIMEDIA_SNAPSHOT_ROMS), 1) << "the options stay for the run";
        dialog_press(d, UIMEDIA_SNAPSHOT_ROMS);
        dialog_press(d, DIALOG_ID_CANCEL);
    });
    command(ALT + 167);
    run_traps();
    headless_dialog_script([&](dialog_t *d) {
        EXPECT_EQ(dialog_get_check(d, UIMEDIA_SNAPSHOT_ROMS), 0) << "a change stays even when cancelled";
        dialog_type(d, UILIB_NAME, (scratch / "no" / "such.ksf").c_str());
        dialog_press(d, DIALOG_ID_OK);
    });
    command(167);
    run_traps();
    EXPECT_EQ(box_texts(), std::vector<std::string>{"Cannot write snapshot file `" + (scratch / "no" / "such.ksf").string() + "'."});

    mem_ram[MARKER] = 0x34;
    resources_set_string("InitialSnapshotDir", scratch.str().c_str());
    headless_dialog_script([&](dialog_t *d) {
        EXPECT_TRUE(choose(d, UILIB_FILES, "state.ksf"));
        dialog_press(d, DIALOG_ID_OK);
    });
    command(166);
    run_traps();
    EXPECT_EQ(mem_ram[MARKER], 0x12);

    // Paused: the selector opens at once, inside the pause.
    mem_ram[MARKER] = 0x56;
    bool paused_then = false;
    headless_dialog_script([&](dialog_t *d) {
        paused_then = ui_is_paused() != 0;
        EXPECT_TRUE(choose(d, UILIB_FILES, "state.ksf"));
        dialog_press(d, DIALOG_ID_OK);
    });
    host_event_t e{};
    e.kind = HOST_EVENT_COMMAND;
    e.window = ui_get_main_window();
    e.code = 166;
    headless_post_event(e);
    e.code = 103; // and the pause ends
    headless_post_event(e);
    ui_toggle_pause();
    run_traps();
    EXPECT_TRUE(paused_then);
    EXPECT_EQ(ui_is_paused(), 0);
    EXPECT_EQ(mem_ram[MARKER], 0x12);

    headless_box_reset();
    write_file(scratch / "junk.ksf", bytes_of("no snapshot"));
    answer_with(scratch / "junk.ksf");
    command(166);
    run_traps();
    EXPECT_EQ(box_texts(), std::vector<std::string>{"Cannot read snapshot image"});
    EXPECT_EQ(mem_ram[MARKER], 0x12);
}

// Attach through the selector to units 8 and 9, detach one and all; a tape; refusals.
TEST_F(UiMedia, AttachAndDetach)
{
    const fs::path disk = game_disk();
    const fs::path other = scratch / "other.d64";
    format_image(other, DISK_IMAGE_TYPE_D64);
    answer_with(disk);
    command(ALT + 112);
    answer_with(other);
    command(113);
    EXPECT_STREQ(file_system_get_disk_name(8), disk.c_str());
    EXPECT_STREQ(file_system_get_disk_name(9), other.c_str());
    command(119);
    EXPECT_EQ(file_system_get_disk_name(8), nullptr);
    EXPECT_STREQ(file_system_get_disk_name(9), other.c_str());
    command(ALT + 123);
    EXPECT_EQ(file_system_get_disk_name(9), nullptr);
    EXPECT_TRUE(headless_boxes().empty());

    const fs::path tape = scratch / "tape.tap";
    ASSERT_EQ(tape_image_create(tape.c_str()), 0);
    answer_with(tape);
    command(ALT + 116);
    EXPECT_NE(tape_image_attached(), nullptr);
    tape_image_detach(1);

    write_file(scratch / "notes.txt", bytes_of("no image"));
    answer_with(scratch / "notes.txt");
    command(112);
    EXPECT_EQ(file_system_get_disk_name(8), nullptr);
    EXPECT_EQ(box_texts(), std::vector<std::string>{"Cannot attach specified file"});
}

// A double click in the preview autostarts that file: line 3 of the autostart selector is
// file 2; line 2 of unit 9's attach selector is file 1, and unit 9 stays empty.
TEST_F(UiMedia, PreviewDoubleClickAutostarts)
{
    const fs::path disk = game_disk();
    const struct {
        int command;
        int line;
        const char *typed;
        const char *text;
    } cases[] = {
        {105, 2, "LOAD\"SECOND\",8,1", "SECOND RAN"},
        {113, 1, "LOAD\"FIRST\",8,1", "FIRST RAN"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        machine_trigger_reset(MACHINE_RESET_MODE_SOFT);
        run_frames(60);
        headless_dialog_script([&](dialog_t *d) {
            EXPECT_TRUE(choose(d, UILIB_FILTER, "Disk image files (*.d64;*.d71;*.d80;*.d81;*.d82;*.g64;*.g41;*.x64)"));
            EXPECT_TRUE(choose(d, UILIB_FILES, disk.filename().string()));
            ASSERT_EQ(dialog_list_count(d, UILIB_PREVIEW), 4);
            EXPECT_EQ(dialog_double_click(d, UILIB_PREVIEW, c.line), 0);
        });
        resources_set_string("InitialAutostartDir", scratch.str().c_str());
        resources_set_string("InitialDiskDir", scratch.str().c_str());
        command(c.command);
        EXPECT_TRUE(wait_for(c.text, 20)) << screen_dump();
        EXPECT_TRUE(on_screen(c.typed)) << screen_dump();
        EXPECT_EQ(file_system_get_disk_name(9), nullptr);
        EXPECT_TRUE(headless_boxes().empty());
    }
}

// The fliplist: add the images attached last, step to the next one, save the list (".kfl"
// added) and refuse one that is not a list; saving the settings writes the default list.
TEST_F(UiMedia, FliplistCommands)
{
    const fs::path a = scratch / "a.d64";
    const fs::path b = scratch / "b.d64";
    format_image(a, DISK_IMAGE_TYPE_D64);
    format_image(b, DISK_IMAGE_TYPE_D64);
    answer_with(a);
    command(112);
    command(ALT + 224);
    answer_with(b);
    command(112);
    command(224);
    command(ALT + 226);
    EXPECT_STREQ(file_system_get_disk_name(8), a.c_str()) << "the next image";
    command(ALT + 227);
    EXPECT_STREQ(file_system_get_disk_name(8), b.c_str()) << "the previous image";
    answer_with(scratch / "games");
    command(229);
    const std::string list = text_of(file_bytes(scratch / "games.kfl"));
    EXPECT_NE(list.find(a.string()), std::string::npos) << list;
    EXPECT_NE(list.find(b.string()), std::string::npos) << list;

    write_file(scratch / "bad.kfl", bytes_of("not a list"));
    answer_with(scratch / "bad.kfl");
    command(228);
    EXPECT_EQ(box_texts(), std::vector<std::string>{"Cannot read flip list file"});

    char *name = sys_default_fliplist_name();
    fs::remove(name);
    command(179);
    EXPECT_TRUE(fs::exists(name)) << "written with the settings";
    lib_free(name);
    command(ALT + 225);
    command(225);
}

// The history files: Cancel on the first selector still opens the second; the recording
// toggles.
TEST_F(UiMedia, EventHistoryCommands)
{
    resources_set_string("EventSnapshotDir", scratch.str().c_str());
    resources_set_string("EventStartSnapshot", "start.ksf");
    headless_dialog_script([](dialog_t *d) { dialog_press(d, DIALOG_ID_CANCEL); });
    headless_dialog_script([&](dialog_t *d) {
        dialog_type(d, UILIB_NAME, "finish.ksf");
        dialog_press(d, DIALOG_ID_OK);
    });
    command(169);
    EXPECT_EQ(string_setting("EventStartSnapshot"), "start.ksf");
    EXPECT_EQ(string_setting("EventEndSnapshot"), "finish.ksf");

    resources_set_int("EventStartMode", EVENT_START_MODE_FILE_SAVE);
    command(170);
    run_traps();
    EXPECT_EQ(event_record_active(), 1);
    command(170);
    run_traps();
    EXPECT_EQ(event_record_active(), 0);
}

// Dialog 676 shows the settings and stores them on OK in its order; Cancel changes nothing.
TEST_F(UiMedia, C64dtvSettingsDialog)
{
    static std::vector<std::string> changes;
    static bool watching = false;
    if (!watching) {
        watching = true;
        for (const char *name : {"DtvRevision", "HummerUserportJoy", "HummerUserportJoyPort"}) {
            resources_add_change_callback(name, [](const char *n, void *) { changes.emplace_back(n); }, nullptr);
        }
    }
    resources_set_int("DtvRevision", 3);
    resources_set_int("HummerUserportJoy", 0);
    resources_set_int("HummerUserportJoyPort", 2);
    for (int ok : {0, 1}) {
        changes.clear();
        headless_dialog_script([&](dialog_t *d) {
            EXPECT_EQ(dialog_id(d), C64DTV_SETTINGS_DIALOG);
            EXPECT_STREQ(dialog_list_text(d, C64DTV_REVISION, dialog_list_selection(d, C64DTV_REVISION)), "DTV3");
            EXPECT_EQ(dialog_get_check(d, C64DTV_HUMMER), 0);
            EXPECT_STREQ(dialog_list_text(d, C64DTV_HUMMER_PORT, dialog_list_selection(d, C64DTV_HUMMER_PORT)), "Joy2");
            EXPECT_TRUE(choose(d, C64DTV_REVISION, "DTV2"));
            dialog_press(d, C64DTV_HUMMER);
            EXPECT_TRUE(choose(d, C64DTV_HUMMER_PORT, "Joy1"));
            dialog_press(d, ok ? DIALOG_ID_OK : DIALOG_ID_CANCEL);
        });
        command(335);
        if (!ok) {
            EXPECT_TRUE(changes.empty());
            EXPECT_EQ(setting("DtvRevision"), 3);
        }
    }
    EXPECT_EQ(changes, (std::vector<std::string>{"HummerUserportJoy", "DtvRevision", "HummerUserportJoyPort"}));
    EXPECT_EQ(setting("DtvRevision"), 2);
    EXPECT_EQ(setting("HummerUserportJoy"), 1);
    EXPECT_EQ(setting("HummerUserportJoyPort"), 1);
    resources_set_int("DtvRevision", 3);
    resources_set_int("HummerUserportJoy", 0);
    resources_set_int("HummerUserportJoyPort", 2);
}

// Dialog 684 creates a flash image only on "Create"; dialog 692 shows the image and its
// writes, browses for a name and stores both on OK; detaching empties the name.
TEST_F(UiMedia, FlashImageDialogs)
{
    const fs::path flash = scratch / "flash.bin";
    headless_dialog_script([&](dialog_t *d) {
        EXPECT_EQ(dialog_id(d), C64DTV_CREATE_FLASH_DIALOG);
        EXPECT_STREQ(dialog_get_text(d, DIALOG_ID_OK), "Create");
        EXPECT_STREQ(dialog_get_text(d, C64DTV_FLASH_FILE), "");
        EXPECT_EQ(dialog_get_check(d, C64DTV_FLASH_COPY_ROMS), 1);
        answer_with(flash);
        dialog_press(d, C64DTV_FLASH_BROWSE);
        EXPECT_STREQ(dialog_get_text(d, C64DTV_FLASH_FILE), flash.c_str()) << "the name browsed for";
        dialog_press(d, DIALOG_ID_CANCEL);
    });
    command(126);
    EXPECT_FALSE(fs::exists(flash)) << "Cancel creates nothing";
    headless_dialog_script([&](dialog_t *d) {
        dialog_type(d, C64DTV_FLASH_FILE, flash.c_str());
        dialog_press(d, DIALOG_ID_OK);
    });
    command(126);
    ASSERT_TRUE(fs::exists(flash));
    EXPECT_EQ(fs::file_size(flash), 2u * 1024 * 1024);

    resources_set_int("c64dtvromrw", 0);
    headless_dialog_script([&](dialog_t *d) {
        EXPECT_EQ(dialog_id(d), C64DTV_ATTACH_FLASH_DIALOG);
        EXPECT_STREQ(dialog_get_text(d, C64DTV_FLASH_FILE), string_setting("c64dtvromfilename").c_str());
        EXPECT_EQ(dialog_get_check(d, C64DTV_FLASH_WRITES), 0);
        dialog_type(d, C64DTV_FLASH_FILE, flash.c_str());
        dialog_press(d, C64DTV_FLASH_WRITES);
        dialog_press(d, DIALOG_ID_CANCEL);
    });
    command(124);
    EXPECT_EQ(setting("c64dtvromrw"), 0) << "Cancel stores nothing";
    headless_dialog_script([&](dialog_t *d) {
        dialog_type(d, C64DTV_FLASH_FILE, flash.c_str());
        dialog_press(d, C64DTV_FLASH_WRITES);
        dialog_press(d, DIALOG_ID_OK);
    });
    command(124);
    EXPECT_EQ(string_setting("c64dtvromfilename"), flash.string());
    EXPECT_EQ(setting("c64dtvromrw"), 1);

    resources_set_int("c64dtvromrw", 0);
    command(125);
    EXPECT_EQ(string_setting("c64dtvromfilename"), "");
    headless_dialog_script([&](dialog_t *d) {
        EXPECT_STREQ(dialog_get_text(d, C64DTV_FLASH_FILE), "");
        dialog_press(d, DIALOG_ID_CANCEL);
    });
    command(124);
    // Each change of the flash image resets the machine: it starts again.
    EXPECT_TRUE(wait_for("SORREL SERIAL TEST KERNAL", 10)) << screen_dump();
}

} // namespace

namespace {

std::vector<std::string> entries(const dialog_t *d, int control)
{
    std::vector<std::string> texts;
    for (int i = 0; i < dialog_list_count(d, control); i++) {
        texts.emplace_back(dialog_list_text(d, control, i));
    }
    return texts;
}

// The media file: the movie recorder's controls follow the driver; a format refills the
// codecs (one without its own lists offers "(default)" alone); every choice counts at once,
// also when cancelled. A movie is started, and Alt+C stops it without a dialog.
TEST_F(UiMedia, MediaFileMovieChoices)
{
    if (gfxoutput_get_driver("FFMPEG") == nullptr) {
        GTEST_SKIP() << "no movie recorder in this build";
    }
    resources_set_string("FFMPEGFormat", "avi");
    resources_set_int("FFMPEGAudioBitrate", 64000);
    headless_dialog_script([&](dialog_t *d) {
        EXPECT_EQ(dialog_id(d), MEDIA_FILE_DIALOG);
        EXPECT_TRUE(choose(d, MEDIA_FILE_DRIVER, "BMP screenshot"));
        EXPECT_EQ(dialog_is_enabled(d, MEDIA_FILE_FORMAT), 0) << "not the movie recorder";
        EXPECT_TRUE(choose(d, MEDIA_FILE_DRIVER, "FFMPEG"));
        for (int id : {MEDIA_FILE_FORMAT, MEDIA_FILE_AUDIO_CODEC, MEDIA_FILE_VIDEO_CODEC, MEDIA_FILE_AUDIO_BITRATE,
                       MEDIA_FILE_VIDEO_BITRATE}) {
            EXPECT_EQ(dialog_is_enabled(d, id), 1) << id;
        }
        EXPECT_EQ(entries(d, MEDIA_FILE_VIDEO_CODEC), (std::vector<std::string>{"MPEG4 (DivX)", "MPEG1", "FFV1 (lossless)"}));
        EXPECT_TRUE(choose(d, MEDIA_FILE_FORMAT, "wav"));
        EXPECT_EQ(string_setting("FFMPEGFormat"), "wav");
        EXPECT_EQ(entries(d, MEDIA_FILE_AUDIO_CODEC), std::vector<std::string>{"(default)"});
        EXPECT_EQ(dialog_is_enabled(d, MEDIA_FILE_AUDIO_CODEC), 0);
        EXPECT_TRUE(choose(d, MEDIA_FILE_FORMAT, "avi"));
        EXPECT_TRUE(choose(d, MEDIA_FILE_AUDIO_CODEC, "PCM uncompressed"));
        dialog_type(d, MEDIA_FILE_AUDIO_BITRATE, "96000");
        dialog_press(d, DIALOG_ID_CANCEL);
    });
    command(168);
    EXPECT_EQ(string_setting("FFMPEGFormat"), "avi");
    EXPECT_EQ(setting("FFMPEGAudioCodec"), 0x10000) << "PCM, kept after Cancel";
    EXPECT_EQ(setting("FFMPEGAudioBitrate"), 96000);

    const fs::path movie = scratch / "movie.avi";
    headless_dialog_script([&](dialog_t *d) {
        EXPECT_STREQ(dialog_list_text(d, MEDIA_FILE_DRIVER, dialog_list_selection(d, MEDIA_FILE_DRIVER)), "FFMPEG")
            << "the driver chosen last";
        EXPECT_EQ(dialog_is_enabled(d, MEDIA_FILE_FORMAT), 1);
        EXPECT_STREQ(dialog_list_text(d, MEDIA_FILE_AUDIO_CODEC, dialog_list_selection(d, MEDIA_FILE_AUDIO_CODEC)),
                     "PCM uncompressed");
        dialog_type(d, UILIB_NAME, movie.c_str());
        dialog_press(d, DIALOG_ID_OK);
    });
    command(168);
    run_frames(10);
    ASSERT_EQ(screenshot_is_recording(), 1) << (box_texts().empty() ? "" : box_texts()[0]);
    command(ALT + 168);
    EXPECT_EQ(screenshot_is_recording(), 0);
    EXPECT_EQ(headless_dialogs_opened().size(), 2u) << "Alt+C stopped it without a dialog";
    EXPECT_GT(fs::file_size(movie), 0u);
}

} // namespace
