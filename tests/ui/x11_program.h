// The real program on an X display of its own (Xvfb) for tests that look at its window: the
// few Xlib and XTest calls loaded at run time, screenshots of a window kept as PNG files in
// the tests' output folder, runs of text found in a screenshot, and the pointer and keys.
// Tests that include it skip (with the reason) where Xvfb or Xlib are missing.
#pragma once

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <png.h>

#include "support/process.h"
#include "support/tempdir.h"
#include "support/testpng.h"
#include "support/xsession.h"

#if __has_include(<X11/Xlib.h>)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#define HAVE_XLIB_HEADERS 1
#endif

namespace x11_test {

namespace fs = std::filesystem;


inline void write_file(const fs::path &p, const std::vector<uint8_t> &data)
{
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char *>(data.data()), static_cast<std::streamsize>(data.size()));
}

inline std::vector<uint8_t> read_file(const fs::path &p)
{
    std::ifstream f(p, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

inline std::string log_text(const fs::path &log)
{
    std::vector<uint8_t> d = read_file(log);
    return std::string(d.begin(), d.end());
}

inline std::string log_tail(const fs::path &log)
{
    std::string text = log_text(log);
    return text.substr(text.size() > 1500 ? text.size() - 1500 : 0);
}

// The ROM files of the window tests, written into the folder: our KERNAL
// (tests/roms/ui_screen.a, also in the flash image), a BASIC of RTS, and a character ROM whose
// character 1 is a solid block; their options, and *ok false when the KERNAL was not built.
inline std::vector<std::string> test_rom_args(const fs::path &dir, bool *ok)
{
    std::vector<uint8_t> kernal = read_file(fs::path(SORREL_BUILD_DIR) / "roms" / "ui_screen.bin");
    *ok = kernal.size() == 0x2000;
    std::vector<uint8_t> chargen(0x1000, 0);
    for (int i = 8; i < 16; i++) {
        chargen[static_cast<size_t>(i)] = 0xff;
    }
    std::vector<uint8_t> flash(2 * 1024 * 1024, 0xff);
    if (*ok) {
        std::copy(kernal.begin(), kernal.end(), flash.begin() + 0xe000);
    }
    write_file(dir / "kernal.bin", kernal);
    write_file(dir / "basic.bin", std::vector<uint8_t>(0x2000, 0x60));
    write_file(dir / "chargen.bin", chargen);
    write_file(dir / "dtvrom.bin", flash);
    return {"-kernal", (dir / "kernal.bin").string(), "-basic", (dir / "basic.bin").string(),
            "-chargen", (dir / "chargen.bin").string(), "-c64dtvromimage", (dir / "dtvrom.bin").string()};
}

#ifdef HAVE_XLIB_HEADERS

// The few Xlib calls the screenshot needs, loaded at run time.
struct xlib_t {
    void *handle = nullptr;
    Display *(*OpenDisplay)(const char *);
    int (*CloseDisplay)(Display *);
    Window (*root_window)(Display *);
    Status (*QueryTree)(Display *, Window, Window *, Window *, Window **, unsigned int *);
    Status (*FetchName)(Display *, Window, char **);
    int (*Free)(void *);
    Status (*GetWindowAttributes)(Display *, Window, XWindowAttributes *);
    XImage *(*GetImage)(Display *, Drawable, int, int, unsigned int, unsigned int, unsigned long, int);
    Atom (*InternAtom)(Display *, const char *, Bool);
    Status (*SendEvent)(Display *, Window, Bool, long, XEvent *);
    int (*Flush)(Display *);
    XErrorHandler (*SetErrorHandler)(XErrorHandler);
    int (*ResizeWindow)(Display *, Window, unsigned int, unsigned int);
    int (*Sync)(Display *, Bool);
    KeyCode (*KeysymToKeycode)(Display *, KeySym);
    Bool (*TranslateCoordinates)(Display *, Window, Window, int, int, int *, int *, Window *);
    KeySym (*KeycodeToKeysym)(Display *, KeyCode, int);
    // XTest, for the pointer and the keys.
    void *xtst = nullptr;
    int (*FakeKeyEvent)(Display *, unsigned int, Bool, unsigned long);
    int (*FakeButtonEvent)(Display *, unsigned int, Bool, unsigned long);
    int (*FakeMotionEvent)(Display *, int, int, int, unsigned long);

    bool load()
    {
        handle = dlopen("libX11.so.6", RTLD_NOW);
        if (handle == nullptr) {
            return false;
        }
        bool all = true;
        auto get = [&](auto &fn, const char *name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(handle, name));
            all = all && fn != nullptr;
        };
        get(OpenDisplay, "XOpenDisplay");
        get(CloseDisplay, "XCloseDisplay");
        get(root_window, "XDefaultRootWindow");
        get(QueryTree, "XQueryTree");
        get(FetchName, "XFetchName");
        get(Free, "XFree");
        get(GetWindowAttributes, "XGetWindowAttributes");
        get(GetImage, "XGetImage");
        get(InternAtom, "XInternAtom");
        get(SendEvent, "XSendEvent");
        get(Flush, "XFlush");
        get(SetErrorHandler, "XSetErrorHandler");
        get(ResizeWindow, "XResizeWindow");
        get(Sync, "XSync");
        get(KeysymToKeycode, "XKeysymToKeycode");
        get(TranslateCoordinates, "XTranslateCoordinates");
        get(KeycodeToKeysym, "XKeycodeToKeysym");
        return all;
    }

    bool load_xtest()
    {
        xtst = dlopen("libXtst.so.6", RTLD_NOW);
        if (xtst == nullptr) {
            return false;
        }
        FakeKeyEvent = reinterpret_cast<decltype(FakeKeyEvent)>(dlsym(xtst, "XTestFakeKeyEvent"));
        FakeButtonEvent = reinterpret_cast<decltype(FakeButtonEvent)>(dlsym(xtst, "XTestFakeButtonEvent"));
        FakeMotionEvent = reinterpret_cast<decltype(FakeMotionEvent)>(dlsym(xtst, "XTestFakeMotionEvent"));
        return FakeKeyEvent != nullptr && FakeButtonEvent != nullptr && FakeMotionEvent != nullptr;
    }
};

// Windows come and go while the tree is searched: a request about one that has just gone
// fails, and is not the end of this program (Xlib's own handler would exit).
inline int ignore_x_error(Display *, XErrorEvent *)
{
    return 0;
}

// A window whose title contains the text, searched through the whole tree.
inline Window find_window(xlib_t &x, Display *d, Window w, const std::string &text, std::string *title)
{
    char *name = nullptr;
    if (x.FetchName(d, w, &name) && name != nullptr) {
        std::string n = name;
        x.Free(name);
        if (n.find(text) != std::string::npos) {
            *title = n;
            return w;
        }
    }
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    if (!x.QueryTree(d, w, &root, &parent, &children, &count)) {
        return 0;
    }
    Window found = 0;
    for (unsigned int i = 0; i < count && found == 0; i++) {
        found = find_window(x, d, children[i], text, title);
    }
    if (children != nullptr) {
        x.Free(children);
    }
    return found;
}

struct rgb_t {
    int r, g, b;
    bool operator==(const rgb_t &o) const { return r == o.r && g == o.g && b == o.b; }
    bool operator!=(const rgb_t &o) const { return !(*this == o); }
};

struct screenshot_t {
    int width = 0, height = 0;
    std::vector<rgb_t> pixels;
    rgb_t at(int px, int py) const { return pixels[static_cast<size_t>(py * width + px)]; }
};

inline bool grab(xlib_t &x, Display *d, Window w, screenshot_t *shot)
{
    XWindowAttributes a;
    if (!x.GetWindowAttributes(d, w, &a) || a.map_state != IsViewable) {
        return false;
    }
    XImage *img = x.GetImage(d, w, 0, 0, static_cast<unsigned int>(a.width), static_cast<unsigned int>(a.height),
                             AllPlanes, ZPixmap);
    if (img == nullptr) {
        return false;
    }
    shot->width = a.width;
    shot->height = a.height;
    shot->pixels.resize(static_cast<size_t>(a.width) * static_cast<size_t>(a.height));
    for (int py = 0; py < a.height; py++) {
        for (int px = 0; px < a.width; px++) {
            unsigned long p = img->f.get_pixel(img, px, py);
            shot->pixels[static_cast<size_t>(py * a.width + px)] = {static_cast<int>((p >> 16) & 0xff),
                                                                    static_cast<int>((p >> 8) & 0xff),
                                                                    static_cast<int>(p & 0xff)};
        }
    }
    img->f.destroy_image(img);
    return true;
}

inline screenshot_t crop(const screenshot_t &s, int x0, int y0, int w, int h)
{
    screenshot_t out;
    out.width = w;
    out.height = h;
    for (int py = y0; py < y0 + h; py++) {
        for (int px = x0; px < x0 + w; px++) {
            out.pixels.push_back(s.at(px, py));
        }
    }
    return out;
}

// Keeps a screenshot as a PNG in the tests' output folder, for a person to look at.
inline void save_png(const screenshot_t &s, const std::string &name)
{
    save_test_png(name, s.width, s.height, [&](int px, int py) {
        const rgb_t c = s.at(px, py);
        return static_cast<uint32_t>(c.r << 16 | c.g << 8 | c.b);
    });
}

// The program on its own X display with its window found by the speed in its title (or by
// its first picture: wait_for_speed); the test skips where Xvfb or Xlib are missing. This process takes in whatever the program
// leaves running when it ends (a box's helper, say), so that it can be found.
struct program_on_x_t {
    xlib_t x;
    xvfb_t xvfb;
    temp_dir dir;
    fs::path cfg = dir / "cfg", log = dir / "window.log";
    fs::path ui_report = dir / "ui.txt";  // where the program reports what it shows (ui_report_t)
    pid_t pid = -1;
    Display *d = nullptr;
    Window w = 0;
    std::string title;
    std::string skip;  // why the test cannot run here
    // What start waits for: the speed in the window's title (the first speed update, two
    // seconds in) or, when this is false, the window's first picture, as the program's report
    // of what it shows tells (for a test that uses the program through that report).
    bool wait_for_speed = true;

    // Starts the program with the options, then the machine's (its ROMs, say: files the
    // caller may have put into `dir`). False with `skip` set when the test cannot run here,
    // or with a failure added.
    bool start(const std::vector<std::string> &options, const std::vector<std::string> &machine)
    {
        if (find_program("Xvfb").empty()) {
            skip = "Xvfb is not installed (scripts/setup installs it)";
            return false;
        }
        if (!x.load()) {
            skip = "libX11 cannot be loaded";
            return false;
        }
        x.SetErrorHandler(ignore_x_error);
        if (!xvfb.start()) {
            ADD_FAILURE() << "Xvfb did not start";
            return false;
        }
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        std::vector<std::string> args = {std::string(SORREL_BIN_DIR) + "/sorrel"};
        args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(), {"-logfile", "-"});
        args.insert(args.end(), machine.begin(), machine.end());
        pid = spawn_program(args, {"DISPLAY=" + xvfb.display, "SDL_AUDIODRIVER=dummy", "XDG_CONFIG_HOME=" + cfg.string(),
                                   "XDG_DATA_HOME=" + (dir / "data").string(), "SORREL_UI_REPORT=" + ui_report.string()},
                            log.string());
        if (pid <= 0) {
            ADD_FAILURE() << "the program did not start";
            return false;
        }
        poll_until([&] { return (d = x.OpenDisplay(xvfb.display.c_str())) != nullptr; }, 5000, 100);
        if (d == nullptr) {
            ADD_FAILURE() << "cannot open the display";
            return false;
        }
        if (wait_for_speed) {
            // The title shows the speed after the first speed update (every two seconds).
            poll_until([&] { return (w = find_window(x, d, x.root_window(d), " fps", &title)) != 0; }, 15000, 100);
            if (w == 0) {
                ADD_FAILURE() << "no window with the speed in its title\n" << log_text(log);
            }
        } else {
            poll_until([&] {
                return (w = find_window(x, d, x.root_window(d), "Sorrel", &title)) != 0 && fs::exists(ui_report);
            }, 15000, 20);
            if (w == 0 || !fs::exists(ui_report)) {
                ADD_FAILURE() << "no window with a picture\n" << log_text(log);
                w = 0;
            }
        }
        return w != 0;
    }

    // Our own connection goes before the server does.
    void close_display()
    {
        if (d != nullptr) {
            x.CloseDisplay(d);
            d = nullptr;
        }
    }

    // The program's exit status within the time, or -1 (it is then killed).
    int wait(int timeout_ms)
    {
        const int status = wait_program(pid, timeout_ms);
        pid = -1;
        return status;
    }

    // Processes the program left behind: this process's children other than the server.
    std::vector<pid_t> leftovers() const
    {
        std::vector<pid_t> found;
        for (const auto &entry : fs::directory_iterator("/proc")) {
            const std::string name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos) {
                continue;
            }
            std::ifstream stat(entry.path() / "stat");
            std::string line;
            std::getline(stat, line);
            const size_t close = line.rfind(')');
            int ppid = 0;
            char state = 0;
            if (close == std::string::npos ||
                std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) != 2) {
                continue;
            }
            const pid_t child = static_cast<pid_t>(std::stoi(name));
            if (ppid == getpid() && child != xvfb.pid) {
                found.push_back(child);
            }
        }
        return found;
    }

    ~program_on_x_t()
    {
        close_display();
        if (pid > 0) {
            kill(pid, SIGKILL);
            wait_program(pid, 5000);
        }
        for (pid_t left : leftovers()) {
            kill(left, SIGKILL);
            wait_program(left, 5000);
        }
        prctl(PR_SET_CHILD_SUBREAPER, 0);
    }
};

