// The memory, register and machine commands of the monitor: the memory dumps and the range
// disassembly, the data buffer that data and hunt lists fill, and the commands that are the
// monitor's next step (they answer that they are not available yet).
#pragma once

#include <cstdint>

#include "monitor/monitor.h"

// ---- mon_memory.cpp ----------------------------------------------------------------------

// The data buffer of "fill", ">" and "hunt": bytes with their masks.
void mon_clear_buffer(void);
void mon_add_number_to_buffer(int number);          // one byte below 256, else two (low first)
void mon_add_number_masked_to_buffer(int number, int mask);
void mon_add_string_to_buffer(const char *text);
unsigned int mon_buffer_count(void);
const uint8_t *mon_buffer_data(void);

// "mem" (radix 1-4), "i" (radix 0) and "ii" (radix 0, screen codes).
void mon_memory_display(int radix_type, mon_addr_t start, mon_addr_t end, bool screen_codes);
// "disass": the instructions that start inside the range (40 bytes without an end).
void mon_disassemble_lines(mon_addr_t start, mon_addr_t end);

// Not built yet.
void mon_memory_display_bits(mon_addr_t start, mon_addr_t end, unsigned int bits, unsigned int rows);
void mon_memory_move(mon_addr_t start, mon_addr_t end, mon_addr_t dest);
void mon_memory_compare(mon_addr_t start, mon_addr_t end, mon_addr_t dest);
void mon_memory_fill(mon_addr_t start, mon_addr_t end);
void mon_memory_hunt(mon_addr_t start, mon_addr_t end);
void mon_display_screen(void);
void mon_ioreg_display(void);
void mon_backtrace(void);
void mon_bank_command(int space, const char *bank_name);
void mon_jump(mon_addr_t address);
void mon_print_convert(int value);
void mon_keyboard_feed(const char *text);
void mon_reset_machine(int type);
void mon_tape_ctrl(int command);
void mon_cart_freeze(void);
void mon_screenshot_save(const char *filename, int format);
void mon_resource_get(const char *name);
void mon_resource_set(const char *name, const char *value);
void mon_show_pwd(void);
void mon_show_dir(const char *path);
