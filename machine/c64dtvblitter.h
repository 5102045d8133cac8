// DTV blitter: combines two RAM source streams into a RAM destination; the whole blit
// runs inside the starting store, its completion follows after the blit's cycle count.
#pragma once

#include <cstdint>

struct snapshot_module_s;

// One source stream's fetch cache: the last 32-bit word and its word address.
struct c64dtvblitter_cache_t {
    uint32_t word;
    uint32_t address;  // C64DTVBLITTER_CACHE_EMPTY when empty
};
enum : uint32_t { C64DTVBLITTER_CACHE_EMPTY = 0xffffffffu };

// The blitter's state.
struct c64dtvblitter_state_t {
    uint8_t regs[32];           // $D320-$D33F as stored
    // Addresses in 1/16 bytes: the 22-bit register address << 4, then moved without
    // masking; accesses use (address >> 4) & $1FFFFF.
    uint32_t sourceA_addr;
    uint32_t sourceB_addr;
    uint32_t dest_addr;
    uint16_t count;             // bytes to write
    uint8_t step_state;         // 0 done, 1 read A, 2 read B, 3 write
    uint16_t sourceA_line_count;
    uint16_t sourceB_line_count;
    uint16_t dest_line_count;
    c64dtvblitter_cache_t cacheA;
    c64dtvblitter_cache_t cacheB;
    uint8_t sourceA_fetched;    // the last A byte came from a newly fetched word
    uint8_t sourceA_byte;
    uint8_t sourceB_byte;
    uint8_t sourceA_prev;       // the A byte before, for the shift
    uint8_t status;             // what $D33F reads: bit 0 busy, bit 1 IRQ pending
    uint8_t irq_enable;         // $D33A bit 7 at the start
    uint8_t scheduled;          // $D33A & $70 of the last store
};
extern c64dtvblitter_state_t c64dtvblitter_state;

void c64dtvblitter_init(void);
void c64dtvblitter_reset(void);
void c64dtvblitter_shutdown(void);

// Register store, register 0-31 ($D320-$D33F).
void c64dtvblitter_store(uint16_t reg, uint8_t value);

// Completion; also the callback of the alarm "C64DTVBLITTERIrq".
void c64dtvblitter_irq_alarm(uint32_t offset, void *data);

// Scheduled start at an event: $10 raster IRQ, $40 frame start.
void c64dtvblitter_trigger_scheduled(int event_bit);

// ---- Snapshot: the blitter's part of "C64MEM" ----------------------------------------
// The memory's module holds it in two places: the 32 registers (before the DMA engine's),
// and later the source A, source B and destination addresses (dwords). The memory
// snapshot calls the blitter for each piece; reading parses into the copy below, which
// is applied once the whole module has been read. Every value is accepted. The status and
// a pending completion are not saved.
struct c64dtvblitter_snapshot_t {
    uint8_t regs[32];
    uint32_t sourceA_addr;
    uint32_t sourceB_addr;
    uint32_t dest_addr;
};
int c64dtvblitter_snapshot_write_registers(struct snapshot_module_s *m);
int c64dtvblitter_snapshot_write_addresses(struct snapshot_module_s *m);
int c64dtvblitter_snapshot_read_registers(struct snapshot_module_s *m, c64dtvblitter_snapshot_t *copy);
int c64dtvblitter_snapshot_read_addresses(struct snapshot_module_s *m, c64dtvblitter_snapshot_t *copy);
void c64dtvblitter_snapshot_apply(const c64dtvblitter_snapshot_t *copy);

int c64dtvblitter_resources_init(void);
void c64dtvblitter_resources_shutdown(void);
int c64dtvblitter_cmdline_options_init(void);
