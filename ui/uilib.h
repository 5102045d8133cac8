// The user interface's small library, used by the menu commands and the settings dialogs:
// the file selector in its styles (each with its folder, remembered name, offered filters and
// hook), the ring of the filters chosen last, the preview of a disk or tape image's contents
// beside the file list (a double click on one of its lines chooses the image and that file),
// the hooks that create blank disk and tape images, the text viewer, the one-line input
// dialog, dialog texts from a table, text extents, the console log's file, and copies of texts
// for platform calls.
//
// The selector is a dialog of the dialog layer, so the window's renderer draws it and tests
// drive it by control id: the folder with an "Up" button, the list of its subfolders (ending
// in '/') and of the files the chosen filter matches, the name field and the filter choice,
// and beside them the preview and a hook's controls. Choosing a file in the list puts its name
// in the name field and shows its contents; a double click on a folder opens it, on a file
// chooses it; OK with the name of a folder opens that folder.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "system/dialog.h"

struct host_window_t;

// ---- Styles and filters (uilib_filesel.cpp) ---------------------------------------------------
enum ui_filesel_style_t {
    UILIB_SELECTOR_STYLE_DEFAULT,
    UILIB_SELECTOR_STYLE_TAPE,
    UILIB_SELECTOR_STYLE_DISK,
    UILIB_SELECTOR_STYLE_AUTOSTART,
    UILIB_SELECTOR_STYLE_CART,
    UILIB_SELECTOR_STYLE_SNAPSHOT,
    UILIB_SELECTOR_STYLE_EVENT_START,
    UILIB_SELECTOR_STYLE_EVENT_END,
    UILIB_SELECTOR_STYLES
};

// The filter bits, in the table's order.
#define UILIB_FILTER_ALL 0x0001
#define UILIB_FILTER_ZIP 0x0002
#define UILIB_FILTER_PALETTE 0x0004
#define UILIB_FILTER_SNAPSHOT 0x0008
#define UILIB_FILTER_DISK 0x0010
#define UILIB_FILTER_TAPE 0x0020
#define UILIB_FILTER_CRT 0x0040
#define UILIB_FILTER_BIN 0x0080
#define UILIB_FILTER_FLIPLIST 0x0100
#define UILIB_FILTER_ROMSET_FILE 0x0200
#define UILIB_FILTER_ROMSET_ARCHIVE 0x0400
#define UILIB_FILTER_KEYMAP 0x0800
#define UILIB_FILTER_PRGP00 0x1000

struct ui_filter_t {
    unsigned int bit;         // 0 for a request's own filter
    int text_id;
    const char *text;         // English
    const char *patterns;     // "*.d64;*.d71"; "*.*" matches every file
};
const std::vector<ui_filter_t> &uilib_filters(void);

#define UILIB_MODE_OPEN 0     // an existing file
#define UILIB_MODE_SAVE 1     // a name to save under

// ---- The selector (uilib_filesel.cpp) ------------------------------------------------------------
// The chosen full path (lib_free it), or NULL when the user cancels. image_index, when given,
// receives the line of the preview that was double-clicked (0 the listing's first line); the
// read-only setting, when given, is the disk hook's "Attach read only" box.
char *ui_select_file(host_window_t *owner, const char *title, unsigned int filter_mask, int mode, int style,
                     int *image_index, const char *readonly_setting);
char *ui_select_file_plain(host_window_t *owner, const char *title, unsigned int filter_mask, int mode, int style);
// The default style; a chosen path becomes the text of the control.
void ui_browse_into_item(dialog_t *dialog, const char *title, unsigned int filter_mask, int mode, int control);
// A request of its own that belongs with a style's files (the snapshot saved with its options
// goes with the snapshots): it starts in the style's folder, and the folder of a chosen path
// becomes the style's folder, as a selector of the style does.
std::string uilib_style_folder(int style);
void uilib_style_folder_chosen(int style, const char *path);
// Forgets the styles' remembered names and the filter ring.
void uilib_shutdown(void);
// For tests: the ring of chosen filters, the most recent first.
std::vector<unsigned int> uilib_filter_ring(void);
const char *uilib_remembered_name(int style);   // "" for none

// ---- A request of its own (uilib_browser.cpp) ---------------------------------------------------
// The selector's dialog id without a hook, and its controls. A hook's dialog has the hook's id.
#define UILIB_SELECTOR_DIALOG 1536
#define UILIB_FILES 1120      // list: "../", the subfolders ("name/", value 1), the files (value 0)
#define UILIB_FILTER 1136     // combo: the filters, top first
#define UILIB_FOLDER 1137     // label: the folder shown
#define UILIB_UP 1138         // button: the folder above
#define UILIB_NAME 1152       // edit: the file name
#define UILIB_PREVIEW 252     // list: the image's contents, one line per entry

struct ui_file_request_t;

