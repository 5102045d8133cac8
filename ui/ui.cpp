// The boxes every subsystem reports through: errors, information, the extend-image question
// and the CPU JAM question, and the record that puts this user interface behind the UI
// contract. Every box stops the emulation while it is open, so the sound output is suspended
// for that time (it would run dry, and the frames it then waited for would pile up) and the
// frame timing is told not to count it (the speed shown next and the pace of the frames after
// it start afresh); the dialogs' modal runs do the same through the dialog layer's hooks
// (ui_window.cpp).
#include "ui/ui.h"

#include <string>

#include "framework/translate.h"
#include "framework/vsync.h"
#include "system/host.h"
#include "system/platform_log.h"
#include "ui/fullscreen.h"
#include "ui/statusbar.h"
#include "ui/ui_c64dtv.h"

static const int TEXT_ERROR_CAPTION = 5;        // "KELP Error!"
static const int TEXT_INFORMATION_CAPTION = 13; // "KELP Information"
static const int TEXT_QUESTION_CAPTION = 21;    // "KELP question"
static const int TEXT_JAM_QUESTION = 77;        // "%s\n\nStart monitor? ..."
static const int TEXT_JAM_CAPTION = 85;         // "KELP CPU JAM"
static const int TEXT_EXTEND_IMAGE = 93;        // "Extend image to 40-track format?"

static std::string text_of(int id, const char *fallback)
{
    const char *t = translate_text(id);
    return (t != nullptr && *t != '\0') ? std::string(t) : std::string(fallback);
}

int ui_messagebox(const char *text, const char *caption, int kind)
{
    // The box appears on the desktop, not over an exclusive fullscreen picture.
    host_window_t *owner = ui_window_count() == 1 ? ui_window_at(0) : ui_window_active();
    if (owner != nullptr) {
        fullscreen_suspend_for_dialog(owner);
    }
    vsync_suspend_speed_eval();
    const int answer = host_box(static_cast<host_box_kind_t>(kind), caption, text);
    vsync_suspend_speed_eval();
    if (owner != nullptr) {
        fullscreen_resume_after_dialog(owner);
    }
    return answer;
}

void ui_error_box(const char *text)
{
    ui_error_string_box(text);
    vsync_suspend_speed_eval();
}

void ui_error_string_box(const char *text)
{
    if (text == nullptr) {
        text = "";
    }
    platform_log_error(text);
    ui_messagebox(text, text_of(TEXT_ERROR_CAPTION, "KELP Error!").c_str(), HOST_BOX_ERROR);
}

void ui_message_box(const char *text)
{
    ui_messagebox(text != nullptr ? text : "", text_of(TEXT_INFORMATION_CAPTION, "KELP Information").c_str(),
                  HOST_BOX_MESSAGE);
    vsync_suspend_speed_eval();
}

int ui_ask_extend_image_box(void)
{
    std::string text = text_of(TEXT_EXTEND_IMAGE, "Extend image to 40-track format?");
    return ui_messagebox(text.c_str(), text_of(TEXT_QUESTION_CAPTION, "KELP question").c_str(),
                         HOST_BOX_YESNO) == HOST_ANSWER_YES ? 1 : 0;
}

int ui_jam_box(const char *message)
{
    // The question's own "%s" takes the message; nothing else of it is a format.
    std::string question = text_of(TEXT_JAM_QUESTION, "%s\n\nStart monitor? (No will reset, cancel will continue");
    std::string text;
    size_t at = question.find("%s");
    std::string m = message != nullptr ? message : "";
    if (at == std::string::npos) {
        text = m + question;
    } else {
        text = question.substr(0, at) + m + question.substr(at + 2);
    }
    switch (ui_messagebox(text.c_str(), text_of(TEXT_JAM_CAPTION, "KELP CPU JAM").c_str(),
                          HOST_BOX_YESNOCANCEL)) {
    case HOST_ANSWER_YES:
        return UI_JAM_MONITOR;
    case HOST_ANSWER_NO:
        return UI_JAM_RESET;
    default:
        return UI_JAM_NONE;
    }
}

void ui_install_contract(void)
{
    static const ui_contract_ui_hooks_t contract = {
        .error = ui_error_box,
        .error_string = ui_error_string_box,
        .message = ui_message_box,
        .jam_dialog = ui_jam_box,
        .ask_extend_image = ui_ask_extend_image_box,
        .display_speed = ui_window_display_speed,
        .display_statustext = ui_window_display_statustext,
        .display_joyport = statusbar_display_joyport,
        .display_recording = statusbar_display_recording,
        .display_playback = statusbar_display_playback,
        .display_event_time = statusbar_display_event_time,
        .update_menus = nullptr, // the marks are set whenever a menu opens
        .enable_drive_status = statusbar_enable_drive_status,
        .display_drive_track = statusbar_display_drive_track,
        .display_drive_led = statusbar_display_drive_led,
        .display_drive_current_image = statusbar_display_drive_current_image,
        .set_tape_status = statusbar_set_tape_status,
        .display_tape_motor_status = statusbar_display_tape_motor_status,
        .display_tape_control_status = statusbar_display_tape_control_status,
        .display_tape_counter = statusbar_display_tape_counter,
        .display_tape_current_image = statusbar_display_tape_current_image,
        .display_volume = statusbar_display_volume,
        .c64dtv_init = ui_c64dtv_menu_init,
        .c64dtv_shutdown = ui_c64dtv_menu_shutdown,
        .dispatch_events = ui_window_dispatch_events,
        .end_on_request = ui_window_end_on_request,
        .get_vblank_sync = ui_vblank_sync_setting,
        .active_window = ui_window_active,
        .mouse_active = ui_window_mouse_active,
    };
    ui_contract_set_ui_hooks(&contract);
}
