// Console windows (the monitor's and the log's text windows).
#pragma once

int console_init(void);        // prepares the console windows; 0
void console_close_all(void);  // closes every open console window
