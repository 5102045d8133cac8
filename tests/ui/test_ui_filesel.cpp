// The file selector on the running program's headless host, driven by control id: the order
// of the offered filters and the one preselected from the ring of filters chosen last across
// styles, Cancel keeping the folder settings and remembered names, a chosen file setting them,
// the folder list and its navigation; the disk hook's blank images (a D81 named and formatted
// as typed and chosen in the list, names with a comma, extensions only the disk types know,
// the overwrite question), the tape hook's names; the preview of a test-made D64 and a double
// click on its third line; and the input dialog's bounded text and the console log's file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "framework/lib.h"
#include "framework/resources.h"
#include "media/autostart_fixture.h"
#include "media/diskimage/diskformat.h"
#include "media/image_contents.h"
#include "ui/uilib.h"
#include "ui_machine_fixture.h"

using namespace ui_machine_test;
using namespace vdrive_test;

namespace {

std::vector<std::string> entries(const dialog_t *d, int control)
{
    std::vector<std::string> texts;
    for (int i = 0; i < dialog_list_count(d, control); i++) {
        texts.emplace_back(dialog_list_text(d, control, i));
    }
    return texts;
}

std::string selected(const dialog_t *d, int control)
{
    return dialog_list_text(d, control, dialog_list_selection(d, control));
}

// Chooses the entry of the list with the text; false when there is none.
bool choose(dialog_t *d, int control, const std::string &text)
{
    return dialog_choose(d, control, dialog_list_find_text(d, control, text.c_str())) == 0;
}

// A file's line of a listing: the blocks in five places, the quoted name padded to 16, the type.
std::string listing_line(int blocks, const std::string &name)
{
    std::string b = std::to_string(blocks);
    return b + std::string(5 - b.size(), ' ') + " \"" + name + "\" " + std::string(16 - name.size(), ' ') + " PRG ";
}

std::string take(char *text)
{
    std::string s = text != nullptr ? text : "<none>";
    lib_free(text);
    return s;
}

const char *const ALL = "All files (*.*)";
const char *const DISKS = "Disk image files (*.d64;*.d71;*.d80;*.d81;*.d82;*.g64;*.g41;*.x64)";
const char *const ZIPPED = "Zipped files (*.zip;*.bz2;*.gz;*.d6z;*.d7z;*.d8z;*.g6z;*.g4z;*.x6z)";

class FileSelector : public UiMachine {
protected:
    void SetUp() override
    {
        UiMachine::SetUp();
        uilib_shutdown(); // no ring, no remembered names
        for (const char *dir : {"InitialDefaultDir", "InitialDiskDir", "InitialTapeDir", "InitialAutostartDir"}) {
            resources_set_string(dir, scratch.str().c_str());
        }
    }

