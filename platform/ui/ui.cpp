// The boxes every subsystem reports through: errors, information, the extend-image question
// and the CPU JAM question. Every box stops the emulation while it is open, so the frame
// timing is told not to count that time.
#include "platform/ui/ui.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "framework/translate.h"
#include "framework/vsync.h"
#include "platform/host.h"
#include "platform/system/platform_log.h"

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

int ui_messagebox(const char *text, const char *caption, int kind)
{
    return host_box(static_cast<host_box_kind_t>(kind), caption, text);
}

void ui_error_string(const char *text)
{
    if (text == nullptr) {
        text = "";
    }
    platform_log_error(text);
    ui_messagebox(text, text_of(TEXT_ERROR_CAPTION, "KELP Error!").c_str(), HOST_BOX_ERROR);
}

void ui_error(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    std::string text = format_text(format, ap);
    va_end(ap);
    ui_error_string(text.c_str());
    vsync_suspend_speed_eval();
}

void ui_message(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    std::string text = format_text(format, ap);
    va_end(ap);
    ui_messagebox(text.c_str(), text_of(TEXT_INFORMATION_CAPTION, "KELP Information").c_str(),
                  HOST_BOX_MESSAGE);
    vsync_suspend_speed_eval();
}

int ui_ask_extend_image(void)
{
    std::string text = text_of(TEXT_EXTEND_IMAGE, "Extend image to 40-track format?");
    return ui_messagebox(text.c_str(), text_of(TEXT_QUESTION_CAPTION, "KELP question").c_str(),
                         HOST_BOX_YESNO) == HOST_ANSWER_YES ? 1 : 0;
}

int ui_jam_dialog(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    std::string message = format_text(format, ap);
    va_end(ap);
    // The question's own "%s" takes the message; nothing else of it is a format.
    std::string question = text_of(TEXT_JAM_QUESTION, "%s\n\nStart monitor? (No will reset, cancel will continue");
    std::string text;
    size_t at = question.find("%s");
    if (at == std::string::npos) {
        text = message + question;
    } else {
        text = question.substr(0, at) + message + question.substr(at + 2);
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