// The program on the test ROMs (test_rom_args), as program_on_x_t::start.
inline bool start_on_test_roms(program_on_x_t &p, const std::vector<std::string> &options)
{
    bool ok = false;
    const std::vector<std::string> roms = test_rom_args(p.dir.path(), &ok);
    if (!ok) {
        ADD_FAILURE() << "ui_screen.bin was not built";
        return false;
    }
    return p.start(options, roms);
}

// The program on the test ROMs for a test that uses it as a person does through its report,
// from its first picture on: the settings written to its settings file first, and XTest
// loaded for the pointer and the keys. False (with `skip` set when the test cannot run
// here) when it does not start.
inline bool start_for_user(program_on_x_t &p, const std::vector<std::string> &settings,
                           const std::vector<std::string> &options = {})
{
    p.wait_for_speed = false;
    fs::create_directories(p.cfg / "sorrel");
    std::ofstream ini(p.cfg / "sorrel" / "kelp.ini");
    ini << "[C64DTV]\n";
    for (const std::string &s : settings) {
        ini << s << "\n";
    }
    ini.close();
    if (!start_on_test_roms(p, options)) {
        return false;
    }
    if (!p.x.load_xtest()) {
        p.skip = "libXtst cannot be loaded";
        return false;
    }
    return true;
}

