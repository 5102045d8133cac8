// The MPS-803 driver: an interpreter of the printer's control codes over a print line of
// 480 x 7 dots per printer slot. Dots that would fall past the end of the line (a column
// moved there by a print position, a character or a repeat running off the line) are
// dropped.
#include "media/printer/drv_mps803.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "framework/log.h"
#include "framework/sysfile.h"
#include "media/printer/driver_select.h"
#include "media/printer/output_select.h"
#include "media/printer/printer.h"
#include "video/palette.h"

namespace {

constexpr int LINE_WIDTH = 480;
constexpr int LINE_ROWS = 7;
constexpr int CHAR_ROM_SIZE = 512 * 7;

// Mode flags.
constexpr unsigned int MPS_REVERSE = 0x01;
constexpr unsigned int MPS_CRSRUP = 0x02;    // the lower-case set
constexpr unsigned int MPS_BITMODE = 0x04;
constexpr unsigned int MPS_DBLWDTH = 0x08;
constexpr unsigned int MPS_REPEAT = 0x10;    // the repeat count is the next byte
constexpr unsigned int MPS_ESC = 0x20;

struct mps803_state_t {
    uint8_t line[LINE_WIDTH][LINE_ROWS];  // dots, 0 or 1
    int pos;                              // current column (dot position)
    int tab;                              // argument bytes still to come (0-2)
    char tabc[3];                         // the argument bytes, zero-terminated
    int begin_line;                       // bit-image columns since bit-image mode or the repeat command
    int repeatn;                          // repeat count
    unsigned int mode;
};

mps803_state_t drv_mps803[PRINTER_NUM_SLOTS];
uint8_t charset[CHAR_ROM_SIZE];
palette_t *palette = nullptr;  // NULL when it could not be loaded
log_t drv803_log = LOG_ERR;

void set_dot(mps803_state_t *s, int column, int row, int dot)
{
    if (column >= 0 && column < LINE_WIDTH) {
        s->line[column][row] = static_cast<uint8_t>(dot != 0);
    }
}

int get_dot(const mps803_state_t *s, int column, int row)
{
    return column >= 0 && column < LINE_WIDTH ? s->line[column][row] : 0;
}

void clear_line(mps803_state_t *s)
{
    std::memset(s->line, 0, sizeof s->line);
}

void print_line(unsigned int prnr, mps803_state_t *s)
{
    for (int row = 0; row < LINE_ROWS; row++) {
        for (int column = 0; column < LINE_WIDTH; column++) {
            output_select_putc(prnr, s->line[column][row] ? '*' : ' ');
        }
        output_select_putc(prnr, 10);
    }
    if (!(s->mode & MPS_BITMODE)) {
        // The gap between two text lines.
        for (int i = 0; i < 3; i++) {
            output_select_putc(prnr, 10);
        }
    }
    s->pos = 0;
}

void print_char(mps803_state_t *s, unsigned int c)
{
    if (s->mode & MPS_CRSRUP) {
        c += 256;
    }
    const int width = (s->mode & MPS_DBLWDTH) ? 2 : 1;
    for (int row = 0; row < LINE_ROWS; row++) {
        const uint8_t bits = charset[c * 7 + row];
        for (int col = 0; col < 6; col++) {
            int dot = (bits >> (7 - col)) & 1;
            if (s->mode & MPS_REVERSE) {
                dot = !dot;
            }
            for (int w = 0; w < width; w++) {
                set_dot(s, s->pos + col * width + w, row, dot);
            }
        }
    }
    s->pos += 6 * width;
}

void print_bitmask(mps803_state_t *s, uint8_t c)
{
    for (int row = 0; row < LINE_ROWS; row++) {
        set_dot(s, s->pos, row, (c >> (6 - row)) & 1);  // bit 6 at the top
    }
    s->pos++;
    s->begin_line++;
}

// n more copies of the last begin_line columns, then bit-image mode ends. The copies stop at
// the end of the line.
void bitmode_off(mps803_state_t *s)
{
    const int k = s->begin_line;
    if (s->repeatn != 0 && k > 0) {
        const int start = s->pos - k;
        for (int n = 0; n < s->repeatn && s->pos < LINE_WIDTH; n++) {
            for (int i = 0; i < k; i++) {
                for (int row = 0; row < LINE_ROWS; row++) {
                    set_dot(s, s->pos + i, row, get_dot(s, start + i, row));
                }
            }
            s->pos += k;
        }
    }
    s->mode &= ~MPS_BITMODE;
}

// The column an argument pair names: with ESC before it a dot address, else the decimal
// number the two bytes spell, in characters of 6 dots.
void take_position(mps803_state_t *s)
{
    if (s->mode & MPS_ESC) {
        s->pos = static_cast<uint8_t>(s->tabc[0]) * 256 + static_cast<uint8_t>(s->tabc[1]);
        s->mode &= ~MPS_ESC;
    } else {
        const long n = std::strtol(s->tabc, nullptr, 10);
        s->pos = n > 0 ? static_cast<int>(n) * 6 : 0;
    }
}

int drv_mps803_putc(unsigned int prnr, unsigned int secondary, uint8_t c)
{
    (void)secondary;
    if (prnr >= PRINTER_NUM_SLOTS) {
        return -1;
    }
    mps803_state_t *s = &drv_mps803[prnr];

    if (s->pos >= LINE_WIDTH) {
        print_line(prnr, s);
        clear_line(s);
    }

    if (s->tab != 0) {
        s->tabc[2 - s->tab] = static_cast<char>(c);
        s->tab--;
        if (s->tab == 0) {
            take_position(s);
        }
        return 0;
    }

    if ((s->mode & MPS_ESC) && c != 16) {
        s->mode &= ~MPS_ESC;
    }

    if (s->mode & MPS_REPEAT) {
        s->repeatn = c;
        s->mode &= ~MPS_REPEAT;
        return 0;
    }

    if ((s->mode & MPS_BITMODE) && (c & 0x80)) {
        print_bitmask(s, c);
        return 0;
    }

    switch (c) {
        case 8:
            s->mode |= MPS_BITMODE;
            s->begin_line = 0;
            return 0;
        case 10:
            print_line(prnr, s);
            clear_line(s);
            return 0;
        case 13:
            s->pos = 0;
            s->mode &= ~MPS_CRSRUP;
            print_line(prnr, s);
            clear_line(s);
            return 0;
        case 14:
            s->mode |= MPS_DBLWDTH;
            if (s->mode & MPS_BITMODE) {
                bitmode_off(s);
            }
            return 0;
        case 15:
            s->mode &= ~MPS_DBLWDTH;
            if (s->mode & MPS_BITMODE) {
                bitmode_off(s);
            }
            return 0;
        case 16:
            s->tab = 2;
            s->tabc[0] = s->tabc[1] = s->tabc[2] = 0;
            return 0;
        case 17:
            s->mode &= ~MPS_CRSRUP;
            return 0;
        case 18:
            s->mode |= MPS_REVERSE;
            return 0;
        case 26:
            s->mode |= MPS_REPEAT;
            s->repeatn = 0;
            s->begin_line = 0;
            return 0;
        case 27:
            s->mode |= MPS_ESC;
            return 0;
        case 145:
            s->mode |= MPS_CRSRUP;
            return 0;
        case 146:
            s->mode &= ~MPS_REVERSE;
            return 0;
        default:
            break;
    }

    if (!(s->mode & MPS_BITMODE)) {
        print_char(s, c);
    }
    return 0;
}

int drv_mps803_open(unsigned int prnr, unsigned int secondary)
{
    if (prnr >= PRINTER_NUM_SLOTS) {
        return -1;
    }
    if (secondary == 7) {
        drv_mps803[prnr].mode |= MPS_CRSRUP;
    }
    const printer_output_params_t params = {
        .width = LINE_WIDTH,
        .height = 594,
        .dpi_x = 72,
        .dpi_y = 72,
        .palette = palette,
    };
    return output_select_open(prnr, &params);
}

void drv_mps803_close(unsigned int prnr, unsigned int secondary)
{
    (void)secondary;
    output_select_close(prnr);
}

int drv_mps803_getc(unsigned int prnr, unsigned int secondary, uint8_t *b)
{
    (void)secondary;
    return output_select_getc(prnr, b);
}

int drv_mps803_flush(unsigned int prnr, unsigned int secondary)
{
    (void)secondary;
    return output_select_flush(prnr);
}

int drv_mps803_formfeed(unsigned int prnr)
{
    (void)prnr;
    return 0;
}

const printer_driver_t mps803_driver = {
    .name = "mps803",
    .open = drv_mps803_open,
    .close = drv_mps803_close,
    .putc = drv_mps803_putc,
    .getc = drv_mps803_getc,
    .flush = drv_mps803_flush,
    .formfeed = drv_mps803_formfeed,
};

} // namespace

void drv_mps803_init_resources(void)
{
    driver_select_register(&mps803_driver);
}

int drv_mps803_init(void)
{
    static const char *const color_names[] = { "Black", "White" };

    drv803_log = log_open("MPS-803");
    std::memset(drv_mps803, 0, sizeof drv_mps803);

    if (sysfile_load("mps803", charset, CHAR_ROM_SIZE, CHAR_ROM_SIZE) < 0) {
        std::memset(charset, 0, sizeof charset);
        log_error(drv803_log, "Could not load MPS-803 charset '%s'.", "mps803");
    }

    palette_free(palette);
    palette = palette_create(2, color_names);
    if (palette_load("mps803.kpl", palette) < 0) {
        log_error(drv803_log, "Cannot load palette file `%s'.", "mps803.kpl");
        // The pages are black on white then, as with a driver that brings no palette.
        palette_free(palette);
        palette = nullptr;
        return -1;
    }
    return 0;
}

void drv_mps803_shutdown(void)
{
    palette_free(palette);
    palette = nullptr;
}
