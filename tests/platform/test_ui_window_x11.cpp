// The real program on an X display (Xvfb): started with a KERNAL of our own that draws a red
// border, a blue background and a white bar along the first text row, it opens a window
// titled with the program name and speed; a screenshot of that window shows the border at
// the edges and the bar where the first text row belongs, and once the window is made
// larger, the picture centred with black around it. Closing the window ends the program
// with status 0 and, with -saveres, writes the settings; a termination request or the loss
// of the X server end it within two seconds, leaving no process behind. Also: "-console"
// runs with no display at all. Skips (with the reason) when Xvfb or Xlib are missing; a
// machine that does not boot the ROM within its time fails.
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

std::string log_tail(const fs::path &log)
{
    std::string text = log_text(log);
    return text.substr(text.size() > 1500 ? text.size() - 1500 : 0);
}

const char *const booted = "Main CPU: starting at ($FFFC).";

// Waits up to 20 seconds for the program's log to show that the machine started its CPU.
bool wait_for_boot(const fs::path &log)
{
    return poll_until([&] { return log_text(log).find(booted) != std::string::npos; }, 20000, 50);
}

// The machine boots the ROMs headless: the program reaches its CPU loop.
void expect_machine_boots(const fs::path &dir, const std::vector<std::string> &roms)
{
    std::vector<std::string> args = {std::string(SORREL_BIN_DIR) + "/sorrel", "-console", "-logfile", "-"};
    args.insert(args.end(), roms.begin(), roms.end());
    fs::path log = dir / "boot.log";
    pid_t pid = spawn_program(args, {"XDG_CONFIG_HOME=" + (dir / "bootcfg").string(), "XDG_DATA_HOME=" + (dir / "data").string()},
                              log.string());
    ASSERT_GT(pid, 0);
    child_guard program(pid);
    ASSERT_TRUE(wait_for_boot(log)) << "the machine does not boot the test ROM:\n" << log_tail(log);
}

