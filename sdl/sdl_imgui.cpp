// Dear ImGui drawing of menus, status bars and dialogs for the SDL host.
#include "sdl/sdl_imgui.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_impl_sdl.h>
#include <imgui_impl_sdlrenderer.h>

#include <algorithm>
#include <cfloat>
#include <cstdarg>
#include <cstdio>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "system/dialog.h"
#include "system/host.h"
#include "sdl/sdl_host.h"

struct sdl_imgui_t {
    ImGuiContext *context;
    SDL_Window *window;
    SDL_Renderer *renderer;
    host_window_t *owner;
    ImFont *mono = nullptr;         // the text windows' font
    bool menu_open = false;         // a menu of the bar was open in the last frame
    bool popup = false;             // a combo or menu popup was open in the last frame
    int menu_height = 19;
    ImFont *fixed_font = nullptr;   // lists of DIALOG_LIST_FIXED_PITCH
    ImVec2 dialog_room;             // what the dialogs and menus of the last frame need
    ImVec2 shown_extent;            // where they end (bottom right)
    ImVec2 display;                 // the window's size in the last frame
    std::string report;             // the places of what the last frame drew (sdl_imgui_report)
    bool enter = false, escape = false; // pressed since the last frame (taken from the window's events:
                                        // a press and its release within one frame are one press)
    ImVec2 mouse;                   // the pointer as the window's events last placed it
    bool mouse_inside = false;      // the pointer is in the window (or a button pressed in it is held)
    bool grows = true;              // the window grows for menus and dialogs (not maximised)
    int buttons_held = 0;
};

namespace {

std::deque<std::function<void(void)>> actions;
ImFont *fixed_font;                 // the drawing window's fixed-pitch font
host_text_metrics_t text_metrics = {7, 13, 19, 0, 14};
ImVec2 dialog_room;                 // the drawing window's dialogs' and menus' room, as they are drawn
bool display_changed;               // the drawing window has a new size: dialogs centred anew
std::string report;                 // the drawing window's places, as they are drawn
ImVec2 shown_extent;                // the drawing window's dialogs' and menus' bottom right
int menu_bar_height;                // the drawing window's menu bar

bool reporting = true;
bool window_grows;                   // the drawing window grows for what does not fit               // a dialog that is still being measured or placed is not reported

// One line of the places report: what, then its rectangle in window pixels, then the rest.
void report_line(const char *what, ImVec2 min, ImVec2 max, const char *format, ...)
{
    if (!reporting) {
        return;
    }
    char head[160];
    std::snprintf(head, sizeof head, "%s %d %d %d %d", what, static_cast<int>(min.x), static_cast<int>(min.y),
                  static_cast<int>(max.x - min.x), static_cast<int>(max.y - min.y));
    report += head;
    char rest[512];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(rest, sizeof rest, format, ap);
    va_end(ap);
    if (rest[0] != '\0') {
        report += ' ';
        report += rest;
    }
    report += '\n';
}

void report_item(const char *what, const char *format, ...)
{
    char rest[512];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(rest, sizeof rest, format, ap);
    va_end(ap);
    report_line(what, ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), "%s", rest);
}

// What the window drawn now needs to show whole, from the top-left corner.
void need_room(float width, float height)
{
    dialog_room = ImVec2(std::max(dialog_room.x, width), std::max(dialog_room.y, height));
}

// Where a dialog or menu ends, as it is drawn now.
void shown_to(ImVec2 max)
{
    shown_extent = ImVec2(std::max(shown_extent.x, max.x), std::max(shown_extent.y, max.y));
}

// The size of the current ImGui window with all its content (where it is cut off or
// scrolls, the size it would take).
ImVec2 whole_size(void)
{
    const ImGuiWindow *w = ImGui::GetCurrentWindow();
    const ImGuiStyle &style = ImGui::GetStyle();
    const ImVec2 content(w->DC.CursorMaxPos.x - w->DC.CursorStartPos.x, w->DC.CursorMaxPos.y - w->DC.CursorStartPos.y);
    return ImVec2(std::max(w->Size.x, content.x + 2 * style.WindowPadding.x),
                  std::max(w->Size.y, content.y + 2 * style.WindowPadding.y + w->TitleBarHeight() + w->MenuBarHeight()));
}

// A dialog may end (and be freed) before an action a frame queued for it runs.
bool alive(const dialog_t *d)
{
    for (int i = 0; i < dialog_open_count(); i++) {
        dialog_t *open = dialog_at(i);
        if (open == d) {
            return true;
        }
        for (int p = 0; p < dialog_page_count(open); p++) {
            if (dialog_page(open, p) == d) {
                return true;
            }
        }
    }
    return false;
}

void queue_for(dialog_t *d, std::function<void(dialog_t *)> action)
{
    actions.push_back([d, action] {
        if (alive(d)) {
            action(d);
        }
    });
}
std::map<std::pair<const dialog_t *, int>, std::string> edit_buffers;

// A menu label for ImGui: no '&', no key hint (that is the shortcut column).
std::string label_of(const char *text, std::string *hint)
{
    std::string label;
    const char *p = text;
    for (; *p != '\0' && *p != '\t'; p++) {
        if (*p == '&' && p[1] == '&') {
            label += '&';
            p++;
        } else if (*p != '&') {
            label += *p;
        }
    }
    if (hint != nullptr) {
        *hint = *p == '\t' ? p + 1 : "";
    }
    return label;
}

