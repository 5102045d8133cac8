// The SDL2 host backend.
#include "sdl/sdl_host.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "system/dialog.h"
#include "system/headless/headless.h"
#include "input/winkbd.h"
#include "sdl/sdl_imgui.h"
#include "sdl/sdl_textwin.h"

namespace {

struct sdl_window_t {
    SDL_Window *window;
    SDL_Renderer *renderer;
    SDL_Texture *texture;
    int width, height;
    std::vector<uint32_t> pixels;   // XRGB8888, width x height: the client area
    bool dirty;
    bool locked;
    sdl_imgui_t *ui;
    const host_menu_t *menu;        // drawn above the client area
    const host_statusbar_t *bar;    // drawn over the client area's bottom
    bool fullscreen;
    bool covering;                  // fullscreen by place and size (no window manager acted)
    int windowed_width, windowed_height;
    // Frames: no picture; the tool bar below the menu bar, the text windows below it.
    bool frame;
    const host_toolbar_t *toolbar;
    int normal_width, normal_height; // the window's size when last shown normally
    int min_width, min_height;       // of the client area
    int settle;                      // frames still to draw after an input event
    bool grown;                     // made larger for a dialog or a menu: the size to go back to below
    int before_width, before_height, before_x, before_y;
    int windowed_x, windowed_y;     // the place before fullscreen, to go back to
    int settling;                   // frames until a size or place asked for has surely come
    bool awaiting;                  // the display has not yet told of the size or place asked for
};

// A size or place was asked for: what the window shows moves when it comes.
void settle(sdl_window_t *s)
{
    s->settling = 30;
    s->awaiting = true;
}

std::vector<sdl_window_t *> windows;
void deliver_resize(sdl_window_t *s);
// The display went away (X server gone): from then on nothing touches it, so that the
// shutdown that follows cannot fail on it again.
bool display_lost;
bool close_delivered;  // a window's close in this pump: a quit request with it is the same
std::map<int, SDL_Joystick *> joysticks;

sdl_window_t *of(host_window_t *w)
{
    auto *s = reinterpret_cast<sdl_window_t *>(w);
    return (s != nullptr && std::find(windows.begin(), windows.end(), s) != windows.end()) ? s : nullptr;
}

host_window_t *host_of(sdl_window_t *s)
{
    return reinterpret_cast<host_window_t *>(s);
}

sdl_window_t *by_id(Uint32 id)
{
    for (sdl_window_t *s : windows) {
        if (SDL_GetWindowID(s->window) == id) {
            return s;
        }
    }
    return nullptr;
}

bool make_texture(sdl_window_t *s)
{
    if (s->texture != nullptr) {
        SDL_DestroyTexture(s->texture);
    }
    s->texture = SDL_CreateTexture(s->renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                   s->width, s->height);
    // The surface is the client area, black where nothing is drawn; it is shown 1:1.
    s->pixels.assign(static_cast<size_t>(s->width) * static_cast<size_t>(s->height), 0);
    s->dirty = true;
    return s->texture != nullptr;
}

// The menu bar's height: the client area starts below it.
int menu_top(const sdl_window_t *s)
{
    return s->menu != nullptr && !s->fullscreen ? sdl_imgui_menu_height(s->ui) : 0;
}

int toolbar_height(const sdl_window_t *s)
{
    return s->frame && s->toolbar != nullptr ? sdl_imgui_toolbar_height(s->ui) : 0;
}

// Where the client area starts: below the menu bar and a frame's tool bar.
int client_top(const sdl_window_t *s)
{
    return menu_top(s) + toolbar_height(s);
}

bool minimized(const sdl_window_t *s)
{
    return (SDL_GetWindowFlags(s->window) & SDL_WINDOW_MINIMIZED) != 0;
}

void present_frame(sdl_window_t *s)
{
    // The client area's background, as an MDI client has it.
    SDL_SetRenderDrawColor(s->renderer, 171, 171, 171, 255);
    SDL_RenderClear(s->renderer);
    const int top = client_top(s);
    host_window_t *host = host_of(s);
    const host_toolbar_t *toolbar = s->toolbar;
    const int bar = toolbar_height(s);
    const int width = s->width, height = s->height;
    sdl_imgui_t *ui = s->ui;
    sdl_imgui_frame(s->ui, s->menu, nullptr, top, s->width, s->height, 1, [ui, host, toolbar, top, bar, width, height] {
        sdl_textwin_draw(ui, host, toolbar, top, bar, width, height);
    });
    SDL_RenderPresent(s->renderer);
    s->dirty = false;
}

// A dialog or an open menu larger than the window (the file selector beside a window of
// single size, the Options menu): the window grows to show it whole while it is open, and
// goes back to its size when nothing needs the room any more. A maximised or fullscreen
// window keeps its size; the dialog scrolls in it.
void make_room(sdl_window_t *s)
{
    int room_width = 0, room_height = 0;
    sdl_imgui_dialog_room(s->ui, &room_width, &room_height);
    if (room_width <= 0 && room_height <= 0) {
        if (s->grown && sdl_dialogs_in(host_of(s)) == 0) {
            s->grown = false;
            int width = 0, height = 0, x = 0, y = 0;
            SDL_GetWindowSize(s->window, &width, &height);
            SDL_GetWindowPosition(s->window, &x, &y);
            if (width != s->before_width || height != s->before_height || x != s->before_x || y != s->before_y) {
                SDL_SetWindowSize(s->window, s->before_width, s->before_height);
                SDL_SetWindowPosition(s->window, s->before_x, s->before_y);
                settle(s);
            }
        }
        return;
    }
    if (s->fullscreen || (SDL_GetWindowFlags(s->window) & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_FULLSCREEN)) != 0) {
        return;
    }
    int width = 0, height = 0, x = 0, y = 0;
    SDL_GetWindowSize(s->window, &width, &height);
    SDL_GetWindowPosition(s->window, &x, &y);
    // Not beyond the display the window is on; where the part needed runs off the display,
    // the window moves into it.
    SDL_Rect usable{};
    const int display = SDL_GetWindowDisplayIndex(s->window);
    const bool bounded = display >= 0 && SDL_GetDisplayUsableBounds(display, &usable) == 0 && usable.w > 0
                         && usable.h > 0;
    if (bounded) {
        room_width = std::min(room_width, usable.w);
        room_height = std::min(room_height, usable.h);
    }
    const int wanted_width = std::max(width, room_width);
    const int wanted_height = std::max(height, room_height);
    int wanted_x = x, wanted_y = y;
    if (bounded) {
        int right = 0, bottom = 0;
        sdl_imgui_shown_extent(s->ui, &right, &bottom);
        right = std::min(std::max(right, room_width), usable.w);
        bottom = std::min(std::max(bottom, room_height), usable.h);
        wanted_x = std::max(usable.x, std::min(x, usable.x + usable.w - right));
        wanted_y = std::max(usable.y, std::min(y, usable.y + usable.h - bottom));
    }
    if (wanted_width == width && wanted_height == height && wanted_x == x && wanted_y == y) {
        return;
    }
    if (!s->grown) {
        s->grown = true;
        s->before_width = width;
        s->before_height = height;
        s->before_x = x;
        s->before_y = y;
    }
    if (wanted_width != width || wanted_height != height) {
        SDL_SetWindowSize(s->window, wanted_width, wanted_height);
    }
    if (wanted_x != x || wanted_y != y) {
        SDL_SetWindowPosition(s->window, wanted_x, wanted_y);
    }
    settle(s);
}

