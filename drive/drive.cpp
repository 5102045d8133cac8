// The drive unit core: the four units' records, their start-up, reset and shutdown,
// switching them on and off, type changes under the bus and dual-drive rules, the
// per-frame catch-up, the drive clocks' overflow, and the core's settings and options.
#include "drive/drive.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "drive/drivecpu.h"
#include "drive/driveimage.h"
#include "drive/drivesync.h"
#include "drive/rotation.h"
#include "framework/alarm.h"
#include "framework/clkguard.h"
#include "framework/cmdline.h"
#include "framework/interrupt.h"
#include "framework/lib.h"
#include "framework/resources.h"
#include "framework/translate_ids.h"
#include "media/diskimage/gcr.h"
#include "media/vdrive/vdrive.h"

// ---- Module state -------------------------------------------------------------------------

namespace {

// Indexed 0 to 3 for units 8 to 11. Code that talks to the bus, the virtual drives or the user
// adds the 8, while resource parameters and hooks such as drive_rom_setup_image take the plain
// index.
drive_t drive_state[DRIVE_NUM];
// Each record ties a unit index to its clock and its drive state for good. The remaining pointers
// start null, and drive_setup_context relies on a null cpu to tell that a unit's parts still have
// to be built.
drive_context_t drive_contexts[DRIVE_NUM] = {
    { 0, &drive_clock[0], &drive_state[0], nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
      nullptr, nullptr },
    { 1, &drive_clock[1], &drive_state[1], nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
      nullptr, nullptr },
    { 2, &drive_clock[2], &drive_state[2], nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
      nullptr, nullptr },
    { 3, &drive_clock[3], &drive_state[3], nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
      nullptr, nullptr },
};

log_t drive_log = LOG_ERR;
// Set once by open_logs and not cleared by drive_shutdown, so a later drive_init goes on using the
// logs already open.
bool unit_logs_open = false;
// False once the start-up found no DOS ROM at all: then no true drive can run.
bool hardware_available = true;

// Stands in while no machine has registered its hooks. It keeps the machine pointer non-null, so
// the wrappers below test just the slot they are about to call.
const drive_machine_hooks_t no_machine = {};
const drive_machine_hooks_t *machine = &no_machine;

// The "Drive" log and the units' logs ("Drive 8" to "Drive 11") open with drive_init
// (logging starts after the settings); before, nothing is logged.
void open_logs(void)
{
    if (unit_logs_open) {
        return;
    }
    drive_log = log_open("Drive");
    for (int i = 0; i < DRIVE_NUM; i++) {
        char *name = string_format("Drive %i", i + 8);
        drive_state[i].log = log_open(name);
        lib_free(name);
    }
    unit_logs_open = true;
}

// Settings can be applied before drive_init, when a unit's log field has not been opened yet.
// LOG_ERR is handed out until then, so callers need no test of their own.
log_t unit_log(const drive_t *drive)
{
    return unit_logs_open ? drive->log : LOG_ERR;
}

int machine_bus_flags(void)
{
    return machine->bus_types_available != nullptr ? machine->bus_types_available() : 0;
}

// The hook returns 0 for a loaded ROM, which is turned into true here. Without the hook no type
// counts as loaded, and set_type_resource and drive_set_type then refuse it.
bool machine_rom_loaded(unsigned int type)
{
    return machine->drive_rom_check_loaded != nullptr && machine->drive_rom_check_loaded(type) == 0;
}

void machine_port_default(drive_context_t *drv)
{
    if (machine->drive_port_default != nullptr) {
        machine->drive_port_default(drv);
    }
}

void machine_rom_setup_image(unsigned int unit)
{
    if (machine->drive_rom_setup_image != nullptr) {
        machine->drive_rom_setup_image(unit);
    }
}

// The bus side counts units from 8, so index 2 is reported as unit 10.
void bus_status_drivetype(unsigned int unit, unsigned int enable)
{
    if (machine->bus_status_drivetype_set != nullptr) {
        machine->bus_status_drivetype_set(unit + 8, enable);
    }
}

// The status bar's drive display: the enabled units (each redrawn) and the LED colours.
void update_drive_status(void)
{
    // Bit i stands for unit i + 8: with units 8 and 10 enabled the mask is 1 | 4 = 5. The shown
    // values become -1, which matches no real LED status or half track, so the next status update
    // sees a change and draws both again.
    int mask = 0;
    for (int i = 0; i < DRIVE_NUM; i++) {
        drive_t *d = &drive_state[i];
        if (d->enabled) {
            d->shown_led_status = -1;
            d->shown_half_track = -1;
            mask |= 1 << i;
        }
    }
    if (machine->enable_drive_status != nullptr) {
        machine->enable_drive_status(mask, drive_led_color);
    }
}

// The unit index travels inside the pointer value itself; nothing is pointed to, so the parameter
// must not be dereferenced. unit_of is the reverse step.
#define UNIT_PARAM(i) reinterpret_cast<void *>(static_cast<intptr_t>(i))

// A negative parameter turns into a large unsigned number, so the callers' single test against
// DRIVE_NUM refuses it as well.
unsigned int unit_of(void *param)
{
    return static_cast<unsigned int>(reinterpret_cast<intptr_t>(param));
}

// ---- Settings -----------------------------------------------------------------------------

int set_extend_image_policy(int value, void *param)
{
    const unsigned int unit = unit_of(param);
    if (unit >= DRIVE_NUM || value < 0 || value > 2) {
        return -1;
    }
    drive_state[unit].extend_policy = value;
    return 0;
}

// The serial bus leaves the disk units to the true drives while true drive emulation is
// on, unless no true drive can run for want of any DOS ROM: then the virtual drives keep
// them.
void tell_bus_true_emulation(void)
{
    if (machine->bus_status_truedrive_set != nullptr) {
        machine->bus_status_truedrive_set(drive_true_emulation && hardware_available ? 1 : 0);
    }
}

// On: every unit with a type is switched on, caught up with the main clock as it is now;
// off: every unit is switched off. A switch: any value but 0 and 1 is refused.
int set_true_emulation(int value, void *)
{
    if (value != 0 && value != 1) {
        return -1;
    }
    // The flag has to be stored before the loops below, because drive_enable does nothing while it
    // is 0, and tell_bus_true_emulation reads it too.
    drive_true_emulation = value;
    tell_bus_true_emulation();
    if (value) {
        // All enabled flags are set in a first pass, since drive_enable redraws the status display
        // from the flags of every unit. The cpu test covers a setting applied before
        // drive_setup_context has built the CPU parts.
        for (drive_context_t *drv : drive_context) {
            if (drv->drive->type != DRIVE_TYPE_NONE) {
                drv->drive->enabled = 1;
                if (drv->cpu != nullptr) {
                    drivecpu_reset_clk(drv);
                }
            }
        }
        for (drive_context_t *drv : drive_context) {
            drive_enable(drv);
        }
    } else {
        // A unit with an image hands it back to the virtual drive, which reads its BAM again.
        for (drive_context_t *drv : drive_context) {
            // Disabling comes first because drive_disable writes pending GCR data back. The BAM
            // read after it then reflects what the true drive wrote, where the other order could
            // leave the virtual drive with an outdated copy.
            drive_disable(drv);
            if (drv->drive->image != nullptr) {
                vdrive_bam_reread_bam(drv->unit + 8);
            }
        }
    }
    return 0;
}

// The unit's type under the machine's bus and the dual-drive rules (unit 8 may hold a dual
// drive, which leaves the other units empty). A number that is no type, and a type whose
// ROM is not loaded, are refused and change nothing.
int set_type_resource(int value, void *param)
{
    const unsigned int unit = unit_of(param);
    if (unit >= DRIVE_NUM) {
        return -1;
    }
    drive_context_t *drv = drive_context[unit];
    drive_t *drive = drv->drive;
    unsigned int type = static_cast<unsigned int>(value);
    if (value < 0 || !drive_type_known(type)) {
        log_error(unit_log(drive), "Unknown drive type %d.", value);
        return -1;
    }

    const int flags = machine_bus_flags();
    // A type that does not fit the machine's bus is replaced, not refused, with IEC taking
    // precedence over IEEE-488. For example, a 1541 asked for on a machine that has just
    // DRIVE_BUS_IEEE488 becomes a 2031, and with neither bus the unit becomes empty. The ROM test
    // further down applies to the replacement.
    if (!drive_check_bus(type, unit, flags)) {
        type = (flags & DRIVE_BUS_IEC) ? DRIVE_TYPE_1541 : (flags & DRIVE_BUS_IEEE488) ? DRIVE_TYPE_2031 : DRIVE_TYPE_NONE;
    }

    if (unit == 0) {
        if (drive_check_dual(type)) {
            log_warning(unit_log(drive), "Dual disk drive disables second emulated drive");
            // The call re-enters this function for unit 9 while drive_state[0] still holds its
            // former type. Whichever branch it takes there, unit 9 ends with no type and disabled.
            set_type_resource(DRIVE_TYPE_NONE, UNIT_PARAM(1));
        }
    } else if (drive_state[0].enabled && drive_check_dual(drive_state[0].type)) {
        // With an enabled dual drive as unit 8, the request is answered with 0 although the unit
        // is left empty. The caller sees success, and the stored type is none, not the one asked
        // for.
        log_warning(unit_log(drive), "Dual disk drive disables second emulated drive");
        drive->type = DRIVE_TYPE_NONE;
        drive_disable(drv);
        bus_status_drivetype(unit, 0);
        return 0;
    }

    if (type == DRIVE_TYPE_NONE) {
        drive->type = DRIVE_TYPE_NONE;
        drive_disable(drv);
        bus_status_drivetype(unit, 0);
        return 0;
    }
    if (!machine_rom_loaded(type)) {
        return -1;
    }

    // The head moves to its start position only when the type really changes, so setting the
    // current type again leaves it where it is. Going from a 1541 to an 8050 puts it at half track
    // 76, and going back puts it at 36.
    if (type != drive->type) {
        const bool long_tracks = type == DRIVE_TYPE_1001 || type == DRIVE_TYPE_8050 || type == DRIVE_TYPE_8250;
        drive->half_track = long_tracks ? 76 : 36;
    }
    // The type must be in place before drive_enable, which returns early for a unit without one
    // and picks the LED colour from it.
    drive->type = type;
    if (drive_true_emulation) {
        // Before drive_init the call to drive_enable fails and its result is ignored. The enabled
        // flag stays set, though, and the last loop of drive_init uses it to switch the unit on.
        drive->enabled = 1;
        drive_enable(drv);
        // The test is made against the IEC bus alone, whatever buses the machine has, so the
        // serial bus is told 1 just for types that can sit on it.
        bus_status_drivetype(unit, static_cast<unsigned int>(drive_check_bus(type, unit, DRIVE_BUS_IEC)));
    }
    drive_set_type(type, drv);
    driverom_initialize_traps(drive);
    if (machine->drive_idling_method != nullptr) {
        machine->drive_idling_method(unit);
    }
    return 0;
}

const char *const type_names[DRIVE_NUM] = { "Drive8Type", "Drive9Type", "Drive10Type", "Drive11Type" };

const resource_int_t extend_resources[] = {
    { "Drive8ExtendImagePolicy", 0, RESOURCE_EVENT_SHARED, 0, &drive_state[0].extend_policy,
      set_extend_image_policy, UNIT_PARAM(0) },
    { "Drive9ExtendImagePolicy", 0, RESOURCE_EVENT_SHARED, 0, &drive_state[1].extend_policy,
      set_extend_image_policy, UNIT_PARAM(1) },
    { "Drive10ExtendImagePolicy", 0, RESOURCE_EVENT_SHARED, 0, &drive_state[2].extend_policy,
      set_extend_image_policy, UNIT_PARAM(2) },
    { "Drive11ExtendImagePolicy", 0, RESOURCE_EVENT_SHARED, 0, &drive_state[3].extend_policy,
      set_extend_image_policy, UNIT_PARAM(3) },
    RESOURCE_INT_LIST_END
};

const resource_int_t true_emulation_resources[] = {
    { "DriveTrueEmulation", 1, RESOURCE_EVENT_STRICT, 1, &drive_true_emulation, set_true_emulation, nullptr },
    RESOURCE_INT_LIST_END
};

// The unit number is pasted into both the option and the resource name: UNIT_OPTIONS(8) yields
// -drive8type for Drive8Type and -drive8extend for Drive8ExtendImagePolicy, each taking one
// argument. With the end marker that makes three entries, which is the row length of unit_options.
#define UNIT_OPTIONS(n)                                                                                  \
    { "-drive" #n "type", SET_RESOURCE, 1, nullptr, nullptr, "Drive" #n "Type", nullptr, IDCLS_P_TYPE,     \
      IDCLS_SET_DRIVE_TYPE_0_NO_DRIVE },                                                                 \
    { "-drive" #n "extend", SET_RESOURCE, 1, nullptr, nullptr, "Drive" #n "ExtendImagePolicy", nullptr,   \
      IDCLS_P_METHOD, IDCLS_SET_DRIVE_40_TRACK_EXTENSION_POLICY_0_NEVER_1_ASK_2_ON_ACCESS },               \
    CMDLINE_LIST_END

const cmdline_option_t unit_options[DRIVE_NUM][3] = {
    { UNIT_OPTIONS(8) }, { UNIT_OPTIONS(9) }, { UNIT_OPTIONS(10) }, { UNIT_OPTIONS(11) }
};

// Neither option takes an argument; the value to set, 1 for the minus form and 0 for the plus
// form, is part of the entry.
const cmdline_option_t true_emulation_options[] = {
    { "-truedrive", SET_RESOURCE, 0, nullptr, nullptr, "DriveTrueEmulation", (resource_value_t)1, 0,
      IDCLS_ENABLE_HARDWARE_LEVEL_EMULATION_OF_DISK_DRIVES },
    { "+truedrive", SET_RESOURCE, 0, nullptr, nullptr, "DriveTrueEmulation", (resource_value_t)0, 0,
      IDCLS_DISABLE_HARDWARE_LEVEL_EMULATION_OF_DISK_DRIVES },
    CMDLINE_LIST_END
};

} // namespace

