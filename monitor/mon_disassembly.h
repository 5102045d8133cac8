// The model behind a disassembly window: a scrollable view of the disassembled lines of one
// memory space that follows the program counter, marks the line at the program counter and
// the lines inside a breakpoint, maps a row to its address, and sets, removes, enables or
// disables the breakpoint there. It draws nothing: the window asks it for lines.
#pragma once

#include <cstdint>

#include "monitor/monitor.h"

// One disassembly window's view.
struct mon_disassembly_s {
    int memspace;         // 1 computer, 2 drive 8, 3 drive 9
    uint16_t start;       // the location of the first line shown
    uint16_t last;        // the location of the last line of the latest line request
    uint16_t pc;          // the program counter given last
    int label_state;      // where every walk over lines starts (0)
    int page_lines;       // lines of a page, from the latest line request
    mon_addr_t cursor;    // the address of the row of the latest popup query
};
typedef struct mon_disassembly_s mon_disassembly_t;

// Flags of a line.
enum {
    MDDPC_SET_PC = 1,           // the line's location is the program counter
    MDDPC_SET_BREAKPOINT = 2,   // a breakpoint contains the location
    MDDPC_BREAK_ENABLED = 4,    // that breakpoint is enabled
};

// One line of a line request; the caller frees each text and each line (lib_free).
struct mon_disassembly_line_s {
    struct mon_disassembly_line_s *next;
    uint8_t flags;
    char *text;
    int length;  // of the text
};
typedef struct mon_disassembly_line_s mon_disassembly_line_t;

// Items of the popup menu at a row.
enum {
    MDDPC_SET_BREAKPOINT_ITEM = 1,
    MDDPC_UNSET_BREAKPOINT_ITEM = 2,
    MDDPC_ENABLE_BREAKPOINT_ITEM = 4,
    MDDPC_DISABLE_BREAKPOINT_ITEM = 8,
    MDDPC_COMPUTER_ITEM = 16,
    MDDPC_DRIVE8_ITEM = 32,
    MDDPC_DRIVE9_ITEM = 64,
};

// ---- mon_disassembly.cpp -----------------------------------------------------------------

void mon_disassembly_init(void);
// A new model on the computer's program counter / frees it (lib_free).
mon_disassembly_t *mon_disassembly_new(void);
void mon_disassembly_free(mon_disassembly_t *model);
void mon_disassembly_set_memspace(mon_disassembly_t *model, int memspace);
int mon_disassembly_get_memspace(const mon_disassembly_t *model);

// The text of the line at a location: a label line "name:" (length 0, *label_state becomes
// 1) when the location has a label and *label_state is 0, else the instruction (its length;
// *label_state becomes 0). A new text.
char *mon_disassemble_with_label(int memspace, uint16_t location, int hex, unsigned int *length,
                                 int *label_state);

// n lines from the start, in screen order.
mon_disassembly_line_t *mon_disassembly_get_lines(mon_disassembly_t *model, int lines, int page_lines);
// The location n lines on / a guess at the one n lines back.
uint16_t mon_disassembly_next_address(mon_disassembly_t *model, uint16_t location, int lines);
uint16_t mon_disassembly_prev_address(mon_disassembly_t *model, uint16_t location, int lines);
// 1 a line up, 2 a line down, 3 a page up, 4 a page down; the new start.
uint16_t mon_disassembly_scroll(mon_disassembly_t *model, int kind);
uint16_t mon_disassembly_scroll_to(mon_disassembly_t *model, uint16_t location);
// The view stays while the program counter is on the page shown last, and starts at it
// once it leaves the page.
void mon_disassembly_set_pc(mon_disassembly_t *model, uint16_t location);
void mon_disassembly_goto_pc(mon_disassembly_t *model);
void mon_disassembly_update(mon_disassembly_t *model);

// Points the cursor at the row and tells which menu items apply (MDDPC_*_ITEM) and which
// one is the default.
void mon_disassembly_get_popup_flags(mon_disassembly_t *model, int column, int row, int *items, int *default_item);
void mon_disassembly_set_breakpoint(mon_disassembly_t *model);
void mon_disassembly_unset_breakpoint(mon_disassembly_t *model);
void mon_disassembly_enable_breakpoint(mon_disassembly_t *model);
void mon_disassembly_disable_breakpoint(mon_disassembly_t *model);