ImU32 colour(uint32_t rgb)
{
    return IM_COL32((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff, 255);
}

// A menu's items. The room an open submenu needs is counted from its parent's right edge,
// so that the window grows until it opens beside its parent.
void draw_menu(const host_menu_t *menu, int depth, host_window_t *owner)
{
    for (int i = 0; i < menu->count; i++) {
        const host_menu_item_t &item = menu->items[i];
        ImGui::PushID(i);
        if (item.text == nullptr) {
            ImGui::Separator();
        } else if (item.submenu != nullptr) {
            std::string label = label_of(item.text, nullptr);
            const bool enabled = item.enabled != 0 || depth == 0;
            const float right = ImGui::GetWindowPos().x + ImGui::GetWindowSize().x;
            const bool open = ImGui::BeginMenu(label.c_str(), enabled);
            if (!open) {
                report_item("menuitem", "%d %d %d 1 %s", depth, i, enabled ? 1 : 0, label.c_str());
            }
            if (open) {
                // Beside its parent, where the window has room for it or grows to have it
                // (ImGui would put it over its parent for the frame before).
                if (window_grows && ImGui::GetWindowPos().x < right - 4) {
                    ImGui::SetWindowPos(ImVec2(right - 4, ImGui::GetWindowPos().y));
                }
                const ImVec2 pos = ImGui::GetWindowPos();
                // A menu's first frame measures it unseen, somewhere: not reported.
                const bool was_reporting = reporting;
                reporting = reporting && !ImGui::GetCurrentWindow()->Hidden;
                draw_menu(item.submenu, depth + 1, owner);
                const ImVec2 size = whole_size();
                report_line("menu", pos, ImVec2(pos.x + size.x, pos.y + size.y), "%d %s", depth + 1, label.c_str());
                shown_to(ImVec2(pos.x + size.x, pos.y + size.y));
                need_room(right + size.x, static_cast<float>(menu_bar_height) + size.y);
                reporting = was_reporting;
                ImGui::EndMenu();
                // The item that opened it, in its parent.
                report_item("menuitem", "%d %d %d 1 %s", depth, i, enabled ? 1 : 0, label.c_str());
            }
        } else {
            std::string hint;
            std::string label = label_of(item.text, &hint);
            const int id = item.id;
            if (ImGui::MenuItem(label.c_str(), hint.empty() ? nullptr : hint.c_str(), item.checked != 0,
                                item.enabled != 0)) {
                sdl_imgui_queue([id, owner] {
                    host_event_t e{};
                    e.kind = HOST_EVENT_COMMAND;
                    e.window = owner;
                    e.code = id;
                    host_deliver_event(&e);
                });
            }
            report_item("menuitem", "%d %d %d 0 %s", depth, i, item.enabled != 0 ? 1 : 0, label.c_str());
        }
        ImGui::PopID();
    }
}

void menu_bar(sdl_imgui_t *ui, const host_menu_t *menu)
{
    if (!ImGui::BeginMainMenuBar()) {
        return;
    }
    // While a dialog is open its window's menus wait (the dialog is modal).
    const bool modal = sdl_dialogs_in(ui->owner) > 0;
    if (modal) {
        ImGui::BeginDisabled();
    }
    bool any_open = false;
    for (int i = 0; i < menu->count; i++) {
        const host_menu_item_t &item = menu->items[i];
        if (item.text == nullptr || item.submenu == nullptr) {
            continue;
        }
        ImGui::PushID(i);
        std::string label = label_of(item.text, nullptr);
        const bool open = ImGui::BeginMenu(label.c_str());
        if (!open) {
            report_item("menutitle", "%d %s", i, label.c_str());
        }
        if (open) {
            if (!ui->menu_open && !any_open) {
                // The menu opens: the user interface sets its marks before they are drawn.
                host_event_t e{};
                e.kind = HOST_EVENT_MENU_OPEN;
                e.window = ui->owner;
                host_deliver_event(&e);
            }
            any_open = true;
            const ImVec2 pos = ImGui::GetWindowPos();
            reporting = !ImGui::GetCurrentWindow()->Hidden;
            draw_menu(item.submenu, 1, ui->owner);
            const ImVec2 size = whole_size();
            report_line("menu", pos, ImVec2(pos.x + size.x, pos.y + size.y), "1 %s", label.c_str());
            shown_to(ImVec2(pos.x + size.x, pos.y + size.y));
            need_room(pos.x + size.x, static_cast<float>(menu_bar_height) + size.y);
            reporting = true;
            ImGui::EndMenu();
            report_item("menutitle", "%d %s", i, label.c_str());
        }
        ImGui::PopID();
    }
    if (modal) {
        ImGui::EndDisabled();
    }
    ui->menu_open = any_open;
    ImGui::EndMainMenuBar();
}

// The size a status-bar text is drawn at: the font's own, or smaller where the text would
// not fit its rectangle (the parts have the sizes of a smaller system font): every line, as
// wrapped, within the width and the height.
float status_text_size(const char *text, float width, float height, bool wrap)
{
    ImFont *font = ImGui::GetFont();
    const float smallest = 8.0f;
    float size = ImGui::GetFontSize();
    for (; size > smallest; size -= 0.5f) {
        const ImVec2 need = font->CalcTextSizeA(size, FLT_MAX, wrap ? width : 0.0f, text);
        if (need.x <= width + 0.5f && need.y <= height + 0.5f) {
            break;
        }
    }
    return size;
}

void status_bar(const host_statusbar_t *bar, int top, int width)
{
    ImGui::SetNextWindowPos(ImVec2(0.0f, static_cast<float>(top)));
    ImGui::SetNextWindowSize(ImVec2(static_cast<float>(width), static_cast<float>(bar->height)));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, colour(bar->background));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove
                                   | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus
                                   | ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav;
    if (ImGui::Begin("##statusbar", nullptr, flags)) {
        ImDrawList *dl = ImGui::GetWindowDrawList();
        const float y0 = static_cast<float>(top);
        int left = 0;
        for (int p = 0; p < bar->part_count; p++) {
            const host_statusbar_part_t &part = bar->parts[p];
            const int right = part.right < 0 ? width : part.right;
            const float x0 = static_cast<float>(left);
            // A sunken frame around each part.
            dl->AddRect(ImVec2(x0, y0), ImVec2(static_cast<float>(right), y0 + static_cast<float>(bar->height)),
                        IM_COL32(160, 160, 160, 255));
            dl->PushClipRect(ImVec2(x0, y0), ImVec2(static_cast<float>(right), y0 + static_cast<float>(bar->height)), true);
            for (int k = 0; k < part.draw_count; k++) {
                const host_draw_t &d = part.draws[k];
                const ImVec2 a(x0 + static_cast<float>(d.x0), y0 + static_cast<float>(d.y0));
                const ImVec2 b(x0 + static_cast<float>(d.x1), y0 + static_cast<float>(d.y1));
                const ImVec2 c(x0 + static_cast<float>(d.x2), y0 + static_cast<float>(d.y2));
                switch (d.kind) {
                case HOST_DRAW_FILL:
                    dl->AddRectFilled(a, b, colour(d.rgb));
                    break;
                case HOST_DRAW_TRIANGLE:
                    dl->AddTriangleFilled(a, b, c, colour(d.rgb));
                    break;
                case HOST_DRAW_LINES: {
                    const ImVec2 pts[3] = {a, b, c};
                    dl->AddPolyline(pts, 3, colour(d.rgb), 0, 1.0f);
                    break;
                }
                case HOST_DRAW_ELLIPSE:
                    dl->AddCircleFilled(ImVec2((a.x + b.x) / 2, (a.y + b.y) / 2), (b.x - a.x) / 2, colour(d.rgb));
                    break;
                case HOST_DRAW_TEXT:
                    if (d.text != nullptr) {
                        const float wrap = d.wrap ? b.x - a.x : 0.0f;
                        dl->AddText(ImGui::GetFont(), status_text_size(d.text, b.x - a.x, b.y - a.y, d.wrap != 0), a,
                                    colour(bar->text_colour), d.text, nullptr, wrap);
                    }
                    break;
                }
            }
            dl->PopClipRect();
            if (p == bar->volume_part) {
                // The slider's top is full volume: its value is 100 - position.
                ImGui::SetCursorScreenPos(ImVec2(x0 + 3, y0 + 3));
                int value = 100 - bar->volume_position;
                ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, 0));
                if (ImGui::VSliderInt("##volume", ImVec2(static_cast<float>(right - left - 6),
                                                         static_cast<float>(bar->height - 6)),
                                      &value, 0, 100, "")) {
                    const int position = 100 - value;
                    sdl_imgui_queue([position] {
                        host_event_t e{};
                        e.kind = HOST_EVENT_VOLUME;
                        e.value = position;
                        host_deliver_event(&e);
                    });
                }
                ImGui::PopStyleVar();
            }
            left = right;
        }
    }
    ImGui::End();
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(3);
}