// The pointers are fixed, so a context's address identifies its unit for the whole run.
// drive_context_unit depends on this.
drive_context_t *const drive_context[DRIVE_NUM] = { &drive_contexts[0], &drive_contexts[1], &drive_contexts[2],
                                                    &drive_contexts[3] };
CLOCK drive_clock[DRIVE_NUM];
int drive_led_color[DRIVE_NUM];
int drive_true_emulation = 1;
// Becomes 1 in drive_init once the ROM images are loaded, and 0 again in drive_shutdown. While it
// is 0, drive_enable refuses, drive_disable leaves the CPU and GCR data alone, drive_set_type just
// stores, and the per-frame hook runs no drive CPU.
int drive_initialised = 0;
int drive_rom_load_enabled = 0;

// The pointer is kept and the record is not copied, so it must stay valid while the drives are in
// use. Null brings back the empty record.
void drive_set_machine_hooks(const drive_machine_hooks_t *hooks)
{
    machine = hooks != nullptr ? hooks : &no_machine;
}

const drive_machine_hooks_t *drive_machine_hooks(void)
{
    return machine;
}

// ---- Settings and options -------------------------------------------------------------------

int drive_resources_type_init(unsigned int default_type)
{
    for (int i = 0; i < DRIVE_NUM; i++) {
        const resource_int_t r[2] = {
            { type_names[i], i == 0 ? static_cast<int>(default_type) : 0, RESOURCE_EVENT_SHARED, 0,
              reinterpret_cast<int *>(&drive_state[i].type), set_type_resource, UNIT_PARAM(i) },
            RESOURCE_INT_LIST_END
        };
        if (resources_register_int(r) < 0) {
            return -1;
        }
    }
    return 0;
}

