// The library's small dialogs and helpers: the text viewer, the one-line input dialog, dialog
// texts from a table, text extents, the console log's file, the texts of the current language
// and the copies of texts for platform calls.
#include "ui/uilib.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "framework/lib.h"
#include "framework/translate.h"
#include "framework/util.h"
#include "ui/lang.h"
#include "ui/ui.h"

namespace {

// ---- The text viewer -----------------------------------------------------------------------

struct text_view_t {
    // Both pointers are borrowed and never null by the time the handler reads them: ui_show_text
    // puts "" in place of a null argument.
    const char *heading;
    const char *text;
};

// Splits the text at line feeds and adds each piece as one row of the list, all on the init event.
// Later events change nothing.
int text_handler(dialog_t *d, const dialog_event_t *e)
{
    if (e->kind != DIALOG_EVENT_INIT) {
        return 0;
    }
    const auto *v = static_cast<const text_view_t *>(dialog_user(d));
    dialog_set_text(d, UILIB_TEXT_HEADING, v->heading);
    std::string line;
    // Carriage returns are dropped, so "a\r\nb" gives the rows "a" and "b". An empty line keeps
    // its row: "a\n\nb" gives three.
    for (const char *p = v->text; *p != '\0'; p++) {
        if (*p == '\n') {
            dialog_list_add(d, UILIB_TEXT_LINES, line.c_str(), 0);
            line.clear();
        } else if (*p != '\r') {
            line += *p;
        }
    }
    // A last line without a line feed is still waiting here. Text that ends in a line feed leaves
    // nothing over, so no empty row is added at the end.
    if (!line.empty()) {
        dialog_list_add(d, UILIB_TEXT_LINES, line.c_str(), 0);
    }
    return 0;
}

const dialog_control_t text_controls[] = {
    {UILIB_TEXT_HEADING, DIALOG_LABEL, 0, "Read this:", 10, 10, 560, 14, 0, 0},
    {UILIB_TEXT_LINES, DIALOG_LIST, 0, nullptr, 10, 30, 560, 300, 0, 0},
};

// ---- The input dialog --------------------------------------------------------------------

ui_text_input_t *input_record;   // the one input dialog open

// The text cut to fit the record's field with its terminating zero, never inside a UTF-8
// sequence.
void copy_bounded(char *to, const char *from)
{
    size_t n = std::min(std::strlen(from), static_cast<size_t>(UILIB_INPUT_TEXT_SIZE - 1));
    // When the text is cut, from[n] is the first byte dropped. If it is a continuation byte
    // (10xxxxxx), the cut lies inside a character, and n moves back to that character's first
    // byte. A two-byte character starting at UILIB_INPUT_TEXT_SIZE - 2 is thus left out whole.
    if (n < std::strlen(from)) {
        while (n > 0 && (static_cast<unsigned char>(from[n]) & 0xc0) == 0x80) {
            n--;
        }
    }
    std::memcpy(to, from, n);
    to[n] = '\0';
}

// The record comes from input_record, because ui_input_string passes no user pointer to
// dialog_run.
int input_handler(dialog_t *d, const dialog_event_t *e)
{
    ui_text_input_t *r = input_record;
    switch (e->kind) {
    case DIALOG_EVENT_INIT:
        // The record's text is the caller's and may fill the field without a zero, so the last
        // byte is closed before it is read as a string.
        r->text[UILIB_INPUT_TEXT_SIZE - 1] = '\0';
        dialog_set_text(d, r->edit_control, r->text);
        break;
    // Only OK writes the text back and sets accepted. After a cancel the caller finds its own text
    // and the 0 set by ui_input_string.
    case DIALOG_EVENT_OK:
        copy_bounded(r->text, dialog_get_text(d, r->edit_control));
        r->accepted = 1;
        break;
    default:
        break;
    }
    return 0;
}

// ---- The console log's file ----------------------------------------------------------------

const int TEXT_CONSOLE_LOG_TITLE = 253;  // "Logging console output image"
const int TEXT_CONSOLE_LOG_FILES = 261;  // "KELP console logging files (*.dbg)"
const int TEXT_CANNOT_WRITE_LOG = 269;   // "Cannot write log file `%s'."

// Lasts from one selector to the next while the program runs. The hook's handler writes it and
// ui_save_console_log reads it to pick the open mode.
int console_log_append = 1;

const dialog_control_t console_log_controls[] = {
    {UILIB_CONSOLE_APPEND, DIALOG_CHECKBOX, 0, "&Append log to existing file", 0, 0, 300, 14, 0, 0},
};

// The box is read on every command event, whichever control sent it, so the variable is up to date
// before the selector closes.
int console_log_handler(dialog_t *d, const dialog_event_t *e, ui_file_request_t *)
{
    if (e->kind == DIALOG_EVENT_INIT) {
        dialog_set_check(d, UILIB_CONSOLE_APPEND, console_log_append);
    } else if (e->kind == DIALOG_EVENT_COMMAND) {
        console_log_append = dialog_get_check(d, UILIB_CONSOLE_APPEND);
    }
    return 0;
}

// The third value is the number of entries in console_log_controls and has to change with that
// table.
const ui_file_hook_t console_log_hook = {
    UILIB_CONSOLE_LOG_HOOK, console_log_controls, 1, console_log_handler, 0,
};

} // namespace

