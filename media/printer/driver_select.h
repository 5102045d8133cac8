// The printer drivers ("ascii", "mps803", "nl10") and the one each printer slot uses by its
// setting.
#pragma once

#include <cstdint>

// A driver; prnr is the printer slot (0 unit 4, 1 unit 5, 2 the userport printer), secondary
// the secondary address the machine opened the printer with.
struct printer_driver_t {
    const char *name;
    int (*open)(unsigned int prnr, unsigned int secondary);
    void (*close)(unsigned int prnr, unsigned int secondary);
    int (*putc)(unsigned int prnr, unsigned int secondary, uint8_t b);
    int (*getc)(unsigned int prnr, unsigned int secondary, uint8_t *b);
    int (*flush)(unsigned int prnr, unsigned int secondary);
    int (*formfeed)(unsigned int prnr);
};

// Appends a driver to the list (copied into a slot when selected).
void driver_select_register(const printer_driver_t *driver);

// Forward to the slot's driver; -1 when the slot has none.
int driver_select_open(unsigned int prnr, unsigned int secondary);
void driver_select_close(unsigned int prnr, unsigned int secondary);
int driver_select_putc(unsigned int prnr, unsigned int secondary, uint8_t b);
int driver_select_getc(unsigned int prnr, unsigned int secondary, uint8_t *b);
int driver_select_flush(unsigned int prnr, unsigned int secondary);
int driver_select_formfeed(unsigned int prnr);

// The settings Printer4Driver, Printer5Driver, PrinterUserportDriver and their options.
int driver_select_resources_init(void);
int driver_select_cmdline_options_init(void);
void driver_select_resources_shutdown(void);
void driver_select_init(void);      // opens the log "Driver Select"
void driver_select_shutdown(void);  // forgets the registered drivers
