// The menus, their commands and accelerators, the status bar, fullscreen, the texts and the
// dialog layer on the headless host: what a command does to the settings and the machine,
// the marks a menu shows when it opens, dropped files, the status bar's parts, a fullscreen
// mode refused and the suspend count, German menus, and a dialog driven by control id.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/interrupt.h"
#include "framework/resources.h"
#include "framework/translate.h"
#include "machine/maincpu.h"
#include "system/dialog.h"
#include "system/headless/headless.h"
#include "system/host.h"
#include "system/sys.h"
#include "ui/fullscreen.h"
#include "ui/lang.h"
#include "ui/statusbar.h"
#include "ui/ui.h"
#include "ui/ui_c64dtv.h"
#include "ui/uilib.h"
#include "ui/uimenu.h"
#include "support/tempdir.h"
#include "video/gfxoutput/gfxoutput.h"

namespace fs = std::filesystem;

namespace {

std::vector<int> exits;
void record_exit(int status)
{
    exits.push_back(status);
}

int setting(const char *name)
{
    int v = -12345;
    resources_get_int(name, &v);
    return v;
}

// Settings the tables use whose modules are not part of this test program.
int stand_in[8];
int set_stand_in(int value, void *param)
{
    *static_cast<int *>(param) = value;
    return 0;
}
const resource_int_t stand_in_settings[] = {
    {"Speed", 100, RESOURCE_EVENT_NONE, 0, &stand_in[0], set_stand_in, &stand_in[0]},
    {"WarpMode", 0, RESOURCE_EVENT_NONE, 0, &stand_in[1], set_stand_in, &stand_in[1]},
    {"RefreshRate", 0, RESOURCE_EVENT_NONE, 0, &stand_in[2], set_stand_in, &stand_in[2]},
    {"MachineVideoStandard", -1, RESOURCE_EVENT_NONE, 0, &stand_in[3], set_stand_in, &stand_in[3]},
    {"Mouse", 0, RESOURCE_EVENT_NONE, 0, &stand_in[4], set_stand_in, &stand_in[4]},
    {"SoundVolume", 100, RESOURCE_EVENT_NONE, 0, &stand_in[5], set_stand_in, &stand_in[5]},
    {"Sound", 1, RESOURCE_EVENT_NONE, 0, &stand_in[6], set_stand_in, &stand_in[6]},
    RESOURCE_INT_LIST_END
};

class Menus : public ::testing::Test {
protected:
    temp_dir scratch;
    host_exit_hook_t old_hook = nullptr;
    host_window_t *window = nullptr;

    static void SetUpTestSuite()
    {
        ui_install_contract();
        resources_init("C64DTV");
        ASSERT_EQ(ui_resources_init(), 0);
        ASSERT_EQ(resources_register_int(stand_in_settings), 0);
        resources_set_defaults();
        maincpu_int_status = interrupt_status_new();
        gfxoutput_early_init();
    }

    void SetUp() override
    {
        setenv("XDG_CONFIG_HOME", scratch.path().c_str(), 1);
        sys_shutdown(); // forget the cached configuration folder
        headless_reset();
        headless_box_reset();
        headless_box_set_quiet(1);
        headless_dialog_reset();
        exits.clear();
        old_hook = host_set_exit_hook(record_exit);
        resources_set_defaults();
        resources_set_string("Language", "en");
        ui_init();
        ui_init_finish();
        ui_c64dtv_menu_init();
        statusbar_reset();
        window = ui_window_create("T", 384, 272, 0);
        ASSERT_NE(window, nullptr);
    }

    void TearDown() override
    {
        if (fullscreen_is_active()) {
            fullscreen_toggle(window);
        }
        while (ui_window_count() > 0) {
            ui_window_destroy(ui_window_at(0));
        }
        if (ui_is_paused()) {
            ui_toggle_pause();
        }
        ui_c64dtv_menu_shutdown();
        host_set_exit_hook(old_hook);
        headless_reset();
        headless_box_set_quiet(0);
    }

    headless_window_t *hw() const { return headless_window_of(window); }

    void command(int id)
    {
        host_event_t e{};
        e.kind = HOST_EVENT_COMMAND;
        e.code = id;
        e.window = window;
        ui_handle_event(&e);
    }

    void alt_key(int keynum, int ctrl = 0)
    {
        host_event_t e{};
        e.kind = HOST_EVENT_KEY_DOWN;
        e.window = window;
        e.code = keynum;
        e.value = 1;
        e.alt = 1;
        e.ctrl = ctrl;
        ui_handle_event(&e);
    }

