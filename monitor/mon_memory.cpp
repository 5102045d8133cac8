// Memory commands: the dumps in hex, decimal, octal, binary and as text, the disassembly of a
// range, the data buffer, and the I/O register lists the machine and the drives build. Known
// gap: the other memory, machine and directory commands are not built yet and say so.
#include "monitor/mon_memory.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "framework/lib.h"
#include "media/charset.h"
#include "monitor/mon_core.h"
#include "monitor/mon_cpu6502.h"

namespace {

enum { BUFFER_SIZE = 256 };

struct data_buffer_t {
    uint8_t data[BUFFER_SIZE];
    uint8_t mask[BUFFER_SIZE];
    unsigned int count;
};
data_buffer_t buffer;

void add_byte(uint8_t value, uint8_t mask)
{
    if (buffer.count < BUFFER_SIZE) {
        buffer.data[buffer.count] = value;
        buffer.mask[buffer.count] = mask;
        buffer.count++;
    }
}

// The size of the monitor console, or of a plain 80 x 25 terminal without one.
void console_size(unsigned int *width, unsigned int *height)
{
    const console_t *c = mon_state.console;
    *width = c != nullptr && c->width > 0 ? static_cast<unsigned int>(c->width) : 80u;
    *height = c != nullptr && c->height > 0 ? static_cast<unsigned int>(c->height) : 25u;
}

char printable(uint8_t b)
{
    const int c = b;
    return (c < 0x80 && (std::isalnum(c) || std::ispunct(c) || c == ' ')) ? static_cast<char>(c) : '.';
}

}  // namespace

// ---- Data buffer ----------------------------------------------------------------------------

void mon_clear_buffer(void)
{
    buffer.count = 0;
}

void mon_add_number_to_buffer(int number)
{
    add_byte(static_cast<uint8_t>(number & 0xff), 0xff);
    if (number > 0xff) {
        add_byte(static_cast<uint8_t>((number >> 8) & 0xff), 0xff);
    }
}

void mon_add_number_masked_to_buffer(int number, int mask)
{
    add_byte(static_cast<uint8_t>(number & 0xff), static_cast<uint8_t>(mask & 0xff));
}

void mon_add_string_to_buffer(const char *text)
{
    for (const char *p = text; p != nullptr && *p != '\0'; p++) {
        add_byte(static_cast<uint8_t>(*p), 0xff);
    }
}

unsigned int mon_buffer_count(void) { return buffer.count; }

const uint8_t *mon_buffer_data(void) { return buffer.data; }

// ---- I/O register lists ---------------------------------------------------------------------

void mon_ioreg_add_list(mon_ioreg_list_t **list, const char *name, uint16_t start, uint16_t end)
{
    size_t n = 0;
    mon_ioreg_list_t *base = *list;
    if (base != nullptr) {
        while (base[n].has_next) {
            n++;
        }
        n++;
    }
    auto *grown = static_cast<mon_ioreg_list_t *>(lib_realloc(base, (n + 1) * sizeof(mon_ioreg_list_t)));
    if (n > 0) {
        grown[n - 1].has_next = 1;
    }
    grown[n] = mon_ioreg_list_t{name, start, end, 0};
    *list = grown;
}

// ---- Dumps ----------------------------------------------------------------------------------

