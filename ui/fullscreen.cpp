// Fullscreen on the host's displays, the suspend count and the fullscreen settings page.
#include "ui/fullscreen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

#include "framework/resources.h"
#include "framework/translate.h"
#include "system/dialog.h"
#include "system/host.h"
#include "ui/ddraw_canvas.h"
#include "ui/lang.h"
#include "ui/statusbar.h"
#include "ui/ui.h"
#include "ui/uimenu.h"

namespace {

// Filled and cleared together with the modes, because a mode names its display by its index in
// this list.
std::vector<fullscreen_device_t> devices;
std::vector<fullscreen_mode_t> modes;
// How many suspensions are outstanding. It rises only while FullscreenEnabled is set, and
// fullscreen returns when it falls back to 0.
int suspend_count;
// Whether the window is fullscreen at this moment. The resource FullscreenEnabled holds the user's
// wish instead, so during a suspension the resource is 1 and this is 0.
int active;

// The preset 0 is what callers see when the resource cannot be read.
int get(const char *name)
{
    int v = 0;
    resources_get_int(name, &v);
    return v;
}

void repaint(host_window_t *window)
{
    int w = 0, h = 0;
    if (host_window_client_size(window, &w, &h) == 0) {
        ddraw_canvas_paint(window, 0, 0, w, h);
    }
}

} // namespace

// Builds both lists afresh from the host. References into the old contents, such as those got
// through fullscreen_modes, do not survive this call.
void fullscreen_enumerate_devices(void)
{
    devices.clear();
    modes.clear();
    const int count = host_display_count();
    for (int d = 0; d < count; d++) {
        fullscreen_device_t dev{};
        dev.primary = d == 0;
        std::snprintf(dev.description, sizeof dev.description, "%s", host_display_name(d));
        devices.push_back(dev);
        const int n = host_display_mode_count(d);
        for (int i = 0; i < n; i++) {
            host_display_mode_t m{};
            // A mode the host cannot describe is left out, so a position in the list is not the
            // host's mode number.
            if (host_display_mode(d, i, &m) == 0) {
                modes.push_back({d, m.width, m.height, m.depth, m.refresh});
            }
        }
    }
}

void fullscreen_free_lists(void)
{
    devices.clear();
    modes.clear();
}

const std::vector<fullscreen_device_t> &fullscreen_devices(void)
{
    return devices;
}

const std::vector<fullscreen_mode_t> &fullscreen_modes(void)
{
    return modes;
}

int fullscreen_is_enabled(void)
{
    return get("FullscreenEnabled");
}

int fullscreen_is_active(void)
{
    return active;
}

int fullscreen_suspend_count(void)
{
    return suspend_count;
}

void fullscreen_get_mode_settings(int *width, int *height, int *bitdepth, int *refreshrate)
{
    *width = get("FullscreenWidth");
    *height = get("FullscreenHeight");
    *bitdepth = get("FullscreenBitdepth");
    *refreshrate = get("FullscreenRefreshRate");
}

// A stored number may point to a display that is no longer there; it falls back to display 0, also
// when the list is empty.
int fullscreen_device_index(void)
{
    const int d = get("FullscreenDevice");
    return d >= 0 && d < static_cast<int>(devices.size()) ? d : 0;
}

// Returns 0 when the window is fullscreen afterwards, including when it already was, and -1
// otherwise. It leaves FullscreenEnabled alone; that is up to the callers.
int fullscreen_enter(host_window_t *window)
{
    if (window == nullptr) {
        return -1;
    }
    if (active) {
        return 0;
    }
    host_display_mode_t mode{};
    fullscreen_get_mode_settings(&mode.width, &mode.height, &mode.depth, &mode.refresh);
    // Without the menu and the status bar the window is the picture alone.
    statusbar_destroy();
    host_window_set_menu(window, nullptr);
    // On refusal the menu and status bar removed above are put back and the window gets its slot
    // size again before the error is shown. The cursor and the active flag have not been touched
    // yet, so they need no undoing.
    if (host_window_fullscreen(window, fullscreen_device_index(), &mode) < 0) {
        uimenu_attach(window);
        statusbar_create(window);
        int w = 0, h = 0;
        if (ui_window_slot_size(window, &w, &h) == 0) {
            ui_resize_window(window, w, h);
        }
        ui_error("The display cannot show the fullscreen mode %dx%d at %d bits; staying in the window.",
                 mode.width, mode.height, mode.depth);
        return -1;
    }
    host_cursor_show(0);
    active = 1;
    repaint(window);
    return 0;
}

