// The host: windows, the event pump, surfaces, boxes and input behind one record of
// functions, and audio output behind a record of its own, so that a program without windows
// can still play through the host's sound system. The headless backend and the headless
// audio sink are the defaults; a window backend and a sound system install their own records.
// Machine and user-interface code include this header and never a backend's.
#pragma once

#include <cstdint>

struct video_canvas_t;

// Boxes.
enum host_box_kind_t {
    HOST_BOX_ERROR,
    HOST_BOX_MESSAGE,
    HOST_BOX_YESNO,
    HOST_BOX_YESNOCANCEL,
};

enum host_box_answer_t {
    HOST_ANSWER_OK = 1,
    HOST_ANSWER_CANCEL = 2,
    HOST_ANSWER_YES = 6,
    HOST_ANSWER_NO = 7,
};

// Windows.
struct host_window_t;

struct host_window_spec_t {
    const char *title;
    int x, y;                 // placement; -1 lets the host choose
    int width, height;        // client size
};

// A surface locked for drawing: the pixels of one canvas at the depth it asks for.
struct host_surface_t {
    uint8_t *pixels;
    int pitch;                // bytes per row
    int width, height;
    int depth;                // bits per pixel
};

// Events delivered by the pump.
enum host_event_kind_t {
    HOST_EVENT_KEY_DOWN,
    HOST_EVENT_KEY_UP,
    HOST_EVENT_MOUSE_MOVE,
    HOST_EVENT_MOUSE_BUTTON,
    HOST_EVENT_JOY_AXIS,
    HOST_EVENT_JOY_BUTTON,
    HOST_EVENT_DROP,
    HOST_EVENT_CLOSE,
    HOST_EVENT_RESIZE,
    HOST_EVENT_COMMAND,
    HOST_EVENT_ACTIVATE,      // value 1 activated, 0 deactivated
    HOST_EVENT_MOVE,          // dx, dy: the window's new position
    HOST_EVENT_PAINT,         // the window's content was lost (restored, exposed): paint it whole
    HOST_EVENT_DISPLAY_LOST,  // the display went away; the host ends the program after it
    HOST_EVENT_MENU_OPEN,     // a menu of the window's menu bar opens: set its marks now
    HOST_EVENT_VOLUME,        // the status bar's volume slider: value = position 0 (top) to 100
    HOST_EVENT_CHAR,          // a text window: a character typed (code 1-255)
    HOST_EVENT_SCROLL,        // a text window's scroll bar or wheel (code, value: see text windows)
    HOST_EVENT_MAXIMIZE,      // a text window's caption was double-clicked
};

struct host_event_t {
    host_event_kind_t kind;
    host_window_t *window;
    int code;                 // PC key number, mouse button (1 left, 2 right), command id
    int value;                // pressed flag, new width, activation flag
    int alt;                  // key events: an Alt key is held
    int ctrl;                 // key events: a Ctrl key is held
    int shift;                // key events: a Shift key is held
    int dx, dy;               // relative mouse movement, new height
    const char *text;         // dropped file name
};

typedef void (*host_event_handler_t)(const host_event_t *event);

// A menu as data: the user interface owns it and may change texts and marks in place (it
// sets the check and enable marks on HOST_EVENT_MENU_OPEN); the host draws it as it is now.
// Choosing an item delivers HOST_EVENT_COMMAND with the item's id.
struct host_menu_t;
struct host_menu_item_t {
    const char *text;         // the label, '&' before the mnemonic, "\t" before the key hint; NULL: a separator
    int id;                   // command id; 0 for a submenu
    const host_menu_t *submenu;
    int checked;
    int enabled;
};
struct host_menu_t {
    const host_menu_item_t *items;
    int count;
};