// Runs of dark (text) pixels along a row, as [first, last] columns, runs closer than `gap`
// joined: the words of a menu bar.
inline std::vector<std::pair<int, int>> text_runs(const screenshot_t &s, int y0, int y1, int x0, int x1, int gap)
{
    std::vector<std::pair<int, int>> runs;
    for (int px = x0; px < x1 && px < s.width; px++) {
        bool dark = false;
        for (int py = y0; py < y1 && py < s.height && !dark; py++) {
            const rgb_t c = s.at(px, py);
            dark = c.r + c.g + c.b < 300;
        }
        if (!dark) {
            continue;
        }
        if (!runs.empty() && px - runs.back().second <= gap) {
            runs.back().second = px;
        } else {
            runs.push_back({px, px});
        }
    }
    return runs;
}

// Rows with dark pixels between columns x0 and x1, as [first, last] rows.
inline std::vector<std::pair<int, int>> text_rows(const screenshot_t &s, int x0, int x1, int y0, int y1)
{
    std::vector<std::pair<int, int>> rows;
    for (int py = y0; py < y1 && py < s.height; py++) {
        bool dark = false;
        for (int px = x0; px < x1 && px < s.width && !dark; px++) {
            const rgb_t c = s.at(px, py);
            dark = c.r + c.g + c.b < 300;
        }
        if (!dark) {
            continue;
        }
        if (!rows.empty() && py - rows.back().second <= 2) {
            rows.back().second = py;
        } else {
            rows.push_back({py, py});
        }
    }
    return rows;
}

