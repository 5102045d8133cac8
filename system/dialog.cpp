// The dialog layer: the state of the open dialogs and sheets, their modal loop and the way
// in for what a user does.
#include "system/dialog.h"

#include <algorithm>

#include "system/host.h"
#include "system/sys.h"

// Keeps every open dialog as plain state that handlers, the host's renderer and user actions all
// reach through the functions below. Opening builds a dialog_t from a template, or a sheet with
// one dialog_t for each page, puts it in open_dialogs and sends it its INIT event. User actions
// change a control first and then send an event to the handler, while the program's own setters
// send none. A dialog runs as long as its result is 0; OK and Cancel go through finish, which asks
// the handlers before it sets the result. Ending does not free anything: dialog_close removes and
// deletes the dialog, and run does both for modal use.
struct dialog_list_entry_t {
    std::string text;
    int value;
};

// A control's live state beside its copy of the template entry. Which members count depends on the
// kind: a slider, for one, uses value and takes control.group and control.range as its two bounds.
struct dialog_control_state_t {
    dialog_control_t control;
    std::string text;
    int checked = 0;
    int value = 0;
    int enabled = 1;
    std::vector<dialog_list_entry_t> entries;
    // An index into entries, or -1 when nothing is selected.
    int selection = -1;
};

// A plain dialog, a page or a whole sheet. A sheet has pages but no template and no controls; a
// page has a template and an owner. Ending is recorded in the outermost one, so a page's own
// result is not the one to ask for.
struct dialog_t {
    const dialog_template_t *templ = nullptr;   // NULL for a sheet
    const dialog_sheet_t *sheet = nullptr;
    dialog_t *owner = nullptr;                  // the sheet of a page
    void *user = nullptr;
    std::string title;
    std::vector<dialog_control_state_t> controls;
    std::vector<dialog_t *> pages;
    int active_page = -1;
    // For a page, set when it is first shown; finish skips pages where it is still 0.
    int initialised = 0;
    // 0 while the dialog runs, else the value it ended with.
    int result = 0;
    // The template as it is shown: its title and control texts in the current language.
    dialog_template_t shown{};
    // The text pointers in here and in shown point into shown_texts, so a dialog_t must not be
    // copied and shown_texts must not change once they are taken.
    std::vector<dialog_control_t> shown_controls;
    std::vector<std::string> shown_texts;
    std::string sheet_buttons[2];               // a sheet's OK and Cancel
    host_window_t *owner_window = nullptr;      // NULL: the host's main window
    int placed = 0;                             // the renderer's place of it is known
    int shown_x = 0, shown_y = 0, shown_width = 0, shown_height = 0;
};

