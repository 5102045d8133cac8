// The dialog layer: every dialog and property sheet of the user interface is data (a template
// of controls with ids, kinds, texts and places) plus one handler that gets the dialog's
// events. The layer keeps the state of the open dialogs (texts, check marks, list entries,
// selections, enable marks), runs them modally, and is the one way in for what a user does:
// the SDL host's ImGui renderer and the tests call the same functions (dialog_press,
// dialog_choose, dialog_type, dialog_switch_page), which change the control and then tell the
// handler, as a click in a real dialog would.
//
// Writing a dialog:
//   static int my_handler(dialog_t *d, const dialog_event_t *e)
//   {
//       switch (e->kind) {
//       case DIALOG_EVENT_INIT:    fill the controls from the settings (dialog_set_check ...)
//       case DIALOG_EVENT_COMMAND: e->control was clicked (DIALOG_NOTIFY_CLICKED), its
//                                  selection chosen (DIALOG_NOTIFY_SELECTED) or its text
//                                  changed (DIALOG_NOTIFY_CHANGED): update dependent controls
//       case DIALOG_EVENT_OK:      store the settings; return -1 to keep the dialog open
//       case DIALOG_EVENT_CANCEL:  nothing to store
//       case DIALOG_EVENT_PAGE_LEAVE / _ENTER: a property-sheet page is left or shown
//       }
//       return 0;
//   }
//   static const dialog_control_t my_controls[] = {
//       { 344, DIALOG_CHECKBOX, 0, "VBLANK synchronization", 10, 10, 200, 14 }, ...
//   };
//   static const dialog_template_t my_dialog = { 244, 637, "Fullscreen", 300, 200,
//                                                my_controls, 3, my_handler };
//   dialog_run(&my_dialog, nullptr);   // DIALOG_ID_OK or DIALOG_ID_CANCEL
//
// Every dialog gets an OK (id 1) and a Cancel (id 2) button unless its template has
// controls with those ids. A property sheet is a list of page templates shown as tabs with
// one OK and Cancel for all: a page gets DIALOG_EVENT_INIT when it is first shown,
// DIALOG_EVENT_PAGE_LEAVE when another page is chosen, and DIALOG_EVENT_OK (every page that
// was shown) or DIALOG_EVENT_CANCEL when the sheet ends.
//
// Texts: a control's or a title's text id (nonzero) is looked up through the text source
// the user interface registers (its translations); otherwise its plain text goes through the
// text translator the user interface registers (the text in the current language), and is
// used as it is when there is none or the translator gives nothing. Places are in pixels of a 1:1 layout; renderers may
// lay the controls out in their own way but keep the order.
//
// Tests drive dialogs headless: the headless host runs a queued script when a dialog opens
// (headless_dialog_script), which reads and sets controls by id and presses OK or Cancel.
#pragma once

#include <string>
#include <vector>

struct host_window_t;

#define DIALOG_ID_OK 1
#define DIALOG_ID_CANCEL 2

enum dialog_kind_t {
    DIALOG_LABEL,
    DIALOG_GROUP,             // a frame with a caption around the controls that follow it
    DIALOG_BUTTON,
    DIALOG_CHECKBOX,
    DIALOG_RADIO,             // radio buttons with the same group number exclude each other
    DIALOG_EDIT,
    DIALOG_COMBO,             // a drop-down list
    DIALOG_LIST,              // a list box; group DIALOG_LIST_FIXED_PITCH: its entries in a fixed-pitch font
    DIALOG_SLIDER,            // a value from min to max (the control's group and range fields)
};

#define DIALOG_LIST_FIXED_PITCH 1
#define DIALOG_LABEL_PATH 1       // a label's group: a path, its end shown when it does not fit
#define DIALOG_BUTTON_ROW 1       // a button's group: in the bottom row, which then holds only such
                                  // buttons (a box's Yes and No; an OK or Cancel among them)

struct dialog_control_t {
    int id;
    dialog_kind_t kind;
    int text_id;
    const char *text;
    int x, y, width, height;
    int group;                // radio group; slider: the minimum; list: DIALOG_LIST_FIXED_PITCH or 0;
                              // label: DIALOG_LABEL_PATH or 0
    int range;                // slider: the maximum
};