// What the status bar shows, as data the user interface fills and the host draws at the
// bottom of the window's client area: the parts from left to right (each ends at its right
// edge, the last at the window's right), each with its drawing in coordinates relative to
// the part's top-left corner, and the volume slider in its part.
enum host_draw_kind_t {
    HOST_DRAW_FILL,           // rectangle (x0, y0)-(x1, y1), right and bottom exclusive
    HOST_DRAW_TEXT,           // text in the rectangle; wrap: broken at words and line ends
    HOST_DRAW_TRIANGLE,       // filled triangle (x0, y0), (x1, y1), (x2, y2)
    HOST_DRAW_LINES,          // open polyline (x0, y0)-(x1, y1)-(x2, y2)
    HOST_DRAW_ELLIPSE,        // filled ellipse in the rectangle
};
struct host_draw_t {
    host_draw_kind_t kind;
    int x0, y0, x1, y1, x2, y2;
    uint32_t rgb;             // 0xRRGGBB
    const char *text;
    int wrap;
};
struct host_statusbar_part_t {
    int right;                // right edge from the status bar's left; -1: the bar's right
    const host_draw_t *draws;
    int draw_count;
};
struct host_statusbar_t {
    int height;               // pixels; the status bar is the bottom of the client area
    const host_statusbar_part_t *parts;
    int part_count;
    int volume_part;          // index of the volume slider's part, -1 for none
    int volume_position;      // 0 (top, full volume) to 100
    uint32_t background, text_colour;
};

// Display devices and their modes, for fullscreen.
struct host_display_mode_t {
    int width, height;
    int depth;                // bits per pixel, 0 when not known
    int refresh;              // Hz, 0 when not known
};

struct dialog_t;

// ---- Frames and text windows ----------------------------------------------------------------
// The monitor's windows: a frame is a top-level window with a menu bar and a tool bar and no
// picture; its client area (below the tool bar) holds text windows, each a caption (with a
// close box when asked for) over a grid of character cells that the user interface composes,
// with a vertical scroll bar when asked for. All their geometry is the user interface's: it
// places each text window by its outer rectangle in the frame's client area, and the host
// draws it there. What the user does to a text window comes as events with its window:
//   HOST_EVENT_CLOSE         the close box
//   HOST_EVENT_MOVE          dragged: dx, dy the new place
//   HOST_EVENT_RESIZE        sized: value the new outer width, dy the new outer height
//   HOST_EVENT_MAXIMIZE      the caption double-clicked
//   HOST_EVENT_ACTIVATE      value 1: it became the active window; 0: it stopped being
//   HOST_EVENT_KEY_DOWN      a key while it is active (code the PC key number, the modifiers)
//   HOST_EVENT_CHAR          a character typed while it is active: code 32-255 (Latin-1), or
//                            8 Backspace, 9 Tab, 13 Enter, 27 Esc, 1-26 Ctrl with a letter
//   HOST_EVENT_MOUSE_BUTTON  pressed in the cell grid, or released after that wherever the
//                            pointer is: code 1 left / 2 right, value 1 pressed, dx, dy the
//                            pointer in pixels from the grid's top-left corner
//   HOST_EVENT_MOUSE_MOVE    the pointer moved while a button pressed in the grid is held:
//                            dx, dy as above
//   HOST_EVENT_SCROLL        code 1 a line up, 2 a line down, 3 a page up, 4 a page down,
//                            5 the thumb dragged to value
//   HOST_EVENT_COMMAND       an item of its popup menu chosen (code the item's id)
// The frame itself has the events of any window: CLOSE, RESIZE (its client area's new size),
// MOVE, ACTIVATE, MENU_OPEN and COMMAND (menu bar and tool bar alike).

// A small picture: width x height pixels, row after row, each 0xAARRGGBB (alpha 0: the
// background shows).
struct host_icon_t {
    int width, height;
    const uint32_t *pixels;
};

// One button of a tool bar; id 0 is a separator.
struct host_toolbar_item_t {
    int id;                   // the command it delivers
    const char *text;         // a short label, shown when the button has no picture
    const char *tip;          // what it does, shown when the pointer rests on it
    int enabled;
    int checked;              // shown pressed
    const host_icon_t *icon;  // its picture, or NULL
};
struct host_toolbar_t {
    const host_toolbar_item_t *items;
    int count;
};