namespace {

// In order of opening, the front one last. Pages are not listed; they are reached through their
// sheet.
std::vector<dialog_t *> open_dialogs;
dialog_t *key_capture;                 // the open dialog taking all keys
host_window_t *next_owner;             // the window dialogs opened now belong to
bool ending;                           // the program ends: every dialog ends as cancelled
const dialog_ui_hooks_t no_ui_hooks = {
    .text_source = nullptr,
    .text_translator = nullptr,
    .modal_pause = nullptr,
};
// Never NULL, so only the single hooks need a test.
const dialog_ui_hooks_t *ui_hooks = &no_ui_hooks;

// Tries the text id first, then a translation of the given text, then the text itself. An empty
// answer counts as none. Without hooks, id 2 with "OK" gives "OK". The result is a copy, so the
// hooks' buffers need not last.
std::string text_of(int text_id, const char *text)
{
    if (text_id != 0 && ui_hooks->text_source != nullptr) {
        const char *t = ui_hooks->text_source(text_id);
        if (t != nullptr && *t != '\0') {
            return t;
        }
    }
    if (text != nullptr && *text != '\0' && ui_hooks->text_translator != nullptr) {
        const char *t = ui_hooks->text_translator(text);
        if (t != nullptr && *t != '\0') {
            return t;
        }
    }
    return text != nullptr ? text : "";
}

// The first control with the id wins. One lookup serves readers and writers, hence the const_cast.
// The pointer leads into the controls vector and stays good because only make_dialog adds to it.
dialog_control_state_t *control(const dialog_t *d, int id)
{
    if (d == nullptr) {
        return nullptr;
    }
    for (const dialog_control_state_t &c : d->controls) {
        if (c.control.id == id) {
            return const_cast<dialog_control_state_t *>(&c);
        }
    }
    return nullptr;
}

// Returns what the handler returns, or 0 when there is none, which finish takes as consent. A
// sheet has no template, so events for it must go to its pages.
int send(dialog_t *d, dialog_event_kind_t kind, int control_id = 0, dialog_notify_t notify = DIALOG_NOTIFY_CLICKED)
{
    if (d == nullptr || d->templ == nullptr || d->templ->handler == nullptr) {
        return 0;
    }
    dialog_event_t e{kind, control_id, notify};
    return d->templ->handler(d, &e);
}

// Builds the live control states and the translated copy of the template. The caller links the
// result to a sheet or to the open list; no event is sent here.
dialog_t *make_dialog(const dialog_template_t *templ, void *user, bool buttons)
{
    auto *d = new dialog_t();
    d->templ = templ;
    d->user = user;
    d->title = text_of(templ->title_id, templ->title);
    for (int i = 0; i < templ->control_count; i++) {
        dialog_control_state_t c;
        c.control = templ->controls[i];
        c.text = text_of(c.control.text_id, c.control.text);
        if (c.control.kind == DIALOG_SLIDER) {
            // A slider starts at the bound held in group, not at 0, which may lie outside its
            // range.
            c.value = c.control.group;
        }
        d->controls.push_back(c);
    }
    d->shown = *templ;
    // One slot for the title and one for each control. The c_str pointers are taken only after all
    // texts are in, because a growing vector would move short strings together with their
    // characters.
    d->shown_texts.reserve(static_cast<size_t>(templ->control_count) + 1);
    d->shown_texts.push_back(d->title);
    for (int i = 0; i < templ->control_count; i++) {
        d->shown_texts.push_back(d->controls[static_cast<size_t>(i)].text);
    }
    d->shown.title = d->shown_texts[0].c_str();
    for (int i = 0; i < templ->control_count; i++) {
        dialog_control_t c = templ->controls[i];
        if (c.text != nullptr) {
            // Slot 0 is the title, so control 0 takes slot 1. A control whose template text is
            // NULL keeps NULL in the shown copy.
            c.text = d->shown_texts[static_cast<size_t>(i) + 1].c_str();
        }
        d->shown_controls.push_back(c);
    }
    d->shown.controls = d->shown_controls.data();
    // Pages pass false, since OK and Cancel belong to their sheet.
    if (buttons) {
        // Text ids 2 and 3 are the dialog words "OK" and "Cancel".
        const dialog_control_t ok = {DIALOG_ID_OK, DIALOG_BUTTON, 2, "OK", 0, 0, 0, 0, 0, 0};
        const dialog_control_t cancel = {DIALOG_ID_CANCEL, DIALOG_BUTTON, 3, "Cancel", 0, 0, 0, 0, 0, 0};
        for (const dialog_control_t &b : {ok, cancel}) {
            // A button the template already has under this id is kept. An added one exists only
            // among the control states, not in the shown template.
            if (control(d, b.id) == nullptr) {
                dialog_control_state_t c;
                c.control = b;
                c.text = text_of(b.text_id, b.text);
                d->controls.push_back(c);
            }
        }
    }
    return d;
}

// Leads from a page to its sheet, and gives anything else back unchanged, NULL included.
dialog_t *top_of(dialog_t *d)
{
    return d != nullptr && d->owner != nullptr ? d->owner : d;
}

// Ends a dialog or sheet after OK or Cancel: every page that was shown hears of it.
int finish(dialog_t *d, int result)
{
    dialog_t *top = top_of(d);
    // The first ending counts; a second attempt sends no events.
    if (top->result != 0) {
        return -1;
    }
    dialog_event_kind_t kind = result == DIALOG_ID_OK ? DIALOG_EVENT_OK : DIALOG_EVENT_CANCEL;
    if (top->sheet != nullptr) {
        if (kind == DIALOG_EVENT_OK && top->active_page >= 0) {
            // The page shown last is left as well: it stores what it shows.
            send(top->pages[static_cast<size_t>(top->active_page)], DIALOG_EVENT_PAGE_LEAVE);
        }
        // On OK, the first page to return a negative value keeps the sheet open, and the pages
        // after it are not asked, though those before it have already handled OK. On Cancel the
        // answers are ignored.
        for (dialog_t *p : top->pages) {
            if (p->initialised && send(p, kind) < 0 && kind == DIALOG_EVENT_OK) {
                return 0;
            }
        }
    } else if (send(top, kind) < 0 && kind == DIALOG_EVENT_OK) {
        return 0; // the handler keeps it open
    }
    // A handler may have called dialog_end during the event; its result then stands.
    if (top->result == 0) {
        top->result = result;
    }
    // 0 is also returned when a handler refused, so only the result tells whether the dialog has
    // ended.
    return 0;
}

// The page is made active and marked as initialised before its handler runs, so the handler
// already sees it as the active page. INIT comes once, PAGE_ENTER at each showing.
void show_page(dialog_t *sheet, int index)
{
    dialog_t *p = sheet->pages[static_cast<size_t>(index)];
    sheet->active_page = index;
    if (!p->initialised) {
        p->initialised = 1;
        send(p, DIALOG_EVENT_INIT);
    }
    send(p, DIALOG_EVENT_PAGE_ENTER);
}

// Tells whether a user may act on a control: it exists, is enabled, and its dialog or sheet is
// still running.
bool usable(const dialog_t *d, const dialog_control_state_t *c)
{
    return d != nullptr && c != nullptr && c->enabled && top_of(const_cast<dialog_t *>(d))->result == 0;
}

// A new dialog belongs to the window set for it, else to the window of the dialog in
// front (the one it was opened from). While the program ends it ends at once.
void opened(dialog_t *d)
{
    d->owner_window = next_owner;
    // This has to happen before the push below, or back() would be the new dialog itself.
    if (d->owner_window == nullptr && !open_dialogs.empty()) {
        d->owner_window = open_dialogs.back()->owner_window;
    }
    open_dialogs.push_back(d);
}

void modal_pause(void)
{
    if (ui_hooks->modal_pause != nullptr) {
        ui_hooks->modal_pause();
    }
}

// Runs the loop until something sets a result, then closes the dialog and returns that result.
// NULL from a failed open counts as Cancel.
int run(dialog_t *d)
{
    if (d == nullptr) {
        return DIALOG_ID_CANCEL;
    }
    modal_pause();
    while (d->result == 0) {
        // A termination request is taken here too: the request ends every dialog.
        sys_signals_poll();
        // Tested after the poll, which may have set the flag. A cancel cannot be refused, so the
        // dialog has a result when the loop is left.
        if (ending && d->result == 0) {
            finish(d, DIALOG_ID_CANCEL);
            break;
        }
        // Sleeps only when the pump returned 0 and the dialog still runs, so an idle dialog does
        // not keep the processor busy and an ended one does not wait.
        if (host_pump() == 0 && d->result == 0) {
            host_sleep_ms(10);
        }
    }
    // Taken before the close, which deletes the dialog.
    int result = d->result;
    dialog_close(d);
    modal_pause();
    return result;
}

} // namespace

