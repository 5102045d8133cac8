// A CatWeasel MK3 PCI card's SIDs through the device nodes of its driver, opened when the
// CatWeasel engine type is chosen; each node must be a character device. Registers $00-$18
// are answered from a shadow of what was stored, $19-$1C by the card.
#pragma once

#include <cstdint>

int catweasel_open(void);   // 0 with at least one card, -1 without
void catweasel_close(void);
void catweasel_mute(void);
int catweasel_read(uint16_t addr, int chipno);
void catweasel_store(uint16_t addr, uint8_t val, int chipno);
void catweasel_set_ntsc(int flag);
void catweasel_set_machine_parameter(long cycles_per_sec);

// For tests: the node name of card n (1-4), a printf format with one %u (NULL: the
// driver's "/dev/sid6581_%u").
void catweasel_set_device_format(const char *format);
