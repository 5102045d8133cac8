// The C64DTV machine: the video-standard timing and the switch between PAL and NTSC, the
// machine context with the two CIAs, the order in which the machine's modules register
// their settings and options, start, reset and shut down, and the per-frame hook.
#include "machine/c64dtv.h"

#include "framework/clkguard.h"
#include "framework/event.h"
#include "framework/log.h"
#include "framework/network.h"
#include "framework/startup_flags.h"
#include "framework/traps.h"
#include "framework/util.h"
#include "framework/vsync.h"
#include "machine/c64cia.h"
#include "machine/c64dtv_neighbours.h"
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
#include "monitor/monitor.h"
#include "platform/ui_contract.h"
#include "video/gfxoutput/screenshot.h"
#include "video/vicii/vicii.h"
#include "video/video_canvas.h"
#include "video/video_resources.h"

machine_context_t machine_context;

static log_t c64_log = LOG_ERR;
static raster_t *vicii_raster = nullptr;

// ---- Timing -----------------------------------------------------------------------------

static constexpr machine_timing_t timing_pal = {63, 19656, 985248, 50.124542124542124, 312};
static constexpr machine_timing_t timing_ntsc = {65, 17095, 1022730, 59.82626498976309, 263};

static machine_timing_t machine_timing = timing_pal;
static int timing_standard = MACHINE_SYNC_PAL;

const machine_timing_t *machine_get_timing(void) { return &machine_timing; }

long machine_get_cycles_per_second(void) { return machine_timing.cycles_per_second; }

void machine_get_line_cycle(unsigned int *line, unsigned int *cycle, int *half_cycle)
{
    const uint32_t cpl = (uint32_t)machine_timing.cycles_per_line;
    *line = (unsigned int)((maincpu_clk / cpl) % (uint32_t)machine_timing.lines_per_frame);
    *cycle = (unsigned int)(maincpu_clk % cpl);
    *half_cycle = -1;
}

void machine_change_timing(int timeval)
{
    int border_mode = 0;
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
        log_error(c64_log, "Unknown machine timing.");
    }

    const machine_timing_t &t = machine_timing;
    vsync_set_machine_parameter(t.frames_per_second, t.cycles_per_second);
    nb::sound_set_machine_parameter(t.cycles_per_second, t.cycles_per_frame);
    debug_set_machine_parameter((unsigned int)t.cycles_per_line, (unsigned int)t.lines_per_frame);
    nb::drivesync_set_machine_clock(t.cycles_per_second);
    nb::iec_device_set_clock_rate(t.cycles_per_second);
    nb::sid_set_machine_parameter(t.cycles_per_second);
    if (maincpu_clk_guard != nullptr) {
        clk_guard_set_clk_base(maincpu_clk_guard, (CLOCK)t.cycles_per_frame);
    }
    vicii_change_timing(timing_standard, border_mode);

    machine_trigger_reset(MACHINE_RESET_MODE_HARD);
}

// ---- Registration -------------------------------------------------------------------------

static int rmw_count(void) { return maincpu_rmw_flag; }
static int watchpoints_active(void)
{
    return monitor_watchpoint_flags[e_comp_space][0] || monitor_watchpoint_flags[e_comp_space][1];
}
static void watch_push_load(uint16_t address) { monitor_watch_push_load_addr(address, e_comp_space); }
static void watch_push_store(uint16_t address) { monitor_watch_push_store_addr(address, e_comp_space); }
static void pending_alarms(int cycles) { machine_handle_pending_alarms(cycles); }

