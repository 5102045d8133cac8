// The emulated C64 keyboard matrix with its latch delay, and the key maps that translate
// host key numbers into matrix positions.

#include "machine/keyboard.h"

#include "machine/machine.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "framework/alarm.h"
#include "framework/clkguard.h"
#include "framework/event.h"
#include "framework/lib.h"
#include "framework/log.h"
#include "framework/network.h"
#include "framework/resources.h"
#include "framework/snapshot.h"
#include "framework/sysfile.h"
#include "framework/util.h"
#include "machine/joystick.h"
#include "machine/maincpu.h"

// The machine's RESTORE key. Weak: a program without the machine layer has no RESTORE key.

keyboard_matrix_t keyboard_latched_matrix;
// The clock of the machine's last keyboard read; CLOCK_MAX stands for no read, and machine_scans
// tests for it before any arithmetic.
CLOCK keyboard_read_clk = CLOCK_MAX;
int keyboard_keymap_index = 0;
char *keyboard_keymap_file_list[KBD_NUM_KEYMAPS] = { nullptr, nullptr, nullptr };

namespace {

// In the order of keyboard_keymap_file_list: the same index picks the resource and the fallback
// file name.
const char *const keymap_res_names[KBD_NUM_KEYMAPS] = {
    "KeymapSymFile", "KeymapPosFile", "KeymapSymDeFile"
};

// Lines are read at most this many characters at a time.
const int KEYMAP_LINE_MAX = 998;
// Nesting of !INCLUDE beyond this depth is refused (it includes itself).
const int KEYMAP_INCLUDE_DEPTH_MAX = 16;
// A fresh table's room.
const size_t KEYMAP_INITIAL_ENTRIES = 149;

// The state the host keys build up. The machine sees it only after it has been copied to
// keyboard_latched_matrix.
keyboard_matrix_t pending;
// The state last received through netplay, which takes the place of the pending one while a
// connection exists.
keyboard_matrix_t network;

// States waiting for their latch while the machine scans the keyboard, oldest first. The
// alarm latches the first and, while more wait, comes back a scan's time later. A full
// queue takes the newest state into its last place.
const size_t LATCH_QUEUE_MAX = 64;
std::deque<keyboard_matrix_t> latch_queue;
// Tells schedule_latch that an alarm is already on its way, so that a further queued state does
// not move it.
bool latch_alarm_set = false;
bool latched_once = false;        // latch_clk holds the clock of a latch
CLOCK latch_clk = 0;              // the last latch
// The guard that already has the overflow callback; a repeated keyboard_init must not add it
// twice, or the clocks would be moved back twice.
clk_guard_t *guarded_by = nullptr;

// The key map.
struct keymap_t {
    std::vector<keymap_entry_t> entries;
    bool present = false;
    // The shift positions have defaults and survive keymap_clear; only !LSHIFT and !RSHIFT lines
    // change them.
    int lshift_row = 1, lshift_column = 7;
    int rshift_row = 6, rshift_column = 4;
    int vshift = 0;                // 0 none, 1 right shift, 2 left shift
    // -1 means unbound, here and in the two keys below, which is why key handling tests for a
    // negative key first.
    int restore_key[2] = { -1, -1 };
    int key_4080 = -1;
    int key_caps = -1;
};
keymap_t keymap;

// Held host shifts.
int left_shift_down = 0;
int right_shift_down = 0;
// Set by entries with the virtual flag; keymap.vshift decides which of the two matrix shifts it
// presses, if any.
int virtual_shift_down = 0;

// The position of the last matching entry. keyboard_key_pressed needs it after its loop, when the
// entry itself is out of reach.
int last_row = 0;
int last_column = 0;

log_t keyboard_log = LOG_ERR;
alarm_t *keyboard_alarm = nullptr;
void (*machine_hook)(const int *latched_rows) = nullptr;
int netplay_delay = 0;
int clear_requested = 0;
int keyboard_initialized = 0;
// Counts the key-map files open at the moment, across the recursion through !INCLUDE.
int include_depth = 0;

unsigned int random_state = 1;

// ---- Helpers --------------------------------------------------------------------------

void rows_to_buffer(const int *rows, uint8_t *buf)
{
    for (int r = 0; r < KBD_ROWS; r++) {
        util_int_to_le_buf4(buf + 4 * r, rows[r]);
    }
}

// Fills the rows only; callers that need the columns must rebuild them from these rows.
void buffer_to_rows(const uint8_t *buf, int *rows)
{
    for (int r = 0; r < KBD_ROWS; r++) {
        rows[r] = util_le_buf4_to_int(buf + 4 * r);
    }
}

int has_restore_key(void)
{
    return machine_has_restore_key();
}

void set_restore_key(int pressed)
{
    machine_set_restore_key(pressed);
}

// A host key of a key set (joystick device 1 to 3) that drives port 1 or 2, pressed (1) or
// released (0); false for a key no such port takes.
bool joystick_keys_changed(int key, int pressed)
{
    // Port 1 is asked first, and port 2 is not asked about a key that port 1 took. Devices 1 to 3
    // are key sets 0 to 2, hence the device - 1.
    for (int port = 1; port <= 2; port++) {
        const int device = joystick_port_device(port);
        if (device < 1 || device > 3) {
            continue;
        }
        if (pressed ? joystick_check_set(key, device - 1, port)
                    : joystick_check_clr(key, device - 1, port)) {
            return true;
        }
    }
    return false;
}

// A host key bound to RESTORE, pressed (1) or released (0): sent to the network peer, or
// acted on and recorded. False for any other key, or on a machine without RESTORE.
bool restore_key_changed(int key, int pressed)
{
    // The negative test comes first because an unbound RESTORE slot holds -1 and would otherwise
    // match a key of -1.
    if (key < 0 || (key != keymap.restore_key[0] && key != keymap.restore_key[1])
        || !has_restore_key()) {
        return false;
    }
    uint8_t value[4];
    util_int_to_le_buf4(value, pressed);
    // With a connection the line is not touched here: acting on the event is left to the netplay
    // player, play_restore.
    if (network_connected()) {
        network_event_record(EVENT_KEYBOARD_RESTORE, value, sizeof value);
    } else {
        set_restore_key(pressed);
        event_record(EVENT_KEYBOARD_RESTORE, value, sizeof value);
    }
    return true;
}

// Key names in key-map files are the decimal key numbers; -1 for a text that is none.
int keyname_to_keynum(const char *name)
{
    if (name == nullptr || *name == '\0') {
        return -1;
    }
    char *end = nullptr;
    errno = 0;
    long v = std::strtol(name, &end, 10);
    // The number must fill the whole text, so "65" gives 65 while "65x", "-1" and a value beyond
    // int give -1.
    if (*end != '\0' || errno != 0 || v < 0 || v > INT_MAX) {
        return -1;
    }
    return (int)v;
}

// A decimal number filling the whole token; false for none.
bool parse_number(const char *token, int *value)
{
    if (token == nullptr || *token == '\0') {
        return false;
    }
    char *end = nullptr;
    errno = 0;
    long v = std::strtol(token, &end, 10);
    if (*end != '\0' || errno != 0 || v < INT_MIN || v > INT_MAX) {
        return false;
    }
    *value = (int)v;
    return true;
}

// The machine has read the keyboard lines within a scan's time.
bool machine_scans(CLOCK now)
{
    // A read exactly KEYBOARD_SCAN_HOLD cycles ago still counts. Without this answer
    // schedule_latch would not know whether to queue a state or replace the waiting one.
    return keyboard_read_clk != CLOCK_MAX && now - keyboard_read_clk <= (CLOCK)KEYBOARD_SCAN_HOLD;
}

// The clock at which a state may be latched that would be latched at `at`: not before the
// last latched state has stood for a scan.
CLOCK held_latch_clock(CLOCK at)
{
    // With a last latch at clock 1000 and a hold of H cycles, any request before 1000 + H is moved
    // to 1000 + H; later ones keep their clock. Before the first latch there is nothing to wait
    // for.
    if (latched_once && at - latch_clk < (CLOCK)KEYBOARD_SCAN_HOLD) {
        return latch_clk + (CLOCK)KEYBOARD_SCAN_HOLD;
    }
    return at;
}

void set_latch_alarm(CLOCK at)
{
    alarm_set(keyboard_alarm, at);
    latch_alarm_set = true;
}

// A new state of the matrix to be latched `delay` cycles from now. While the machine scans
// the keyboard it waits behind the states before it; otherwise the one pending latch takes
// whatever the matrix holds when it comes, and a change moves it.
void schedule_latch(const keyboard_matrix_t &state, CLOCK delay)
{
    const CLOCK now = maincpu_clk;
    // Nobody is reading, so intermediate states need not be seen one by one. With the queue empty
    // the alarm takes the live matrix, and setting it again moves the latch to the newest change.
    if (!machine_scans(now)) {
        latch_queue.clear();
        set_latch_alarm(now + delay);
        return;
    }
    // The newest waiting state already equals this one; queueing it again would only cost another
    // scan's time.
    if (!latch_queue.empty() && std::memcmp(&latch_queue.back(), &state, sizeof state) == 0) {
        return;
    }
    // The states in between may be lost when the queue is full, but the newest one is kept, so a
    // final key release still arrives.
    if (latch_queue.size() >= LATCH_QUEUE_MAX) {
        latch_queue.back() = state;
    } else {
        latch_queue.push_back(state);
    }
    // With an alarm already set, the new state just waits its turn: keyboard_latch_alarm sets the
    // next alarm itself while states remain.
    if (!latch_alarm_set) {
        set_latch_alarm(held_latch_clock(now + delay));
    }
}

void keyboard_latch_alarm(CLOCK offset, void *data)
{
    (void)offset;
    (void)data;
    // The alarm and its flag are cleared together before anything else, so that the alarm set
    // further down is a new one and stays marked.
    alarm_unset(keyboard_alarm);
    latch_alarm_set = false;
    // An empty queue means the latch was scheduled outside a scan and takes the current matrix.
    // Otherwise the oldest state goes out, with the same call of the machine hook that
    // keyboard_latch_matrix makes.
    if (latch_queue.empty()) {
        keyboard_latch_matrix();
    } else {
        keyboard_latched_matrix = latch_queue.front();
        latch_queue.pop_front();
        if (machine_hook != nullptr) {
            machine_hook(keyboard_latched_matrix.rows);
        }
    }
    // Noted before the next alarm is set, so that held_latch_clock measures from this latch.
    latched_once = true;
    latch_clk = maincpu_clk;
    // Each queued state stands for KEYBOARD_SCAN_HOLD cycles before the next replaces it, which
    // lets the scan see a quick press and release as two states.
    if (!latch_queue.empty()) {
        set_latch_alarm(maincpu_clk + (CLOCK)KEYBOARD_SCAN_HOLD);
    }
    // What is recorded is the state as latched, at the moment of the latch, so
    // keyboard_event_playback can apply it without a delay of its own.
    uint8_t buf[4 * KBD_ROWS];
    rows_to_buffer(keyboard_latched_matrix.rows, buf);
    event_record(EVENT_KEYBOARD_MATRIX, buf, sizeof buf);
}

// Moves the stored clocks back by the same amount as the machine's clock, so that the distances
// between them stay right. A clock older than the amount stops at 0, and CLOCK_MAX stays untouched
// because it is a marker and not a time.
void keyboard_clk_overflow(CLOCK amount, void *data)
{
    (void)data;
    if (keyboard_read_clk != CLOCK_MAX) {
        keyboard_read_clk = keyboard_read_clk > amount ? keyboard_read_clk - amount : 0;
    }
    latch_clk = latch_clk > amount ? latch_clk - amount : 0;
}

void keyboard_latch_handler(void)
{
    // In netplay nothing is latched here. The delay is sent ahead of the matrix because
    // keyboard_event_netplay schedules its latch with the delay received before it.
    if (network_connected()) {
        uint8_t delay[4];
        util_int_to_le_buf4(delay, (int)(keyboard_random() & KEYBOARD_LATCH_DELAY_MAX));
        network_event_record(EVENT_KEYBOARD_DELAY, delay, sizeof delay);
        uint8_t buf[4 * KBD_ROWS];
        rows_to_buffer(pending.rows, buf);
        network_event_record(EVENT_KEYBOARD_MATRIX, buf, sizeof buf);
        return;
    }
    const CLOCK delay = keyboard_random() & KEYBOARD_LATCH_DELAY_MAX;
    // Without an alarm, before keyboard_init or after keyboard_shutdown, the change takes effect
    // at once and is not recorded.
    if (keyboard_alarm == nullptr) {
        keyboard_latch_matrix();
        return;
    }
    schedule_latch(pending, delay);
}

void press_left_shift(int pressed)
{
    keyboard_set_keyarr(keymap.lshift_row, keymap.lshift_column, pressed);
}

void press_right_shift(int pressed)
{
    keyboard_set_keyarr(keymap.rshift_row, keymap.rshift_column, pressed);
}

// Entries for the alternative mapping and those with a negative row are passed over by both press
// and release, so the two agree on which entries belong to a key.
bool entry_takes_part(const keymap_entry_t &e, int key)
{
    return e.key == key && !(e.flags & KBD_SHIFT_ALTERNATIVE) && e.row >= 0;
}

// ---- Key-map reading ------------------------------------------------------------------

struct parse_place_t {
    const char *file;
    int line;
};

// Reports only; the caller gives up the line and the reading of the file goes on.
void parse_error(const parse_place_t &at, const char *text)
{
    log_error(keyboard_log, "%s:%d: %s", at.file, at.line, text);
}

// Keeps the shift positions and the present flag, so a map that starts with !CLEAR still has
// usable shifts without naming them.
void keymap_clear(void)
{
    keymap.entries.clear();
    keymap.vshift = 0;
    keymap.restore_key[0] = keymap.restore_key[1] = -1;
    keymap.key_4080 = -1;
    keymap.key_caps = -1;
}

void parse_keyword(char *buffer, const parse_place_t &at)
{
    // Skips the '!' and cuts the line in place. The position is kept in a local variable, so the
    // nested reading started by !INCLUDE can cut its own lines without disturbing this one.
    char *save = nullptr;
    const char *key = strtok_r(buffer + 1, " \t:", &save);
    if (key == nullptr) {
        key = "";
    }

    if (!strcmp(key, "LSHIFT") || !strcmp(key, "RSHIFT")) {
        // The first letter picks the shift, as both keywords have the same form.
        int *row = key[0] == 'L' ? &keymap.lshift_row : &keymap.rshift_row;
        int *column = key[0] == 'L' ? &keymap.lshift_column : &keymap.rshift_column;
        int value;
        // A text that is no number leaves the old value standing, and the column is read only
        // after a good row.
        if (parse_number(strtok_r(nullptr, " \t,", &save), &value)) {
            *row = value;
            if (parse_number(strtok_r(nullptr, " \t,", &save), &value)) {
                *column = value;
            }
        }
    } else if (!strcmp(key, "VSHIFT")) {
        const char *word = strtok_r(nullptr, " \t,\r", &save);
        if (word != nullptr && !strcmp(word, "RSHIFT")) {
            keymap.vshift = 1;
        } else if (word != nullptr && !strcmp(word, "LSHIFT")) {
            keymap.vshift = 2;
        } else {
            // A missing or unknown word switches the virtual shift off.
            keymap.vshift = 0;
        }
    } else if (!strcmp(key, "CLEAR")) {
        keymap_clear();
    } else if (!strcmp(key, "INCLUDE")) {
        const char *name = strtok_r(nullptr, " \t", &save);
        if (name != nullptr) {
            // Recursion: the included file patches the same table at this point, so lines after
            // the !INCLUDE can override what it defined.
            keyboard_parse_keymap(name);
        }
    } else if (!strcmp(key, "UNDEF")) {
        const char *name = strtok_r(nullptr, " \t", &save);
        if (name != nullptr) {
            const int keynum = keyname_to_keynum(name);
            if (keynum < 0) {
                char *text = string_format("Could not find key `%s'!", name);
                parse_error(at, text);
                lib_free(text);
            } else {
                auto &entries = keymap.entries;
                for (size_t i = 0; i < entries.size(); i++) {
                    if (entries[i].key == keynum) {
                        // The last entry fills the gap, which avoids moving the rest but changes
                        // the order of the table. Only the first entry of the key goes.
                        entries[i] = entries.back();
                        entries.pop_back();
                        break;
                    }
                }
            }
        }
    }
    // Reached after every keyword line, even an unknown one, so no key of a key set stays marked
    // as held across a change of the map.
    joystick_keyset_pressed_clear();
}

void parse_key_line(char *buffer, const parse_place_t &at)
{
    char *save = nullptr;
    const char *key = strtok_r(buffer, " \t:", &save);
    if (key == nullptr) {
        return; // blanks only
    }
    const char *p_row = strtok_r(nullptr, " \t,", &save);
    const char *p_column = strtok_r(nullptr, " \t,", &save);
    const char *p_flags = strtok_r(nullptr, " \t", &save);

    const int keynum = keyname_to_keynum(key);
    if (keynum < 0) {
        char *text = string_format("Could not find key `%s'!", key);
        parse_error(at, text);
        lib_free(text);
        return;
    }

    // Flags are required for a matrix position and optional for a negative row: "65 1 2" is
    // malformed, "65 -3 0" is accepted. Flags that are given must be a number in both cases.
    int row, column, flags = 0;
    if (!parse_number(p_row, &row) || !parse_number(p_column, &column)
        || (row >= 0 && !parse_number(p_flags, &flags))
        || (row < 0 && p_flags != nullptr && !parse_number(p_flags, &flags))) {
        char *text = string_format("Malformed line for keysym `%s'.", key);
        parse_error(at, text);
        lib_free(text);
        return;
    }

    // The special keys are kept outside the table, one key per slot, and a later line replaces an
    // earlier one. Other negative rows go on to the range check and are reported there.
    if (row < 0) {
        if (row == -3 && column == 0) {
            keymap.restore_key[0] = keynum;
            return;
        }
        if (row == -3 && column == 1) {
            keymap.restore_key[1] = keynum;
            return;
        }
        if (row == -4 && column == 0) {
            keymap.key_4080 = keynum;
            return;
        }
        if (row == -4 && column == 1) {
            keymap.key_caps = keynum;
            return;
        }
    }
    // Positions are checked here once, so entries in the table can be used as indices and shift
    // counts.
    if (row < 0 || row >= KBD_ROWS || column < 0 || column >= KBD_COLUMNS) {
        char *text = string_format("Bad row/column value (%d/%d) for keysym `%s'.", row, column, key);
        parse_error(at, text);
        lib_free(text);
        return;
    }

    // A second line for a key replaces its plain entry: "65 1 2 0" followed by "65 1 3 0" leaves
    // one entry at 1/3. Combo and alternative entries are not replaced, so one key can have
    // several entries, and their order in the file is kept.
    for (auto &e : keymap.entries) {
        if (e.key == keynum && !(e.flags & (KBD_SHIFT_COMBO | KBD_SHIFT_ALTERNATIVE))) {
            e.row = row;
            e.column = column;
            e.flags = flags;
            return;
        }
    }
    keymap.entries.push_back({ keynum, row, column, flags, 0 });
}

// A fresh, empty table.
void keymap_new_table(void)
{
    keymap.entries.clear();
    keymap.entries.reserve(KEYMAP_INITIAL_ENTRIES + 1);
    keymap.present = true;
}

} // namespace

