// Log capture for tests: the kept lines and the search through them.
#include "support/logcapture.h"

std::vector<std::string> log_lines;

void log_capture(const char *text)
{
    log_lines.emplace_back(text);
}

bool logged(const std::string &needle)
{
    for (const std::string &l : log_lines) {
        if (l.find(needle) != std::string::npos) {
            return true;
        }
    }
    return false;
}
