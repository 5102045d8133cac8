// Host keys as key numbers and their names.
#include "input/winkbd.h"

#include <cstdio>
#include <cstdlib>

#include "machine/keyboard.h"

namespace {

// Extended scan codes (the E0 prefix) to key numbers; every code not listed gives 0.
struct extended_key_t {
    int scancode;
    int keynum;
};
const extended_key_t extended_keys[] = {
    {28, 99},  {29, 100}, {53, 103}, {69, 69},  {71, 89},  {72, 90},  {73, 91},  {75, 92},
    {77, 93},  {79, 94},  {80, 95},  {81, 96},  {82, 97},  {83, 98},  {91, 106}, {92, 107},
};

// USB usage ids (SDL scancodes) to the scan code a PC keyboard sends for that key, and
// whether it is an extended one.
struct usage_key_t {
    int usage;
    int scancode;
    int extended;
};
const usage_key_t usage_keys[] = {
    // Letters A-Z (usages 4-29).
    {4, 30, 0},  {5, 48, 0},  {6, 46, 0},  {7, 32, 0},  {8, 18, 0},  {9, 33, 0},  {10, 34, 0},
    {11, 35, 0}, {12, 23, 0}, {13, 36, 0}, {14, 37, 0}, {15, 38, 0}, {16, 50, 0}, {17, 49, 0},
    {18, 24, 0}, {19, 25, 0}, {20, 16, 0}, {21, 19, 0}, {22, 31, 0}, {23, 20, 0}, {24, 22, 0},
    {25, 47, 0}, {26, 17, 0}, {27, 45, 0}, {28, 21, 0}, {29, 44, 0},
    // Digits 1-9, 0 (usages 30-39).
    {30, 2, 0},  {31, 3, 0},  {32, 4, 0},  {33, 5, 0},  {34, 6, 0},  {35, 7, 0},  {36, 8, 0},
    {37, 9, 0},  {38, 10, 0}, {39, 11, 0},
    {40, 28, 0},  // Return
    {41, 1, 0},   // Escape
    {42, 14, 0},  // Backspace
    {43, 15, 0},  // Tab
    {44, 57, 0},  // Space
    {45, 12, 0},  // -
    {46, 13, 0},  // =
    {47, 26, 0},  // [
    {48, 27, 0},  // ]
    {49, 43, 0},  // backslash
    {50, 43, 0},  // the ISO key left of Return sends the same code
    {51, 39, 0},  // ;
    {52, 40, 0},  // '
    {53, 41, 0},  // grave accent
    {54, 51, 0},  // ,
    {55, 52, 0},  // .
    {56, 53, 0},  // /
    {57, 58, 0},  // Caps Lock
    // F1-F12.
    {58, 59, 0}, {59, 60, 0}, {60, 61, 0}, {61, 62, 0}, {62, 63, 0}, {63, 64, 0},
    {64, 65, 0}, {65, 66, 0}, {66, 67, 0}, {67, 68, 0}, {68, 87, 0}, {69, 88, 0},
    {70, 55, 1},  // Print Screen
    {71, 70, 0},  // Scroll Lock
    {72, 69, 0},  // Pause sends the Num Lock code without the prefix
    {73, 82, 1},  // Insert
    {74, 71, 1},  // Home
    {75, 73, 1},  // Page Up
    {76, 83, 1},  // Delete
    {77, 79, 1},  // End
    {78, 81, 1},  // Page Down
    {79, 77, 1},  // Right
    {80, 75, 1},  // Left
    {81, 80, 1},  // Down
    {82, 72, 1},  // Up
    {83, 69, 1},  // Num Lock
    {84, 53, 1},  // Numpad /
    {85, 55, 0},  // Numpad *
    {86, 74, 0},  // Numpad -
    {87, 78, 0},  // Numpad +
    {88, 28, 1},  // Numpad Enter
    {89, 79, 0}, {90, 80, 0}, {91, 81, 0}, {92, 75, 0}, {93, 76, 0},  // Numpad 1-5
    {94, 77, 0}, {95, 71, 0}, {96, 72, 0}, {97, 73, 0}, {98, 82, 0},  // Numpad 6-9, 0
    {99, 83, 0},  // Numpad .
    {100, 86, 0}, // the ISO key left of Z
    {101, 93, 1}, // Menu
    {224, 29, 0}, // Left Ctrl
    {225, 42, 0}, // Left Shift
    {226, 56, 0}, // Left Alt
    {227, 91, 1}, // Left Windows
    {228, 29, 1}, // Right Ctrl
    {229, 54, 0}, // Right Shift
    {230, 56, 1}, // Right Alt
    {231, 92, 1}, // Right Windows
};

const char *const key_names[WINKBD_NUM_KEYS] = {
    "None", "Esc", "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "-", "=", "Backspace",
    "Tab", "Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P", "{", "}", "Enter", "Left Ctrl",
    "A", "S", "D", "F", "G", "H", "J", "K", "L", ";", "'", "`", "Left Shift", "\\", "Z", "X",
    "C", "V", "B", "N", "M", ",", ".", "/", "Right Shift", "Numpad *", "Left Alt", "Space",
    "Caps Lock", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "Num Lock",
    "Scroll Lock", "Numpad 7", "Numpad 8", "Numpad 9", "Numpad -", "Numpad 4", "Numpad 5",
    "Numpad 6", "Numpad +", "Numpad 1", "Numpad 2", "Numpad 3", "Numpad 0", "Numpad .",
    "SysReq", "85", "86", "F11", "F12", "Home", "Up", "PgUp", "Left", "Right", "End", "Down",
    "PgDown", "Ins", "Del", "Numpad Enter", "Right Ctrl", "Pause", "PrtScr", "Numpad /",
    "Right Alt", "Break", "Left Win95", "Right Win95",
};

} // namespace

int winkbd_keynum_from_scancode(int scancode, int extended)
{
    if (!extended) {
        return (scancode >= 0 && scancode < 256) ? scancode : 0;
    }
    for (const extended_key_t &k : extended_keys) {
        if (k.scancode == scancode) {
            return k.keynum;
        }
    }
    return 0;
}

int winkbd_keynum_from_usage(int usage)
{
    for (const usage_key_t &k : usage_keys) {
        if (k.usage == usage) {
            return winkbd_keynum_from_scancode(k.scancode, k.extended);
        }
    }
    return 0;
}

void winkbd_key_down(int keynum)
{
    // Key number 0 is "no key": it is also what an unset key-set slot holds.
    if (keynum > 0) {
        keyboard_key_pressed(keynum);
    }
}

void winkbd_key_up(int keynum)
{
    if (keynum > 0) {
        keyboard_key_released(keynum);
    }
}

const char *winkbd_key_label(int keynum)
{
    return (keynum >= 0 && keynum < WINKBD_NUM_KEYS) ? key_names[keynum] : "";
}

int winkbd_keyname_to_keynum(const char *text)
{
    return text != nullptr ? static_cast<int>(std::strtol(text, nullptr, 10)) : 0;
}

const char *winkbd_keynum_to_keyname(long keynum)
{
    static char buffer[20];
    std::snprintf(buffer, sizeof buffer, "%li", keynum);
    return buffer;
}

void winkbd_default_joykeys(int keys[9])
{
    static const int defaults[9] = {100, 79, 80, 81, 75, 77, 71, 72, 73};
    for (int i = 0; i < 9; i++) {
        keys[i] = defaults[i];
    }
}

void winkbd_init(void)
{
}
