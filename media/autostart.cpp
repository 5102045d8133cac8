// Autostart's state machine: armed by a reset, driven once per frame by the machine, ended
// by a reset it did not ask for, and told by the serial bus when the typed LOAD starts and
// ends. The screen check reads the KERNAL's cursor variables to see "READY." on the line
// above the cursor. The entry points that recognise a file are in autostart_request.cpp.
#include "media/autostart.h"

#include <string>

#include "framework/interrupt.h"
#include "framework/lib.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "framework/translate.h"
#include "framework/translate_ids.h"
#include "media/attach.h"
#include "media/vdrive/vdrive.h"
#include "system/ui_contract.h"

namespace {

const autostart_machine_hooks_t no_machine = {};
const autostart_machine_hooks_t *machine = &no_machine;

// The parameters.
uint32_t min_cycles;
int handle_true_drive;
int blink_switch;   // address; 0 for none
int line_pointer;   // address of the cursor line's pointer
int cursor_column;  // address
int line_length;    // address of the line length minus 1, or the width negated

log_t autostart_log = LOG_ERR;
int enabled;
autostart_state_t state = autostart_idle;
bool have_name;           // none: "*"
std::string program_name;
unsigned int load_only;
bool wait_for_reset;      // the reset asked for has not been seen yet
bool ignore_next_reset;   // the next reset is autostart's own

// The user's settings, taken when an autostart that changes them begins and set again when
// it ends.
struct user_settings_t {
    bool true_drive_held;     // DriveTrueEmulation
    int true_drive;
    bool bus_held;            // the settings a program file changes
    int virtual_devices;
    std::string fs_dir;
    int convert_p00;
    int bus_restore_frames;    // the load has ended: set them back after this many frames
};
user_settings_t user;

enum screen_check_t { screen_yes, screen_no, screen_not_yet };

void free_program_name(void)
{
    have_name = false;
    program_name.clear();
}

const char *shown_name(void)
{
    return have_name ? program_name.c_str() : "*";
}

int get_int(const char *name)
{
    int value = 0;
    resources_get_int(name, &value);
    return value;
}

void set_int_if_changed(const char *name, int value)
{
    if (get_int(name) != value) {
        resources_set_int(name, value);
    }
}

void set_bus_callbacks(void (*attention)(void), void (*eof)(void))
{
    if (machine->bus_attention_callback_set != nullptr) {
        machine->bus_attention_callback_set(attention);
    }
    if (machine->bus_eof_callback_set != nullptr) {
        machine->bus_eof_callback_set(eof);
    }
}

void feed(const char *text)
{
    if (machine->kbdbuf_feed != nullptr) {
        machine->kbdbuf_feed(text);
    }
}

uint8_t peek(int address)
{
    return machine->mem_read != nullptr ? machine->mem_read(static_cast<uint16_t>(address)) : 0;
}

// The value autostart works with: the user's, or today's when it took none.
int remembered_true_drive(void)
{
    return user.true_drive_held ? user.true_drive : get_int("DriveTrueEmulation");
}

void restore_true_drive(void)
{
    if (user.true_drive_held) {
        user.true_drive_held = false;
        set_int_if_changed("DriveTrueEmulation", user.true_drive);
    }
}

void restore_bus_settings(void)
{
    user.bus_restore_frames = 0;
    if (!user.bus_held) {
        return;
    }
    user.bus_held = false;
    const char *dir = nullptr;
    if (resources_get_string("FSDevice8Dir", &dir) == 0 && user.fs_dir != (dir != nullptr ? dir : "")) {
        resources_set_string("FSDevice8Dir", user.fs_dir.c_str());
    }
    set_int_if_changed("FSDevice8ConvertP00", user.convert_p00);
    set_int_if_changed("VirtualDevices", user.virtual_devices);
}

void restore_user_settings(void)
{
    restore_true_drive();
    restore_bus_settings();
}

// "READY." (or any text) on the screen line above the cursor's, once the KERNAL is idle at
// the start of a line: a blank where the text should be means it is not printed yet.
screen_check_t check_screen(const char *text)
{
    const unsigned int width = line_length < 0 ? static_cast<unsigned int>(-line_length)
                                               : peek(line_length) + 1u;
    const bool keys_pending = machine->kbdbuf_is_empty != nullptr && !machine->kbdbuf_is_empty();
    if (keys_pending || peek(cursor_column) != 0 || (blink_switch != 0 && peek(blink_switch) != 0)) {
        return screen_not_yet;
    }
    const unsigned int line = (peek(line_pointer) | peek(line_pointer + 1) << 8) - width;
    for (unsigned int i = 0; text[i] != 0; i++) {
        const uint8_t on_screen = peek(static_cast<int>((line + i) & 0xffffu));
        if (on_screen != (static_cast<uint8_t>(text[i]) & 0x3f)) {
            return on_screen == 0x20 ? screen_not_yet : screen_no;
        }
    }
    return screen_yes;
}

void disable(void)
{
    if (enabled) {
        state = autostart_failed;
        free_program_name();
        log_error(autostart_log, "Turned off.");
    }
}

void snapshot_trap(uint16_t, void *)
{
    if (have_name && machine->read_snapshot != nullptr && machine->read_snapshot(program_name.c_str()) < 0) {
        ui_error("%s", translate_text(IDGS_CANNOT_LOAD_SNAPSHOT_FILE));
    }
}

void start_load(void)
{
    log_message(autostart_log, "Loading program '%s'", shown_name());
    const int true_drive = remembered_true_drive();
    if (!user.true_drive_held) {
        user.true_drive_held = true;
        user.true_drive = true_drive;
    }
    bool virtual_devices = true;
    if (handle_true_drive) {
        if (get_int("VirtualDevices")) {
            if (true_drive) {
                log_message(autostart_log, "Turning true drive emulation off.");
            }
            resources_set_int("DriveTrueEmulation", 0);
        } else {
            if (!true_drive) {
                log_message(autostart_log, "Turning true drive emulation on.");
            }
            resources_set_int("DriveTrueEmulation", 1);
            virtual_devices = false;
        }
    }
    char *command = string_format("LOAD\"%s\",8,1\r", shown_name());
    feed(command);
    lib_free(command);
    if (virtual_devices) {
        state = autostart_wait_load_start;
        set_bus_callbacks(autostart_load_started, nullptr);
    } else {
        // The true drive does the load; RUN waits in the keyboard queue until it is over.
        if (!load_only) {
            feed("RUN\r");
        }
        state = autostart_done;
    }
    free_program_name();
}

} // namespace

