// The C64DTV machine layer: the machine context with the two CIAs, the machine's own
// settings and options, the ROM images and the KERNAL revision patch, and the serial
// traps.
#pragma once

#include <cstdint>

#include "framework/traps.h"
#include "chips/ciacore.h"

struct machine_context_t {
    cia_context_t *cia1;
    cia_context_t *cia2;
};
extern machine_context_t machine_context;

// ---- The VIC-II in this machine (c64dtv.cpp) -------------------------------------------
// Hands the VIC-II the main CPU, the DTV RAM and character ROM, and the DMA engine's and
// blitter's starts (vicii_set_machine); machine_specific_init does it before vicii_init,
// with the main CPU's interrupt status, alarm context and clock guard in place.
void c64dtv_vicii_set_machine(void);

// ---- Machine settings (c64dtv_resources.cpp) --------------------------------------------
extern int c64dtv_hummer_userport_joy;       // HummerUserportJoy
extern int c64dtv_hummer_userport_joy_port;  // HummerUserportJoyPort: 1 or 2
extern char *c64dtv_kernal_rev;              // KernalRev
extern int c64dtv_rom_loading_enabled;       // 1 once the ROMs were first loaded
int c64dtv_resources_init(void);
void c64dtv_resources_shutdown(void);
int c64dtv_cmdline_options_init(void);

// ---- ROM images (c64mem.cpp) ------------------------------------------------------------
int c64mem_load(void);
int c64mem_load_kernal(const char *name);
int c64mem_load_basic(const char *name);
int c64mem_load_chargen(const char *name);
int c64mem_kernal_check(void);
int c64mem_basic_check(void);
int c64mem_patch_kernal(const char *revision);

// ---- The machine's glue (c64dtvcia1.cpp) -------------------------------------------------
// The latched joystick byte of port 1 or 2 (bit 0 up, 1 down, 2 left, 3 right, 4 fire).
uint8_t c64dtv_joystick_port(int port);

// The serial traps of the KERNAL's IEC routines.
extern const trap_t c64dtv_serial_traps[];

// ---- RS232 userport (c64rsuser.cpp) -------------------------------------------------------
void c64dtv_rsuser_init(void);
int c64dtv_romset_flag(int index);  // 0 character ROM, 1 KERNAL, 2 BASIC