void present_window(sdl_window_t *s);

// For tests that use the program as a person does: with SORREL_UI_REPORT naming a file,
// the places of what each window shows that can be clicked (sdl_imgui_report), each
// window's lines after a line "window index x y width height frame title"; the file is
// written anew (whole, by a rename) whenever that changes.
void write_report(void)
{
    static const char *path = std::getenv("SORREL_UI_REPORT");
    static std::string written;
    if (path == nullptr || *path == '\0') {
        return;
    }
    // Not while a window is about to change its size or place: what it shows moves then.
    for (const sdl_window_t *w : windows) {
        if (w->settling > 0) {
            return;
        }
    }
    std::string text;
    for (size_t i = 0; i < windows.size(); i++) {
        sdl_window_t *w = windows[i];
        int x = 0, y = 0, width = 0, height = 0;
        SDL_GetWindowPosition(w->window, &x, &y);
        SDL_GetWindowSize(w->window, &width, &height);
        char head[96];
        std::snprintf(head, sizeof head, "window %d %d %d %d %d %d ", static_cast<int>(i), x, y, width, height,
                      w->frame ? 1 : 0);
        text += head;
        text += SDL_GetWindowTitle(w->window);
        text += '\n';
        text += sdl_imgui_report(w->ui);
    }
    if (text == written) {
        return;
    }
    const std::string temporary = std::string(path) + ".new";
    if (FILE *f = std::fopen(temporary.c_str(), "w")) {
        const bool whole = std::fwrite(text.data(), 1, text.size(), f) == text.size();
        if (std::fclose(f) == 0 && whole && std::rename(temporary.c_str(), path) == 0) {
            written = text;
        }
    }
}

void present(sdl_window_t *s)
{
    sdl_imgui_set_grows(s->ui, !s->fullscreen && (SDL_GetWindowFlags(s->window) & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_FULLSCREEN)) == 0);
    if (s->frame) {
        present_frame(s);
    } else {
        present_window(s);
    }
    if (s->settling > 0) {
        s->settling--;
    }
    make_room(s);
    write_report();
}

void present_window(sdl_window_t *s)
{
    SDL_UpdateTexture(s->texture, nullptr, s->pixels.data(), s->width * 4);
    SDL_SetRenderDrawColor(s->renderer, 0, 0, 0, 255);
    SDL_RenderClear(s->renderer);
    const int top = client_top(s);
    const SDL_Rect whole = {0, top, s->width, s->height};
    SDL_RenderCopy(s->renderer, s->texture, nullptr, &whole);
    if (s->ui != nullptr) {
        // The dialogs appear over the first window.
        sdl_imgui_frame(s->ui, s->fullscreen ? nullptr : s->menu, s->fullscreen ? nullptr : s->bar, top, s->width,
                        s->height, 1);
    }
    SDL_RenderPresent(s->renderer);
    s->dirty = false;
}

// The size the user interface asks for is the one to go back to after a dialog or a menu.
void set_window_size(sdl_window_t *s)
{
    s->grown = false;
    int width = 0, height = 0;
    SDL_GetWindowSize(s->window, &width, &height);
    if (width != s->width || height != s->height + client_top(s)) {
        SDL_SetWindowSize(s->window, s->width, s->height + client_top(s));
        settle(s);
    }
}

void set_min_size(sdl_window_t *s)
{
    if (s->min_width > 0 || s->min_height > 0) {
        SDL_SetWindowMinimumSize(s->window, std::max(1, s->min_width), std::max(1, s->min_height + client_top(s)));
    }
}

// A frame keeps its window's size when its bars change: the client area follows.
void frame_bars_changed(sdl_window_t *s)
{
    int w = 0, h = 0;
    SDL_GetWindowSize(s->window, &w, &h);
    const int height = std::max(1, h - client_top(s));
    if (w > 0 && (w != s->width || height != s->height)) {
        s->width = w;
        s->height = height;
        make_texture(s);
        deliver_resize(s);
    }
    set_min_size(s);
    s->dirty = true;
}

// ---- Boxes ------------------------------------------------------------------------------

