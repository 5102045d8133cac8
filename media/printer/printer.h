// The printers: drivers and outputs, and the machine's interfaces to them.
#pragma once

int printer_resources_init(void);
int printer_cmdline_options_init(void);
void printer_resources_shutdown(void);
void printer_init(void);
void printer_reset(void);
void printer_shutdown(void);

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
