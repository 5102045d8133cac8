// Real drives through the real-drive library. The file name of an open reaches the drive as
// the bytes written after the open and before the unlisten, as the KERNAL sends them. While
// the driver is not open (another unit's switch may have closed it) every call counts as
// failed: a read gives status 2, a write 0x83, the rest do nothing.
#include "media/serial/realdevice.h"

#include "framework/log.h"
#include "framework/vsync.h"
#include "media/serial/opencbm.h"

namespace {

// Passes serial bus operations to one driver handle shared by all units. Enabling loads the
// library and opens the driver; the bus calls then use the function table, and disabling closes,
// unloads and clears it. The open flag guards each bus call, since the table's pointers are null
// without a library. Only read and write report a status.
log_t realdevice_log = LOG_ERR;
opencbm_t opencbm;
cbm_file_t driver;
bool driver_open;

void report(serial_status_cb_t st_func, uint8_t status)
{
    if (st_func != nullptr) {
        st_func(status);
    }
}

const char *driver_name(void)
{
    const char *name = opencbm.cbm_get_driver_name != nullptr ? opencbm.cbm_get_driver_name(0) : nullptr;
    return name != nullptr ? name : "";
}

// Both helpers keep the low four bits: secondary 0x6f gives channel 15, 0xf2 gives channel 2.
uint8_t unit_of(unsigned int device) { return static_cast<uint8_t>(device & 0x0fu); }
uint8_t channel_of(uint8_t secondary) { return static_cast<uint8_t>(secondary & 0x0fu); }

} // namespace

void realdevice_init(void)
{
    if (realdevice_log == LOG_ERR) {
        realdevice_log = log_open("Real Device");
    }
    // The result is ignored: enabling tries the load again and reports a failure.
    opencbm_load_library(&opencbm);
}

int realdevice_enable(void)
{
    if (opencbm_load_library(&opencbm) < 0) {
        log_message(realdevice_log, "Real device emulation is not available!");
        return -1;
    }
    // A repeated enable succeeds without opening the driver a second time. There is no count of
    // users, so a single disable closes it for all.
    if (driver_open) {
        return 0;
    }
    if (opencbm.cbm_driver_open(&driver, 0) == 0) {
        driver_open = true;
        log_message(realdevice_log, "%s opened.", driver_name());
        return 0;
    }
    log_message(realdevice_log, "Cannot open %s, realdevice not available!", driver_name());
    return -1;
}

void realdevice_disable(void)
{
    if (driver_open) {
        opencbm.cbm_driver_close(driver);
        driver_open = false;
        // The name comes from a library function, so it is logged before the unload.
        log_message(realdevice_log, "%s closed.", driver_name());
    }
    opencbm_unload_library();
    // Clearing the table makes the name lookup fall back to an empty string instead of calling
    // into the unloaded library.
    opencbm = opencbm_t{};
}

void realdevice_reset(void)
{
    if (driver_open) {
        opencbm.cbm_reset(driver);
    }
}

void realdevice_open(unsigned int device, uint8_t secondary, serial_status_cb_t)
{
    vsync_suspend_speed_eval();
    if (driver_open) {
        // No name is passed here; its bytes follow through realdevice_write. The result is dropped
        // and the callback stays unused, so a failure can show only in a later write or read.
        opencbm.cbm_open(driver, unit_of(device), channel_of(secondary), nullptr, 0);
    }
}

void realdevice_close(unsigned int device, uint8_t secondary, serial_status_cb_t)
{
    vsync_suspend_speed_eval();
    if (driver_open) {
        opencbm.cbm_close(driver, unit_of(device), channel_of(secondary));
    }
}

void realdevice_listen(unsigned int device, uint8_t secondary, serial_status_cb_t)
{
    vsync_suspend_speed_eval();
    if (driver_open) {
        opencbm.cbm_listen(driver, unit_of(device), channel_of(secondary));
    }
}

void realdevice_talk(unsigned int device, uint8_t secondary, serial_status_cb_t)
{
    vsync_suspend_speed_eval();
    if (driver_open) {
        opencbm.cbm_talk(driver, unit_of(device), channel_of(secondary));
    }
}

void realdevice_unlisten(unsigned int, uint8_t, serial_status_cb_t)
{
    vsync_suspend_speed_eval();
    if (driver_open) {
        opencbm.cbm_unlisten(driver);
    }
}

void realdevice_untalk(unsigned int, uint8_t, serial_status_cb_t)
{
    vsync_suspend_speed_eval();
    if (driver_open) {
        opencbm.cbm_untalk(driver);
    }
}

void realdevice_write(uint8_t data, serial_status_cb_t st_func)
{
    vsync_suspend_speed_eval();
    // The open flag is tested first, so a closed driver never reaches the function pointer.
    // Anything but exactly one byte written counts as failed.
    const bool sent = driver_open && opencbm.cbm_raw_write(driver, &data, 1) == 1;
    report(st_func, sent ? 0 : SERIAL_ST_WRITE_NO_DEVICE);
}

uint8_t realdevice_read(serial_status_cb_t st_func)
{
    vsync_suspend_speed_eval();
    uint8_t data = 0;
    uint8_t status = SERIAL_ST_ERROR;
    if (driver_open) {
        status = opencbm.cbm_raw_read(driver, &data, 1) == 1 ? 0 : SERIAL_ST_ERROR;
        // End-of-file is added to the read's result: a last byte that arrived gives EOF alone, a
        // failed read with the end signalled gives error and EOF together.
        if (opencbm.cbm_get_eoi(driver) != 0) {
            status |= SERIAL_ST_EOF;
        }
    }
    report(st_func, status);
    return data;
}
