// The video settings sheet, the VIC-II dialog and the ROM settings sheet on the running
// program: numbers shown in thousandths and read back rounded, text that is no number or out
// of range refused with the sheet kept open, the palette list checking the external palette,
// a palette that cannot be loaded, the VIC-II dialog's values and its texts in German, the
// ROM names, the ROM-set source's enabling, the archive's configurations and the ROM-set
// content dialogs.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "framework/romset.h"
#include "ui/uisettings.h"
#include "ui_machine_fixture.h"

using namespace ui_machine_test;

namespace {

// Page numbers of the sheet. The tests below go back to page 0 before pressing OK, or stay where
// they are, and then use these numbers to see which page a refusal brought to the front.
const int PALETTE = 1, COLORS = 2;

class UiVideoDialogs : public UiMachine {
protected:
    // Runs the video sheet with the script; true when it closed.
    bool video(std::function<void(dialog_t *)> script)
    {
        // Menu command 263 opens the video settings sheet. The script works on the sheet while it
        // is open; if it returns without an accepted OK or a Cancel, the sheet counts as kept open
        // and the result is false.
        return command_closes(263, script);
    }
};

// On success the parser returns 0 and writes the rounded thousandths. On refusal it returns -1 and
// must leave the output alone, so a caller can keep its previous value.
TEST(VideoNumbers, ParseRules)
{
    // "0.9996" is 999.6 thousandths and becomes 1000, while "0.0004" becomes 0. The limit applies
    // before rounding: "2.0001" would round to an allowed 2000 but is refused. "nan" compares
    // false with both limits, and "1e400" is beyond what a double holds, so both need care in a
    // range check.
    const struct {
        const char *text;
        double high;
        int result, value;
    } rows[] = {
        {"1.250", 2, 0, 1250}, {"0.9996", 2, 0, 1000}, {"0.0004", 2, 0, 0}, {"2", 2, 0, 2000},
        {" 1.5 ", 2, 0, 1500}, {"0", 1, 0, 0},         {"1", 1, 0, 1000},    {"1.001", 1, -1, 0},
        {"2.0001", 2, -1, 0},  {"-0.1", 2, -1, 0},     {"abc", 2, -1, 0},    {"", 2, -1, 0},
        {"1.2x", 2, -1, 0},    {"nan", 2, -1, 0},      {"inf", 2, -1, 0},    {"1e400", 2, -1, 0},
    };
    for (const auto &r : rows) {
        // No accepted row yields -7, so finding it unchanged afterwards proves that a refused text
        // wrote nothing.
        int value = -7;
        EXPECT_EQ(uivideo_parse_thousandths(r.text, 0, r.high, &value), r.result) << r.text;
        EXPECT_EQ(value, r.result == 0 ? r.value : -7) << r.text;
    }
}

// The colours page: shown as thousandths; confirmed values stored in order; a refused field
// keeps the sheet open on its page and stores none of the three.
TEST_F(UiVideoDialogs, ColorsPage)
{
    resources_set_int("ColorSaturation", 1250);
    resources_set_int("ColorContrast", 1000);
    resources_set_int("ColorBrightness", 0);
    // The rows build on each other: a refused row expects the values that the row before it
    // stored. In the second row the brightness "1" is valid, yet 2000 must remain, because the bad
    // saturation stops the whole page from being stored.
    const struct {
        const char *saturation, *brightness;
        bool closes;
        int stored_saturation, stored_brightness;
        const char *message;
    } rows[] = {
        {"0.9996", "2", true, 1000, 2000, nullptr},
        {"abc", "1", false, 1000, 2000, "Saturation: \"abc\" is not a number from 0 to 2."},
        {"1", "2.5", false, 1000, 2000, "Brightness: \"2.5\" is not a number from 0 to 2."},
        {"1.25", "0.5", true, 1250, 500, nullptr},
    };
    // The three texts checked with this flag come from the values set above the loop. Later rows
    // open the sheet with whatever the earlier rows stored, so the check holds for the first row
    // only.
    bool first = true;
    for (const auto &r : rows) {
        SCOPED_TRACE(r.saturation);
        // Messages add up in the headless host. Emptying them here lets the comparison at the end
        // of the row see this row's message alone.
        headless_box_reset();
        EXPECT_EQ(video([&](dialog_t *s) {
                      dialog_switch_page(s, COLORS);
                      dialog_t *p = dialog_page(s, COLORS);
                      if (first) {
                          EXPECT_STREQ(dialog_get_text(p, UIVIDEO_SATURATION), "1.250");
                          EXPECT_STREQ(dialog_get_text(p, UIVIDEO_CONTRAST), "1.000");
                          EXPECT_STREQ(dialog_get_text(p, UIVIDEO_BRIGHTNESS), "0.000");
                      }
                      dialog_type(p, UIVIDEO_SATURATION, r.saturation);
                      dialog_type(p, UIVIDEO_BRIGHTNESS, r.brightness);
                      // The colours page is hidden before OK is pressed. It is therefore checked
                      // although it is not showing, and finding it active afterwards means the
                      // refusal itself switched to it.
                      dialog_switch_page(s, 0);
                      dialog_press(s, DIALOG_ID_OK);
                      if (!r.closes) {
                          EXPECT_EQ(dialog_active_page(s), COLORS) << "kept open on the page";
                      }
                  }),
                  r.closes);
        first = false;
        EXPECT_EQ(setting("ColorSaturation"), r.stored_saturation);
        EXPECT_EQ(setting("ColorBrightness"), r.stored_brightness);
        EXPECT_EQ(box_texts(), r.message ? std::vector<std::string>{r.message} : std::vector<std::string>{});
    }
    // Cancel stores nothing.
    video([&](dialog_t *s) {
        dialog_switch_page(s, COLORS);
        // The text "0.1" is a valid number, which would be stored as 100. That 1250 survives is
        // thus due to Cancel and not to a refused field.
        dialog_type(dialog_page(s, COLORS), UIVIDEO_SATURATION, "0.1");
        dialog_press(s, DIALOG_ID_CANCEL);
    });
    EXPECT_EQ(setting("ColorSaturation"), 1250);
    resources_set_int("ColorSaturation", 1000);
    resources_set_int("ColorBrightness", 1000);
}

// The palette page: the list checks the external palette and enables with it; a palette
// found is stored with the external palette on; one that cannot be loaded keeps the sheet
// open; the numbers follow the colours' rules.
TEST_F(UiVideoDialogs, PalettePage)
{
    // The search path is changed for this test, so its old value is kept to be appended to the new
    // path and to be put back at the end.
    const std::string directory = string_setting("Directory");
    {
        // A palette of the machine's 256 colours, found by its name along the search path.
        std::ofstream kpl(scratch / "c64hq.kpl");
        // Each line holds three colour bytes in hex and a final 0. The middle one is masked to
        // stay within two digits: entry 37 gives 37 * 7 = 259, which becomes 03.
        for (int i = 0; i < 256; i++) {
            char line[32];
            std::snprintf(line, sizeof line, "%02x %02x %02x 0\n", i, (i * 7) & 0xff, 255 - i);
            kpl << line;
        }
    }
    // The writer has gone out of scope, so the file is closed and complete before anything loads
    // it. The scratch folder goes in front of the old path, which keeps the program's own files
    // within reach.
    resources_set_string("Directory", (scratch.str() + ":" + directory).c_str());
    resources_set_int("VICIIExternalPalette", 0);
    resources_set_int("PALMode", 1);
    resources_set_int("ColorGamma", 880);
    EXPECT_TRUE(video([&](dialog_t *s) {
        dialog_switch_page(s, PALETTE);
        dialog_t *p = dialog_page(s, PALETTE);
        EXPECT_STREQ(dialog_get_text(p, UIVIDEO_GAMMA), "0.880");
        // This field shows no number, yet the OK at the end of the script succeeds with it
        // untouched. Confirming must therefore not refuse it the way it refuses other texts that
        // are no number.
        EXPECT_STREQ(dialog_get_text(p, UIVIDEO_PHASE), "N/A");
        EXPECT_EQ(shown(p, UIVIDEO_PAL_MODE), "PAL Emulation");
        EXPECT_EQ(dialog_get_check(p, UIVIDEO_EXTERNAL), 0);
        EXPECT_EQ(dialog_is_enabled(p, UIVIDEO_PALETTE), 0);
        EXPECT_EQ(dialog_is_enabled(p, UIVIDEO_PALETTE_BROWSE), 0);
        // The box starts unchecked and each press flips it: on, off, on, off, on. The list and its
        // browse button follow it, and a palette is picked only after an odd press, when the list
        // is enabled.
        dialog_press(p, UIVIDEO_EXTERNAL);
        EXPECT_EQ(dialog_is_enabled(p, UIVIDEO_PALETTE), 1);
        dialog_press(p, UIVIDEO_EXTERNAL);
        EXPECT_EQ(dialog_is_enabled(p, UIVIDEO_PALETTE_BROWSE), 0);
        dialog_press(p, UIVIDEO_EXTERNAL);
        EXPECT_TRUE(choose(p, UIVIDEO_PALETTE, "c64hq"));
        dialog_press(p, UIVIDEO_EXTERNAL);
        EXPECT_EQ(dialog_is_enabled(p, UIVIDEO_PALETTE), 0) << "off again: the list is disabled";
        dialog_press(p, UIVIDEO_EXTERNAL);
        EXPECT_TRUE(choose(p, UIVIDEO_PALETTE, "c64hq"));
        EXPECT_EQ(dialog_get_check(p, UIVIDEO_EXTERNAL), 1) << "a choice checks it";
        EXPECT_TRUE(choose(p, UIVIDEO_PAL_MODE, "Fast PAL"));
        dialog_type(p, UIVIDEO_GAMMA, "1.5");
        dialog_press(s, DIALOG_ID_OK);
    }));
    EXPECT_EQ(string_setting("VICIIPaletteFile"), "c64hq");
    EXPECT_EQ(setting("VICIIExternalPalette"), 1);
    // The mode is stored as a number: "Fast PAL" is 0 and "PAL Emulation" is 1, the value this
    // test started with.
    EXPECT_EQ(setting("PALMode"), 0);
    EXPECT_EQ(setting("ColorGamma"), 1500);
    EXPECT_TRUE(box_texts().empty());

    // "frodo" is not there: the message and the sheet stays open on the page.
    EXPECT_FALSE(video([&](dialog_t *s) {
        dialog_switch_page(s, PALETTE);
        dialog_t *p = dialog_page(s, PALETTE);
        EXPECT_EQ(shown(p, UIVIDEO_PALETTE), "c64hq");
        EXPECT_TRUE(choose(p, UIVIDEO_PALETTE, "frodo"));
        dialog_switch_page(s, 0);
        dialog_press(s, DIALOG_ID_OK);
        EXPECT_EQ(dialog_active_page(s), PALETTE);
    }));
    EXPECT_EQ(box_texts(), std::vector<std::string>{"Could not load palette file."});

    // A gamma out of range stores nothing of the page.
    headless_box_reset();
    // The refused field is the PAL blur, whose upper limit is 1 and not 2. The mode chosen beside
    // it would store 1, so PALMode staying 0 shows that the numbers are checked before the page
    // stores its other choices.
    EXPECT_FALSE(video([&](dialog_t *s) {
        dialog_switch_page(s, PALETTE);
        dialog_t *p = dialog_page(s, PALETTE);
        dialog_type(p, UIVIDEO_PAL_BLUR, "1.2");
        EXPECT_TRUE(choose(p, UIVIDEO_PAL_MODE, "PAL Emulation"));
        dialog_press(s, DIALOG_ID_OK);
    }));
    EXPECT_EQ(box_texts(), std::vector<std::string>{"PAL Blur: \"1.2\" is not a number from 0 to 1."});
    EXPECT_EQ(setting("PALMode"), 0);
    // The external palette goes off while the scratch folder is still on the search path, so the
    // name left in VICIIPaletteFile is no longer in use when that folder drops out.
    resources_set_int("VICIIExternalPalette", 0);
    resources_set_string("Directory", directory.c_str());
    resources_set_int("PALMode", 1);
    resources_set_int("ColorGamma", 880);
}

// The VIC-II dialog (the border mode's setter refuses values out of its three): OK stores the buttons and boxes,
// Cancel nothing; the texts follow the interface language.
TEST_F(UiVideoDialogs, ViciiDialog)
{
    // Mode 0 belongs to the Normal button, 1 to Full and 2 to Debug. A press of 0 means no button
    // is touched. In the second row the dialog opens on Normal, Debug is pressed, and OK stores 2
    // while Cancel leaves 0.
    const struct {
        int mode;
        int shown_button, press;
        int stored_mode;
    } rows[] = {
        {1, UIVICII_FULL, 0, 1},
        {0, UIVICII_NORMAL, UIVICII_DEBUG, 2},
        {2, UIVICII_DEBUG, UIVICII_FULL, 1},
    };
    for (const auto &r : rows) {
        for (int ok : {0, 1}) {
            SCOPED_TRACE(testing::Message() << r.mode << " " << ok);
            // The settings are written anew for each pass, because the OK pass changes them. The
            // border mode is asserted because its setter can refuse a value, and the checks below
            // would then compare against a mode that was never set.
            ASSERT_EQ(resources_set_int("VICIIBorderMode", r.mode), 0);
            resources_set_int("VICIICheckSsColl", 1);
            resources_set_int("VICIICheckSbColl", 0);
            resources_set_int("VICIINewLuminances", 1);
            // The script has to be handed over before the command runs, since the command opens
            // the dialog and the script is what answers it.
            headless_dialog_script([&](dialog_t *d) {
                EXPECT_EQ(dialog_id(d), UIVICII_DIALOG);
                EXPECT_EQ(dialog_get_check(d, r.shown_button), 1);
                EXPECT_EQ(dialog_get_check(d, UIVICII_SS_COLL), 1);
                EXPECT_EQ(dialog_get_check(d, UIVICII_SB_COLL), 0);
                EXPECT_EQ(dialog_get_check(d, UIVICII_NEW_LUM), 1);
                if (r.press != 0) {
                    dialog_press(d, r.press);
                }
                // One press flips each box, so 1, 0, 1 becomes 0, 1, 0 on OK. The two collision
                // boxes start out different, which would reveal them being swapped.
                dialog_press(d, UIVICII_SS_COLL);
                dialog_press(d, UIVICII_SB_COLL);
                dialog_press(d, UIVICII_NEW_LUM);
                dialog_press(d, ok ? DIALOG_ID_OK : DIALOG_ID_CANCEL);
            });
            command(203);
            EXPECT_EQ(setting("VICIIBorderMode"), ok ? r.stored_mode : r.mode);
            EXPECT_EQ(setting("VICIICheckSsColl"), ok ? 0 : 1);
            EXPECT_EQ(setting("VICIICheckSbColl"), ok ? 1 : 0);
            EXPECT_EQ(setting("VICIINewLuminances"), ok ? 0 : 1);
        }
    }
    // German comes first and English last, so the loop leaves the interface language in English
    // for the tests that follow.
    for (const char *language : {"de", "en"}) {
        resources_set_string("Language", language);
        const bool de = std::string(language) == "de";
        headless_dialog_script([&](dialog_t *d) {
            EXPECT_STREQ(dialog_title(d), de ? "VIC-II Einstellungen" : "VIC-II Settings");
            EXPECT_STREQ(dialog_get_text(d, UIVICII_FULL), de ? "&Voll" : "&Full");
            EXPECT_STREQ(dialog_get_text(d, UIVICII_NEW_LUM), de ? "Neue &Helligkeiten" : "New &Luminances");
            EXPECT_STREQ(dialog_get_text(d, DIALOG_ID_CANCEL), de ? "Abbrechen" : "Cancel");
            dialog_press(d, DIALOG_ID_CANCEL);
        });
        command(203);
    }
    resources_set_int("VICIIBorderMode", 0);
    resources_set_int("VICIICheckSsColl", 1);
    resources_set_int("VICIICheckSbColl", 1);
}

// ---- The ROM sheet ------------------------------------------------------------------------------------

class UiRomDialogs : public UiVideoDialogs {
protected:
    // Menu command 277 opens the ROM sheet. The tests here ignore the result and look at the
    // settings, the archive and the messages instead.
    bool roms(std::function<void(dialog_t *)> script)
    {
        return command_closes(277, script);
    }
};

// The names of a page's kind shown and stored when the page is left or the sheet
// confirmed; Cancel stores the pages not left.
TEST_F(UiRomDialogs, RomNamePages)
{
    // Both names serve twice: as the text the pages must show and, for the kernal, as the value
    // typed back at the end.
    const std::string kernal = string_setting("KernalName");
    const std::string dos = string_setting("DosName1571");
    roms([&](dialog_t *s) {
        EXPECT_STREQ(dialog_title(s), "ROM settings");
        EXPECT_EQ(dialog_active_page(s), 0);
        dialog_switch_page(s, 1);
        dialog_t *c = dialog_page(s, 1);
        EXPECT_EQ(dialog_get_text(c, 379), kernal);
        dialog_type(c, 379, "typed-kernal");
        dialog_switch_page(s, 2);
        dialog_t *d = dialog_page(s, 2);
        EXPECT_EQ(dialog_get_text(d, 519), dos);
        dialog_type(d, 519, "typed-dos");
        // Page 2 is still in front, so its typed name has not been stored and Cancel drops it. The
        // kernal name was already stored by the switch from page 1 to page 2, and Cancel does not
        // take that back.
        dialog_press(s, DIALOG_ID_CANCEL);
    });
    EXPECT_EQ(string_setting("KernalName"), "typed-kernal") << "stored when the page was left";
    EXPECT_EQ(string_setting("DosName1571"), dos) << "Cancel on the page";
    // Here page 1 is never left, so it is OK that stores the name. The run checks this second way
    // of storing and restores the setting at once.
    roms([&](dialog_t *s) {
        dialog_switch_page(s, 1);
        dialog_type(dialog_page(s, 1), 379, kernal.c_str());
        dialog_press(s, DIALOG_ID_OK);
    });
    EXPECT_EQ(string_setting("KernalName"), kernal);
}

// The source buttons enable their controls; the archive's configurations are listed, the
// active one shown, the first after it is deleted; the content dialogs set the ROM-set flags.
TEST_F(UiRomDialogs, RomsetPage)
{
    // The archive lives outside the sheet and keeps its configurations when the sheet closes. It
    // is emptied here so the counts below start from none, and again at the end for later tests.
    romset_archive_clear();
    resources_set_int("RomsetSourceFile", 1);
    const std::vector<int> archive_ids = {UIROMSET_ARCHIVE_NAME, UIROMSET_ARCHIVE_BROWSE, UIROMSET_ARCHIVE_LOAD,
                                          UIROMSET_ARCHIVE_SAVE, UIROMSET_CONFIGS, UIROMSET_APPLY,
                                          UIROMSET_NEW, UIROMSET_DELETE};
    const std::vector<int> file_ids = {UIROMSET_FILE_NAME, UIROMSET_FILE_BROWSE, UIROMSET_FILE_LOAD,
                                       UIROMSET_FILE_SAVE};
    // The states come back in the order of the ids. The expected vectors have fixed lengths of 8
    // and 4, so a control added to a list needs its count changed too.
    auto enabled = [](const dialog_t *d, const std::vector<int> &ids) {
        std::vector<int> e;
        for (int id : ids) {
            e.push_back(dialog_is_enabled(d, id));
        }
        return e;
    };
    const fs::path archive = scratch / "sets.kra";
    roms([&](dialog_t *s) {
        dialog_t *p = dialog_page(s, 0);
        EXPECT_EQ(dialog_get_check(p, UIROMSET_FILE), 1);
        EXPECT_EQ(enabled(p, archive_ids), std::vector<int>(8, 0));
        EXPECT_EQ(enabled(p, file_ids), std::vector<int>(4, 1));
        EXPECT_GT(dialog_list_count(p, UIROMSET_TEXT), 0) << "the machine's ROM settings as text";
        dialog_press(p, UIROMSET_ARCHIVE);
        EXPECT_EQ(enabled(p, archive_ids), std::vector<int>(8, 1));
        EXPECT_EQ(enabled(p, file_ids), std::vector<int>(4, 0));
        // Each press of New opens a dialog inside the sheet, so its script is set just before the
        // press. One script answers one dialog, hence a new one for every round and another for
        // the cancelled attempt below.
        for (const char *name : {"one", "two"}) {
            headless_dialog_script([name](dialog_t *in) {
                EXPECT_EQ(dialog_id(in), UIROMSET_NEW_DIALOG);
                EXPECT_STREQ(dialog_get_text(in, UIROMSET_NEW_NAME), "");
                dialog_type(in, UIROMSET_NEW_NAME, name);
                dialog_press(in, DIALOG_ID_OK);
            });
            dialog_press(p, UIROMSET_NEW);
        }
        headless_dialog_script([](dialog_t *in) { dialog_press(in, DIALOG_ID_CANCEL); });
        dialog_press(p, UIROMSET_NEW);
        // The cancelled dialog must add nothing, so two entries remain. An assertion inside a
        // script leaves only that script and not the test; here it guards the reading of entry 1.
        ASSERT_EQ(dialog_list_count(p, UIROMSET_CONFIGS), 2);
        EXPECT_STREQ(dialog_list_text(p, UIROMSET_CONFIGS, 1), "two");
        dialog_type(p, UIROMSET_ARCHIVE_NAME, archive.c_str());
        dialog_press(p, UIROMSET_ARCHIVE_SAVE);
        dialog_press(s, DIALOG_ID_OK);
    });
    EXPECT_TRUE(box_texts().empty());
    EXPECT_TRUE(fs::exists(archive));
    EXPECT_EQ(setting("RomsetSourceFile"), 0);
    EXPECT_EQ(string_setting("RomsetArchiveName"), archive.string());

    // Making the second entry active shows that the sheet selects by the active name and not
    // simply the first entry. Both configurations are still in memory from the previous run.
    resources_set_string("RomsetArchiveActive", "two");
    roms([&](dialog_t *s) {
        dialog_t *p = dialog_page(s, 0);
        EXPECT_EQ(shown(p, UIROMSET_CONFIGS), "two");
        dialog_press(p, UIROMSET_DELETE);
        EXPECT_EQ(dialog_list_count(p, UIROMSET_CONFIGS), 1);
        EXPECT_EQ(shown(p, UIROMSET_CONFIGS), "one") << "the first after the active one is gone";
        dialog_type(p, UIROMSET_ARCHIVE_NAME, (scratch / "missing.kra").c_str());
        dialog_press(p, UIROMSET_ARCHIVE_LOAD);
        dialog_press(s, DIALOG_ID_CANCEL);
    });
    // No message had appeared up to the end of the first run, so the list holds only the failed
    // load from this one. Deleting a configuration raises no message of its own.
    EXPECT_EQ(box_texts(), std::vector<std::string>{"Cannot load romset archive!"});

    // The content dialogs: OK sets the flags, Cancel none.
    resources_set_int("RomsetKernalName", 1);
    resources_set_int("RomsetBasicName", 0);
    // Cancel goes first because the flags are not set again between passes. It leaves them at 1
    // and 0, which is just what the OK pass expects to find.
    for (int ok : {0, 1}) {
        roms([&](dialog_t *s) {
            headless_dialog_script([&](dialog_t *c) {
                EXPECT_EQ(dialog_id(c), UIROM_COMPUTER_CONTENT);
                EXPECT_EQ(dialog_get_check(c, 385), 1);
                EXPECT_EQ(dialog_get_check(c, 386), 0);
                dialog_press(c, 385);
                dialog_press(c, 386);
                dialog_press(c, ok ? DIALOG_ID_OK : DIALOG_ID_CANCEL);
            });
            dialog_press(dialog_page(s, 0), UIROMSET_COMPUTER);
            // The sheet itself is cancelled in both passes, yet the flags change in the second
            // one. The content dialog stores them on its own OK, independently of how the sheet
            // ends.
            dialog_press(s, DIALOG_ID_CANCEL);
        });
        EXPECT_EQ(setting("RomsetKernalName"), ok ? 0 : 1);
        EXPECT_EQ(setting("RomsetBasicName"), ok ? 1 : 0);
    }
    resources_set_int("RomsetKernalName", 1);
    resources_set_int("RomsetBasicName", 0);
    resources_set_int("RomsetSourceFile", 1);
    romset_archive_clear();
}

} // namespace
