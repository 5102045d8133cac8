// The emulated C64 keyboard: host key numbers become closed switches of the key matrix
// through a key map, with rules for the C64 shift keys. Changes are latched a random
// 0-16383 cycles later by the alarm "Keyboard", recorded as events, and sent to the netplay
// peer instead while connected. While the machine scans the keyboard, changes that come
// faster than it scans wait their turn: each latched state stays for a whole scan, so a key
// pressed and released between two scans is still seen, and in order. Key maps are read
// from and written to text files (*.kkm).
#pragma once

#include <cstdint>

#include "framework/types.h"

struct snapshot_s;

#define KBD_ROWS 16
#define KBD_COLUMNS 8

// The key matrix: bit c of rows[r] and bit r of columns[c] are set while the key at row r,
// column c is pressed. Rows 0-7 are the C64's; rows 8-15 are carried along.
struct keyboard_matrix_t {
    int rows[KBD_ROWS];
    int columns[KBD_COLUMNS];
};

// Shift flags of a key-map entry.
enum {
    KBD_SHIFT_VIRTUAL = 1,     // the key is shifted (the virtual shift)
    KBD_SHIFT_LEFT = 2,        // the host key is a left shift
    KBD_SHIFT_RIGHT = 4,       // the host key is a right shift
    KBD_SHIFT_ALLOW = 8,       // the key may be shifted or not
    KBD_SHIFT_DESHIFT = 16,    // the C64 shift keys are released for this key
    KBD_SHIFT_COMBO = 32,      // another definition for this key code follows
    KBD_SHIFT_ALTERNATIVE = 256, // alternative mapping (never switched on)
};

// One line of the key map.
struct keymap_entry_t {
    int32_t key;     // host key number
    int32_t row;
    int32_t column;
    int32_t flags;   // shift flags
    int32_t spare;
};

// ---- The matrix -----------------------------------------------------------------------
// The latched matrix, which CIA1 reads and snapshots and event 1 carry.
extern keyboard_matrix_t keyboard_latched_matrix;
inline int keyboard_latched_row(int row) { return keyboard_latched_matrix.rows[row & 15]; }
inline int keyboard_latched_column(int column) { return keyboard_latched_matrix.columns[column & 7]; }

// The main clock of the machine's last look at the keyboard lines (CIA1's port reads);
// CLOCK_MAX before the first. Kept by the CIA glue on every read, so it stays one store.
extern CLOCK keyboard_read_clk;
inline void keyboard_note_read(CLOCK clk) { keyboard_read_clk = clk; }
// A latched state stays at least this long while the machine scans the keyboard: longer
// than the KERNAL's scan period (1/60 s, 16421 cycles on PAL, 17045 on NTSC) and a frame,
// with the scan's own run time to spare. A machine that read the keyboard within this time
// counts as scanning it.
enum { KEYBOARD_SCAN_HOLD = 24000 };

// The pending matrix, for the user interface and tests.
const keyboard_matrix_t *keyboard_pending_matrix(void);

// Sets (pressed 1) or clears a key of the pending matrix: 0, or -1 for a row outside 0-15
// or a column outside 0-7.
int keyboard_set_keyarr(int row, int column, int pressed);
// Copies the pending matrix (the peer's while netplay is connected) into the latched one
// and calls the machine hook with the latched rows.
void keyboard_latch_matrix(void);
void keyboard_register_machine_hook(void (*hook)(const int *latched_rows));
void keyboard_keyarr_clear(void);
void keyboard_clear_all(void);

// ---- Host keys ------------------------------------------------------------------------
void keyboard_key_pressed(int key);
void keyboard_key_released(int key);

// ---- Events and netplay ---------------------------------------------------------------
void keyboard_event_playback(void *data);     // event 1: 16 rows, little-endian s32
void keyboard_restore_event(void *data);      // event 2: s32 1 pressed, 0 released
void keyboard_event_netplay(void *data);      // event 1 from the peer
void keyboard_set_netplay_delay(int value);   // event 12
void keyboard_request_clear(void);            // event 15
// Registers the players of the keyboard's event types (1, 2, 12, 15); keyboard_init does it.
void keyboard_register_event_players(void);

// ---- Key maps -------------------------------------------------------------------------
int keyboard_parse_keymap(const char *filename);
int keyboard_keymap_dump(const char *filename);
void keyboard_keymap_free(void);
// The key-map table as it stands (count through *count), for the user interface and tests.
const keymap_entry_t *keyboard_keymap_entries(int *count);
// Shift positions, virtual shift selection (0 none, 1 right, 2 left) and special keys
// (-1 none): first and second RESTORE key, 40/80 column key, CAPS key.
struct keyboard_keymap_info_t {
    int lshift_row, lshift_column;
    int rshift_row, rshift_column;
    int vshift;
    int restore_key[2];
    int key_4080;
    int key_caps;
};
keyboard_keymap_info_t keyboard_keymap_info(void);

// Settings: the machine registers KeymapIndex (value keyboard_keymap_index, setter
// keyboard_keymap_load) and KeymapSymFile, KeymapPosFile, KeymapSymDeFile (values
// keyboard_keymap_file_list[0..2], setter keyboard_set_keymap_file with the index as
// parameter) among its own settings.
#define KBD_NUM_KEYMAPS 3
extern int keyboard_keymap_index;
extern char *keyboard_keymap_file_list[KBD_NUM_KEYMAPS];
int keyboard_keymap_load(int index, void *param);
int keyboard_set_keymap_file(const char *name, void *param);

// ---- Lifecycle and snapshot -----------------------------------------------------------
int keyboard_init(void);
void keyboard_shutdown(void);
int keyboard_snapshot_write_module(struct snapshot_s *s);
int keyboard_snapshot_read_module(struct snapshot_s *s);

// ---- Random latch delays --------------------------------------------------------------
// The pseudo-random source of the keyboard and joystick latch delays: 0-32767 per call.
// A seed makes the sequence repeatable. A latch delay lies within 0 to
// KEYBOARD_LATCH_DELAY_MAX cycles (less than a frame), also when a netplay peer names it.
enum { KEYBOARD_LATCH_DELAY_MAX = 0x3fff };
int keyboard_latch_delay_bound(int value, const char *what); // the value within range, logged when not
unsigned int keyboard_random(void);
void keyboard_random_seed(unsigned int seed);