TEST(ConsoleMode, RunsWithoutDisplay)
{
    temp_dir dir;
    bool ok = false;
    std::vector<std::string> roms = rom_args(dir.path(), &ok);
    ASSERT_TRUE(ok) << "ui_screen.bin was not built";
    std::vector<std::string> args = {std::string(SORREL_BIN_DIR) + "/sorrel", "-console", "-logfile", "-"};
    args.insert(args.end(), roms.begin(), roms.end());
    // No display of any kind in the child's environment.
    fs::path log = dir / "console.log";
    pid_t pid = spawn_program(args, {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER",
                                     "XDG_CONFIG_HOME=" + (dir / "cfg").string(), "XDG_DATA_HOME=" + (dir / "data").string()},
                              log.string());
    ASSERT_GT(pid, 0);
    child_guard program(pid);
    ASSERT_TRUE(wait_for_boot(log)) << "the machine does not boot the test ROM:\n" << log_tail(log);
    // A termination request ends it through the normal exit, status -1.
    kill(pid, SIGTERM);
    int status = program.wait(10000);
    std::string text = log_text(log);
    EXPECT_EQ(status, 255) << text;
    EXPECT_NE(text.find("Received signal 15. Ending the program."), std::string::npos) << text;
    EXPECT_NE(text.find("Exiting..."), std::string::npos) << text;
    EXPECT_EQ(text.find("KELP Error!"), std::string::npos) << "a box was shown:\n" << text;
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

TEST(WindowOnX, ShowsTheEmulatedScreenCentredAndClosesCleanly)
{
    if (find_program("Xvfb").empty()) {
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
    }
    xlib_t x;
    if (!x.load()) {
        GTEST_SKIP() << "libX11 cannot be loaded";
    }
    x.SetErrorHandler(ignore_x_error);
    temp_dir dir;
    bool ok = false;
    std::vector<std::string> roms = rom_args(dir.path(), &ok);
    ASSERT_TRUE(ok) << "ui_screen.bin was not built";
    expect_machine_boots(dir.path(), roms);
    if (HasFatalFailure()) {
        return;
    }

    xvfb_t xvfb;
    ASSERT_TRUE(xvfb.start()) << "Xvfb did not start";

    std::vector<std::string> args = {std::string(SORREL_BIN_DIR) + "/sorrel", "+confirmexit", "-saveres",
                                     "-logfile", "-"};
    args.insert(args.end(), roms.begin(), roms.end());
    fs::path cfg = dir / "cfg";
    fs::path log = dir / "window.log";
    pid_t pid = spawn_program(args, {"DISPLAY=" + xvfb.display, "SDL_AUDIODRIVER=dummy", "XDG_CONFIG_HOME=" + cfg.string(),
                                     "XDG_DATA_HOME=" + (dir / "data").string()},
                              log.string());
    ASSERT_GT(pid, 0);
    child_guard program(pid);

    Display *d = nullptr;
    poll_until([&] { return (d = x.OpenDisplay(xvfb.display.c_str())) != nullptr; }, 5000, 100);
    ASSERT_NE(d, nullptr);

    // The title shows the speed after the first speed update (every two seconds).
    std::string title;
    Window w = 0;
    poll_until([&] { return (w = find_window(x, d, x.root_window(d), "% speed", &title)) != 0; }, 15000, 100);
    if (w == 0) {
        x.CloseDisplay(d);
        FAIL() << "no window with the speed in its title\n" << log_text(log);
    }
    EXPECT_NE(title.find("Sorrel"), std::string::npos) << title;
    EXPECT_NE(title.find("fps"), std::string::npos) << title;

    screenshot_t whole;
    ASSERT_TRUE(grab(x, d, w, &whole));
    save_png(whole, "window.png");
    // The picture lies between the menu bar and the status bar: the rows whose left
    // edge has the border's colour.
    const rgb_t border = whole.at(2, whole.height / 2);
    int pic_top = whole.height / 2, pic_bottom = whole.height / 2;
    while (pic_top > 0 && whole.at(2, pic_top - 1) == border) {
        pic_top--;
    }
    while (pic_bottom < whole.height && whole.at(2, pic_bottom) == border) {
        pic_bottom++;
    }
    EXPECT_GE(pic_top, 15) << "a menu bar above the picture";
    EXPECT_EQ(whole.height - pic_bottom, 40) << "the status bar below the picture";
    screenshot_t shot = crop(whole, 0, pic_top, whole.width, pic_bottom - pic_top);
    ASSERT_GT(shot.width, 320);
    ASSERT_GT(shot.height, 200);

    // The border all round the picture.
    EXPECT_EQ(shot.at(shot.width - 3, 2), border);
    EXPECT_EQ(shot.at(2, shot.height - 3), border);
    EXPECT_EQ(shot.at(shot.width - 3, shot.height - 3), border);
    EXPECT_GT(border.r, border.g) << "the border is red";
    EXPECT_GT(border.r, border.b) << "the border is red";

    // The white bar: 320 pixels wide, 8 high, centred, the first row of the text area.
    int bar_top = -1, bar_left = -1, bar_right = -1;
    for (int py = 0; py < shot.height && bar_top < 0; py++) {
        for (int px = 0; px < shot.width; px++) {
            rgb_t c = shot.at(px, py);
            if (c.r > 200 && c.g > 200 && c.b > 200) {
                bar_top = py;
                bar_left = px;
                break;
            }
        }
    }
    ASSERT_GE(bar_top, 0) << "no white text row in the picture";
    rgb_t white = shot.at(bar_left, bar_top);
    for (bar_right = bar_left; bar_right < shot.width && shot.at(bar_right, bar_top) == white; bar_right++) {
    }
    EXPECT_EQ(bar_right - bar_left, 320);
    EXPECT_EQ(bar_left, (shot.width - 320) / 2) << "the text area is centred";
    int bar_height = 0;
    while (bar_top + bar_height < shot.height && shot.at(bar_left + 10, bar_top + bar_height) == white) {
        bar_height++;
    }
    EXPECT_EQ(bar_height, 8);
    // Below the bar lies the blue background, left of it the border.
    rgb_t background = shot.at(bar_left + 10, bar_top + 12);
    EXPECT_NE(background, border);
    EXPECT_GT(background.b, background.r) << "the background is blue";
    EXPECT_EQ(shot.at(bar_left - 2, bar_top), border);
    // The text area's top: the first row starts where the display area starts.
    EXPECT_EQ(shot.at(bar_left + 10, bar_top - 1), border);

    // The window made larger than the picture (as a user or a maximise does): the picture
    // stays at its size in the middle of the client area, with black all round it.
    const int pw = shot.width, ph = shot.height;
    const int grow_x = 200, grow_y = 100;
    x.ResizeWindow(d, w, static_cast<unsigned int>(whole.width + grow_x), static_cast<unsigned int>(whole.height + grow_y));
    x.Sync(d, False);
    screenshot_t big;
    bool sized = poll_until([&] { return grab(x, d, w, &big) && big.width == whole.width + grow_x
                                         && big.height == whole.height + grow_y; }, 5000, 50);
    ASSERT_TRUE(sized) << "the window did not take the new size";
    // The surface is made anew at the new size; the picture is painted into it.
    const int left = grow_x / 2, top = pic_top + grow_y / 2;
    poll_until([&] { return grab(x, d, w, &big) && big.at(left, top) == border; }, 2000, 50);
    const rgb_t black{0, 0, 0};
    for (int py : {pic_top, top - 1, top + ph, big.height - 41}) {
        for (int px : {0, left, left + pw / 2, big.width - 1}) {
            EXPECT_EQ(big.at(px, py), black) << "at " << px << "," << py;
        }
    }
    for (int py : {top, top + ph / 2, top + ph - 1}) {
        EXPECT_EQ(big.at(left - 1, py), black) << "left of the picture at line " << py;
        EXPECT_EQ(big.at(left + pw, py), black) << "right of the picture at line " << py;
        EXPECT_EQ(big.at(left, py), border) << "the picture's left edge at line " << py;
        EXPECT_EQ(big.at(left + pw - 1, py), border) << "the picture's right edge at line " << py;
    }
    EXPECT_EQ(big.at(bar_left + left, bar_top + top), white) << "the bar moved with the picture";
    EXPECT_EQ(big.at(bar_left + left - 1, bar_top + top), border);

    // Closing the window: no question (+confirmexit), the settings are saved (-saveres),
    // and the program ends with status 0.
    Atom protocols = x.InternAtom(d, "WM_PROTOCOLS", False);
    Atom del = x.InternAtom(d, "WM_DELETE_WINDOW", False);
    XEvent ev;
    std::memset(&ev, 0, sizeof ev);
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = protocols;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(del);
    ev.xclient.data.l[1] = CurrentTime;
    x.SendEvent(d, w, False, NoEventMask, &ev);
    x.Flush(d);
    int status = program.wait(15000);
    x.CloseDisplay(d);
    std::string text = log_text(log);
    EXPECT_EQ(status, 0) << text;
    EXPECT_NE(text.find("Exiting..."), std::string::npos) << text;
    EXPECT_TRUE(fs::exists(cfg / "sorrel" / "kelp.ini")) << "the settings were not saved on exit";
}

// A termination request (as from `kill`, `timeout` or a logout) ends the program within two
// seconds, in order and without a box that would wait for a click, and leaves nothing
// running; the settings are saved since the user asked for that.
TEST(WindowOnX, TerminationRequestEndsTheProgramInOrder)
{
    program_on_x_t p;
    if (!p.start({"-saveres"})) {
        if (!p.skip.empty()) {
            GTEST_SKIP() << p.skip;
        }
        return;
    }
    kill(p.pid, SIGTERM);
    const int status = p.wait(2000);
    std::string text = log_text(p.log);
    EXPECT_NE(status, -1) << "still running two seconds after SIGTERM\n" << text;
    EXPECT_NE(status, 0) << text;
    EXPECT_TRUE(p.leftovers().empty()) << "a process of the program is left";
    EXPECT_NE(text.find("Received signal 15. Ending the program."), std::string::npos) << text;
    EXPECT_NE(text.find("Exiting..."), std::string::npos) << text;
    EXPECT_EQ(text.find("KELP Error!"), std::string::npos) << "a box was shown:\n" << text;
    EXPECT_TRUE(fs::exists(p.cfg / "sorrel" / "kelp.ini")) << "the settings were not saved";
}

// The X server goes away under the program: it ends within two seconds and leaves nothing
// running, instead of calling the display again from its shutdown.
TEST(WindowOnX, LosingTheDisplayEndsTheProgram)
{
    program_on_x_t p;
    if (!p.start({})) {
        if (!p.skip.empty()) {
            GTEST_SKIP() << p.skip;
        }
        return;
    }
    p.close_display();
    p.xvfb.kill_now();
    const int status = p.wait(2000);
    std::string text = log_text(p.log);
    EXPECT_NE(status, -1) << "still running two seconds after the display went\n" << text;
    EXPECT_NE(status, 0) << text;
    EXPECT_TRUE(p.leftovers().empty()) << "a process of the program is left";
    EXPECT_NE(text.find("The display is gone. Ending the program."), std::string::npos) << text;
    EXPECT_NE(text.find("Exiting..."), std::string::npos) << text;
    EXPECT_EQ(text.find("Received signal"), std::string::npos) << "the shutdown failed\n" << text;
}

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

// The speed in the window's title, -1 without one.
int title_speed(program_on_x_t &p)
{
    std::string title;
    if (p.x.FetchName == nullptr || find_window(p.x, p.d, p.x.root_window(p.d), "% speed", &title) == 0) {
        return -1;
    }
    const size_t at = title.find(" at ");
    return at == std::string::npos ? -1 : std::atoi(title.c_str() + at + 4);
}

// The border-coloured box of the picture: its width and height.
std::pair<int, int> picture_size(const screenshot_t &s, rgb_t border)
{
    int x0 = s.width, x1 = -1, y0 = s.height, y1 = -1;
    for (int py = 0; py < s.height; py++) {
        for (int px = 0; px < s.width; px++) {
            if (s.at(px, py) == border) {
                x0 = std::min(x0, px);
                x1 = std::max(x1, px);
                y0 = std::min(y0, py);
                y1 = std::max(y1, py);
            }
        }
    }
    return {x1 - x0 + 1, y1 - y0 + 1};
}

// The menu bar opens, its speed item changes the speed the title shows, the accelerators
// act, and fullscreen keeps the picture's size.
TEST(WindowOnX, MenusAcceleratorsAndFullscreen)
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
    pointer_t ptr{p.x, p.d, p.w};
    screenshot_t shot;
    ASSERT_TRUE(grab(p.x, p.d, p.w, &shot));
    const rgb_t border = shot.at(2, shot.height / 2);
    const std::pair<int, int> windowed = picture_size(shot, border);
    // The menu bar's titles: File, Snapshot, Options, Settings, Language, Help.
    std::vector<std::pair<int, int>> titles = text_runs(shot, 3, 18, 0, shot.width, 6);
    ASSERT_EQ(titles.size(), 6u) << "the menu bar's six titles";

    // Options, then Maximum Speed (its second row), then 200% (the submenu's first).
    const int options_x = (titles[2].first + titles[2].second) / 2;
    ptr.click(options_x, 10);
    screenshot_t open;
    ASSERT_TRUE(grab(p.x, p.d, p.w, &open));
    save_png(open, "menu_open.png");
    std::vector<std::pair<int, int>> rows = text_rows(open, titles[2].first, titles[2].first + 120, 22, open.height - 40);
    ASSERT_GE(rows.size(), 10u) << "the Options menu is open";
    ptr.move(titles[2].first + 40, (rows[1].first + rows[1].second) / 2);
    screenshot_t sub;
    ASSERT_TRUE(grab(p.x, p.d, p.w, &sub));
    save_png(sub, "menu_speed.png");
    // The submenu opens beside the menu (left of it in a narrow window), its first row,
    // 200%, level with the hovered one.
    const int row_y = (rows[1].first + rows[1].second) / 2;
    const bool left = !text_runs(sub, row_y - 3, row_y + 3, 0, titles[2].first - 4, 6).empty();
    std::vector<std::pair<int, int>> beside = left ? text_runs(sub, row_y - 5, row_y + 5, 0, titles[2].first - 4, 6)
                                                   : text_runs(sub, row_y - 5, row_y + 5, titles[2].first + 200, sub.width, 6);
    ASSERT_FALSE(beside.empty()) << "the speed submenu is open";
    ptr.move(titles[2].first + 40, row_y + 1);
    ptr.click((beside.front().first + beside.front().second) / 2, row_y);
    EXPECT_TRUE(poll_until([&] { return title_speed(p) > 150; }, 10000, 200))
        << "the title shows 200% speed: " << title_speed(p) << "\n" << log_text(p.log);

    // Alt+W: warp mode in the title.
    ptr.move(shot.width / 2, shot.height / 2);
    ptr.alt_key(XK_w);
    std::string title;
    EXPECT_TRUE(poll_until([&] { return find_window(p.x, p.d, p.x.root_window(p.d), "(warp)", &title) != 0; }, 6000, 200))
        << "Alt+W shows warp in the title";
    ptr.alt_key(XK_w);

    // Alt+D: fullscreen on the whole screen, the picture at its size; Alt+D again back.
    ptr.alt_key(XK_d);
    screenshot_t full;
    EXPECT_TRUE(poll_until([&] { return grab(p.x, p.d, p.w, &full) && full.width == 1024 && full.height == 768
                                        && picture_size(full, border).first == windowed.first; }, 5000, 100))
        << "fullscreen: " << full.width << "x" << full.height;
    save_png(full, "fullscreen.png");
    const std::pair<int, int> in_full = picture_size(full, border);
    EXPECT_EQ(in_full, windowed) << "the picture keeps its size and ratio in fullscreen";
    ptr.alt_key(XK_d);
    screenshot_t back;
    EXPECT_TRUE(poll_until([&] { return grab(p.x, p.d, p.w, &back) && back.width == shot.width && back.height == shot.height; },
                           5000, 100)) << "the window again: " << back.width << "x" << back.height;
    EXPECT_EQ(picture_size(back, border), windowed);
    EXPECT_EQ(text_runs(back, 3, 18, 0, back.width, 6).size(), 6u) << "the menu bar again";
}

// "-lang de": the menu bar speaks German at once.
TEST(WindowOnX, GermanMenusAfterLangDe)
{
    program_on_x_t p;
    if (!p.start({"+confirmexit", "-lang", "de"})) {
        if (!p.skip.empty()) {
            GTEST_SKIP() << p.skip;
        }
        return;
    }
    EXPECT_NE(p.title.find("Geschwindigkeit"), std::string::npos) << p.title;
    screenshot_t shot;
    ASSERT_TRUE(grab(p.x, p.d, p.w, &shot));
    std::vector<std::pair<int, int>> titles = text_runs(shot, 3, 18, 0, shot.width, 6);
    ASSERT_GE(titles.size(), 5u) << "the last title may lie past a narrow window's edge";
    // "Datei" is wider than "File" would be (27 pixels in this font).
    EXPECT_GT(titles[0].second - titles[0].first, 30);
    if (p.x.load_xtest()) {
        pointer_t ptr{p.x, p.d, p.w};
        ptr.click((titles[0].first + titles[0].second) / 2, 10);
        screenshot_t open;
        ASSERT_TRUE(grab(p.x, p.d, p.w, &open));
        save_png(open, "menu_de_open.png");
    }
}

#endif

} // namespace
