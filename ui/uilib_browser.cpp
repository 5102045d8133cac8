// The file selector's dialog: a folder with its subfolders and the files the chosen filter
// matches, the name field, the filter choice, the preview of the image chosen in the list and
// the controls of a hook, all on the dialog layer.
#include "ui/uilib.h"

#include <fnmatch.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "framework/lib.h"
#include "framework/translate.h"
#include "ui/lang.h"
#include "ui/ui.h"

namespace fs = std::filesystem;

namespace {

const int TEXT_ATTACH = 349;   // "&Attach"

// Places of the parts (pixels of the template's 1:1 layout).
const int LIST_WIDTH = 330;
// Shared by the file list and the preview so that they end level: 34 + 220 = 254, ten pixels above
// FIELDS_Y.
const int LIST_HEIGHT = 220;
// The file list's left edge and width plus a gap: 10 + 330 + 10.
const int PREVIEW_X = 350;
const int PREVIEW_WIDTH = 260;
const int FIELDS_Y = 264;
// The filter choice ends at 264 + 28 + 20 = 312, so a hook's controls without a preview start 12
// pixels below it.
const int HOOK_Y_BELOW = 324;

const dialog_control_t base_controls[] = {
    {0, DIALOG_LABEL, 0, "Look in:", 10, 10, 60, 14, 0, 0},
    {UILIB_FOLDER, DIALOG_LABEL, 0, "", 75, 10, LIST_WIDTH - 125, 14, DIALOG_LABEL_PATH, 0},
    {UILIB_UP, DIALOG_BUTTON, 0, "Up", LIST_WIDTH - 40, 6, 50, 20, 0, 0},
    {UILIB_FILES, DIALOG_LIST, 0, nullptr, 10, 34, LIST_WIDTH, LIST_HEIGHT, 0, 0},
    {0, DIALOG_LABEL, 0, "File name:", 10, FIELDS_Y + 2, 95, 14, 0, 0},
    {UILIB_NAME, DIALOG_EDIT, 0, nullptr, 110, FIELDS_Y, LIST_WIDTH - 100, 20, 0, 0},
    {0, DIALOG_LABEL, 0, "Files of type:", 10, FIELDS_Y + 30, 95, 14, 0, 0},
    {UILIB_FILTER, DIALOG_COMBO, 0, nullptr, 110, FIELDS_Y + 28, LIST_WIDTH - 100, 20, 0, 0},
};
const dialog_control_t preview_controls[] = {
    {0, DIALOG_LABEL, 0, "Image Contents ", PREVIEW_X, 10, PREVIEW_WIDTH, 14, 0, 0},
    {UILIB_PREVIEW, DIALOG_LIST, 0, nullptr, PREVIEW_X, 34, PREVIEW_WIDTH, LIST_HEIGHT, DIALOG_LIST_FIXED_PITCH, 0},
};

// List values of the file list's entries.
const int ENTRY_FILE = 0;
// Opening or choosing an entry is decided by this value, not by the slash at the end of its text.
const int ENTRY_FOLDER = 1;

// The state of one run. It lives on the stack of ui_file_request_run and is reached through the
// dialog's user pointer; the request is the caller's. The template points into the controls
// vector, so the vector must not grow once the template is set.
struct selector_t {
    ui_file_request_t *request;
    std::string folder;
    std::vector<dialog_control_t> controls;
    dialog_template_t templ;
};

selector_t *selector_of(const dialog_t *d)
{
    return static_cast<selector_t *>(dialog_user(d));
}

// An existing folder as an absolute path without a trailing separator; the current folder
// for an empty or missing one.
std::string folder_of(const std::string &wanted)
{
    std::error_code ec;
    // The error_code forms report a failure through ec instead of throwing, which leads to the
    // current folder below.
    fs::path p = wanted.empty() ? fs::current_path(ec) : fs::absolute(fs::path(wanted), ec);
    if (!ec) {
        // Resolves dots by text alone: "/a/b/../c" becomes "/a/c", without following symbolic
        // links.
        p = p.lexically_normal();
    }
    if (ec || !fs::is_directory(p, ec)) {
        p = fs::current_path(ec);
    }
    std::string s = p.string();
    // With a slash left at the end, parent_path of "/a/b/" would be "/a/b" and the way up would
    // not move. The size test keeps the root as "/".
    while (s.size() > 1 && s.back() == '/') {
        s.pop_back();
    }
    return s.empty() ? std::string("/") : s;
}

// Tries the patterns between semicolons in turn. For "*.d64;*.d71" the first is the text from 0 to
// 5, the second that from 6 to 11, and start = 12 ends the loop. Empty patterns match nothing,
// while a null list matches every name.
bool pattern_matches(const char *patterns, const std::string &name)
{
    std::string list = patterns != nullptr ? patterns : "*.*";
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(';', start);
        if (end == std::string::npos) {
            end = list.size();
        }
        const std::string pattern = list.substr(start, end - start);
        // Handled apart because fnmatch would want a real dot for "*.*" and leave out a name such
        // as README.
        if (pattern == "*.*" || pattern == "*") {
            return true; // every file, with a dot or without
        }
        // Case is ignored, so GAME.D64 matches "*.d64".
        if (!pattern.empty() && fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

// The combo's entries are added in the order of request->filters, so its selection is an index
// into that vector. The pointer stays valid only while the vector is unchanged; null, for no
// selection, makes fill_files list every file that is not hidden.
const ui_filter_t *chosen_filter(const dialog_t *d)
{
    const selector_t *s = selector_of(d);
    const int index = dialog_list_selection(d, UILIB_FILTER);
    if (index < 0 || index >= static_cast<int>(s->request->filters.size())) {
        return nullptr;
    }
    return &s->request->filters[static_cast<size_t>(index)];
}

// Orders by letter without regard to case, for A to Z only, and puts the capital first where two
// letters differ just in case. That tie is settled at the character itself, so "Apple", "art",
// "Zoo" is the order, and "Ab" comes before "aa".
bool less_folded(const std::string &a, const std::string &b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const char lx = (x >= 'A' && x <= 'Z') ? static_cast<char>(x + 32) : x;
        const char ly = (y >= 'A' && y <= 'Z') ? static_cast<char>(y + 32) : y;
        return lx < ly || (lx == ly && x < y);
    });
}

// The folder's list: the way up, the subfolders, then the files of the filter (names that
// begin with a dot are hidden).
void fill_files(dialog_t *d)
{
    selector_t *s = selector_of(d);
    dialog_list_clear(d, UILIB_FILES);
    std::vector<std::string> folders;
    std::vector<std::string> files;
    const ui_filter_t *filter = chosen_filter(d);
    std::error_code ec;
    // An error ends the loop and keeps what was read so far; a folder that cannot be read shows at
    // most the way up.
    for (fs::directory_iterator it(s->folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.') {
            continue;
        }
        // A separate error value, so that one entry whose type cannot be read does not end the
        // loop. Such an entry is treated as a file.
        std::error_code type_ec;
        if (it->is_directory(type_ec)) {
            folders.push_back(name);
        } else if (pattern_matches(filter != nullptr ? filter->patterns : nullptr, name)) {
            files.push_back(name);
        }
    }
    // The directory iterator promises no order.
    std::sort(folders.begin(), folders.end(), less_folded);
    std::sort(files.begin(), files.end(), less_folded);
    // The root has no folder above it.
    if (s->folder != "/") {
        dialog_list_add(d, UILIB_FILES, "../", ENTRY_FOLDER);
    }
    for (const std::string &f : folders) {
        dialog_list_add(d, UILIB_FILES, (f + "/").c_str(), ENTRY_FOLDER);
    }
    for (const std::string &f : files) {
        dialog_list_add(d, UILIB_FILES, f.c_str(), ENTRY_FILE);
    }
}

void clear_preview(dialog_t *d)
{
    dialog_list_clear(d, UILIB_PREVIEW);
}

// The list's selection changed: the preview shows the chosen image's contents.
void selection_changed(dialog_t *d)
{
    selector_t *s = selector_of(d);
    // Done before the tests below, so that a folder, no selection or an unreadable image leaves
    // the preview empty instead of showing the previous contents.
    clear_preview(d);
    const int index = dialog_list_selection(d, UILIB_FILES);
    if (index < 0 || dialog_list_value(d, UILIB_FILES, index) != ENTRY_FILE || s->request->reader == nullptr) {
        return;
    }
    const std::string path = uilib_selector_path(d, dialog_list_text(d, UILIB_FILES, index));
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        return;
    }
    // A null text means there is nothing to show; any other belongs to this function and is freed
    // after its lines are copied into the list.
    if (char *text = s->request->reader(path.c_str())) {
        ui_listbox_add_lines(d, UILIB_PREVIEW, text);
        lib_free(text);
    }
}