// ---- Running ----------------------------------------------------------------------------

dialog_t *dialog_open(const dialog_template_t *templ, void *user)
{
    if (templ == nullptr) {
        return nullptr;
    }
    dialog_t *d = make_dialog(templ, user, true);
    // Listed before INIT is sent, so that a dialog opened by the handler finds this one in front
    // and takes over its window. The host is told after INIT, when the handler has filled the
    // controls.
    opened(d);
    d->initialised = 1;
    send(d, DIALOG_EVENT_INIT);
    host_dialog_opened(d);
    // The caller still gets a valid dialog, which has ended already, and must close it as usual.
    if (ending) {
        finish(d, DIALOG_ID_CANCEL);
    }
    return d;
}

dialog_t *dialog_open_sheet(const dialog_sheet_t *sheet, void *user)
{
    return dialog_open_sheet_at(sheet, 0, user);
}

dialog_t *dialog_open_sheet_at(const dialog_sheet_t *sheet, int first_page, void *user)
{
    if (sheet == nullptr || sheet->page_count <= 0) {
        return nullptr;
    }
    auto *d = new dialog_t();
    d->sheet = sheet;
    d->user = user;
    d->title = text_of(sheet->title_id, sheet->title);
    d->sheet_buttons[0] = text_of(2, "OK");
    d->sheet_buttons[1] = text_of(3, "Cancel");
    for (int i = 0; i < sheet->page_count; i++) {
        // All pages are built at once, but each gets its INIT only when it is first shown. The
        // owner is set before any event, so handlers can reach the sheet.
        dialog_t *p = make_dialog(sheet->pages[i], user, false);
        p->owner = d;
        d->pages.push_back(p);
    }
    opened(d);
    // A page number out of range opens the first page: 7 on a sheet of three pages gives 0.
    show_page(d, first_page >= 0 && first_page < sheet->page_count ? first_page : 0);
    host_dialog_opened(d);
    if (ending) {
        finish(d, DIALOG_ID_CANCEL);
    }
    return d;
}

