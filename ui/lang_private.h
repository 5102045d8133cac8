// What the files of the language module share beyond lang.h.
#pragma once

#include <cstddef>

// A text of the user interface: its English text and its text in one language (UTF-8).
struct lang_text_pair_t {
    const char *english;
    const char *text;
};

// ---- lang_texts.cpp ------------------------------------------------------------------------------
// The German texts of the dialogs, their lists and the monitor's menus, by their English texts.
const lang_text_pair_t *lang_texts_german(size_t *count);
