// The Hummer's analogue-to-digital converter on the DTV userport: a three-bit command and
// data bits clocked in through $DD01, a joystick position converted to a byte and shifted
// back out MSB first.
#pragma once

#include <cstdint>

// The setting `hummeradc`: 1 while the converter is on the userport.
extern int hummeradc_enabled;

void hummeradc_store(uint8_t value);
uint8_t hummeradc_read(void);
void hummeradc_reset(void);
void hummeradc_init(void);
void hummeradc_shutdown(void);

int hummeradc_resources_init(void);
int hummeradc_cmdline_options_init(void);
int hummeradc_set_enabled(int value, void *param);

// Six bytes for the memory snapshot: the shift byte, the values of commands 4, 3, 1 and
// 2, and the last lines.
void hummeradc_get_state(uint8_t state[6]);
void hummeradc_set_state(const uint8_t state[6]);

// For tests: the protocol state 0-33.
int hummeradc_protocol_state(void);
