// The keyboard buffer: a ring of queued text delivered into the KERNAL's keyboard queue.

#include "machine/kbdbuf.h"

#include <cctype>
#include <cstring>
#include <string>

#include "framework/cmdline.h"
#include "framework/lib.h"
#include "framework/translate_ids.h"
#include "machine/maincpu.h"
#include "machine/mem.h"

namespace {

// A ring of the bytes not yet delivered: num_pending of them start at head_index and wrap at the
// end of the array. kbdbuf_feed appends behind them, kbdbuf_flush takes from the head, and both
// keep num_pending within 0 to KBDBUF_QUEUE_SIZE.
uint8_t queue[KBDBUF_QUEUE_SIZE];
int head_index = 0;
int num_pending = 0;
int kbd_buf_enabled = 0;
int buffer_location = 0;
int num_pending_location = 0;
int buffer_size = 0;
uint32_t kernal_delay = 0;
// Owned here: each new text frees the one before it, and kbdbuf_shutdown frees the last.
char *option_text = nullptr;

int hex_value(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Decodes \xx escapes of at most the first 16384 characters into the kept option text.
void kbdbuf_parse_string(const char *string)
{
    const size_t len = strnlen(string, KBDBUF_QUEUE_SIZE);
    std::string out;
    out.reserve(len);
    for (size_t i = 0; i < len; i++) {
        // Both digits must lie inside the part that is read; otherwise the backslash is kept as an
        // ordinary character. "\41" gives 4 * 16 + 1 = 65, one byte for three characters.
        if (string[i] == '\\' && i + 2 < len && hex_value(string[i + 1]) >= 0
            && hex_value(string[i + 2]) >= 0) {
            out.push_back((char)(hex_value(string[i + 1]) * 16 + hex_value(string[i + 2])));
            i += 2;
        } else {
            out.push_back(string[i]);
        }
    }
    // The input has been read completely by now, so it may be the old option text itself.
    lib_free(option_text);
    option_text = lib_strdup(out.c_str());
}

const cmdline_option_t cmdline_options[] = {
    { "-keybuf", CALL_FUNCTION, 1, kbdbuf_set_option_text, nullptr, nullptr, nullptr,
      IDCLS_P_STRING, IDCLS_PUT_THE_SPECIFIED_STRING_INTO_THE_KEYBOARD_BUFFER },
    CMDLINE_LIST_END
};

} // namespace

int kbdbuf_cmdline_options_init(void)
{
    return cmdline_register_options(cmdline_options);
}

int kbdbuf_set_option_text(const char *text, void *param)
{
    (void)param;
    kbdbuf_parse_string(text != nullptr ? text : "");
    return 0;
}

const char *kbdbuf_option_text(void)
{
    return option_text;
}

int kbdbuf_queue_length(void)
{
    return num_pending;
}

// The addresses, size and delay must be set before the option text is fed, because kbdbuf_feed
// tests the enabled flag and may deliver at once.
void kbdbuf_init(int location, int plocation, int size, uint32_t mincycles)
{
    buffer_location = location;
    num_pending_location = plocation;
    buffer_size = size;
    kernal_delay = mincycles;
    kbd_buf_enabled = mincycles != 0;
    if (option_text != nullptr) {
        kbdbuf_feed(option_text);
    }
}

void kbdbuf_shutdown(void)
{
    lib_free(option_text);
    option_text = nullptr;
}

int kbdbuf_is_empty(void)
{
    return mem_read((uint16_t)num_pending_location) == 0;
}

int kbdbuf_feed(const char *string)
{
    if (string == nullptr) {
        return -1;
    }
    const size_t n = std::strlen(string);
    // Tested before the first byte is copied, so a refused string leaves the ring as it was.
    if (!kbd_buf_enabled || (size_t)num_pending + n > KBDBUF_QUEUE_SIZE) {
        return -1;
    }
    // The first free place: with the head at 16380 and 10 bytes pending it is 16390 % 16384 = 6.
    int p = (head_index + num_pending) % KBDBUF_QUEUE_SIZE;
    for (size_t i = 0; i < n; i++) {
        queue[p] = (uint8_t)string[i];
        p = (p + 1) % KBDBUF_QUEUE_SIZE;
    }
    num_pending += (int)n;
    kbdbuf_flush();
    return 0;
}

int kbdbuf_feed_string(const char *string)
{
    kbdbuf_parse_string(string != nullptr ? string : "");
    return kbdbuf_feed(option_text);
}

void kbdbuf_flush(void)
{
    // The KERNAL's count is read last, only when there is something to deliver and the start delay
    // has passed.
    if (!kbd_buf_enabled || num_pending == 0 || maincpu_clk < kernal_delay
        || !kbdbuf_is_empty()) {
        return;
    }
    // With 25 bytes pending and a KERNAL queue of 10, three deliveries take 10, 10 and 5.
    const int n = num_pending < buffer_size ? num_pending : buffer_size;
    if (n <= 0) {
        return;
    }
    for (int i = 0; i < n; i++) {
        mem_store((uint16_t)(buffer_location + i), queue[head_index]);
        head_index = (head_index + 1) % KBDBUF_QUEUE_SIZE;
    }
    // The count follows the characters, so it does not announce bytes that are not yet in place.
    mem_store((uint16_t)num_pending_location, (uint8_t)n);
    num_pending -= n;
}
