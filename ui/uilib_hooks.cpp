// The hooks of the disk and tape selectors: the "Attach read only" box, and a blank disk image
// (named and formatted, of the type chosen) or an empty tape image made under the name in the
// name field, asking before an existing file is replaced; a new disk is then shown and chosen
// in the file list.
#include "ui/uilib.h"

#include <strings.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "framework/resources.h"
#include "framework/translate.h"
#include "media/diskimage/cbmimage.h"
#include "media/diskimage/diskformat.h"
#include "media/diskimage/diskimage.h"
#include "media/vdrive/vdrive.h"
#include "system/host.h"
#include "ui/ui.h"

namespace fs = std::filesystem;

namespace {

const int TEXT_QUESTION_CAPTION = 21;   // "KELP question"
const int TEXT_ENTER_FILENAME = 357;    // "Please enter a filename."
const int TEXT_OVERWRITE = 365;         // "Overwrite existing image?"
const int TEXT_CANNOT_CREATE = 373;     // "Cannot create image"

const size_t DISK_NAME_LENGTH = 16;
const size_t DISK_ID_LENGTH = 2;

// The typed name, or an error box and "" when there is none.
std::string typed_name(const dialog_t *d)
{
    std::string name = dialog_get_text(d, UILIB_NAME);
    if (name.empty()) {
        ui_error("%s", uilib_text(TEXT_ENTER_FILENAME, "Please enter a filename.").c_str());
    }
    return name;
}

// True when there is no such file or the user says it may be replaced.
bool may_write(const std::string &path)
{
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        return true;
    }
    return ui_messagebox(uilib_text(TEXT_OVERWRITE, "Overwrite existing image?").c_str(),
                         uilib_text(TEXT_QUESTION_CAPTION, "KELP question").c_str(), HOST_BOX_YESNO) == HOST_ANSWER_YES;
}

void cannot_create(void)
{
    ui_error("%s", uilib_text(TEXT_CANNOT_CREATE, "Cannot create image").c_str());
}

// ---- The disk hook --------------------------------------------------------------------------

// The extension after the name's last dot is known when it is one of the types' (case
// ignored); a name without a dot takes the chosen type's extension.
bool known_extension(const std::string &name)
{
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) {
        return true;
    }
    const std::string extension = name.substr(dot + 1);
    for (const uilib_disk_type_t &t : uilib_disk_types()) {
        if (strcasecmp(extension.c_str(), t.extension) == 0) {
            return true;
        }
    }
    return false;
}

void create_disk(dialog_t *d)
{
    std::string name = typed_name(d);
    if (name.empty()) {
        return;
    }
    const int chosen = dialog_list_selection(d, UILIB_NEW_TYPE);
    const std::vector<uilib_disk_type_t> &types = uilib_disk_types();
    const uilib_disk_type_t &type = types[chosen >= 0 && chosen < static_cast<int>(types.size()) ? static_cast<size_t>(chosen) : 0];
    const bool known = known_extension(name);
    if (name.find('.') == std::string::npos) {
        name += std::string(".") + type.extension;
    }
    const std::string path = uilib_selector_path(d, name);
    if (!may_write(path)) {
        return;
    }
    // The disk's name goes in quotes, so that a comma in it stays part of the name.
    const std::string disk_name = std::string(dialog_get_text(d, UILIB_NEW_NAME)).substr(0, DISK_NAME_LENGTH);
    const std::string disk_id = std::string(dialog_get_text(d, UILIB_NEW_ID)).substr(0, DISK_ID_LENGTH);
    const std::string format = "\"" + disk_name + "\"," + disk_id;
    if (vdrive_internal_create_format_disk_image(path.c_str(), format.c_str(), type.type) < 0) {
        cannot_create();
        return;
    }
    // The new file shows: the filter of every file for an extension the disk filters do not
    // know, else the top filter unless every file is shown already.
    const int filters = dialog_list_count(d, UILIB_FILTER);
    int entry = -2;
    if (!known) {
        entry = -1;
    } else if (dialog_list_selection(d, UILIB_FILTER) != filters - 1) {
        entry = 0;
    }
    uilib_selector_show_file(d, entry, name);
}

