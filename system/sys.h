// The system layer over POSIX: program and boot paths, configuration and log locations,
// temporary files, child processes, directory listings, signals, ticks, sleep and the
// vertical-blank wait, plus the start-up and exit hooks of the program. This is the lowest
// layer: it calls nothing above it but through the records registered with it.
#pragma once

#include <cstdint>
#include <cstdio>

struct video_canvas_t;

// Lifetime.
int sys_startup(int *argc, char **argv);
void sys_shutdown(void);
void sys_exit_handler(void);
void sys_startup_error(const char *format, ...) __attribute__((format(printf, 1, 2)));

// The program's work at the system layer's fixed points, filled once by the main program:
// the machine's shutdown that sys_exit_handler runs, and the poll of the host's input devices
// (mouse, joysticks) that sys_presync runs before each frame. Empty slots do nothing.
struct sys_program_hooks_t {
    void (*shutdown)(void);
    void (*input_poll)(void);
};
void sys_set_program_hooks(const sys_program_hooks_t *hooks); // kept, not copied; NULL: none

// Names and paths. Every char * result is new memory the caller frees with lib_free,
// except the ones marked "cached", which the layer keeps until sys_shutdown.
char *sys_program_name(void);
const char *sys_boot_path(void);                       // cached
const char *sys_config_dir(void);                      // cached: $XDG_CONFIG_HOME/sorrel or ~/.config/sorrel
// cached: the user's data folder, $XDG_DATA_HOME/sorrel or ~/.local/share/sorrel (the boot
// path when there is no home); the first folder of the system-file path.
const char *sys_data_dir(void);
int sys_make_dirs(const char *dir);                    // with its parents; 0 when the folder is there
FILE *sys_open_default_log_file(void);                 // kelp.log in the configuration folder, "wt"
char *sys_default_fliplist_name(void);
char *sys_default_resource_file_name(void);            // kelp.ini in the configuration folder
char *sys_default_save_resource_file_name(void);       // same file; its folder is created
const char *sys_default_sysfile_path(const char *machine); // cached, ':'-separated
char *sys_backup_file_name(const char *fname);
int sys_path_is_relative(const char *path);
int sys_expand_path(char **return_path, const char *orig_name);
char *sys_quote_string(const char *text);
char *sys_quote_path(const char *path);

// Temporary files, tools and file tests.
char *sys_tmpnam(void);                                // creates the file atomically, returns its name
FILE *sys_open_temp_file(char **filename, const char *mode);
int sys_spawn(const char *name, char **argv, char **pstdout_redir, const char *stderr_redir);
int sys_file_is_gzip(const char *name);
int sys_compress_done_hook(const char *path);

// Directory listings.
struct sys_dirent_t {
    const char *name;
    int length;
};
struct sys_dir_t;
sys_dir_t *sys_dir_open(const char *path);
sys_dirent_t *sys_dir_read(sys_dir_t *dir);
void sys_dir_close(sys_dir_t *dir);

// Debug output: every log line is offered here. By default it goes only to the hook;
// with the environment variable SORREL_DEBUG_STDERR set (to anything but "0") it is
// also written to standard error.
typedef void (*sys_debug_hook_t)(const char *text);
int sys_log_debug_line(const char *prefix, const char *line);
void sys_debug_output(const char *text);
sys_debug_hook_t sys_set_debug_hook(sys_debug_hook_t hook); // returns the previous hook

// Signals. An interrupt, termination or hang-up request is logged and ends the program in
// order, without a box, at the next frame end or pump of a modal loop (sys_signals_poll);
// a second request before that, or a fault signal, ends it at once.
void sys_signals_init(int do_core_dumps);
void sys_fatal_signal_handler(int signo);
void sys_signals_poll(void);
void sys_signal_monitor_install(void);
// What the monitor's Ctrl-C handler calls.
struct sys_monitor_hooks_t {
    void (*abort)(void);
};
void sys_set_monitor_hooks(const sys_monitor_hooks_t *hooks); // kept, not copied; NULL: none
void sys_signal_monitor_restore(void);

// Timing. Ticks count at under 2^29 per second in 64 bits: no stall the host can produce
// wraps a difference of two of them.
void sys_ticks_init(void);
int sys_ticks_per_second(void);
int64_t sys_ticks(void);
void sys_sleep(int64_t ticks);              // in 1 ms steps; at most 1 ms returns at once
void sys_sleep_until(int64_t tick);         // as exactly as the host can
int sys_vblank_sync_enabled(void);
void sys_vblank_wait(video_canvas_t *canvas, float refresh_rate, int n);
void sys_vblank_sync_reset(void);
void sys_display_speed(double speed, double frame_rate, int warp_enabled);
void sys_presync(void);
void sys_postsync(void);

// With the environment variable SORREL_FRAME_TRACE naming a file, every frame end appends
// one line to it: the host's monotonic clock in nanoseconds. For tests of the real program.
void sys_frame_trace(void);

// Tick details, for tests: the shift chosen for a counter frequency, a replacement for the
// host counter and its sleep (NULL restores the monotonic clock; without a sleep of its own
// the host sleeps), and the frames the vertical-blank wait counts as missed.
typedef uint64_t (*sys_counter_t)(void);
typedef void (*sys_counter_sleep_t)(uint64_t counts);   // sleeps that many counter units
int sys_ticks_shift_for_frequency(uint64_t frequency);
void sys_ticks_set_counter(sys_counter_t counter, uint64_t frequency, sys_counter_sleep_t sleep = nullptr);
int sys_vblank_missed_frames(void);
