// The machine's forwarders: how the drives, the serial bus, the video layer, the ROM-set
// module and the sound core reach the C64DTV. Most pass the call on to the subsystem's
// own operation, some combine the results of several.
#include <cstring>

#include "framework/lib.h"
#include "framework/resources.h"
#include "framework/romset.h"
#include "machine/c64dtv.h"
#include "machine/c64dtv_neighbours.h"
#include "machine/iecbus/c64iec.h"
#include "machine/machine.h"
#include "video/render/video_render.h"
#include "video/video_color.h"
#include "video/video_resources.h"
#include "video/vicii/vicii.h"

// ---- Drives -------------------------------------------------------------------------------

// In this order: the unit types, then the IEC family's, the expansions' and the IEEE-488
// family's settings.
int machine_drive_resources_init(void)
{
    if (nb::drive_resources_type_init(1541) < 0 || nb::iecdrive_resources_init() < 0 ||
        nb::driveexp_resources_init() < 0 || nb::ieeedrive_resources_init() < 0) {
        return -1;
    }
    return 0;
}

void machine_drive_resources_shutdown(void)
{
    nb::iecdrive_resources_shutdown();
    nb::driveexp_resources_shutdown();
    nb::ieeedrive_resources_shutdown();
}

int machine_drive_cmdline_options_init(void)
{
    if (nb::iecdrive_cmdline_options_init() < 0 || nb::driveexp_cmdline_options_init() < 0 ||
        nb::ieeedrive_cmdline_options_init() < 0) {
        return -1;
    }
    return 0;
}

void machine_drive_init(struct drive_context_s *drv)
{
    nb::iecdrive_init(drv);
    nb::via2d_init(drv);
    nb::driveexp_init(drv);
    nb::ieeedrive_init(drv);
}

void machine_drive_shutdown(struct drive_context_s *drv)
{
    nb::iecdrive_shutdown(drv);
    nb::via2d_shutdown(drv);
    nb::ieeedrive_shutdown(drv);
}

void machine_drive_reset(struct drive_context_s *drv)
{
    nb::iecdrive_reset(drv);
    nb::via2d_reset(drv);
    nb::driveexp_reset(drv);
    nb::ieeedrive_reset(drv);
}

void machine_drive_mem_init(struct drive_context_s *drv, unsigned int type)
{
    nb::iecdrive_mem_init(drv, type);
    nb::driveexp_mem_init(drv, type);
    nb::ieeedrive_mem_init(drv, type);
}

void machine_drive_setup_context(struct drive_context_s *drv)
{
    nb::iecdrive_setup_context(drv);
    nb::via2d_setup_context(drv);
    nb::ieeedrive_setup_context(drv);
}

void machine_drive_idling_method(unsigned int dnr)
{
    char *name = string_format("Drive%uIdleMethod", dnr + 8);
    resources_reapply(name);
    lib_free(name);
}

void machine_drive_vsync_hook(void) { nb::iecdrive_vsync_hook(); }

void machine_drive_rom_load(void)
{
    nb::iecdrive_rom_load();
    nb::ieeedrive_rom_load();
}

void machine_drive_rom_setup_image(unsigned int dnr)
{
    nb::iecdrive_rom_setup_image(dnr);
    nb::ieeedrive_rom_setup_image(dnr);
}

int machine_drive_rom_read(unsigned int type, uint16_t addr, uint8_t *data)
{
    if (nb::iecdrive_rom_read(type, addr, data) == 0) {
        return 0;
    }
    return nb::ieeedrive_rom_read(type, addr, data) == 0 ? 0 : -1;
}

int machine_drive_rom_check_loaded(unsigned int type)
{
    if (nb::iecdrive_rom_check_loaded(type) == 0) {
        return 0;
    }
    return nb::ieeedrive_rom_check_loaded(type) == 0 ? 0 : -1;
}

void machine_drive_rom_do_checksum(unsigned int dnr)
{
    nb::iecdrive_rom_do_checksum(dnr);
    nb::ieeedrive_rom_do_checksum(dnr);
}

int machine_drive_snapshot_read(struct drive_context_s *ctxptr, struct snapshot_s *s)
{
    if (nb::iecdrive_snapshot_read(ctxptr, s) < 0 || nb::via2d_snapshot_read(ctxptr, s) < 0 ||
        nb::ieeedrive_snapshot_read(ctxptr, s) < 0) {
        return -1;
    }
    return 0;
}

int machine_drive_snapshot_write(struct drive_context_s *ctxptr, struct snapshot_s *s)
{
    if (nb::iecdrive_snapshot_write(ctxptr, s) < 0 || nb::via2d_snapshot_write(ctxptr, s) < 0 ||
        nb::ieeedrive_snapshot_write(ctxptr, s) < 0) {
        return -1;
    }
    return 0;
}