// The folder changed: listed again, the preview and the name field emptied.
void change_folder(dialog_t *d, const std::string &folder)
{
    selector_t *s = selector_of(d);
    // Set first, because fill_files and uilib_selector_path read it. folder_of may end up
    // elsewhere: a folder that has vanished leads to the current one.
    s->folder = folder_of(folder);
    dialog_set_text(d, UILIB_FOLDER, s->folder.c_str());
    fill_files(d);
    clear_preview(d);
    // A name left over would be looked up in the new folder at the next OK.
    dialog_set_text(d, UILIB_NAME, "");
}

// A folder entry leaves the name field as it was. A file name already there therefore still
// decides what OK does, since accept looks at the list only when the field is empty.
void choose_entry(dialog_t *d, int index)
{
    if (dialog_list_value(d, UILIB_FILES, index) == ENTRY_FILE) {
        dialog_set_text(d, UILIB_NAME, dialog_list_text(d, UILIB_FILES, index));
    }
    selection_changed(d);
}

void open_folder_entry(dialog_t *d, int index)
{
    // Copied, because change_folder clears the list the text comes from.
    const std::string text = dialog_list_text(d, UILIB_FILES, index);
    const selector_t *s = selector_of(d);
    if (text == "../") {
        change_folder(d, fs::path(s->folder).parent_path().string());
    } else {
        // Takes off the slash that fill_files added: "games/" becomes "games".
        change_folder(d, uilib_selector_path(d, text.substr(0, text.size() - 1)));
    }
}

