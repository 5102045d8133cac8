// The settings dialogs of the user interface: the openers the menu dispatch calls, the ids of
// the dialogs and of their controls (by which tests drive them), and the small helpers they
// share. Each dialog reads its settings when it opens and sets them on OK; a property-sheet
// page sets its own when it is left or the sheet is confirmed. A page whose settings are not
// registered in this build shows its controls disabled.
#pragma once

#include <string>

#include "system/dialog.h"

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

// ---- Printers and file-system units (uiperipheral.cpp) -------------------------------------------
#define UIPERIPHERAL_SHEET 485
#define UIPRINTER_PAGE 363
#define UIPRINTER_EMULATION 363
#define UIPRINTER_DRIVER 364
#define UIPRINTER_OUTPUT_FILE 365
#define UIPRINTER_IEC 366
#define UIPRINTER_OUTPUT 367
#define UIPRINTER_FORMFEED 368
#define UIPRINTER_FILE1 369    // 370, 371: the other two output file names
#define UIFS_PAGE 101
#define UIFS_BROWSE 103
#define UIFS_IMAGE 104
#define UIFS_NONE 105
#define UIFS_DIRECTORY 106
#define UIFS_REAL 107
#define UIFS_DIR_BROWSE 108
#define UIFS_AUTOSTART 109
#define UIFS_IMAGE_NAME 110
#define UIFS_DIR_NAME 111
#define UIFS_READ_P00 112
#define UIFS_WRITE_P00 113
#define UIFS_HIDE_CBM 114
#define UIFS_READONLY 115
#define UIFS_IEC 116
#define UIFS_FOLDER_HOOK 1521  // the folder chooser: the selector with a "Use this folder" button
#define UIFS_USE_FOLDER 1522
void uiperipheral_settings(host_window_t *owner);     // command 182, opening on "Drive 8"
void uiperipheral_formfeed(int printer);              // 0 printer 4, 1 printer 5, 2 the userport's
// The folder chooser: the folder chosen without a trailing separator, or "" when cancelled.
std::string uiperipheral_choose_folder(host_window_t *owner, const char *title);

// ---- True drives (uidrive.cpp) -------------------------------------------------------------------
#define UIDRIVE_SHEET 797
#define UIDRIVE_PAGE 322
#define UIDRIVE_TYPE_1541 117  // ... 131 "None": the type buttons
#define UIDRIVE_TYPE_NONE 131
#define UIDRIVE_EXTEND_NEVER 132
#define UIDRIVE_EXTEND_ASK 133
#define UIDRIVE_EXTEND_ACCESS 134
#define UIDRIVE_IDLE_NONE 135
#define UIDRIVE_IDLE_TRAP 136
#define UIDRIVE_IDLE_SKIP 137
#define UIDRIVE_PARALLEL 141
#define UIDRIVE_RAM2000 209    // ... 213 RAMA000
// The type buttons: control id and type value, in the page's order.
struct uidrive_type_button_t {
    int control;
    unsigned int type;
};
extern const uidrive_type_button_t uidrive_type_buttons[13];
void uidrive_settings(host_window_t *owner);          // command 133

// ---- Video, VIC-II (uivideo.cpp) -----------------------------------------------------------------
#define UIVIDEO_SHEET 653
#define UIVIDEO_COLORS_PAGE 281
#define UIVIDEO_SATURATION 328
#define UIVIDEO_CONTRAST 329
#define UIVIDEO_BRIGHTNESS 330
#define UIVIDEO_PALETTE_PAGE 290
#define UIVIDEO_GAMMA 335
#define UIVIDEO_PHASE 336
#define UIVIDEO_EXTERNAL 337
#define UIVIDEO_PALETTE 338
#define UIVIDEO_PALETTE_BROWSE 339
#define UIVIDEO_PAL_SHADE 341
#define UIVIDEO_PAL_BLUR 342
#define UIVIDEO_PAL_MODE 343
#define UIVICII_DIALOG 128
#define UIVICII_NORMAL 151
#define UIVICII_FULL 152
#define UIVICII_DEBUG 153
#define UIVICII_SS_COLL 154
#define UIVICII_SB_COLL 155
#define UIVICII_NEW_LUM 156
void uivideo_settings(host_window_t *owner);          // command 263
void uivideo_vicii_settings(host_window_t *owner);    // command 203
// A decimal number of the text, in [low, high], as an integer thousandth rounded half up:
// 0, or -1 for text that is no number or lies out of the range.
int uivideo_parse_thousandths(const char *text, double low, double high, int *value);

