// The IEC serial bus between the computer, the true drives and the line-level IEC devices:
// the shared line record, who takes part on the lines, the pair of handlers that the
// computer's CIA2 calls for each write and read of its IEC lines (chosen whenever the
// participants change), the catch-up of the drives and devices before every such access,
// and the ATN edge and acknowledge of the drives.
//
// The computer's side of the record (its lines from CIA2 port A, the wired AND into the
// port bytes) is the machine's: it registers those two operations at its IEC set-up. The
// true drives plug in through iecbus_set_drive_hooks; until a drive family does, no true
// drive is on the bus and the handler pairs serve the line-level devices alone.
#pragma once

#include <cstdint>

#include "framework/types.h"

// The IEC line state (one record for the whole bus). All bytes with 1 = line released.
struct iecbus_t {
    uint8_t drv_bus[16];   // per unit: the lines it drives, bit 6 CLK, bit 7 DATA
    uint8_t drv_data[16];  // per unit: a drive's raw output (bit 1 DATA, bit 3 CLK, bit 4 ATN ack)
    uint8_t drv_port;      // what the drives read: bit 0 DATA, bit 2 CLK, bit 7 ATN
    uint8_t cpu_bus;       // the computer's lines: bit 4 ATN, bit 6 CLK, bit 7 DATA
    uint8_t cpu_port;      // wired AND of the computer's and units 4-11's lines
    uint8_t iec_fast_1541; // echo byte: the computer's last write while nobody is on the lines
};

iecbus_t *iecbus_get(void);

// ---- Participants and the handler pairs ----------------------------------------------------
// Kinds of iecbus_status_set.
enum {
    IECBUS_STATUS_TRUEDRIVE = 0,      // true drive emulation on or off (unit not used)
    IECBUS_STATUS_DRIVETYPE = 1,      // the unit has a drive type (non-zero) or not
    IECBUS_STATUS_IECDEVICE = 2,      // a line-level IEC device is on the unit or not
    IECBUS_STATUS_VIRTUALDEVICES = 3, // the KERNAL traps on or off
};
// Who answers for a unit on the line level.
enum {
    IECBUS_UNIT_NOBODY = 0,
    IECBUS_UNIT_TRUEDRIVE = 1,
    IECBUS_UNIT_IECDEVICE = 2,
};
// Records a change of the participants and chooses the handler pair; any other kind only
// recomputes.
void iecbus_status_set(unsigned int kind, unsigned int unit, unsigned int enabled);
int iecbus_unit_status(unsigned int unit);  // IECBUS_UNIT_* of unit 0-15

// The computer's CIA2 port A: value is NOT port A (bit 3 ATN, bit 4 CLK, bit 5 DATA out);
// the read's bits 6 (CLK) and 7 (DATA) become port A's input bits. Each runs the current pair.
void iecbus_cpu_write(uint8_t value, CLOCK clk);
uint8_t iecbus_cpu_read(CLOCK clk);
// What a read would give now, without bringing anyone up to the clock (the monitor's peek).
uint8_t iecbus_cpu_peek(void);
// A snapshot's port A (NOT port A): the computer's lines, and the ATN level the drives are
// taken to have seen, so that only a real change reaches them at the next write.
void iecbus_cpu_undump(uint8_t value);

// All lines released; the drive-side port byte $85. Once at start-up.
void iecbus_init(void);

// ---- For the line-level IEC devices ------------------------------------------------------------
// Sets the lines unit 0-15 drives (bit 6 CLK, bit 7 DATA, 1 released) and updates the
// ports: 1, or 0 when the machine has not registered its port update yet (or unit > 15).
int iecbus_unit_write(unsigned int unit, uint8_t byte);
uint8_t iecbus_drive_port_read(void);

// ---- What the machine registers ------------------------------------------------------------
struct iecbus_machine_hooks_t {
    void (*cpu_undump)(uint8_t value);  // the computer bus byte from NOT port A
    void (*update_ports)(void);         // the wired AND into cpu_port and drv_port
};
void iecbus_set_machine_hooks(const iecbus_machine_hooks_t *hooks);  // kept, not copied; NULL: none
void iecbus_update_ports(void);

// ---- Where the true drives plug in -----------------------------------------------------------
// Filled once by the drive family. Units are 8-11. atn_changed passes an ATN transition: a
// 1541-family drive takes it on VIA1's CA1 (the inverted ATN line: 1 when ATN went low),
// a 1581 as a falling edge on its CIA's FLAG, only when ATN went low. is_1581 chooses the
// ATN acknowledge rule below. Empty slots: no drive runs, no edge is passed, and a unit's
// bus byte is recomputed only while execute is there.
struct iecbus_drive_hooks_t {
    void (*execute)(unsigned int unit, CLOCK main_clk);  // the unit's drive CPU catches up
    void (*execute_all)(CLOCK main_clk);                  // every enabled drive CPU catches up
    void (*atn_changed)(unsigned int unit, int atn_low);
    int (*is_1581)(unsigned int unit);
};
void iecbus_set_drive_hooks(const iecbus_drive_hooks_t *hooks);  // kept, not copied; NULL: none

// The bus byte of a drive from its output byte d and the computer bus byte c: CLK from d's
// bit 3; DATA from d's bit 1, held low by the ATN acknowledge logic: a 1541-family drive
// while its acknowledge (d bit 4) and ATN (c bit 4) disagree, a 1581 while both are low.
inline uint8_t iecbus_drive_bus_byte(uint8_t d, uint8_t c, bool is_1581)
{
    const bool ack_released = is_1581 ? ((d | c) & 0x10) != 0 : ((d ^ c) & 0x10) == 0;
    const bool data = (d & 0x02) && ack_released;
    return static_cast<uint8_t>(((d << 3) & 0x40) | (data ? 0x80 : 0));
}