// A box without a window to show it in: SDL's own, centred on the screen.
int system_box(host_box_kind_t kind, const char *title, const char *text)
{
    SDL_MessageBoxButtonData buttons[3];
    int count = 0;
    Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
    switch (kind) {
    case HOST_BOX_ERROR:
        flags = SDL_MESSAGEBOX_ERROR;
        buttons[count++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT,
                            HOST_ANSWER_OK, "OK"};
        break;
    case HOST_BOX_MESSAGE:
        buttons[count++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT,
                            HOST_ANSWER_OK, "OK"};
        break;
    case HOST_BOX_YESNO:
        flags = SDL_MESSAGEBOX_WARNING;
        buttons[count++] = {0, HOST_ANSWER_YES, "Yes"};
        buttons[count++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT,
                            HOST_ANSWER_NO, "No"};
        break;
    case HOST_BOX_YESNOCANCEL:
        flags = SDL_MESSAGEBOX_WARNING;
        buttons[count++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, HOST_ANSWER_YES, "Yes"};
        buttons[count++] = {0, HOST_ANSWER_NO, "No"};
        buttons[count++] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, HOST_ANSWER_CANCEL, "Cancel"};
        break;
    }
    SDL_MessageBoxData data{};
    data.flags = flags;
    data.window = nullptr;
    data.title = title;
    data.message = text;
    data.numbuttons = count;
    data.buttons = buttons;
    int answer = -1;
    if (SDL_ShowMessageBox(&data, &answer) < 0 || answer < 0) {
        // No box could be shown (or it was closed): the text goes to standard error and
        // the question gets the answer that changes nothing.
        std::fprintf(stderr, "%s: %s\n", title, text);
        return headless_box_default_answer(kind);
    }
    return answer;
}

// The buttons of a box: Yes and No end it with their answers; Enter is OK, which gives the
// box's default answer, and Esc or the close box is Cancel.
const int BOX_DIALOG_ID = 0xb0c5;
const int BOX_TEXT = 3;

int box_handler(dialog_t *d, const dialog_event_t *e)
{
    if (e->kind == DIALOG_EVENT_COMMAND && (e->control == HOST_ANSWER_YES || e->control == HOST_ANSWER_NO)) {
        dialog_end(d, e->control);
    }
    return 0;
}

int sdl_box(host_box_kind_t kind, const char *title, const char *text)
{
    if (display_lost) {
        std::fprintf(stderr, "%s: %s\n", title, text);
        return headless_box_default_answer(kind);
    }
    if (windows.empty()) {
        return system_box(kind, title, text);
    }
    // A box is a dialog of the window it belongs to: centred on it, drawn with it, and
    // ended as cancelled when the program must end.
    int text_width = 0, text_height = 0;
    sdl_imgui_text_size(windows.front()->ui, text, &text_width, &text_height);
    std::vector<dialog_control_t> controls;
    controls.push_back({BOX_TEXT, DIALOG_LABEL, 0, text, 10, 8, text_width, text_height, 0, 0});
    switch (kind) {
    case HOST_BOX_ERROR:
    case HOST_BOX_MESSAGE:
        controls.push_back({DIALOG_ID_OK, DIALOG_BUTTON, 2, "OK", 0, 0, 80, 0, DIALOG_BUTTON_ROW, 0});
        break;
    case HOST_BOX_YESNO:
        controls.push_back({HOST_ANSWER_YES, DIALOG_BUTTON, 0, "Yes", 0, 0, 80, 0, DIALOG_BUTTON_ROW, 0});
        controls.push_back({HOST_ANSWER_NO, DIALOG_BUTTON, 0, "No", 0, 0, 80, 0, DIALOG_BUTTON_ROW, 0});
        break;
    case HOST_BOX_YESNOCANCEL:
        controls.push_back({HOST_ANSWER_YES, DIALOG_BUTTON, 0, "Yes", 0, 0, 80, 0, DIALOG_BUTTON_ROW, 0});
        controls.push_back({HOST_ANSWER_NO, DIALOG_BUTTON, 0, "No", 0, 0, 80, 0, DIALOG_BUTTON_ROW, 0});
        controls.push_back({DIALOG_ID_CANCEL, DIALOG_BUTTON, 3, "Cancel", 0, 0, 80, 0, DIALOG_BUTTON_ROW, 0});
        break;
    }
    const int buttons = static_cast<int>(controls.size()) - 1;
    const int width = std::max(text_width + 20, 85 * buttons + 15);
    const dialog_template_t box = {BOX_DIALOG_ID, 0, title != nullptr ? title : "", width, text_height + 16,
                                   controls.data(), static_cast<int>(controls.size()), box_handler};
    const int result = dialog_run(&box, nullptr);
    if (dialog_ending()) {
        // Nobody answered it: the program ends.
        std::fprintf(stderr, "%s: %s\n", title, text);
    }
    const bool question = kind == HOST_BOX_YESNO || kind == HOST_BOX_YESNOCANCEL;
    if (result == HOST_ANSWER_YES || result == HOST_ANSWER_NO) {
        return result;
    }
    if (!question) {
        return HOST_ANSWER_OK;
    }
    if (result == DIALOG_ID_OK) {
        // Enter: Yes where the box offers Cancel too, else No (the answer that changes nothing).
        return kind == HOST_BOX_YESNOCANCEL ? HOST_ANSWER_YES : HOST_ANSWER_NO;
    }
    return kind == HOST_BOX_YESNOCANCEL ? HOST_ANSWER_CANCEL : HOST_ANSWER_NO;
}

// ---- Windows and surfaces ---------------------------------------------------------------

