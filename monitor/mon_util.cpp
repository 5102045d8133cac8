// The monitor's output and input: text goes straight to the monitor console while one is open
// and showing, otherwise into a buffer of 10000 characters that is written out when the
// console can show it again; command lines come from a queued command or the console.
#include <cstdarg>
#include <cstring>
#include <string>

#include "framework/lib.h"
#include "monitor/mon_core.h"

namespace {

enum { OUTPUT_BUFFER_SIZE = 10000 };

std::string output_buffer;  // at most OUTPUT_BUFFER_SIZE characters

bool console_showing(void)
{
    return mon_state.console != nullptr && !mon_state.console->output_suspended;
}

}  // namespace

void mon_flush_output(void)
{
    if (output_buffer.empty()) {
        return;
    }
    std::string text;
    text.swap(output_buffer);
    mon_ui().out(text.c_str());
}

void mon_output_reset(void)
{
    output_buffer.clear();
    output_buffer.shrink_to_fit();
}

void mon_out_text(const char *text)
{
    if (text == nullptr || *text == '\0') {
        return;
    }
    if (!console_showing()) {
        const size_t length = std::strlen(text);
        if (output_buffer.size() + length > OUTPUT_BUFFER_SIZE) {
            mon_flush_output();
        }
        if (length <= OUTPUT_BUFFER_SIZE) {
            if (output_buffer.capacity() < OUTPUT_BUFFER_SIZE) {
                output_buffer.reserve(OUTPUT_BUFFER_SIZE);
            }
            output_buffer.append(text, length);
        }
        return;
    }
    mon_flush_output();
    mon_ui().out(text);
}

void mon_out(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    char *text = string_vformat(format, ap);
    va_end(ap);
    mon_out_text(text);
    lib_free(text);
}

bool mon_get_input_line(const char *prompt, std::string *line, int *input_ended)
{
    *input_ended = 0;
    if (mon_state.have_pending_command) {
        *line = mon_state.pending_command;
        mon_state.have_pending_command = false;
        return true;
    }
    mon_flush_output();
    char *typed = mon_ui().in(prompt, input_ended);
    if (mon_state.have_pending_command) {
        // A command queued meanwhile wins over the typed line.
        lib_free(typed);
        *line = mon_state.pending_command;
        mon_state.have_pending_command = false;
        *input_ended = 0;
        return true;
    }
    if (typed == nullptr) {
        return false;
    }
    *line = typed;
    lib_free(typed);
    return true;
}

void mon_set_command(console_t *console, const char *text, mon_set_command_callback_t callback)
{
    mon_state.pending_command = text != nullptr ? text : "";
    mon_state.have_pending_command = true;
    if (console != nullptr) {
        mon_ui().out((mon_state.pending_command + "\n").c_str());
    }
    if (callback != nullptr) {
        callback(console, mon_state.pending_command.c_str());
    }
}

int mon_command_queued(void)
{
    return mon_state.have_pending_command ? 1 : 0;
}

void mon_command_not_available(const char *command)
{
    mon_out("The command `%s' is not available in this monitor yet.\n", command);
}
