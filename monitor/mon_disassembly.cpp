// The disassembly window model. Lines are walked forwards from a location, a labelled
// location giving a label line (length 0) before its instruction; walking backwards is a
// guess: a forward walk from a little below the location, keeping the starts of the last
// lines it passed.
#include "monitor/mon_disassembly.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "framework/lib.h"
#include "framework/resources.h"
#include "monitor/mon_breakpoint.h"
#include "monitor/mon_core.h"
#include "monitor/mon_cpu6502.h"
#include "monitor/mon_file.h"

namespace {

mon_addr_t address_of(const mon_disassembly_t *model, uint16_t location)
{
    return mon_addr_new(model->memspace, location);
}

// Advances a location by a line at it, as a line request does.
unsigned int line_length(const mon_disassembly_t *model, uint16_t location, int *label_state)
{
    unsigned int length = 0;
    char *text = mon_disassemble_with_label(model->memspace, location, 1, &length, label_state);
    lib_free(text);
    return length;
}

// Down from a start with a label: the label line alone has no length, so the step goes on
// to the location after the labelled instruction; the view always moves.
uint16_t scroll_down(mon_disassembly_t *model, int lines)
{
    const uint16_t to = mon_disassembly_next_address(model, model->start, lines);
    return to != model->start || lines <= 0 ? to : mon_disassembly_next_address(model, model->start, lines + 1);
}

}  // namespace

void mon_disassembly_init(void) {}

char *mon_disassemble_with_label(int memspace, uint16_t location, int hex, unsigned int *length, int *label_state)
{
    (void)hex;  // operands are always hexadecimal
    if (*label_state == 0) {
        const char *label = mon_symbol_table_lookup_name(memspace, location);
        if (label != nullptr) {
            *length = 0;
            *label_state = 1;
            return string_format("%s:", label);
        }
    }
    *label_state = 0;
    uint8_t bytes[4];
    for (unsigned int i = 0; i < 4; i++) {
        bytes[i] = mon_get_mem_val(memspace, static_cast<uint16_t>(location + i));
    }
    const char *text = mon_disassemble_instr_text(mon_addr_new(memspace, location), bytes[0], bytes[1], bytes[2],
                                                  bytes[3], length);
    return string_format("%04X: %s%10s", location, text, "");
}

mon_disassembly_t *mon_disassembly_new(void)
{
    auto *model = static_cast<mon_disassembly_t *>(lib_calloc(1, sizeof(mon_disassembly_t)));
    model->memspace = e_comp_space;
    model->start = 0xffff;
    model->last = 0;
    model->pc = 0;
    model->label_state = 0;
    model->cursor = MON_NO_ADDRESS;
    mon_disassembly_goto_pc(model);
    return model;
}

void mon_disassembly_free(mon_disassembly_t *model)
{
    lib_free(model);
}

void mon_disassembly_set_memspace(mon_disassembly_t *model, int memspace) { model->memspace = memspace; }

int mon_disassembly_get_memspace(const mon_disassembly_t *model) { return model->memspace; }

mon_disassembly_line_t *mon_disassembly_get_lines(mon_disassembly_t *model, int lines, int page_lines)
{
    model->page_lines = page_lines;
    uint16_t a = model->start;
    int label_state = model->label_state;
    mon_disassembly_line_t *first = nullptr;
    mon_disassembly_line_t **tail = &first;
    for (int i = 0; i < lines; i++) {
        auto *line = static_cast<mon_disassembly_line_t *>(lib_calloc(1, sizeof(mon_disassembly_line_t)));
        if (a == model->pc) {
            line->flags |= MDDPC_SET_PC;
        }
        const int breakpoint = mon_breakpoint_check_at(address_of(model, a));
        if (breakpoint != 0) {
            line->flags |= MDDPC_SET_BREAKPOINT;
        }
        if (breakpoint == 2) {
            line->flags |= MDDPC_BREAK_ENABLED;
        }
        unsigned int length = 0;
        line->text = mon_disassemble_with_label(model->memspace, a, 1, &length, &label_state);
        line->length = static_cast<int>(std::strlen(line->text));
        model->last = a;
        a = static_cast<uint16_t>(a + length);
        *tail = line;
        tail = &line->next;
    }
    return first;
}

uint16_t mon_disassembly_next_address(mon_disassembly_t *model, uint16_t location, int lines)
{
    int label_state = 0;
    for (int i = 0; i < lines; i++) {
        location = static_cast<uint16_t>(location + line_length(model, location, &label_state));
    }
    return location;
}