host_window_t *sdl_window_create(const host_window_spec_t *spec)
{
    if (spec == nullptr || spec->width <= 0 || spec->height <= 0) {
        return nullptr;
    }
    auto *s = new sdl_window_t();
    s->width = spec->width;
    s->height = spec->height;
    int x = spec->x < 0 ? static_cast<int>(SDL_WINDOWPOS_UNDEFINED) : spec->x;
    int y = spec->y < 0 ? static_cast<int>(SDL_WINDOWPOS_UNDEFINED) : spec->y;
    s->window = SDL_CreateWindow(spec->title != nullptr ? spec->title : "", x, y, s->width, s->height,
                                 SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
    if (s->window != nullptr) {
        s->renderer = SDL_CreateRenderer(s->window, -1, 0);
        if (s->renderer == nullptr) {
            s->renderer = SDL_CreateRenderer(s->window, -1, SDL_RENDERER_SOFTWARE);
        }
    }
    if (s->window != nullptr && s->renderer != nullptr) {
        s->ui = sdl_imgui_create(s->window, s->renderer, host_of(s));
    }
    if (s->window == nullptr || s->renderer == nullptr || !make_texture(s)) {
        std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
        if (s->texture != nullptr) {
            SDL_DestroyTexture(s->texture);
        }
        if (s->renderer != nullptr) {
            SDL_DestroyRenderer(s->renderer);
        }
        if (s->window != nullptr) {
            SDL_DestroyWindow(s->window);
        }
        delete s;
        return nullptr;
    }
    windows.push_back(s);
    return host_of(s);
}

void sdl_window_destroy(host_window_t *window)
{
    if (sdl_text_window_destroy(window)) {
        return;
    }
    sdl_window_t *s = of(window);
    if (s == nullptr) {
        return;
    }
    sdl_text_windows_of_frame_destroy(window);
    windows.erase(std::find(windows.begin(), windows.end(), s));
    if (!display_lost) {
        sdl_imgui_destroy(s->ui);
        SDL_DestroyTexture(s->texture);
        SDL_DestroyRenderer(s->renderer);
        SDL_DestroyWindow(s->window);
    }
    delete s;
}

void sdl_window_set_title(host_window_t *window, const char *title)
{
    if (display_lost || sdl_text_window_set_title(window, title)) {
        return;
    }
    sdl_window_t *s = of(window);
    if (s != nullptr) {
        SDL_SetWindowTitle(s->window, title != nullptr ? title : "");
    }
}

void sdl_window_resize(host_window_t *window, int width, int height)
{
    if (display_lost) {
        return;
    }
    sdl_window_t *s = of(window);
    if (s == nullptr || width <= 0 || height <= 0 || s->locked) {
        return;
    }
    // A maximised window keeps its size; the canvas is centred in it.
    const bool keeps_size = (SDL_GetWindowFlags(s->window) & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_FULLSCREEN)) != 0;
    if (keeps_size) {
        return;
    }
    if (width != s->width || height != s->height) {
        s->width = width;
        s->height = height;
        make_texture(s);
    }
    set_window_size(s);
}

void sdl_window_show(host_window_t *window, int show)
{
    if (display_lost) {
        return;
    }
    sdl_window_t *s = of(window);
    if (s == nullptr) {
        return;
    }
    if (show) {
        SDL_ShowWindow(s->window);
        s->dirty = true;
    } else {
        SDL_HideWindow(s->window);
    }
}

// The renderers present without waiting for the display (SDL cannot tell a real vertical
// blank from a simulated one or a swap that does not block, as under Xvfb), so there is no
// blank to wait for: no window reports a refresh rate, and the frame timing paces by its
// own timer whatever the display's rate.
float sdl_window_refresh_rate(host_window_t *)
{
    return 0.0f;
}

void sdl_window_set_topmost(host_window_t *window, int topmost)
{
    if (display_lost) {
        return;
    }
    sdl_window_t *s = of(window);
    if (s != nullptr) {
        SDL_SetWindowAlwaysOnTop(s->window, topmost ? SDL_TRUE : SDL_FALSE);
    }
}

int sdl_window_client_size(host_window_t *window, int *width, int *height)
{
    sdl_window_t *s = of(window);
    if (s == nullptr) {
        return -1;
    }
    *width = s->width;
    *height = s->height;
    return 0;
}

int sdl_window_minimized(host_window_t *window)
{
    sdl_window_t *s = of(window);
    return s != nullptr && minimized(s) ? 1 : 0;
}

int sdl_surface_lock(host_window_t *window, host_surface_t *surface)
{
    sdl_window_t *s = of(window);
    if (s == nullptr || s->locked) {
        return -1;
    }
    s->locked = true;
    surface->pixels = reinterpret_cast<uint8_t *>(s->pixels.data());
    surface->pitch = s->width * 4;
    surface->width = s->width;
    surface->height = s->height;
    surface->depth = 32;
    return 0;
}

void sdl_surface_unlock(host_window_t *window)
{
    sdl_window_t *s = of(window);
    if (s != nullptr) {
        s->locked = false;
        s->dirty = true;
    }
}

void sdl_surface_present(host_window_t *window)
{
    // Shown with the next pump, once per frame however many rectangles changed.
    sdl_window_t *s = of(window);
    if (s != nullptr) {
        s->dirty = true;
    }
}

// ---- Events -----------------------------------------------------------------------------

void deliver(host_event_kind_t kind, sdl_window_t *s, int code, int value, int dx = 0, int dy = 0,
             const char *text = nullptr, int alt = 0)
{
    host_event_t e{};
    e.kind = kind;
    e.window = s != nullptr ? host_of(s) : (windows.empty() ? nullptr : host_of(windows.front()));
    e.code = code;
    e.value = value;
    e.dx = dx;
    e.dy = dy;
    e.text = text;
    e.alt = alt;
    host_deliver_event(&e);
}

void deliver_resize(sdl_window_t *s)
{
    deliver(HOST_EVENT_RESIZE, s, 0, s->width, 0, s->height);
}

