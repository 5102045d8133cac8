// The 6502 of each drive unit: its context and data records, start-up, reset and
// shutdown, the VIAs and RIOTs on its bus, and the catch-up with the main CPU's clock in
// chunks (drivecpu_loop.cpp), in which it dispatches the drive's alarms, serves
// interrupts, traps, resets and the monitor, and runs the instructions of the core it
// shares with the main CPU (chips/cpu6502_ops.h, cpu6502_requests.h) through the
// drive's memory map. Also the drive's side of the monitor: the slot functions of a drive's
// memory space and the record of monitor operations the loop calls.
#pragma once

#include <cstdint>

#include "drive/drive.h"
#include "framework/types.h"

struct alarm_context_s;
struct clk_guard_s;
struct interrupt_cpu_status_s;
struct monitor_interface_s;
struct riot_context_t;
struct riot_hooks_t;
struct via_context_t;
struct via_hooks_t;

// The registers as the monitor, traps and snapshots see them (the first eight fields of
// the main CPU's record).
struct drivecpu_regs_t {
    uint32_t pc;  // 0-$FFFF
    uint8_t a, x, y, sp;
    uint8_t p;    // the flags other than N and Z
    uint8_t n;    // N is its bit 7
    uint8_t z;    // Z is set when it is 0
};

struct drivecpu_context_s {
    int rmw_flag;  // 1 during the single store of a read-modify-write instruction
    struct interrupt_cpu_status_s *int_status;
    struct alarm_context_s *alarm_context;  // "DRIVE#%d" with the unit number
    struct clk_guard_s *clk_guard;          // of the drive clock, limit 0xFFF00000
    struct monitor_interface_s *monitor_interface;
    CLOCK last_clk;     // the main clock the drive has caught up with
    CLOCK overrun;      // drive cycles run past the end of the last chunk
    CLOCK stop_clk;     // the drive clock at which the current chunk ends
    CLOCK cycle_accum;  // the fraction of a drive cycle carried on, in 1/65536
    // The fast opcode fetch: while pc < fetch_limit, the instruction bytes are read at
    // fetch_base + pc. -1: no window.
    const uint8_t *fetch_base;
    int fetch_limit;
    uint32_t last_opcode_info;  // the opcode and the OPINFO_* bits
    drivecpu_regs_t regs;
    uint8_t *stack_page;  // drive RAM page 1; pushes and pulls go straight there
    int monitor_space;    // 2-5
    char *snapshot_name;  // "DRIVECPU%d" with the unit index
    char *identification; // "DRIVE#%d" with the unit number
};
typedef struct drivecpu_context_s drivecpu_context_t;

// Memory handlers get the unit and the full 16-bit address.
typedef uint8_t drive_read_func_t(drive_context_t *drv, uint16_t address);
typedef void drive_store_func_t(drive_context_t *drv, uint16_t address, uint8_t value);

#define DRIVE_PAGE_ENTRIES 257  // entry 256 (an address computation that carried) = entry 0
#define DRIVE_CLK_CONV_ENTRIES 4097

struct drivecpu_data_s {
    uint8_t ram[0x2000];
    // The page tables: the active pair, the pair that reports every access to the monitor,
    // and the real map.
    drive_read_func_t *read_func[DRIVE_PAGE_ENTRIES];
    drive_store_func_t *store_func[DRIVE_PAGE_ENTRIES];
    drive_read_func_t *read_func_watch[DRIVE_PAGE_ENTRIES];
    drive_store_func_t *store_func_watch[DRIVE_PAGE_ENTRIES];
    drive_read_func_t *read_func_nowatch[DRIVE_PAGE_ENTRIES];
    drive_store_func_t *store_func_nowatch[DRIVE_PAGE_ENTRIES];
    // Pages of plain RAM or ROM: the 256 bytes the page's handlers reach, which the CPU
    // reads and stores itself (NULL: the page's handlers). The active pair is the real
    // map's, or all NULL while watchpoints report.
    uint8_t *read_direct[DRIVE_PAGE_ENTRIES];
    uint8_t *store_direct[DRIVE_PAGE_ENTRIES];
    uint8_t *read_direct_nowatch[DRIVE_PAGE_ENTRIES];
    uint8_t *store_direct_nowatch[DRIVE_PAGE_ENTRIES];
    // The fetch window of a program counter in each page: the end of the run of plain
    // memory that holds the page (the fetch_limit), or -1 for none.
    int fetch_limit_of_page[256];
    // Entry n: the drive cycles in n main cycles, whole and 16-bit fraction.
    CLOCK clk_conv_int[DRIVE_CLK_CONV_ENTRIES];
    CLOCK clk_conv_frac[DRIVE_CLK_CONV_ENTRIES];
};
typedef struct drivecpu_data_s drivecpu_data_t;