void mon_memory_display(int radix_type, mon_addr_t start, mon_addr_t end, bool screen_codes)
{
    unsigned int items;
    unsigned int default_len;
    if (radix_type == e_text) {
        items = 40;
        default_len = 128;
    } else {
        unsigned int w, h;
        console_size(&w, &h);
        switch (radix_type) {
        case e_decimal:
        case e_octal:
            items = (w - 12) / 5;
            break;
        case e_binary:
            items = (w - 12) / 10;
            break;
        default:
            radix_type = e_hexadecimal;
            items = (4 * w - 48) / 17;
            break;
        }
        items &= ~3u;
        if (items == 0 || items > 256) {
            items = 4;  // a console too narrow for one group
        }
        default_len = (items * ((h - 6) / 2)) & 0xffff;
    }
    const long length = mon_evaluate_address_range(&start, &end, false, static_cast<int>(default_len));
    if (length <= 0) {
        return;
    }
    const int space = mon_addr_space(start);
    mon_addr_t row = start;
    long shown = 0;
    while (shown < length && !mon_abort_flag) {
        const uint16_t at = mon_addr_location(row);
        std::string line;
        line += screen_codes ? '*' : '>';
        line += mon_memspace_prefix(space);
        char head[16];
        std::snprintf(head, sizeof head, ":%04x ", at);
        line += head;
        std::string chars;
        for (unsigned int i = 0; i < items; i++) {
            const bool within = shown + static_cast<long>(i) < length;
            // Text rows show all their characters; numbers only those asked for.
            const uint8_t b = within || radix_type == e_text ? mon_get_mem_val(space, static_cast<uint16_t>(at + i)) : 0;
            char item[16];
            switch (radix_type) {
            case e_text: {
                const uint8_t petscii = screen_codes ? charset_screencode_to_petscii_char(b) : b;
                line += static_cast<char>(charset_petscii_to_ascii_char(petscii, 1));
                continue;
            }
            case e_hexadecimal:
                if ((shown + static_cast<long>(i)) % 4 == 0) {
                    line += ' ';
                }
                if (within) {
                    std::snprintf(item, sizeof item, "%02x ", b);
                    line += item;
                } else {
                    line += "   ";
                }
                break;
            case e_decimal:
                std::snprintf(item, sizeof item, "%3d ", b);
                line += within ? item : "    ";
                break;
            case e_octal:
                std::snprintf(item, sizeof item, "%03o ", b);
                line += within ? item : "    ";
                break;
            default:  // binary
                if (within) {
                    for (int bit = 7; bit >= 0; bit--) {
                        line += ((b >> bit) & 1) ? '1' : '0';
                    }
                    line += ' ';
                } else {
                    line += "         ";
                }
                break;
            }
            if (within) {
                chars += printable(b);
            }
        }
        if (radix_type != e_text) {
            line += "  ";
            line += chars;
        }
        line += '\n';
        mon_out_text(line.c_str());
        const long step = radix_type == e_text ? static_cast<long>(items) : std::min<long>(items, length - shown);
        shown += step;
        mon_addr_add(&row, static_cast<int>(step));
    }
    mon_state.dot[space] = row;
}

void mon_disassemble_lines(mon_addr_t start, mon_addr_t end)
{
    const long length = mon_evaluate_address_range(&start, &end, false, 40);
    if (length <= 0) {
        return;
    }
    const int space = mon_addr_space(start);
    mon_state.dot[space] = start;
    long done = 0;
    while (done < length && !mon_abort_flag) {
        unsigned int size = mon_disassemble_instr(mon_state.dot[space]);
        if (size == 0) {
            size = 1;
        }
        done += size;
        mon_addr_add(&mon_state.dot[space], static_cast<int>(size));
    }
}

// ---- Not built yet --------------------------------------------------------------------------

void mon_memory_display_bits(mon_addr_t, mon_addr_t, unsigned int bits, unsigned int)
{
    mon_command_not_available(bits == 8 ? "memchar" : "memsprite");
}

void mon_memory_move(mon_addr_t, mon_addr_t, mon_addr_t) { mon_command_not_available("move"); }

void mon_memory_compare(mon_addr_t, mon_addr_t, mon_addr_t) { mon_command_not_available("compare"); }

void mon_memory_fill(mon_addr_t, mon_addr_t)
{
    mon_clear_buffer();
    mon_command_not_available("fill");
}

void mon_memory_hunt(mon_addr_t, mon_addr_t)
{
    mon_clear_buffer();
    mon_command_not_available("hunt");
}

void mon_display_screen(void) { mon_command_not_available("screen"); }

void mon_ioreg_display(void) { mon_command_not_available("io"); }

void mon_backtrace(void) { mon_command_not_available("backtrace"); }

void mon_bank_command(int, const char *) { mon_command_not_available("bank"); }

void mon_jump(mon_addr_t) { mon_command_not_available("goto"); }

void mon_print_convert(int) { mon_command_not_available("~"); }

void mon_keyboard_feed(const char *) { mon_command_not_available("keybuf"); }

void mon_reset_machine(int) { mon_command_not_available("reset"); }

void mon_tape_ctrl(int) { mon_command_not_available("tapectrl"); }

void mon_cart_freeze(void) { mon_command_not_available("cartfreeze"); }

void mon_screenshot_save(const char *, int) { mon_command_not_available("screenshot"); }

void mon_resource_get(const char *) { mon_command_not_available("resourceget"); }

void mon_resource_set(const char *, const char *) { mon_command_not_available("resourceset"); }

void mon_show_pwd(void) { mon_command_not_available("pwd"); }

void mon_show_dir(const char *) { mon_command_not_available("dir"); }