// Undoes fullscreen_enter: the window leaves the display mode first, then regains its menu, status
// bar and size, and is repainted last, when the layout is final. Calling it while not fullscreen
// does nothing.
void fullscreen_leave(host_window_t *window)
{
    if (window == nullptr || !active) {
        return;
    }
    host_window_fullscreen(window, 0, nullptr);
    active = 0;
    host_cursor_show(1);
    uimenu_attach(window);
    statusbar_create(window);
    int w = 0, h = 0;
    if (ui_window_slot_size(window, &w, &h) == 0) {
        ui_resize_window(window, w, h);
    }
    repaint(window);
}

void fullscreen_toggle(host_window_t *window)
{
    // The choice follows the resource, not the active flag. During a suspension the window is
    // already back, so fullscreen_leave does nothing and clearing the count cancels the pending
    // return.
    if (fullscreen_is_enabled()) {
        fullscreen_leave(window);
        suspend_count = 0;
        resources_set_int("FullscreenEnabled", 0);
    } else if (fullscreen_enter(window) == 0) {
        resources_set_int("FullscreenEnabled", 1);
    }
}

// Suspensions nest: the first leaves fullscreen and further ones only count. Two calls bring the
// count to 2, the first resume to 1, and the second to 0, where fullscreen is entered again.
void fullscreen_suspend(host_window_t *window)
{
    if (!fullscreen_is_enabled()) {
        return;
    }
    if (suspend_count == 0) {
        fullscreen_leave(window);
    }
    suspend_count++;
}

void fullscreen_resume(host_window_t *window)
{
    if (!fullscreen_is_enabled() || suspend_count == 0) {
        return;
    }
    // If the display refuses the mode on return, the resource is switched off to match the window,
    // and later suspends and resumes then do nothing.
    if (--suspend_count == 0 && fullscreen_enter(window) < 0) {
        resources_set_int("FullscreenEnabled", 0);
    }
}

namespace {

// Both sides must be below the limit: 320x240 counts as small, 640x400 does not because its width
// is not under 640.
bool small_mode(void)
{
    return get("FullscreenWidth") < 640 && get("FullscreenHeight") < 480;
}

} // namespace

// In a small mode the window leaves fullscreen for the dialog; in a larger one it stays, and only
// the hidden mouse cursor is brought back so the dialog can be used.
void fullscreen_suspend_for_dialog(host_window_t *window)
{
    if (small_mode()) {
        fullscreen_suspend(window);
    } else if (active && suspend_count == 0) {
        host_cursor_show(1);
    }
}

void fullscreen_resume_after_dialog(host_window_t *window)
{
    if (small_mode()) {
        fullscreen_resume(window);
    } else if (active && suspend_count == 0) {
        host_cursor_show(0);
    }
}

// ---- The fullscreen page ------------------------------------------------------------------

