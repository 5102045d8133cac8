// Checkpoints of the memory spaces and the conditions that guard them: breakpoints,
// tracepoints and "until" points stop or report a CPU at an address, watchpoints when it
// reads or stores memory in a range. Each may be disabled, skipped a number of times,
// guarded by a condition over registers and constants, and carry a command that runs when
// it fires. The disassembly windows set and switch breakpoints by address.
#pragma once

#include "monitor/monitor.h"

// A condition: an operator node with two children, or a leaf (a register or a constant).
enum mon_cond_op_t {
    e_INV = 0,  // a leaf
    e_EQU = 1,
    e_NEQ = 2,
    e_GT = 3,
    e_LT = 4,
    e_GTE = 5,
    e_LTE = 6,
    e_AND = 7,
    e_OR = 8,
};
struct mon_cond_node_s {
    int operation;
    int value;           // the constant; the last result of any node
    int reg;             // memory space << 16 | register id
    bool is_reg;
    bool is_parenthized;
    struct mon_cond_node_s *child1;
    struct mon_cond_node_s *child2;
};
typedef struct mon_cond_node_s mon_cond_node_t;

struct mon_checkpoint_t {
    int checknum;
    mon_addr_t start_addr;
    mon_addr_t end_addr;  // equals start for a single address
    int hit_count;
    int ignore_count;
    mon_cond_node_t *condition;
    char *command;
    bool trace;
    int enabled;
    bool watch_load;
    bool watch_store;
    bool temporary;  // "until": deleted when it fires
};

struct checkpoint_list_s {
    mon_checkpoint_t *checkpt;
    struct checkpoint_list_s *next;
};
typedef struct checkpoint_list_s checkpoint_list_t;

// ---- mon_breakpoint.cpp ------------------------------------------------------------------

void mon_breakpoint_init(void);      // no checkpoints; numbers start at 1
void mon_breakpoint_shutdown(void);  // frees every checkpoint

// Adds a checkpoint over the range (or the single address) and returns its number; 0 when
// none was added.
int mon_checkpoint_add(mon_addr_t start, mon_addr_t end, bool trace, bool load, bool store, bool temporary,
                       bool print);
int mon_checkpoint_add_and_print(mon_addr_t start, mon_addr_t end, bool trace, bool load, bool store,
                                 bool temporary);
mon_checkpoint_t *mon_checkpoint_find(int number);
void mon_checkpoint_print_all(void);
void mon_checkpoint_delete(int number);  // -1: all
void mon_checkpoint_switch(int state, int number);
void mon_checkpoint_set_ignore_count(int number, int count);
// Both take the condition or text over (freed when refused).
void mon_checkpoint_set_condition(int number, mon_cond_node_t *condition);
void mon_checkpoint_set_command(int number, char *command);

// The breakpoint of an address's space containing the address, for the disassembly
// windows. check: 0 none, 1 disabled, 2 enabled; set: enables it, or adds one silently.
int mon_breakpoint_check_at(mon_addr_t address);
void mon_breakpoint_set_at(mon_addr_t address);
void mon_breakpoint_unset_at(mon_addr_t address);
void mon_breakpoint_enable_at(mon_addr_t address);
void mon_breakpoint_disable_at(mon_addr_t address);

// Malformed nodes (an operator without both children, an unknown operator) are reported on
// the monitor's output and count as false.
void mon_print_conditional(const mon_cond_node_t *condition);
int mon_evaluate_conditional(mon_cond_node_t *condition);
void mon_delete_conditional(mon_cond_node_t *condition);
