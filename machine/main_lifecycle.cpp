// The machine's lifecycle operations of the main program: reset requests and their routing
// through event playback, recording and netplay, the hook of every main CPU reset, the JAM
// question, the main CPU's alarm context and clock guard, and the debug setting
// DoCoreDump. The machine's own code, the CPU loop and the event player ask for resets, so
// they live with the machine, not with the start-up sequence above it.
#include "machine/main_lifecycle.h"

#include <cstdarg>
#include <cstdint>

#include "framework/alarm.h"
#include "framework/clkguard.h"
#include "framework/event.h"
#include "framework/interrupt.h"
#include "framework/lib.h"
#include "framework/log.h"
#include "framework/network.h"
#include "framework/resources.h"
#include "framework/vsync.h"
#include "framework/util.h"
#include "machine/c64dtvmem.h"
#include "machine/machine.h"
#include "machine/maincpu.h"
#include "media/autostart.h"
#include "monitor/monitor.h"
#include "system/ui_contract.h"

namespace {

int jam_ignore = 0;
int do_core_dump = 0;
unsigned int debug_cycles_per_line = 0;
unsigned int debug_lines_per_frame = 0;

int set_do_core_dump(int value, void *param)
{
    return debug_set_do_core_dump(value, param);
}

const resource_int_t debug_resources_int[] = {
    { "DoCoreDump", 0, RESOURCE_EVENT_NONE, 0, &do_core_dump, set_do_core_dump, nullptr },
    RESOURCE_INT_LIST_END
};

} // namespace

// The main CPU's alarms and clock guard.

void maincpu_alarm_context_init(void)
{
    maincpu_alarm_context = alarm_context_new("MainCPU");
    maincpu_clk_guard = clk_guard_new(&maincpu_clk, 0xfff00000u);
    if (maincpu_clk_guard != nullptr) {
        clk_guard_add_callback(maincpu_clk_guard, maincpu_clk_overflow, nullptr);
    }
}

void maincpu_clk_overflow(CLOCK amount, void *)
{
    if (maincpu_alarm_context != nullptr) {
        alarm_context_time_warp(maincpu_alarm_context, amount, -1);
    }
    if (maincpu_int_status != nullptr) {
        interrupt_status_time_warp(maincpu_int_status, amount, -1);
    }
}

void maincpu_setup(void)
{
    maincpu_init();
    maincpu_monitor_interface = monitor_interface_new();
}

// Resets.

void machine_trigger_reset(unsigned int mode)
{
    if (event_playback_active()) {
        return;
    }
    uint8_t data[4];
    util_u32_to_le_buf(data, mode);
    if (network_connected()) {
        network_event_record(EVENT_RESETCPU, data, sizeof data);
        return;
    }
    event_record(EVENT_RESETCPU, data, sizeof data);
    machine_reset_apply(mode);
}

void machine_reset_apply(unsigned int mode)
{
    jam_ignore = 0;
    switch (mode) {
    case MACHINE_RESET_MODE_HARD:
        vsync_frame_counter = 0;
        c64dtvmem_powerup();
        machine_video_reset_registers();
        interrupt_trigger_reset(maincpu_int_status);
        break;
    case MACHINE_RESET_MODE_SOFT:
        interrupt_trigger_reset(maincpu_int_status);
        break;
    default:
        break;
    }
}

void machine_reset_event_playback(void *data)
{
    if (data == nullptr) {
        return;
    }
    const uint8_t *p = static_cast<const uint8_t *>(data);
    machine_reset_apply(util_le_buf_to_u32(p));
}

void machine_handle_cpu_reset(void)
{
    log_message(LOG_DEFAULT, "Main CPU: RESET.");
    machine_specific_reset();
    autostart_reset();
    c64dtvmem_initialize_memory();
    event_reset_ack();
    vsync_suspend_speed_eval();
}

int machine_jam(const char *format, ...)
{
    if (jam_ignore) {
        return JAM_NONE;
    }
    va_list ap;
    va_start(ap, format);
    char *text = string_vformat(format, ap);
    va_end(ap);
    int answer = ui_jam_dialog("%s", text != nullptr ? text : "");
    lib_free(text);
    switch (answer) {
    case UI_JAM_MONITOR:
        return JAM_MONITOR;
    case UI_JAM_RESET:
        return JAM_POWER_UP;
    default:
        jam_ignore = 1;
        return JAM_NONE;
    }
}

// Debug settings.

int debug_resources_init(void)
{
    return resources_register_int(debug_resources_int);
}

int debug_set_do_core_dump(int value, void *)
{
    do_core_dump = value;
    return 0;
}

void debug_set_machine_parameter(unsigned int cycles_per_line, unsigned int lines_per_frame)
{
    debug_cycles_per_line = cycles_per_line;
    debug_lines_per_frame = lines_per_frame;
}
