// The headless host: no display. Boxes print to standard error and take their answers from
// a queue that tests fill; windows and their surfaces live in memory; the pump delivers the
// events a test has queued; joysticks are scripted devices; with a refresh rate set, the
// vertical-blank wait returns at the next blank of a display of that rate on the tick clock
// (without one there is no blank). Tests use the functions below to script and inspect it.
#pragma once

#include <string>
#include <vector>

#include "platform/host.h"

const host_backend_t *headless_backend(void);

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
};
const std::vector<headless_window_t *> &headless_windows(void);
headless_window_t *headless_window_of(host_window_t *window); // NULL when not a live window
host_window_t *headless_host_window(headless_window_t *window);
void headless_set_fail_window_create(int fail); // the next creations fail while set
void headless_set_refresh_rate(float rate);      // what windows report and the blank's rate (0 at first)
void headless_reset(void);                       // destroys the windows, empties the queues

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