// A frame's place on the screen: shown normally, minimised or maximised, and where it is
// when shown normally (its position and its size with its bars).
enum { HOST_SHOW_NORMAL = 1, HOST_SHOW_MINIMIZED = 2, HOST_SHOW_MAXIMIZED = 3 };
struct host_placement_t {
    int show;
    int x, y, width, height;
};

// Text window styles.
enum {
    HOST_TEXT_CLOSE_BOX = 1,
    HOST_TEXT_SIZABLE = 2,    // the user may change its size (and place)
    HOST_TEXT_SCROLLBAR = 4,  // a vertical scroll bar right of the cells
    HOST_TEXT_FLOATING = 8,   // stays above the frame's text windows that do not float
};

// One character cell: the character (Latin-1) and its colours (0xRRGGBB).
struct host_text_cell_t {
    uint8_t ch;
    uint32_t fg, bg;
};

// What a text window shows: columns x rows cells from its client area's top-left corner
// (cells beyond the client area are cut off), the blinking cursor, the scroll bar's thumb.
struct host_text_view_t {
    int columns, rows;
    const host_text_cell_t *cells;   // rows x columns, row after row
    int cursor_column, cursor_row;   // the cell the cursor blinks in
    int cursor_divisor;              // the cursor is 1/divisor of the cell high; 0: no cursor
    int scroll_position, scroll_range; // the thumb at position of 0 to range
};

// The sizes a text window is built of, in pixels: one cell, the caption above the client
// area, the border around caption and client, the scroll bar beside the client.
struct host_text_metrics_t {
    int cell_width, cell_height;
    int caption_height;
    int border;
    int scrollbar_width;
};

// One host joystick as read once per frame: axis positions with their ranges, and buttons.
#define HOST_JOY_MAX_AXES 8
#define HOST_JOY_MAX_BUTTONS 32
struct host_joy_state_t {
    int num_axes;
    int axis[HOST_JOY_MAX_AXES];
    int axis_min[HOST_JOY_MAX_AXES];
    int axis_max[HOST_JOY_MAX_AXES];
    int num_buttons;
    uint8_t button[HOST_JOY_MAX_BUTTONS];   // 1 while pressed
};

// Audio output: 16-bit frames, channels interleaved, into a buffer of fragment_frames x
// fragments frames that the host plays from.
enum host_audio_mode_t {
    HOST_AUDIO_QUEUE,         // the host queues what is written; the queue drains as it plays
    HOST_AUDIO_RING,          // the host's audio thread pulls from a ring that the writes fill;
                              // when the ring runs dry it holds the last frame it played
};

struct host_audio_spec_t {
    host_audio_mode_t mode;
    int rate;                 // frames per second
    int channels;             // asked for; on return what opened (1 when stereo was refused)
    int bits;                 // on return: 16 (signed), or 8 (unsigned) when 16-bit was refused
    int fragment_frames;      // frames per fragment
    int fragments;
    const char *driver;       // on return: the host's own sound system, "" when unknown
    const char *error;        // after a failed open: the reason
};

struct host_audio_hooks_t {
    const char *name;         // the sound system as the log names it
    int (*open)(host_audio_spec_t *spec);          // 0 or -1; an open audio output closes first
    // Takes the first frames of count, as many as the buffer has room for: the frames taken,
    // or -1 when the output failed. Never waits.
    int (*write)(const int16_t *frames, int count);
    int (*space)(void);       // free frames in the buffer, 0 to its size; 0 when closed
    void (*pause)(int pause); // paused, nothing is played and the buffer keeps what it holds
    void (*close)(void);
};

// One backend. Slots a backend leaves empty fall back to doing nothing.
struct host_backend_hooks_t {
    const char *name;

    int (*box)(host_box_kind_t kind, const char *title, const char *text);

    int (*pump)(void);        // runs pending events once; the number handled
    int (*vblank_wait)(video_canvas_t *canvas); // 0 at the next blank, -1 without vertical blank

    host_window_t *(*window_create)(const host_window_spec_t *spec);
    void (*window_destroy)(host_window_t *window);
    void (*window_set_title)(host_window_t *window, const char *title);
    void (*window_resize)(host_window_t *window, int width, int height);
    void (*window_show)(host_window_t *window, int show);
    // The rate of the blank that vblank_wait waits for on the window's display; 0 when the
    // host has no such wait (the frame timing then paces by its own timer).
    float (*window_refresh_rate)(host_window_t *window);
    void (*window_set_topmost)(host_window_t *window, int topmost);

