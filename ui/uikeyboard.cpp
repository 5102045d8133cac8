// The "Keyboard settings" sheet with its one page, "Mapping": which key map is in use, the
// files of the three key maps, and writing the current key map to a file.
#include "ui/uisettings.h"

#include <string>

#include "framework/lib.h"
#include "framework/resources.h"
#include "framework/util.h"
#include "machine/keyboard.h"
#include "ui/ui.h"
#include "ui/uilib.h"

namespace {

const size_t NAME_LENGTH = 259;
// Each place in this table is a row of the page: row n has the controls UIKEYMAP_SYM + n,
// UIKEYMAP_EDIT + n and UIKEYMAP_BROWSE + n, and n is also the value stored in KeymapIndex.
// Reordering the names would attach them to other rows and change the meaning of a stored index.
const char *const keymap_files[] = {"KeymapSymFile", "KeymapPosFile", "KeymapSymDeFile"};
const int ROWS = 3;

// The result doubles as the KeymapIndex value, so with no radio button checked it falls back to
// row 0 rather than to an invalid index.
int checked_row(const dialog_t *d)
{
    for (int row = 0; row < ROWS; row++) {
        if (dialog_get_check(d, UIKEYMAP_SYM + row)) {
            return row;
        }
    }
    return 0;
}

// The state is taken from the radio buttons, so a row has to be checked before this is called. The
// texts of the disabled rows are still stored by mapping_handler.
void enable_rows(dialog_t *d)
{
    const int checked = checked_row(d);
    for (int row = 0; row < ROWS; row++) {
        dialog_enable(d, UIKEYMAP_EDIT + row, row == checked);
        dialog_enable(d, UIKEYMAP_BROWSE + row, row == checked);
    }
}

void dump_keymap(void)
{
    char *path = ui_select_file_plain(nullptr, uilib_text(317, "Save keymap file").c_str(), UILIB_FILTER_KEYMAP,
                                      UILIB_MODE_SAVE, UILIB_SELECTOR_STYLE_DEFAULT);
    if (path == nullptr) {
        return;
    }
    // The call gets the address of the pointer and may change it, so the path used and freed below
    // is the one it leaves behind.
    util_add_extension(&path, "kkm");
    if (keyboard_keymap_dump(path) < 0) {
        ui_error("%s", uilib_text(325, "Cannot write keymap file").c_str());
    }
    // Reached after a failed write too; the selector's path belongs to this function.
    lib_free(path);
}

int mapping_handler(dialog_t *d, const dialog_event_t *e)
{
    // Without the KeymapIndex setting the page is disabled once at the start and the other events
    // end here, so OK and leaving the page write no resources.
    if (!uisettings_exists("KeymapIndex")) {
        if (e->kind == DIALOG_EVENT_INIT) {
            uisettings_enable_all(d, 0);
        }
        return 0;
    }
    switch (e->kind) {
    case DIALOG_EVENT_INIT: {
        const int index = uisettings_int("KeymapIndex");
        // An index outside 0 to 2 checks the first row: a stored 3 shows row 0, and OK then stores
        // 0.
        dialog_set_check(d, UIKEYMAP_SYM + (index >= 0 && index < ROWS ? index : 0), 1);
        for (int row = 0; row < ROWS; row++) {
            dialog_set_text(d, UIKEYMAP_EDIT + row, uisettings_text(keymap_files[row]).c_str());
        }
        enable_rows(d);
        break;
    }
    case DIALOG_EVENT_COMMAND:
        if (e->control >= UIKEYMAP_SYM && e->control < UIKEYMAP_SYM + ROWS) {
            enable_rows(d);
        } else if (e->control >= UIKEYMAP_BROWSE && e->control < UIKEYMAP_BROWSE + ROWS) {
            // The distance from the first browse button gives the row: UIKEYMAP_BROWSE + 2 fills
            // UIKEYMAP_EDIT + 2.
            ui_browse_into_item(d, uilib_text(309, "Select keymap file").c_str(), UILIB_FILTER_KEYMAP, UILIB_MODE_SAVE,
                                UIKEYMAP_EDIT + (e->control - UIKEYMAP_BROWSE));
        } else if (e->control == UIKEYMAP_DUMP) {
            dump_keymap();
        }
        break;
    // Leaving the page stores the values just as OK does. The three file names are set before the
    // index that selects among them.
    case DIALOG_EVENT_PAGE_LEAVE:
    case DIALOG_EVENT_OK:
        for (int row = 0; row < ROWS; row++) {
            resources_set_string(keymap_files[row], uisettings_control_text(d, UIKEYMAP_EDIT + row, NAME_LENGTH).c_str());
        }
        resources_set_int("KeymapIndex", checked_row(d));
        break;
    default:
        break;
    }
    return 0;
}

// The handler reaches a row's controls by adding 0, 1 or 2 to the first id, so the ids of each
// kind must be consecutive. The rows are 28 pixels apart, with radio buttons at y 32, 60 and 88.
const dialog_control_t mapping_controls[] = {
    {0, DIALOG_GROUP, 0, "Keymapping", 10, 10, 420, 14, 0, 0},
    {UIKEYMAP_SYM, DIALOG_RADIO, 0, "&Symbolic US", 20, 32, 130, 16, 1, 0},
    {UIKEYMAP_EDIT, DIALOG_EDIT, 0, nullptr, 160, 30, 170, 20, 0, 0},
    {UIKEYMAP_BROWSE, DIALOG_BUTTON, 4, "&Browse...", 340, 30, 90, 20, 0, 0},
    {UIKEYMAP_SYM + 1, DIALOG_RADIO, 0, "&Positional", 20, 60, 130, 16, 1, 0},
    {UIKEYMAP_EDIT + 1, DIALOG_EDIT, 0, nullptr, 160, 58, 170, 20, 0, 0},
    {UIKEYMAP_BROWSE + 1, DIALOG_BUTTON, 4, "&Browse...", 340, 58, 90, 20, 0, 0},
    {UIKEYMAP_SYM + 2, DIALOG_RADIO, 0, "&Symbolic DE", 20, 88, 130, 16, 1, 0},
    {UIKEYMAP_EDIT + 2, DIALOG_EDIT, 0, nullptr, 160, 86, 170, 20, 0, 0},
    {UIKEYMAP_BROWSE + 2, DIALOG_BUTTON, 4, "&Browse...", 340, 86, 90, 20, 0, 0},
    {UIKEYMAP_DUMP, DIALOG_BUTTON, 0, "Dump keyset", 20, 120, 130, 20, 0, 0},
};

const dialog_template_t mapping_page = {
    UIKEYMAP_PAGE, 333, "Mapping", 440, 145, mapping_controls,
    static_cast<int>(sizeof mapping_controls / sizeof mapping_controls[0]), mapping_handler,
};

const dialog_template_t *const keyboard_pages[] = {&mapping_page};
const dialog_sheet_t keyboard_sheet = {UIKEYBOARD_SHEET, 341, "Keyboard settings", keyboard_pages, 1};

} // namespace

void uikeyboard_settings(host_window_t *owner)
{
    uisettings_run_sheet(owner, &keyboard_sheet, 0, nullptr);
}
