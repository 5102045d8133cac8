// The terminal console: the monitor's text goes to standard output, its lines come from
// standard input. A read cut short by a signal (Ctrl-C asks the monitor to stop a listing)
// is taken up again; the end of the input ends every line request after it.
#include "platform/ui/console.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <string>

#include <unistd.h>

#include "framework/lib.h"
#include "platform/ui/monwin.h"

namespace {

console_t terminal;
bool terminal_open;
bool input_ended;

}  // namespace

int console_init(void)
{
    terminal = console_t{};
    terminal_open = false;
    input_ended = false;
    monwin_init();
    return 0;
}

void console_close_all(void)
{
    if (terminal_open) {
        console_close(&terminal);
    }
}

console_t *console_open_terminal(void)
{
    if (!terminal_open) {
        terminal = console_t{};
        terminal.width = 80;
        terminal.height = 25;
        terminal_open = true;
    }
    terminal.can_stay_open = 1;
    return &terminal;
}

int console_out(console_t *console, const char *format, ...)
{
    (void)console;
    va_list ap;
    va_start(ap, format);
    char *text = string_vformat(format, ap);
    va_end(ap);
    std::fputs(text, stdout);
    std::fflush(stdout);
    lib_free(text);
    return 0;
}

char *console_in(console_t *console, const char *prompt)
{
    console_out(console, "%s", prompt != nullptr ? prompt : "");
    if (input_ended) {
        return nullptr;
    }
    std::string line;
    bool got_any = false;
    for (;;) {
        const int c = std::fgetc(stdin);
        if (c == EOF) {
            if (std::ferror(stdin) && errno == EINTR) {
                std::clearerr(stdin);
                continue;
            }
            input_ended = true;
            break;
        }
        got_any = true;
        if (c == '\n') {
            break;
        }
        line += static_cast<char>(c);
    }
    if (!got_any) {
        console_out(console, "\n");
        return nullptr;
    }
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
        line.pop_back();
    }
    if (!isatty(STDIN_FILENO)) {
        console_out(console, "%s\n", line.c_str());
    }
    return lib_strdup(line.c_str());
}

bool console_input_ended(void)
{
    return input_ended;
}

void console_close(console_t *console)
{
    (void)console;
    std::fflush(stdout);
    terminal_open = false;
}
