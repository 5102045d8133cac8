// The machine's two CIAs: CIA1 ($DC00, IRQ) with the keyboard matrix, the joysticks and
// the light pen; CIA2 ($DD00, NMI) with the VIC bank, the IEC lines and the userport
// ($DD01 reaches the DTV's userport devices). Also the RESTORE key.
#pragma once

#include <cstdint>

#include "chips/ciacore.h"

struct machine_context_t;

// ---- c64dtvcia1.cpp ------------------------------------------------------------------
void cia1_setup_context(machine_context_t *machine_ctx);
void cia1_init(cia_context_t *cia_context);
void cia1_store(uint16_t address, uint8_t value);
uint8_t cia1_read(uint16_t address);
uint8_t cia1_peek(uint16_t address);
void cia1_vicii_store_hook(uint8_t value);
// Shared by both chips: a new context on the main CPU with its identity and hooks, and
// the pre-read and pre-peek hook (the VIC-II catches up first).
cia_context_t *c64dtvcia_new(const char *name, int irq_kind, const cia_hooks_t *hooks);
void c64dtvcia_pending_alarms(void);

// The RESTORE key and the keyboard's machine hook.
void c64dtv_restore_key_set(int pressed);
void c64dtv_keyboard_init(void);
void c64dtv_keyboard_matrix_hook(const int *latched_rows);

// ---- c64dtvcia2.cpp ------------------------------------------------------------------
void cia2_setup_context(machine_context_t *machine_ctx);
void cia2_init(cia_context_t *cia_context);
void cia2_store(uint16_t address, uint8_t value);
uint8_t cia2_read(uint16_t address);
uint8_t cia2_peek(uint16_t address);
void cia2_set_flag(void);
void cia2_set_sdr(uint8_t value);
// The VIC bank (0-3) CIA2 selected last.
int cia2_vbank(void);