    int (*surface_lock)(host_window_t *window, host_surface_t *surface);
    void (*surface_unlock)(host_window_t *window);
    void (*surface_present)(host_window_t *window);

    // Joysticks, numbered from 0 in the host's order; open and read take that number.
    int (*joy_count)(void);
    const char *(*joy_name)(int index);
    const char *(*joy_axis_name)(int index, int axis);
    const char *(*joy_button_name)(int index, int button);
    int (*joy_open)(int index);                     // 0 or -1
    void (*joy_close)(int index);
    int (*joy_read)(int index, host_joy_state_t *state); // 0, or -1 when it cannot be read

    // The mouse: captured (relative movement, hidden pointer) while grab is 1.
    void (*mouse_grab)(host_window_t *window, int grab);

    // The client area's size now (a resized or maximised window is larger than the size
    // it was made with): 0, or -1 for no such window. The surface has this size.
    int (*window_client_size)(host_window_t *window, int *width, int *height);
    int (*window_minimized)(host_window_t *window); // 1 while minimised: nothing is drawn

    // The window's menu bar (NULL: none) and status bar (NULL: none). Both stay the
    // caller's. The menu bar lies above the client area; the status bar inside it.
    void (*window_set_menu)(host_window_t *window, const host_menu_t *menu);
    void (*window_set_statusbar)(host_window_t *window, const host_statusbar_t *bar);
    void (*window_statusbar_changed)(host_window_t *window); // draw the status bar again

    // Fullscreen: the window covers display `display` in the mode (0), or goes back to
    // the window it was (mode NULL); -1 when the display refuses, nothing changed then.
    int (*display_count)(void);
    const char *(*display_name)(int display);
    int (*display_mode_count)(int display);
    int (*display_mode)(int display, int index, host_display_mode_t *mode);
    int (*window_fullscreen)(host_window_t *window, int display, const host_display_mode_t *mode);
    void (*cursor_show)(int show);

    // A dialog opens or closes (system/dialog.h); the host draws the open ones and
    // reports what the user does through the dialog layer.
    void (*dialog_opened)(dialog_t *dialog);
    void (*dialog_closed)(dialog_t *dialog);

    // Frames and text windows (above). A frame is destroyed, titled, resized (its client
    // area) and shown as any window; so is a text window (destroy and title). A frame's
    // spec gives its place and its size with its bars.
    host_window_t *(*frame_create)(const host_window_spec_t *spec);
    void (*window_set_toolbar)(host_window_t *frame, const host_toolbar_t *bar); // stays the caller's
    void (*window_set_min_size)(host_window_t *window, int width, int height); // of the client area
    int (*window_get_placement)(host_window_t *frame, host_placement_t *placement); // 0 or -1
    void (*window_set_placement)(host_window_t *frame, const host_placement_t *placement);
    void (*window_activate)(host_window_t *window); // a frame to the front; a text window active
    host_window_t *(*text_window_create)(host_window_t *frame, const char *title, int style);
    void (*text_window_place)(host_window_t *window, int x, int y, int width, int height, int fixed);
    void (*text_window_set_view)(host_window_t *window, const host_text_view_t *view); // stays the caller's
    void (*text_window_popup)(host_window_t *window, const host_menu_t *menu, int x, int y);
    void (*text_metrics)(host_text_metrics_t *metrics);

    int (*clipboard_set)(const char *text); // 0, or -1 when the clipboard refuses it
};

// Backend selection.
void host_set_backend_hooks(const host_backend_hooks_t *hooks); // NULL selects the headless backend
const host_backend_hooks_t *host_backend(void);
// What the host hands to the user interface: every event a backend's pump delivers.
struct host_ui_hooks_t {
    host_event_handler_t handle_event;
};
void host_set_ui_hooks(const host_ui_hooks_t *hooks);  // kept, not copied; NULL: events are dropped
void host_deliver_event(const host_event_t *event);    // called by a backend's pump