int dialog_run(const dialog_template_t *templ, void *user)
{
    return run(dialog_open(templ, user));
}

int dialog_run_sheet(const dialog_sheet_t *sheet, void *user)
{
    return run(dialog_open_sheet(sheet, user));
}

int dialog_run_sheet_at(const dialog_sheet_t *sheet, int first_page, void *user)
{
    return run(dialog_open_sheet_at(sheet, first_page, user));
}

// For a page this is the sheet's result. NULL counts as cancelled, so a loop waiting on it stops.
int dialog_ended(const dialog_t *dialog)
{
    return dialog != nullptr ? top_of(const_cast<dialog_t *>(dialog))->result : DIALOG_ID_CANCEL;
}

void dialog_close(dialog_t *dialog)
{
    // Searching the list by address makes NULL, a page or a dialog that is already closed do
    // nothing, without reading through the pointer.
    auto it = std::find(open_dialogs.begin(), open_dialogs.end(), dialog);
    if (it == open_dialogs.end()) {
        return;
    }
    // A dialog closed while running is cancelled first, so its handlers still get their CANCEL
    // event.
    if (dialog->result == 0) {
        finish(dialog, DIALOG_ID_CANCEL);
    }
    open_dialogs.erase(it);
    if (key_capture == dialog) {
        key_capture = nullptr;
    }
    // The host is told while the dialog and its pages still exist.
    host_dialog_closed(dialog);
    for (dialog_t *p : dialog->pages) {
        delete p;
    }
    delete dialog;
}

// Ends the dialog without asking or telling its handlers, unlike finish. A result of 0 would mean
// still running, so it is stored as Cancel. An earlier result is not replaced.
void dialog_end(dialog_t *dialog, int result)
{
    dialog_t *top = top_of(dialog);
    if (top != nullptr && top->result == 0) {
        top->result = result != 0 ? result : DIALOG_ID_CANCEL;
    }
}

void dialog_set_ui_hooks(const dialog_ui_hooks_t *hooks)
{
    ui_hooks = hooks != nullptr ? hooks : &no_ui_hooks;
}

