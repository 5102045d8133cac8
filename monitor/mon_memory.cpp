// Memory commands: the dumps in hex, decimal, octal, binary and as text, the bit patterns of
// characters and sprites, the disassembly of a range, move, compare, fill, hunt and ">" with
// the data buffer that data and hunt lists fill, and the I/O register lists the machine and
// the drives build.
#include "monitor/mon_memory.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "framework/lib.h"
#include "media/charset.h"
#include "monitor/mon_core.h"
#include "monitor/mon_cpu6502.h"

namespace {

enum { BUFFER_SIZE = 256 };

// The bytes of a data or hunt list with their masks; a list longer than the buffer is
// marked, and the command that would use it refuses it.
struct data_buffer_t {
    uint8_t data[BUFFER_SIZE];
    uint8_t mask[BUFFER_SIZE];
    unsigned int count;
    bool overflow;
};
// Shared by the commands of this file: the mon_add functions fill it while a list is collected,
// then fill or hunt uses it up and clears it. Bytes left uncleared would become the head of the
// next list.
data_buffer_t buffer;

void add_byte(uint8_t value, uint8_t mask)
{
    // Byte 257 and later ones are dropped and leave the flag set until mon_clear_buffer. The count
    // stays at 256, so the flag alone tells a full list from one that was too long.
    if (buffer.count < BUFFER_SIZE) {
        buffer.data[buffer.count] = value;
        buffer.mask[buffer.count] = mask;
        buffer.count++;
    } else {
        buffer.overflow = true;
    }
}

// The data list a command is about to use: false, with the buffer emptied, when it is
// empty or was too long.
bool data_list_usable(void)
{
    // Tested before the count, because an overflowed list has a count of 256 and would pass as
    // usable.
    if (buffer.overflow) {
        mon_out("Data list too long: at most %d bytes.\n", BUFFER_SIZE);
        mon_clear_buffer();
        return false;
    }
    if (buffer.count == 0) {
        mon_out("Empty data list.\n");
        return false;
    }
    return true;
}

// The size of the monitor console, or of a plain 80 x 25 terminal without one.
void console_size(int *width, int *height)
{
    const console_t *c = mon_state.console;
    *width = c != nullptr && c->width > 0 ? c->width : 80;
    *height = c != nullptr && c->height > 0 ? c->height : 25;
}

char printable(uint8_t b)
{
    const int c = b;
    // The limit of $80 comes first, so that the locale cannot let other bytes through. Control
    // characters become '.' too, which keeps one column for each byte.
    return (c < 0x80 && (std::isalnum(c) || std::ispunct(c) || c == ' ')) ? static_cast<char>(c) : '.';
}

}  // namespace

// ---- Data buffer ----------------------------------------------------------------------------

void mon_clear_buffer(void)
{
    // Resetting the count is enough: fill and hunt read no entry at or above it, so old bytes and
    // masks may stay.
    buffer.count = 0;
    buffer.overflow = false;
}

void mon_add_number_to_buffer(int number)
{
    // Low byte first, as the 6502 stores words: $1234 adds 34 12, while $ff adds one byte. The
    // size follows the value and not the digits typed, so $0012 is one byte as well. Bits above
    // the sixteenth are dropped.
    add_byte(static_cast<uint8_t>(number & 0xff), 0xff);
    if (number > 0xff) {
        add_byte(static_cast<uint8_t>((number >> 8) & 0xff), 0xff);
    }
}

void mon_add_number_masked_to_buffer(int number, int mask)
{
    // The mask counts for hunt, which compares (byte & mask) with the data; fill ignores it. Data
    // $a0 with mask $f0 finds $a0 to $af. A data bit set outside the mask could never match, so
    // callers must pass such bits as 0.
    add_byte(static_cast<uint8_t>(number & 0xff), static_cast<uint8_t>(mask & 0xff));
}

void mon_add_string_to_buffer(const char *text)
{
    // The terminating zero is not added, and a null text adds nothing.
    for (const char *p = text; p != nullptr && *p != '\0'; p++) {
        add_byte(static_cast<uint8_t>(*p), 0xff);
    }
}

unsigned int mon_buffer_count(void) { return buffer.count; }

// Points into the shared buffer itself: only the first mon_buffer_count() bytes belong to the
// list, and the next clear and add change them.
const uint8_t *mon_buffer_data(void) { return buffer.data; }

// ---- I/O register lists ---------------------------------------------------------------------

void mon_ioreg_add_list(mon_ioreg_list_t **list, const char *name, uint16_t start, uint16_t end)
{
    // Finds the index of the new entry by walking to the one without has_next and going one
    // further; a null list gives 0.
    size_t n = 0;
    mon_ioreg_list_t *base = *list;
    if (base != nullptr) {
        while (base[n].has_next) {
            n++;
        }
        n++;
    }
    // The array may move, so pointers into the old one are dead from here on, and the caller's
    // pointer is replaced at the end.
    auto *grown = static_cast<mon_ioreg_list_t *>(lib_realloc(base, (n + 1) * sizeof(mon_ioreg_list_t)));
    if (n > 0) {
        grown[n - 1].has_next = 1;
    }
    // The new entry closes the list with has_next 0. The name is kept as a pointer, so the string
    // must outlive the list.
    grown[n] = mon_ioreg_list_t{name, start, end, 0};
    *list = grown;
}