// A path as it fits the width: whole, or its end after "..." (no '&' is taken for a mnemonic).
std::string path_fitted(const char *path, float width)
{
    std::string shown = path;
    if (ImGui::CalcTextSize(shown.c_str()).x <= width) {
        return shown;
    }
    while (!shown.empty() && ImGui::CalcTextSize(("..." + shown).c_str()).x > width) {
        shown.erase(0, 1);
        while (!shown.empty() && (static_cast<unsigned char>(shown[0]) & 0xc0) == 0x80) {
            shown.erase(0, 1);  // the rest of a character
        }
    }
    return "..." + shown;
}

// Whether the dialog in front may act on a key this frame (its own keys go to a key capture).
bool front_keys;
bool escape_taken;                  // Esc closed a drop-down list this frame, not the dialog

bool enter_pressed, escape_pressed;  // since the drawing window's last frame

// One control of a dialog at its place in the template (offset by the origin).
void draw_control(dialog_t *d, const dialog_control_t &c, ImVec2 origin)
{
    const int id = c.id;
    if (id == DIALOG_ID_OK || id == DIALOG_ID_CANCEL || (c.kind == DIALOG_BUTTON && c.group == DIALOG_BUTTON_ROW)) {
        return; // drawn in the bottom row by draw_buttons
    }
    ImGui::PushID(id != 0 ? id : static_cast<int>(reinterpret_cast<intptr_t>(&c)));
    ImGui::SetCursorPos(ImVec2(origin.x + static_cast<float>(c.x), origin.y + static_cast<float>(c.y)));
    const bool enabled = id == 0 || dialog_is_enabled(d, id);
    if (!enabled) {
        ImGui::PushStyleVar(ImGuiStyleVar_Alpha, 0.5f);
    }
    const char *text = id != 0 ? dialog_get_text(d, id) : (c.text != nullptr ? c.text : "");
    std::string label = label_of(text, nullptr);
    const float width = static_cast<float>(c.width > 0 ? c.width : 80);
    const int did = dialog_id(d);
    switch (c.kind) {
    case DIALOG_LABEL:
        if (c.group == DIALOG_LABEL_PATH) {
            ImGui::TextUnformatted(path_fitted(text, width).c_str());
        } else {
            ImGui::TextUnformatted(label.c_str());
        }
        break;
    case DIALOG_GROUP:
        ImGui::TextUnformatted(label.c_str());
        break;
    case DIALOG_BUTTON:
        if (ImGui::Button(label.c_str(), ImVec2(width, 0)) && enabled) {
            queue_for(d, [id](dialog_t *x) { dialog_press(x, id); });
        }
        break;
    case DIALOG_CHECKBOX: {
        bool v = dialog_get_check(d, id) != 0;
        if (ImGui::Checkbox(label.c_str(), &v) && enabled) {
            queue_for(d, [id](dialog_t *x) { dialog_press(x, id); });
        }
        break;
    }
    case DIALOG_RADIO:
        if (ImGui::RadioButton(label.c_str(), dialog_get_check(d, id) != 0) && enabled) {
            queue_for(d, [id](dialog_t *x) { dialog_press(x, id); });
        }
        break;
    case DIALOG_EDIT: {
        std::string &buffer = edit_buffers[{d, id}];
        buffer = dialog_get_text(d, id);
        char text_buffer[1024];
        std::snprintf(text_buffer, sizeof text_buffer, "%s", buffer.c_str());
        ImGui::SetNextItemWidth(width);
        if (ImGui::InputText("##edit", text_buffer, sizeof text_buffer) && enabled) {
            std::string typed = text_buffer;
            queue_for(d, [id, typed](dialog_t *x) { dialog_type(x, id, typed.c_str()); });
        }
        break;
    }
    case DIALOG_COMBO: {
        const int sel = dialog_list_selection(d, id);
        ImGui::SetNextItemWidth(width);
        if (ImGui::BeginCombo("##combo", sel >= 0 ? dialog_list_text(d, id, sel) : "")) {
            const bool was_reporting = reporting;
            reporting = reporting && !ImGui::GetCurrentWindow()->Hidden;
            report_line("popup", ImGui::GetWindowPos(),
                        ImVec2(ImGui::GetWindowPos().x + ImGui::GetWindowSize().x,
                               ImGui::GetWindowPos().y + ImGui::GetWindowSize().y),
                        "%d %d", did, id);
            const int n = dialog_list_count(d, id);
            for (int i = 0; i < n; i++) {
                ImGui::PushID(i);
                if (ImGui::Selectable(dialog_list_text(d, id, i), i == sel) && enabled) {
                    queue_for(d, [id, i](dialog_t *x) { dialog_choose(x, id, i); });
                }
                if (i == sel && ImGui::IsWindowAppearing()) {
                    ImGui::SetScrollHereY();
                }
                if (ImGui::IsItemVisible()) {
                    report_item("entry", "%d %d %d %s", did, id, i, dialog_list_text(d, id, i));
                }
                ImGui::PopID();
            }
            if (front_keys && escape_pressed) {
                ImGui::CloseCurrentPopup();
                escape_taken = true;
            }
            reporting = was_reporting;
            ImGui::EndCombo();
        }
        break;
    }
    case DIALOG_LIST: {
        // A list box of the template's size: a click chooses an entry, a double click
        // chooses it and tells so.
        const int sel = dialog_list_selection(d, id);
        const bool fixed = c.group == DIALOG_LIST_FIXED_PITCH && fixed_font != nullptr;
        if (fixed) {
            ImGui::PushFont(fixed_font);
        }
        if (ImGui::BeginListBox("##list", ImVec2(width, static_cast<float>(c.height > 0 ? c.height : 100)))) {
            const int n = dialog_list_count(d, id);
            for (int i = 0; i < n; i++) {
                ImGui::PushID(i);
                if (ImGui::Selectable(dialog_list_text(d, id, i), i == sel, ImGuiSelectableFlags_AllowDoubleClick)
                    && enabled) {
                    if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
                        queue_for(d, [id, i](dialog_t *x) { dialog_double_click(x, id, i); });
                    } else if (i != sel) {
                        queue_for(d, [id, i](dialog_t *x) { dialog_choose(x, id, i); });
                    }
                }
                if (i == sel && ImGui::IsWindowAppearing()) {
                    ImGui::SetScrollHereY();
                }
                if (ImGui::IsItemVisible()) {
                    report_item("entry", "%d %d %d %s", did, id, i, dialog_list_text(d, id, i));
                }
                ImGui::PopID();
            }
            ImGui::EndListBox();
        }
        if (fixed) {
            ImGui::PopFont();
        }
        break;
    }
    case DIALOG_SLIDER: {
        int v = dialog_get_value(d, id);
        ImGui::SetNextItemWidth(width);
        if (ImGui::SliderInt("##slider", &v, c.group, c.range) && enabled) {
            queue_for(d, [id, v](dialog_t *x) { dialog_slide(x, id, v); });
        }
        break;
    }
    }
    if (id != 0) {
        report_item("control", "%d %d %d %d %s", did, id, static_cast<int>(c.kind), enabled ? 1 : 0, label.c_str());
    }
    if (!enabled) {
        ImGui::PopStyleVar();
    }
    ImGui::PopID();
}

