// Inside the monitor: the monitor's one state record and the core services its command
// modules share (address arithmetic, ranges, memory of a space, output and input,
// stepping). Nothing outside monitor/ includes this header.
#pragma once

#include <csignal>
#include <cstdint>
#include <string>

#include "monitor/monitor.h"
#include "monitor/monitor_ui.h"

// Default radix; 0 is the text type of the memory dump.
enum mon_radix_t {
    e_text = 0,
    e_hexadecimal = 1,
    e_decimal = 2,
    e_octal = 3,
    e_binary = 4,
};

struct monitor_state_t {
    monitor_interface_t *interfaces[MONITOR_NUM_SPACES];  // [0] unused
    int registers_changed[MONITOR_NUM_SPACES];
    mon_addr_t dot[MONITOR_NUM_SPACES];  // commands without an address start here
    int default_space;                   // spaces of addresses without a prefix
    int default_radix;
    int exit_counter;                    // 0 stay, 1 resume the emulation, 2 or more quit
    int inside;                          // the command loop runs
    int open_anew;                       // the next entry opens the windows anew
    int disassemble_on_entry;            // set by a finished step
    bool have_last_command;
    std::string last_command;
    bool asm_mode;
    mon_addr_t asm_address;
    bool have_pending_command;
    std::string pending_command;         // queued by the monitor windows
    // Stepping: instructions left, "next" mode (step over subroutines and interrupts), open
    // subroutine levels, and the caller's clock when it was armed (the hooks of that very
    // instruction boundary do not count it).
    unsigned int step_count;
    int next_mode;
    int depth;
    bool step_armed;
    uint32_t step_armed_clk;
    int sidefx;                          // I/O side effects of the display commands
    monitor_cpu_type_t current_cpu;      // a copy of the type in use
    monitor_cpu_type_t *cpu_types;       // own copies of the registered types
    console_t *console;                  // from the monitor windows, or none
};
extern monitor_state_t mon_state;
// Set from the Ctrl-C handler; listings stop between rows.
extern volatile std::sig_atomic_t mon_abort_flag;

// ---- monitor.cpp -----------------------------------------------------------------------

// The registered monitor windows (every slot callable: empty ones do nothing) and the
// machine's services (empty slots stay empty).
const monitor_ui_hooks_t &mon_ui(void);
const monitor_machine_hooks_t &mon_machine(void);

// Prefix texts ("C", "8", ...) and display names ("Computer", "Disk8", ...) of the spaces.
const char *mon_memspace_prefix(int space);
const char *mon_memspace_name(int space);

// Address arithmetic. add: offset to the location modulo $10000; true when it wrapped.
void mon_addr_resolve_default(mon_addr_t *a);
bool mon_addr_add(mon_addr_t *a, int offset);
bool mon_addr_is_valid(mon_addr_t a);
bool mon_addr_in_range(mon_addr_t start, mon_addr_t end, uint16_t location);
bool mon_is_valid_range(mon_addr_t start, mon_addr_t end);
long mon_range_length(mon_addr_t start, mon_addr_t end);
// Completes a range (spaces resolved, a missing end from the default length) and returns
// its length; -1 when a range is required and not given; 0 for ends in two spaces.
long mon_evaluate_address_range(mon_addr_t *start, mon_addr_t *end, bool must_be_range, int default_len);

// The interface of a space (NULL for space 0, a drive without one, or a bad number).
monitor_interface_t *mon_interface(int space);
// Units 8-11 with an interface; otherwise says so and returns false.
bool mon_drive_memspace_available(int unit);
// Memory of a space in its current bank (or a given one). Values for display are taken
// without side effects unless "sidefx" is on; a drive without interface reads 0, and
// writes to it are dropped.
uint8_t mon_get_mem_val(int space, uint16_t location);
uint8_t mon_get_mem_val_bank(int space, int bank, uint16_t location);
void mon_set_mem_val(int space, uint16_t location, uint8_t value);

// "step", "next" and "return": count < 0 means 1 without message.
void mon_instructions_step(int count);
void mon_instructions_next(int count);
void mon_instruction_return(void);

// ---- mon_util.cpp ----------------------------------------------------------------------

// Output: straight to the console while one is open and not suspended, otherwise into a
// buffer of 10000 characters that the next entry writes out.
void mon_out(const char *format, ...) __attribute__((format(printf, 1, 2)));
void mon_out_text(const char *text);
void mon_flush_output(void);
void mon_output_reset(void);  // drops the buffer
// What a command of the monitor not built into it yet answers.
void mon_command_not_available(const char *command);
// The next command line. false when none was typed (the console closed while the line was
// awaited); *input_ended then tells whether and why no line can come (MON_INPUT_GONE,
// MON_INPUT_ENDED).
bool mon_get_input_line(const char *prompt, std::string *line, int *input_ended);
