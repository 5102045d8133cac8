// Palettes: lists of named colours, and the text palette files (*.kpl) that hold them.
#pragma once

#include <cstdint>

struct palette_entry_t {
    char *name;      // owned, may be NULL
    uint8_t red;
    uint8_t green;
    uint8_t blue;
    uint8_t dither;  // 0-15
};

struct palette_t {
    unsigned int num_entries;
    palette_entry_t *entries;  // owned, num_entries records
};

// Opens the "Palette" log.
void palette_init(void);

// A palette of num_entries zeroed entries; with entry_names, each entry gets a copy of its name.
palette_t *palette_create(unsigned int num_entries, const char *const *entry_names);
void palette_free(palette_t *p);
int palette_set_entry(palette_t *p, unsigned int number, uint8_t red, uint8_t green,
                      uint8_t blue, uint8_t dither);

// Reads a palette file (searched along the system-file path, also with ".kpl" added) into an
// existing palette of the right size; 0, or -1 with the palette unchanged.
int palette_load(const char *file_name, palette_t *palette_return);
// Writes a palette file at exactly the path given; the result of closing it, or -1.
int palette_save(const char *file_name, const palette_t *palette);
