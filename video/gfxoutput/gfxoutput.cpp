// The graphics output driver registry and the converters from rendered frame-buffer pixels
// to red, green and blue bytes.
#include "video/gfxoutput/gfxoutput.h"

#include <cstring>

#include "framework/lib.h"
#include "framework/log.h"
#include "video/gfxoutput/bmpdrv.h"
#include "video/gfxoutput/ffmpegdrv.h"
#include "video/gfxoutput/gifdrv.h"
#include "video/gfxoutput/iffdrv.h"
#include "video/gfxoutput/pcxdrv.h"
#include "video/gfxoutput/pngdrv.h"
#include "video/gfxoutput/ppmdrv.h"
#include "video/palette.h"

namespace {

// The list always ends with one empty node.
struct gfxoutput_list_t {
    // A null driver marks the end of the list. Loops test this field rather than next, so a
    // registered driver must not be null.
    gfxoutput_driver_t *driver;
    gfxoutput_list_t *next;
};

// Null before the first registration and again after free_list, so the walkers below check the
// head as well as the driver.
gfxoutput_list_t *gfxoutput_drivers = nullptr;
// The one cursor shared by iter_init and iter_next. Two walks cannot be interleaved, because
// starting a second one moves the first.
gfxoutput_list_t *gfxoutput_iter = nullptr;
int gfxoutput_driver_count = 0;
log_t gfxoutput_log = LOG_ERR;

gfxoutput_list_t *new_empty_node()
{
    auto *node = static_cast<gfxoutput_list_t *>(lib_malloc(sizeof(gfxoutput_list_t)));
    node->driver = nullptr;
    node->next = nullptr;
    return node;
}

// Frees the nodes but not the driver records, which the list only points to. Resetting the cursor
// along with the head keeps a later iter_next from reading a freed node.
void free_list()
{
    gfxoutput_list_t *node = gfxoutput_drivers;
    while (node != nullptr) {
        // Read before the node is freed, since node->next is gone afterwards.
        gfxoutput_list_t *next = node->next;
        lib_free(node);
        node = next;
    }
    gfxoutput_drivers = nullptr;
    gfxoutput_iter = nullptr;
    gfxoutput_driver_count = 0;
}

} // namespace

int gfxoutput_early_init(void)
{
    // Dropping any earlier list first means a repeated call starts afresh instead of registering
    // each driver twice.
    free_list();
    gfxoutput_drivers = new_empty_node();
    bmpdrv_init();
    gifdrv_init();
    iffdrv_init();
    pcxdrv_init();
    pngdrv_init();
    ppmdrv_init();
    ffmpegdrv_init();
    return 0;
}

int gfxoutput_init(void)
{
    gfxoutput_log = log_open("Graphics Output");
    return 0;
}

// Keeps the pointer itself, so the record must outlive the list. Duplicates are not rejected: both
// are counted and iterated, while a lookup by name finds the earlier one.
int gfxoutput_register(gfxoutput_driver_t *driver)
{
    // Lets a driver register even when no list exists yet, as before the early init or after the
    // shutdown.
    if (gfxoutput_drivers == nullptr) {
        gfxoutput_drivers = new_empty_node();
    }
    gfxoutput_list_t *end = gfxoutput_drivers;
    while (end->driver != nullptr) {
        end = end->next;
    }
    // The empty end node takes the driver and a fresh empty node follows it, so drivers stay in
    // registration order and the list is terminated again.
    end->driver = driver;
    end->next = new_empty_node();
    gfxoutput_driver_count++;
    return 0;
}

int gfxoutput_num_drivers(void)
{
    return gfxoutput_driver_count;
}

// Restarts the walk and returns the first driver, or null when nothing is registered. It must come
// before iter_next, which only continues from the cursor.
gfxoutput_driver_t *gfxoutput_drivers_iter_init(void)
{
    gfxoutput_iter = gfxoutput_drivers;
    return gfxoutput_iter != nullptr ? gfxoutput_iter->driver : nullptr;
}

