// Autostart: loads and runs a program from a file the user names, with no typing. It
// recognises the file (a disk image, a snapshot or a program file), prepares the machine,
// resets it, waits until BASIC shows "READY." and types the commands into the keyboard
// buffer. The serial traps tell it when the typed LOAD reaches the bus (so that "RUN" is
// queued) and when the program's last byte has been read (so that the disk goes back to the
// true drive). The settings autostart changes for a load (DriveTrueEmulation, and for a
// program file VirtualDevices, FSDevice8Dir and FSDevice8ConvertP00) are the user's again
// once the autostart ends, however it ends.
#pragma once

#include <cstdint>

#include "framework/interrupt.h"
#include "framework/log.h"

#define AUTOSTART_MODE_RUN 0
#define AUTOSTART_MODE_LOAD 1

// The states.
enum autostart_state_t {
    autostart_idle,                 // none under way
    autostart_failed,               // a step failed; nothing happens until the next autostart
    autostart_wait_ready_load,      // reset for a disk image or program file; waiting to type LOAD
    autostart_wait_load_start,      // LOAD typed; waiting for its first byte under ATN
    autostart_wait_ready_snapshot,  // reset for a snapshot; waiting to restore it
    autostart_done                  // loaded (and RUN queued unless load only)
};

// What autostart needs of the machine, filled once by the machine at set-up. Until then (and
// with NULL) autostart is as good as disabled: nothing reads 0, nothing is typed, and the
// reset is refused. The drive slots may stay empty while there are no true drives.
struct autostart_machine_hooks_t {
    const uint32_t *clk;                       // the main CPU's clock
    uint8_t (*mem_read)(uint16_t address);     // memory as the CPU sees it
    int (*kbdbuf_feed)(const char *text);      // 0, or -1 when the text does not fit
    int (*kbdbuf_is_empty)(void);              // the KERNAL's keyboard queue is empty
    void (*mem_powerup)(void);                 // RAM to its power-on pattern
    int (*trigger_soft_reset)(void);           // 0 requested, -1 refused (event playback)
    void (*trigger_trap)(interrupt_trap_func_t func, void *data);  // runs it before the next instruction
    int (*read_snapshot)(const char *name);    // the machine from a snapshot file; 0 or negative
    void (*bus_attention_callback_set)(void (*func)(void));
    void (*bus_eof_callback_set)(void (*func)(void));
    // Unit 8's true drive takes over where the virtual drive stopped: the disk id with the
    // track and sector read last, then that sector's contents.
    void (*drive_set_disk_memory)(const uint8_t *id, unsigned int track, unsigned int sector);
    void (*drive_set_last_read)(unsigned int track, unsigned int sector, const uint8_t *buffer);
};
void autostart_set_machine_hooks(const autostart_machine_hooks_t *hooks);  // kept, not copied

// ---- autostart.cpp: the machine's side --------------------------------------------------------
// The parameters: the cycles after a reset before the screen is looked at (0 disables
// autostart), whether autostart switches true drive emulation for the load, and the
// addresses of the cursor blink switch, the cursor line's pointer, the cursor column and the
// line length (a negative line length is the width itself, negated). 0, or -1 when the log
// cannot be opened.
int autostart_init(uint32_t min_cycles, int handle_drive_true_emulation, int blnsw, int pnt, int pntr, int lnmx);
void autostart_set_parameters(uint32_t min_cycles, int handle_drive_true_emulation, int blnsw, int pnt, int pntr,
                              int lnmx);
void autostart_shutdown(void);
void autostart_advance(void);  // once per frame
void autostart_reset(void);    // on every reset of the main CPU
// The serial bus's callbacks: the first byte under ATN after LOAD was typed, and the byte
// that carries end of file.
void autostart_load_started(void);
void autostart_finish(void);
autostart_state_t autostart_get_state(void);

// ---- autostart_request.cpp: the entry points --------------------------------------------------
// file_name with an optional program name (NULL: "*") or, for a disk image, the number of the
// file in its directory (from 1; 0 none); run_mode AUTOSTART_MODE_*. 0 when the file was
// recognised and the autostart armed, else -1 (and the state autostart_failed).
int autostart_autodetect(const char *file_name, const char *program_name, unsigned int program_number,
                         unsigned int run_mode);
int autostart_disk(const char *file_name, const char *program_name, unsigned int program_number,
                   unsigned int run_mode);
int autostart_snapshot(const char *file_name, const char *program_name);
int autostart_prg(const char *file_name, unsigned int run_mode);

// ---- autostart.cpp: for the entry points --------------------------------------------------------
int autostart_enabled(void);
log_t autostart_get_log(void);
// Takes the user's settings before a disk image or program file changes any; a second
// autostart before the first has ended keeps the first one's.
void autostart_remember_settings(int program_file);
// Resets the machine to start the named program (NULL or empty: "*") in the state.
void autostart_reset_and_arm(const char *name, autostart_state_t state, unsigned int run_mode);
// The state autostart_failed, with the program name dropped and the user's settings back.
void autostart_set_failed(void);
