// The built-in texts of the translation module: pairs of text id and text, ended by a
// pair with id 0. Generated into translate_text.cpp by scripts/gen_translate.py.
#pragma once

struct translate_string_s {
    unsigned int resource_id;
    const char *text;
};
typedef struct translate_string_s translate_string_t;

extern const translate_string_t translate_string_table[];
