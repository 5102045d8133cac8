// RIOT1 of the job-code IEEE-488 drives: the 6532 whose ports carry the IEEE-488 data bus
// (port A in, port B out). It has no interrupt.
#pragma once

#include <cstdint>

#include "drive/drive.h"

void riot1d_setup_context(drive_context_t *drv);
void riot1d_init(drive_context_t *drv);

// The chip's pages: address bit 7 clear is RIOT1, set RIOT2 (riot2d.h).
uint8_t riot_drive_read(drive_context_t *drv, uint16_t address);
void riot_drive_store(drive_context_t *drv, uint16_t address, uint8_t value);
