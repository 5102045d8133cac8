// The VIC-II DTV video chip as the machine sees it: lifecycle, register pages, the memory
// view it fetches through, catch-up before other chips' accesses, light pen, settings,
// options and the "VIC-II" snapshot module.
#pragma once

#include <cstdint>

#include "framework/types.h"

struct alarm_context_s;
struct clk_guard_s;
struct interrupt_cpu_status_s;
struct raster_t;
struct snapshot_s;
struct video_canvas_t;

// ---- The machine around the chip ------------------------------------------------------
// What the VIC-II needs of the machine it sits in, handed over before vicii_init as a chip
// core's owner hands over its CPU's: the main CPU's clock (which the catch-up over a store's
// write cycles also moves back and forth), its read-modify-write flag, last opcode info and
// program counter, its interrupt status, alarm context and clock guard, and the cycle
// stealing; the DTV's 2 MB of RAM and the 4 KB character ROM; the starts of the DMA engine
// and the blitter armed for the next frame or raster interrupt (event bit 0x40 frame, 0x10
// raster interrupt); and the memory map, told whenever the chip's extended registers are
// switched on or off (its pages $D100-$D3FF change hands).
struct vicii_machine_t {
    CLOCK *clk;
    int *rmw_flag;
    uint32_t *last_opcode_info;
    uint32_t *pc;
    struct interrupt_cpu_status_s *int_status;
    struct alarm_context_s *alarm_context;
    struct clk_guard_s *clk_guard;
    void (*steal_cycles)(CLOCK start_clk, int num, int extra);
    uint8_t *ram;
    uint8_t *chargen_rom;
    void (*dma_trigger_scheduled)(int event_bit);
    void (*blitter_trigger_scheduled)(int event_bit);
    void (*extended_regs_changed)(int enabled);
};
void vicii_set_machine(const vicii_machine_t *machine);  // copied

// ---- Lifecycle (the machine) ----------------------------------------------------------
raster_t *vicii_init(unsigned int variant);  // NULL on failure; variant 0 is "VIC-II"
void vicii_reset(void);
void vicii_reset_registers(void);  // register writes of a hard reset
void vicii_shutdown(void);

// Timing: video_standard is the MachineVideoStandard value (-2 NTSC, anything else PAL);
// border_mode 0 normal, 1 full, 2 debug.
void vicii_change_timing(int video_standard, int border_mode);
void vicii_timing_set(int video_standard, int border_mode);

// What the chip's settings ask of the machine: change_timing is the machine's re-timing of
// everything (machine_change_timing), called when VICIIBorderMode changes with
// MachineVideoStandard XOR (mode << 12). Until the machine installs it, the chip re-times itself.
struct vicii_machine_hooks_t {
    void (*change_timing)(int timeval);
};
void vicii_set_machine_hooks(const vicii_machine_hooks_t *hooks);  // kept, not copied; NULL: none

video_canvas_t *vicii_get_canvas(void);
int vicii_screenshot(struct screenshot_s *screenshot);  // the current frame's picture; 0
void vicii_clk_overflow(CLOCK amount, void *data);  // clock-guard callback

// ---- Settings and options -------------------------------------------------------------
int vicii_resources_init(void);
int vicii_cmdline_options_init(void);

// ---- Snapshot -------------------------------------------------------------------------
int vicii_snapshot_write_module(struct snapshot_s *s);
int vicii_snapshot_read_module(struct snapshot_s *s);
// Around the reading of a whole machine snapshot: prepare unsets the chip's alarms and keeps
// it from catching up (drawing, stealing cycles) while the modules before its own are
// restored, since its clocks are not yet those of the file; finish, once every module is
// read, checks the module's beam position against the restored clock (-1 when they differ)
// and lets the chip catch up again in any case.
void vicii_snapshot_prepare(void);
int vicii_snapshot_finish(void);

// ---- Register pages $D000-$D3FF (page tables) -----------------------------------------
void vicii_store(uint16_t address, uint8_t value);
uint8_t vicii_read(uint16_t address);
uint8_t vicii_peek(uint16_t address);
int vicii_extended_regs_enabled(void);
void vicii_dtv_palette_store(uint16_t address, uint8_t value);
uint8_t vicii_dtv_palette_read(uint16_t address);

// ---- Memory view ----------------------------------------------------------------------
void vicii_set_vbank(int num_vbank);  // CIA2 bank 0-3
void vicii_set_phi1_vbank(int num_vbank);
void vicii_set_phi2_vbank(int num_vbank);
void vicii_set_ram_base(uint8_t *base);
void vicii_set_phi1_ram_base(uint8_t *base);
void vicii_set_phi2_ram_base(uint8_t *base);
void vicii_set_chargen_addr_options(uint16_t mask, uint16_t value);
void vicii_set_phi1_chargen_addr_options(uint16_t mask, uint16_t value);
void vicii_set_phi2_chargen_addr_options(uint16_t mask, uint16_t value);
void vicii_set_phi1_addr_options(uint16_t mask, uint16_t offset);
void vicii_set_phi2_addr_options(uint16_t mask, uint16_t offset);
void vicii_update_memory_ptrs_external(void);

// RAM store handlers of the VIC bank's pages (plain, $xx39 and $xx3F pages).
void vicii_mem_vbank_store(uint16_t address, uint8_t value);
void vicii_mem_vbank_39xx_store(uint16_t address, uint8_t value);
void vicii_mem_vbank_3fxx_store(uint16_t address, uint8_t value);

// The byte the chip fetches in its first phase this cycle (CPU-port stores).
uint8_t vicii_read_phi1(void);
uint8_t vicii_read_phi1_caught_up(void);

// ---- Catch-up (machine_handle_pending_alarms) -----------------------------------------
// Runs the chip's due alarms so it is current at the cycle of an access: write_cycles is
// maincpu_rmw_flag + 1 for stores, 0 for reads. Nothing before vicii_init.
void vicii_handle_pending_alarms(int write_cycles);
void vicii_handle_pending_alarms_rmw(void);
void vicii_catch_up_read(int write_cycles);

// ---- Light pen (keyboard port B bit 4 / CIA1) -----------------------------------------
void vicii_trigger_light_pen(CLOCK clk);