host_window_t *dialog_set_owner(host_window_t *window)
{
    // The old window is returned so that the caller can put it back afterwards.
    host_window_t *previous = next_owner;
    next_owner = window;
    return previous;
}

host_window_t *dialog_owner(const dialog_t *dialog)
{
    const dialog_t *top = top_of(const_cast<dialog_t *>(dialog));
    return top != nullptr ? top->owner_window : nullptr;
}

void dialog_set_ending(int on)
{
    // Set before the walk, so a dialog opened from here on ends at once too. The walk only gives
    // the dialogs their result; they stay listed until they are closed.
    ending = on != 0;
    if (!ending) {
        return;
    }
    // From the front: a dialog's handler may still look at the one it was opened from.
    for (auto it = open_dialogs.rbegin(); it != open_dialogs.rend(); ++it) {
        if ((*it)->result == 0) {
            finish(*it, DIALOG_ID_CANCEL);
        }
    }
}

int dialog_ending(void)
{
    return ending ? 1 : 0;
}

void dialog_set_shown_rect(dialog_t *dialog, int x, int y, int width, int height)
{
    // Kept on the sheet for a page, so all its pages share one place.
    dialog_t *top = top_of(dialog);
    if (top != nullptr) {
        top->placed = 1;
        top->shown_x = x;
        top->shown_y = y;
        top->shown_width = width;
        top->shown_height = height;
    }
}

int dialog_shown_rect(const dialog_t *dialog, int *x, int *y, int *width, int *height)
{
    const dialog_t *top = top_of(const_cast<dialog_t *>(dialog));
    // On -1 the four outputs are left untouched.
    if (top == nullptr || !top->placed) {
        return -1;
    }
    *x = top->shown_x;
    *y = top->shown_y;
    *width = top->shown_width;
    *height = top->shown_height;
    return 0;
}

// ---- What is open -------------------------------------------------------------------------

int dialog_open_count(void)
{
    return static_cast<int>(open_dialogs.size());
}

// Index 0 is the dialog opened first, and the last index is the front one.
dialog_t *dialog_at(int index)
{
    return index >= 0 && index < dialog_open_count() ? open_dialogs[static_cast<size_t>(index)] : nullptr;
}

dialog_t *dialog_find(int id)
{
    // Searches from the front, so of two open dialogs with the same id the newer is found. A sheet
    // is compared before its pages.
    for (auto it = open_dialogs.rbegin(); it != open_dialogs.rend(); ++it) {
        if (dialog_id(*it) == id) {
            return *it;
        }
        for (dialog_t *p : (*it)->pages) {
            if (dialog_id(p) == id) {
                return p;
            }
        }
    }
    return nullptr;
}

const dialog_template_t *dialog_template(const dialog_t *dialog)
{
    // Gives the translated copy, not the caller's template. It holds the texts as they were at
    // opening: later changes by dialog_set_title or dialog_set_text show only in dialog_title and
    // dialog_get_text. NULL for a sheet.
    return dialog != nullptr && dialog->templ != nullptr ? &dialog->shown : nullptr;
}

int dialog_is_sheet(const dialog_t *dialog)
{
    return dialog != nullptr && dialog->sheet != nullptr;
}

int dialog_id(const dialog_t *dialog)
{
    if (dialog == nullptr) {
        return 0;
    }
    return dialog->sheet != nullptr ? dialog->sheet->id : dialog->templ->id;
}

const char *dialog_title(const dialog_t *dialog)
{
    // Points into the dialog's own string, so it is good only until the title changes or the
    // dialog is closed.
    return dialog != nullptr ? dialog->title.c_str() : "";
}

void dialog_set_title(dialog_t *dialog, const char *title)
{
    if (dialog != nullptr) {
        dialog->title = title != nullptr ? title : "";
    }
}

void *dialog_user(const dialog_t *dialog)
{
    return dialog != nullptr ? dialog->user : nullptr;
}

