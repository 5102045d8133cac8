// The PS/2 mouse on the userport: receives command frames from the computer bit by bit,
// answers from an eight-byte queue and clocks the answers out, one half clock period (75
// cycles) per alarm step.

#include "machine/ps2mouse.h"

#include "framework/alarm.h"
#include "framework/cmdline.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "framework/translate_ids.h"
#include "machine/maincpu.h"

// Runs a state machine driven from two sides: the computer's port writes and an alarm that toggles
// the clock line. A write that raises the clock while data is low starts reception in state 1;
// states 2 to 11 take in the frame, and state 12 runs the command, which fills the queue. States
// 13 to 23 then send the queued bytes until the queue is empty and the state returns to 0.
// Movement is the difference between host positions at successive commands, so last_x and last_y
// carry over from one command to the next.
int ps2mouse_enabled = 0;
int mouse_enabled = 0;

namespace {

const CLOCK PS2_HALF_PERIOD = 75;

const uint8_t PS2_CLK = 0x40;
const uint8_t PS2_DATA = 0x80;

const uint8_t PS2_REPLY_OK = 0xfa;
const uint8_t PS2_REPLY_ERROR = 0xfc;
const uint8_t PS2_CMD_READ_DATA = 0xeb;
const uint8_t PS2_CMD_SET_REMOTE_MODE = 0xf0;
const uint8_t PS2_CMD_GET_DEVICE_ID = 0xf2;

const uint8_t STATUS_ALWAYS = 0x08;
const uint8_t STATUS_X_SIGN = 0x10;
const uint8_t STATUS_Y_SIGN = 0x20;

// What the computer reads back; the alarm drives the clock and data bits in it.
uint8_t line_byte = 0xff;
uint8_t host_lines = 0xff;
// Holds the last written byte, to find a rising clock edge. While sending, the alarm also keeps
// the current data bit here from the rising to the falling half.
uint8_t last_lines = 0xff;
int protocol_state = 0;
uint8_t shift_byte = 0;
// Running parity in bit 7, flipped by each one bit. It ends at 0 after a good received frame and
// starts at 0x80 for a sent byte, which gives odd parity.
uint8_t parity_byte = 0;
uint8_t out_queue[8];
uint8_t queue_write = 0;
uint8_t queue_read = 0;
// Button bits persist here between commands; the sign bits are added to a copy for each reply.
uint8_t status_byte = STATUS_ALWAYS;
uint8_t last_x = 0;
uint8_t last_y = 0;

alarm_t *ps2mouse_alarm = nullptr;
log_t ps2mouse_log = LOG_ERR;
const ps2mouse_input_hooks_t *platform = nullptr;

uint8_t host_x(void)
{
    if (platform != nullptr && platform->get_x != nullptr) {
        return platform->get_x();
    }
    return mouse_enabled ? 0 : 0xff;
}

uint8_t host_y(void)
{
    if (platform != nullptr && platform->get_y != nullptr) {
        return platform->get_y();
    }
    return mouse_enabled ? 0 : 0xff;
}

// Movement of one axis since the last position; sets the sign bit in *status.
uint8_t movement(uint8_t now, uint8_t last, uint8_t sign_bit, uint8_t *status)
{
    uint8_t d = (uint8_t)(now - last);
    if (now < last) {
        // Positions wrap at 0x80, so a drop from the top 16 values to the bottom 16 counts as
        // forward movement. From 0x7E to 0x02 the difference is 0x84, and adding 0x80 gives 4.
        if (last > 0x6f && now <= 0x0f) {
            d = (uint8_t)(d + 0x80);
        } else {
            *status |= sign_bit;
        }
    } else if (now > last) {
        // The same wrap backwards: from 0x02 to 0x7E the difference is 0x7C, and adding 0x80 gives
        // 0xFC, which is -4 with the sign bit set.
        if (last <= 0x0f && now > 0x6f) {
            *status |= sign_bit;
            d = (uint8_t)(d + 0x80);
        }
    }
    return d;
}

void set_data_bit(int bit)
{
    line_byte = (uint8_t)((line_byte & ~PS2_DATA) | (bit ? PS2_DATA : 0));
}

int host_data_bit(void)
{
    return (host_lines & PS2_DATA) ? 1 : 0;
}

void ps2mouse_line_alarm(CLOCK offset, void *data)
{
    (void)offset;
    (void)data;
    alarm_unset(ps2mouse_alarm);
    // Besides toggling the clock this pulls data low, so a state that wants data high must set it
    // again on both halves. State 13 leaves it low, and that low level is the start bit of a sent
    // byte.
    line_byte = (uint8_t)((line_byte ^ PS2_CLK) & 0x7f);
    const bool rising = (line_byte & PS2_CLK) != 0;
    // A state is left on its falling half, so a bit's state covers one rising and one falling
    // step.
    bool advance = !rising;
    bool set_again = true;

    switch (protocol_state) {
    case 1:
        set_data_bit(host_data_bit());
        shift_byte = 0;
        parity_byte = 0;
        break;
    case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 9:
        if (rising) {
            const int bit = host_data_bit();
            // Bits arrive lowest first and are pushed in from the top: 1,1,0,1,0,1,1,1 ends up as
            // 0xEB.
            shift_byte = (uint8_t)((shift_byte >> 1) | (bit ? 0x80 : 0));
            if (bit) {
                parity_byte ^= 0x80;
            }
        }
        set_data_bit(host_data_bit());
        break;
    case 10:
        if (rising && host_data_bit()) {
            parity_byte ^= 0x80;
        }
        set_data_bit(1);
        break;
    case 11:
        if (rising) {
            // Data and parity bit together hold an odd number of ones; the stop bit makes the
            // number even, which brings parity_byte back to 0.
            if (host_data_bit()) {
                parity_byte ^= 0x80;
            }
            set_data_bit(1);
        } else {
            // The acknowledge bit: low after good parity, high after an error.
            set_data_bit(parity_byte & 0x80);
        }
        break;
    case 12:
        set_data_bit(1);
        // The handler itself moves the state to 13, so the state must not be advanced here as
        // well.
        set_again = ps2mouse_handle_command(shift_byte) != 0;
        advance = false;
        break;
    case 13:
        advance = false;
        if (ps2mouse_queue_is_empty()) {
            line_byte |= PS2_CLK | PS2_DATA;
            protocol_state = 0;
            set_again = false;
        } else if (!(host_lines & PS2_CLK)) {
            // While the computer holds the clock low, sending waits. Forcing the clock low here
            // makes the next step a rising one again, so a byte starts no earlier than the falling
            // step after the release.
            line_byte &= (uint8_t)~PS2_CLK;
        } else if (!rising) {
            parity_byte = 0x80;
            shift_byte = ps2mouse_queue_get();
            protocol_state = 14;
        }
        break;
    case 14: case 15: case 16: case 17: case 18: case 19: case 20: case 21:
        if (rising) {
            // The bit is put out on the rising half and repeated from last_lines on the falling
            // half, because the start of the step has cleared it.
            set_data_bit(shift_byte & 1);
            last_lines = line_byte;
            if (shift_byte & 1) {
                parity_byte ^= 0x80;
            }
            shift_byte >>= 1;
        } else {
            set_data_bit(last_lines & PS2_DATA);
        }
        break;
    case 22:
        if (rising) {
            // For 0xFA, six ones flip the initial 0x80 six times, so the parity bit is 1 and the
            // total is odd.
            line_byte |= parity_byte;
            last_lines = line_byte;
        } else {
            set_data_bit(last_lines & PS2_DATA);
        }
        break;
    case 23:
        set_data_bit(1);
        if (!rising) {
            protocol_state = 13;
            advance = false;
        }
        break;
    default:
        // State 0 lands here if ps2mouse_reset ran while the alarm was still set: the lines are
        // released and the clock stops.
        line_byte |= PS2_CLK | PS2_DATA;
        protocol_state = 0;
        set_again = false;
        advance = false;
        break;
    }

    if (advance) {
        protocol_state++;
    }
    if (set_again) {
        alarm_set(ps2mouse_alarm, maincpu_clk + PS2_HALF_PERIOD);
    }
}

const resource_int_t resources_int[] = {
    { "ps2mouse", 0, RESOURCE_EVENT_SHARED, 0, &ps2mouse_enabled, ps2mouse_set_enabled, nullptr },
    { "Mouse", 0, RESOURCE_EVENT_SHARED, 0, &mouse_enabled, mouse_set_enabled, nullptr },
    RESOURCE_INT_LIST_END
};

const cmdline_option_t cmdline_options[] = {
    { "-ps2mouse", SET_RESOURCE, 0, nullptr, nullptr, "PS2Mouse", (resource_value_t)1, 0,
      IDCLS_ENABLE_PS_2_MOUSE_ON_USERPORT },
    { "+ps2mouse", SET_RESOURCE, 0, nullptr, nullptr, "PS2Mouse", (resource_value_t)0, 0,
      IDCLS_DISABLE_PS_2_MOUSE_ON_USERPORT },
    CMDLINE_LIST_END
};

} // namespace