// The per-unit settings, the machine's drive settings (the drive types among them), then the
// true-drive switch.
int drive_resources_init(void)
{
    if (resources_register_int(extend_resources) < 0) {
        return -1;
    }
    if (machine->resources_init != nullptr && machine->resources_init() < 0) {
        return -1;
    }
    return resources_register_int(true_emulation_resources);
}

int drive_cmdline_options_init(void)
{
    for (const auto &options : unit_options) {
        if (cmdline_register_options(options) < 0) {
            return -1;
        }
    }
    if (machine->cmdline_options_init != nullptr && machine->cmdline_options_init() < 0) {
        return -1;
    }
    return cmdline_register_options(true_emulation_options);
}

void drive_resources_shutdown(void)
{
    if (machine->resources_shutdown != nullptr) {
        machine->resources_shutdown();
    }
}

// ---- Life cycle ---------------------------------------------------------------------------------

void drive_setup_context(void)
{
    for (drive_context_t *drv : drive_context) {
        drive_t *drive = drv->drive;
        drive->unit = static_cast<int>(drv->unit);
        drive->clock = drv->clock;
        if (!unit_logs_open) {
            drive->log = LOG_ERR;
        }
        // The null test makes repeated calls harmless to parts already built: the unit number and
        // clock are set again, but the CPU context is made once. The machine's hook follows, so it
        // finds the CPU context in place.
        if (drv->cpu == nullptr) {
            drivecpu_setup_context(drv);
            if (machine->drive_setup_context != nullptr) {
                machine->drive_setup_context(drv);
            }
        }
    }
}

