// The "graphics" printer output: the pixel rows a driver writes (one character a dot: '*'
// ink, anything else paper, a line feed ending the row) become pages written as BMP
// pictures named after the slot's text device ("prngfx" when it has none) with a page
// number: <name>01.bmp, <name>02.bmp, ... (more digits after 99).
#pragma once

void output_graphics_init(void);      // registers the output
void output_graphics_shutdown(void);  // closes what is open (the page is finished)
