// The serial bus's unit table, the bus operations and the bus's life cycle. A unit whose
// device is a real drive (type 2) goes to the real-device layer; every other unit follows
// the emulated-unit rules of fsdrive.cpp.
#include "media/serial/serial.h"

#include "framework/lib.h"
#include "framework/log.h"
#include "media/attach.h"
#include "media/printer/interface_serial.h"
#include "media/serial/fsdrive.h"
#include "media/serial/iecdevice.h"
#include "media/serial/realdevice.h"

namespace {

// A unit is the low nibble of a bus byte, so a masked device number always fits the table.
constexpr unsigned int num_units = 16;

serial_t serial_devices[num_units];
// LOG_ERR stands for "not opened yet"; serial_init opens the log only while it is still so.
log_t serial_log = LOG_ERR;
// Where serial_trap_receive stores each byte read, in the machine's memory; serial_iec_device_init
// sets it.
uint16_t receive_address;

uint8_t no_mem_read(uint16_t) { return 0; }
void no_mem_store(uint16_t, uint8_t) {}
void no_cpu_set_a(uint8_t) {}
void no_cpu_clear_flags(uint8_t) {}
void no_bus_init(void) {}

// Keeps machine_hooks from ever being null, so its users call through it without a check.
const serial_machine_hooks_t no_machine_hooks = {
    .mem_read = no_mem_read,
    .mem_store = no_mem_store,
    .cpu_set_a = no_cpu_set_a,
    .cpu_clear_flags = no_cpu_clear_flags,
    .bus_init = no_bus_init,
};
const serial_machine_hooks_t *machine_hooks = &no_machine_hooks;

// Placeholder handlers for a unit with no device: each reports 0x80, and this one leaves *data
// untouched.
int default_getf(vdrive_t *, uint8_t *, unsigned int) { return SERIAL_ST_NOT_PRESENT; }
int default_putf(vdrive_t *, uint8_t, unsigned int) { return SERIAL_ST_NOT_PRESENT; }
int default_openf(vdrive_t *, const uint8_t *, unsigned int, unsigned int, void *) { return SERIAL_ST_NOT_PRESENT; }
int default_closef(vdrive_t *, unsigned int) { return SERIAL_ST_NOT_PRESENT; }

// Takes the raw bus byte: 0x28 and 0x48 both mean unit 8. Units below 8 count here too, unlike in
// serial_device_is_real.
bool is_real(unsigned int device)
{
    return serial_devices[device & 0x0fu].device == SERIAL_DEVICE_REAL;
}

} // namespace

// Only the pointer is kept, so the record must outlive its use; null brings back the inert one.
void serial_set_machine_hooks(const serial_machine_hooks_t *hooks)
{
    machine_hooks = hooks != nullptr ? hooks : &no_machine_hooks;
}

const serial_machine_hooks_t *serial_machine_hooks(void)
{
    return machine_hooks;
}

uint16_t serial_receive_address(void)
{
    return receive_address;
}

// ---- The unit table --------------------------------------------------------------------------

void serial_device_table_init(void)
{
    // Device types, channel states and names stay as they are. A name still held is freed by the
    // next attach, since detach skips a unit that is not in use.
    for (serial_t &p : serial_devices) {
        p.inuse = 0;
        p.getf = default_getf;
        p.putf = default_putf;
        p.openf = default_openf;
        p.closef = default_closef;
        p.flushf = nullptr;
        p.listenf = nullptr;
    }
    machine_hooks->bus_init();
}

int serial_device_attach(unsigned int unit, const char *name, serial_getf_t getf, serial_putf_t putf,
                         serial_openf_t openf, serial_closef_t closef, serial_flushf_t flushf,
                         serial_listenf_t listenf)
{
    if (unit >= num_units) {
        return 1;
    }
    serial_t &p = serial_devices[unit];
    // The detach runs no close handler of the former device; its channel states are simply
    // overwritten below.
    if (p.inuse) {
        serial_device_detach(unit);
    }
    p.getf = getf;
    p.putf = putf;
    p.openf = openf;
    p.closef = closef;
    p.flushf = flushf;
    p.listenf = listenf;
    lib_free(p.name);
    p.name = lib_strdup(name != nullptr ? name : "");
    p.inuse = 1;
    // Without this, serial_reset would call the new device's close handler for channels the former
    // device had open.
    for (unsigned int i = 0; i < 16; i++) {
        p.isopen[i] = SERIAL_CHANNEL_CLOSED;
        p.nextbyte[i] = 0;
    }
    return 0;
}

// Handlers and device type stay in the table; inuse alone marks the unit as free. Detaching a free
// unit changes nothing and returns 0.
int serial_device_detach(unsigned int unit)
{
    if (unit >= num_units) {
        log_error(LOG_DEFAULT, "Illegal device number %d.", static_cast<int>(unit));
        return -1;
    }
    serial_t &p = serial_devices[unit];
    if (p.inuse) {
        p.inuse = 0;
        lib_free(p.name);
        p.name = nullptr;
    }
    return 0;
}

// The pointer comes back for free units as well, so callers have to look at inuse themselves.
serial_t *serial_device_get(unsigned int unit)
{
    return unit < num_units ? &serial_devices[unit] : nullptr;
}

