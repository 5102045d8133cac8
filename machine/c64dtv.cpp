// The C64DTV machine: the video-standard timing and the switch between PAL and NTSC, the
// machine context with the two CIAs, the order in which the machine's modules register
// their settings and options, start, reset and shut down, and the per-frame hook.
#include "machine/c64dtv.h"

#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "drive/drivesync.h"
#include "framework/clkguard.h"
#include "framework/event.h"
#include "framework/log.h"
#include "framework/network.h"
#include "framework/startup_flags.h"
#include "framework/traps.h"
#include "framework/util.h"
#include "framework/vsync.h"
#include "machine/c64cia.h"
#include "machine/c64dtvblitter.h"
#include "machine/c64dtvdma.h"
#include "machine/c64dtvmem.h"
#include "machine/flash_trap.h"
#include "machine/hummeradc.h"
#include "machine/iecbus/c64iec.h"
#include "machine/interrupt_maincpu.h"
#include "machine/kbdbuf.h"
#include "machine/machine.h"
#include "machine/main_lifecycle.h"
#include "machine/maincpu.h"
#include "machine/mem.h"
#include "machine/ps2mouse.h"
#include "media/autostart.h"
#include "media/datasette.h"
#include "media/diskimage/diskimage.h"
#include "media/printer/printer.h"
#include "media/rs232/rs232.h"
#include "media/rs232/rsuser.h"
#include "media/serial/iecdevice.h"
#include "media/serial/serial.h"
#include "media/tape/tape.h"
#include "media/vdrive/vdrive.h"
#include "monitor/monitor.h"
#include "system/ui_contract.h"
#include "sound/sid/sid.h"
#include "sound/sound.h"
#include "sound/sound_machine.h"
#include "video/gfxoutput/screenshot.h"
#include "video/vicii/vicii.h"
#include "video/video_canvas.h"
#include "video/video_resources.h"

// Ties the emulated chips and modules into one machine through tables of function pointers and a
// shared timing record. machine_setup_context hands out the tables and prepares the CIA contexts
// kept in machine_context; machine_specific_init then starts the modules, using those contexts.
// Calls from a module come back through its table, as when the VIC-II module asks for another
// video standard and machine_change_timing passes the new rates to everything that depends on
// them. At the end of each frame machine_vsync_hook does the per-frame work and keeps the clocks
// of the main CPU and the drives in step.
machine_context_t machine_context;

// LOG_ERR doubles as the mark for a log that has not been opened; machine_specific_init tests for
// it and opens the log once.
static log_t c64_log = LOG_ERR;
static raster_t *vicii_raster = nullptr;

// ---- Timing -----------------------------------------------------------------------------

static constexpr machine_timing_t timing_pal = {63, 19656, 985248, 50.124542124542124, 312};
// The fields must agree with each other: cycles per line times lines gives cycles per frame, and
// the clock rate divided by that gives the frame rate. Here 65 * 263 = 17095 and 1022730 / 17095
// is about 59.826; for PAL 63 * 312 = 19656 and 985248 / 19656 is about 50.125.
static constexpr machine_timing_t timing_ntsc = {65, 17095, 1022730, 59.82626498976309, 263};

// The timing in force, a copy of one of the two constants. It starts as PAL, so the getters below
// have usable values before any switch, and machine_change_timing is its one writer.
static machine_timing_t machine_timing = timing_pal;
// Always names the standard that machine_timing was copied from; the two are set together.
static int timing_standard = MACHINE_SYNC_PAL;

// Returns the address of the live record, so a caller that keeps the pointer sees the new values
// after a switch between PAL and NTSC.
const machine_timing_t *machine_get_timing(void) { return &machine_timing; }

long machine_get_cycles_per_second(void) { return machine_timing.cycles_per_second; }

void machine_get_line_cycle(unsigned int *line, unsigned int *cycle, int *half_cycle)
{
    const uint32_t cpl = (uint32_t)machine_timing.cycles_per_line;
    *line = (unsigned int)((maincpu_clk / cpl) % (uint32_t)machine_timing.lines_per_frame);
    *cycle = (unsigned int)(maincpu_clk % cpl);
    *half_cycle = -1;
}

