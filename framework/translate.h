// Text ids and interface languages: modules name user-visible texts by id and get them in
// the current language (en, de, fr, hu, it, nl, pl, sv), with English as the fallback.
// Ids of 0x10000 and above are the built-in messages (translate_ids.h); smaller ids are
// the platform's own string resources.
#pragma once

#include "framework/translate_ids.h"

#define TRANSLATE_LANGUAGE_COUNT 8

const char *translate_text(int en_resource);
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
