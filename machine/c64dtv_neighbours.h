// The machine's calls into the subsystems around it (input devices, sound and SID, media
// and peripherals, true drives), gathered in one place (namespace nb, "neighbours"). Each
// forwards to the subsystem's own operation where that subsystem offers it; where it does
// not yet, the call does what an absent subsystem does (nothing attached, nothing to
// reset, sound off, the computer alone on the IEC lines). When a subsystem grows the
// operation, only its line in c64dtv_neighbours.cpp changes.
#pragma once

#include <cstdint>

#include "framework/traps.h"

struct snapshot_s;
struct cia_context_t;
struct monitor_interface_s;

namespace nb {

// ---- Input devices ----------------------------------------------------------------------
// Latched keyboard matrix: bit c of row r / bit r of column c set while pressed.
int keyboard_latched_row(int row);
int keyboard_latched_column(int column);
void keyboard_register_machine_hook(void (*hook)(const int *latched_rows));
uint8_t joystick_value(int port);  // 1 or 2
int ps2mouse_enabled(void);
uint8_t ps2mouse_read_lines(void);
void ps2mouse_write_lines(uint8_t value);
void ps2mouse_reset(void);
void ps2mouse_init(void);
int ps2mouse_resources_init(void);
int ps2mouse_cmdline_options_init(void);
int keyboard_snapshot_write_module(struct snapshot_s *s);
int keyboard_snapshot_read_module(struct snapshot_s *s);
int joystick_snapshot_write_module(struct snapshot_s *s);
int joystick_snapshot_read_module(struct snapshot_s *s);
void kbdbuf_init(int location, int plocation, int size, uint32_t mincycles);

// ---- Sound and SID -----------------------------------------------------------------------
uint8_t sid_read(uint16_t address);
void sid_store(uint16_t address, uint8_t value);
void sid_reset(void);
int sid_resources_init(void);
int sid_cmdline_options_init(void);
void sid_set_machine_parameter(long cycles_per_second);
int sid_snapshot_write_module(struct snapshot_s *s);
int sid_snapshot_read_module(struct snapshot_s *s);
// Hands the sound subsystem the CPU clock, the read-modify-write flag, the clock guard, the
// video chip's catch-up and the mouse pots, before sound_init.
void sound_connect_machine(void);
void sound_init(unsigned int cycles_per_sec, unsigned int cycles_per_rfsh);
int sound_resources_init(void);
int sound_cmdline_options_init(void);
void sound_resources_shutdown(void);
void sound_set_machine_parameter(long cycles_per_sec, long cycles_per_rfsh);
void sound_snapshot_prepare(void);
void sound_snapshot_finish(void);

// ---- Media and peripherals ----------------------------------------------------------------
void autostart_init(uint32_t mincycles, int handle_tde, int blnsw, int pnt, int pntr, int lnmx);
void autostart_advance(void);
// Gives autostart the machine's clock, memory, keyboard buffer, reset, traps, snapshots and
// bus callbacks.
void autostart_register_machine_hooks(void);
void tape_port_register_event_players(void);  // the datasette's and the tape unit's
// Hands the drive subsystem the machine's drive families and parts, the main CPU's clock
// and the monitor.
void drive_register_machine_hooks(void);
int serial_init(const trap_t *trap_list);
void serial_reset(void);
void serial_shutdown(void);
int serial_resources_init(void);
int serial_cmdline_options_init(void);
void serial_iec_device_init(uint16_t receive_address);
void serial_realdevice_init(void);
// Gives the serial traps the machine's memory, the trapped routine's registers and the IEC
// bus set-up.
void serial_register_machine_hooks(void);
// Gives the disk image layer the machine's real-drive sector reader.
void disk_image_register_machine_hooks(void);
// Gives the virtual drive the drives' DOS ROMs for its memory-read command.
void vdrive_register_machine_hooks(void);
int serial_device_type_get(unsigned int unit);
char *serial_realdevice_read_directory(unsigned int unit);
int serial_iec_lib_directory(unsigned int unit, const char *pattern, uint8_t **buf);
int serial_iec_lib_read_sector(unsigned int unit, unsigned int track, unsigned int sector, uint8_t *buf);
void serial_trap_set_eof_callback(void (*func)(void));
void serial_trap_set_attention_callback(void (*func)(void));
void serial_trap_set_truedrive(int flag);
int serial_trap_attention(void);
int serial_trap_send(void);
int serial_trap_receive(void);
int serial_trap_ready(void);
void iec_device_set_clock_rate(long cycles_per_sec);
void printer_init(void);
void printer_reset(void);
int printer_resources_init(void);
int printer_cmdline_options_init(void);
void printer_resources_shutdown(void);
int printer_interface_serial_resources_init(void);
int printer_interface_userport_resources_init(void);
int printer_interface_serial_cmdline_options_init(void);
int printer_interface_userport_cmdline_options_init(void);
void printer_interface_serial_init(void);
void printer_interface_serial_shutdown(void);
void printer_interface_userport_set_busy_callback(void (*func)(unsigned int level));
void printer_interface_userport_write_data(uint8_t value);
void printer_interface_userport_write_strobe(int level);
void rs232_init(void);
void rs232_reset(void);
int rs232_resources_init(void);
int rs232_cmdline_options_init(void);
void rs232_resources_shutdown(void);
int rsuser_enabled(void);  // RsUserEnable
void rsuser_init(long cycles_per_sec, void (*start_bit)(void), void (*byte)(uint8_t));
int rsuser_resources_init(void);
int rsuser_cmdline_options_init(void);
void rsuser_reset(void);
uint8_t rsuser_read_ctrl(void);
void rsuser_write_ctrl(uint8_t value);
void rsuser_set_tx_bit(int bit);
void rsuser_tx_byte(uint8_t byte);

// ---- True drives and the IEC bus module ------------------------------------------------
void drive_setup_context(void);
int drive_resources_init(void);
int drive_cmdline_options_init(void);
void drive_resources_shutdown(void);
int drive_init(void);
void drive_reset(void);
void drive_vsync_hook(void);
void drivecpu_execute_all(uint32_t clk);
void drivecpu_prevent_clk_overflow_all(uint32_t amount);
void drivesync_set_machine_clock(long cycles_per_sec);
int drive_snapshot_write_module(struct snapshot_s *s, int save_disks, int save_roms);
int drive_snapshot_read_module(struct snapshot_s *s);
struct monitor_interface_s *drivecpu_monitor_interface_get(unsigned int unit);
// The parallel cable's view of drive 0-3: enabled, type, cable type, its chips.
int drive_enabled(int drive);
int drive_type(int drive);
int drive_parallel_cable(int drive);
void drivecpu_execute(int drive, uint32_t clk);
void drivepia_signal(int drive, int line);
struct cia_context_t *drive_cia(int drive);
void drive_via1_signal_cb1_fall(int drive);
// The IEC bus module's computer side.
uint8_t iecbus_cpu_read(uint32_t clk);
uint8_t iecbus_cpu_peek(void);
void iecbus_cpu_write(uint8_t value, uint32_t clk);
void iecbus_cpu_undump(uint8_t value);
void iecbus_init(void);
void iecbus_status_set(unsigned int type, unsigned int unit, unsigned int enable);
void ieee488_set_emulation(unsigned int flag);
void ieee488_set_eof_callback(void (*func)(void));
void ieee488_set_attention_callback(void (*func)(void));

} // namespace nb

