// The UI contract's calls: each formats its text where it has one and hands it to the
// record the user interface registered; without one, box texts go to the default log.
#include "system/ui_contract.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "system/host.h"
#include "system/platform_log.h"

namespace {

// Every slot is null here. With this record as the fallback, contract itself is never null and the
// calls below need to test just their own slot.
const ui_contract_ui_hooks_t no_contract = {};
const ui_contract_ui_hooks_t *contract = &no_contract;

// Formats in two passes, first to measure and then to write, so texts of any length fit. For
// "Drive %d" with 8 the first pass gives 7, the buffer gets 8 bytes for the terminator, and the
// result is cut back to 7.
std::string format_text(const char *format, va_list ap)
{
    va_list ap2;
    // The measuring pass uses up its argument list, so it works on a copy and leaves ap for the
    // second pass.
    va_copy(ap2, ap);
    int n = std::vsnprintf(nullptr, 0, format, ap2);
    va_end(ap2);
    // A negative count is a formatting error; it ends up as an empty text, just like a format that
    // produces nothing.
    if (n <= 0) {
        return std::string();
    }
    std::string text(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, ap);
    text.resize(static_cast<size_t>(n));
    return text;
}

} // namespace

void ui_contract_set_ui_hooks(const ui_contract_ui_hooks_t *record)
{
    // Only the pointer is kept, so the record has to outlive its registration, and a slot changed
    // later takes effect at the next call.
    contract = record != nullptr ? record : &no_contract;
}

void ui_error(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    std::string text = format_text(format, ap);
    va_end(ap);
    // The formatted text lives in a local string that ends with this call, so a slot that needs it
    // afterwards has to copy it.
    if (contract->error != nullptr) {
        contract->error(text.c_str());
    } else {
        platform_log_error(text.c_str());
    }
}

// The text is passed on as it stands: percent signs in it are not expanded, so file names and
// other outside strings can go through here.
void ui_error_string(const char *text)
{
    // Both the slot and the log therefore receive a real string, never null.
    if (text == nullptr) {
        text = "";
    }
    if (contract->error_string != nullptr) {
        contract->error_string(text);
    } else {
        platform_log_error(text);
    }
}

// Works like ui_error, but with an empty slot the text goes to the log as a message and not as an
// error.
void ui_message(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    std::string text = format_text(format, ap);
    va_end(ap);
    if (contract->message != nullptr) {
        contract->message(text.c_str());
    } else {
        platform_log_message(text.c_str());
    }
}

// The caller gets the slot's answer unchanged. With no slot nobody can be asked, so the text is
// logged as an error and the answer is UI_JAM_NONE.
int ui_jam_dialog(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    std::string text = format_text(format, ap);
    va_end(ap);
    if (contract->jam_dialog != nullptr) {
        return contract->jam_dialog(text.c_str());
    }
    platform_log_error(text.c_str());
    return UI_JAM_NONE;
}

int ui_ask_extend_image(void)
{
    // An empty slot answers No, so an image is not extended without someone having agreed to it.
    return contract->ask_extend_image != nullptr ? contract->ask_extend_image() : 0;
}

void ui_display_speed(float percent, float framerate, int warp_flag)
{
    // This and the status calls below return nothing, so a caller cannot tell whether the value
    // was shown.
    if (contract->display_speed != nullptr) {
        contract->display_speed(percent, framerate, warp_flag);
    }
}

void ui_display_statustext(const char *text, int fade)
{
    if (contract->display_statustext != nullptr) {
        contract->display_statustext(text, fade);
    }
}

void ui_display_joyport(uint8_t *joyport)
{
    // The slot receives the caller's own array, not a copy.
    if (contract->display_joyport != nullptr) {
        contract->display_joyport(joyport);
    }
}

void ui_display_recording(int recording_status)
{
    if (contract->display_recording != nullptr) {
        contract->display_recording(recording_status);
    }
}

