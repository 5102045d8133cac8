// Real drives on the host's serial cable: while a unit's device type is 2 every serial bus
// operation of that unit goes to the operation of the same name here, which calls the
// real-drive library. Each call blocks for real time, so each first suspends the speed
// evaluation.
#pragma once

#include <cstdint>

#include "media/serial/serial.h"

void realdevice_init(void);         // the log "Real Device" and a first load of the library

// 0 when the driver is open (opened once), -1 with a message when the library or the
// driver is not there. disable closes the driver and unloads the library.
int realdevice_enable(void);
void realdevice_disable(void);
void realdevice_reset(void);

void realdevice_open(unsigned int device, uint8_t secondary, serial_status_cb_t st_func);
void realdevice_close(unsigned int device, uint8_t secondary, serial_status_cb_t st_func);
void realdevice_listen(unsigned int device, uint8_t secondary, serial_status_cb_t st_func);
void realdevice_talk(unsigned int device, uint8_t secondary, serial_status_cb_t st_func);
void realdevice_unlisten(unsigned int device, uint8_t secondary, serial_status_cb_t st_func);
void realdevice_untalk(unsigned int device, uint8_t secondary, serial_status_cb_t st_func);
// Status 0 when the byte went out, else 0x83.
void realdevice_write(uint8_t data, serial_status_cb_t st_func);
// Status 0 with a byte, 2 when none came; 0x40 added at the end of the transfer.
uint8_t realdevice_read(serial_status_cb_t st_func);
