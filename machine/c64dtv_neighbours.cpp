// The machine's calls into the subsystems around it. Each operation forwards to the
// subsystem where it is part of the build; otherwise it behaves as an empty port: no keys,
// no joystick, no peripheral attached, nothing to reset, the IEC lines of the computer
// alone.
#include "machine/c64dtv_neighbours.h"

#include <cstdarg>

#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "drive/drivemem.h"
#include "drive/drivesync.h"
#include "drive/driveexp.h"
#include "drive/iecdrive.h"
#include "drive/iecdrive_chips.h"
#include "drive/iec/iecbus.h"
#include "drive/ieeedrive.h"
#include "drive/ieee/ieee488.h"
#include "drive/via2d.h"
#include "drive/driveimage.h"
#include "drive/drivesnapshot.h"
#include "framework/event.h"
#include "framework/lib.h"
#include "machine/c64dtvmem.h"
#include "machine/chips/viacore.h"
#include "machine/c64parallel.h"
#include "machine/iecbus/c64iec.h"
#include "machine/interrupt_maincpu.h"
#include "machine/joystick.h"
#include "machine/kbdbuf.h"
#include "machine/keyboard.h"
#include "machine/machine.h"
#include "machine/main_lifecycle.h"
#include "machine/maincpu.h"
#include "machine/mem.h"
#include "machine/ps2mouse.h"
#include "media/attach.h"
#include "media/autostart.h"
#include "media/datasette.h"
#include "media/diskimage/diskimage.h"
#include "media/printer/interface_serial.h"
#include "media/printer/interface_userport.h"
#include "media/printer/printer.h"
#include "media/rs232/rs232.h"
#include "media/rs232/rsuser.h"
#include "media/serial/iecdevice.h"
#include "media/serial/serial.h"
#include "media/serial/serial_iec_lib.h"
#include "media/tape/tape.h"
#include "media/vdrive/vdrive.h"
#include "monitor/monitor.h"
#include "platform/ui_contract.h"
#include "sound/sid/sid.h"
#include "sound/sid/sid_snapshot.h"
#include "sound/sound.h"
#include "sound/sound_machine.h"