// The chips of the I/O area as the memory map reaches them.
static void fill_chip_hooks(void)
{
    c64dtvmem_chip_hooks_t &h = c64dtvmem_chip_hooks;
    h.vicii_read = vicii_read;
    h.vicii_store = vicii_store;
    h.vicii_peek = vicii_peek;
    h.vicii_mem_vbank_store = vicii_mem_vbank_store;
    h.vicii_mem_vbank_39xx_store = vicii_mem_vbank_39xx_store;
    h.vicii_mem_vbank_3fxx_store = vicii_mem_vbank_3fxx_store;
    h.vicii_read_phi1 = vicii_read_phi1;
    h.vicii_extended_regs_enabled = vicii_extended_regs_enabled;
    h.vicii_set_chargen_addr_options = vicii_set_chargen_addr_options;
    h.vicii_set_vbank = vicii_set_vbank;
    h.vicii_palette_store = vicii_dtv_palette_store;
    h.sid_read = nb::sid_read;
    h.sid_store = nb::sid_store;
    h.cia1_read = cia1_read;
    h.cia1_store = cia1_store;
    h.cia1_peek = cia1_peek;
    h.cia2_read = cia2_read;
    h.cia2_store = cia2_store;
    h.cia2_peek = cia2_peek;
    h.machine_handle_pending_alarms = pending_alarms;
    h.monitor_watchpoints_active = watchpoints_active;
    h.monitor_watch_push_load_addr = watch_push_load;
    h.monitor_watch_push_store_addr = watch_push_store;
    h.maincpu_rmw_count = rmw_count;
    h.maincpu_last_jump_target = maincpu_last_jump_target;
    h.maincpu_regs_to_dtv_registers = maincpu_regs_to_dtv_registers;
    h.ps2mouse_reset = nb::ps2mouse_reset;
    h.hummeradc_init = hummeradc_init;
    h.hummeradc_reset = hummeradc_reset;
    h.hummeradc_shutdown = hummeradc_shutdown;
    h.hummeradc_get_state = hummeradc_get_state;
    h.hummeradc_set_state = hummeradc_set_state;
    h.hummeradc_resources_init = hummeradc_resources_init;
    h.hummeradc_cmdline_options_init = hummeradc_cmdline_options_init;
}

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

static void netplay_state_digest(uint8_t *digest)
{
    // The main CPU's program counter, A, X, Y and stack pointer, 32 bits each.
    util_u32_to_le_buf(digest, maincpu_regs.pc);
    util_u32_to_le_buf(digest + 4, maincpu_regs.a);
    util_u32_to_le_buf(digest + 8, maincpu_regs.x);
    util_u32_to_le_buf(digest + 12, maincpu_regs.y);
    util_u32_to_le_buf(digest + 16, maincpu_regs.sp);
}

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
    static const event_player_t reset = { .min_size = 4, .playback = play_reset, .netplay = play_reset };
    event_register_player(EVENT_RESETCPU, &reset);
    nb::tape_port_register_event_players();
    network_set_state_digest(netplay_state_digest);
}

void machine_setup_context(void)
{
    fill_chip_hooks();
    register_event_hooks();
    vicii_machine_change_timing_hook = machine_change_timing;
    screenshot_machine_screenshot = machine_screenshot;
    traps_set_virtual_devices_listener(machine_bus_status_virtualdevices_set);
    nb::drive_register_machine_hooks();
    nb::serial_register_machine_hooks();
    nb::autostart_register_machine_hooks();

    cia1_setup_context(&machine_context);
    cia2_setup_context(&machine_context);
    machine_printer_setup_context();
}

int machine_resources_init(void)
{
    if (traps_resources_init() < 0 || vsync_resources_init() < 0 || machine_video_resources_init() < 0 ||
        c64dtv_resources_init() < 0 || c64dtvmem_chips_resources_init() < 0 || screenshot_resources_init() < 0 ||
        vicii_resources_init() < 0 || nb::sound_resources_init() < 0 || nb::sid_resources_init() < 0 ||
        nb::rs232_resources_init() < 0 || nb::rsuser_resources_init() < 0 || nb::serial_resources_init() < 0 ||
        flash_trap_resources_init() < 0 || nb::printer_resources_init() < 0 || nb::ps2mouse_resources_init() < 0 ||
        nb::drive_resources_init() < 0) {
        return -1;
    }
    return 0;
}

