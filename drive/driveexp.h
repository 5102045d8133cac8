// The drive expansions of the IEC drives: the parallel cable's settings and the Dolphin
// DOS 3 PIA at $5000 (a 6821 whose port A is the cable), and the Professional DOS ROM of
// the 1570/1571 with its bank latch at $6000-$7FFF. The computer's end of the cable is the
// machine's, reached through a hook record it fills at set-up.
#pragma once

#include <cstdint>

#include "drive/drive.h"

int driveexp_resources_init(void);
void driveexp_resources_shutdown(void);
int driveexp_cmdline_options_init(void);

// Per unit: the PIA record, its registers and the bank latch cleared, and the pages (after
// the IEC family's, which they replace).
void driveexp_init(drive_context_t *drv);
void driveexp_reset(drive_context_t *drv);
void driveexp_mem_init(drive_context_t *drv, unsigned int type);

// The computer's handshake on the PIA's control lines: 0 CA1, 1 CA2, 2 CB1, 3 CB2.
void drivepia_signal(drive_context_t *drv, int line);

// The computer's end of the cable: the drive's byte (handshake 1 pulses the computer's
// FLAG) and the byte the computer puts on it (a flag of 1 strobes the computer's FLAG
// first). Empty slots: nothing is sent and the cable reads $FF.
struct driveexp_cable_hooks_t {
    void (*drive_write)(uint8_t data, int handshake, unsigned int unit);
    uint8_t (*drive_read)(int handshake);
};
void driveexp_set_cable_hooks(const driveexp_cable_hooks_t *hooks);  // kept; NULL: none
void parallel_cable_write(uint8_t data, int handshake, unsigned int unit);
uint8_t parallel_cable_read(int handshake);
