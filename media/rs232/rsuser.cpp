// The RS232 userport. The transmit line is caught up at every change of its level and at
// every alarm: from the middle of the start bit on it is sampled once per bit time, and each
// complete frame is decoded. The receiver polls the device once per character time; a byte
// that came in is signalled by a start bit and then read off the received-data line, bit by
// bit as time passes, and handed to the serial register a character time later.
#include "media/rs232/rsuser.h"

#include <initializer_list>

#include "framework/alarm.h"
#include "framework/clkguard.h"
#include "framework/cmdline.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "framework/translate_ids.h"
#include "media/rs232/rs232.h"

int rsuser_enabled = 0;

namespace {

int rsuser_baudrate = 300;
int rsuser_device = 0;
long cycles_per_second = 985248;

CLOCK char_cycles = 21111;  // cycles per character
CLOCK bit_cycles = 2111;    // cycles per bit

int fd = -1;  // the device's slot
alarm_t *rsuser_alarm;

// Receiving.
int rx_state;        // 0 idle, 1 a byte is arriving
uint8_t rx_byte;
CLOCK rx_start;      // when its start bit began; 0 when no reception runs

// Transmitting.
int tx_level;        // the level last written to the transmit line
CLOCK frame_start;   // 0 when no frame is being sampled
CLOCK next_sample;
uint32_t tx_buffer = 0xffffffffu;  // new bits enter at bit 0
int tx_count;

int prev_dtr = 1;    // the previous port B bit 2

void (*start_bit_callback)(void);
void (*byte_callback)(uint8_t b);

uint8_t reversed[256];

const CLOCK no_clock = 0;
const rsuser_machine_hooks_t no_machine = { &no_clock, nullptr, nullptr };
const rsuser_machine_hooks_t *machine = &no_machine;

CLOCK now(void)
{
    return *machine->clk;
}

void calc_timing(void)
{
    if (!rsuser_enabled) {
        char_cycles = 21111;
        bit_cycles = 2111;
        return;
    }
    char_cycles = static_cast<CLOCK>(cycles_per_second * 10 / rsuser_baudrate);
    if (char_cycles < 10) {
        char_cycles = 10;  // a rate near the machine's clock: one cycle per bit at least
    }
    bit_cycles = char_cycles / 10;
}

void close_connection(void)
{
    if (fd >= 0) {
        rs232_close(fd);
    }
    fd = -1;
}

void unset_alarm(void)
{
    if (rsuser_alarm != nullptr) {
        alarm_unset(rsuser_alarm);
    }
}

void set_alarm(CLOCK clk)
{
    if (rsuser_alarm != nullptr) {
        alarm_set(rsuser_alarm, clk);
    }
}

// ---- Transmitting --------------------------------------------------------------------------

void decode_frame(void)
{
    if (tx_count <= 9) {
        return;
    }
    while (tx_count > 9 && ((tx_buffer >> (tx_count - 1)) & 1)) {
        tx_count--;  // idle bits before the start bit
    }
    if (tx_count <= 9) {
        return;
    }
    if ((tx_buffer >> (tx_count - 10)) & 1) {
        const uint8_t data = reversed[(tx_buffer >> (tx_count - 9)) & 0xff];
        if (fd >= 0) {
            rs232_putc(fd, data);
        }
    } else {
        log_error(LOG_DEFAULT, "Frame error!");
    }
    tx_count -= 10;
}

void sample_tx(void)
{
    const CLOCK clk = now();
    if (next_sample == 0 || next_sample > clk) {
        return;
    }
    do {
        if (next_sample >= frame_start + char_cycles) {
            break;
        }
        tx_buffer = tx_buffer * 2 + (tx_level != 0 ? 1 : 0);
        tx_count++;
        if (tx_count > 9) {
            decode_frame();
        }
        next_sample += bit_cycles;
    } while (next_sample < clk);
    if (next_sample >= frame_start + char_cycles) {
        frame_start = 0;  // the frame is over: the next 0 level starts a new one
        next_sample = 0;
    }
}

// ---- Receiving -----------------------------------------------------------------------------

int rx_line(void)
{
    if (rx_start == 0) {
        return 1;
    }
    const CLOCK n = (now() - rx_start) / bit_cycles;
    if (n == 0) {
        return 0;  // the start bit
    }
    if (n <= 8) {
        return (rx_byte >> (n - 1)) & 1;
    }
    return 1;  // stop bits
}

void alarm_handler(CLOCK offset, void *data)
{
    (void)data;
    sample_tx();
    const CLOCK clk = now();
    if (rx_state == 0) {
        uint8_t b = 0;
        if (fd >= 0 && rs232_getc(fd, &b) == 1) {
            rx_byte = b;
            rx_state = 1;
            if (start_bit_callback != nullptr) {
                start_bit_callback();
            }
            rx_start = clk - offset;
        }
        set_alarm(clk + char_cycles);
    } else {
        if (byte_callback != nullptr) {
            byte_callback(reversed[rx_byte]);
        }
        rx_state = 0;
        rx_start = 0;
        set_alarm(clk + char_cycles / 8);
    }
}

void clk_overflow(CLOCK amount, void *data)
{
    (void)data;
    for (CLOCK *c : { &frame_start, &rx_start, &next_sample }) {
        if (*c != 0) {
            *c -= amount;
        }
    }
}

// ---- Settings ------------------------------------------------------------------------------

int set_enable(int value, void *)
{
    const int on = value != 0;
    if (on && !rsuser_enabled) {
        prev_dtr = 1;
        fd = -1;
    } else if (!on && rsuser_enabled) {
        close_connection();
        unset_alarm();
    }
    rsuser_enabled = on;
    calc_timing();
    return 0;
}

// A rate of 0 or below has no timing.
int set_baudrate(int value, void *)
{
    if (value <= 0) {
        return -1;
    }
    rsuser_baudrate = value;
    calc_timing();
    return 0;
}

// Only the four devices exist.
int set_device(int value, void *)
{
    if (value < 0 || value > 3) {
        return -1;
    }
    rsuser_device = value;
    if (fd >= 0) {
        rs232_close(fd);
        fd = rs232_open(rsuser_device);
    }
    return 0;
}

const resource_int_t resources_int[] = {
    { "RsUserEnable", 0, RESOURCE_EVENT_STRICT, 0, &rsuser_enabled, set_enable, nullptr },
    { "RsUserBaud", 300, RESOURCE_EVENT_NONE, 0, &rsuser_baudrate, set_baudrate, nullptr },
    { "RsUserDev", 0, RESOURCE_EVENT_NONE, 0, &rsuser_device, set_device, nullptr },
    RESOURCE_INT_LIST_END
};

const cmdline_option_t cmdline_options[] = {
    { "-rsuser", SET_RESOURCE, 0, nullptr, nullptr, "RsUserEnable", (resource_value_t)1, 0,
      IDCLS_ENABLE_RS232_USERPORT_EMULATION },
    { "+rsuser", SET_RESOURCE, 0, nullptr, nullptr, "RsUserEnable", (resource_value_t)0, 0,
      IDCLS_DISABLE_RS232_USERPORT_EMULATION },
    { "-rsuserbaud", SET_RESOURCE, 1, nullptr, nullptr, "RsUserBaud", nullptr, IDCLS_P_BAUD,
      IDCLS_SET_THE_BAUD_RATE_OF_THE_RS232_USERPORT_EMULATION },
    { "-rsuserdev", SET_RESOURCE, 1, nullptr, nullptr, "RsUserDev", nullptr, IDCLS_P_0_3,
      IDCLS_SPECIFY_KELP_RS232_DEVICE_FOR_USERPORT },
    CMDLINE_LIST_END
};

} // namespace