void machine_resources_shutdown(void)
{
    nb::serial_shutdown();
    flash_trap_close_file();
    flash_trap_resources_shutdown();
    video_resources_shutdown();
    c64dtv_resources_shutdown();
    c64dtvmem_chips_resources_shutdown();
    nb::sound_resources_shutdown();
    nb::rs232_resources_shutdown();
    nb::printer_resources_shutdown();
    nb::drive_resources_shutdown();
}

int machine_cmdline_options_init(void)
{
    if (traps_cmdline_options_init() < 0 || vsync_cmdline_options_init() < 0 ||
        c64dtv_cmdline_options_init() < 0 || monitor_cmdline_options_init() < 0 ||
        screenshot_cmdline_options_init() < 0 || c64dtvmem_chips_cmdline_options_init() < 0 ||
        vicii_cmdline_options_init() < 0 || nb::sound_cmdline_options_init() < 0 ||
        nb::sid_cmdline_options_init() < 0 || nb::rs232_cmdline_options_init() < 0 ||
        nb::rsuser_cmdline_options_init() < 0 || nb::serial_cmdline_options_init() < 0 ||
        flash_trap_cmdline_options_init() < 0 || nb::printer_cmdline_options_init() < 0 ||
        nb::ps2mouse_cmdline_options_init() < 0 || nb::drive_cmdline_options_init() < 0) {
        return -1;
    }
    return 0;
}

// ---- Serial traps ---------------------------------------------------------------------------

const trap_t c64dtv_serial_traps[] = {
    {"SerialListen", 0xed24, 0xedab, {0x20, 0x97, 0xee}, nb::serial_trap_attention, c64dtvmem_trap_read,
     c64dtvmem_trap_store},
    {"SerialSaListen", 0xed37, 0xedab, {0x20, 0x8e, 0xee}, nb::serial_trap_attention, c64dtvmem_trap_read,
     c64dtvmem_trap_store},
    {"SerialSendByte", 0xed41, 0xedab, {0x20, 0x97, 0xee}, nb::serial_trap_send, c64dtvmem_trap_read,
     c64dtvmem_trap_store},
    {"SerialReceiveByte", 0xee14, 0xedab, {0xa9, 0x00, 0x85}, nb::serial_trap_receive, c64dtvmem_trap_read,
     c64dtvmem_trap_store},
    {"SerialReady", 0xeea9, 0xedab, {0xad, 0x00, 0xdd}, nb::serial_trap_ready, c64dtvmem_trap_read,
     c64dtvmem_trap_store},
    {nullptr, 0, 0, {0, 0, 0}, nullptr, nullptr, nullptr},
};

// ---- Initialisation, reset, shutdown ------------------------------------------------------------

