// The machine's forwarders: how the drives, the serial bus, the video layer, the ROM-set
// module and the sound core reach the C64DTV. Most pass the call on to the subsystem's
// own operation, some combine the results of several. Also the hook records through which
// the drives and the serial bus reach the machine and the monitor.
#include <cstdarg>
#include <cstring>

#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "drive/driveexp.h"
#include "drive/driveimage.h"
#include "drive/drivemem.h"
#include "drive/iec/iecbus.h"
#include "drive/iecdrive.h"
#include "drive/ieee/ieee488.h"
#include "drive/iecdrive_chips.h"
#include "drive/ieeedrive.h"
#include "drive/via2d.h"
#include "framework/lib.h"
#include "framework/resources.h"
#include "framework/romset.h"
#include "machine/c64dtv.h"
#include "machine/iecbus/c64iec.h"
#include "machine/c64parallel.h"
#include "machine/machine.h"
#include "machine/main_lifecycle.h"
#include "machine/maincpu.h"
#include "machine/mem.h"
#include "media/attach.h"
#include "media/serial/iecdevice.h"
#include "media/serial/serial.h"
#include "media/serial/serial_iec_lib.h"
#include "monitor/monitor.h"
#include "system/ui_contract.h"
#include "video/render/video_render.h"
#include "video/video_color.h"
#include "video/video_resources.h"
#include "video/vicii/vicii.h"

// ---- Drives -------------------------------------------------------------------------------

// In this order: the unit types, then the IEC family's, the expansions' and the IEEE-488
// family's settings.
int machine_drive_resources_init(void)
{
    // The chain stops at the first failure, so the later groups are then not registered at all.
    if (drive_resources_type_init(1541) < 0 || iecdrive_resources_init() < 0 ||
        driveexp_resources_init() < 0 || ieeedrive_resources_init() < 0) {
        return -1;
    }
    return 0;
}

void machine_drive_resources_shutdown(void)
{
    // Releases the settings of the three families that machine_drive_resources_init set up after
    // the unit types.
    iecdrive_resources_shutdown();
    driveexp_resources_shutdown();
    ieeedrive_resources_shutdown();
}

int machine_drive_cmdline_options_init(void)
{
    // The unit types have no options here; only the three families do. As with the settings, the
    // first failure ends the chain.
    if (iecdrive_cmdline_options_init() < 0 || driveexp_cmdline_options_init() < 0 ||
        ieeedrive_cmdline_options_init() < 0) {
        return -1;
    }
    return 0;
}

// Called with one drive's context at a time. The 2D VIA is handled as a part of its own beside the
// families, here and in reset, shutdown, context setup and snapshots.
void machine_drive_init(struct drive_context_s *drv)
{
    iecdrive_init(drv);
    via2d_init(drv);
    driveexp_init(drv);
    ieeedrive_init(drv);
}

// The expansions take part in init and reset but have no step here.
void machine_drive_shutdown(struct drive_context_s *drv)
{
    iecdrive_shutdown(drv);
    via2d_shutdown(drv);
    ieeedrive_shutdown(drv);
}

void machine_drive_reset(struct drive_context_s *drv)
{
    iecdrive_reset(drv);
    via2d_reset(drv);
    driveexp_reset(drv);
    ieeedrive_reset(drv);
}

// Every family gets the call whatever the type is. Nothing is selected here, so each one has to
// decide for itself whether the type concerns it.
void machine_drive_mem_init(struct drive_context_s *drv, unsigned int type)
{
    iecdrive_mem_init(drv, type);
    driveexp_mem_init(drv, type);
    ieeedrive_mem_init(drv, type);
}

void machine_drive_setup_context(struct drive_context_s *drv)
{
    iecdrive_setup_context(drv);
    via2d_setup_context(drv);
    ieeedrive_setup_context(drv);
}

// Applies the unit's idle setting again by running the resource with the value it already has.
// Drive numbers count from 0 but the resources are named by unit, so dnr 0 gives
// "Drive8IdleMethod".
void machine_drive_idling_method(unsigned int dnr)
{
    char *name = string_format("Drive%uIdleMethod", dnr + 8);
    resources_reapply(name);
    // The formatted name belongs to this function and is freed once the resource has been
    // reapplied.
    lib_free(name);
}

// Only the IEC family has work to do once per frame.
void machine_drive_vsync_hook(void) { iecdrive_vsync_hook(); }

