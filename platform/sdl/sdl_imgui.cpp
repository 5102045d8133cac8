// Dear ImGui drawing of menus, status bars and dialogs for the SDL host.
#include "platform/sdl/sdl_imgui.h"

#include <imgui.h>
#include <imgui_impl_sdl.h>
#include <imgui_impl_sdlrenderer.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/host.h"

// Draws a window's menu bar, status bar and open dialogs anew in each frame from the host's and
// the dialog layer's records, which keep the real state. Apart from the menu-open event, what the
// user does is not applied while drawing: it is queued as an action, and sdl_imgui_run_actions
// carries it out later, so dialogs do not change under the drawing code. This record holds one
// window's own ImGui context, which must be current before ImGui is called for that window.
// File-scope variables carry the font and sizes of the frame being drawn, and what a frame leaves
// here answers sdl_imgui_event and sdl_imgui_busy until the next one.
struct sdl_imgui_t {
    ImGuiContext *context;
    SDL_Window *window;
    SDL_Renderer *renderer;
    // Goes out as the window of the menu events, so the receiver knows whose menu was used.
    host_window_t *owner;
    ImFont *mono = nullptr;         // the text windows' font
    bool menu_open = false;         // a menu of the bar was open in the last frame
    bool popup = false;             // a combo or menu popup was open in the last frame
    int menu_height = 19;
    ImFont *fixed_font = nullptr;   // lists of DIALOG_LIST_FIXED_PITCH
    ImVec2 dialog_room;             // what the dialogs of the last frame need
    ImVec2 display;                 // the window's size in the last frame
};