// ---- Dumps ----------------------------------------------------------------------------------

void mon_memory_display(int radix_type, mon_addr_t start, mon_addr_t end, bool screen_codes)
{
    unsigned int items;
    unsigned int default_len;
    if (radix_type == e_text) {
        // Text ignores the console size. Its rows are printed whole, so the default of 128 bytes
        // shows four rows, 160 characters, and moves the dot by 160.
        items = 40;
        default_len = 128;
    } else {
        int w, h;
        console_size(&w, &h);
        int per_row;
        switch (radix_type) {
        case e_decimal:
        // An item takes four columns and its character one more, hence 5; a binary item takes nine
        // and one. Twelve columns are set aside for the rest of the row.
        case e_octal:
            per_row = (w - 12) / 5;
            break;
        case e_binary:
            per_row = (w - 12) / 10;
            break;
        default:
            // An unknown radix becomes hexadecimal here, so that the default case of the second
            // switch can mean binary alone.
            radix_type = e_hexadecimal;
            // Four bytes take 17 columns: three each, a gap for the group and four characters.
            // This is (w - 12) * 4 / 17 in whole numbers; a width of 80 gives 272 / 17 = 16.
            per_row = (4 * w - 48) / 17;
            break;
        }
        // Whole groups of four where they fit; a console too narrow for one still shows
        // one item to the row, and one row at least.
        per_row = std::clamp(per_row & ~3, 1, static_cast<int>(BUFFER_SIZE));
        const int rows = std::max((h - 6) / 2, 1);
        items = static_cast<unsigned int>(per_row);
        // The length used when no end is given: at 80 x 25 a hex dump has 16 items in (25 - 6) / 2
        // = 9 rows, 144 bytes.
        default_len = (items * static_cast<unsigned int>(rows)) & 0xffff;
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
                // Goes on with the next item of the for loop: a text row is its own character
                // column and must not collect chars as well.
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
                    // Items past the end are filled with blanks of the same width, so the
                    // characters of a short last row line up with those above.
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
        // The last row of numbers advances only by what was asked for: 20 bytes at 16 to the row
        // give steps of 16 and 4.
        const long step = radix_type == e_text ? static_cast<long>(items) : std::min<long>(items, length - shown);
        shown += step;
        mon_addr_add(&row, static_cast<int>(step));
    }
    // The dot ends at the first address not shown, also after an abort, when it is the start of
    // the row that would have come next.
    mon_state.dot[space] = row;
}

void mon_disassemble_lines(mon_addr_t start, mon_addr_t end)
{
    const long length = mon_evaluate_address_range(&start, &end, false, 40);
    if (length <= 0) {
        return;
    }
    const int space = mon_addr_space(start);
    // The dot itself is the cursor of the loop, so it is right at whatever instruction an abort
    // stops.
    mon_state.dot[space] = start;
    long done = 0;
    while (done < length && !mon_abort_flag) {
        unsigned int size = mon_disassemble_instr(mon_state.dot[space]);
        // A size of 0 would leave done and the dot where they are and the loop would not end.
        if (size == 0) {
            size = 1;
        }
        // Whole instructions are counted, so the last may reach past the end: a range of 2 bytes
        // holding a three-byte instruction prints one line and moves the dot by 3.
        done += size;
        mon_addr_add(&mon_state.dot[space], static_cast<int>(size));
    }
}


// ---- Bit patterns ---------------------------------------------------------------------------

void mon_memory_display_bits(mon_addr_t start, mon_addr_t end, unsigned int bits, unsigned int rows)
{
    // Without an end the length is one pattern: 24 bits by 21 rows are 63 bytes, 8 by 8 are 8.
    const long length = mon_evaluate_address_range(&start, &end, false, static_cast<int>(bits * rows / 8));
    if (length <= 0) {
        return;
    }
    const int space = mon_addr_space(start);
    const unsigned int bytes_per_line = bits / 8;
    mon_addr_t at = start;
    long shown = 0;
    while (shown < length && !mon_abort_flag) {
        // The length is tested between patterns only, so a started one is completed: 10 bytes of 8
        // by 8 patterns show two, 16 bytes. An abort does stop between rows, and the dot then
        // follows the last row printed.
        for (unsigned int r = 0; r < rows && !mon_abort_flag; r++) {
            std::string line = ">";
            line += mon_memspace_prefix(space);
            char head[16];
            std::snprintf(head, sizeof head, ":%04x ", mon_addr_location(at));
            line += head;
            for (unsigned int i = 0; i < bytes_per_line; i++) {
                const uint8_t b = mon_get_mem_val(space, mon_addr_location(at));
                for (int bit = 7; bit >= 0; bit--) {
                    line += ((b >> bit) & 1) ? '.' : '*';
                }
                mon_addr_add(&at, 1);
                shown++;
            }
            line += '\n';
            mon_out_text(line.c_str());
        }
        mon_out("\n");
    }
    mon_state.dot[space] = at;
}