void machine_drive_rom_load(void)
{
    iecdrive_rom_load();
    ieeedrive_rom_load();
}

// Both families are asked, without a test of the drive's type and without a result to combine.
void machine_drive_rom_setup_image(unsigned int dnr)
{
    iecdrive_rom_setup_image(dnr);
    ieeedrive_rom_setup_image(dnr);
}

// Tries the IEC family first and asks the IEEE-488 family only when that one does not return 0.
// The first success has filled data. Whatever the second one's failure code is, the caller sees
// -1.
int machine_drive_rom_read(unsigned int type, uint16_t addr, uint8_t *data)
{
    if (iecdrive_rom_read(type, addr, data) == 0) {
        return 0;
    }
    return ieeedrive_rom_read(type, addr, data) == 0 ? 0 : -1;
}

// Works like machine_drive_rom_read: 0 as soon as one family knows the type and has its ROM,
// otherwise -1.
int machine_drive_rom_check_loaded(unsigned int type)
{
    if (iecdrive_rom_check_loaded(type) == 0) {
        return 0;
    }
    return ieeedrive_rom_check_loaded(type) == 0 ? 0 : -1;
}

void machine_drive_rom_do_checksum(unsigned int dnr)
{
    // The IEEE-488 family keeps no ROM checksum to run.
    iecdrive_rom_do_checksum(dnr);
}

// Reads the parts in the order in which machine_drive_snapshot_write stores them: IEC family, 2D
// VIA, IEEE-488 family. Change the two functions together.
int machine_drive_snapshot_read(struct drive_context_s *ctxptr, struct snapshot_s *s)
{
    if (iecdrive_snapshot_read(ctxptr, s) < 0 || via2d_snapshot_read(ctxptr, s) < 0 ||
        ieeedrive_snapshot_read(ctxptr, s) < 0) {
        return -1;
    }
    return 0;
}

int machine_drive_snapshot_write(struct drive_context_s *ctxptr, struct snapshot_s *s)
{
    // A failed part ends the writing, so the parts after it are missing from the snapshot and the
    // caller must treat -1 as a failure of the whole.
    if (iecdrive_snapshot_write(ctxptr, s) < 0 || via2d_snapshot_write(ctxptr, s) < 0 ||
        ieeedrive_snapshot_write(ctxptr, s) < 0) {
        return -1;
    }
    return 0;
}

int machine_drive_image_attach(struct disk_image_s *image, unsigned int unit)
{
    // Both families are always asked; -1 only when both refuse.
    const int iec = iecdrive_image_attach(image, unit);
    const int ieee = ieeedrive_image_attach(image, unit);
    // With results of 0 and -1 the bitwise AND gives the wanted answer: 0 & -1 is 0, so one
    // acceptance is enough, and -1 & -1 stays -1.
    return iec & ieee;
}

int machine_drive_image_detach(struct disk_image_s *image, unsigned int unit)
{
    // Both calls are made before the results are combined. Joining them with a short-circuit
    // operator could skip the second family and leave the image attached there.
    const int iec = iecdrive_image_detach(image, unit);
    const int ieee = ieeedrive_image_detach(image, unit);
    return iec & ieee;
}

// Sets the drive's entries on the IEC bus to $FF, so that it no longer affects the lines.
void machine_drive_port_default(struct drive_context_s *drv)
{
    // Index 0 to 3 stands for units 8 to 11, which is why 8 is added for the bus arrays. Anything
    // outside is ignored, as it has no entry to reset.
    const int index = drive_context_unit(drv);
    if (index < 0 || index > 3) {
        return;
    }
    iecbus_t *bus = c64iec_get_bus();
    bus->drv_bus[index + 8] = 0xff;
    bus->drv_data[index + 8] = 0xff;
}

// Writes changed GCR track data of all drives back to their images. It is also the flush hook that
// the file system gets in machine_drive_register_hooks.
void machine_drive_flush(void) { drive_gcr_data_writeback_all(); }

void machine_drive_stub(void) {}

