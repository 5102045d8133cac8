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

#include "app/main.h"
#include "framework/resources.h"
#include "machine/machine.h"
#include "machine/maincpu.h"
#include "machine/mem.h"
#include "platform/dialog.h"
#include "platform/headless/headless.h"
#include "platform/host.h"
#include "platform/ui/ui.h"
#include "support/argv.h"
#include "support/machine_start.h"
#include "support/screen_text.h"
#include "support/tempdir.h"

namespace ui_machine_test {

namespace fs = std::filesystem;

inline fs::path rom(const std::string &name)
{
    return fs::path(SORREL_BUILD_DIR) / "roms" / (name + ".bin");
}

// Runs the queued traps (the CPU's next instruction).
inline void run_traps(void)
{
    maincpu_test_run(20, 2);
}

// Runs until the text is on the screen, at most the emulated seconds.
inline bool wait_for(const std::string &text, int seconds)
{
    for (int frame = 0; frame < seconds * 50 && !on_screen(text); frame += 5) {
        run_frames(5);
    }
    return on_screen(text);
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

inline void loop_entry(void)
{
    machine_start_cpu_loop();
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
        setenv("XDG_CONFIG_HOME", (home_dir() / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (home_dir() / "data").c_str(), 1);
        headless_box_set_quiet(1);
        static std::vector<std::string> args = {"sorrel", "-warp", "-kernal", rom("serial_kernal").string(),
                                                "-basic", rom("firstlight_basic").string(),
                                                "-chargen", rom("firstlight_chargen").string(),
                                                "-c64dtvromimage", ""};
        static std::vector<char *> argv = argv_of(args);
        main_set_cpu_loop(loop_entry);
        ASSERT_EQ(main_program(static_cast<int>(args.size()), argv.data()), 0);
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
