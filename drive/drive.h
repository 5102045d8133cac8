// The true drive units 8-11 as the rest of the emulator reaches them: the drive types
// and what each can do, the unit records, start-up, reset and shutdown, switching units on
// and off, type changes under the bus and dual-drive rules, the DOS ROMs' idle-loop
// patches, the per-frame hook, the drive clocks' overflow, the core's settings and
// options, and the record through which the machine's parts reach the drives.
//
// A unit's CPU is drive/drivecpu.h, its memory map drive/drivemem.h, the clock ratio to
// the computer drive/drivesync.h; the families (IEC, expansions, IEEE-488) build on them.
#pragma once

#include <cstdint>

#include "framework/log.h"
#include "framework/types.h"

struct alarm_context_s;
struct cia_context_t;
struct disk_image_s;
struct drivecpu_context_s;
struct drivecpu_data_s;
struct gcr_s;
struct riot_context_t;
struct snapshot_s;
struct via_context_t;

#define DRIVE_NUM 4  // units 8-11, index 0-3

// ---- Drive types (drive_check.cpp) ----------------------------------------------------------
typedef unsigned int drive_type_t;
enum : unsigned int {
    DRIVE_TYPE_NONE = 0,
    DRIVE_TYPE_1541 = 1541,
    DRIVE_TYPE_1541II = 1542,
    DRIVE_TYPE_1551 = 1551,
    DRIVE_TYPE_1570 = 1570,
    DRIVE_TYPE_1571 = 1571,
    DRIVE_TYPE_1571CR = 1573,
    DRIVE_TYPE_1581 = 1581,
    DRIVE_TYPE_2031 = 2031,
    DRIVE_TYPE_2040 = 2040,
    DRIVE_TYPE_3040 = 3040,
    DRIVE_TYPE_4040 = 4040,
    DRIVE_TYPE_1001 = 1001,
    DRIVE_TYPE_8050 = 8050,
    DRIVE_TYPE_8250 = 8250,
    DRIVE_TYPE_ANY = 9999,  // in ROM checks: any drive ROM at all
};

// Bus flags (what the machine offers, what a type needs).
enum {
    DRIVE_BUS_IEC = 1,
    DRIVE_BUS_IEEE488 = 2,
    DRIVE_BUS_TCBM = 4,  // the 1551's
};

// Whether the number is in the table of types (0, no drive, is).
int drive_type_known(unsigned int type);
// The name messages use ("1541-II" for 1542), or NULL for a number not in the table.
const char *drive_type_name(unsigned int type);

// Capability checks: 1 or 0.
int drive_check_fdc(unsigned int type);        // job-code floppy controller
int drive_check_dual(unsigned int type);       // two drives in one unit
int drive_check_bus(unsigned int type, unsigned int unit, int bus_flags);
int drive_check_type(unsigned int type, unsigned int unit);  // may the unit (0-3) be this type
int drive_check_expansion2000(unsigned int type);
int drive_check_expansion4000(unsigned int type);
int drive_check_expansion6000(unsigned int type);
int drive_check_expansion8000(unsigned int type);
int drive_check_expansiona000(unsigned int type);
int drive_check_parallel_cable(unsigned int type);
int drive_check_extend_policy(unsigned int type);
int drive_check_idle_method(unsigned int type);

// ---- Records ----------------------------------------------------------------------------------