// Takes a sync constant, optionally with 0x1000 or 0x2000 toggled in to choose a border mode. It
// settles the standard first, then sends the rates to each module that keeps its own copy, and
// ends with a hard reset. A module that derives something from the clock rate or frame size has to
// be added to this list, or it would go on with the old values.
void machine_change_timing(int timeval)
{
    // Stays 0 for a plain PAL or NTSC value, which carries neither toggle.
    int border_mode = 0;
    // XOR with the same bit undoes itself, so comparing against the toggled constant and toggling
    // again brings back the plain one. Both comparisons name complete values, so anything else
    // passes through unchanged to the test further down.
    if (timeval == (MACHINE_SYNC_PAL ^ 0x2000) || timeval == (MACHINE_SYNC_NTSC ^ 0x2000)) {
        timeval ^= 0x2000;
        border_mode = 2;
    } else if (timeval == (MACHINE_SYNC_PAL ^ 0x1000) || timeval == (MACHINE_SYNC_NTSC ^ 0x1000)) {
        timeval ^= 0x1000;
        border_mode = 1;
    }

    if (timeval == MACHINE_SYNC_PAL) {
        machine_timing = timing_pal;
        timing_standard = timeval;
    } else if (timeval == MACHINE_SYNC_NTSC) {
        machine_timing = timing_ntsc;
        timing_standard = timeval;
    } else {
        // An unknown value leaves machine_timing and timing_standard as they were. There is no
        // early return: the modules below are sent the previous timing again and the machine is
        // still reset.
        log_error(c64_log, "Unknown machine timing.");
    }

    // A reference to the live record, bound after the choice above, so all the calls below work
    // from the same set of numbers.
    const machine_timing_t &t = machine_timing;
    vsync_set_machine_parameter(t.frames_per_second, t.cycles_per_second);
    sound_set_machine_parameter((unsigned int)t.cycles_per_second, (unsigned int)t.cycles_per_frame);
    debug_set_machine_parameter((unsigned int)t.cycles_per_line, (unsigned int)t.lines_per_frame);
    drivesync_set_machine_clock(t.cycles_per_second);
    iec_device_set_clock_rate(t.cycles_per_second);
    sid_set_machine_parameter(t.cycles_per_second);
    // The guard may not exist yet when the timing is set early, hence the test. Its base is one
    // frame of cycles, so it has to change along with the frame length.
    if (maincpu_clk_guard != nullptr) {
        clk_guard_set_clk_base(maincpu_clk_guard, (CLOCK)t.cycles_per_frame);
    }
    // Passes timing_standard and not the argument, so the VIC-II gets a standard that matches
    // machine_timing even after an unknown value.
    vicii_change_timing(timing_standard, border_mode);

    // Triggered last, once all the modules above have been told the new rates.
    machine_trigger_reset(MACHINE_RESET_MODE_HARD);
}

// ---- Registration -------------------------------------------------------------------------

static int rmw_count(void) { return maincpu_rmw_flag; }
// True when either of the two watchpoint flags of the computer's own memory space is set; flags of
// other spaces, such as a drive's, do not count here.
static int watchpoints_active(void)
{
    return monitor_watchpoint_flags[e_comp_space][0] || monitor_watchpoint_flags[e_comp_space][1];
}
// The memory map's hook carries just an address; this and the next function add the memory space,
// so the monitor files the access under the computer.
static void watch_push_load(uint16_t address) { monitor_watch_push_load_addr(address, e_comp_space); }
static void watch_push_store(uint16_t address) { monitor_watch_push_store_addr(address, e_comp_space); }
static void pending_alarms(int cycles) { machine_handle_pending_alarms(cycles); }

