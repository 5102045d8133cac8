// Text ids and interface languages. The built-in texts are converted to the host's
// character set once at start-up and kept per message and language; a missing or empty
// translation falls back to English. Ids below 0x10000 go to the platform's strings.
#include "framework/translate.h"

#include <cstring>
#include <string>
#include <vector>

#include "framework/cmdline.h"
#include "framework/lib.h"
#include "framework/resources.h"
#include "framework/translate_text.h"
#include "framework/util.h"

namespace {

constexpr unsigned int FIRST_ID = 0x10001;

const char *const language_table[TRANSLATE_LANGUAGE_COUNT] = {
    "en", "de", "fr", "hu", "it", "nl", "pl", "sv"
};

const int language_cp_table[TRANSLATE_LANGUAGE_COUNT] = {
    28591, 28591, 28591, 28592, 28591, 28591, 28592, 28591
};

// English ids of the dialog and menu resources; the copy of language i is the id + i.
const int resource_table[] = {
    101, 101, 109, 112, 117, 120, 125, 129, 133, 137, 141, 145, 149, 153, 157, 161, 169, 177,
    185, 194, 202, 210, 218, 228, 236, 244, 253, 262, 273, 281, 290, 298, 306, 314, 322, 330,
    338, 346, 354, 363, 371, 379, 387, 395, 403, 411, 420, 428, 436, 444, 452, 460, 468, 477,
    485, 501, 509, 517, 525, 533, 541, 549, 557, 565, 573, 581, 591, 599, 607, 615, 623, 631,
    639, 650, 659, 668, 676, 684, 692, 700
};

// The platform's side of the languages (translate.h); empty slots act as described there.
const translate_ui_hooks_t no_platform = {};
const translate_ui_hooks_t *platform = &no_platform;

const char *platform_string(int id)
{
    const char *t = platform->res_string != nullptr ? platform->res_string(id) : nullptr;
    return t != nullptr ? t : "";
}

char *platform_convert(const char *text, int codepage)
{
    if (platform->convert_codepage != nullptr) {
        return platform->convert_codepage(text, codepage);
    }
    return (text == nullptr || *text == 0) ? nullptr : lib_strdup(text);
}

// converted[language][message]: owned text, or nullptr for a missing or empty one.
std::vector<char *> converted[TRANSLATE_LANGUAGE_COUNT];

char *current_language = nullptr;
int current_language_index = 0;

const char *find_builtin(unsigned int id)
{
    for (const translate_string_t *s = translate_string_table; s->text != nullptr; s++) {
        if (s->resource_id == id) {
            return s->text;
        }
    }
    return nullptr;
}

void free_converted(void)
{
    for (std::vector<char *> &texts : converted) {
        for (char *t : texts) {
            lib_free(t);
        }
        texts.clear();
    }
}

bool equal_nocase(const char *a, const char *b)
{
    for (; *a != 0 && *b != 0; a++, b++) {
        char ca = (*a >= 'A' && *a <= 'Z') ? static_cast<char>(*a + 32) : *a;
        char cb = (*b >= 'A' && *b <= 'Z') ? static_cast<char>(*b + 32) : *b;
        if (ca != cb) {
            return false;
        }
    }
    return *a == *b;
}

const resource_string_t resources_string[] = {
    { "Language", "en", RESOURCE_EVENT_NONE, nullptr, &current_language, translate_set_language, nullptr },
    RESOURCE_STRING_LIST_END
};

const cmdline_option_t cmdline_options[] = {
    { "-lang", SET_RESOURCE, 1, nullptr, nullptr, "Language", nullptr, IDCLS_P_ISO_LANGUAGE_CODE,
      IDCLS_SPECIFY_THE_ISO_CODE_OF_THE_LANGUAGE },
    CMDLINE_LIST_END
};

// The conversions of a printf format in order: length modifiers and conversion letters,
// '*' for a width or precision taken from the arguments; "%%" takes none.
std::string conversions(const char *format)
{
    std::string out;
    for (const char *p = format; p != nullptr && *p != '\0'; p++) {
        if (*p != '%') {
            continue;
        }
        p++;
        if (*p == '%') {
            continue;
        }
        while (*p != '\0' && std::strchr("-+ #0'123456789.*$", *p) != nullptr) {
            if (*p == '*') {
                out += '*';
            }
            p++;
        }
        while (*p != '\0' && std::strchr("hlLqjzt", *p) != nullptr) {
            out += *p++;
        }
        if (*p == '\0') {
            out += '!'; // a format cut in the middle of a conversion
            break;
        }
        out += *p;
        out += ',';
    }
    return out;
}

} // namespace

