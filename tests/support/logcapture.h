// Log capture for tests: a debug hook that keeps every line the log writes, and a search
// through what it kept. Install with sys_set_debug_hook(log_capture); clear log_lines
// between cases.
#pragma once

#include <string>
#include <vector>

extern std::vector<std::string> log_lines;

// The hook: keeps the line.
void log_capture(const char *text);
// Whether any kept line contains the text.
bool logged(const std::string &needle);