// OK: a file is chosen, or a folder named in the field or chosen in the list is opened.
int accept(dialog_t *d)
{
    selector_t *s = selector_of(d);
    const std::string name = dialog_get_text(d, UILIB_NAME);
    // An empty name never ends the dialog; at most it opens the folder selected in the list.
    if (name.empty()) {
        const int index = dialog_list_selection(d, UILIB_FILES);
        if (index >= 0 && dialog_list_value(d, UILIB_FILES, index) == ENTRY_FOLDER) {
            open_folder_entry(d, index);
        }
        return -1;
    }
    const std::string path = uilib_selector_path(d, name);
    std::error_code ec;
    // Tested before the mode and the hook, so the name of a folder is opened when saving too.
    if (fs::is_directory(path, ec)) {
        change_folder(d, path);
        return -1;
    }
    // Only opening needs an existing file; when saving, a new name is accepted.
    if (s->request->mode == UILIB_MODE_OPEN && !fs::exists(path, ec)) {
        ui_error("%s\n%s", path.c_str(), lang_text("File not found."));
        return -1;
    }
    // The hook is asked last, once the name has passed the other tests, and a negative answer
    // keeps the dialog open. The request's path is not yet set at this point, so a hook has to
    // build it from the name field.
    if (s->request->hook != nullptr && s->request->hook->handler != nullptr) {
        const dialog_event_t ok = {DIALOG_EVENT_OK, 0, DIALOG_NOTIFY_CLICKED};
        if (s->request->hook->handler(d, &ok, s->request) < 0) {
            return -1;
        }
    }
    // The result is written only after nothing can refuse it any more. The name is cut to its last
    // part, as the field may hold a path: "/tmp/a.d64" gives "a.d64".
    s->request->path = path;
    s->request->name = fs::path(path).filename().string();
    return 0;
}

// A double click in the preview chooses the image and the line.
void preview_double_click(dialog_t *d)
{
    selector_t *s = selector_of(d);
    // Does nothing unless the caller asked for a line and the name field holds the image's name.
    if (s->request->image_index == nullptr || std::string(dialog_get_text(d, UILIB_NAME)).empty()) {
        return;
    }
    // The line is stored before OK is pressed, because accept and the hook run inside dialog_press
    // and a change of folder there would empty the preview. The old value is kept for a refusal.
    const int old = *s->request->image_index;
    *s->request->image_index = dialog_list_selection(d, UILIB_PREVIEW);
    dialog_press(d, DIALOG_ID_OK);
    if (dialog_ended(d) != DIALOG_ID_OK) {
        *s->request->image_index = old; // the file was refused: nothing chosen
    }
}

