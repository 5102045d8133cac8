// Line-level IEC devices. A unit watches the lines on every update: ATN going low starts an
// ATN phase (the unit pulls DATA to say it is present and receives the bytes under ATN), ATN
// going high ends it and acts on the first byte (LISTEN, TALK, UNLISTEN, UNTALK) and the
// secondary. A listener receives with the receive machine, a talker sends with the send
// machine; every wait is a clock comparison, and on each update a machine runs until it
// waits for a line or its timer. A byte under ATN that a unit acknowledges and the last
// byte of a file are told to the serial bus's callbacks, as the traps tell them (autostart
// waits for both).
#include "media/serial/iecdevice.h"

#include <cstring>

#include "framework/clkguard.h"
#include "framework/cmdline.h"
#include "framework/resources.h"
#include "framework/translate_ids.h"
#include "media/serial/serial.h"

namespace {

constexpr unsigned int num_units = 16;

iec_device_t devices[num_units];
int iec_device_enabled[num_units];  // the IECDevice settings
uint16_t enabled_mask;              // bit n: unit n's record is enabled
bool initialised;
uint8_t op_status;                  // what the last bus operation reported

// The lines a unit drives.
constexpr uint8_t release_both = 0xc0;
constexpr uint8_t pull_data = 0x40;
constexpr uint8_t pull_clk = 0x80;
constexpr uint8_t pull_both = 0x00;

// The drive-side port.
constexpr uint8_t port_data = 0x01;
constexpr uint8_t port_clk = 0x04;
constexpr uint8_t port_atn = 0x80;

// The waits in machine cycles (recomputed with the clock rate).
double cycles_per_us = 985248.0 / 1000000.0;
CLOCK delay_60, delay_80, delay_100, delay_200, delay_1000;

CLOCK cycles_of(double us)
{
    return static_cast<CLOCK>(us * cycles_per_us + 0.5);
}

void compute_delays(void)
{
    delay_60 = cycles_of(60);
    delay_80 = cycles_of(80);
    delay_100 = cycles_of(100);
    delay_200 = cycles_of(200);
    delay_1000 = cycles_of(1000);
}

int no_unit_write(unsigned int, uint8_t) { return 0; }
uint8_t no_port_read(void) { return port_data | port_clk | port_atn; }
void no_status_set(unsigned int, unsigned int, unsigned int) {}

const iec_device_bus_hooks_t no_bus = {
    .unit_write = no_unit_write,
    .drive_port_read = no_port_read,
    .status_set = no_status_set,
    .main_clk_guard = nullptr,
};
const iec_device_bus_hooks_t *bus = &no_bus;

void set_lines(unsigned int unit, uint8_t lines)
{
    bus->unit_write(unit, lines);
}

void set_status(uint8_t status)
{
    op_status = status;
}

unsigned int channel_of(uint8_t secondary)
{
    return secondary & 0x0fu;
}

// ---- The end of an ATN phase ----------------------------------------------------------

void atn_end(unsigned int unit, iec_device_t &d)
{
    const uint8_t primary = d.primary;
    const bool listen = primary == 0x20 + unit;
    const bool talk = primary == 0x40 + unit;

    if (listen || talk) {
        const unsigned int channel = channel_of(d.secondary);
        if (talk && (d.secondary & 0xf0) == 0xf0) {
            // A drive opens a channel with the name a LISTEN brings; after TALK an open
            // secondary only says which channel talks (the free KERNAL's CHKIN sends one).
            d.secondary = static_cast<uint8_t>(0x60 | channel);
        }
        switch (d.secondary & 0xf0) {
            case 0x60:
                if (listen) {
                    serial_bus_listen(unit, d.secondary, set_status);
                } else {
                    serial_bus_talk(unit, d.secondary, set_status);
                }
                break;
            case 0xe0:
                op_status = 0;
                serial_bus_close(unit, d.secondary, set_status);
                d.st[channel] = op_status;
                break;
            case 0xf0:
                op_status = 0;
                serial_bus_open(unit, d.secondary, set_status);
                d.st[channel] = op_status;
                break;
            default:
                break;
        }
        if (listen) {
            d.flags &= static_cast<uint8_t>(~IEC_DEVICE_FLAG_TALK);
            if (d.st[channel] == 0) {
                d.flags |= IEC_DEVICE_FLAG_LISTEN;
                d.state = 1;
            }
            set_lines(unit, pull_data);
        } else {
            d.state = 0;
            d.flags |= IEC_DEVICE_FLAG_TALK;
            d.flags &= static_cast<uint8_t>(~IEC_DEVICE_FLAG_LISTEN);
        }
    } else if (primary == 0x3f && (d.flags & IEC_DEVICE_FLAG_LISTEN)) {
        d.flags &= static_cast<uint8_t>(~IEC_DEVICE_FLAG_LISTEN);
        const unsigned int channel = channel_of(d.prev_secondary);
        op_status = d.st[channel];
        serial_bus_unlisten(unit, d.prev_secondary, set_status);
        d.st[channel] = op_status;
    } else if (primary == 0x5f && (d.flags & IEC_DEVICE_FLAG_TALK)) {
        serial_bus_untalk(unit, d.prev_secondary, set_status);
        d.flags &= static_cast<uint8_t>(~IEC_DEVICE_FLAG_TALK);
    }

    if (!(d.flags & (IEC_DEVICE_FLAG_LISTEN | IEC_DEVICE_FLAG_TALK))) {
        set_lines(unit, release_both);
    }
}

// ---- Receiving -----------------------------------------------------------------------------

void byte_received(unsigned int unit, iec_device_t &d)
{
    if (d.flags & IEC_DEVICE_FLAG_ATN) {
        if (d.primary == 0) {
            d.primary = d.data;
        } else if (d.secondary == 0) {
            d.secondary = d.data;
        }
        // Bit 4 set: UNLISTEN, UNTALK and the other $3x and $5x bytes, which every unit
        // acknowledges.
        if ((d.primary & 0x10) || (d.primary & 0x0f) == unit) {
            set_lines(unit, pull_data);
            d.state = 2;
            serial_trap_attention_seen();
        } else {
            d.state = 22;  // not addressed: no more acknowledges until the next ATN
        }
    } else if (d.flags & IEC_DEVICE_FLAG_LISTEN) {
        // A drive takes every byte of a transfer, also those it cannot store (a full disk,
        // a channel not open for writing): the error is for the error channel, not for
        // the bus, where a KERNAL may wait for the next handshake without a time-out.
        // After a refusal the rest of the transfer is not handed on.
        const unsigned int channel = channel_of(d.secondary);
        if (d.st[channel] == 0) {
            op_status = 0;
            serial_bus_write(unit, d.secondary, d.data, set_status);
            d.st[channel] = op_status;
        }
        set_lines(unit, pull_data);
        d.state = 2;
    }
}

void receive_step(unsigned int unit, iec_device_t &d, CLOCK clock, bool clk_high, bool data_high)
{
    const uint8_t state = d.state;
    switch (state) {
        case 0:
            if (clock >= d.timer) {
                d.state = 1;
            }
            break;
        case 1:
            if (!clk_high) {
                d.state = 2;
            }
            break;
        case 2:
            if (clk_high) {  // the talker is ready to send: so is the listener
                set_lines(unit, release_both);
                d.timer = clock + delay_200;
                d.state = 3;
            }
            break;
        case 3:
            if (!clk_high) {
                d.state = 6;
            } else if (!(d.flags & IEC_DEVICE_FLAG_ATN) && clock >= d.timer) {
                // The talker held CLK released for 200 us: end-or-identify, acknowledged
                // with a 60 us pulse on DATA.
                set_lines(unit, pull_data);
                d.timer = clock + delay_60;
                d.state = 4;
            }
            break;
        case 4:
            if (clock >= d.timer) {
                set_lines(unit, release_both);
                d.state = 5;
            }
            break;
        case 5:
            if (!clk_high) {
                d.state = 6;
            }
            break;
        case 21:
            if (!clk_high) {
                byte_received(unit, d);
            }
            break;
        default:
            if (state >= 6 && state <= 20) {
                if (!(state & 1)) {
                    if (clk_high) {  // the bit is valid while CLK is released
                        const uint8_t bit = static_cast<uint8_t>(1u << ((state - 6) / 2));
                        d.data = static_cast<uint8_t>(data_high ? (d.data | bit) : (d.data & ~bit));
                        d.state++;
                    }
                } else if (!clk_high) {
                    d.state++;
                }
            }
            break;  // 22 and up: nothing until the next ATN
    }
}

// ---- Sending -------------------------------------------------------------------------------

void fetch_byte(unsigned int unit, iec_device_t &d, CLOCK clock)
{
    const unsigned int channel = channel_of(d.secondary);
    op_status = d.st[channel];
    d.data = serial_bus_read(unit, d.secondary, set_status);
    d.st[channel] = op_status;
    if (op_status == 0) {
        // The first bit goes on the lines 80 us after the listener's readiness, when a
        // drive has pulled CLK and put the bit on DATA, not in the same cycle: a listener
        // may look for DATA released once more before it waits for CLK (the free KERNAL
        // does, late by a bad line at times) and would find the bit there instead.
        d.timer = clock + delay_80;
        d.state = 6;
    } else if (op_status == 0x40) {
        d.state = 4;  // the last byte: the listener's end-or-identify handshake first
        serial_trap_eof_seen();
    } else {
        d.flags &= static_cast<uint8_t>(~IEC_DEVICE_FLAG_TALK);
    }
}

void send_step(unsigned int unit, iec_device_t &d, CLOCK clock, bool clk_high, bool data_high)
{
    const uint8_t state = d.state;
    switch (state) {
        case 0:
            if (clk_high) {  // the turnaround: the computer has released CLK
                set_lines(unit, pull_clk);
                d.timer = clock + delay_80;
                d.state = 1;
            }
            break;
        case 1:
            if (clock >= d.timer) {
                set_lines(unit, release_both);
                d.state = 3;
            } else if (data_high) {
                fetch_byte(unit, d, clock);
            }
            break;
        case 3:
            if (data_high) {
                fetch_byte(unit, d, clock);
            }
            break;
        case 4:
            if (!data_high) {
                d.state = 5;
            }
            break;
        case 5:
            if (data_high) {
                d.timer = clock;
                d.state = 6;
            }
            break;
        case 22:
            if (clock >= d.timer) {
                set_lines(unit, pull_clk);
                d.timer = clock + delay_1000;
                d.state = 23;
            }
            break;
        case 23:
            if (!data_high) {  // acknowledged
                const unsigned int channel = channel_of(d.secondary);
                if (d.st[channel] == 0x40) {
                    d.st[channel] = 0;
                    d.flags &= static_cast<uint8_t>(~IEC_DEVICE_FLAG_TALK);
                    set_lines(unit, release_both);
                } else {
                    d.timer = clock;
                    d.state = 1;
                }
            } else if (clock >= d.timer) {
                // Nobody acknowledged within 1 ms: the byte is given up.
                set_lines(unit, release_both);
                d.timer = clock + delay_100;
                d.state = 24;
            }
            break;
        case 24:
            if (clock >= d.timer) {
                set_lines(unit, pull_clk);
                d.state = 25;
            }
            break;
        case 25:
            if (!data_high) {
                d.timer = clock;
                d.state = 1;
            }
            break;
        default:
            if (state >= 6 && state <= 21 && clock >= d.timer) {
                if (!(state & 1)) {
                    // CLK pulled, the bit on DATA.
                    const bool bit = (d.data >> ((state - 6) / 2)) & 1;
                    set_lines(unit, bit ? pull_clk : pull_both);
                } else {
                    // CLK released: the bit is valid.
                    set_lines(unit, data_high ? release_both : pull_data);
                }
                d.timer = clock + delay_60;
                d.state++;
            }
            break;  // 2: nothing
    }
}

// One look at the lines: the ATN edges, then one step of the machine that runs.
void look_at_lines(unsigned int unit, iec_device_t &d, CLOCK clock)
{
    const uint8_t port = bus->drive_port_read();
    const bool atn_low = !(port & port_atn);
    const bool clk_high = (port & port_clk) != 0;
    const bool data_high = (port & port_data) != 0;

    if (atn_low && !(d.flags & IEC_DEVICE_FLAG_ATN)) {
        d.state = 0;
        d.flags |= IEC_DEVICE_FLAG_ATN;
        d.prev_secondary = d.secondary;
        d.primary = 0;
        d.secondary = 0;
        d.timer = clock + delay_100;
        set_lines(unit, pull_data);
    }
    if (!atn_low && (d.flags & IEC_DEVICE_FLAG_ATN)) {
        d.flags &= static_cast<uint8_t>(~IEC_DEVICE_FLAG_ATN);
        atn_end(unit, d);
    }

    if (d.flags & (IEC_DEVICE_FLAG_ATN | IEC_DEVICE_FLAG_LISTEN)) {
        receive_step(unit, d, clock, clk_high, data_high);
    } else if (d.flags & IEC_DEVICE_FLAG_TALK) {
        send_step(unit, d, clock, clk_high, data_high);
    }
}

// The machine runs until it waits for a line or for its timer: whatever has become true by
// this clock is acted on now, not one step per access of the computer, which may change a
// line again before its next access.
void update_unit(unsigned int unit, CLOCK clock)
{
    iec_device_t &d = devices[unit];
    for (int steps = 0; steps < 64; steps++) {
        const uint8_t state = d.state, flags = d.flags, primary = d.primary, secondary = d.secondary;
        const CLOCK timer = d.timer;
        look_at_lines(unit, d, clock);
        if (d.state == state && d.flags == flags && d.primary == primary && d.secondary == secondary
            && d.timer == timer) {
            break;
        }
    }
}

// ---- Settings ------------------------------------------------------------------------------

#define UNIT_PARAM(n) reinterpret_cast<void *>(static_cast<intptr_t>(n))

#define UNIT_RESOURCE(n)                                                                           \
    { "IECDevice" #n, 0, RESOURCE_EVENT_SHARED, 0, &iec_device_enabled[n], iec_device_set_enabled, \
      UNIT_PARAM(n) }

const resource_int_t resources_int[] = {
    UNIT_RESOURCE(4), UNIT_RESOURCE(5), UNIT_RESOURCE(8), UNIT_RESOURCE(9), UNIT_RESOURCE(10), UNIT_RESOURCE(11),
    RESOURCE_INT_LIST_END
};

#define UNIT_OPTIONS(n)                                                                         \
    { "-iecdevice" #n, SET_RESOURCE, 0, nullptr, nullptr, "IECDevice" #n, (resource_value_t)1, 0, \
      IDCLS_ENABLE_IEC_DEVICE_EMULATION_FOR_DEVICE_##n },                                        \
    { "+iecdevice" #n, SET_RESOURCE, 0, nullptr, nullptr, "IECDevice" #n, (resource_value_t)0, 0, \
      IDCLS_DISABLE_IEC_DEVICE_EMULATION_FOR_DEVICE_##n }

const cmdline_option_t cmdline_options[] = {
    UNIT_OPTIONS(4), UNIT_OPTIONS(5), UNIT_OPTIONS(8), UNIT_OPTIONS(9), UNIT_OPTIONS(10), UNIT_OPTIONS(11),
    CMDLINE_LIST_END
};

} // namespace

void iec_device_set_bus_hooks(const iec_device_bus_hooks_t *hooks)
{
    bus = hooks != nullptr ? hooks : &no_bus;
}

void iec_device_update(CLOCK clock)
{
    for (uint16_t mask = enabled_mask; mask != 0; mask &= static_cast<uint16_t>(mask - 1)) {
        update_unit(static_cast<unsigned int>(__builtin_ctz(mask)), clock);
    }
}

void iec_device_set_clock_rate(long cycles_per_second)
{
    cycles_per_us = static_cast<double>(cycles_per_second) / 1000000.0;
    compute_delays();
}

void iec_device_enable(unsigned int unit)
{
    if (!initialised || unit >= num_units || devices[unit].enabled) {
        return;
    }
    iec_device_t &d = devices[unit];
    d.enabled = 1;
    d.flags = 0;
    d.timer = 0;
    std::memset(d.st, 0, sizeof d.st);
    enabled_mask = static_cast<uint16_t>(enabled_mask | (1u << unit));
}

void iec_device_disable(unsigned int unit)
{
    if (!initialised || unit >= num_units || !devices[unit].enabled) {
        return;
    }
    set_lines(unit, release_both);
    devices[unit].enabled = 0;
    devices[unit].timer = 0;
    enabled_mask = static_cast<uint16_t>(enabled_mask & ~(1u << unit));
}

int iec_device_set_enabled(int value, void *param)
{
    const auto unit = static_cast<unsigned int>(reinterpret_cast<intptr_t>(param));
    if (unit != 4 && unit != 5 && (unit < 8 || unit > 11)) {
        return -1;
    }
    iec_device_enabled[unit] = value;
    if (value) {
        iec_device_enable(unit);
    } else {
        iec_device_disable(unit);
    }
    bus->status_set(2, unit, value ? 1 : 0);
    return 0;
}

void iec_device_clk_overflow(CLOCK amount, void *data)
{
    (void)data;
    for (iec_device_t &d : devices) {
        if (d.timer != 0) {
            d.timer -= amount;
        }
    }
}

void iec_device_init(void)
{
    static clk_guard_t *guarded_by = nullptr;
    clk_guard_t *guard = bus->main_clk_guard != nullptr ? *bus->main_clk_guard : nullptr;
    if (guard != nullptr && guard != guarded_by) {
        clk_guard_add_callback(guard, iec_device_clk_overflow, nullptr);
        guarded_by = guard;
    }
    compute_delays();
    for (unsigned int unit = 0; unit < num_units; unit++) {
        devices[unit].enabled = 0;
        set_lines(unit, release_both);
    }
    enabled_mask = 0;
    initialised = true;
    for (unsigned int unit = 0; unit < num_units; unit++) {
        if (iec_device_enabled[unit]) {
            iec_device_enable(unit);
        }
    }
}

void iec_device_reset(void)
{
    for (unsigned int unit = 0; unit < num_units; unit++) {
        iec_device_t &d = devices[unit];
        if (!d.enabled) {
            continue;
        }
        set_lines(unit, release_both);
        d.flags = 0;
        d.timer = 0;
        std::memset(d.st, 0, sizeof d.st);
    }
}

int iec_device_resources_init(void)
{
    return resources_register_int(resources_int);
}

int iec_device_cmdline_options_init(void)
{
    return cmdline_register_options(cmdline_options);
}

const iec_device_t *iec_device_get(unsigned int unit)
{
    return unit < num_units ? &devices[unit] : nullptr;
}