int machine_drive_image_attach(struct disk_image_s *image, unsigned int unit)
{
    // Both families are always asked; -1 only when both refuse.
    const int iec = nb::iecdrive_image_attach(image, unit);
    const int ieee = nb::ieeedrive_image_attach(image, unit);
    return iec & ieee;
}

int machine_drive_image_detach(struct disk_image_s *image, unsigned int unit)
{
    const int iec = nb::iecdrive_image_detach(image, unit);
    const int ieee = nb::ieeedrive_image_detach(image, unit);
    return iec & ieee;
}

void machine_drive_port_default(struct drive_context_s *drv)
{
    const int index = nb::drive_context_unit(drv);
    if (index < 0 || index > 3) {
        return;
    }
    iecbus_t *bus = c64iec_get_bus();
    bus->drv_bus[index + 8] = 0xff;
    bus->drv_data[index + 8] = 0xff;
}

void machine_drive_flush(void) { nb::drive_gcr_data_writeback_all(); }

void machine_drive_stub(void) {}

// ---- Serial bus ----------------------------------------------------------------------------

int machine_bus_lib_directory(unsigned int unit, const char *pattern, uint8_t **buf)
{
    return nb::serial_iec_lib_directory(unit, pattern, buf);
}

int machine_bus_lib_read_sector(unsigned int unit, unsigned int track, unsigned int sector, uint8_t *buf)
{
    return nb::serial_iec_lib_read_sector(unit, track, sector, buf);
}

int machine_bus_lib_write_sector(unsigned int unit, unsigned int track, unsigned int sector, uint8_t *buf)
{
    (void)unit; (void)track; (void)sector; (void)buf;
    return 0;
}

unsigned int machine_bus_device_type_get(unsigned int unit) { return (unsigned int)nb::serial_device_type_get(unit); }

int machine_bus_device_not_real(unsigned int unit)
{
    if (unit < 8) {
        return 1;
    }
    const int type = nb::serial_device_type_get(unit);
    return (type != 2 && type != 3) ? 1 : 0;
}

int machine_bus_device_is_real(unsigned int unit)
{
    return (unit >= 8 && nb::serial_device_type_get(unit) == 2) ? 1 : 0;
}

void machine_bus_status_truedrive_set(unsigned int enable)
{
    nb::iecbus_status_set(0, 0, enable);
    nb::serial_trap_set_truedrive(enable ? 1 : 0);
}

void machine_bus_status_drivetype_set(unsigned int unit, unsigned int enable) { nb::iecbus_status_set(1, unit, enable); }

void machine_bus_status_virtualdevices_set(unsigned int enable)
{
    nb::iecbus_status_set(3, 0, enable);
    nb::ieee488_set_emulation(enable ? 1 : 0);
}

void machine_bus_eof_callback_set(void (*func)(void))
{
    nb::serial_trap_set_eof_callback(func);
    nb::ieee488_set_eof_callback(func);
}

void machine_bus_attention_callback_set(void (*func)(void))
{
    nb::serial_trap_set_attention_callback(func);
    nb::ieee488_set_attention_callback(func);
}

void machine_bus_init(void) { nb::iecbus_init(); }

// ---- Video -------------------------------------------------------------------------------------

void machine_video_init(void)
{
    video_render_2x2_init();
    video_render_pal_init();
}

int machine_video_resources_init(void)
{
    if (video_color_resources_init() < 0 || video_resources_init() < 0) {
        return -1;
    }
    return 0;
}

video_canvas_t *machine_video_canvas_get(unsigned int window) { return window == 0 ? vicii_get_canvas() : nullptr; }

// ---- ROM sets -----------------------------------------------------------------------------------

// The ROM-name settings whose ROM-set flag is on, ended by NULL.
static const char **romset_resource_list(void)
{
    static const char *names[3] = {"ChargenName", "KernalName", "BasicName"};
    static const char *list[4];
    int n = 0;
    for (int i = 0; i < 3; i++) {
        if (c64dtv_romset_flag(i)) {
            list[n++] = names[i];
        }
    }
    list[n] = nullptr;
    return list;
}

int machine_romset_file_load(const char *filename) { return romset_file_load(filename); }
int machine_romset_file_save(const char *filename) { return romset_file_save(filename, romset_resource_list()); }
char *machine_romset_file_list(void) { return romset_file_list(romset_resource_list()); }
int machine_romset_archive_item_create(const char *romset_name)
{
    return romset_archive_item_create(romset_name, romset_resource_list());
}
void machine_romset_init(void) {}