enum dialog_event_kind_t {
    DIALOG_EVENT_INIT,
    DIALOG_EVENT_COMMAND,
    DIALOG_EVENT_OK,
    DIALOG_EVENT_CANCEL,
    DIALOG_EVENT_PAGE_ENTER,
    DIALOG_EVENT_PAGE_LEAVE,
};

enum dialog_notify_t {
    DIALOG_NOTIFY_CLICKED,
    DIALOG_NOTIFY_SELECTED,
    DIALOG_NOTIFY_CHANGED,
    DIALOG_NOTIFY_DOUBLE_CLICKED, // a list's entry: the selection is the entry
    DIALOG_NOTIFY_KEY,        // a key pressed in a dialog that takes all keys: control is its key number
};

struct dialog_event_t {
    dialog_event_kind_t kind;
    int control;              // DIALOG_EVENT_COMMAND: the control's id
    dialog_notify_t notify;
};

struct dialog_t;
typedef int (*dialog_handler_t)(dialog_t *dialog, const dialog_event_t *event);

struct dialog_template_t {
    int id;                   // the dialog's resource id, by which tests find it
    int title_id;
    const char *title;
    int width, height;
    const dialog_control_t *controls;
    int control_count;
    dialog_handler_t handler;
};

struct dialog_sheet_t {
    int id;
    int title_id;
    const char *title;
    const dialog_template_t *const *pages;
    int page_count;
};

// ---- Running ---------------------------------------------------------------------------
// Modal: opens, pumps the host until the dialog ends, closes. The result is DIALOG_ID_OK or
// DIALOG_ID_CANCEL (or what the handler gave dialog_end). user is handed to the handler.
int dialog_run(const dialog_template_t *templ, void *user);
int dialog_run_sheet(const dialog_sheet_t *sheet, void *user);
int dialog_run_sheet_at(const dialog_sheet_t *sheet, int first_page, void *user); // shown first: the page
// Non-modal parts of the same (dialog_run is open, loop, close): the renderers' and tests' view.
dialog_t *dialog_open(const dialog_template_t *templ, void *user);
dialog_t *dialog_open_sheet(const dialog_sheet_t *sheet, void *user);
dialog_t *dialog_open_sheet_at(const dialog_sheet_t *sheet, int first_page, void *user);
int dialog_ended(const dialog_t *dialog);       // 0 while open, else the result
void dialog_close(dialog_t *dialog);             // frees it
void dialog_end(dialog_t *dialog, int result);   // the handler ends its dialog

// What the dialogs take of the user interface: the text source (its translations; NULL: the
// plain texts) and the translator of the templates' plain texts (title and control texts,
// given in English; NULL: they are shown as they are).
struct dialog_ui_hooks_t {
    const char *(*text_source)(int text_id);
    const char *(*text_translator)(const char *text);
    // Called when a modal run (dialog_run, dialog_run_sheet, dialog_run_sheet_at) begins and
    // again when it has ended: the emulation stands in between.
    void (*modal_pause)(void);
};
void dialog_set_ui_hooks(const dialog_ui_hooks_t *hooks);  // kept, not copied; NULL: neither

// The window the dialogs opened from now on belong to (shown over it, centred); NULL: a
// dialog opened from a dialog belongs to that dialog's window, any other to the host's main
// window. Returns the window set before, for the caller to set again.
host_window_t *dialog_set_owner(host_window_t *window);
host_window_t *dialog_owner(const dialog_t *dialog);   // NULL: the host's main window

// With 1 the program ends: every open dialog ends as if cancelled, and a dialog opened from
// then on ends so at once, so that each loop that waits for the user returns and the program
// can end in order. 0 makes dialogs work again (a user interface started anew).
void dialog_set_ending(int ending);
int dialog_ending(void);