bool is_hook_control(const selector_t *s, int id)
{
    const ui_file_hook_t *hook = s->request->hook;
    for (int i = 0; hook != nullptr && i < hook->control_count; i++) {
        if (hook->controls[i].id == id) {
            return true;
        }
    }
    return false;
}

// Passes the dialog's events to the functions above and to the hook, which sees the start,
// commands of its own controls and, through accept, OK. Only accept can return -1 and so keep the
// dialog open.
int handler(dialog_t *d, const dialog_event_t *e)
{
    selector_t *s = selector_of(d);
    ui_file_request_t *r = s->request;
    switch (e->kind) {
    case DIALOG_EVENT_INIT: {
        dialog_set_text(d, UILIB_FOLDER, s->folder.c_str());
        for (const ui_filter_t &f : r->filters) {
            dialog_list_add(d, UILIB_FILTER, uilib_text(f.text_id, f.text).c_str(), static_cast<int>(f.bit));
        }
        const int count = static_cast<int>(r->filters.size());
        // Positions count from 1: with three filters 0 becomes 1 and 9 becomes 3. The inner max
        // keeps the upper bound from falling below the lower one when there are no filters, as
        // std::clamp requires.
        r->filter_position = std::clamp(r->filter_position, 1, std::max(count, 1));
        dialog_list_select(d, UILIB_FILTER, r->filter_position - 1);
        // Needs the filter selected above, since the files listed depend on it.
        fill_files(d);
        dialog_set_text(d, UILIB_NAME, r->name.c_str());
        if (r->hook != nullptr && r->hook->relabel_ok) {
            dialog_set_text(d, DIALOG_ID_OK, uilib_text(TEXT_ATTACH, "&Attach").c_str());
        }
        // Called last, so the hook finds the folder, the filters and the name already in place;
        // its result is ignored here.
        if (r->hook != nullptr && r->hook->handler != nullptr) {
            r->hook->handler(d, e, r);
        }
        break;
    }
    case DIALOG_EVENT_COMMAND:
        if (e->control == UILIB_FILES) {
            const int index = dialog_list_selection(d, UILIB_FILES);
            if (index < 0) {
                break;
            }
            if (e->notify == DIALOG_NOTIFY_SELECTED) {
                choose_entry(d, index);
            } else if (e->notify == DIALOG_NOTIFY_DOUBLE_CLICKED) {
                if (dialog_list_value(d, UILIB_FILES, index) == ENTRY_FOLDER) {
                    open_folder_entry(d, index);
                } else {
                    // Goes the same way as the OK button, so the name field decides, filled when
                    // the entry was selected.
                    dialog_press(d, DIALOG_ID_OK);
                }
            }
        } else if (e->control == UILIB_UP) {
            change_folder(d, fs::path(s->folder).parent_path().string());
        } else if (e->control == UILIB_FILTER) {
            // Recorded at each change, so the caller learns the last filter even when the user
            // cancels. The name field is kept, although the new filter may hide that file.
            r->filter_position = dialog_list_selection(d, UILIB_FILTER) + 1;
            fill_files(d);
            clear_preview(d);
        } else if (e->control == UILIB_PREVIEW && e->notify == DIALOG_NOTIFY_DOUBLE_CLICKED) {
            preview_double_click(d);
        } else if (is_hook_control(s, e->control) && r->hook->handler != nullptr) {
            // The hook pointer needs no test of its own: is_hook_control is true only when there
            // is a hook.
            r->hook->handler(d, e, r);
        }
        break;
    case DIALOG_EVENT_OK:
        return accept(d);
    default:
        break;
    }
    return 0;
}

} // namespace

// Gives an empty text for a dialog without selector state.
std::string uilib_selector_folder(const dialog_t *dialog)
{
    const selector_t *s = selector_of(dialog);
    return s != nullptr ? s->folder : std::string();
}

std::string uilib_selector_path(const dialog_t *dialog, const std::string &name)
{
    if (!name.empty() && name[0] == '/') {
        return name;
    }
    const std::string folder = uilib_selector_folder(dialog);
    // The root already ends in a slash: "/" and "a.d64" give "/a.d64", while "/disks" gives
    // "/disks/a.d64".
    return folder == "/" ? "/" + name : folder + "/" + name;
}

