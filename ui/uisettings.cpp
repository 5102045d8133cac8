// Helpers shared by the settings dialogs: reading settings that may not be registered,
// dialog words of the current language, bounded control texts and running a dialog with the
// fullscreen suspended around it.
#include "ui/uisettings.h"

#include "framework/resources.h"
#include "ui/fullscreen.h"
#include "ui/lang.h"

// Gives the settings dialogs forgiving access to settings, words and control texts, and runs them
// with fullscreen suspended. A missing setting reads as 0 or an empty string, so a caller that
// must tell it from a real value asks for its existence first, which holds when the type query is
// not negative.
int uisettings_exists(const char *name)
{
    return resources_query_type(name) >= 0;
}

int uisettings_int(const char *name)
{
    int value = 0;
    return resources_get_int(name, &value) == 0 ? value : 0;
}

std::string uisettings_text(const char *name)
{
    const char *value = nullptr;
    return resources_get_string(name, &value) == 0 && value != nullptr ? std::string(value) : std::string();
}

// Both a missing and an empty translation give the fallback, which must not be null.
std::string uisettings_block_text(int id, const char *fallback)
{
    const char *t = lang_block_string(id);
    return t != nullptr && *t != '\0' ? std::string(t) : std::string(fallback);
}

std::string uisettings_control_text(const dialog_t *dialog, int control, size_t max)
{
    std::string text = dialog_get_text(dialog, control);
    if (text.size() > max) {
        size_t n = max;
        // Steps back while the first byte to be dropped is a UTF-8 continuation byte. With max 4
        // and "abcé", five bytes long, n goes from 4 to 3 and the result is "abc".
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xc0) == 0x80) {
            n--;
        }
        text.resize(n);
    }
    return text;
}

void uisettings_enable_all(dialog_t *dialog, int enabled)
{
    const dialog_template_t *t = dialog_template(dialog);
    for (int i = 0; t != nullptr && i < t->control_count; i++) {
        const int id = t->controls[i].id;
        // Id 0 is shared by labels and group titles, so it cannot address a single control.
        if (id != 0 && id != DIALOG_ID_OK && id != DIALOG_ID_CANCEL) {
            dialog_enable(dialog, id, enabled);
        }
    }
}

int uisettings_select_value(dialog_t *dialog, int control, int value)
{
    const int index = dialog_list_find_value(dialog, control, value);
    dialog_list_select(dialog, control, index);
    return index;
}

// Blocks until the dialog closes; the resume must follow on every path, so do not return in
// between.
int uisettings_run(host_window_t *owner, const dialog_template_t *templ, void *user)
{
    fullscreen_suspend_for_dialog(owner);
    const int result = dialog_run(templ, user);
    fullscreen_resume_after_dialog(owner);
    return result;
}

// The same bracket for a sheet; dialogs opened from its pages need no suspension of their own.
int uisettings_run_sheet(host_window_t *owner, const dialog_sheet_t *sheet, int first_page, void *user)
{
    fullscreen_suspend_for_dialog(owner);
    const int result = dialog_run_sheet_at(sheet, first_page, user);
    fullscreen_resume_after_dialog(owner);
    return result;
}