// ---- The matrix -------------------------------------------------------------------------

const keyboard_matrix_t *keyboard_pending_matrix(void)
{
    return &pending;
}

// Each key is kept twice, by row and by column, and both must change together. Row 1, column 7
// sets 128 in rows[1] and 2 in columns[7]. Nothing is latched here; the caller asks for that once
// all its changes are made.
int keyboard_set_keyarr(int row, int column, int pressed)
{
    if (row < 0 || row >= KBD_ROWS || column < 0 || column >= KBD_COLUMNS) {
        return -1;
    }
    if (pressed) {
        pending.rows[row] |= 1 << column;
        pending.columns[column] |= 1 << row;
    } else {
        pending.rows[row] &= ~(1 << column);
        pending.columns[column] &= ~(1 << row);
    }
    return 0;
}

// Latches at once, past the queue and the alarm, and does not record an event;
// keyboard_latch_alarm does that for the latches it makes.
void keyboard_latch_matrix(void)
{
    if (network_connected()) {
        keyboard_latched_matrix = network;
    } else {
        keyboard_latched_matrix = pending;
    }
    if (machine_hook != nullptr) {
        machine_hook(keyboard_latched_matrix.rows);
    }
}

void keyboard_register_machine_hook(void (*hook)(const int *latched_rows))
{
    machine_hook = hook;
}

