// DTV DMA engine: copies or swaps bytes between RAM, flash and I/O, one step per CPU cycle.
#pragma once

#include <cstdint>

struct snapshot_module_s;

// The engine's state.
struct c64dtvdma_state_t {
    uint8_t regs[32];          // $D300-$D31F as stored
    uint32_t source_address;   // loaded as 22 bits, then moved without masking;
    uint32_t dest_address;     // every access uses the address & $1FFFFF
    uint8_t source_memtype;    // $00 flash, $40 RAM, $80 RAM with I/O, $C0 none
    uint8_t dest_memtype;
    uint32_t count;            // bytes to go, 1-65536
    uint8_t step_state;        // 0 idle, 1 read source, 2 read dest, 3 write source, 4 write dest
    uint16_t source_line_count;
    uint16_t dest_line_count;
    uint8_t source_byte;       // the last bytes read
    uint8_t dest_byte;
    uint8_t status;            // what $D31F reads: bit 0 busy, bit 1 IRQ pending
    uint8_t irq_enable;        // $D31F bit 7 at the start
    uint8_t scheduled;         // $D31F & $70 of the last store
};
extern c64dtvdma_state_t c64dtvdma_state;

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

// ---- Snapshot: the engine's part of "C64MEM" -----------------------------------------
// The memory's module holds it in two places: the 32 registers (after the blitter's), and
// later the source and destination addresses (dwords). The memory snapshot calls the
// engine for each piece; reading parses into the copy below, which is applied once the
// whole module has been read. Every value is accepted. A transfer's remaining length,
// step and counters are not saved.
struct c64dtvdma_snapshot_t {
    uint8_t regs[32];
    uint32_t source_address;
    uint32_t dest_address;
};
int c64dtvdma_snapshot_write_registers(struct snapshot_module_s *m);
int c64dtvdma_snapshot_write_addresses(struct snapshot_module_s *m);
int c64dtvdma_snapshot_read_registers(struct snapshot_module_s *m, c64dtvdma_snapshot_t *copy);
int c64dtvdma_snapshot_read_addresses(struct snapshot_module_s *m, c64dtvdma_snapshot_t *copy);
void c64dtvdma_snapshot_apply(const c64dtvdma_snapshot_t *copy);

int c64dtvdma_resources_init(void);
void c64dtvdma_resources_shutdown(void);
int c64dtvdma_cmdline_options_init(void);
