// DTV blitter: combines two RAM source streams into a RAM destination; the whole blit
// runs inside the starting store, its completion follows after the blit's cycle count.
#pragma once

#include <cstdint>

void c64dtvblitter_init(void);
void c64dtvblitter_reset(void);
void c64dtvblitter_shutdown(void);

// Register store, register 0-31 ($D320-$D33F).
void c64dtvblitter_store(uint16_t reg, uint8_t value);

// Completion; also the callback of the alarm "C64DTVBLITTERIrq".
void c64dtvblitter_irq_alarm(uint32_t offset, void *data);

// Scheduled start at an event: $10 raster IRQ, $40 frame start.
void c64dtvblitter_trigger_scheduled(int event_bit);

extern uint8_t c64dtvblitter_regs[32];
extern int blitter_active;      // status: bit 0 busy, bit 1 IRQ pending
extern int blitter_on_irq;      // scheduled bits ($D33A & $70 of the last store)
extern int blit_sourceA_addr;   // in 1/16 bytes
extern int blit_sourceB_addr;
extern int blit_dest_addr;
extern int dtv_revision;        // DtvRevision, 2 or 3
extern int dtvblitter_log_enabled;

int c64dtvblitter_resources_init(void);
void c64dtvblitter_resources_shutdown(void);
int c64dtvblitter_cmdline_options_init(void);
