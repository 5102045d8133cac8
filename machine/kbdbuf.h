// The keyboard buffer: text typed into the emulated machine by writing it straight into the
// KERNAL's keyboard queue, at most a queue's worth of characters each time the KERNAL has
// emptied it. Autostart, the monitor and the option "-keybuf" feed it.
#pragma once

#include <cstdint>

#define KBDBUF_QUEUE_SIZE 16384

// The KERNAL's queue (buffer address, count address, size) and the clock before which
// nothing is delivered; a delay of 0 disables the buffer. Feeds the option text, if any.
void kbdbuf_init(int location, int plocation, int size, uint32_t mincycles);
void kbdbuf_shutdown(void);
int kbdbuf_cmdline_options_init(void);

// 0, or -1 when disabled or when the whole string does not fit (nothing is queued then).
int kbdbuf_feed(const char *string);
// Decodes the \xx escapes first (the result becomes the kept option text).
int kbdbuf_feed_string(const char *string);
// Delivers the next characters when the KERNAL's queue is empty (once per frame).
void kbdbuf_flush(void);
int kbdbuf_is_empty(void);

// The handler of "-keybuf": decodes the text and keeps it for kbdbuf_init; 0.
int kbdbuf_set_option_text(const char *text, void *param);
// The kept option text (NULL when none), and the number of bytes still queued.
const char *kbdbuf_option_text(void);
int kbdbuf_queue_length(void);
