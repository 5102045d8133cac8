// The terminal console: the monitor's text goes to standard output, its lines come from
// standard input. A read cut short by a signal (Ctrl-C asks the monitor to stop a listing)
// is taken up again; the end of the input ends every line request after it.
#include <cerrno>
#include <cstdio>
#include <string>

#include <unistd.h>

#include "framework/lib.h"
#include "ui/console_private.h"

namespace {

console_t terminal;
bool terminal_open;
bool input_ended;

}  // namespace

void console_terminal_init(void)
{
    terminal = console_t{};
    terminal_open = false;
    input_ended = false;
}

void console_terminal_close(void)
{
    std::fflush(stdout);
    terminal_open = false;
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

int console_terminal_out(const char *text)
{
    std::fputs(text, stdout);
    std::fflush(stdout);
    return 0;
}

char *console_terminal_in(const char *prompt)
{
    console_terminal_out(prompt != nullptr ? prompt : "");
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
        console_terminal_out("\n");
        return nullptr;
    }
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
        line.pop_back();
    }
    if (!isatty(STDIN_FILENO)) {
        console_terminal_out((line + "\n").c_str());
    }
    return lib_strdup(line.c_str());
}

bool console_input_ended(void)
{
    return input_ended;
}