// The latched state is emptied too, so the machine sees all keys up without waiting for a latch.
// An alarm already set stays and will latch whatever is pending by then. The network matrix is not
// touched.
void keyboard_keyarr_clear(void)
{
    pending = keyboard_matrix_t{};
    keyboard_latched_matrix = keyboard_matrix_t{};
    latch_queue.clear();
}

// The held-shift marks must go with the matrix; otherwise the next key would press a shift that is
// no longer down.
void keyboard_clear_all(void)
{
    keyboard_keyarr_clear();
    joystick_clear_all();
    left_shift_down = 0;
    right_shift_down = 0;
    virtual_shift_down = 0;
    joystick_keyset_pressed_clear();
}

// ---- Host keys --------------------------------------------------------------------------

void keyboard_key_pressed(int key)
{
    // Host keys would mix with the recorded ones, so they are dropped during playback.
    if (event_playback_active()) {
        return;
    }

    // The order decides who gets a key with several uses: RESTORE first, then the special keys,
    // then the joystick key sets, and the matrix last.
    if (restore_key_changed(key, 1)) {
        return;
    }
    if (key >= 0 && (key == keymap.key_4080 || key == keymap.key_caps)) {
        return; // no handler on this machine
    }

    if (joystick_keys_changed(key, 1)) {
        return;
    }

    if (!keymap.present) {
        return;
    }

    bool found = false;
    for (const auto &e : keymap.entries) {
        if (!entry_takes_part(e, key)) {
            continue;
        }
        found = true;
        last_row = e.row;
        last_column = e.column;

        // Lifts the shifts in the matrix only. The marks of the held host shifts remain, and
        // keyboard_key_released puts the shifts back from them.
        if (e.flags == 0 || (e.flags & KBD_SHIFT_DESHIFT)) {
            press_left_shift(0);
            press_right_shift(0);
        } else {
            // The marks are updated first and the matrix follows from them. With keymap.vshift at
            // 1 and the default positions, a virtual-shift entry presses row 6, column 4 along
            // with its own key.
            if (e.flags & KBD_SHIFT_VIRTUAL) {
                virtual_shift_down = 1;
            }
            if (e.flags & KBD_SHIFT_LEFT) {
                left_shift_down = 1;
            }
            if (e.flags & KBD_SHIFT_RIGHT) {
                right_shift_down = 1;
            }
            if (left_shift_down || (virtual_shift_down && keymap.vshift == 2)) {
                press_left_shift(1);
            }
            if (right_shift_down || (virtual_shift_down && keymap.vshift == 1)) {
                press_right_shift(1);
            }
        }
        // A combo entry hands over to the key's next entry while a shift is held, so the later
        // position wins. Without a shift, or at an entry that is not a combo, the search ends
        // here.
        if (!((e.flags & KBD_SHIFT_COMBO) && (left_shift_down || right_shift_down))) {
            break;
        }
    }
    if (!found) {
        return;
    }
    // Only the position finally chosen is pressed, and key and shifts go into one latch request,
    // so the machine does not see the shift without its key.
    keyboard_set_keyarr(last_row, last_column, 1);
    keyboard_latch_handler();
}

