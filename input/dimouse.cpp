// The host mouse for the emulated PS/2 mouse.
#include "input/dimouse.h"

#include "machine/ps2mouse.h"
#include "system/host.h"
#include "system/ui_contract.h"

namespace {

// Host events add to the pending values; dimouse_poll moves them into the accumulated position,
// from which dimouse_get_x and dimouse_get_y form the emulated mouse's readings. grabbed_window
// remembers which window holds the grab, so that release ends it on the right one.
int32_t accumulated_x;
int32_t accumulated_y;
int pending_dx;
int pending_dy;
int button_left;
int button_right;
int acquired;
host_window_t *grabbed_window;

void release(void)
{
    if (grabbed_window != nullptr) {
        host_mouse_grab(grabbed_window, 0);
        grabbed_window = nullptr;
    }
    acquired = 0;
}

} // namespace

void dimouse_add_motion(int dx, int dy)
{
    pending_dx += dx;
    pending_dy += dy;
}

void dimouse_set_button(int button, int pressed)
{
    if (button == 1) {
        button_left = pressed ? 1 : 0;
    } else if (button == 2) {
        button_right = pressed ? 1 : 0;
    }
}

void dimouse_poll(void)
{
    int dx = pending_dx;
    int dy = pending_dy;
    // Cleared before the capture test, so movement made without capture is dropped and cannot
    // cause a jump later.
    pending_dx = 0;
    pending_dy = 0;
    if (!acquired) {
        return; // the movement of an uncaptured mouse belongs to the desktop
    }
    accumulated_x += dx;
    accumulated_y += dy;
    mouse_button_left(button_left);
    mouse_button_right(button_right);
}

void dimouse_update_acquire(void)
{
    host_window_t *window = ui_active_window();
    if (mouse_enabled && ui_mouse_active() && window != nullptr) {
        if (grabbed_window != window) {
            // When another window becomes active, the old grab ends before the new one starts.
            release();
            host_mouse_grab(window, 1);
            grabbed_window = window;
        }
        acquired = 1;
    } else if (acquired || grabbed_window != nullptr) {
        release();
    }
}

void dimouse_mouse_changed(void)
{
    dimouse_update_acquire();
}

uint8_t dimouse_get_x(void)
{
    if (!mouse_enabled) {
        return 0xff;
    }
    // Bit 0 stays clear and the value wraps: a position of 10 gives 4, and 256 gives 0 again.
    return static_cast<uint8_t>((accumulated_x >> 1) & 0x7e);
}

uint8_t dimouse_get_y(void)
{
    if (!mouse_enabled) {
        return 0xff;
    }
    // The inversion turns the direction round, so a positive dy lowers the value: 0 gives 126, 10
    // gives 122.
    return static_cast<uint8_t>((~accumulated_y >> 1) & 0x7e);
}

int dimouse_acquired(void)
{
    return acquired;
}

void dimouse_reset(void)
{
    release();
    accumulated_x = accumulated_y = 0;
    pending_dx = pending_dy = 0;
    button_left = button_right = 0;
}
