// The platform side of the interface languages: the platform's own string resources (ids
// below 0x10000), the conversion of the built-in ISO-8859-1 and ISO-8859-2 texts to the
// host's character set (UTF-8), the default language and the refresh after a change.
#pragma once

struct translate_ui_hooks_t;

void lang_res_init(void);
void lang_res_shutdown(void);
const char *lang_res_string(int id);       // "" for an unknown id; owned by this module
// The id of a row's text in a language (0 English ... 7 Swedish).
int lang_translation_id(int english_id, int language);
int lang_row_count(void);
int lang_row_id(int index);               // the English id of a row, 0 past the last
// A dialog word (ids 0 to 1679, "" outside them) in the current language, English when it
// has none; the block of 16 ids around it is loaded on the first request.
const char *lang_block_string(int id);
int lang_blocks_loaded(void);              // blocks loaded since lang_res_init
// The dialog layer's text source: a dialog word, else the text of the id.
const char *lang_dialog_text(int id);
// A text of the user interface named by its English text (the dialogs' titles, controls and
// list entries, the monitor's menus): its text in the current language, the English text
// itself where that language has none (every language but English and German). The pointer
// stays valid for the run. Also the dialog layer's translator of the templates' texts.
const char *lang_text(const char *english);
// The text of the language (0 English ... 7 Swedish), or NULL when it has none of its own.
const char *lang_text_in(const char *english, int language);
char *lang_convert_codepage(const char *text, int codepage); // new string; NULL for NULL or ""
const char *lang_default_code(void);       // "en"
void lang_ui_refresh(void);
// The functions above as the text module's platform record (ui_resources_init registers it).
const translate_ui_hooks_t *lang_translate_platform(void);