    // The check mark of the item as the menu shows it after opening.
    int checked(int id)
    {
        host_event_t e{};
        e.kind = HOST_EVENT_MENU_OPEN;
        e.window = window;
        ui_handle_event(&e);
        const host_menu_item_t *item = uimenu_find(id);
        return item != nullptr ? item->checked : -1;
    }
};

// From a command or its accelerator to what it does.
TEST_F(Menus, CommandsAndAcceleratorsAct)
{
    const int Q = 16, W = 17, R = 19, D = 32, ENTER = 28, X = 45, PAUSE = 69;
    // Settings changed by the menu's item and by the accelerator.
    command(195);
    EXPECT_EQ(setting("Speed"), 200);
    command(200);
    EXPECT_EQ(setting("Speed"), 0);
    command(184 + 4);
    EXPECT_EQ(setting("RefreshRate"), 5);
    command(208); // in no menu: the third video standard
    EXPECT_EQ(setting("MachineVideoStandard"), -3);
    command(202);
    EXPECT_EQ(setting("WarpMode"), 1);
    alt_key(W);
    EXPECT_EQ(setting("WarpMode"), 0) << "Alt+W toggles warp through the toggle table";
    alt_key(Q);
    EXPECT_EQ(setting("Mouse"), 1) << "Alt+Q toggles the mouse through the machine's table";
    command(256);
    EXPECT_EQ(setting("ConfirmOnExit"), 0);
    command(289);
    EXPECT_STREQ(translate_language_code(), "de");
    command(288);
    EXPECT_STREQ(translate_language_code(), "en");

    // Pause: the command and Alt+Pause queue the pause loop as a trap.
    maincpu_int_status->global_pending_int = 0;
    alt_key(PAUSE);
    EXPECT_EQ(ui_is_paused(), 1);
    EXPECT_NE(maincpu_int_status->global_pending_int & IK_TRAP, 0u);
    command(103);
    EXPECT_EQ(ui_is_paused(), 0);

    // Resets: Ctrl+Alt+R hard, Alt+R soft (the machine's request of a reset).
    maincpu_int_status->global_pending_int = 0;
    alt_key(R, 1);
    EXPECT_NE(maincpu_int_status->global_pending_int & IK_RESET, 0u) << "hard reset";
    maincpu_int_status->global_pending_int = 0;
    alt_key(R);
    EXPECT_NE(maincpu_int_status->global_pending_int & IK_RESET, 0u) << "soft reset";

    // Fullscreen: Alt+D and Alt+Enter both toggle it.
    alt_key(D);
    EXPECT_EQ(setting("FullscreenEnabled"), 1);
    EXPECT_EQ(hw()->fullscreen, 1);
    EXPECT_EQ(hw()->menu, nullptr) << "no menu in fullscreen";
    EXPECT_EQ(hw()->statusbar, nullptr) << "no status bar in fullscreen";
    alt_key(ENTER);
    EXPECT_EQ(setting("FullscreenEnabled"), 0);
    EXPECT_EQ(hw()->fullscreen, 0);
    EXPECT_NE(hw()->menu, nullptr);
    EXPECT_NE(hw()->statusbar, nullptr);

    // Quit: asked with ConfirmOnExit (No keeps running), at once without.
    resources_set_int("ConfirmOnExit", 1);
    headless_box_preset_answer(HOST_ANSWER_NO);
    alt_key(X);
    ui_pump_message();
    EXPECT_TRUE(exits.empty());
    ASSERT_EQ(headless_boxes().size(), 1u);
    EXPECT_EQ(headless_boxes()[0].kind, HOST_BOX_YESNO);
    resources_set_int("ConfirmOnExit", 0);
    command(101);
    ui_pump_message();
    EXPECT_EQ(exits, std::vector<int>{0});
    EXPECT_EQ(headless_boxes().size(), 1u) << "no question without ConfirmOnExit";
}

// The screenshot: the media-file dialog's driver and name, then the file.
TEST_F(Menus, MediaFileCommandSavesAScreenshot)
{
    // Without a canvas there is no picture to save: the error says so.
    const fs::path file = scratch.path() / "shot";
    headless_dialog_script([&](dialog_t *d) {
        EXPECT_EQ(dialog_id(d), 120);
        const int bmp = dialog_list_find_text(d, 145, "BMP screenshot");
        ASSERT_GE(bmp, 0) << "the drivers are listed";
        EXPECT_EQ(dialog_choose(d, 145, bmp), 0);
        EXPECT_EQ(dialog_type(d, UILIB_NAME, file.c_str()), 0);
        EXPECT_EQ(dialog_press(d, DIALOG_ID_OK), 0);
    });
    command(168);
    ASSERT_EQ(headless_boxes().size(), 1u);
    EXPECT_NE(headless_boxes()[0].text.find("Cannot write screenshot file `" + file.string() + ".bmp'"),
              std::string::npos) << headless_boxes()[0].text;
    // Cancelled: nothing happens, no box.
    headless_box_reset();
    command(65536 + 168);
    EXPECT_TRUE(headless_boxes().empty());
    EXPECT_EQ(headless_dialogs_opened(), (std::vector<int>{120, 120}));
}

// Commands whose module is missing are disabled and say so; the machine's handler takes its
// own commands and nothing else acts on them.
TEST_F(Menus, MissingModulesAreDisabledNeverSilent)
{
    for (int id : {101, 103, 106, 108, 127, 133, 179, 195, 202, 203, 210, 212, 254, 263, 265, 289, 125, 105, 166,
                   214, 226, 335}) {
        EXPECT_EQ(uimenu_command_available(id), 1) << id;
    }
    // Every module is built now: a command its handler reports as not built stands for them.
    static const ui_machine_commands_t unbuilt = {
        [](int w, host_window_t *) { return w == 335 ? (uimenu_unavailable(w), 1) : 0; },
        [](int w) { return w == 335 ? 0 : -1; },
    };
    ui_register_machine_command_handler(&unbuilt);
    EXPECT_EQ(uimenu_command_available(335), 0);
    uimenu_set_marks();
    EXPECT_EQ(uimenu_find(335)->enabled, 0);
    EXPECT_EQ(uimenu_find(195)->enabled, 1);
    headless_dialog_reset();
    command(335);
    EXPECT_TRUE(headless_dialogs_opened().empty()) << "a disabled command opens nothing";
    EXPECT_NE(std::string(ui_status_text()).find(": not available"), std::string::npos) << ui_status_text();

    // An id in the machine's handler and in a table acts once: the handler takes it.
    static int handled;
    handled = 0;
    static const ui_machine_commands_t grabbing = {
        [](int w, host_window_t *) { return w == 202 ? (handled++, 1) : 0; },
        [](int) { return -1; },
    };
    ui_register_machine_command_handler(&grabbing);
    const int warp = setting("WarpMode");
    command(202);
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(setting("WarpMode"), warp) << "the toggle table did not act as well";
}

// The marks a menu shows when it opens.
TEST_F(Menus, CheckMarksOnMenuOpen)
{
    const struct {
        int speed;
        std::vector<int> on, off;
    } speeds[] = {
        {100, {196}, {195, 197, 200, 201}},
        {150, {201}, {195, 196, 200}},
        {0, {200}, {196, 201}},
    };
    for (const auto &c : speeds) {
        SCOPED_TRACE(c.speed);
        resources_set_int("Speed", c.speed);
        for (int id : c.on) {
            EXPECT_EQ(checked(id), 1) << id;
        }
        for (int id : c.off) {
            EXPECT_EQ(checked(id), 0) << id;
        }
    }
    resources_set_int("RefreshRate", 0);
    EXPECT_EQ(checked(183), 1);
    EXPECT_EQ(checked(184), 0);
    resources_set_int("MachineVideoStandard", -2);
    EXPECT_EQ(checked(207), 1);
    EXPECT_EQ(checked(206), 0);
    resources_set_int("WarpMode", 1);
    EXPECT_EQ(checked(202), 1);
    resources_set_string("Language", "de");
    EXPECT_EQ(checked(289), 1);
    EXPECT_EQ(checked(288), 0);
    resources_set_string("Language", "en");
    ui_toggle_pause();
    EXPECT_EQ(checked(103), 1);
    ui_toggle_pause();
    EXPECT_EQ(checked(103), 0);
}

// Dropped files: with Shift to unit 8, else autostart; both report their failure.
TEST_F(Menus, DroppedFiles)
{
    const struct {
        int shift;
        const char *message;
    } cases[] = {{1, "Cannot attach specified file"}, {0, "Cannot autostart specified file."}};
    for (const auto &c : cases) {
        headless_box_reset();
        host_event_t e{};
        e.kind = HOST_EVENT_DROP;
        e.window = window;
        e.value = c.shift;
        e.text = "/nonexistent/disk.d64";
        ui_handle_event(&e);
        ASSERT_EQ(headless_boxes().size(), 1u) << c.shift;
        EXPECT_EQ(headless_boxes()[0].text, c.message);
    }
}

// The status bar's parts for 0 to 4 drives, with and without the event part.
TEST_F(Menus, StatusBarLayout)
{
    const int W = 600;
    const int colours[4] = {0, 1, 0, 1};
    const struct {
        int mask;
        std::vector<int> slots;
    } drives[] = {
        {0x0, {}},
        {0x1, {0, -1}},
        {0x3, {0, 1}},
        {0xb, {0, 1, 3, -1}}, // units 8, 9 and 11
        {0xf, {0, 1, 2, 3}},
    };
    for (int recording : {0, 1}) {
        statusbar_display_recording(recording);
        for (const auto &c : drives) {
            SCOPED_TRACE(testing::Message() << "drives " << c.mask << " recording " << recording);
            statusbar_enable_drive_status(c.mask, colours);
            statusbar_layout_t l = statusbar_layout(W);
            const int drive_parts = static_cast<int>(c.slots.size()) / 2;
            ASSERT_EQ(static_cast<int>(l.rights.size()), 2 + drive_parts + recording + 1);
            EXPECT_EQ(l.slots, c.slots);
            EXPECT_EQ(l.rights.back(), W);
            EXPECT_EQ(l.volume_part, static_cast<int>(l.rights.size()) - 1);
            int right = W - 20;
            if (recording) {
                EXPECT_EQ(l.event_part, static_cast<int>(l.rights.size()) - 2);
                EXPECT_EQ(l.rights[static_cast<size_t>(l.event_part)], right);
                right -= 80;
            } else {
                EXPECT_EQ(l.event_part, -1);
            }
            for (int k = drive_parts - 1; k >= 0; k--) {
                EXPECT_EQ(l.rights[static_cast<size_t>(2 + k)], right);
                right -= 70;
            }
            EXPECT_EQ(l.rights[1], right);
            EXPECT_EQ(l.rights[0], right - 90);
            // Every drive part is drawn, each with its units' texts.
            const host_statusbar_t *bar = statusbar_of(window);
            ASSERT_NE(bar, nullptr);
            for (int k = 0; k < drive_parts; k++) {
                const host_statusbar_part_t &part = bar->parts[2 + k];
                std::string texts;
                for (int i = 0; i < part.draw_count; i++) {
                    if (part.draws[i].kind == HOST_DRAW_TEXT) {
                        texts += part.draws[i].text;
                        texts += "|";
                    }
                }
                for (int s = 0; s < 2; s++) {
                    const int drive = c.slots[static_cast<size_t>(2 * k + s)];
                    if (drive >= 0) {
                        EXPECT_NE(texts.find(std::to_string(drive + 8) + ": 0.0"), std::string::npos) << texts;
                    }
                }
            }
        }
    }
    statusbar_display_recording(0);
}

TEST_F(Menus, StatusBarDrivesEventsAndVolume)
{
    const int colours[4] = {1, 0, 0, 0};
    statusbar_enable_drive_status(0x1, colours);
    statusbar_display_drive_track(0, 8, 36);
    // Brightness beyond 1000 is clamped: the ramp's last brush, full green.
    statusbar_display_drive_led(0, 5000);
    const host_statusbar_t *bar = statusbar_of(window);
    const host_statusbar_part_t &part = bar->parts[2];
    bool led = false, text = false;
    for (int i = 0; i < part.draw_count; i++) {
        if (part.draws[i].kind == HOST_DRAW_FILL && part.draws[i].x0 == 47) {
            EXPECT_EQ(part.draws[i].rgb, 0x00ff00u);
            led = true;
        }
        if (part.draws[i].kind == HOST_DRAW_TEXT) {
            EXPECT_STREQ(part.draws[i].text, " 8: 18.0");
            text = true;
        }
    }
    EXPECT_TRUE(led && text);

    statusbar_display_recording(1);
    statusbar_display_event_time(125, 0);
    EXPECT_EQ(statusbar_event_text(), "Recording\n02:05");
    statusbar_display_playback(1, nullptr);
    statusbar_display_event_time(125, 3600 + 61);
    EXPECT_EQ(statusbar_event_text(), "Playback\n02:05 (61:01)");
    EXPECT_STREQ(ui_status_text(), "History recorded with unknown release");
    statusbar_display_playback(0, nullptr);

    // The slider at its bottom is no volume; at its top full volume.
    host_event_t e{};
    e.kind = HOST_EVENT_VOLUME;
    e.window = window;
    e.value = 100;
    ui_handle_event(&e);
    EXPECT_EQ(setting("SoundVolume"), 0);
    EXPECT_EQ(statusbar_of(window)->volume_position, 100);
    e.value = 0;
    ui_handle_event(&e);
    EXPECT_EQ(setting("SoundVolume"), 100);

    // A text longer than the buffer is cut, not at a UTF-8 sequence's inside.
    std::string long_text(STATUSBAR_TEXT_SIZE - 2, 'x');
    long_text += "\xc3\xa4\xc3\xa4";
    ui_display_statustext(long_text.c_str(), 0);
    EXPECT_EQ(std::strlen(ui_status_text()), static_cast<size_t>(STATUSBAR_TEXT_SIZE - 2));

    ui_display_drive_current_image(1, "/some/where/disk.d64");
    EXPECT_STREQ(ui_status_text(), "Attached disk.d64 to device#9");
    ui_display_drive_current_image(1, nullptr);
    EXPECT_STREQ(ui_status_text(), "Detached device 9");
}

// Fullscreen: a refused mode stays windowed with a message; the suspend count.
TEST_F(Menus, FullscreenRefusalAndSuspendCount)
{
    headless_display_refuse(1);
    command(254);
    EXPECT_EQ(setting("FullscreenEnabled"), 0) << "a refused mode leaves fullscreen off";
    EXPECT_EQ(hw()->fullscreen, 0);
    EXPECT_NE(hw()->menu, nullptr);
    EXPECT_NE(hw()->statusbar, nullptr);
    ASSERT_EQ(headless_boxes().size(), 1u);
    EXPECT_EQ(headless_boxes()[0].kind, HOST_BOX_ERROR);
    headless_display_refuse(0);

    fullscreen_suspend(window); // while it is off: nothing, not counted
    EXPECT_EQ(fullscreen_suspend_count(), 0);
    command(254);
    ASSERT_EQ(hw()->fullscreen, 1);
    EXPECT_EQ(headless_cursor_shown(), 0);
    fullscreen_suspend(window);
    fullscreen_suspend(window);
    fullscreen_resume(window);
    EXPECT_EQ(hw()->fullscreen, 0) << "one resume of two suspends stays windowed";
    fullscreen_resume(window);
    EXPECT_EQ(hw()->fullscreen, 1);
    fullscreen_resume(window); // without a suspend
    EXPECT_EQ(fullscreen_suspend_count(), 0) << "the count never goes below zero";
    fullscreen_suspend(window);
    EXPECT_EQ(fullscreen_suspend_count(), 1);
    fullscreen_resume(window);
    EXPECT_EQ(hw()->fullscreen, 1);

    // A 640x480 mode keeps fullscreen around a box and shows the pointer; 320x240 leaves.
    resources_set_int("FullscreenWidth", 640);
    resources_set_int("FullscreenHeight", 480);
    fullscreen_suspend_for_dialog(window);
    EXPECT_EQ(hw()->fullscreen, 1);
    EXPECT_EQ(headless_cursor_shown(), 1);
    fullscreen_resume_after_dialog(window);
    EXPECT_EQ(headless_cursor_shown(), 0);
    resources_set_int("FullscreenWidth", 320);
    resources_set_int("FullscreenHeight", 240);
    fullscreen_suspend_for_dialog(window);
    EXPECT_EQ(hw()->fullscreen, 0);
    fullscreen_resume_after_dialog(window);
    EXPECT_EQ(hw()->fullscreen, 1);
    command(254);
    EXPECT_EQ(hw()->fullscreen, 0);
    EXPECT_EQ(hw()->width, 384) << "the window's client size again";
    EXPECT_EQ(hw()->height, 272 + STATUSBAR_HEIGHT);
}

// The fullscreen page offers what the mode list has and corrects what it does not.
TEST_F(Menus, FullscreenPageFollowsTheModeList)
{
    headless_display_set({"One", "Two"}, {{{640, 480, 16, 70}, {800, 600, 32, 60}, {800, 600, 32, 75}, {1024, 768, 32, 60}},
                                          {{320, 200, 8, 70}}});
    fullscreen_enumerate_devices();
    resources_set_int("FullscreenDevice", 0);
    resources_set_int("FullscreenBitdepth", 16);
    resources_set_int("FullscreenWidth", 640);
    resources_set_int("FullscreenHeight", 480);
    resources_set_int("FullscreenRefreshRate", 70);
    headless_dialog_script([](dialog_t *sheet) {
        ASSERT_TRUE(dialog_is_sheet(sheet));
        dialog_t *d = dialog_find(244);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(dialog_list_count(d, 276), 2);
        EXPECT_EQ(dialog_list_count(d, 278), 2) << "16 and 32 bits";
        // 32 bits has no 640x480: the first size of 32 bits, the rate back to Default.
        EXPECT_EQ(dialog_choose(d, 278, dialog_list_find_value(d, 278, 32)), 0);
        EXPECT_STREQ(dialog_list_text(d, 277, dialog_list_selection(d, 277)), "800x600");
        EXPECT_STREQ(dialog_list_text(d, 279, dialog_list_selection(d, 279)), "Default");
        EXPECT_EQ(dialog_list_count(d, 279), 3) << "Default, 60 and 75";
        EXPECT_EQ(dialog_press(d, 344), 0);
        EXPECT_EQ(dialog_press(sheet, DIALOG_ID_OK), 0);
    });
    const int vblank = setting("VBLANKSync");
    command(263);
    EXPECT_EQ(setting("FullscreenBitdepth"), 32);
    EXPECT_EQ(setting("FullscreenWidth"), 800);
    EXPECT_EQ(setting("FullscreenHeight"), 600);
    EXPECT_EQ(setting("FullscreenRefreshRate"), 0);
    EXPECT_EQ(setting("VBLANKSync"), !vblank);
}

// The language switches the menus at once; texts and formats follow the rules.
TEST_F(Menus, LanguageSwitchesMenusAndTexts)
{
    EXPECT_EQ(uimenu_label(101), "Exit");
    ASSERT_NE(uimenu_find(124), nullptr) << "the English menu has the flash items";
    command(289);
    EXPECT_EQ(hw()->menu, uimenu_current()) << "the window has the new menu";
    EXPECT_EQ(uimenu_label(101), "Beenden");
    EXPECT_STREQ(hw()->menu->items[0].text, "&Datei");
    EXPECT_EQ(uimenu_find(124), nullptr) << "only the English menu has the flash items";
    EXPECT_STREQ(lang_res_string(1173), "%s bei %d%% Geschwindigkeit, %d fps%s");
    ui_display_speed(100, 50, 0);
    EXPECT_EQ(hw()->title, "T bei 100% Geschwindigkeit, 50 fps");
    EXPECT_STREQ(lang_block_string(3), "Abbrechen");
    command(294); // Polish: its row holds the English text
    EXPECT_STREQ(lang_res_string(1173), "%s at %d%% speed, %d fps%s");
    EXPECT_EQ(uimenu_label(101), "Exit") << "no Polish menu: the English one";
    command(292);
    EXPECT_STREQ(lang_res_string(1173), "velocit\xc3\xa0 %s al %d%%, %d fps%s");
    command(288);
    EXPECT_STREQ(lang_res_string(6), "") << "a translation's id is no row";
    EXPECT_EQ(lang_translation_id(853, 3), 857);
    EXPECT_EQ(lang_translation_id(853, 4), 856);
    EXPECT_EQ(lang_row_count(), 193);
    EXPECT_STREQ(lang_block_string(1680), "") << "ids past the cache are refused";
    EXPECT_STREQ(lang_block_string(1679), "");
    EXPECT_STREQ(lang_block_string(-1), "");
}

TEST(Texts, TranslationFormatsMustTakeTheSameArguments)
{
    const struct {
        const char *english, *translation;
        int matches;
    } cases[] = {
        {"%s at %d%% speed, %d fps%s", "%s bei %d%% Geschwindigkeit, %d fps%s", 1},
        {"%s at %d%% speed", "%d%% bei %s", 0},          // swapped
        {"Attached %s to device#%s", "%s an %s", 1},
        {"Detached device %s", "Ger\xc3\xa4t entfernt", 0}, // one argument fewer
        {"%02d:%02d", "%2d:%02d", 1},                    // widths do not matter
        {"%d", "%ld", 0},
        {"%*d", "%d", 0},
        {"100%%", "100 %%", 1},
        {"%s", "%", 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(translate_format_matches(c.english, c.translation), c.matches) << c.english << " / " << c.translation;
    }
}

// Every command of the menus is in the tables, and the accelerators name the hints.
TEST_F(Menus, MenuAndAcceleratorTablesAgree)
{
    EXPECT_EQ(uimenu_accelerators().size(), 30u) << "29 accelerators, Enter on both keyboard blocks";
    for (const ui_accelerator_t &a : uimenu_accelerators()) {
        const host_menu_item_t *item = uimenu_find(a.command);
        if (item != nullptr && std::strchr(item->text, '\t') != nullptr) {
            EXPECT_NE(std::string(item->text).find("Alt+"), std::string::npos) << item->text;
        }
    }
    // The German menu has the same commands as the English one, but the flash items.
    std::vector<int> en, de;
    std::function<void(const host_menu_t *, std::vector<int> &)> collect = [&](const host_menu_t *m, std::vector<int> &out) {
        for (int i = 0; i < m->count; i++) {
            if (m->items[i].submenu != nullptr) {
                collect(m->items[i].submenu, out);
            } else if (m->items[i].id > 0 && (m->items[i].id < 124 || m->items[i].id > 126)) {
                out.push_back(m->items[i].id);
            }
        }
    };
    collect(uimenu_current(), en);
    resources_set_string("Language", "de");
    collect(uimenu_current(), de);
    resources_set_string("Language", "en");
    EXPECT_EQ(en, de);
}

// The dialog layer: controls by id, handler events, refusals, sheets.
TEST(Dialogs, ControlsEventsAndSheets)
{
    static std::vector<std::string> events;
    events.clear();
    static const dialog_control_t controls[] = {
        {10, DIALOG_CHECKBOX, 0, "Check", 0, 0, 50, 10, 0, 0},
        {11, DIALOG_RADIO, 0, "A", 0, 0, 50, 10, 1, 0},
        {12, DIALOG_RADIO, 0, "B", 0, 0, 50, 10, 1, 0},
        {13, DIALOG_COMBO, 0, nullptr, 0, 0, 50, 10, 0, 0},
        {14, DIALOG_EDIT, 0, nullptr, 0, 0, 50, 10, 0, 0},
        {15, DIALOG_SLIDER, 0, nullptr, 0, 0, 50, 10, 0, 100},
    };
    static const dialog_handler_t handler = [](dialog_t *d, const dialog_event_t *e) {
        events.push_back(std::to_string(e->kind) + ":" + std::to_string(e->control));
        if (e->kind == DIALOG_EVENT_INIT) {
            dialog_list_add(d, 13, "one", 1);
            dialog_list_add(d, 13, "two", 2);
            dialog_enable(d, 14, 0);
        }
        // OK is refused while the box is not checked.
        return e->kind == DIALOG_EVENT_OK && !dialog_get_check(d, 10) ? -1 : 0;
    };
    static const dialog_template_t t = {500, 0, "Test", 100, 100, controls, 6, handler};
    dialog_t *d = dialog_open(&t, nullptr);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(dialog_find(500), d);
    EXPECT_TRUE(dialog_has_control(d, DIALOG_ID_OK)) << "OK and Cancel come with every dialog";
    EXPECT_EQ(dialog_press(d, 12), 0);
    EXPECT_EQ(dialog_press(d, 11), 0);
    EXPECT_EQ(dialog_get_check(d, 11), 1);
    EXPECT_EQ(dialog_get_check(d, 12), 0) << "a radio unchecks its group";
    EXPECT_EQ(dialog_choose(d, 13, 1), 0);
    EXPECT_EQ(dialog_list_value(d, 13, dialog_list_selection(d, 13)), 2);
    EXPECT_EQ(dialog_choose(d, 13, 2), -1) << "no such entry";
    EXPECT_EQ(dialog_type(d, 14, "x"), -1) << "disabled";
    EXPECT_EQ(dialog_slide(d, 15, 150), 0);
    EXPECT_EQ(dialog_get_value(d, 15), 100) << "clamped";
    EXPECT_EQ(dialog_press(d, 99), -1) << "no such control";
    EXPECT_EQ(dialog_press(d, DIALOG_ID_OK), 0);
    EXPECT_EQ(dialog_ended(d), 0) << "the handler kept it open";
    EXPECT_EQ(dialog_press(d, 10), 0);
    EXPECT_EQ(dialog_press(d, DIALOG_ID_OK), 0);
    EXPECT_EQ(dialog_ended(d), DIALOG_ID_OK);
    EXPECT_EQ(dialog_press(d, 10), -1) << "an ended dialog takes nothing";
    dialog_close(d);
    EXPECT_EQ(dialog_open_count(), 0);
    const std::vector<std::string> expected = {"0:0", "1:12", "1:11", "1:13", "1:15", "2:0", "1:10", "2:0"};
    EXPECT_EQ(events, expected);

    // A sheet: pages start when first shown, hear when they are left, and all shown get OK.
    events.clear();
    static const dialog_handler_t page_handler = [](dialog_t *, const dialog_event_t *e) {
        events.push_back(std::to_string(e->kind) + ":" + std::to_string(e->control));
        return 0;
    };
    static const dialog_template_t page_a = {601, 0, "A", 10, 10, nullptr, 0, page_handler};
    static const dialog_template_t page_b = {602, 0, "B", 10, 10, nullptr, 0, page_handler};
    static const dialog_template_t page_c = {603, 0, "C", 10, 10, nullptr, 0, page_handler};
    static const dialog_template_t *const pages[] = {&page_a, &page_b, &page_c};
    static const dialog_sheet_t sheet = {600, 0, "Sheet", pages, 3};
    headless_dialog_script([](dialog_t *s) {
        EXPECT_EQ(dialog_switch_page(s, 1), 0);
        EXPECT_EQ(dialog_press(s, DIALOG_ID_OK), 0);
    });
    EXPECT_EQ(dialog_run_sheet(&sheet, nullptr), DIALOG_ID_OK);
    const std::vector<std::string> sheet_events = {"0:0", "4:0", "5:0", "0:0", "4:0", "5:0", "2:0", "2:0"};
    EXPECT_EQ(events, sheet_events);
    // No script: the dialog is cancelled at the next pump, so a modal loop always ends.
    EXPECT_EQ(dialog_run(&t, nullptr), DIALOG_ID_CANCEL);
}

// A dialog opened from a dialog belongs to the same window unless one is set for it; when
// the program must end, every open dialog ends as cancelled (the one in front first, each
// handler told), and a dialog opened then ends at once, until dialogs are started anew.
TEST(Dialogs, OwnersAndEndingEveryDialog)
{
    static std::vector<std::string> events;
    events.clear();
    static const dialog_handler_t handler = [](dialog_t *d, const dialog_event_t *e) {
        events.push_back(std::to_string(dialog_id(d)) + ":" + std::to_string(e->kind));
        return 0;
    };
    static const dialog_template_t outer = {701, 0, "Outer", 10, 10, nullptr, 0, handler};
    static const dialog_template_t inner = {702, 0, "Inner", 10, 10, nullptr, 0, handler};
    // (two windows only compared, never used)
    static int places[2];
    host_window_t *const window = reinterpret_cast<host_window_t *>(&places[0]);
    host_window_t *const other = reinterpret_cast<host_window_t *>(&places[1]);

    EXPECT_EQ(dialog_set_owner(window), nullptr);
    dialog_t *a = dialog_open(&outer, nullptr);
    EXPECT_EQ(dialog_set_owner(nullptr), window);
    dialog_t *b = dialog_open(&inner, nullptr);
    EXPECT_EQ(dialog_owner(a), window);
    EXPECT_EQ(dialog_owner(b), window) << "opened from a dialog: that dialog's window";
    dialog_set_owner(other);
    dialog_t *c = dialog_open(&inner, nullptr);
    dialog_set_owner(nullptr);
    EXPECT_EQ(dialog_owner(c), other) << "the window set for it";
    dialog_close(c);

    events.clear();
    dialog_set_ending(1);
    EXPECT_EQ(dialog_ended(a), DIALOG_ID_CANCEL);
    EXPECT_EQ(dialog_ended(b), DIALOG_ID_CANCEL);
    const std::vector<std::string> cancelled = {"702:3", "701:3"};
    EXPECT_EQ(events, cancelled) << "the one in front first";
    int scripted = 0;
    headless_dialog_script([&](dialog_t *) { scripted++; });
    EXPECT_EQ(dialog_run(&inner, nullptr), DIALOG_ID_CANCEL) << "a new one ends at once";
    EXPECT_EQ(scripted, 0) << "nobody is asked";
    dialog_close(b);
    dialog_close(a);
    dialog_set_ending(0);
    headless_dialog_script([](dialog_t *d) { dialog_press(d, DIALOG_ID_OK); });
    EXPECT_EQ(dialog_run(&inner, nullptr), DIALOG_ID_OK) << "dialogs work again";
}

} // namespace
