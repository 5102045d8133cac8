// The outputs a printer driver writes through ("graphics" pages, "text"), and the one each
// printer slot uses by its setting.
#pragma once

#include <cstdint>

struct palette_t;

// What a driver hands to its output when it opens it.
struct printer_output_params_t {
    unsigned int width;   // dots per pixel row
    unsigned int height;  // pixel rows per page
    unsigned int dpi_x;
    unsigned int dpi_y;
    palette_t *palette;   // entry 0 the ink, entry 1 the paper; NULL: black on white
};

// An output; prnr is the printer slot (0 unit 4, 1 unit 5, 2 the userport printer).
struct printer_output_t {
    const char *name;
    int (*open)(unsigned int prnr, const printer_output_params_t *params);
    void (*close)(unsigned int prnr);
    int (*putc)(unsigned int prnr, uint8_t b);
    int (*getc)(unsigned int prnr, uint8_t *b);
    int (*flush)(unsigned int prnr);
};

// Appends an output to the list (the record is kept, not copied).
void output_select_register(const printer_output_t *output);

// Forward to the slot's output; -1 when the slot has none.
int output_select_open(unsigned int prnr, const printer_output_params_t *params);
void output_select_close(unsigned int prnr);
int output_select_putc(unsigned int prnr, uint8_t b);
int output_select_getc(unsigned int prnr, uint8_t *b);
int output_select_flush(unsigned int prnr);

// The settings Printer4Output, Printer5Output, PrinterUserportOutput and their options.
int output_select_resources_init(void);
int output_select_cmdline_options_init(void);
void output_select_resources_shutdown(void);
// Forgets the registered outputs.
void output_select_shutdown(void);
