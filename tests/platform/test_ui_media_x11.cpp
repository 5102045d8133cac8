// Screenshots and movies saved from the real program's window on an X display (Xvfb) by
// clicks: Alt+C opens the media file selector with the PNG screenshot and a free name offered,
// OK saves the picture; then the movie recorder chosen in the driver list records a movie with
// its sound until Alt+C stops it. The files are read back (the PNG's header, the movie through
// FFmpeg's own libraries). Screenshots of the selector go to the tests' output folder. Skips
// (with the reason) when Xvfb, Xlib or XTest are missing.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/moviefile.h"
#include "x11_program.h"

namespace {

using namespace x11_test;

#ifdef HAVE_XLIB_HEADERS

std::vector<std::string> own_roms(void)
{
    const std::string bin = SORREL_BIN_DIR;
    return {"-kernal", bin + "/C64DTV/sorrel-kernal.bin", "-basic", bin + "/C64DTV/sorrel-basic.bin", "-chargen",
            bin + "/C64DTV/sorrel-chargen.bin"};
}

// A button's face in the dialogs' colours.
const rgb_t BUTTON = {170, 204, 244};

// The dialog's OK and Cancel: the two last buttons of its lowest row of buttons.
bool ok_button(const screenshot_t &s, const dialog_box_t &box, int *x, int *y)
{
    for (int py = s.height - 1; py > box.top + 30; py--) {
        std::vector<std::pair<int, int>> runs;
        int start = -1;
        for (int px = box.left; px <= box.right + 1 && px < s.width; px++) {
            const bool on = px <= box.right && s.at(px, py) == BUTTON;
            if (on && start < 0) {
                start = px;
            } else if (!on && start >= 0) {
                if (px - start >= 40) {
                    runs.emplace_back(start, px - 1);
                }
                start = -1;
            }
        }
        if (runs.size() >= 2) {
            const auto &ok = runs[runs.size() - 2];
            *x = (ok.first + ok.second) / 2;
            *y = py - 4;
            return true;
        }
    }
    return false;
}

std::string head_of(const fs::path &file, size_t count)
{
    std::ifstream in(file, std::ios::binary);
    std::string bytes(count, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(count));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

uint32_t big_endian(const std::string &b, size_t at)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) << 24 | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 16
           | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 8 | static_cast<uint8_t>(b[at + 3]);
}

class MediaOnX : public ::testing::Test {
protected:
    program_on_x_t p;
    std::string previous_folder;

    // The program starts in the test's folder, where the selector starts too.
    bool start(void)
    {
        char here[4096];
        if (getcwd(here, sizeof here) == nullptr || chdir(p.dir.path().c_str()) != 0) {
            ADD_FAILURE() << "cannot enter the test's folder";
            return false;
        }
        previous_folder = here;
        const bool started = p.start({"+confirmexit"}, own_roms());
        if (chdir(previous_folder.c_str()) != 0) {
            ADD_FAILURE() << "cannot go back to " << previous_folder;
        }
        return started;
    }

    // Alt+C over the picture; the selector's box, and its picture kept under the name.
    dialog_box_t open_media_file(pointer_t &ptr, screenshot_t *shown, const std::string &name)
    {
        ptr.click(60, 120);
        ptr.alt_key(XK_c);
        dialog_box_t box;
        poll_until([&] {
            usleep(300000);
            return grab(p.x, p.d, p.w, shown) && (box = find_dialog(*shown)).left >= 0;
        }, 6000, 100);
        if (box.left >= 0) {
            ptr.move(box.left + 5, box.top + 40);  // no button under the pointer
            usleep(300000);
            grab(p.x, p.d, p.w, shown);
            save_png(*shown, name);
        }
        return box;
    }
};

