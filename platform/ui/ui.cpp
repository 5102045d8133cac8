// The user interface's boxes, displays and per-frame dispatch on top of the host. The
// window, menu and status-bar logic comes with the window backend; without it the displays
// only keep their state.
#include "platform/ui/ui.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/host.h"
#include "platform/system/platform_log.h"

static const char *const text_error_caption = "KELP Error!";
static const char *const text_information_caption = "KELP Information";
static const char *const text_question_caption = "KELP question";
static const char *const text_extend_image = "Extend image to 40-track format?";
static const char *const text_jam_caption = "KELP CPU JAM";
static const char *const text_jam_question = "\n\nStart monitor? (No will reset, cancel will continue";

static int vblank_sync_setting;
static std::string status_text;
static int status_fade_count;

static std::string format_text(const char *format, va_list ap)
{
    va_list ap2;
    va_copy(ap2, ap);
    int n = std::vsnprintf(nullptr, 0, format, ap2);
    va_end(ap2);
    if (n <= 0) {
        return std::string();
    }
    std::string text(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, ap);
    text.resize(static_cast<size_t>(n));
    return text;
}

int ui_resources_init(void)
{
    return 0;
}

void ui_resources_shutdown(void)
{
}

int ui_cmdline_options_init(void)
{
    return 0;
}

int ui_init(void)
{
    return 0;
}

int ui_init_finish(void)
{
    return 0;
}

int ui_init_complete_hook(void)
{
    return 0;
}

void ui_c64dtv_init(void)
{
}

void ui_c64dtv_shutdown(void)
{
}

void ui_statusbar_free_brushes(void)
{
}

void ui_update_menus(void)
{
}

int ui_get_vblank_sync(void)
{
    return vblank_sync_setting;
}

void ui_error_string(const char *text)
{
    if (text == nullptr) {
        text = "";
    }
    platform_log_error(text);
    host_box(HOST_BOX_ERROR, text_error_caption, text);
}

void ui_error(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    std::string text = format_text(format, ap);
    va_end(ap);
    ui_error_string(text.c_str());
}

void ui_message(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    std::string text = format_text(format, ap);
    va_end(ap);
    host_box(HOST_BOX_MESSAGE, text_information_caption, text.c_str());
}

int ui_ask_extend_image(void)
{
    return host_box(HOST_BOX_YESNO, text_question_caption, text_extend_image) == HOST_ANSWER_YES ? 1 : 0;
}

int ui_jam_dialog(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    std::string text = format_text(format, ap);
    va_end(ap);
    text += text_jam_question;
    switch (host_box(HOST_BOX_YESNOCANCEL, text_jam_caption, text.c_str())) {
    case HOST_ANSWER_YES:
        return UI_JAM_MONITOR;
    case HOST_ANSWER_NO:
        return UI_JAM_RESET;
    default:
        return UI_JAM_NONE;
    }
}

void ui_display_speed(float, float, int)
{
    if (status_fade_count > 0) {
        status_fade_count--;
        if (status_fade_count == 0) {
            status_text.clear();
        }
    }
}

void ui_display_statustext(const char *text, int fade)
{
    status_text = text != nullptr ? text : "";
    status_fade_count = fade > 0 ? 5 : 0;
}

void ui_display_joyport(uint8_t *)
{
}

void ui_display_recording(int)
{
}

void ui_display_playback(int, const char *)
{
}

void ui_display_event_time(unsigned int, unsigned int)
{
}

void ui_dispatch_events(void)
{
    host_pump();
}
