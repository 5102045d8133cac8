// The Hummer's analogue-to-digital converter on the DTV userport ($DD01: bit 0 data, bit 1
// clock, bit 2 restart). Commands and data are clocked in on falling edges, the converted
// joystick position (left 0x00, right 0xFF, otherwise 0x80) is clocked out MSB first.
#include "machine/hummeradc.h"

#include "framework/cmdline.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "framework/translate.h"
#include "machine/c64dtv.h"

// Each write to the port is compared with the previous one to find clock edges, which drive a
// numbered protocol state. A restart leads to a three-bit command, and the command picks the next
// stretch of states: data bits to latch, a conversion, or a fixed answer. Data is taken on a
// falling edge and the state moves on at the rising edge that follows. hummeradc_read doesn't
// advance anything; it derives bit 0 from the state the writes have reached.
int hummeradc_enabled = 0;

namespace {

struct hummeradc_state_t {
    int state = 0;             // protocol state 0-33
    uint8_t shift = 0;         // command, data or conversion result being shifted
    // 8 can't be mistaken for a command, since three bits reach only 7.
    int last_command = 8;      // 8: no command yet
    uint8_t value[5] = {};     // latched values of commands 1-4 (index 0 unused)
    // Needed to detect edges, and also the source of the bits that reads return.
    uint8_t last_lines = 0;    // the last byte written to $DD01
};

hummeradc_state_t adc;
log_t hummeradc_log = LOG_ERR;

// Used for every bit but the last, which take adds without a shift. The bits 1, 0, 1 give 2, then
// 4, then 5.
void shift_in(int bit) { adc.shift = (uint8_t)(((adc.shift | bit) << 1) & 0xff); }
void take(int bit) { adc.shift = (uint8_t)(adc.shift | bit); }

uint8_t convert(void)
{
    // Only left and right count. Neither or both of them pressed gives the middle value 0x80.
    const uint8_t joy = c64dtv_joystick_port(c64dtv_hummer_userport_joy_port) & 0x0c;
    if (joy == 0x04) {
        return 0x00;  // left
    }
    if (joy == 0x08) {
        return 0xff;  // right
    }
    return 0x80;
}

int state_after_command(int command)
{
    // Commands 1 and 2 go on to eight data bits (states 5-12), command 3 to four (13-16), and
    // command 4 to three (17-19) followed by a conversion. The others take no data.
    static const int next[8] = {32, 5, 5, 13, 17, 31, 0, 32};
    return next[command & 7];
}

} // namespace

void hummeradc_store(uint8_t value)
{
    const int data = value & 1;
    const bool falling = (adc.last_lines & 2) && !(value & 2);
    const bool rising = !(adc.last_lines & 2) && (value & 2);

    // Restart is handled before the edges, so a write that also raises the clock goes on to state
    // 2 at once. While bit 2 stays set, every write begins again at state 1.
    if (value & 4) {
        adc.state = 1;
    }

    const int s = adc.state;
    if (s == 1) {
        if (rising) {
            adc.state = 2;
            adc.shift = 0;
        }
    } else if (s == 4) {
        if (falling) {
            take(data);
        } else if (rising) {
            // The third bit was taken on the falling edge, so the command is complete here.
            adc.last_command = adc.shift;
            adc.state = state_after_command(adc.last_command);
        }
    } else if ((s >= 2 && s <= 3) || (s >= 5 && s <= 11) || (s >= 13 && s <= 15) || (s >= 17 && s <= 18)) {
        if (falling) {
            shift_in(data);
        } else if (rising) {
            adc.state = s + 1;
        }
    } else if (s == 12) {
        if (falling) {
            take(data);
            // Only commands 1 and 2 lead to this state, so the test selects between their two
            // slots.
            adc.value[adc.last_command == 1 ? 1 : 2] = adc.shift;
        } else if (rising) {
            adc.state = 0;
        }
    } else if (s == 16) {
        if (falling) {
            take(data);
            adc.value[3] = adc.shift;
        } else if (rising) {
            adc.state = 0;
        }
    } else if (s == 19) {
        if (falling) {
            take(data);
            adc.value[4] = adc.shift;
        } else if (rising) {
            adc.state = 20;
        }
    } else if (s == 20) {
        if (rising) {
            adc.state = 21;
        }
    } else if (s == 21) {
        if (falling) {
            // The joystick is sampled once, on this falling edge, before the first result bit
            // becomes readable in state 22. Later movement doesn't disturb the byte being sent.
            adc.shift = convert();
        } else if (rising) {
            adc.state = 22;
        }
    } else if (s >= 22 && s <= 29) {
        // Eight rising edges lead from 22 to 30, where the result is no longer presented.
        if (rising) {
            adc.state = s + 1;
        }
    }
    // states 0 and 30-33 ignore the lines

    adc.last_lines = value;
}

uint8_t hummeradc_read(void)
{
    if (adc.state >= 22 && adc.state <= 29) {
        // State 22 shifts by 7 and so gives the top bit; state 29 shifts by 0 and gives the
        // lowest. Clock and restart read back as written.
        return (uint8_t)((adc.last_lines & 0x06) | ((adc.shift >> (29 - adc.state)) & 1));
    }
    if (adc.state == 32) {
        // State 32 is reached by commands 0 and 7, so data reads 0 for the first and 1 for the
        // second.
        return (uint8_t)((adc.last_lines & 0x06) | (adc.last_command & 1));
    }
    return adc.last_lines;
}

void hummeradc_reset(void) { adc = hummeradc_state_t{}; adc.last_command = 8; }

void hummeradc_init(void)
{
    if (hummeradc_log == LOG_ERR) {
        hummeradc_log = log_open("HUMMERADC");
    }
    hummeradc_reset();
}

void hummeradc_shutdown(void) {}

int hummeradc_protocol_state(void) { return adc.state; }

void hummeradc_get_state(uint8_t state[6])
{
    state[0] = adc.shift;
    state[1] = adc.value[4];
    state[2] = adc.value[3];
    state[3] = adc.value[1];
    state[4] = adc.value[2];
    state[5] = adc.last_lines;
}

void hummeradc_set_state(const uint8_t state[6])
{
    adc.shift = state[0];
    adc.value[4] = state[1];
    adc.value[3] = state[2];
    adc.value[1] = state[3];
    adc.value[2] = state[4];
    adc.last_lines = state[5];
}

// ---- Settings and options ---------------------------------------------------------

int hummeradc_set_enabled(int value, void *param)
{
    (void)param;
    // The converter and the userport joystick share the userport.
    if (value && c64dtv_hummer_userport_joy) {
        resources_set_int("HummerUserportJoy", 0);
    }
    hummeradc_enabled = value;
    return 0;
}

static const resource_int_t resources_int[] = {
    {"hummeradc", 0, RESOURCE_EVENT_SHARED, 0, &hummeradc_enabled, hummeradc_set_enabled, nullptr},
    RESOURCE_INT_LIST_END
};

int hummeradc_resources_init(void) { return resources_register_int(resources_int); }

static const cmdline_option_t cmdline_options[] = {
    {"-hummeradc", SET_RESOURCE, 0, nullptr, nullptr, "hummeradc", (resource_value_t)1, 0, IDCLS_ENABLE_THE_HUMMER_ADC},
    {"+hummeradc", SET_RESOURCE, 0, nullptr, nullptr, "hummeradc", (resource_value_t)0, 0, IDCLS_DISABLE_THE_HUMMER_ADC},
    CMDLINE_LIST_END
};

int hummeradc_cmdline_options_init(void) { return cmdline_register_options(cmdline_options); }