// The chips of the I/O area as the memory map reaches them.
static const c64dtvmem_chip_hooks_t io_chips = {
    .vicii_read = vicii_read,
    .vicii_store = vicii_store,
    .vicii_peek = vicii_peek,
    .vicii_mem_vbank_store = vicii_mem_vbank_store,
    .vicii_mem_vbank_39xx_store = vicii_mem_vbank_39xx_store,
    .vicii_mem_vbank_3fxx_store = vicii_mem_vbank_3fxx_store,
    .vicii_read_phi1 = vicii_read_phi1,
    .vicii_extended_regs_enabled = vicii_extended_regs_enabled,
    .vicii_set_chargen_addr_options = vicii_set_chargen_addr_options,
    .vicii_set_vbank = vicii_set_vbank,
    .vicii_palette_store = vicii_dtv_palette_store,
    .sid_read = sid_read,
    .sid_store = sid_store,
    .cia1_read = cia1_read,
    .cia1_store = cia1_store,
    .cia1_peek = cia1_peek,
    .cia2_read = cia2_read,
    .cia2_store = cia2_store,
    .cia2_peek = cia2_peek,
    .machine_handle_pending_alarms = pending_alarms,
    .monitor_watchpoints_active = watchpoints_active,
    .monitor_watch_push_load_addr = watch_push_load,
    .monitor_watch_push_store_addr = watch_push_store,
    .maincpu_rmw_count = rmw_count,
    .maincpu_last_jump_target = maincpu_last_jump_target,
    .maincpu_regs_to_dtv_registers = maincpu_regs_to_dtv_registers,
    .ps2mouse_reset = ps2mouse_reset,
    .hummeradc_init = hummeradc_init,
    .hummeradc_reset = hummeradc_reset,
    .hummeradc_shutdown = hummeradc_shutdown,
    .hummeradc_get_state = hummeradc_get_state,
    .hummeradc_set_state = hummeradc_set_state,
    .hummeradc_resources_init = hummeradc_resources_init,
    .hummeradc_cmdline_options_init = hummeradc_cmdline_options_init,
};

// The clock, the RMW flag, the opcode information and the program counter go in by address, so the
// VIC-II can follow them as they change. The interrupt status, alarm context and clock guard go in
// with the values they hold at this moment, so those must be set up before the call.
void c64dtv_vicii_set_machine(void)
{
    const vicii_machine_t video_chip = {
        .clk = &maincpu_clk,
        .rmw_flag = &maincpu_rmw_flag,
        .last_opcode_info = &maincpu_last_opcode_info,
        .pc = &maincpu_pc,
        .int_status = maincpu_int_status,
        .alarm_context = maincpu_alarm_context,
        .clk_guard = maincpu_clk_guard,
        .steal_cycles = maincpu_steal_cycles,
        .ram = mem_ram,
        .chargen_rom = mem_chargen_rom,
        .dma_trigger_scheduled = c64dtvdma_trigger_scheduled,
        .blitter_trigger_scheduled = c64dtvblitter_trigger_scheduled,
        .extended_regs_changed = c64dtvmem_extended_regs_changed,
    };
    vicii_set_machine(&video_chip);
}

// The machine's side of recording, playback and netplay.
static void play_reset(uint32_t, void *data) { machine_reset_event_playback(data); }

// Fills 20 bytes, five registers at offsets 0, 4, 8, 12 and 16, so the caller's buffer must hold
// at least that many. Memory and the processor flags are not part of it: two machines that differ
// in nothing else give equal digests. Both ends of a netplay session need the same layout for a
// comparison to mean anything.
static void netplay_state_digest(uint8_t *digest)
{
    // The main CPU's program counter, A, X, Y and stack pointer, 32 bits each.
    util_u32_to_le_buf(digest, maincpu_regs.pc);
    util_u32_to_le_buf(digest + 4, maincpu_regs.a);
    util_u32_to_le_buf(digest + 8, maincpu_regs.x);
    util_u32_to_le_buf(digest + 12, maincpu_regs.y);
    util_u32_to_le_buf(digest + 16, maincpu_regs.sp);
}

// The tables are static so that their addresses stay valid after the function returns; the same
// holds for the hook tables in the functions below.
static void register_event_hooks(void)
{
    static const event_machine_hooks_t hooks = {
        .write_snapshot = machine_write_snapshot,
        .read_snapshot = machine_read_snapshot,
        .trigger_reset = machine_trigger_reset,
        .get_cycles_per_second = machine_get_cycles_per_second,
        .trigger_trap = interrupt_maincpu_trigger_trap,
    };
    event_set_machine_hooks(&hooks);
    // A reset is replayed the same way from a recording and from netplay, so one handler fills
    // both slots.
    static const event_player_t reset = { .min_size = 4, .playback = play_reset, .netplay = play_reset };
    event_register_player(EVENT_RESETCPU, &reset);
    machine_tape_register_event_players();
    network_set_state_digest(netplay_state_digest);
}