// What the drive subsystem needs of the machine and of the monitor: the machine's drive
// families and parts, the main CPU's clock, the JAM question and resets, the monitor's hooks
// and each drive's memory space for it.
namespace {

// Declared separately to carry the format attribute, which lets the compiler check the arguments
// of each call against the format string.
int drive_jam(const char *format, ...) __attribute__((format(printf, 1, 2)));
// The drives' way to ask the user what to do after a JAM; the answer of machine_jam is passed back
// as it is.
int drive_jam(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    char *text = string_vformat(format, ap);
    va_end(ap);
    // The finished text goes through "%s", so a percent sign in it is not taken for a format a
    // second time.
    const int answer = machine_jam("%s", text);
    // Freed only after the question has been answered, since machine_jam works with the text until
    // then.
    lib_free(text);
    return answer;
}

// The space is used as an index without a check, so it must be a valid memory space of the
// monitor. The same holds for the breakpoint lists below.
uint32_t drive_monitor_mask(int space) { return monitor_mask[space]; }
void drive_monitor_set_caller_space(int space) { monitor_caller_space = space; }
int drive_monitor_check_breakpoints(int space, uint16_t address)
{
    // Adds the list of breakpoints that belongs to the space, so the drive CPU needs to know only
    // the space and the address.
    return monitor_check_breakpoints(space, address, monitor_breakpoints[space]);
}

// Lists the drive's I/O blocks for the monitor. The context is the pointer that
// drive_monitor_interface_new stored as .context, so the cast back relies on that field being the
// drive.
mon_ioreg_list_t *drive_ioreg_list_get(void *context)
{
    int count = 0;
    const drivemem_ioreg_t *blocks = drivemem_ioreg_blocks(static_cast<drive_context_t *>(context), &count);
    // Passed by address so that the first entry can set it. A drive without blocks returns NULL,
    // the empty list.
    mon_ioreg_list_t *list = nullptr;
    for (int i = 0; i < count; i++) {
        mon_ioreg_add_list(&list, blocks[i].name, blocks[i].start, blocks[i].end);
    }
    return list;
}

// A drive's memory space for the monitor: its registers, interrupt status and clock, and
// the drive CPU's slot functions.
monitor_interface_t *drive_monitor_interface_new(drive_context_t *drv)
{
    // The whole record is assigned at once, so everything the allocation had put in it is
    // replaced. drv->cpu, its int_status and drv->clock are taken as they are now and must be set
    // up before this call. The record points into the drive's context, which therefore has to
    // outlive it.
    monitor_interface_t *mi = monitor_interface_new();
    *mi = monitor_interface_t{
        .cpu_regs = &drv->cpu->regs,
        .second_regs = nullptr,
        .int_status = drv->cpu->int_status,
        .clk = drv->clock,
        .current_bank = 0,
        .bank_list = nullptr,
        .bank_from_name = nullptr,
        .read = drivecpu_bank_read,
        .peek = drivecpu_bank_peek,
        .write = drivecpu_bank_write,
        .ioreg_list_get = drive_ioreg_list_get,
        .toggle_watchpoints = drivecpu_toggle_watchpoints,
        .set_bank_base = drivecpu_set_bank_base,
        .get_line_cycle = nullptr,
        .context = drv,
    };
    return mi;
}

} // namespace

