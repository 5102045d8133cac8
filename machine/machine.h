// The machine as the rest of the system sees it: its timing, the registration,
// initialisation, reset and shutdown of its modules, the per-frame hook, whole-machine
// snapshots, and the forwarders through which drives, serial bus, video, ROM sets and
// sound reach it. (Reset requests are in main_lifecycle.h.)
#pragma once

#include <cstdint>

struct video_canvas_t;
struct screenshot_s;
struct canvas_refresh_s;
struct drive_context_s;
struct disk_image_s;
struct snapshot_s;

// ---- Timing (c64dtv.cpp) ---------------------------------------------------------------
struct machine_timing_t {
    int cycles_per_line;
    int cycles_per_frame;
    int cycles_per_second;
    double frames_per_second;
    int lines_per_frame;
};

#define MACHINE_SYNC_PAL (-1)
#define MACHINE_SYNC_NTSC (-2)

void machine_change_timing(int timeval);
const machine_timing_t *machine_get_timing(void);
long machine_get_cycles_per_second(void);
void machine_get_line_cycle(unsigned int *line, unsigned int *cycle, int *half_cycle);

// ---- Registration and lifecycle (c64dtv.cpp) -----------------------------------------------
void machine_setup_context(void);
int machine_resources_init(void);
void machine_resources_shutdown(void);
int machine_cmdline_options_init(void);
int machine_specific_init(void);
void machine_specific_reset(void);
void machine_specific_shutdown(void);
void machine_vsync_hook(void);

// ---- Queries and small forwarders (c64dtv.cpp) -----------------------------------------------
void machine_handle_pending_alarms(int num_write_cycles);
void machine_set_restore_key(int pressed);
int machine_has_restore_key(void);
int machine_screenshot(struct screenshot_s *screenshot, struct video_canvas_t *canvas);
int machine_canvas_async_refresh(struct canvas_refresh_s *refresh, struct video_canvas_t *canvas);
int machine_num_keyboard_mappings(void);
uint8_t machine_tape_header_type(void);
void machine_tape_flux_change(int flux);
void machine_tape_sense_set(int sense);
// The event players of the tape port: the datasette's commands and the tape unit's images.
void machine_tape_register_event_players(void);
int machine_autodetect_psid(const char *name);
char *machine_bus_read_real_directory(unsigned int unit);
void machine_video_reset_registers(void);
void machine_update_memory_ptrs(void);

// ---- Snapshots (c64dtv_snapshot.cpp): 0, or -1 on failure ------------------------------------
int machine_write_snapshot(const char *name, int save_roms, int save_disks, int event_mode);
int machine_read_snapshot(const char *name, int event_mode);

// ---- Userport printer (c64printer.cpp) --------------------------------------------------------
void machine_printer_setup_context(void);
int machine_printer_resources_init(void);
void machine_printer_resources_shutdown(void);
int machine_printer_cmdline_options_init(void);
void machine_printer_init(void);
void machine_printer_shutdown(void);
void machine_printer_userport_busy(unsigned int level);

// ---- Forwarders (c64dtvmachine.cpp) ------------------------------------------------------------
// Drives.
int machine_drive_resources_init(void);
void machine_drive_resources_shutdown(void);
int machine_drive_cmdline_options_init(void);
void machine_drive_init(struct drive_context_s *drv);
void machine_drive_shutdown(struct drive_context_s *drv);
void machine_drive_reset(struct drive_context_s *drv);
void machine_drive_mem_init(struct drive_context_s *drv, unsigned int type);
void machine_drive_setup_context(struct drive_context_s *drv);
void machine_drive_idling_method(unsigned int dnr);
void machine_drive_vsync_hook(void);
void machine_drive_rom_load(void);
void machine_drive_rom_setup_image(unsigned int dnr);
int machine_drive_rom_read(unsigned int type, uint16_t addr, uint8_t *data);
int machine_drive_rom_check_loaded(unsigned int type);
void machine_drive_rom_do_checksum(unsigned int dnr);
int machine_drive_snapshot_read(struct drive_context_s *ctxptr, struct snapshot_s *s);
int machine_drive_snapshot_write(struct drive_context_s *ctxptr, struct snapshot_s *s);
int machine_drive_image_attach(struct disk_image_s *image, unsigned int unit);
int machine_drive_image_detach(struct disk_image_s *image, unsigned int unit);
void machine_drive_port_default(struct drive_context_s *drv);
void machine_drive_flush(void);
void machine_drive_stub(void);
// Hands the drive subsystem the machine's drive families and parts, the main CPU's clock
// and the monitor; the file system the true drives' image hooks; the drive expansions the
// userport's parallel cable.
void machine_drive_register_hooks(void);

// Serial bus.
int machine_bus_lib_directory(unsigned int unit, const char *pattern, uint8_t **buf);
int machine_bus_lib_read_sector(unsigned int unit, unsigned int track, unsigned int sector, uint8_t *buf);
int machine_bus_lib_write_sector(unsigned int unit, unsigned int track, unsigned int sector, uint8_t *buf);
unsigned int machine_bus_device_type_get(unsigned int unit);
int machine_bus_device_not_real(unsigned int unit);
int machine_bus_device_is_real(unsigned int unit);
void machine_bus_status_truedrive_set(unsigned int enable);
void machine_bus_status_drivetype_set(unsigned int unit, unsigned int enable);
void machine_bus_status_virtualdevices_set(unsigned int enable);
void machine_bus_eof_callback_set(void (*func)(void));
void machine_bus_attention_callback_set(void (*func)(void));
void machine_bus_init(void);
// Gives the serial traps the machine's memory, the trapped routine's registers and the IEC
// bus set-up, and the line-level IEC devices the IEC bus module's lines.
void machine_bus_register_hooks(void);

// Video.
void machine_video_init(void);
int machine_video_resources_init(void);
struct video_canvas_t *machine_video_canvas_get(unsigned int window);

// ROM sets.
int machine_romset_file_load(const char *filename);
int machine_romset_file_save(const char *filename);
char *machine_romset_file_list(void);
int machine_romset_archive_item_create(const char *romset_name);
void machine_romset_init(void);

// Sound: the sound_machine_* glue lives with the sound core (sound/sound_machine.h).