    // Opens a selector in the style; the script answers it. The chosen path or "<none>".
    static std::string select(int style, unsigned int mask, int mode, const std::function<void(dialog_t *)> &script,
                              int *index = nullptr, const char *readonly = nullptr)
    {
        bool ran = false;
        headless_dialog_script([&](dialog_t *d) {
            ran = true;
            script(d);
        });
        std::string path = take(ui_select_file(ui_get_main_window(), "Test", mask, mode, style, index, readonly));
        EXPECT_TRUE(ran) << "the selector opened";
        return path;
    }
};

// The filter table: row n has bit n and each text names its patterns (the disk filter's
// come from the disk formats offered); every type Create Image makes shows in the disk filter.
TEST(FileSelectorTables, FiltersAndDiskTypesAgree)
{
    const std::vector<ui_filter_t> &filters = uilib_filters();
    std::string disk_patterns;
    for (size_t n = 0; n < filters.size(); n++) {
        const ui_filter_t &f = filters[n];
        SCOPED_TRACE(f.text);
        EXPECT_EQ(f.bit, 1u << n);
        const std::string text = f.text;
        const std::string named = std::string("(").append(f.patterns).append(")");
        EXPECT_TRUE(text.size() > named.size() && text.compare(text.size() - named.size(), named.size(), named) == 0);
        if (f.bit == UILIB_FILTER_DISK) {
            disk_patterns = std::string(f.patterns) + ";";
        }
    }
    ASSERT_EQ(uilib_disk_types().size(), 7u);
    for (const uilib_disk_type_t &t : uilib_disk_types()) {
        EXPECT_NE(diskformat_by_type(t.type), nullptr) << t.extension;
        EXPECT_NE(disk_patterns.find("*." + std::string(t.extension) + ";"), std::string::npos) << t.extension;
    }
}

// The filters from the highest bit down; the ring's newest filter that a mask offers is
// preselected, across styles and also after Cancel; eight choices push a filter out.
TEST_F(FileSelector, FilterOrderAndThePreselectionRing)
{
    const unsigned int disk_mask = UILIB_FILTER_DISK | UILIB_FILTER_ZIP | UILIB_FILTER_ALL;
    select(UILIB_SELECTOR_STYLE_DISK, disk_mask, UILIB_MODE_OPEN, [](dialog_t *d) {
        EXPECT_EQ(entries(d, UILIB_FILTER), (std::vector<std::string>{DISKS, ZIPPED, ALL}));
        EXPECT_EQ(selected(d, UILIB_FILTER), DISKS) << "an empty ring preselects the top";
        EXPECT_TRUE(choose(d, UILIB_FILTER, ALL));
        dialog_press(d, DIALOG_ID_CANCEL);
    });
    EXPECT_EQ(uilib_filter_ring().front(), static_cast<unsigned int>(UILIB_FILTER_ALL)) << "Cancel rings too";

    const struct {
        int style;
        unsigned int mask;
        const char *preselected;
    } cases[] = {
        {UILIB_SELECTOR_STYLE_SNAPSHOT, UILIB_FILTER_SNAPSHOT | UILIB_FILTER_ALL, ALL},
        {UILIB_SELECTOR_STYLE_DEFAULT, UILIB_FILTER_FLIPLIST, "KELP flip list files (*.kfl)"},
        // The fliplist filter is newest now, but this mask lacks it: the one before it.
        {UILIB_SELECTOR_STYLE_DISK, disk_mask, ALL},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.preselected);
        select(c.style, c.mask, UILIB_MODE_OPEN, [&](dialog_t *d) {
            EXPECT_EQ(selected(d, UILIB_FILTER), c.preselected);
            dialog_press(d, DIALOG_ID_CANCEL);
        });
    }
    // Eight fliplist choices: "All files" has left the ring of eight.
    for (int i = 0; i < 8; i++) {
        select(UILIB_SELECTOR_STYLE_DEFAULT, UILIB_FILTER_FLIPLIST, UILIB_MODE_OPEN, [](dialog_t *) {});
    }
    select(UILIB_SELECTOR_STYLE_DISK, disk_mask, UILIB_MODE_OPEN, [](dialog_t *d) {
        EXPECT_EQ(selected(d, UILIB_FILTER), DISKS);
        dialog_press(d, DIALOG_ID_CANCEL);
    });
}