// The 0 for a unit above 15 is the same value as SERIAL_DEVICE_VIRT.
int serial_device_type_get(unsigned int unit)
{
    return unit < num_units ? serial_devices[unit].device : 0;
}

// Takes effect with the next bus operation, as the routing reads the type each time. The value is
// stored unchecked.
void serial_device_type_set(int type, unsigned int unit)
{
    if (unit < num_units) {
        serial_devices[unit].device = type;
    }
}

int serial_device_is_real(unsigned int unit)
{
    if (unit < 8 || unit >= num_units) {
        return 0;
    }
    return serial_devices[unit].device == SERIAL_DEVICE_REAL ? 1 : 0;
}

// Not the plain opposite of serial_device_is_real: for unit 8 with type 3 both return 0, while
// units outside 8-15 give 1 here.
int serial_device_not_real(unsigned int unit)
{
    if (unit < 8 || unit >= num_units) {
        return 1;
    }
    const int type = serial_devices[unit].device;
    return (type != SERIAL_DEVICE_REAL && type != 3) ? 1 : 0;
}

// ---- Bus operations ---------------------------------------------------------------------------

namespace {

using bus_op_t = void (*)(unsigned int device, uint8_t secondary, serial_status_cb_t st_func);

// A real device on the host's bus takes the operation, any other the emulated drive.
void route(unsigned int device, uint8_t secondary, serial_status_cb_t st_func, bus_op_t real, bus_op_t emulated)
{
    (is_real(device) ? real : emulated)(device, secondary, st_func);
}

}  // namespace

void serial_bus_open(unsigned int device, uint8_t secondary, serial_status_cb_t st_func)
{
    route(device, secondary, st_func, realdevice_open, fsdrive_open);
}

void serial_bus_close(unsigned int device, uint8_t secondary, serial_status_cb_t st_func)
{
    route(device, secondary, st_func, realdevice_close, fsdrive_close);
}

void serial_bus_listen(unsigned int device, uint8_t secondary, serial_status_cb_t st_func)
{
    // LISTEN and TALK share one emulated handler. The device byte is passed on unmasked, so its
    // high nibble (0x20 or 0x40 from the traps) still tells them apart.
    route(device, secondary, st_func, realdevice_listen, fsdrive_listentalk);
}

void serial_bus_talk(unsigned int device, uint8_t secondary, serial_status_cb_t st_func)
{
    route(device, secondary, st_func, realdevice_talk, fsdrive_listentalk);
}

void serial_bus_unlisten(unsigned int device, uint8_t secondary, serial_status_cb_t st_func)
{
    route(device, secondary, st_func, realdevice_unlisten, fsdrive_unlisten);
}

void serial_bus_untalk(unsigned int device, uint8_t secondary, serial_status_cb_t st_func)
{
    route(device, secondary, st_func, realdevice_untalk, fsdrive_untalk);
}

void serial_bus_write(unsigned int device, uint8_t secondary, uint8_t data, serial_status_cb_t st_func)
{
    // The real-device write takes no address, so the unit must have been addressed by an earlier
    // open or listen.
    if (is_real(device)) {
        realdevice_write(data, st_func);
        return;
    }
    fsdrive_write(device, secondary, data, st_func);
}

uint8_t serial_bus_read(unsigned int device, uint8_t secondary, serial_status_cb_t st_func)
{
    if (is_real(device)) {
        return realdevice_read(st_func);
    }
    return fsdrive_read(device, secondary, st_func);
}

// ---- Life cycle ---------------------------------------------------------------------------------

int serial_init(const trap_t *trap_list)
{
    if (serial_log == LOG_ERR) {
        serial_log = log_open("Serial");
    }
    // Removal walks the table currently set, so it must come before the new table is put in;
    // otherwise the old rows would stay installed. On the first call nothing is installed and it
    // does nothing.
    serial_trap_remove();
    serial_trap_set_table(trap_list);
    serial_trap_install();
    return printer_interface_serial_late_init();
}

void serial_iec_device_init(uint16_t address)
{
    iec_device_init();
    receive_address = address;
}

void serial_realdevice_init(void)
{
    fsdrive_init();
    realdevice_init();
}

void serial_reset(void)
{
    for (unsigned int unit = 0; unit < num_units; unit++) {
        serial_t &p = serial_devices[unit];
        if (!p.inuse) {
            continue;
        }
        // Handlers of units 8-11 expect their vdrive; every other unit gets null.
        vdrive_t *context = (unit >= 8 && unit <= 11) ? file_system_get_vdrive(unit) : nullptr;
        for (unsigned int channel = 0; channel < 16; channel++) {
            if (p.isopen[channel] != SERIAL_CHANNEL_CLOSED) {
                // The channel is marked closed before the handler runs, and the handler's status
                // is ignored, so a failing close still leaves it closed.
                p.isopen[channel] = SERIAL_CHANNEL_CLOSED;
                p.closef(context, channel);
            }
        }
    }
    // The layers below are reset only after the open channels have been closed through their
    // handlers.
    fsdrive_reset();
    realdevice_reset();
    iec_device_reset();
}

void serial_shutdown(void)
{
    for (unsigned int unit = 0; unit < num_units; unit++) {
        serial_device_detach(unit);
    }
}

int serial_resources_init(void)
{
    return iec_device_resources_init();
}

int serial_cmdline_options_init(void)
{
    return iec_device_cmdline_options_init();
}