void window_event(const SDL_WindowEvent &we)
{
    sdl_window_t *s = by_id(we.windowID);
    if (s == nullptr) {
        return;
    }
    switch (we.event) {
    case SDL_WINDOWEVENT_CLOSE:
        close_delivered = true;
        deliver(HOST_EVENT_CLOSE, s, 0, 0);
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        deliver(HOST_EVENT_ACTIVATE, s, 0, 1);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        deliver(HOST_EVENT_ACTIVATE, s, 0, 0);
        break;
    case SDL_WINDOWEVENT_MOVED:
        if (s->awaiting) {
            s->awaiting = false;
            s->settling = std::min(s->settling, 3);
        }
        // Only the place of a window shown normally is remembered.
        if ((SDL_GetWindowFlags(s->window) & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED | SDL_WINDOW_FULLSCREEN)) == 0) {
            deliver(HOST_EVENT_MOVE, s, 0, 0, we.data1, we.data2);
        }
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
        if (s->awaiting) {
            s->awaiting = false;
            s->settling = std::min(s->settling, 3);
        }
        // The surface follows the client area; the new one starts black and the user
        // interface paints the picture into it.
        int w = we.data1, h = we.data2;
        if (SDL_GetRendererOutputSize(s->renderer, &w, &h) != 0) {
            w = we.data1;
            h = we.data2;
        }
        h -= client_top(s);
        if (s->frame && (SDL_GetWindowFlags(s->window) & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED)) == 0) {
            SDL_GetWindowSize(s->window, &s->normal_width, &s->normal_height);
        }
        if (w > 0 && h > 0 && !s->locked && (w != s->width || h != s->height)) {
            s->width = w;
            s->height = h;
            make_texture(s);
        }
        s->dirty = true;
        deliver(HOST_EVENT_RESIZE, s, 0, s->width, 0, s->height);
        break;
    }
    case SDL_WINDOWEVENT_RESTORED:
        // Nothing was drawn while it was minimised.
        s->dirty = true;
        deliver(HOST_EVENT_PAINT, s, 0, 0);
        break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SHOWN:
        s->dirty = true;
        break;
    default:
        break;
    }
}

sdl_window_t *event_window(const SDL_Event &ev)
{
    switch (ev.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        return by_id(ev.key.windowID);
    case SDL_TEXTINPUT:
        return by_id(ev.text.windowID);
    case SDL_MOUSEMOTION:
        return by_id(ev.motion.windowID);
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        return by_id(ev.button.windowID);
    case SDL_MOUSEWHEEL:
        return by_id(ev.wheel.windowID);
    case SDL_WINDOWEVENT:
        return by_id(ev.window.windowID);
    default:
        return nullptr;
    }
}

int sdl_pump(void)
{
    if (display_lost) {
        return 0;
    }
    int handled = 0;
    close_delivered = false;
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
        handled++;
        // The menus, the status bar and the dialogs see every event of their window first;
        // what they take does not reach the emulation.
        sdl_window_t *target = event_window(ev);
        if (target == nullptr && !windows.empty() && (ev.type == SDL_KEYDOWN || ev.type == SDL_KEYUP)) {
            target = windows.front();
        }
        if (target != nullptr && target->ui != nullptr) {
            if (ev.type != SDL_WINDOWEVENT) {
                target->dirty = true;
            }
            if (sdl_imgui_event(target->ui, &ev)) {
                continue;
            }
        }
        if (target != nullptr && target->frame) {
            // ImGui sees a press and its release only in frames of their own.
            target->settle = 3;
            // A frame's keys go to its active text window; its pointer is ImGui's.
            if (ev.type == SDL_KEYDOWN || ev.type == SDL_TEXTINPUT) {
                sdl_textwin_key(host_of(target), ev);
                continue;
            }
            if (ev.type == SDL_KEYUP || ev.type == SDL_MOUSEMOTION || ev.type == SDL_MOUSEBUTTONDOWN
                || ev.type == SDL_MOUSEBUTTONUP || ev.type == SDL_MOUSEWHEEL) {
                continue;
            }
        }
        switch (ev.type) {
        case SDL_QUIT:
            // The session asks the program to end: as if the window were closed.
            if (!close_delivered) {
                deliver(HOST_EVENT_CLOSE, nullptr, 0, 0);
            }
            break;
        case SDL_WINDOWEVENT:
            window_event(ev.window);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            if (ev.key.repeat) {
                break;
            }
            host_event_t e{};
            e.kind = ev.type == SDL_KEYDOWN ? HOST_EVENT_KEY_DOWN : HOST_EVENT_KEY_UP;
            sdl_window_t *s = by_id(ev.key.windowID);
            e.window = s != nullptr ? host_of(s) : (windows.empty() ? nullptr : host_of(windows.front()));
            e.code = winkbd_keynum_from_usage(ev.key.keysym.scancode);
            e.value = ev.type == SDL_KEYDOWN;
            e.alt = (ev.key.keysym.mod & KMOD_ALT) != 0;
            e.ctrl = (ev.key.keysym.mod & KMOD_CTRL) != 0;
            e.shift = (ev.key.keysym.mod & KMOD_SHIFT) != 0;
            host_deliver_event(&e);
            break;
        }
        case SDL_MOUSEMOTION:
            if (SDL_GetRelativeMouseMode()) {
                deliver(HOST_EVENT_MOUSE_MOVE, by_id(ev.motion.windowID), 0, 0, ev.motion.xrel, ev.motion.yrel);
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (ev.button.button == SDL_BUTTON_LEFT || ev.button.button == SDL_BUTTON_RIGHT) {
                deliver(HOST_EVENT_MOUSE_BUTTON, by_id(ev.button.windowID),
                        ev.button.button == SDL_BUTTON_LEFT ? 1 : 2, ev.type == SDL_MOUSEBUTTONDOWN);
            }
            break;
        case SDL_DROPFILE:
            if (ev.drop.file != nullptr) {
                if (dialog_open_count() == 0) {
                    deliver(HOST_EVENT_DROP, by_id(ev.drop.windowID), 0, (SDL_GetModState() & KMOD_SHIFT) != 0, 0, 0,
                            ev.drop.file);
                }
                SDL_free(ev.drop.file);
            }
            break;
        default:
            break;
        }
    }
    // A frame of every window that changed or whose menus or dialogs are in use, then
    // what the user chose in them.
    for (sdl_window_t *s : windows) {
        const bool dialogs = sdl_dialogs_in(host_of(s)) > 0;
        bool busy = s->ui != nullptr && (sdl_imgui_busy(s->ui) || dialogs);
        if (s->frame) {
            // A frame needs frames of its own only while something moves in it.
            busy = s->settle > 0 || dialogs || sdl_textwin_busy(host_of(s)) || sdl_textwin_due(host_of(s))
                   || (s->ui != nullptr && sdl_imgui_busy(s->ui) && SDL_GetMouseState(nullptr, nullptr) != 0);
        }
        if ((s->dirty || busy) && !s->locked && !minimized(s)) {
            present(s);
            if (s->settle > 0) {
                s->settle--;
            }
        }
    }
    sdl_imgui_run_actions();
    return handled;
}