// Autostart's view of the machine. A soft reset, which event playback refuses.
static int autostart_soft_reset(void)
{
    // During playback nothing is reset and the caller gets -1. Otherwise 0 means that the reset
    // was triggered, not that the machine has already come up again.
    if (event_playback_active()) {
        return -1;
    }
    machine_trigger_reset(MACHINE_RESET_MODE_SOFT);
    return 0;
}
// Adapts the two-argument snapshot reader to autostart's hook, which passes a name alone.
static int autostart_read_snapshot(const char *name) { return machine_read_snapshot(name, 0); }
// A load through the virtual drive leaves unit 8 as if its DOS had read the last sector.
static void autostart_drive_set_disk_memory(const uint8_t *id, unsigned int track, unsigned int sector)
{
    // Index 0 is the first drive, unit 8; autostart's hooks have no drive argument, so this and
    // the next function fix it.
    drive_set_disk_memory(id, track, sector, drive_context[0]);
}
static void autostart_drive_set_last_read(unsigned int track, unsigned int sector, const uint8_t *buffer)
{
    drive_set_last_read(track, sector, buffer, drive_context[0]);
}

static void register_autostart_hooks(void)
{
    static const autostart_machine_hooks_t hooks = {
        .clk = &maincpu_clk,
        .mem_read = mem_read,
        .kbdbuf_feed = kbdbuf_feed,
        .kbdbuf_is_empty = kbdbuf_is_empty,
        .mem_powerup = c64dtvmem_powerup,
        .trigger_soft_reset = autostart_soft_reset,
        .trigger_trap = interrupt_maincpu_trigger_trap,
        .read_snapshot = autostart_read_snapshot,
        .bus_attention_callback_set = machine_bus_attention_callback_set,
        .bus_eof_callback_set = machine_bus_eof_callback_set,
        .drive_set_disk_memory = autostart_drive_set_disk_memory,
        .drive_set_last_read = autostart_drive_set_last_read,
    };
    autostart_set_machine_hooks(&hooks);
}

// Must run before machine_specific_init, which takes the CIA contexts out of machine_context and
// starts modules that call back through the tables installed here.
void machine_setup_context(void)
{
    c64dtvmem_set_chip_hooks(&io_chips);
    register_event_hooks();
    // Closes the loop for a change of video standard: the VIC-II module calls
    // machine_change_timing, which updates the other modules and then calls back into
    // vicii_change_timing.
    static const vicii_machine_hooks_t video_chip_settings = {
        .change_timing = machine_change_timing,
    };
    vicii_set_machine_hooks(&video_chip_settings);
    static const screenshot_machine_hooks_t screenshots = {
        .machine_screenshot = machine_screenshot,
    };
    screenshot_set_machine_hooks(&screenshots);
    static const traps_machine_hooks_t trap_hooks = {
        .virtual_devices_changed = machine_bus_status_virtualdevices_set,
    };
    traps_set_machine_hooks(&trap_hooks);
    machine_drive_register_hooks();
    machine_bus_register_hooks();
    register_autostart_hooks();

    cia1_setup_context(&machine_context);
    cia2_setup_context(&machine_context);
    machine_printer_setup_context();
}

// The chain stops at the first module that fails, and the ones after it are not registered.
// Nothing registered before the failure is undone here; the caller just gets -1.
int machine_resources_init(void)
{
    if (traps_resources_init() < 0 || vsync_resources_init() < 0 || machine_video_resources_init() < 0 ||
        c64dtv_resources_init() < 0 || c64dtvmem_chips_resources_init() < 0 || screenshot_resources_init() < 0 ||
        vicii_resources_init() < 0 || sound_resources_init() < 0 || sid_resources_init() < 0 ||
        rs232_resources_init() < 0 || rsuser_resources_init() < 0 || serial_resources_init() < 0 ||
        flash_trap_resources_init() < 0 || printer_resources_init() < 0 || ps2mouse_resources_init() < 0 ||
        drive_resources_init() < 0) {
        return -1;
    }
    return 0;
}

