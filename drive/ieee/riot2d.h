// RIOT2 of the job-code IEEE-488 drives: the 6532 whose port A carries the bus's control
// lines (ATN, DAV, EOI in; NRFD, NDAC, EOI, DAV out) and port B the LEDs and the device
// number; its interrupt goes to the drive CPU's IRQ.
#pragma once

#include "drive/drive.h"

void riot2d_setup_context(drive_context_t *drv);
void riot2d_init(drive_context_t *drv);
