// The real program on an X display of its own (Xvfb) for tests that use it as a user would:
// the server on a display number it picks, the program started on it with Sorrel's own boot
// ROMs, windows found by their titles, screenshots (kept as PNG in the tests' output folder),
// and keys and pointer clicks sent through XTest. Xlib and XTest are loaded at run time; a
// test skips (with the reason in skip) where Xvfb, Xlib or XTest are missing.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/tempdir.h"

// An X server of its own (Xvfb, 1024x768 at 24 bits, no TCP) on a display number it picks
// itself: it takes the first free one and names it on a pipe, so servers started side by side
// by tests running at once never meet. It goes when this goes.
struct xvfb_t {
    pid_t pid = -1;
    std::string display;  // ":N" once started
    // False when it did not name its display within 20 seconds.
    bool start();
    // The server goes away at once, as when it is killed or the session drops.
    void kill_now();
    ~xvfb_t();
};

struct xshot_t {
    struct rgb_t {
        int r, g, b;
    };
    int width = 0, height = 0;
    std::vector<rgb_t> pixels;
    rgb_t at(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
    xshot_t crop(int x0, int y0, int w, int h) const;
    bool same(const xshot_t &other) const;
    // Rows that hold a pixel of the colour (or, with dark, any pixel darker than grey)
    // between the columns, joined where less than gap rows apart: [first, last] of each.
    std::vector<std::pair<int, int>> rows_with(int x0, int x1, rgb_t colour, bool dark, int gap) const;
    // Kept as NAME in the tests' output folder ($SORREL_TEST_OUTPUT, else build/test-output).
    void save_png(const std::string &name) const;
};

class xsession_t {
public:
    xsession_t();
    ~xsession_t();
    xsession_t(const xsession_t &) = delete;
    xsession_t &operator=(const xsession_t &) = delete;

    // Starts the server and the program with the options; false with skip set when the test
    // cannot run here, or with the reason in failure. The configuration file may be given
    // lines of the machine's section beforehand.
    bool start(const std::vector<std::string> &options, const std::vector<std::string> &settings = {});
    std::string skip, failure;

    // The first window whose title holds the text, within the time; 0 when there is none.
    unsigned long window(const std::string &title, int timeout_ms);
    bool has_window(const std::string &title);
    // The window's picture now (empty when it cannot be read).
    xshot_t shot(unsigned long window);
    // Keys: a key by its X name ("Return", "m"), with modifiers held ("Alt_L", "Control_L");
    // text typed key by key (letters, digits, blanks and "\n").
    void key(const std::string &name, const std::vector<std::string> &modifiers = {});
    void type(const std::string &text);
    void click(unsigned long window, int x, int y, int button = 1);
    // Waits for the program to end: its exit status, or -1 when it is still running then.
    int wait(int timeout_ms);
    std::string log() const;
    const temp_dir &dir() const { return dir_; }

private:
    struct impl;
    std::unique_ptr<impl> p_;
    temp_dir dir_;
};
