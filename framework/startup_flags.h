// The start-up flags: set by the main program from its arguments before anything starts,
// read by the subsystems that behave differently without a user interface.
#pragma once

inline int console_mode = 0;  // "-console": no window user interface and no video output
inline int ksid_mode = 0;     // "-ksid": SID-player mode