int drive_init(void)
{
    if (drive_initialised) {
        return 0;
    }
    driverom_init();
    driveimage_init();
    open_logs();
    for (drive_context_t *drv : drive_context) {
        drv->drive->unit = static_cast<int>(drv->unit);
        *drv->clock = 0;
        drv->drive->clock = drv->clock;
    }

    // On failure the first two units are emptied through their resources, and hardware_available
    // must be cleared before the bus is told, since tell_bus_true_emulation combines it with the
    // true emulation flag. drive_initialised stays 0, so later drive_enable calls return -1.
    if (driverom_load_images() < 0) {
        resources_set_int("Drive8Type", DRIVE_TYPE_NONE);
        resources_set_int("Drive9Type", DRIVE_TYPE_NONE);
        hardware_available = false;
        tell_bus_true_emulation();
        return -1;
    }
    log_message(drive_log, "Finished loading ROM images.");
    // Set this early because drive_enable, called at the end of this function, does nothing
    // without it.
    drive_initialised = 1;
    drive_register_clk_overflow();

    for (drive_context_t *drv : drive_context) {
        drive_t *drive = drv->drive;
        // drive_shutdown frees every block in this array, so the entries need a defined null until
        // something is allocated for them.
        for (uint8_t *&block : drive->ram_expansion) {
            block = nullptr;
        }
        machine_port_default(drv);
        // The type goes through the resource and is not simply overwritten, so that
        // set_type_resource also disables the unit and tells the bus.
        if (!drive_check_type(drive->type, drv->unit)) {
            resources_set_int_sprintf("Drive%iType", DRIVE_TYPE_NONE, drv->unit + 8);
        }
        machine_rom_setup_image(drv->unit);
    }

    for (drive_context_t *drv : drive_context) {
        drive_t *drive = drv->drive;
        // Each unit owns its GCR image until drive_shutdown destroys it. gcr_track points into
        // that image's data and is not freed on its own.
        drive->gcr = gcr_create_image();
        drive->gcr_track = drive->gcr->data;
        drive->shown_led_status = 0;
        drive->shown_half_track = 0;
        drive->gcr_write_value = 0x55;
        drive->attach_clock = drive->detach_clock = drive->attach_detach_clock = 0;
        drive->gcr_image_loaded = 0;
        drive->read_only = 0;
        drive->byte_ready_level = 1;
        drive->byte_ready_edge = 1;
        drive->led_change_clock = drive->led_ui_clock = *drive->clock;
        drive->gcr_dirty = 0;
        drive->gcr_track_size = 0;
        drive->side = 0;
        drive->clock_multiplier = 1;
        drive->led_active_ticks = 0;
        rotation_reset(drive);
        driveimage_init_track_sizes(drive);
        drive_set_half_track(36, drive);
        drive_led_color[drv->unit] = 0;
    }

    // A separate pass, so every unit's GCR image and basic state exist before any CPU is set up or
    // any unit enabled.
    for (drive_context_t *drv : drive_context) {
        drive_t *drive = drv->drive;
        driverom_initialize_traps(drive);
        drivesync_clock_frequency(drive->type, drive);
        // clock_multiplier was set to 1 in the previous loop, so a 2 can only come from the calls
        // just before this one; rotation_init has to stay after them. A multiplier of 2 passes 1,
        // any other passes 0.
        rotation_init(drive->clock_multiplier == 2 ? 1 : 0, drv->unit);
        drivecpu_init(drv, drive->type);
        drivesync_build_table(drv);
        if (drive->enabled) {
            drive_enable(drv);
        }
    }
    return 0;
}

