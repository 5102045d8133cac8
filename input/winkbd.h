// Host keys as key numbers: the PC keyboard's set-1 scan codes, the extended keys through a
// table of their own, the host's key codes (USB usage ids, which SDL's scancodes are) through
// another; names of key numbers for the key-set dialog; and the key events that reach the
// emulated keyboard.
#pragma once

#define WINKBD_NUM_KEYS 108

// The key number of a scan code with its extended flag (0 for an extended key without one).
int winkbd_keynum_from_scancode(int scancode, int extended);
// The key number of a USB usage id (an SDL scancode); 0 for keys the key maps do not know.
int winkbd_keynum_from_usage(int usage);

void winkbd_key_down(int keynum);            // key number 0 (no key) is ignored
void winkbd_key_up(int keynum);
const char *winkbd_key_label(int keynum);    // "" outside 0-107
int winkbd_keyname_to_keynum(const char *text); // decimal text; 0 for none
const char *winkbd_keynum_to_keyname(long keynum); // "%li" in a static buffer
void winkbd_default_joykeys(int keys[9]);
void winkbd_init(void);