void keyboard_key_released(int key)
{
    if (event_playback_active()) {
        return;
    }

    if (restore_key_changed(key, 0)) {
        return;
    }

    if (joystick_keys_changed(key, 0)) {
        return;
    }

    if (!keymap.present) {
        return;
    }

    bool found = false;
    for (const auto &e : keymap.entries) {
        if (!entry_takes_part(e, key)) {
            continue;
        }
        found = true;
        last_row = e.row;
        last_column = e.column;
        // The marks are cleared before the shifts are worked out again below, or a released shift
        // would stay down.
        if (e.flags & KBD_SHIFT_VIRTUAL) {
            virtual_shift_down = 0;
        }
        if (e.flags & KBD_SHIFT_LEFT) {
            left_shift_down = 0;
        }
        if (e.flags & KBD_SHIFT_RIGHT) {
            right_shift_down = 0;
        }
        // Set from the marks and not simply lifted: a shift still held by another host key is
        // pressed again, including one that the key's press had lifted.
        press_right_shift(right_shift_down || (virtual_shift_down && keymap.vshift == 1));
        press_left_shift(left_shift_down || (virtual_shift_down && keymap.vshift == 2));
        keyboard_set_keyarr(last_row, last_column, 0);
        // Every entry of a combo is released in turn, because the shift may have changed since the
        // press and the entry used then is not remembered.
        if (!(e.flags & KBD_SHIFT_COMBO)) {
            break;
        }
    }
    // A key without entries changes nothing and so asks for no latch.
    if (found) {
        keyboard_latch_handler();
    }
}

