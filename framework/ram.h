// The RAM power-on pattern: a start value inverted after every block of one length, and
// once more after every block of another, set by three shared settings.
#pragma once

#include <cstddef>
#include <cstdint>

int ram_init_resources_init(void);
int ram_init_cmdline_options_init(void);

// Fills the memory with the pattern.
void ram_init_fill(uint8_t *memory, size_t length);
// The pattern as a short text; a static buffer that the next call overwrites.
const char *ram_init_print_pattern(void);
