// The bus rules of an emulated unit (virtual drive, file-system device, printer): the
// channel states, the name collected while a channel opens, and the unit command that an
// ATN byte starts on the unit's handlers.
#pragma once

#include <cstdint>

#include "media/serial/serial.h"

void fsdrive_init(void);

void fsdrive_open(unsigned int device, uint8_t secondary, serial_status_cb_t st_func);
void fsdrive_close(unsigned int device, uint8_t secondary, serial_status_cb_t st_func);
void fsdrive_listentalk(unsigned int device, uint8_t secondary, serial_status_cb_t st_func);
void fsdrive_unlisten(unsigned int device, uint8_t secondary, serial_status_cb_t st_func);
void fsdrive_untalk(unsigned int device, uint8_t secondary, serial_status_cb_t st_func);
void fsdrive_write(unsigned int device, uint8_t secondary, uint8_t data, serial_status_cb_t st_func);
uint8_t fsdrive_read(unsigned int device, uint8_t secondary, serial_status_cb_t st_func);
// Drops a name being collected (the bus is reset).
void fsdrive_reset(void);