// ---- Queue --------------------------------------------------------------------------------

int ps2mouse_queue_put(uint8_t value)
{
    // One slot stays free so that full and empty differ; the queue therefore holds seven bytes.
    if (((queue_write + 1) & 7) == queue_read) {
        return 0;
    }
    out_queue[queue_write] = value;
    queue_write = (uint8_t)((queue_write + 1) & 7);
    return 1;
}

int ps2mouse_queue_is_empty(void)
{
    return queue_write == queue_read;
}

uint8_t ps2mouse_queue_get(void)
{
    // The caller must check ps2mouse_queue_is_empty first: reading an empty queue moves queue_read
    // past queue_write, and the queue then looks full.
    const uint8_t value = out_queue[queue_read];
    queue_read = (uint8_t)((queue_read + 1) & 7);
    return value;
}

// ---- Commands -----------------------------------------------------------------------------

int ps2mouse_handle_command(uint8_t command)
{
    // Set before the parity check, so that an error reply is sent in the same way as a normal one.
    protocol_state = 13;
    if (parity_byte != 0) {
        return ps2mouse_queue_put(PS2_REPLY_ERROR);
    }
    switch (command) {
    case PS2_CMD_READ_DATA: {
        uint8_t status = status_byte;
        const uint8_t x = host_x();
        const uint8_t y = host_y();
        const uint8_t dx = movement(x, last_x, STATUS_X_SIGN, &status);
        last_x = x;
        const uint8_t dy = movement(y, last_y, STATUS_Y_SIGN, &status);
        last_y = y;
        // Both movements have to be computed before this, as they set sign bits in the status byte
        // that goes out ahead of them.
        return ps2mouse_queue_put(PS2_REPLY_OK) && ps2mouse_queue_put(status)
               && ps2mouse_queue_put(dx) && ps2mouse_queue_put(dy);
    }
    case PS2_CMD_SET_REMOTE_MODE:
        // Takes the present position as the origin, so the next read reports movement from here
        // on.
        last_x = host_x();
        last_y = host_y();
        return ps2mouse_queue_put(PS2_REPLY_OK);
    case PS2_CMD_GET_DEVICE_ID:
        return ps2mouse_queue_put(PS2_REPLY_OK) && ps2mouse_queue_put(0x00);
    default:
        return ps2mouse_queue_put(PS2_REPLY_ERROR);
    }
}

