// Disk and tape images attached, detached and autostarted through the file selector, the
// fliplist commands and the event history's commands.
#include "ui/uimedia.h"

#include <string>

#include "framework/event.h"
#include "framework/lib.h"
#include "framework/util.h"
#include "media/attach.h"
#include "media/autostart.h"
#include "media/fliplist.h"
#include "media/tape/tape.h"
#include "system/sys.h"
#include "ui/fullscreen.h"
#include "ui/ui.h"
#include "ui/uilib.h"
#include "ui/uimenu.h"

namespace {

// These ids go to uilib_text, and each call repeats the quoted English text as the fallback for a
// missing translation.
const int TEXT_CANNOT_ATTACH = 69;         // "Cannot attach specified file"
const int TEXT_CANNOT_AUTOSTART = 173;     // "Cannot autostart specified file."
const int TEXT_ATTACH_DISK = 205;          // "Attach disk image"
const int TEXT_ATTACH_TAPE = 213;          // "Attach tape image"
const int TEXT_AUTOSTART = 221;            // "Autostart disk/tape image"
const int TEXT_LOAD_FLIPLIST = 277;        // "Load flip list file"
const int TEXT_CANNOT_READ_FLIPLIST = 285; // "Cannot read flip list file"
const int TEXT_SAVE_FLIPLIST = 293;        // "Save flip list file"
const int TEXT_CANNOT_WRITE_FLIPLIST = 301; // "Cannot write flip list file"
const int TEXT_EVENT_START = 805;          // "Select start snapshot for event history"
const int TEXT_EVENT_END = 813;            // "Select end snapshot for event history"

// The index is cast to unsigned, so a caller has to sort out -1 first: attach_disk and attach_tape
// test for it, and autostart_image starts from 0.
void autostart(const char *path, int index)
{
    if (autostart_autodetect(path, nullptr, static_cast<unsigned int>(index), AUTOSTART_MODE_RUN) < 0) {
        ui_error("%s", uilib_text(TEXT_CANNOT_AUTOSTART, "Cannot autostart specified file.").c_str());
    }
}

// A disk image for unit 8 to 11, or the file of the preview's line that was double-clicked
// autostarted instead.
void attach_disk(unsigned int unit, host_window_t *window)
{
    // Paired with the resume at the end. No path returns in between, so cancelling and failing
    // also reach it.
    fullscreen_suspend_for_dialog(window);
    // Unit 9 gives "AttachDevice9Readonly". The selector's read-only box shows this setting and
    // writes it as soon as it is clicked, so nothing about it is passed to the attach call below.
    const std::string readonly = "AttachDevice" + std::to_string(unit) + "Readonly";
    // -1 stands for no line picked in the preview. The selector gets the variable's address and
    // can put a line's index there.
    int index = -1;
    const std::string title = uilib_text(TEXT_ATTACH_DISK, "Attach disk image");
    char *path = ui_select_file(window, title.c_str(), UILIB_FILTER_DISK | UILIB_FILTER_ZIP | UILIB_FILTER_ALL,
                                UILIB_MODE_OPEN, UILIB_SELECTOR_STYLE_DISK, &index, readonly.c_str());
    if (path != nullptr) {
        // Still -1 means the image itself was chosen, so it is attached to the unit. Any other
        // value starts that file, and the unit number is then not used.
        if (index == -1) {
            if (file_system_attach_disk(unit, path) < 0) {
                ui_error("%s", uilib_text(TEXT_CANNOT_ATTACH, "Cannot attach specified file").c_str());
            }
        } else {
            autostart(path, index);
        }
        lib_free(path);
    }
    fullscreen_resume_after_dialog(window);
}

// Takes the same course as attach_disk, with the tape filters and style. It passes no read-only
// setting, as the tape hook has no box for one.
void attach_tape(host_window_t *window)
{
    fullscreen_suspend_for_dialog(window);
    int index = -1;
    const std::string title = uilib_text(TEXT_ATTACH_TAPE, "Attach tape image");
    char *path = ui_select_file(window, title.c_str(), UILIB_FILTER_TAPE | UILIB_FILTER_ZIP | UILIB_FILTER_ALL,
                                UILIB_MODE_OPEN, UILIB_SELECTOR_STYLE_TAPE, &index, nullptr);
    if (path != nullptr) {
        if (index == -1) {
            if (tape_image_attach(1, path) < 0) {
                ui_error("%s", uilib_text(TEXT_CANNOT_ATTACH, "Cannot attach specified file").c_str());
            }
        } else {
            autostart(path, index);
        }
        lib_free(path);
    }
    fullscreen_resume_after_dialog(window);
}

// Index 0 starts the image as a whole, the preview's line n its file n.
void autostart_image(host_window_t *window)
{
    // Starting at 0 instead of -1 makes a plain choice of file valid for autostart, so no test is
    // needed before the call.
    int index = 0;
    const std::string title = uilib_text(TEXT_AUTOSTART, "Autostart disk/tape image");
    char *path = ui_select_file(window, title.c_str(),
                                UILIB_FILTER_PRGP00 | UILIB_FILTER_TAPE | UILIB_FILTER_DISK | UILIB_FILTER_ZIP
                                    | UILIB_FILTER_ALL,
                                UILIB_MODE_OPEN, UILIB_SELECTOR_STYLE_AUTOSTART, &index, nullptr);
    if (path != nullptr) {
        autostart(path, index);
        lib_free(path);
    }
}

void load_fliplist(host_window_t *window)
{
    const std::string title = uilib_text(TEXT_LOAD_FLIPLIST, "Load flip list file");
    char *path = ui_select_file_plain(window, title.c_str(), UILIB_FILTER_FLIPLIST, UILIB_MODE_OPEN,
                                      UILIB_SELECTOR_STYLE_DEFAULT);
    // Null means the selector was cancelled, which ends the command without a message. An error
    // box appears only when reading the chosen file fails.
    if (path != nullptr) {
        if (fliplist_load_list(FLIPLIST_ALL_UNITS, path, 0) < 0) {
            ui_error("%s", uilib_text(TEXT_CANNOT_READ_FLIPLIST, "Cannot read flip list file").c_str());
        }
        lib_free(path);
    }
}

void save_fliplist(host_window_t *window)
{
    const std::string title = uilib_text(TEXT_SAVE_FLIPLIST, "Save flip list file");
    char *path = ui_select_file_plain(window, title.c_str(), UILIB_FILTER_FLIPLIST, UILIB_MODE_SAVE,
                                      UILIB_SELECTOR_STYLE_DEFAULT);
    if (path != nullptr) {
        // A name typed without an extension is completed before saving. The call may replace the
        // string, so the path is used and freed only through the updated pointer.
        util_add_extension(&path, "kfl");
        if (fliplist_save_list(FLIPLIST_ALL_UNITS, path) < 0) {
            ui_error("%s", uilib_text(TEXT_CANNOT_WRITE_FLIPLIST, "Cannot write flip list file").c_str());
        }
        lib_free(path);
    }
}

// The start and end snapshots of the event history: the selectors set the settings.
void select_history_files(host_window_t *window)
{
    const unsigned int mask = UILIB_FILTER_SNAPSHOT | UILIB_FILTER_ALL;
    const std::string start = uilib_text(TEXT_EVENT_START, "Select start snapshot for event history");
    // The returned path is freed unused: for this style ui_select_file itself stores the folder in
    // EventSnapshotDir and the file name in EventStartSnapshot. A cancelled selector stores
    // neither and returns null.
    lib_free(ui_select_file_plain(window, start.c_str(), mask, UILIB_MODE_SAVE, UILIB_SELECTOR_STYLE_EVENT_START));
    const std::string end = uilib_text(TEXT_EVENT_END, "Select end snapshot for event history");
    // Opens even if the first selector was cancelled. Both styles share EventSnapshotDir, so it
    // starts in the folder just chosen for the start snapshot.
    lib_free(ui_select_file_plain(window, end.c_str(), mask, UILIB_MODE_SAVE, UILIB_SELECTOR_STYLE_EVENT_END));
}

} // namespace