void draw_controls(dialog_t *d, ImVec2 origin, int *bottom)
{
    const dialog_template_t *t = dialog_template(d);
    for (int i = 0; i < t->control_count; i++) {
        draw_control(d, t->controls[i], origin);
        if (!(t->controls[i].kind == DIALOG_BUTTON && t->controls[i].group == DIALOG_BUTTON_ROW)) {
            *bottom = std::max(*bottom, t->controls[i].y + t->controls[i].height);
        }
    }
}

// The bottom row at the right: the template's buttons of the row (a box's Yes and No), else
// the OK and Cancel the layer added (or the sheet's, or the template's own with their texts).
void draw_buttons(dialog_t *d, const dialog_template_t *own, ImVec2 origin, int bottom, int width)
{
    std::vector<int> ids;
    for (int i = 0; own != nullptr && i < own->control_count; i++) {
        const dialog_control_t &c = own->controls[i];
        if (c.kind == DIALOG_BUTTON && c.group == DIALOG_BUTTON_ROW) {
            ids.push_back(c.id);
        }
    }
    if (ids.empty()) {
        ids = {DIALOG_ID_OK, DIALOG_ID_CANCEL};
    }
    const float y = origin.y + static_cast<float>(bottom + 12);
    const int count = static_cast<int>(ids.size());
    for (int k = 0; k < count; k++) {
        const int id = ids[static_cast<size_t>(k)];
        ImGui::SetCursorPos(ImVec2(origin.x + static_cast<float>(width - 85 * (count - k)) + 5.0f, y));
        const char *text = dialog_get_text(d, id);
        std::string label = label_of(text, nullptr);
        ImGui::PushID(id);
        if (ImGui::Button(label.c_str(), ImVec2(80, 0))) {
            queue_for(d, [id](dialog_t *x) { dialog_press(x, id); });
        }
        report_item("control", "%d %d %d 1 %s", dialog_id(d), id, static_cast<int>(DIALOG_BUTTON), label.c_str());
        ImGui::PopID();
    }
}

