// The host library for real Commodore drives on a serial cable (the Linux build of
// OpenCBM), loaded at run time. Only the entry points below are used; the driver handle is
// the library's own.
#pragma once

#include <cstddef>
#include <cstdint>

typedef int cbm_file_t;

// The library's functions, looked up by their names in this order.
struct opencbm_t {
    int (*cbm_driver_open)(cbm_file_t *f, int port);  // 0 when the driver opened
    void (*cbm_driver_close)(cbm_file_t f);
    const char *(*cbm_get_driver_name)(int port);
    int (*cbm_listen)(cbm_file_t f, uint8_t device, uint8_t secondary);
    int (*cbm_talk)(cbm_file_t f, uint8_t device, uint8_t secondary);
    int (*cbm_open)(cbm_file_t f, uint8_t device, uint8_t secondary, const void *name, size_t length);
    int (*cbm_close)(cbm_file_t f, uint8_t device, uint8_t secondary);
    int (*cbm_raw_read)(cbm_file_t f, void *buffer, size_t size);          // bytes read
    int (*cbm_raw_write)(cbm_file_t f, const void *buffer, size_t size);   // bytes written
    int (*cbm_unlisten)(cbm_file_t f);
    int (*cbm_untalk)(cbm_file_t f);
    int (*cbm_get_eoi)(cbm_file_t f);  // non-zero after the last byte of a transfer
    int (*cbm_reset)(cbm_file_t f);
};

// 0 when the library is loaded with every entry point (at once when it is already), -1
// otherwise (then nothing stays loaded). Each look-up is logged.
int opencbm_load_library(opencbm_t *table);
void opencbm_unload_library(void);
int opencbm_is_available(void);  // 1 while the library is loaded

// The file the library is loaded from (a name the dynamic linker searches for, or a path).
const char *opencbm_library_file(void);
void opencbm_set_library_file(const char *file);  // NULL: the standard name
