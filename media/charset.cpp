// Character set conversions between ASCII, PETSCII and screen codes.
#include "media/charset.h"

#include <cstring>

#include "framework/lib.h"
#include "framework/log.h"

// Maps single bytes between the character sets by range tests, and converts whole texts by
// applying those maps byte by byte. The maps keep no state. They are not exact inverses, because
// several codes can share one result, so a round trip may change a text. In-place conversion works
// because each non-zero byte becomes one non-zero byte, which keeps the text's length.
uint8_t charset_ascii_to_petscii_char(uint8_t c)
{
    if (c >= 0x41 && c <= 0x5a) {
        return static_cast<uint8_t>(c | 0x80);
    }
    if (c >= 0x5b && c <= 0x7e) {
        return static_cast<uint8_t>(c ^ 0x20);
    }
    return c;
}

uint8_t charset_petscii_to_ascii_char(uint8_t c, int keep_controls)
{
    if (c == 0x0a || c == 0x0d) {
        // When controls are kept, a line end becomes a letter like the other controls: $0D gives
        // $4D, 'M'.
        return keep_controls ? static_cast<uint8_t>(c | 0x40) : 0x0a;
    }
    if (c == 0x40 || c == 0x60) {
        return c;
    }
    if (c == 0xa0 || c == 0xe0) {
        return 0x20;
    }
    if ((c >= 0x41 && c <= 0x5f) || (c >= 0x61 && c <= 0x7f)) {
        return static_cast<uint8_t>(c ^ 0x20);
    }
    if (c >= 0xc0 && c <= 0xdf) {
        // The shifted letters are the capitals: $C1 becomes $41, 'A', while the unshifted $41
        // becomes 'a' above.
        return static_cast<uint8_t>(c ^ 0x80);
    }
    if (c >= 0x01 && c <= 0x1f && keep_controls) {
        return static_cast<uint8_t>(c | 0x40);
    }
    return (c >= 0x20 && c <= 0x7e) ? c : static_cast<uint8_t>('.');
}

uint8_t charset_screencode_to_petscii_char(uint8_t c)
{
    if (c <= 0x1f) {
        return static_cast<uint8_t>(c + 0x40);
    }
    if (c >= 0x40 && c <= 0x5f) {
        return static_cast<uint8_t>(c + 0x20);
    }
    return c;
}

// $61 and $C1 both give screen code $41, which converts back to $61.
uint8_t charset_petscii_to_screencode_char(uint8_t c)
{
    if (c >= 0x40 && c <= 0x5f) {
        return static_cast<uint8_t>(c - 0x40);
    }
    if (c >= 0x60 && c <= 0x7f) {
        return static_cast<uint8_t>(c - 0x20);
    }
    if (c >= 0xa0 && c <= 0xbf) {
        return static_cast<uint8_t>(c - 0x40);
    }
    if (c >= 0xc0 && c <= 0xfe) {
        return static_cast<uint8_t>(c - 0x80);
    }
    if (c == 0xff) {
        // The same screen code as $7E gets; subtracting $80 as above would give $7F.
        return 0x5e;
    }
    return c;
}

char *charset_convert_string(char *c, int rule)
{
    if (c == nullptr) {
        return c;
    }
    if (rule < CONVERT_TO_PETSCII || rule > CONVERT_TO_ASCII_WITH_CTRLCODES) {
        log_error(LOG_DEFAULT, "Unkown conversion rule.");
        return c;
    }
    for (unsigned char *p = reinterpret_cast<unsigned char *>(c); *p != 0; p++) {
        if (rule == CONVERT_TO_PETSCII) {
            *p = charset_ascii_to_petscii_char(*p);
        } else {
            *p = charset_petscii_to_ascii_char(*p, rule == CONVERT_TO_ASCII_WITH_CTRLCODES);
        }
    }
    return c;
}

void charset_petscii_to_screencode_string(const char *text, uint8_t **buffer, unsigned int *length)
{
    const size_t n = text != nullptr ? std::strlen(text) : 0;
    // Null or empty text still gets a one-byte buffer, so the caller has one to free. The length
    // is needed because '@' becomes screen code 0, which could not be told from a terminator.
    uint8_t *out = static_cast<uint8_t *>(lib_malloc(n > 0 ? n : 1));
    for (size_t i = 0; i < n; i++) {
        out[i] = charset_petscii_to_screencode_char(static_cast<uint8_t>(text[i]));
    }
    *buffer = out;
    *length = static_cast<unsigned int>(n);
}