int dialog_page_count(const dialog_t *sheet)
{
    return sheet != nullptr ? static_cast<int>(sheet->pages.size()) : 0;
}

dialog_t *dialog_page(const dialog_t *sheet, int index)
{
    // A NULL sheet counts 0 pages, so the range test covers it as well.
    return index >= 0 && index < dialog_page_count(sheet) ? sheet->pages[static_cast<size_t>(index)] : nullptr;
}

int dialog_active_page(const dialog_t *sheet)
{
    return sheet != nullptr ? sheet->active_page : -1;
}

dialog_t *dialog_sheet_of(const dialog_t *page)
{
    return page != nullptr ? page->owner : nullptr;
}

// ---- Controls -----------------------------------------------------------------------------

int dialog_has_control(const dialog_t *dialog, int id)
{
    return control(dialog, id) != nullptr;
}

dialog_kind_t dialog_control_kind(const dialog_t *dialog, int id)
{
    dialog_control_state_t *c = control(dialog, id);
    // An unknown id also reads as a label; dialog_has_control tells the two apart.
    return c != nullptr ? c->control.kind : DIALOG_LABEL;
}

void dialog_set_text(dialog_t *dialog, int id, const char *text)
{
    if (dialog_control_state_t *c = control(dialog, id)) {
        c->text = text != nullptr ? text : "";
    }
}

const char *dialog_get_text(const dialog_t *dialog, int id)
{
    // A sheet's buttons are not controls, so their texts are kept apart. The subtraction gives 0
    // for OK and needs Cancel's id to be the next one up.
    if (dialog != nullptr && dialog->sheet != nullptr && (id == DIALOG_ID_OK || id == DIALOG_ID_CANCEL)) {
        return dialog->sheet_buttons[id - DIALOG_ID_OK].c_str();
    }
    dialog_control_state_t *c = control(dialog, id);
    return c != nullptr ? c->text.c_str() : "";
}

void dialog_set_check(dialog_t *dialog, int id, int checked)
{
    dialog_control_state_t *c = control(dialog, id);
    if (c == nullptr) {
        return;
    }
    // Checking a radio button first clears every one of its group in this dialog, itself included.
    // Clearing one leaves the others as they are, so a group may have none checked.
    if (c->control.kind == DIALOG_RADIO && checked) {
        for (dialog_control_state_t &o : dialog->controls) {
            if (o.control.kind == DIALOG_RADIO && o.control.group == c->control.group) {
                o.checked = 0;
            }
        }
    }
    c->checked = checked ? 1 : 0;
}

int dialog_get_check(const dialog_t *dialog, int id)
{
    dialog_control_state_t *c = control(dialog, id);
    return c != nullptr ? c->checked : 0;
}

void dialog_set_value(dialog_t *dialog, int id, int value)
{
    if (dialog_control_state_t *c = control(dialog, id)) {
        if (c->control.kind == DIALOG_SLIDER) {
            // The bounds may be given in either order, while std::clamp needs the lower one first.
            // With group 10 and range 0, a value of 12 becomes 10. Other kinds keep any value.
            value = std::clamp(value, std::min(c->control.group, c->control.range),
                               std::max(c->control.group, c->control.range));
        }
        c->value = value;
    }
}

int dialog_get_value(const dialog_t *dialog, int id)
{
    dialog_control_state_t *c = control(dialog, id);
    return c != nullptr ? c->value : 0;
}

void dialog_enable(dialog_t *dialog, int id, int enabled)
{
    if (dialog_control_state_t *c = control(dialog, id)) {
        c->enabled = enabled ? 1 : 0;
    }
}

int dialog_is_enabled(const dialog_t *dialog, int id)
{
    dialog_control_state_t *c = control(dialog, id);
    return c != nullptr ? c->enabled : 0;
}

void dialog_list_clear(dialog_t *dialog, int id)
{
    if (dialog_control_state_t *c = control(dialog, id)) {
        c->entries.clear();
        // The old index would point past the emptied list.
        c->selection = -1;
    }
}

