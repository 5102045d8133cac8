// The printers: the serial printers at units 4 and 5 and the userport printer. Each printer
// slot is an interface (serial bus or userport) feeding a driver ("ascii", "mps803",
// "nl10") that writes through an output ("text", "graphics"), each chosen by a setting.
#pragma once

// Printer slots.
enum {
    PRINTER_SLOT_UNIT4 = 0,
    PRINTER_SLOT_UNIT5 = 1,
    PRINTER_SLOT_USERPORT = 2,
    PRINTER_NUM_SLOTS = 3
};

int printer_resources_init(void);
int printer_cmdline_options_init(void);
void printer_resources_shutdown(void);
void printer_init(void);
void printer_reset(void);
void printer_shutdown(void);
// The form-feed command of the user interface for a slot: the slot's driver ejects the page.
int printer_formfeed(unsigned int prnr);

// The machine's printer interfaces (serial and userport), to which the front end hands
// on. Filled once by the machine at set-up; empty slots do nothing (0).
struct printer_machine_hooks_t {
    int (*resources_init)(void);
    int (*cmdline_options_init)(void);
    void (*resources_shutdown)(void);
    void (*init)(void);
    void (*shutdown)(void);
};
void printer_set_machine_hooks(const printer_machine_hooks_t *hooks); // kept, not copied; NULL: none
