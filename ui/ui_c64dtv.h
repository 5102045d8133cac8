// The C64DTV's own part of the menu: its command handler and its table of on/off items,
// registered with the menu dispatch when the machine's user interface starts.
#pragma once

void ui_c64dtv_menu_init(void);
void ui_c64dtv_menu_shutdown(void);
// The video settings sheet (its fullscreen, palette and colour pages).
void ui_video_settings_dialog(void);

// The machine's own dialogs and their controls, for tests.
#define C64DTV_SETTINGS_DIALOG 676
#define C64DTV_REVISION 714
#define C64DTV_HUMMER 715
#define C64DTV_HUMMER_PORT 717
#define C64DTV_CREATE_FLASH_DIALOG 684
#define C64DTV_ATTACH_FLASH_DIALOG 692
#define C64DTV_FLASH_COPY_ROMS 718
#define C64DTV_FLASH_BROWSE 721
#define C64DTV_FLASH_FILE 722
#define C64DTV_FLASH_WRITES 723