void autostart_set_machine_hooks(const autostart_machine_hooks_t *hooks)
{
    machine = hooks != nullptr ? hooks : &no_machine;
}

void autostart_set_parameters(uint32_t min_cycles_value, int handle_drive_true_emulation, int blnsw, int pnt,
                              int pntr, int lnmx)
{
    min_cycles = min_cycles_value;
    enabled = min_cycles != 0;
    handle_true_drive = handle_drive_true_emulation;
    blink_switch = blnsw;
    line_pointer = pnt;
    cursor_column = pntr;
    line_length = lnmx;
}

int autostart_init(uint32_t min_cycles_value, int handle_drive_true_emulation, int blnsw, int pnt, int pntr,
                   int lnmx)
{
    autostart_set_parameters(min_cycles_value, handle_drive_true_emulation, blnsw, pnt, pntr, lnmx);
    if (autostart_log == LOG_ERR) {
        autostart_log = log_open("AUTOSTART");
        if (autostart_log == LOG_ERR) {
            return -1;
        }
    }
    return 0;
}

void autostart_shutdown(void)
{
    free_program_name();
}

int autostart_enabled(void)
{
    return enabled;
}

log_t autostart_get_log(void)
{
    return autostart_log;
}

autostart_state_t autostart_get_state(void)
{
    return state;
}

void autostart_remember_settings(int program_file)
{
    if (!user.true_drive_held) {
        user.true_drive_held = true;
        user.true_drive = get_int("DriveTrueEmulation");
    }
    if (program_file && !user.bus_held) {
        user.bus_held = true;
        user.virtual_devices = get_int("VirtualDevices");
        const char *dir = nullptr;
        user.fs_dir = resources_get_string("FSDevice8Dir", &dir) == 0 && dir != nullptr ? dir : "";
        user.convert_p00 = get_int("FSDevice8ConvertP00");
    }
    user.bus_restore_frames = 0;
}

void autostart_set_failed(void)
{
    state = autostart_failed;
    free_program_name();
    set_bus_callbacks(nullptr, nullptr);
    restore_user_settings();
}