// Does not set the enabled flag itself; callers do that first, or the unit would be absent from
// the status display. Returns -1 before drive_init has succeeded, and 0 without doing anything
// when true emulation is off or the unit has no type. An image already present is attached before
// the CPU wakes up.
int drive_enable(drive_context_t *drv)
{
    if (!drive_initialised) {
        return -1;
    }
    drive_t *drive = drv->drive;
    if (!drive_true_emulation || drive->type == DRIVE_TYPE_NONE) {
        return 0;
    }
    if (drive->image != nullptr) {
        driveimage_attach(drive->image, drv->unit + 8);
    }
    drivecpu_wake_up(drv);
    drive_set_led_color(drive->type, drv->unit);
    update_drive_status();
    return 0;
}

// The flag is cleared even before drive_init, so a unit switched off in the settings is not
// enabled at start-up. The CPU and GCR steps need what drive_init creates and are skipped until
// then. The status display comes last and no longer includes the unit.
void drive_disable(drive_context_t *drv)
{
    drv->drive->enabled = 0;
    if (drive_initialised) {
        drivecpu_sleep();
        machine_port_default(drv);
        drive_gcr_data_writeback(drv->drive);
    }
    update_drive_status();
}

// Before drive_init a type is only stored: the start-up copies the ROM, builds the map
// and the clock tables and resets the CPU of every unit.
int drive_set_type(unsigned int type, drive_context_t *drv)
{
    if (!machine_rom_loaded(type)) {
        return -1;
    }
    drive_t *drive = drv->drive;
    // This comes before drivesync_clock_frequency and rotation_init, so the rotation is still
    // worked out with the old type's settings.
    if (drive->byte_ready_active == 6) {
        rotation_rotate_disk(drive);
    }
    drivesync_clock_frequency(type, drive);
    rotation_init(0, drv->unit);
    drive->type = type;
    drive->side = 0;
    drive_set_led_color(type, drv->unit);
    if (drive_initialised) {
        machine_rom_setup_image(drv->unit);
        drivesync_build_table(drv);
        drivecpu_init(drv, type);
    }
    return 0;
}