// The folder list; Cancel keeps the folder setting and remembers nothing; a chosen file sets
// the style's folder and is offered again; OK on a folder's name opens it; a file that is not
// there is refused in open mode; the event styles set their file settings.
TEST_F(FileSelector, FoldersAndNamesOfTheStyles)
{
    const fs::path games = scratch.make("games");
    scratch.make("games/sub");
    scratch.make("games/.hidden");
    format_image(games / "x.d64", DISK_IMAGE_TYPE_D64);
    write_file(games / "B.D81", {});
    write_file(games / "readme.txt", {});
    const std::string before = scratch.str();

    EXPECT_EQ(select(UILIB_SELECTOR_STYLE_DISK, UILIB_FILTER_DISK | UILIB_FILTER_ALL, UILIB_MODE_OPEN,
                     [&](dialog_t *d) {
                         EXPECT_STREQ(dialog_get_text(d, UILIB_FOLDER), before.c_str());
                         EXPECT_EQ(dialog_type(d, UILIB_NAME, games.c_str()), 0);
                         EXPECT_EQ(dialog_press(d, DIALOG_ID_OK), 0);
                         EXPECT_EQ(dialog_ended(d), 0) << "a folder's name opens the folder";
                         EXPECT_STREQ(dialog_get_text(d, UILIB_FOLDER), games.c_str());
                         EXPECT_EQ(entries(d, UILIB_FILES), (std::vector<std::string>{"../", "sub/", "B.D81", "x.d64"}))
                             << "the filter's files, case ignored; no hidden names";
                         EXPECT_TRUE(choose(d, UILIB_FILES, "x.d64"));
                         EXPECT_STREQ(dialog_get_text(d, UILIB_NAME), "x.d64");
                         dialog_press(d, DIALOG_ID_CANCEL);
                     }),
              "<none>");
    EXPECT_EQ(string_setting("InitialDiskDir"), before) << "Cancel keeps the folder";
    EXPECT_STREQ(uilib_remembered_name(UILIB_SELECTOR_STYLE_DISK), "");

    EXPECT_EQ(select(UILIB_SELECTOR_STYLE_DISK, UILIB_FILTER_DISK | UILIB_FILTER_ALL, UILIB_MODE_OPEN,
                     [&](dialog_t *d) {
                         EXPECT_EQ(dialog_double_click(d, UILIB_FILES, dialog_list_find_text(d, UILIB_FILES, "games/")), 0);
                         EXPECT_EQ(dialog_double_click(d, UILIB_FILES, dialog_list_find_text(d, UILIB_FILES, "sub/")), 0);
                         EXPECT_EQ(dialog_press(d, UILIB_UP), 0);
                         EXPECT_STREQ(dialog_get_text(d, UILIB_FOLDER), games.c_str());
                         EXPECT_EQ(dialog_type(d, UILIB_NAME, "missing.d64"), 0);
                         EXPECT_EQ(dialog_press(d, DIALOG_ID_OK), 0);
                         EXPECT_EQ(dialog_ended(d), 0) << "open mode wants an existing file";
                         EXPECT_EQ(dialog_double_click(d, UILIB_FILES, dialog_list_find_text(d, UILIB_FILES, "x.d64")), 0);
                     }),
              (games / "x.d64").string());
    ASSERT_EQ(headless_boxes().size(), 1u);
    EXPECT_NE(headless_boxes()[0].text.find("File not found"), std::string::npos);
    EXPECT_EQ(string_setting("InitialDiskDir"), games.string());
    EXPECT_STREQ(uilib_remembered_name(UILIB_SELECTOR_STYLE_DISK), "x.d64");

    select(UILIB_SELECTOR_STYLE_DISK, UILIB_FILTER_DISK, UILIB_MODE_OPEN, [&](dialog_t *d) {
        EXPECT_STREQ(dialog_get_text(d, UILIB_FOLDER), games.c_str()) << "the folder chosen last";
        EXPECT_STREQ(dialog_get_text(d, UILIB_NAME), "x.d64") << "the name chosen last";
        dialog_press(d, DIALOG_ID_CANCEL);
    });

    // The event styles keep their file name in a setting of the event recorder.
    resources_set_string("EventSnapshotDir", before.c_str());
    resources_set_string("EventStartSnapshot", "start.ksf");
    EXPECT_EQ(select(UILIB_SELECTOR_STYLE_EVENT_START, UILIB_FILTER_SNAPSHOT, UILIB_MODE_SAVE,
                     [&](dialog_t *d) {
                         EXPECT_STREQ(dialog_get_text(d, UILIB_NAME), "start.ksf");
                         dialog_type(d, UILIB_NAME, (games / "new.ksf").c_str());
                         dialog_press(d, DIALOG_ID_OK);
                     }),
              (games / "new.ksf").string()) << "save mode takes a new name";
    EXPECT_EQ(string_setting("EventStartSnapshot"), "new.ksf");
    EXPECT_EQ(string_setting("EventSnapshotDir"), games.string() + "/");
}

