// Line-level IEC devices: units 4, 5 and 8-11 that answer on the emulated ATN, CLK and
// DATA lines themselves, so that any KERNAL's own serial code reaches the bus's devices. One
// state machine per unit performs the listener's and the talker's handshake with its waits
// in machine cycles, decodes the bytes sent under ATN and hands the open, close, listen,
// talk, unlisten, untalk, write and read they mean to the serial bus operations, where the
// unit's virtual drive, file-system device or printer serves them as it serves the traps.
// The machines run only when the IEC bus module brings them up to the computer's clock:
// before every access of the computer to its IEC port, and after every write, so that
// they see each change of the computer's lines at the cycle it is made.
#pragma once

#include <cstdint>

#include "framework/types.h"

struct clk_guard_s;

// One unit's state machine.
struct iec_device_t {
    uint8_t enabled;         // 1 while the unit takes part
    uint8_t data;            // the byte being received or sent
    uint8_t state;           // receive machine 0-22 or send machine 0-25
    uint8_t flags;           // IEC_DEVICE_FLAG_*
    uint8_t primary;         // first byte of the current ATN phase (0 before it)
    uint8_t secondary;       // second byte of the current ATN phase (0 before it)
    uint8_t prev_secondary;  // the secondary of the ATN phase before
    uint8_t st[16];          // the last status byte of each channel
    CLOCK timer;             // the machine clock at which the current wait ends
};
#define IEC_DEVICE_FLAG_ATN 0x80     // receiving bytes under ATN
#define IEC_DEVICE_FLAG_LISTEN 0x40
#define IEC_DEVICE_FLAG_TALK 0x20

// What the machines need of the IEC bus and the machine: the lines (a unit's bus byte,
// bit 6 CLK and bit 7 DATA, 1 released; the drive-side port byte with bit 0 DATA, bit 2 CLK
// and bit 7 ATN), the bus's participant status (kind 2: a line-level device on the unit or
// not) and the main CPU's clock guard. Filled once by the machine before the serial bus
// starts; until then the lines read released and writes go nowhere.
struct iec_device_bus_hooks_t {
    int (*unit_write)(unsigned int unit, uint8_t byte);
    uint8_t (*drive_port_read)(void);
    void (*status_set)(unsigned int kind, unsigned int unit, unsigned int enabled);
    struct clk_guard_s *const *main_clk_guard;
};
void iec_device_set_bus_hooks(const iec_device_bus_hooks_t *hooks);  // kept, not copied; NULL: none

// Runs the machine of every enabled unit up to the clock.
void iec_device_update(CLOCK clock);

void iec_device_init(void);
void iec_device_reset(void);
void iec_device_set_clock_rate(long cycles_per_second);
int iec_device_resources_init(void);
int iec_device_cmdline_options_init(void);

void iec_device_enable(unsigned int unit);
void iec_device_disable(unsigned int unit);
// The setter of IECDevice4 ... IECDevice11; -1 for any other unit.
int iec_device_set_enabled(int value, void *param);
void iec_device_clk_overflow(CLOCK amount, void *data);

// The record of unit 0-15 (for the monitor and tests).
const iec_device_t *iec_device_get(unsigned int unit);
