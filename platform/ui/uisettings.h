// The settings dialogs of the user interface: the openers the menu dispatch calls, the ids of
// the dialogs and of their controls (by which tests drive them), and the small helpers they
// share. Each dialog reads its settings when it opens and sets them on OK; a property-sheet
// page sets its own when it is left or the sheet is confirmed. A page whose settings are not
// registered in this build shows its controls disabled.
#pragma once

#include <string>

#include "platform/dialog.h"

struct host_window_t;

// ---- Shared helpers (uisettings.cpp) -----------------------------------------------------------
int uisettings_exists(const char *name);                 // the setting is registered
int uisettings_int(const char *name);                    // 0 when it is not
std::string uisettings_text(const char *name);           // "" when it is not or has no value
std::string uisettings_block_text(int id, const char *fallback); // a per-language dialog word
// The control's text, at most max characters (never cut inside a UTF-8 sequence).
std::string uisettings_control_text(const dialog_t *dialog, int control, size_t max);
// Every control of the dialog enabled or disabled (OK and Cancel left alone).
void uisettings_enable_all(dialog_t *dialog, int enabled);
// The list entry with the value chosen, or -1 when there is none.
int uisettings_select_value(dialog_t *dialog, int control, int value);
// A dialog or a sheet (opening on the page) run with the fullscreen suspended around it.
int uisettings_run(host_window_t *owner, const dialog_template_t *templ, void *user);
int uisettings_run_sheet(host_window_t *owner, const dialog_sheet_t *sheet, int first_page, void *user);

// ---- Sound and SID (uisound.cpp) ---------------------------------------------------------------
#define UISOUND_DIALOG 194
#define UISOUND_SAMPLE_RATE 245
#define UISOUND_BUFFER_SIZE 246
#define UISOUND_OVERSAMPLE 247
#define UISOUND_SYNC 248
#define UISOUND_DIRECTX 249
#define UISOUND_WMM 250
#define UISOUND_RECORD_DIALOG 668
#define UISOUND_RECORD_FORMAT 708
#define UISOUND_RECORD_BROWSE 710
#define UISOUND_RECORD_FILE 711
#define UISID_SHEET 1572
#define UISID_GENERAL_PAGE 270
#define UISID_CYCLE_PAGE 271
#define UISID_HARDSID_PAGE 272
#define UISID_FILTERS 312
#define UISID_MODEL 313
#define UISID_STEREO 314
#define UISID_ENGINE 315
#define UISID_SAMPLING 316
#define UISID_PASSBAND 317
#define UISID_STEREO_ADDRESS 318
#define UISID_HARDSID_MAIN 319
#define UISID_HARDSID_RIGHT 320
void uisound_settings_dialog(host_window_t *owner);      // command 210
void uisound_record_dialog(host_window_t *owner);        // command 333
void uisound_sid_settings(host_window_t *owner);         // command 257