// ---- ROMs and ROM sets (uirom.cpp) ---------------------------------------------------------------
#define UIROM_SHEET 589
#define UIROMSET_PAGE 573
#define UIROMSET_ARCHIVE 547
#define UIROMSET_FILE 548
#define UIROMSET_ARCHIVE_NAME 549
#define UIROMSET_ARCHIVE_BROWSE 550
#define UIROMSET_ARCHIVE_LOAD 551
#define UIROMSET_ARCHIVE_SAVE 552
#define UIROMSET_CONFIGS 553
#define UIROMSET_APPLY 554
#define UIROMSET_NEW 555
#define UIROMSET_DELETE 556
#define UIROMSET_FILE_NAME 557
#define UIROMSET_FILE_BROWSE 558
#define UIROMSET_FILE_LOAD 559
#define UIROMSET_FILE_SAVE 560
#define UIROMSET_TEXT 561
#define UIROMSET_COMPUTER 562
#define UIROMSET_DRIVE 563
#define UIROMSET_NEW_DIALOG 581
#define UIROMSET_NEW_NAME 565
#define UIROM_COMPUTER_PAGE 387
#define UIROM_DRIVE_PAGE 477
#define UIROM_COMPUTER_CONTENT 395
#define UIROM_DRIVE_CONTENT 525
// The ROM rows: kind (0 computer, 1 drive), label, name setting, edit, browse, ROM-set box.
struct uirom_row_t {
    int kind;
    const char *label;
    const char *setting;
    int edit, browse, romset_box;
};
extern const uirom_row_t uirom_rows[8];
void uirom_settings(host_window_t *owner);            // command 277

// ---- Joysticks and key sets (uijoystick.cpp) -----------------------------------------------------
#define UIJOY_DIALOG 177
#define UIJOY_DEVICE1 214      // port 2: the id + 1 (215), likewise for the rows below
#define UIJOY_CALIBRATE 216
#define UIJOY_KEYSET_A 217
#define UIJOY_KEYSET_B 218
#define UIJOY_SPEED1 219
#define UIJOY_AXIS1 221
#define UIJOY_FIRE1 223
#define UIJOY_AUTOFIRE1 225
#define UIKEYSET_DIALOG 185
#define UIKEYSET_SOUTHWEST 227 // the direction buttons 227 to 235, their key labels 236 to 244
#define UIKEYSET_LABEL_SOUTHWEST 236
#define UIKEYCAPTURE_DIALOG 193
// The direction buttons in their order (SouthWest ... Fire) with the direction's index in the
// key set's order (NorthWest, North, NorthEast, East, SouthEast, South, SouthWest, West, Fire).
extern const int uikeyset_button_direction[9];
void uijoystick_settings(host_window_t *owner);       // command 209
void uijoystick_swap(void);                           // command 237
void uijoystick_keyset_dialog(int set);               // 1 key set A, 2 key set B

// ---- The key map (uikeyboard.cpp) ----------------------------------------------------------------
#define UIKEYBOARD_SHEET 341
#define UIKEYMAP_PAGE 599
#define UIKEYMAP_SYM 584       // the row's radio button; 587 + row its edit, 590 + row its browse
#define UIKEYMAP_EDIT 587
#define UIKEYMAP_BROWSE 590
#define UIKEYMAP_DUMP 593
void uikeyboard_settings(host_window_t *owner);       // command 282

// ---- Netplay (uinetwork.cpp) ---------------------------------------------------------------------
#define UINET_DIALOG 650
#define UINET_PORT 669
#define UINET_START_SERVER 670
#define UINET_CONNECT 671
#define UINET_SERVER_NAME 672
#define UINET_DISCONNECT 673
#define UINET_MODE 674
#define UINET_CONTROL_FIRST 675   // 675 to 684: server keyboard, client keyboard, server joystick 1, ...
void uinetwork_settings(host_window_t *owner);        // command 178
// The port text as a number from 1 to 65535, or -1 (only digits, no sign or space).
int uinetwork_parse_port(const char *text);

// ---- RAM and speed (uiram.cpp) -------------------------------------------------------------------
#define UIRAM_DIALOG 314
#define UIRAM_START_VALUE 353
#define UIRAM_VALUE_INVERT 354
#define UIRAM_PATTERN_INVERT 355
#define UIRAM_PREVIEW 356
#define UISPEED_DIALOG 273
#define UISPEED_EDIT 327
void uiram_settings(host_window_t *owner);            // command 265
void uiram_custom_speed(host_window_t *owner);        // command 201
// The text as a whole decimal number, or -1 when it is none.
long uiram_parse_number(const char *text);

// ---- About and help texts (uiabout.cpp) ----------------------------------------------------------
#define UIABOUT_DIALOG 100
#define UIABOUT_BASED_ON 100
#define UIABOUT_VERSION 101
#define UIABOUT_PRODUCT 102
void uiabout_dialog(host_window_t *owner);            // command 102
void uiabout_help_text(host_window_t *owner, int command); // commands 248 to 251
