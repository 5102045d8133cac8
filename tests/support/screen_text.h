// The running machine's text screen for tests that look at what a program printed: the
// screen at $0400 as letters, digits and signs ('.' for anything else), and frames run.
#pragma once

#include <string>
#include <vector>

// Runs the main CPU for whole frames.
void run_frames(int frames);
// The 25 lines, without trailing spaces.
std::vector<std::string> screen_lines(void);
// The lines, each behind a '|', for a test's failure message.
std::string screen_dump(void);
// Whether one line is exactly the text.
bool on_screen(const std::string &text);