gfxoutput_driver_t *gfxoutput_drivers_iter_next(void)
{
    // Once the cursor rests on the empty end node it stays there, so further calls keep returning
    // null. A node with a driver has a successor, which makes the step below valid.
    if (gfxoutput_iter == nullptr || gfxoutput_iter->driver == nullptr) {
        return nullptr;
    }
    gfxoutput_iter = gfxoutput_iter->next;
    return gfxoutput_iter->driver;
}

gfxoutput_driver_t *gfxoutput_get_driver(const char *name)
{
    if (name != nullptr) {
        for (gfxoutput_list_t *node = gfxoutput_drivers; node != nullptr && node->driver != nullptr;
             node = node->next) {
            // Either name matches, with exact case. Nodes are tried in registration order, so an
            // earlier driver's display name wins over a later driver's plain name.
            if (std::strcmp(node->driver->name, name) == 0
                || std::strcmp(node->driver->displayname, name) == 0) {
                return node->driver;
            }
        }
    }
    log_error(gfxoutput_log, "Requested graphics output driver %s not found.",
              name != nullptr ? name : "(null)");
    return nullptr;
}

int gfxoutput_resources_init(void)
{
    return ffmpegdrv_resources_init() < 0 ? -1 : 0;
}

int gfxoutput_cmdline_options_init(void)
{
    return ffmpegdrv_cmdline_options_init() < 0 ? -1 : 0;
}

void gfxoutput_shutdown(void)
{
    free_list();
    ffmpegdrv_shutdown();
}

// ---- Converters -----------------------------------------------------------------------