// The starts of the last n lines of a forward walk up to the location, as distances back
// from it, in a ring; the oldest of them is the answer. The walk starts 3n + 3 bytes down,
// or at $0000 when that would be below it. Slots the walk never reached hold the distance of
// its start, so that a short walk answers with where it began.
uint16_t mon_disassembly_prev_address(mon_disassembly_t *model, uint16_t location, int lines)
{
    if (lines <= 0) {
        return location;
    }
    const unsigned int n = static_cast<unsigned int>(lines);
    const unsigned int back = 3 * n + 3;
    unsigned int c = location >= back ? location - back : 0;
    std::vector<unsigned int> ring(n, location - c);
    unsigned int position = 0;
    int label_state = 0;
    while (c < location) {
        ring[position] = location - c;
        c += line_length(model, static_cast<uint16_t>(c), &label_state);
        position = (position + 1) % n;
    }
    return static_cast<uint16_t>(location - ring[position]);
}

uint16_t mon_disassembly_scroll(mon_disassembly_t *model, int kind)
{
    switch (kind) {
    case 1:
        model->start = mon_disassembly_prev_address(model, model->start, 1);
        break;
    case 2:
        model->start = scroll_down(model, 1);
        break;
    case 3:
        model->start = mon_disassembly_prev_address(model, model->start, model->page_lines - 1);
        break;
    case 4:
        model->start = scroll_down(model, model->page_lines - 1);
        break;
    default:
        break;
    }
    return model->start;
}

uint16_t mon_disassembly_scroll_to(mon_disassembly_t *model, uint16_t location)
{
    model->start = location;
    return location;
}

void mon_disassembly_set_pc(mon_disassembly_t *model, uint16_t location)
{
    model->pc = location;
    if (location < model->start || location > model->last) {
        model->start = location;
        model->last = 0;
    }
}

void mon_disassembly_goto_pc(mon_disassembly_t *model)
{
    const monitor_cpu_type_t &cpu = mon_state.current_cpu;
    const unsigned int pc = cpu.register_get != nullptr ? cpu.register_get(model->memspace, e_PC) : 0;
    mon_disassembly_set_pc(model, static_cast<uint16_t>(pc));
}

void mon_disassembly_update(mon_disassembly_t *model) { mon_disassembly_goto_pc(model); }

void mon_disassembly_get_popup_flags(mon_disassembly_t *model, int column, int row, int *items, int *default_item)
{
    (void)column;
    model->cursor = address_of(model, mon_disassembly_next_address(model, model->start, row));
    switch (mon_breakpoint_check_at(model->cursor)) {
    case 0:
        *items = MDDPC_SET_BREAKPOINT_ITEM;
        *default_item = MDDPC_SET_BREAKPOINT_ITEM;
        break;
    case 1:
        *items = MDDPC_SET_BREAKPOINT_ITEM | MDDPC_UNSET_BREAKPOINT_ITEM | MDDPC_ENABLE_BREAKPOINT_ITEM;
        *default_item = MDDPC_SET_BREAKPOINT_ITEM;
        break;
    default:
        *items = MDDPC_UNSET_BREAKPOINT_ITEM | MDDPC_DISABLE_BREAKPOINT_ITEM;
        *default_item = MDDPC_UNSET_BREAKPOINT_ITEM;
        break;
    }
    int true_drives = 0;
    if (resources_get_int("DriveTrueEmulation", &true_drives) == 0 && true_drives) {
        switch (model->memspace) {
        case e_comp_space:
            *items |= MDDPC_DRIVE8_ITEM | MDDPC_DRIVE9_ITEM;
            break;
        case e_disk8_space:
            *items |= MDDPC_COMPUTER_ITEM | MDDPC_DRIVE9_ITEM;
            break;
        case e_disk9_space:
            *items |= MDDPC_COMPUTER_ITEM | MDDPC_DRIVE8_ITEM;
            break;
        default:
            break;
        }
    }
}

void mon_disassembly_set_breakpoint(mon_disassembly_t *model) { mon_breakpoint_set_at(model->cursor); }

void mon_disassembly_unset_breakpoint(mon_disassembly_t *model) { mon_breakpoint_unset_at(model->cursor); }

void mon_disassembly_enable_breakpoint(mon_disassembly_t *model) { mon_breakpoint_enable_at(model->cursor); }

void mon_disassembly_disable_breakpoint(mon_disassembly_t *model) { mon_breakpoint_disable_at(model->cursor); }
