// The program on Xvfb, seen and driven through Xlib and XTest loaded at run time.
#include "support/xsession.h"

#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "support/process.h"
#include "support/testpng.h"

namespace fs = std::filesystem;

namespace {

// The few Xlib types used, by their shape (no header of the library is needed).
typedef void Display;
typedef unsigned long Window;
typedef unsigned long KeySym;
typedef unsigned char KeyCode;
struct XImage;
// Xlib fills this in through a pointer, so the order and types of the fields must match its
// XWindowAttributes exactly, including those not read here.
struct x_window_attributes_t {
    int x, y, width, height, border_width, depth;
    void *visual;
    Window root;
    int c_class, bit_gravity, win_gravity, backing_store;
    unsigned long backing_planes, backing_pixel;
    int save_under;
    unsigned long colormap;
    int map_installed, map_state;
    long all_event_masks, your_event_mask, do_not_propagate_mask;
    int override_redirect;
    void *screen;
};
// The values of IsViewable and ZPixmap in the X headers, which aren't included.
const int IS_VIEWABLE = 2;
const int Z_PIXMAP = 2;
const unsigned long ALL_PLANES = ~0ul;

// The library functions as pointers. They have no values until load() has run, and may be called
// only if it returned true.
struct xlib_t {
    void *x11 = nullptr, *xtst = nullptr;
    Display *(*OpenDisplay)(const char *);
    int (*CloseDisplay)(Display *);
    Window (*DefaultRootWindow)(Display *);
    int (*QueryTree)(Display *, Window, Window *, Window *, Window **, unsigned int *);
    int (*FetchName)(Display *, Window, char **);
    int (*Free)(void *);
    int (*GetWindowAttributes)(Display *, Window, x_window_attributes_t *);
    XImage *(*GetImage)(Display *, unsigned long, int, int, unsigned int, unsigned int, unsigned long, int);
    unsigned long (*GetPixel)(XImage *, int, int);
    int (*DestroyImage)(XImage *);
    int (*Flush)(Display *);
    int (*Sync)(Display *, int);
    void *(*SetErrorHandler)(int (*)(Display *, void *));
    KeySym (*StringToKeysym)(const char *);
    KeyCode (*KeysymToKeycode)(Display *, KeySym);
    int (*TranslateCoordinates)(Display *, Window, Window, int, int, int *, int *, Window *);
    int (*FakeKeyEvent)(Display *, unsigned int, int, unsigned long);
    int (*FakeButtonEvent)(Display *, unsigned int, int, unsigned long);
    int (*FakeMotionEvent)(Display *, int, int, int, unsigned long);

