// The "text" printer output: three text devices, each a file name (a plain file, or a
// printer device such as /dev/usb/lp0, written as a file), and the one each printer slot
// writes to. Slots that share a device share its one open file.
#pragma once

#include <cstdint>

void output_text_init(void);  // registers the output
int output_text_resources_init(void);
int output_text_cmdline_options_init(void);
void output_text_resources_shutdown(void);
void output_text_shutdown(void);  // closes the open files

// The file name of the slot's text device (the graphics output names its pages after it);
// NULL when it has none.
const char *output_text_device_name(unsigned int prnr);
