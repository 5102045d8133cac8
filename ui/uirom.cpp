// The "ROM settings" sheet: the ROM-set page (an archive of named configurations or a single
// ROM-set file), the computer's ROM names and the drives' ROM names; and the two dialogs that
// choose which ROMs a ROM set holds.
#include "ui/uisettings.h"

#include <cstring>
#include <string>

#include "framework/lib.h"
#include "framework/resources.h"
#include "framework/romset.h"
#include "machine/machine.h"
#include "ui/lang.h"
#include "ui/ui.h"
#include "ui/uilib.h"

// Drives the ROM settings sheet and its two content dialogs from one table. Each row links a ROM's
// name setting to its edit, its browse button and its ROM-set checkbox, and the shared handlers
// walk the rows of the kind that matches the dialog they serve. Names typed on the pages are
// stored when a page is left or confirmed, whereas the ROM-set buttons load, save, apply, create
// and delete at once. The ROM-set page's lists are rebuilt from the emulator's current state after
// actions that can change them, and its source radio decides which listing is shown.
const uirom_row_t uirom_rows[8] = {
    {0, "Kernal", "KernalName", 379, 380, 385},
    {0, "Basic", "BasicName", 381, 382, 386},
    {0, "Character", "ChargenName", 383, 384, 387},
    {1, "1541", "DosName1541", 511, 512, 535},
    {1, "1541-II", "DosName1541ii", 513, 514, 536},
    {1, "1570", "DosName1570", 517, 518, 538},
    {1, "1571", "DosName1571", 519, 520, 539},
    {1, "1581", "DosName1581", 523, 524, 541},
};