struct pointer_t {
    xlib_t &x;
    Display *d;
    Window w;
    void move(int px, int py)
    {
        int rx = 0, ry = 0;
        Window child;
        x.TranslateCoordinates(d, w, x.root_window(d), px, py, &rx, &ry, &child);
        x.FakeMotionEvent(d, -1, rx, ry, 0);
        x.Flush(d);
        usleep(150000);
    }
    void click(int px, int py)
    {
        move(px, py);
        x.FakeButtonEvent(d, 1, True, 0);
        x.Flush(d);
        usleep(100000);
        x.FakeButtonEvent(d, 1, False, 0);
        x.Flush(d);
        usleep(300000);
    }
    void alt_key(KeySym key)
    {
        const unsigned int alt = x.KeysymToKeycode(d, XK_Alt_L), k = x.KeysymToKeycode(d, key);
        x.FakeKeyEvent(d, alt, True, 0);
        x.Flush(d);
        usleep(100000);
        x.FakeKeyEvent(d, k, True, 0);
        x.Flush(d);
        usleep(100000);
        x.FakeKeyEvent(d, k, False, 0);
        x.FakeKeyEvent(d, alt, False, 0);
        x.Flush(d);
        usleep(300000);
    }
    // Two clicks close enough in time for a double click, each press and release a frame
    // or more apart even while the window draws slowly.
    void double_click(int px, int py)
    {
        move(px, py);
        for (int i = 0; i < 2; i++) {
            x.FakeButtonEvent(d, 1, True, 0);
            x.Flush(d);
            usleep(50000);
            x.FakeButtonEvent(d, 1, False, 0);
            x.Flush(d);
            usleep(i == 0 ? 90000 : 300000);
        }
    }
    // Types printable ASCII text, with Shift where the keyboard map needs it.
    void type(const std::string &text)
    {
        const unsigned int shift = x.KeysymToKeycode(d, XK_Shift_L);
        for (char ch : text) {
            const KeySym sym = static_cast<KeySym>(static_cast<unsigned char>(ch));
            const unsigned int k = x.KeysymToKeycode(d, sym);
            const bool shifted = x.KeycodeToKeysym(d, static_cast<KeyCode>(k), 0) != sym;
            if (shifted) {
                x.FakeKeyEvent(d, shift, True, 0);
            }
            x.FakeKeyEvent(d, k, True, 0);
            x.FakeKeyEvent(d, k, False, 0);
            if (shifted) {
                x.FakeKeyEvent(d, shift, False, 0);
            }
            x.Flush(d);
            usleep(30000);
        }
        usleep(200000);
    }
};

