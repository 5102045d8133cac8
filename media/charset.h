// Character set conversions between ASCII, PETSCII and screen codes.
#pragma once

#include <cstdint>

#define CONVERT_TO_PETSCII 0
#define CONVERT_TO_ASCII 1
#define CONVERT_TO_ASCII_WITH_CTRLCODES 2

uint8_t charset_ascii_to_petscii_char(uint8_t c);
uint8_t charset_petscii_to_ascii_char(uint8_t c, int keep_controls);
uint8_t charset_screencode_to_petscii_char(uint8_t c);
uint8_t charset_petscii_to_screencode_char(uint8_t c);

// Converts a zero-terminated text in place by the rule and returns it; an unknown rule
// logs an error and leaves the text as it was.
char *charset_convert_string(char *c, int rule);

// A new buffer (lib_free) of strlen(text) screen codes, without a terminator; its length
// goes to *length.
void charset_petscii_to_screencode_string(const char *text, uint8_t **buffer, unsigned int *length);