namespace {

// Limit in bytes, not characters, for the names read from the edits; a longer name is shortened,
// not refused.
const size_t NAME_LENGTH = 259;

// ---- The ROM-set content dialogs (395, 525) -----------------------------------------------------

std::string romset_flag(const uirom_row_t &row)
{
    return std::string("Romset") + row.setting;
}

// Serves both content dialogs, and any id other than the computer one counts as drive. Opening
// loads the boxes from the flags and OK stores them; other events, cancelling included, fall
// through the loop without effect.
int content_handler(dialog_t *d, const dialog_event_t *e)
{
    const int kind = dialog_id(d) == UIROM_COMPUTER_CONTENT ? 0 : 1;
    for (const uirom_row_t &row : uirom_rows) {
        if (row.kind != kind) {
            continue;
        }
        const std::string flag = romset_flag(row);
        if (e->kind == DIALOG_EVENT_INIT) {
            dialog_set_check(d, row.romset_box, uisettings_int(flag.c_str()));
            // A flag that is not registered shows as an unchecked, disabled box, and the same test
            // on OK keeps it from being written.
            dialog_enable(d, row.romset_box, uisettings_exists(flag.c_str()));
        } else if (e->kind == DIALOG_EVENT_OK && uisettings_exists(flag.c_str())) {
            resources_set_int(flag.c_str(), dialog_get_check(d, row.romset_box));
        }
    }
    return 0;
}

const dialog_control_t computer_content_controls[] = {
    {0, DIALOG_GROUP, 0, "Computer resources saved to romset", 10, 10, 280, 14, 0, 0},
    {385, DIALOG_CHECKBOX, 0, "Kernal", 20, 30, 200, 16, 0, 0},
    {386, DIALOG_CHECKBOX, 0, "Basic", 20, 50, 200, 16, 0, 0},
    {387, DIALOG_CHECKBOX, 0, "Character", 20, 70, 200, 16, 0, 0},
};
const dialog_template_t computer_content_dialog = {
    UIROM_COMPUTER_CONTENT, 0, "Computer resources", 300, 95, computer_content_controls,
    static_cast<int>(sizeof computer_content_controls / sizeof computer_content_controls[0]), content_handler,
};

const dialog_control_t drive_content_controls[] = {
    {0, DIALOG_GROUP, 0, "Drive resources saved to romset", 10, 10, 280, 14, 0, 0},
    {535, DIALOG_CHECKBOX, 0, "1541", 20, 30, 120, 16, 0, 0},
    {536, DIALOG_CHECKBOX, 0, "1541-II", 150, 30, 120, 16, 0, 0},
    {538, DIALOG_CHECKBOX, 0, "1570", 20, 50, 120, 16, 0, 0},
    {539, DIALOG_CHECKBOX, 0, "1571", 150, 50, 120, 16, 0, 0},
    {541, DIALOG_CHECKBOX, 0, "1581", 20, 70, 120, 16, 0, 0},
};
const dialog_template_t drive_content_dialog = {
    UIROM_DRIVE_CONTENT, 0, "Drive resources", 300, 95, drive_content_controls,
    static_cast<int>(sizeof drive_content_controls / sizeof drive_content_controls[0]), content_handler,
};

// ---- The "Romset" page ---------------------------------------------------------------------------

const int archive_controls[] = {UIROMSET_ARCHIVE_NAME, UIROMSET_ARCHIVE_BROWSE, UIROMSET_ARCHIVE_LOAD,
                                UIROMSET_ARCHIVE_SAVE, UIROMSET_CONFIGS, UIROMSET_APPLY, UIROMSET_NEW,
                                UIROMSET_DELETE};
// The radios, the text list and the Computer and Drive buttons are in neither array, so they stay
// usable whichever source is chosen.
const int file_controls[] = {UIROMSET_FILE_NAME, UIROMSET_FILE_BROWSE, UIROMSET_FILE_LOAD, UIROMSET_FILE_SAVE};

// Shows the listing of whichever source the radio selects, not of the stored RomsetSourceFile,
// which is only updated when the page is left. The list is cleared first, so a null listing leaves
// it empty.
void refresh_text(dialog_t *d)
{
    char *text = dialog_get_check(d, UIROMSET_ARCHIVE) ? romset_archive_list() : machine_romset_file_list();
    dialog_list_clear(d, UIROMSET_TEXT);
    if (text != nullptr) {
        std::string all = text;
        // Ends the last line like the others before the text is split into list entries; an empty
        // listing is left as it is.
        if (!all.empty() && all.back() != '\n') {
            all += '\n';
        }
        ui_listbox_add_lines(d, UIROMSET_TEXT, all.c_str());
        // The listing belongs to the caller and has to go back through lib_free; it can go now
        // because the lines were added from the copy.
        lib_free(text);
    }
}

// Rebuilds the configuration combo from the loaded archive and then the text below it. Needed
// after anything that adds, removes or replaces configurations, as the entries are copies of the
// archive's state at that moment.
void refresh(dialog_t *d)
{
    dialog_list_clear(d, UIROMSET_CONFIGS);
    const int count = romset_archive_get_number();
    for (int i = 0; i < count; i++) {
        char *name = romset_archive_get_item(i);
        // A null name still adds an entry, so positions in the combo keep matching item numbers in
        // the archive.
        dialog_list_add(d, UIROMSET_CONFIGS, name != nullptr ? name : "", i);
    }
    const std::string active = uisettings_text("RomsetArchiveActive");
    const int index = dialog_list_find_text(d, UIROMSET_CONFIGS, active.c_str());
    // Prefers the active configuration, then the first, then none. With three entries and the
    // second active this selects 1; if the active name is not among them it selects 0; with an
    // empty archive it selects -1.
    dialog_list_select(d, UIROMSET_CONFIGS, index >= 0 ? index : count > 0 ? 0 : -1);
    refresh_text(d);
}

// Enables one source's controls and disables the other's. It reads the radio itself, so the radio
// must already hold its new state when this is called.
void enable_by_source(dialog_t *d)
{
    const int archive = dialog_get_check(d, UIROMSET_ARCHIVE);
    for (int id : archive_controls) {
        dialog_enable(d, id, archive);
    }
    for (int id : file_controls) {
        dialog_enable(d, id, !archive);
    }
}

// Gives an empty string when nothing is selected. An entry with an empty name looks the same to
// callers, so Apply and Delete ignore it too.
std::string selected_config(const dialog_t *d)
{
    const int index = dialog_list_selection(d, UIROMSET_CONFIGS);
    return index >= 0 ? dialog_list_text(d, UIROMSET_CONFIGS, index) : "";
}

const dialog_control_t new_config_controls[] = {
    {0, DIALOG_LABEL, 0, "Enter configuration name", 10, 12, 260, 14, 0, 0},
    {UIROMSET_NEW_NAME, DIALOG_EDIT, 0, nullptr, 10, 32, 260, 20, 0, 0},
};
const dialog_template_t new_config_dialog = {
    UIROMSET_NEW_DIALOG, 0, "New configuration", 280, 60, new_config_controls, 2, nullptr,
};

// Carries out one button of the ROM-set page. The file names come from the edits and not from the
// settings, so Load and Save use what is typed now, even though it is stored only when the page is
// left.
void romset_command(dialog_t *d, int control)
{
    const std::string archive = uisettings_control_text(d, UIROMSET_ARCHIVE_NAME, NAME_LENGTH);
    const std::string file = uisettings_control_text(d, UIROMSET_FILE_NAME, NAME_LENGTH);
    switch (control) {
    case UIROMSET_ARCHIVE:
    case UIROMSET_FILE:
        enable_by_source(d);
        refresh(d);
        break;
    case UIROMSET_ARCHIVE_BROWSE:
        // Browsing only fills in the name; loading or saving takes a separate click.
        ui_browse_into_item(d, uilib_text(517, "Select romset archive").c_str(), UILIB_FILTER_ROMSET_ARCHIVE,
                            UILIB_MODE_SAVE, UIROMSET_ARCHIVE_NAME);
        break;
    case UIROMSET_ARCHIVE_LOAD:
        if (romset_archive_load(archive.c_str(), 0) < 0) {
            ui_error("%s", uilib_text(525, "Cannot load romset archive!").c_str());
        }
        // Runs after a failed load as well, so the combo and the text show whatever the archive
        // holds then.
        refresh(d);
        break;
    case UIROMSET_ARCHIVE_SAVE:
        if (romset_archive_save(archive.c_str()) < 0) {
            ui_error("%s", uilib_text(533, "Cannot save romset archive!").c_str());
        }
        break;
    case UIROMSET_APPLY:
        if (!selected_config(d).empty()) {
            // The change takes effect here; picking another entry in the combo does nothing by
            // itself.
            romset_archive_item_select(selected_config(d).c_str());
        }
        break;
    case UIROMSET_NEW: {
        ui_text_input_t input{};
        input.dialog = &new_config_dialog;
        input.edit_control = UIROMSET_NEW_NAME;
        ui_input_string(&input);
        // Cancelling or confirming an empty name creates nothing.
        if (input.accepted && input.text[0] != '\0') {
            machine_romset_archive_item_create(input.text);
            // The rebuilt combo selects by the active setting, so the new entry is not necessarily
            // the one shown.
            refresh(d);
        }
        break;
    }
    case UIROMSET_DELETE:
        if (!selected_config(d).empty()) {
            romset_archive_item_delete(selected_config(d).c_str());
            // Deleting can shift the numbers of the remaining items, so the combo is rebuilt
            // rather than having one entry removed.
            refresh(d);
        }
        break;
    case UIROMSET_FILE_BROWSE:
        ui_browse_into_item(d, uilib_text(557, "Select romset file").c_str(), UILIB_FILTER_ROMSET_FILE,
                            UILIB_MODE_SAVE, UIROMSET_FILE_NAME);
        break;
    case UIROMSET_FILE_LOAD:
        if (machine_romset_file_load(file.c_str()) < 0) {
            ui_error("%s", uilib_text(541, "Cannot load romset file!").c_str());
        }
        // Only the text is rebuilt, because the combo lists the archive's configurations and not
        // the contents of a ROM-set file.
        refresh_text(d);
        break;
    case UIROMSET_FILE_SAVE:
        if (machine_romset_file_save(file.c_str()) < 0) {
            ui_error("%s", uilib_text(549, "Cannot save romset file!").c_str());
        }
        break;
    case UIROMSET_COMPUTER:
    case UIROMSET_DRIVE:
        // Run without the fullscreen helpers, since the sheet this page belongs to already has
        // fullscreen suspended around it. The text is rebuilt afterwards because the dialog may
        // have changed which ROMs are included.
        dialog_run(control == UIROMSET_COMPUTER ? &computer_content_dialog : &drive_content_dialog, nullptr);
        refresh_text(d);
        break;
    default:
        break;
    }
}

int romset_handler(dialog_t *d, const dialog_event_t *e)
{
    // This one setting stands for the whole ROM-set feature. Without it the page is greyed out at
    // opening and later events are ignored, so no ROM-set setting is written.
    if (!uisettings_exists("RomsetSourceFile")) {
        if (e->kind == DIALOG_EVENT_INIT) {
            uisettings_enable_all(d, 0);
        }
        return 0;
    }
    switch (e->kind) {
    case DIALOG_EVENT_INIT:
        // The radio has to be set before the two calls below, which both read it. Any value other
        // than 0 selects the single file.
        dialog_set_check(d, uisettings_int("RomsetSourceFile") == 0 ? UIROMSET_ARCHIVE : UIROMSET_FILE, 1);
        dialog_set_text(d, UIROMSET_ARCHIVE_NAME, uisettings_text("RomsetArchiveName").c_str());
        dialog_set_text(d, UIROMSET_FILE_NAME, uisettings_text("RomsetFileName").c_str());
        enable_by_source(d);
        refresh(d);
        break;
    case DIALOG_EVENT_COMMAND:
        // Edits and the combo also send commands; acting on clicks alone keeps typing or choosing
        // an entry from triggering anything.
        if (e->notify == DIALOG_NOTIFY_CLICKED) {
            romset_command(d, e->control);
        }
        break;
    case DIALOG_EVENT_PAGE_LEAVE:
    case DIALOG_EVENT_OK:
        // Only the source and the two names wait until here. What the buttons loaded, created or
        // deleted is already done, and this handler has no cancel case to undo it.
        resources_set_int("RomsetSourceFile", dialog_get_check(d, UIROMSET_ARCHIVE) ? 0 : 1);
        resources_set_string("RomsetArchiveName", uisettings_control_text(d, UIROMSET_ARCHIVE_NAME, NAME_LENGTH).c_str());
        resources_set_string("RomsetFileName", uisettings_control_text(d, UIROMSET_FILE_NAME, NAME_LENGTH).c_str());
        break;
    default:
        break;
    }
    return 0;
}

const dialog_control_t romset_controls[] = {
    {UIROMSET_ARCHIVE, DIALOG_RADIO, 0, "Romset archive", 10, 10, 160, 16, 1, 0},
    {UIROMSET_ARCHIVE_NAME, DIALOG_EDIT, 0, nullptr, 30, 30, 300, 20, 0, 0},
    {UIROMSET_ARCHIVE_BROWSE, DIALOG_BUTTON, 0, "Browse", 340, 30, 90, 20, 0, 0},
    {UIROMSET_ARCHIVE_LOAD, DIALOG_BUTTON, 0, "Load archive", 30, 56, 120, 20, 0, 0},
    {UIROMSET_ARCHIVE_SAVE, DIALOG_BUTTON, 0, "Save archive", 160, 56, 120, 20, 0, 0},
    {UIROMSET_CONFIGS, DIALOG_COMBO, 0, nullptr, 30, 84, 200, 20, 0, 0},
    {UIROMSET_APPLY, DIALOG_BUTTON, 0, "Apply", 240, 84, 60, 20, 0, 0},
    {UIROMSET_NEW, DIALOG_BUTTON, 0, "New", 306, 84, 60, 20, 0, 0},
    {UIROMSET_DELETE, DIALOG_BUTTON, 0, "Delete", 372, 84, 60, 20, 0, 0},
    {UIROMSET_FILE, DIALOG_RADIO, 0, "Romset file", 10, 116, 160, 16, 1, 0},
    {UIROMSET_FILE_NAME, DIALOG_EDIT, 0, nullptr, 30, 136, 300, 20, 0, 0},
    {UIROMSET_FILE_BROWSE, DIALOG_BUTTON, 0, "Browse", 340, 136, 90, 20, 0, 0},
    {UIROMSET_FILE_LOAD, DIALOG_BUTTON, 0, "Load romset", 30, 162, 120, 20, 0, 0},
    {UIROMSET_FILE_SAVE, DIALOG_BUTTON, 0, "Save romset", 160, 162, 120, 20, 0, 0},
    {UIROMSET_TEXT, DIALOG_LIST, 0, nullptr, 10, 192, 420, 130, DIALOG_LIST_FIXED_PITCH, 0},
    {0, DIALOG_LABEL, 0, "Resources saved to romset:", 10, 332, 200, 14, 0, 0},
    {UIROMSET_COMPUTER, DIALOG_BUTTON, 0, "Computer", 220, 330, 100, 20, 0, 0},
    {UIROMSET_DRIVE, DIALOG_BUTTON, 0, "Drive", 330, 330, 100, 20, 0, 0},
};

const dialog_template_t romset_page = {
    UIROMSET_PAGE, 565, "Romset", 440, 355, romset_controls,
    static_cast<int>(sizeof romset_controls / sizeof romset_controls[0]), romset_handler,
};

// ---- The "Computer" and "Drive" pages ----------------------------------------------------------------

int rom_names_handler(dialog_t *d, const dialog_event_t *e)
{
    const int kind = dialog_id(d) == UIROM_COMPUTER_PAGE ? 0 : 1;
    for (const uirom_row_t &row : uirom_rows) {
        if (row.kind != kind) {
            continue;
        }
        // Guards both ends: a name that is not registered opens as an empty, disabled edit with
        // its browse button disabled, and it is skipped when the page is stored.
        const int present = uisettings_exists(row.setting);
        switch (e->kind) {
        case DIALOG_EVENT_INIT:
            dialog_set_text(d, row.edit, uisettings_text(row.setting).c_str());
            dialog_enable(d, row.edit, present);
            dialog_enable(d, row.browse, present);
            break;
        case DIALOG_EVENT_COMMAND:
            if (e->control == row.browse) {
                // The chosen path goes into the edit and reaches the setting only when the page is
                // left or confirmed. The title takes the row's label in the current language, for
                // instance "Load Kernal ROM image".
                ui_browse_into_item(d, uilib_text_with(509, "Load %s ROM image", lang_text(row.label)).c_str(),
                                    UILIB_FILTER_ALL, UILIB_MODE_OPEN, row.edit);
            }
            break;
        case DIALOG_EVENT_PAGE_LEAVE:
        case DIALOG_EVENT_OK:
            if (present) {
                resources_set_string(row.setting, uisettings_control_text(d, row.edit, NAME_LENGTH).c_str());
            }
            break;
        default:
            break;
        }
    }
    return 0;
}

// The ids are those of the edit and browse columns in uirom_rows; a mismatch would leave a control
// that the handler never fills or reads.
const dialog_control_t computer_controls[] = {
    {0, DIALOG_LABEL, 0, "Kernal", 10, 12, 80, 14, 0, 0},
    {379, DIALOG_EDIT, 0, nullptr, 100, 10, 240, 20, 0, 0},
    {380, DIALOG_BUTTON, 4, "&Browse...", 350, 10, 90, 20, 0, 0},
    {0, DIALOG_LABEL, 0, "Basic", 10, 42, 80, 14, 0, 0},
    {381, DIALOG_EDIT, 0, nullptr, 100, 40, 240, 20, 0, 0},
    {382, DIALOG_BUTTON, 4, "&Browse...", 350, 40, 90, 20, 0, 0},
    {0, DIALOG_LABEL, 0, "Character", 10, 72, 80, 14, 0, 0},
    {383, DIALOG_EDIT, 0, nullptr, 100, 70, 240, 20, 0, 0},
    {384, DIALOG_BUTTON, 4, "&Browse...", 350, 70, 90, 20, 0, 0},
};
const dialog_template_t computer_page = {
    UIROM_COMPUTER_PAGE, 573, "Computer", 450, 100, computer_controls,
    static_cast<int>(sizeof computer_controls / sizeof computer_controls[0]), rom_names_handler,
};

// Edit and browse ids must match the drive rows of uirom_rows, as on the computer page.
const dialog_control_t drive_controls[] = {
    {0, DIALOG_LABEL, 0, "1541", 10, 12, 80, 14, 0, 0},
    {511, DIALOG_EDIT, 0, nullptr, 100, 10, 240, 20, 0, 0},
    {512, DIALOG_BUTTON, 4, "&Browse...", 350, 10, 90, 20, 0, 0},
    {0, DIALOG_LABEL, 0, "1541-II", 10, 42, 80, 14, 0, 0},
    {513, DIALOG_EDIT, 0, nullptr, 100, 40, 240, 20, 0, 0},
    {514, DIALOG_BUTTON, 4, "&Browse...", 350, 40, 90, 20, 0, 0},
    {0, DIALOG_LABEL, 0, "1570", 10, 72, 80, 14, 0, 0},
    {517, DIALOG_EDIT, 0, nullptr, 100, 70, 240, 20, 0, 0},
    {518, DIALOG_BUTTON, 4, "&Browse...", 350, 70, 90, 20, 0, 0},
    {0, DIALOG_LABEL, 0, "1571", 10, 102, 80, 14, 0, 0},
    {519, DIALOG_EDIT, 0, nullptr, 100, 100, 240, 20, 0, 0},
    {520, DIALOG_BUTTON, 4, "&Browse...", 350, 100, 90, 20, 0, 0},
    {0, DIALOG_LABEL, 0, "1581", 10, 132, 80, 14, 0, 0},
    {523, DIALOG_EDIT, 0, nullptr, 100, 130, 240, 20, 0, 0},
    {524, DIALOG_BUTTON, 4, "&Browse...", 350, 130, 90, 20, 0, 0},
};
const dialog_template_t drive_page = {
    UIROM_DRIVE_PAGE, 581, "Drive", 450, 160, drive_controls,
    static_cast<int>(sizeof drive_controls / sizeof drive_controls[0]), rom_names_handler,
};

const dialog_template_t *const rom_pages[] = {&romset_page, &computer_page, &drive_page};
// The count must follow rom_pages, whose order fixes the page numbers.
const dialog_sheet_t rom_sheet = {UIROM_SHEET, 589, "ROM settings", rom_pages, 3};

} // namespace

void uirom_settings(host_window_t *owner)
{
    // Page 0 is the ROM-set page.
    uisettings_run_sheet(owner, &rom_sheet, 0, nullptr);
}