// ---- Events and netplay -----------------------------------------------------------------

void keyboard_event_playback(void *data)
{
    // Setting each position to the value it already has in the rows rebuilds the columns, which
    // the event does not carry.
    buffer_to_rows((const uint8_t *)data, pending.rows);
    for (int r = 0; r < KBD_ROWS; r++) {
        for (int c = 0; c < KBD_COLUMNS; c++) {
            keyboard_set_keyarr(r, c, (pending.rows[r] >> c) & 1);
        }
    }
    // No delay is added, as the event was recorded when its state was latched.
    keyboard_latch_matrix();
}

void keyboard_restore_event(void *data)
{
    set_restore_key(util_le_buf4_to_int((const uint8_t *)data));
}

void keyboard_event_netplay(void *data)
{
    // Goes into the network matrix and leaves the pending one alone. The columns are zeroed and
    // rebuilt from the rows, so no bit of an earlier event survives.
    buffer_to_rows((const uint8_t *)data, network.rows);
    for (int c = 0; c < KBD_COLUMNS; c++) {
        network.columns[c] = 0;
        for (int r = 0; r < KBD_ROWS; r++) {
            if (network.rows[r] & (1 << c)) {
                network.columns[c] |= 1 << r;
            }
        }
    }
    // A requested clear waits for the next matrix event. It comes before the scheduling because it
    // empties the latch queue, and it leaves the state just received intact.
    if (clear_requested) {
        keyboard_clear_all();
        clear_requested = 0;
    }
    if (keyboard_alarm != nullptr) {
        schedule_latch(network, (CLOCK)netplay_delay);
    }
}