namespace nb {
// The key-map settings the machine registers; variables and setters are the keyboard's.
char **keymap_file_var(int index);  // 0 sym, 1 pos, 2 symDE
int *keymap_index_var(void);
int keyboard_set_keymap_file(const char *name, void *param);
int keyboard_keymap_load(int index, void *param);
} // namespace nb

struct drive_context_s;
struct disk_image_s;

namespace nb {
// The drive families: IEC (1541-1581), the 1541 disk-controller VIA, the expansions, IEEE.
int iecdrive_resources_init(void);
int driveexp_resources_init(void);
int ieeedrive_resources_init(void);
void iecdrive_resources_shutdown(void);
void driveexp_resources_shutdown(void);
void ieeedrive_resources_shutdown(void);
int iecdrive_cmdline_options_init(void);
int driveexp_cmdline_options_init(void);
int ieeedrive_cmdline_options_init(void);
void iecdrive_init(struct drive_context_s *drv);
void via2d_init(struct drive_context_s *drv);
void driveexp_init(struct drive_context_s *drv);
void ieeedrive_init(struct drive_context_s *drv);
void iecdrive_shutdown(struct drive_context_s *drv);
void via2d_shutdown(struct drive_context_s *drv);
void ieeedrive_shutdown(struct drive_context_s *drv);
void iecdrive_reset(struct drive_context_s *drv);
void via2d_reset(struct drive_context_s *drv);
void driveexp_reset(struct drive_context_s *drv);
void ieeedrive_reset(struct drive_context_s *drv);
void iecdrive_mem_init(struct drive_context_s *drv, unsigned int type);
void driveexp_mem_init(struct drive_context_s *drv, unsigned int type);
void ieeedrive_mem_init(struct drive_context_s *drv, unsigned int type);
void iecdrive_setup_context(struct drive_context_s *drv);
void via2d_setup_context(struct drive_context_s *drv);
void ieeedrive_setup_context(struct drive_context_s *drv);
void iecdrive_vsync_hook(void);
void iecdrive_rom_load(void);
void ieeedrive_rom_load(void);
void iecdrive_rom_setup_image(unsigned int dnr);
void ieeedrive_rom_setup_image(unsigned int dnr);
int iecdrive_rom_read(unsigned int type, uint16_t addr, uint8_t *data);
int ieeedrive_rom_read(unsigned int type, uint16_t addr, uint8_t *data);
int iecdrive_rom_check_loaded(unsigned int type);
int ieeedrive_rom_check_loaded(unsigned int type);
void iecdrive_rom_do_checksum(unsigned int dnr);
void ieeedrive_rom_do_checksum(unsigned int dnr);
int iecdrive_snapshot_read(struct drive_context_s *ctx, struct snapshot_s *s);
int via2d_snapshot_read(struct drive_context_s *ctx, struct snapshot_s *s);
int ieeedrive_snapshot_read(struct drive_context_s *ctx, struct snapshot_s *s);
int iecdrive_snapshot_write(struct drive_context_s *ctx, struct snapshot_s *s);
int via2d_snapshot_write(struct drive_context_s *ctx, struct snapshot_s *s);
int ieeedrive_snapshot_write(struct drive_context_s *ctx, struct snapshot_s *s);
int iecdrive_image_attach(struct disk_image_s *image, unsigned int unit);
int ieeedrive_image_attach(struct disk_image_s *image, unsigned int unit);
int iecdrive_image_detach(struct disk_image_s *image, unsigned int unit);
int ieeedrive_image_detach(struct disk_image_s *image, unsigned int unit);
int drive_resources_type_init(unsigned int default_type);
void drive_gcr_data_writeback_all(void);
// The unit index (0-3) of a drive context, -1 when unknown.
int drive_context_unit(struct drive_context_s *drv);
} // namespace nb