void autostart_reset_and_arm(const char *name, autostart_state_t new_state, unsigned int run_mode)
{
    if (!enabled) {
        return;
    }
    log_message(autostart_log, "Resetting the machine to autostart '%s'", name != nullptr && *name ? name : "*");
    set_bus_callbacks(nullptr, nullptr);
    free_program_name();
    if (name != nullptr && *name != 0) {
        have_name = true;
        program_name = name;
    }
    state = new_state;
    load_only = run_mode;
    // During event playback the reset is refused: the machine goes on as it is (its memory
    // untouched) and autostart looks at its screen from the next frame on.
    ignore_next_reset = true;
    if (machine->trigger_soft_reset == nullptr || machine->trigger_soft_reset() != 0) {
        ignore_next_reset = false;
        wait_for_reset = false;
        log_message(autostart_log, "The machine cannot be reset now; autostart goes on without the reset.");
        return;
    }
    if (machine->mem_powerup != nullptr) {
        machine->mem_powerup();
    }
    wait_for_reset = true;
}

void autostart_advance(void)
{
    if (!enabled || machine->clk == nullptr) {
        return;
    }
    if (*machine->clk < min_cycles) {
        wait_for_reset = false;
        return;
    }
    if (wait_for_reset) {
        return;
    }
    switch (state) {
        case autostart_wait_ready_load:
            switch (check_screen("READY.")) {
                case screen_yes:
                    start_load();
                    break;
                case screen_no:
                    disable();
                    break;
                case screen_not_yet:
                    break;
            }
            break;
        case autostart_wait_ready_snapshot:
            switch (check_screen("READY.")) {
                case screen_yes:
                    log_message(autostart_log, "Restoring snapshot.");
                    if (machine->trigger_trap != nullptr) {
                        machine->trigger_trap(snapshot_trap, nullptr);
                    }
                    state = autostart_done;
                    break;
                case screen_no:
                    disable();
                    break;
                case screen_not_yet:
                    break;
            }
            break;
        case autostart_done:
            // The program's last byte has been read: its bus settings go back once the KERNAL
            // has closed the file on the same bus (a few bytes more; a whole frame is ample).
            if (user.bus_restore_frames > 0 && --user.bus_restore_frames == 0) {
                restore_bus_settings();
            }
            return;
        default:
            return;
    }
    if (state == autostart_failed) {
        if (handle_true_drive) {
            const int true_drive = remembered_true_drive();
            log_message(autostart_log, "Now turning true drive emulation %s.", true_drive ? "on" : "off");
            resources_set_int("DriveTrueEmulation", true_drive);
        }
        restore_user_settings();
    }
}

void autostart_load_started(void)
{
    if (!load_only) {
        feed("RUN:\r");
    }
    set_bus_callbacks(nullptr, autostart_finish);
}

void autostart_finish(void)
{
    if (handle_true_drive) {
        const int true_drive = remembered_true_drive();
        uint8_t id[2] = { 0, 0 };
        unsigned int track = 0;
        unsigned int sector = 0;
        uint8_t *buffer = nullptr;
        bool hand_over = false;
        if (true_drive) {
            log_message(autostart_log, "Turning true drive emulation on.");
            // Only a disk image has a place for the true drive to go on from.
            const vdrive_t *unit8 = file_system_get_vdrive(8);
            if (unit8 != nullptr && unit8->image != nullptr && vdrive_bam_get_disk_id(8, id) == 0) {
                vdrive_get_last_read(&track, &sector, &buffer);
                hand_over = buffer != nullptr;
            }
        }
        resources_set_int("DriveTrueEmulation", true_drive);
        if (hand_over) {
            if (machine->drive_set_disk_memory != nullptr) {
                machine->drive_set_disk_memory(id, track, sector);
            }
            if (machine->drive_set_last_read != nullptr) {
                machine->drive_set_last_read(track, sector, buffer);
            }
        }
    }
    restore_true_drive();
    if (state != autostart_idle) {
        log_message(autostart_log, load_only ? "Program loaded." : "Starting program.");
    }
    state = autostart_done;
    set_bus_callbacks(nullptr, nullptr);
    user.bus_restore_frames = user.bus_held ? 2 : 0;
}

void autostart_reset(void)
{
    if (!enabled) {
        return;
    }
    if (!ignore_next_reset) {
        switch (state) {
            case autostart_idle:
            case autostart_failed:
                break;
            case autostart_done:
                state = autostart_idle;
                free_program_name();
                log_message(autostart_log, "Turned off.");
                restore_user_settings();
                break;
            default:
                state = autostart_idle;
                set_bus_callbacks(nullptr, nullptr);
                autostart_finish();
                state = autostart_idle;
                free_program_name();
                log_message(autostart_log, "Turned off.");
                restore_user_settings();
                break;
        }
    }
    ignore_next_reset = false;
}