// The state of one unit.
struct drive_s {
    int unit;                  // 0-3
    CLOCK *clock;              // the unit's drive clock
    int led_status;            // bit 0 the first LED, bit 1 the second
    CLOCK led_change_clock, led_ui_clock;
    CLOCK led_active_ticks;
    int led_shown_duty;
    int half_track;            // head position; track = half_track / 2
    int enabled;
    unsigned int type;         // Drive%iType
    int side;                  // 1571 family
    int idle_method;           // Drive%iIdleMethod: 0 no traps, 1 skip cycles, 2 trap idle
    uint8_t idle_saved[8];     // the ROM bytes the idle-loop patch replaced
    int byte_ready_level, byte_ready_edge;
    uint8_t disk_id[2];
    int gcr_dirty;
    uint8_t gcr_write_value;
    uint8_t *gcr_track;        // the current track's row in the GCR store
    uint32_t gcr_track_size;
    uint32_t gcr_head_offset;
    int gcr_bit_shift;
    int read_mode;             // 0x20 reading, 0 writing
    int byte_ready_active;     // bit 1 byte-ready enabled, bit 2 motor on; 6: the edge reaches V
    int clock_multiplier;      // 1 or 2 (MHz)
    CLOCK attach_clock, detach_clock, attach_detach_clock;
    uint8_t gcr_read_value;
    uint32_t rotation_bits, rotation_fraction;
    int rotation_finish_byte, rotation_last_mode;
    CLOCK rotation_last_clock;
    int shown_led_status, shown_half_track;  // -1 forces a refresh
    int gcr_image_loaded;
    int read_only;
    int extend_policy;         // Drive%iExtendImagePolicy: 0 never, 1 ask, 2 on access
    int parallel_cable;
    int ask_extend;
    log_t log;                 // "Drive 8" to "Drive 11"
    struct disk_image_s *image;
    struct gcr_s *gcr;
    uint8_t *ram_expansion[5];       // 8 KB blocks at $2000, $4000, $6000, $8000, $A000
    int ram_expansion_enabled[5];    // Drive%iRAM2000 ... Drive%iRAMA000
    int profdos_enabled;
    uint16_t rom_start;        // lowest ROM address the CPU's fetch window uses
    uint8_t rom[0x8000];       // the DOS ROM as the CPU sees it at $8000-$FFFF
};
typedef struct drive_s drive_t;

// The IEEE-488 line drivers of a unit (filled by the IEEE-488 family at set-up): the byte
// the unit puts on the data bus, and its EOI, DAV, NDAC and NRFD outputs (non-zero pulls
// the line low, zero releases it).
struct drive_parallel_funcs_s {
    void (*parallel_set_bus)(uint8_t value);
    void (*parallel_set_eoi)(int pulled);
    void (*parallel_set_dav)(int pulled);
    void (*parallel_set_ndac)(int pulled);
    void (*parallel_set_nrfd)(int pulled);
};
typedef struct drive_parallel_funcs_s drive_parallel_funcs_t;

// One unit: its clock, state, CPU and chips.
struct drive_context_s {
    unsigned int unit;         // 0-3
    CLOCK *clock;
    drive_t *drive;
    struct drivecpu_context_s *cpu;
    struct drivecpu_data_s *cpud;
    drive_parallel_funcs_t *parallel;  // the IEEE-488 line drivers
    struct via_context_t *via1d1541, *via1d2031, *via2;
    struct cia_context_t *cia1571, *cia1581;
    struct riot_context_t *riot1, *riot2;
};
typedef struct drive_context_s drive_context_t;

// The units (always there; their CPUs exist from drive_setup_context on) and clocks.
extern drive_context_t *const drive_context[DRIVE_NUM];
extern CLOCK drive_clock[DRIVE_NUM];
extern int drive_led_color[DRIVE_NUM];
extern int drive_true_emulation;   // DriveTrueEmulation
extern int drive_initialised;      // 1 once drive_init has loaded the ROM images
extern int drive_rom_load_enabled; // the ROM loaders load only once this is 1