int sdl_vblank_wait(video_canvas_t *)
{
    return -1; // no blank to wait for: see sdl_window_refresh_rate
}

// ---- Joysticks and mouse ----------------------------------------------------------------

int sdl_joy_count(void)
{
    return SDL_WasInit(SDL_INIT_JOYSTICK) ? SDL_NumJoysticks() : 0;
}

const char *sdl_joy_name(int index)
{
    if (SDL_IsGameController(index)) {
        return SDL_GameControllerNameForIndex(index);
    }
    return SDL_JoystickNameForIndex(index);
}

const char *sdl_joy_axis_name(int, int axis)
{
    static std::string name;
    static const char *const first[] = {"X-axis", "Y-axis", "Z-axis"};
    name = axis >= 0 && axis < 3 ? first[axis] : "Axis " + std::to_string(axis + 1);
    return name.c_str();
}

const char *sdl_joy_button_name(int, int button)
{
    static std::string name;
    name = "Button " + std::to_string(button + 1);
    return name.c_str();
}

int sdl_joy_open(int index)
{
    if (joysticks.count(index) != 0) {
        return 0;
    }
    SDL_Joystick *j = SDL_JoystickOpen(index);
    if (j == nullptr) {
        return -1;
    }
    joysticks[index] = j;
    return 0;
}

void sdl_joy_close(int index)
{
    auto it = joysticks.find(index);
    if (it != joysticks.end()) {
        SDL_JoystickClose(it->second);
        joysticks.erase(it);
    }
}

int sdl_joy_read(int index, host_joy_state_t *state)
{
    auto it = joysticks.find(index);
    if (it == joysticks.end() || !SDL_JoystickGetAttached(it->second)) {
        return -1;
    }
    SDL_JoystickUpdate();
    SDL_Joystick *j = it->second;
    state->num_axes = std::clamp(SDL_JoystickNumAxes(j), 0, HOST_JOY_MAX_AXES);
    for (int a = 0; a < state->num_axes; a++) {
        state->axis[a] = SDL_JoystickGetAxis(j, a);
        state->axis_min[a] = -32768;
        state->axis_max[a] = 32767;
    }
    state->num_buttons = std::clamp(SDL_JoystickNumButtons(j), 0, HOST_JOY_MAX_BUTTONS);
    for (int b = 0; b < state->num_buttons; b++) {
        state->button[b] = SDL_JoystickGetButton(j, b) ? 1 : 0;
    }
    return 0;
}

void sdl_mouse_grab(host_window_t *window, int grab)
{
    if (display_lost) {
        return;
    }
    if (of(window) != nullptr || !grab) {
        SDL_SetRelativeMouseMode(grab ? SDL_TRUE : SDL_FALSE);
    }
}

void sdl_window_set_menu(host_window_t *window, const host_menu_t *menu)
{
    sdl_window_t *s = of(window);
    if (s == nullptr || display_lost) {
        return;
    }
    const bool had = s->menu != nullptr;
    s->menu = menu;
    if (had != (menu != nullptr) && !s->fullscreen) {
        if (s->frame) {
            frame_bars_changed(s);
        } else {
            set_window_size(s);
        }
    }
    s->dirty = true;
}

void sdl_window_set_statusbar(host_window_t *window, const host_statusbar_t *bar)
{
    if (sdl_window_t *s = of(window)) {
        s->bar = bar;
        s->dirty = true;
    }
}

void sdl_window_statusbar_changed(host_window_t *window)
{
    if (sdl_window_t *s = of(window)) {
        s->dirty = true;
    }
}

int sdl_display_count(void)
{
    return display_lost ? 0 : std::max(0, SDL_GetNumVideoDisplays());
}

const char *sdl_display_name(int display)
{
    return display_lost ? nullptr : SDL_GetDisplayName(display);
}

int sdl_display_mode_count(int display)
{
    return display_lost ? 0 : std::max(0, SDL_GetNumDisplayModes(display));
}

int sdl_display_mode(int display, int index, host_display_mode_t *mode)
{
    SDL_DisplayMode m{};
    if (display_lost || SDL_GetDisplayMode(display, index, &m) != 0) {
        return -1;
    }
    mode->width = m.w;
    mode->height = m.h;
    mode->depth = static_cast<int>(SDL_BITSPERPIXEL(m.format));
    mode->refresh = m.refresh_rate;
    return 0;
}

