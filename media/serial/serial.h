// The serial (IEC) bus as the KERNAL's serial routines see it, without the lines: a table
// of 16 units whose devices supply byte-level handlers, the bus operations that address
// them, and the five KERNAL traps that turn the bytes sent under ATN into those operations.
// Results go back to the KERNAL as bits ORed into its status byte ST ($90) and as CPU
// register and flag values.
#pragma once

#include <cstdint>

#include "framework/traps.h"

struct vdrive_s;

// Status bits the bus and its devices report (ORed into ST by the traps).
#define SERIAL_ST_ERROR 0x02        // timeout / error; the DOS error is on the error channel
#define SERIAL_ST_EOF 0x40          // end of file: the byte delivered with it is valid
#define SERIAL_ST_NOT_PRESENT 0x80  // no device answers
#define SERIAL_ST_WRITE_NO_DEVICE 0x83

// Channel states.
#define SERIAL_CHANNEL_CLOSED 0
#define SERIAL_CHANNEL_OPENING 1    // the name is being collected
#define SERIAL_CHANNEL_OPEN 2

// Device types of a unit (written by the attach front end).
#define SERIAL_DEVICE_VIRT 0        // an emulated device: virtual drive or printer
#define SERIAL_DEVICE_FS 1          // the file-system device
#define SERIAL_DEVICE_REAL 2        // a real drive on the host's serial cable

// The handlers of a unit's device. The context is the unit's vdrive_t for units 8-11 and
// NULL for every other unit. Each returns a status byte.
typedef int (*serial_getf_t)(struct vdrive_s *context, uint8_t *data, unsigned int channel);
typedef int (*serial_putf_t)(struct vdrive_s *context, uint8_t data, unsigned int channel);
// name may be NULL; the parsed-name record is always NULL from this layer.
typedef int (*serial_openf_t)(struct vdrive_s *context, const uint8_t *name, unsigned int length,
                              unsigned int channel, void *parsed);
typedef int (*serial_closef_t)(struct vdrive_s *context, unsigned int channel);
typedef void (*serial_flushf_t)(struct vdrive_s *context, unsigned int channel);
typedef void (*serial_listenf_t)(struct vdrive_s *context, unsigned int channel);

// One bus unit.
struct serial_s {
    int inuse;                  // 1 while a device is attached
    int isopen[16];             // SERIAL_CHANNEL_* per channel (secondary address 0-15)
    char *name;                 // owned: the device's name as given at attach
    serial_getf_t getf;
    serial_putf_t putf;
    serial_openf_t openf;
    serial_closef_t closef;
    serial_flushf_t flushf;     // may be NULL
    serial_listenf_t listenf;   // may be NULL
    uint8_t nextbyte[16];       // per channel, the byte the get handler delivered last
    int device;                 // SERIAL_DEVICE_*
};
typedef struct serial_s serial_t;

// What the traps need of the machine: its memory as the CPU sees it ($90, $95 and the
// receive address) and the CPU registers of the trapped routine, and the machine's IEC line
// state that the unit table's set-up initialises. The machine registers the record before
// the main initialisation; until then the memory reads 0 and the rest does nothing.
#define SERIAL_CPU_CARRY 0x01
#define SERIAL_CPU_INTERRUPT 0x04
struct serial_machine_hooks_t {
    uint8_t (*mem_read)(uint16_t address);
    void (*mem_store)(uint16_t address, uint8_t value);
    void (*cpu_set_a)(uint8_t value);        // A = value; N and Z follow it
    void (*cpu_clear_flags)(uint8_t flags);  // clears SERIAL_CPU_* bits of the status
    void (*bus_init)(void);                  // the machine's IEC bus lines
};
void serial_set_machine_hooks(const serial_machine_hooks_t *hooks);

// A bus status callback: receives the status bits of an operation.
typedef void (*serial_status_cb_t)(uint8_t status);

// ---- serial.cpp: the unit table ------------------------------------------------------------
void serial_device_table_init(void);
// 0, or 1 for a unit above 15 (nothing changes). A unit in use is detached first.
int serial_device_attach(unsigned int unit, const char *name, serial_getf_t getf, serial_putf_t putf,
                         serial_openf_t openf, serial_closef_t closef, serial_flushf_t flushf,
                         serial_listenf_t listenf);
// 0, or -1 with an error for a unit above 15.
int serial_device_detach(unsigned int unit);
serial_t *serial_device_get(unsigned int unit);  // units 0-15, NULL above
int serial_device_type_get(unsigned int unit);
void serial_device_type_set(int type, unsigned int unit);
int serial_device_is_real(unsigned int unit);
int serial_device_not_real(unsigned int unit);

// ---- serial.cpp: bus operations. Only the low nibble of device (the unit) and of secondary
// (the channel) count; the status goes to the callback -------------------------------------------
void serial_bus_open(unsigned int device, uint8_t secondary, serial_status_cb_t st_func);
void serial_bus_close(unsigned int device, uint8_t secondary, serial_status_cb_t st_func);
void serial_bus_listen(unsigned int device, uint8_t secondary, serial_status_cb_t st_func);
void serial_bus_talk(unsigned int device, uint8_t secondary, serial_status_cb_t st_func);
void serial_bus_unlisten(unsigned int device, uint8_t secondary, serial_status_cb_t st_func);
void serial_bus_untalk(unsigned int device, uint8_t secondary, serial_status_cb_t st_func);
void serial_bus_write(unsigned int device, uint8_t secondary, uint8_t data, serial_status_cb_t st_func);
uint8_t serial_bus_read(unsigned int device, uint8_t secondary, serial_status_cb_t st_func);

// ---- serial_trap.cpp: the KERNAL traps -------------------------------------------------------
// Each returns 1 (handled: the CPU resumes at the row's resume address) or 0 (the ROM's own
// instruction runs).
int serial_trap_attention(void);
int serial_trap_send(void);
int serial_trap_receive(void);
int serial_trap_ready(void);
void serial_trap_set_st(uint8_t st);  // ORs the bits into ST ($90)
void serial_trap_set_attention_callback(void (*func)(void));
void serial_trap_set_eof_callback(void (*func)(void));
// The two moments the callbacks stand for, as the line-level devices see them too: a byte
// received under ATN, and a byte read that carries end of file. Each runs its callback when
// one is installed.
void serial_trap_attention_seen(void);
void serial_trap_eof_seen(void);
void serial_trap_set_truedrive(int flag);
// The trap table in use (the machine's, through serial_init); installing and removing it; 0.
void serial_trap_set_table(const trap_t *trap_list);
int serial_trap_install(void);
int serial_trap_remove(void);

// ---- serial.cpp: life cycle ------------------------------------------------------------------
int serial_init(const trap_t *trap_list);
void serial_iec_device_init(uint16_t receive_address);
void serial_realdevice_init(void);
void serial_reset(void);
void serial_shutdown(void);

// The settings and options of the bus's emulated IEC devices.
int serial_resources_init(void);
int serial_cmdline_options_init(void);

// ---- serial.cpp: for the traps ---------------------------------------------------------------
const serial_machine_hooks_t *serial_machine_hooks(void);
uint16_t serial_receive_address(void);