// "Create Image" in the disk hook: the blank image of the chosen type, formatted with the
// typed name and id, shown through the top filter and chosen in the list; the read-only box
// sets its setting at once.
TEST_F(FileSelector, DiskHookCreatesABlankImageAndChoosesIt)
{
    resources_set_int("AttachDevice8Readonly", 0);
    const std::string path = select(
        UILIB_SELECTOR_STYLE_DISK, UILIB_FILTER_DISK | UILIB_FILTER_ZIP | UILIB_FILTER_ALL, UILIB_MODE_OPEN,
        [&](dialog_t *d) {
            EXPECT_EQ(dialog_id(d), UILIB_DISK_HOOK);
            EXPECT_STREQ(dialog_get_text(d, DIALOG_ID_OK), "&Attach");
            EXPECT_STREQ(dialog_get_text(d, UILIB_NEW_NAME), "kelp");
            EXPECT_STREQ(dialog_get_text(d, UILIB_NEW_ID), "1a");
            EXPECT_EQ(entries(d, UILIB_NEW_TYPE), (std::vector<std::string>{"d64", "d71", "d80", "d81", "d82", "g64", "x64"}));
            EXPECT_EQ(dialog_get_check(d, UILIB_READONLY), 0);
            EXPECT_EQ(dialog_press(d, UILIB_READONLY), 0);
            EXPECT_EQ(setting("AttachDevice8Readonly"), 1) << "at once";
            EXPECT_TRUE(choose(d, UILIB_FILTER, ZIPPED));
            dialog_type(d, UILIB_NAME, "blank");
            EXPECT_TRUE(choose(d, UILIB_NEW_TYPE, "d81"));
            dialog_type(d, UILIB_NEW_NAME, "GAMES DISK");
            dialog_type(d, UILIB_NEW_ID, "42");
            EXPECT_EQ(dialog_press(d, UILIB_CREATE), 0);
            EXPECT_EQ(selected(d, UILIB_FILTER), DISKS) << "the top filter shows the new disk";
            EXPECT_EQ(selected(d, UILIB_FILES), "blank.d81");
            EXPECT_STREQ(dialog_get_text(d, UILIB_NAME), "blank.d81");
            ASSERT_GE(dialog_list_count(d, UILIB_PREVIEW), 2) << "its contents are previewed";
            EXPECT_EQ(std::string(dialog_list_text(d, UILIB_PREVIEW, 0)), "0 \"GAMES DISK      \" 42 3D");
            EXPECT_EQ(std::string(dialog_list_text(d, UILIB_PREVIEW, 1)), "(EMPTY IMAGE.)");
            dialog_press(d, DIALOG_ID_OK);
        },
        nullptr, "AttachDevice8Readonly");
    EXPECT_EQ(path, (scratch / "blank.d81").string());
    EXPECT_EQ(fs::file_size(path), 819200u) << "a D81";
    EXPECT_TRUE(headless_boxes().empty());
    resources_set_int("AttachDevice8Readonly", 0);
}

// The names the hook makes: a comma stays in the disk's name, an extension counts only as a
// whole (case ignored), an existing file is replaced only on Yes, and no name is refused.
TEST_F(FileSelector, DiskHookNamesAndExtensions)
{
    write_file(scratch / "keep.d64", {1, 2, 3});
    const struct {
        const char *typed;
        const char *type;
        const char *disk_name;
        int answer;            // to the overwrite question; 0 for none
        const char *file;      // made; NULL for none
        const char *filter;    // chosen afterwards
        uintmax_t size;
    } cases[] = {
        {"plain", "d64", "A,B", 0, "plain.d64", DISKS, 174848},
        {"x.d64backup", "d64", "X", 0, "x.d64backup", ALL, 174848},
        {"y.D71", "d71", "Y", 0, "y.D71", DISKS, 349696},
        {"keep.d64", "d64", "K", HOST_ANSWER_NO, nullptr, ZIPPED, 3},
        {"keep.d64", "d64", "K", HOST_ANSWER_YES, "keep.d64", DISKS, 174848},
        {"", "d64", "E", 0, nullptr, ZIPPED, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        headless_box_reset();
        if (c.answer != 0) {
            headless_box_preset_answer(c.answer);
        }
        const auto before = fs::exists(scratch / "keep.d64") ? fs::last_write_time(scratch / "keep.d64") : fs::file_time_type{};
        select(UILIB_SELECTOR_STYLE_DISK, UILIB_FILTER_DISK | UILIB_FILTER_ZIP | UILIB_FILTER_ALL, UILIB_MODE_OPEN,
               [&](dialog_t *d) {
                   EXPECT_TRUE(choose(d, UILIB_FILTER, ZIPPED));
                   dialog_type(d, UILIB_NAME, c.typed);
                   EXPECT_TRUE(choose(d, UILIB_NEW_TYPE, c.type));
                   dialog_type(d, UILIB_NEW_NAME, c.disk_name);
                   dialog_type(d, UILIB_NEW_ID, "CD");
                   dialog_press(d, UILIB_CREATE);
                   EXPECT_EQ(selected(d, UILIB_FILTER), c.filter);
                   if (c.file != nullptr) {
                       EXPECT_EQ(selected(d, UILIB_FILES), c.file);
                   }
                   dialog_press(d, DIALOG_ID_CANCEL);
               });
        if (c.file == nullptr) {
            EXPECT_EQ(headless_boxes().size(), 1u);
            if (std::string(c.typed).empty()) {
                EXPECT_EQ(box_texts(), std::vector<std::string>{"Please enter a filename."});
            } else {
                EXPECT_EQ(fs::file_size(scratch / c.typed), c.size) << "No leaves the file";
                EXPECT_EQ(fs::last_write_time(scratch / c.typed), before);
            }
            continue;
        }
        ASSERT_TRUE(fs::exists(scratch / c.file));
        EXPECT_EQ(fs::file_size(scratch / c.file), c.size);
        image_contents_t *contents = image_contents_read(IMAGE_CONTENTS_DISK, (scratch / c.file).c_str(), 0);
        ASSERT_NE(contents, nullptr);
        std::string name(reinterpret_cast<const char *>(contents->name), std::strlen(c.disk_name));
        EXPECT_EQ(name, c.disk_name) << "the whole name";
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(contents->id), 2), "CD");
        image_contents_destroy(contents);
    }
}

