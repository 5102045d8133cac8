// Every dialog of the running program opened as the menu opens it, in English, German and
// French: each text it shows (titles, pages, controls, the entries of its word lists) has a
// German text of its own in German, and French (as the other languages without texts of
// their own) shows the English texts. The language's texts of the platform's string rows and
// dialog words are complete in German as well.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "framework/cmdline.h"
#include "framework/translate.h"
#include "ui/lang.h"
#include "ui/media_file.h"
#include "ui/ui_c64dtv.h"
#include "ui/uilib.h"
#include "ui/uisettings.h"
#include "ui_machine_fixture.h"

using namespace ui_machine_test;

namespace {

// What a dialog shows: a text per place ("title", "page 1", "1:control 3", "1:list 245 #2").
typedef std::map<std::string, std::string> texts_t;

const int FULLSCREEN_DEVICE_LIST = 276;

// The entries of these lists are names, numbers and files, the same in every language.
const std::set<int> data_lists = {
    UILIB_FILES, UILIB_PREVIEW, UISOUND_SAMPLE_RATE, UISOUND_BUFFER_SIZE, UISOUND_RECORD_FORMAT,
    UISID_ENGINE, UISID_HARDSID_MAIN, UISID_HARDSID_RIGHT, UIPRINTER_DRIVER, UIPRINTER_OUTPUT_FILE,
    MEDIA_FILE_DRIVER, MEDIA_FILE_FORMAT, MEDIA_FILE_AUDIO_CODEC, MEDIA_FILE_VIDEO_CODEC, UILIB_NEW_TYPE,
    UIROMSET_CONFIGS, UIROMSET_TEXT, C64DTV_REVISION, C64DTV_HUMMER_PORT, UIVIDEO_PALETTE, UIRAM_PREVIEW,
    UILIB_TEXT_LINES, FULLSCREEN_DEVICE_LIST,
};

// Labels that show names, paths and keys.
const std::set<int> data_labels = {
    UILIB_FOLDER, UIABOUT_PRODUCT, UIKEYSET_LABEL_SOUTHWEST, UIKEYSET_LABEL_SOUTHWEST + 1, UIKEYSET_LABEL_SOUTHWEST + 2,
    UIKEYSET_LABEL_SOUTHWEST + 3, UIKEYSET_LABEL_SOUTHWEST + 4, UIKEYSET_LABEL_SOUTHWEST + 5,
    UIKEYSET_LABEL_SOUTHWEST + 6, UIKEYSET_LABEL_SOUTHWEST + 7, UIKEYSET_LABEL_SOUTHWEST + 8,
};

void collect_page(dialog_t *d, const std::string &at, texts_t *texts)
{
    const dialog_template_t *t = dialog_template(d);
    if (t == nullptr) {
        return;
    }
    for (int i = 0; i < t->control_count; i++) {
        const dialog_control_t &c = t->controls[i];
        // A control with an id shows what the dialog set; one without, the template's text.
        const bool labelled = c.kind != DIALOG_EDIT && c.kind != DIALOG_COMBO && c.kind != DIALOG_LIST
                              && c.kind != DIALOG_SLIDER && data_labels.count(c.id) == 0;
        const std::string text = c.id != 0 ? dialog_get_text(d, c.id) : (c.text != nullptr ? c.text : "");
        if (labelled && !text.empty()) {
            (*texts)[at + "control " + std::to_string(i)] = text;
        }
        if ((c.kind == DIALOG_COMBO || c.kind == DIALOG_LIST) && c.id != 0 && data_lists.count(c.id) == 0) {
            for (int k = 0; k < dialog_list_count(d, c.id); k++) {
                (*texts)[at + "list " + std::to_string(c.id) + " #" + std::to_string(k)] = dialog_list_text(d, c.id, k);
            }
        }
    }
    for (int id : {DIALOG_ID_OK, DIALOG_ID_CANCEL}) {
        if (dialog_has_control(d, id)) {
            (*texts)[at + "button " + std::to_string(id)] = dialog_get_text(d, id);
        }
    }
}

// Every page of a sheet is shown once.
texts_t collect(dialog_t *d)
{
    texts_t texts;
    texts["title"] = dialog_title(d);
    if (dialog_is_sheet(d)) {
        texts["button 1"] = dialog_get_text(d, DIALOG_ID_OK);
        texts["button 2"] = dialog_get_text(d, DIALOG_ID_CANCEL);
        for (int p = 0; p < dialog_page_count(d); p++) {
            dialog_switch_page(d, p);
            dialog_t *page = dialog_page(d, p);
            texts["page " + std::to_string(p)] = dialog_title(page);
            collect_page(page, std::to_string(p) + ":", &texts);
        }
    } else {
        collect_page(d, "", &texts);
    }
    return texts;
}

// One dialog and how it is reached: a menu command, then in each dialog the presses (control
// ids) whose last opens the next dialog.
struct opener_t {
    const char *name;
    int command;
    std::vector<std::vector<int>> presses;
    bool trap;          // the command runs as a trap of the main CPU
};

const opener_t openers[] = {
    {"video settings", 263, {}, false},
    {"peripheral settings", 182, {}, false},
    {"drive settings", 133, {}, false},
    {"VIC-II settings", 203, {}, false},
    {"joystick settings", 209, {}, false},
    {"keyset A", 209, {{UIJOY_KEYSET_A}}, false},
    {"key capture", 209, {{UIJOY_KEYSET_A}, {UIKEYSET_SOUTHWEST}}, false},
    {"keyboard settings", 282, {}, false},
    {"sound settings", 210, {}, false},
    {"SID settings", 257, {}, false},
    {"ROM settings", 277, {}, false},
    {"ROM set computer content", 277, {{UIROMSET_COMPUTER}}, false},
    {"ROM set drive content", 277, {{UIROMSET_DRIVE}}, false},
    {"new ROM set configuration", 277, {{UIROMSET_ARCHIVE, UIROMSET_NEW}}, false},
    {"RAM settings", 265, {}, false},
    {"C64DTV settings", 335, {}, false},
    {"custom speed", 201, {}, false},
    {"netplay", 178, {}, false},
    {"record sound", 333, {}, false},
    {"about", 102, {}, false},
    {"command line options", 251, {}, false},
    {"contributors", 248, {}, false},
    {"media file", 168, {}, false},
    {"autostart", 105, {}, false},
    {"attach disk", 112, {}, false},
    {"attach tape", 65536 + 116, {}, false},
    {"load fliplist", 228, {}, false},
    {"save snapshot", 167, {}, true},
    {"attach flash image", 124, {}, false},
    {"create flash image", 126, {}, false},
};

// The texts of the innermost dialog an opener reaches, in the language.
texts_t open_in(const opener_t &o, const char *language, bool *reached)
{
    resources_set_string("Language", language);
    texts_t texts;
    *reached = false;
    const size_t depth = o.presses.size();
    for (size_t level = 0; level <= depth; level++) {
        headless_dialog_script([&, level](dialog_t *d) {
            if (level == depth) {
                texts = collect(d);
                *reached = true;
            } else {
                dialog_t *at = dialog_is_sheet(d) ? dialog_page(d, dialog_active_page(d)) : d;
                for (int id : o.presses[level]) {
                    dialog_press(at, id);
                }
            }
            if (dialog_ended(d) == 0) {
                dialog_press(d, DIALOG_ID_CANCEL);
            }
        });
    }
    host_event_t e{};
    e.kind = HOST_EVENT_COMMAND;
    e.code = o.command;
    e.window = ui_get_main_window();
    ui_handle_event(&e);
    if (o.trap) {
        run_traps();
    }
    headless_dialog_reset();
    resources_set_string("Language", "en");
    return texts;
}

// A text with no word in it (numbers, addresses such as $A000, drive types) is the same in
// every language.
bool has_word(const std::string &text)
{
    int letters = 0;
    bool hex = false;
    for (char c : text) {
        if (c == '$') {
            hex = true;
        } else if (!std::isxdigit(static_cast<unsigned char>(c))) {
            hex = false;
        }
        if (std::isalpha(static_cast<unsigned char>(c)) && !hex) {
            if (++letters >= 2) {
                return true;
            }
        } else if (c != '&') {
            letters = 0;
        }
    }
    return false;
}

class UiTranslations : public UiMachine {};

TEST_F(UiTranslations, EveryDialogTextHasAGermanTextAndFrenchFallsBackToEnglish)
{
    for (const opener_t &o : openers) {
        SCOPED_TRACE(o.name);
        bool reached_en = false, reached_de = false, reached_fr = false;
        const texts_t en = open_in(o, "en", &reached_en);
        const texts_t de = open_in(o, "de", &reached_de);
        const texts_t fr = open_in(o, "fr", &reached_fr);
        if (!reached_en || !reached_de || !reached_fr) {
            ADD_FAILURE() << "the dialog did not open";
            continue;
        }
        EXPECT_EQ(fr, en) << "French shows the English texts";
        EXPECT_EQ(de.size(), en.size());
        for (const auto &[place, english] : en) {
            SCOPED_TRACE(place);
            auto it = de.find(place);
            if (it == de.end()) {
                ADD_FAILURE() << "not shown in German";
                continue;
            }
            const std::string &german = it->second;
            if (german == english && has_word(english)) {
                // The same in German only where the German texts say so.
                EXPECT_NE(lang_text_in(english.c_str(), 1), nullptr) << "no German text for \"" << english << "\"";
            }
        }
    }
}

// The platform's string rows and the dialog words: a German text for every English one (the
// same only where German says it so), and in the other six languages the English texts, but
// for the speed title's row, which is complete in every language.
TEST_F(UiTranslations, StringRowsAndDialogWordsAreCompleteInGerman)
{
    const std::set<std::string> same_in_german = {"KELP Information", "KELP CPU JAM", "Computer", "Joystick:", "OK",
                                                  "SID Engine", "SID Stereo", "&Normal", "&Debug", "DTV", " kB"};
    std::vector<std::pair<int, bool>> texts;  // id, a dialog word
    for (int i = 0; i < lang_row_count(); i++) {
        texts.emplace_back(lang_row_id(i), false);
    }
    for (int id : {1, 2, 3, 4, 1571, 1572, 1573, 1574, 1575, 1576, 1577, 1578, 1579, 1580, 1581, 1582, 1583, 1584,
                   1586, 1587, 1588, 1589, 1590, 1591, 1592, 1651, 1652, 1653, 1654, 1655, 1656, 1657, 1658, 1659}) {
        texts.emplace_back(id, true);
    }
    auto text_in = [](const char *code, int id, bool word) {
        resources_set_string("Language", code);
        const std::string text = word ? lang_block_string(id) : lang_res_string(id);
        resources_set_string("Language", "en");
        return text;
    };
    int with_text = 0;
    for (const auto &[id, word] : texts) {
        SCOPED_TRACE(id);
        const std::string english = text_in("en", id, word);
        if (english.empty()) {
            continue;  // a row without a text of its own
        }
        with_text++;
        const std::string german = text_in("de", id, word);
        if (german == english) {
            EXPECT_TRUE(!has_word(english) || same_in_german.count(english) != 0)
                << "\"" << english << "\" has no German text";
        }
        for (const char *code : {"fr", "hu", "it", "nl", "pl", "sv"}) {
            if (id != 1173) {
                EXPECT_EQ(text_in(code, id, word), english) << code;
            }
        }
    }
    EXPECT_GT(with_text, 200) << "the rows with an English text and the dialog words";
}

// The command line options' help, which the Help menu shows: every description and argument
// name of the program's options has a German text.
TEST_F(UiTranslations, CommandLineHelpIsCompleteInGerman)
{
    const cmdline_option_t *options = cmdline_get_options();
    ASSERT_GT(cmdline_get_num_options(), 100);
    for (int i = 0; i < cmdline_get_num_options(); i++) {
        const cmdline_option_t &o = options[i];
        SCOPED_TRACE(o.name);
        for (int id : {o.description, o.param_name}) {
            if (id == 0) {
                continue;
            }
            resources_set_string("Language", "en");
            const std::string english = translate_text(id);
            resources_set_string("Language", "de");
            const std::string german = translate_text(id);
            resources_set_string("Language", "fr");
            const std::string french = translate_text(id);
            EXPECT_FALSE(english.empty()) << id;
            EXPECT_TRUE(german != english || !has_word(english)) << "\"" << english << "\" has no German text";
            EXPECT_EQ(french, english);
        }
    }
    resources_set_string("Language", "en");
}

} // namespace
