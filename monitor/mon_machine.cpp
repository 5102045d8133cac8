// Machine commands: the text screen, the I/O register blocks, a backtrace guessed from the
// stack, banks, goto, number conversion, the keyboard buffer, resets, the datasette, the
// screenshot, settings, and the host directory commands. What they need of the machine
// comes through the record it registered; an empty slot answers "Unsupported.".
#include <string>

#include "drive/drivecpu.h"
#include "framework/hostfs.h"
#include "framework/lib.h"
#include "framework/resources.h"
#include "media/charset.h"
#include "media/datasette.h"
#include "monitor/mon_core.h"
#include "monitor/mon_memory.h"
#include "system/ui_contract.h"
#include "video/gfxoutput/screenshot.h"

namespace {

void unsupported(void) { mon_out("Unsupported.\n"); }

unsigned int register_of(int space, int reg)
{
    // A CPU type without a read function yields 0, so callers need no null check; a backtrace then
    // scans as if SP were 0.
    const monitor_cpu_type_t &cpu = mon_state.current_cpu;
    return cpu.register_get != nullptr ? cpu.register_get(space, reg) : 0;
}

}  // namespace

// Reads the screen from the computer's memspace, whatever the default memspace is. The cells lie
// row after row without gaps: with 40 columns, row 2, column 3 is at base + 83. An abort takes
// effect between rows, so a started row is still printed whole.
void mon_display_screen(void)
{
    const monitor_machine_hooks_t &machine = mon_machine();
    if (machine.get_screen_parameters == nullptr) {
        unsupported();
        return;
    }
    uint16_t base = 0;
    uint8_t rows = 0, columns = 0;
    machine.get_screen_parameters(&base, &rows, &columns);
    for (unsigned int r = 0; r < rows && !mon_abort_flag; r++) {
        std::string line;
        for (unsigned int c = 0; c < columns; c++) {
            // Screen codes differ from character codes, so each cell is turned into PETSCII first
            // and from there into ASCII. The cast lets the address wrap from $ffff to $0000.
            const uint8_t code = mon_get_mem_val(e_comp_space, static_cast<uint16_t>(base + r * columns + c));
            line += static_cast<char>(charset_petscii_to_ascii_char(charset_screencode_to_petscii_char(code), 1));
        }
        line += '\n';
        // Sent as plain text, because mon_out would take a '%' on the screen for a conversion.
        mon_out_text(line.c_str());
    }
}

void mon_ioreg_display(void)
{
    const int space = mon_state.default_space;
    monitor_interface_t *mi = mon_interface(space);
    if (mi == nullptr || mi->ioreg_list_get == nullptr) {
        return;
    }
    mon_ioreg_list_t *list = mi->ioreg_list_get(mi->context);
    // The list is one array and not a chain of nodes: block++ steps to the neighbour, and the
    // entry whose has_next is 0 is the last, so the break keeps the loop from reading behind the
    // array.
    for (mon_ioreg_list_t *block = list; block != nullptr && !mon_abort_flag; block++) {
        mon_out("%s:\n", block->name);
        mon_memory_display(e_hexadecimal, mon_addr_new(space, block->start), mon_addr_new(space, block->end), false);
        if (!block->has_next) {
            break;
        }
    }
    // The list belongs to this function once the callback has returned it. It is freed as a whole
    // through its first element, after an abort as well.
    lib_free(list);
}

