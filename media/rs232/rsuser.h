// The RS232 interface on the userport. The computer sends bit by bit on the transmit-data
// line (CIA2 port A bit 2) at up to 2400 baud, or byte by byte through CIA1's serial
// register above that; the line is sampled in machine cycles, the frames (a start bit,
// eight data bits least significant first, a stop bit) are rebuilt and each byte goes to
// the RS232 device. Received bytes are polled with the alarm "RSUser" and given to the
// computer as a start-bit signal (CIA2's FLAG) and the bits on the received-data line
// (port B bit 0), or as a whole byte into CIA2's serial register. A falling edge on port B
// bit 2 (DTR) connects the device.
#pragma once

#include <cstdint>

#include "framework/types.h"

struct alarm_context_s;
struct clk_guard_s;

extern int rsuser_enabled;  // RsUserEnable

// What the userport needs of the machine: the main CPU's clock, alarm context and clock
// guard. Filled once by the machine before rsuser_init.
struct rsuser_machine_hooks_t {
    const CLOCK *clk;
    struct alarm_context_s *const *alarm_context;
    struct clk_guard_s *const *clk_guard;
};
void rsuser_set_machine_hooks(const rsuser_machine_hooks_t *hooks);  // kept, not copied

void rsuser_init(long cycles_per_second, void (*start_bit)(void), void (*byte_in)(uint8_t b));
void rsuser_reset(void);
int rsuser_resources_init(void);
int rsuser_cmdline_options_init(void);

// CIA2 port B's output (every store, its reset and snapshot restore) and input bits.
void rsuser_write_ctrl(uint8_t b);
uint8_t rsuser_read_ctrl(void);
// CIA2 port A bit 2, the transmit-data line, whenever it changes (0, or 4 when set).
void rsuser_set_tx_bit(int level);
// A byte written to CIA1's serial register.
void rsuser_tx_byte(uint8_t b);

// The timing as the settings give it.
CLOCK rsuser_cycles_per_char(void);
CLOCK rsuser_cycles_per_bit(void);
int rsuser_connection(void);  // the device's slot, or -1
