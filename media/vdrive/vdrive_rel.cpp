// REL files of the virtual drive. Not built yet: opening one is answered with 03,UNIMPLEMENTED
// and the channel stays free, so no other REL operation ever reaches a channel.
#include "media/vdrive/vdrive.h"

#include "framework/log.h"
#include "media/cbmdos.h"
#include "media/serial/serial.h"

namespace {

log_t vdrive_rel_log = LOG_ERR;

} // namespace

void vdrive_rel_init(void)
{
    if (vdrive_rel_log == LOG_ERR) {
        vdrive_rel_log = log_open("VDriveREL");
    }
}

int vdrive_rel_open(vdrive_t *vdrive, unsigned int secondary, const uint8_t *slot, unsigned int record_length)
{
    (void)secondary;
    (void)slot;
    (void)record_length;
    log_message(vdrive_rel_log, "REL files are not implemented yet.");
    vdrive_command_set_error(vdrive, CBMDOS_IPE_UNIMPL, 0, 0);
    return SERIAL_ST_ERROR;
}

int vdrive_rel_close(vdrive_t *vdrive, unsigned int secondary)
{
    vdrive->channels[secondary & 0x0fu].mode = BUFFER_NOT_IN_USE;
    return 0;
}

int vdrive_rel_read(vdrive_t *vdrive, uint8_t *data, unsigned int secondary)
{
    (void)secondary;
    *data = 199;
    vdrive_command_set_error(vdrive, CBMDOS_IPE_UNIMPL, 0, 0);
    return SERIAL_ST_EOF | SERIAL_ST_ERROR;
}

int vdrive_rel_write(vdrive_t *vdrive, uint8_t data, unsigned int secondary)
{
    (void)data;
    (void)secondary;
    vdrive_command_set_error(vdrive, CBMDOS_IPE_UNIMPL, 0, 0);
    return SERIAL_ST_ERROR;
}

void vdrive_rel_listen(vdrive_t *vdrive, unsigned int secondary)
{
    (void)vdrive;
    (void)secondary;
}
