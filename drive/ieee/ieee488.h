// The IEEE-488 bus between the IEEE-488 drives and an emulated device side: the eight-bit
// data bus and the control lines ATN, DAV, NRFD, NDAC and EOI, each low while any
// participant pulls it (wired AND). The machine has no IEEE-488 port, so nobody pulls ATN
// and the device side stays in its wait state; only the drives' own traffic remains.
#pragma once

#include <cstdint>

// Participants, one bit each in a line's set.
enum : uint8_t {
    IEEE488_DEVICE = 1,  // the emulated device side
    IEEE488_COMPUTER = 2,
    IEEE488_DRV0 = 4,    // unit 8
    IEEE488_DRV1 = 8,    // units 9 to 11
};

// The set of participants pulling each line low; empty: released.
struct ieee488_lines_t {
    uint8_t atn, dav, nrfd, ndac, eoi;
};
extern ieee488_lines_t ieee488_lines;
// The data bus as the drives read it: the AND of every participant's byte.
extern uint8_t ieee488_bus;

// The device side's states; it leaves WaitATN only on "ATN low".
enum ieee488_state_t {
    IEEE488_WAIT_ATN,
    IEEE488_IN1,
    IEEE488_IN2,
    IEEE488_OLD_PET,
    IEEE488_OUT1,
    IEEE488_OUT1A,
    IEEE488_OUT2,
};
ieee488_state_t ieee488_device_state(void);

// Pull a line with the participant's bit; release with a mask of the bits that stay (a
// participant releases with the complement of its bit). DAV, NRFD and NDAC tell the
// device side when the line changes level, while emulation is on.
void set_dav(uint8_t bit);
void clr_dav(uint8_t mask);
void set_nrfd(uint8_t bit);
void clr_nrfd(uint8_t mask);
void set_ndac(uint8_t bit);
void clr_ndac(uint8_t mask);
void set_eoi(uint8_t bit);
void clr_eoi(uint8_t mask);

// A drive's byte on the data bus.
void drv0_set_bus(uint8_t value);
void drv1_set_bus(uint8_t value);

// Whether line events reach the device side (the virtual-devices setting).
void ieee488_set_emulation(unsigned int flag);

// All lines released, every byte $FF, the device side waiting (for tests and start-up).
void ieee488_reset(void);