void ui_display_playback(int playback_status, const char *version)
{
    if (contract->display_playback != nullptr) {
        contract->display_playback(playback_status, version);
    }
}

void ui_display_event_time(unsigned int current, unsigned int total)
{
    if (contract->display_event_time != nullptr) {
        contract->display_event_time(current, total);
    }
}

void ui_update_menus(void)
{
    if (contract->update_menus != nullptr) {
        contract->update_menus();
    }
}

void ui_enable_drive_status(int enabled_mask, const int *led_colors)
{
    // Mask and colours pass through unchecked. A mask of 5, for example, has bits 0 and 2 set and
    // stands for drives 0 and 2, units 8 and 10.
    if (contract->enable_drive_status != nullptr) {
        contract->enable_drive_status(enabled_mask, led_colors);
    }
}

void ui_display_drive_track(unsigned int drive, unsigned int base_unit, unsigned int half_track)
{
    if (contract->display_drive_track != nullptr) {
        contract->display_drive_track(drive, base_unit, half_track);
    }
}

void ui_display_drive_led(int drive, unsigned int brightness)
{
    if (contract->display_drive_led != nullptr) {
        contract->display_drive_led(drive, brightness);
    }
}

void ui_display_drive_current_image(unsigned int drive, const char *image)
{
    // The test is on the slot, not on the image: a null image still has to reach the user
    // interface, since it reports a detached disk.
    if (contract->display_drive_current_image != nullptr) {
        contract->display_drive_current_image(drive, image);
    }
}

void ui_set_tape_status(int tape_status)
{
    if (contract->set_tape_status != nullptr) {
        contract->set_tape_status(tape_status);
    }
}

void ui_display_tape_motor_status(int motor)
{
    if (contract->display_tape_motor_status != nullptr) {
        contract->display_tape_motor_status(motor);
    }
}

void ui_display_tape_control_status(int control)
{
    if (contract->display_tape_control_status != nullptr) {
        contract->display_tape_control_status(control);
    }
}

void ui_display_tape_counter(int counter)
{
    if (contract->display_tape_counter != nullptr) {
        contract->display_tape_counter(counter);
    }
}

void ui_display_tape_current_image(const char *image)
{
    // As with the drives, a null image is passed on to announce that the tape is gone.
    if (contract->display_tape_current_image != nullptr) {
        contract->display_tape_current_image(image);
    }
}

void ui_display_volume(int volume)
{
    if (contract->display_volume != nullptr) {
        contract->display_volume(volume);
    }
}

void ui_c64dtv_init(void)
{
    if (contract->c64dtv_init != nullptr) {
        contract->c64dtv_init();
    }
}

void ui_c64dtv_shutdown(void)
{
    // Tested apart from the init slot, so a record may fill either one without the other.
    if (contract->c64dtv_shutdown != nullptr) {
        contract->c64dtv_shutdown();
    }
}

void ui_dispatch_events(void)
{
    if (contract->dispatch_events != nullptr) {
        contract->dispatch_events();
    }
}

void ui_end_on_request(int status)
{
    // sys_signals_poll comes here with -1 after a termination request. An empty slot still has to
    // end the program, so the status goes to host_exit instead of being dropped.
    if (contract->end_on_request != nullptr) {
        contract->end_on_request(status);
    } else {
        host_exit(status);
    }
}

int ui_get_vblank_sync(void)
{
    // Without a slot the answer is 0, which sys_vblank_sync_enabled passes on as synchronisation
    // being off.
    return contract->get_vblank_sync != nullptr ? contract->get_vblank_sync() : 0;
}

host_window_t *ui_active_window(void)
{
    // Null covers both no active window and no user interface, so callers have to check the result
    // before using it.
    return contract->active_window != nullptr ? contract->active_window() : nullptr;
}

int ui_mouse_active(void)
{
    return contract->mouse_active != nullptr ? contract->mouse_active() : 0;
}