// What the program's windows show that a person can click, as the program reports it when
// SORREL_UI_REPORT names a file (one line each: a kind, the rectangle in window pixels, then
// numbers and a text that depend on the kind): menu titles, open menus and their items, the
// open dialogs, their tabs and controls, open drop-down lists and the entries of lists.
struct ui_item_t {
    std::string kind;
    int window = 0;                 // the window's index in the report (0 the main window)
    int x = 0, y = 0, width = 0, height = 0;   // in the window
    int screen_x = 0, screen_y = 0; // the window's top-left corner on the screen
    std::vector<int> numbers;       // after the rectangle
    std::string text;               // the rest of the line
    int number(size_t i) const { return i < numbers.size() ? numbers[i] : -1; }
    int centre_x() const { return screen_x + x + width / 2; }
    int centre_y() const { return screen_y + y + height / 2; }
};

struct ui_window_info_t {
    int x = 0, y = 0, width = 0, height = 0;
    bool frame = false;
    std::string title;
};

struct ui_report_t {
    std::vector<ui_window_info_t> windows;
    std::vector<ui_item_t> items;

    // How many numbers come before the text, by kind.
    static size_t numbers_of(const std::string &kind)
    {
        if (kind == "menutitle" || kind == "menu") {
            return 1;
        }
        if (kind == "menuitem" || kind == "control") {
            return 4;
        }
        if (kind == "dialog" || kind == "tab" || kind == "entry") {
            return 3;
        }
        return 2;  // popup
    }

    static ui_report_t read(const fs::path &path)
    {
        ui_report_t r;
        std::ifstream f(path);
        std::string line;
        while (std::getline(f, line)) {
            std::istringstream in(line);
            std::string kind;
            in >> kind;
            if (kind == "window") {
                ui_window_info_t w;
                int index = 0, frame = 0;
                in >> index >> w.x >> w.y >> w.width >> w.height >> frame;
                w.frame = frame != 0;
                std::getline(in >> std::ws, w.title);
                r.windows.push_back(w);
                continue;
            }
            if (r.windows.empty()) {
                continue;
            }
            ui_item_t item;
            item.kind = kind;
            item.window = static_cast<int>(r.windows.size()) - 1;
            item.screen_x = r.windows.back().x;
            item.screen_y = r.windows.back().y;
            in >> item.x >> item.y >> item.width >> item.height;
            for (size_t i = 0; i < numbers_of(kind); i++) {
                int v = 0;
                in >> v;
                item.numbers.push_back(v);
            }
            std::getline(in >> std::ws, item.text);
            if (in.fail() && item.numbers.empty()) {
                continue;
            }
            r.items.push_back(item);
        }
        return r;
    }