extern struct interrupt_cpu_status_s *drivecpu_int_status[DRIVE_NUM];

// ---- Life cycle (drivecpu.cpp) -------------------------------------------------------------
void drivecpu_setup_context(drive_context_t *drv);
void drivecpu_early_init_all(void);  // clock guards, alarm contexts, the families' chips
void drivecpu_shutdown(drive_context_t *drv);
void drivecpu_init(drive_context_t *drv, unsigned int type);  // memory map, then a reset
void drivecpu_reset(drive_context_t *drv);
void drivecpu_reset_clk(drive_context_t *drv);  // caught up with the main clock as it is
void drivecpu_trigger_reset(unsigned int unit);
// The skip rule, when a unit is switched on; sleep does nothing.
void drivecpu_wake_up(drive_context_t *drv);
void drivecpu_sleep(void);

// The VIAs and RIOTs on a unit's bus: allocated zeroed and set up in their core with their
// names (taken over), the owner's private data and record, the drive clock and the CPU's
// read-modify-write flag (a VIA interrupts the drive CPU); init starts one on the CPU's
// alarm context, clock guard and, for a VIA, interrupt status.
struct via_context_t *drivecpu_via_new(drive_context_t *drv, char *name, char *module_name, void *prv,
                                       const struct via_hooks_t &hooks);
void drivecpu_via_init(drive_context_t *drv, struct via_context_t *via);
struct riot_context_t *drivecpu_riot_new(drive_context_t *drv, char *name, void *prv,
                                         const struct riot_hooks_t &hooks);
void drivecpu_riot_init(drive_context_t *drv, struct riot_context_t *riot);

// ---- The catch-up (drivecpu_loop.cpp) ---------------------------------------------------------
void drivecpu_execute(drive_context_t *drv, CLOCK clk_value);
// The fetch window for the pc in the register record (also the monitor's set_bank_base
// slot), and the windows of every page after the map changed (the current one is dropped
// until the next change of flow).
void drivecpu_set_bank_base(void *context);
void drivecpu_map_changed(drive_context_t *drv);
// The type texts of the JAM message ("  1541", "1541-II", ..., "  Drive").
const char *drivecpu_jam_type_text(unsigned int type);

// ---- The monitor's view of a drive --------------------------------------------------------------
// The slot functions of a drive's memory space (context: the drive context).
uint8_t drivecpu_bank_read(int bank, uint16_t address, void *context);
uint8_t drivecpu_bank_peek(int bank, uint16_t address, void *context);
void drivecpu_bank_write(int bank, uint16_t address, uint8_t value, void *context);
void drivecpu_toggle_watchpoints(int flag, void *context);
// The record the monitor reaches the unit through (made by the owner of the monitor).
struct monitor_interface_s *drivecpu_monitor_interface_get(unsigned int unit);

// What the drive CPUs call of the monitor, filled once by its owner at set-up (a static
// const record, kept). Without one no checkpoint is ever set and entering does nothing.
struct drivecpu_monitor_hooks_t {
    uint32_t (*mask)(int space);                          // bits 1 break, 2 watch, 4 step
    void (*set_caller_space)(int space);
    int (*check_breakpoints)(int space, uint16_t address);  // true: enter
    void (*check_icount)(uint16_t address);
    void (*check_icount_interrupt)(void);
    void (*check_watchpoints)(uint16_t address);
    void (*enter)(void);
    int (*registers_changed)(int space);
    void (*watch_push_load_addr)(uint16_t address, int space);
    void (*watch_push_store_addr)(uint16_t address, int space);
    int (*memspace_of_drive)(int unit);
    // The unit's monitor_interface_t, filled from the slot functions above, and its end.
    struct monitor_interface_s *(*interface_new)(drive_context_t *drv);
    void (*interface_destroy)(struct monitor_interface_s *mi);
};
void drivecpu_set_monitor_hooks(const drivecpu_monitor_hooks_t *hooks);  // NULL: none
const drivecpu_monitor_hooks_t *drivecpu_monitor_hooks(void);