// ---- Move, compare, fill, hunt --------------------------------------------------------------

void mon_memory_move(mon_addr_t start, mon_addr_t end, mon_addr_t dest)
{
    // Passes -1 where the dumps pass a default length; a result of 0 or less is refused before
    // anything is written.
    const long length = mon_evaluate_address_range(&start, &end, true, -1);
    if (length <= 0) {
        mon_out("Invalid range.\n");
        return;
    }
    mon_addr_resolve_default(&dest);
    const int space = mon_addr_space(start);
    // The whole source is read before the first write, so the ranges may overlap. Copying
    // $1000-$1003 to $1001 byte by byte would spread the first byte over all the others.
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    for (long i = 0; i < length; i++) {
        bytes[static_cast<size_t>(i)] = mon_get_mem_val(space, static_cast<uint16_t>(mon_addr_location(start) + i));
    }
    const int dest_space = mon_addr_space(dest);
    // Has no abort test, so a started move is always written in full. Addresses wrap at $ffff.
    for (long i = 0; i < length; i++) {
        mon_set_mem_val(dest_space, static_cast<uint16_t>(mon_addr_location(dest) + i), bytes[static_cast<size_t>(i)]);
    }
}

void mon_memory_compare(mon_addr_t start, mon_addr_t end, mon_addr_t dest)
{
    const long length = mon_evaluate_address_range(&start, &end, true, -1);
    if (length <= 0) {
        mon_out("Invalid range.\n");
        return;
    }
    mon_addr_resolve_default(&dest);
    const int space = mon_addr_space(start);
    const int dest_space = mon_addr_space(dest);
    // The second range takes its length from the first, and both addresses wrap on their own.
    // Equal bytes print nothing, so no output means no difference.
    for (long i = 0; i < length && !mon_abort_flag; i++) {
        const uint16_t from = static_cast<uint16_t>(mon_addr_location(start) + i);
        const uint16_t to = static_cast<uint16_t>(mon_addr_location(dest) + i);
        const uint8_t a = mon_get_mem_val(space, from);
        const uint8_t b = mon_get_mem_val(dest_space, to);
        if (a != b) {
            mon_out("$%04x $%04x: %02x %02x\n", from, to, a, b);
        }
    }
}

// "fill" writes the data cyclically over the range; ">" (no end) writes it once.
void mon_memory_fill(mon_addr_t start, mon_addr_t end)
{
    if (!data_list_usable()) {
        return;
    }
    if (!mon_addr_is_valid(start)) {
        mon_out("Invalid start address\n");
        mon_clear_buffer();
        return;
    }
    // The count of the list is the default length, which is how ">" without an end writes its data
    // once.
    const long length = mon_evaluate_address_range(&start, &end, false, static_cast<int>(buffer.count));
    if (length <= 0) {
        mon_out("Invalid range.\n");
        mon_clear_buffer();
        return;
    }
    const int space = mon_addr_space(start);
    for (long i = 0; i < length; i++) {
        // The remainder repeats the list: 01 02 over five bytes gives 01 02 01 02 01. The count
        // cannot be 0 here, as data_list_usable has refused an empty list.
        mon_set_mem_val(space, static_cast<uint16_t>(mon_addr_location(start) + i),
                        buffer.data[static_cast<unsigned long>(i) % buffer.count]);
    }
    mon_clear_buffer();
}

void mon_memory_hunt(mon_addr_t start, mon_addr_t end)
{
    if (!data_list_usable()) {
        return;
    }
    const long length = mon_evaluate_address_range(&start, &end, true, -1);
    // A list longer than the range cannot match anywhere. The buffer is cleared on this exit too,
    // or its bytes would lead the next list.
    if (length <= 0 || length < static_cast<long>(buffer.count)) {
        mon_out("Invalid range.\n");
        mon_clear_buffer();
        return;
    }
    const int space = mon_addr_space(start);
    const uint16_t first = mon_addr_location(start);
    // Each start is tried at which the whole list still fits in the range: 4 bytes and a list of 2
    // give starts 0 to 2. Matches may overlap, so aa aa is found twice in aa aa aa.
    for (long p = 0; p + static_cast<long>(buffer.count) <= length && !mon_abort_flag; p++) {
        bool match = true;
        for (unsigned int i = 0; i < buffer.count && match; i++) {
            const uint8_t b = mon_get_mem_val(space, static_cast<uint16_t>(first + p + i));
            match = (b & buffer.mask[i]) == buffer.data[i];
        }
        if (match) {
            mon_out("%04x\n", static_cast<uint16_t>(first + p));
        }
    }
    mon_clear_buffer();
}