TEST_F(MediaOnX, ScreenshotAndMovieSavedByClicks)
{
    if (!start()) {
        if (!p.skip.empty()) {
            GTEST_SKIP() << p.skip;
        }
        return;
    }
    if (!p.x.load_xtest()) {
        GTEST_SKIP() << "libXtst cannot be loaded";
    }
    // At the screen's top left, so that the window grown around the selector can be read.
    auto move = reinterpret_cast<int (*)(Display *, Window, int, int)>(dlsym(p.x.handle, "XMoveWindow"));
    ASSERT_NE(move, nullptr);
    move(p.d, p.w, 0, 0);
    p.x.Sync(p.d, False);
    usleep(500000);
    pointer_t ptr{p.x, p.d, p.w};

    // The picture: the PNG screenshot is offered with the name screenshot.png; OK saves it.
    screenshot_t shown;
    dialog_box_t box = open_media_file(ptr, &shown, "media_file_png.png");
    ASSERT_GE(box.left, 0) << "Alt+C opens no selector\n" << log_tail(p.log);
    int ok_x = 0, ok_y = 0;
    ASSERT_TRUE(ok_button(shown, box, &ok_x, &ok_y)) << "no OK button";
    ptr.click(ok_x, ok_y);
    const fs::path picture = p.dir / "screenshot.png";
    ASSERT_TRUE(poll_until([&] { return fs::exists(picture) && fs::file_size(picture) > 1000; }, 5000, 100))
        << "no screenshot.png\n" << log_tail(p.log);
    const std::string png = head_of(picture, 24);
    ASSERT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_GE(big_endian(png, 16), 320u) << "the picture's width";
    EXPECT_GE(big_endian(png, 20), 200u) << "the picture's height";

#ifdef HAVE_FFMPEG
    // The movie: the driver list (right of "Select Driver:" below the file type) offers the
    // movie recorder as its last entry.
    box = open_media_file(ptr, &shown, "media_file_movie.png");
    ASSERT_GE(box.left, 0) << "Alt+C opens no selector\n" << log_tail(p.log);
    const int list_x = box.control_x(10 + 110), list_y = box.control_y(324);
    ptr.click(list_x + 100, list_y + 10);
    screenshot_t open;
    ASSERT_TRUE(grab(p.x, p.d, p.w, &open));
    save_png(open, "media_file_drivers.png");
    std::vector<std::pair<int, int>> entries;
    for (const auto &r : text_rows(open, list_x + 4, list_x + 120, list_y + 22, std::min(open.height, list_y + 200))) {
        if (r.second - r.first < 18) {
            entries.push_back(r);
        }
    }
    if (entries.size() < 5) {
        GTEST_SKIP() << "the driver list does not open (" << entries.size()
                     << " rows below it): the movie needs the dialogs' drop-down lists";
    }
    ptr.click(list_x + 40, (entries.back().first + entries.back().second) / 2);
    usleep(400000);
    ASSERT_TRUE(grab(p.x, p.d, p.w, &shown));
    save_png(shown, "media_file_movie_chosen.png");
    ASSERT_TRUE(ok_button(shown, box, &ok_x, &ok_y)) << "no OK button";
    ptr.click(ok_x, ok_y);
    const fs::path movie = p.dir / "movie.avi";
    ASSERT_TRUE(poll_until([&] { return fs::exists(movie); }, 5000, 100)) << "no movie.avi\n" << log_tail(p.log);
    usleep(4000000);  // four seconds of picture and sound
    ptr.click(60, 120);
    ptr.alt_key(XK_c);  // stops it
    ASSERT_TRUE(poll_until([&] { return log_text(p.log).find("ffmpegdrv: Closed successfully") != std::string::npos; },
                           5000, 100))
        << log_tail(p.log);
    const movie_contents_t contents = read_movie(movie);
    EXPECT_EQ(contents.video_streams, 1u);
    EXPECT_EQ(contents.audio_streams, 1u) << "the sound is in the movie";
    EXPECT_GE(contents.frames, 50) << "about four seconds of pictures";
    EXPECT_GE(contents.width, 320);
    EXPECT_GT(contents.audio_rate, 0);
#endif
}

#endif

} // namespace