// Calls through the current backend.
int host_box(host_box_kind_t kind, const char *title, const char *text);
int host_pump(void);
int host_vblank_wait(video_canvas_t *canvas);

host_window_t *host_window_create(const host_window_spec_t *spec);
void host_window_destroy(host_window_t *window);
void host_window_set_title(host_window_t *window, const char *title);
void host_window_resize(host_window_t *window, int width, int height);
void host_window_show(host_window_t *window, int show);
float host_window_refresh_rate(host_window_t *window);
int host_window_client_size(host_window_t *window, int *width, int *height);
int host_window_minimized(host_window_t *window);
void host_window_set_topmost(host_window_t *window, int topmost);

int host_surface_lock(host_window_t *window, host_surface_t *surface);
void host_surface_unlock(host_window_t *window);
void host_surface_present(host_window_t *window);

// Audio output selection, and calls through the current one.
void host_set_audio_hooks(const host_audio_hooks_t *hooks);     // before anything opens it; NULL: the headless sink
const host_audio_hooks_t *host_audio(void);
int host_audio_open(host_audio_spec_t *spec);
int host_audio_write(const int16_t *frames, int count);
int host_audio_space(void);
void host_audio_pause(int pause);
void host_audio_close(void);

int host_joy_count(void);
const char *host_joy_name(int index);              // "" when unknown
const char *host_joy_axis_name(int index, int axis);
const char *host_joy_button_name(int index, int button);
int host_joy_open(int index);
void host_joy_close(int index);
int host_joy_read(int index, host_joy_state_t *state);

void host_mouse_grab(host_window_t *window, int grab);

void host_window_set_menu(host_window_t *window, const host_menu_t *menu);
void host_window_set_statusbar(host_window_t *window, const host_statusbar_t *bar);
void host_window_statusbar_changed(host_window_t *window);

int host_display_count(void);
const char *host_display_name(int display);        // "" when unknown
int host_display_mode_count(int display);
int host_display_mode(int display, int index, host_display_mode_t *mode); // 0 or -1
int host_window_fullscreen(host_window_t *window, int display, const host_display_mode_t *mode);
void host_cursor_show(int show);

void host_dialog_opened(dialog_t *dialog);
void host_dialog_closed(dialog_t *dialog);

// Frames and text windows. A host without them makes none (NULL); metrics then default to
// cells of 8 x 16 pixels.
host_window_t *host_frame_create(const host_window_spec_t *spec);
void host_window_set_toolbar(host_window_t *frame, const host_toolbar_t *bar);
void host_window_set_min_size(host_window_t *window, int width, int height);
int host_window_get_placement(host_window_t *frame, host_placement_t *placement);
void host_window_set_placement(host_window_t *frame, const host_placement_t *placement);
void host_window_activate(host_window_t *window);
host_window_t *host_text_window_create(host_window_t *frame, const char *title, int style);
// The outer rectangle in the frame's client area; fixed: the user can neither move nor size
// it (a maximised or minimised window).
void host_text_window_place(host_window_t *window, int x, int y, int width, int height, int fixed);
// Shows the view (which stays the caller's until the next call or the window's end); call it
// again after every change of the cells.
void host_text_window_set_view(host_window_t *window, const host_text_view_t *view);
// A popup menu at a pixel of the cell grid; a choice comes as HOST_EVENT_COMMAND of the window.
// The menu stays the caller's until the choice is delivered or the window is gone.
void host_text_window_popup(host_window_t *window, const host_menu_t *menu, int x, int y);
void host_text_metrics(host_text_metrics_t *metrics);

// The clipboard: 0, or -1 when the text could not be put there.
int host_clipboard_set(const char *text);

// A short sleep of the program thread (the pause loop's 10 ms).
void host_sleep_ms(int ms);

// Program exit goes through here so that tests can see the status. A test's hook may
// return; callers then return at once.
typedef void (*host_exit_hook_t)(int status);
void host_exit(int status);
host_exit_hook_t host_set_exit_hook(host_exit_hook_t hook); // NULL restores exit(); returns the previous hook