void machine_resources_shutdown(void)
{
    serial_shutdown();
    // The file is closed while the flash trap's settings still exist; the next call gives those
    // up.
    flash_trap_close_file();
    flash_trap_resources_shutdown();
    video_resources_shutdown();
    c64dtv_resources_shutdown();
    c64dtvmem_chips_resources_shutdown();
    sound_resources_shutdown();
    rs232_resources_shutdown();
    printer_resources_shutdown();
    drive_resources_shutdown();
}

// Works like the chain of settings above, stopping at the first failure. The lists differ
// slightly: the monitor has options but no settings call there, and machine_video_resources_init
// has no counterpart here.
int machine_cmdline_options_init(void)
{
    if (traps_cmdline_options_init() < 0 || vsync_cmdline_options_init() < 0 ||
        c64dtv_cmdline_options_init() < 0 || monitor_cmdline_options_init() < 0 ||
        screenshot_cmdline_options_init() < 0 || c64dtvmem_chips_cmdline_options_init() < 0 ||
        vicii_cmdline_options_init() < 0 || sound_cmdline_options_init() < 0 ||
        sid_cmdline_options_init() < 0 || rs232_cmdline_options_init() < 0 ||
        rsuser_cmdline_options_init() < 0 || serial_cmdline_options_init() < 0 ||
        flash_trap_cmdline_options_init() < 0 || printer_cmdline_options_init() < 0 ||
        ps2mouse_cmdline_options_init() < 0 || drive_cmdline_options_init() < 0) {
        return -1;
    }
    return 0;
}

// ---- Serial traps ---------------------------------------------------------------------------

const trap_t c64dtv_serial_traps[] = {
    {"SerialListen", 0xed24, 0xedab, {0x20, 0x97, 0xee}, serial_trap_attention, c64dtvmem_trap_read,
     c64dtvmem_trap_store},
    {"SerialSaListen", 0xed37, 0xedab, {0x20, 0x8e, 0xee}, serial_trap_attention, c64dtvmem_trap_read,
     c64dtvmem_trap_store},
    {"SerialSendByte", 0xed41, 0xedab, {0x20, 0x97, 0xee}, serial_trap_send, c64dtvmem_trap_read,
     c64dtvmem_trap_store},
    {"SerialReceiveByte", 0xee14, 0xedab, {0xa9, 0x00, 0x85}, serial_trap_receive, c64dtvmem_trap_read,
     c64dtvmem_trap_store},
    {"SerialReady", 0xeea9, 0xedab, {0xad, 0x00, 0xdd}, serial_trap_ready, c64dtvmem_trap_read,
     c64dtvmem_trap_store},
    {nullptr, 0, 0, {0, 0, 0}, nullptr, nullptr, nullptr},
};

// ---- Initialisation, reset, shutdown ------------------------------------------------------------