void drive_set_led_color(unsigned int type, unsigned int unit)
{
    drive_led_color[unit] = (type == DRIVE_TYPE_1541II || type == DRIVE_TYPE_1581) ? 1 : 0;
}

// Units with idle method 1 run only when the computer touches the bus.
void drive_vsync_hook(void)
{
    // The status display is updated even when no drive runs. The drive CPUs additionally need
    // drive_init to have succeeded and a machine that supplies its main clock, up to whose present
    // value each one is run.
    drive_update_ui_status();
    if (drive_initialised && machine->main_clk != nullptr) {
        for (drive_context_t *drv : drive_context) {
            if (drv->drive->enabled && drv->drive->idle_method != 1) {
                drivecpu_execute(drv, *machine->main_clk);
            }
        }
    }
    if (machine->drive_vsync_hook != nullptr) {
        machine->drive_vsync_hook();
    }
}

void drive_reset(void)
{
    for (drive_context_t *drv : drive_context) {
        if (drv->cpu == nullptr) {
            continue;
        }
        drivecpu_reset(drv);
        // The clock is read after the CPU reset, so LED timing starts afresh from the value the
        // reset left, with no ticks carried over.
        drv->drive->led_change_clock = drv->drive->led_ui_clock = *drv->clock;
        drv->drive->led_active_ticks = 0;
    }
}

