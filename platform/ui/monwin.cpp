// The monitor windows on the terminal: opening gives the terminal console, suspending keeps
// it with the monitor's output held back, closing lets go of it (text written then is
// dropped), and a line request reads the terminal until its input ends. After that the
// monitor gets no console any more: it is left at its first line request, silently, so a
// breakpoint hit again and again does not flood the output.
#include "platform/ui/monwin.h"

#include "platform/ui/console.h"

namespace {

console_t *console;              // the open console, or none
monitor_interface_t **interfaces;  // kept for the windows; nothing here reads them
int interface_count;

}  // namespace

void monwin_init(void)
{
    static const monitor_ui_t record = {
        .open = monwin_open,
        .set_interface = monwin_set_interface,
        .notify_change = monwin_notify_change,
        .suspend = monwin_suspend,
        .resume = monwin_resume,
        .close = monwin_close,
        .out = monwin_out,
        .in = monwin_in,
    };
    console = nullptr;
    monitor_ui_register(&record);
}

console_t *monwin_open(void)
{
    if (console_input_ended()) {
        console = nullptr;
        return nullptr;
    }
    console = console_open_terminal();
    console->output_suspended = 0;
    return console;
}

void monwin_set_interface(monitor_interface_t **table, int count)
{
    interfaces = table;
    interface_count = count;
}

void monwin_notify_change(void) {}

void monwin_suspend(void)
{
    if (console != nullptr) {
        console->output_suspended = 1;
    }
}

console_t *monwin_resume(void)
{
    if (console == nullptr || console_input_ended()) {
        return monwin_open();
    }
    console->output_suspended = 0;
    return console;
}

void monwin_close(void)
{
    if (console != nullptr) {
        console->output_suspended = 1;
        console_close(console);
        console = nullptr;
    }
}

int monwin_out(const char *text)
{
    return console != nullptr ? console_out(console, "%s", text) : 0;
}

char *monwin_in(const char *prompt, int *input_ended)
{
    if (console == nullptr) {
        // Without a console no line can come.
        *input_ended = 1;
        return nullptr;
    }
    char *line = console_in(console, prompt);
    if (line == nullptr) {
        *input_ended = 1;
    }
    return line;
}
