// Text ids and interface languages: the message table's shape, lookup with the English
// fallback, the Language setting and "-lang", and the dialog resource ids.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "framework/cmdline.h"
#include "framework/lib.h"
#include "framework/resources.h"
#include "framework/translate.h"
#include "framework/translate_text.h"
#include "ui/lang.h"
#include "support/argv.h"

namespace {

// Resources and options are initialised before the translation code registers its own in them. The
// language is initialised after the defaults are set, and the shutdown calls run in the opposite
// order.
class Translate : public ::testing::Test {
protected:
    void SetUp() override
    {
        resources_init("C64DTV");
        cmdline_init();
        translate_set_ui_hooks(lang_translate_platform());
        ASSERT_EQ(translate_resources_init(), 0);
        ASSERT_EQ(translate_cmdline_options_init(), 0);
        ASSERT_EQ(resources_set_defaults(), 0);
        translate_language_init();
    }
    void TearDown() override
    {
        translate_shutdown();
        cmdline_shutdown();
        resources_shutdown();
    }
};

TEST(TranslateTable, EveryMessageHasItsEnglishTextAndConsecutiveIds)
{
    // english collects the first id of each message, all collects every id read so far.
    std::set<unsigned int> english;
    std::set<unsigned int> all;
    for (const translate_string_t *s = translate_string_table; s->text != nullptr; s++) {
        // insert reports false in second when the id is already in the set.
        EXPECT_TRUE(all.insert(s->resource_id).second) << std::hex << s->resource_id; // no id twice
        ASSERT_GE(s->resource_id, 0x10001u);
        // Each message owns eight consecutive ids, one per language index, with English at offset
        // 0. For 0x10189 the distance from 0x10001 is 392, which is 49 * 8, so it is the English
        // id of message 49.
        unsigned int offset = (s->resource_id - 0x10001) % 8;
        if (offset == 0) {
            english.insert(s->resource_id);
            EXPECT_STRNE(s->text, "") << std::hex << s->resource_id;
        } else {
            // A translation belongs to a message whose English text is there too.
            EXPECT_TRUE(all.count(s->resource_id - offset)) << std::hex << s->resource_id;
        }
    }
    EXPECT_EQ(english.size(), 459u);
    EXPECT_EQ(TRANSLATE_MESSAGE_COUNT, 459);
    unsigned int k = 0;
    // A std::set is walked in ascending order, so the k-th id must be exactly 0x10001 + 8 * k. The
    // last, k = 458, gives 0x10001 + 0xE50 = 0x10E51; a gap would shift every id after it.
    for (unsigned int id : english) {
        EXPECT_EQ(id, 0x10001 + 8 * k) << k;
        k++;
    }
    EXPECT_EQ(*english.rbegin(), 0x10E51u);
    EXPECT_EQ(IDCLS_DISABLE_THE_PAL_EMULATION_SCREENSHOT_SAVING, 0x10E51);
}

TEST_F(Translate, TextsByIdWithTheEnglishFallback)
{
    // The rows separate two kinds of missing text: id 0 gives a null pointer, while an id that
    // names no English message gives an empty string. 0x10E59 is one step of eight past the last
    // message.
    struct {
        const char *lang;
        int id;
        const char *expect; // nullptr: the NULL pointer
    } cases[] = {
        { "en", 0x10001, "Cannot load snapshot file." },
        { "en", IDCLS_P_ISO_LANGUAGE_CODE, "<iso language code>" },
        { "en", 0x10189, ".\nAll the named devices will be detached." },
        { "en", 0x103F9, "Enable the TFE (\"The Final Ethernet\") unit" },
        { "en", 0x10002, "" },          // the German id of the first message is no English id
        { "en", 0x10E59, "" },          // past the table
        { "en", 0, nullptr },
        { "de", IDGS_CANNOT_LOAD_SNAPSHOT_FILE, "Kann Snapshot Datei nicht laden." },
        { "de", IDCLS_P_PATH, "<Pfad>" },
        { "de", IDCLS_DEFINE_SEARCH_PATH_TO_LOCATE_SYSTEM_FILES, "Suchpfad f\xc3\xbcr Systemdateien definieren" },
        { "de", IDCLS_ACTIVATE_40_COLUMN_MODE, "Activate 40 column mode" }, // no German text: English
        { "pl", IDCLS_P_PATH, "<path>" },                              // Polish is empty here
        { "hu", IDCLS_P_PATH, "<el\xc3\xa9r\xc3\xa9si \xc3\xbat>" },   // converted from ISO-8859-2
        { "hu", IDCLS_SPECIFY_THE_ISO_CODE_OF_THE_LANGUAGE, "Adja meg a nyelv ISO k\xc3\xb3""dj\xc3\xa1t" },
        { "en", 5, "KELP Error!" },     // the platform's own strings
        { "en", 6, "" },
    };
    for (auto &c : cases) {
        // Many rows repeat the language of the row before, so this also relies on setting an
        // unchanged value being a success.
        ASSERT_EQ(resources_set_string("Language", c.lang), 0);
        const char *t = translate_text(c.id);
        if (c.expect == nullptr) {
            EXPECT_EQ(t, nullptr);
        } else {
            ASSERT_NE(t, nullptr) << std::hex << c.id;
            EXPECT_STREQ(t, c.expect) << c.lang << " " << std::hex << c.id;
        }
    }
}

TEST_F(Translate, LanguageSetting)
{
    // value is what is set, code what the setting then reads as, and index the language's offset
    // within a message's eight ids. Letter case is ignored, but the whole code must match: "d" and
    // "german" do not select German.
    struct {
        const char *value;
        const char *code;
        int index;
    } cases[] = {
        { "DE", "de", 1 }, { "sv", "sv", 7 }, { "Hu", "hu", 3 }, { "xx", "en", 0 },
        { "german", "en", 0 }, { "d", "en", 0 }, { "", "en", 0 }, { "pl", "pl", 6 },
    };
    for (auto &c : cases) {
        // An unknown language is no error: the call succeeds and the setting becomes "en".
        EXPECT_EQ(resources_set_string("Language", c.value), 0) << c.value;
        const char *v = nullptr;
        // Reading the setting back shows that the normalised code is stored, "de" for "DE", and
        // not the text that was passed in.
        ASSERT_EQ(resources_get_string("Language", &v), 0);
        EXPECT_STREQ(v, c.code) << c.value;
        EXPECT_EQ(translate_language_index(), c.index) << c.value;
    }
    // The same value again, and the setting's own string handed back, both succeed.
    EXPECT_EQ(resources_set_string("Language", "pl"), 0);
    // The loop's last row left "pl" in force, so neither this call nor the one before it changes
    // the language.
    EXPECT_EQ(resources_reapply("Language"), 0);
    EXPECT_STREQ(translate_language_code(), "pl");
}

TEST_F(Translate, LangOption)
{
    // The capitals check that the option goes through the same normalisation as the setting.
    std::vector<std::string> store = { "sorrel", "-lang", "FR" };
    std::vector<char *> argv = argv_of(store);
    int argc = 3;
    ASSERT_EQ(cmdline_parse(&argc, argv.data()), 0);
    EXPECT_STREQ(translate_language_code(), "fr");
    EXPECT_EQ(translate_language_index(), 2);
    // The help text belongs to the caller and is freed below. Its English wording is expected
    // although French is now selected.
    char *help = cmdline_options_string();
    EXPECT_NE(std::strstr(help, "-lang <iso language code>\n\tSpecify the iso code of the language\n"), nullptr);
    lib_free(help);
}

TEST_F(Translate, ResourceIds)
{
    EXPECT_EQ(translate_res(676), 676);     // English: unchanged
    EXPECT_EQ(translate_res(12345), 12345);
    // Italian has index 4, so a known English id moves up by four, as in 676 to 680. Ids that are
    // not English dialog ids come back unchanged.
    resources_set_string("Language", "it");
    EXPECT_EQ(translate_res(676), 680);
    EXPECT_EQ(translate_res(101), 105);
    EXPECT_EQ(translate_res(700), 704);
    EXPECT_EQ(translate_res(677), 677);     // not an English id
    EXPECT_EQ(translate_res(12345), 12345);
}

} // namespace