    template <typename F>
    const ui_item_t *find(const std::string &kind, F &&pred) const
    {
        for (const ui_item_t &i : items) {
            if (i.kind == kind && pred(i)) {
                return &i;
            }
        }
        return nullptr;
    }
    const ui_item_t *menu_title(const std::string &label) const
    {
        return find("menutitle", [&](const ui_item_t &i) { return i.text == label; });
    }
    const ui_item_t *menu_item(const std::string &label) const
    {
        return find("menuitem", [&](const ui_item_t &i) { return i.text == label; });
    }
    const ui_item_t *dialog(int id) const
    {
        return find("dialog", [&](const ui_item_t &i) { return i.number(0) == id; });
    }
    const ui_item_t *front_dialog() const
    {
        return find("dialog", [&](const ui_item_t &i) { return i.number(1) == 1; });
    }
    const ui_item_t *control(int dialog, int id) const
    {
        return find("control", [&](const ui_item_t &i) { return i.number(0) == dialog && i.number(1) == id; });
    }
    const ui_item_t *control_labelled(int dialog, const std::string &label) const
    {
        return find("control", [&](const ui_item_t &i) { return i.number(0) == dialog && i.text == label; });
    }
    const ui_item_t *popup(int dialog, int id) const
    {
        return find("popup", [&](const ui_item_t &i) { return i.number(0) == dialog && i.number(1) == id; });
    }
    const ui_item_t *entry(int dialog, int id, const std::string &text) const
    {
        return find("entry", [&](const ui_item_t &i) {
            return i.number(0) == dialog && i.number(1) == id && i.text == text;
        });
    }
    const ui_item_t *tab(int sheet, int index) const
    {
        return find("tab", [&](const ui_item_t &i) { return i.number(0) == sheet && i.number(1) == index; });
    }
    std::vector<const ui_item_t *> all(const std::string &kind) const
    {
        std::vector<const ui_item_t *> out;
        for (const ui_item_t &i : items) {
            if (i.kind == kind) {
                out.push_back(&i);
            }
        }
        return out;
    }
};

// A person at the program through its report: waits for what it wants to see, points at it
// and clicks it, types. The screen is kept as a PNG (NAME_failed.png) when something does
// not come.
struct ui_user_t {
    program_on_x_t &p;

    ui_report_t report() const { return ui_report_t::read(p.ui_report); }

    // The report once the test holds for it, within the time (the last one read otherwise).
    template <typename F>
    ui_report_t wait(F &&holds, int timeout_ms = 10000) const
    {
        ui_report_t r;
        poll_until([&] { r = report(); return holds(r); }, timeout_ms, 50);
        return r;
    }

    void save_screen(const std::string &name) const
    {
        screenshot_t s;
        if (grab(p.x, p.d, p.x.root_window(p.d), &s)) {
            save_png(s, name + "_failed.png");
        }
    }

    // Keeps what the screen shows of an item (a dialog, say) as NAME.png.
    void save_item(const ui_item_t &i, const std::string &name) const
    {
        screenshot_t s;
        const int x0 = std::max(0, i.screen_x + i.x), y0 = std::max(0, i.screen_y + i.y);
        if (grab(p.x, p.d, p.x.root_window(p.d), &s) && x0 < s.width && y0 < s.height) {
            save_png(crop(s, x0, y0, std::min(i.width, s.width - x0), std::min(i.height, s.height - y0)), name + ".png");
        }
    }

    void move_to(int sx, int sy) const
    {
        p.x.FakeMotionEvent(p.d, -1, sx, sy, 0);
        p.x.Flush(p.d);
        usleep(120000);
    }
    void point(const ui_item_t &i) const { move_to(i.centre_x(), i.centre_y()); }
    void click(const ui_item_t &i) const { click_at(i.centre_x(), i.centre_y()); }
    void click_at(int sx, int sy) const
    {
        move_to(sx, sy);
        p.x.FakeButtonEvent(p.d, 1, True, 0);
        p.x.Flush(p.d);
        usleep(60000);
        p.x.FakeButtonEvent(p.d, 1, False, 0);
        p.x.Flush(p.d);
        usleep(150000);
    }
    void key(KeySym sym, KeySym modifier = 0) const
    {
        const unsigned int m = modifier != 0 ? p.x.KeysymToKeycode(p.d, modifier) : 0;
        const unsigned int k = p.x.KeysymToKeycode(p.d, sym);
        if (m != 0) {
            p.x.FakeKeyEvent(p.d, m, True, 0);
        }
        p.x.FakeKeyEvent(p.d, k, True, 0);
        p.x.Flush(p.d);
        usleep(60000);
        p.x.FakeKeyEvent(p.d, k, False, 0);
        if (m != 0) {
            p.x.FakeKeyEvent(p.d, m, False, 0);
        }
        p.x.Flush(p.d);
        usleep(150000);
    }
    void type(const std::string &text) const
    {
        pointer_t{p.x, p.d, p.w}.type(text);
    }