// ---- What is open -----------------------------------------------------------------------
int dialog_open_count(void);
dialog_t *dialog_at(int index);                  // in the order they were opened; NULL past the end
dialog_t *dialog_find(int id);                   // the open dialog, sheet or page with the id
// The template as shown: the dialog's own, with its title and control texts in the current
// language (the handler and the places are the template's). NULL for a sheet.
const dialog_template_t *dialog_template(const dialog_t *dialog);
int dialog_is_sheet(const dialog_t *dialog);
int dialog_id(const dialog_t *dialog);
const char *dialog_title(const dialog_t *dialog);
void dialog_set_title(dialog_t *dialog, const char *title);
void *dialog_user(const dialog_t *dialog);
// Where a renderer shows the dialog (a sheet: the whole sheet), in pixels of the window it
// is shown in, from the window's top-left corner: 0, or -1 while it is not shown.
void dialog_set_shown_rect(dialog_t *dialog, int x, int y, int width, int height);
int dialog_shown_rect(const dialog_t *dialog, int *x, int *y, int *width, int *height);
// Sheets: the pages (each a dialog_t of its own) and the one shown.
int dialog_page_count(const dialog_t *sheet);
dialog_t *dialog_page(const dialog_t *sheet, int index);
int dialog_active_page(const dialog_t *sheet);
dialog_t *dialog_sheet_of(const dialog_t *page); // NULL for a dialog that is no page

// ---- Controls by id (the handler's side) ---------------------------------------------------
// Unknown ids change nothing and read as empty, 0 or -1.
int dialog_has_control(const dialog_t *dialog, int id);
dialog_kind_t dialog_control_kind(const dialog_t *dialog, int id);
void dialog_set_text(dialog_t *dialog, int id, const char *text);
const char *dialog_get_text(const dialog_t *dialog, int id); // the control's text or caption
                                                             // (a sheet's OK and Cancel too)
void dialog_set_check(dialog_t *dialog, int id, int checked);  // a radio unchecks its group
int dialog_get_check(const dialog_t *dialog, int id);
void dialog_set_value(dialog_t *dialog, int id, int value);    // sliders, clamped
int dialog_get_value(const dialog_t *dialog, int id);
void dialog_enable(dialog_t *dialog, int id, int enabled);
int dialog_is_enabled(const dialog_t *dialog, int id);
// Combos and lists: entries with a text and a value; the selection is an index or -1.
void dialog_list_clear(dialog_t *dialog, int id);
int dialog_list_add(dialog_t *dialog, int id, const char *text, int value); // the new index
int dialog_list_count(const dialog_t *dialog, int id);
const char *dialog_list_text(const dialog_t *dialog, int id, int index);
int dialog_list_value(const dialog_t *dialog, int id, int index);
void dialog_list_select(dialog_t *dialog, int id, int index);
int dialog_list_selection(const dialog_t *dialog, int id);
int dialog_list_find_value(const dialog_t *dialog, int id, int value); // index or -1
int dialog_list_find_text(const dialog_t *dialog, int id, const char *text);

// ---- What the user does (renderers and tests) ----------------------------------------------
// Each is refused (-1) for a control that is missing or disabled, or a dialog that has ended.
// Pressing OK or Cancel ends the dialog (unless the handler keeps it open on OK); pressing
// a check box inverts it, a radio button checks it; then the handler hears of it.
int dialog_press(dialog_t *dialog, int id);
int dialog_choose(dialog_t *dialog, int id, int index); // a combo's or list's entry
int dialog_double_click(dialog_t *dialog, int id, int index); // a list's entry: chosen, then double-clicked
int dialog_type(dialog_t *dialog, int id, const char *text); // an edit's new text
int dialog_slide(dialog_t *dialog, int id, int value);
int dialog_switch_page(dialog_t *sheet, int index);
// A dialog that takes over all keys (a key capture): the key presses of the window go to it
// (dialog_key) instead of the emulated keyboard while it is open.
void dialog_capture_keys(dialog_t *dialog, int on);
dialog_t *dialog_key_capture(void);                      // the open dialog taking keys, or NULL
int dialog_key(dialog_t *dialog, int keynum);            // -1 when the dialog has ended