// Fills the hook records for the drives, the drive CPUs, the file system and the parallel cable,
// and hands them over. The records are static because only their addresses are passed; they stay
// valid for the whole run.
void machine_drive_register_hooks(void)
{
    // main_clk is the address of the clock, not its value, so the drives can follow the main CPU
    // as it runs.
    static const drive_machine_hooks_t machine_for_drives = {
        .resources_init = machine_drive_resources_init,
        .cmdline_options_init = machine_drive_cmdline_options_init,
        .resources_shutdown = machine_drive_resources_shutdown,
        .main_clk = &maincpu_clk,
        .bus_types_available = machine_bus_types_available,
        .drive_setup_context = machine_drive_setup_context,
        .drive_init = machine_drive_init,
        .drive_shutdown = machine_drive_shutdown,
        .drive_reset = machine_drive_reset,
        .drive_mem_init = machine_drive_mem_init,
        .drive_idling_method = machine_drive_idling_method,
        .drive_vsync_hook = machine_drive_vsync_hook,
        .drive_rom_load = machine_drive_rom_load,
        .drive_rom_setup_image = machine_drive_rom_setup_image,
        .drive_rom_check_loaded = machine_drive_rom_check_loaded,
        .drive_port_default = machine_drive_port_default,
        .bus_status_truedrive_set = machine_bus_status_truedrive_set,
        .bus_status_drivetype_set = machine_bus_status_drivetype_set,
        .jam = drive_jam,
        .trigger_reset = machine_trigger_reset,
        .enable_drive_status = ui_enable_drive_status,
        .drive_snapshot_write = machine_drive_snapshot_write,
        .drive_snapshot_read = machine_drive_snapshot_read,
        .drive_rom_do_checksum = machine_drive_rom_do_checksum,
        .bus_update_after_undump = c64iec_update_ports_after_undump,
    };
    // The first three members go through the small functions above, because they reach monitor
    // variables or add an argument; the other members are the monitor's own functions.
    static const drivecpu_monitor_hooks_t monitor_for_drives = {
        .mask = drive_monitor_mask,
        .set_caller_space = drive_monitor_set_caller_space,
        .check_breakpoints = drive_monitor_check_breakpoints,
        .check_icount = monitor_check_icount,
        .check_icount_interrupt = monitor_check_icount_interrupt,
        .check_watchpoints = monitor_check_watchpoints,
        .enter = monitor_enter,
        .registers_changed = monitor_registers_changed,
        .watch_push_load_addr = monitor_watch_push_load_addr,
        .watch_push_store_addr = monitor_watch_push_store_addr,
        .memspace_of_drive = monitor_memspace_of_drive,
        .interface_new = drive_monitor_interface_new,
        .interface_destroy = monitor_interface_destroy,
    };
    // Up to here the records are only filled in; these calls make them known to the drives.
    drive_set_machine_hooks(&machine_for_drives);
    drivecpu_set_monitor_hooks(&monitor_for_drives);
    iecdrive_chips_register();
    // Every disk attached to a unit is offered to its true drive, and every attach and detach
    // shows in the status bar.
    static const file_system_drive_hooks_t images_for_drives = {
        .driveimage_attach = driveimage_attach,
        .driveimage_detach = driveimage_detach,
        .machine_drive_image_attach = machine_drive_image_attach,
        .machine_drive_image_detach = machine_drive_image_detach,
        .flush = machine_drive_flush,
        .display_drive_current_image = ui_display_drive_current_image,
    };
    file_system_set_drive_hooks(&images_for_drives);
    // The drives' end of the userport's parallel cable.
    static const driveexp_cable_hooks_t cable_for_drives = {
        .drive_write = parallel_cable_drive_write,
        .drive_read = parallel_cable_drive_read,
    };
    driveexp_set_cable_hooks(&cable_for_drives);
}

// ---- Serial bus ----------------------------------------------------------------------------

int machine_bus_lib_directory(unsigned int unit, const char *pattern, uint8_t **buf)
{
    return serial_iec_lib_directory(unit, pattern, buf);
}

int machine_bus_lib_read_sector(unsigned int unit, unsigned int track, unsigned int sector, uint8_t *buf)
{
    return serial_iec_lib_read_sector(unit, track, sector, buf);
}

int machine_bus_lib_write_sector(unsigned int unit, unsigned int track, unsigned int sector, uint8_t *buf)
{
    (void)unit; (void)track; (void)sector; (void)buf;
    return 0;
}

unsigned int machine_bus_device_type_get(unsigned int unit) { return (unsigned int)serial_device_type_get(unit); }

// Units below 8 count as not real without a look at their type. From 8 on, types 2 and 3 give 0
// and everything else gives 1.
int machine_bus_device_not_real(unsigned int unit)
{
    if (unit < 8) {
        return 1;
    }
    const int type = serial_device_type_get(unit);
    return (type != 2 && type != 3) ? 1 : 0;
}

// This is not the exact opposite of machine_bus_device_not_real: for a unit of type 3 both return
// 0, while type 2 gives 1 here and 0 there.
int machine_bus_device_is_real(unsigned int unit)
{
    return (unit >= 8 && serial_device_type_get(unit) == 2) ? 1 : 0;
}

// The switch is kept in two places, the IEC bus module and the serial traps. Both are set here so
// that they agree on who answers the bus.
void machine_bus_status_truedrive_set(unsigned int enable)
{
    iecbus_status_set(IECBUS_STATUS_TRUEDRIVE, 0, enable);
    // Any nonzero value becomes 1 for the traps, while the bus module gets it unchanged.
    serial_trap_set_truedrive(enable ? 1 : 0);
}

// Unlike the two switches around it, this one belongs to a single unit, whose number is passed on.
void machine_bus_status_drivetype_set(unsigned int unit, unsigned int enable)
{
    iecbus_status_set(IECBUS_STATUS_DRIVETYPE, unit, enable);
}