const dialog_control_t disk_controls[] = {
    {UILIB_READONLY, DIALOG_CHECKBOX, 0, "Attach read only", 0, 0, 200, 14, 0, 0},
    {0, DIALOG_GROUP, 0, "New Image", 0, 26, 270, 14, 0, 0},
    {0, DIALOG_LABEL, 0, "Name", 0, 50, 40, 14, 0, 0},
    {UILIB_NEW_NAME, DIALOG_EDIT, 0, nullptr, 45, 48, 130, 20, 0, 0},
    {0, DIALOG_LABEL, 0, "ID", 185, 50, 20, 14, 0, 0},
    {UILIB_NEW_ID, DIALOG_EDIT, 0, nullptr, 210, 48, 40, 20, 0, 0},
    {0, DIALOG_LABEL, 0, "Type", 0, 78, 40, 14, 0, 0},
    {UILIB_NEW_TYPE, DIALOG_COMBO, 0, nullptr, 45, 76, 80, 20, 0, 0},
    {UILIB_CREATE, DIALOG_BUTTON, 0, "Create Image", 140, 76, 110, 20, 0, 0},
};

int disk_handler(dialog_t *d, const dialog_event_t *e, ui_file_request_t *r)
{
    int value = 0;
    switch (e->kind) {
    case DIALOG_EVENT_INIT:
        for (const uilib_disk_type_t &t : uilib_disk_types()) {
            dialog_list_add(d, UILIB_NEW_TYPE, t.extension, static_cast<int>(t.type));
        }
        dialog_list_select(d, UILIB_NEW_TYPE, 0);
        dialog_set_text(d, UILIB_NEW_NAME, "kelp");
        dialog_set_text(d, UILIB_NEW_ID, "1a");
        if (r->readonly_setting != nullptr && resources_get_int(r->readonly_setting, &value) == 0) {
            dialog_set_check(d, UILIB_READONLY, value);
        } else {
            dialog_enable(d, UILIB_READONLY, 0);
        }
        break;
    case DIALOG_EVENT_COMMAND:
        if (e->control == UILIB_READONLY && r->readonly_setting != nullptr) {
            resources_set_int(r->readonly_setting, dialog_get_check(d, UILIB_READONLY) ? 1 : 0);
        } else if (e->control == UILIB_CREATE) {
            create_disk(d);
        }
        break;
    default:
        break;
    }
    return 0;
}

// ---- The tape hook --------------------------------------------------------------------------

void create_tape(dialog_t *d)
{
    std::string name = typed_name(d);
    if (name.empty()) {
        return;
    }
    if (name.find('.') == std::string::npos) {
        name += ".tap";
    }
    const std::string path = uilib_selector_path(d, name);
    if (!may_write(path)) {
        return;
    }
    if (cbmimage_create_image(path.c_str(), DISK_IMAGE_TYPE_TAP) < 0) {
        cannot_create();
        return;
    }
    uilib_selector_show_file(d, -2, name);
}

const dialog_control_t tape_controls[] = {
    {0, DIALOG_GROUP, 0, "New TAP Image", 0, 0, 270, 14, 0, 0},
    {UILIB_CREATE, DIALOG_BUTTON, 0, "Create Image", 0, 22, 110, 20, 0, 0},
};

int tape_handler(dialog_t *d, const dialog_event_t *e, ui_file_request_t *)
{
    if (e->kind == DIALOG_EVENT_COMMAND && e->control == UILIB_CREATE) {
        create_tape(d);
    }
    return 0;
}

} // namespace

const ui_file_hook_t uilib_disk_hook = {
    UILIB_DISK_HOOK, disk_controls, static_cast<int>(sizeof disk_controls / sizeof disk_controls[0]), disk_handler, 1,
};

const ui_file_hook_t uilib_tape_hook = {
    UILIB_TAPE_HOOK, tape_controls, static_cast<int>(sizeof tape_controls / sizeof tape_controls[0]), tape_handler, 1,
};

const std::vector<uilib_disk_type_t> &uilib_disk_types(void)
{
    static const std::vector<uilib_disk_type_t> types = [] {
        std::vector<uilib_disk_type_t> offered;
        for (const diskformat_t &f : diskformat_all()) {
            if (f.offered) {
                offered.push_back({f.extensions[0], f.type});
            }
        }
        return offered;
    }();
    return types;
}