// The tape hook: a name with a dot is taken as it is, one without gets ".tap".
TEST_F(FileSelector, TapeHookNames)
{
    for (const char *typed : {"foo.bar", "foo"}) {
        select(UILIB_SELECTOR_STYLE_TAPE, UILIB_FILTER_TAPE | UILIB_FILTER_ALL, UILIB_MODE_OPEN, [&](dialog_t *d) {
            EXPECT_EQ(dialog_id(d), UILIB_TAPE_HOOK);
            dialog_type(d, UILIB_NAME, typed);
            EXPECT_EQ(dialog_press(d, UILIB_CREATE), 0);
            dialog_press(d, DIALOG_ID_CANCEL);
        });
    }
    std::vector<std::string> made;
    for (const auto &e : fs::directory_iterator(scratch.path())) {
        made.push_back(e.path().filename().string());
    }
    std::sort(made.begin(), made.end());
    EXPECT_EQ(made, (std::vector<std::string>{"foo.bar", "foo.tap"}));
    for (const char *name : {"foo.bar", "foo.tap"}) {
        EXPECT_EQ(text_of(file_bytes(scratch / name)).substr(0, 12), "C64-TAPE-RAW") << name;
    }
    EXPECT_TRUE(headless_boxes().empty());
}

// The preview of a test-made D64 lists its files; a file that is no image and a folder show
// nothing; a double click on the third line chooses the image with index 2.
TEST_F(FileSelector, PreviewAndDoubleClick)
{
    const fs::path disk = scratch / "game.d64";
    format_image(disk, DISK_IMAGE_TYPE_D64);
    autostart_test::write_prg(disk, "FIRST", autostart_test::sys_program("ONE"));
    autostart_test::write_prg(disk, "SECOND", autostart_test::sys_program("TWO"));
    write_file(scratch / "notes.txt", bytes_of("no image"));
    scratch.make("sub");
    int index = 0;
    const std::string path = select(
        UILIB_SELECTOR_STYLE_AUTOSTART, UILIB_FILTER_DISK | UILIB_FILTER_ALL, UILIB_MODE_OPEN,
        [&](dialog_t *d) {
            EXPECT_TRUE(choose(d, UILIB_FILES, "game.d64"));
            EXPECT_EQ(entries(d, UILIB_PREVIEW),
                      (std::vector<std::string>{"0 \"TEST DISK       \" AB 2A", listing_line(1, "FIRST"),
                                                listing_line(1, "SECOND"), "662 BLOCKS FREE."}));
            EXPECT_TRUE(choose(d, UILIB_FILTER, ALL));
            EXPECT_TRUE(choose(d, UILIB_FILES, "notes.txt"));
            EXPECT_EQ(dialog_list_count(d, UILIB_PREVIEW), 0) << "no image";
            EXPECT_TRUE(choose(d, UILIB_FILES, "game.d64"));
            EXPECT_TRUE(choose(d, UILIB_FILES, "sub/"));
            EXPECT_EQ(dialog_list_count(d, UILIB_PREVIEW), 0) << "a folder";
            EXPECT_STREQ(dialog_get_text(d, UILIB_NAME), "game.d64") << "a folder leaves the name";
            EXPECT_TRUE(choose(d, UILIB_FILES, "game.d64"));
            EXPECT_EQ(dialog_double_click(d, UILIB_PREVIEW, 2), 0);
            EXPECT_EQ(dialog_ended(d), DIALOG_ID_OK);
        },
        &index);
    EXPECT_EQ(path, disk.string());
    EXPECT_EQ(index, 2);
}

