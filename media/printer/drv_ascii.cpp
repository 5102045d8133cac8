// The plain ASCII printer driver: every byte goes to the slot's output as it is, and a
// carriage return is followed by a line feed.
#include "media/printer/drv_ascii.h"

#include <cstdint>

#include "framework/log.h"
#include "media/printer/driver_select.h"
#include "media/printer/output_select.h"

namespace {

// Passes each call on to the slot's output and ignores the secondary address; the function table
// below is what the driver list receives, so the functions are reached through it.
log_t drv_ascii_log = LOG_ERR;

int drv_ascii_open(unsigned int prnr, unsigned int secondary)
{
    (void)secondary;
    // The same page values serve every slot; there is no palette.
    const printer_output_params_t params = {
        .width = 480,
        .height = 594,
        .dpi_x = 100,
        .dpi_y = 100,
        .palette = nullptr,
    };
    return output_select_open(prnr, &params);
}

void drv_ascii_close(unsigned int prnr, unsigned int secondary)
{
    (void)secondary;
    output_select_close(prnr);
}

int drv_ascii_putc(unsigned int prnr, unsigned int secondary, uint8_t b)
{
    (void)secondary;
    // If the byte itself fails, no line feed is tried. A byte 13 sends 13 and then 10, and the
    // result is that of the second write.
    if (output_select_putc(prnr, b) < 0) {
        return -1;
    }
    if (b == 13) {
        return output_select_putc(prnr, 10);
    }
    return 0;
}

int drv_ascii_getc(unsigned int prnr, unsigned int secondary, uint8_t *b)
{
    (void)secondary;
    return output_select_getc(prnr, b);
}

int drv_ascii_flush(unsigned int prnr, unsigned int secondary)
{
    (void)secondary;
    return output_select_flush(prnr);
}

int drv_ascii_formfeed(unsigned int prnr)
{
    (void)prnr;
    // Reports success without sending anything to the output.
    return 0;
}

const printer_driver_t ascii_driver = {
    .name = "ascii",
    .open = drv_ascii_open,
    .close = drv_ascii_close,
    .putc = drv_ascii_putc,
    .getc = drv_ascii_getc,
    .flush = drv_ascii_flush,
    .formfeed = drv_ascii_formfeed,
};

} // namespace

void drv_ascii_init_resources(void)
{
    // Must run before "ascii" can be selected, because the setter searches only registered
    // drivers.
    driver_select_register(&ascii_driver);
}

void drv_ascii_init(void)
{
    drv_ascii_log = log_open("Drv-Ascii");
}