// The display's mode closest to the one asked for (SDL's choice: at least as large); -1
// when it has none or refuses it.
int sdl_window_fullscreen(host_window_t *window, int display, const host_display_mode_t *mode)
{
    sdl_window_t *s = of(window);
    if (s == nullptr || display_lost || s->locked) {
        return -1;
    }
    if (mode == nullptr) {
        if (!s->fullscreen) {
            return 0;
        }
        SDL_SetWindowFullscreen(s->window, 0);
        if (s->covering) {
            SDL_SetWindowBordered(s->window, SDL_TRUE);
            s->covering = false;
        }
        s->fullscreen = false;
        s->width = s->windowed_width;
        s->height = s->windowed_height;
        make_texture(s);
        set_window_size(s);
        // Back where it was.
        SDL_SetWindowPosition(s->window, s->windowed_x, s->windowed_y);
        return 0;
    }
    if (display < 0 || display >= SDL_GetNumVideoDisplays()) {
        display = 0;
    }
    SDL_DisplayMode want{};
    want.w = mode->width;
    want.h = mode->height;
    want.refresh_rate = mode->refresh;
    want.format = mode->depth == 32 || mode->depth == 24 ? SDL_PIXELFORMAT_RGB888
                  : mode->depth == 16 ? SDL_PIXELFORMAT_RGB565 : 0;
    SDL_DisplayMode closest{};
    if (SDL_GetClosestDisplayMode(display, &want, &closest) == nullptr) {
        return -1;
    }
    if (!s->fullscreen) {
        s->windowed_width = s->width;
        s->windowed_height = s->height;
        SDL_GetWindowPosition(s->window, &s->windowed_x, &s->windowed_y);
    }
    SDL_Rect bounds{};
    SDL_GetDisplayBounds(display, &bounds);
    SDL_SetWindowPosition(s->window, bounds.x, bounds.y);
    if (SDL_SetWindowDisplayMode(s->window, &closest) != 0 || SDL_SetWindowFullscreen(s->window, SDL_WINDOW_FULLSCREEN) != 0) {
        SDL_SetWindowFullscreen(s->window, 0);
        return -1;
    }
    s->fullscreen = true;
    s->width = closest.w;
    s->height = closest.h;
    make_texture(s);
    // Without a window manager nobody acts on the request: the window covers the
    // display by its own place and size.
    SDL_PumpEvents();
    int w = 0, h = 0;
    SDL_GetWindowSize(s->window, &w, &h);
    if (w != closest.w || h != closest.h) {
        SDL_SetWindowFullscreen(s->window, 0);
        SDL_SetWindowBordered(s->window, SDL_FALSE);
        SDL_SetWindowPosition(s->window, bounds.x, bounds.y);
        SDL_SetWindowSize(s->window, closest.w, closest.h);
        s->covering = true;
    }
    return 0;
}

void sdl_cursor_show(int show)
{
    if (!display_lost) {
        SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
    }
}

void sdl_dialog_opened(dialog_t *dialog)
{
    if (sdl_window_t *s = of(sdl_dialog_window(dialog))) {
        s->dirty = true;
    }
}

// The window goes back to its size (when it grew for the dialog) with its next frame.
void sdl_dialog_closed(dialog_t *dialog)
{
    if (sdl_window_t *s = of(sdl_dialog_window(dialog))) {
        s->dirty = true;
    }
}

// ---- Frames ---------------------------------------------------------------------------------

host_window_t *sdl_frame_create(const host_window_spec_t *spec)
{
    host_window_t *host = sdl_window_create(spec);
    if (sdl_window_t *s = of(host)) {
        s->frame = true;
        s->normal_width = spec->width;
        s->normal_height = spec->height;
    }
    return host;
}

void sdl_window_set_toolbar(host_window_t *window, const host_toolbar_t *bar)
{
    sdl_window_t *s = of(window);
    if (s == nullptr || !s->frame || display_lost) {
        return;
    }
    const bool had = s->toolbar != nullptr;
    s->toolbar = bar;
    if (had != (bar != nullptr)) {
        frame_bars_changed(s);
    }
    s->dirty = true;
}

void sdl_window_set_min_size(host_window_t *window, int width, int height)
{
    sdl_window_t *s = of(window);
    if (s == nullptr || display_lost) {
        return;
    }
    s->min_width = width;
    s->min_height = height;
    set_min_size(s);
}

int sdl_window_get_placement(host_window_t *window, host_placement_t *placement)
{
    sdl_window_t *s = of(window);
    if (s == nullptr || !s->frame || display_lost) {
        return -1;
    }
    const Uint32 flags = SDL_GetWindowFlags(s->window);
    placement->show = (flags & SDL_WINDOW_MINIMIZED) ? HOST_SHOW_MINIMIZED
                      : (flags & SDL_WINDOW_MAXIMIZED) ? HOST_SHOW_MAXIMIZED : HOST_SHOW_NORMAL;
    SDL_GetWindowPosition(s->window, &placement->x, &placement->y);
    if (placement->show == HOST_SHOW_NORMAL) {
        SDL_GetWindowSize(s->window, &s->normal_width, &s->normal_height);
    }
    placement->width = s->normal_width;
    placement->height = s->normal_height;
    return 0;
}

void sdl_window_set_placement(host_window_t *window, const host_placement_t *placement)
{
    sdl_window_t *s = of(window);
    if (s == nullptr || !s->frame || display_lost || placement == nullptr || placement->width <= 0
        || placement->height <= 0) {
        return;
    }
    SDL_RestoreWindow(s->window);
    SDL_SetWindowPosition(s->window, placement->x, placement->y);
    SDL_SetWindowSize(s->window, placement->width, placement->height);
    s->normal_width = placement->width;
    s->normal_height = placement->height;
    if (placement->show == HOST_SHOW_MAXIMIZED) {
        SDL_MaximizeWindow(s->window);
    } else if (placement->show == HOST_SHOW_MINIMIZED) {
        SDL_MinimizeWindow(s->window);
    }
    // The client area follows at once; the window manager's answer may change it again.
    int w = 0, h = 0;
    SDL_GetWindowSize(s->window, &w, &h);
    const int height = std::max(1, h - client_top(s));
    if (w > 0 && (w != s->width || height != s->height)) {
        s->width = w;
        s->height = height;
        make_texture(s);
    }
    s->dirty = true;
}

