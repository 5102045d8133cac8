// The whole program started in the test process on the headless host, as the real program
// starts with a window (no -console): its menus, its main window and the machine on our own
// test KERNAL (tests/roms/serial_kernal.a), whose serial routines the traps serve. Commands
// reach the user interface as the window's menu sends them; dialogs are answered by scripts.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "framework/resources.h"
#include "machine/machine.h"
#include "machine/maincpu.h"
#include "machine/mem.h"
#include "system/dialog.h"
#include "system/headless/headless.h"
#include "system/host.h"
#include "ui/ui.h"
#include "support/machine_harness.h"
#include "support/tempdir.h"

namespace ui_machine_test {

namespace fs = std::filesystem;

// Runs the queued traps (the CPU's next instruction).
inline void run_traps(void)
{
    maincpu_test_run(20, 2);
}

// Runs until the text is on the screen, at most the emulated seconds.
inline bool wait_for(const std::string &text, int seconds)
{
    return run_until_on_screen(text, seconds * 50);
}

inline int setting(const char *name)
{
    int v = -12345;
    resources_get_int(name, &v);
    return v;
}

inline std::string string_setting(const char *name)
{
    const char *v = nullptr;
    resources_get_string(name, &v);
    return v != nullptr ? v : "";
}

// The folders the program writes to: its settings and its data (the quick snapshots).
inline fs::path home_dir(void)
{
    return process_temp_dir("home");
}

// The text a list control shows ("<none>" without a choice), and choosing an entry by its text.
inline std::string shown(const dialog_t *d, int control)
{
    const int i = dialog_list_selection(d, control);
    return i < 0 ? std::string("<none>") : std::string(dialog_list_text(d, control, i));
}

inline bool choose(dialog_t *d, int control, const char *text)
{
    return dialog_choose(d, control, dialog_list_find_text(d, control, text)) == 0;
}

class UiMachine : public ::testing::Test {
protected:
    temp_dir scratch;

    static void SetUpTestSuite()
    {
        static bool started = false;
        if (started) {
            return;
        }
        started = true;
        harness_home(home_dir());
        headless_box_set_quiet(1);
        ASSERT_TRUE(harness_boot(harness_args({.console = false, .roms = own_roms("serial_kernal")})));
        run_frames(100);
        booted = on_screen("SORREL SERIAL TEST KERNAL");
    }

    static inline bool booted = false;

    void SetUp() override
    {
        ASSERT_TRUE(booted) << screen_dump();
        ASSERT_NE(ui_get_main_window(), nullptr);
        headless_box_reset();
        headless_dialog_reset();
    }

    void TearDown() override
    {
        headless_dialog_reset();
        headless_box_reset();
    }

    // A menu command (or 65536 + id, an accelerator) as the main window sends it.
    static void command(int id)
    {
        host_event_t e{};
        e.kind = HOST_EVENT_COMMAND;
        e.code = id;
        e.window = ui_get_main_window();
        ui_handle_event(&e);
    }

    // Runs the dialog a menu command opens with the script; true when the script closed it,
    // else Cancel closes it and the result is false.
    static bool command_closes(int id, const std::function<void(dialog_t *)> &script)
    {
        bool open_after = false;
        headless_dialog_script([&](dialog_t *d) {
            script(d);
            open_after = dialog_ended(d) == 0;
            if (open_after) {
                dialog_press(d, DIALOG_ID_CANCEL);
            }
        });
        command(id);
        return !open_after;
    }

    static std::vector<std::string> box_texts(void)
    {
        std::vector<std::string> texts;
        for (const headless_box_record_t &b : headless_boxes()) {
            texts.push_back(b.text);
        }
        return texts;
    }
};

} // namespace ui_machine_test