// ---- The wire -----------------------------------------------------------------------------

void ps2mouse_write_lines(uint8_t value)
{
    host_lines = value;
    // A rising clock with data low is the computer's request to send; it counts in the idle state
    // only, so writes during a transfer merely update the lines the alarm samples.
    if (!(last_lines & PS2_CLK) && (value & PS2_CLK) && protocol_state == 0
        && !(value & PS2_DATA)) {
        line_byte = value;
        protocol_state = 1;
        if (ps2mouse_alarm != nullptr) {
            alarm_set(ps2mouse_alarm, maincpu_clk + PS2_HALF_PERIOD);
        }
    }
    last_lines = value;
}

uint8_t ps2mouse_read_lines(void)
{
    return line_byte;
}

// ---- Buttons and pots ---------------------------------------------------------------------

void mouse_button_left(int pressed)
{
    status_byte = (uint8_t)(pressed ? (status_byte | 0x01) : (status_byte & ~0x01));
}

void mouse_button_right(int pressed)
{
    status_byte = (uint8_t)(pressed ? (status_byte | 0x02) : (status_byte & ~0x02));
}

uint8_t mouse_get_x(void)
{
    return 0;
}

uint8_t mouse_get_y(void)
{
    return 0;
}

// ---- Settings and lifecycle ---------------------------------------------------------------

int ps2mouse_set_enabled(int value, void *param)
{
    (void)param;
    ps2mouse_enabled = value;
    return 0;
}

int mouse_set_enabled(int value, void *param)
{
    (void)param;
    // Stored before the hook runs, so that the hook sees the new value.
    mouse_enabled = value;
    if (platform != nullptr && platform->mouse_changed != nullptr) {
        platform->mouse_changed();
    }
    return 0;
}

void ps2mouse_set_input_hooks(const ps2mouse_input_hooks_t *p)
{
    // The pointer itself is kept, so the table must outlive its use. Set it before the init
    // functions, which call its slots.
    platform = p;
}

void ps2mouse_reset(void)
{
    line_byte = 0xff;
    host_lines = 0xff;
    // A high clock here means that the first write must pull the clock low before a rising edge
    // can be seen.
    last_lines = 0xff;
    protocol_state = 0;
    parity_byte = 0;
    last_x = 0;
    last_y = 0;
    status_byte = STATUS_ALWAYS;
    queue_write = 0;
    queue_read = 0;
}

void ps2mouse_init(void)
{
    if (ps2mouse_log == LOG_ERR) {
        ps2mouse_log = log_open("ps2mouse");
    }
    ps2mouse_alarm = alarm_new(maincpu_alarm_context, "PS2MOUSEAlarm", ps2mouse_line_alarm, nullptr);
    ps2mouse_reset();
    if (platform != nullptr && platform->init != nullptr) {
        platform->init();
    }
}

int ps2mouse_resources_init(void)
{
    if (resources_register_int(resources_int) < 0) {
        return -1;
    }
    if (platform != nullptr && platform->resources_init != nullptr) {
        return platform->resources_init();
    }
    return 0;
}

int ps2mouse_cmdline_options_init(void)
{
    if (cmdline_register_options(cmdline_options) < 0) {
        return -1;
    }
    if (platform != nullptr && platform->cmdline_options_init != nullptr) {
        return platform->cmdline_options_init();
    }
    return 0;
}