int machine_specific_init(void)
{
    // Keeps an already open log if the machine is initialised again.
    if (c64_log == LOG_ERR) {
        c64_log = log_open("C64");
    }
    // Done before any module is started, so a failed load ends the start with little to take back.
    if (c64mem_load() < 0) {
        return -1;
    }
    // Has to come before serial_init and flash_trap_init, which are each given a table of traps to
    // install.
    traps_init();
    // The table ends with an entry whose name is null; a new trap must go above that entry.
    if (serial_init(c64dtv_serial_traps) < 0) {
        return -1;
    }
    serial_iec_device_init(0xa4);
    serial_realdevice_init();
    // The disk image layer reads a real drive's sectors over the bus; the virtual drive's
    // memory-read command reads the drives' DOS ROMs.
    static const disk_image_machine_hooks_t images = {
        .bus_lib_read_sector = machine_bus_lib_read_sector,
    };
    disk_image_set_machine_hooks(&images);
    static const vdrive_machine_hooks_t virtual_drives = {
        .drive_rom_read = machine_drive_rom_read,
    };
    vdrive_set_machine_hooks(&virtual_drives);
    if (flash_trap_init(flash_traps) < 0) {
        return -1;
    }
    rs232_init();
    c64dtv_rsuser_init();
    printer_init();
    drive_init();

    // The first argument equals three times the PAL clock rate, 3 * 985248 = 2955744. It is a
    // literal, so it stays the same when NTSC is in force.
    autostart_init(2955744, 1, 0xcc, 0xd1, 0xd3, 0xd5);

    // The VIC-II needs its clock, RAM and interrupt pointers before vicii_init starts it.
    c64dtv_vicii_set_machine();
    vicii_raster = vicii_init(0);
    // A missing raster is fatal in every mode. A missing canvas is accepted in console mode, where
    // there is no window to draw in.
    if (vicii_raster == nullptr || (vicii_get_canvas() == nullptr && !console_mode)) {
        return -1;
    }

    cia1_init(machine_context.cia1);
    cia2_init(machine_context.cia2);
    c64dtv_keyboard_init();

    // One monitor interface for each of the four drives, in unit order, so that the monitor can
    // inspect a drive's CPU as well as the main one.
    monitor_interface_t *drive_interfaces[4];
    for (unsigned int unit = 0; unit < 4; unit++) {
        drive_interfaces[unit] = drivecpu_monitor_interface_get(unit);
    }
    // Fills in the main CPU's interface record, which monitor_init is given a few lines below.
    maincpu_monitor_interface_fill();
    // Static, since monitor_init receives its address and the record must outlive this function.
    static monitor_cpu_type_t cpu_type_6502dtv;
    monitor_cpu6502_init(&cpu_type_6502dtv);
    static const monitor_machine_hooks_t monitor_services = {
        .write_snapshot = machine_write_snapshot,
        .read_snapshot = machine_read_snapshot,
        .trigger_reset = machine_trigger_reset,
        .keyboard_feed = kbdbuf_feed_string,
        .video_canvas_get = machine_video_canvas_get,
        .get_basic_text = c64dtvmem_get_basic_text,
        .set_basic_text = c64dtvmem_set_basic_text,
        .get_screen_parameters = c64dtvmem_get_screen_parameters,
    };
    monitor_set_machine_hooks(&monitor_services);
    monitor_init(maincpu_monitor_interface, drive_interfaces, &cpu_type_6502dtv);

    const machine_timing_t &t = machine_timing;
    // The guard goes in as the address of the pointer, unlike in the VIC-II's record, so a guard
    // that is created or replaced later is still found.
    static const vsync_machine_hooks_t frame_timing = {
        .clk = &maincpu_clk,
        .clk_guard = &maincpu_clk_guard,
        .canvas_refresh_rate = video_canvas_refresh_rate,
    };
    vsync_set_machine_hooks(&frame_timing);
    vsync_init(machine_vsync_hook);
    // Repeats what machine_change_timing sends, now that vsync is initialised, so the standard
    // chosen before this point takes effect.
    vsync_set_machine_parameter(t.frames_per_second, t.cycles_per_second);

    // The sound core runs on the main CPU's clock and catches the VIC-II up; the mouse
    // gives the SID's pots.
    static const sound_machine_hooks_t sound_machine = {
        .clk = &maincpu_clk,
        .rmw_flag = &maincpu_rmw_flag,
        .clk_guard = &maincpu_clk_guard,
        .handle_pending_alarms = machine_handle_pending_alarms,
        .mouse_enabled = &mouse_enabled,
        .mouse_get_x = mouse_get_x,
        .mouse_get_y = mouse_get_y,
    };
    sound_set_machine_hooks(&sound_machine);
    sound_init((unsigned int)t.cycles_per_second, (unsigned int)t.cycles_per_frame);

    // The KERNAL's keyboard buffer on a C64 lies at $0277, holds ten characters and has its fill
    // count at $C6. The last argument is cycles per frame times frames per second, which comes
    // back to the clock rate, about 985248 for PAL, with any fraction cut off by the cast.
    kbdbuf_init(0x0277, 0xc6, 10, (uint32_t)(long long)((double)t.cycles_per_frame * t.frames_per_second));

    // Console mode runs without a user interface, so none is created.
    if (!console_mode) {
        ui_c64dtv_init();
    }

    // Memory is set up after the CIAs and the VIC-II, whose functions its I/O area reaches through
    // io_chips.
    c64dtvmem_initialize_memory();
    c64dtvmem_init();
    ps2mouse_init();
    c64iec_init();
    c64iec_fast_serial_init();
    machine_drive_stub();
    return 0;
}