void uilib_selector_show_file(dialog_t *dialog, int filter_entry, const std::string &name)
{
    selector_t *s = selector_of(dialog);
    const int count = dialog_list_count(dialog, UILIB_FILTER);
    if (filter_entry == 0 && count > 0) {
        dialog_list_select(dialog, UILIB_FILTER, 0);
    } else if (filter_entry == -1 && count > 0) {
        dialog_list_select(dialog, UILIB_FILTER, count - 1);
    }
    // The selection was made by code, so the position is updated here just as the handler does for
    // the user's choice.
    s->request->filter_position = dialog_list_selection(dialog, UILIB_FILTER) + 1;
    // The list is filled under the new filter before the name is looked up; a file that the filter
    // leaves out is not found, and then only the preview is cleared.
    fill_files(dialog);
    const int index = dialog_list_find_text(dialog, UILIB_FILES, name.c_str());
    dialog_list_select(dialog, UILIB_FILES, index);
    if (index >= 0) {
        // Puts the name in the field and loads the preview, as a click on the entry would.
        choose_entry(dialog, index);
    } else {
        clear_preview(dialog);
    }
}

void ui_listbox_add_lines(dialog_t *dialog, int control, const char *text)
{
    if (text == nullptr) {
        return;
    }
    std::string line;
    // Read as unsigned bytes, because with a signed char the comparison with 0xa0 would never be
    // true. Apart from line ends, each byte becomes one shown character, though up to three bytes
    // of UTF-8, so columns stay aligned in a fixed-pitch list.
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p != 0; p++) {
        const unsigned int c = *p;
        if (c == '\n') {
            dialog_list_add(dialog, control, line.c_str(), 0);
            line.clear();
        } else if (c == '\r') {
            // dropped
        } else if (c == 0x5c) {
            line += "\xc2\xa3";             // pound sign
        } else if (c == 0x5e) {
            line += "\xe2\x86\x91";         // arrow up
        } else if (c == 0x5f) {
            line += "\xe2\x86\x90";         // arrow left
        } else if (c >= 0x20 && c < 0x7f) {
            line += static_cast<char>(c);
        } else if (c == 0xa0) {
            line += ' ';                    // shifted space
        } else {
            line += "\xc2\xb7";             // a graphic character: a middle dot
        }
    }
}

int ui_file_request_run(ui_file_request_t *request)
{
    if (request == nullptr) {
        return 0;
    }
    selector_t s;
    s.request = request;
    s.folder = folder_of(request->folder);
    s.controls.assign(std::begin(base_controls), std::end(base_controls));
    const bool preview = request->reader != nullptr;
    if (preview) {
        s.controls.insert(s.controls.end(), std::begin(preview_controls), std::end(preview_controls));
    }
    const ui_file_hook_t *hook = request->hook;
    const int hook_x = preview ? PREVIEW_X : 10;
    const int hook_y = preview ? FIELDS_Y : HOOK_Y_BELOW;
    for (int i = 0; hook != nullptr && i < hook->control_count; i++) {
        // A copy is moved, as the hook's own table is constant and its places are relative to the
        // hook's corner. That corner lies under the preview, or under the filter choice without
        // one.
        dialog_control_t c = hook->controls[i];
        c.x += hook_x;
        c.y += hook_y;
        s.controls.push_back(c);
    }
    // Filled in after the last control is added, because adding more could move the vector's data.
    // The width is 350 + 260 + 10 = 620 with a preview and 330 + 20 = 350 without.
    s.templ = {hook != nullptr ? hook->dialog_id : UILIB_SELECTOR_DIALOG, 0, request->title,
               preview ? PREVIEW_X + PREVIEW_WIDTH + 10 : LIST_WIDTH + 20, 0, s.controls.data(),
               static_cast<int>(s.controls.size()), handler};
    // The owner is a setting of the dialog layer, so the previous one is put back after the run;
    // without an owner in the request it is left alone.
    host_window_t *const previous = request->owner != nullptr ? dialog_set_owner(request->owner) : nullptr;
    const int result = dialog_run(&s.templ, &s);
    if (request->owner != nullptr) {
        dialog_set_owner(previous);
    }
    // Both are needed for success: the dialog ended with OK, and there is a path, which accept
    // stores just before it lets the dialog end.
    return result == DIALOG_ID_OK && !request->path.empty() ? 1 : 0;
}