namespace nb {

// ---- Input devices ----------------------------------------------------------------------
// CIA1 reading the key matrix is the machine scanning its keyboard.
int keyboard_latched_row(int row)
{
    ::keyboard_note_read(maincpu_clk);
    // The leading :: is needed: inside nb the plain name would find this very function and recurse
    // without end. The read is noted first, stamped with the main CPU's clock, and only then is
    // the row fetched.
    return ::keyboard_latched_row(row);
}
// Works like keyboard_latched_row for the other axis of the matrix, so a scan from either side
// counts as a keyboard read. Dropping the note here would hide programs that scan by columns only.
int keyboard_latched_column(int column)
{
    ::keyboard_note_read(maincpu_clk);
    // The column number goes on unchecked, so its range is the caller's duty.
    return ::keyboard_latched_column(column);
}
// The hook gets a pointer to const rows, so it may look at the latched matrix but not change it.
void keyboard_register_machine_hook(void (*hook)(const int *latched_rows)) { ::keyboard_register_machine_hook(hook); }
// The port number passes through unchanged, so the numbering is that of joystick_port_value.
uint8_t joystick_value(int port) { return ::joystick_port_value(port); }
// Here ::ps2mouse_enabled is a variable, not a function. The qualifier reaches past this function
// of the same name, and the flag is read afresh at each call, so a changed setting shows at once.
int ps2mouse_enabled(void) { return ::ps2mouse_enabled; }
uint8_t ps2mouse_read_lines(void) { return ::ps2mouse_read_lines(); }
void ps2mouse_write_lines(uint8_t value) { ::ps2mouse_write_lines(value); }
void ps2mouse_reset(void) { ::ps2mouse_reset(); }
void ps2mouse_init(void) { ::ps2mouse_init(); }
int ps2mouse_resources_init(void) { return ::ps2mouse_resources_init(); }
int ps2mouse_cmdline_options_init(void) { return ::ps2mouse_cmdline_options_init(); }
// The snapshot wrappers hand back the subsystem's int result untouched, so a failure reaches the
// code that saves or loads the snapshot. The snapshot itself stays the caller's.
int keyboard_snapshot_write_module(struct snapshot_s *s) { return ::keyboard_snapshot_write_module(s); }
int keyboard_snapshot_read_module(struct snapshot_s *s) { return ::keyboard_snapshot_read_module(s); }
int joystick_snapshot_write_module(struct snapshot_s *s) { return ::joystick_snapshot_write_module(s); }
int joystick_snapshot_read_module(struct snapshot_s *s) { return ::joystick_snapshot_read_module(s); }
void kbdbuf_init(int location, int plocation, int size, uint32_t mincycles)
{
    ::kbdbuf_init(location, plocation, size, mincycles);
}

// ---- Sound and SID -----------------------------------------------------------------------
uint8_t sid_read(uint16_t address) { return ::sid_read(address); }
void sid_store(uint16_t address, uint8_t value) { ::sid_store(address, value); }
void sid_reset(void) { ::sid_reset(); }
int sid_resources_init(void) { return ::sid_resources_init(); }
int sid_cmdline_options_init(void) { return ::sid_cmdline_options_init(); }
// The rate is in cycles per second and stays a long here, whereas sound_set_machine_parameter
// narrows its values.
void sid_set_machine_parameter(long cycles_per_second) { ::sid_set_machine_parameter(cycles_per_second); }
int sid_snapshot_write_module(struct snapshot_s *s) { return ::sid_snapshot_write_module(s); }
int sid_snapshot_read_module(struct snapshot_s *s) { return ::sid_snapshot_read_module(s); }
// The clock, read-modify-write flag, clock guard and mouse flag go in as addresses, so the sound
// code sees their present values rather than copies made at connection time. Static storage keeps
// the table's own address valid for the whole run.
static const sound_machine_hooks_t sound_hooks = {
    .clk = &maincpu_clk,
    .rmw_flag = &maincpu_rmw_flag,
    .clk_guard = &maincpu_clk_guard,
    .handle_pending_alarms = machine_handle_pending_alarms,
    .mouse_enabled = &::mouse_enabled,
    .mouse_get_x = ::mouse_get_x,
    .mouse_get_y = ::mouse_get_y,
};
// Only passes the address of the constant table, so calling it again hands over the same hooks.
void sound_connect_machine(void) { sound_machine_set_hooks(&sound_hooks); }
// Takes unsigned rates directly; sound_set_machine_parameter below takes the machine's long values
// and converts them to the same types.
void sound_init(unsigned int cycles_per_sec, unsigned int cycles_per_rfsh) { ::sound_init(cycles_per_sec, cycles_per_rfsh); }
int sound_resources_init(void) { return ::sound_resources_init(); }
int sound_cmdline_options_init(void) { return ::sound_cmdline_options_init(); }
void sound_resources_shutdown(void) { ::sound_resources_shutdown(); }
// Both values must be non-negative and fit an unsigned int, because the casts keep only the low
// bits. A rate such as 985248 passes unchanged, while -1 would turn into the largest unsigned
// value.
void sound_set_machine_parameter(long cycles_per_sec, long cycles_per_rfsh)
{
    ::sound_set_machine_parameter((unsigned int)cycles_per_sec, (unsigned int)cycles_per_rfsh);
}
void sound_snapshot_prepare(void) { ::sound_snapshot_prepare(); }
void sound_snapshot_finish(void) { ::sound_snapshot_finish(); }

// ---- Media and peripherals ----------------------------------------------------------------
void autostart_init(uint32_t mincycles, int handle_tde, int blnsw, int pnt, int pntr, int lnmx)
{
    ::autostart_init(mincycles, handle_tde, blnsw, pnt, pntr, lnmx);
}
// Takes no clock or state: what autostart needs of the machine reaches it through the table set in
// autostart_register_machine_hooks.
void autostart_advance(void) { ::autostart_advance(); }
// What the drive subsystem needs of the machine and of the monitor: the machine's drive
// families and parts, the main CPU's clock, the JAM question and resets, the monitor's hooks
// and each drive's memory space for it.
namespace {

// Declared apart from its definition to carry the format attribute: argument 1 is the printf
// format and the checked values start at argument 2, so the compiler can warn of a mismatch at the
// call.
int drive_jam(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Turns the drive's variable arguments into one finished string, since a va_list can't be passed
// on as "...", then puts the question through machine_jam and returns its answer to the drive CPU.
int drive_jam(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    // The formatted text is allocated for this call and belongs to it until lib_free below. The
    // va_list is spent after this and must be closed with va_end, not reused.
    char *text = string_vformat(format, ap);
    va_end(ap);
    // The text goes in as an argument to "%s", not as the format, so a percent sign already in it
    // is printed and not taken as a new conversion. The answer is kept in a local because the text
    // can be freed only after the call has returned.
    const int answer = machine_jam("%s", text);
    lib_free(text);
    return answer;
}

// Indexes the monitor's array directly, so space must be a valid memory space number. The mask is
// read at each call, which lets the drive CPU see changes made while it runs.
uint32_t drive_monitor_mask(int space) { return monitor_mask[space]; }
// Writes the monitor's shared variable, so the setting stays in force until something else changes
// it; nothing is restored here.
void drive_monitor_set_caller_space(int space) { monitor_caller_space = space; }
// The drive CPU passes only its space and the address; the list of breakpoints to search is chosen
// here.
int drive_monitor_check_breakpoints(int space, uint16_t address)
{
    // The list head is looked up on each call and not cached, so breakpoints added or removed
    // since the last check are taken into account.
    return monitor_check_breakpoints(space, address, monitor_breakpoints[space]);
}

// Builds a new list from the drive's table of register blocks whenever the monitor asks. The
// context must be a drive_context_t pointer, because the cast from void can't check it;
// drive_monitor_interface_new stores just that in the interface.
mon_ioreg_list_t *drive_ioreg_list_get(void *context)
{
    // Starts at zero so that the loop does nothing should the count not be set.
    int count = 0;
    const drivemem_ioreg_t *blocks = drivemem_ioreg_blocks(static_cast<drive_context_t *>(context), &count);
    // The list starts empty, and mon_ioreg_add_list gets the address of this pointer so that it
    // can set the head. With no blocks the result stays null; with two blocks the loop adds both
    // in table order.
    mon_ioreg_list_t *list = nullptr;
    for (int i = 0; i < count; i++) {
        mon_ioreg_add_list(&list, blocks[i].name, blocks[i].start, blocks[i].end);
    }
    // The list is not kept here: the caller receives the only pointer to it.
    return list;
}

// A drive's memory space for the monitor: its registers, interrupt status and clock, and
// the drive CPU's slot functions.
monitor_interface_t *drive_monitor_interface_new(drive_context_t *drv)
{
    // The drive's CPU, interrupt status and clock must already be set in drv, since the fields are
    // taken from it now and not looked up again later.
    monitor_interface_t *mi = monitor_interface_new();
    // The address of the registers, not a copy, so the monitor shows and changes those the drive
    // CPU works with. The drive context must therefore outlive the interface.
    mi->cpu_regs = &drv->cpu->regs;
    // A drive offers a single register set, so there is no second one to show.
    mi->second_regs = nullptr;
    mi->int_status = drv->cpu->int_status;
    mi->clk = drv->clock;
    // The drive has no named banks: bank 0 is the only choice, and both the bank list and the name
    // lookup are null.
    mi->current_bank = 0;
    mi->bank_list = nullptr;
    mi->bank_from_name = nullptr;
    mi->read = drivecpu_bank_read;
    // Peek has a function of its own so that the monitor can look at an address apart from a real
    // read, which on I/O chips can change their state, for instance by clearing interrupt flags.
    mi->peek = drivecpu_bank_peek;
    mi->write = drivecpu_bank_write;
    // Stored as a function rather than a finished list, so the register blocks are gathered at the
    // time of the request.
    mi->ioreg_list_get = drive_ioreg_list_get;
    mi->toggle_watchpoints = drivecpu_toggle_watchpoints;
    mi->set_bank_base = drivecpu_set_bank_base;
    // A drive has no raster line to report, hence the null pointer.
    mi->get_line_cycle = nullptr;
    // This pointer comes back as the void context of drive_ioreg_list_get, which casts it to
    // drive_context_t. Storing another type here would break that cast.
    mi->context = drv;
    // The new interface passes to the caller; the hook table pairs this function with
    // monitor_interface_destroy for its release.
    return mi;
}

} // namespace

// A soft reset, which event playback refuses.
static int autostart_soft_reset(void)
{
    // Playback has to follow the recorded events, and a reset of autostart's own would put the
    // machine out of step with them. The -1 tells autostart that no reset was triggered.
    if (event_playback_active()) {
        return -1;
    }
    // Asks for the reset and reports 0 at once; the result says that the reset was requested, not
    // that the machine has finished it.
    machine_trigger_reset(MACHINE_RESET_MODE_SOFT);
    return 0;
}
// Fits machine_read_snapshot to the hook's single-argument form by fixing its second argument at
// 0.
static int autostart_read_snapshot(const char *name) { return machine_read_snapshot(name, 0); }
// A load through the virtual drive leaves unit 8 as if its DOS had read the last sector.
static void autostart_drive_set_disk_memory(const uint8_t *id, unsigned int track, unsigned int sector)
{
    ::drive_set_disk_memory(id, track, sector, drive_context[0]);
}
// The hook carries no unit number, so the sector data goes to drive_context[0], the same drive
// whose disk memory is set above. The context must exist before autostart uses either hook.
static void autostart_drive_set_last_read(unsigned int track, unsigned int sector, const uint8_t *buffer)
{
    ::drive_set_last_read(track, sector, buffer, drive_context[0]);
}
// Gives autostart its reach into the machine: clock, memory, keyboard buffer, reset, traps and bus
// callbacks. It has to run before an autostart is begun, as autostart works through these
// pointers.
void autostart_register_machine_hooks(void)
{
    // Static, so the table outlives this function and its address stays good. The small autostart_
    // functions above stand in where the hook's signature differs from that of the function behind
    // it.
    static const autostart_machine_hooks_t hooks = {
        .clk = &maincpu_clk,
        .mem_read = mem_read,
        .kbdbuf_feed = ::kbdbuf_feed,
        .kbdbuf_is_empty = ::kbdbuf_is_empty,
        .mem_powerup = c64dtvmem_powerup,
        .trigger_soft_reset = autostart_soft_reset,
        .trigger_trap = interrupt_maincpu_trigger_trap,
        .read_snapshot = autostart_read_snapshot,
        .bus_attention_callback_set = machine_bus_attention_callback_set,
        .bus_eof_callback_set = machine_bus_eof_callback_set,
        .drive_set_disk_memory = autostart_drive_set_disk_memory,
        .drive_set_last_read = autostart_drive_set_last_read,
    };
    ::autostart_set_machine_hooks(&hooks);
}
// Connects the drives in both directions: the machine and monitor functions they call, the chips
// they use, the disk image hooks of the file system, and the parallel cable. It should run before
// the drives are set up, since they reach the machine through these tables.
void drive_register_machine_hooks(void)
{
    // The machine's clock goes in by address, so the drives always compare themselves with the
    // present main CPU time. A new field in drive_machine_hooks_t needs an entry here, or it is
    // null.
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
    // Mask, caller space and breakpoint lists are plain variables in the monitor, so they pass
    // through the wrappers above; the other checks are monitor functions entered directly.
    // interface_new and interface_destroy belong together.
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
    drive_set_machine_hooks(&machine_for_drives);
    // The monitor's table goes to the drive CPU separately from the machine's table, so the two
    // can be changed independently.
    drivecpu_set_monitor_hooks(&monitor_for_drives);
    iecdrive_chips_register();
    // Every disk attached to a unit is offered to its true drive.
    static const file_system_drive_hooks_t images_for_drives = {
        .driveimage_attach = ::driveimage_attach,
        .driveimage_detach = ::driveimage_detach,
        .machine_drive_image_attach = machine_drive_image_attach,
        .machine_drive_image_detach = machine_drive_image_detach,
        .flush = machine_drive_flush,
    };
    // From here on an attach or detach through the file system can reach the drives, which is why
    // the table holds both the image functions and the flush.
    file_system_set_drive_hooks(&images_for_drives);
    // Every attach and detach shows in the status bar.
    file_system_set_display_hook(ui_display_drive_current_image);
    // The drives' end of the userport's parallel cable.
    static const driveexp_cable_hooks_t cable_for_drives = {
        .drive_write = parallel_cable_drive_write,
        .drive_read = parallel_cable_drive_read,
    };
    // The read and write functions are those of the machine's cable module, so the drive and the
    // userport meet in one shared state there.
    driveexp_set_cable_hooks(&cable_for_drives);
}

// Lets recorded datasette actions and tape image changes be replayed; without the registration
// such events would have no handler.
void tape_port_register_event_players(void)
{
    // One function serves both playback and netplay, so a datasette event has the same effect
    // whichever way it arrives.
    static const event_player_t datasette = {
        .min_size = 4, .playback = ::datasette_event_playback, .netplay = ::datasette_event_playback,
    };
    event_register_player(EVENT_DATASETTE, &datasette);
    // Image events are registered by their own call with just a handler, unlike the button events
    // above, which need a full event_player_t.
    event_register_image_player(EVENT_IMAGE_TAPE, ::tape_image_event_playback);
}
// The int result goes back unchanged, so the caller can tell whether the set-up failed. The trap
// list is only passed along and stays the caller's.
int serial_init(const trap_t *trap_list) { return ::serial_init(trap_list); }
void serial_reset(void) { ::serial_reset(); }
void serial_shutdown(void) { ::serial_shutdown(); }
int serial_resources_init(void) { return ::serial_resources_init(); }
int serial_cmdline_options_init(void) { return ::serial_cmdline_options_init(); }
void serial_iec_device_init(uint16_t receive_address) { ::serial_iec_device_init(receive_address); }
void serial_realdevice_init(void) { ::serial_realdevice_init(); }
// Gives the disk image code its way to read sectors over the bus library, so that it needs no
// direct link to the machine.
void disk_image_register_machine_hooks(void)
{
    static const disk_image_machine_hooks_t hooks = {
        .bus_lib_read_sector = machine_bus_lib_read_sector,
    };
    ::disk_image_set_machine_hooks(&hooks);
}
// The virtual drive gets its ROM bytes through this hook, so it depends on the machine's drive
// families for the ROM contents and not on a running true drive.
void vdrive_register_machine_hooks(void)
{
    static const vdrive_machine_hooks_t hooks = {
        .drive_rom_read = machine_drive_rom_read,
    };
    ::vdrive_set_machine_hooks(&hooks);
}
// What the serial traps change of the trapped KERNAL routine's registers.
static void serial_cpu_set_a(uint8_t value)
{
    // A trap replaces KERNAL code, so loading A must leave the flags as a 6502 load would. The
    // whole byte goes into n and z, from which the negative and zero states follow: $00 means
    // zero, and $80 means negative.
    maincpu_regs.a = value;
    maincpu_regs.n = value;
    maincpu_regs.z = value;
}
// Clears in p each bit that is set in flags and leaves the others. The n and z fields are separate
// from p and stay as serial_cpu_set_a left them.
static void serial_cpu_clear_flags(uint8_t flags)
{
    // ~flags is computed as an int, so the result is cast back to a byte. With p at $43 and flags
    // at $42 the outcome is $01.
    maincpu_regs.p = static_cast<uint8_t>(maincpu_regs.p & ~flags);
}
// Registers two separate tables: one for the KERNAL-level traps, which work on memory and CPU
// registers, and one for the devices that follow the bus lines themselves.
void serial_register_machine_hooks(void)
{
    static const serial_machine_hooks_t hooks = {
        .mem_read = mem_read,
        .mem_store = mem_store,
        .cpu_set_a = serial_cpu_set_a,
        .cpu_clear_flags = serial_cpu_clear_flags,
        .bus_init = machine_bus_init,
    };
    ::serial_set_machine_hooks(&hooks);
    // The line-level IEC devices on the IEC bus module's lines.
    static const iec_device_bus_hooks_t lines = {
        .unit_write = ::iecbus_unit_write,
        .drive_port_read = ::iecbus_drive_port_read,
        .status_set = ::iecbus_status_set,
        .main_clk_guard = &maincpu_clk_guard,
    };
    ::iec_device_set_bus_hooks(&lines);
}
int serial_device_type_get(unsigned int unit) { return ::serial_device_type_get(unit); }
// Gives null for every unit, so callers must take null as no directory available.
char *serial_realdevice_read_directory(unsigned int unit) { (void)unit; return nullptr; }
// The directory comes back through buf, while the return value is the library's own result; both
// must be looked at before the buffer is used.
int serial_iec_lib_directory(unsigned int unit, const char *pattern, uint8_t **buf)
{
    return ::serial_iec_lib_directory(unit, pattern, buf);
}
int serial_iec_lib_read_sector(unsigned int unit, unsigned int track, unsigned int sector, uint8_t *buf)
{
    return ::serial_iec_lib_read_sector(unit, track, sector, buf);
}
// The function pointer is handed on as it is, so it must stay callable for as long as it is
// registered.
void serial_trap_set_eof_callback(void (*func)(void)) { ::serial_trap_set_eof_callback(func); }
void serial_trap_set_attention_callback(void (*func)(void)) { ::serial_trap_set_attention_callback(func); }
void serial_trap_set_truedrive(int flag) { ::serial_trap_set_truedrive(flag); }
// The four trap entry points return the handler's int unchanged, because the trap code decides
// from it how the KERNAL routine goes on.
int serial_trap_attention(void) { return ::serial_trap_attention(); }
int serial_trap_send(void) { return ::serial_trap_send(); }
int serial_trap_receive(void) { return ::serial_trap_receive(); }
int serial_trap_ready(void) { return ::serial_trap_ready(); }
void iec_device_set_clock_rate(long cycles_per_sec) { ::iec_device_set_clock_rate(cycles_per_sec); }
void printer_init(void) { ::printer_init(); }
void printer_reset(void) { ::printer_reset(); }
int printer_resources_init(void) { return ::printer_resources_init(); }
int printer_cmdline_options_init(void) { return ::printer_cmdline_options_init(); }
void printer_resources_shutdown(void) { ::printer_resources_shutdown(); }
int printer_interface_serial_resources_init(void) { return ::printer_interface_serial_resources_init(); }
int printer_interface_userport_resources_init(void) { return ::printer_interface_userport_resources_init(); }
int printer_interface_serial_cmdline_options_init(void) { return ::printer_interface_serial_cmdline_options_init(); }
int printer_interface_userport_cmdline_options_init(void) { return ::printer_interface_userport_cmdline_options_init(); }
void printer_interface_serial_init(void) { ::printer_interface_serial_init(); }
void printer_interface_serial_shutdown(void) { ::printer_interface_serial_shutdown(); }
// The callback receives the busy level as an unsigned int, so the userport side can be told of a
// change instead of polling the printer.
void printer_interface_userport_set_busy_callback(void (*func)(unsigned int level))
{
    ::printer_interface_userport_set_busy_callback(func);
}
void printer_interface_userport_write_data(uint8_t value) { ::printer_interface_userport_write_data(value); }
void printer_interface_userport_write_strobe(int level) { ::printer_interface_userport_write_strobe(level); }
void rs232_init(void) { ::rs232_init(); }
void rs232_reset(void) { ::rs232_reset(); }
int rs232_resources_init(void) { return ::rs232_resources_init(); }
int rs232_cmdline_options_init(void) { return ::rs232_cmdline_options_init(); }
void rs232_resources_shutdown(void) { ::rs232_resources_shutdown(); }
// Reads a variable of the same name, as ps2mouse_enabled does, so the current setting is returned
// on each call.
int rsuser_enabled(void) { return ::rsuser_enabled; }
// The hooks are set before ::rsuser_init runs, so clock, alarm context and guard are in place when
// it starts. Swapping the two calls would start it without them.
void rsuser_init(long cycles_per_sec, void (*start_bit)(void), void (*byte)(uint8_t))
{
    // The userport's clock and alarm are the main CPU's.
    static const rsuser_machine_hooks_t main_cpu = {
        .clk = &maincpu_clk,
        .alarm_context = &maincpu_alarm_context,
        .clk_guard = &maincpu_clk_guard,
    };
    ::rsuser_set_machine_hooks(&main_cpu);
    ::rsuser_init(cycles_per_sec, start_bit, byte);
}
int rsuser_resources_init(void) { return ::rsuser_resources_init(); }
int rsuser_cmdline_options_init(void) { return ::rsuser_cmdline_options_init(); }
void rsuser_reset(void) { ::rsuser_reset(); }
uint8_t rsuser_read_ctrl(void) { return ::rsuser_read_ctrl(); }
void rsuser_write_ctrl(uint8_t value) { ::rsuser_write_ctrl(value); }
void rsuser_set_tx_bit(int bit) { ::rsuser_set_tx_bit(bit); }
void rsuser_tx_byte(uint8_t byte) { ::rsuser_tx_byte(byte); }

// ---- True drives and the IEC bus module ------------------------------------------------
void drive_setup_context(void) { ::drive_setup_context(); }
int drive_resources_init(void) { return ::drive_resources_init(); }
int drive_cmdline_options_init(void) { return ::drive_cmdline_options_init(); }
void drive_resources_shutdown(void) { ::drive_resources_shutdown(); }
int drive_init(void) { return ::drive_init(); }
void drive_reset(void) { ::drive_reset(); }
void drive_vsync_hook(void) { ::drive_vsync_hook(); }
// The drives are run up to the given main CPU clock, so a caller about to touch a shared line
// should pass its present time.
void drivecpu_execute_all(uint32_t clk) { ::drivecpu_execute_all(clk); }
void drivecpu_prevent_clk_overflow_all(uint32_t amount) { ::drivecpu_prevent_clk_overflow_all(amount); }
void drivesync_set_machine_clock(long cycles_per_sec) { ::drivesync_set_machine_clock(cycles_per_sec); }
// save_disks and save_roms go through untouched, so the caller alone decides whether images and
// ROMs are included.
int drive_snapshot_write_module(struct snapshot_s *s, int save_disks, int save_roms)
{
    return ::drive_snapshot_write_module(s, save_disks, save_roms);
}
int drive_snapshot_read_module(struct snapshot_s *s) { return ::drive_snapshot_read_module(s); }
struct monitor_interface_s *drivecpu_monitor_interface_get(unsigned int unit) { return ::drivecpu_monitor_interface_get(unit); }
int drive_enabled(int drive) { return ::drive_enabled(drive); }
int drive_type(int drive) { return ::drive_type(drive); }
int drive_parallel_cable(int drive) { return ::drive_parallel_cable(drive); }
// Unlike the wrappers that only forward, this one turns a drive index into its context and ignores
// a call it can't serve.
void drivecpu_execute(int drive, uint32_t clk)
{
    // The index must be from 0 to DRIVE_NUM - 1, and the drives must be initialised. The range
    // tests come first and guard the array access in the body; otherwise the call does nothing and
    // reports nothing.
    if (drive >= 0 && drive < DRIVE_NUM && drive_initialised) {
        ::drivecpu_execute(drive_context[drive], clk);
    }
}
// The mask keeps the index within 0 to 3: drive 2 stays 2, and 5 becomes 1. There is no test of
// drive_initialised as in drivecpu_execute, so the contexts must already exist.
void drivepia_signal(int drive, int line) { ::drivepia_signal(::drive_context[drive & 3], line); }
// Returns the chip held by the drive context, not a copy, so changes made through the pointer act
// on the drive directly. The context keeps ownership.
struct cia_context_t *drive_cia(int drive) { return ::drive_context[drive & 3]->cia1571; }
// Passes a falling edge on CB1 to the drive's first VIA; a rising edge has no counterpart here.
void drive_via1_signal_cb1_fall(int drive)
{
    via_context_t *via = ::drive_context[drive & 3]->via1d1541;
    // A context without this chip holds null, and the edge is then dropped.
    if (via != nullptr) {
        viacore_signal(via, VIA_SIG_CB1, VIA_SIG_FALL);
    }
}

// The IEC bus module's computer side.
uint8_t iecbus_cpu_read(uint32_t clk) { return ::iecbus_cpu_read(clk); }
// Takes no clock, unlike iecbus_cpu_read, so the caller gives no time up to which the bus should
// be brought.
uint8_t iecbus_cpu_peek(void) { return ::iecbus_cpu_peek(); }
void iecbus_cpu_write(uint8_t value, uint32_t clk) { ::iecbus_cpu_write(value, clk); }
// Like the peek it has no clock argument: it puts back a saved value and is not a write at a point
// in the program's time.
void iecbus_cpu_undump(uint8_t value) { ::iecbus_cpu_undump(value); }
void iecbus_init(void) { ::iecbus_init(); }
void iecbus_status_set(unsigned int type, unsigned int unit, unsigned int enable)
{
    ::iecbus_status_set(type, unit, enable);
}
void ieee488_set_emulation(unsigned int flag) { ::ieee488_set_emulation(flag); }
// The callback is dropped and so never called from here; callers can register it without first
// asking whether the bus is there. The same holds for the attention callback.
void ieee488_set_eof_callback(void (*func)(void)) { (void)func; }
void ieee488_set_attention_callback(void (*func)(void)) { (void)func; }

} // namespace nb


namespace nb {
// Returns the address of the list entry, so the caller can replace the name as well as read it.
// The index is not checked and must be a valid slot.
char **keymap_file_var(int index) { return &keyboard_keymap_file_list[index]; }
// Hands out the variable itself, so a write through the pointer changes the selected keymap index
// without loading a keymap.
int *keymap_index_var(void) { return &keyboard_keymap_index; }
int keyboard_set_keymap_file(const char *name, void *param) { return ::keyboard_set_keymap_file(name, param); }
int keyboard_keymap_load(int index, void *param) { return ::keyboard_keymap_load(index, param); }
} // namespace nb

namespace nb {
int iecdrive_resources_init(void) { return ::iecdrive_resources_init(); }
int driveexp_resources_init(void) { return ::driveexp_resources_init(); }
int ieeedrive_resources_init(void) { return ::ieeedrive_resources_init(); }
void iecdrive_resources_shutdown(void) { ::iecdrive_resources_shutdown(); }
void driveexp_resources_shutdown(void) { ::driveexp_resources_shutdown(); }
void ieeedrive_resources_shutdown(void) { ::ieeedrive_resources_shutdown(); }
int iecdrive_cmdline_options_init(void) { return ::iecdrive_cmdline_options_init(); }
int driveexp_cmdline_options_init(void) { return ::driveexp_cmdline_options_init(); }
int ieeedrive_cmdline_options_init(void) { return ::ieeedrive_cmdline_options_init(); }
// The drive functions from here on take one drive's context at a time, so a caller with several
// drives must call them for each.
void iecdrive_init(struct drive_context_s *drv) { ::iecdrive_init(drv); }
void via2d_init(struct drive_context_s *drv) { ::via2d_init(drv); }
void driveexp_init(struct drive_context_s *drv) { ::driveexp_init(drv); }
void ieeedrive_init(struct drive_context_s *drv) { ::ieeedrive_init(drv); }
void iecdrive_shutdown(struct drive_context_s *drv) { ::iecdrive_shutdown(drv); }
void via2d_shutdown(struct drive_context_s *drv) { ::via2d_shutdown(drv); }
void ieeedrive_shutdown(struct drive_context_s *drv) { ::ieeedrive_shutdown(drv); }
void iecdrive_reset(struct drive_context_s *drv) { ::iecdrive_reset(drv); }
void via2d_reset(struct drive_context_s *drv) { ::via2d_reset(drv); }
void driveexp_reset(struct drive_context_s *drv) { ::driveexp_reset(drv); }
void ieeedrive_reset(struct drive_context_s *drv) { ::ieeedrive_reset(drv); }
// The drive type is passed along with the context, so each family can lay out the memory to suit
// that type; a change of type calls for another call.
void iecdrive_mem_init(struct drive_context_s *drv, unsigned int type) { ::iecdrive_mem_init(drv, type); }
void driveexp_mem_init(struct drive_context_s *drv, unsigned int type) { ::driveexp_mem_init(drv, type); }
void ieeedrive_mem_init(struct drive_context_s *drv, unsigned int type) { ::ieeedrive_mem_init(drv, type); }
void iecdrive_setup_context(struct drive_context_s *drv) { ::iecdrive_setup_context(drv); }
void via2d_setup_context(struct drive_context_s *drv) { ::via2d_setup_context(drv); }
void ieeedrive_setup_context(struct drive_context_s *drv) { ::ieeedrive_setup_context(drv); }
void iecdrive_vsync_hook(void) { ::iecdrive_vsync_hook(); }
void iecdrive_rom_load(void) { ::iecdrive_rom_load(); }
void ieeedrive_rom_load(void) { ::ieeedrive_rom_load(); }
void iecdrive_rom_setup_image(unsigned int dnr) { ::iecdrive_rom_setup_image(dnr); }
void ieeedrive_rom_setup_image(unsigned int dnr) { ::ieeedrive_rom_setup_image(dnr); }
// The byte comes back through data, and the int tells whether the read succeeded, so data should
// be used only after checking it.
int iecdrive_rom_read(unsigned int type, uint16_t addr, uint8_t *data) { return ::iecdrive_rom_read(type, addr, data); }
int ieeedrive_rom_read(unsigned int type, uint16_t addr, uint8_t *data) { return ::ieeedrive_rom_read(type, addr, data); }
int iecdrive_rom_check_loaded(unsigned int type) { return ::iecdrive_rom_check_loaded(type); }
int ieeedrive_rom_check_loaded(unsigned int type) { return ::ieeedrive_rom_check_loaded(type); }
void iecdrive_rom_do_checksum(unsigned int dnr) { ::iecdrive_rom_do_checksum(dnr); }
// The IEEE drive family does nothing for a checksum; the function exists so that callers can treat
// both families alike.
void ieeedrive_rom_do_checksum(unsigned int dnr) { (void)dnr; }
// Reading must follow the order in which the modules were written, and a failure code comes back
// to the caller, who should stop there.
int iecdrive_snapshot_read(struct drive_context_s *ctx, struct snapshot_s *s) { return ::iecdrive_snapshot_read(ctx, s); }
int via2d_snapshot_read(struct drive_context_s *ctx, struct snapshot_s *s) { return ::via2d_snapshot_read(ctx, s); }
int ieeedrive_snapshot_read(struct drive_context_s *ctx, struct snapshot_s *s) { return ::ieeedrive_snapshot_read(ctx, s); }
int iecdrive_snapshot_write(struct drive_context_s *ctx, struct snapshot_s *s) { return ::iecdrive_snapshot_write(ctx, s); }
int via2d_snapshot_write(struct drive_context_s *ctx, struct snapshot_s *s) { return ::via2d_snapshot_write(ctx, s); }
int ieeedrive_snapshot_write(struct drive_context_s *ctx, struct snapshot_s *s) { return ::ieeedrive_snapshot_write(ctx, s); }
// The result tells the caller whether this family took the image, while the image itself remains a
// pointer owned elsewhere.
int iecdrive_image_attach(struct disk_image_s *image, unsigned int unit) { return ::iecdrive_image_attach(image, unit); }
int ieeedrive_image_attach(struct disk_image_s *image, unsigned int unit) { return ::ieeedrive_image_attach(image, unit); }
int iecdrive_image_detach(struct disk_image_s *image, unsigned int unit) { return ::iecdrive_image_detach(image, unit); }
int ieeedrive_image_detach(struct disk_image_s *image, unsigned int unit) { return ::ieeedrive_image_detach(image, unit); }
int drive_resources_type_init(unsigned int default_type) { return ::drive_resources_type_init(default_type); }
// Writes changed track data back to the images for all drives, so it belongs before anything that
// reads or saves those images.
void drive_gcr_data_writeback_all(void) { ::drive_gcr_data_writeback_all(); }
// Lets code that holds only an opaque context pointer learn its unit without needing the
// structure's definition.
int drive_context_unit(struct drive_context_s *drv) { return ::drive_context_unit(drv); }
} // namespace nb

