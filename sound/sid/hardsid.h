// A HardSID card through its shared library, loaded when the HardSID engine type is chosen:
// the CPU's SID register traffic goes to the card. A library that lacks one of its six entry
// points, or that reports no card, is refused.
#pragma once

#include <cstdint>

int hardsid_open(void);   // 0, or -1 (logged) without a usable library and card
int hardsid_read(uint16_t addr, int chipno);
void hardsid_store(uint16_t addr, uint8_t val, int chipno);
void hardsid_reset(void);  // mutes: registers $00-$17 of both chips to 0
int hardsid_available(void);  // the number of cards, 0 without the library
void hardsid_set_device(unsigned int chipno, unsigned int device);
void hardsid_set_machine_parameter(long cycles_per_sec);

// For tests: the library's file name (NULL: "libhardsid.so"); forgets a loaded one.
void hardsid_set_library_name(const char *name);