// Puts the modules back to their reset state, with the memory map last, after the chips it leads
// to. Both CIA contexts must exist, so this is not to be called before machine_setup_context or
// after machine_specific_shutdown.
void machine_specific_reset(void)
{
    serial_reset();
    flash_trap_reset();
    ciacore_reset(machine_context.cia1);
    ciacore_reset(machine_context.cia2);
    sid_reset();
    rs232_reset();
    rsuser_reset();
    printer_reset();
    vicii_reset();
    drive_reset();
    c64dtvmem_reset();
}

void machine_specific_shutdown(void)
{
    // The tests cover a start that ended early, and clearing each pointer keeps a second call from
    // shutting down the same CIA twice.
    if (machine_context.cia1 != nullptr) {
        ciacore_shutdown(machine_context.cia1);
        machine_context.cia1 = nullptr;
    }
    if (machine_context.cia2 != nullptr) {
        ciacore_shutdown(machine_context.cia2);
        machine_context.cia2 = nullptr;
    }
    vicii_shutdown();
    vicii_raster = nullptr;
    c64dtvmem_shutdown();
    ui_c64dtv_shutdown();
}

// Called through vsync, where machine_specific_init registers it. The clock correction stands at
// the end, so the frame's other work runs before any cycles are taken off.
void machine_vsync_hook(void)
{
    // Once per frame the keyboard buffer hands the KERNAL its next characters.
    kbdbuf_flush();
    network_frame();
    drive_vsync_hook();
    autostart_advance();
    screenshot_record();
    // What is taken off the main clock must be taken off the drive clocks too. Dropping the second
    // call would leave the drives far ahead of the computer after a correction.
    const CLOCK sub = clk_guard_prevent_overflow(maincpu_clk_guard);
    drivecpu_prevent_clk_overflow_all(sub);
}

// ---- Queries and small forwarders ------------------------------------------------------------

void machine_handle_pending_alarms(int num_write_cycles) { vicii_handle_pending_alarms(num_write_cycles); }

void machine_set_restore_key(int pressed) { c64dtv_restore_key_set(pressed); }
int machine_has_restore_key(void) { return 1; }

// Succeeds for the VIC-II's own canvas and gives -1 for any other.
int machine_screenshot(screenshot_t *screenshot, video_canvas_t *canvas)
{
    // The null test is needed on its own: in console mode vicii_get_canvas may be null as well,
    // and a null argument would then compare equal.
    if (canvas == nullptr || canvas != vicii_get_canvas()) {
        return -1;
    }
    vicii_screenshot(screenshot);
    return 0;
}

int machine_canvas_async_refresh(struct canvas_refresh_s *refresh, video_canvas_t *canvas)
{
    (void)refresh;
    (void)canvas;
    // The VIC-II offers no asynchronous refresh record.
    return -1;
}

int machine_num_keyboard_mappings(void) { return 3; }
uint8_t machine_tape_header_type(void) { return 3; }
// Flux changes and the sense line lead nowhere in this machine; the values are dropped.
void machine_tape_flux_change(int flux) { (void)flux; }
void machine_tape_sense_set(int sense) { (void)sense; }
// The name is not looked at: the answer is -1 for every file.
int machine_autodetect_psid(const char *name)
{
    (void)name;
    return -1;
}
char *machine_bus_read_real_directory(unsigned int unit)
{
    (void)unit;
    // Real drives on the host's cable offer no directory reader: nothing to list.
    return nullptr;
}

// Called from register_event_hooks. Datasette events use one handler for recordings and netplay,
// while attaching a tape image is a separate kind of event with its own registration.
void machine_tape_register_event_players(void)
{
    static const event_player_t datasette = {
        .min_size = 4, .playback = datasette_event_playback, .netplay = datasette_event_playback,
    };
    event_register_player(EVENT_DATASETTE, &datasette);
    event_register_image_player(EVENT_IMAGE_TAPE, tape_image_event_playback);
}
void machine_video_reset_registers(void) { vicii_reset_registers(); }
void machine_update_memory_ptrs(void) { vicii_update_memory_ptrs_external(); }