// The input dialog's text keeps room for its end; Cancel keeps the text.
TEST_F(FileSelector, InputDialogKeepsRoomForItsEnd)
{
    static const dialog_control_t controls[] = {{300, DIALOG_EDIT, 0, nullptr, 10, 10, 200, 20, 0, 0}};
    static const dialog_template_t input = {299, 0, "Input", 220, 40, controls, 1, nullptr};
    ui_text_input_t record{};
    record.dialog = &input;
    record.edit_control = 300;
    std::strcpy(record.text, "before");
    const std::string typed = std::string(250, 'a') + "\xc3\xa4\xc3\xa4\xc3\xa4" + std::string(40, 'b');
    headless_dialog_script([&](dialog_t *d) {
        EXPECT_STREQ(dialog_get_text(d, 300), "before");
        dialog_type(d, 300, typed.c_str());
        dialog_press(d, DIALOG_ID_CANCEL);
    });
    ui_input_string(&record);
    EXPECT_EQ(record.accepted, 0);
    EXPECT_STREQ(record.text, "before");
    headless_dialog_script([&](dialog_t *d) {
        dialog_type(d, 300, typed.c_str());
        dialog_press(d, DIALOG_ID_OK);
    });
    ui_input_string(&record);
    EXPECT_EQ(record.accepted, 1);
    EXPECT_EQ(std::string(record.text), typed.substr(0, 254)) << "255 bytes hold no whole third character";
}

// The console log: ".dbg" added, appended to or replaced as the box says, an error with the
// name when the file cannot be opened.
TEST_F(FileSelector, ConsoleLogFile)
{
    const fs::path log = scratch / "session.dbg";
    write_file(log, bytes_of("old\n"));
    for (int append : {1, 0}) {
        headless_dialog_script([&](dialog_t *d) {
            EXPECT_EQ(dialog_id(d), UILIB_CONSOLE_LOG_HOOK);
            EXPECT_EQ(dialog_get_check(d, UILIB_CONSOLE_APPEND), append ? 1 : 0) << "the flag as left";
            dialog_type(d, UILIB_NAME, (scratch / "session").c_str());
            if (append) {
                dialog_press(d, UILIB_CONSOLE_APPEND); // off for the next time
                dialog_press(d, UILIB_CONSOLE_APPEND); // on again
            } else {
                EXPECT_EQ(dialog_get_check(d, UILIB_CONSOLE_APPEND), 0);
            }
            dialog_press(d, DIALOG_ID_OK);
        });
        FILE *f = ui_save_console_log(ui_get_main_window());
        ASSERT_NE(f, nullptr);
        std::fputs("new\n", f);
        std::fclose(f);
        EXPECT_EQ(text_of(file_bytes(log)), append ? "old\nnew\n" : "new\n");
        if (append) {
            // Switched off for the next one.
            headless_dialog_script([&](dialog_t *d) {
                dialog_press(d, UILIB_CONSOLE_APPEND);
                dialog_press(d, DIALOG_ID_CANCEL);
            });
            EXPECT_EQ(ui_save_console_log(ui_get_main_window()), nullptr);
        }
    }
    headless_dialog_script([&](dialog_t *d) {
        dialog_type(d, UILIB_NAME, (scratch / "no" / "such.dbg").c_str());
        dialog_press(d, DIALOG_ID_OK);
    });
    EXPECT_EQ(ui_save_console_log(ui_get_main_window()), nullptr);
    EXPECT_EQ(box_texts(), std::vector<std::string>{"Cannot write log file `" + (scratch / "no" / "such.dbg").string() + "'."});
}

} // namespace