    // Opens the menu of the title and clicks the item (a submenu's item: path of two labels).
    bool choose(const std::string &title, const std::vector<std::string> &path) const
    {
        ui_report_t r = wait([&](const ui_report_t &x) { return x.menu_title(title) != nullptr; });
        const ui_item_t *t = r.menu_title(title);
        if (t == nullptr) {
            return false;
        }
        for (int attempt = 0; attempt < 3; attempt++) {
            click(*t);
            r = wait([&](const ui_report_t &x) { return x.menu_item(path.front()) != nullptr; }, 1500);
            if (r.menu_item(path.front()) != nullptr) {
                break;
            }
        }
        for (size_t k = 0; k < path.size(); k++) {
            const ui_item_t *item = r.menu_item(path[k]);
            if (item == nullptr) {
                save_screen("menu_" + path[k]);
                return false;
            }
            if (k + 1 < path.size()) {
                point(*item);
                r = wait([&](const ui_report_t &x) { return x.menu_item(path[k + 1]) != nullptr; });
            } else {
                click(*item);
            }
        }
        return true;
    }

    // The dialog of the id in front, waited for.
    const ui_report_t open_dialog(int id, int timeout_ms = 10000) const
    {
        return wait([&](const ui_report_t &x) {
            const ui_item_t *d = x.dialog(id);
            return d != nullptr && d->number(1) == 1;
        }, timeout_ms);
    }
    bool gone(int id, int timeout_ms = 10000) const
    {
        return poll_until([&] { return report().dialog(id) == nullptr; }, timeout_ms, 50);
    }
};

// Clicks a drop-down box open, then its entry of the text; the list shows and closes again.
inline void choose_from_list(const ui_user_t &u, int dialog, int combo, const std::string &text, const std::string &name)
{
    ui_report_t r = u.report();
    const ui_item_t *box = r.control(dialog, combo);
    ASSERT_NE(box, nullptr) << name << ": the drop-down box";
    u.click(*box);
    r = u.wait([&](const ui_report_t &x) { return x.entry(dialog, combo, text) != nullptr; });
    const ui_item_t *entry = r.entry(dialog, combo, text);
    if (entry == nullptr) {
        u.save_screen("list_" + name);
    }
    ASSERT_NE(r.popup(dialog, combo), nullptr) << name << ": the list opens on a click";
    ASSERT_NE(entry, nullptr) << name << ": the list holds " << text;
    u.click(*entry);
    r = u.wait([&](const ui_report_t &x) { return x.popup(dialog, combo) == nullptr; });
    EXPECT_EQ(r.popup(dialog, combo), nullptr) << name << ": the list closes after the choice";
}

// Whether an item of the report lies inside the window, and where it lies, for messages.
inline bool inside(const ui_item_t &i, const ui_window_info_t &w)
{
    return i.x >= 0 && i.y >= 0 && i.x + i.width <= w.width && i.y + i.height <= w.height;
}

inline std::string place_of(const ui_item_t &i, const ui_window_info_t &w)
{
    return i.kind + " \"" + i.text + "\" at " + std::to_string(i.x) + "," + std::to_string(i.y) + " size " +
           std::to_string(i.width) + "x" + std::to_string(i.height) + " in a window of " + std::to_string(w.width) +
           "x" + std::to_string(w.height);
}

// The sizes the main window is looked at in: its first, double size (Options), and double
// size again after fullscreen (Alt+D) and back.
enum class window_size_t { single, doubled, after_fullscreen };