// What the renderer keeps of each open dialog between frames.
struct shown_t {
    int tab = -1;                   // the page the tab bar showed last
    ImVec2 size;                    // the size it was drawn at
    bool placed = false;            // centred once
    bool seen = false;              // drawn once (unseen, to measure it)
    bool front = false;             // it was the dialog in front
    ImVec2 pos;                     // where it was centred
    bool centred = false;           // set there this frame
};
std::map<const dialog_t *, shown_t> shown;

void draw_dialog(dialog_t *d, int index, bool front, ImVec2 area_min, ImVec2 area_max)
{
    const bool sheet = dialog_is_sheet(d) != 0;
    const dialog_template_t *t = sheet ? dialog_template(dialog_page(d, dialog_active_page(d))) : dialog_template(d);
    if (t == nullptr) {
        return;
    }
    shown_t &state = shown[d];
    // Centred in the window each time it opens, and again while its size settles or the
    // window's changes; never beyond the window's edges (larger than the window, it scrolls).
    const ImVec2 area(area_max.x - area_min.x, area_max.y - area_min.y);
    const ImVec2 size(std::min(state.size.x, area.x), std::min(state.size.y, area.y));
    state.centred = !state.placed || display_changed;
    if (state.centred) {
        const ImVec2 centre(area_min.x + std::max(0.0f, (area.x - size.x) / 2),
                            area_min.y + std::max(0.0f, (area.y - size.y) / 2));
        ImGui::SetNextWindowPos(centre, ImGuiCond_Always);
    }
    // Focused when it comes to the front (focusing it again each frame would close its lists).
    if (front && !state.front) {
        ImGui::SetNextWindowFocus();
    }
    state.front = front;
    // Its first frame measures it unseen: it then appears centred at its size.
    const bool measuring = !state.seen;
    state.seen = true;
    if (measuring) {
        ImGui::PushStyleVar(ImGuiStyleVar_Alpha, 0.0f);
    }
    ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), area);
    // Reported once it stays where it is: a test clicks where it will still be.
    reporting = !measuring && !state.centred;
    std::string title = std::string(dialog_title(d)) + "###dialog" + std::to_string(index);
    ImGuiWindowFlags flags = ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings
                             | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_HorizontalScrollbar;
    if (!front || measuring) {
        // A dialog that opened another waits for it, as a modal dialog's owner does.
        flags |= ImGuiWindowFlags_NoInputs;
    }
    bool open = true;
    if (ImGui::Begin(title.c_str(), &open, flags)) {
        ImGuiWindow *w = ImGui::GetCurrentWindow();
        // The dialog in front keeps the keys, unless a list of its own is open (a click
        // elsewhere in the window took them: they come back).
        if (front && !ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows)
            && !ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel)) {
            ImGui::SetWindowFocus();
        }
        front_keys = front && !measuring && dialog_key_capture() != d;
        ImVec2 origin = ImGui::GetCursorPos();
        int bottom = 0;
        int tabs_width = 0;
        if (sheet) {
            if (ImGui::BeginTabBar("##pages")) {
                // The tab bar shows the page the sheet shows; a click on a tab chooses its page
                // (the tab bar follows at once, the page with the next frame).
                const int active = dialog_active_page(d);
                const bool follow = state.tab != active;
                const float left = ImGui::GetWindowPos().x + origin.x;
                state.tab = active;
                for (int p = 0; p < dialog_page_count(d); p++) {
                    dialog_t *page = dialog_page(d, p);
                    const ImGuiTabItemFlags tab_flags = follow && p == active ? ImGuiTabItemFlags_SetSelected : 0;
                    const std::string tab = std::string(dialog_title(page)) + "###page" + std::to_string(p);
                    const bool selected = ImGui::BeginTabItem(tab.c_str(), nullptr, tab_flags);
                    if (selected) {
                        ImGui::EndTabItem();
                    }
                    if (ImGui::IsItemClicked(ImGuiMouseButton_Left) && p != active) {
                        queue_for(d, [p](dialog_t *x) { dialog_switch_page(x, p); });
                    }
                    report_item("tab", "%d %d %d %s", dialog_id(d), p, p == active ? 1 : 0, dialog_title(page));
                    tabs_width = std::max(tabs_width, static_cast<int>(ImGui::GetItemRectMax().x - left + 0.5f));
                }
                ImGui::EndTabBar();
            }
            origin = ImGui::GetCursorPos();
            dialog_t *page = dialog_page(d, dialog_active_page(d));
            draw_controls(page, origin, &bottom);
            // A sheet keeps one size for all its pages: its buttons stay where they are.
            int width = std::max(200, tabs_width);
            for (int p = 0; p < dialog_page_count(d); p++) {
                const dialog_template_t *pt = dialog_template(dialog_page(d, p));
                width = std::max(width, pt->width);
                for (int i = 0; i < pt->control_count; i++) {
                    width = std::max(width, pt->controls[i].x + pt->controls[i].width);
                    bottom = std::max(bottom, pt->controls[i].y + pt->controls[i].height);
                }
            }
            draw_buttons(d, nullptr, origin, bottom, width);
        } else {
            draw_controls(d, origin, &bottom);
            draw_buttons(d, t, origin, bottom, std::max(t->width, 200));
        }
        ImGui::Dummy(ImVec2(1, 4));
        // Enter presses OK and Esc presses Cancel, as in any dialog.
        if (front_keys && !escape_taken && escape_pressed) {
            queue_for(d, [](dialog_t *x) { dialog_press(x, DIALOG_ID_CANCEL); });
        } else if (front_keys && enter_pressed
                   && !ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel)) {
            queue_for(d, [](dialog_t *x) { dialog_press(x, DIALOG_ID_OK); });
        }
        // The whole dialog, also where it scrolls: its content and the frame around it.
        // (with a margin around it, below the menu bar)
        const ImVec2 whole = whole_size();
        need_room(whole.x + 16, area_min.y + whole.y + 16);
        if (whole.x != state.size.x || whole.y != state.size.y) {
            state.size = whole;
            state.placed = false;   // centred again with its new size
        } else {
            state.placed = true;
        }
        // Where it was centred it must lie on the display (the window moves for it); where
        // the user dragged it is the user's business.
        if (state.centred) {
            state.pos = w->Pos;
        }
        if (w->Pos.x == state.pos.x && w->Pos.y == state.pos.y) {
            shown_to(ImVec2(w->Pos.x + w->Size.x, w->Pos.y + w->Size.y));
        }
        dialog_set_shown_rect(d, static_cast<int>(w->Pos.x), static_cast<int>(w->Pos.y), static_cast<int>(w->Size.x),
                              static_cast<int>(w->Size.y));
        report_line("dialog", w->Pos, ImVec2(w->Pos.x + w->Size.x, w->Pos.y + w->Size.y), "%d %d %d %s",
                    dialog_id(d), front ? 1 : 0, sheet ? dialog_id(dialog_page(d, dialog_active_page(d))) : 0,
                    dialog_title(d));
    }
    ImGui::End();
    reporting = true;
    if (measuring) {
        ImGui::PopStyleVar();
    }
    if (!open) {
        queue_for(d, [](dialog_t *x) { dialog_press(x, DIALOG_ID_CANCEL); });
    }
}

