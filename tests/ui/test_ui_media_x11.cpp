// Screenshots and movies saved from the real program's window on an X display (Xvfb) by
// clicks: Alt+C opens the media file selector with the PNG screenshot and a free name offered,
// OK saves the picture; then the movie recorder, chosen by a click in the driver list that a
// click opens, records a movie with its sound until Alt+C stops it. The files are read back
// (the PNG's header, the movie through FFmpeg's own libraries). Screenshots of the selector go
// to the tests' output folder. Skips (with the reason) when Xvfb, Xlib or XTest are missing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "system/dialog.h"
#include "ui/media_file.h"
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
        p.wait_for_speed = false;  // used through its report from its first picture on
        const bool started = p.start({"+confirmexit"}, own_roms());
        if (chdir(previous_folder.c_str()) != 0) {
            ADD_FAILURE() << "cannot go back to " << previous_folder;
        }
        return started;
    }

    // Alt+C over the picture: the media file selector in front, its picture kept under the
    // name; its dialog's number in the report (-1 when it does not open).
    int open_media_file(const ui_user_t &u, const std::string &name)
    {
        const ui_report_t first = u.wait([](const ui_report_t &x) { return !x.windows.empty(); });
        if (first.windows.empty()) {
            return -1;
        }
        const ui_window_info_t &w = first.windows[0];
        u.click_at(w.x + w.width / 2, w.y + w.height / 2);
        u.key(XK_c, XK_Alt_L);
        const ui_report_t r = u.wait([](const ui_report_t &x) {
            const ui_item_t *d = x.front_dialog();
            return d != nullptr && x.control(d->number(0), DIALOG_ID_OK) != nullptr &&
                   x.find("control", [](const ui_item_t &i) { return i.number(1) == MEDIA_FILE_DRIVER; }) != nullptr;
        }, 10000);
        const ui_item_t *d = r.front_dialog();
        if (d == nullptr) {
            u.save_screen(name);
            return -1;
        }
        u.save_item(*d, name);
        return d->number(0);
    }
};

const int FILE_NAME = 1152;  // the selector's field of the file's name

// The drop-down box of the drivers.
const ui_item_t *driver_box(const ui_report_t &r)
{
    return r.find("control", [](const ui_item_t &i) { return i.number(1) == MEDIA_FILE_DRIVER; });
}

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
    ui_user_t u{p};

    // The picture: the PNG screenshot is offered with the name screenshot.png; OK saves it.
    int selector = open_media_file(u, "media_file_png");
    ASSERT_GE(selector, 0) << "Alt+C opens no selector\n" << log_tail(p.log);
    ui_report_t r = u.report();
    ASSERT_NE(r.control(selector, FILE_NAME), nullptr);
    EXPECT_EQ(r.control(selector, FILE_NAME)->text, "screenshot.png") << "the name offered";
    ASSERT_NE(r.control(selector, DIALOG_ID_OK), nullptr);
    u.click(*r.control(selector, DIALOG_ID_OK));
    const fs::path picture = p.dir / "screenshot.png";
    ASSERT_TRUE(poll_until([&] { return fs::exists(picture) && fs::file_size(picture) > 1000; }, 10000, 100))
        << "no screenshot.png\n" << log_tail(p.log);
    EXPECT_TRUE(u.gone(selector, 10000)) << "OK closes the selector";
    const std::string png = head_of(picture, 24);
    ASSERT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_GE(big_endian(png, 16), 320u) << "the picture's width";
    EXPECT_GE(big_endian(png, 20), 200u) << "the picture's height";

#ifdef HAVE_FFMPEG
    // The movie: the driver list opens on a click and the movie recorder is chosen in it.
    selector = open_media_file(u, "media_file_movie");
    ASSERT_GE(selector, 0) << "Alt+C opens no selector\n" << log_tail(p.log);
    const int driver_dialog = driver_box(u.report())->number(0);
    choose_from_list(u, driver_dialog, MEDIA_FILE_DRIVER, "FFMPEG", "media_file_drivers");
    ASSERT_FALSE(HasFatalFailure());
    r = u.wait([&](const ui_report_t &x) {
        const ui_item_t *name = x.control(selector, FILE_NAME);
        return name != nullptr && name->text == "movie.avi";
    });
    ASSERT_NE(r.control(selector, FILE_NAME), nullptr);
    EXPECT_EQ(r.control(selector, FILE_NAME)->text, "movie.avi") << "the movie recorder is chosen: a movie's name offered";
    if (const ui_item_t *d = r.front_dialog()) {
        u.save_item(*d, "media_file_movie_chosen");
    }
    ASSERT_NE(r.control(selector, DIALOG_ID_OK), nullptr);
    u.click(*r.control(selector, DIALOG_ID_OK));
    const fs::path movie = p.dir / "movie.avi";
    ASSERT_TRUE(poll_until([&] { return fs::exists(movie); }, 10000, 100)) << "no movie.avi\n" << log_tail(p.log);
    EXPECT_TRUE(u.gone(selector, 10000)) << "OK closes the selector";
    usleep(4000000);  // four seconds of picture and sound
    const ui_window_info_t w = u.report().windows.at(0);
    u.click_at(w.x + w.width / 2, w.y + w.height / 2);
    u.key(XK_c, XK_Alt_L);  // stops it
    ASSERT_TRUE(poll_until([&] { return log_text(p.log).find("ffmpegdrv: Closed successfully") != std::string::npos; },
                           10000, 100))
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