// Brings the main window to the size; its place and size then in *at. Fails (fatally) when
// it does not come there.
inline void take_size(const ui_user_t &u, window_size_t size, ui_window_info_t *at)
{
    ui_report_t r = u.wait([](const ui_report_t &x) { return !x.windows.empty() && x.menu_title("File") != nullptr; });
    ASSERT_FALSE(r.windows.empty());
    const ui_window_info_t first = r.windows[0];
    *at = first;
    if (size != window_size_t::single) {
        ASSERT_TRUE(u.choose("Options", {"Double size"}));
        r = u.wait([&](const ui_report_t &x) { return x.windows[0].width >= 2 * first.width; });
        ASSERT_GE(r.windows[0].width, 2 * first.width) << "double size";
        *at = r.windows[0];
    }
    if (size == window_size_t::after_fullscreen) {
        const ui_window_info_t before = *at;
        u.key(XK_d, XK_Alt_L);
        r = u.wait([](const ui_report_t &x) { return x.windows[0].width == 1024 && x.windows[0].x == 0; });
        ASSERT_EQ(r.windows[0].width, 1024) << "fullscreen";
        u.key(XK_d, XK_Alt_L);
        r = u.wait([&](const ui_report_t &x) {
            return x.windows[0].width == before.width && x.windows[0].height == before.height &&
                   x.windows[0].x == before.x && x.windows[0].y == before.y;
        });
        EXPECT_EQ(r.windows[0].width, before.width) << "back from fullscreen";
        EXPECT_EQ(r.windows[0].height, before.height);
        EXPECT_EQ(r.windows[0].x, before.x) << "back where it was";
        EXPECT_EQ(r.windows[0].y, before.y);
    }
}

// The main window goes back to the size and place (after a menu or dialog it grew for).
inline void expect_back_at(const ui_user_t &u, const ui_window_info_t &at)
{
    const ui_report_t r = u.wait([&](const ui_report_t &x) {
        return !x.windows.empty() && x.windows[0].width == at.width && x.windows[0].height == at.height &&
               x.windows[0].x == at.x && x.windows[0].y == at.y;
    });
    ASSERT_FALSE(r.windows.empty());
    EXPECT_EQ(r.windows[0].width, at.width) << "the window goes back to its size";
    EXPECT_EQ(r.windows[0].height, at.height);
    EXPECT_EQ(r.windows[0].x, at.x) << "and to its place";
    EXPECT_EQ(r.windows[0].y, at.y);
}

// The sizes by the names the cases of the places tests carry.
struct named_window_size_t {
    const char *name;
    window_size_t size;
};
inline constexpr named_window_size_t window_sizes[] = {
    {"SingleSize", window_size_t::single},
    {"DoubleSize", window_size_t::doubled},
    {"AfterFullscreen", window_size_t::after_fullscreen},
};

// A places case: the program (without sound, whose own boxes would come between) at one of
// the sizes, check(user, size name), then the window back at its size and place. Skips
// where the program cannot run here.
template <typename F>
void check_at_window_size(size_t size, F &&check)
{
    program_on_x_t p;
    if (!start_for_user(p, {}, {"+sound"})) {
        if (!p.skip.empty()) {
            GTEST_SKIP() << p.skip;
        }
        return;
    }
    ui_user_t u{p};
    ui_window_info_t at;
    take_size(u, window_sizes[size].size, &at);
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    check(u, std::string(window_sizes[size].name));
    expect_back_at(u, at);
}

// The case names of a suite instantiated over the sizes.
inline std::string window_size_name(const ::testing::TestParamInfo<size_t> &c)
{
    return window_sizes[c.param].name;
}

// A dialog drawn by the window: the box of its title bar and where its controls' places
// (the template's coordinates) begin.
struct dialog_box_t {
    int left = -1, top = -1, right = -1;
    int control_x(int template_x) const { return left + 8 + template_x; }
    int control_y(int template_y) const { return top + 29 + template_y; }
};

// The title bar of the dialog in front: the first long run of its grey; none (left -1)
// when no dialog is shown.
inline dialog_box_t find_dialog(const screenshot_t &s)
{
    const rgb_t title_grey{209, 209, 209};
    dialog_box_t box;
    for (int py = 0; py < s.height && box.left < 0; py++) {
        int run = 0;
        for (int px = 0; px < s.width; px++) {
            run = s.at(px, py) == title_grey ? run + 1 : 0;
            if (run == 100) {
                box.top = py;
                box.left = px - 99;
                while (box.left > 0 && s.at(box.left - 1, py) == title_grey) {
                    box.left--;
                }
                box.right = px;
                while (box.right + 1 < s.width && s.at(box.right + 1, py) == title_grey) {
                    box.right++;
                }
                break;
            }
        }
    }
    return box;
}

#endif

} // namespace x11_test
