// The graphics output of the printers. Each slot collects a pixel row in a line buffer;
// the first finished row of a page opens a picture through the BMP driver, every finished
// row is written into it, and the picture closes after the page's height in rows or when
// the driver closes the output (the rest of the page is blank then).
#include "media/printer/output_graphics.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "framework/log.h"
#include "media/printer/output_select.h"
#include "media/printer/output_text.h"
#include "media/printer/printer.h"
#include "video/gfxoutput/gfxoutput.h"
#include "video/palette.h"

namespace {

struct graphics_slot_t {
    bool is_open = false;           // between the output's open and close
    gfxoutput_driver_t *driver = nullptr;
    screenshot_t screenshot{};
    std::vector<uint8_t> line;      // width characters: ' ' paper, '*' ink
    std::string base_name;          // the page name without its number
    unsigned int page = 0;          // the number of the last page begun
    bool page_open = false;
    unsigned int column = 0;
    unsigned int row = 0;           // rows written into the open page
};

graphics_slot_t slots[PRINTER_NUM_SLOTS];

// Black ink on white paper, for drivers that bring no palette.
palette_t *default_palette = nullptr;

graphics_slot_t *slot_of(unsigned int prnr)
{
    return prnr < PRINTER_NUM_SLOTS && slots[prnr].is_open ? &slots[prnr] : nullptr;
}

// The BMP driver fetches the row being written from the slot whose picture it is.
void convert_line(screenshot_t *screenshot, uint8_t *data, int line, int mode)
{
    (void)line;
    const graphics_slot_t *slot = nullptr;
    for (const graphics_slot_t &s : slots) {
        if (&s.screenshot == screenshot) {
            slot = &s;
        }
    }
    if (slot == nullptr) {
        return;
    }
    const palette_t *palette = screenshot->palette;
    const unsigned int width = screenshot->width;
    for (unsigned int x = 0; x < width; x++) {
        const unsigned int index = slot->line[x] == '*' ? 0 : 1;
        const palette_entry_t &entry = palette->entries[index];
        switch (mode) {
            case SCREENSHOT_MODE_PALETTE:
                data[x] = static_cast<uint8_t>(index);
                break;
            case SCREENSHOT_MODE_RGB32:
                data[x * 4] = entry.red;
                data[x * 4 + 1] = entry.green;
                data[x * 4 + 2] = entry.blue;
                data[x * 4 + 3] = 0;
                break;
            case SCREENSHOT_MODE_RGB24:
                data[x * 3] = entry.red;
                data[x * 3 + 1] = entry.green;
                data[x * 3 + 2] = entry.blue;
                break;
            default:
                log_error(LOG_ERR, "Invalid mode %i.", mode);
                return;
        }
    }
}

void clear_line(graphics_slot_t *slot)
{
    slot->line.assign(slot->screenshot.width, ' ');
    slot->column = 0;
}

bool line_has_ink(const graphics_slot_t *slot)
{
    for (uint8_t c : slot->line) {
        if (c == '*') {
            return true;
        }
    }
    return false;
}

// The next page's picture; the number goes on past 99 with more digits, so no page is
// ever written over.
int open_page(graphics_slot_t *slot)
{
    slot->page++;
    char number[16];
    std::snprintf(number, sizeof number, "%02u", slot->page);
    const std::string name = slot->base_name + number;
    if (slot->driver->open(&slot->screenshot, name.c_str()) < 0) {
        return -1;
    }
    slot->page_open = true;
    slot->row = 0;
    return 0;
}

int close_page(graphics_slot_t *slot)
{
    slot->page_open = false;
    return slot->driver->close(&slot->screenshot) < 0 ? -1 : 0;
}

// Writes the line buffer as the page's next row and starts a new row; the page closes
// when it is full.
int write_row(graphics_slot_t *slot)
{
    if (!slot->page_open && open_page(slot) < 0) {
        clear_line(slot);
        return -1;
    }
    const int result = slot->driver->write(&slot->screenshot) < 0 ? -1 : 0;
    clear_line(slot);
    slot->row++;
    if (slot->row >= slot->screenshot.height && close_page(slot) < 0) {
        return -1;
    }
    return result;
}

void output_graphics_close(unsigned int prnr);

int output_graphics_open(unsigned int prnr, const printer_output_params_t *params)
{
    if (prnr >= PRINTER_NUM_SLOTS || params == nullptr || params->width == 0 || params->height == 0) {
        return -1;
    }
    gfxoutput_driver_t *driver = gfxoutput_get_driver("BMP");
    if (driver == nullptr) {
        return -1;
    }
    output_graphics_close(prnr);
    graphics_slot_t &slot = slots[prnr];
    const char *device = output_text_device_name(prnr);
    slot.base_name = device != nullptr && device[0] != '\0' ? device : "prngfx";
    slot.page = 0;
    slot.driver = driver;
    slot.screenshot = screenshot_t{};
    slot.screenshot.width = params->width;
    slot.screenshot.height = params->height;
    slot.screenshot.dpi_x = params->dpi_x;
    slot.screenshot.dpi_y = params->dpi_y;
    slot.screenshot.palette = params->palette != nullptr ? params->palette : default_palette;
    slot.screenshot.convert_line = convert_line;
    clear_line(&slot);
    slot.row = 0;
    slot.page_open = false;
    slot.is_open = true;
    return 0;
}

// The open page is finished with blank rows. A row still held with ink in it begins a
// page of its own rather than being dropped.
void output_graphics_close(unsigned int prnr)
{
    graphics_slot_t *slot = slot_of(prnr);
    if (slot == nullptr) {
        return;
    }
    if (slot->page_open || line_has_ink(slot)) {
        write_row(slot);
        while (slot->page_open) {
            write_row(slot);
        }
    }
    slot->is_open = false;
    slot->line.clear();
    slot->line.shrink_to_fit();
    slot->base_name.clear();
}

int output_graphics_putc(unsigned int prnr, uint8_t b)
{
    graphics_slot_t *slot = slot_of(prnr);
    if (slot == nullptr) {
        return -1;
    }
    if (b != 10) {
        slot->line[slot->column] = b;
        if (slot->column < slot->screenshot.width - 1) {
            slot->column++;
        }
        return 0;
    }
    return write_row(slot);
}

int output_graphics_getc(unsigned int prnr, uint8_t *b)
{
    (void)prnr;
    (void)b;
    return 0;
}

int output_graphics_flush(unsigned int prnr)
{
    (void)prnr;
    return 0;
}

const printer_output_t graphics_output = {
    .name = "graphics",
    .open = output_graphics_open,
    .close = output_graphics_close,
    .putc = output_graphics_putc,
    .getc = output_graphics_getc,
    .flush = output_graphics_flush,
};

} // namespace

void output_graphics_init(void)
{
    if (default_palette == nullptr) {
        static const char *const names[] = { "Black", "White" };
        default_palette = palette_create(2, names);
        palette_set_entry(default_palette, 0, 0x00, 0x00, 0x00, 0);
        palette_set_entry(default_palette, 1, 0xff, 0xff, 0xff, 0);
    }
    output_select_register(&graphics_output);
}

void output_graphics_shutdown(void)
{
    for (unsigned int prnr = 0; prnr < PRINTER_NUM_SLOTS; prnr++) {
        output_graphics_close(prnr);
    }
    palette_free(default_palette);
    default_palette = nullptr;
}