int machine_specific_init(void)
{
    if (c64_log == LOG_ERR) {
        c64_log = log_open("C64");
    }
    if (c64mem_load() < 0) {
        return -1;
    }
    traps_init();
    if (nb::serial_init(c64dtv_serial_traps) < 0) {
        return -1;
    }
    nb::serial_iec_device_init(0xa4);
    nb::serial_realdevice_init();
    nb::disk_image_register_machine_hooks();
    nb::vdrive_register_machine_hooks();
    if (flash_trap_init(flash_traps) < 0) {
        return -1;
    }
    nb::rs232_init();
    c64dtv_rsuser_init();
    nb::printer_init();
    nb::drive_init();

    nb::autostart_init(2955744, 1, 0xcc, 0xd1, 0xd3, 0xd5);

    c64dtv_vicii_set_machine();
    vicii_raster = vicii_init(0);
    if (vicii_raster == nullptr || (vicii_get_canvas() == nullptr && !console_mode)) {
        return -1;
    }

    cia1_init(machine_context.cia1);
    cia2_init(machine_context.cia2);
    c64dtv_keyboard_init();

    monitor_interface_t *drive_interfaces[4];
    for (unsigned int unit = 0; unit < 4; unit++) {
        drive_interfaces[unit] = nb::drivecpu_monitor_interface_get(unit);
    }
    maincpu_monitor_interface_fill();
    static monitor_cpu_type_t cpu_type_6502dtv;
    monitor_cpu6502_init(&cpu_type_6502dtv);
    static const monitor_machine_t monitor_services = {
        .write_snapshot = machine_write_snapshot,
        .read_snapshot = machine_read_snapshot,
        .trigger_reset = machine_trigger_reset,
        .keyboard_feed = kbdbuf_feed_string,
        .video_canvas_get = machine_video_canvas_get,
        .get_basic_text = c64dtvmem_get_basic_text,
        .set_basic_text = c64dtvmem_set_basic_text,
        .get_screen_parameters = c64dtvmem_get_screen_parameters,
    };
    monitor_machine_register(&monitor_services);
    monitor_init(maincpu_monitor_interface, drive_interfaces, &cpu_type_6502dtv);

    const machine_timing_t &t = machine_timing;
    const vsync_machine_t frame_timing = {
        .clk = &maincpu_clk,
        .clk_guard = maincpu_clk_guard,
        .canvas_refresh_rate = video_canvas_refresh_rate,
    };
    vsync_set_machine(&frame_timing);
    vsync_init(machine_vsync_hook);
    vsync_set_machine_parameter(t.frames_per_second, t.cycles_per_second);

    nb::sound_connect_machine();
    nb::sound_init((unsigned int)t.cycles_per_second, (unsigned int)t.cycles_per_frame);

    nb::kbdbuf_init(0x0277, 0xc6, 10, (uint32_t)(long long)((double)t.cycles_per_frame * t.frames_per_second));

    if (!console_mode) {
        ui_c64dtv_init();
    }

    c64dtvmem_initialize_memory();
    c64dtvmem_init();
    nb::ps2mouse_init();
    c64iec_init();
    c64iec_fast_serial_init();
    machine_drive_stub();
    return 0;
}

void machine_specific_reset(void)
{
    nb::serial_reset();
    flash_trap_reset();
    ciacore_reset(machine_context.cia1);
    ciacore_reset(machine_context.cia2);
    nb::sid_reset();
    nb::rs232_reset();
    nb::rsuser_reset();
    nb::printer_reset();
    vicii_reset();
    nb::drive_reset();
    c64dtvmem_reset();
}

void machine_specific_shutdown(void)
{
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

void machine_vsync_hook(void)
{
    // Once per frame the keyboard buffer hands the KERNAL its next characters.
    kbdbuf_flush();
    network_frame();
    nb::drive_vsync_hook();
    nb::autostart_advance();
    screenshot_record();
    const CLOCK sub = clk_guard_prevent_overflow(maincpu_clk_guard);
    nb::drivecpu_prevent_clk_overflow_all(sub);
}

// ---- Queries and small forwarders ------------------------------------------------------------

void machine_handle_pending_alarms(int num_write_cycles) { vicii_handle_pending_alarms(num_write_cycles); }

void machine_set_restore_key(int pressed) { c64dtv_restore_key_set(pressed); }
int machine_has_restore_key(void) { return 1; }

int machine_screenshot(screenshot_t *screenshot, video_canvas_t *canvas)
{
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
void machine_tape_flux_change(int flux) { (void)flux; }
void machine_tape_sense_set(int sense) { (void)sense; }
int machine_autodetect_psid(const char *name)
{
    (void)name;
    return -1;
}
char *machine_bus_read_real_directory(unsigned int unit) { return nb::serial_realdevice_read_directory(unit); }
void machine_video_reset_registers(void) { vicii_reset_registers(); }
void machine_update_memory_ptrs(void) { vicii_update_memory_ptrs_external(); }