// Switches the virtual devices on both buses together: the status on the IEC bus and the emulation
// on the IEEE-488 bus.
void machine_bus_status_virtualdevices_set(unsigned int enable)
{
    iecbus_status_set(IECBUS_STATUS_VIRTUALDEVICES, 0, enable);
    ieee488_set_emulation(enable ? 1 : 0);
}

void machine_bus_eof_callback_set(void (*func)(void))
{
    // The IEEE-488 bus has no computer side that could call back: only the serial traps.
    serial_trap_set_eof_callback(func);
}

void machine_bus_attention_callback_set(void (*func)(void))
{
    // As for end-of-file: only the serial traps call back.
    serial_trap_set_attention_callback(func);
}

void machine_bus_init(void) { iecbus_init(); }

// What the serial traps change of the trapped KERNAL routine's registers.
static void serial_cpu_set_a(uint8_t value)
{
    // The CPU keeps N and Z as separate values beside p, so all three fields are set to make the
    // flags match the new accumulator, as a load instruction would. With value 0 the z field is 0.
    maincpu_regs.a = value;
    maincpu_regs.n = value;
    maincpu_regs.z = value;
}
static void serial_cpu_clear_flags(uint8_t flags)
{
    // Clears the given bits and keeps the others: flags $01 removes the carry and nothing else.
    // Only p is changed, not the separate n and z fields that serial_cpu_set_a writes.
    maincpu_regs.p = static_cast<uint8_t>(maincpu_regs.p & ~flags);
}

// Gives the serial traps access to memory, to the CPU's registers and to the bus start-up, and
// gives the line-level devices access to the IEC lines. As with the drives' hooks, both records
// are static so that their addresses stay valid.
void machine_bus_register_hooks(void)
{
    static const serial_machine_hooks_t traps = {
        .mem_read = mem_read,
        .mem_store = mem_store,
        .cpu_set_a = serial_cpu_set_a,
        .cpu_clear_flags = serial_cpu_clear_flags,
        .bus_init = machine_bus_init,
    };
    serial_set_machine_hooks(&traps);
    // The line-level IEC devices on the IEC bus module's lines.
    static const iec_device_bus_hooks_t lines = {
        .unit_write = iecbus_unit_write,
        .drive_port_read = iecbus_drive_port_read,
        .status_set = iecbus_status_set,
        .main_clk_guard = &maincpu_clk_guard,
    };
    iec_device_set_bus_hooks(&lines);
}

// ---- Video -------------------------------------------------------------------------------------

void machine_video_init(void)
{
    video_render_2x2_init();
    video_render_pal_init();
}

int machine_video_resources_init(void)
{
    // The colour settings come first; if they fail, the general video settings are not registered.
    if (video_color_resources_init() < 0 || video_resources_init() < 0) {
        return -1;
    }
    return 0;
}

// The machine has one window, number 0. Any other number gives a null pointer, which the caller
// has to expect.
video_canvas_t *machine_video_canvas_get(unsigned int window) { return window == 0 ? vicii_get_canvas() : nullptr; }

// ---- ROM sets -----------------------------------------------------------------------------------

// The ROM-name settings whose ROM-set flag is on, ended by NULL.
static const char **romset_resource_list(void)
{
    // The position is the number given to c64dtv_romset_flag, so the order of the names must match
    // the order of the flags.
    static const char *names[3] = {"ChargenName", "KernalName", "BasicName"};
    // Room for all three names and the closing NULL. The array is shared by all calls: the next
    // call overwrites the list, and the caller must not free it.
    static const char *list[4];
    int n = 0;
    for (int i = 0; i < 3; i++) {
        if (c64dtv_romset_flag(i)) {
            // Names are packed without gaps. With flags 0 and 2 on, the list is ChargenName,
            // BasicName, NULL; with no flag on it is just NULL.
            list[n++] = names[i];
        }
    }
    list[n] = nullptr;
    return list;
}

int machine_romset_file_load(const char *filename) { return romset_file_load(filename); }
// The list is built anew for each call, so saving, listing and archiving follow the flags as they
// are at that moment. Loading takes no list.
int machine_romset_file_save(const char *filename) { return romset_file_save(filename, romset_resource_list()); }
char *machine_romset_file_list(void) { return romset_file_list(romset_resource_list()); }
int machine_romset_archive_item_create(const char *romset_name)
{
    return romset_archive_item_create(romset_name, romset_resource_list());
}
void machine_romset_init(void) {}