// Controls of a hook, placed below the preview (or below the name and filter without one),
// and their handler: DIALOG_EVENT_INIT, DIALOG_EVENT_COMMAND of the hook's own controls, and
// DIALOG_EVENT_OK before the selector accepts a file (-1 keeps it open).
struct ui_file_hook_t {
    int dialog_id;
    const dialog_control_t *controls;
    int control_count;
    int (*handler)(dialog_t *dialog, const dialog_event_t *event, ui_file_request_t *request);
    int relabel_ok;           // 1: OK reads "&Attach"
};

struct ui_file_request_t {
    host_window_t *owner = nullptr;             // the window it is shown over; NULL: as dialog_set_owner says
    const char *title = "";
    std::vector<ui_filter_t> filters;           // as offered, top first
    int filter_position = 1;                    // in: the one preselected (1 the top); out: the last chosen
    std::string folder;                         // where it starts ("" or missing: the current folder)
    std::string name;                           // in: the name field; out: the chosen file's name
    int mode = UILIB_MODE_OPEN;
    char *(*reader)(const char *path) = nullptr; // the preview's listing text (lib_free); NULL: no preview
    int *image_index = nullptr;                 // a double click in the preview sets it and chooses
    const char *readonly_setting = nullptr;
    const ui_file_hook_t *hook = nullptr;
    void *hook_user = nullptr;
    std::string path;                           // out: the full path chosen
};

// Runs the selector: 1 when a file was chosen (request->path), 0 when cancelled.
int ui_file_request_run(ui_file_request_t *request);

// The selector as its hooks see it.
std::string uilib_selector_folder(const dialog_t *dialog);
std::string uilib_selector_path(const dialog_t *dialog, const std::string &name); // absolute names as they are
// Lists the folder again with the filter entry (0 the top, -1 the last, other values keep
// the chosen one) and chooses the file of the name in the list.
void uilib_selector_show_file(dialog_t *dialog, int filter_entry, const std::string &name);
// The lines of a listing text as list entries: each line ended by a line feed is one
// entry, carriage returns are dropped, text after the last line feed is not shown; the
// Commodore characters are shown as the nearest printable ones.
void ui_listbox_add_lines(dialog_t *dialog, int control, const char *text);

// ---- The creation hooks (uilib_hooks.cpp) ---------------------------------------------------------
#define UILIB_DISK_HOOK 202
#define UILIB_TAPE_HOOK 210
#define UILIB_READONLY 115    // check box: "Attach read only"
#define UILIB_CREATE 253      // button: "Create Image"
#define UILIB_NEW_TYPE 254    // combo: the seven disk types
#define UILIB_NEW_NAME 255    // edit: the disk's name
#define UILIB_NEW_ID 256      // edit: the disk's id
extern const ui_file_hook_t uilib_disk_hook;
extern const ui_file_hook_t uilib_tape_hook;
// The disk types offered, in their order: extension and image type.
struct uilib_disk_type_t {
    const char *extension;
    unsigned int type;
};
const std::vector<uilib_disk_type_t> &uilib_disk_types(void);

// ---- Small dialogs and helpers (uilib_dialogs.cpp) ------------------------------------------------
#define UILIB_TEXT_DIALOG 228
#define UILIB_TEXT_HEADING 274
#define UILIB_TEXT_LINES 273
void ui_show_text(host_window_t *owner, const char *caption, const char *heading, const char *text);

#define UILIB_INPUT_TEXT_SIZE 256
struct ui_text_input_t {
    host_window_t *owner;
    const dialog_template_t *dialog;   // the input dialog, its texts already translated
    int edit_control;
    char text[UILIB_INPUT_TEXT_SIZE];  // the initial text in, the entered text out
    int accepted;                      // 1 only when the dialog ended with OK
};
void ui_input_string(ui_text_input_t *input);

struct ui_control_text_t {
    int control;
    int text_id;
    int kind;                 // -1 the dialog's title, 0 the control's text, others skipped
};
void ui_set_dialog_texts(dialog_t *dialog, const ui_control_text_t *table); // ended by {0, 0, 0}
// The size of the control's text in the fixed-pitch font of the lists (7 by 12 pixels a
// character), lines broken at line feeds.
void ui_text_extent(const dialog_t *dialog, int control, int *width, int *height);

#define UILIB_CONSOLE_LOG_HOOK 236
#define UILIB_CONSOLE_APPEND 275
// Asks a console log file's name and opens it (appending when the box says so): the file, the
// caller's to close, or NULL.
FILE *ui_save_console_log(host_window_t *owner);

// A text of the current language by its id (the English fallback when it has none), and the
// same with its "%s" filled in.
std::string uilib_text(int id, const char *fallback);
std::string uilib_text_with(int id, const char *fallback, const std::string &argument);

// Copies of texts to and from platform calls (NULL gives NULL; freeing NULL does nothing).
char *winstr_from_text(const char *text);
void winstr_free(char *text);
char *winstr_to_text(const char *text);
void winstr_text_free(char *text);
