// Text ids and interface languages: modules name user-visible texts by id and get them in
// the current language (en, de, fr, hu, it, nl, pl, sv), with English as the fallback.
// Ids of 0x10000 and above are the built-in messages (translate_ids.h); smaller ids are
// the platform's own string resources.
#pragma once

#include "framework/translate_ids.h"

#define TRANSLATE_LANGUAGE_COUNT 8

// The platform's side of the languages, registered by the user interface before
// translate_resources_init: its string resources (ids below 0x10000), the conversion of a
// built-in ISO-8859 text (code page 28591 or 28592) to the host's character set (new memory,
// NULL for NULL or ""), the default language code and the refresh after a change. Without a
// record the platform strings are "", the built-in texts stay as they are and the default is
// English.
struct translate_ui_hooks_t {
    void (*res_init)(void);
    void (*res_shutdown)(void);
    const char *(*res_string)(int id);
    char *(*convert_codepage)(const char *text, int codepage);
    const char *(*default_code)(void);
    void (*ui_refresh)(void);
};
void translate_set_ui_hooks(const translate_ui_hooks_t *hooks); // kept, not copied; NULL: none

const char *translate_text(int en_resource);
// 1 when the translation takes the same printf arguments as the English text (the same
// conversions in the same order), so that it may be used as the format in its place.
int translate_format_matches(const char *english, const char *translation);
int translate_res(int en_resource);

int translate_set_language(const char *lang, void *param);
int translate_resources_init(void);
int translate_cmdline_options_init(void);
void translate_language_init(void);
void translate_shutdown(void);

// The current language: its index (0 English ... 7 Swedish) and code; the codes in order.
int translate_language_index(void);
const char *translate_language_code(void);
const char *translate_language_code_of(int index);