void sdl_window_activate(host_window_t *window)
{
    if (display_lost || sdl_text_window_activate(window)) {
        return;
    }
    if (sdl_window_t *s = of(window)) {
        // Raised, and given the keys: without a window manager raising alone leaves them
        // where they were (nowhere, once the window that had them is gone).
        SDL_RaiseWindow(s->window);
        SDL_SetWindowInputFocus(s->window);
    }
}

int sdl_clipboard_set(const char *text)
{
    return !display_lost && SDL_SetClipboardText(text) == 0 ? 0 : -1;
}

const host_backend_hooks_t backend_record = {
    .name = "sdl",
    .box = sdl_box,
    .pump = sdl_pump,
    .vblank_wait = sdl_vblank_wait,
    .window_create = sdl_window_create,
    .window_destroy = sdl_window_destroy,
    .window_set_title = sdl_window_set_title,
    .window_resize = sdl_window_resize,
    .window_show = sdl_window_show,
    .window_refresh_rate = sdl_window_refresh_rate,
    .window_set_topmost = sdl_window_set_topmost,
    .surface_lock = sdl_surface_lock,
    .surface_unlock = sdl_surface_unlock,
    .surface_present = sdl_surface_present,
    .joy_count = sdl_joy_count,
    .joy_name = sdl_joy_name,
    .joy_axis_name = sdl_joy_axis_name,
    .joy_button_name = sdl_joy_button_name,
    .joy_open = sdl_joy_open,
    .joy_close = sdl_joy_close,
    .joy_read = sdl_joy_read,
    .mouse_grab = sdl_mouse_grab,
    .window_client_size = sdl_window_client_size,
    .window_minimized = sdl_window_minimized,
    .window_set_menu = sdl_window_set_menu,
    .window_set_statusbar = sdl_window_set_statusbar,
    .window_statusbar_changed = sdl_window_statusbar_changed,
    .display_count = sdl_display_count,
    .display_name = sdl_display_name,
    .display_mode_count = sdl_display_mode_count,
    .display_mode = sdl_display_mode,
    .window_fullscreen = sdl_window_fullscreen,
    .cursor_show = sdl_cursor_show,
    .dialog_opened = sdl_dialog_opened,
    .dialog_closed = sdl_dialog_closed,
    .frame_create = sdl_frame_create,
    .window_set_toolbar = sdl_window_set_toolbar,
    .window_set_min_size = sdl_window_set_min_size,
    .window_get_placement = sdl_window_get_placement,
    .window_set_placement = sdl_window_set_placement,
    .window_activate = sdl_window_activate,
    .text_window_create = sdl_text_window_create,
    .text_window_place = sdl_text_window_place,
    .text_window_set_view = sdl_text_window_set_view,
    .text_window_popup = sdl_text_window_popup,
    .text_metrics = sdl_text_metrics,
    .clipboard_set = sdl_clipboard_set,
};

// Xlib's report that the connection to the display is lost. It must not return into
// Xlib (which would end the program itself): the user interface is told, then the program
// ends through its normal exit, which finds the display marked gone.
int x_io_error(void *)
{
    if (!display_lost) {
        display_lost = true;
        host_event_t e{};
        e.kind = HOST_EVENT_DISPLAY_LOST;
        host_deliver_event(&e);
    }
    host_exit(1);
    std::_Exit(1);
}

// On X11, the lost display is caught through Xlib's I/O error handler (the library SDL
// loaded; nothing is loaded here).
void watch_x_display(void)
{
    const char *driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "x11") != 0) {
        return;
    }
    void *x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (x11 == nullptr) {
        return;
    }
    using io_handler_t = int (*)(void *);
    using set_handler_t = io_handler_t (*)(io_handler_t);
    auto set_handler = reinterpret_cast<set_handler_t>(dlsym(x11, "XSetIOErrorHandler"));
    if (set_handler != nullptr) {
        set_handler(x_io_error);
    }
}

void sdl_host_close(void)
{
    if (display_lost) {
        // SDL's own shutdown would talk to the display.
        windows.clear();
        return;
    }
    for (auto &j : joysticks) {
        SDL_JoystickClose(j.second);
    }
    joysticks.clear();
    while (!windows.empty()) {
        sdl_window_destroy(host_of(windows.back()));
    }
    SDL_Quit();
}

} // namespace

host_window_t *sdl_dialog_window(const dialog_t *dialog)
{
    host_window_t *owner = dialog_owner(dialog);
    if (host_window_t *frame = sdl_text_window_frame(owner)) {
        owner = frame;
    }
    if (of(owner) != nullptr) {
        return owner;
    }
    return windows.empty() ? nullptr : host_of(windows.front());
}

int sdl_dialogs_in(host_window_t *window)
{
    int count = 0;
    for (int i = 0; i < dialog_open_count(); i++) {
        count += sdl_dialog_window(dialog_at(i)) == window ? 1 : 0;
    }
    return count;
}

void sdl_frame_dirty(host_window_t *frame)
{
    if (sdl_window_t *s = of(frame)) {
        s->dirty = true;
    }
}

const host_backend_hooks_t *sdl_host_open(void)
{
    const char *display = std::getenv("DISPLAY");
    const char *wayland = std::getenv("WAYLAND_DISPLAY");
    const char *driver = std::getenv("SDL_VIDEODRIVER");
    bool any = (display != nullptr && *display != '\0') || (wayland != nullptr && *wayland != '\0')
               || (driver != nullptr && *driver != '\0');
    if (!any) {
        return nullptr;
    }
    // Interrupt and termination signals stay with the program's own handlers, and closing
    // the last window is the window's business, not a quit request.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
#ifdef SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
#endif
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // Presents never wait for the display, whatever the environment asks: the frame timing
    // does the pacing.
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
        return nullptr;
    }
    watch_x_display();
    SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
    SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
    std::atexit(sdl_host_close);
    return &backend_record;
}