namespace {

// The bytes (in memory order) that hold red, green and blue at depth 32, by format code.
const uint8_t rgb32_order[24][3] = {
    {1, 2, 3}, {3, 2, 1}, {0, 1, 2}, {2, 1, 0}, {2, 0, 3}, {1, 3, 0}, {1, 0, 3}, {2, 3, 0},
    {1, 3, 2}, {2, 1, 3}, {3, 1, 2}, {2, 3, 1}, {0, 2, 3}, {0, 3, 2}, {0, 1, 3}, {0, 3, 1},
    {0, 2, 1}, {3, 0, 2}, {1, 0, 2}, {3, 0, 1}, {2, 0, 1}, {3, 2, 0}, {1, 2, 0}, {3, 1, 0},
};

// Unpacks one 16-bit pixel, where a is the first byte in memory and b the second. Codes 2 to 5
// have five bits per colour, the others six for green. The codes differ in which byte is the high
// one and whether red and blue are exchanged. Each colour lands in the top bits of its byte with
// the low bits zero, so full intensity is 248 (252 for six-bit green), not 255.
void rgb16(uint8_t a, uint8_t b, int code, uint8_t *rgb)
{
    unsigned int r, g, bl;
    switch (code) {
        case 2:
            r = (a >> 2) << 3;
            // Green straddles both bytes: b gives bits 3 to 5 and the low two bits of a give bits
            // 6 and 7. With a = 0x7f and b = 0xff the sum is 56 + 8128 = 8184, whose low byte is
            // 248.
            g = ((b >> 5) << 3) + (a << 6);
            bl = b << 3;
            break;
        case 3:
            r = b << 3;
            g = ((b >> 5) << 3) + (a << 6);
            bl = (a >> 2) << 3;
            break;
        case 4:
            r = (b >> 2) << 3;
            g = ((a >> 5) << 3) + (b << 6);
            bl = a << 3;
            break;
        case 5:
            r = a << 3;
            g = ((a >> 5) << 3) + (b << 6);
            bl = (b >> 2) << 3;
            break;
        case 7:
            r = b << 3;
            g = (a << 5) + ((b >> 5) << 2);
            bl = a & 0xf8;
            break;
        case 8:
            r = b & 0xf8;
            g = (b << 5) + ((a >> 5) << 2);
            bl = a << 3;
            break;
        case 9:
            r = a << 3;
            g = (b << 5) + ((a >> 5) << 2);
            bl = b & 0xf8;
            break;
        default:  // 0, 1, 6 and above 9
            r = a & 0xf8;
            // Six-bit green: the low three bits of a go to bits 5 to 7 and the top three of b to
            // bits 2 to 4. The bytes 0x07, 0xe0 give 224 + 28 = 252, with red and blue 0.
            g = (a << 5) + ((b >> 5) << 2);
            bl = b << 3;
            break;
    }
    // The casts are part of the unpacking: the shifts above leave bits of neighbouring colours
    // beyond bit 7, and they are cut off here.
    rgb[0] = static_cast<uint8_t>(r);
    rgb[1] = static_cast<uint8_t>(g);
    rgb[2] = static_cast<uint8_t>(bl);
}

// One pixel into rgb[0..2]; the return value is the spare byte (0 below depth 32).
uint8_t convert_pixel(const uint8_t *src, int depth, int code, const palette_t *palette,
                      uint8_t *rgb)
{
    switch (depth) {
        case 8: {
            // An index beyond the palette, or a missing palette, gives black instead of a read
            // past the entries.
            if (palette != nullptr && src[0] < palette->num_entries) {
                const palette_entry_t &e = palette->entries[src[0]];
                rgb[0] = e.red;
                rgb[1] = e.green;
                rgb[2] = e.blue;
            } else {
                rgb[0] = rgb[1] = rgb[2] = 0;
            }
            return 0;
        }
        case 16:
            rgb16(src[0], src[1], code, rgb);
            return 0;
        case 24:
            if (code == 11) {
                rgb[0] = src[2];
                rgb[1] = src[1];
                rgb[2] = src[0];
            } else {
                rgb[0] = src[0];
                rgb[1] = src[1];
                rgb[2] = src[2];
            }
            return 0;
        default: {  // 32
            static const uint8_t plain[3] = {0, 1, 2};
            // Codes 12 to 35 select rows 0 to 23, and any other code reads bytes 0, 1, 2. Code 13,
            // for example, picks {3, 2, 1}: red comes from src[3], blue from src[1], and the spare
            // byte is src[0].
            const uint8_t *order = (code >= 12 && code <= 35) ? rgb32_order[code - 12] : plain;
            rgb[0] = src[order[0]];
            rgb[1] = src[order[1]];
            rgb[2] = src[order[2]];
            // The one byte not used for a colour: 0+1+2+3 = 6.
            return src[6 - order[0] - order[1] - order[2]];
        }
    }
}

// Shared by both public converters. Source rows must follow each other without padding, because
// src advances only by whole pixels. dst needs width * height * 3 bytes, or * 4 with alpha. A bad
// depth is refused before anything is written.
int convert(const uint8_t *src, uint8_t *dst, unsigned int width, unsigned int height,
            int depth, int code, const palette_t *palette, int with_alpha)
{
    if (depth != 8 && depth != 16 && depth != 24 && depth != 32) {
        return -1;
    }
    // Widened before multiplying, so the product is computed in size_t rather than in unsigned
    // int.
    const size_t n = static_cast<size_t>(width) * height;
    const int step = depth / 8;
    for (size_t i = 0; i < n; i++) {
        const uint8_t spare = convert_pixel(src, depth, code, palette, dst);
        if (with_alpha) {
            // The source's spare byte is passed on as it is, not set to opaque. Below depth 32 it
            // is 0.
            dst[3] = spare;
            dst += 4;
        } else {
            dst += 3;
        }
        src += step;
    }
    return 0;
}

} // namespace

int gfxoutput_convert_to_rgb(const uint8_t *src, uint8_t *dst, unsigned int width,
                             unsigned int height, int depth, int pixel_format,
                             const palette_t *palette)
{
    return convert(src, dst, width, height, depth, pixel_format, palette, 0);
}

int gfxoutput_convert_to_rgba(const uint8_t *src, uint8_t *dst, unsigned int width,
                              unsigned int height, int depth, int pixel_format,
                              const palette_t *palette)
{
    return convert(src, dst, width, height, depth, pixel_format, palette, 1);
}
