// The C64DTV's own part of the menu: its command handler and its table of on/off items,
// registered with the menu dispatch when the machine's user interface starts.
#pragma once

void ui_c64dtv_menu_init(void);
void ui_c64dtv_menu_shutdown(void);
// The video settings: a property sheet (its fullscreen page so far).
void ui_video_settings_dialog(void);