void uimedia_command(int w, host_window_t *window)
{
    // Only the low 16 bits hold the command's id; the rest of w is ignored. Ids without a case do
    // nothing.
    const int id = w & 0xffff;
    switch (id) {
    case 105:
        autostart_image(window);
        break;
    case 112:
    case 113:
    case 114:
    case 115:
        // The four ids run in step with the units: 112 is unit 8, and 114 gives 8 + 114 - 112 =
        // 10. Changing an id means changing this sum too.
        attach_disk(static_cast<unsigned int>(8 + id - 112), window);
        break;
    case 116:
        attach_tape(window);
        break;
    case 119:
    case 120:
    case 121:
    case 122:
        // The same mapping from base 119, so 120 detaches unit 9.
        file_system_detach_disk(8 + id - 119);
        break;
    case 123:
        // Covers the same units 8 to 11 that the single commands reach.
        for (int unit = 8; unit <= 11; unit++) {
            file_system_detach_disk(unit);
        }
        break;
    case 166:
        uimedia_snapshot_load(window);
        break;
    case 167:
        uimedia_snapshot_save(window);
        break;
    case 169:
        select_history_files(window);
        break;
    case 170:
        // One command both starts and stops recording; the event module's own state decides, so no
        // flag is kept here.
        if (event_record_active()) {
            event_record_stop();
        } else {
            event_record_start();
        }
        break;
    case 171:
        // Playback is switched in the same way, by its own state and not by that of recording.
        if (event_playback_active()) {
            event_playback_stop();
        } else {
            event_playback_start();
        }
        break;
    case 176:
        event_record_set_milestone();
        break;
    case 177:
        event_record_reset_milestone();
        break;
    case 214:
        uimedia_quicksnap_save();
        break;
    case 215:
        uimedia_quicksnap_load();
        break;
    case 224:
        fliplist_add_last_attached();
        break;
    case 225:
        // This command and the two attach commands after it work on unit 8 alone, while loading
        // and saving a list cover all units.
        fliplist_remove(8, nullptr);
        break;
    case 226:
        fliplist_attach_head(8, 1);
        break;
    case 227:
        fliplist_attach_head(8, 0);
        break;
    case 228:
        load_fliplist(window);
        break;
    case 229:
        save_fliplist(window);
        break;
    default:
        break;
    }
}

// Saves the lists of all units under the default name without asking. A null name skips the save,
// and a failed write shows no box, unlike in save_fliplist.
void uimedia_save_fliplists(void)
{
    // The name is a heap string owned here, so it is freed after the save whatever the result.
    char *name = sys_default_fliplist_name();
    if (name != nullptr) {
        fliplist_save_list(FLIPLIST_ALL_UNITS, name);
        lib_free(name);
    }
}