// Every stack position above SP holding the return address of a JSR, nearest first.
void mon_backtrace(void)
{
    const int space = mon_state.default_space;
    // The 6502 stack lies in page 1 and SP points at the next free byte, so the newest byte is one
    // above it: SP $f6 gives $01f7. With SP $ff the start is $0200 and the loop does not run.
    const unsigned int sp = register_of(space, e_SP) & 0xff;
    const unsigned int first = 0x100 + sp + 1;
    // Steps by one byte, since pushed registers can put a return address at any offset. The last
    // start is $01fe, because a word needs the byte above it too.
    for (unsigned int p = first; p <= 0x1fe; p++) {
        const uint16_t word = static_cast<uint16_t>(mon_get_mem_val(space, static_cast<uint16_t>(p)) |
                                                    (mon_get_mem_val(space, static_cast<uint16_t>(p + 1)) << 8));
        // JSR pushes the address of its own last byte, two above its opcode: a call at $c000
        // leaves $c002 on the stack. A $20 found there is a guess only, as data bytes may happen
        // to fit. The number printed is the distance from the top of the stack.
        const uint16_t call = static_cast<uint16_t>(word - 2);
        if (mon_get_mem_val(space, call) == 0x20) {
            mon_out("(%u) %04x\n", p - first, call);
        }
    }
}

void mon_bank_command(int space, const char *bank_name)
{
    if (space == e_default_space) {
        space = mon_state.default_space;
    }
    monitor_interface_t *mi = mon_interface(space);
    if (mi == nullptr || mi->bank_list == nullptr || mi->bank_from_name == nullptr) {
        mon_out("Banks not available in this memspace\n");
        return;
    }
    if (bank_name == nullptr) {
        mon_out("Available banks (some may be equivalent to others):\n");
        // The names end with a null pointer, and a null list prints the heading alone.
        for (const char **name = mi->bank_list(); name != nullptr && *name != nullptr; name++) {
            mon_out("%s\t", *name);
        }
        mon_out("\n");
        return;
    }
    const int bank = mi->bank_from_name(bank_name);
    if (bank < 0) {
        mon_out("Unknown bank name `%s'\n", bank_name);
        return;
    }
    // The choice is kept in the interface of this one memspace. An unknown name has returned
    // above, so the former bank stays in force.
    mi->current_bank = bank;
}

void mon_jump(mon_addr_t address)
{
    // Must come first: register_set is given the memspace of the address, which has to be a real
    // one and not the default placeholder.
    mon_addr_resolve_default(&address);
    const monitor_cpu_type_t &cpu = mon_state.current_cpu;
    if (cpu.register_set != nullptr) {
        cpu.register_set(mon_addr_space(address), e_PC, mon_addr_location(address));
    }
    mon_state.exit_counter = 1;
}

void mon_print_bin(int value, char one, char zero)
{
    // Shows 8, 12 or 16 digits, the fewest of these that hold a value up to 65535. The space after
    // bit 8 sets off the low byte, so 300 prints as "0001 00101100", while an 8-digit number has
    // no bit 8 and gets no space.
    const int digits = value > 4095 ? 16 : value >= 256 ? 12 : 8;
    std::string text;
    for (int bit = digits - 1; bit >= 0; bit--) {
        text += ((static_cast<unsigned int>(value) >> bit) & 1) ? one : zero;
        if (bit == 8) {
            text += ' ';
        }
    }
    mon_out_text(text.c_str());
}

void mon_print_convert(int value)
{
    // The widths follow the size of the value: 300 prints as +300, $012c, 0454 and 0001 00101100,
    // but 255 needs just $ff and 0377.
    mon_out("+%d\n", value);
    mon_out(value > 255 ? "$%04x\n" : "$%02x\n", static_cast<unsigned int>(value));
    mon_out(value > 511 ? "0%06o\n" : "0%03o\n", static_cast<unsigned int>(value));
    mon_print_bin(value, '1', '0');
    mon_out("\n");
}

void mon_keyboard_feed(const char *text)
{
    const monitor_machine_hooks_t &machine = mon_machine();
    if (machine.keyboard_feed == nullptr) {
        unsupported();
        return;
    }
    // A null text is fed as an empty one; a negative result means the machine did not take it.
    if (machine.keyboard_feed(text != nullptr ? text : "") < 0) {
        mon_out("Failed.\n");
    }
}

