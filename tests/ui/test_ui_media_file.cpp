// The media file command's choice of driver on the running program, as Alt+C opens it: the
// PNG screenshot offered first with a free name of its extension, the driver used last offered
// again, the name following the driver chosen in the list, and a name whose extension names a
// driver (or one of the movie recorder's formats) saved with that driver.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "ui/media_file.h"
#include "ui/uilib.h"
#include "ui_machine_fixture.h"
#include "video/gfxoutput/gfxoutput.h"
#include "video/gfxoutput/screenshot.h"

using namespace ui_machine_test;

namespace {

const int ALT = 65536;
const int MEDIA_FILE = 168;

// The first bytes of the file.
std::string head_of(const fs::path &file, size_t count)
{
    std::ifstream in(file, std::ios::binary);
    std::string bytes(count, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(count));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

class UiMediaFile : public UiMachine {
protected:
    std::string previous_folder;

    // The selector starts in the current folder: the test's own.
    void SetUp() override
    {
        UiMachine::SetUp();
        char here[4096];
        ASSERT_NE(getcwd(here, sizeof here), nullptr);
        previous_folder = here;
        ASSERT_EQ(chdir(scratch.path().c_str()), 0);
    }

    void TearDown() override
    {
        if (screenshot_is_recording()) {
            command(ALT + MEDIA_FILE);
        }
        ASSERT_EQ(chdir(previous_folder.c_str()), 0);
        UiMachine::TearDown();
    }

    // Opens the media file selector, runs the script in it and gives what it showed first:
    // the driver chosen and the name offered.
    static std::pair<std::string, std::string> media_file(const std::function<void(dialog_t *)> &script)
    {
        std::pair<std::string, std::string> seen;
        headless_dialog_script([&](dialog_t *d) {
            EXPECT_EQ(dialog_id(d), MEDIA_FILE_DIALOG);
            seen = {shown(d, MEDIA_FILE_DRIVER), dialog_get_text(d, UILIB_NAME)};
            script(d);
        });
        command(ALT + MEDIA_FILE);
        return seen;
    }
};

TEST_F(UiMediaFile, DriverOfferedAndChosenByTheName)
{
    const bool movies = gfxoutput_get_driver("FFMPEG") != nullptr;
    struct row_t {
        const char *what;
        const char *typed;          // typed into the name field, or NULL: the name offered
        const char *list;           // chosen in the driver list first, or NULL
        const char *shown_driver;   // the driver shown when the selector opens
        const char *shown_name;     // the name offered then
        const char *offered_after_list;  // the name after the list choice, or NULL
        const char *file;           // the file written
        const char *magic;          // its first bytes
        bool movie;
    };
    const row_t rows[] = {
        {"the PNG screenshot first", nullptr, nullptr, "PNG screenshot", "screenshot.png", nullptr, "screenshot.png",
         "\x89PNG", false},
        {"the driver used last, with a free name", nullptr, nullptr, "PNG screenshot", "screenshot2.png", nullptr,
         "screenshot2.png", "\x89PNG", false},
        {"the name follows the driver chosen", nullptr, "BMP screenshot", "PNG screenshot", "screenshot3.png",
         "screenshot.bmp", "screenshot.bmp", "BM", false},
        {"the extension names the driver", "picture.ppm", nullptr, "BMP screenshot", "screenshot2.bmp", nullptr,
         "picture.ppm", "P3", false},
        {"over the driver chosen in the list", "other.bmp", "PNG screenshot", "PPM screenshot", "screenshot.ppm",
         "screenshot3.png", "other.bmp", "BM", false},
        {"an unknown extension keeps the list's driver", "name.xyz", nullptr, "BMP screenshot", "screenshot2.bmp",
         nullptr, "name.xyz.bmp", "BM", false},
        {"a movie by its format's extension", "clip.avi", nullptr, "BMP screenshot", "screenshot2.bmp", nullptr,
         "clip.avi", "RIFF", true},
        {"the movie recorder offers a movie name", nullptr, nullptr, "FFMPEG", "movie.avi", nullptr, "movie.avi",
         "RIFF", true},
    };
    for (const row_t &r : rows) {
        SCOPED_TRACE(r.what);
        if (r.movie && !movies) {
            continue;  // no movie recorder in this build
        }
        const auto seen = media_file([&](dialog_t *d) {
            if (r.list != nullptr) {
                EXPECT_TRUE(choose(d, MEDIA_FILE_DRIVER, r.list));
                if (r.offered_after_list != nullptr) {
                    EXPECT_STREQ(dialog_get_text(d, UILIB_NAME), r.offered_after_list);
                }
            }
            if (r.typed != nullptr) {
                dialog_type(d, UILIB_NAME, r.typed);
            }
            dialog_press(d, DIALOG_ID_OK);
        });
        EXPECT_EQ(seen.first, r.shown_driver);
        EXPECT_EQ(seen.second, r.shown_name);
        EXPECT_TRUE(box_texts().empty()) << box_texts().front();
        headless_box_reset();
        if (r.movie) {
            run_frames(20);
            EXPECT_EQ(screenshot_is_recording(), 1);
            command(ALT + MEDIA_FILE);   // stops it
            EXPECT_EQ(string_setting("FFMPEGFormat"), "avi");
        }
        const fs::path file = scratch / r.file;
        ASSERT_TRUE(fs::exists(file)) << file;
        EXPECT_EQ(head_of(file, std::strlen(r.magic)), r.magic);
    }
    if (!movies) {
        return;
    }
    // A sound format's extension: the movie recorder with that format, the format shown.
    media_file([&](dialog_t *d) {
        dialog_type(d, UILIB_NAME, "tune.wav");
        dialog_press(d, DIALOG_ID_OK);
        EXPECT_EQ(shown(d, MEDIA_FILE_FORMAT), "wav");
        EXPECT_EQ(shown(d, MEDIA_FILE_DRIVER), "FFMPEG");
    });
    run_frames(20);
    EXPECT_EQ(string_setting("FFMPEGFormat"), "wav");
    command(ALT + MEDIA_FILE);
    EXPECT_EQ(head_of(scratch / "tune.wav", 4), "RIFF");
    resources_set_string("FFMPEGFormat", "avi");
}

} // namespace
