// Every settings dialog opened once by the real program on an X display (Xvfb) through its
// menu, each page of a property sheet shown through its tab, and a screenshot of each saved
// in the tests' output folder (dialog_*.png) for a person to look at; the dialogs are closed
// with Cancel. A dialog that does not appear fails. Skips (with the
// reason) when Xvfb, Xlib or XTest are missing.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <png.h>

#include "support/process.h"
#include "support/tempdir.h"

#if __has_include(<X11/Xlib.h>)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#define HAVE_XLIB_HEADERS 1
#endif

namespace fs = std::filesystem;

namespace {

void write_file(const fs::path &p, const std::vector<uint8_t> &data)
{
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char *>(data.data()), static_cast<std::streamsize>(data.size()));
}

std::vector<uint8_t> read_file(const fs::path &p)
{
    std::ifstream f(p, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// The ROM files: our KERNAL (also in the flash image), a BASIC of RTS, and a character ROM
// whose character 1 is a solid block.
std::vector<std::string> rom_args(const fs::path &dir, bool *ok)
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

std::string log_text(const fs::path &log)
{
    std::vector<uint8_t> d = read_file(log);
    return std::string(d.begin(), d.end());
}


const char *const booted = "Main CPU: starting at ($FFFC).";

// Waits up to 20 seconds for the program's log to show that the machine started its CPU.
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
    int (*MoveResizeWindow)(Display *, Window, int, int, unsigned int, unsigned int);
    int (*Sync)(Display *, Bool);
    KeyCode (*KeysymToKeycode)(Display *, KeySym);
    Bool (*TranslateCoordinates)(Display *, Window, Window, int, int, int *, int *, Window *);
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
        get(MoveResizeWindow, "XMoveResizeWindow");
        get(Sync, "XSync");
        get(KeysymToKeycode, "XKeysymToKeycode");
        get(TranslateCoordinates, "XTranslateCoordinates");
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
int ignore_x_error(Display *, XErrorEvent *)
{
    return 0;
}

// A window whose title contains the text, searched through the whole tree.
Window find_window(xlib_t &x, Display *d, Window w, const std::string &text, std::string *title)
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

bool grab(xlib_t &x, Display *d, Window w, screenshot_t *shot)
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

screenshot_t crop(const screenshot_t &s, int x0, int y0, int w, int h)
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
void save_png(const screenshot_t &s, const std::string &name)
{
    const char *dir = std::getenv("SORREL_TEST_OUTPUT");
    fs::path folder = dir != nullptr ? fs::path(dir) : fs::path(SORREL_BUILD_DIR) / "test-output";
    std::error_code ec;
    fs::create_directories(folder, ec);
    FILE *f = std::fopen((folder / name).c_str(), "wb");
    if (f == nullptr) {
        return;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, f);
        png_set_IHDR(png, info, static_cast<png_uint_32>(s.width), static_cast<png_uint_32>(s.height), 8,
                     PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        std::vector<png_byte> row(static_cast<size_t>(s.width) * 3);
        for (int py = 0; py < s.height; py++) {
            for (int px = 0; px < s.width; px++) {
                const rgb_t c = s.at(px, py);
                row[static_cast<size_t>(px) * 3] = static_cast<png_byte>(c.r);
                row[static_cast<size_t>(px) * 3 + 1] = static_cast<png_byte>(c.g);
                row[static_cast<size_t>(px) * 3 + 2] = static_cast<png_byte>(c.b);
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
    }
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

// Xvfb on a display number it picks itself.
struct xvfb_t {
    pid_t pid = -1;
    std::string display;

    // Xvfb names the display it took on the descriptor it is given; it has 20 seconds.
    bool start()
    {
        int fds[2];
        if (pipe(fds) != 0) {
            return false;
        }
        pid = spawn_program({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24", "-nolisten",
                             "tcp"});
        close(fds[1]);
        std::string answer;
        const bool named = pid > 0 && poll_until([&] {
            struct pollfd p = {fds[0], POLLIN, 0};
            char buf[32];
            ssize_t n;
            while (poll(&p, 1, 0) == 1 && (n = read(fds[0], buf, sizeof buf)) > 0) {
                answer.append(buf, static_cast<size_t>(n));
            }
            return answer.find('\n') != std::string::npos;
        }, 20000, 20);
        close(fds[0]);
        if (!named) {
            return false;
        }
        display = ":" + std::to_string(std::atoi(answer.c_str()));
        return true;
    }

    // The server goes away at once, as when it is killed or the session drops.
    void kill_now()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            wait_program(pid, 10000);
            pid = -1;
        }
    }

    ~xvfb_t()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            wait_program(pid, 10000);
        }
    }
};

// The program on its own X display with its window found by the speed in its title; the
// test skips where Xvfb or Xlib are missing. This process takes in whatever the program
// leaves running when it ends (a box's helper, say), so that it can be found.
struct program_on_x_t {
    xlib_t x;
    xvfb_t xvfb;
    temp_dir dir;
    fs::path cfg, log;
    pid_t pid = -1;
    Display *d = nullptr;
    Window w = 0;
    std::string title;
    std::string skip;  // why the test cannot run here

    // False with `skip` set when the test cannot run here, or with a failure added.
    bool start(const std::vector<std::string> &options)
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
        bool ok = false;
        std::vector<std::string> roms = rom_args(dir.path(), &ok);
        if (!ok) {
            ADD_FAILURE() << "ui_screen.bin was not built";
            return false;
        }
        if (!xvfb.start()) {
            ADD_FAILURE() << "Xvfb did not start";
            return false;
        }
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        std::vector<std::string> args = {std::string(SORREL_BIN_DIR) + "/sorrel"};
        args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(), {"-logfile", "-"});
        args.insert(args.end(), roms.begin(), roms.end());
        cfg = dir / "cfg";
        log = dir / "window.log";
        pid = spawn_program(args, {"DISPLAY=" + xvfb.display, "SDL_AUDIODRIVER=dummy", "XDG_CONFIG_HOME=" + cfg.string(),
                                   "XDG_DATA_HOME=" + (dir / "data").string()},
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
        // The title shows the speed after the first speed update (every two seconds).
        poll_until([&] { return (w = find_window(x, d, x.root_window(d), " fps", &title)) != 0; }, 15000, 100);
        if (w == 0) {
            ADD_FAILURE() << "no window with the speed in its title\n" << log_text(log);
            return false;
        }
        return true;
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

// Runs of dark (text) pixels along a row, as [first, last] columns, runs closer than `gap`
// joined: the words of a menu bar.
std::vector<std::pair<int, int>> text_runs(const screenshot_t &s, int y0, int y1, int x0, int x1, int gap)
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
std::vector<std::pair<int, int>> text_rows(const screenshot_t &s, int x0, int x1, int y0, int y1)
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
};


// The box of pixels that differ between two screenshots of the same size (a dialog lies
// between the menu bar and the status bar).
struct box_t {
    int x0, y0, x1, y1;
    bool empty() const { return x1 < x0; }
};

box_t changed(const screenshot_t &a, const screenshot_t &b)
{
    // Between the menu bar and the status bar, whose texts change by themselves.
    box_t r = {a.width, a.height, -1, -1};
    for (int py = 22; py < std::min(a.height, b.height) - 45; py++) {
        for (int px = 0; px < std::min(a.width, b.width); px++) {
            if (a.at(px, py) != b.at(px, py)) {
                r.x0 = std::min(r.x0, px);
                r.y0 = std::min(r.y0, py);
                r.x1 = std::max(r.x1, px);
                r.y1 = std::max(r.y1, py);
            }
        }
    }
    return r;
}

struct menu_path_t {
    const char *name;     // the screenshot's name
    int title;            // the menu bar's title
    int row;              // its row
    int sub_row;          // the submenu's row, or -1
    bool sheet;
};

TEST(DialogsOnX, EveryDialogOpensAndShowsItsControls)
{
    program_on_x_t p;
    if (!p.start({"+confirmexit"})) {
        if (!p.skip.empty()) {
            GTEST_SKIP() << p.skip;
        }
        return;
    }
    if (!p.x.load_xtest()) {
        GTEST_SKIP() << "libXtst cannot be loaded";
    }
    screenshot_t first;
    ASSERT_TRUE(grab(p.x, p.d, p.w, &first)) << "the window cannot be read";
    // Room for the largest dialog.
    // (A window must lie on the screen whole to be read.)
    p.x.MoveResizeWindow(p.d, p.w, 0, 0, 1000, 740);
    p.x.Sync(p.d, False);
    screenshot_t base;
    ASSERT_TRUE(poll_until([&] { return grab(p.x, p.d, p.w, &base) && base.width == 1000 && base.height == 740; },
                           5000, 50))
        << "the window did not take the new size: " << base.width << "x" << base.height;
    usleep(500000);
    ASSERT_TRUE(grab(p.x, p.d, p.w, &base));
    pointer_t ptr{p.x, p.d, p.w};
    const std::vector<std::pair<int, int>> titles = text_runs(base, 3, 18, 0, base.width, 6);
    ASSERT_EQ(titles.size(), 6u) << "the menu bar's six titles";
    const int FILE_MENU = 0, SNAPSHOT = 1, OPTIONS = 2, SETTINGS = 3, HELP = 5;
    (void)FILE_MENU;
    const menu_path_t dialogs[] = {
        {"video", SETTINGS, 0, -1, true},       {"peripherals", SETTINGS, 1, -1, true},
        {"drives", SETTINGS, 2, -1, true},      {"vicii", SETTINGS, 3, -1, false},
        {"joystick", SETTINGS, 4, -1, false},   {"keyboard", SETTINGS, 5, -1, true},
        {"sound", SETTINGS, 6, -1, false},      {"sid", SETTINGS, 7, -1, true},
        {"roms", SETTINGS, 8, -1, true},        {"ram", SETTINGS, 9, -1, false},
        {"record_sound", SNAPSHOT, 11, -1, false}, {"netplay", SNAPSHOT, 13, -1, false},
        {"custom_speed", OPTIONS, 1, 6, false}, {"about", HELP, 0, -1, false},
        {"options_help", HELP, 1, -1, false},   {"contributors", HELP, 2, -1, false},
    };
    for (const menu_path_t &m : dialogs) {
        SCOPED_TRACE(m.name);
        const int tx = (titles[m.title].first + titles[m.title].second) / 2;
        // The menu opens (clicked again while the window is still catching up).
        screenshot_t open;
        std::vector<std::pair<int, int>> rows;
        for (int attempt = 0; attempt < 4 && static_cast<int>(rows.size()) <= m.row; attempt++) {
            ptr.click(tx, 10);
            ASSERT_TRUE(grab(p.x, p.d, p.w, &open));
            rows = text_rows(open, titles[m.title].first, titles[m.title].first + 120, 22, open.height - 40);
            if (static_cast<int>(rows.size()) <= m.row) {
                ptr.move(500, 600);
                usleep(700000);
            }
        }
        if (static_cast<int>(rows.size()) <= m.row) {
            save_png(open, std::string("dialog_") + m.name + "_menu_failed.png");
        }
        ASSERT_GT(static_cast<int>(rows.size()), m.row) << "the menu is open";
        const int ry = (rows[static_cast<size_t>(m.row)].first + rows[static_cast<size_t>(m.row)].second) / 2;
        if (m.sub_row < 0) {
            ptr.click(titles[m.title].first + 40, ry);
        } else {
            // The submenu opens beside the menu, its first row level with the hovered one.
            ptr.move(titles[m.title].first + 40, ry);
            screenshot_t sub;
            ASSERT_TRUE(grab(p.x, p.d, p.w, &sub));
            const int menu_x = titles[m.title].first;
            // (the menu is about 240 pixels wide; the black around the picture is no text,
            // so the right side is looked at first)
            std::vector<std::pair<int, int>> beside = text_runs(sub, ry - 5, ry + 5, menu_x + 240, sub.width, 6);
            if (beside.empty()) {
                beside = text_runs(sub, ry - 5, ry + 5, 0, menu_x - 4, 6);
            }
            ASSERT_FALSE(beside.empty()) << "the submenu is open";
            const int sx = beside.front().first;
            // Its rows (seven, about 19 pixels apart; the black around the picture below
            // them is no row).
            std::vector<std::pair<int, int>> srows;
            for (const auto &r : text_rows(sub, sx, sx + 50, ry - 8, ry + 150)) {
                if (r.second - r.first < 18) {
                    srows.push_back(r);
                }
            }
            ASSERT_GT(static_cast<int>(srows.size()), m.sub_row);
            const auto &target = srows[static_cast<size_t>(m.sub_row)];
            ptr.move(sx + 10, ry);
            ptr.click(sx + 10, (target.first + target.second) / 2);
        }
        screenshot_t shown;
        box_t b = {0, 0, -1, -1};
        ASSERT_TRUE(poll_until([&] {
            usleep(300000);  // drawn whole
            return grab(p.x, p.d, p.w, &shown) && !(b = changed(base, shown)).empty() && b.y1 - b.y0 > 40;
        }, 4000, 100)) << "the dialog appears";
        save_png(crop(shown, b.x0, b.y0, b.x1 - b.x0 + 1, b.y1 - b.y0 + 1), std::string("dialog_") + m.name + ".png");
        if (m.sheet) {
            // The tabs: the text row below the title bar.
            const std::vector<std::pair<int, int>> drows = text_rows(shown, b.x0 + 4, b.x1 - 4, b.y0 + 22, b.y0 + 60);
            if (!drows.empty()) {
                const int tab_y = (drows[0].first + drows[0].second) / 2;
                const std::vector<std::pair<int, int>> tabs = text_runs(shown, drows[0].first, drows[0].second + 1,
                                                                        b.x0 + 2, b.x1 - 2, 9);
                for (size_t t = 1; t < tabs.size(); t++) {
                    ptr.click((tabs[t].first + tabs[t].second) / 2, tab_y);
                    usleep(300000);
                    screenshot_t page;
                    ASSERT_TRUE(grab(p.x, p.d, p.w, &page));
                    const box_t pb = changed(base, page);
                    save_png(crop(page, pb.x0, pb.y0, pb.x1 - pb.x0 + 1, pb.y1 - pb.y0 + 1),
                             std::string("dialog_") + m.name + "_page" + std::to_string(t) + ".png");
                }
            }
        }
        // Cancel, at the bottom right (else the window's close button, at the right of its
        // title bar).
        screenshot_t now;
        ASSERT_TRUE(grab(p.x, p.d, p.w, &now));
        const box_t nb = changed(base, now);
        bool closed = false;
        for (int attempt = 0; attempt < 3 && !closed; attempt++) {
            ptr.click(attempt == 0 ? nb.x1 - 45 : nb.x1 - 11, attempt == 0 ? nb.y1 - 14 : nb.y0 + 9);
            closed = poll_until([&] {
                screenshot_t after;
                if (!grab(p.x, p.d, p.w, &after)) {
                    return false;
                }
                // Gone when most of its title bar is.
                int same = 0, all = 0;
                for (int py = nb.y0 + 2; py < nb.y0 + 16; py++) {
                    for (int px = nb.x0 + 4; px < nb.x1 - 30; px++, all++) {
                        same += after.at(px, py) == now.at(px, py) ? 1 : 0;
                    }
                }
                return all > 0 && same * 2 < all;
            }, 1500, 100);
        }
        EXPECT_TRUE(closed) << "the dialog closes";
        ptr.move(500, 400);
        usleep(200000);
        grab(p.x, p.d, p.w, &base);
    }
}

#endif

} // namespace