void rsuser_set_machine_hooks(const rsuser_machine_hooks_t *hooks)
{
    machine = hooks != nullptr ? hooks : &no_machine;
}

int rsuser_resources_init(void)
{
    return resources_register_int(resources_int);
}

int rsuser_cmdline_options_init(void)
{
    return cmdline_register_options(cmdline_options);
}

void rsuser_init(long cps, void (*start_bit)(void), void (*byte_in)(uint8_t b))
{
    if (machine->alarm_context != nullptr && *machine->alarm_context != nullptr) {
        if (rsuser_alarm != nullptr) {
            alarm_destroy(rsuser_alarm);
        }
        rsuser_alarm = alarm_new(*machine->alarm_context, "RSUser", alarm_handler, nullptr);
    }
    static clk_guard_t *guarded_by = nullptr;
    clk_guard_t *guard = machine->clk_guard != nullptr ? *machine->clk_guard : nullptr;
    if (guard != nullptr && guard != guarded_by) {
        clk_guard_add_callback(guard, clk_overflow, nullptr);
        guarded_by = guard;
    }
    cycles_per_second = cps;
    calc_timing();
    start_bit_callback = start_bit;
    byte_callback = byte_in;
    for (unsigned int i = 0; i < 256; i++) {
        uint8_t r = 0;
        for (unsigned int b = 0; b < 8; b++) {
            if (i & (1u << b)) {
                r = static_cast<uint8_t>(r | (0x80u >> b));
            }
        }
        reversed[i] = r;
    }
    prev_dtr = 1;
    tx_buffer = 0xffffffffu;
    tx_count = 0;
    fd = -1;
}

void rsuser_reset(void)
{
    rx_state = 0;
    rx_start = 0;
    frame_start = 0;
    next_sample = 0;
    close_connection();
    unset_alarm();
}

void rsuser_write_ctrl(uint8_t b)
{
    const int dtr = (b & 0x04) ? 1 : 0;
    if (rsuser_enabled && !dtr && prev_dtr) {
        rx_state = 0;
        rx_start = 0;
        frame_start = 0;
        next_sample = 0;
        // A connection that is still up is kept; one that failed is closed first.
        if (!rs232_alive(fd)) {
            close_connection();
            fd = rs232_open(rsuser_device);
        }
        set_alarm(now() + char_cycles / 8);
    }
    prev_dtr = dtr;
}

uint8_t rsuser_read_ctrl(void)
{
    return static_cast<uint8_t>(rx_line() | 0x40 | (rsuser_baudrate <= 2400 ? 0x10 : 0));
}

void rsuser_set_tx_bit(int level)
{
    if (fd < 0 || rsuser_baudrate > 2400) {
        frame_start = 0;
        return;
    }
    sample_tx();
    tx_level = level;
    if (frame_start == 0 && level == 0) {
        frame_start = next_sample = now() + bit_cycles / 2;  // the middle of the start bit
    }
}

void rsuser_tx_byte(uint8_t b)
{
    tx_buffer = tx_buffer * 256 + b;
    tx_count += 8;
    decode_frame();
}

CLOCK rsuser_cycles_per_char(void) { return char_cycles; }
CLOCK rsuser_cycles_per_bit(void) { return bit_cycles; }
int rsuser_connection(void) { return fd; }
