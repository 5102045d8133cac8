// The bus rules of an emulated unit. OPEN sends LISTEN, $Fx, the name and UNLISTEN: the
// name is collected while the channel is opening and opened at UNLISTEN. LOAD sends TALK
// and $6x and reads until the status has end of file; PRINT# to channel 15 sends LISTEN,
// $6F, the bytes and UNLISTEN, whose unit command runs the flush handler; CLOSE sends
// LISTEN, $Ex and UNLISTEN.
#include "media/serial/fsdrive.h"

#include "framework/log.h"
#include "media/attach.h"

namespace {

log_t fsdrive_log = LOG_ERR;

constexpr unsigned int name_buffer_size = 256;  // at most 255 bytes and the end mark
uint8_t name_buffer[name_buffer_size];
unsigned int name_count;

// A unit's handlers receive its virtual drive record for units 8-11, nothing for others.
vdrive_t *context_of(unsigned int unit)
{
    return (unit >= 8 && unit <= 11) ? file_system_get_vdrive(unit) : nullptr;
}

void report(serial_status_cb_t st_func, int status)
{
    if (st_func != nullptr) {
        st_func(static_cast<uint8_t>(status));
    }
}

void flush(serial_t *p, vdrive_t *context, unsigned int channel)
{
    if (p->flushf != nullptr) {
        p->flushf(context, channel);
    }
}

// Opens the collected name on the channel (state 1 to 2); a refusal closes it again.
int open_collected_name(serial_t *p, vdrive_t *context, unsigned int channel)
{
    p->isopen[channel] = SERIAL_CHANNEL_OPEN;
    name_buffer[name_count] = 0;
    const int status = p->openf(context, name_buffer, name_count, channel, nullptr);
    name_count = 0;
    if (status != 0) {
        p->isopen[channel] = SERIAL_CHANNEL_CLOSED;
        p->closef(context, channel);
        log_error(fsdrive_log, "Cannot open file. Status $%02x.", static_cast<unsigned int>(status));
    }
    return status;
}

// What a secondary byte asks of the unit; returns the status of the handlers.
int unit_command(unsigned int unit, uint8_t secondary)
{
    serial_t *p = serial_device_get(unit);
    vdrive_t *context = context_of(unit);
    const unsigned int channel = secondary & 0x0fu;
    int status = 0;

    switch (secondary & 0xf0) {
        case 0x60:
            if (p->isopen[channel] == SERIAL_CHANNEL_OPENING) {
                // A TALK or LISTEN on a channel whose name is still being collected opens
                // it without a name; the collected bytes go to the device as data.
                p->isopen[channel] = SERIAL_CHANNEL_OPEN;
                status = p->openf(context, nullptr, 0, channel, nullptr);
                for (unsigned int i = 0; i < name_count; i++) {
                    p->putf(context, name_buffer[i], channel);
                }
                name_count = 0;
            }
            flush(p, context, channel);
            break;
        case 0xe0:
            p->isopen[channel] = SERIAL_CHANNEL_CLOSED;
            return p->closef(context, channel);
        case 0xf0:
            if (p->isopen[channel] == SERIAL_CHANNEL_OPEN) {
                log_warning(fsdrive_log, "Bogus close?");
                p->closef(context, channel);
                p->isopen[channel] = SERIAL_CHANNEL_OPENING;
            }
            if (p->isopen[channel] == SERIAL_CHANNEL_OPENING) {
                status = open_collected_name(p, context, channel);
            }
            flush(p, context, channel);
            break;
        default:
            log_error(fsdrive_log, "Unknown command %02X.", static_cast<unsigned int>(secondary));
            return 0;
    }
    return status;
}

void listen_handler(unsigned int unit, unsigned int channel)
{
    serial_t *p = serial_device_get(unit);
    if (unit >= 8 && p->listenf != nullptr) {
        p->listenf(context_of(unit), channel);
    }
}

} // namespace

void fsdrive_init(void)
{
    if (fsdrive_log == LOG_ERR) {
        fsdrive_log = log_open("FSDrive");
    }
}

void fsdrive_reset(void)
{
    name_count = 0;
}

void fsdrive_open(unsigned int device, uint8_t secondary, serial_status_cb_t st_func)
{
    (void)st_func;
    const unsigned int unit = device & 0x0fu;
    const unsigned int channel = secondary & 0x0fu;
    serial_t *p = serial_device_get(unit);
    if (p->isopen[channel] == SERIAL_CHANNEL_OPEN) {
        p->closef(context_of(unit), channel);
    }
    p->isopen[channel] = SERIAL_CHANNEL_OPENING;
}

void fsdrive_close(unsigned int device, uint8_t secondary, serial_status_cb_t st_func)
{
    report(st_func, unit_command(device & 0x0fu, secondary));
}

void fsdrive_listentalk(unsigned int device, uint8_t secondary, serial_status_cb_t st_func)
{
    const unsigned int unit = device & 0x0fu;
    report(st_func, unit_command(unit, secondary));
    listen_handler(unit, secondary & 0x0fu);
}

void fsdrive_unlisten(unsigned int device, uint8_t secondary, serial_status_cb_t st_func)
{
    const unsigned int unit = device & 0x0fu;
    if ((secondary & 0xf0) == 0xf0 || (secondary & 0x0f) == 0x0f) {
        report(st_func, unit_command(unit, secondary));
    } else {
        listen_handler(unit, secondary & 0x0fu);
    }
}

void fsdrive_untalk(unsigned int device, uint8_t secondary, serial_status_cb_t st_func)
{
    (void)device;
    (void)secondary;
    (void)st_func;
}

void fsdrive_write(unsigned int device, uint8_t secondary, uint8_t data, serial_status_cb_t st_func)
{
    const unsigned int unit = device & 0x0fu;
    const unsigned int channel = secondary & 0x0fu;
    serial_t *p = serial_device_get(unit);
    if (!p->inuse) {
        report(st_func, SERIAL_ST_WRITE_NO_DEVICE);
        return;
    }
    if (p->isopen[channel] == SERIAL_CHANNEL_OPENING) {
        if (name_count < name_buffer_size - 1) {
            name_buffer[name_count++] = data;
        }
        return;
    }
    report(st_func, p->putf(context_of(unit), data, channel));
}

uint8_t fsdrive_read(unsigned int device, uint8_t secondary, serial_status_cb_t st_func)
{
    const unsigned int unit = device & 0x0fu;
    const unsigned int channel = secondary & 0x0fu;
    serial_t *p = serial_device_get(unit);
    report(st_func, p->getf(context_of(unit), &p->nextbyte[channel], channel));
    return p->nextbyte[channel];
}
