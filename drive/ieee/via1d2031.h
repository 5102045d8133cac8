// VIA1 of the 2031: the 6522 between the drive CPU and the IEEE-488 bus. Port A is the data
// bus, port B the handshake lines (talking or listening by bit 4), ATN and the device
// number; its interrupt goes to the drive CPU's IRQ.
#pragma once

#include <cstdint>

#include "drive/drive.h"

void via1d2031_setup_context(drive_context_t *drv);
void via1d2031_init(drive_context_t *drv);

// The chip's pages ($1800-$1BFF).
uint8_t via1d2031_read(drive_context_t *drv, uint16_t address);
uint8_t via1d2031_peek(drive_context_t *drv, uint16_t address);
void via1d2031_store(drive_context_t *drv, uint16_t address, uint8_t value);