int dialog_list_add(dialog_t *dialog, int id, const char *text, int value)
{
    dialog_control_state_t *c = control(dialog, id);
    if (c == nullptr) {
        return -1;
    }
    c->entries.push_back({text != nullptr ? text : "", value});
    // The new entry's index, which dialog_list_select accepts. Adding does not change the
    // selection.
    return static_cast<int>(c->entries.size()) - 1;
}

int dialog_list_count(const dialog_t *dialog, int id)
{
    dialog_control_state_t *c = control(dialog, id);
    return c != nullptr ? static_cast<int>(c->entries.size()) : 0;
}

const char *dialog_list_text(const dialog_t *dialog, int id, int index)
{
    dialog_control_state_t *c = control(dialog, id);
    if (c == nullptr || index < 0 || index >= static_cast<int>(c->entries.size())) {
        return "";
    }
    return c->entries[static_cast<size_t>(index)].text.c_str();
}

int dialog_list_value(const dialog_t *dialog, int id, int index)
{
    dialog_control_state_t *c = control(dialog, id);
    if (c == nullptr || index < 0 || index >= static_cast<int>(c->entries.size())) {
        // An entry may itself hold the value -1, so the result alone does not prove a bad index.
        return -1;
    }
    return c->entries[static_cast<size_t>(index)].value;
}

void dialog_list_select(dialog_t *dialog, int id, int index)
{
    if (dialog_control_state_t *c = control(dialog, id)) {
        // An index out of range clears the selection instead of keeping the old one.
        c->selection = (index >= 0 && index < static_cast<int>(c->entries.size())) ? index : -1;
    }
}

int dialog_list_selection(const dialog_t *dialog, int id)
{
    dialog_control_state_t *c = control(dialog, id);
    return c != nullptr ? c->selection : -1;
}