    bool load()
    {
        // The versioned names are those of the runtime libraries, so no development package is
        // needed.
        x11 = dlopen("libX11.so.6", RTLD_NOW);
        xtst = dlopen("libXtst.so.6", RTLD_NOW);
        if (x11 == nullptr || xtst == nullptr) {
            return false;
        }
        bool all = true;
        auto get = [&](void *lib, auto &fn, const char *name) {
            // The cast takes its type from the field itself, so the field's declaration must match
            // the real function. One missing symbol makes the whole load fail.
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
            all = all && fn != nullptr;
        };
        get(x11, OpenDisplay, "XOpenDisplay");
        get(x11, CloseDisplay, "XCloseDisplay");
        get(x11, DefaultRootWindow, "XDefaultRootWindow");
        get(x11, QueryTree, "XQueryTree");
        get(x11, FetchName, "XFetchName");
        get(x11, Free, "XFree");
        get(x11, GetWindowAttributes, "XGetWindowAttributes");
        get(x11, GetImage, "XGetImage");
        get(x11, GetPixel, "XGetPixel");
        get(x11, DestroyImage, "XDestroyImage");
        get(x11, Flush, "XFlush");
        get(x11, Sync, "XSync");
        get(x11, SetErrorHandler, "XSetErrorHandler");
        get(x11, StringToKeysym, "XStringToKeysym");
        get(x11, KeysymToKeycode, "XKeysymToKeycode");
        get(x11, TranslateCoordinates, "XTranslateCoordinates");
        get(xtst, FakeKeyEvent, "XTestFakeKeyEvent");
        get(xtst, FakeButtonEvent, "XTestFakeButtonEvent");
        get(xtst, FakeMotionEvent, "XTestFakeMotionEvent");
        return all;
    }
};

// Windows come and go while the tree is searched: a request about one that has just gone
// fails, and is not the end of this program.
int ignore_x_error(Display *, void *)
{
    return 0;
}

// Searches depth first and returns the first window whose title contains the text, the starting
// window included, or 0 when there is none.
Window find_window(xlib_t &x, Display *d, Window w, const std::string &text)
{
    char *name = nullptr;
    if (x.FetchName(d, w, &name) && name != nullptr) {
        const bool match = std::string(name).find(text) != std::string::npos;
        // Xlib allocated the name; the comparison is done by now, so it can go before either way
        // out.
        x.Free(name);
        if (match) {
            return w;
        }
    }
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    // A window that went away in the meantime counts as no match, and the search goes on with its
    // siblings.
    if (!x.QueryTree(d, w, &root, &parent, &children, &count)) {
        return 0;
    }
    Window found = 0;
    for (unsigned int i = 0; i < count && found == 0; i++) {
        found = find_window(x, d, children[i], text);
    }
    if (children != nullptr) {
        // The list is Xlib's too and is released whether or not a child matched.
        x.Free(children);
    }
    return found;
}

std::string read_text(const fs::path &p)
{
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

}  // namespace

// ---- Screenshots -----------------------------------------------------------------------------

xshot_t xshot_t::crop(int x0, int y0, int w, int h) const
{
    xshot_t out;
    out.width = w;
    out.height = h;
    for (int y = y0; y < y0 + h; y++) {
        for (int x = x0; x < x0 + w; x++) {
            // Places outside the picture become black, so the result has the size asked for:
            // crop(-1, 0, 3, 1) gives one black pixel, then those at x 0 and 1.
            out.pixels.push_back(x >= 0 && y >= 0 && x < width && y < height ? at(x, y) : rgb_t{0, 0, 0});
        }
    }
    return out;
}

bool xshot_t::same(const xshot_t &o) const
{
    // Comparing the sizes first keeps the loop below inside both pixel lists.
    if (width != o.width || height != o.height) {
        return false;
    }
    for (size_t i = 0; i < pixels.size(); i++) {
        if (pixels[i].r != o.pixels[i].r || pixels[i].g != o.pixels[i].g || pixels[i].b != o.pixels[i].b) {
            return false;
        }
    }
    return true;
}

// Gives the bands of rows, first and last row included, that have a matching pixel in columns x0
// up to but not including x1.
std::vector<std::pair<int, int>> xshot_t::rows_with(int x0, int x1, rgb_t colour, bool dark, int gap) const
{
    std::vector<std::pair<int, int>> rows;
    for (int y = 0; y < height; y++) {
        bool hit = false;
        for (int x = std::max(0, x0); x < x1 && x < width && !hit; x++) {
            const rgb_t c = at(x, y);
            // In dark mode a pixel counts when its three channels add up to less than 300, and
            // colour is ignored. Otherwise the match must be exact.
            hit = dark ? c.r + c.g + c.b < 300 : (c.r == colour.r && c.g == colour.g && c.b == colour.b);
        }
        if (!hit) {
            continue;
        }
        // gap is the largest step between hits in one band. Hits in rows 10, 11 and 14 give {10,
        // 11} and {14, 14} with gap 2, but {10, 14} with gap 3. With gap 0 even neighbouring rows
        // stay apart.
        if (!rows.empty() && y - rows.back().second <= gap) {
            rows.back().second = y;
        } else {
            rows.push_back({y, y});
        }
    }
    return rows;
}

void xshot_t::save_png(const std::string &name) const
{
    save_test_png(name, width, height, [&](int x, int y) {
        const rgb_t c = at(x, y);
        return static_cast<uint32_t>(c.r << 16 | c.g << 8 | c.b);
    });
}

// ---- The server -------------------------------------------------------------------------------

bool xvfb_t::start()
{
    int fds[2];
    if (pipe(fds) != 0) {
        return false;
    }
    // With -displayfd the server picks a free display number itself and writes it to the pipe, so
    // sessions running side by side don't compete for a fixed number.
    pid = spawn_program({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
    // The server has its own copy of the writing end; this process just reads.
    close(fds[1]);
    std::string answer;
    const bool named = pid > 0 && poll_until([&] {
        struct pollfd p = {fds[0], POLLIN, 0};
        char buf[32];
        ssize_t n;
        // Polling with no wait before each read keeps read from blocking, so the deadline stays
        // with poll_until.
        while (poll(&p, 1, 0) == 1 && (n = read(fds[0], buf, sizeof buf)) > 0) {
            answer.append(buf, static_cast<size_t>(n));
        }
        // The newline shows that the number is complete: a lone "1" could be the start of "12".
        return answer.find('\n') != std::string::npos;
    }, 20000, 20);
    close(fds[0]);
    if (named) {
        // atoi stops at the newline, so "99\n" gives ":99".
        display = ':' + std::to_string(std::atoi(answer.c_str()));
    }
    // After a timeout pid stays set, and the destructor still ends the server.
    return named;
}

void xvfb_t::kill_now()
{
    if (pid > 0) {
        kill(pid, SIGKILL);
        wait_program(pid, 10000);
        // The child has been reaped and its id may be used again, so the destructor must not
        // signal it.
        pid = -1;
    }
}

xvfb_t::~xvfb_t()
{
    if (pid > 0) {
        // SIGTERM lets the server shut down in order and remove its lock and socket files;
        // wait_program kills it if that takes over ten seconds.
        kill(pid, SIGTERM);
        wait_program(pid, 10000);
    }
}

// ---- The session -----------------------------------------------------------------------------

struct xsession_t::impl {
    xlib_t x;
    xvfb_t server;
    pid_t program = -1;
    Display *d = nullptr;
    fs::path log;

    // This body runs before the members are destroyed, so the connection is closed and the program
    // ended before the server's destructor stops Xvfb.
    ~impl()
    {
        if (d != nullptr) {
            x.CloseDisplay(d);
        }
        if (program > 0) {
            kill(program, SIGKILL);
            wait_program(program, 5000);
        }
    }
};

xsession_t::xsession_t() : p_(new impl) {}

xsession_t::~xsession_t() = default;

// Steps depend on each other: the library, the server, the program's settings, the program, then
// this test's own connection. What the computer lacks is reported in skip, so a test can tell it
// from a real failure, reported in failure. Whatever had started by then is ended by the
// destructors.
bool xsession_t::start(const std::vector<std::string> &options, const std::vector<std::string> &settings)
{
    if (find_program("Xvfb").empty()) {
        skip = "Xvfb is not installed (scripts/setup installs it)";
        return false;
    }
    if (!p_->x.load()) {
        skip = "libX11 or libXtst cannot be loaded";
        return false;
    }
    // Xlib's default handler ends the process on a failed request, so this one must be in place
    // before the first request.
    p_->x.SetErrorHandler(ignore_x_error);
    if (!p_->server.start()) {
        failure = "Xvfb did not start";
        return false;
    }
    const fs::path cfg = dir_ / "config";
    // The program's configuration lies in the scratch folder, so a run neither reads nor changes
    // the user's own.
    fs::create_directories(cfg / "sorrel");
    {
        // The inner block closes the stream, so the settings are on disk before the program
        // starts.
        std::ofstream ini(cfg / "sorrel" / "kelp.ini");
        ini << "[C64DTV]\n";
        for (const std::string &line : settings) {
            ini << line << "\n";
        }
    }
    const std::string bin = SORREL_BIN_DIR;
    std::vector<std::string> args = {bin + "/sorrel", "-logfile", "-", "-kernal", bin + "/C64DTV/sorrel-kernal.bin",
                                     "-basic", bin + "/C64DTV/sorrel-basic.bin", "-chargen",
                                     bin + "/C64DTV/sorrel-chargen.bin"};
    // The caller's options come after the fixed ones.
    args.insert(args.end(), options.begin(), options.end());
    p_->log = dir_ / "program.log";
    p_->program = spawn_program(args,
                                {"DISPLAY=" + p_->server.display, "SDL_AUDIODRIVER=dummy", "XDG_CONFIG_HOME=" + cfg.string(),
                                 "XDG_DATA_HOME=" + (dir_ / "data").string(), "HOME=" + dir_.str()},
                                p_->log.string());
    if (p_->program <= 0) {
        failure = "the program did not start";
        return false;
    }
    // A second client beside the program: windows are looked for and input is sent through it.
    // Opening is tried again every 100 ms for up to five seconds.
    poll_until([&] { return (p_->d = p_->x.OpenDisplay(p_->server.display.c_str())) != nullptr; }, 5000, 100);
    if (p_->d == nullptr) {
        failure = "cannot open the display";
        return false;
    }
    return true;
}

unsigned long xsession_t::window(const std::string &title, int timeout_ms)
{
    Window w = 0;
    // The program opens its windows in its own time, so the whole tree is searched again every 100
    // ms. After the timeout the result is 0.
    poll_until([&] { return (w = find_window(p_->x, p_->d, p_->x.DefaultRootWindow(p_->d), title)) != 0; }, timeout_ms, 100);
    return w;
}

bool xsession_t::has_window(const std::string &title)
{
    return find_window(p_->x, p_->d, p_->x.DefaultRootWindow(p_->d), title) != 0;
}

xshot_t xsession_t::shot(unsigned long w)
{
    xshot_t s;
    x_window_attributes_t a{};
    // X refuses to read the image of a window that isn't viewable, so the result is then an empty
    // shot of size 0 by 0, as it is when the read below fails.
    if (!p_->x.GetWindowAttributes(p_->d, w, &a) || a.map_state != IS_VIEWABLE) {
        return s;
    }
    XImage *img = p_->x.GetImage(p_->d, w, 0, 0, static_cast<unsigned int>(a.width), static_cast<unsigned int>(a.height),
                                 ALL_PLANES, Z_PIXMAP);
    if (img == nullptr) {
        return s;
    }
    s.width = a.width;
    s.height = a.height;
    s.pixels.resize(static_cast<size_t>(a.width) * static_cast<size_t>(a.height));
    for (int y = 0; y < a.height; y++) {
        for (int x = 0; x < a.width; x++) {
            const unsigned long px = p_->x.GetPixel(img, x, y);
            // The server was started with 24-bit colour, where a pixel is 0xRRGGBB: 0xff8000
            // becomes 255, 128, 0.
            s.pixels[static_cast<size_t>(y * a.width + x)] = {static_cast<int>((px >> 16) & 0xff),
                                                              static_cast<int>((px >> 8) & 0xff), static_cast<int>(px & 0xff)};
        }
    }
    p_->x.DestroyImage(img);
    return s;
}

void xsession_t::key(const std::string &name, const std::vector<std::string> &modifiers)
{
    xlib_t &x = p_->x;
    // XTest wants the keycode of the server's keyboard map, so a name such as "Return" goes
    // through its keysym first.
    auto code = [&](const std::string &n) { return x.KeysymToKeycode(p_->d, x.StringToKeysym(n.c_str())); };
    for (const std::string &m : modifiers) {
        x.FakeKeyEvent(p_->d, code(m), 1, 0);
    }
    // Requests wait in Xlib's buffer until flushed. Without the flush the pause would pass before
    // the server had seen the modifiers, and the program could get the key without them.
    x.Flush(p_->d);
    usleep(50000);
    x.FakeKeyEvent(p_->d, code(name), 1, 0);
    x.Flush(p_->d);
    usleep(50000);
    x.FakeKeyEvent(p_->d, code(name), 0, 0);
    // Modifiers are released in reverse order: Control then Shift pressed means Shift then Control
    // released.
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) {
        x.FakeKeyEvent(p_->d, code(*it), 0, 0);
    }
    x.Flush(p_->d);
    usleep(80000);
}

void xsession_t::type(const std::string &text)
{
    for (char c : text) {
        if (c == '\n') {
            key("Return");
        } else if (c == ' ') {
            key("space");
        } else {
            // A letter or digit is its own keysym name. No Shift is pressed, so 'A' strikes the
            // same key as 'a'.
            key(std::string(1, c));
        }
    }
}

void xsession_t::click(unsigned long w, int x0, int y0, int button)
{
    xlib_t &x = p_->x;
    int rx = 0, ry = 0;
    Window child;
    // The fake pointer motion takes root window coordinates, so the point inside the window is
    // translated first.
    x.TranslateCoordinates(p_->d, w, x.DefaultRootWindow(p_->d), x0, y0, &rx, &ry, &child);
    // The -1 stands for the screen the pointer is on.
    x.FakeMotionEvent(p_->d, -1, rx, ry, 0);
    x.Flush(p_->d);
    // The pause gives the program time to handle the motion before the press; the later ones do
    // the same for the press and the release.
    usleep(150000);
    x.FakeButtonEvent(p_->d, static_cast<unsigned int>(button), 1, 0);
    x.Flush(p_->d);
    usleep(100000);
    x.FakeButtonEvent(p_->d, static_cast<unsigned int>(button), 0, 0);
    x.Flush(p_->d);
    usleep(300000);
}

int xsession_t::wait(int timeout_ms)
{
    const int status = wait_program(p_->program, timeout_ms);
    // By now the child has been reaped, after being killed if it ran too long, so the destructor
    // must not signal its id. Once this returns there is no program left to wait for.
    p_->program = -1;
    return status;
}

std::string xsession_t::log() const
{
    // The file is read anew on each call, so while the program runs this gives what it has written
    // so far.
    return read_text(p_->log);
}
