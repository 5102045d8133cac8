// The KERNAL serial traps: the KERNAL is stopped at its serial routines, the byte it is about
// to send under ATN ($95) is decoded into a bus operation on the addressed unit, a data byte
// is written or read, and the results go back as ST bits and CPU registers. While true drive
// emulation is on, only the printers (units 4 and 5) are served here; every other unit is left
// to the KERNAL's own code on the emulated lines.
#include "media/serial/serial.h"

#include "framework/traps.h"

namespace {

constexpr uint16_t st_address = 0x90;    // the KERNAL's status byte ST
constexpr uint16_t bsour_address = 0x95; // the byte the KERNAL sends

uint8_t trap_device;     // the last LISTEN or TALK byte
uint8_t trap_secondary;  // the last $6x, $Ex or $Fx byte
void (*attention_callback)(void);
void (*eof_callback)(void);
int truedrive;
const trap_t *trap_table;
bool traps_installed;

bool is_printer_unit(uint8_t device)
{
    const unsigned int unit = device & 0x0fu;
    return unit == 4 || unit == 5;
}

// With true drive emulation on, a data byte for any unit but a printer is the KERNAL's.
bool left_to_true_drive(void)
{
    return truedrive && !is_printer_unit(trap_device);
}

const serial_machine_hooks_t &machine(void)
{
    return *serial_machine_hooks();
}

} // namespace

void serial_trap_set_st(uint8_t st)
{
    machine().mem_store(st_address, static_cast<uint8_t>(machine().mem_read(st_address) | st));
}

int serial_trap_attention(void)
{
    const uint8_t b = machine().mem_read(bsour_address);
    const uint8_t high = b & 0xf0;

    if (truedrive) {
        if ((high == 0x20 || high == 0x40) && !is_printer_unit(b)) {
            trap_device = b;
            return 0;
        }
        if (!(high == 0x20 || high == 0x40) && !is_printer_unit(trap_device)) {
            return 0;
        }
    }

    if (b == 0x3f) {
        serial_bus_unlisten(trap_device, trap_secondary, serial_trap_set_st);
    } else if (b == 0x5f) {
        serial_bus_untalk(trap_device, trap_secondary, serial_trap_set_st);
    } else {
        switch (high) {
            case 0x20:
            case 0x40:
                trap_device = b;
                break;
            case 0x60:
                trap_secondary = b;
                if ((trap_device & 0xf0) == 0x20) {
                    serial_bus_listen(trap_device, b, serial_trap_set_st);
                } else if ((trap_device & 0xf0) == 0x40) {
                    serial_bus_talk(trap_device, b, serial_trap_set_st);
                }
                break;
            case 0xe0:
                trap_secondary = b;
                serial_bus_close(trap_device, b, serial_trap_set_st);
                break;
            case 0xf0:
                trap_secondary = b;
                serial_bus_open(trap_device, b, serial_trap_set_st);
                break;
            default:
                break;
        }
    }

    const serial_t *p = serial_device_get(trap_device & 0x0fu);
    if (!p->inuse) {
        serial_trap_set_st(SERIAL_ST_NOT_PRESENT);
    }
    machine().cpu_clear_flags(SERIAL_CPU_CARRY | SERIAL_CPU_INTERRUPT);
    serial_trap_attention_seen();
    return 1;
}

int serial_trap_send(void)
{
    if (left_to_true_drive()) {
        return 0;
    }
    serial_bus_write(trap_device, trap_secondary, machine().mem_read(bsour_address), serial_trap_set_st);
    machine().cpu_clear_flags(SERIAL_CPU_CARRY | SERIAL_CPU_INTERRUPT);
    return 1;
}

int serial_trap_receive(void)
{
    if (left_to_true_drive()) {
        return 0;
    }
    const uint8_t data = serial_bus_read(trap_device, trap_secondary, serial_trap_set_st);
    machine().mem_store(serial_receive_address(), data);
    if (machine().mem_read(st_address) & SERIAL_ST_EOF) {
        serial_trap_eof_seen();
    }
    machine().cpu_set_a(data);
    machine().cpu_clear_flags(SERIAL_CPU_CARRY | SERIAL_CPU_INTERRUPT);
    return 1;
}

int serial_trap_ready(void)
{
    if (left_to_true_drive()) {
        return 0;
    }
    machine().cpu_set_a(1);
    machine().cpu_clear_flags(SERIAL_CPU_INTERRUPT);
    return 1;
}

void serial_trap_set_attention_callback(void (*func)(void))
{
    attention_callback = func;
}

void serial_trap_set_eof_callback(void (*func)(void))
{
    eof_callback = func;
}

void serial_trap_attention_seen(void)
{
    if (attention_callback != nullptr) {
        attention_callback();
    }
}

void serial_trap_eof_seen(void)
{
    if (eof_callback != nullptr) {
        eof_callback();
    }
}

void serial_trap_set_truedrive(int flag)
{
    truedrive = flag;
}

void serial_trap_set_table(const trap_t *trap_list)
{
    trap_table = trap_list;
}

int serial_trap_install(void)
{
    if (traps_installed || trap_table == nullptr) {
        return 0;
    }
    for (const trap_t *t = trap_table; t->func != nullptr; t++) {
        traps_add(t);
    }
    traps_installed = true;
    return 0;
}

int serial_trap_remove(void)
{
    if (!traps_installed || trap_table == nullptr) {
        return 0;
    }
    for (const trap_t *t = trap_table; t->func != nullptr; t++) {
        traps_remove(t);
    }
    traps_installed = false;
    return 0;
}