// The value comes from the peer, so it is brought into range before it is used as an alarm
// distance.
void keyboard_set_netplay_delay(int value)
{
    netplay_delay = keyboard_latch_delay_bound(value, "keyboard");
}

void keyboard_request_clear(void)
{
    clear_requested = 1;
}

// ---- Key maps ---------------------------------------------------------------------------

int keyboard_parse_keymap(const char *filename)
{
    // The file is applied as a patch to the current map. -1 means it was not read at all; faulty
    // lines are only logged and the result is still 0.
    if (filename == nullptr) {
        return -1;
    }
    if (include_depth >= KEYMAP_INCLUDE_DEPTH_MAX) {
        log_error(keyboard_log, "Keymap `%s' not read: includes nested too deeply.", filename);
        return -1;
    }

    char *complete_path = nullptr;
    FILE *fp = sysfile_open(filename, &complete_path, "rt");
    if (fp == nullptr) {
        lib_free(complete_path);
        return -1;
    }
    log_message(keyboard_log, "Loading keymap `%s'.", complete_path);
    if (!keymap.present) {
        keymap_new_table(); // the first map read before the module's start
    }

    // Raised only after the file is open, so the early returns above have nothing to undo.
    include_depth++;
    // Error messages point into complete_path, so it is freed only after the last line.
    parse_place_t at = { complete_path, 0 };
    char buffer[KEYMAP_LINE_MAX + 2];
    bool continued = false; // the previous read ended inside a long line
    while (std::fgets(buffer, KEYMAP_LINE_MAX + 1, fp) != nullptr) {
        // A line longer than one read comes in several pieces; only the first piece raises the
        // line number, so messages name the real line of the file.
        if (!continued) {
            at.line++;
        }
        size_t len = std::strlen(buffer);
        continued = len > 0 && buffer[len - 1] != '\n';
        buffer[std::strcspn(buffer, "\r\n")] = '\0';
        // A comment may start anywhere in the line, and a line with nothing before it is skipped.
        char *hash = std::strchr(buffer, '#');
        if (hash != nullptr) {
            *hash = '\0';
        }
        if (buffer[0] == '\0') {
            continue;
        }
        if (buffer[0] == '!') {
            parse_keyword(buffer, at);
        } else {
            parse_key_line(buffer, at);
        }
    }
    include_depth--;
    std::fclose(fp);
    lib_free(complete_path);
    return 0;
}

// Writes the map in the format keyboard_parse_keymap reads.
int keyboard_keymap_dump(const char *filename)
{
    if (filename == nullptr || *filename == '\0') {
        return -1;
    }
    FILE *fp = std::fopen(filename, "w");
    if (fp == nullptr) {
        return -1;
    }

    std::fputs("# KELP keyboard mapping file\n"
               "#\n"
               "# A Keyboard map is read in as patch to the current map.\n"
               "#\n"
               "# File format:\n"
               "# - comment lines start with '#'\n"
               "# - keyword lines start with '!keyword'\n"
               "# - normal line has 'keysym/scancode row column shiftflag'\n"
               "#\n"
               "# Keywords and their lines are:\n"
               "# '!CLEAR'               clear whole table\n"
               "# '!INCLUDE filename'    read file as mapping file\n"
               "# '!LSHIFT row col'      left shift keyboard row/column\n"
               "# '!RSHIFT row col'      right shift keyboard row/column\n"
               "# '!VSHIFT shiftkey'     virtual shift key (RSHIFT or LSHIFT)\n"
               "# '!UNDEF keysym'        remove keysym from table\n"
               "#\n"
               "# Shiftflag can have the values:\n"
               "# 0      key is not shifted for this keysym/scancode\n"
               "# 1      key is shifted for this keysym/scancode\n"
               "# 2      left shift\n"
               "# 4      right shift\n"
               "# 8      key can be shifted or not with this keysym/scancode\n"
               "# 16     deshift key for this keysym/scancode\n"
               "# 32     another definition for this keysym/scancode follows\n"
               "# 256    key is used for an alternative keyboard mapping\n"
               "#\n"
               "# Negative row values:\n"
               "# 'keysym -1 n' joystick #1, direction n\n"
               "# 'keysym -2 n' joystick #2, direction n\n"
               "# 'keysym -3 0' first RESTORE key\n"
               "# 'keysym -3 1' second RESTORE key\n"
               "# 'keysym -4 0' 40/80 column key\n"
               "# 'keysym -4 1' CAPS (ASCII/DIN) key\n"
               "#\n"
               "\n",
               fp);

    // !CLEAR comes first so that reading the file replaces the current map instead of adding to
    // it.
    std::fprintf(fp, "!CLEAR\n!LSHIFT %d %d\n!RSHIFT %d %d\n", keymap.lshift_row,
                 keymap.lshift_column, keymap.rshift_row, keymap.rshift_column);
    // Nothing is written for 0, because !CLEAR already switches the virtual shift off.
    if (keymap.vshift == 1 || keymap.vshift == 2) {
        std::fprintf(fp, "!VSHIFT %s\n", keymap.vshift == 1 ? "RSHIFT" : "LSHIFT");
    }
    std::fputs("\n", fp);

    for (const auto &e : keymap.entries) {
        std::fprintf(fp, "%d %d %d %d\n", e.key, e.row, e.column, e.flags);
    }
    std::fputs("\n", fp);

    // The special keys are not in the table and are written as negative rows, without flags, which
    // the reader accepts for them.
    if (keymap.restore_key[0] >= 0 || keymap.restore_key[1] >= 0) {
        std::fputs("#\n# Restore key mappings\n#\n", fp);
        if (keymap.restore_key[0] >= 0) {
            std::fprintf(fp, "%d -3 0\n", keymap.restore_key[0]);
        }
        if (keymap.restore_key[1] >= 0) {
            std::fprintf(fp, "%d -3 1\n", keymap.restore_key[1]);
        }
        std::fputs("\n", fp);
    }
    if (keymap.key_4080 >= 0) {
        std::fprintf(fp, "#\n# 40/80 column key mapping\n#\n%d -4 0\n\n", keymap.key_4080);
    }
    if (keymap.key_caps >= 0) {
        std::fprintf(fp, "#\n# CAPS (ASCII/DIN) key mapping\n#\n%d -4 1\n\n", keymap.key_caps);
    }

    // The error state must be asked for before the stream is closed. Closing writes out what is
    // still buffered and can fail itself, so both results count.
    const bool failed = std::ferror(fp) != 0;
    if (std::fclose(fp) != 0 || failed) {
        return -1;
    }
    return 0;
}