// 1 a hard reset, 8-11 that drive's CPU (the monitor stays), anything else a soft reset.
void mon_reset_machine(int type)
{
    if (type >= 8 && type <= 11) {
        if (mon_drive_memspace_available(type)) {  // no drive CPU: says so
            drivecpu_trigger_reset(static_cast<unsigned int>(type - 8));
        }
        return;
    }
    const monitor_machine_hooks_t &machine = mon_machine();
    if (machine.trigger_reset == nullptr) {
        unsupported();
        return;
    }
    // The hook receives 1 for hard or 0 for soft and no other number. Unlike the drive branch,
    // this one also sets the exit counter.
    machine.trigger_reset(type == 1 ? 1 : 0);
    mon_state.exit_counter = 1;
}

void mon_tape_ctrl(int command)
{
    if (command < 0 || command > 6) {
        mon_out("Unknown command.\n");
        return;
    }
    datasette_control(command);
}

// No cartridge exists in this machine.
void mon_cart_freeze(void) { unsupported(); }

void mon_screenshot_save(const char *filename, int format)
{
    static const char *const drivers[] = {"BMP", "PCX", "PNG", "GIF", "IFF"};
    // Formats 1 to 4 pick their entry, so 2 is PNG; 0 and numbers outside the table fall back to
    // BMP instead of indexing past its end.
    const char *driver = format >= 1 && format <= 4 ? drivers[format] : drivers[0];
    const monitor_machine_hooks_t &machine = mon_machine();
    // A machine without the hook gives no canvas, and the test below then fails before
    // screenshot_save is called.
    video_canvas_t *canvas = machine.video_canvas_get != nullptr ? machine.video_canvas_get(0) : nullptr;
    if (canvas == nullptr || screenshot_save(driver, filename, canvas) != 0) {
        mon_out("Failed.\n");
    }
}

void mon_resource_get(const char *name)
{
    // The type query serves as a test for existence, so that a wrong name gets its own message.
    if (resources_query_type(name) < 0) {
        mon_out("Unknown resource \"%s\".\n", name);
        return;
    }
    // The text is allocated for the caller and freed below after printing.
    char *text = resources_item_to_string(name, "");
    mon_out("%s\n", text != nullptr ? text : "");
    lib_free(text);
    ui_update_menus();
}

void mon_resource_set(const char *name, const char *value)
{
    if (resources_query_type(name) < 0) {
        mon_out("Unknown resource \"%s\".\n", name);
        return;
    }
    if (resources_set_value_string(name, value) != 0) {
        mon_out("Failed.\n");
    }
    ui_update_menus();
}

void mon_show_pwd(void)
{
    char *dir = hostfs_current_dir();
    mon_out("%s\n", dir != nullptr ? dir : "");
    lib_free(dir);
}

void mon_show_dir(const char *path)
{
    char *current = nullptr;
    if (path == nullptr || *path == '\0') {
        // The path then points into this string, so it may be freed only when the listing is done;
        // both exits do that.
        current = hostfs_current_dir();
        path = current != nullptr ? current : ".";
    }
    mon_out("Displaying directory: `%s'\n", path);
    hostfs_dir_t *dir = hostfs_opendir(path);
    if (dir == nullptr) {
        mon_out("Couldn't open directory.\n");
        lib_free(current);
        return;
    }
    for (const char *name = hostfs_readdir(dir); name != nullptr && !mon_abort_flag; name = hostfs_readdir(dir)) {
        // The directory read yields bare names, which the stat call would otherwise look up in the
        // current directory.
        const std::string full = std::string(path) + "/" + name;
        uint32_t length = 0;
        unsigned int is_dir = 0;
        // An entry that cannot be examined is still listed, with question marks for its size, and
        // the listing goes on.
        if (hostfs_stat(full.c_str(), &length, &is_dir) < 0) {
            mon_out("%-20s?????\n", name);
        } else if (is_dir) {
            mon_out("     <dir> %s\n", name);
        } else {
            mon_out("%10u %s\n", static_cast<unsigned int>(length), name);
        }
    }
    hostfs_closedir(dir);
    lib_free(current);
}
