// The SDL2 host: one window per canvas with its picture as a texture scaled into the window,
// the window's keys as PC key numbers, SDL joysticks for the joystick ports, relative mouse
// mode for the mouse, dropped files and SDL message boxes. SDL's audio is a host audio output
// of its own (sdl_audio.h), usable without a window.
#pragma once

#include "system/host.h"

struct dialog_t;

// Opens SDL's video; the backend record, or NULL when there is no display to open.
const host_backend_hooks_t *sdl_host_open(void);
// A frame is drawn again at the next pump (its text windows changed).
void sdl_frame_dirty(host_window_t *frame);
// The window a dialog is shown in: the window it belongs to (a text window's frame), else
// the first window.
host_window_t *sdl_dialog_window(const dialog_t *dialog);
// The number of open dialogs shown in the window.
int sdl_dialogs_in(host_window_t *window);