const char *const font_files[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/dejavu/DejaVuSans.ttf",
};
const char *const mono_font_files[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
    "/usr/share/fonts/dejavu/DejaVuSansMono.ttf",
};

ImFont *load_font(const char *const *files, size_t count, float size, const ImWchar *ranges, bool snap)
{
    ImGuiIO &io = ImGui::GetIO();
    for (size_t i = 0; i < count; i++) {
        if (SDL_RWops *f = SDL_RWFromFile(files[i], "rb")) {
            SDL_RWclose(f);
            ImFontConfig config;
            config.PixelSnapH = snap;
            if (ImFont *font = io.Fonts->AddFontFromFileTTF(files[i], size, &config, ranges)) {
                return font;
            }
        }
    }
    return nullptr;
}

} // namespace

sdl_imgui_t *sdl_imgui_create(SDL_Window *window, SDL_Renderer *renderer, host_window_t *owner)
{
    ImGuiContext *previous = ImGui::GetCurrentContext();
    auto *ui = new sdl_imgui_t();
    ui->window = window;
    ui->renderer = renderer;
    ui->owner = owner;
    ui->context = ImGui::CreateContext();
    ImGui::SetCurrentContext(ui->context);
    ImGuiIO &io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    ImGui::StyleColorsLight();
    ImGuiStyle &style = ImGui::GetStyle();
    style.WindowRounding = 0.0f;
    // Fields, boxes and lists with a frame: white on the light grey they are otherwise
    // hard to find (an empty name field, a box not ticked).
    style.FrameBorderSize = 1.0f;
    // The texts are UTF-8 of Western and Central European languages.
    static const ImWchar ranges[] = {0x0020, 0x017f, 0x02c7, 0x02dd, 0};
    ImFont *font = load_font(font_files, sizeof font_files / sizeof font_files[0], 15.0f, ranges, false);
    if (font == nullptr) {
        font = io.Fonts->AddFontDefault();
    }
    // The text windows' cells: Latin-1, every glyph as wide as a whole number of pixels.
    static const ImWchar latin1[] = {0x0020, 0x00ff, 0};
    ui->mono = load_font(mono_font_files, sizeof mono_font_files / sizeof mono_font_files[0], 14.0f, latin1, true);
    if (ui->mono == nullptr) {
        ui->mono = io.Fonts->AddFontDefault();  // fixed-pitch too
    }
    // The lists that ask for a fixed pitch use the text windows' font.
    ui->fixed_font = ui->mono;
    io.Fonts->Build();
    const float font_size = font->FontSize;
    ui->menu_height = static_cast<int>(font_size + style.FramePadding.y * 2.0f);
    const ImFontGlyph *blank = ui->mono->FindGlyph(' ');
    text_metrics.cell_width = blank != nullptr ? static_cast<int>(blank->AdvanceX + 0.5f) : 7;
    text_metrics.cell_height = static_cast<int>(ui->mono->FontSize + 1.5f);
    text_metrics.caption_height = ui->menu_height;
    text_metrics.border = 0;
    text_metrics.scrollbar_width = 14;
    ImGui_ImplSDL2_InitForSDLRenderer(window);
    ImGui_ImplSDLRenderer_Init(renderer);
    ImGui::SetCurrentContext(previous != nullptr ? previous : ui->context);
    return ui;
}

