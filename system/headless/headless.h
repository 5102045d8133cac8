// The headless host: no display. Boxes print to standard error and take their answers from
// a queue that tests fill; windows and their surfaces live in memory; the pump delivers the
// events a test has queued; joysticks are scripted devices; with a refresh rate set, the
// vertical-blank wait returns at the next blank of a display of that rate on the tick clock
// (without one there is no blank); the audio output is a sink that records what is written
// and plays when a test says so (headless_audio.cpp). Tests use the functions below to
// script and inspect it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "system/host.h"

const host_backend_hooks_t *headless_backend(void);
const host_audio_hooks_t *headless_audio(void);

// One box that was shown.
struct headless_box_record_t {
    host_box_kind_t kind;
    std::string title;
    std::string text;
    int answer;
};

void headless_box_preset_answer(int answer);   // queued; used by the next box
void headless_box_reset(void);                 // clears the queue and the record
const std::vector<headless_box_record_t> &headless_boxes(void);
void headless_box_set_quiet(int quiet);        // 1: nothing on standard error
int headless_box_default_answer(host_box_kind_t kind);

// Windows: every window made and not destroyed, in creation order, with its surface.
struct headless_window_t {
    std::string title;
    int x, y;
    int width, height;        // client size
    int shown;
    int minimized;            // set by tests: a minimised window is never drawn
    int grabbed;              // mouse captured
    int locked;
    int presents;             // surface presents so far
    int depth;
    std::vector<uint8_t> pixels; // width x height at depth bits per pixel
    const host_menu_t *menu;  // the menu bar, NULL for none
    const host_statusbar_t *statusbar;
    int statusbar_changes;    // times the status bar was to be drawn again
    int fullscreen;           // 1 while it covers a display
    int fullscreen_display;
    host_display_mode_t fullscreen_mode;
    int windowed_width, windowed_height; // the client size before fullscreen
    // Frames (host_frame_create): the tool bar, the smallest client size, the placement.
    int frame;
    const host_toolbar_t *toolbar;
    int min_width, min_height;
    host_placement_t placement;
    int activations;          // times it was brought to the front
};
const std::vector<headless_window_t *> &headless_windows(void);
headless_window_t *headless_window_of(host_window_t *window); // NULL when not a live window
host_window_t *headless_host_window(headless_window_t *window);
void headless_set_fail_window_create(int fail); // the next creations fail while set
void headless_set_refresh_rate(float rate);      // what windows report and the blank's rate (0 at first)
void headless_reset(void);                       // destroys the windows, empties the queues

// Text windows: every one made and not destroyed, in creation order. A frame's client area
// is its placement's size less 40 pixels of bars; the metrics are fixed: cells of 8 x 16,
// caption 20, border 4, scroll bar 16.
struct headless_text_window_t {
    host_window_t *frame;
    std::string title;
    int style;
    int x, y, width, height;  // the outer rectangle placed last
    int fixed;
    const host_text_view_t *view; // NULL until one is set
    int views;                // times a view was set
    const host_menu_t *popup; // the popup menu shown last, NULL for none
    int popup_x, popup_y;
    int active;               // activated last among the frame's text windows
};
const std::vector<headless_text_window_t *> &headless_text_windows(void);
headless_text_window_t *headless_text_window_of(host_window_t *window);
host_window_t *headless_host_text_window(headless_text_window_t *window);
// A row of the view as text, its cells' characters ("" beyond the rows).
std::string headless_text_row(const headless_text_window_t *window, int row);
// One cell of the view (a blank, black on white, outside it).
host_text_cell_t headless_text_cell(const headless_text_window_t *window, int column, int row);
// The clipboard: the text put there last; while refused is set it refuses every text.
const std::string &headless_clipboard(void);
void headless_clipboard_refuse(int refuse);

// Events: queued here, delivered by the next pump in order. The text is copied.
void headless_post_event(const host_event_t &event);
void headless_post_key(int keynum, int pressed, int alt = 0);
int headless_pending_events(void);

// Scripted joysticks. A failing device cannot be read; a closed one must not be read.
int headless_joy_add(const char *name, int num_axes, int num_buttons); // its index
void headless_joy_set_axis(int index, int axis, int value, int min, int max);
void headless_joy_set_button(int index, int button, int pressed);
void headless_joy_set_fail(int index, int fail);
int headless_joy_is_open(int index);
int headless_joy_reads(int index);             // reads of the device so far
void headless_joy_clear(void);

// Displays for fullscreen: each with its modes. At first there is one display, "Headless
// display", with the single mode 640x480 at 32 bits and 60 Hz. A refused display turns
// every fullscreen request down.
void headless_display_set(const std::vector<std::string> &names,
                          const std::vector<std::vector<host_display_mode_t>> &modes);
void headless_display_refuse(int refuse);
int headless_cursor_shown(void);               // 1 unless the last cursor_show hid it

// Dialogs (system/dialog.h): a script queued here runs at the pump after a dialog
// opens, with that dialog; it reads and sets controls by id and presses OK or Cancel. A
// dialog with no script left is cancelled at that pump, and one still open after its script
// waits for the next pump's, so no modal loop waits for ever.
void headless_dialog_script(std::function<void(dialog_t *dialog)> script);
void headless_dialog_reset(void);              // drops the scripts and the record
const std::vector<int> &headless_dialogs_opened(void); // ids of the dialogs opened so far

// The audio sink. Like a host without a sound system it does not open until a test makes it
// available; then it opens in the format asked for, less what the test refuses (no stereo:
// one channel; no 16-bit output: 8-bit), keeps every frame written since the open, and plays
// (frees room) only as the test asks. Reset: unavailable and closed.
struct headless_audio_record_t {
    int open;
    int paused;
    int opens;                       // opens so far
    host_audio_spec_t spec;          // as opened
    std::vector<int16_t> written;    // every sample taken since the open, channels interleaved
    int pending;                     // frames taken and not yet played
};
void headless_audio_set_available(int available, int stereo = 1, int sixteen_bit = 1);
void headless_audio_play(int frames);           // plays up to that many pending frames (not while paused)
const headless_audio_record_t &headless_audio_record(void);
void headless_audio_reset(void);