namespace {

// One queue serves every window; its actions run in the order in which they were added.
std::deque<std::function<void(void)>> actions;
ImFont *fixed_font;                 // the drawing window's fixed-pitch font
// These values hold until sdl_imgui_create measures the real fonts; each later creation overwrites
// them.
host_text_metrics_t text_metrics = {7, 13, 19, 0, 14};
ImVec2 dialog_room;                 // the drawing window's dialogs' room, as they are drawn
bool display_changed;               // the drawing window has a new size: dialogs centred anew

// A dialog may end (and be freed) before an action a frame queued for it runs.
bool alive(const dialog_t *d)
{
    // Only addresses are compared, so a freed dialog is never read through. Pages of an open sheet
    // count as well, because their controls queue actions for the page and not for the sheet.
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
    // The check runs when the action does, not when it is queued: an earlier action in the same
    // queue may have ended the dialog.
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
    // "&Save\tCtrl+S" gives the label "Save" and the hint "Ctrl+S"; "Cut && Paste" gives "Cut &
    // Paste". Without a tab the hint becomes empty.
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
    // Takes 0xRRGGBB and makes it opaque: 0xff8000 becomes red 255, green 128, blue 0.
    return IM_COL32((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff, 255);
}

void draw_menu(const host_menu_t *menu, int depth, host_window_t *owner)
{
    for (int i = 0; i < menu->count; i++) {
        const host_menu_item_t &item = menu->items[i];
        // The index keeps two items with the same text apart, since ImGui derives a widget's
        // identity from its label and the ID stack.
        ImGui::PushID(i);
        if (item.text == nullptr) {
            ImGui::Separator();
        } else if (item.submenu != nullptr) {
            std::string label = label_of(item.text, nullptr);
            if (ImGui::BeginMenu(label.c_str(), item.enabled != 0 || depth == 0)) {
                draw_menu(item.submenu, depth + 1, owner);
                ImGui::EndMenu();
            }
        } else {
            std::string hint;
            std::string label = label_of(item.text, &hint);
            // The action takes copies of the id and the owner, not a reference to the item,
            // because it runs after this menu walk has ended.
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
        }
        ImGui::PopID();
    }
}

void menu_bar(sdl_imgui_t *ui, const host_menu_t *menu)
{
    if (!ImGui::BeginMainMenuBar()) {
        return;
    }
    bool any_open = false;
    for (int i = 0; i < menu->count; i++) {
        const host_menu_item_t &item = menu->items[i];
        // Only entries that open a submenu appear in the bar; separators and plain commands at
        // this level are left out.
        if (item.text == nullptr || item.submenu == nullptr) {
            continue;
        }
        ImGui::PushID(i);
        std::string label = label_of(item.text, nullptr);
        if (ImGui::BeginMenu(label.c_str())) {
            // Sent once per opening of the bar: moving from File to Edit while a menu is open
            // finds menu_open still set from the last frame. It is delivered at once instead of
            // queued, as the marks are needed by the draw_menu call below.
            if (!ui->menu_open && !any_open) {
                // The menu opens: the user interface sets its marks before they are drawn.
                host_event_t e{};
                e.kind = HOST_EVENT_MENU_OPEN;
                e.window = ui->owner;
                host_deliver_event(&e);
            }
            any_open = true;
            draw_menu(item.submenu, 1, ui->owner);
            ImGui::EndMenu();
        }
        ImGui::PopID();
    }
    // Stored only after the loop, because the test above needs the last frame's value for every
    // menu of this frame.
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
    // Tries the font's size and then half a pixel less each time: 15, 14.5, 14 and so on. If
    // nothing above 8 fits, 8 is returned untested, and the part's clip rectangle cuts off what
    // sticks out. A font of 8 or less is returned at its own size.
    for (; size > smallest; size -= 0.5f) {
        // A wrap width of 0 tells ImGui not to wrap, so the text is then measured as it stands.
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
            // A part begins where the one before it ended, and a negative right edge means the
            // window's edge. In a window 640 wide, right edges of 100, 200 and -1 give 0 to 100,
            // 100 to 200 and 200 to 640.
            const int right = part.right < 0 ? width : part.right;
            const float x0 = static_cast<float>(left);
            // A sunken frame around each part.
            dl->AddRect(ImVec2(x0, y0), ImVec2(static_cast<float>(right), y0 + static_cast<float>(bar->height)),
                        IM_COL32(160, 160, 160, 255));
            dl->PushClipRect(ImVec2(x0, y0), ImVec2(static_cast<float>(right), y0 + static_cast<float>(bar->height)), true);
            for (int k = 0; k < part.draw_count; k++) {
                const host_draw_t &d = part.draws[k];
                // Drawing coordinates count from the part's top left corner, so a part can move
                // without its drawings being changed.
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
                    // Drawn as a circle: the radius is half the rectangle's width, and the height
                    // only helps to place the centre.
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
                // A position of 30 shows the slider at 70; dragging it up to 80 sends position 20.
                // The slider changes only this local value, so the bar shows the new volume once
                // its record has been updated.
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
    // ImGui wants End after every Begin, even one that returned false, so this stays outside the
    // if. The pops must match the one colour and three style variables pushed above.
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
    // Cuts one character at a time from the front until the rest fits together with the dots. If
    // even one character is too wide, only "..." is left.
    while (!shown.empty() && ImGui::CalcTextSize(("..." + shown).c_str()).x > width) {
        shown.erase(0, 1);
        // UTF-8 continuation bytes have the form 10xxxxxx. Erasing the first byte of "é" (C3 A9)
        // leaves A9, which must go too, or the text would start inside a character.
        while (!shown.empty() && (static_cast<unsigned char>(shown[0]) & 0xc0) == 0x80) {
            shown.erase(0, 1);  // the rest of a character
        }
    }
    return "..." + shown;
}

// One control of a dialog at its place in the template (offset by the origin).
void draw_control(dialog_t *d, const dialog_control_t &c, ImVec2 origin)
{
    const int id = c.id;
    // This return must stay ahead of PushID, which is popped only at the end of the function.
    if (id == DIALOG_ID_OK || id == DIALOG_ID_CANCEL) {
        return; // a template's own OK and Cancel (their texts) are drawn by draw_buttons
    }
    // Controls without an id would all share 0, so the control's address in the template tells
    // them apart; it stays the same from frame to frame.
    ImGui::PushID(id != 0 ? id : static_cast<int>(reinterpret_cast<intptr_t>(&c)));
    ImGui::SetCursorPos(ImVec2(origin.x + static_cast<float>(c.x), origin.y + static_cast<float>(c.y)));
    // Id 0 marks a control the dialog keeps no state for: it counts as enabled, and its text comes
    // straight from the template.
    const bool enabled = id == 0 || dialog_is_enabled(d, id);
    if (!enabled) {
        // The lower alpha only makes the control look disabled; ImGui still reports clicks on it.
        // That is why each case below also tests enabled before it queues anything.
        ImGui::PushStyleVar(ImGuiStyleVar_Alpha, 0.5f);
    }
    const char *text = id != 0 ? dialog_get_text(d, id) : (c.text != nullptr ? c.text : "");
    std::string label = label_of(text, nullptr);
    const float width = static_cast<float>(c.width > 0 ? c.width : 80);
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
        // The widget toggles only this copy. The check mark changes for good when dialog_press has
        // run and the next frame reads the dialog again.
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
        // Loaded afresh in each frame, so text set by the dialog itself shows up. While the field
        // is being typed in, ImGui works on its own copy of the text.
        buffer = dialog_get_text(d, id);
        char text_buffer[1024];
        std::snprintf(text_buffer, sizeof text_buffer, "%s", buffer.c_str());
        ImGui::SetNextItemWidth(width);
        if (ImGui::InputText("##edit", text_buffer, sizeof text_buffer) && enabled) {
            // The action needs its own string: text_buffer is gone by the time the queue runs.
            std::string typed = text_buffer;
            queue_for(d, [id, typed](dialog_t *x) { dialog_type(x, id, typed.c_str()); });
        }
        break;
    }
    case DIALOG_COMBO: {
        const int sel = dialog_list_selection(d, id);
        ImGui::SetNextItemWidth(width);
        // A negative selection means that nothing is chosen; the closed box is then empty and
        // dialog_list_text is not asked for an entry.
        if (ImGui::BeginCombo("##combo", sel >= 0 ? dialog_list_text(d, id, sel) : "")) {
            const int n = dialog_list_count(d, id);
            for (int i = 0; i < n; i++) {
                // List entries may have equal texts, so the index is their identity.
                ImGui::PushID(i);
                if (ImGui::Selectable(dialog_list_text(d, id, i), i == sel) && enabled) {
                    queue_for(d, [id, i](dialog_t *x) { dialog_choose(x, id, i); });
                }
                ImGui::PopID();
            }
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
                    // The first click of a double click has already chosen the entry through the
                    // branch below; the second one arrives here. A single click on the entry
                    // already chosen queues nothing.
                    if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
                        queue_for(d, [id, i](dialog_t *x) { dialog_double_click(x, id, i); });
                    } else if (i != sel) {
                        queue_for(d, [id, i](dialog_t *x) { dialog_choose(x, id, i); });
                    }
                }
                // Scrolls to the chosen entry only in the frame in which the list appears; doing
                // it in each frame would undo the user's own scrolling.
                if (i == sel && ImGui::IsWindowAppearing()) {
                    ImGui::SetScrollHereY();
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
        // For a slider the template's group field is the lowest value and range the highest.
        if (ImGui::SliderInt("##slider", &v, c.group, c.range) && enabled) {
            queue_for(d, [id, v](dialog_t *x) { dialog_slide(x, id, v); });
        }
        break;
    }
    }
    if (!enabled) {
        ImGui::PopStyleVar();
    }
    ImGui::PopID();
}

// Draws the template's controls and raises *bottom to the lowest edge among them, where
// draw_buttons continues. The caller sets the starting value; a template without controls leaves
// it unchanged.
void draw_controls(dialog_t *d, ImVec2 origin, int *bottom)
{
    const dialog_template_t *t = dialog_template(d);
    for (int i = 0; i < t->control_count; i++) {
        draw_control(d, t->controls[i], origin);
        *bottom = std::max(*bottom, t->controls[i].y + t->controls[i].height);
    }
}

void draw_buttons(dialog_t *d, ImVec2 origin, int bottom, int width)
{
    // The OK and Cancel the layer added (or the sheet's) at the bottom right.
    const float y = origin.y + static_cast<float>(bottom + 12);
    const int ids[2] = {DIALOG_ID_OK, DIALOG_ID_CANCEL};
    for (int k = 0; k < 2; k++) {
        const int id = ids[k];
        // Two buttons 80 wide, 85 apart: with a width of 300, OK starts at 130 and Cancel at 215,
        // which ends 5 short of the right edge. Callers pass at least 200, so OK never starts left
        // of 30.
        ImGui::SetCursorPos(ImVec2(origin.x + static_cast<float>(width - 170 + k * 85), y));
        const char *text = dialog_get_text(d, id);
        ImGui::PushID(id);
        if (ImGui::Button(label_of(text, nullptr).c_str(), ImVec2(80, 0))) {
            queue_for(d, [id](dialog_t *x) { dialog_press(x, id); });
        }
        ImGui::PopID();
    }
}

// The page each open sheet's tab bar was last told to show.
std::map<const dialog_t *, int> tab_shown;

// Draws one open dialog, or a sheet with its tabs and active page, and queues a Cancel when its
// window is closed. It also enlarges dialog_room to what this dialog needs.
void draw_dialog(dialog_t *d, int index, int client_width, int client_height)
{
    const bool sheet = dialog_is_sheet(d) != 0;
    // A sheet is measured by the page it shows, so its size and buttons can shift when the page
    // changes.
    const dialog_template_t *t = sheet ? dialog_template(dialog_page(d, dialog_active_page(d))) : dialog_template(d);
    if (t == nullptr) {
        return;
    }
    // The pivot of 0.5 puts the dialog's middle at the given point. It is placed only when it
    // appears or the window's size has changed, so a dialog the user has dragged stays where it
    // is.
    ImGui::SetNextWindowPos(ImVec2(static_cast<float>(client_width) / 2, static_cast<float>(client_height) / 2),
                            display_changed ? ImGuiCond_Always : ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    // Each dialog asks for the focus as it is drawn, so the last in the dialog layer's order ends
    // up in front.
    ImGui::SetNextWindowFocus();
    // A dialog larger than the window scrolls inside it.
    ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImGui::GetIO().DisplaySize);
    // ImGui takes a window's identity from the part starting at "###", so a title may change while
    // the dialog is open without ImGui seeing a new window.
    std::string title = std::string(dialog_title(d)) + "###dialog" + std::to_string(index);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings
                                   | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_HorizontalScrollbar;
    bool open = true;
    if (ImGui::Begin(title.c_str(), &open, flags)) {
        ImVec2 origin = ImGui::GetCursorPos();
        int bottom = 0;
        if (sheet) {
            if (ImGui::BeginTabBar("##pages")) {
                // The tab bar follows the page the sheet shows when the sheet chose it (its
                // first page, or a page kept open after a refused OK); a tab clicked chooses.
                const int active = dialog_active_page(d);
                auto known = tab_shown.find(d);
                // True for a sheet not seen before, or when its active page is not the one the tab
                // bar was last told to show.
                const bool follow = known == tab_shown.end() || known->second != active;
                tab_shown[d] = active;
                for (int p = 0; p < dialog_page_count(d); p++) {
                    dialog_t *page = dialog_page(d, p);
                    const ImGuiTabItemFlags tab_flags = follow && p == active ? ImGuiTabItemFlags_SetSelected : 0;
                    if (ImGui::BeginTabItem(dialog_title(page), nullptr, tab_flags)) {
                        // While the bar is following, another tab may still be the one shown in
                        // this frame, because ImGui can apply SetSelected a frame late. That must
                        // not be taken for a click.
                        if (p != active && !follow) {
                            queue_for(d, [p](dialog_t *x) { dialog_switch_page(x, p); });
                            // Notes the clicked page before the switch has run. With page 0 active
                            // and tab 2 clicked, 2 is stored; if the sheet then moves to 2, the
                            // next frame finds them equal. If it stays on 0, they differ and the
                            // bar is set back to 0.
                            tab_shown[d] = p;
                        }
                        ImGui::EndTabItem();
                    }
                }
                ImGui::EndTabBar();
            }
            // Taken again below the tab bar, so the page's controls do not overlap the tabs.
            origin = ImGui::GetCursorPos();
            dialog_t *page = dialog_page(d, dialog_active_page(d));
            // Controls act on the page, while OK and Cancel below are given the sheet and so act
            // on the whole of it.
            draw_controls(page, origin, &bottom);
            draw_buttons(d, origin, bottom, std::max(t->width, 200));
        } else {
            const dialog_template_t *own = dialog_template(d);
            for (int i = 0; i < own->control_count; i++) {
                draw_control(d, own->controls[i], origin);
                bottom = std::max(bottom, own->controls[i].y + own->controls[i].height);
            }
            draw_buttons(d, origin, bottom, std::max(own->width, 200));
        }
        ImGui::Dummy(ImVec2(1, 4));
        // The whole dialog, also where it scrolls: its content and the frame around it.
        const ImGuiStyle &style = ImGui::GetStyle();
        const float width = origin.x + static_cast<float>(std::max(t->width, 200)) + style.WindowPadding.x;
        const float height = ImGui::GetCursorPosY() + style.WindowPadding.y;
        // Keeps the largest need among the dialogs drawn in this frame; sdl_imgui_frame resets it
        // before the first and stores it after the last.
        dialog_room = ImVec2(std::max(dialog_room.x, width), std::max(dialog_room.y, height));
    }
    ImGui::End();
    // Begin clears open when the title bar's close button is clicked, which then has the same
    // effect as Cancel.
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

// Returns the first font in the list that loads, or null, and then the caller chooses a
// substitute. ImGui keeps the ranges pointer until the atlas is built, so the array must outlive
// this call; the callers pass static ones.
ImFont *load_font(const char *const *files, size_t count, float size, const ImWchar *ranges, bool snap)
{
    ImGuiIO &io = ImGui::GetIO();
    for (size_t i = 0; i < count; i++) {
        // Tried here first because ImGui's own loader asserts on a file it cannot open.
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
    // Put back at the end, so that creating a second window leaves the first one's context
    // current. The very first window finds none and keeps its own.
    ImGuiContext *previous = ImGui::GetCurrentContext();
    auto *ui = new sdl_imgui_t();
    ui->window = window;
    ui->renderer = renderer;
    ui->owner = owner;
    ui->context = ImGui::CreateContext();
    ImGui::SetCurrentContext(ui->context);
    ImGuiIO &io = ImGui::GetIO();
    // Without these names ImGui writes no settings or log file into the working directory.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    ImGui::StyleColorsLight();
    ImGuiStyle &style = ImGui::GetStyle();
    style.WindowRounding = 0.0f;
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
    // Glyphs and their widths exist only after the atlas is built, so the measuring below has to
    // come after this.
    io.Fonts->Build();
    const float font_size = font->FontSize;
    // The 15 pixel font with ImGui's default vertical padding of 3 gives a bar of 21.
    ui->menu_height = static_cast<int>(font_size + style.FramePadding.y * 2.0f);
    const ImFontGlyph *blank = ui->mono->FindGlyph(' ');
    text_metrics.cell_width = blank != nullptr ? static_cast<int>(blank->AdvanceX + 0.5f) : 7;
    // Rounds to the nearest pixel and adds one row between lines: a size of 14 gives cells 15
    // high.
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
    // The two backends keep their data in the current context, so it has to be this window's, and
    // they must shut down before it is destroyed.
    ImGui::SetCurrentContext(ui->context);
    ImGui_ImplSDLRenderer_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext(ui->context);
    delete ui;
}

int sdl_imgui_menu_height(const sdl_imgui_t *ui)
{
    return ui != nullptr ? ui->menu_height : 0;
}

// Passes the event to ImGui in any case and returns nonzero when the menus, popups or dialogs
// claim it. Open menus and popups are known from the last frame drawn.
int sdl_imgui_event(sdl_imgui_t *ui, const SDL_Event *event)
{
    if (ui == nullptr) {
        return 0;
    }
    ImGui::SetCurrentContext(ui->context);
    ImGui_ImplSDL2_ProcessEvent(event);
    const ImGuiIO &io = ImGui::GetIO();
    switch (event->type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
        // Any open dialog claims the mouse, even where the pointer is outside it, so the window
        // behind gets no clicks.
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

// Nonzero while a menu, popup or dialog is open or ImGui wants the mouse. A null record counts as
// idle.
int sdl_imgui_busy(const sdl_imgui_t *ui)
{
    if (ui == nullptr) {
        return 0;
    }
    ImGui::SetCurrentContext(ui->context);
    return ui->menu_open || ui->popup || dialog_open_count() > 0 || ImGui::GetIO().WantCaptureMouse;
}

// Draws one complete frame for the window. The calls between NewFrame and Render must stay between
// them; the actions they queue are not run here.
void sdl_imgui_frame(sdl_imgui_t *ui, const host_menu_t *menu, const host_statusbar_t *bar, int client_top,
                     int client_width, int client_height, int dialogs, const std::function<void(void)> &extra)
{
    ImGui::SetCurrentContext(ui->context);
    fixed_font = ui->fixed_font;
    ImGui_ImplSDLRenderer_NewFrame();
    ImGui_ImplSDL2_NewFrame();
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
    dialog_room = ImVec2(0, 0);
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    // A new record starts with a size of 0 by 0, so its first frame counts as a change as well.
    display_changed = display.x != ui->display.x || display.y != ui->display.y;
    ui->display = display;
    if (dialogs) {
        // Forgets sheets that have ended. Otherwise a new sheet at the same address would inherit
        // the old one's page and its tab bar might not follow.
        for (auto it = tab_shown.begin(); it != tab_shown.end();) {
            bool open = false;
            for (int i = 0; i < dialog_open_count() && !open; i++) {
                open = dialog_at(i) == it->first;
            }
            it = open ? std::next(it) : tab_shown.erase(it);
        }
        for (int i = 0; i < dialog_open_count(); i++) {
            // draw_dialog halves the height it is given: with a top of 20 and a height of 400 it
            // gets 440 and centres at 220, the middle of the client area.
            draw_dialog(dialog_at(i), i, client_width, client_top * 2 + client_height);
        }
    }
    ui->dialog_room = dialog_room;
    ui->popup = ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
    ImGui::Render();
    ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
}

void sdl_imgui_dialog_room(const sdl_imgui_t *ui, int *width, int *height)
{
    *width = ui != nullptr ? static_cast<int>(ui->dialog_room.x + 0.5f) : 0;
    *height = ui != nullptr ? static_cast<int>(ui->dialog_room.y + 0.5f) : 0;
}

void sdl_imgui_run_actions(void)
{
    while (!actions.empty()) {
        // Taken off the queue before it runs, because an action may queue more; those run in this
        // same loop, after the ones already waiting.
        std::function<void(void)> action = std::move(actions.front());
        actions.pop_front();
        action();
    }
}

void sdl_imgui_queue(std::function<void(void)> action)
{
    actions.push_back(std::move(action));
}