ImFont *sdl_imgui_mono_font(const sdl_imgui_t *ui)
{
    return ui != nullptr ? ui->mono : nullptr;
}

void sdl_imgui_text_metrics(host_text_metrics_t *metrics)
{
    *metrics = text_metrics;
}

int sdl_imgui_toolbar_height(const sdl_imgui_t *ui)
{
    return ui != nullptr ? ui->menu_height + 6 : 0;
}

std::string sdl_imgui_label(const char *text, std::string *hint)
{
    return label_of(text != nullptr ? text : "", hint);
}

void sdl_imgui_destroy(sdl_imgui_t *ui)
{
    if (ui == nullptr) {
        return;
    }
    ImGui::SetCurrentContext(ui->context);
    ImGui_ImplSDLRenderer_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext(ui->context);
    delete ui;
}

void sdl_imgui_text_size(const sdl_imgui_t *ui, const char *text, int *width, int *height)
{
    *width = *height = 0;
    if (ui == nullptr || text == nullptr) {
        return;
    }
    ImGui::SetCurrentContext(ui->context);
    ImFont *font = ImGui::GetIO().Fonts->Fonts.empty() ? nullptr : ImGui::GetIO().Fonts->Fonts[0];
    if (font != nullptr) {
        const ImVec2 size = font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, text);
        *width = static_cast<int>(size.x + 0.99f);
        *height = static_cast<int>(size.y + 0.99f);
    }
}

int sdl_imgui_menu_height(const sdl_imgui_t *ui)
{
    return ui != nullptr ? ui->menu_height : 0;
}

