// The RS232 devices: four connection slots, each a TCP client connection to the
// "ipaddr:port" endpoint a setting names. A connection is made without blocking the
// emulation: until it is up (or has failed, within a bounded wait) the device is not
// ready, reads give nothing and writes are refused.
#pragma once

#include <cstdint>

void rs232_init(void);
void rs232_reset(void);  // closes every slot in use
int rs232_resources_init(void);
int rs232_cmdline_options_init(void);
void rs232_resources_shutdown(void);

// Device 0-3 (RsDevice1-4): the slot number, or -1 with the error on the "RS232" log.
int rs232_open(int device);
void rs232_close(int fd);
// 0, or -1 (an error, or the device is not ready yet).
int rs232_putc(int fd, uint8_t b);
// 1 with a byte, 0 when none is waiting (or not connected yet), -1 on an error.
int rs232_getc(int fd, uint8_t *b);
// 1 while the slot is in use and its connection is up or still being made.
int rs232_alive(int fd);

// How long a connection may take to come up, in host milliseconds.
#define RS232_CONNECT_TIMEOUT_MS 5000