int translate_format_matches(const char *english, const char *translation)
{
    return conversions(english) == conversions(translation) ? 1 : 0;
}

const char *translate_text(int en_resource)
{
    if (en_resource == 0) {
        return nullptr;
    }
    if (en_resource > 0 && en_resource < 0x10000) {
        return platform_string(en_resource);
    }
    unsigned int id = static_cast<unsigned int>(en_resource);
    if (id < FIRST_ID || (id - FIRST_ID) % TRANSLATE_LANGUAGE_COUNT != 0) {
        return "";
    }
    size_t k = (id - FIRST_ID) / TRANSLATE_LANGUAGE_COUNT;
    if (k >= TRANSLATE_MESSAGE_COUNT) {
        return "";
    }
    if (converted[0].size() != TRANSLATE_MESSAGE_COUNT) {
        // Before the texts are converted: the built-in English text as it is.
        const char *t = find_builtin(id);
        return t != nullptr ? t : "";
    }
    const char *t = converted[current_language_index][k];
    if (t == nullptr) {
        t = converted[0][k];
    }
    return t != nullptr ? t : "";
}

int translate_res(int en_resource)
{
    if (current_language_index == 0) {
        return en_resource;
    }
    for (int r : resource_table) {
        if (r == en_resource) {
            return en_resource + current_language_index;
        }
    }
    return en_resource;
}

int translate_set_language(const char *lang, void *param)
{
    (void)param;
    // The value may be the setting's own string, which is replaced below.
    std::string requested = lang != nullptr ? lang : "";
    // English first; an unknown code is no error, it simply stays English. An unchanged
    // value from util_string_set is a success as well.
    util_string_set(&current_language, language_table[0]);
    current_language_index = 0;
    if (requested.size() != 2) {
        return 0;
    }
    for (int i = 0; i < TRANSLATE_LANGUAGE_COUNT; i++) {
        if (equal_nocase(requested.c_str(), language_table[i])) {
            current_language_index = i;
            util_string_set(&current_language, language_table[i]);
            if (platform->ui_refresh != nullptr) {
                platform->ui_refresh();
            }
            break;
        }
    }
    return 0;
}

void translate_set_ui_hooks(const translate_ui_hooks_t *p)
{
    platform = p != nullptr ? p : &no_platform;
}

int translate_resources_init(void)
{
    if (platform->res_init != nullptr) {
        platform->res_init();
    }
    free_converted();
    for (int lang = 0; lang < TRANSLATE_LANGUAGE_COUNT; lang++) {
        converted[lang].resize(TRANSLATE_MESSAGE_COUNT, nullptr);
        for (unsigned int k = 0; k < TRANSLATE_MESSAGE_COUNT; k++) {
            const char *t = find_builtin(FIRST_ID + k * TRANSLATE_LANGUAGE_COUNT + static_cast<unsigned int>(lang));
            converted[lang][k] = platform_convert(t, language_cp_table[lang]);
            // A translation that takes other arguments than the English text would read
            // the wrong ones when used as a format: the English text is used instead.
            if (lang > 0 && converted[lang][k] != nullptr && converted[0][k] != nullptr
                && !translate_format_matches(converted[0][k], converted[lang][k])) {
                lib_free(converted[lang][k]);
                converted[lang][k] = nullptr;
            }
        }
    }
    return resources_register_string(resources_string);
}

int translate_cmdline_options_init(void)
{
    return cmdline_register_options(cmdline_options);
}

void translate_language_init(void)
{
    const char *code = platform->default_code != nullptr ? platform->default_code() : nullptr;
    translate_set_language(code != nullptr ? code : language_table[0], nullptr);
}

void translate_shutdown(void)
{
    free_converted();
    if (platform->res_shutdown != nullptr) {
        platform->res_shutdown();
    }
    lib_free(current_language);
    current_language = nullptr;
    current_language_index = 0;
}

int translate_language_index(void)
{
    return current_language_index;
}

const char *translate_language_code(void)
{
    return current_language != nullptr ? current_language : language_table[0];
}

const char *translate_language_code_of(int index)
{
    return (index >= 0 && index < TRANSLATE_LANGUAGE_COUNT) ? language_table[index] : nullptr;
}
