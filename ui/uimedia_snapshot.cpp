// Snapshots: saved under a chosen name with the options to include the attached disks and
// the ROMs, loaded from a chosen file (both selectors start in the snapshots' folder,
// InitialSnapshotDir, and a file chosen in either makes its folder that one), and the ten
// quick snapshots "quicksnap0.ksf" to "quicksnap9.ksf" of the quick commands. A quick save
// writes the new snapshot under a temporary name first and only then makes room for it, so a
// save that fails leaves every quick snapshot as it was; when all ten are there the oldest
// goes and the others move down by one, and gaps are closed from the bottom before the newest
// takes the next number.
#include "ui/uimedia.h"

#include <fnmatch.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "framework/lib.h"
#include "framework/util.h"
#include "framework/vsync.h"
#include "machine/interrupt_maincpu.h"
#include "machine/machine.h"
#include "system/sys.h"
#include "ui/fullscreen.h"
#include "ui/ui.h"
#include "ui/uilib.h"

namespace fs = std::filesystem;

namespace {

const int TEXT_CANNOT_WRITE_QUICK = 493;   // "Can't write snapshot file."
const int TEXT_CANNOT_READ = 501;          // "Cannot read snapshot image"
const int TEXT_SAVE_SNAPSHOT = 597;        // "Save snapshot image"
const int TEXT_CANNOT_WRITE = 605;         // "Cannot write snapshot file `%s'."
const int TEXT_LOAD_SNAPSHOT = 613;        // "Load snapshot image"
const int TEXT_SNAPSHOT_FILES = 1013;      // "KELP snapshot files (*.ksf)"

// The options of a snapshot saved under a chosen name, kept for the run.
int save_disks;
int save_roms;

void cannot_read(void)
{
    ui_error("%s", uilib_text(TEXT_CANNOT_READ, "Cannot read snapshot image").c_str());
}

// ---- Saved and loaded by name ------------------------------------------------------------------

const dialog_control_t snapshot_controls[] = {
    {UIMEDIA_SNAPSHOT_DISKS, DIALOG_CHECKBOX, 0, "Save currently attached &disks images", 0, 0, 300, 14, 0, 0},
    {UIMEDIA_SNAPSHOT_ROMS, DIALOG_CHECKBOX, 0, "Save currently loaded &ROM images", 0, 24, 300, 14, 0, 0},
};

int snapshot_hook_handler(dialog_t *d, const dialog_event_t *e, ui_file_request_t *)
{
    if (e->kind == DIALOG_EVENT_INIT) {
        dialog_set_check(d, UIMEDIA_SNAPSHOT_DISKS, save_disks);
        dialog_set_check(d, UIMEDIA_SNAPSHOT_ROMS, save_roms);
    } else if (e->kind == DIALOG_EVENT_COMMAND) {
        save_disks = dialog_get_check(d, UIMEDIA_SNAPSHOT_DISKS);
        save_roms = dialog_get_check(d, UIMEDIA_SNAPSHOT_ROMS);
    }
    return 0;
}

const ui_file_hook_t snapshot_hook = {UIMEDIA_SNAPSHOT_HOOK, snapshot_controls, 2, snapshot_hook_handler, 0};

void save_trap(uint16_t, void *data)
{
    auto *window = static_cast<host_window_t *>(data);
    fullscreen_suspend_for_dialog(window);
    ui_file_request_t request;
    const std::string title = uilib_text(TEXT_SAVE_SNAPSHOT, "Save snapshot image");
    request.title = title.c_str();
    request.mode = UILIB_MODE_SAVE;
    request.filters = {{0, TEXT_SNAPSHOT_FILES, "KELP snapshot files (*.ksf)", "*.ksf"}};
    request.hook = &snapshot_hook;
    request.folder = uilib_style_folder(UILIB_SELECTOR_STYLE_SNAPSHOT);
    vsync_suspend_speed_eval();
    if (ui_file_request_run(&request)) {
        uilib_style_folder_chosen(UILIB_SELECTOR_STYLE_SNAPSHOT, request.path.c_str());
        char *path = lib_strdup(request.path.c_str());
        util_add_extension(&path, "ksf");
        if (machine_write_snapshot(path, save_roms, save_disks, 0) < 0) {
            ui_error("%s", uilib_text_with(TEXT_CANNOT_WRITE, "Cannot write snapshot file `%s'.", path).c_str());
        }
        lib_free(path);
    }
    fullscreen_resume_after_dialog(window);
}

void load_now(host_window_t *window)
{
    fullscreen_suspend_for_dialog(window);
    const std::string title = uilib_text(TEXT_LOAD_SNAPSHOT, "Load snapshot image");
    char *path = ui_select_file_plain(window, title.c_str(), UILIB_FILTER_SNAPSHOT | UILIB_FILTER_ALL,
                                      UILIB_MODE_OPEN, UILIB_SELECTOR_STYLE_SNAPSHOT);
    if (path != nullptr) {
        if (machine_read_snapshot(path, 0) < 0) {
            cannot_read();
        }
        lib_free(path);
    }
    fullscreen_resume_after_dialog(window);
}

void load_trap(uint16_t, void *data)
{
    load_now(static_cast<host_window_t *>(data));
}

// ---- Quick snapshots ------------------------------------------------------------------------

const int QUICK_COUNT = 10;

// What the folder holds, read before every quick command.
struct quick_table_t {
    std::string name[QUICK_COUNT];   // the file names found
    bool present[QUICK_COUNT];
    int highest;                     // -1: none
    int count;
};
quick_table_t quick;

// The digit of a quick snapshot's name: its fifth character from the end.
std::string with_digit(const std::string &name, int digit)
{
    std::string n = name.empty() ? std::string("quicksnap0.ksf") : name;
    n[n.size() - 5] = static_cast<char>('0' + digit);
    return n;
}

std::string in_folder(const std::string &name)
{
    return uimedia_quicksnap_folder() + "/" + name;
}

void scan(void)
{
    quick = quick_table_t{};
    quick.highest = -1;
    std::error_code ec;
    for (fs::directory_iterator it(uimedia_quicksnap_folder(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (fnmatch("quicksnap?.ksf", name.c_str(), FNM_CASEFOLD) != 0) {
            continue;
        }
        const char c = name[name.size() - 5];
        if (c < '0' || c > '9') {
            continue;
        }
        const int d = c - '0';
        quick.name[d] = name;
        quick.present[d] = true;
        quick.count++;
        quick.highest = d > quick.highest ? d : quick.highest;
    }
}

bool move(const std::string &from, const std::string &to)
{
    return std::rename(in_folder(from).c_str(), in_folder(to).c_str()) == 0;
}

// Makes room for a new quick snapshot: the name it takes.
std::string make_room(void)
{
    if (quick.count == 0) {
        return "quicksnap0.ksf";
    }
    if (quick.highest < QUICK_COUNT - 1) {
        return with_digit(quick.name[quick.highest], quick.highest + 1);
    }
    if (quick.count == QUICK_COUNT) {
        std::remove(in_folder(quick.name[0]).c_str());
        for (int i = 1; i < QUICK_COUNT; i++) {
            move(quick.name[i], quick.name[i - 1]);
        }
        return quick.name[QUICK_COUNT - 1];
    }
    // The gaps closed from the bottom.
    int free_slot = 0;
    while (quick.present[free_slot]) {
        free_slot++;
    }
    for (int i = free_slot + 1; i < QUICK_COUNT; i++) {
        if (quick.present[i]) {
            move(quick.name[i], with_digit(quick.name[i], free_slot));
            free_slot++;
        }
    }
    return with_digit(quick.name[0], free_slot);
}

void quick_save_trap(uint16_t, void *)
{
    const std::string folder = uimedia_quicksnap_folder();
    const std::string temporary = in_folder(".quicksnap-new.ksf");
    if (sys_make_dirs(folder.c_str()) < 0 || machine_write_snapshot(temporary.c_str(), 0, 0, 0) < 0) {
        std::remove(temporary.c_str());
        ui_error("%s", uilib_text(TEXT_CANNOT_WRITE_QUICK, "Can't write snapshot file.").c_str());
        return;
    }
    const std::string target = make_room();
    if (std::rename(temporary.c_str(), in_folder(target).c_str()) != 0) {
        std::remove(temporary.c_str());
        ui_error("%s", uilib_text(TEXT_CANNOT_WRITE_QUICK, "Can't write snapshot file.").c_str());
    }
}

void quick_load_trap(uint16_t, void *)
{
    if (quick.highest >= 0 && machine_read_snapshot(in_folder(quick.name[quick.highest]).c_str(), 0) < 0) {
        cannot_read();
    }
}

} // namespace

void uimedia_snapshot_save(host_window_t *window)
{
    interrupt_maincpu_trigger_trap(save_trap, window);
}

void uimedia_snapshot_load(host_window_t *window)
{
    if (ui_is_paused()) {
        load_now(window != nullptr ? window : ui_get_main_window());
    } else {
        interrupt_maincpu_trigger_trap(load_trap, window);
    }
}

void uimedia_quicksnap_save(void)
{
    scan();
    interrupt_maincpu_trigger_trap(quick_save_trap, nullptr);
}

void uimedia_quicksnap_load(void)
{
    scan();
    if (quick.count > 0) {
        interrupt_maincpu_trigger_trap(quick_load_trap, nullptr);
    }
}

std::string uimedia_quicksnap_folder(void)
{
    return std::string(sys_data_dir()) + "/C64DTV";
}