// Gives the table's memory back; without the present flag the next file read starts a new table,
// and host keys no longer reach the matrix.
void keyboard_keymap_free(void)
{
    keymap.entries.clear();
    keymap.entries.shrink_to_fit();
    keymap.present = false;
}

// The pointer leads into the table itself and holds only until the map changes. The count may be
// left out with a null pointer.
const keymap_entry_t *keyboard_keymap_entries(int *count)
{
    if (count != nullptr) {
        *count = (int)keymap.entries.size();
    }
    return keymap.entries.data();
}

keyboard_keymap_info_t keyboard_keymap_info(void)
{
    keyboard_keymap_info_t info;
    info.lshift_row = keymap.lshift_row;
    info.lshift_column = keymap.lshift_column;
    info.rshift_row = keymap.rshift_row;
    info.rshift_column = keymap.rshift_column;
    info.vshift = keymap.vshift;
    info.restore_key[0] = keymap.restore_key[0];
    info.restore_key[1] = keymap.restore_key[1];
    info.key_4080 = keymap.key_4080;
    info.key_caps = keymap.key_caps;
    return info;
}

int keyboard_keymap_load(int index, void *param)
{
    (void)param;
    if (index < 0 || index >= KBD_NUM_KEYMAPS) {
        return -1;
    }
    // Before keyboard_init the choice is only remembered; keyboard_init loads it.
    if (!keyboard_initialized) {
        keyboard_keymap_index = index;
        return 0;
    }

    const char *name = nullptr;
    // The resource has priority, and the stored file list serves when the resource cannot be read.
    if (resources_get_string(keymap_res_names[index], &name) < 0) {
        name = keyboard_keymap_file_list[index];
    }
    if (name != nullptr && *name != '\0') {
        // A file that cannot be opened leaves the old map in place.
        keymap_t old = keymap;
        keymap_new_table();
        // The index changes only after a successful read, so it keeps naming the map in use when
        // the old one is put back.
        if (keyboard_parse_keymap(name) >= 0) {
            keyboard_keymap_index = index;
            return 0;
        }
        keymap = std::move(old);
    }
    log_error(keyboard_log, "Cannot load keymap `%s'.", name != nullptr ? name : "(null)");
    return -1;
}

int keyboard_set_keymap_file(const char *name, void *param)
{
    // The index travels in the pointer's value; nothing is dereferenced.
    const intptr_t index = (intptr_t)param;
    if (index < 0 || index >= KBD_NUM_KEYMAPS) {
        return -1;
    }
    int current;
    if (resources_get_int("KeymapIndex", &current) < 0) {
        return -1;
    }
    if (util_string_set(&keyboard_keymap_file_list[index], name) < 0) {
        return 0; // the same name
    }
    // Only a new name for the current map sets the index again; the name of another map is just
    // stored.
    if (current == index) {
        resources_set_int("KeymapIndex", current);
    }
    return 0;
}

// ---- Event players ------------------------------------------------------------------------

static void play_matrix(uint32_t, void *data) { keyboard_event_playback(data); }
static void play_restore(uint32_t, void *data) { keyboard_restore_event(data); }
static void netplay_matrix(uint32_t, void *data) { keyboard_event_netplay(data); }
static void event_netplay_delay(uint32_t, void *data)
{
    keyboard_set_netplay_delay(util_le_buf4_to_int(static_cast<const uint8_t *>(data)));
}
static void netplay_clear(uint32_t, void *) { keyboard_request_clear(); }

