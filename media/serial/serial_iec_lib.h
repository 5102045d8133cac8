// The bus library: the host side drives a unit through the serial bus operations as the
// KERNAL would (LISTEN or TALK with the $Fx, $6x and $Ex secondaries), so the same calls
// reach a virtual drive, the file-system device or a real drive. The image contents listing
// reads directories and the disk image layer reads sectors of a real drive with it.
#pragma once

#include <cstdint>

// Each sends its exchange and returns the last status byte the unit reported (0 ok, 0x40
// end of file, 2 error, 0x80 not present, ...).
int serial_iec_lib_open(unsigned int unit, unsigned int channel, const char *name, unsigned int length);
int serial_iec_lib_close(unsigned int unit, unsigned int channel);
int serial_iec_lib_read(unsigned int unit, unsigned int channel, uint8_t *data);
// The listing of name (the whole file as the unit sends it, the byte that came with the
// end included) into a new buffer the caller frees: its length, or -1 with no buffer when
// the unit reports an error before the first byte.
int serial_iec_lib_directory(unsigned int unit, const char *name, uint8_t **text);
// Reads the 256 bytes of a sector through a buffer channel and the block-read command: 0,
// or -1 when the unit reports a failure (the buffer is then undefined).
int serial_iec_lib_read_sector(unsigned int unit, unsigned int track, unsigned int sector, uint8_t *buffer);