void ui_show_text(host_window_t *, const char *caption, const char *heading, const char *text)
{
    text_view_t view = {heading != nullptr ? heading : "", text != nullptr ? text : ""};
    const dialog_template_t t = {UILIB_TEXT_DIALOG, 0, caption != nullptr ? caption : "", 580, 340, text_controls,
                                 static_cast<int>(sizeof text_controls / sizeof text_controls[0]), text_handler};
    dialog_run(&t, &view);
}

void ui_input_string(ui_text_input_t *input)
{
    // A second call while an input dialog is open is refused, since input_record holds one record.
    // accepted is not written on this path and keeps the value the caller gave it.
    if (input == nullptr || input->dialog == nullptr || input_record != nullptr) {
        return;
    }
    input->accepted = 0;
    // A copy of the template takes the handler, so the caller's template stays as it was.
    dialog_template_t t = *input->dialog;
    t.handler = input_handler;
    // Set before dialog_run, because the init event already reads it, and cleared afterwards, or
    // every later call would be refused.
    input_record = input;
    dialog_run(&t, nullptr);
    input_record = nullptr;
}

// The table ends at the row whose control and text_id are both 0, so a title row may leave control
// at 0. Kind -1 sets the dialog's title and kind 0 a control's text; rows of other kinds are
// passed over.
void ui_set_dialog_texts(dialog_t *dialog, const ui_control_text_t *table)
{
    for (const ui_control_text_t *row = table; row != nullptr && (row->control != 0 || row->text_id != 0); row++) {
        // A dialog word of the language, else a text of its string table.
        const char *t = row->text_id != 0 ? lang_dialog_text(row->text_id) : nullptr;
        // A row without a text writes "", which clears what the control or title showed before.
        const std::string text = t != nullptr ? t : "";
        if (row->kind == -1) {
            dialog_set_title(dialog, text.c_str());
        } else if (row->kind == 0) {
            dialog_set_text(dialog, row->control, text.c_str());
        }
    }
}

// An estimate from a fixed cell of 7 by 12, not a measurement of the font. "ab\ncde" has a longest
// line of 3 and 2 lines, which gives 21 by 24; an empty text gives 0 by 12. Either result pointer
// may be null.
void ui_text_extent(const dialog_t *dialog, int control, int *width, int *height)
{
    const int char_width = 7;
    const int line_height = 12;
    int longest = 0;
    int columns = 0;
    int lines = 1;
    for (const char *p = dialog_get_text(dialog, control); *p != '\0'; p++) {
        if (*p == '\n') {
            lines++;
            // UTF-8 continuation bytes are not counted, so a character of several bytes takes one
            // column.
            columns = 0;
        } else if ((static_cast<unsigned char>(*p) & 0xc0) != 0x80) {
            longest = std::max(longest, ++columns);
        }
    }
    if (width != nullptr) {
        *width = longest * char_width;
    }
    if (height != nullptr) {
        *height = lines * line_height;
    }
}

// Returns null both when the user cancels and when the file cannot be opened; only the second
// shows an error. An open file belongs to the caller.
FILE *ui_save_console_log(host_window_t *owner)
{
    ui_file_request_t request;
    request.owner = owner;
    const std::string title = uilib_text(TEXT_CONSOLE_LOG_TITLE, "Logging console output image");
    request.title = title.c_str();
    request.mode = UILIB_MODE_SAVE;
    request.filters = {{0, TEXT_CONSOLE_LOG_FILES, "KELP console logging files (*.dbg)", "*.dbg"}};
    request.hook = &console_log_hook;
    if (!ui_file_request_run(&request)) {
        return nullptr;
    }
    // A heap copy is needed because util_add_extension takes the pointer's address and may put
    // another string there.
    char *path = lib_strdup(request.path.c_str());
    util_add_extension(&path, "dbg");
    // The hook has updated console_log_append by now. "a+" keeps the old contents and writes after
    // them, "w" empties the file first.
    FILE *f = std::fopen(path, console_log_append ? "a+" : "w");
    if (f == nullptr) {
        ui_error("%s", uilib_text_with(TEXT_CANNOT_WRITE_LOG, "Cannot write log file `%s'.", path).c_str());
    }
    lib_free(path);
    return f;
}

// The fallback is used for id 0 and for a translation that is null or empty; a null fallback gives
// "".
std::string uilib_text(int id, const char *fallback)
{
    const char *t = id != 0 ? translate_text(id) : nullptr;
    return (t != nullptr && *t != '\0') ? std::string(t) : std::string(fallback != nullptr ? fallback : "");
}

// Only the first "%s" is replaced, by plain insertion, so percent signs in the argument have no
// effect here. A text without "%s" comes back unchanged.
std::string uilib_text_with(int id, const char *fallback, const std::string &argument)
{
    std::string text = uilib_text(id, fallback);
    const size_t at = text.find("%s");
    if (at != std::string::npos) {
        text.replace(at, 2, argument);
    }
    return text;
}

// Null stays null. Otherwise the caller owns the copy and gives it back through winstr_free.
char *winstr_from_text(const char *text)
{
    return text != nullptr ? lib_strdup(text) : nullptr;
}

void winstr_free(char *text)
{
    lib_free(text);
}

// The same copy for the other direction, given back through winstr_text_free.
char *winstr_to_text(const char *text)
{
    return text != nullptr ? lib_strdup(text) : nullptr;
}

void winstr_text_free(char *text)
{
    lib_free(text);
}