int sdl_imgui_event(sdl_imgui_t *ui, const SDL_Event *event)
{
    if (ui == nullptr) {
        return 0;
    }
    ImGui::SetCurrentContext(ui->context);
    ImGui_ImplSDL2_ProcessEvent(event);
    const ImGuiIO &io = ImGui::GetIO();
    // The pointer as the window's own events place it: asking the display where it is finds
    // nothing while the window has not got the keys (no window manager gave them).
    switch (event->type) {
    case SDL_MOUSEMOTION:
        ui->mouse = ImVec2(static_cast<float>(event->motion.x), static_cast<float>(event->motion.y));
        ui->mouse_inside = true;
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        ui->mouse = ImVec2(static_cast<float>(event->button.x), static_cast<float>(event->button.y));
        ui->mouse_inside = true;
        ui->buttons_held = std::max(0, ui->buttons_held + (event->type == SDL_MOUSEBUTTONDOWN ? 1 : -1));
        break;
    case SDL_WINDOWEVENT:
        if (event->window.event == SDL_WINDOWEVENT_LEAVE && ui->buttons_held == 0) {
            ui->mouse_inside = false;
        } else if (event->window.event == SDL_WINDOWEVENT_ENTER) {
            ui->mouse_inside = true;
        }
        break;
    default:
        break;
    }
    if (event->type == SDL_KEYDOWN && event->key.repeat == 0) {
        const SDL_Scancode key = event->key.keysym.scancode;
        ui->enter = ui->enter || key == SDL_SCANCODE_RETURN || key == SDL_SCANCODE_KP_ENTER;
        ui->escape = ui->escape || key == SDL_SCANCODE_ESCAPE;
    }
    switch (event->type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
        return io.WantCaptureMouse || ui->menu_open || ui->popup || dialog_open_count() > 0;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
        // A key capture gets its keys through the window's key events.
        return dialog_key_capture() == nullptr && (io.WantTextInput || dialog_open_count() > 0);
    default:
        return 0;
    }
}

int sdl_imgui_busy(const sdl_imgui_t *ui)
{
    if (ui == nullptr) {
        return 0;
    }
    ImGui::SetCurrentContext(ui->context);
    return ui->menu_open || ui->popup || dialog_open_count() > 0 || ImGui::GetIO().WantCaptureMouse;
}

void sdl_imgui_frame(sdl_imgui_t *ui, const host_menu_t *menu, const host_statusbar_t *bar, int client_top,
                     int client_width, int client_height, int dialogs, const std::function<void(void)> &extra)
{
    ImGui::SetCurrentContext(ui->context);
    fixed_font = ui->fixed_font;
    report.clear();
    dialog_room = ImVec2(0, 0);
    shown_extent = ImVec2(0, 0);
    menu_bar_height = menu != nullptr ? ui->menu_height : 0;
    window_grows = ui->grows;
    ImGui_ImplSDLRenderer_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    if (ui->mouse_inside && !SDL_GetRelativeMouseMode()) {
        ImGui::GetIO().MousePos = ui->mouse;
    }
    ImGui::NewFrame();
    if (menu != nullptr) {
        menu_bar(ui, menu);
    } else {
        ui->menu_open = false;
    }
    if (bar != nullptr && bar->height > 0) {
        status_bar(bar, client_top + client_height - bar->height, client_width);
    }
    if (extra) {
        extra();
    }
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    display_changed = display.x != ui->display.x || display.y != ui->display.y;
    ui->display = display;
    if (dialogs) {
        for (auto it = shown.begin(); it != shown.end();) {
            bool open = false;
            for (int i = 0; i < dialog_open_count() && !open; i++) {
                open = dialog_at(i) == it->first;
            }
            it = open ? std::next(it) : shown.erase(it);
        }
        // The window's own dialogs, below its menu bar; the last opened is in front.
        const int count = dialog_open_count();
        escape_taken = false;
        enter_pressed = ui->enter;
        escape_pressed = ui->escape;
        for (int i = 0; i < count; i++) {
            dialog_t *d = dialog_at(i);
            if (sdl_dialog_window(d) == ui->owner) {
                draw_dialog(d, i, i == count - 1, ImVec2(0, static_cast<float>(client_top)),
                            ImVec2(display.x, display.y));
            }
        }
    }
    ui->dialog_room = dialog_room;
    ui->shown_extent = shown_extent;
    ui->report = report;
    ui->enter = ui->escape = false;
    ui->popup = ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
    ImGui::Render();
    ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
}

void sdl_imgui_set_grows(sdl_imgui_t *ui, int grows)
{
    if (ui != nullptr) {
        ui->grows = grows != 0;
    }
}

void sdl_imgui_shown_extent(const sdl_imgui_t *ui, int *right, int *bottom)
{
    *right = ui != nullptr ? static_cast<int>(ui->shown_extent.x + 0.5f) : 0;
    *bottom = ui != nullptr ? static_cast<int>(ui->shown_extent.y + 0.5f) : 0;
}

void sdl_imgui_dialog_room(const sdl_imgui_t *ui, int *width, int *height)
{
    *width = ui != nullptr ? static_cast<int>(ui->dialog_room.x + 0.5f) : 0;
    *height = ui != nullptr ? static_cast<int>(ui->dialog_room.y + 0.5f) : 0;
}

const std::string &sdl_imgui_report(const sdl_imgui_t *ui)
{
    static const std::string none;
    return ui != nullptr ? ui->report : none;
}

void sdl_imgui_run_actions(void)
{
    while (!actions.empty()) {
        std::function<void(void)> action = std::move(actions.front());
        actions.pop_front();
        action();
    }
}

void sdl_imgui_queue(std::function<void(void)> action)
{
    actions.push_back(std::move(action));
}