namespace {

const int IDC_DEVICE = 276;
const int IDC_RESOLUTION = 277;
const int IDC_BITDEPTH = 278;
const int IDC_REFRESHRATE = 279;
const int IDC_VBLANK = 344;
const int IDC_PRIMARY = 345;

// The page's choices while it is open. They are loaded from the resources at the start and written
// back only on OK, so closing the page another way drops them.
struct working_t {
    int device, bitdepth, width, height, refreshrate, vblank, primary;
} work;

// Tells whether a mode matches all given values; a negative argument matches everything, so has(0,
// 16) asks for 16 bits at whatever size and rate.
bool has(int device, int depth = -1, int width = -1, int height = -1, int rate = -1)
{
    for (const fullscreen_mode_t &m : modes) {
        if (m.device == device && (depth < 0 || m.bitdepth == depth) && (width < 0 || m.width == width)
            && (height < 0 || m.height == height) && (rate < 0 || m.refreshrate == rate)) {
            return true;
        }
    }
    return false;
}

const fullscreen_mode_t *first(int device, int depth = -1)
{
    for (const fullscreen_mode_t &m : modes) {
        if (m.device == device && (depth < 0 || m.bitdepth == depth)) {
            return &m;
        }
    }
    return nullptr;
}

// Makes the choices fit a mode that exists, from the device down to the rate, since each step
// relies on those before it. If the device has no 32-bit mode, the depth of its first mode is
// taken, and then the size is tested at that depth.
void correct(void)
{
    if (modes.empty()) {
        work.refreshrate = 0;
        return;
    }
    if (!has(work.device)) {
        work.device = modes.front().device;
    }
    if (!has(work.device, work.bitdepth)) {
        // The device is known to have a mode by now, so first cannot return null; the same holds
        // for the size below once the depth is settled.
        work.bitdepth = first(work.device)->bitdepth;
    }
    if (!has(work.device, work.bitdepth, work.width, work.height)) {
        const fullscreen_mode_t *m = first(work.device, work.bitdepth);
        work.width = m->width;
        work.height = m->height;
    }
    if (!has(work.device, work.bitdepth, work.width, work.height, work.refreshrate)) {
        // Rate 0 is the "Default" row of the list, which is present for every size.
        work.refreshrate = 0;
    }
}

// Rebuilds all the lists after a change, because a choice limits those below it: depths depend on
// the device, sizes also on the depth, rates also on the size.
void fill(dialog_t *d)
{
    correct();
    dialog_list_clear(d, IDC_DEVICE);
    for (size_t i = 0; i < devices.size(); i++) {
        dialog_list_add(d, IDC_DEVICE, devices[i].description, static_cast<int>(i));
    }
    dialog_list_select(d, IDC_DEVICE, dialog_list_find_value(d, IDC_DEVICE, work.device));

    // Sets drop the duplicates, as one size appears once for each refresh rate, and put the rows
    // in ascending order.
    std::set<int> depths, rates;
    std::set<long> sizes;
    for (const fullscreen_mode_t &m : modes) {
        if (m.device != work.device) {
            continue;
        }
        depths.insert(m.bitdepth);
        if (m.bitdepth == work.bitdepth) {
            // A size travels as one number, so it can be a list value: 640x480 is 640 * 65536 +
            // 480 = 41943520. Sorting therefore goes by width, then height, and page_handler
            // splits it again by division and remainder.
            sizes.insert(static_cast<long>(m.width) * 65536 + m.height);
            if (m.width == work.width && m.height == work.height) {
                rates.insert(m.refreshrate);
            }
        }
    }
    char text[32];
    dialog_list_clear(d, IDC_BITDEPTH);
    for (int depth : depths) {
        std::snprintf(text, sizeof text, "%d", depth);
        dialog_list_add(d, IDC_BITDEPTH, text, depth);
    }
    dialog_list_select(d, IDC_BITDEPTH, dialog_list_find_value(d, IDC_BITDEPTH, work.bitdepth));
    dialog_list_clear(d, IDC_RESOLUTION);
    for (long size : sizes) {
        std::snprintf(text, sizeof text, "%dx%d", static_cast<int>(size / 65536), static_cast<int>(size % 65536));
        dialog_list_add(d, IDC_RESOLUTION, text, static_cast<int>(size));
    }
    dialog_list_select(d, IDC_RESOLUTION, dialog_list_find_value(d, IDC_RESOLUTION, work.width * 65536 + work.height));
    dialog_list_clear(d, IDC_REFRESHRATE);
    dialog_list_add(d, IDC_REFRESHRATE, lang_text("Default"), 0);
    for (int rate : rates) {
        // A mode with rate 0 would repeat the "Default" row added above.
        if (rate != 0) {
            std::snprintf(text, sizeof text, "%d", rate);
            dialog_list_add(d, IDC_REFRESHRATE, text, rate);
        }
    }
    dialog_list_select(d, IDC_REFRESHRATE, dialog_list_find_value(d, IDC_REFRESHRATE, work.refreshrate));
    dialog_set_check(d, IDC_VBLANK, work.vblank != 0);
    dialog_set_check(d, IDC_PRIMARY, work.primary != 0);
}

// Only writes the resources; fullscreen_enter reads the mode from them the next time it switches.
void store(void)
{
    resources_set_int("FullscreenDevice", work.device);
    resources_set_int("FullscreenBitdepth", work.bitdepth);
    resources_set_int("FullscreenWidth", work.width);
    resources_set_int("FullscreenHeight", work.height);
    resources_set_int("FullscreenRefreshRate", work.refreshrate);
    resources_set_int("VBLANKSync", work.vblank);
    resources_set_int("DXPrimarySurfaceRendering", work.primary);
}

int page_handler(dialog_t *d, const dialog_event_t *e)
{
    switch (e->kind) {
    case DIALOG_EVENT_INIT:
        work.device = get("FullscreenDevice");
        work.bitdepth = get("FullscreenBitdepth");
        work.width = get("FullscreenWidth");
        work.height = get("FullscreenHeight");
        work.refreshrate = get("FullscreenRefreshRate");
        work.vblank = get("VBLANKSync");
        work.primary = get("DXPrimarySurfaceRendering");
        fill(d);
        break;
    case DIALOG_EVENT_COMMAND: {
        // The value belongs to the selected row of a list; the check boxes below ignore it and
        // flip their setting instead.
        const int sel = dialog_list_selection(d, e->control);
        const int value = dialog_list_value(d, e->control, sel);
        switch (e->control) {
        case IDC_DEVICE:
            work.device = value;
            fill(d);
            break;
        case IDC_BITDEPTH:
            work.bitdepth = value;
            fill(d);
            break;
        case IDC_RESOLUTION:
            work.width = value / 65536;
            work.height = value % 65536;
            fill(d);
            break;
        case IDC_REFRESHRATE:
            work.refreshrate = value;
            fill(d);
            break;
        case IDC_VBLANK:
            work.vblank = !work.vblank;
            break;
        case IDC_PRIMARY:
            work.primary = !work.primary;
            break;
        default:
            break;
        }
        break;
    }
    case DIALOG_EVENT_OK:
        store();
        break;
    default:
        break;
    }
    return 0;
}

// The control numbers tie these rows to fill and page_handler; the labels share number 0 because
// they are not addressed.
const dialog_control_t page_controls[] = {
    {0, DIALOG_LABEL, 0, "Driver:", 10, 10, 80, 14, 0, 0},
    {IDC_DEVICE, DIALOG_COMBO, 0, nullptr, 100, 8, 200, 14, 0, 0},
    {0, DIALOG_LABEL, 0, "Bitdepth:", 10, 30, 80, 14, 0, 0},
    {IDC_BITDEPTH, DIALOG_COMBO, 0, nullptr, 100, 28, 200, 14, 0, 0},
    {0, DIALOG_LABEL, 0, "Resolution:", 10, 50, 80, 14, 0, 0},
    {IDC_RESOLUTION, DIALOG_COMBO, 0, nullptr, 100, 48, 200, 14, 0, 0},
    {0, DIALOG_LABEL, 0, "Refreshrate:", 10, 70, 80, 14, 0, 0},
    {IDC_REFRESHRATE, DIALOG_COMBO, 0, nullptr, 100, 68, 200, 14, 0, 0},
    {IDC_VBLANK, DIALOG_CHECKBOX, 0, "VBLANK synchronization", 10, 95, 290, 14, 0, 0},
    {IDC_PRIMARY, DIALOG_CHECKBOX, 0, "Render to DX Primary surface", 10, 115, 290, 14, 0, 0},
};

} // namespace

// The number of controls is computed from the array, so a control added there is counted without a
// change here.
const dialog_template_t fullscreen_page = {
    244, 637, "Fullscreen", 310, 140, page_controls, static_cast<int>(sizeof page_controls / sizeof page_controls[0]),
    page_handler,
};
