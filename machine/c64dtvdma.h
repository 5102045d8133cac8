// DTV DMA engine: copies or swaps bytes between RAM, flash and I/O, one step per CPU cycle.
#pragma once

#include <cstdint>

void c64dtvdma_init(void);
void c64dtvdma_reset(void);
void c64dtvdma_shutdown(void);

// Register store, register 0-31 ($D300-$D31F).
void c64dtvdma_store(uint16_t reg, uint8_t value);

// One engine step; the CPU calls it once for every counted cycle.
void perform_dma_cycle(void);

// End of a transfer; also the callback of the alarm "C64DTVDMAIrq".
void c64dtvdma_irq_alarm(uint32_t offset, void *data);

// Scheduled start at an event: $10 raster IRQ, $20 end of a blit, $40 frame start.
void c64dtvdma_trigger_scheduled(int event_bit);

extern uint8_t c64dtvdma_regs[32];
extern int dma_active;          // status: bit 0 busy, bit 1 IRQ pending
extern int dma_on_irq;          // scheduled bits ($D31F & $70 of the last store)
extern int dma_source_address;
extern int dma_dest_address;
extern int dtvdma_log_enabled;  // DtvDMALog

int c64dtvdma_resources_init(void);
void c64dtvdma_resources_shutdown(void);
int c64dtvdma_cmdline_options_init(void);