void keyboard_register_event_players(void)
{
    // 64 bytes are sixteen rows of 4 bytes, so the player can read a whole matrix without checking
    // the length itself.
    static const event_player_t matrix = { .min_size = 64, .playback = play_matrix, .netplay = netplay_matrix };
    // Playback and netplay share one player, since RESTORE acts at once in both.
    static const event_player_t restore = { .min_size = 4, .playback = play_restore, .netplay = play_restore };
    // This and the clear event matter to netplay alone, so they have no playback side.
    static const event_player_t delay = { .min_size = 4, .playback = nullptr, .netplay = event_netplay_delay };
    static const event_player_t clear = { .min_size = 0, .playback = nullptr, .netplay = netplay_clear };
    event_register_player(EVENT_KEYBOARD_MATRIX, &matrix);
    event_register_player(EVENT_KEYBOARD_RESTORE, &restore);
    event_register_player(EVENT_KEYBOARD_DELAY, &delay);
    event_register_player(EVENT_KEYBOARD_CLEAR, &clear);
}

// ---- Lifecycle and snapshot ---------------------------------------------------------------

int keyboard_init(void)
{
    keyboard_register_event_players();
    if (keyboard_log == LOG_ERR) {
        keyboard_log = log_open("Keyboard");
    }
    // From here on changes wait for the alarm instead of being latched at once.
    keyboard_alarm = alarm_new(maincpu_alarm_context, "Keyboard", keyboard_latch_alarm, nullptr);
    latch_queue.clear();
    latch_alarm_set = false;
    latched_once = false;
    keyboard_read_clk = CLOCK_MAX;
    if (maincpu_clk_guard != nullptr && guarded_by != maincpu_clk_guard) {
        clk_guard_add_callback(maincpu_clk_guard, keyboard_clk_overflow, nullptr);
        guarded_by = maincpu_clk_guard;
    }
    // Must be set before the load below, which would otherwise only store the index and read no
    // file.
    keyboard_initialized = 1;
    return keyboard_keymap_load(keyboard_keymap_index, nullptr);
}

void keyboard_shutdown(void)
{
    keyboard_keymap_free();
    keyboard_initialized = 0;
    // Sends later changes down the direct path in keyboard_latch_handler, so the alarm is not used
    // after shutdown.
    keyboard_alarm = nullptr;
    latch_queue.clear();
    latch_alarm_set = false;
}

// A snapshot starts the wait for a scan afresh: both ends of a netplay connection, one
// writing it and one reading it, then decide the same about the changes that follow.
static void forget_scans(void)
{
    latched_once = false;
    keyboard_read_clk = CLOCK_MAX;
}

// Saves the latched matrix, the one the machine sees; pending and queued states are not part of
// the snapshot. The module is closed on the failure path as well.
int keyboard_snapshot_write_module(snapshot_t *s)
{
    forget_scans();
    snapshot_module_t *m = snapshot_module_create(s, "KEYBOARD", 1, 0);
    if (m == nullptr) {
        return -1;
    }
    uint32_t rows[KBD_ROWS];
    uint32_t columns[KBD_COLUMNS];
    for (int r = 0; r < KBD_ROWS; r++) {
        rows[r] = (uint32_t)keyboard_latched_matrix.rows[r];
    }
    for (int c = 0; c < KBD_COLUMNS; c++) {
        columns[c] = (uint32_t)keyboard_latched_matrix.columns[c];
    }
    if (snapshot_module_write_dword_array(m, rows, KBD_ROWS) < 0
        || snapshot_module_write_dword_array(m, columns, KBD_COLUMNS) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    return snapshot_module_close(m) < 0 ? -1 : 0;
}

int keyboard_snapshot_read_module(snapshot_t *s)
{
    // The states waiting for their latch belong to the machine the snapshot replaces.
    forget_scans();
    latch_queue.clear();
    uint8_t major, minor;
    snapshot_module_t *m = snapshot_module_open(s, "KEYBOARD", &major, &minor);
    // A snapshot without this module is no error: the latched matrix stays as it is.
    if (m == nullptr) {
        return 0;
    }
    uint32_t rows[KBD_ROWS];
    uint32_t columns[KBD_COLUMNS];
    // Both arrays are read completely before the matrix is touched, so a module that ends early
    // leaves the old state whole.
    if (snapshot_module_read_dword_array(m, rows, KBD_ROWS) < 0
        || snapshot_module_read_dword_array(m, columns, KBD_COLUMNS) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    for (int r = 0; r < KBD_ROWS; r++) {
        keyboard_latched_matrix.rows[r] = (int)rows[r];
    }
    for (int c = 0; c < KBD_COLUMNS; c++) {
        keyboard_latched_matrix.columns[c] = (int)columns[c];
    }
    snapshot_module_close(m);
    return 0;
}

// ---- Random latch delays ------------------------------------------------------------------

int keyboard_latch_delay_bound(int value, const char *what)
{
    // Values in range pass unchanged and without a message; -5 becomes 0, and anything too large
    // becomes the maximum.
    const int bounded = std::clamp(value, 0, (int)KEYBOARD_LATCH_DELAY_MAX);
    if (bounded != value) {
        log_warning(LOG_DEFAULT, "Netplay: the peer's %s latch delay %d is out of range; %d is used.", what, value,
                    bounded);
    }
    return bounded;
}

// A linear congruential generator in unsigned arithmetic, so overflow wraps. It returns 15 bits
// from the upper half of the state: from state 1 the next state is 1103527590, and the result is
// 16838.
unsigned int keyboard_random(void)
{
    random_state = random_state * 1103515245u + 12345u;
    return (random_state / 65536u) % 32768u;
}

// The same seed gives the same sequence of delays again.
void keyboard_random_seed(unsigned int seed)
{
    random_state = seed;
}