int dialog_list_find_value(const dialog_t *dialog, int id, int value)
{
    dialog_control_state_t *c = control(dialog, id);
    // The first match counts. The test for a missing control is in the loop condition, so an
    // unknown id falls through to -1.
    for (size_t i = 0; c != nullptr && i < c->entries.size(); i++) {
        if (c->entries[i].value == value) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int dialog_list_find_text(const dialog_t *dialog, int id, const char *text)
{
    dialog_control_state_t *c = control(dialog, id);
    for (size_t i = 0; c != nullptr && text != nullptr && i < c->entries.size(); i++) {
        // Compares the whole text, case included.
        if (c->entries[i].text == text) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// ---- What the user does -------------------------------------------------------------------

int dialog_press(dialog_t *dialog, int id)
{
    dialog_control_state_t *c = control(dialog, id);
    // Has to come before the usable test: a sheet has no controls, so c is NULL for its own
    // buttons.
    if (dialog != nullptr && dialog->sheet != nullptr && (id == DIALOG_ID_OK || id == DIALOG_ID_CANCEL)) {
        return top_of(dialog)->result == 0 ? finish(dialog, id) : -1; // the sheet's own buttons
    }
    if (!usable(dialog, c)) {
        return -1;
    }
    switch (c->control.kind) {
    case DIALOG_CHECKBOX:
        // The new state is stored before the event goes out, so the handler reads what the user
        // now sees.
        c->checked = !c->checked;
        break;
    case DIALOG_RADIO:
        dialog_set_check(dialog, id, 1);
        break;
    case DIALOG_BUTTON:
        // These two end a plain dialog and send no COMMAND event. On a page, a button with such an
        // id is an ordinary one and its handler gets the click.
        if ((id == DIALOG_ID_OK || id == DIALOG_ID_CANCEL) && dialog->owner == nullptr) {
            return finish(dialog, id);
        }
        break;
    // Labels, edits, lists and sliders cannot be pressed; they have their own functions below.
    default:
        return -1;
    }
    send(dialog, DIALOG_EVENT_COMMAND, id, DIALOG_NOTIFY_CLICKED);
    return 0;
}

int dialog_choose(dialog_t *dialog, int id, int index)
{
    dialog_control_state_t *c = control(dialog, id);
    if (!usable(dialog, c) || (c->control.kind != DIALOG_COMBO && c->control.kind != DIALOG_LIST)
        || index < 0 || index >= static_cast<int>(c->entries.size())) {
        return -1;
    }
    // The event is sent even when the same entry is chosen again.
    c->selection = index;
    send(dialog, DIALOG_EVENT_COMMAND, id, DIALOG_NOTIFY_SELECTED);
    return 0;
}

int dialog_double_click(dialog_t *dialog, int id, int index)
{
    dialog_control_state_t *c = control(dialog, id);
    if (!usable(dialog, c) || c->control.kind != DIALOG_LIST || index < 0
        || index >= static_cast<int>(c->entries.size())) {
        return -1;
    }
    c->selection = index;
    send(dialog, DIALOG_EVENT_COMMAND, id, DIALOG_NOTIFY_SELECTED);
    // The first click's handler may have ended the dialog or moved the selection, for example by
    // refilling the list; the double click would then concern the wrong entry and is not sent.
    if (dialog_ended(dialog) == 0 && c->selection == index) {
        send(dialog, DIALOG_EVENT_COMMAND, id, DIALOG_NOTIFY_DOUBLE_CLICKED);
    }
    return 0;
}

int dialog_type(dialog_t *dialog, int id, const char *text)
{
    dialog_control_state_t *c = control(dialog, id);
    if (!usable(dialog, c) || c->control.kind != DIALOG_EDIT) {
        return -1;
    }
    // The text replaces the whole content of the field; it is not appended.
    c->text = text != nullptr ? text : "";
    send(dialog, DIALOG_EVENT_COMMAND, id, DIALOG_NOTIFY_CHANGED);
    return 0;
}

int dialog_slide(dialog_t *dialog, int id, int value)
{
    dialog_control_state_t *c = control(dialog, id);
    if (!usable(dialog, c) || c->control.kind != DIALOG_SLIDER) {
        return -1;
    }
    // Clamps the value to the slider's bounds, so the handler should read it back rather than
    // expect the one asked for.
    dialog_set_value(dialog, id, value);
    send(dialog, DIALOG_EVENT_COMMAND, id, DIALOG_NOTIFY_CHANGED);
    return 0;
}

int dialog_switch_page(dialog_t *sheet, int index)
{
    if (sheet == nullptr || sheet->sheet == nullptr || sheet->result != 0 || index < 0
        || index >= static_cast<int>(sheet->pages.size())) {
        return -1;
    }
    // The active page gets neither LEAVE nor ENTER when it is chosen again, and the call still
    // succeeds.
    if (index == sheet->active_page) {
        return 0;
    }
    // The old page is left first, so what it stores is there when the new page is initialised or
    // entered.
    if (sheet->active_page >= 0) {
        send(sheet->pages[static_cast<size_t>(sheet->active_page)], DIALOG_EVENT_PAGE_LEAVE);
    }
    show_page(sheet, index);
    return 0;
}

void dialog_capture_keys(dialog_t *dialog, int on)
{
    // Switching on takes the keys from whichever dialog had them. Switching off counts only for
    // the present holder, so a dialog that lost them cannot end another's capture.
    if (on) {
        key_capture = dialog;
    } else if (key_capture == dialog) {
        key_capture = nullptr;
    }
}

dialog_t *dialog_key_capture(void)
{
    return key_capture;
}

int dialog_key(dialog_t *dialog, int keynum)
{
    if (dialog == nullptr || top_of(dialog)->result != 0) {
        return -1;
    }
    // The key number travels in the event's control id, so a handler must look at the notification
    // before it compares ids.
    send(dialog, DIALOG_EVENT_COMMAND, keynum, DIALOG_NOTIFY_KEY);
    return 0;
}