// ---- What the drives need of the machine --------------------------------------------------
// Filled once by the machine at set-up (a static const record; it is kept, not copied).
// Empty slots do what an absent machine does: no bus, no ROM, no families, JAMs go on.
struct drive_machine_hooks_t {
    // The families' settings and options, included in the core's registration.
    int (*resources_init)(void);
    int (*cmdline_options_init)(void);
    void (*resources_shutdown)(void);
    // The main CPU's clock, which the drives catch up with.
    const CLOCK *main_clk;
    int (*bus_types_available)(void);  // DRIVE_BUS_* flags
    // The families' parts of a unit.
    void (*drive_setup_context)(drive_context_t *drv);
    void (*drive_init)(drive_context_t *drv);
    void (*drive_shutdown)(drive_context_t *drv);
    void (*drive_reset)(drive_context_t *drv);
    void (*drive_mem_init)(drive_context_t *drv, unsigned int type);
    void (*drive_idling_method)(unsigned int unit);
    void (*drive_vsync_hook)(void);
    void (*drive_rom_load)(void);
    void (*drive_rom_setup_image)(unsigned int unit);
    int (*drive_rom_check_loaded)(unsigned int type);  // 0 loaded (or none needed), -1 not
    void (*drive_port_default)(drive_context_t *drv);   // releases the unit's IEC lines
    // The serial bus: true drive emulation and a unit's true drive on or off.
    void (*bus_status_truedrive_set)(unsigned int enable);
    void (*bus_status_drivetype_set)(unsigned int unit, unsigned int enable);
    // The machine's JAM question (0 go on, 1 reset, 2 hard reset, 3 monitor) and reset.
    int (*jam)(const char *format, ...);
    void (*trigger_reset)(unsigned int mode);
    // The status bar's drive display: the enabled units' bits and LED colours.
    void (*enable_drive_status)(int enabled_mask, const int *led_colors);
    // The drive snapshot: a unit's family chip modules (0 or -1), the ROM checksum check
    // after a ROM came from a snapshot, and the computer's IEC lines after a restore.
    int (*drive_snapshot_write)(drive_context_t *drv, struct snapshot_s *s);
    int (*drive_snapshot_read)(drive_context_t *drv, struct snapshot_s *s);
    void (*drive_rom_do_checksum)(unsigned int unit);
    void (*bus_update_after_undump)(void);
};
void drive_set_machine_hooks(const drive_machine_hooks_t *hooks);  // NULL: none
const drive_machine_hooks_t *drive_machine_hooks(void);

// ---- Life cycle (drive.cpp) ----------------------------------------------------------------
void drive_setup_context(void);
int drive_init(void);
void drive_reset(void);
void drive_shutdown(void);
void drive_vsync_hook(void);

// Settings and options of the core, the families' included.
int drive_resources_init(void);
int drive_resources_type_init(unsigned int default_type);
int drive_cmdline_options_init(void);
void drive_resources_shutdown(void);

// A unit's type: 0, or -1 (nothing changed) when the type's ROM is not loaded.
int drive_set_type(unsigned int type, drive_context_t *drv);
// Switching a unit on (-1 before drive_init) and off; the caller sets enabled first.
int drive_enable(drive_context_t *drv);
void drive_disable(drive_context_t *drv);

void drive_set_led_color(unsigned int type, unsigned int unit);

// Clock overflow: registers drive_clk_overflow with each unit's clock guard.
void drive_register_clk_overflow(void);
void drive_clk_overflow(CLOCK amount, void *data);  // data: the unit index

// The parallel cable's view of a unit; drive_context_unit: the index of a context, or -1.
int drive_enabled(int unit);
int drive_type(int unit);
int drive_parallel_cable(int unit);
int drive_context_unit(const drive_context_t *drv);

// ---- DOS ROMs (driverom.cpp) ---------------------------------------------------------------
void driverom_init(void);
// Loads every family's ROM images: -1 (with the error) when none is loaded at all.
int driverom_load_images(void);
// The idle-loop patches of the unit's ROM copy, after every copy and type change.
void driverom_initialize_traps(drive_t *drive);

// ---- Head, track write-back and status display (drivehead.cpp) --------------------------------
// The head on a half-track (within the type's range; the store row within the store), with
// its angular position kept; the current track's length; a step of the stepper motor.
void drive_set_half_track(int num, drive_t *drive);
void drive_update_track_size(drive_t *drive);
void drive_move_head(int step, drive_t *drive);
// The 1571's head side (0 or 1): the same track on the other side.
void drive_set_1571_side(int side, drive_t *drive);
// A changed current track back into the image (sectors, or a G64 track), of one unit or
// of all four; a D64 grows to 40 tracks as the unit's extend policy says.
void drive_gcr_data_writeback(drive_t *drive);
void drive_gcr_data_writeback_all(void);
void drive_extend_disk_image(drive_t *drive);
// Autostart's hand-over to unit 8 after a load through the virtual drive.
void drive_set_disk_memory(const uint8_t *id, unsigned int track, unsigned int sector, drive_context_t *drv);
void drive_set_last_read(unsigned int track, unsigned int sector, const uint8_t *buffer, drive_context_t *drv);
// Once per frame: each unit's LED duty and head position to the status bar.
void drive_update_ui_status(void);