void drive_shutdown(void)
{
    // The CPU is shut down before the GCR image and the RAM blocks are released. The pointers are
    // cleared so that no freed memory stays reachable between this and the next drive_init.
    for (drive_context_t *drv : drive_context) {
        drive_t *drive = drv->drive;
        if (drv->cpu != nullptr) {
            drivecpu_shutdown(drv);
        }
        gcr_destroy_image(drive->gcr);
        drive->gcr = nullptr;
        drive->gcr_track = nullptr;
        for (uint8_t *&block : drive->ram_expansion) {
            lib_free(block);
            block = nullptr;
        }
    }
    drive_initialised = 0;
    drive_rom_load_enabled = 0;
}

// ---- Clock overflow -------------------------------------------------------------------------------

void drive_register_clk_overflow(void)
{
    for (drive_context_t *drv : drive_context) {
        if (drv->cpu != nullptr && drv->cpu->clk_guard != nullptr) {
            // The callback receives the unit index, not the context, and drive_clk_overflow looks
            // the context up again. A unit without a CPU or clock guard is passed over.
            clk_guard_add_callback(drv->cpu->clk_guard, drive_clk_overflow, UNIT_PARAM(drv->unit));
        }
    }
}

// The drive clock was pulled back by the amount: so is every absolute drive clock the unit
// keeps.
void drive_clk_overflow(CLOCK amount, void *data)
{
    const unsigned int unit = unit_of(data);
    drive_context_t *drv = drive_context[unit];
    drive_t *drive = drv->drive;
    if (drive->byte_ready_active == 6) {
        rotation_rotate_disk(drive);
    }
    rotation_overflow_callback(amount, unit);
    for (CLOCK *clk : { &drive->attach_clock, &drive->detach_clock, &drive->attach_detach_clock,
                        &drive->led_change_clock, &drive->led_ui_clock }) {
        // A clock still at its start value 0 is left there, as subtracting would take it below
        // zero. With an amount of 3000, an attach clock of 5000 becomes 2000 and keeps its
        // distance from the drive clock. A new absolute drive clock field in drive_t belongs in
        // this list.
        if (*clk != 0) {
            *clk -= amount;
        }
    }
    // The -1 asks for a move back in time: pending alarms and interrupt times must shift by the
    // same amount as the clock, or they would come due far too late.
    alarm_context_time_warp(drv->cpu->alarm_context, amount, -1);
    interrupt_status_time_warp(drv->cpu->int_status, amount, -1);
}

// ---- The parallel cable's view ---------------------------------------------------------------------

int drive_enabled(int unit)
{
    return unit >= 0 && unit < DRIVE_NUM ? drive_state[unit].enabled : 0;
}

int drive_type(int unit)
{
    return unit >= 0 && unit < DRIVE_NUM ? static_cast<int>(drive_state[unit].type) : 0;
}

int drive_parallel_cable(int unit)
{
    return unit >= 0 && unit < DRIVE_NUM ? drive_state[unit].parallel_cable : 0;
}

// Compares addresses, so a null pointer or a context that is not one of the four gives -1, which
// callers must check before using the result as an index.
int drive_context_unit(const drive_context_t *drv)
{
    for (int i = 0; i < DRIVE_NUM; i++) {
        if (drive_context[i] == drv) {
            return i;
        }
    }
    return -1;
}
